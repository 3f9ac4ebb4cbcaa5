/*
 * Dialogs that choose D codes, and those that apply a choice to transcoding, insertion or
 * blanking. The pick dialogs share DcodePickList, a DC_LIST with its preview, and write to a
 * string, list or number of the caller, which must outlive the dialog. Most of the others put
 * their controls through update_data in accept, into locals first, so that a refused entry keeps
 * the dialog open with nothing stored. The OnTranscodeSelection and OnSelectionDCodes functions
 * build their dialog, run it and, where needed, act on its result.
 */
#include "dialogs/dcode_pick_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dialogs/dcode_grid.h"
#include "dialogs/dcode_table_dialog.h"
#include "dialogs/layers_combo.h"
#include "edit/dcode_batch.h"
#include "edit/dcode_pick.h"
#include "edit/edit_tool.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/selection_filter.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/qt/controls.h"
#include "utility/qt/dialog_exchange.h"
#include "utility/text_units.h"

namespace {
// The OK connection names QDialog::accept, but the call is virtual: each dialog's own accept with
// its checks runs. An override must call QDialog::accept itself to close the dialog.
QDialogButtonBox* add_ok_cancel(QDialog* dialog, QBoxLayout* layout) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  layout->addWidget(buttons);
  return buttons;
}

QLineEdit* number_edit(int32_t value, QWidget* parent) {
  auto* edit = new QLineEdit(QString::number(value), parent);
  edit->setObjectName(QStringLiteral("dcode"));
  return edit;
}

// The "<" button beside a D-code field, as narrow as its text.
QPushButton* small_browse_button(QWidget* parent) {
  auto* button = new QPushButton(QStringLiteral("<"), parent);
  button->setObjectName(QStringLiteral("browse"));
  button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("<")) * 4);
  return button;
}

QPushButton* browse_button(QWidget* parent) {
  auto* button = new QPushButton(QStringLiteral("<--- &Browse..."), parent);
  button->setObjectName(QStringLiteral("browse"));
  return button;
}

// The number of the edit within min..max, else the integer range message and the exchange fails.
int32_t ddx_int_in_range(DATA_EXCHANGE& dx, QLineEdit* edit, int32_t min, int32_t max) {
  std::string text;
  ddx_text(dx, edit, text);
  bool number = false;
  // toInt also fails on an empty text and on a number too large for int, so those get the plain
  // integer message. With bounds 10 and 9999, a 7 passes this step and gets the range message.
  const int value = QString::fromStdString(text).trimmed().toInt(&number);
  if (!number) ddx_fail_message(dx, edit, "Please enter an integer.");
  if (value < min || value > max) ddx_fail_message(dx, edit, "Please enter an integer between %d and %d.", min, max);
  return value;
}
}  // namespace

// ---- Pick lists --------------------------------------------------------------------------------------

DcodePickList::DcodePickList(bool several, QWidget* parent) : QWidget(parent), tree_(new QTreeWidget(this)) {
  list_ = std::make_unique<DC_LIST>(tree_);
  tree_->setObjectName(QStringLiteral("dcodes"));
  // Must come after the DC_LIST is made, because its constructor sets extended selection.
  // DC_LIST::selected_count later reads the mode from the tree.
  tree_->setSelectionMode(several ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  preview_ = new DCODE_IMAGE(list_.get(), this);
  preview_->setFixedSize(58, 58);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tree_, 1);
  layout->addWidget(preview_, 0, Qt::AlignTop);
  // Both signals are needed: the preview depends on the caret's D code and on how many rows are
  // selected, and either can change without the other.
  connect(tree_, &QTreeWidget::currentItemChanged, preview_, qOverload<>(&QWidget::update));
  connect(tree_, &QTreeWidget::itemSelectionChanged, preview_, qOverload<>(&QWidget::update));
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, &DcodePickList::chosen);
  list_->fill_all();
  // Every column in sight: the use counts are what tells the D codes apart.
  QHeaderView* header = tree_->header();
  header->resizeSections(QHeaderView::ResizeToContents);
  // Horizontal scrolling is switched off below, so the tree may not get narrower than its columns,
  // both frame edges and the vertical scroll bar: columns of 300, a frame of 1 and a bar of 16
  // pixels make 318.
  tree_->setMinimumWidth(header->length() + 2 * tree_->frameWidth() + tree_->verticalScrollBar()->sizeHint().width());
  tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

