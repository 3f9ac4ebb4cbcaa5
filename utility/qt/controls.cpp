/*
 * Gives dialogs null-tolerant helpers over Qt widgets, with nearly all state left in the widgets
 * themselves. Text helpers share one pair of functions that pick the property a widget type keeps
 * its text in. Report lists carry a number in the UserRole data of column 0; the sort key function
 * and the sorter both pass those numbers to the caller's compare function, and the sign of the key
 * carries the direction. Selection changes are announced by queued calls, so listeners run after
 * the current handler returns.
 */
#include "utility/qt/controls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCursor>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolTip>
#include <QTreeWidget>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>

#include "platform/qt/qt_window.h"
#include "utility/hooks.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"

QWidget* dialog_parent(QWidget* window) {
  // A minimised main window is passed over because a dialog belonging to it could stay hidden
  // along with it.
  if (window) return window;
  QWidget* main = platform::main_window();
  return main && !main->isMinimized() ? main : nullptr;
}

int title_bar_width(const QWidget* window) {
  // What a title bar takes beside its text: the window icon and the three buttons, with a margin.
  constexpr int TITLE_BAR_ROOM = 140;
  // Measured in bold so that a title bar drawn in bold still fits: a title 200 pixels wide asks
  // for 340.
  QFont title_font = window->font();
  title_font.setBold(true);
  return QFontMetrics(title_font).horizontalAdvance(window->windowTitle()) + TITLE_BAR_ROOM;
}

void fit_title_width(QWidget* window) {
  // An explicit minimum takes the place of the layout's own hint in Qt, so the larger of the two
  // is set; otherwise a short title would let the controls be squeezed.
  window->setMinimumWidth(std::max(window->minimumSizeHint().width(), title_bar_width(window)));
}

int modifier_keys() {
  // Asks the system for the present state and not the state at the last event. Shift and Alt
  // together give 1 | 4 = 5.
  const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
  return (held & Qt::ShiftModifier ? 1 : 0) | (held & Qt::ControlModifier ? 2 : 0) | (held & Qt::AltModifier ? 4 : 0);
}

namespace {

QString text_of(const QWidget* w) {
  if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
  if (auto* edit = qobject_cast<const QLineEdit*>(w)) return edit->text();
  if (auto* group = qobject_cast<const QGroupBox*>(w)) return group->title();
  if (auto* combo = qobject_cast<const QComboBox*>(w)) return combo->currentText();
  return w->windowTitle();
}

void set_text_of(QWidget* w, const QString& text) {
  if (auto* label = qobject_cast<QLabel*>(w)) label->setText(text);
  else if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setText(text);
  else if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setText(text);
  else if (auto* group = qobject_cast<QGroupBox*>(w)) group->setTitle(text);
  else w->setWindowTitle(text);
}

intptr_t item_data(const QTreeWidgetItem* item) {
  return static_cast<intptr_t>(item->data(0, Qt::UserRole).toLongLong());
}

}  // namespace

void format_window_text(QWidget* window, ...) {
  if (!window) return;
  // The widget's text is both input and output, so the conversions are used up: "Layer %d" with 3
  // becomes "Layer 3", and a second call finds nothing to fill. The arguments must match the
  // text's conversions, which the compiler cannot check here.
  const QByteArray format = text_of(window).toUtf8();
  va_list args;
  va_start(args, window);
  const std::string text = str_vprintf_table(format.constData(), args);
  va_end(args);
  set_text_of(window, QString::fromStdString(text));
}

// Leading digits count and the rest is dropped, so "12 mil" gives 12. Text without a number gives
// 0, the same as a null item.
int dlg_item_int(const QWidget* item) { return item ? std::atoi(text_of(item).toUtf8().constData()) : 0; }

void enable_dlg_items(bool enable, std::initializer_list<QWidget*> items) {
  for (QWidget* w : items)
    if (w) w->setEnabled(enable);
}

void destroy_dlg_items(std::initializer_list<QWidget*> items) {
  for (QWidget* w : items) {
    if (!w) continue;
    w->hide();
    // Deletion waits for the event loop, so a handler of the widget itself may call this; hiding
    // it takes effect at once.
    w->deleteLater();
  }
}

void focus_if_visible(QWidget* window) {
  if (window && window->isVisible()) window->setFocus();
}

void set_button_icons(std::initializer_list<std::pair<QAbstractButton*, const char*>> buttons) {
  for (const auto& [button, icon] : buttons)
    if (button && icon) button->setIcon(QIcon(QString::fromUtf8(icon)));
}

