#pragma once
// "Trim Selected Traces": connect traces that stop short of each other (below a distance), clip
// overhangs (up to a length and a percentage of the trace); the values persist in the settings block.

#include <QDialog>

class QCheckBox;
class QLineEdit;

class CTrimTracesDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CTrimTracesDlg(QWidget* parent = nullptr);

  // Stores the values; a refused length or percentage keeps the dialog open on its edit.
  void accept() override;

  QCheckBox* connect_check = nullptr;    // 1961
  QLineEdit* connect_edit = nullptr;     // 1493
  QCheckBox* clip_check = nullptr;       // 1115
  QLineEdit* clip_edit = nullptr;        // 1494
  QLineEdit* percentage_edit = nullptr;  // 1495
};

// Edit > Trim Selected Traces...: true for OK, the values stored.
bool run_trim_dialog();
