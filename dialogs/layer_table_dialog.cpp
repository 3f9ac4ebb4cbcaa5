/*
 * Shows the job's layers as an editable grid and applies what the user does there to the layers.
 * The grid reads through LayerTableItemModel from the dialog's LAYER_TABLE_MODEL, and edits go
 * back the same way, so the table object holds the rows and their selection while the view mirrors
 * them. Commands first commit an open cell editor, then change the layers, then repaint or refill
 * the rows. Widths, position and the board-layer choice live in a global that outlasts the dialog
 * and seeds the next one. While a dialog exists, the layer operations' refresh hooks point at it.
 */
#include "dialogs/layer_table_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <map>

#include "dialogs/layer_color_dialog.h"
#include "edit/layer_names_file.h"
#include "edit/layer_operations.h"
#include "edit/layer_table_commands.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/selection_filter.h"
#include "model/settings_block.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/qt/controls.h"
#include "utility/qt/file_dialogs_qt.h"
#include "utility/str_printf.h"

// Shared by setup_layers_profile() and the dialog. Zero means nothing kept yet: column_widths[0]
// == 0 makes the constructor use the initial widths, and show_cmd == 0 makes it leave the window
// position alone.
LAYER_TABLE_LAYOUT layer_table_layout;

// A replaceable function, so the dialog can be driven without the file browser. Chosen files are
// appended to paths, which is not cleared here; false means cancelled or nothing in the list, and
// the caller then changes no names.
CSetupLayers::NAME_CHOOSER CSetupLayers::choose_layer_files = [](const std::string& current_name,
                                                                 std::vector<std::string>& paths) {
  CFileBrowse dialog("Layer Name(s)", nullptr, current_name, "All Files (*.*)|*.*||", true, true);
  if (dialog.exec() != QDialog::Accepted) return false;
  for (const QString& file : dialog.selectedFiles()) paths.push_back(file.toStdString());
  return !paths.empty();
};
// Also replaceable. True only on OK, after which on_color_button() copies the row's colour to the
// selected rows.
CSetupLayers::COLOR_CHOOSER CSetupLayers::choose_layer_color = [](QWidget* parent, int layer) {
  CLayerColor dialog(layer, false, parent);
  return dialog.exec() == QDialog::Accepted;
};
// Empty until the program sets it; the callers in this dialog test it first, so commands are
// dropped while nothing is connected.
std::function<void(int command)> CSetupLayers::route_command;
// May stay empty too; on_path() then uses the current directory as the job directory.
std::function<std::string()> CSetupLayers::job_directory;

