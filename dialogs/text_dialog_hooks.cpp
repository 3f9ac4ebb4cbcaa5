/*
 * Saves the hook it finds before replacing it, so nested objects must end in reverse order.
 */
#include "dialogs/text_dialog_hooks.h"

#include "dialogs/text_entry.h"

TEXT_DIALOG_HOOKS::TEXT_DIALOG_HOOKS() : previous_(run_text_entry_dialog) { run_text_entry_dialog = run_text_entry; }

TEXT_DIALOG_HOOKS::~TEXT_DIALOG_HOOKS() { run_text_entry_dialog = previous_; }