void fill_combo_once(QComboBox* combo, const char* const* texts) {
  // A box that has items is left alone, so repeated calls add no duplicates.
  if (!combo || !texts || combo->count() != 0) return;
  for (; *texts; ++texts) combo->addItem(QString::fromUtf8(*texts));
}

void combo_select(QComboBox* combo, int index) {
  // While the list is dropped down the user is choosing, and a refresh must not move the selection
  // meanwhile.
  if (!combo || combo->view()->isVisible() || combo->currentIndex() == index) return;
  combo->setCurrentIndex(index);
}

int combo_select_text(QComboBox* combo) {
  if (!combo) return -1;
  // The first match wins: "2" against "10", "20", "25" selects "20". A blank text is a prefix of
  // every item and so selects item 0 if there is one.
  const int index = combo->findText(combo->currentText().trimmed(), Qt::MatchStartsWith);
  if (index >= 0) combo->setCurrentIndex(index);
  return index;
}

void notify_selchange(QWidget* control) {
  // The queued call is delivered from the event loop. For a combo box the index is taken now, so a
  // later change does not alter the posted value.
  if (qobject_cast<QListWidget*>(control) || qobject_cast<QTreeWidget*>(control))
    QMetaObject::invokeMethod(control, "itemSelectionChanged", Qt::QueuedConnection);
  else if (auto* combo = qobject_cast<QComboBox*>(control))
    QMetaObject::invokeMethod(combo, "currentIndexChanged", Qt::QueuedConnection, Q_ARG(int, combo->currentIndex()));
}

CListBoxWSel::CListBoxWSel(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void CListBoxWSel::keyPressEvent(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  // The empty list goes to the base class too, since the range below needs a last row of at least
  // 0.
  if (!ctrl || (event->key() != Qt::Key_A && event->key() != Qt::Key_I) || count() == 0) {
    QListWidget::keyPressEvent(event);
    return;
  }
  {
    // One notification for the whole change, and the view stays where it was.
    const QSignalBlocker block(this);
    const int top = verticalScrollBar()->value();
    const QModelIndex caret = currentIndex();
    setUpdatesEnabled(false);
    const QItemSelection all(model()->index(0, 0), model()->index(count() - 1, 0));
    selectionModel()->select(all,
                             event->key() == Qt::Key_A ? QItemSelectionModel::Select : QItemSelectionModel::Toggle);
    // NoUpdate puts the caret back without disturbing the selection just made.
    selectionModel()->setCurrentIndex(caret, QItemSelectionModel::NoUpdate);
    verticalScrollBar()->setValue(top);
    setUpdatesEnabled(true);
  }
  // Sent after the block above has ended, when the list's signals are no longer blocked.
  notify_selchange(this);
  event->accept();
}

void layer_set_from_list(LAYER_SET& set, const QListWidget* list) {
  // Cleared before the null check, so a missing list gives a set without these layers and not the
  // old ones.
  std::fill(std::begin(set.bits), std::end(set.bits), 0u);
  if (!list) return;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected()) set.set(list->item(i)->data(Qt::UserRole).toInt(), true);
}

void list_ctrl_add_columns(QTreeWidget* list, std::initializer_list<std::pair<const char*, int>> columns) {
  if (!list) return;
  QStringList titles;
  for (const auto& column : columns) titles << QString::fromUtf8(column.first ? column.first : "");
  list->setColumnCount(static_cast<int>(titles.size()));
  list->setHeaderLabels(titles);
  // Widths are given in characters: 10 in a font whose "M" is 12 pixels wide makes a column of 120
  // pixels.
  const int m = list->fontMetrics().horizontalAdvance(QLatin1Char('M'));
  int i = 0;
  for (const auto& column : columns) {
    list->headerItem()->setTextAlignment(i, Qt::AlignLeft);
    list->setColumnWidth(i++, column.second * m);
  }
}

int list_ctrl_sort_key(QTreeWidget* list, LIST_COMPARE compare, int column) {
  // Counting from 1 leaves room for a sign, which column 0 could not carry.
  const int key = column + 1;
  const int n = list ? list->topLevelItemCount() : 0;
  if (n == 0 || !compare) return key;
  // Only the two end items are compared. Clicking column 2 gives key 3, or -3 if the first item
  // sorts before the last; equal ends or a single item keep the positive key.
  return compare(item_data(list->topLevelItem(0)), item_data(list->topLevelItem(n - 1)), key) < 0 ? -key : key;
}

