/*
 * Lets the user pick one of six alignment modes and keeps the choice in alignment_mode. The run
 * function opens the dialog on the stored mode and, after OK, stores what mode() reads back from
 * the radio buttons. A mode is the index of its button, so the order of the labels fixes its
 * meaning.
 */
#include "dialogs/align_selection_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "edit/copy_move.h"

CAlignSelDlg::CAlignSelDlg(int mode, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Align Selected Elements Tool");
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  // One group spans both boxes; without it each box would keep a checked button of its own.
  auto* group = new QButtonGroup(this);
  const char* const labels[6] = {"&Top", "&Center", "&Bottom", "&Left", "C&enter", "&Right"};
  for (int side = 0; side < 2; ++side) {
    auto* box = new QGroupBox(side == 0 ? "Vertical" : "Horizontal", this);
    auto* column = new QVBoxLayout(box);
    for (int i = 3 * side; i < 3 * side + 3; ++i) {
      radios[i] = new QRadioButton(labels[i], box);
      group->addButton(radios[i], i);
      column->addWidget(radios[i]);
    }
    row->addWidget(box);
  }
  layout->addLayout(row);
  // A stored value outside 0 to 5, such as 7, selects Right.
  radios[mode >= 0 && mode <= 5 ? mode : 5]->setChecked(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

int CAlignSelDlg::mode() const {
  for (int i = 0; i < 6; ++i)
    if (radios[i]->isChecked()) return i;
  return 5;
}

bool run_align_selection_dialog(QWidget* parent) {
  CAlignSelDlg dialog(alignment_mode, parent ? parent : QApplication::activeWindow());
  if (dialog.exec() != QDialog::Accepted) return false;
  alignment_mode = static_cast<int8_t>(dialog.mode());
  return true;
}