// The order of the add_choice() calls is the result: choice() returns a button's position. The
// folder labels between them are not counted, so "Make relative to &job directory" is 2. A new
// choice in the middle would shift the values manipulate_layer_names() receives.
CF10DlgOnPath::CF10DlgOnPath(const std::string& current_directory, const std::string& job_directory, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("Manipulate layer name for selected layers");
  auto* layout = new QVBoxLayout(this);
  const auto add_choice = [&](const char* text) {
    auto* button = new QRadioButton(text, this);
    layout->addWidget(button);
    choices.push_back(button);
  };
  const auto add_folder = [&](const std::string& folder) {
    auto* label = new QLabel(QString::fromStdString(folder), this);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setIndent(20);
    layout->addWidget(label);
  };
  add_choice("&Strip path (leave only name)");
  add_choice("Make &relative to current directory");
  add_folder(current_directory);
  add_choice("Make relative to &job directory");
  add_folder(job_directory);
  add_choice("&Fill in full path (prefix by job directory)");
  // Radio buttons of one parent exclude each other, so with this one checked there is a checked
  // button from the start.
  choices.front()->setChecked(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  fit_title_width(this);
}

// The position of the checked button, to be read as a PATH_ value; PATH_STRIP covers the case of
// no button being checked.
int CF10DlgOnPath::choice() const {
  for (size_t i = 0; i < choices.size(); ++i)
    if (choices[i]->isChecked()) return static_cast<int>(i);
  return PATH_STRIP;
}

namespace {

constexpr const char* PROFILE_SECTION = "Persistance\\SetupLayers";
constexpr uint16_t SB_LARGER_TABLE_FONT = 1364;
constexpr int BUTTON_WIDTH = 16;

// Red sits in the low byte and blue in the third: 0xFF8000 gives red 0, green 128, blue 255.
QColor colour_of(uint32_t colorref) { return QColor(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF); }

// The open table, for the row refreshes of the layer operations.
CSetupLayers* open_table = nullptr;

// The columns whose cells carry a "..." button at their right end.
bool is_button_column(int column) { return column == COLUMN_NAME || column == COLUMN_COLOR; }

// The grid with its pending edit reachable: committed before every table command.
class LayerGrid : public QTableView {
 public:
  using QTableView::QTableView;
  // state() and the commit and close calls below are protected in Qt's view classes, hence this
  // subclass.
  bool editing() const { return state() == EditingState; }
  void commit_pending_edit() {
    if (!editing()) return;
    // The open editor is found as the widget of the current cell. commitData() sends its text
    // through the delegate to the model but leaves the editor open, so it is closed separately;
    // NoHint keeps the view from moving on to another cell.
    if (QWidget* editor = indexWidget(currentIndex())) {
      commitData(editor);
      closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
  }
};

// The cast holds because the dialog's constructor creates its view as a LayerGrid; any other
// QTableView must not be passed.
LayerGrid* grid_of(QTableView* view) { return static_cast<LayerGrid*>(view); }

}  // namespace

// Loads or saves the same entries by one path, so names cannot differ between the two directions.
// The board-layer choice is not among them and lasts only as long as the global.
void setup_layers_profile(bool load) {
  LAYER_TABLE_LAYOUT& layout = layer_table_layout;
  auto exchange = [load](const char* name, int32_t& value) {
    if (load) {
      // PROFILE_MISSING_INT is the default returned for an absent entry; the field then keeps the
      // value it had.
      const int32_t read = get_profile_int(PROFILE_SECTION, name, PROFILE_MISSING_INT);
      // Values from the marker upwards are not written, since the marker itself would read back as
      // an absent entry.
      if (read != PROFILE_MISSING_INT) value = read;
    } else if (value < PROFILE_MISSING_INT) {
      write_profile_int(PROFILE_SECTION, name, value);
    }
  };
  profile_window_placement(load, layout.placement, PROFILE_SECTION);
  // Col0Width is the row header; grid column n is stored one higher, as Col(n+1)Width, matching
  // save_layout().
  for (int i = 0; i < 12; ++i) exchange(str_printf("Col%dWidth", i).c_str(), layout.column_widths[i]);
  exchange("RowHeight", layout.row_height);
}

// ---------------------------------------------------------------------------------------------
// The item model

LayerTableItemModel::LayerTableItemModel(LAYER_TABLE_MODEL& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {}

// A valid parent is a cell, and cells have no children in a flat table, so Qt expects 0 there.
int LayerTableItemModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : table_.row_count(); }

int LayerTableItemModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : LAYER_TABLE_COLUMNS;
}

// Columns with a flag show a check box and no text; the others show text. Each answer is read from
// the table at the time of the call, so a change of the table needs only a dataChanged signal to
// appear.
QVariant LayerTableItemModel::data(const QModelIndex& index, int role) const {
  const int row = index.row(), column = index.column();
  const bool check = column_flag(column) != 0;
  switch (role) {
    case Qt::DisplayRole:
      // The colour cell is its swatch: the colour's index is no text to show.
      if (check || column == COLUMN_COLOR) return {};
      return QString::fromStdString(table_.cell_text(row, column));
    case Qt::EditRole: return QString::fromStdString(table_.cell_text(row, column));
    case Qt::CheckStateRole:
      if (!check) return {};
      return table_.cell_check(row, column) ? Qt::Checked : Qt::Unchecked;
    case Qt::BackgroundRole:
      return QBrush(colour_of(column == COLUMN_COLOR ? table_.row_color(row) : table_.row_back_color(row)));
    // On the colour column text and background get the same colour; elsewhere 0 is black text.
    case Qt::ForegroundRole: return QBrush(colour_of(column == COLUMN_COLOR ? table_.row_color(row) : 0));
    case Qt::TextAlignmentRole:
      return column == COLUMN_NAME ? QVariant(Qt::AlignLeft | Qt::AlignVCenter) : QVariant(Qt::AlignCenter);
    default: return {};
  }
}

QVariant LayerTableItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal)
    return section >= 0 && section < LAYER_TABLE_COLUMNS ? QVariant(layer_table_columns[section].title) : QVariant();
  return QString::fromStdString(table_.header_text(section));
}

// Flag columns can be ticked in place and text columns open an editor; a column that is neither,
// by these two tests, can only be selected.
Qt::ItemFlags LayerTableItemModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (column_flag(index.column())) flags |= Qt::ItemIsUserCheckable;
  if (is_text_column(index.column())) flags |= Qt::ItemIsEditable;
  return flags;
}

// Ticks and typed text share one route, apply_cell_edit(): a tick is turned into "1" or "0" first.
// Qt::Checked is 2, so a value of 2 becomes "1" and 0 becomes "0". Other roles are refused without
// touching the table.
bool LayerTableItemModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole && role != Qt::EditRole) return false;
  const std::string text = role == Qt::CheckStateRole ? std::string(1, value.toInt() == Qt::Checked ? '1' : '0')
                                                      : value.toString().toStdString();
  const bool accepted = table_.apply_cell_edit(index.row(), index.column(), text);
  // An accepted edit may reach every selected row; a refused one shows the job's value again.
  refresh_rows();
  return accepted;
}

