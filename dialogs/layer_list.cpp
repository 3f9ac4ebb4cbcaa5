/*
 * Shows the job's layers as a list, row 0 being layer 1, and turns mouse, keyboard, file drop and
 * menu input into layer edits. The current layer is held in selection_filter: a row change writes
 * it through select_layer, and sync_current_layer brings the list back in step with it, with
 * syncing_ keeping the two from triggering each other. An edit typically changes the model, then
 * calls refresh_items, then emits layer_visibility_changed; commands the list does not handle go
 * out through frame_command. CLayerVisDlg puts four buttons above the list and passes on their
 * ids.
 */
#include "dialogs/layer_list.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "dialogs/control_tips.h"
#include "dialogs/layer_color_dialog.h"
#include "edit/layer_operations.h"
#include "edit/layer_polarity.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/selection_filter.h"
#include "model/settings_block.h"
#include "platform/qt/qt_cancel.h"
#include "platform/qt/qt_dialogs.h"
#include "utility/paths.h"
#include "utility/qt/small_dialogs.h"
#include "view/pick_modes.h"

namespace {

// The low byte is red: 0x0000FF gives pure red, 0xFF0000 pure blue.
QColor colour_of(uint32_t colorref) {
  return QColor(static_cast<int>(colorref & 0xFF), static_cast<int>((colorref >> 8) & 0xFF),
                static_cast<int>((colorref >> 16) & 0xFF));
}

// The accessible text of a row: its number and name.
QString row_text(int layer) {
  // Layer 3 named "top" gives "3  top", an unnamed one just "3". The delegate does not paint this
  // text; refresh_row compares it to find rows that have changed.
  const std::string& name = layer_attrs[layer].name;
  return name.empty() ? QString::number(layer) : QString("%1  %2").arg(layer).arg(QString::fromStdString(name));
}

bool layer_shown(int layer) { return (layer_attrs[layer].cfg.state & LAYER_VISIBLE) != 0; }

// One row as the panel draws it: marker, number and content mark, the swatch, the name.
class LayerRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Draws from the live layer attributes and not from the item's data, so a repaint is enough to
  // show a new state. The range check comes before save(), which keeps save and restore paired.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int layer = index.row() + 1;
    if (layer < 1 || layer > MAX_LAYER) return;
    painter->save();
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(r, Qt::white);
    // The frame of the chosen row first: the name's underscores reach its bottom line.
    if (selected) {
      painter->setPen(option.state & QStyle::State_HasFocus ? QColor(Qt::black) : QColor(192, 0, 0));
      painter->setBrush(Qt::NoBrush);
      painter->drawRect(r.adjusted(0, 0, -1, -1));
    }
    painter->setPen(Qt::black);
    painter->setFont(option.font);
    const QString text = QString::fromStdString(layer_row_text(layer));
    painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, text);
    // Measured from a fixed string instead of the row's own text, so the swatches line up in one
    // column whether the layer number has one digit or three.
    const int swatch_x = r.left() + option.fontMetrics.horizontalAdvance(">255+") + 2;
    // A row 16 pixels high gets a swatch 26 wide (16 * 1.65 = 26.4, rounded) and 14 high.
    const int swatch_w = static_cast<int>(std::lround(r.height() * 1.65));
    const QRect swatch(swatch_x, r.top() + 1, swatch_w, r.height() - 2);
    const uint8_t flags = layer_row_flags(layer);
    const QColor colour = colour_of(layer_color(layer));
    // Four cases: a layer with elements is filled solid when visible and cross-hatched when
    // hidden; an empty layer gets a bare outline when visible and nothing when hidden.
    if (flags & ROW_HAS_ELEMENTS)
      painter->fillRect(swatch, QBrush(colour, (flags & ROW_VISIBLE) ? Qt::SolidPattern : Qt::DiagCrossPattern));
    else if (flags & ROW_VISIBLE) painter->setPen(colour), painter->drawRect(swatch.adjusted(0, 0, -1, -1));
    const std::string& name = layer_attrs[layer].name;
    if (!name.empty()) {
      painter->setPen(Qt::black);
      // The whole row's height and no clipping: underscores hang below the swatch's box.
      const QRect name_rect(swatch.right() + 2, r.top(), r.right() - swatch.right() - 1, r.height());
      painter->drawText(name_rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                        QString::fromStdString(std::string(file_name_part(name.c_str()))));
    }
    painter->restore();
  }
};

