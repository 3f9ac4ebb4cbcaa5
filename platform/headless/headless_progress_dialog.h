#pragma once
// Headless progress display: every call is written to a log ("open Title", "text Working...",
// "close", "wait on", "wait off") that camtool prints and tests read.

#include <string>
#include <vector>

#include "platform/progress_dialog_port.h"

namespace platform {

class HEADLESS_PROGRESS_DIALOG : public PROGRESS_DIALOG_PORT {
 public:
  void open(const std::string& title, WINDOW* owner) override;
  void set_text(const std::string& text) override;
  // Kept, not logged: a bar moves too often for the log.
  void set_range(int maximum) override { range_ = maximum; }
  void set_position(int position) override { position_ = position; }
  void close() override;
  void begin_wait_cursor() override;
  void end_wait_cursor() override;

  const std::vector<std::string>& log() const { return log_; }
  bool is_open() const { return open_; }
  int wait_cursor_depth() const { return wait_depth_; }
  int range() const { return range_; }
  int position() const { return position_; }
  bool is_idle() const override { return !open_ && wait_depth_ == 0; }
  void reset() override;

 private:
  // The log is a record for tests: running out of memory while writing it loses the line, never
  // the state it describes (closing runs in destructors).
  void note(std::string line) noexcept;
  std::vector<std::string> log_;
  bool open_ = false;
  int wait_depth_ = 0;
  int range_ = 100;
  int position_ = 0;
};

HEADLESS_PROGRESS_DIALOG& headless_progress_dialog();

}  // namespace platform
