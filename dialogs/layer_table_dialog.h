#pragma once
// Setup > Layers...: the layer setup table over all 255 layers (or one row per board layer number).
// Every edit goes straight into the job through the layer operations; OK only makes the cursor's
// layer current and keeps the display mode for the next opening.

#include <QAbstractTableModel>
#include <QDialog>
#include <QStyledItemDelegate>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/settings/profile.h"
#include "edit/layer_operations.h"
#include "edit/layer_table_model.h"

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QTableView;

// The table's layout kept between openings (and in the profile).
struct LAYER_TABLE_LAYOUT {
  int32_t column_widths[12] = {};  // [0] the row headers, [1..11] the columns; [0] = 0: never saved
  int32_t row_height = 0;
  PROFILE_PLACEMENT placement;
  bool by_board_layer = false;
};
extern LAYER_TABLE_LAYOUT layer_table_layout;
// "Persistance\\SetupLayers": load or save the layout.
void setup_layers_profile(bool load);

// The Qt face of the table model: texts, checks, colours; setData commits through the model and
// returns false for an edit the model refuses.
class LayerTableItemModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit LayerTableItemModel(LAYER_TABLE_MODEL& table, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  // Everything shown again (rows and header after a mode change).
  void reset_rows();
  void refresh_rows();

 private:
  LAYER_TABLE_MODEL& table_;
};

// The Type cell's drop-down list of type names.
class LayerTypeDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

// The Name and Color cells: a "..." button at the right; the Name cell elided in the middle, dark blue
// on a selected row, hatched for a hidden layer that holds elements.
class LayerCellDelegate : public QStyledItemDelegate {
 public:
  LayerCellDelegate(const LAYER_TABLE_MODEL& table, std::function<void(int row, int column)> on_button,
                    QObject* parent);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 private:
  const LAYER_TABLE_MODEL& table_;
  std::function<void(int row, int column)> on_button_;
};

// Path... of the layers table: how the names of the selected layers are rewritten (a LAYER_PATH_CHOICE).
class CF10DlgOnPath : public QDialog {
 public:
  CF10DlgOnPath(const std::string& current_directory, const std::string& job_directory, QWidget* parent = nullptr);
  int choice() const;

  std::vector<QRadioButton*> choices;
};

class CSetupLayers : public QDialog {
  Q_OBJECT

 public:
  explicit CSetupLayers(QWidget* parent = nullptr);
  ~CSetupLayers() override;

  // The name browser (several files) and the colour dialog; tests replace them.
  using NAME_CHOOSER = bool (*)(const std::string& current_name, std::vector<std::string>& paths);
  static NAME_CHOOSER choose_layer_files;
  using COLOR_CHOOSER = bool (*)(QWidget* parent, int layer);
  static COLOR_CHOOSER choose_layer_color;
  // The document's commands the buttons and the menu pass on (import by names, option sheets, ...).
  static std::function<void(int command)> route_command;
  // The job's folder, with a final separator, for Path...; the document answers it (unset: the current folder).
  static std::function<std::string()> job_directory;

  void accept() override;
  // The layer of the cursor row, -1 when the cursor is on no row.
  int current_layer() const;
  void set_by_board_layer(bool board_mode);
  void on_cell_button(int row, int column);
  void on_color_button();
  // The key as the table gets it: true when consumed.
  bool handle_key(int key, Qt::KeyboardModifiers modifiers);
  void run_menu_command(int id);
  void show_context_menu(const QPoint& position);
  // The context menu of the cell (an invalid index: no row), with its items' states.
  void fill_context_menu(QMenu& menu, const QModelIndex& index);
  // Path...: the names of the selected layers rewritten as the user chooses; error 93 without a selection.
  void on_path();
  // A file dropped at the point of the table's viewport.
  bool drop_file(const QPoint& viewport_point, const std::string& path);

  LAYER_TABLE_MODEL table;
  LayerTableItemModel* item_model = nullptr;
  QTableView* view = nullptr;
  QCheckBox* by_board_layer = nullptr;
  std::vector<QPushButton*> layer_mode_buttons;
  // "L#" or "BL#" over the row numbers.
  QLabel* corner_caption = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void fill_table();
  void place_corner_caption();
  void commit_cell_edit();
  void sync_row_selection();
  void apply_selection_to_view();
  void save_layout();
  int cursor_row() const;
  // The row refreshes of the layer operations reach this table while it is open.
  decltype(layer_operation_hooks::refresh_table_row) saved_refresh_row_ = layer_operation_hooks::refresh_table_row;
  decltype(layer_operation_hooks::refresh_table_rows) saved_refresh_rows_ = layer_operation_hooks::refresh_table_rows;
  // The cursor moves; the row selection stays.
  void move_cursor(int row, int column);
  // The widths of the columns board mode hides, as they were shown before.
  std::array<int, LAYER_TABLE_COLUMNS> hidden_column_widths_{};
};

// The layer table while it is open, else null.
CSetupLayers* open_layer_table();
// Setup > Layers...: the table, then the layer controls and the view brought up to date.
void run_layer_table_dialog(QWidget* parent);
