#pragma once
// The layer panel's list: one owner-drawn row per layer (1 to 255) with the insert marker, number and
// content mark, a colour swatch that also tells visibility and content, and the name. Choosing a row
// makes the layer current; a double-click or Enter shows or hides it (Shift and Ctrl double-clicks
// show or hide the range from the previous layer); a drag moves a layer in the layer order; files
// dropped on a row are handed on with the row's layer; the context menu has the per-layer commands.
// CLayerVisDlg puts the panel's buttons above it.

#include <QListWidget>
#include <QStringList>
#include <QWidget>

#include "edit/layer_panel_logic.h"

class QMenu;
class QToolButton;

class CLayersListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit CLayersListBox(QWidget* parent = nullptr);

  // Every row again from the layer table, or only the rows whose text, colour or visibility changed.
  void refresh_items(bool only_changed);
  // The idle pass: repaints the visible rows whose state word changed; true when one did.
  bool refresh_rows();
  // Selects the row of the filter's current layer.
  void sync_current_layer();
  // Shows or hides the layer (1..255) and says so.
  void toggle_visibility(int layer);
  // The end of a drag from one row onto another: asks when the settings say so, then moves.
  bool drop_layer_row(int source_row, int target_row);
  // A double-click on the row with the keys held.
  void double_click_row(int row, Qt::KeyboardModifiers modifiers);
  // The context menu of the current layer, built and (unless only_build) shown at the point.
  QMenu* show_context_menu(const QPoint& global_point, bool only_build = false);
  // One command of the context menu by its id, on the current layer.
  void run_menu_command(int id);
  // Files dropped at a point of the viewport: handed on with the row's layer; false off the rows.
  bool drop_files_at(const QPoint& point, const QStringList& paths);
  // The layer of the row under a point of the viewport, 0 when none.
  int layer_at(const QPoint& point) const;

  int drag_from = -1;      // the row a drag to reorder started at
  int drop_at = -1;        // the row the insertion mark stands before; -1 none
  int previous_layer = 1;  // the current layer before the last choice in the list
  LAYER_ROW_CACHE row_cache;

 signals:
  void layer_visibility_changed(int layer);
  void current_layer_chosen(int layer);
  // Files dropped on the row of the layer, in the order the drop delivered them.
  void files_dropped(const QStringList& paths, int layer);
  // A command the main frame carries out (delete, paint and scratch, select, properties, ...).
  void frame_command(int id);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh_row(int layer, bool only_changed);
  void select_layer(int layer);
  void set_type_of_current_layer();
  bool syncing_ = false;  // rows written by the program do not count as the user's changes
  QPoint press_point_;
};

class CLayerVisDlg : public QWidget {
  Q_OBJECT

 public:
  explicit CLayerVisDlg(QWidget* parent = nullptr);

  CLayersListBox* list = nullptr;                // 1262
  QToolButton* all_visible_button = nullptr;     // 1261
  QToolButton* toggle_all_button = nullptr;      // 1260
  QToolButton* next_layer_button = nullptr;      // 32797
  QToolButton* previous_layer_button = nullptr;  // 32798

 signals:
  void command_requested(int command_id);
};