// The context menu's commands by id.
enum : int {
  // These numbers travel as action data into run_menu_command. An id without a case there, such as
  // ID_LAYER_NAME or ID_PROPERTIES, goes on to the frame unchanged, so its value must match the
  // frame's command.
  ID_LAYER_VISIBLE = 32919,
  ID_LAYER_NEGATIVE = 32921,
  ID_LAYER_SCRATCH = 32922,
  ID_LAYER_COLOR = 32923,
  ID_LAYER_TYPE = 32924,
  ID_LAYER_NAME = 32925,
  ID_BOARD_LAYER = 33184,
  ID_BOARD_LAYER_ON = 33296,
  ID_BOARD_LAYER_OFF = 33298,
  ID_ONLY_THIS_VISIBLE = 33592,
  ID_CONVERT_TO_POSITIVE = 33654,
  ID_PROPERTIES = 10,
  ID_SHORTCUTS = 33639,
  ID_SELECT_NEW = 33140,
  ID_SELECT_ADD = 33070,
  ID_SELECT_REMOVE = 33071,
  ID_SELECT_ALL = 33479,
  ID_SELECT_TRACES = 33480,
  ID_SELECT_PADS = 33481,
  ID_SELECT_POLYGONS = 33482,
  ID_SELECT_PATHS = 33483,
  ID_MOVE_LAYER = 33331,
};

}  // namespace

CLayersListBox::CLayersListBox(QWidget* parent) : QListWidget(parent) {
  setObjectName("LayerList");
  setSelectionMode(QAbstractItemView::SingleSelection);
  // The rows share one height, which refresh_rows relies on when it measures row 0 to count the
  // rows in view.
  setUniformItemSizes(true);
  setItemDelegate(new LayerRowDelegate(this));
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  // Qt starts no drag of its own here: moving a layer is done in the mouse handlers below, and
  // what gets dropped from outside is files.
  setDragDropMode(QAbstractItemView::DropOnly);
  set_control_tips(this, 1262);
  syncing_ = true;
  for (int layer = 1; layer <= MAX_LAYER; ++layer) {
    auto* item = new QListWidgetItem(this);
    item->setData(Qt::UserRole, layer);
    // Without Qt::ItemIsUserCheckable the user cannot click the check state; it only mirrors the
    // layer's visibility.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  }
  syncing_ = false;
  refresh_items(false);
  previous_layer = selection_filter.layer;
  // Connected after the first fill, so building the list reports no choice. Later it also answers
  // setCurrentRow calls made outside a syncing_ section, which contextMenuEvent and drop_files_at
  // depend on.
  connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
    if (syncing_ || row < 0) return;
    select_layer(row + 1);
    emit current_layer_chosen(row + 1);
  });
}

void CLayersListBox::select_layer(int layer) {
  // Must be saved before set_layer overwrites it: double_click_row uses the former layer as the
  // start of its range.
  previous_layer = selection_filter.layer;
  selection_filter.set_layer(layer, true);
}

void CLayersListBox::refresh_row(int layer, bool only_changed) {
  QListWidgetItem* row = item(layer - 1);
  const QString text = row_text(layer);
  const Qt::CheckState check = layer_shown(layer) ? Qt::Checked : Qt::Unchecked;
  // An unchanged row returns before its tip is rebuilt, so a difference that shows only in the tip
  // waits for a full refresh. Callers set syncing_ around this method.
  if (only_changed && row->text() == text && row->checkState() == check) return;
  if (row->text() != text) row->setText(text);
  if (row->checkState() != check) row->setCheckState(check);
  row->setToolTip(QString::fromStdString(layer_row_tip(layer)));
}

void CLayersListBox::refresh_items(bool only_changed) {
  // syncing_ is a plain flag and not a counter: calling this from inside another syncing_ section
  // would clear it too early.
  syncing_ = true;
  for (int layer = 1; layer <= MAX_LAYER; ++layer) refresh_row(layer, only_changed);
  syncing_ = false;
  // The insertion marks are not part of a row's text or state word: a full refresh repaints them.
  if (!only_changed) viewport()->update();
  refresh_rows();
  sync_current_layer();
}

