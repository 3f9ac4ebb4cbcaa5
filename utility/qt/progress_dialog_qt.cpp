#include "utility/qt/progress_dialog_qt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/qt/qt_cancel.h"
#include "platform/qt/qt_window.h"
#include "utility/progress_dialog.h"
#include "utility/qt/controls.h"

CProgressDialog::CProgressDialog(const QString& title)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setWindowTitle(title);
  setProperty(platform::QT_CANCEL::INPUT_WHILE_BUSY, true);
  text_ = new QLabel(this);
  text_->setMinimumWidth(250);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  bar_->hide();
  cancel_ = new QPushButton("Cancel", this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel_);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addWidget(bar_);
  layout->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
}

void CProgressDialog::reject() { progress_dialog_cancel(); }

void CProgressDialog::closeEvent(QCloseEvent* event) {
  event->ignore();
  progress_dialog_cancel();
}

QT_PROGRESS_DIALOG::~QT_PROGRESS_DIALOG() {
  close();
  while (wait_depth_ > 0) end_wait_cursor();
}

void QT_PROGRESS_DIALOG::open(const std::string& title, platform::WINDOW* owner) {
  close();
  dialog_ = new CProgressDialog(QString::fromStdString(title));
  if (QWidget* over = dialog_parent(platform::widget_of(owner))) {
    dialog_->adjustSize();
    dialog_->move(over->frameGeometry().center() - dialog_->rect().center());
  }
  dialog_->show();
  dialog_->raise();
}

void QT_PROGRESS_DIALOG::set_text(const std::string& text) {
  if (!dialog_) return;
  dialog_->text_control()->setText(QString::fromStdString(text));
  dialog_->text_control()->repaint();
}

void QT_PROGRESS_DIALOG::set_range(int maximum) {
  if (!dialog_) return;
  dialog_->progress_bar()->setRange(0, maximum > 0 ? maximum : 0);
  dialog_->progress_bar()->show();
  dialog_->progress_bar()->repaint();
}

void QT_PROGRESS_DIALOG::set_position(int position) {
  if (!dialog_) return;
  QProgressBar* bar = dialog_->progress_bar();
  // A run's steps may add up past the range it announced: the bar stays full.
  bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
  bar->show();
  bar->repaint();
}

void QT_PROGRESS_DIALOG::close() { delete dialog_.data(); }

void QT_PROGRESS_DIALOG::begin_wait_cursor() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ++wait_depth_;
}

void QT_PROGRESS_DIALOG::end_wait_cursor() {
  if (wait_depth_ == 0) return;
  QApplication::restoreOverrideCursor();
  --wait_depth_;
}
