/*
 * Shows a TRELLICK_SHEET as a two-page window and carries the edits back into it. The constructor
 * builds both pages, fills them from the sheet and only then listens for page changes. Edits stay
 * in the widgets until the Extract page is left or OK is pressed, when keep_extract_page stores
 * and checks them; the Export page is stored on OK alone. The rules for what is enabled and what
 * is valid are asked of the sheet. Radio choices travel as button ids, so the order in which
 * radios are added is part of the data.
 */
#include "netlist_engine/qt/trellick_sheet_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/ui_port.h"

namespace {

// The id is the number of buttons already in the group, so the first radio gets 0, the next 1 and
// so on. These ids are the values kept in the sheet's pages: inserting or reordering a radio
// changes what a stored value means.
QRadioButton* add_radio(QButtonGroup* group, QLayout* layout, const char* text) {
  auto* radio = new QRadioButton(QString::fromUtf8(text));
  group->addButton(radio, static_cast<int>(group->buttons().size()));
  layout->addWidget(radio);
  return radio;
}

QCheckBox* add_check(QLayout* layout, const char* text) {
  auto* check = new QCheckBox(QString::fromUtf8(text));
  layout->addWidget(check);
  return check;
}

QLabel* add_note(QLayout* layout, const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text));
  label->setWordWrap(true);
  layout->addWidget(label);
  return label;
}

// An id without a button is ignored and leaves the group as it was; with nothing checked,
// checkedId() is -1 and the store methods put in a default.
void check_button(QButtonGroup* group, int id) {
  if (QAbstractButton* button = group->button(id)) button->setChecked(true);
}

}  // namespace

// The dialog writes its results into the caller's sheet, which must therefore outlive it.
TRELLICK_SHEET_DIALOG::TRELLICK_SHEET_DIALOG(TRELLICK_SHEET& sheet, platform::UI_PORT& ui, QWidget* parent)
    : QDialog(parent), sheet_(sheet), ui_(ui) {
  setWindowTitle(QString::fromUtf8(TRELLICK_SHEET::CAPTION));
  pages = new QTabWidget;
  // The Extract page must be tab 0: page_changing and keep_extract_page know it by that index.
  pages->addTab(make_extract_page(), QStringLiteral("   Extract   "));
  pages->addTab(make_export_page(), QStringLiteral("   Export   "));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  // accept() is virtual, so the OK button reaches the override below, which can refuse to close.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages);
  layout->addWidget(buttons);
  show_sheet_values();
  // Connected last, so that adding tabs and filling the widgets cannot start a check of
  // half-filled fields.
  connect(pages, &QTabWidget::currentChanged, this, &TRELLICK_SHEET_DIALOG::page_changing);
}

