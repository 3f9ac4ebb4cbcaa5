/*
 * Asks for a version number and a two-way choice in a modal dialog. run_save_preferences_dialog
 * fills the dialog from the caller's variables and writes them back only after OK, so Cancel
 * leaves them as they were. The combo lists the versions in ascending order without gaps, and both
 * the constructor and version() convert between index and version with OLDEST_VERSION as the
 * offset.
 */
#include "dialogs/save_preferences_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "platform/ui_port.h"

namespace {
constexpr int OLDEST_VERSION = 2;
constexpr int NEWEST_VERSION = 12;
}  // namespace

CSavePreferencesDlg::CSavePreferencesDlg(int version, bool keep_blocks, std::string info, QWidget* parent)
    : QDialog(parent), info_(std::move(info)) {
  setWindowTitle("Save Jobfile Preferences");
  version_combo = new QComboBox(this);
  for (int v = OLDEST_VERSION; v <= NEWEST_VERSION; ++v) version_combo->addItem(QString::number(v));
  // The clamp keeps the index inside the list: version 5 selects index 3, while 1 selects index 0
  // (version 2) and 15 selects index 10 (version 12).
  version_combo->setCurrentIndex(std::clamp(version, OLDEST_VERSION, NEWEST_VERSION) - OLDEST_VERSION);
  auto* version_label = new QLabel("Jobfile &Version:", this);
  version_label->setBuddy(version_combo);
  info_button = new QPushButton("< Info", this);
  // Push buttons in a QDialog are auto-default, so without this the info button could take the
  // Enter key from OK.
  info_button->setAutoDefault(false);
  connect(info_button, &QPushButton::clicked, this, [this] {
    auto& ui = platform::ui_port();
    ui.message_box(ui.application_title(), info_, platform::BOX_OK | platform::BOX_ICON_INFORMATION);
  });
  auto* version_row = new QHBoxLayout;
  version_row->addWidget(version_label);
  version_row->addWidget(version_combo);
  version_row->addStretch();
  version_row->addWidget(info_button);

  auto* blocks = new QGroupBox(this);
  expanded = new QRadioButton("&Expanded (step-and-repeat info is lost)", blocks);
  blocked = new QRadioButton("&Blocked (step-and-repeat info preserved)", blocks);
  (keep_blocks ? blocked : expanded)->setChecked(true);
  auto* blocks_layout = new QVBoxLayout(blocks);
  blocks_layout->addWidget(expanded);
  blocks_layout->addWidget(blocked);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(version_row);
  layout->addWidget(blocks);
  layout->addWidget(buttons);
}

int CSavePreferencesDlg::version() const { return version_combo->currentIndex() + OLDEST_VERSION; }

// Both radio buttons are children of the same group box and so exclude each other; reading one is
// enough.
bool CSavePreferencesDlg::keep_blocks() const { return blocked->isChecked(); }

bool run_save_preferences_dialog(int& version, bool& keep_blocks, const std::string& info, QWidget* parent) {
  CSavePreferencesDlg dialog(version, keep_blocks, info, parent ? parent : QApplication::activeWindow());
  if (dialog.exec() != QDialog::Accepted) return false;
  version = dialog.version();
  keep_blocks = dialog.keep_blocks();
  return true;
}
