/*
 * Shows how much memory the undo history uses and lets the user change its limit and the prompt
 * flag. The constructor reads the usage and limit from undo_memory and the flag from the settings
 * block; accept checks the limit and writes both values to both places, so the running history and
 * the settings agree. The dialog opens on request or through the hook set by
 * install_undo_memory_prompt, where it carries the warning text.
 */
#include "dialogs/undo_memory_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>
#include <string>

#include "model/settings_block.h"
#include "model/undo.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

namespace {

// The memory counts are in bytes, the dialog in units of 1024: 1536 bytes show as "1.50".
QString kilobytes_text(uint32_t bytes) { return QString::fromStdString(str_printf("%.2f", bytes / 1024.0)); }

// A number with ',' or '.' as its point and nothing after it; false for anything else.
bool read_kilobytes(const QString& text, double& out) {
  // The comma is a decimal point, not a thousands separator: "1,5" gives 1.5, and "1,000.5" is
  // refused because reading stops at the second point.
  std::string s = text.trimmed().toStdString();
  if (s.empty()) return false;
  for (char& c : s)
    if (c == ',') c = '.';
  size_t used = 0;
  try {
    // stod throws when there is no number at the start or it is out of range. It also accepts a
    // number followed by other characters, and words such as "inf"; the test on used and isfinite
    // below turns those away.
    out = std::stod(s, &used);
  } catch (...) {
    return false;
  }
  return used == s.size() && std::isfinite(out);
}

}  // namespace

CUndoMemoryDlg::CUndoMemoryDlg(bool was_exceeded, QWidget* parent) : QDialog(parent), exceeded(was_exceeded) {
  setWindowTitle("UNDO Memory (K bytes)");
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  icon = new QLabel(this);
  const QStyle::StandardPixmap pixmap = exceeded ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation;
  icon->setPixmap(style()->standardIcon(pixmap).pixmap(32, 32));
  top->addWidget(icon, 0, Qt::AlignTop);
  note = new QLabel(
      exceeded ? "Limit has been exceeded. Current operation will not be undoable." : "A limit of 0 means no undo.",
      this);
  note->setWordWrap(true);
  top->addWidget(note, 1);
  layout->addLayout(top);
  auto* form = new QFormLayout;
  current_label = new QLabel(kilobytes_text(undo_memory.in_use), this);
  form->addRow("Current:", current_label);
  limit_edit = new QLineEdit(kilobytes_text(undo_memory.limit), this);
  auto* limit_label = new QLabel("&Limit:", this);
  limit_label->setBuddy(limit_edit);
  form->addRow(limit_label, limit_edit);
  layout->addLayout(form);
  prompt = new QCheckBox("&Prompt when operation exceeds limit", this);
  // Only the lowest bit of the word is the prompt flag.
  prompt->setChecked((settings_block.word(SB_UNDO_PROMPT) & 1) != 0);
  layout->addWidget(prompt);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CUndoMemoryDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CUndoMemoryDlg::reject);
  layout->addWidget(buttons);
  limit_edit->selectAll();
  limit_edit->setFocus();
}

void CUndoMemoryDlg::accept() {
  double kilobytes = 0;
  // The range is tested before the conversion to bytes. The largest limit, 1,000,000 K, is
  // 1,024,000,000 bytes and still fits the signed settings word.
  if (!read_kilobytes(limit_edit->text(), kilobytes) || kilobytes < 0 || kilobytes > UNDO_LIMIT_MAX_K) {
    QMessageBox::warning(this, windowTitle(), QString("Please enter a number between 0 and %1.").arg(UNDO_LIMIT_MAX_K));
    limit_edit->setFocus();
    limit_edit->selectAll();
    return;
  }
  // Rounds to whole bytes: 0.5 K becomes 512.
  const auto bytes = static_cast<uint32_t>(std::llround(kilobytes * 1024));
  undo_memory.limit = bytes;
  undo_memory.ask_when_exhausted = prompt->isChecked();
  settings_block.word(SB_UNDO_LIMIT) = static_cast<int32_t>(bytes);
  settings_block.word(SB_UNDO_PROMPT) = prompt->isChecked() ? 1 : 0;
  QDialog::accept();
}

// Without a parent the active window serves, so the dialog stays in front of the window in use.
bool show_undo_memory_dialog(bool exceeded, QWidget* parent) {
  CUndoMemoryDlg dialog(exceeded, parent ? parent : QApplication::activeWindow());
  return dialog.exec() == QDialog::Accepted;
}

// The undo history gets the answer as a bool, true for OK. Until this has run, the hook does not
// lead to this dialog.
void install_undo_memory_prompt() {
  undo_hooks::ask_undo_memory = [] { return show_undo_memory_dialog(true); };
}
