#pragma once
// Installs the text entry dialog into the text commands' hook for the object's life (the desktop
// program keeps one while it runs) and puts the previous hook back.

#include "model/text_commands.h"

class TEXT_DIALOG_HOOKS {
 public:
  TEXT_DIALOG_HOOKS();
  ~TEXT_DIALOG_HOOKS();
  TEXT_DIALOG_HOOKS(const TEXT_DIALOG_HOOKS&) = delete;
  TEXT_DIALOG_HOOKS& operator=(const TEXT_DIALOG_HOOKS&) = delete;

 private:
  bool (*previous_)(TEXT_CHANGE* record);
};