// For a table that has been refilled, where the number of rows may differ. A reset makes the view
// drop its selection and current cell, so refresh_rows() is the one to use when just the contents
// changed.
void LayerTableItemModel::reset_rows() {
  beginResetModel();
  endResetModel();
}

void LayerTableItemModel::refresh_rows() {
  // With no rows the last index below would be row -1, which is not a valid cell.
  if (rowCount() == 0) return;
  emit dataChanged(index(0, 0), index(rowCount() - 1, LAYER_TABLE_COLUMNS - 1));
}

// ---------------------------------------------------------------------------------------------
// Delegates

QWidget* LayerTypeDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
  auto* combo = new QComboBox(parent);
  combo->setEditable(true);
  combo->addItems(QString::fromStdString(layer_type_choices()).split('\t'));
  return combo;
}

void LayerTypeDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  static_cast<QComboBox*>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
}

void LayerTypeDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
}

// The table is held by reference and must outlive the delegate; the dialog passes its own member.
// on_button is called for clicks on the "..." area.
LayerCellDelegate::LayerCellDelegate(const LAYER_TABLE_MODEL& table, std::function<void(int row, int column)> on_button,
                                     QObject* parent)
    : QStyledItemDelegate(parent), table_(table), on_button_(std::move(on_button)) {}

// Paints the name cell by hand, the colour cell as a plain swatch and leaves others to the style,
// then draws the button on top. save() and restore() keep the pen changes from reaching the next
// cell.
void LayerCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int row = index.row(), column = index.column();
  const QRect cell = option.rect;
  const QRect button(cell.right() - BUTTON_WIDTH + 1, cell.top(), BUTTON_WIDTH, cell.height());
  painter->save();
  if (column == COLUMN_NAME) {
    const int layer = table_.row_layer(row);
    // loaded implies layer > 0, which is what makes the layer_attrs index further down valid.
    const bool loaded = layer > 0 && layer_has_elements(layer);
    QColor back = colour_of(ROW_EMPTY_BACK), text = Qt::black;
    // Selection wins over the other backgrounds: selected rows get their own colour, loaded layers
    // white, and the rest the empty-row colour.
    if (table_.row_is_selected(row)) {
      back = colour_of(SELECTED_NAME_BACK);
      text = Qt::white;
    } else if (loaded) {
      back = Qt::white;
    }
    painter->fillRect(cell, back);
    // A hatch marks a loaded layer that is switched off; a selected row shows its selection colour
    // instead.
    if (!table_.row_is_selected(row) && loaded && !(layer_attrs[layer].cfg.state & LAYER_VISIBLE))
      painter->fillRect(cell, QBrush(colour_of(ROW_EMPTY_BACK), Qt::DiagCrossPattern));
    painter->setPen(text);
    // Leaves 2 pixels on each side of the text and room for the button: a 100-pixel cell gives 80
    // for text. Eliding in the middle keeps the start of a path and its file name readable.
    const QRect text_rect = cell.adjusted(2, 0, -BUTTON_WIDTH - 2, 0);
    const QString shown = option.fontMetrics.elidedText(index.data().toString(), Qt::ElideMiddle, text_rect.width());
    painter->drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter, shown);
  } else if (column == COLUMN_COLOR) {
    // The swatch also on the selected row, where the style would paint the selection colour.
    painter->fillRect(cell, colour_of(table_.row_color(row)));
  } else {
    QStyledItemDelegate::paint(painter, option, index);
  }
  // In board mode only the colour keeps its button, since on_cell_button() ignores names there.
  // Rows without a layer get none.
  if (table_.row_layer(row) > 0 && (column == COLUMN_COLOR || !table_.board_mode())) {
    painter->fillRect(button, QApplication::palette().button());
    painter->setPen(QApplication::palette().buttonText().color());
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so the
    // rectangle is shrunk to stay inside the button.
    painter->drawRect(button.adjusted(0, 0, -1, -1));
    painter->drawText(button, Qt::AlignCenter, "...");
  }
  painter->restore();
}

// Matches the area painted above: with the cell's right edge at 99 the button covers 84 to 99, and
// x above 83 counts as a hit. Whether the row really has a button is not tested here;
// on_cell_button() ignores those clicks.
bool LayerCellDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
  if (event->type() == QEvent::MouseButtonRelease && is_button_column(index.column())) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->position().x() > option.rect.right() - BUTTON_WIDTH) {
      on_button_(index.row(), index.column());
      return true;
    }
  }
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// ---------------------------------------------------------------------------------------------
// The dialog

