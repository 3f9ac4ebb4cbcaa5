#pragma once
// The text entry dialog: "Add Text" for the text defaults, "Change Text" over the edit record of
// the selected text blocks. The values, their checks and what OK stores are the text commands'; the
// dialog shows them and enables a control only where the record's field may change.

#include <QDialog>

#include <string>

#include "model/text_commands.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

class CTextEntry : public QDialog {
  Q_OBJECT

 public:
  // Change mode with a record, Add mode without.
  explicit CTextEntry(TEXT_CHANGE* record, QWidget* parent = nullptr);

  // Stores the values; a refused value keeps the dialog open with the focus on its control.
  void accept() override;

  // In the order of the tab chain.
  QPlainTextEdit* text_edit = nullptr;     // 1147
  QLineEdit* height_edit = nullptr;        // 1224
  QLineEdit* char_spacing_edit = nullptr;  // 1229
  QLineEdit* line_spacing_edit = nullptr;  // 1230
  QCheckBox* mirrored_check = nullptr;     // 1225
  QLineEdit* angle_edit = nullptr;         // 1226
  QComboBox* font_combo = nullptr;         // 1227
  QLineEdit* dcode_edit = nullptr;         // 1228
  QCheckBox* grouped_check = nullptr;      // 1017

 private:
  TEXT_ENTRY_VALUES values_from_controls() const;
  QWidget* control_of(uint32_t field) const;

  TEXT_CHANGE* record_;
  TEXT_ENTRY_VALUES start_;
};

// The dialog as the text commands run it (run_text_entry_dialog): true for OK.
bool run_text_entry(TEXT_CHANGE* record);
