#include "dialogs/init_dialog_bar.h"

#include <cstring>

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

void set_control_tips(QWidget* control, const char* tips) {
  const char* split = std::strchr(tips, '\n');
  if (!split) {
    control->setToolTip(QString::fromUtf8(tips));
    return;
  }
  control->setStatusTip(QString::fromUtf8(tips, split - tips));
  control->setToolTip(QString::fromUtf8(split + 1));
}
