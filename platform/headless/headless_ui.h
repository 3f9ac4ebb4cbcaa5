#pragma once
// Headless user-interface port: every box and beep is recorded; a box is answered from a queue of
// scripted answers, else with its default button, as the Batch messages mode would answer it.

#include <deque>
#include <string>
#include <vector>

#include "platform/ui_port.h"

namespace platform {

struct RECORDED_BOX {
  std::string caption;
  std::string text;
  unsigned flags = 0;
  BoxAnswer answer = BoxAnswer::ok;
};

class HEADLESS_UI : public UI_PORT {
 public:
  BoxAnswer message_box(const std::string& caption, const std::string& text, unsigned flags) override;
  void beep(unsigned kind) override;
  bool set_status_pane(int pane, const std::string& text) override;

  // Scripts the answer of the next box; answers are taken in order.
  void queue_answer(BoxAnswer answer) { answers_.push_back(answer); }
  // Whether the status bar exists (the main frame may not have been created yet).
  void set_has_status_bar(bool on) { has_status_bar_ = on; }
  // When set, every box is also written to standard error (camtool's Batch runs show nothing else).
  void set_echo(bool on) { echo_ = on; }

  const std::vector<RECORDED_BOX>& boxes() const { return boxes_; }
  const std::vector<unsigned>& beeps() const { return beeps_; }
  const std::string& pane(int index) const { return panes_[index == 0 ? 0 : 1]; }
  int pane_updates(int index) const { return pane_updates_[index == 0 ? 0 : 1]; }

  // Forgets every record and scripted answer; the status bar exists again.
  void reset();
  // True when nothing is recorded or queued (the state a test must leave behind).
  bool is_clean() const;

 private:
  std::vector<RECORDED_BOX> boxes_;
  std::vector<unsigned> beeps_;
  std::deque<BoxAnswer> answers_;
  std::string panes_[2];
  int pane_updates_[2] = {0, 0};
  bool has_status_bar_ = true;
  bool echo_ = false;
};

// The process's headless port, the default of ui_port().
HEADLESS_UI& headless_ui();

}  // namespace platform