// Tells row_cache which layers are in view and repaints only if it reports a change. This catches
// states that the item's text and check mark do not carry, such as the content mark.
bool CLayersListBox::refresh_rows() {
  const QModelIndex top = indexAt(QPoint(1, 1));
  const int item_height = std::max(1, sizeHintForRow(0));
  // Rounds up so that a partly visible last row counts: 100 pixels with rows of 18 give (100 + 17)
  // / 18 = 6. The minimum height of 1 avoids a division by zero.
  const int rows = (viewport()->height() + item_height - 1) / item_height;
  if (!row_cache.refresh(top.isValid() ? top.row() + 1 : 1, std::max(rows, 1))) return false;
  viewport()->update();
  return true;
}

void CLayersListBox::sync_current_layer() {
  const int row = selection_filter.layer - 1;
  if (row < 0 || row >= count() || currentRow() == row) return;
  // Without the flag, setCurrentRow would lead back into select_layer. The filter already holds
  // the new layer by then, so previous_layer would be overwritten with it and the start of the
  // range lost.
  syncing_ = true;
  setCurrentRow(row);
  syncing_ = false;
  viewport()->update();
}

void CLayersListBox::toggle_visibility(int layer) {
  if (layer < 1 || layer > MAX_LAYER) return;
  // Passing the opposite of the current state makes this a toggle. Only this one row is refreshed,
  // and the signal tells other views of the change.
  set_layer_state_bits(layer, !layer_shown(layer), LAYER_VISIBLE);
  syncing_ = true;
  refresh_row(layer, true);
  syncing_ = false;
  viewport()->update();
  emit layer_visibility_changed(layer);
}

// Gives 0 for a point on no row. The mouse handlers subtract one, which turns that into -1, their
// value for no row.
int CLayersListBox::layer_at(const QPoint& point) const {
  const QModelIndex index = indexAt(point);
  return index.isValid() ? index.row() + 1 : 0;
}

bool CLayersListBox::drop_layer_row(int source_row, int target_row) {
  int source = 0, destination = 0;
  // The insertion mark is removed before the question can appear, and also when the move is
  // refused.
  drop_at = -1;
  viewport()->update();
  if (!layer_drag_move(source_row, target_row, source, destination)) return false;
  if (settings_block.word(SB_CONFIRMATIONS) & CONFIRM_LAYER_DRAG) {
    // target_row counts from 0, so dropping on row 4 asks about layer #5, the row under the mark.
    // The move itself uses the destination worked out by layer_drag_move.
    const std::string question = "Layer #" + std::to_string(source) + " will be inserted before layer #" +
                                 std::to_string(target_row + 1) + ".\nAre you sure?";
    // Bit 0 of the answer means yes, bit 1 means do not ask again. The second is honoured even
    // with a no: answer 2 switches the question off and still cancels this move, answer 3 switches
    // it off and moves.
    const int answer = ask_yes_dont_ask_again(question.c_str());
    if (answer & 2) settings_block.word(SB_CONFIRMATIONS) &= ~CONFIRM_LAYER_DRAG;
    if (!(answer & 1)) return false;
  }
  move_layer_recorded(source, destination);
  refresh_items(true);
  emit layer_visibility_changed(destination);
  return true;
}

// Shift shows and Ctrl hides the range from the formerly chosen layer to this one; Shift wins if
// both are held. With layer 2 current, a Shift double click on layer 5 passes the range 2 to 5. A
// plain double click returns early because toggle_visibility does its own refresh and signal.
void CLayersListBox::double_click_row(int row, Qt::KeyboardModifiers modifiers) {
  const int layer = row + 1;
  if (layer < 1 || layer > MAX_LAYER) return;
  if (modifiers & Qt::ShiftModifier) set_row_range_visible(previous_layer, layer, true);
  else if (modifiers & Qt::ControlModifier) set_row_range_visible(previous_layer, layer, false);
  else return toggle_visibility(layer);
  refresh_items(true);
  emit layer_visibility_changed(layer);
}

