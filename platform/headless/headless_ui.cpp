#include "platform/headless/headless_ui.h"

#include <cstdio>

namespace platform {

BoxAnswer HEADLESS_UI::message_box(const std::string& caption, const std::string& text, unsigned flags) {
  BoxAnswer answer = default_answer(flags);
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  boxes_.push_back({caption, text, flags, answer});
  if (echo_) std::fprintf(stderr, "%s\n", text.c_str());
  return answer;
}

void HEADLESS_UI::beep(unsigned kind) { beeps_.push_back(kind); }

bool HEADLESS_UI::set_status_pane(int pane, const std::string& text) {
  if (!has_status_bar_) return false;
  const int i = pane == 0 ? 0 : 1;
  panes_[i] = text;
  ++pane_updates_[i];
  return true;
}

void HEADLESS_UI::reset() {
  boxes_.clear();
  beeps_.clear();
  answers_.clear();
  panes_[0].clear();
  panes_[1].clear();
  pane_updates_[0] = pane_updates_[1] = 0;
  has_status_bar_ = true;
}

bool HEADLESS_UI::is_clean() const { return answers_.empty() && has_status_bar_; }

HEADLESS_UI& headless_ui() {
  static HEADLESS_UI ui;
  return ui;
}

}  // namespace platform
