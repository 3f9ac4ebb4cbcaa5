#pragma once
// "Step And Repeat Selected Elements" (New) and "Change Step And Repeat Parameters" (Change): the
// counts of images in X and Y, the two distances (steps, or gaps between images) and, in New mode,
// whether the images stay one block.

#include <QDialog>

#include "edit/edit_dialog_values.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CDialogSR : public QDialog {
  Q_OBJECT

 public:
  // values: shown, and on OK replaced by the accepted ones.
  CDialogSR(STEP_REPEAT_VALUES& values, bool change_mode, QWidget* parent = nullptr);

  // Stores the values; a refused count or distance keeps the dialog open with the focus on its edit.
  void accept() override;
  // The two distance fields take the absolute values of the edit tool's relative vector.
  void take_relative_vector();

  QRadioButton* distance_radios[3] = {};  // 1319, 1320, 1321
  QLineEdit* count_x_edit = nullptr;      // 1315
  QLineEdit* count_y_edit = nullptr;      // 1147
  QLineEdit* step_x_edit = nullptr;       // 1317
  QLineEdit* step_y_edit = nullptr;       // 1318
  QCheckBox* blocks_check = nullptr;      // 1749, New mode only
  QPushButton* vector_button = nullptr;   // 1889 "<"

 private:
  STEP_REPEAT_VALUES& values_;
  bool change_mode_;
};

// The dialog in New or Change mode: true for OK, values replaced.
bool run_step_repeat_dialog(STEP_REPEAT_VALUES& values, bool change_mode);
