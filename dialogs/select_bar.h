#pragma once
// The element-type bar: one combo of the selection filter's element-type rows. The frame keeps it in
// step on every update pass; choosing a row restricts selection and picking to that kind.

#include "dialogs/init_dialog_bar.h"

class CCorWidthComboBox;
class QComboBox;

enum : int { IDC_SELECT_TYPE_COMBO = 1120 };

// One entry per element-type row in row order, with the row's keyboard shortcut where it has one;
// then the filter's current row is selected.
void fill_element_type_combo(QComboBox* combo);

class CSelectBar : public CInitDialogBar {
  Q_OBJECT

 public:
  explicit CSelectBar(QWidget* parent = nullptr);

  // Selects the filter's current row unless the list is dropped down or already on it.
  void sync_type_combo();
  // The user chose a row: it becomes the filter's row and the view gets the focus back.
  void on_type_changed(int row);
  void OnUpdateCmdUI() override { sync_type_combo(); }

  CCorWidthComboBox* type_combo = nullptr;

 protected:
  void create_controls() override;
  bool OnInitDialogBar() override;
};