QWidget* TRELLICK_SHEET_DIALOG::make_extract_page() {
  extract_page_ = new QWidget;
  auto* layout = new QVBoxLayout(extract_page_);

  processing_box = new QGroupBox(QStringLiteral("Board Layer Processing"));
  auto* processing = new QVBoxLayout(processing_box);
  // The two radios need no button group: sharing a parent widget makes them exclude each other.
  combine_radio = new QRadioButton(QStringLiteral("Com&bine board layers"));
  individually_radio = new QRadioButton(QStringLiteral("Process board layers &individually"));
  processing->addWidget(combine_radio);
  processing->addWidget(individually_radio);
  layout->addWidget(processing_box);

  auto* base_row = new QHBoxLayout;
  base_row->addWidget(new QLabel(QStringLiteral("Base Output &Filename:")));
  base_edit = new QLineEdit;
  base_row->addWidget(base_edit);
  auto* browse = new QPushButton(QStringLiteral("Bro&wse..."));
  base_row->addWidget(browse);
  layout->addLayout(base_row);
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Base Output Filename"), base_edit->text(),
                                                        QStringLiteral("All Files (*.*)"));
    // A cancelled file dialog returns an empty string, and the name typed so far is kept.
    if (!chosen.isEmpty()) base_edit->setText(chosen);
  });

  auto* plane_row = new QHBoxLayout;
  // The label's text comes from the sheet because it names the unit of the current limits.
  auto* plane_label = new QLabel(QString::fromStdString(sheet_.extract.plane_size_label(sheet_.limits)));
  plane_size_label_ = plane_label;
  plane_row->addWidget(plane_label);
  plane_size_edit = new QLineEdit;
  plane_row->addWidget(plane_size_edit);
  layout->addLayout(plane_row);
  add_note(layout, "(NOTE: plane nets are given numbers under 200)");

  auto* midpoint_box = new QGroupBox(QStringLiteral("Identify Midpoints"));
  auto* midpoints = new QVBoxLayout(midpoint_box);
  midpoint_group = new QButtonGroup(this);
  // Ids 0, 1 and 2 in this order are the values of the page's midpoints field.
  add_radio(midpoint_group, midpoints, "Do &not identify midpoints");
  add_radio(midpoint_group, midpoints, "Identify &midpoints");
  add_radio(midpoint_group, midpoints, "Identify midpoints selected by soldermas&k");
  add_note(midpoints,
           "(Look at MSU and MSL layers and compute midpoints only on pads that are exposed. All others are marked as "
           "midpoints)");
  layout->addWidget(midpoint_box);

  tester_box = new QGroupBox(QStringLiteral("Tester Options"));
  auto* tester = new QVBoxLayout(tester_box);
  net_count_check = add_check(tester, "Generate Net &Count Report");
  phase_test_check = add_check(tester, "Generate &Phase Test Data");
  adjacency_check = add_check(tester, "Generate Net &Adjacency Data");
  auto* separation_row = new QHBoxLayout;
  auto* separation_label = new QLabel(QString::fromStdString(sheet_.extract.separation_label(sheet_.limits)));
  separation_label_ = separation_label;
  separation_row->addWidget(separation_label);
  separation_edit = new QLineEdit;
  separation_row->addWidget(separation_edit);
  tester->addLayout(separation_row);
  shield_group = new QButtonGroup(this);
  // The label and the three shield radios are enabled and disabled together. A button group is no
  // widget and cannot be disabled as one, so each radio is listed.
  separation_widgets_[0] = separation_label;
  separation_widgets_[1] = add_radio(shield_group, tester, "No need for shielded adjacency");
  separation_widgets_[2] = add_radio(shield_group, tester, "Shield Adjacency (Ignore Blobs, Recommended)");
  separation_widgets_[3] = add_radio(shield_group, tester, "Shielded Adjaceny (All)");
  layout->addWidget(tester_box);

  // clicked comes from a user's click and not from setChecked, so code that sets these radios must
  // call enable_extract_controls itself. The adjacency box uses toggled, which fires on either.
  connect(combine_radio, &QRadioButton::clicked, this, &TRELLICK_SHEET_DIALOG::enable_extract_controls);
  connect(individually_radio, &QRadioButton::clicked, this, &TRELLICK_SHEET_DIALOG::enable_extract_controls);
  connect(adjacency_check, &QCheckBox::toggled, this, &TRELLICK_SHEET_DIALOG::enable_extract_controls);
  return extract_page_;
}

