#pragma once
// "Swell Selection": the amount the selected elements grow by (negative shrinks them), the range
// that new D codes are taken from and the two swell options.

#include <QDialog>

class QCheckBox;
class QLineEdit;

class CSwellDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CSwellDlg(QWidget* parent = nullptr);

  // Stores the values; a refused amount or range keeps the dialog open with the focus on its edit.
  void accept() override;

  QLineEdit* amount_edit = nullptr;          // 1131
  QLineEdit* range_edit = nullptr;           // 1167
  QCheckBox* transcode_all_check = nullptr;  // 1844
  QCheckBox* avoid_rounded_check = nullptr;  // 1845
};

// Edit > Edit Selection > Swell...: true for OK, the values stored.
bool run_swell_dialog();
