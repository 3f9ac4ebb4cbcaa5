#pragma once
// "Move Cursor To" and its polar twin: a point typed as two coordinates (or a radius and an angle)
// and the method it is measured by: from (0, 0), from the relative origin or from the cursor.

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>

#include "geometry/point.h"

class QLabel;
class QLineEdit;
class QRadioButton;

enum : int32_t { POSITION_ABSOLUTE = 0, POSITION_RELATIVE = 1, POSITION_INCREMENTAL = 2 };

class CMoveToDlg : public QDialog {
  Q_OBJECT

 public:
  // point is shown and, on OK, receives the typed point; method likewise. origin_text fills "(%s)".
  CMoveToDlg(lPOINT& point, int32_t& method, bool x_first, const std::string& origin_text, QWidget* parent = nullptr);

  // Reads the method and the point; a refused field keeps the dialog open with the focus on it.
  void accept() override;

  QLineEdit* x_edit = nullptr;  // 1282: X, or the radius
  QLineEdit* y_edit = nullptr;  // 1281: Y, or the angle
  std::array<QRadioButton*, 3> method_radios{};
  QLabel* origin_label = nullptr;  // 1802

 protected:
  CMoveToDlg(lPOINT& point, int32_t& method, bool x_first, const std::string& origin_text, bool polar, QWidget* parent);

 private:
  lPOINT* point_;
  int32_t* method_;
  bool polar_;
};

class CMoveToPolarDlg : public CMoveToDlg {
  Q_OBJECT

 public:
  CMoveToPolarDlg(lPOINT& point, int32_t& method, bool radius_first, const std::string& origin_text,
                  QWidget* parent = nullptr);
};
