/*
 * Edits aperture shapes in a dialog chosen by shape type, and runs the batch merge, import and
 * export for the D code list. edit_shape_dimensions goes through run_shape_dialog; the shape
 * dialogs defined here take the shape by pointer, fill their fields from it and write back to it.
 * The dimension dialogs read into locals inside update_data and touch the shape only when that
 * succeeds, while the custom dialog can also write before OK. Custom import and export depend on
 * walk_aperture, the D code being worked on. install_aperture_shape_dialogs connects all this to
 * the D code table.
 */
#include "dialogs/aperture_shape_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>

#include "dialogs/layer_pick_dialogs.h"
#include "dialogs/nc_tools_dialog.h"
#include "edit/aperture_shapes.h"
#include "edit/custom_aperture_build.h"
#include "edit/dcode_batch.h"
#include "edit/dcode_lists.h"
#include "edit/dcode_table.h"
#include "formats/custom_aperture_export.h"
#include "formats/custom_aperture_import.h"
#include "model/custom_apertures.h"
#include "model/element_db.h"
#include "model/selection_filter.h"
#include "utility/dialog_values.h"
#include "utility/file_dialogs.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/qt/dialog_exchange.h"
#include "utility/qt/file_dialogs_qt.h"
#include "utility/text_units.h"

namespace {
constexpr int WARNING_NARROW_CUT = 9;

// accept is virtual, so OK runs the override of the dialog passed in, and its checks can keep the
// dialog open.
QDialogButtonBox* add_ok_cancel(QDialog* dialog, QBoxLayout* layout) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  layout->addWidget(buttons);
  return buttons;
}

QString length_text(int32_t value) {
  std::string text;
  return QString::fromStdString(format_length(text, value));
}

// The edit is made without a parent; it becomes the dialog's child, and is deleted with it, once
// the form is added to the dialog's layout.
QLineEdit* add_field(QFormLayout* form, const char* label, const QString& text) {
  auto* edit = new QLineEdit(text);
  form->addRow(label, edit);
  return edit;
}

QComboBox* add_combo(QFormLayout* form, const char* label, const std::vector<std::string>& items, int selected) {
  auto* combo = new QComboBox;
  for (const std::string& item : items) combo->addItem(QString::fromStdString(item));
  combo->setCurrentIndex(selected >= 0 && selected < combo->count() ? selected : 0);
  form->addRow(label, combo);
  return combo;
}

// A length field checked as a dimension (0..1,000,000,000 database units).
int32_t exchange_dimension(DATA_EXCHANGE& dx, QLineEdit* edit) {
  std::string text = edit->text().toStdString();
  ddx_text(dx, edit, text);
  // The check works on the text, before it is turned into a number. The returned value counts only
  // if update_data succeeds as a whole, so callers keep it in a local until then.
  ddx_check_dimension(dx, text);
  return parse_length(text);
}

// An integer field in low..high: digits with an optional sign, blanks around them allowed; letters,
// fractions and an empty field are refused rather than read as 0.
int exchange_integer(DATA_EXCHANGE& dx, QLineEdit* edit, int low, int high) {
  std::string text = edit->text().toStdString();
  ddx_text(dx, edit, text);
  // from_chars skips no blanks and accepts no plus sign, so both are stripped by hand. A field of
  // blanks alone leaves begin equal to end and is refused below.
  const size_t first = text.find_first_not_of(" \t");
  const size_t last = text.find_last_not_of(" \t");
  const char* begin = first == std::string::npos ? text.data() : text.data() + first;
  const char* end = first == std::string::npos ? begin : text.data() + last + 1;
  if (begin != end && *begin == '+') ++begin;
  long long value = 0;
  const auto [stop, error] = std::from_chars(begin, end, value);
  // stop has to reach end: 12 passes, while 12a and 1.5 stop early and are refused. The value is
  // read as long long, so that the range is tested before it is narrowed to int.
  const bool whole = begin != end && error == std::errc() && stop == end && value >= low && value <= high;
  if (!whole) ddx_fail_message(dx, edit, "Please enter an integer between %d and %d.", low, high);
  return whole ? static_cast<int>(value) : 0;
}

