#pragma once
// The dialogs of the layer moves: "Move Layers" (layers and a displacement), "Move Selection By",
// "Center Layers In Frame" (individually or together), "Align Visible Layers By Matching..." (guide,
// corner and match choices), the "Tolerance" of the automatic alignment and the "Alignment Results"
// text window.

#include <QDialog>

#include <string>

#include "geometry/point.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class CMoveLayersDialog : public QDialog {
  Q_OBJECT

 public:
  // layers: the layer list preset; displacement: dx, dy preset; last_distance: the last measured
  // distance ("Set from last distance" is enabled only when it is not zero).
  CMoveLayersDialog(const std::string& layers, lPOINT displacement, lPOINT last_distance, QWidget* parent = nullptr);

  // Checks the layer list and both coordinates; a refused text keeps the dialog open on its field.
  void accept() override;

  QLineEdit* layers_edit = nullptr;
  QLineEdit* dx_edit = nullptr;
  QLineEdit* dy_edit = nullptr;
  QPushButton* from_distance_button = nullptr;
  std::string layers;
  lPOINT displacement;
};

// Two coordinates titled "Move Selection By" with the labels "dx:" and "dy:".
class CMoveSelectionDialog : public QDialog {
  Q_OBJECT

 public:
  CMoveSelectionDialog(lPOINT preset, QWidget* parent = nullptr);
  void accept() override;

  QLineEdit* dx_edit = nullptr;
  QLineEdit* dy_edit = nullptr;
  lPOINT displacement;
};

class CDialogCenterL : public QDialog {
  Q_OBJECT

 public:
  explicit CDialogCenterL(QWidget* parent = nullptr);
  QRadioButton* individually_radio = nullptr;
  QRadioButton* together_radio = nullptr;  // the default
};

class CAlignLayersDlg : public QDialog {
  Q_OBJECT

 public:
  CAlignLayersDlg(int guide, int corner, int match, QWidget* parent = nullptr);
  int guide() const;
  int corner() const;
  int match() const;

  QRadioButton* guide_radios[4] = {};
  QRadioButton* corner_radios[4] = {};
  QRadioButton* match_radios[3] = {};
};

// The tolerance as a length with its unit ("0.5 mil"); refused text keeps the dialog open.
class CToleranceDialog : public QDialog {
  Q_OBJECT

 public:
  CToleranceDialog(const std::string& preset, QWidget* parent = nullptr);
  void accept() override;

  QLineEdit* value_edit = nullptr;
  std::string text;
};

// A read-only text window titled "Alignment Results".
class CAlignmentResults : public QDialog {
  Q_OBJECT

 public:
  CAlignmentResults(const std::string& text, QWidget* parent = nullptr);
  QPlainTextEdit* text_view = nullptr;
};
