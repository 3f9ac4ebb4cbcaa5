/*
 * Edits the auto-snap switch and its tolerance through two pointers that the caller supplies. The
 * constructor shows the present values, and accept checks the tolerance text before it writes
 * either value, so a refused text or Cancel changes neither. Both pointers must be valid when the
 * dialog is built and remain so until it closes.
 */
#include "dialogs/auto_snap_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <string>

#include "dialogs/generic_dialogs.h"
#include "utility/qt/controls.h"
#include "utility/qt/dialog_exchange.h"
#include "utility/text_units.h"

CDlgAutoSnap::CDlgAutoSnap(bool* active, int32_t* tolerance, QWidget* parent)
    : QDialog(dialog_parent(parent)), active_(active), tolerance_(tolerance) {
  setWindowTitle("Auto-Snap");
  active_check = new QCheckBox("&Auto-Snap Active", this);
  active_check->setChecked(*active_);
  std::string shown;
  tolerance_edit = new QLineEdit(QString::fromStdString(format_length(shown, *tolerance_)), this);
  tolerance_edit->setMinimumWidth(160);
  auto* fields = new QFormLayout;
  fields->addRow("&Tolerance:", tolerance_edit);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(active_check);
  layout->addLayout(fields);
  layout->addWidget(ok_cancel_buttons(this));
}

void CDlgAutoSnap::accept() {
  const std::string text = tolerance_edit->text().toStdString();
  if (!update_data(this, true, [&](DATA_EXCHANGE& dx) {
        // The field is named here because ddx_check_dimension is given only the text, not the
        // control it came from.
        dx.last_control = tolerance_edit;
        ddx_check_dimension(dx, text);
      }))
    return;
  *tolerance_ = parse_length(text);
  *active_ = active_check->isChecked();
  QDialog::accept();
}