void select_field(QLineEdit* edit) {
  edit->setFocus();
  edit->selectAll();
}
}  // namespace

CShapeDimensionsDlg::CShapeDimensionsDlg(APERTURE_SHAPE* shape, QWidget* parent)
    : SHAPE_XY_PAIR{{shape->first_size, shape->second_size}},
      CDialogXY(xy_dialog_fields(shape->type).title.c_str(), xy,
                xy_dialog_fields(shape->type).y_is_length ? X_COORDINATE | Y_COORDINATE : X_COORDINATE, nullptr,
                nullptr, parent),
      shape_(shape),
      y_is_length_(xy_dialog_fields(shape->type).y_is_length) {
  const XY_DIALOG_FIELDS fields = xy_dialog_fields(shape->type);
  // The base class builds the form, so its captions are replaced here afterwards. If the form or a
  // label is not found, the caption stays as it was.
  if (auto* form = findChild<QFormLayout*>()) {
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(x_edit))) label->setText(fields.x_label);
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(y_edit))) label->setText(fields.y_label);
  }
}

// Stores the values in the shape itself and ends in QDialog::accept, not in the base dialog's.
// Both values wait in a local array, so a refused field leaves the shape unchanged.
void CShapeDimensionsDlg::accept() {
  int values[2] = {0, 0};
  const bool ok = update_data(this, true, [&](DATA_EXCHANGE& dx) {
    values[0] = exchange_dimension(dx, x_edit);
    if (y_is_length_) {
      values[1] = exchange_dimension(dx, y_edit);
    } else {
      std::string text = y_edit->text().toStdString();
      ddx_text(dx, y_edit, text);
      // The shape stores whole numbers. nearbyint rounds halves to the even neighbour by default,
      // so 2.5 becomes 2 and 3.5 becomes 4.
      values[1] = static_cast<int>(std::nearbyint(parse_double(text)));
    }
  });
  if (!ok) return;
  shape_->first_size = values[0];
  shape_->second_size = values[1];
  QDialog::accept();
}

CThermalDialog::CThermalDialog(APERTURE_SHAPE* shape, QWidget* parent) : QDialog(parent), shape_(shape) {
  setWindowTitle("Thermal");
  const THERMAL_PARAMS params = THERMAL_PARAMS::from_shape(*shape);
  auto* form = new QFormLayout;
  outer_edit = add_field(form, "&Outer diameter:", length_text(params.outer));
  inner_edit = add_field(form, "&Inner diameter:", length_text(params.inner));
  cuts_edit = add_field(form, "&Number of cuts:", QString::number(params.cut_count));
  cut_width_edit = add_field(form, "&Cut width:", length_text(params.cut_width));
  angle_edit = add_field(form, "First cut &angle:", QString::number(params.angle, 'g', 10));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  add_ok_cancel(this, layout);
}

void CThermalDialog::accept() {
  THERMAL_PARAMS params;
  const bool ok = update_data(this, true, [&](DATA_EXCHANGE& dx) {
    params.outer = exchange_dimension(dx, outer_edit);
    params.inner = exchange_dimension(dx, inner_edit);
    params.cut_count = exchange_integer(dx, cuts_edit, MIN_THERMAL_CUTS, MAX_THERMAL_CUTS);
    params.cut_width = exchange_dimension(dx, cut_width_edit);
    std::string angle = angle_edit->text().toStdString();
    ddx_text(dx, angle_edit, angle);
    params.angle = parse_double(angle);
  });
  if (!ok) return;
  // Built on a copy, so that a refusal below leaves the edited shape as it came.
  APERTURE_SHAPE thermal(*shape_);
  const bool made = apply_thermal_values(thermal, params);
  // The result in made is tested only after this question, so the user is asked about a narrow cut
  // even when the values have been refused. Declining goes back to the cut width with the dialog
  // still open.
  if (thermal_cut_is_narrow(params.cut_width) && !warning_number(WARNING_NARROW_CUT, WARN_ASK_ALWAYS)) {
    select_field(cut_width_edit);
    return;
  }
  // Both tests are needed: the values may be refused outright, or be taken and still describe a
  // thermal that cannot be built.
  if (!made || !thermal_is_buildable(thermal)) {
    select_field(cut_width_edit);
    return;
  }
  *shape_ = thermal;
  QDialog::accept();
}