void list_ctrl_sort_items(QTreeWidget* list, LIST_COMPARE compare, int key) {
  if (!list || !compare) return;
  // While the items are held here the tree does not own them, so each must be added back below.
  std::vector<QTreeWidgetItem*> items;
  const QList<QTreeWidgetItem*> selected = list->selectedItems();
  while (list->topLevelItemCount() > 0) items.push_back(list->takeTopLevelItem(0));
  // A stable sort keeps the former order among equal items, so sorting by one column and then
  // another leaves the first order inside each group.
  std::stable_sort(items.begin(), items.end(), [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
    return compare(item_data(a), item_data(b), key) < 0;
  });
  for (QTreeWidgetItem* item : items) list->addTopLevelItem(item);
  // Taking the items out dropped their selection; the order changes, the selection does not.
  for (QTreeWidgetItem* item : selected) item->setSelected(true);
}

// A null list or function counts as success, like an empty selection. The function must not remove
// rows, or the row that moves up into the index would be skipped.
bool list_ctrl_for_each_selected(QTreeWidget* list, bool (*fn)(QTreeWidget*, int, void*), void* arg) {
  if (!list || !fn) return true;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->isSelected() && !fn(list, i, arg)) return false;
  return true;
}

int list_ctrl_need_selection(int minimum, QTreeWidget* list, const char* noun) {
  int selected = 0;
  if (list)
    for (int i = 0; i < list->topLevelItemCount(); ++i) selected += list->topLevelItem(i)->isSelected() ? 1 : 0;
  // A shortfall returns 0 and not the count: one item selected with a minimum of 2 reports "2
  // entries" and gives 0.
  if (selected >= minimum) return selected;
  const std::string amount = minimum == 1 ? std::string("one entry") : str_printf("%d entries", minimum);
  show_error_number(87, amount.c_str(), noun ? noun : "");
  return 0;
}

void CMyToolTipCtrl::add_tool(QWidget* parent, const std::string& text, const QRect& rect, unsigned id) {
  if (!parent) return;
  // The filter is installed with a parent's first tool; later tools of that parent only join the
  // list the filter searches.
  const bool watched = std::any_of(tools_.begin(), tools_.end(), [&](const TOOL& t) { return t.parent == parent; });
  tools_.push_back({parent, QString::fromStdString(text), rect, id});
  if (!watched) parent->installEventFilter(this);
}

bool CMyToolTipCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ToolTip) return false;
  auto* help = static_cast<QHelpEvent*>(event);
  // Tools are tried in the order they were added, so the first wins where rectangles overlap. A
  // deleted parent reads as null through its QPointer and no longer matches.
  for (const TOOL& tool : tools_) {
    if (tool.parent != watched || !tool.rect.contains(help->pos())) continue;
    // Given the rectangle, Qt hides the tip once the mouse leaves it.
    QToolTip::showText(help->globalPos(), tool.text, tool.parent, tool.rect);
    return true;
  }
  return false;
}

bool set_window_placement_min_size(QWidget* window, const WINDOW_PLACEMENT& placement) {
  if (!window) return false;
  std::vector<PLACEMENT_RECT> screens;
  for (const QScreen* screen : QGuiApplication::screens()) {
    // QRect::right() is the last pixel inside, so the edges are computed as exclusive ones: a
    // screen 1920 wide at 0 ends at 1920, not 1919.
    const QRect area = screen->availableGeometry();
    screens.push_back({area.left(), area.top(), area.left() + area.width(), area.top() + area.height()});
  }
  const PLACEMENT_RECT r = fit_placement(placement.normal, screens);
  // The stored rectangle holds the frame; resize() sets the size inside it.
  const QSize frame = window->isVisible() ? window->frameGeometry().size() - window->size() : QSize(0, 0);
  // Back to the normal state first, so that the size and position set next are those the window
  // returns to after being maximised or minimised.
  window->setWindowState(Qt::WindowNoState);
  // A rectangle 800 wide with 16 pixels of frame gives an inner width of 784; the floor of 1 keeps
  // the size positive.
  window->resize(std::max(1, r.right - r.left - frame.width()), std::max(1, r.bottom - r.top - frame.height()));
  window->move(r.left, r.top);
  if (placement.show_cmd == SHOW_MAXIMIZED) window->setWindowState(Qt::WindowMaximized);
  else if (placement.show_cmd == SHOW_MINIMIZED) window->setWindowState(Qt::WindowMinimized);
  return true;
}

QAction* track_popup_menu(QMenu* menu, const QPoint* at, int context) {
  // Set before the hook and the menu run, so both can read the context; it is set even when there
  // is no menu.
  popup_context = context;
  hooks::popup_menu_opening();
  if (!menu) return nullptr;
  return menu->exec(at ? *at : QCursor::pos());
}
