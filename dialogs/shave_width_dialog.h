#pragma once
// The "Enter shave width" prompt of the Shave Pad tool: a length in the display unit, prefilled with
// the shave line's current length.

#include <QDialog>

#include <cstdint>
#include <optional>

class QLineEdit;

class CShaveWidthDialog : public QDialog {
  Q_OBJECT

 public:
  CShaveWidthDialog(int32_t current_length, QWidget* parent = nullptr);

  // The typed width in database units; nothing when the text is not a positive length.
  std::optional<int32_t> width() const;

  // Closes only on a readable width.
  void accept() override;

  QLineEdit* width_edit = nullptr;
};

// Runs the prompt; the width on OK, nothing on Cancel.
std::optional<int32_t> ask_shave_width_value(QWidget* parent, int32_t current_length);
