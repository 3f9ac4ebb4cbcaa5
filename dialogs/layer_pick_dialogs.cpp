/*
 * Supplies the dialogs and list widgets that pick layers or board numbers, and those that set a
 * layer's name, its board number and the insertion targets. Lists are filled from the layer_attrs
 * table, and rows carry their number as item data. The caller usually passes a pointer to a set,
 * which presets the selection and receives the result on OK. The set's first word tells layers
 * from board numbers: the dialogs here use -1 for board numbers. Dialogs with a text field offer a
 * "<" button that opens CLayersListDialog on the same set and writes the choice back as text.
 */
#include "dialogs/layer_pick_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <strings.h>

#include <cstdlib>

#include <string>

#include "dialogs/generic_dialogs.h"
#include "dialogs/layers_combo.h"
#include "edit/layer_operations.h"
#include "edit/layer_panel_logic.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/selection_filter.h"
#include "utility/qt/dialog_exchange.h"
#include "utility/qt/file_dialogs_qt.h"
#include "utility/str_printf.h"

namespace {

// Passing the list as parent appends the item and gives the list its ownership. The item must
// already be in the list when callers use setSelected() on the result, since an item outside a
// list ignores that call.
QListWidgetItem* add_row(QListWidget* list, const std::string& text, int data) {
  auto* item = new QListWidgetItem(QString::fromStdString(text), list);
  item->setData(Qt::UserRole, data);
  return item;
}

// The lowest layer carrying the board number, 0 when none does.
int first_layer_of_board_number(int number) {
  // The upward scan makes the lowest layer stand for its board number: if layers 3 and 7 both
  // carry number 2, the answer is 3. Layer 0 is not scanned, so 0 can mean "none".
  for (int layer = 1; layer <= MAX_LAYER; ++layer)
    if (layer_attrs[layer].cfg.bnum == number) return layer;
  return 0;
}

// Returning by value copies the text out before the local buffer goes away.
std::string set_text(const LAYER_SET& set) {
  std::string text;
  return set.text(text);
}

}  // namespace

// ---- Layer list box -----------------------------------------------------------------------------------

CLayersSelect::CLayersSelect(QWidget* parent) : CListBoxWSel(parent) {
  // Each change of the selection is written to the caller's set at once, so the set follows the
  // list without an OK step.
  connect(this, &QListWidget::itemSelectionChanged, this, &CLayersSelect::store_selection);
}

