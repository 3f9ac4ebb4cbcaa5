/*
 * Edits custom properties held as name and value text: a pick list, a dialog for one property and
 * a dialog for the whole selection. CSelCustomPropDlg opens CCustPropDlg to add or edit a
 * property, and that dialog opens CPropNameDlg through pick_choice to offer names or values. Text
 * comes back up only after OK. The selection dialog gathers changes in its properties object, and
 * edit_selection_properties applies them once that dialog is accepted.
 */
#include "dialogs/custom_property_dialogs.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "utility/messages.h"
#include "utility/qt/controls.h"
#include "utility/qt/dialog_exchange.h"

namespace {

// The pick list's choice; empty when cancelled or when the choice is one of the "<...>" entries.
bool pick_choice(const char* title, std::function<std::vector<std::string>()> choices, int flags, QWidget* parent,
                 std::string& chosen) {
  CPropNameDlg dialog(title, std::move(choices), flags, parent);
  // OK with no row selected counts as a cancel; chosen is written only when true is returned.
  if (dialog.exec() != QDialog::Accepted || dialog.list->selectedItems().isEmpty()) return false;
  // An empty choice passes this test, so picking an empty value clears the caller's field.
  if (!dialog.result.empty() && dialog.result[0] == '<') return false;
  chosen = dialog.result;
  return true;
}

}  // namespace

// ---- Pick list ----------------------------------------------------------------------------------------

CPropNameDlg::CPropNameDlg(const char* title, std::function<std::vector<std::string>()> choices, int flags,
                           QWidget* parent)
    : CListBoxDlg(title, static_cast<LIST_FILL>(nullptr), 0, parent), choices_(std::move(choices)) {
  // The base class gets a null fill function, as refill below fills the list from choices_.
  // Without this flag delete_unused_action is not assigned here.
  if (flags & PROPNAME_DELETE_UNUSED) {
    auto* menu_bar = new QMenuBar(this);
    delete_unused_action = menu_bar->addAction("Delete Unused");
    connect(delete_unused_action, &QAction::triggered, this, [this] { delete_unused(); });
    layout()->setMenuBar(menu_bar);
  }
  refill();
}

// choices_ is called anew each time, so names removed by delete_unused drop out of the list.
void CPropNameDlg::refill() {
  list->clear();
  for (const std::string& choice : choices_()) list->addItem(QString::fromStdString(choice));
}

// The count is reported even when it is 0. The list is refilled only if something was deleted,
// since a refill also loses the user's selection.
void CPropNameDlg::delete_unused() {
  const int deleted = purge_property_names();
  show_count_status(deleted, "name", "deleted");
  if (deleted) refill();
}

// ---- One property -------------------------------------------------------------------------------------

CCustPropDlg::CCustPropDlg(std::string* result, int flags, QWidget* parent)
    : QDialog(dialog_parent(parent)), result_(result), flags_(flags) {
  setWindowTitle("Custom Property");
  std::string name, value;
  // The text is split before it is cleared. Clearing means the caller's string is empty after
  // Cancel, so a caller must test the result of exec before using it. A null result starts the
  // dialog with empty fields.
  if (result_) {
    split_property_text(*result_, name, value);
    result_->clear();
  }
  name_edit = new QLineEdit(QString::fromStdString(name), this);
  value_edit = new QLineEdit(QString::fromStdString(value), this);
  for (QLineEdit* edit : {name_edit, value_edit}) edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 30);
  name_button = new QPushButton("<", this);
  value_button = new QPushButton("<", this);
  for (QPushButton* button : {name_button, value_button}) button->setFixedWidth(28);
  auto* name_label = new QLabel("Name:", this);
  auto* value_label = new QLabel("&Value:", this);
  name_label->setBuddy(name_edit);
  value_label->setBuddy(value_edit);
  auto* grid = new QGridLayout;
  grid->addWidget(name_label, 0, 0);
  grid->addWidget(name_edit, 0, 1);
  grid->addWidget(name_button, 0, 2);
  grid->addWidget(value_label, 1, 0);
  grid->addWidget(value_edit, 1, 1);
  grid->addWidget(value_button, 1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(ok_cancel_buttons(this));
  connect(name_button, &QPushButton::clicked, this, &CCustPropDlg::pick_name);
  connect(value_button, &QPushButton::clicked, this, &CCustPropDlg::pick_value);
  // With a fixed name both ways of changing it are closed, the field and its pick button, and
  // typing starts in the value.
  if (flags_ & CUSTPROP_NAME_FIXED) {
    name_edit->setEnabled(false);
    name_button->setEnabled(false);
    value_edit->setFocus();
  }
}

// check_property_entry builds the final text from the two fields or names the field at fault. The
// caller's string is written only after the check succeeds, so a refused entry keeps the dialog
// open and the string empty.
void CCustPropDlg::accept() {
  std::string text;
  const bool ok = update_data(this, true, [&](DATA_EXCHANGE& dx) {
    std::string name = name_edit->text().toStdString(), value = value_edit->text().toStdString();
    // The edits hold what split_property_text makes of a text: the name kept as typed, the value trimmed.
    split_property_text(name + "=" + value, name, value);
    std::string message;
    // The two failure cases have no break: they rely on ddx_fail_message leaving the block,
    // otherwise a name error would run on into the value case.
    switch (check_property_entry(name, value, text, message)) {
      case PROPERTY_NAME_FIELD: ddx_fail_message(dx, name_edit, "%s", message.c_str());
      case PROPERTY_VALUE_FIELD: ddx_fail_message(dx, value_edit, "%s", message.c_str());
      case PROPERTY_OK: break;
    }
  });
  if (!ok) return;
  if (result_) *result_ = text;
  QDialog::accept();
}