QWidget* TRELLICK_SHEET_DIALOG::make_export_page() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);

  file_types_box = new QGroupBox(QStringLiteral("File Types"));
  auto* file_types = new QVBoxLayout(file_types_box);
  format2_check = add_check(file_types, "Format &2 (IPC-D-356)");
  format4_check = add_check(file_types, "Format &4 (IPC-D-356, with additional trace data)");
  ipc356a_check = add_check(file_types, "IPC-356A");
  layout->addWidget(file_types_box);

  auto* padstack_box = new QGroupBox(QStringLiteral("Padstack (hole and its covering pads)"));
  auto* padstack = new QVBoxLayout(padstack_box);
  padstack_midpoint_check = add_check(padstack, "Same &midpoint");
  add_note(padstack, "(If any of them is an endpoint, all we be exported as endpoints)");
  padstack_round_check = add_check(padstack, "&Round cover");
  add_note(padstack, "(Covering pads will be exported as round and same size)");
  layout->addWidget(padstack_box);

  auto* test_points_box = new QGroupBox(QStringLiteral("Test Points"));
  auto* test_points = new QVBoxLayout(test_points_box);
  test_points_group = new QButtonGroup(this);
  // Id 0 restricts the output to SPU and SPL points and id 1 outputs all of them;
  // store_export_page falls back to 1.
  add_radio(test_points_group, test_points, "Output SPU and SPL Layer Points &Only");
  add_radio(test_points_group, test_points, "Output &All Test Points");
  layout->addWidget(test_points_box);

  n_numbers_check = add_check(layout, "&Net numbers output as N<number>");
  step_repeat_check = add_check(layout, "&Step and Repeat Netlist Data");

  auto* obround_box = new QGroupBox(QStringLiteral("Export obround (O) pads as..."));
  auto* obrounds = new QVBoxLayout(obround_box);
  obround_group = new QButtonGroup(this);
  // Id 0 is the inside rectangle, id 1 the outside one.
  add_radio(obround_group, obrounds, "&inside rectangle (smaller)");
  add_radio(obround_group, obrounds, "outside rectangle (&larger)");
  layout->addWidget(obround_box);
  return page;
}

// Copies the sheet into the widgets; keep_extract_page and store_export_page are the way back, so
// a new option needs a line on both sides.
void TRELLICK_SHEET_DIALOG::show_sheet_values() {
  const EXTRACT_OPTIONS_PAGE& e = sheet_.extract;
  (e.individually ? individually_radio : combine_radio)->setChecked(true);
  base_edit->setText(QString::fromStdString(e.base_filename));
  plane_size_edit->setText(QString::number(e.plane_size));
  check_button(midpoint_group, e.midpoints);
  net_count_check->setChecked(e.net_count_report);
  phase_test_check->setChecked(e.phase_test_data);
  adjacency_check->setChecked(e.adjacency);
  // Ten significant digits instead of the default six, so that a value such as 1234.5678 is not
  // shown, and then stored again, as 1234.57.
  separation_edit->setText(QString::number(e.separation, 'g', 10));
  check_button(shield_group, e.shield);
  processing_box->setEnabled(e.processing_enabled());
  plane_size_edit->setEnabled(e.processing_enabled());
  // Needed even after the setChecked calls above: the radios do not signal through them, and the
  // adjacency box signals only when its state changes.
  enable_extract_controls();

  const EXPORT_OPTIONS_PAGE& x = sheet_.export_page;
  format2_check->setChecked(x.format2);
  format4_check->setChecked(x.format4);
  ipc356a_check->setChecked(x.ipc356a);
  padstack_midpoint_check->setChecked(x.padstack_midpoint);
  padstack_round_check->setChecked(x.padstack_round);
  check_button(test_points_group, x.test_points);
  n_numbers_check->setChecked(x.n_numbers);
  step_repeat_check->setChecked(x.step_and_repeat);
  check_button(obround_group, x.obrounds);
  // Outside conversions turn the page around: file types, net number style and test points are
  // locked, and step and repeat, otherwise locked, opens.
  const bool outside = x.outside_conversions;
  file_types_box->setEnabled(!outside);
  n_numbers_check->setEnabled(!outside);
  for (QAbstractButton* radio : test_points_group->buttons()) radio->setEnabled(!outside);
  step_repeat_check->setEnabled(outside);
}

void TRELLICK_SHEET_DIALOG::enable_extract_controls() {
  // Works on a copy, so the sheet's rules can be asked about the state on screen without storing
  // edits that have not been checked.
  EXTRACT_OPTIONS_PAGE state = sheet_.extract;
  state.individually = individually_radio->isChecked();
  state.adjacency = adjacency_check->isChecked();
  // The box itself stays enabled, as a disabled parent would disable every control in it; the
  // controls are then set one by one.
  tester_box->setEnabled(true);
  for (QWidget* tester : {static_cast<QWidget*>(net_count_check), static_cast<QWidget*>(phase_test_check),
                          static_cast<QWidget*>(adjacency_check)})
    tester->setEnabled(state.tester_options_enabled());
  separation_edit->setEnabled(state.separation_enabled());
  for (QWidget* widget : separation_widgets_) widget->setEnabled(state.separation_enabled());
}

