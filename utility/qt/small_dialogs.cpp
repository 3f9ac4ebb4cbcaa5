#include "utility/qt/small_dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/ui_port.h"
#include "utility/hooks.h"
#include "utility/messages.h"
#include "utility/qt/controls.h"

CSingleStepDlg::CSingleStepDlg(QWidget* parent) : QDialog(dialog_parent(parent)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  text_control = new QLabel(this);
  text_control->setMinimumWidth(300);
  next_button = new QPushButton("Next", this);
  next_button->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_control);
  layout->addWidget(next_button, 0, Qt::AlignRight);
  connect(next_button, &QPushButton::clicked, this, [this] { next(); });
  show();
}

void CSingleStepDlg::next() {
  if (waiting) go = true;
  else platform::ui_port().beep(platform::BEEP_STOP);
}

void CSingleStepDlg::closeEvent(QCloseEvent* event) {
  closed_ = true;
  on_close();
  QDialog::closeEvent(event);
}

void CSingleStepDlg::wait_step(const std::string& text) {
  const QPointer<CSingleStepDlg> self(this);
  text_control->setText(QString::fromStdString(text));
  go = false;
  waiting = true;
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (!self || go || closed_) break;
    for (int count = 0; hooks::on_idle(count); ++count) {}
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (!self || go || closed_) break;
  }
  if (self) waiting = false;
}

CTextDialog::CTextDialog(const char* title, std::string* text, QWidget* parent)
    : QDialog(dialog_parent(parent)), text_(text) {
  setWindowTitle(QString::fromUtf8(title ? title : ""));
  edit = new QLineEdit(QString::fromStdString(text ? *text : std::string()), this);
  edit->setMinimumWidth(300);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(edit);
  layout->addWidget(buttons);
}

void CTextDialog::accept() {
  if (text_) *text_ = edit->text().toStdString();
  QDialog::accept();
}

bool ask_text(const char* title, std::string& text) {
  CTextDialog dialog(title, &text, nullptr);
  return dialog.exec() == QDialog::Accepted;
}

CDontAskAgainDlg::CDontAskAgainDlg(const char* message, QWidget* parent) : QDialog(dialog_parent(parent)) {
  setWindowTitle(QString::fromStdString(platform::ui_port().application_title()));
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
  auto* text = new QLabel(QString::fromUtf8(message ? message : ""), this);
  dont_ask = new QCheckBox("Don't &ask again", this);
  yes_button = new QPushButton("&Yes", this);
  no_button = new QPushButton("&No", this);
  yes_button->setDefault(true);
  connect(yes_button, &QPushButton::clicked, this, &QDialog::accept);
  connect(no_button, &QPushButton::clicked, this, &QDialog::reject);
  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addWidget(text, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(dont_ask);
  buttons->addStretch();
  buttons->addWidget(yes_button);
  buttons->addWidget(no_button);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
}

int ask_yes_dont_ask_again(const char* message) {
  if (messages_mode < MESSAGES_INTERACTIVE) {
    show_info_text(message);
    return 1;
  }
  CDontAskAgainDlg dialog(message, nullptr);
  int answer = dialog.exec() == QDialog::Accepted ? 1 : 0;
  if (dialog.dont_ask->isChecked()) answer |= 2;
  return answer;
}