DcodePickList::~DcodePickList() = default;

// The caret row and not the selection is read, which fits the single selection pickers; an empty
// list gives 0.
int32_t DcodePickList::caret_dcode() const { return list_->dcode_at(list_->caret_row()); }

namespace {
// Selects the row of the D code, the default row when it has none.
void select_dcode_row(DC_LIST& list, int32_t dcode) {
  if (list.last_row() < 0) return;
  // 0 counts as no D code and is not searched for; like a D code that is missing from the list, it
  // ends on the default row.
  const int row = dcode ? list.row_of_dcode(dcode) : -1;
  list.select_only(row >= 0 ? row : list.default_row);
}
}  // namespace

// Opens with the row of *dcode selected. The value is written back only in accept, so a cancel
// leaves it unchanged.
CBrowseDCode::CBrowseDCode(int32_t* dcode, QWidget* parent)
    : QDialog(dialog_parent(parent)), picker_(new DcodePickList(false, this)), dcode_(dcode) {
  setWindowTitle(QStringLiteral("Pick a D Code"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(picker_, 1);
  add_ok_cancel(this, layout);
  select_dcode_row(picker_->list(), *dcode_);
  connect(picker_, &DcodePickList::chosen, this, &CBrowseDCode::accept);
  resize(480, 360);
}

void CBrowseDCode::accept() {
  *dcode_ = picker_->caret_dcode();
  QDialog::accept();
}

// The same picker as a page without buttons. Nothing is written until the owner calls store(),
// which it has to do when its own dialog is accepted.
CDCodeTab::CDCodeTab(int32_t* dcode, const char* title, QWidget* parent)
    : QWidget(parent), picker_(new DcodePickList(false, this)), dcode_(dcode), title_(QString::fromUtf8(title)) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(picker_);
  select_dcode_row(picker_->list(), *dcode_);
}

void CDCodeTab::store() { *dcode_ = picker_->caret_dcode(); }

bool browse_dcode_into(QWidget* parent, QLineEdit* edit) {
  // A field without a number gives 0, which opens the picker on its default row. The result tells
  // the caller whether a D code was picked, so it can close its own dialog right away.
  int32_t dcode = edit->text().trimmed().toInt();
  CBrowseDCode dialog(&dcode, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  edit->setText(QString::number(dcode));
  return true;
}

CBrowseDCodes::CBrowseDCodes(std::string* text, QWidget* parent)
    : QDialog(dialog_parent(parent)), picker_(new DcodePickList(true, this)), text_(text) {
  setWindowTitle(QStringLiteral("Choose D Codes"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(picker_, 1);
  add_ok_cancel(this, layout);
  DC_LIST& list = picker_->list();
  DCODES_LIST listed;
  // A text that does not parse, or an empty list of D codes, simply opens the dialog with nothing
  // selected.
  if (list.last_row() >= 0 && listed.parse(*text_)) {
    listed.for_each([&list](int32_t dcode) {
      // A listed D code without a row selects the default row in its place, and OK would then put
      // that row's D code in the text.
      const int row = list.row_of_dcode(dcode);
      list.set_selected(row >= 0 ? row : list.default_row, true);
      return true;
    });
  }
  connect(picker_, &DcodePickList::chosen, this, &CBrowseDCodes::accept);
  resize(480, 360);
}

void CBrowseDCodes::accept() {
  DC_LIST& list = picker_->list();
  std::vector<int32_t> chosen;
  for (int row = 0; row <= list.last_row(); ++row)
    if (list.is_selected(row)) chosen.push_back(list.dcode_at(row));
  // The rows come in the order the tree is sorted by, which may be another column, so the D codes
  // are put in numeric order before the list text is made from them.
  std::sort(chosen.begin(), chosen.end());
  *text_ = chosen.empty() ? std::string() : DCODES_LIST::from_set(chosen).text();
  QDialog::accept();
}

CDCodesChooseDlg::CDCodesChooseDlg(const char* title, DCODES_LIST* list, QWidget* parent)
    : QDialog(dialog_parent(parent)), list_(list) {
  setWindowTitle(QString::fromUtf8(title));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("DCode(s):"), this));
  edit = new QLineEdit(QString::fromStdString(list->text()), this);
  edit->setObjectName(QStringLiteral("dcodes"));
  edit->setToolTip(QStringLiteral("Valid example: 15-17, 200, 302-400"));
  row->addWidget(edit, 1);
  QPushButton* browse = small_browse_button(this);
  row->addWidget(browse);
  layout->addLayout(row);
  add_ok_cancel(this, layout);
  connect(browse, &QPushButton::clicked, this, [this] {
    // The picker works on a copy of the field's text, so its cancel leaves the field alone.
    std::string text = edit->text().toStdString();
    CBrowseDCodes dialog(&text, this);
    if (dialog.exec() == QDialog::Accepted) edit->setText(QString::fromStdString(text));
  });
}

// Parses into a local list, so *list_ keeps its old content while the text is refused. The text is
// then selected, ready to be typed over.
void CDCodesChooseDlg::accept() {
  DCODES_LIST parsed;
  if (!parsed.parse(edit->text().toStdString())) {
    show_error("Invalid D Code or D Codes list\nValid example: 15-17, 200, 302-400");
    edit->setFocus();
    edit->selectAll();
    return;
  }
  *list_ = parsed;
  QDialog::accept();
}

// title and label may be null: the title falls back to a default and the label to an empty text,
// which is hidden.
CChooseDCode::CChooseDCode(int32_t* dcode, const char* title, bool show_browse, const char* label, QWidget* parent)
    : QDialog(dialog_parent(parent)), dcode_(dcode) {
  setWindowTitle(title ? QString::fromUtf8(title) : QStringLiteral("D Code"));
  auto* layout = new QVBoxLayout(this);
  auto* caption = new QLabel(QString::fromUtf8(label ? label : ""), this);
  caption->setObjectName(QStringLiteral("label"));
  // An empty label would leave a blank line above the number.
  caption->setVisible(!caption->text().isEmpty());
  layout->addWidget(caption);
  auto* row = new QHBoxLayout;
  edit = number_edit(*dcode, this);
  row->addWidget(edit, 1);
  if (show_browse) {
    auto* button = browse_button(this);
    browse = button;
    row->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this] {
      // A picked D code closes the dialog at once, but through accept, so it passes the same range
      // check as a typed one.
      if (browse_dcode_into(this, edit)) accept();
    });
  }
  layout->addLayout(row);
  add_ok_cancel(this, layout);
}