// Stores the Extract page in the sheet and has the sheet check it. The values are written before
// the check, so after a refusal the sheet still holds the refused ones. Returns false when the
// page has to stay in front.
bool TRELLICK_SHEET_DIALOG::keep_extract_page() {
  EXTRACT_OPTIONS_PAGE& e = sheet_.extract;
  e.individually = individually_radio->isChecked();
  e.base_filename = base_edit->text().toStdString();
  bool number = false;
  // Only a whole number is taken here: "250" is stored as 250, while "2.5" or an empty field fails
  // to convert and becomes 0.
  const int plane_size = plane_size_edit->text().trimmed().toInt(&number);
  e.plane_size = number ? plane_size : 0;  // not a number: below every limit
  const double separation = separation_edit->text().trimmed().toDouble(&number);
  e.separation = number ? separation : 0;
  // checkedId() is -1 when no radio is checked; the first choice is stored then.
  e.midpoints = midpoint_group->checkedId() < 0 ? 0 : midpoint_group->checkedId();
  e.net_count_report = net_count_check->isChecked();
  e.phase_test_data = phase_test_check->isChecked();
  e.adjacency = adjacency_check->isChecked();
  e.shield = shield_group->checkedId() < 0 ? 0 : shield_group->checkedId();
  if (sheet_.confirm_extract_page(ui_)) return true;
  // A refusal can come while the Export page is in front, so the remembered page and the visible
  // tab go back to 0 together. Otherwise the next move away from Extract would not be checked.
  current_page_ = 0;
  // Keeps the move back from being reported as another page change.
  const QSignalBlocker quiet(pages);
  pages->setCurrentIndex(0);
  base_edit->setFocus();
  base_edit->selectAll();
  return false;
}

void TRELLICK_SHEET_DIALOG::store_export_page() {
  EXPORT_OPTIONS_PAGE& x = sheet_.export_page;
  x.format2 = format2_check->isChecked();
  x.format4 = format4_check->isChecked();
  x.ipc356a = ipc356a_check->isChecked();
  x.padstack_midpoint = padstack_midpoint_check->isChecked();
  x.padstack_round = padstack_round_check->isChecked();
  // Without a checked radio all test points are output, unlike the other groups, which fall back
  // to 0.
  x.test_points = test_points_group->checkedId() < 0 ? 1 : test_points_group->checkedId();
  x.n_numbers = n_numbers_check->isChecked();
  x.step_and_repeat = step_repeat_check->isChecked();
  x.obrounds = obround_group->checkedId() < 0 ? 0 : obround_group->checkedId();
}

// The tab widget reports a change after it has switched, so index is the new page and
// current_page_ still names the one being left. Going from Export to Extract stores nothing.
void TRELLICK_SHEET_DIALOG::page_changing(int index) {
  // Leaving the Extract page saves and checks it; a refusal keeps it in front.
  if (current_page_ == 0 && index != 0 && !keep_extract_page()) return;
  // Not reached on a refusal, where keep_extract_page has already set the page to 0.
  current_page_ = index;
}

void TRELLICK_SHEET_DIALOG::accept() {
  // The Extract page is checked again even if it passed when it was left, and also when OK is
  // pressed without ever leaving it. On a refusal the Export page is not stored and the dialog
  // stays open.
  if (!keep_extract_page()) return;
  store_export_page();
  QDialog::accept();
}

// Blocks until the dialog closes and returns true only for an accepted OK. After Cancel the sheet
// may already hold Extract values stored by a page change, so the caller has to go by the result.
bool QT_TRELLICK_SHEET_VIEW::run_modal(TRELLICK_SHEET& sheet) {
  TRELLICK_SHEET_DIALOG dialog(sheet, platform::ui_port(), owner_);
  return dialog.exec() == QDialog::Accepted;
}
