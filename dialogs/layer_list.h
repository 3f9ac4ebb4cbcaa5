#pragma once
// The layer panel's list: one row per layer (1 to 255) with its number and name, a swatch of its
// colour and its visibility as the check box. Choosing a row makes the layer the filter's current
// layer; Enter (or the check box) shows or hides it. CLayerVisDlg puts the panel's buttons above it.

#include <QListWidget>
#include <QWidget>

class QToolButton;

class CLayersListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit CLayersListBox(QWidget* parent = nullptr);

  // Every row again from the layer table, or only the rows whose text, colour or visibility changed.
  void refresh_items(bool only_changed);
  // Selects the row of the filter's current layer.
  void sync_current_layer();
  // Shows or hides the layer (1..255) and says so.
  void toggle_visibility(int layer);

  int drag_from = -1;  // the row a drag to reorder started at
  int drop_at = -1;    // the row it would drop at

 signals:
  void layer_visibility_changed(int layer);
  void current_layer_chosen(int layer);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void refresh_row(int layer, bool only_changed);
  bool syncing_ = false;  // rows written by the program do not count as the user's changes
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
