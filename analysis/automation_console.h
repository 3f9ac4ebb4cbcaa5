#pragma once
// The desktop program's stand-in for the hosted quote and DFM control: a console whose typed lines
// and script lines reach the interpreter as the control's events. Each exchange is written as camtool
// run prints it: "> line", "= status", "| result" (or a reported click), "! message" for each text
// shown while the command ran and for a changed status window.

#include <functional>
#include <istream>
#include <string>

#include "platform/kestabid/kestabid.h"

class AUTOMATION_CONSOLE final : public platform::KESTABID {
 public:
  using LINE_SINK = std::function<void(const std::string& line)>;
  explicit AUTOMATION_CONSOLE(LINE_SINK write_line);
  ~AUTOMATION_CONSOLE() override;
  AUTOMATION_CONSOLE(const AUTOMATION_CONSOLE&) = delete;
  AUTOMATION_CONSOLE& operator=(const AUTOMATION_CONSOLE&) = delete;

  // A job file given as the argument becomes the original job (see original_file).
  void Initialize(const std::string& argument) override;
  void DFMDone(const std::string& status, const std::string& command, const std::string& response) override;
  void CursorPosition(const std::string& text) override;
  std::string SaveWBQFile(const std::string& path) override;
  bool Close() override { return agrees_to_close; }
  std::string TempDirectory() const override { return temp_directory; }
  std::string OriginalCustomerBinFile() const override { return original_file; }

  // Runs one line in the Batch messages mode: blank and # lines are skipped, "@click X, Y" clicks the
  // view at X, Y in display units. False for a skipped line.
  bool run_line(const std::string& raw);
  // Runs the script's lines while the session lasts; between_lines runs after each line (the window
  // handles its pending events there, so a close or a posted DFMCancel close takes effect).
  void run_script(std::istream& script, const std::function<void()>& between_lines);

  std::string temp_directory;
  // The job a close restores: the copy of the job the constructor made, or the file Initialize was
  // given.
  std::string original_file;
  std::string start_argument;  // the last Initialize argument
  bool agrees_to_close = true;
  bool all_yes = true;
  // The status window's text, empty while it is closed.
  std::function<std::string()> status_window_text;

 private:
  void write_lines(const char* prefix, const std::string& text);
  void keep_copy_of_job();
  void forget_own_copy();

  LINE_SINK write_line_;
  std::string own_copy_;  // the job copy the constructor made, deleted with the console
};
