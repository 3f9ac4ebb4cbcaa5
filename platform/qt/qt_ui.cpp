#include "platform/qt/qt_ui.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>

namespace platform {

namespace {

// Average character widths of the prompt pane.
constexpr int STATUS_PROMPT_PANE_CHARS = 43;

QMessageBox::Icon icon_of(unsigned flags) {
  switch (flags & BOX_ICON_MASK) {
    case BOX_ICON_STOP: return QMessageBox::Critical;
    case BOX_ICON_QUESTION: return QMessageBox::Question;
    case BOX_ICON_EXCLAMATION: return QMessageBox::Warning;
    case BOX_ICON_INFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

QMessageBox::StandardButton standard(BoxAnswer a) {
  switch (a) {
    case BoxAnswer::yes: return QMessageBox::Yes;
    case BoxAnswer::no: return QMessageBox::No;
    case BoxAnswer::cancel: return QMessageBox::Cancel;
    default: return QMessageBox::Ok;
  }
}

}  // namespace

BoxAnswer QT_UI::message_box(const std::string& caption, const std::string& text, unsigned flags) {
  QMessageBox box(owner_.data());
  box.setWindowTitle(QString::fromStdString(caption));
  box.setText(QString::fromStdString(text));
  box.setIcon(icon_of(flags));
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  switch (flags & BOX_BUTTONS_MASK) {
    case BOX_YES_NO: buttons = QMessageBox::Yes | QMessageBox::No; break;
    case BOX_YES_NO_CANCEL: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    default: break;
  }
  box.setStandardButtons(buttons);
  box.setDefaultButton(standard(default_answer(flags)));
  if (buttons & QMessageBox::Cancel) box.setEscapeButton(QMessageBox::Cancel);
  const int result = box.exec();
  switch (result) {
    case QMessageBox::Yes: return BoxAnswer::yes;
    case QMessageBox::No: return BoxAnswer::no;
    case QMessageBox::Cancel: return BoxAnswer::cancel;
    case QMessageBox::Ok: return BoxAnswer::ok;
    default:
      // Closed without a button: Cancel when there is one, else No for a question, else OK.
      if (buttons & QMessageBox::Cancel) return BoxAnswer::cancel;
      if (buttons & QMessageBox::No) return BoxAnswer::no;
      return BoxAnswer::ok;
  }
}

void QT_UI::beep(unsigned) { QApplication::beep(); }

void QT_UI::attach_status_bar(QStatusBar* bar) {
  status_bar_ = bar;
  if (!bar) return;
  panes_[0] = new QLabel(bar);
  panes_[1] = new QLabel(bar);
  // The prompt pane keeps room for a typical menu prompt; the second pane takes the rest.
  panes_[0]->setFixedWidth(STATUS_PROMPT_PANE_CHARS * bar->fontMetrics().averageCharWidth());
  // A long message is cut at the window's edge: the status line never widens the window.
  panes_[1]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  panes_[1]->setMinimumWidth(1);
  bar->addWidget(panes_[0], 0);
  bar->addWidget(panes_[1], 1);
}

QString fit_prompt_to_width(const QString& text, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  // Whole words only, then an ellipsis: a prompt cut mid-word reads as a different word.
  const QString ellipsis = QStringLiteral("...");
  QString shown;
  for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
    const QString longer = shown.isEmpty() ? word : shown + ' ' + word;
    if (metrics.horizontalAdvance(longer + ellipsis) > width) break;
    shown = longer;
  }
  return shown + ellipsis;
}

bool QT_UI::set_status_pane(int pane, const std::string& text) {
  QLabel* label = panes_[pane == 0 ? 0 : 1];
  if (!status_bar_ || !label) return false;
  // One line: a message of several lines would make the bar, and with it the window, taller.
  QString full = QString::fromStdString(text);
  full.replace(QLatin1Char('\n'), QLatin1String("  "));
  full.remove(QLatin1Char('\r'));
  if (pane == 0) {
    label->setText(fit_prompt_to_width(full, label->fontMetrics(), label->contentsRect().width()));
    label->setToolTip(label->text() == full ? QString() : full);
  } else {
    label->setText(full);
  }
  label->repaint();
  return true;
}

std::string QT_UI::application_title() const {
  const QString name = QApplication::applicationDisplayName();
  return name.isEmpty() ? UI_PORT::application_title() : name.toStdString();
}

}  // namespace platform
