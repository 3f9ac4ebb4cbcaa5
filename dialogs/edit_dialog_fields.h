#pragma once
// The data exchange of an edit box through one of the editing checks (edit/edit_dialog_values.h):
// a refused text shows the check's message, puts the focus on the box and keeps the dialog open.

#include <QLineEdit>

#include <string>

#include "utility/qt/dialog_exchange.h"

template <class VALUE>
void ddx_checked_text(DATA_EXCHANGE& dx, QLineEdit* edit,
                      bool (*check)(const std::string& text, VALUE& out, std::string& message), VALUE& out) {
  if (!dx.save_and_validate) return;
  std::string message;
  if (!check(edit->text().trimmed().toStdString(), out, message)) ddx_fail_message(dx, edit, "%s", message.c_str());
}

// A length in database units as the display unit's text.
QString length_field_text(int32_t value);
