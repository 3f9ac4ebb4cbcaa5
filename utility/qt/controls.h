#pragma once
// Helpers every dialog and window of the desktop program shares: the parent of a new dialog, small
// helpers over controls, the multi-selection list box with Ctrl+A and Ctrl+I, report-list helpers,
// tool tips for regions of a window, restoring a saved window placement, and popup menus.
// Controls are passed as widgets where the system names them by dialog and control id.

#include <QListWidget>

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include "utility/layer_set.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "utility/window_helpers.h"

class QAbstractButton;
class QAction;
class QComboBox;
class QMenu;
class QPoint;
class QTreeWidget;

// The window, or the main window when null; null (the desktop) when there is none or it is minimised.
QWidget* dialog_parent(QWidget* window);
// The width a window needs for its whole title beside the title bar's icon and buttons.
int title_bar_width(const QWidget* window);
// Makes the window at least that wide: a dialog of a few narrow fields would cut a long title.
void fit_title_width(QWidget* window);
// True for a guarded widget that still exists.
inline bool is_window(const QPointer<QWidget>& window) { return !window.isNull(); }
// Bit 0 Shift, bit 1 Ctrl, bit 2 Alt held down now.
int modifier_keys();

// Uses the window's text (a top-level window's title, a label's or button's text) as a printf format
// of the program's own and replaces it by the result.
void format_window_text(QWidget* window, ...);
// atoi of the control's text.
int dlg_item_int(const QWidget* item);
void enable_dlg_items(bool enable, std::initializer_list<QWidget*> items);
void destroy_dlg_items(std::initializer_list<QWidget*> items);
void focus_if_visible(QWidget* window);
// Puts each icon (a resource path) on its button.
void set_button_icons(std::initializer_list<std::pair<QAbstractButton*, const char*>> buttons);

// Adds the null-terminated texts only when the box is empty.
void fill_combo_once(QComboBox* combo, const char* const* texts);
// Selects the index unless the list is dropped down or the index is selected already.
void combo_select(QComboBox* combo, int index);
// Selects the first item that begins with the box's trimmed text (case ignored); its index, or -1.
int combo_select_text(QComboBox* combo);
// Posts the control's selection-change notification (a list's itemSelectionChanged, a combo box's
// currentIndexChanged) to whoever listens.
void notify_selchange(QWidget* control);

// A multi-selection list box in which Ctrl+A selects every item and Ctrl+I inverts the selection,
// each followed by one selection-change notification.
class CListBoxWSel : public QListWidget {
 public:
  explicit CListBoxWSel(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// Clears the set's layers (keeping its first) and adds the item data (Qt::UserRole) of every selected
// item of the list as a layer.
void layer_set_from_list(LAYER_SET& set, const QListWidget* list);

// Report lists (QTreeWidget). Item data is the UserRole value of column 0.
using LIST_COMPARE = int (*)(intptr_t data1, intptr_t data2, int key);
// Sets the list's columns, left-aligned, each as wide as that many "M" characters of the list's font.
void list_ctrl_add_columns(QTreeWidget* list, std::initializer_list<std::pair<const char*, int>> columns);
// key = column + 1, negated when the list already runs ascending by it (first item before the last).
int list_ctrl_sort_key(QTreeWidget* list, LIST_COMPARE compare, int column);
// Sorts the items with the compare function and the key.
void list_ctrl_sort_items(QTreeWidget* list, LIST_COMPARE compare, int key);
// fn for each selected item in order; false as soon as fn returns false.
bool list_ctrl_for_each_selected(QTreeWidget* list, bool (*fn)(QTreeWidget* list, int index, void* arg), void* arg);
// The number of selected items when at least minimum; otherwise error 87 with "one entry" or
// "%d entries" and the noun, and 0.
int list_ctrl_need_selection(int minimum, QTreeWidget* list, const char* noun);

// Tool tips for rectangles of windows, each tool identified by its id.
class CMyToolTipCtrl : public QObject {
 public:
  void add_tool(QWidget* parent, const std::string& text, const QRect& rect, unsigned id);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TOOL {
    QPointer<QWidget> parent;
    QString text;
    QRect rect;
    unsigned id;
  };
  std::vector<TOOL> tools_;
};

// Restores a saved placement at least MIN_PLACEMENT_SIZE pixels wide and high, on a visible screen
// (fit_placement), in its show state. False without a window.
bool set_window_placement_min_size(QWidget* window, const WINDOW_PLACEMENT& placement);

// Sets popup_context, tells the view a popup opens, and runs the menu at the point (the cursor's
// position for null). The chosen action, or null. The actions' own connections carry the commands,
// so no owner window is needed.
QAction* track_popup_menu(QMenu* menu, const QPoint* at, int context);
