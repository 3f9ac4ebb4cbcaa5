#pragma once
// "Location and Dimensioning Tool Setup": the text height, font and number format of the location
// and dimension annotations, and the dimension tool's two options.

#include <QDialog>

#include "model/text_commands.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The main frame's Go > Closest Active Element > Auto-Snap... command.
constexpr int AUTO_SNAP_COMMAND = 33285;
// Posts a command to the main frame, which runs it after the current message; installed by the
// application shell, the default does nothing.
extern void (*post_frame_command)(int command);

class CInsLocDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CInsLocDlg(QWidget* parent = nullptr);

  // Stores the values; a refused height keeps the dialog open with the focus on its edit.
  void accept() override;

  QLineEdit* height_edit = nullptr;         // 1224
  QComboBox* font_combo = nullptr;          // 1227
  QSpinBox* decimals_spin = nullptr;        // 1225
  QRadioButton* maximum_radio = nullptr;    // 1861
  QRadioButton* exactly_radio = nullptr;    // 1862
  QCheckBox* append_units_check = nullptr;  // 1943
  QCheckBox* extend_bars_check = nullptr;   // 1835
  QCheckBox* hv_only_check = nullptr;       // 1836
  QPushButton* auto_snap_button = nullptr;  // 33285
};

// Insert > Loc and Dim Setup...: true for OK.
bool run_ins_loc_dialog();
