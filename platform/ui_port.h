#pragma once
// The user-interface port: message boxes, beeps and the two panes of the main frame's status bar.
// The desktop program installs the Qt implementation; camtool and the tests use the headless one.

#include <string>

namespace platform {

// Message box flags, combined with |: one button set, one icon, optionally the second button as default.
enum : unsigned {
  BOX_OK = 0x0,
  BOX_YES_NO = 0x4,
  BOX_YES_NO_CANCEL = 0x3,
  BOX_BUTTONS_MASK = 0xF,
  BOX_ICON_STOP = 0x10,
  BOX_ICON_QUESTION = 0x20,
  BOX_ICON_EXCLAMATION = 0x30,
  BOX_ICON_INFORMATION = 0x40,
  BOX_ICON_MASK = 0xF0,
  BOX_DEFAULT_SECOND = 0x100,
  BOX_DEFAULT_THIRD = 0x200,
  BOX_DEFAULT_MASK = 0xF00,
};

enum class BoxAnswer { ok = 1, cancel = 2, yes = 6, no = 7 };

// Beep kinds, the same codes as the box icons (0 is the plain beep).
enum : unsigned {
  BEEP_PLAIN = 0,
  BEEP_STOP = BOX_ICON_STOP,
  BEEP_QUESTION = BOX_ICON_QUESTION,
  BEEP_EXCLAMATION = BOX_ICON_EXCLAMATION,
  BEEP_INFORMATION = BOX_ICON_INFORMATION
};

// The answer a box gives when nobody is asked: its default button.
BoxAnswer default_answer(unsigned flags);

class UI_PORT {
 public:
  virtual ~UI_PORT() = default;
  // A modal box owned by the main window (or none). Returns the button pressed.
  virtual BoxAnswer message_box(const std::string& caption, const std::string& text, unsigned flags) = 0;
  virtual void beep(unsigned kind) = 0;
  // Pane 0 is the command prompt, pane 1 the message pane. Returns false when there is no status bar.
  virtual bool set_status_pane(int pane, const std::string& text) = 0;
  // The application's title (the product's name), used as the caption of message boxes.
  virtual std::string application_title() const { return "Lumora Dudove"; }
};

// The port in force. Never null: the headless port serves until another is installed.
UI_PORT& ui_port();
// Installs a port (null restores the headless default). Returns the previous one.
UI_PORT* set_ui_port(UI_PORT* port);

}  // namespace platform