CTargetDialog::CTargetDialog(APERTURE_SHAPE* shape, QWidget* parent) : QDialog(parent), shape_(shape) {
  setWindowTitle("Target");
  auto* form = new QFormLayout;
  diameter_edit = add_field(form, "&Diameter:", length_text(shape->first_size));
  type_combo = add_combo(form, "&Type:", target_type_names(), shape->second_size);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  add_ok_cancel(this, layout);
}

void CTargetDialog::accept() {
  int32_t diameter = 0;
  if (!update_data(this, true, [&](DATA_EXCHANGE& dx) { diameter = exchange_dimension(dx, diameter_edit); })) return;
  apply_target_values(*shape_, diameter, type_combo->currentIndex());
  QDialog::accept();
}

CFShapeDlg::CFShapeDlg(APERTURE_SHAPE* shape, QWidget* parent) : QDialog(parent), shape_(shape) {
  setWindowTitle("Polygon Outline (F)");
  auto* form = new QFormLayout;
  // A polygon outline has no lengths: first_size is the number of the polygon and second_size the
  // index of its fill kind.
  id_edit = add_field(form, "Polygon &ID:", QString::number(shape->first_size));
  fill_combo = add_combo(form, "&Fill polarity:", polygon_outline_kinds(), shape->second_size);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  add_ok_cancel(this, layout);
}

void CFShapeDlg::accept() {
  int id = 0;
  if (!update_data(this, true, [&](DATA_EXCHANGE& dx) { id = exchange_integer(dx, id_edit, 0, INT32_MAX); })) return;
  apply_polygon_outline_values(*shape_, id, fill_combo->currentIndex());
  QDialog::accept();
}

CRRDialog::CRRDialog(APERTURE_SHAPE* shape, QWidget* parent) : QDialog(parent), shape_(shape) {
  setWindowTitle("Rounded Rectangle");
  auto* form = new QFormLayout;
  x_edit = add_field(form, "&X dimension:", length_text(shape->first_size));
  y_edit = add_field(form, "&Y dimension:", length_text(shape->second_size));
  // The radius is kept in first_word, not beside the two sizes, and is cast to a signed length for
  // display.
  radius_edit = add_field(form, "Corner &radius:", length_text(static_cast<int32_t>(shape->first_word)));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  add_ok_cancel(this, layout);
}

void CRRDialog::accept() {
  int32_t x = 0, y = 0, radius = 0;
  const bool ok = update_data(this, true, [&](DATA_EXCHANGE& dx) {
    x = exchange_dimension(dx, x_edit);
    y = exchange_dimension(dx, y_edit);
    radius = exchange_dimension(dx, radius_edit);
  });
  if (!ok) return;
  apply_rounded_rect_values(*shape_, x, y, radius);
  QDialog::accept();
}

