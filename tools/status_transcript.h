#pragma once
// What a user watching the window would have read during one camtool command. camtool runs in the
// Batch messages mode, where every information, warning and error text goes to the status line;
// the transcript keeps each one so that the command can print them.

#include <ostream>
#include <string>
#include <vector>

#include "platform/ui_port.h"

namespace camtool {

// Installs itself as the user-interface port for its lifetime.
class STATUS_TRANSCRIPT : public platform::UI_PORT {
 public:
  STATUS_TRANSCRIPT();
  ~STATUS_TRANSCRIPT() override;
  STATUS_TRANSCRIPT(const STATUS_TRANSCRIPT&) = delete;
  STATUS_TRANSCRIPT& operator=(const STATUS_TRANSCRIPT&) = delete;

  // A box (only the few shown in every mode reach here) is kept like a status text and takes its
  // default answer.
  platform::BoxAnswer message_box(const std::string& caption, const std::string& text, unsigned flags) override;
  void beep(unsigned) override {}
  bool set_status_pane(int pane, const std::string& text) override;

  // The texts shown from the index `from` on, without the progress texts ("Reading ..."). A message
  // that happens to end in "..." (a record cut short) is no progress text and stays.
  std::vector<std::string> messages(size_t from = 0) const;
  size_t size() const { return texts_.size(); }
  // Where the next command of a script starts: its texts are its own, so the same error of two
  // commands in a row is told for each. Returns size().
  size_t begin_command() { return command_start_ = texts_.size(); }

  // A failed command: every text shown from `from` on, one a line, then "camtool: " and what failed
  // (so a refusal always says why, even when the status line was overwritten since). Returns 1.
  int report_failure(std::ostream& err, const std::string& what, size_t from = 0) const;

 private:
  platform::UI_PORT* previous_;
  std::vector<std::string> texts_;
  std::vector<bool> progress_;  // per text: shown as a progress text
  size_t command_start_ = 0;
};

}  // namespace camtool
