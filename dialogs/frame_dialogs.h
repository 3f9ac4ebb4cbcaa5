#pragma once
// The job frame's dialogs: its two corners typed in ("Frame"), the margins of Surround All Data
// ("Frame Around Active Data"), and the choice of how self-intersecting polygons are corrected.

#include <QDialog>

#include <array>

#include "geometry/point.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Setup > Frame > Make Default: the settings block's default frame (default_job_frame reads it).
void set_default_frame(const lRECT& frame);

class CSetupFrameCorners : public QDialog {
  Q_OBJECT

 public:
  // The fields start from frame; OK leaves the typed corners in frame, as typed (not yet ordered).
  explicit CSetupFrameCorners(lRECT& frame, QWidget* parent = nullptr);
  void accept() override;

  std::array<QLineEdit*, 4> corner_edits{};   // 1283..1286: x1, y1, x2, y2
  QPushButton* around_data_button = nullptr;  // 1604
  QPushButton* to_default_button = nullptr;   // 1011

 private:
  void show_rect(const lRECT& rect);
  lRECT* frame_;
};

class CFrameDataDlg : public QDialog {
  Q_OBJECT

 public:
  // Starts from the saved margins and check box; OK saves them.
  explicit CFrameDataDlg(QWidget* parent = nullptr);
  void accept() override;

  QLineEdit* margin_x_edit = nullptr;     // 1282
  QLineEdit* margin_y_edit = nullptr;     // 1281
  QCheckBox* consider_scratch = nullptr;  // 1959
};

class CPolyWFMethodDlg : public QDialog {
  Q_OBJECT

 public:
  // Preset from the settings block; OK stores the chosen method back.
  explicit CPolyWFMethodDlg(QWidget* parent = nullptr);
  void accept() override;

  std::array<QRadioButton*, 2> method_radios{};  // 1978: even-odd, non-zero fill
};
