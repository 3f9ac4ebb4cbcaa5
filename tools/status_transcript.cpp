#include "tools/status_transcript.h"

#include "utility/messages.h"

namespace camtool {

STATUS_TRANSCRIPT::STATUS_TRANSCRIPT() : previous_(platform::set_ui_port(this)) {}

STATUS_TRANSCRIPT::~STATUS_TRANSCRIPT() { platform::set_ui_port(previous_); }

platform::BoxAnswer STATUS_TRANSCRIPT::message_box(const std::string&, const std::string& text, unsigned flags) {
  texts_.push_back(text);
  progress_.push_back(false);
  return platform::default_answer(flags);
}

bool STATUS_TRANSCRIPT::set_status_pane(int pane, const std::string& text) {
  if (pane == 0 || text.empty()) return true;
  // The line already says it: an operation and its caller both ending with the same error (a reader's
  // refusal, then the folder import that ran the reader) tell it once.
  if (texts_.size() > command_start_ && !progress_.back() && texts_.back() == text) return true;
  // The same error told again at the end of the operation with the place it was met ("File '%s',
  // line %u") takes the place of the first telling.
  if (texts_.size() > command_start_ && !progress_.back() && text.rfind(texts_.back() + " File '", 0) == 0) {
    texts_.back() = text;
    return true;
  }
  texts_.push_back(text);
  // The output layer marks a progress text while it shows one; the "..." it appends tells it from a
  // direct status text shown while the mark still stands.
  progress_.push_back(progress_text_shown && text.size() >= 3 && text.compare(text.size() - 3, 3, "...") == 0);
  return true;
}

std::vector<std::string> STATUS_TRANSCRIPT::messages(size_t from) const {
  std::vector<std::string> out;
  for (size_t i = from; i < texts_.size(); ++i)
    if (!progress_[i]) out.push_back(texts_[i]);
  return out;
}

int STATUS_TRANSCRIPT::report_failure(std::ostream& err, const std::string& what, size_t from) const {
  for (const std::string& text : messages(from)) err << text << "\n";
  err << "camtool: " << what << "\n";
  return 1;
}

}  // namespace camtool
