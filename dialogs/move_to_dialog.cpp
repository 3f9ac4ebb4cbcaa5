/*
 * Lets the user type a cursor target as X and Y or as radius and angle, plus the way it is
 * measured. Both dialogs share one protected constructor and one accept, told apart by the polar
 * flag. The caller's point and method are held by pointer, so they must outlive the dialog; they
 * are written only after the field exchange succeeds. The point is stored as typed: adding the
 * relative origin or the cursor is left to the caller.
 */
#include "dialogs/move_to_dialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

#include "dialogs/edit_dialog_fields.h"
#include "edit/edit_dialog_values.h"
#include "utility/qt/controls.h"

namespace {

constexpr double DEGREES_TO_RADIANS = 0.017453292519943295;

// Ten significant digits without trailing zeros, so an angle of 45 shows as "45".
QString number_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return QString::fromLatin1(text);
}

}  // namespace

CMoveToDlg::CMoveToDlg(lPOINT& point, int32_t& method, bool x_first, const std::string& origin_text, QWidget* parent)
    : CMoveToDlg(point, method, x_first, origin_text, false, parent) {}

CMoveToDlg::CMoveToDlg(lPOINT& point, int32_t& method, bool x_first, const std::string& origin_text, bool polar,
                       QWidget* parent)
    : QDialog(dialog_parent(parent)), point_(&point), method_(&method), polar_(polar) {
  setWindowTitle(polar ? "Move Cursor To (Polar Coordinates)" : "Move Cursor To");
  if (polar) {
    // Worked out in double, so squaring large coordinates cannot overflow. The point (300, 400)
    // gives radius 500 and an angle of about 53.13 degrees; atan2 keeps the shown angle within
    // -180 to 180.
    const double radius = std::hypot(static_cast<double>(point.x), static_cast<double>(point.y));
    x_edit = new QLineEdit(length_field_text(static_cast<int32_t>(std::llround(radius))), this);
    y_edit = new QLineEdit(
        number_text(std::atan2(static_cast<double>(point.y), static_cast<double>(point.x)) / DEGREES_TO_RADIANS), this);
  } else {
    x_edit = new QLineEdit(length_field_text(point.x), this);
    y_edit = new QLineEdit(length_field_text(point.y), this);
  }
  auto* x_label = new QLabel(polar ? "&Radius:" : "&X:", this);
  x_label->setBuddy(x_edit);
  auto* y_label = new QLabel(polar ? "&Angle:" : "&Y:", this);
  y_label->setBuddy(y_edit);
  origin_label = new QLabel(QString("(%1)").arg(QString::fromStdString(origin_text)), this);

  auto* group = new QButtonGroup(this);
  const char* method_texts[] = {"&Absolute (from 0, 0)", "&Relative (from Relative Origin)",
                                "&Incremental (from cursor)"};
  for (int index = 0; index < 3; ++index) {
    method_radios[static_cast<size_t>(index)] = new QRadioButton(method_texts[index], this);
    group->addButton(method_radios[static_cast<size_t>(index)], index);
  }
  // A method outside 0 to 2 leaves the radios unchecked, and accept then keeps the caller's value
  // unless the user picks one.
  if (method >= 0 && method < 3) method_radios[static_cast<size_t>(method)]->setChecked(true);

  auto* fields = new QGridLayout;
  fields->addWidget(x_label, 0, 0);
  fields->addWidget(x_edit, 0, 1);
  fields->addWidget(y_label, 1, 0);
  fields->addWidget(y_edit, 1, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CMoveToDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CMoveToDlg::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  for (QRadioButton* radio : method_radios) layout->addWidget(radio);
  layout->addWidget(origin_label);
  layout->addWidget(buttons);

  QLineEdit* first = x_first ? x_edit : y_edit;
  first->setFocus();
  first->selectAll();
}

void CMoveToDlg::accept() {
  // The fields are read into locals first, so a refused second field cannot leave the caller's
  // point half changed.
  int32_t first = 0;
  int32_t second = 0;
  double angle = 0;
  const bool valid = update_data(this, true, [&](DATA_EXCHANGE& dx) {
    ddx_checked_text(dx, x_edit, check_coordinate_text, first);
    if (!polar_) return ddx_checked_text(dx, y_edit, check_coordinate_text, second);
    bool number = false;
    angle = y_edit->text().trimmed().toDouble(&number);
    // A full turn either way is accepted, so -90 and 270 both pass and mean the same direction.
    // Text that is no number leaves number false and is refused too.
    ddx_value_error(dx, y_edit, angle, number && angle >= -360.0 && angle <= 360.0, nullptr, "between -360 and 360");
  });
  if (!valid) return;
  for (int index = 0; index < 3; ++index)
    if (method_radios[static_cast<size_t>(index)]->isChecked()) *method_ = index;
  if (polar_) {
    // first holds the radius here. Radius 500 at 90 degrees gives (0, 500): rounding absorbs the
    // tiny cosine left by the inexact degree factor.
    const double radians = angle * DEGREES_TO_RADIANS;
    *point_ = {static_cast<int32_t>(std::lround(std::cos(radians) * first)),
               static_cast<int32_t>(std::lround(std::sin(radians) * first))};
  } else {
    *point_ = {first, second};
  }
  QDialog::accept();
}

CMoveToPolarDlg::CMoveToPolarDlg(lPOINT& point, int32_t& method, bool radius_first, const std::string& origin_text,
                                 QWidget* parent)
    : CMoveToDlg(point, method, radius_first, origin_text, true, parent) {}