void CChooseDCode::accept() {
  int32_t value = 0;
  // The value is taken into a local and reaches the caller only after the whole exchange
  // succeeded; 9 or 10000 keeps the dialog open.
  if (!update_data(this, true, [&](DATA_EXCHANGE& dx) { value = ddx_int_in_range(dx, edit, 10, 9999); })) return;
  *dcode_ = value;
  QDialog::accept();
}

// Cancel returns false and leaves index untouched. After OK the outcome of check_dcode decides, so
// false can also follow a number that was in range.
bool ask_dcode(int32_t initial, const char* title, const char* label, uint32_t& index, QWidget* parent) {
  int32_t dcode = initial;
  CChooseDCode dialog(&dcode, title, true, label, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  return check_dcode(index, dcode);
}

// ---- Transcode and insert targets ---------------------------------------------------------------------

CTranscodeDCDlg::CTranscodeDCDlg(QWidget* parent) : QDialog(dialog_parent(parent)) {
  setWindowTitle(QStringLiteral("Transcode Selection to D Code"));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  first_unmapped = new QRadioButton(QStringLiteral("&First Unmapped:"), this);
  current = new QRadioButton(QStringLiteral("&Current:"), this);
  // The choice of the last accepted transcode decides which radio button starts checked and which
  // number the field shows.
  const bool use_current = transcode_to_current_dcode;
  (use_current ? current : first_unmapped)->setChecked(true);
  edit = number_edit(use_current ? selection_filter.dcode : first_unmapped_dcode(), this);
  auto* button = browse_button(this);
  browse = button;
  grid->addWidget(first_unmapped, 0, 0);
  grid->addWidget(current, 1, 0);
  grid->addWidget(edit, 0, 1, 2, 1);
  grid->addWidget(button, 0, 2, 2, 1);
  layout->addLayout(grid);
  add_ok_cancel(this, layout);
  // A click on either radio button overwrites the field with that button's number, including
  // anything typed before. The signal is clicked, so checking a button from code does not do this.
  connect(first_unmapped, &QRadioButton::clicked, this,
          [this] { edit->setText(QString::number(first_unmapped_dcode())); });
  connect(current, &QRadioButton::clicked, this, [this] { edit->setText(QString::number(selection_filter.dcode)); });
  connect(button, &QPushButton::clicked, this, [this] {
    int32_t dcode = edit->text().trimmed().toInt();
    // The table shows only D codes with a record.
    if (is_valid_dcode(dcode)) defined_or_created_index(dcode);
    if (!pick_dcode("Transcode To D Code", dcode, this)) return;
    edit->setText(QString::number(dcode));
    // A pick from the table goes straight on to accept and is checked there like a typed number.
    accept();
  });
}

// Checks the number, then resolves it to the index in target_index that OnTranscodeSelection
// reads. Only when both succeed are the radio choice and the filter changed.
void CTranscodeDCDlg::accept() {
  int32_t dcode = 0;
  if (!update_data(this, true, [&](DATA_EXCHANGE& dx) {
        std::string text;
        ddx_text(dx, edit, text);
        // Text that is not a number becomes 0 and is left for ddx_check_dcode to judge.
        dcode = QString::fromStdString(text).trimmed().toInt();
        ddx_check_dcode(dx, dcode);
      }))
    return;
  target_index = defined_or_created_index(dcode);
  // No index could be had for this number: the dialog stays open with the text selected for
  // another try.
  if (target_index == NO_APERTURE) {
    edit->setFocus();
    edit->selectAll();
    return;
  }
  transcode_to_current_dcode = current->isChecked();
  // With Current checked, the number in the field also becomes the filter's D code, even if it was
  // typed over.
  if (transcode_to_current_dcode) selection_filter.set_dcode(dcode);
  QDialog::accept();
}

void OnTranscodeSelection(QWidget* parent) {
  CTranscodeDCDlg dialog(parent);
  if (dialog.exec() != QDialog::Accepted) return;
  // target_index is set by an accepted dialog only, so it is read after the cancel check.
  transcode_selection(aperture_at(dialog.target_index).dcode);
}

CDCodesForInsertDialog::CDCodesForInsertDialog(QWidget* parent) : QDialog(dialog_parent(parent)) {
  setWindowTitle(QStringLiteral("Insert With D Code..."));
  auto* layout = new QVBoxLayout(this);
  current = new QRadioButton(QStringLiteral("&Current D Code"), this);
  specified = new QRadioButton(QStringLiteral("&Specified D Code:"), this);
  const bool with_dcode = insertion_targets.with_dcode != 0;
  (with_dcode ? specified : current)->setChecked(true);
  layout->addWidget(current);
  // The note belongs to the Current choice: indented to its text.
  auto* note = new QLabel(QStringLiteral("(Shown in the Current Element toolbar)"), this);
  note->setIndent(current->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, current) +
                  current->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, current));
  layout->addWidget(note);
  auto* row = new QHBoxLayout;
  row->addWidget(specified);
  // Shows the stored insertion D code if one is in force, else the current one as a starting
  // value.
  edit = number_edit(with_dcode ? insertion_targets.dcode : selection_filter.dcode, this);
  row->addWidget(edit, 1);
  QPushButton* browse = small_browse_button(this);
  row->addWidget(browse);
  layout->addLayout(row);
  add_ok_cancel(this, layout);
  // Unlike in CChooseDCode, a pick only fills the field: the user still has to choose between the
  // radio buttons.
  connect(browse, &QPushButton::clicked, this, [this] { browse_dcode_into(this, edit); });
}

