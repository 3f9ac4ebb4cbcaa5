#include "dialogs/dcode_choice.h"

#include <QInputDialog>

#include "model/selection_filter.h"
#include "utility/qt/controls.h"

bool choose_current_dcode(int32_t& dcode, QWidget* parent) {
  QInputDialog dialog(dialog_parent(parent));
  dialog.setInputMode(QInputDialog::IntInput);
  dialog.setIntRange(INT32_MIN, INT32_MAX);
  dialog.setIntValue(dcode);
  dialog.setLabelText(QString());
  if (dialog.exec() != QDialog::Accepted) return false;
  const int32_t chosen = dialog.intValue();
  if (!select_current_dcode(chosen)) return false;
  dcode = chosen;
  return true;
}
