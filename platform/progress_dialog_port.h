#pragma once
// The progress display port: the modeless progress dialog with its Cancel button, and the wait
// cursor shown by operations that run without the dialog. The desktop program installs the Qt
// implementation; the headless one records what would be shown.

#include <string>

namespace platform {

// A window of the desktop program, opaque below the Qt layers (which cast it to and from QWidget).
struct WINDOW;

class PROGRESS_DIALOG_PORT {
 public:
  virtual ~PROGRESS_DIALOG_PORT() = default;
  // Shows the dialog with the title as its caption over the owner (null: the main window) and paints
  // it at once. Its Cancel calls progress_dialog_cancel of the utility library.
  virtual void open(const std::string& title, WINDOW* owner) = 0;
  // The dialog's text line.
  virtual void set_text(const std::string& text) = 0;
  // The progress bar: its range 0..maximum and its position. A display without a bar ignores them.
  virtual void set_range(int /*maximum*/) {}
  virtual void set_position(int /*position*/) {}
  virtual void close() = 0;
  // The application's wait cursor; calls nest.
  virtual void begin_wait_cursor() = 0;
  virtual void end_wait_cursor() = 0;
  // No dialog open and no wait cursor showing: the state every operation (and test) leaves behind.
  // Only the tests' process-state check asks, and only of the headless port; the Qt port keeps this.
  virtual bool is_idle() const { return true; }
  // Forgets what the port recorded (tests). The Qt port records nothing and keeps this.
  virtual void reset() {}
};

// The port in force. Never null: the headless port serves until another is installed.
PROGRESS_DIALOG_PORT& progress_dialog_port();
// Installs a port (null restores the headless default). Returns the previous one.
PROGRESS_DIALOG_PORT* set_progress_dialog_port(PROGRESS_DIALOG_PORT* port);
// True while the headless default serves.
bool progress_dialog_port_is_default();

}  // namespace platform
