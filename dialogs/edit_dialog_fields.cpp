/*
 * Turns a length into Qt text by wrapping length_text's result.
 */
#include "dialogs/edit_dialog_fields.h"

#include "model/units.h"

QString length_field_text(int32_t value) { return QString::fromStdString(length_text(value)); }