CCustomDialog::CCustomDialog(APERTURE_SHAPE* shape, bool single, QWidget* parent) : QDialog(parent), shape_(shape) {
  setWindowTitle("Custom Aperture");
  auto* form = new QFormLayout;
  file_edit = add_field(form, "&File:", QString::fromStdString(custom_name(*shape)));
  // Kinds count from 1 and combo entries from 0, so kind 1 selects entry 0. A kind of 0 gives -1,
  // which add_combo turns into the first entry.
  type_combo = add_combo(form, "&Type:", custom_kind_names(), custom_kind(*shape) - 1);
  auto* buttons = new QHBoxLayout;
  build_button = new QPushButton("Build &Shape");
  primitives_button = new QPushButton("Make &Primitives...");
  browse_button = new QPushButton("&Browse...");
  import_button = new QPushButton("&Import...");
  export_button = new QPushButton("&Export...");
  for (QPushButton* b : {build_button, primitives_button, browse_button, import_button, export_button})
    buttons->addWidget(b);
  const CUSTOM_DIALOG_BUTTONS enabled = custom_dialog_buttons(*shape, single);
  build_button->setEnabled(enabled.build_shape);
  primitives_button->setEnabled(enabled.make_primitives);
  // Import and Export go through the D code being edited.
  import_button->setEnabled(enabled.import && walk_aperture != nullptr);
  export_button->setEnabled(walk_aperture != nullptr);
  connect(build_button, &QPushButton::clicked, this, &CCustomDialog::on_build_shape);
  connect(primitives_button, &QPushButton::clicked, this, &CCustomDialog::on_make_primitives);
  connect(browse_button, &QPushButton::clicked, this, &CCustomDialog::on_browse);
  connect(import_button, &QPushButton::clicked, this, &CCustomDialog::on_import);
  connect(export_button, &QPushButton::clicked, this, &CCustomDialog::on_export);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  add_ok_cancel(this, layout);
}

// Brings the fields up to date after the shape was changed behind them. This matters because apply
// copies the fields into the shape: a stale field would overwrite the new name or kind.
void CCustomDialog::show_shape_fields() {
  file_edit->setText(QString::fromStdString(custom_name(*shape_)));
  const int kind_index = custom_kind(*shape_) - 1;
  type_combo->setCurrentIndex(kind_index >= 0 && kind_index < type_combo->count() ? kind_index : 0);
}

// Writes to the edited shape immediately and without checks. Export calls it before writing and
// Import before reading, so the shape can change before OK is pressed.
void CCustomDialog::apply() {
  apply_custom_fields(*shape_, file_edit->text().toStdString(), type_combo->currentIndex());
}

void CCustomDialog::accept() {
  apply();
  QDialog::accept();
}

void CCustomDialog::on_browse() {
  CFileBrowse browse("Browse Files", nullptr, file_edit->text().toStdString(), std::string(), false, true);
  std::string chosen;
  if (!run_file_dialog(
          &browse, [&](const std::string& path) { return chosen = path, true; }, false))
    return;
  file_edit->setText(QDir::current().relativeFilePath(QString::fromStdString(chosen)));
}

void CCustomDialog::on_export() {
  if (!walk_aperture) return;
  const std::string current = file_edit->text().toStdString();
  std::string filter;
  build_filter_string(filter, -1, {{"Gerber Files", "*.gb?;*.ge?;*.pho"}});
  // The writer asks before it replaces a file: the dialog does not ask as well.
  CCustomFileDialog dialog(nullptr, false, this, nullptr, is_valid_aperture_name(current) ? current : std::string(),
                           filter, FILE_DIALOG_HIDE_READONLY, "&Export", "Export Shape To Gerber File", nullptr, false);
  std::string chosen;
  if (!run_file_dialog(
          &dialog, [&](const std::string& path) { return chosen = path, true; }, false))
    return;
  file_edit->setText(QDir::current().relativeFilePath(QString::fromStdString(chosen)));
  apply();
  // The file is written from a copy: the D code takes the edited shape only when the dialog ends with
  // OK, so a failed write or a Cancel leaves it as it was. The copy carries the chosen file's own name
  // and is written into its folder.
  const QFileInfo target(QString::fromStdString(chosen));
  APERTURE_SHAPE written = *shape_;
  apply_custom_fields(written, target.fileName().toStdString(), type_combo->currentIndex());
  // Number and flags come from the D code, the shape from the dialog, so the file shows what is
  // being edited and not what is stored.
  APERTURE copy;
  copy.dcode = walk_aperture->dcode;
  copy.flags = walk_aperture->flags;
  copy.set_shape(written);
  export_custom_aperture(copy, target.absolutePath().toStdString(), true);
}

