// Export options confirmed on the Gerber export sheet live in the settings block: they survive a
// restart through the settings file, the sheet shows them again and camtool export writes with them.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <sstream>

#include "app/settings/settings_file.h"
#include "app/settings/tests/settings_fixture.h"
#include "dialogs/export_dialogs.h"
#include "formats/export_driver.h"
#include "model/settings_block.h"
#include "tools/camtool.h"
#include "utility/testing/test_files.h"

namespace {

// Checks that export options set in the Gerber export sheet reach three places after a simulated
// restart: the settings, a freshly built sheet and the output of camtool. Sheet, settings file and
// camtool run in one process and share export_settings, so a restart is played by saving,
// resetting the process states and loading again. The defaults are checked between reset and load,
// so later values can only come from the file.
constexpr const char* PROGRAM = "lumoradlx";

const char* const gerber_input =
    "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.010*%\nD10*\nX0Y0D02*\nX10000Y0D01*\n"
    "G75*G03X10000Y10000I0J5000D01*\nX5000Y5000D03*\nM02*\n";

// Matches the whole label including its & mnemonic mark, since Qt's text() keeps it; null when no
// box has the text.
QCheckBox* check_box(QWidget* parent, const char* text) {
  for (QCheckBox* box : parent->findChildren<QCheckBox*>())
    if (box->text() == QString::fromUtf8(text)) return box;
  return nullptr;
}

// Finds the edit through the label's buddy, so the sheet's layout doesn't matter; null if the
// label is absent or its buddy is no line edit.
QLineEdit* edit_after(QWidget* parent, const char* label_text) {
  for (QLabel* label : parent->findChildren<QLabel*>())
    if (label->text() == QString::fromUtf8(label_text)) return qobject_cast<QLineEdit*>(label->buddy());
  return nullptr;
}

// Passes no option for digits or G74/G75, so differences between two calls come from the shared
// settings.
std::string camtool_basic_export() {
  TEST_FOLDER folder;
  const std::string source = folder / "in.gbr", target = folder / "out.gbr";
  write_test_file(source, gerber_input);
  std::ostringstream out, err;
  EXPECT_EQ(camtool::run({"export", "--layers", "1", "--format", "basic", "--out", target, source}, out, err), 0)
      << err.str();
  return read_test_file(target);
}

class ExportOptionsRestart : public SettingsFixture {};

}  // namespace

TEST_F(ExportOptionsRestart, ConfirmedSheetValuesComeBackAfterARestart) {
  ASSERT_FALSE(settings_file(SETTINGS_FILE_LOAD, PROGRAM)) << "a fresh start keeps the defaults";
  const std::string as_before = camtool_basic_export();
  for (const int command : {ID_EXPORT_BASIC, ID_EXPORT_EXTENDED}) {
    auto sheet = make_gerber_export_sheet(command, {0, 0}, nullptr);
    sheet->show();
    if (command == ID_EXPORT_BASIC) {
      check_box(sheet.get(), "&2-digit D and G fields")->click();
      check_box(sheet.get(), "Omit G&74/G75")->click();
    } else {
      check_box(sheet.get(), "Output Dark/Clear &knockout polarity")->click();
      QLineEdit* knockout = edit_after(sheet.get(), "Knockout dimension:");
      ASSERT_NE(knockout, nullptr);
      knockout->setText("1 mm");
    }
    sheet->accept();
    // A refused value would leave the dialog's result at Rejected.
    ASSERT_EQ(sheet->result(), QDialog::Accepted);
  }
  ASSERT_TRUE(settings_file(SETTINGS_FILE_SAVE, PROGRAM));

  reset_process_states();
  EXPECT_EQ(export_settings.export_options(), 0);
  EXPECT_EQ(camtool_basic_export(), as_before) << "the defaults once more";
  ASSERT_TRUE(settings_file(SETTINGS_FILE_LOAD, PROGRAM));
  EXPECT_EQ(export_settings.export_options(), EXPORT_TWO_DIGITS | EXPORT_OMIT_G74_G75);
  EXPECT_EQ(export_settings.rs274x_options(0), 0x51 | RS274X_KNOCKOUT);
  // 1 mm is 0.03937 inch, held as 39370 millionths of an inch.
  EXPECT_EQ(export_settings.knockout_dimension(), 39370);

  auto sheet = make_gerber_export_sheet(ID_EXPORT_BASIC, {0, 0}, nullptr);
  EXPECT_TRUE(check_box(sheet.get(), "&2-digit D and G fields")->isChecked());
  EXPECT_TRUE(check_box(sheet.get(), "Omit G&74/G75")->isChecked());
  sheet = make_gerber_export_sheet(ID_EXPORT_EXTENDED, {0, 0}, nullptr);
  EXPECT_TRUE(check_box(sheet.get(), "Output Dark/Clear &knockout polarity")->isChecked());
  EXPECT_EQ(edit_after(sheet.get(), "Knockout dimension:")->text(), "0.03937");

  // The input has four decimals and the output five, so X10000, one inch, becomes X100000. G75 is
  // gone, and G and D codes below ten keep their leading zero.
  EXPECT_EQ(camtool_basic_export(),
            "D10*G01X100000Y0D01*D10*G03X100000Y100000I0J50000D01*D10*G01X50000Y50000D03*X0Y0D02*M02*");
}
