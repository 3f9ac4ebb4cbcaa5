#pragma once
// The least D-code choice: a number box preset to the given code, with Browse opening the D-code
// table as a picker; OK makes a valid code the filter's current D code, a refused one keeps the
// dialog open on the field.

#include <QDialog>

#include <cstdint>

class QLineEdit;

class CDcodeChoice : public QDialog {
  Q_OBJECT
 public:
  explicit CDcodeChoice(int32_t dcode, QWidget* parent = nullptr);
  void accept() override;
  int32_t dcode() const { return dcode_; }
  QLineEdit* field() const { return field_; }

 private:
  QLineEdit* field_;
  int32_t dcode_ = 0;
};

// True with dcode the chosen, accepted code.
bool choose_current_dcode(int32_t& dcode, QWidget* parent = nullptr);