void CCustomDialog::on_build_shape() {
  const bool autocenter = ask_question("%s", "Autocenter");
  if (build_custom_from_elements(*shape_, autocenter)) show_shape_fields();
}

void CCustomDialog::on_make_primitives() {
  // The layer of the selection filter is only the starting choice: the picked layer goes into this
  // local, and the filter keeps its own.
  int layer = selection_filter.layer;
  CPickLayerDlg pick("Primitives Layer", &layer, this);
  if (pick.exec() != QDialog::Accepted) return;
  make_primitives_in_layer(*shape_, layer);
}

void CCustomDialog::on_import() {
  if (!walk_aperture) return;
  const std::string current = file_edit->text().toStdString();
  std::string filter;
  build_filter_string(filter, -1, {{"Gerber Files", "*.gb?;*.ge?;*.pho"}});
  CCustomFileDialog dialog(nullptr, true, this, nullptr, is_valid_aperture_name(current) ? current : std::string(),
                           filter, FILE_DIALOG_FILE_MUST_EXIST | FILE_DIALOG_HIDE_READONLY, "&Import",
                           "Import Shape From Gerber File", nullptr, false);
  std::string chosen;
  if (!run_file_dialog(
          &dialog, [&](const std::string& path) { return chosen = path, true; }, false))
    return;
  file_edit->setText(QDir::current().relativeFilePath(QString::fromStdString(chosen)));
  apply();
  // A failed read leaves the D code as it was.
  const APERTURE_SHAPE before = walk_aperture->shape;
  // The import is told only the D code number, so the name and kind being edited have to be in the
  // D code before the call.
  walk_aperture->set_shape(*shape_);
  std::string message;
  // A success without a message is treated like a failure: the earlier shape is put back and the
  // dialog stays open.
  if (!import_custom_aperture(walk_aperture->dcode, message) || message.empty()) {
    walk_aperture->set_shape(before);
    return;
  }
  message_box_f(nullptr, "%s", message.c_str());
  *shape_ = walk_aperture->shape;
  // Calls the QDialog version, because the override would run apply and write the fields over the
  // shape just read.
  QDialog::accept();
}

CUniqueShapesDlg::CUniqueShapesDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Similar Shapes Consolidation");
  auto* form = new QFormLayout;
  tolerance_edit = add_field(form, "&Tolerance:", length_text(dcode_batch_values.unique_tolerance));
  auto* group = new QGroupBox("Shapes types to consolidate");
  auto* checks = new QVBoxLayout(group);
  n_type_check = new QCheckBox("&N type");
  other_check = new QCheckBox("&Other (non-N type)");
  // The value 2 stands for the N type and 1 for the rest, so a stored 3 ticks both boxes.
  n_type_check->setChecked(dcode_batch_values.unique_kinds & 2);
  other_check->setChecked(dcode_batch_values.unique_kinds & 1);
  checks->addWidget(n_type_check);
  checks->addWidget(other_check);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(group);
  add_ok_cancel(this, layout);
}

void CUniqueShapesDlg::accept() {
  int32_t tolerance = 0;
  if (!update_data(this, true, [&](DATA_EXCHANGE& dx) { tolerance = exchange_dimension(dx, tolerance_edit); })) return;
  // Both settings live in dcode_batch_values: run_unique_shapes reads them from there after the
  // dialog, and the next opening starts from them.
  dcode_batch_values.unique_tolerance = tolerance;
  dcode_batch_values.unique_kinds = unique_shape_kinds(n_type_check->isChecked(), other_check->isChecked());
  QDialog::accept();
}

