#pragma once
// The data exchange between a dialog's controls and its values, with the checks of typed values. A
// failed check shows its message in the application's message box with the stop icon, puts the focus
// on the control and fails the exchange (DDX_FAILURE), so the dialog stays open. Each check acts only
// while the exchange saves and validates.
//
//   void CMyDialog::accept() {
//     if (update_data(this, true, [&](DATA_EXCHANGE& dx) { ddx_text(dx, x_edit, x); ddx_check_coordinate(dx, x); }))
//       QDialog::accept();
//   }

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class LAYER_SET;
class QComboBox;
class QLineEdit;
class QWidget;

// The exchange failed after its message was shown; caught by update_data.
struct DDX_FAILURE {};

struct DATA_EXCHANGE {
  QWidget* dialog = nullptr;
  bool save_and_validate = false;
  QWidget* last_control = nullptr;  // the control of the last field exchanged
};

// Runs the exchange; false when a check failed.
bool update_data(QWidget* dialog, bool save, const std::function<void(DATA_EXCHANGE&)>& exchange);

// The text of an edit box and a string: read when saving, written otherwise.
void ddx_text(DATA_EXCHANGE& dx, QLineEdit* edit, std::string& value);

// Shows the formatted text, focuses the control (when given) and fails the exchange.
[[noreturn]] void ddx_fail_message(DATA_EXCHANGE& dx, QWidget* control, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
// Unless valid: the format of the program's own filled with the value (without one, "%.10g is not a
// valid value"), then ".\nEnter a value " and the hint when given, and the exchange fails.
void ddx_value_error(DATA_EXCHANGE& dx, QWidget* control, double value, bool valid, const char* format,
                     const char* hint);
// As ddx_value_error with the message the builder makes (see utility/dialog_values.h).
void ddx_check_message(DATA_EXCHANGE& dx, QWidget* control, double value, bool valid,
                       void (*builder)(std::string& out));
// The text read as a length in database units must satisfy the predicate; the message shows the
// number as typed.
void ddx_check_length_value(DATA_EXCHANGE& dx, QWidget* control, const std::string& text, bool (*valid)(int64_t),
                            void (*builder)(std::string& out));
// The checks on the last control exchanged.
void ddx_check_coordinate(DATA_EXCHANGE& dx, const std::string& text);
void ddx_check_length(DATA_EXCHANGE& dx, const std::string& text);
void ddx_check_dimension(DATA_EXCHANGE& dx, const std::string& text);
void ddx_check_dcode(DATA_EXCHANGE& dx, int d);
// The layer of a layer combo box: the selected item's index + 1, else the typed number 1..255. 0
// when not saving.
int ddx_layer_combo(DATA_EXCHANGE& dx, QComboBox* combo);

// The layer list text of an edit box (LAYER_SET::parse with the set's first word) into the set; a text
// that is no layer set shows the numbered error that says why and fails the exchange, so that it is
// never taken as no layers. With need_layers a set without a layer fails too (error 93).
void ddx_layer_set_text(DATA_EXCHANGE& dx, QLineEdit* edit, LAYER_SET& out, bool need_layers = false);

// The four coordinate texts of a rectangle in the display unit and their edit boxes.
struct RECT_FIELDS {
  std::string x1, y1, x2, y2;
  std::array<QLineEdit*, 4> controls{};
  // Each text becomes the display text of its coordinate; with into_controls also the control's.
  void set(const int rect[4], bool into_controls);
};
