#pragma once
// The application object: start-up in its fixed order, the idle pass, the application's own commands
// and the shut-down that saves or deletes the persisted settings.

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/command_route.h"

class CK4170Doc;
class CMainFrame;
class DOCUMENT_COMMANDS;
class FRAME_DOC_HOST;
class IDLE_PUMP;
class QT_PROGRESS_DIALOG;
class TEXT_DIALOG_HOOKS;

namespace platform {
class QT_CANCEL;
class QT_DIALOGS_SCOPE;
class QT_SETTINGS;
class QT_SHELL;
class QT_UI;
}  // namespace platform

// The environment variable that makes the program quit after its first idle pass (unattended runs).
inline constexpr const char* QUIT_AFTER_IDLE_VARIABLE = "LUMORADLX_QUIT_AFTER_IDLE";
// The program's name for its settings file.
inline constexpr const char* PROGRAM_NAME = "lumoradlx";

// What start-up decided before any window: run, or stop after the help text or a registration
// (failed: the registration's files could not be written, its error shown).
enum class STARTUP_STOP { none, help, registered, unregistered, failed };
// Steps of the start-up that need no window: the help text (as an information box) and the shell
// registration commands. The program path names the program in its desktop entry.
STARTUP_STOP run_shell_command_steps(const COMMAND_LINE& line, const std::string& program_path);

// One idle pass of the program: a parked file is opened and nothing else happens; else the head of
// the idle queue runs; the first pass after events also brings the bars in step. True while more waits.
bool idle_pass(int count);

// The exit's settings work: the settings file saved, or, after Restore Factory Defaults, the file and
// the profile's settings sections deleted; the recent files saved either way; the version's key and the
// bar layout keys deleted when asked.
void save_settings_at_exit(CK4170Doc* document);
// Setup > Restore Factory Defaults: every setting goes at exit, and the user is told so.
void restore_factory_defaults();

class CK4170App : public QApplication, public COMMAND_TARGET {
 public:
  CK4170App(int& argc, char** argv);
  ~CK4170App() override;

  // False when the program is to end without running (help, registration, a failure).
  bool InitInstance();
  // One idle pass; true while it has more to do.
  bool OnIdle(int count);
  int ExitInstance();

  CMainFrame* frame() const { return frame_.get(); }

 private:
  void install_ports();
  void add_app_commands();
  void apply_saved_placement();

  std::unique_ptr<platform::QT_UI> ui_;
  std::unique_ptr<platform::QT_SETTINGS> settings_;
  std::unique_ptr<platform::QT_SHELL> shell_;
  std::unique_ptr<platform::QT_CANCEL> cancel_;
  std::unique_ptr<QT_PROGRESS_DIALOG> progress_;
  std::unique_ptr<platform::QT_DIALOGS_SCOPE> dialogs_;
  std::unique_ptr<TEXT_DIALOG_HOOKS> text_dialog_hooks_;
  std::unique_ptr<FRAME_DOC_HOST> doc_host_;
  std::unique_ptr<CK4170Doc> document_;
  std::unique_ptr<DOCUMENT_COMMANDS> document_commands_;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<IDLE_PUMP> idle_pump_;
  bool quit_after_idle_ = false;
};
