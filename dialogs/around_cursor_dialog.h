#pragma once
// "Rotate Selected Elements" / "Mirror Selected Elements": whether the selection turns around (or is
// mirrored across) the centre of the selected elements or the cursor position.

#include <QDialog>

class QGroupBox;
class QRadioButton;

class CAroundCursorDlg : public QDialog {
  Q_OBJECT

 public:
  // word: "Rotate" or "Mirror"; the choice starts from around_cursor (false: the centre).
  CAroundCursorDlg(const char* word, bool around_cursor, QWidget* parent = nullptr);

  // true when the cursor position is chosen.
  bool around_cursor() const;

  QGroupBox* group = nullptr;            // 1361
  QRadioButton* centre_radio = nullptr;  // 1359
  QRadioButton* cursor_radio = nullptr;  // 1360
};

// Runs the dialog; on OK the choice is stored in around_cursor and true is returned.
bool run_around_cursor_dialog(const char* word, bool& around_cursor);
