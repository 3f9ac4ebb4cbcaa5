#pragma once
// The D-code grid of the table: a table model of the rows' texts sorted by compare_dcode_cells, the
// view whose keys go to the table first and whose column widths persist in the profile, the row list
// over both, the list-box form of the pick dialogs, and the preview of the selected D code.

#include <QAbstractTableModel>
#include <QTableView>
#include <QTreeWidget>
#include <QWidget>

#include <vector>

#include "edit/dcode_lists.h"

class QPrinter;

class DcodeGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void sort(int column, Qt::SortOrder order) override;

  void clear_rows();
  void insert_dcode(int row, int32_t dcode);
  // Every D code of the job, in one reset of the model.
  void fill_all_dcodes();
  void remove_row(int row);
  void update_row(int row);
  int32_t dcode_at(int row) const;
  int row_count() const { return static_cast<int>(rows_.size()); }

 private:
  struct ROW {
    int32_t dcode;
    DC_GRID_ROW texts;
  };
  std::vector<ROW> rows_;
};

// Keys go to the table's key handler first; the column widths are read from the profile at start
// and written back at the end only when they changed.
class DcodeGridView : public QTableView {
  Q_OBJECT
 public:
  explicit DcodeGridView(QWidget* parent = nullptr);
  ~DcodeGridView() override;
  void set_columns();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::vector<int> current_widths() const;
  std::vector<int> remembered_widths_;
};

constexpr const char* GRID_WIDTHS_KEY = "F5_Grid_Ctrl_Cols";

// The table key of a Qt key (0 when the table has no use for it).
int dcode_table_key_of(int qt_key);

class DC_GRID : public DC_LIST_BASE {
 public:
  explicit DC_GRID(QWidget* parent);
  ~DC_GRID() override;

  void reset_content() override;
  void fill_all() override;
  void set_redraw(bool on) override;
  int last_row() const override;
  int selected_count() const override;
  int add_dcode(int32_t dcode) override;
  int row_for_code(int32_t dcode) override;
  bool is_selected(int row) const override;
  int caret_row() const override;
  void set_caret_row(int row) override;
  void delete_row(int row) override;
  void set_selected(int row, bool on) override;
  void select_only(int row) override;
  int32_t dcode_at(int row) const override;
  int row_of_dcode(int32_t dcode) const override;
  void refresh_caret_row() override;
  void select_all() override;
  void print() override;
  void remember_sort() override;
  void restore_sort() override;
  void notify_preview() override;

  void set_header() { view_->set_columns(); }
  // The row at a point of the view's viewport; -1 when none.
  int row_at(const QPoint& viewport_point) const;
  void select_at_point(const QPoint& viewport_point);
  bool print_to(QPrinter& printer);
  DcodeGridView* view() const { return view_; }
  DcodeGridModel* model() const { return model_; }
  // Called when the selection changes (the preview repaints).
  std::function<void()> on_preview;

 private:
  DcodeGridModel* model_;
  DcodeGridView* view_;
  int sort_column_ = -1;
  Qt::SortOrder sort_order_ = Qt::AscendingOrder;
};

// The list-box form (the pick dialogs): a tree widget of the list rows, sorted the same way.
class DC_LIST : public DC_LIST_BASE {
 public:
  explicit DC_LIST(QTreeWidget* tree);
  void reset_content() override;
  void set_redraw(bool on) override;
  int last_row() const override;
  int selected_count() const override;
  int add_dcode(int32_t dcode) override;
  int row_for_code(int32_t dcode) override;
  bool is_selected(int row) const override;
  int caret_row() const override;
  void set_caret_row(int row) override;
  void delete_row(int row) override;
  void set_selected(int row, bool on) override;
  void select_only(int row) override;
  int32_t dcode_at(int row) const override;
  int row_of_dcode(int32_t dcode) const override;
  void refresh_caret_row() override;
  void select_all() override;

 private:
  QTreeWidgetItem* make_item(int32_t dcode) const;
  QTreeWidget* tree_;
};

// The shape of the single selected D code, dark blue on white.
class DCODE_IMAGE : public QWidget {
  Q_OBJECT
 public:
  DCODE_IMAGE(DC_LIST_BASE* list, QWidget* parent);
  QSize sizeHint() const override { return {58, 58}; }
  // The picture of an aperture fitted into a width × height image (white when nothing to draw).
  static QImage picture(uint32_t aperture, int width, int height);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DC_LIST_BASE* list_;
};
