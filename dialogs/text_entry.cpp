/*
 * Builds the modal form for a text's content, size, spacing, angle, font and D code, and hands the
 * result to the text commands. The constructor takes its start values from the record, or from the
 * defaults when the record is null, and fills the controls from them. OK runs accept, which reads
 * the controls back into one value set, has it validated and stores that same set before the
 * dialog closes. The start values stay unchanged in start_, so that an unedited text can be
 * recognised when the controls are read.
 */
#include "dialogs/text_entry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "model/stroke_text.h"
#include "model/units.h"
#include "utility/qt/controls.h"
#include "utility/qt/dialog_exchange.h"

namespace {

// Lines of a text block end in CR LF (the stroke engine returns on CR and feeds on LF); the edit
// shows them as its own line breaks.
QString edit_text_of(const std::string& text) {
  // Only the CR LF pairs are replaced, so a line feed standing alone passes through unchanged.
  QString shown = QString::fromStdString(text);
  shown.replace("\r\n", "\n");
  return shown;
}

// The reverse of edit_text_of for text that has bare line feeds: "A\nB" becomes "A\r\nB". Text
// that already held CR LF would get a second CR, so pass only what the edit returns.
std::string text_of_edit(const QString& shown) {
  QString text = shown;
  text.replace("\n", "\r\n");
  return text.toStdString();
}

QLineEdit* line_edit(const std::string& value, QWidget* parent) {
  return new QLineEdit(QString::fromStdString(value), parent);
}

}  // namespace

