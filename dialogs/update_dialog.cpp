/*
 * Shows an address to copy and asks how often to look for updates. The interval travels as a
 * number that is also the button's id in interval_group: the constructor ticks the button for the
 * given number, and interval reads the ticked id back. No update check is made and nothing is
 * stored here; the caller gets the number.
 */
#include "dialogs/update_dialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

CUpdateDlg::CUpdateDlg(const std::string& title, const std::string& url, int interval, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QString::fromStdString(title));
  auto* layout = new QVBoxLayout(this);
  // The address as plain, selectable text: nothing in it is interpreted as markup.
  address_label = new QLabel(QString::fromStdString(url), this);
  address_label->setTextFormat(Qt::PlainText);
  address_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  address_label->setWordWrap(true);
  layout->addWidget(address_label);

  auto* box = new QGroupBox("Check For Updates:", this);
  auto* box_layout = new QHBoxLayout(box);
  interval_group = new QButtonGroup(this);
  // The ids follow the order of the labels: 0 monthly, 1 weekly, 2 never. Reordering the labels
  // would change the meaning of the numbers callers pass in.
  int id = 0;
  for (const char* label : {"&Monthly", "&Weekly", "&Never"}) {
    auto* radio = new QRadioButton(label, box);
    interval_group->addButton(radio, id++);
    box_layout->addWidget(radio);
  }
  // A number outside 0 to 2 ticks Monthly.
  if (QAbstractButton* chosen = interval_group->button(interval >= 0 && interval <= 2 ? interval : 0))
    chosen->setChecked(true);
  layout->addWidget(box);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

// checkedId is -1 when no button is ticked, which is returned as 0.
int CUpdateDlg::interval() const { return std::max(0, interval_group->checkedId()); }

int run_update_dialog(const std::string& title, const std::string& url, int interval) {
  CUpdateDlg dialog(title, url, interval);
  // The dialog object outlives exec, so its buttons can still be read afterwards.
  dialog.exec();
  return dialog.interval();
}
