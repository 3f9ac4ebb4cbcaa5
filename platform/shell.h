#pragma once
// The shell port: opening a file or a web address with the desktop's handler for it. The path is
// always handed over as one argument, never as part of a command line. The desktop program installs
// the Qt implementation; the headless one records each request and answers as scripted.

#include <string>
#include <vector>

namespace platform {

class SHELL_PORT {
 public:
  virtual ~SHELL_PORT() = default;
  // Opens the file or address with its default handler (the shell's "open"); true when accepted.
  virtual bool open(const std::string& path) = 0;
  // Lets the user choose the program to open the file with (the shell's "openas").
  virtual bool open_with(const std::string& path) = 0;
  // Forgets what the port recorded and answers as it did at first (tests). The Qt port records
  // nothing and keeps this.
  virtual void reset() {}
};

struct SHELL_REQUEST {
  std::string verb;  // "open" or "openas"
  std::string path;
};

class HEADLESS_SHELL : public SHELL_PORT {
 public:
  bool open(const std::string& path) override;
  bool open_with(const std::string& path) override;

  // What the next requests of each verb answer (both true until set).
  void set_answers(bool open, bool open_with) {
    open_answer_ = open;
    open_with_answer_ = open_with;
  }
  const std::vector<SHELL_REQUEST>& requests() const { return requests_; }
  void reset() override;

 private:
  std::vector<SHELL_REQUEST> requests_;
  bool open_answer_ = true;
  bool open_with_answer_ = true;
};

SHELL_PORT& shell_port();
// Installs a port (null restores the headless default). Returns the previous one.
SHELL_PORT* set_shell_port(SHELL_PORT* port);
// True while the headless default serves.
bool shell_port_is_default();
HEADLESS_SHELL& headless_shell();

}  // namespace platform
