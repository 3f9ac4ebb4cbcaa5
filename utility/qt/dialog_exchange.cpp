/*
 * Runs one exchange function in either direction, loading controls or saving and checking them, as
 * a flag in the exchange object says. Fields record their control as the last one, and the
 * shorthand checks blame that control, so a check has to follow its own field directly. A failed
 * check shows its message, moves the focus and throws, which skips the remaining fields;
 * update_data turns that exception into false.
 */
#include "utility/qt/dialog_exchange.h"

#include <QComboBox>
#include <QLineEdit>

#include <cstdarg>

#include "platform/ui_port.h"
#include "utility/dialog_values.h"
#include "utility/layer_set.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

bool update_data(QWidget* dialog, bool save, const std::function<void(DATA_EXCHANGE&)>& exchange) {
  DATA_EXCHANGE dx;
  dx.dialog = dialog;
  dx.save_and_validate = save;
  try {
    // Nothing is rolled back on failure: fields exchanged before the failing check keep their new
    // values. Other exceptions pass through to the caller.
    exchange(dx);
  } catch (const DDX_FAILURE&) {
    return false;
  }
  return true;
}

void ddx_text(DATA_EXCHANGE& dx, QLineEdit* edit, std::string& value) {
  if (!edit) return;
  dx.last_control = edit;
  if (dx.save_and_validate) value = edit->text().toStdString();
  else edit->setText(QString::fromStdString(value));
}

void ddx_fail_message(DATA_EXCHANGE& dx, QWidget* control, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string text = str_vprintf(fmt, args);
  va_end(args);
  auto& ui = platform::ui_port();
  ui.message_box(ui.application_title(), text, platform::BOX_OK | platform::BOX_ICON_STOP);
  // Selecting the whole text lets the user type the correction straight over it. Only an editable
  // combo box has a line edit to select.
  if (control) {
    control->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
    if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->lineEdit()) combo->lineEdit()->selectAll();
  }
  (void)dx;
  throw DDX_FAILURE{};
}

void ddx_value_error(DATA_EXCHANGE& dx, QWidget* control, double value, bool valid, const char* format,
                     const char* hint) {
  if (!dx.save_and_validate || valid) return;
  // The finished text goes in as an argument, so a percent sign in it is not read as a conversion.
  ddx_fail_message(dx, control, "%s", value_error_text(value, format, hint).c_str());
}

void ddx_check_message(DATA_EXCHANGE& dx, QWidget* control, double value, bool valid,
                       void (*builder)(std::string& out)) {
  if (!dx.save_and_validate || valid) return;
  std::string format;
  builder(format);
  ddx_value_error(dx, control, value, valid, format.c_str(), nullptr);
}

void ddx_check_length_value(DATA_EXCHANGE& dx, QWidget* control, const std::string& text, bool (*valid)(int64_t),
                            void (*builder)(std::string& out)) {
  if (!dx.save_and_validate) return;
  int64_t value = 0;
  const bool reads = typed_length(text, value);
  // A number that reads but fails the predicate, or a blank text, is reported below as a number;
  // other text is quoted.
  if (reads && valid(value)) return;
  const size_t from = text.find_first_not_of(" \t");
  if (reads || from == std::string::npos) return ddx_check_message(dx, control, parse_double(text), false, builder);
  // A text that is no number is named as typed: its leading digits are not what the user meant.
  std::string format;
  builder(format);
  // Strips blanks at both ends: in "  12abc " the text runs from index 2 to 6, so five characters,
  // "12abc", are kept.
  const std::string typed = text.substr(from, text.find_last_not_of(" \t") - from + 1);
  ddx_fail_message(dx, control, "%s", typed_text_error_text(typed, format.c_str()).c_str());
}

void ddx_check_coordinate(DATA_EXCHANGE& dx, const std::string& text) {
  ddx_check_length_value(dx, dx.last_control, text, is_valid_coordinate, coordinate_range_message);
}

void ddx_check_length(DATA_EXCHANGE& dx, const std::string& text) {
  ddx_check_length_value(dx, dx.last_control, text, is_valid_length, length_range_message);
}

void ddx_check_dimension(DATA_EXCHANGE& dx, const std::string& text) {
  ddx_check_length_value(dx, dx.last_control, text, is_valid_dimension, dimension_message);
}

void ddx_check_dcode(DATA_EXCHANGE& dx, int d) {
  ddx_check_message(dx, dx.last_control, d, is_valid_dcode(d), dcode_range_message);
}

int ddx_layer_combo(DATA_EXCHANGE& dx, QComboBox* combo) {
  if (!dx.save_and_validate || !combo) return 0;
  dx.last_control = combo;
  // The items must list the layers in order from 1: index 4 gives layer 5. Once the user types
  // "12" over that item the texts differ, and the typed text is parsed instead.
  const int index = combo->currentIndex();
  // An editable box keeps its index while the user types something else.
  if (index >= 0 && (!combo->isEditable() || combo->currentText() == combo->itemText(index))) return index + 1;
  const std::string typed = combo->currentText().toStdString();
  int layer = 0;
  // The failure call does not return, so the layer below is reached only when the entry had no
  // error.
  if (const char* error = layer_entry_error(typed, layer)) ddx_fail_message(dx, combo, "%s %s", typed.c_str(), error);
  return layer;
}

void ddx_layer_set_text(DATA_EXCHANGE& dx, QLineEdit* edit, LAYER_SET& out, bool need_layers) {
  if (!dx.save_and_validate || !edit) return;
  dx.last_control = edit;
  LAYER_TEXT_ERROR why;
  // Both error branches have shown their own message, so they fall through to the focus and a
  // direct throw; ddx_fail_message would open a second box.
  if (!LAYER_SET::parse(edit->text().toStdString().c_str(), out, out.first, 255, &why)) show_layer_text_error(why);
  else if (need_layers && !out.any()) show_error_number(93);
  else return;
  edit->setFocus();
  edit->selectAll();
  throw DDX_FAILURE{};
}

void RECT_FIELDS::set(const int rect[4], bool into_controls) {
  // The order matches that of rect and controls, so one index serves all three.
  std::string* texts[4] = {&x1, &y1, &x2, &y2};
  for (int i = 3; i >= 0; --i) {
    format_length(*texts[i], rect[i]);
    if (into_controls && controls[i]) controls[i]->setText(QString::fromStdString(*texts[i]));
  }
}