void CLayersListBox::keyPressEvent(QKeyEvent* event) {
  const int layer = currentRow() + 1;
  // With shortcuts off, N, V and S break out of the switch and reach the base class like other
  // keys. Enter and Space work either way.
  const bool shortcuts = layer_panel_settings.layer_list_shortcuts != 0;
  if (layer >= 1) {
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter: toggle_visibility(layer); return event->accept();
      case Qt::Key_Space:
        show_context_menu(viewport()->mapToGlobal(visualItemRect(currentItem()).bottomRight()));
        return event->accept();
      case Qt::Key_N:
      case Qt::Key_V:
        if (!shortcuts) break;
        toggle_board_layers_bit(layer, event->key() == Qt::Key_N ? LAYER_NEGATIVE : LAYER_VISIBLE);
        refresh_items(true);
        emit layer_visibility_changed(layer);
        return event->accept();
      case Qt::Key_S:
        if (!shortcuts) break;
        // Takes the layer from selection_filter and does its own refresh and signal, unlike the N
        // and V case above.
        run_menu_command(ID_LAYER_SCRATCH);
        return event->accept();
      default: break;
    }
  }
  QListWidget::keyPressEvent(event);
}

void CLayersListBox::mousePressEvent(QMouseEvent* event) {
  // The base class goes first, so the pressed row is already current and previous_layer updated
  // when a drag or double click follows.
  QListWidget::mousePressEvent(event);
  press_point_ = event->position().toPoint();
  // Other buttons, and a press below the last row, give -1, which keeps the move handler from
  // starting a drag.
  drag_from = event->button() == Qt::LeftButton ? layer_at(press_point_) - 1 : -1;
  drop_at = -1;
}

void CLayersListBox::mouseMoveEvent(QMouseEvent* event) {
  // A left drag that began on a row never reaches the base class, so the selection stays on the
  // pressed row while the mouse moves.
  if (drag_from < 0 || !(event->buttons() & Qt::LeftButton)) return QListWidget::mouseMoveEvent(event);
  // A smaller movement still counts as a click: drop_at stays -1 and the release moves nothing.
  if ((event->position().toPoint() - press_point_).manhattanLength() < QApplication::startDragDistance()) return;
  // Becomes -1 when the pointer leaves the rows, so letting go there cancels the move.
  const int row = layer_at(event->position().toPoint()) - 1;
  if (row != drop_at) {
    drop_at = row;
    viewport()->update();
  }
}

void CLayersListBox::mouseReleaseEvent(QMouseEvent* event) {
  const int from = drag_from;
  const int to = drop_at;
  // Cleared before drop_layer_row, which may open a question box: paint events that arrive
  // meanwhile find no drag and draw no mark.
  drag_from = -1;
  if (from >= 0 && to >= 0 && event->button() == Qt::LeftButton) drop_layer_row(from, to);
  drop_at = -1;
  viewport()->update();
  QListWidget::mouseReleaseEvent(event);
}

void CLayersListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  const int layer = layer_at(event->position().toPoint());
  if (layer < 1) return;
  emit frame_command(1726);  // the focus goes back to the view
  double_click_row(layer - 1, event->modifiers());
}

void CLayersListBox::paintEvent(QPaintEvent* event) {
  // The rows first, or they would paint over the mark.
  QListWidget::paintEvent(event);
  if (drop_at < 0 || drag_from < 0) return;
  // The insertion mark: a line above the row the layer would go before.
  QPainter painter(viewport());
  painter.setPen(QPen(Qt::black, 2));
  const QRect r = visualItemRect(item(drop_at));
  painter.drawLine(r.topLeft(), r.topRight());
}

void CLayersListBox::contextMenuEvent(QContextMenuEvent* event) {
  const int layer = layer_at(viewport()->mapFromGlobal(event->globalPos()));
  if (layer < 1) return;
  // Goes through currentRowChanged to make the clicked layer the one in selection_filter, which is
  // where show_context_menu and run_menu_command look for it.
  setCurrentRow(layer - 1);
  show_context_menu(event->globalPos());
}