void CDCodesForInsertDialog::accept() {
  int32_t value = 0;
  // The number is checked even if Current is chosen, so an entry out of range keeps the dialog
  // open in both cases.
  if (!update_data(this, true, [&](DATA_EXCHANGE& dx) { value = ddx_int_in_range(dx, edit, 10, 9999); })) return;
  if (specified->isChecked()) {
    set_insert_dcode(value);
    insertion_targets.with_dcode = 1;
  } else {
    // Only the switch is cleared; insertion_targets.dcode is left as it is.
    insertion_targets.with_dcode = 0;
  }
  // Comes after the targets are set, so that the tool refreshes with the new choice.
  edit_tool.refresh();
  QDialog::accept();
}

// ---- Blank D codes ------------------------------------------------------------------------------------

BlankDCodes::BlankDCodes(QWidget* parent) : QDialog(dialog_parent(parent)) {
  setWindowTitle(QStringLiteral("Blank D Codes"));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  visible = new QListWidget(this);
  blank = new QListWidget(this);
  for (QListWidget* list : {visible, blank}) {
    // Sorting goes by item text, so a moved entry finds its place in the other list without
    // further work.
    list->setSortingEnabled(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  }
  visible->setObjectName(QStringLiteral("visible"));
  blank->setObjectName(QStringLiteral("blank"));
  auto* buttons = new QVBoxLayout;
  auto* to_blank = new QPushButton(QStringLiteral("----->"), this);
  auto* to_visible = new QPushButton(QStringLiteral("<-----"), this);
  buttons->addStretch(1);
  buttons->addWidget(to_blank);
  buttons->addWidget(to_visible);
  buttons->addStretch(1);
  // Each list under a caption that says which state its D codes are in.
  const auto captioned = [this](const char* caption, QListWidget* list) {
    auto* column = new QVBoxLayout;
    auto* label = new QLabel(QString::fromLatin1(caption), this);
    label->setBuddy(list);
    column->addWidget(label);
    column->addWidget(list, 1);
    return column;
  };
  row->addLayout(captioned("&Visible:", visible), 1);
  row->addLayout(buttons);
  row->addLayout(captioned("B&lank:", blank), 1);
  layout->addLayout(row);
  add_ok_cancel(this, layout);
  std::vector<int32_t> shown, blanked;
  // Both lists are copies for display; moving entries between them changes no D code until accept.
  blank_dcodes_lists(shown, blanked);
  for (int32_t dcode : shown) visible->addItem(QString::fromStdString(blank_list_text(dcode)));
  for (int32_t dcode : blanked) blank->addItem(QString::fromStdString(blank_list_text(dcode)));
  connect(to_blank, &QPushButton::clicked, this, [this] { move_selected(true); });
  connect(to_visible, &QPushButton::clicked, this, [this] { move_selected(false); });
  // The first click of a double click has selected the item, so the handlers can use the same move
  // as the buttons. It takes all selected entries along.
  connect(visible, &QListWidget::itemDoubleClicked, this, [this] { move_selected(true); });
  connect(blank, &QListWidget::itemDoubleClicked, this, [this] { move_selected(false); });
}

void BlankDCodes::move_selected(bool to_blank) {
  QListWidget* from = to_blank ? visible : blank;
  QListWidget* to = to_blank ? blank : visible;
  // Held as a separate list, because taking items out of the widget changes its selection during
  // the loop.
  const QList<QListWidgetItem*> items = from->selectedItems();
  if (items.isEmpty()) {
    beep_warning();
    return;
  }
  from->setUpdatesEnabled(false);
  to->setUpdatesEnabled(false);
  for (QListWidgetItem* item : items) {
    to->addItem(item->text());
    // takeItem gives up ownership, so the old item is deleted here; its text was copied into a new
    // item the line before.
    delete from->takeItem(from->row(item));
  }
  from->setUpdatesEnabled(true);
  to->setUpdatesEnabled(true);
}

// Hands over both complete lists, not only the entries that moved.
void BlankDCodes::accept() {
  const auto dcodes_of = [](const QListWidget* list) {
    std::vector<int32_t> dcodes;
    // The D code is read back from the text, so blank_list_text may add spaces around the number
    // but nothing else; other characters would make toInt return 0.
    for (int row = 0; row < list->count(); ++row) dcodes.push_back(list->item(row)->text().trimmed().toInt());
    return dcodes;
  };
  blank_dcodes(dcodes_of(visible), dcodes_of(blank));
  QDialog::accept();
}

// ---- Range transcode ------------------------------------------------------------------------------------

CTranscodeDlg::CTranscodeDlg(DC_RANGE* range, int32_t* swell, QWidget* parent)
    : QDialog(dialog_parent(parent)), range_(range), swell_(swell) {
  setWindowTitle(QStringLiteral("Transcode"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  range_edit = new QLineEdit(QString::fromStdString(range->format()), this);
  range_edit->setObjectName(QStringLiteral("range"));
  std::string shown;
  // The swell is shown as formatted by format_length, and accept reads it back with parse_length.
  swell_edit = new QLineEdit(QString::fromStdString(format_length(shown, *swell)), this);
  swell_edit->setObjectName(QStringLiteral("swell"));
  form->addRow(QStringLiteral("&To range:"), range_edit);
  form->addRow(QStringLiteral("&Swell dimension:"), swell_edit);
  layout->addLayout(form);
  auto* layer_row = new QHBoxLayout;
  only = new QCheckBox(QStringLiteral("O&nly"), this);
  // The check box is the inverse of the filter's all_layers: checked restricts the work to the
  // layer in the combo.
  only->setChecked(!selection_filter.all_layers);
  layers = new CLayersCombo(this);
  layers->layer = selection_filter.layer;
  // The combo offers visible layers that have elements; other layers are left out of the set.
  LAYER_SET with_data;
  for (int layer = 1; layer <= MAX_LAYER; ++layer)
    if (layer_is_visible(layer) && layer_has_elements(layer)) with_data.set(layer, true);
  layers->fill(with_data);
  layer_row->addWidget(only);
  layer_row->addWidget(layers, 1);
  layout->addLayout(layer_row);
  auto* frame_box = new QGroupBox(this);
  auto* frame_layout = new QVBoxLayout(frame_box);
  const char* labels[3] = {"Do &not use frame", "&Inside frame", "&Outside frame"};
  for (int mode = 0; mode < 3; ++mode) {
    frame[mode] = new QRadioButton(QString::fromLatin1(labels[mode]), frame_box);
    frame_layout->addWidget(frame[mode]);
  }
  // The stored mode is limited to the three buttons: 1 checks Inside, while a 5 would be taken as
  // 2, Outside, instead of indexing past the array.
  frame[std::min<int>(dcode_batch_values.frame_mode, 2)]->setChecked(true);
  layout->addWidget(frame_box);
  add_ok_cancel(this, layout);
}

// Range, swell and layer are read into locals within one exchange. If any of them is refused, the
// caller's values, the filter and the frame mode all stay as they were.
void CTranscodeDlg::accept() {
  DC_RANGE parsed;
  std::string swell_text;
  int chosen_layer = 0;
  if (!update_data(this, true, [&](DATA_EXCHANGE& dx) {
        std::string range_text;
        ddx_text(dx, range_edit, range_text);
        if (!parsed.parse(range_text.c_str()))
          ddx_fail_message(dx, range_edit, "%s is not a valid D Code range", range_text.c_str());
        ddx_text(dx, swell_edit, swell_text);
        // Checks the text before parse_length converts it, so the conversion below works on a
        // swell that was accepted.
        ddx_check_coordinate(dx, swell_text);
        chosen_layer = ddx_layer_combo(dx, layers);
      }))
    return;
  *swell_ = parse_length(swell_text);
  *range_ = parsed;
  // A result of 0 or less means that no layer was chosen, and the filter keeps the one it has.
  if (chosen_layer > 0) {
    layers->layer = chosen_layer;
    selection_filter.set_layer(chosen_layer, false);
  }
  // Runs after set_layer, so the check box has the last word on whether all layers count.
  selection_filter.set_all_layers(!only->isChecked());
  for (uint8_t mode = 0; mode < 3; ++mode)
    if (frame[mode]->isChecked()) dcode_batch_values.frame_mode = mode;
  QDialog::accept();
}

// ---- D codes of the selection ----------------------------------------------------------------------

CSelDCodesDlg::CSelDCodesDlg(const std::vector<int32_t>& dcodes, QWidget* parent) : QDialog(dialog_parent(parent)) {
  setWindowTitle(QStringLiteral("D Codes Sorted By Size"));
  auto* layout = new QVBoxLayout(this);
  list = new QListWidget(this);
  list->setObjectName(QStringLiteral("dcodes"));
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  // The spaced descriptions line up in columns only in a fixed-pitch font.
  list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Rows keep the order of dcodes, so the size order that the title promises must come from the
  // caller. A D code without a record is left out.
  for (int32_t dcode : dcodes) {
    const APERTURE* record = aperture_by_dcode(dcode);
    if (!record) continue;
    auto* item = new QListWidgetItem(QString::fromStdString(selected_dcode_row_text(*record)), list);
    // The row text is a description, so accept takes the D code from the item's data.
    item->setData(Qt::UserRole, dcode);
    // Opens on the current D code if it is in the list; otherwise no row is selected here.
    if (dcode == selection_filter.dcode) list->setCurrentItem(item);
  }
  layout->addWidget(list, 1);
  add_ok_cancel(this, layout);
  connect(list, &QListWidget::itemDoubleClicked, this, &CSelDCodesDlg::accept);
  resize(360, 300);
}

void CSelDCodesDlg::accept() {
  const QList<QListWidgetItem*> chosen = list->selectedItems();
  // OK without a selected row closes the dialog and leaves the filter's D code as it is.
  if (!chosen.isEmpty()) selection_filter.set_dcode(chosen.front()->data(Qt::UserRole).toInt());
  QDialog::accept();
}

void OnSelectionDCodes(int id, QWidget* parent) {
  // Command 33144 restricts the list to apertures of the type SHAPE_NC_TOOL; any other id passes
  // SHAPE_NO_TYPE.
  const SEL_D_CODES_OF_TYPE selector(id == 33144 ? SHAPE_NC_TOOL : SHAPE_NO_TYPE);
  CSelDCodesDlg dialog(selected_dcodes_by_size(selector), parent);
  // The result of exec is not needed, because accept has already set the filter's D code.
  dialog.exec();
}