// flags_ is passed on whole, so the "Delete Unused" menu can appear for names; pick_value masks
// that flag out. A cancelled pick leaves the field as it is.
void CCustPropDlg::pick_name() {
  std::string chosen;
  if (pick_choice("Property Name", property_name_choices, flags_, this, chosen))
    name_edit->setText(QString::fromStdString(chosen));
}

void CCustPropDlg::pick_value() {
  std::string name, unused;
  // The name goes through the same split as in accept, so the value choices are looked up for the
  // name that would be stored. The value part is not needed.
  split_property_text(name_edit->text().toStdString(), name, unused);
  const uint32_t kind = property_kind_named(name);
  const bool empty_first = (flags_ & PROPNAME_EMPTY_FIRST) != 0;
  std::string chosen;
  if (pick_choice(
          property_value_title(kind).c_str(),
          [name, kind, empty_first] { return property_value_choices(name, kind, empty_first); },
          flags_ & ~PROPNAME_DELETE_UNUSED, this, chosen))
    value_edit->setText(QString::fromStdString(chosen));
}

// ---- The selection's properties -----------------------------------------------------------------------

CSelCustomPropDlg::CSelCustomPropDlg(QWidget* parent) : QDialog(dialog_parent(parent)) {
  setWindowTitle("Selection Custom Properties");
  common_list = new QListWidget(this);
  // Several rows can be selected for one Remove, while Edit needs exactly one; update_buttons
  // enforces both.
  common_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  some_list = new QListWidget(this);
  auto* common_label = new QLabel("Properties &Common to All Selected :", this);
  auto* some_label = new QLabel("Properties of &Some Selected:", this);
  common_label->setBuddy(common_list);
  some_label->setBuddy(some_list);
  edit_button = new QPushButton("&Edit", this);
  add_button = new QPushButton("&Add", this);
  remove_button = new QPushButton("&Remove", this);
  remove_all_button = new QPushButton("Remove A&LL", this);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* button : {edit_button, add_button, remove_button, remove_all_button}) {
    // Keeps these buttons from becoming the dialog's default, so Enter does not start an edit or a
    // removal.
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(common_label);
  layout->addWidget(common_list, 2);
  layout->addLayout(buttons);
  layout->addWidget(some_label);
  layout->addWidget(some_list, 1);
  layout->addWidget(ok_cancel_buttons(this));
  connect(edit_button, &QPushButton::clicked, this, &CSelCustomPropDlg::edit_property);
  connect(add_button, &QPushButton::clicked, this, &CSelCustomPropDlg::add_property);
  connect(remove_button, &QPushButton::clicked, this, &CSelCustomPropDlg::remove_properties);
  connect(remove_all_button, &QPushButton::clicked, this, &CSelCustomPropDlg::remove_all_properties);
  connect(common_list, &QListWidget::itemSelectionChanged, this, &CSelCustomPropDlg::update_buttons);

  // The properties must be collected before either list is filled. The list of properties on some
  // elements is filled only here; later changes rebuild just the common list.
  properties.collect_selection();
  std::string text;
  for (const CUST_PROP& p : properties.some) some_list->addItem(QString::fromStdString(p.value_text(text, false)));
  rebuild_common();
}

// Rows are added in the order of properties.common, so a row number is also an index into it,
// which remove_properties depends on. The buttons are updated explicitly because filling a list
// with nothing selected need not send a selection signal.
void CSelCustomPropDlg::rebuild_common() {
  common_list->clear();
  std::string text;
  for (const CUST_PROP& p : properties.common) common_list->addItem(QString::fromStdString(p.value_text(text, false)));
  update_buttons();
}

// With no row selected both buttons are off, with one both are on, and with three only Remove is
// on.
void CSelCustomPropDlg::update_buttons() {
  const qsizetype selected = common_list->selectedItems().size();
  remove_button->setEnabled(selected > 0);
  edit_button->setEnabled(selected == 1);
}

void CSelCustomPropDlg::add_property() {
  std::string text;
  CCustPropDlg dialog(&text, 0, this);
  if (dialog.exec() == QDialog::Accepted) take_in(text);
}

// The row's text serves as the dialog's input and is replaced by the new text on OK. The size is
// tested again here, so the front element is read only when there is one.
void CSelCustomPropDlg::edit_property() {
  const QList<QListWidgetItem*> selected = common_list->selectedItems();
  if (selected.size() != 1) return;
  std::string text = selected.front()->text().toStdString();
  CCustPropDlg dialog(&text, CUSTPROP_NAME_FIXED, this);
  if (dialog.exec() == QDialog::Accepted) take_in(text);
}

// The list is rebuilt only when take_in returns true; otherwise the rows and their selection stay.
void CSelCustomPropDlg::take_in(const std::string& text) {
  if (properties.take_in(text)) rebuild_common();
}

// With rows 1 and 3 selected, 3 goes first and 1 keeps its index; the other way round, index 3
// would by then mean the old row 4. The widget's own rows do not change until the rebuild, so
// their selection can be read throughout the loop.
void CSelCustomPropDlg::remove_properties() {
  // From the last row up, so the indexes of the rows still to go hold.
  for (int row = common_list->count() - 1; row >= 0; --row)
    if (common_list->item(row)->isSelected()) properties.remove_common(static_cast<size_t>(row));
  rebuild_common();
}

// Closes the dialog as if OK had been pressed, so the request reaches apply at once.
void CSelCustomPropDlg::remove_all_properties() {
  properties.remove_all = true;
  accept();
}

// Add, edit and remove work on the dialog's properties object, and apply is called only after OK,
// so Cancel skips it.
void edit_selection_properties() {
  CSelCustomPropDlg dialog;
  if (dialog.exec() == QDialog::Accepted) dialog.properties.apply();
}
