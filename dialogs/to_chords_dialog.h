#pragma once
// "Convert Arcs To Chords Method": how arcs are cut into chords, by chord length, by chord angle or
// by a desired angle bounded by a minimum chord length. The note that only active layers are
// converted is removed when the dialog serves the selection command.

#include <QDialog>

class QLabel;
class QLineEdit;
class QRadioButton;

class CToChordsDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CToChordsDlg(bool for_selection, QWidget* parent = nullptr);

  // Checks the fields of the chosen method and stores the parameters; a refused value keeps the
  // dialog open with the focus on its edit.
  void accept() override;

  QRadioButton* method_radios[3] = {};       // 1373 length, 1374 angle, 1375 bounded angle
  QLineEdit* length_edit = nullptr;          // 1376
  QLineEdit* angle_edit = nullptr;           // 1226
  QLineEdit* desired_angle_edit = nullptr;   // 1741
  QLineEdit* minimum_length_edit = nullptr;  // 1377
  QLabel* active_layers_note = nullptr;      // 1881, null for the selection command
};

// The chord parameters asked for: true for OK, the parameters stored.
bool run_to_chords_dialog(bool for_selection);