namespace {
// Returns true when the caller may go on, which is not the same as a changed shape: a type without
// a dialog, or a tool dialog closed by OK with nothing selected, also gives true.
bool run_shape_dialog(APERTURE_SHAPE& shape, bool show_message, bool single) {
  switch (shape_dialog_of(shape.type)) {
    case SHAPE_DIALOG::XY: return CShapeDimensionsDlg(&shape).exec() == QDialog::Accepted;
    case SHAPE_DIALOG::THERMAL: return CThermalDialog(&shape).exec() == QDialog::Accepted;
    case SHAPE_DIALOG::TARGET: return CTargetDialog(&shape).exec() == QDialog::Accepted;
    case SHAPE_DIALOG::POLYGON_OUTLINE: return CFShapeDlg(&shape).exec() == QDialog::Accepted;
    case SHAPE_DIALOG::ROUNDED_RECT: return CRRDialog(&shape).exec() == QDialog::Accepted;
    case SHAPE_DIALOG::CUSTOM: return CCustomDialog(&shape, single).exec() == QDialog::Accepted;
    case SHAPE_DIALOG::NC_TOOL: {
      CSetupToolcodes tools(single ? walk_aperture : nullptr, 0);
      if (tools.exec() != QDialog::Accepted) return false;
      const std::vector<int> chosen = tools.selected_tools();
      if (!chosen.empty()) apply_tool_choice(shape, chosen.front());
      return true;
    }
    case SHAPE_DIALOG::NONE:
      if (show_message) message_box_f(nullptr, "%s", NOTHING_TO_SET_MESSAGE);
      return true;
  }
  return false;
}

void run_unique_shapes(DC_LIST_BASE& list) {
  CUniqueShapesDlg dialog;
  if (dialog.exec() != QDialog::Accepted) return;
  if (merge_similar_shapes(dcode_batch_values.unique_tolerance, dcode_batch_values.unique_kinds) > 0)
    list.refresh(true);
}

// The D code numbers are collected first and the import runs after the walk, so the list is not
// changed while it is being walked. A count of 0 skips the refresh.
void run_custom_import(DC_LIST_BASE& list) {
  std::vector<int32_t> selected;
  list.for_each_selected([&] {
    selected.push_back(walk_aperture->dcode);
    return true;
  });
  if (import_custom_apertures(selected) == 0) return;
  list.refresh(false);
}

void run_custom_export(DC_LIST_BASE& list) {
  std::vector<int32_t> selected;
  list.for_each_selected([&] {
    selected.push_back(walk_aperture->dcode);
    return true;
  });
  export_custom_apertures(selected, QDir::currentPath().toStdString());
}
}  // namespace

// A cancelled dialog skips the acceptance test. When the test itself fails, the shape may already
// hold the new values, so a caller that gets false must not take it as unchanged. The redraw is
// requested only for an accepted edit.
bool edit_shape_dimensions(APERTURE_SHAPE& shape, bool show_message, bool single) {
  if (!run_shape_dialog(shape, show_message, single) || !shape_edit_acceptable(shape)) return false;
  full_redraw = true;
  return true;
}

// Replaces the dimension hook outright but wraps the two operation hooks. The old handlers are
// copied at this moment, so a handler assigned later replaces the wrapper, and a second call would
// wrap the first.
void install_aperture_shape_dialogs() {
  dcode_table_hooks.edit_shape_dimensions = edit_shape_dimensions;
  // Other operations keep whatever handler was installed before.
  auto previous_run = dcode_table_hooks.run_operation;
  auto previous_has = dcode_table_hooks.has_operation;
  // The earlier handler is captured by value, because the local is gone by the time the hook is
  // called. It may be empty and is then not called.
  dcode_table_hooks.run_operation = [previous_run](int id, DC_LIST_BASE& list) {
    if (id == ID_DCT_UNIQUE_SHAPES) run_unique_shapes(list);
    else if (id == ID_DCT_CUSTOM_IMPORT) run_custom_import(list);
    else if (id == ID_DCT_CUSTOM_EXPORT) run_custom_export(list);
    else if (previous_run) previous_run(id, list);
  };
  // Has to name the same three operations as the handler above; one missing here would be reported
  // as absent although it can run.
  dcode_table_hooks.has_operation = [previous_has](int id) {
    return id == ID_DCT_UNIQUE_SHAPES || id == ID_DCT_CUSTOM_IMPORT || id == ID_DCT_CUSTOM_EXPORT ||
           (previous_has && previous_has(id));
  };
}
