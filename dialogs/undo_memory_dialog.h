#pragma once
// The undo memory dialog: the memory the undo history uses and its limit, in K bytes, and whether to
// be asked when an operation outgrows the limit. Shown from the Preferences menu, and by the undo
// history itself when an operation exceeds the limit with prompting on ("exceeded").

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

class CUndoMemoryDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CUndoMemoryDlg(bool exceeded, QWidget* parent = nullptr);

  // Closes only on a limit within 0 to 1,000,000 K; then the limit and the prompt flag are stored
  // in the undo history and the settings block.
  void accept() override;

  QLabel* icon = nullptr;
  QLabel* current_label = nullptr;
  QLabel* note = nullptr;
  QLineEdit* limit_edit = nullptr;
  QCheckBox* prompt = nullptr;
  bool exceeded = false;
};

// The dialog modal; true when closed with OK.
bool show_undo_memory_dialog(bool exceeded, QWidget* parent = nullptr);
// The undo history asks through the dialog when an operation exceeds the limit.
void install_undo_memory_prompt();
