/*
 * Sets up a docked bar in two virtual steps, ending with a first OnUpdateCmdUI pass.
 */
#include "dialogs/init_dialog_bar.h"

CInitDialogBar::CInitDialogBar(QWidget* parent) : QWidget(parent) {}

bool CInitDialogBar::Create(QWidget* parent) {
  if (parent) setParent(parent);
  create_controls();
  return OnInitDialogBar();
}

bool CInitDialogBar::OnInitDialogBar() {
  OnUpdateCmdUI();
  return true;
}