void CLayersSelect::fill() {
  // Without the blocker, clear() and each selected row would run store_selection() and overwrite
  // *layers with a partial selection while the loop below is still walking that same set.
  const QSignalBlocker quiet(this);
  clear();
  // single_layer is both the mode and the preset: a nonzero value allows one row only and names
  // the layer to start on.
  setSelectionMode(single_layer ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
  if (!layers) return;
  int single_row = -1;
  for (int layer = layers->first; layers->next(layer);) {
    if (layer < 1) continue;
    const LAYER_ATTR& a = layer_attrs[layer];
    QListWidgetItem* item = add_row(
        this, str_printf("%2d) B%d (%s) %s", layer, a.cfg.bnum, a.cfg.type_name().c_str(), a.name.c_str()), layer);
    if (single_layer) {
      if (layer == single_layer) single_row = row(item);
    } else {
      // In the multiple mode the rows start selected, apart from the excluded layer.
      item->setSelected(layer != excluded_layer);
    }
  }
  // With layers 2, 5 and 9 offered, a single_layer of 5 selects row 1, while 7 is not offered and
  // falls back to row 0.
  if (single_layer && count() > 0) setCurrentRow(single_row >= 0 ? single_row : 0);
  // Signals were blocked, so the set has to be stored by hand. This narrows the caller's set to
  // the selected rows: 2, 5, 9 with 5 excluded becomes 2, 9. A second fill() offers only what is
  // left, so restore the set first if the full list is wanted.
  store_selection();
}

void CLayersSelect::store_selection() {
  if (layers) layer_set_from_list(*layers, this);
}

// ---- One layer ----------------------------------------------------------------------------------------

CPickLayerDlg::CPickLayerDlg(const char* title, int* layer, QWidget* parent)
    : QDialog(dialog_parent(parent)), layer_(layer) {
  setWindowTitle(QString::fromUtf8(title ? title : ""));
  combo = new CLayersCombo(this);
  combo->make_typable();
  combo->text_mode = 3;
  // A null pointer starts the combo at layer 1, and accept() then drops the choice.
  combo->layer = layer_ ? *layer_ : 1;
  combo->fill_all_layers();
  combo->setMinimumWidth(combo->fontMetrics().averageCharWidth() * 40);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(combo);
  layout->addWidget(ok_cancel_buttons(this));
  combo->setFocus();
}

// The caller's number is written only after the combo's text has passed, so a refused or cancelled
// dialog leaves it untouched.
void CPickLayerDlg::accept() {
  int chosen = 0;
  if (!update_data(this, true, [&](DATA_EXCHANGE& dx) { chosen = ddx_layer_combo(dx, combo); })) return;
  if (layer_) *layer_ = chosen;
  QDialog::accept();
}

// ---- Layer list ---------------------------------------------------------------------------------------

CLayersListDialog::CLayersListDialog(LAYER_SET* layers, int first, const char* title, int text_mode, const char* prompt,
                                     QWidget* parent)
    : QDialog(dialog_parent(parent)), layers_(layers) {
  // Without a title, the sign of first picks one. The prompt label is always created but stays
  // hidden when there is no prompt.
  setWindowTitle(title ? title : first < 0 ? "Board Layers" : "Layers");
  prompt_label = new QLabel(QString::fromUtf8(prompt ? prompt : ""), this);
  prompt_label->setWordWrap(true);
  prompt_label->setVisible(prompt != nullptr);
  list = new CListBoxWSel(this);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setMinimumWidth(list->fontMetrics().averageCharWidth() * 64);
  const LAYER_SET offered = layers_ ? *layers_ : LAYER_SET();
  // first selects one of three lists. Negative lists the board numbers of layers that have
  // elements, 0 lists all layers from 1 to MAX_LAYER, and in both the members of the set are
  // selected. A positive value lists only the layers of the set and selects just that one.
  if (first < 0) {
    const LAYER_SET numbers = board_numbers_where(layer_has_elements);
    // Starting at -1 lets next() reach board number 0, which a start at 0 would pass over.
    for (int number = -1; numbers.next(number);) {
      const int layer = first_layer_of_board_number(number);
      const std::string label = layer ? layer_type_and_name(layer) : std::string();
      add_row(list, str_printf("%d) %s", number, label.c_str()), number)->setSelected(offered.contains(number));
    }
  } else if (first == 0) {
    for (int layer = 1; layer <= MAX_LAYER; ++layer)
      add_row(list, layer_list_text(layer, text_mode), layer)->setSelected(offered.contains(layer));
  } else {
    // offered.first is the set's own starting word, not the parameter first. With a set of 2, 5, 9
    // and first = 5 there are three rows, and only layer 5 is selected.
    for (int layer = offered.first; offered.next(layer);)
      if (layer >= 1) add_row(list, layer_list_text(layer, text_mode), layer)->setSelected(layer == first);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt_label);
  layout->addWidget(list, 1);
  layout->addWidget(ok_cancel_buttons(this));
}

// Rows of a board list carry board numbers, so the set comes back in the same kind of number it
// was given in.
void CLayersListDialog::accept() {
  if (layers_) layer_set_from_list(*layers_, list);
  QDialog::accept();
}

// ---- Insertion layers ---------------------------------------------------------------------------------

CLayersForInsertDialog::CLayersForInsertDialog(QWidget* parent) : QDialog(dialog_parent(parent)) {
  setWindowTitle("Insert Into Layers...");
  active_radio = new QRadioButton("&Active Layer(s)", this);
  specified_radio = new QRadioButton("Specified &Layer(s):", this);
  auto* note = new QLabel(
      "The active layers are the current layer, or every visible layer when the Only check box of the layers is "
      "cleared.",
      this);
  note->setWordWrap(true);
  // When no list has been stored yet, the field starts with the layers of the current operation
  // instead of being blank.
  const LAYER_SET& listed = insertion_targets.layers;
  layers_edit = new QLineEdit(QString::fromStdString(set_text(listed.any() ? listed : operation_layer_set())), this);
  pick_button = new QPushButton("<", this);
  pick_button->setFixedWidth(28);
  (insertion_targets.into_listed_layers ? specified_radio : active_radio)->setChecked(true);
  auto* row = new QHBoxLayout;
  row->addWidget(specified_radio);
  row->addWidget(layers_edit, 1);
  row->addWidget(pick_button);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(active_radio);
  layout->addLayout(row);
  layout->addWidget(note);
  layout->addWidget(ok_cancel_buttons(this));
  connect(pick_button, &QPushButton::clicked, this, &CLayersForInsertDialog::pick_layers);
}

// Parses the typed text, lets the user change it in the full layer list and writes it back as
// text. The insertion targets do not change until accept().
void CLayersForInsertDialog::pick_layers() {
  LAYER_SET set = LAYER_SET::from_text(layers_edit->text().toStdString().c_str(), 0);
  CLayersListDialog dialog(&set, 0, nullptr, 2, nullptr, this);
  if (dialog.exec() == QDialog::Accepted) layers_edit->setText(QString::fromStdString(set_text(set)));
}

void CLayersForInsertDialog::accept() {
  // The text is checked only when it is going to be used, so an invalid list does not block OK
  // while "Active Layer(s)" is chosen. The parsed set is just for the check; set_insert_layers()
  // receives the text.
  if (specified_radio->isChecked()) {
    LAYER_SET listed;
    if (!update_data(this, true, [&](DATA_EXCHANGE& dx) { ddx_layer_set_text(dx, layers_edit, listed); })) return;
    set_insert_layers(layers_edit->text().toStdString().c_str());
  } else {
    // A null list is how the choice of the active layers is passed on.
    set_insert_layers(nullptr);
  }
  // Needed after either branch, since both may change the insertion targets that the layer
  // controls reflect.
  model_hooks::sync_layer_controls(false);
  QDialog::accept();
}

// ---- Layer name ---------------------------------------------------------------------------------------

CLayerNameDlg::CLayerNameDlg(int layer, QWidget* parent) : QDialog(dialog_parent(parent)), layer_(layer) {
  // The layer number indexes layer_attrs directly, so the caller must pass one that is valid for
  // the table.
  setWindowTitle("Set Layer Name");
  name_edit = new QLineEdit(QString::fromStdString(layer_attrs[layer_].name), this);
  name_edit->setMinimumWidth(name_edit->fontMetrics().averageCharWidth() * 48);
  browse_button = new QPushButton("&Browse...", this);
  // Keeps Enter in the name field from pressing Browse instead of OK.
  browse_button->setAutoDefault(false);
  auto* label = new QLabel("&Name:", this);
  label->setBuddy(name_edit);
  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(name_edit, 1);
  row->addWidget(browse_button);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(ok_cancel_buttons(this));
  connect(browse_button, &QPushButton::clicked, this, &CLayerNameDlg::browse);
}

// A chosen path only replaces the text in the field; the layer gets its name in accept(), so
// Cancel still discards it.
void CLayerNameDlg::browse() {
  const std::string title = str_printf("Layer %d Name", layer_);
  CFileBrowse dialog(title.c_str(), nullptr, name_edit->text().toStdString(), "All Files (*.*)|*.*||", false, true);
  run_file_dialog(
      &dialog,
      [this](const std::string& chosen) {
        name_edit->setText(QString::fromStdString(chosen));
        return false;  // the first path is the name
      },
      false);
}

// The text is handed on as typed, an empty one included; no check here can keep the dialog open.
void CLayerNameDlg::accept() {
  set_layer_name(layer_, name_edit->text().toStdString().c_str());
  QDialog::accept();
}

// ---- Board layer number -------------------------------------------------------------------------------

CBoardLayerDlg::CBoardLayerDlg(int layer, QWidget* parent) : QDialog(dialog_parent(parent)), layer_(layer) {
  setWindowTitle("Board Layer Number");
  number_combo = new QComboBox(this);
  number_combo->setEditable(true);
  // Typed text must not become a new item, because the item positions have to stay equal to the
  // board numbers.
  number_combo->setInsertPolicy(QComboBox::NoInsert);
  for (int number = 0; number <= MAX_LAYER; ++number) number_combo->addItem(QString::number(number));
  // Works because the items run from 0 upward without gaps, so number 12 sits at index 12.
  // Starting the loop at another number would shift the preset.
  number_combo->setCurrentIndex(layer_attrs[layer_].cfg.bnum);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(number_combo);
  layout->addWidget(ok_cancel_buttons(this));
  number_combo->setFocus();
}

// Reads the text rather than the index, as the user may type something that matches no item. A
// refused number makes the exchange fail, and the dialog stays open without touching the layer.
void CBoardLayerDlg::accept() {
  int number = 0;
  const bool ok = update_data(this, true, [&](DATA_EXCHANGE& dx) {
    // The message is passed through "%s" so that a percent sign in it is not read as a format.
    std::string message;
    if (!parse_board_layer_number(number_combo->currentText().toStdString(), number, message))
      ddx_fail_message(dx, number_combo, "%s", message.c_str());
  });
  if (!ok) return;
  // The number is set before the redraw is requested, so the redraw already sees the new value.
  set_board_number(layer_, number, true);
  model_hooks::redraw_if_needed();
  QDialog::accept();
}

// ---- Drill layers -------------------------------------------------------------------------------------

CPickDrillLayerDlg::CPickDrillLayerDlg(int template_id, bool single, const char* title, LAYER_SET* layers,
                                       QWidget* parent)
    : QDialog(dialog_parent(parent)), layers_(layers) {
  // template_id governs only the wording, while single governs how many rows can be selected. The
  // two are independent here; pick_drill_layers() keeps them in step.
  const bool several = template_id == IDD_SEVERAL;
  setWindowTitle(title ? title : several ? "Pick Drill Layers" : "Pick Drill Layer");
  auto* prompt =
      new QLabel(several ? "Select from the available drill layers:" : "Pick one of the available drill layers:", this);
  list = new CListBoxWSel(this);
  list->setSelectionMode(single ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
  list->setMinimumWidth(list->fontMetrics().averageCharWidth() * 48);
  // Offers only drill layers that are visible and hold elements; a hidden drill layer does not
  // appear.
  for (int layer = 1; layer <= MAX_LAYER; ++layer)
    if (layer_visible_with_elements(layer) && layer_attrs[layer].cfg.is_drill_type())
      add_row(list, layer_list_text(layer, 3), layer);
  if (list->count() > 0) {
    // Making the row current also selects it, so pressing OK at once yields the first drill layer.
    list->setCurrentRow(0);
  } else {
    // The note row carries no layer, so OK gives the empty set.
    new QListWidgetItem("There are no available drill layers", list);
    // The disabled state is more than looks: accept() tests it to learn that there was nothing to
    // pick.
    list->setEnabled(false);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt);
  layout->addWidget(list, 1);
  layout->addWidget(ok_cancel_buttons(this));
}

// With nothing to pick, the result is an empty set that keeps its first word, so it still counts
// the same kind of number.
void CPickDrillLayerDlg::accept() {
  if (layers_) {
    if (list->isEnabled()) layer_set_from_list(*layers_, list);
    else *layers_ = LAYER_SET(false, layers_->first);
  }
  QDialog::accept();
}

// Cancel empties the set as well, unlike the other dialogs here, which leave the caller's set
// alone. Keep a copy if the old selection matters. A true result can still come with an empty set,
// when OK was pressed with no drill layers available.
bool pick_drill_layers(const char* title, LAYER_SET* layers, bool single) {
  const int template_id = single ? CPickDrillLayerDlg::IDD_SINGLE : CPickDrillLayerDlg::IDD_SEVERAL;
  CPickDrillLayerDlg dialog(template_id, single, title, layers);
  if (dialog.exec() == QDialog::Accepted) return true;
  if (layers) *layers = LAYER_SET(false, layers->first);
  return false;
}

// ---- Layer range text ---------------------------------------------------------------------------------

CLayersChooseDialog::CLayersChooseDialog(const char* title, LAYER_SET* layers, bool* board_option, QWidget* parent)
    : QDialog(dialog_parent(parent)), layers_(layers), board_option_(board_option) {
  setWindowTitle(QString::fromUtf8(title ? title : ""));
  layers_edit = new QLineEdit(QString::fromStdString(layers_ ? set_text(*layers_) : std::string()), this);
  layers_edit->setMinimumWidth(layers_edit->fontMetrics().averageCharWidth() * 36);
  auto* label = new QLabel("&Layer(s):", this);
  label->setBuddy(layers_edit);
  pick_button = new QPushButton("<", this);
  pick_button->setFixedWidth(28);
  pick_button->setAutoDefault(false);
  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(layers_edit, 1);
  row->addWidget(pick_button);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  // The check box exists only when the caller passes an option to store it in, so its pointer has
  // to be tested before use elsewhere.
  if (board_option_) {
    board_check = new QCheckBox("&Board Layer", this);
    board_check->setChecked(*board_option_);
    layout->addWidget(board_check);
  }
  layout->addWidget(ok_cancel_buttons(this));
  connect(pick_button, &QPushButton::clicked, this, &CLayersChooseDialog::pick_layers);
  layers_edit->selectAll();
  layers_edit->setFocus();
}

// Gives -1 for board numbers and 0 for layers. The parser, the list dialog and the result all take
// this word, so they agree on the kind of number. It follows the check box live: the text "2"
// means layer 2 or board number 2 depending on the box at that moment.
int CLayersChooseDialog::first_word() const { return board_check && board_check->isChecked() ? -1 : 0; }

void CLayersChooseDialog::pick_layers() {
  const int first = first_word();
  LAYER_SET set = LAYER_SET::from_text(layers_edit->text().toStdString().c_str(), first);
  CLayersListDialog dialog(&set, first, nullptr, 2, nullptr, this);
  if (dialog.exec() == QDialog::Accepted) layers_edit->setText(QString::fromStdString(set_text(set)));
}

// The set gets its first word before the text is read into it. The set and the board option are
// both written only after the text has passed, so the caller never sees one without the other.
void CLayersChooseDialog::accept() {
  LAYER_SET chosen(false, first_word());
  if (!update_data(this, true, [&](DATA_EXCHANGE& dx) { ddx_layer_set_text(dx, layers_edit, chosen); })) return;
  if (layers_) *layers_ = chosen;
  if (board_option_) *board_option_ = board_check->isChecked();
  QDialog::accept();
}

// ---- Board layers -------------------------------------------------------------------------------------

namespace {

enum BOARD_COLUMN : int { BOARD_COLUMN_NUMBER = 0, BOARD_COLUMN_TYPE = 1, BOARD_COLUMN_NAME = 2 };

// Rows compare by the first layer of their board number: key = column + 1, negative for descending.
int compare_board_rows(intptr_t data1, intptr_t data2, int key) {
  // The data values are layer numbers, as stored by CBoardLayerSelect::fill(), not board numbers;
  // they index the table directly.
  const LAYER_ATTR& a = layer_attrs[data1];
  const LAYER_ATTR& b = layer_attrs[data2];
  int order = 0;
  // The offset of 1 lets column 0 carry a sign. A key of -1 gives column 0 in descending order:
  // for board numbers 3 and 7 the order is -4, returned as 4, so 7 comes first.
  switch (std::abs(key) - 1) {
    case BOARD_COLUMN_NUMBER: order = int(a.cfg.bnum) - int(b.cfg.bnum); break;
    case BOARD_COLUMN_TYPE: order = strcasecmp(a.cfg.type_name().c_str(), b.cfg.type_name().c_str()); break;
    default: order = strcasecmp(a.name.c_str(), b.name.c_str()); break;
  }
  return key < 0 ? -order : order;
}

}  // namespace

CBoardLayerSelect::CBoardLayerSelect(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  connect(header(), &QHeaderView::sectionClicked, this, &CBoardLayerSelect::sort_by_column);
}

// Rebuilds the rows from board_layers, which the owner must have set beforehand.
void CBoardLayerSelect::fill() {
  clear();
  list_ctrl_add_columns(this, {{"#", 3}, {"Type", 4}, {"Name", 26}});
  header()->setSectionsClickable(true);
  for (int number = board_layers.first; board_layers.next(number);) {
    const int layer = first_layer_of_board_number(number);
    auto* item = new QTreeWidgetItem(this);
    item->setText(BOARD_COLUMN_NUMBER, QString::number(number));
    if (layer) {
      item->setText(BOARD_COLUMN_TYPE, QString::fromStdString(layer_attrs[layer].cfg.type_name()));
      item->setText(BOARD_COLUMN_NAME, QString::fromStdString(layer_attrs[layer].name));
    }
    // The item data holds the representative layer for sorting by type and name. The board number
    // itself lives only in the column text, which store_selection() converts back, so that column
    // must stay a plain number.
    item->setData(0, Qt::UserRole, layer);
    // All rows start selected, so OK without a change keeps the whole set.
    item->setSelected(true);
  }
  viewport()->update();
}

void CBoardLayerSelect::sort_by_column(int column) {
  list_ctrl_sort_items(this, compare_board_rows, list_ctrl_sort_key(this, compare_board_rows, column));
}

// Goes by the number in each row, so the sort order does not matter. With rows 1, 2 and 4 and 2
// deselected, 2 is taken out and 1 and 4 remain; a later fill() would then list only those two.
void CBoardLayerSelect::store_selection() {
  for (int row = 0; row < topLevelItemCount(); ++row) {
    const QTreeWidgetItem* item = topLevelItem(row);
    board_layers.set(item->text(BOARD_COLUMN_NUMBER).toInt(), item->isSelected());
  }
}

CBoardLayersDialog::CBoardLayersDialog(const char* button1_text, HANDLER button1_handler, const char* button2_text,
                                       HANDLER button2_handler, bool (*layer_filter)(int layer), QWidget* parent)
    : QDialog(dialog_parent(parent)) {
  setWindowTitle("Board Layers");
  list = new CBoardLayerSelect(this);
  // Without a filter, a function accepting every layer is used. The plus sign turns the lambda
  // into a plain function pointer like layer_filter. The set has to be in place before fill()
  // reads it.
  list->board_layers = board_numbers_where(layer_filter ? layer_filter : +[](int) { return true; });
  list->fill();
  list->setMinimumWidth(list->fontMetrics().horizontalAdvance('M') * 35);
  auto* buttons = ok_cancel_buttons(this);
  // A null text means no button, and the member then stays null. The action role keeps a click
  // from closing the dialog.
  const auto add_button = [&](const char* text, HANDLER handler) -> QPushButton* {
    if (!text) return nullptr;
    QPushButton* button = buttons->addButton(QString::fromUtf8(text), QDialogButtonBox::ActionRole);
    button->setAutoDefault(false);
    // The handler is captured by value because it has to outlive the constructor. An empty handler
    // leaves a button that does nothing.
    connect(button, &QPushButton::clicked, this, [handler] {
      if (handler) handler();
    });
    return button;
  };
  button1 = add_button(button1_text, std::move(button1_handler));
  button2 = add_button(button2_text, std::move(button2_handler));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list, 1);
  layout->addWidget(buttons);
}

// The result stays in list->board_layers for the caller to read. After Cancel that set still holds
// all the numbers it was filled with, so the return code has to be checked first.
void CBoardLayersDialog::accept() {
  list->store_selection();
  QDialog::accept();
}

// ---- Layers page --------------------------------------------------------------------------------------

CLayersListTab::CLayersListTab(LAYER_SET* layers, bool only_with_elements, bool only_visible, QWidget* parent)
    : QWidget(parent), layers_(layers) {
  // This is a page without buttons of its own: the dialog holding it must call store_selection(),
  // or the changes are lost.
  setWindowTitle("Layers");
  list = new CListBoxWSel(this);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  for (int layer = 1; layer <= MAX_LAYER; ++layer) {
    // The two filters narrow the list independently. A layer of the set that fails one gets no
    // row, so the user can neither see nor select it here.
    if (only_with_elements && !layer_has_elements(layer)) continue;
    if (only_visible && !(layer_attrs[layer].cfg.state & LAYER_VISIBLE)) continue;
    add_row(list, layer_list_text(layer, 3), layer)->setSelected(layers_ && layers_->contains(layer));
  }
  (new QVBoxLayout(this))->addWidget(list);
}

// Without a set to store into, the page only displays layers, and none of them starts selected.
void CLayersListTab::store_selection() {
  if (layers_) layer_set_from_list(*layers_, list);
}