CSetupLayers::CSetupLayers(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Layers Table");
  open_table = this;
  // The row number is ignored and the whole table refreshed. The lambdas go through open_table
  // rather than this, so a call with no table open does nothing.
  layer_operation_hooks::refresh_table_row = [](int) {
    if (open_table) open_table->item_model->refresh_rows();
  };
  layer_operation_hooks::refresh_table_rows = [] {
    if (open_table) open_table->item_model->refresh_rows();
  };

  item_model = new LayerTableItemModel(table, this);
  view = new LayerGrid(this);
  view->setModel(item_model);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  // The view does not take ownership of its delegates, so it is given to them as parent.
  view->setItemDelegateForColumn(COLUMN_TYPE, new LayerTypeDelegate(view));
  auto* cells = new LayerCellDelegate(
      table, [this](int row, int column) { on_cell_button(row, column); }, view);
  view->setItemDelegateForColumn(COLUMN_NAME, cells);
  view->setItemDelegateForColumn(COLUMN_COLOR, cells);
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  // Lets eventFilter() see keys before the grid does, which would otherwise start an edit on a
  // letter key.
  view->installEventFilter(this);
  // With drops refused by the viewport, a file dragged over the grid reaches the dialog's own
  // dragEnterEvent() and dropEvent().
  view->viewport()->setAcceptDrops(false);
  view->setObjectName("grid");
  if (settings_block.word(SB_LARGER_TABLE_FONT) == 1) {
    QFont font = view->font();
    font.setPointSize(10);
    font.setBold(true);
    view->setFont(font);
  }
  connect(view, &QWidget::customContextMenuRequested, this, &CSetupLayers::show_context_menu);
  // The view's selection is copied to the table on each change, while select_with() and
  // apply_selection_to_view() go the other way.
  connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { sync_row_selection(); });
  connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { item_model->refresh_rows(); });

  // Buttons marked layer_mode_only are collected so that fill_table() can disable them in board
  // mode. Auto-default is off, so Enter is not taken over by whichever button has the focus.
  auto add_button = [this](const char* text, const std::function<void()>& action, bool layer_mode_only = false) {
    auto* button = new QPushButton(text, this);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, action);
    if (layer_mode_only) layer_mode_buttons.push_back(button);
    return button;
  };
  // Wraps a change of the table's selection so that the view follows it.
  auto select_with = [this](const std::function<void()>& change) {
    return [this, change] {
      change();
      apply_selection_to_view();
    };
  };
  auto* side = new QVBoxLayout;
  side->addWidget(add_button("&All", select_with([this] { table.select_all(true); })));
  side->addWidget(add_button("&None", select_with([this] { table.select_all(false); })));
  side->addWidget(add_button("&Invert", select_with([this] { table.invert_selection(); })));
  side->addWidget(add_button("&Loaded", select_with([this] { table.select_loaded(); })));
  side->addSpacing(8);
  side->addWidget(add_button("&Delete", [this] {
    commit_cell_edit();
    delete_selected_layers(table.selected_layers());
    item_model->refresh_rows();
  }));
  const struct {
    const char* text;
    int mode;
  } operations[] = {{"S&wap...", LAYER_SWAP}, {"&Replicate...", LAYER_REPLICATE}, {"&Transfer...", LAYER_TRANSFER}};
  for (const auto& operation : operations) {
    // A copy, because the click handler runs long after the loop and its array are gone.
    const int mode = operation.mode;
    side->addWidget(add_button(
        operation.text,
        [this, mode] {
          commit_cell_edit();
          LAYER_SET done(false);
          // The rows that received elements end up the selection, ready for the next step.
          if (layer_table_operation(mode, table.selected_layers(), done) && done.any()) {
            table.select_all(false);
            for (int layer = done.first; done.next(layer);) table.select_row(table.layer_row(layer), true);
            apply_selection_to_view();
          }
          item_model->refresh_rows();
        },
        true));
  }
  side->addWidget(add_button(
      "&Path...", [this] { on_path(); }, true));
  side->addStretch();
  by_board_layer = new QCheckBox("&By Board Layer", this);
  by_board_layer->setToolTip("Display table based on board layers");
  connect(by_board_layer, &QCheckBox::toggled, this, [this](bool on) { set_by_board_layer(on); });

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(by_board_layer);
  auto* all_visible = add_button("All Visible", [this] {
    toggle_all_layers(1);
    item_model->refresh_rows();
  });
  all_visible->setToolTip("Make all layers visible");
  auto* toggle_visible = add_button("Toggle Visibility", [this] {
    toggle_all_layers(-1);
    item_model->refresh_rows();
  });
  toggle_visible->setToolTip("Toggle visibility of all layers");
  bottom->addWidget(all_visible);
  bottom->addWidget(toggle_visible);
  // The command numbers go unchanged to route_command; the dialog itself attaches no meaning to
  // them.
  const struct {
    const char* text;
    int command;
    const char* tip;
  } document_buttons[] = {{"Import Layer &Files", 33021, "Import files using layer names"},
                          {"&Gerber Options...", 33022, "Set Gerber import options"},
                          {"Drill &Options...", 33267, "Set Drill import options"}};
  for (const auto& entry : document_buttons) {
    const int command = entry.command;
    QPushButton* button = add_button(
        entry.text,
        [command] {
          if (route_command) route_command(command);
        },
        true);
    button->setToolTip(entry.tip);
    bottom->addWidget(button);
  }
  bottom->addStretch();
  auto* ok = new QPushButton("OK", this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &CSetupLayers::accept);
  bottom->addWidget(ok);

  auto* grid = new QGridLayout(this);
  grid->addWidget(view, 0, 0);
  grid->addLayout(side, 0, 1);
  grid->addLayout(bottom, 1, 0, 1, 2);
  resize(860, 560);
  // A child of the view, laid over the corner where the two headers meet; place_corner_caption()
  // gives it its size.
  corner_caption = new QLabel(view);
  corner_caption->setAlignment(Qt::AlignCenter);

  // Widths as the user left them, else the initial widths scaled to fill the grid.
  if (layer_table_layout.column_widths[0] != 0) {
    view->verticalHeader()->setFixedWidth(layer_table_layout.column_widths[0]);
    for (int column = 0; column < LAYER_TABLE_COLUMNS; ++column) {
      // A width of 0 would hide the column for good: such a column (a layout kept from board mode
      // by an earlier version) takes its initial width.
      const int32_t saved = layer_table_layout.column_widths[column + 1];
      view->setColumnWidth(column, saved > 0 ? saved : layer_table_columns[column].width * 3 / 2);
    }
    // Rows without a kept height stay at the view's default.
    if (layer_table_layout.row_height > 0) view->verticalHeader()->setDefaultSectionSize(layer_table_layout.row_height);
  } else {
    int columns_width = 0;
    for (int column = 0; column < LAYER_TABLE_COLUMNS; ++column) {
      // Initial widths are scaled by 3/2 in integer arithmetic: 50 becomes 75 and 25 becomes 37.
      view->setColumnWidth(column, layer_table_columns[column].width * 3 / 2);
      columns_width += view->columnWidth(column);
    }
    // Wide enough that every column shows, as far as the screen allows.
    const QMargins margins = grid->contentsMargins();
    // Adds up everything that lies beside the columns: margins, frame, row header, vertical scroll
    // bar, the gap and the side buttons. Leaving one out would cut off the last column by that
    // much.
    const int needed = margins.left() + margins.right() + 2 * view->frameWidth() +
                       view->verticalHeader()->sizeHint().width() + columns_width +
                       view->verticalScrollBar()->sizeHint().width() + grid->horizontalSpacing() +
                       side->sizeHint().width();
    // Without a screen to ask, the limit equals the need and so has no effect.
    int available = needed;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) available = screen->availableGeometry().width();
    // The window only grows here: 700 needed leaves the 860 set above, while 1400 needed on a
    // 1280-pixel screen gives 1280.
    resize(std::max(width(), std::min(needed, available)), height());
  }
  // Comes after the resize calls, so a kept position and size override the computed width.
  if (layer_table_layout.placement.show_cmd != 0) {
    const PLACEMENT_RECT& r = layer_table_layout.placement.normal;
    setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }

  // Signals are blocked because toggled would run set_by_board_layer() and fill the table once
  // more, ahead of the explicit fill below.
  by_board_layer->blockSignals(true);
  by_board_layer->setChecked(layer_table_layout.by_board_layer);
  by_board_layer->blockSignals(false);
  fill_table();
  // A layer without a row gives a negative number, which the next line turns into the first row.
  const int row = table.layer_row(selection_filter.layer);
  move_cursor(std::max(0, row), COLUMN_NAME);
  // The table opens with a cursor cell but no selected rows, so a command on the selection needs
  // the user to choose first.
  view->clearSelection();
  view->scrollTo(view->currentIndex(), QAbstractItemView::PositionAtCenter);
  view->horizontalScrollBar()->setValue(0);
}