// Only drags that carry URLs are accepted. The move handler repeats the test because Qt asks again
// as the pointer moves.
void CLayersListBox::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CLayersListBox::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CLayersListBox::dropEvent(QDropEvent* event) {
  QStringList paths;
  // Web addresses and other non-local URLs are skipped. If nothing remains, drop_files_at returns
  // false and the drop is ignored.
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  if (drop_files_at(event->position().toPoint(), paths)) event->acceptProposedAction();
  else event->ignore();
}

bool CLayersListBox::drop_files_at(const QPoint& point, const QStringList& paths) {
  const int layer = layer_at(point);
  if (layer < 1 || paths.isEmpty()) return false;
  // Made current before the signal, so receivers find the target layer in selection_filter as well
  // as in the argument. The refresh afterwards shows what they changed.
  setCurrentRow(layer - 1);
  emit files_dropped(paths, layer);
  refresh_items(true);
  return true;
}

// The layer comes from selection_filter, so a caller makes its row current first. popup returns at
// once and the shown menu deletes itself on closing, so the returned pointer must not be kept;
// with only_build the menu is not shown and lives on as a child of the list.
QMenu* CLayersListBox::show_context_menu(const QPoint& global_point, bool only_build) {
  const int layer = selection_filter.layer;
  const LAYER_MENU_STATE state = layer_menu_state(layer, false, layer_panel_settings.layer_list_shortcuts != 0);
  auto* menu = new QMenu(this);
  menu->setObjectName("LayerContextMenu");
  menu->setAttribute(Qt::WA_DeleteOnClose, !only_build);
  // Text from item_state replaces the given one unless it is empty, so "SIG..." and "<Unnamed>..."
  // are only fallbacks. An item without a state stays enabled and has no tick.
  auto add = [this](QMenu* to, const char* text, int id, const MENU_ITEM_STATE* item_state = nullptr,
                    bool checkable = false) {
    QAction* action =
        to->addAction(QString::fromUtf8(item_state && !item_state->text.empty() ? item_state->text.c_str() : text));
    action->setData(id);
    if (item_state) {
      action->setEnabled(item_state->enabled);
      // A ticked item is made checkable even if the caller did not ask for it, since a tick shows
      // only on a checkable action.
      action->setCheckable(checkable || item_state->checked);
      action->setChecked(item_state->checked);
    }
    // The menu deletes itself on close: its commands run once it is done with the click.
    platform::connect_menu_command(action, this, [this, id] { run_menu_command(id); });
    return action;
  };
  const auto& s = state.items;
  add(menu, "&Visible (ON)", ID_LAYER_VISIBLE, &s[LM_VISIBLE], true);
  add(menu, "&Negative", ID_LAYER_NEGATIVE, &s[LM_NEGATIVE], true);
  add(menu, "&Scratch", ID_LAYER_SCRATCH, &s[LM_SCRATCH], true);
  add(menu, "&Color...", ID_LAYER_COLOR);
  add(menu, "SIG...", ID_LAYER_TYPE, &s[LM_TYPE]);
  add(menu, "<Unnamed>...", ID_LAYER_NAME, &s[LM_NAME]);
  menu->addSeparator();
  add(menu, "&Board Layer #...", ID_BOARD_LAYER, &s[LM_BOARD_LAYER]);
  add(menu, "Board Layer &ON", ID_BOARD_LAYER_ON);
  add(menu, "Board Layer O&FF", ID_BOARD_LAYER_OFF);
  menu->addSeparator();
  QMenu* select = menu->addMenu("Se&lect");
  // Disabling the submenu blocks its entries too, which is why New, Add and Remove carry no state
  // of their own.
  select->setEnabled(s[LM_SELECT_MENU].enabled);
  add(select, "&New", ID_SELECT_NEW);
  add(select, "&Add", ID_SELECT_ADD);
  add(select, "&Remove", ID_SELECT_REMOVE);
  select->addSeparator();
  add(select, "A&ll", ID_SELECT_ALL);
  add(select, "&Traces", ID_SELECT_TRACES, &s[LM_SELECT_TRACES]);
  add(select, "&Pads", ID_SELECT_PADS, &s[LM_SELECT_PADS]);
  add(select, "Pol&ygons", ID_SELECT_POLYGONS, &s[LM_SELECT_POLYGONS]);
  add(select, "Routin&g Paths", ID_SELECT_PATHS, &s[LM_SELECT_PATHS]);
  QMenu* edit = menu->addMenu("&Edit");
  edit->setEnabled(s[LM_EDIT_MENU].enabled);
  QMenu* remove = edit->addMenu("&Delete");
  add(remove, "&All", 33066);
  add(remove, "&Traces", 33109, &s[LM_DELETE_TRACES]);
  add(remove, "&Pads", 33110, &s[LM_DELETE_PADS]);
  add(remove, "Pol&ygons", 33220, &s[LM_DELETE_POLYGONS]);
  add(edit, "&Transfer...", 33069);
  add(edit, "&Replicate...", 33068);
  add(edit, "&Swap...", 33067);
  add(edit, "&Move", ID_MOVE_LAYER, &s[LM_MOVE]);
  QMenu* paint = menu->addMenu("&Paint And Scratch");
  paint->setEnabled(s[LM_PAINT_SCRATCH_MENU].enabled);
  add(paint, "&Separate", 33414, &s[LM_SEPARATE]);
  add(paint, "&Combine", 33415, &s[LM_COMBINE]);
  add(paint, "Separate &All", 33425, &s[LM_SEPARATE_ALL]);
  add(paint, "Combine A&ll", 33426, &s[LM_COMBINE_ALL]);
  add(paint, "E&xpose Scratch", 33419, &s[LM_EXPOSE_SCRATCH]);
  add(paint, "&Optimize", 33796);
  add(menu, "Only This Visible", ID_ONLY_THIS_VISIBLE);
  add(menu, "Convert To Positive", ID_CONVERT_TO_POSITIVE, &s[LM_CONVERT_TO_POSITIVE]);
  add(menu, "P&roperties...", ID_PROPERTIES, &s[LM_PROPERTIES]);
  menu->addSeparator();
  add(menu, "Compact", 33413, &s[LM_COMPACT]);
  add(menu, "Combine By Board Number", 33775);
  add(menu, "Shortcuts Enabled", ID_SHORTCUTS, &s[LM_SHORTCUTS], true);
  if (!only_build) menu->popup(global_point);
  return menu;
}

