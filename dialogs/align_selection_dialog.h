#pragma once
// "Align Selected Elements Tool": which edge or centre of the selection is aligned to the element
// picked next (0 top, 1 vertical centre, 2 bottom, 3 left, 4 horizontal centre, 5 right).

#include <QDialog>

class QRadioButton;

class CAlignSelDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAlignSelDlg(int mode, QWidget* parent = nullptr);
  int mode() const;

  QRadioButton* radios[6] = {};
};

// The dialog with the stored align mode; on OK the mode is stored and true returned.
bool run_align_selection_dialog(QWidget* parent = nullptr);