// The headers' sizes are known for sure only once the dialog is laid out, so this runs on show as
// well as after each fill. raise() keeps the label above the headers it covers.
void CSetupLayers::place_corner_caption() {
  const int frame = view->frameWidth();
  corner_caption->setGeometry(frame, frame, view->verticalHeader()->width(), view->horizontalHeader()->height());
  corner_caption->raise();
}

void CSetupLayers::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  place_corner_caption();
}

// The layout is kept however the dialog was closed, unlike the board-layer choice, which accept()
// alone stores. The hooks get back their saved values so that none leads to this dialog's item
// model afterwards.
CSetupLayers::~CSetupLayers() {
  save_layout();
  if (open_table == this) open_table = nullptr;
  layer_operation_hooks::refresh_table_row = saved_refresh_row_;
  layer_operation_hooks::refresh_table_rows = saved_refresh_rows_;
}

void CSetupLayers::save_layout() {
  LAYER_TABLE_LAYOUT& layout = layer_table_layout;
  layout.column_widths[0] = view->verticalHeader()->width();
  for (int column = 0; column < LAYER_TABLE_COLUMNS; ++column) {
    // A hidden column reads 0: it keeps the width it had when board mode hid it.
    const int width = view->isColumnHidden(column) ? hidden_column_widths_[column] : view->columnWidth(column);
    if (width > 0) layout.column_widths[column + 1] = width;
  }
  layout.row_height = view->verticalHeader()->defaultSectionSize();
  const QRect r = geometry();
  layout.placement.show_cmd = 1;
  // QRect::right() is left + width - 1, so 1 is added to store an exclusive edge: left 100 and
  // width 860 give 959, stored as 960, and the constructor's 960 - 100 is 860 again.
  layout.placement.normal = {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

// Rebuilds the rows for the mode of the check box. The table is filled before the model reset, so
// the view asks for rows that already exist; columns, buttons, caption and file drops are then set
// to suit the mode.
void CSetupLayers::fill_table() {
  const bool board_mode = by_board_layer->isChecked();
  table.fill(board_mode);
  item_model->reset_rows();
  for (int column = 0; column < LAYER_TABLE_COLUMNS; ++column) {
    const bool hide = table.column_hidden(column);
    // Must be read before hiding, because a hidden column reports width 0, and only on the change
    // from shown to hidden, or a second fill would overwrite the kept width with 0.
    if (hide && !view->isColumnHidden(column)) hidden_column_widths_[column] = view->columnWidth(column);
    view->setColumnHidden(column, hide);
  }
  for (QPushButton* button : layer_mode_buttons) button->setEnabled(!board_mode);
  corner_caption->setText(table.header_caption());
  place_corner_caption();
  setAcceptDrops(!board_mode);
}

// NoUpdate moves the current cell without touching the selected rows, so a right click or a "..."
// button keeps a multiple selection intact.
void CSetupLayers::move_cursor(int row, int column) {
  view->selectionModel()->setCurrentIndex(item_model->index(row, column), QItemSelectionModel::NoUpdate);
}

// Works for a click on the box and for a call from code. If the box differs, it is switched and
// its signal re-enters with both equal; that second pass does the fill, so the table is filled
// once. An open edit is committed first, while its row still exists.
void CSetupLayers::set_by_board_layer(bool board_mode) {
  commit_cell_edit();
  if (by_board_layer->isChecked() != board_mode) {
    by_board_layer->setChecked(board_mode);  // toggled comes back here
    return;
  }
  fill_table();
}

// -1 when there is no current cell, as after a model reset.
int CSetupLayers::cursor_row() const {
  const QModelIndex current = view->currentIndex();
  return current.isValid() ? current.row() : -1;
}

int CSetupLayers::current_layer() const { return table.row_layer(cursor_row()); }

void CSetupLayers::commit_cell_edit() { grid_of(view)->commit_pending_edit(); }

// Replaces the table's selection by the view's. selectedRows() returns only rows selected across
// all columns, which holds here because the grid selects whole rows.
void CSetupLayers::sync_row_selection() {
  const QModelIndexList rows = view->selectionModel()->selectedRows();
  table.select_all(false);
  for (const QModelIndex& index : rows) table.select_row(index.row(), true);
  item_model->refresh_rows();
}

// The selection is collected completely before select() is called: that call triggers
// sync_row_selection(), which clears the table's flags and sets them again from the view.
// Selecting row by row would lose the rows not yet reached. Each range spans all columns so that
// selectedRows() counts the row.
void CSetupLayers::apply_selection_to_view() {
  QItemSelection selection;
  for (int row = 0; row < table.row_count(); ++row)
    if (table.row_is_selected(row))
      selection.select(item_model->index(row, 0), item_model->index(row, LAYER_TABLE_COLUMNS - 1));
  view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void CSetupLayers::accept() {
  commit_cell_edit();
  // Exactly one selected row decides the layer passed to the selection filter; with none or
  // several, the cursor's row does. A result below 1 leaves the filter as it was.
  const int layer = table.selected_row_count() == 1 ? table.selected_layers().first_layer() : current_layer();
  if (layer >= 1) selection_filter.set_layer(layer, true);
  layer_table_layout.by_board_layer = by_board_layer->isChecked();
  QDialog::accept();
}

// Reached from a click on "..." and from the keyboard. Rows without a layer, and names in board
// mode, are ignored.
void CSetupLayers::on_cell_button(int row, int column) {
  const int layer = table.row_layer(row);
  if (layer < 1) return;
  // Needed before on_color_button(), which takes its row from the cursor and not from an argument.
  move_cursor(row, column);
  if (column == COLUMN_COLOR) return on_color_button();
  if (column != COLUMN_NAME || table.board_mode()) return;
  std::vector<std::string> paths;
  if (!choose_layer_files(layer_attrs[layer].name, paths)) return;
  // A pending edit goes in before the chosen names, so it cannot overwrite them later.
  commit_cell_edit();
  table.name_layers_from_paths(row, paths, std::filesystem::current_path().string() + "/");
  item_model->refresh_rows();
}

void CSetupLayers::on_color_button() {
  commit_cell_edit();
  const int row = cursor_row();
  const int layer = table.row_layer(row);
  if (layer < 1 || !choose_layer_color(this, layer)) return;
  table.copy_color_to_selected(row);
  item_model->refresh_rows();
}

// Translates Qt keys into the table's own codes and carries out the action the table names. False
// means the key was not used and the grid handles it as usual.
bool CSetupLayers::handle_key(int key, Qt::KeyboardModifiers modifiers) {
  int table_key = 0;
  if (key == Qt::Key_Return || key == Qt::Key_Enter) table_key = TABLE_KEY_ENTER;
  else if (key == Qt::Key_Escape) table_key = TABLE_KEY_ESCAPE;
  else if (key == Qt::Key_Space) table_key = TABLE_KEY_SPACE;
  else if (key >= Qt::Key_A && key <= Qt::Key_Z) table_key = 'A' + (key - Qt::Key_A);
  else return false;
  // Ctrl must be held alone: Ctrl+A passes true, Ctrl+Shift+A passes false.
  const bool ctrl = (modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) == Qt::ControlModifier;
  const QModelIndex current = view->currentIndex();
  const TABLE_KEY_RESULT result = table_key_action(table_key, ctrl, current.isValid() ? current.column() : -1);
  switch (result.action) {
    case TABLE_KEY_ACTION::PASS: return false;
    case TABLE_KEY_ACTION::CONSUME: return true;
    case TABLE_KEY_ACTION::ACCEPT: accept(); return true;
    case TABLE_KEY_ACTION::REJECT: reject(); return true;
    case TABLE_KEY_ACTION::CELL_BUTTON: on_cell_button(current.row(), current.column()); return true;
    case TABLE_KEY_ACTION::TOGGLE_FLAG:
      if (current.isValid()) table.toggle_row_flag(current.row(), result.mask);
      item_model->refresh_rows();
      return true;
    // The two selection actions leave the switch to share the view update below; the cases above
    // return on their own.
    case TABLE_KEY_ACTION::SELECT_ALL: table.select_all(true); break;
    case TABLE_KEY_ACTION::INVERT_SELECTION: table.invert_selection(); break;
  }
  apply_selection_to_view();
  return true;
}

bool CSetupLayers::eventFilter(QObject* watched, QEvent* event) {
  // While a cell is being edited, Enter, Escape, Space and letters belong to the editor and must
  // not run table commands.
  if (watched == view && event->type() == QEvent::KeyPress && !grid_of(view)->editing()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (handle_key(key->key(), key->modifiers())) return true;
  }
  return QDialog::eventFilter(watched, event);
}

void CSetupLayers::run_menu_command(int id) {
  // Row and layer are noted before the commit, and the commands below act on them.
  // show_context_menu() has put the cursor on the clicked row beforehand.
  const int row = cursor_row();
  const int layer = table.row_layer(row);
  commit_cell_edit();
  switch (id) {
    case ID_LT_SELECT:
    case ID_LT_DESELECT:
      // Selecting and editing return at once: the refill at the end resets the model, which would
      // drop the selection just made or close the editor just opened.
      table.select_row(row, id == ID_LT_SELECT);
      apply_selection_to_view();
      return;
    case ID_LT_EDIT: view->edit(view->currentIndex()); return;
    case ID_LT_VISIBLE: table.toggle_row_flag(row, LAYER_VISIBLE); break;
    case ID_LT_NEGATIVE: table.toggle_row_flag(row, LAYER_NEGATIVE); break;
    case ID_LT_SCRATCH: table.toggle_row_flag(row, LAYER_SCRATCH); break;
    case ID_LT_MOVE_UP: move_layer_block(layer, -1); break;
    case ID_LT_MOVE_DOWN: move_layer_block(layer, 1); break;
    case ID_LT_INSERT_SELECTION: insert_selection(table.selected_layers(), layer); break;
    case ID_LT_RENUMBER: renumber_board_layers(); break;
    case ID_LT_ORDER_BY_BOARD: order_layers_by_board_layer(); break;
    case ID_LT_GUESS_TYPES: guess_layer_types(); break;
    case ID_LT_LARGER_FONT:
      settings_block.word(SB_LARGER_TABLE_FONT) ^= 1;
      // The font is chosen when the table opens.
      show_message("You need to close this dialog and re-open for changes to take effect");
      break;
    default:
      // Ids not handled here go to the program; the table is refilled afterwards in case the
      // layers changed.
      if (route_command) route_command(id);
      break;
  }
  fill_table();
  if (row >= 0 && row < table.row_count()) move_cursor(row, view->currentIndex().column());
}

// Works on a copy of the selection taken before the dialog opens. An empty selection gives a
// message and no dialog. The same two directories shown in the dialog are then used for the names.
void CSetupLayers::on_path() {
  const LAYER_SET selected = table.selected_layers();
  if (!selected.any()) {
    show_error_number(93);
    return;
  }
  const std::string current = current_directory(true);
  const std::string job = job_directory ? job_directory() : current;
  CF10DlgOnPath dialog(current, job, this);
  if (dialog.exec() != QDialog::Accepted) return;
  commit_cell_edit();
  manipulate_layer_names(selected, dialog.choice(), current, job);
  item_model->refresh_rows();
}

void CSetupLayers::show_context_menu(const QPoint& position) {
  const QModelIndex index = view->indexAt(position);
  // run_menu_command() acts on the cursor's row, so it has to be the row under the mouse. A click
  // below the last row leaves the cursor where it was.
  if (index.isValid()) move_cursor(index.row(), index.column());
  QMenu menu(this);
  fill_context_menu(menu, index);
  menu.exec(view->viewport()->mapToGlobal(position));
}

// Builds the menu from the table's item list. Items naming the same submenu are gathered in one,
// placed where its first item came, even if they are not adjacent in the list.
void CSetupLayers::fill_context_menu(QMenu& menu, const QModelIndex& index) {
  std::map<std::string, QMenu*> submenus;
  for (const TABLE_MENU_ITEM& item : table.context_menu(index.isValid() ? index.row() : -1, index.column())) {
    QMenu* target = &menu;
    if (!item.submenu.empty()) {
      QMenu*& sub = submenus[item.submenu];
      if (!sub) sub = menu.addMenu(QString::fromStdString(item.submenu));
      target = sub;
    }
    // Id 0 is a separator and goes into the submenu if the entry names one.
    if (item.id == 0) {
      target->addSeparator();
      continue;
    }
    QAction* action = target->addAction(QString::fromStdString(item.text));
    action->setStatusTip(QString::fromStdString(item.status));
    const int layer = table.row_layer(index.row());
    // The three flag items show the layer's present state as a tick; a mask of 0 means an ordinary
    // command. The layer test before the state lookup guards the array index.
    if (const uint8_t mask = item.id == ID_LT_VISIBLE    ? LAYER_VISIBLE
                             : item.id == ID_LT_NEGATIVE ? LAYER_NEGATIVE
                             : item.id == ID_LT_SCRATCH  ? LAYER_SCRATCH
                                                         : 0) {
      action->setEnabled(layer >= 1);
      action->setCheckable(true);
      action->setChecked(layer >= 1 && (layer_attrs[layer].cfg.state & mask));
    }
    if (item.id == ID_LT_MOVE_UP) action->setEnabled(move_layer_block_enabled(layer, -1));
    if (item.id == ID_LT_MOVE_DOWN) action->setEnabled(move_layer_block_enabled(layer, 1));
    const int id = item.id;
    connect(action, &QAction::triggered, this, [this, id] { run_menu_command(id); });
  }
}

// Names the layer under the drop point after the file; false when the point belongs to no layer.
bool CSetupLayers::drop_file(const QPoint& viewport_point, const std::string& path) {
  // In the table's terms the grid's top is one row height above the first row shown (the titles'
  // row); a partly scrolled first row starts above the viewport.
  const int row_height = view->verticalHeader()->defaultSectionSize();
  const int top_row = std::max(0, view->rowAt(0));
  // With rows 20 high and the first shown row scrolled 8 pixels out of view, its position is -8
  // and the grid's top becomes -28. Using 0 for the position would shift the hit rows by those 8
  // pixels.
  const int grid_top = view->rowViewportPosition(top_row) - row_height;
  const int layer = table.drop_layer(viewport_point.y(), grid_top, view->viewport()->height(), row_height, top_row);
  if (layer < 1) return false;
  set_layer_name(layer, path.c_str());
  item_model->refresh_rows();
  return true;
}

void CSetupLayers::dragEnterEvent(QDragEnterEvent* event) {
  if (!table.board_mode() && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CSetupLayers::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || table.board_mode()) return;
  // The event's point is in dialog coordinates, while drop_file() counts from the viewport's
  // corner. Of several dropped files the first is used.
  const QPoint point = view->viewport()->mapFrom(this, event->position().toPoint());
  if (drop_file(point, urls.first().toLocalFile().toStdString())) event->acceptProposedAction();
}

// Null while no table is open.
CSetupLayers* open_layer_table() { return open_table; }

// The inner block destroys the dialog before the controls are synchronised, so by then the layout
// is saved and the refresh hooks are restored. Both calls run whether or not OK was pressed, since
// edits take effect while the table is open.
void run_layer_table_dialog(QWidget* parent) {
  {
    CSetupLayers dialog(parent);
    dialog.exec();
  }
  model_hooks::sync_layer_controls(false);
  model_hooks::redraw_if_needed();
}