// A null record means Add mode: the title changes, no control is disabled and no extra font entry
// is added. The record is kept as a plain pointer and used again in accept, so it must outlive the
// dialog.
CTextEntry::CTextEntry(TEXT_CHANGE* record, QWidget* parent)
    : QDialog(dialog_parent(parent)), record_(record), start_(text_entry_start_values(record)) {
  setWindowTitle(record ? "Change Text" : "Add Text");

  text_edit = new QPlainTextEdit(edit_text_of(start_.text), this);
  // Tab has to leave the edit for the tab chain set below to work; otherwise it would insert a tab
  // character into the text.
  text_edit->setTabChangesFocus(true);
  // Three text lines high in the edit's own font, plus 12 pixels.
  text_edit->setFixedHeight(QFontMetrics(text_edit->font()).lineSpacing() * 3 + 12);
  height_edit = line_edit(start_.height, this);
  char_spacing_edit = line_edit(start_.char_spacing, this);
  line_spacing_edit = line_edit(start_.line_spacing, this);
  mirrored_check = new QCheckBox("&Mirrored", this);
  mirrored_check->setChecked(start_.mirrored);
  angle_edit = line_edit(start_.angle, this);
  font_combo = new QComboBox(this);
  for (const FONT_TABLE_ENTRY& font : font_table) font_combo->addItem(QString::fromUtf8(font.name));
  // The record can call for a font entry that font_table lacks. It must be in the list before the
  // search below, which finds only what has been added.
  if (record) {
    if (const std::string extra = font_combo_extra_entry(*record); !extra.empty())
      font_combo->addItem(QString::fromStdString(extra));
  }
  // Without an exact match findText returns -1, the combo shows no choice and its text reads back
  // as an empty string.
  font_combo->setCurrentIndex(font_combo->findText(QString::fromStdString(start_.font), Qt::MatchExactly));
  dcode_edit = line_edit(start_.dcode, this);
  grouped_check = new QCheckBox("&Grouped", this);
  grouped_check->setChecked(start_.grouped);

  // Both spacing edits hang on the same field bit, so they are enabled or disabled together. The
  // Grouped box is not in the table and stays enabled in both modes.
  if (record) {
    const std::pair<QWidget*, uint32_t> fields[] = {
        {text_edit, TEXT_FIELD_TEXT},
        {height_edit, TEXT_FIELD_HEIGHT},
        {char_spacing_edit, TEXT_FIELD_SPACING},
        {line_spacing_edit, TEXT_FIELD_SPACING},
        {mirrored_check, TEXT_FIELD_MIRRORED},
        {angle_edit, TEXT_FIELD_ANGLE},
        {font_combo, TEXT_FIELD_FONT},
        {dcode_edit, TEXT_FIELD_DCODE},
    };
    for (const auto& [control, field] : fields) control->setEnabled(text_entry_field_enabled(*record, field));
  }

  const QString unit = QString::fromUtf8(display_unit_name());
  auto* text_label = new QLabel("&Text:", this);
  text_label->setBuddy(text_edit);
  auto* height_label = new QLabel("&Height (" + unit + "):", this);
  height_label->setBuddy(height_edit);
  auto* spacing_group = new QGroupBox("Extra Spacing (" + unit + ")", this);
  auto* char_label = new QLabel("&Char:", spacing_group);
  char_label->setBuddy(char_spacing_edit);
  auto* line_label = new QLabel("&Line:", spacing_group);
  line_label->setBuddy(line_spacing_edit);
  // The edits were created as children of the dialog; adding them to this layout makes them
  // children of the group box.
  auto* spacing_layout = new QGridLayout(spacing_group);
  spacing_layout->addWidget(char_label, 0, 0);
  spacing_layout->addWidget(char_spacing_edit, 0, 1);
  spacing_layout->addWidget(line_label, 1, 0);
  spacing_layout->addWidget(line_spacing_edit, 1, 1);
  auto* angle_label = new QLabel("&Angle:", this);
  angle_label->setBuddy(angle_edit);
  auto* font_label = new QLabel("&Font:", this);
  font_label->setBuddy(font_combo);
  auto* dcode_label = new QLabel("&D Code:", this);
  dcode_label->setBuddy(dcode_edit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CTextEntry::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CTextEntry::reject);

  auto* grid = new QGridLayout;
  grid->addWidget(text_label, 0, 0, Qt::AlignTop);
  grid->addWidget(text_edit, 0, 1, 1, 3);
  grid->addWidget(height_label, 1, 0);
  grid->addWidget(height_edit, 1, 1);
  // The group spans rows 1 to 3, beside height, mirrored and angle.
  grid->addWidget(spacing_group, 1, 2, 3, 2);
  grid->addWidget(mirrored_check, 2, 1);
  grid->addWidget(angle_label, 3, 0);
  grid->addWidget(angle_edit, 3, 1);
  grid->addWidget(font_label, 4, 0);
  grid->addWidget(font_combo, 4, 1, 1, 3);
  grid->addWidget(dcode_label, 5, 0);
  grid->addWidget(dcode_edit, 5, 1);
  grid->addWidget(grouped_check, 5, 2, 1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(buttons);

  // The tab chain follows the fields, not the grid.
  QWidget* chain[] = {text_edit,  height_edit, char_spacing_edit, line_spacing_edit, mirrored_check,
                      angle_edit, font_combo,  dcode_edit,        grouped_check};
  // Each step links one neighbouring pair, so a new control needs only its place in the array.
  // Without this, the order would follow the creation of the widgets.
  for (size_t i = 1; i < std::size(chain); ++i) setTabOrder(chain[i - 1], chain[i]);
  text_edit->setFocus();
  text_edit->selectAll();
}

// Collects what the controls show without checking it. The numeric fields stay strings and lose
// their outer blanks; the text and the font name are taken as they are.
TEXT_ENTRY_VALUES CTextEntry::values_from_controls() const {
  TEXT_ENTRY_VALUES v;
  // An untouched text keeps its bytes, whatever its line ends were.
  const QString shown = text_edit->toPlainText();
  // The start text goes through the same conversion before the comparison. A start text "A\nB"
  // with a bare line feed shows the same and is returned as it was, while text_of_edit would have
  // made it "A\r\nB".
  v.text = shown == edit_text_of(start_.text) ? start_.text : text_of_edit(shown);
  v.height = height_edit->text().trimmed().toStdString();
  v.char_spacing = char_spacing_edit->text().trimmed().toStdString();
  v.line_spacing = line_spacing_edit->text().trimmed().toStdString();
  v.mirrored = mirrored_check->isChecked();
  v.angle = angle_edit->text().trimmed().toStdString();
  v.font = font_combo->currentText().toStdString();
  v.dcode = dcode_edit->text().trimmed().toStdString();
  v.grouped = grouped_check->isChecked();
  return v;
}

// Finds the control for the field that validate_text_entry reports, so that the message can point
// at it. Line spacing has a code of its own here because TEXT_FIELD_SPACING already leads to the
// character spacing edit. A field without a case gives null.
QWidget* CTextEntry::control_of(uint32_t field) const {
  switch (field) {
    case TEXT_FIELD_HEIGHT: return height_edit;
    case TEXT_FIELD_SPACING: return char_spacing_edit;
    case TEXT_ENTRY_LINE_SPACING: return line_spacing_edit;
    case TEXT_FIELD_ANGLE: return angle_edit;
    case TEXT_FIELD_DCODE: return dcode_edit;
    default: return nullptr;
  }
}

// The values are read once, before the check, so what is stored is exactly what was checked. A
// refused value returns before anything is stored.
void CTextEntry::accept() {
  const TEXT_ENTRY_VALUES values = values_from_controls();
  const bool valid = update_data(this, true, [&](DATA_EXCHANGE& dx) {
    std::string message;
    uint32_t field = 0;
    // With a record only its editable fields are passed for checking; Add mode checks them all.
    const uint32_t fields = record_ ? record_->editable : TEXT_FIELD_ALL;
    // The message goes through "%s" so that a percent sign in it is not read as a format.
    if (!validate_text_entry(values, message, field, fields))
      ddx_fail_message(dx, control_of(field), "%s", message.c_str());
  });
  if (!valid) return;
  accept_text_entry(values, record_);
  QDialog::accept();
}

// The dialog lives on the stack and exec blocks, so the record is needed only until this returns.
bool run_text_entry(TEXT_CHANGE* record) {
  CTextEntry dialog(record);
  return dialog.exec() == QDialog::Accepted;
}
