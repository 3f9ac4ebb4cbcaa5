#pragma once
// "Auto-Snap": whether a pick mode's click snaps to the element nearest the crosshair, and how far it
// looks, as a length in the display unit.

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QLineEdit;

class CDlgAutoSnap : public QDialog {
 public:
  CDlgAutoSnap(bool* active, int32_t* tolerance, QWidget* parent = nullptr);

  // Stores both values; a tolerance that is not a length from 0 to 1,000,000,000 units keeps the
  // dialog open with its message.
  void accept() override;

  QCheckBox* active_check = nullptr;    // 1828
  QLineEdit* tolerance_edit = nullptr;  // 1493

 private:
  bool* active_;
  int32_t* tolerance_;
};