void CLayersListBox::set_type_of_current_layer() {
  const int layer = selection_filter.layer;
  std::vector<std::string> names;
  int index = 0;
  for (int code = 0; code < 256; ++code) {
    const std::string name = LayerTypeName(code);
    if (name.empty()) continue;
    // index is a position in names, not a type code, because codes without a name are skipped: if
    // only 0, 1 and 5 have names, type 5 is at index 2. A current type without a name leaves it at
    // 0.
    if (code == layer_attrs[layer].cfg.type) index = static_cast<int>(names.size());
    names.push_back(name);
  }
  CComboBoxDlg dialog("Set Layer " + std::to_string(layer) + " Type", names, &index, layer_type_dialog_help(), this);
  if (dialog.exec() != QDialog::Accepted) return;
  // The code is looked up again from the text in the edit field. A negative result or the type the
  // layer already has changes nothing.
  const int code = LayerTypeFromName(dialog.edit->text().toUtf8().constData());
  if (code >= 0 && code != layer_attrs[layer].cfg.type) set_layer_type(layer, static_cast<uint8_t>(code));
}

void CLayersListBox::run_menu_command(int id) {
  const int layer = selection_filter.layer;
  if (layer < 1 || layer > MAX_LAYER) return;
  const uint8_t state = layer_attrs[layer].cfg.state;
  // state was read before the command, so each flip sets the bit if it was clear and clears it if
  // it was set.
  auto flip = [&](uint8_t mask) { set_layers_flag(LAYER_SET::single(layer), !(state & mask), mask, true); };
  switch (id) {
    case ID_LAYER_VISIBLE: flip(LAYER_VISIBLE); break;
    case ID_LAYER_NEGATIVE: flip(LAYER_NEGATIVE); break;
    case ID_LAYER_SCRATCH: flip(LAYER_SCRATCH); break;
    case ID_LAYER_COLOR: run_layer_color_dialog(this, layer, true); break;
    case ID_LAYER_TYPE: set_type_of_current_layer(); break;
    case ID_BOARD_LAYER_ON:
    case ID_BOARD_LAYER_OFF: {
      const bool on = id == ID_BOARD_LAYER_ON;
      bool data_changed = false;
      // Goes through the layers with the current layer's board number and skips those already in
      // the wanted state. If 2, 4 and 7 share the number and 4 is already on, ON changes just 2
      // and 7. job_changed follows once at the end, and only if a changed layer has elements.
      for (int l = 1; l <= MAX_LAYER; ++l) {
        if (layer_attrs[l].cfg.bnum != layer_attrs[layer].cfg.bnum || layer_shown(l) == on) continue;
        set_layer_state_bits(l, on, LAYER_VISIBLE);
        data_changed = data_changed || layer_has_elements(l);
      }
      if (data_changed) model_hooks::job_changed(true, true);
      break;
    }
    case ID_ONLY_THIS_VISIBLE: show_only_layers(LAYER_SET::single(layer), false, true); break;
    case ID_CONVERT_TO_POSITIVE: convert_negative_to_positive(LAYER_SET::single(layer)); break;
    // Takes effect at the next key press, since keyPressEvent reads the setting each time.
    case ID_SHORTCUTS: layer_panel_settings.layer_list_shortcuts = !layer_panel_settings.layer_list_shortcuts; break;
    // The modes 0, 1 and -1 belong to the menu's New, Add and Remove.
    case ID_SELECT_NEW: select_layer_elements(layer, 0); break;
    case ID_SELECT_ADD: select_layer_elements(layer, 1); break;
    case ID_SELECT_REMOVE: select_layer_elements(layer, -1); break;
    case ID_SELECT_ALL: select_layer_kind(layer, SELECT_KIND_ALL); break;
    case ID_SELECT_TRACES: select_layer_kind(layer, SELECT_KIND_TRACES); break;
    case ID_SELECT_PADS: select_layer_kind(layer, SELECT_KIND_PADS); break;
    case ID_SELECT_POLYGONS: select_layer_kind(layer, SELECT_KIND_POLYGONS); break;
    case ID_SELECT_PATHS: select_layer_kind(layer, SELECT_KIND_PATHS); break;
    // The move tool for this row's layer: its clicks move the layer (a second choice leaves it).
    case ID_MOVE_LAYER: toggle_pick_mode(ID_MOVE_LAYER, layer); break;
    // These five go to the frame under another number than the menu's, for example 33414 as 33418.
    // An id without a case is passed on as it is.
    case 33414: emit frame_command(33418); break;
    case 33415: emit frame_command(33420); break;
    case 33425: emit frame_command(33424); break;
    case 33426: emit frame_command(33422); break;
    case 33775: emit frame_command(33774); break;
    default: emit frame_command(id); break;
  }
  // Reached after each command, including those handed to the frame. layer is still the one the
  // command started with, even if the selection has moved since.
  refresh_items(true);
  emit layer_visibility_changed(layer);
}

CLayerVisDlg::CLayerVisDlg(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  auto* buttons = new QGridLayout;
  // One id serves both as the key for the button's tip and as the command sent, so the buttons
  // change no layer themselves; whoever receives command_requested does the work.
  auto make_button = [this](int id, const char* text) {
    auto* button = new QToolButton(this);
    button->setText(QString::fromUtf8(text));
    // A click leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    set_control_tips(button, id);
    connect(button, &QToolButton::clicked, this, [this, id] { emit command_requested(id); });
    return button;
  };
  all_visible_button = make_button(1261, "All");
  toggle_all_button = make_button(1260, "Toggle");
  next_layer_button = make_button(32797, "Next");
  previous_layer_button = make_button(32798, "Prev");
  buttons->addWidget(all_visible_button, 0, 0);
  buttons->addWidget(toggle_all_button, 0, 1);
  buttons->addWidget(previous_layer_button, 1, 0);
  buttons->addWidget(next_layer_button, 1, 1);
  layout->addLayout(buttons);
  list = new CLayersListBox(this);
  // The stretch of 1 gives the list all spare height; the buttons keep theirs.
  layout->addWidget(list, 1);
}
