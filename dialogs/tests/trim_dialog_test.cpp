// "Trim Selected Traces": start texts from the settings block with their units, refused lengths and
// percentages keep the dialog open on the field and store nothing, accepted values are stored.

#include <QCheckBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "dialogs/tests/dialogs_test_support.h"
#include "dialogs/trim_dialog.h"
#include "edit/trim.h"
#include "model/settings_block.h"

namespace {

// Each test needs the default trim settings at its start, so TearDown resets the block that
// accepted values are written to.
class TrimDialogTest : public DialogsTest {
 protected:
  void SetUp() override {
    make_job();
    // Drops messages left by building the job, so that last_message() can only hold what the
    // dialog raised.
    platform::headless_ui().reset();
  }
  void TearDown() override {
    settings_block.reset_defaults();
    DialogsTest::TearDown();
  }
};

}  // namespace

TEST_F(TrimDialogTest, StartsFromTheStoredValuesWithTheirUnits) {
  CTrimTracesDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), "Trim Selected Traces");
  EXPECT_TRUE(dialog.connect_check->isChecked());
  EXPECT_TRUE(dialog.clip_check->isChecked());
  EXPECT_EQ(dialog.connect_edit->text(), "4 mil");
  EXPECT_EQ(dialog.clip_edit->text(), "2 mil");
  // The percentage is stored as a fraction: 0.05 is shown as 5, without a percent sign.
  EXPECT_EQ(dialog.percentage_edit->text(), "5");
}

TEST_F(TrimDialogTest, RefusedInputKeepsTheDialogOpenAndStoresNothing) {
  const struct {
    int field;  // 0 connect, 1 clip, 2 percentage
    // "5%" is refused because the field takes a bare number, while the two lengths may carry a
    // unit.
    const char* typed;
  } cases[] = {{0, "0"}, {0, "2000 inch"}, {1, "-1"}, {1, "x"}, {2, "101"}, {2, "-0.5"}, {2, "5%"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    CTrimTracesDlg dialog;
    QLineEdit* field = c.field == 0 ? dialog.connect_edit : c.field == 1 ? dialog.clip_edit : dialog.percentage_edit;
    dialog.show();
    field->setText(c.typed);
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.focusWidget(), field);
    EXPECT_FALSE(last_message().empty());
    // Read back after each refusal: the valid fields beside the refused one must not have been
    // stored either.
    const TRIM_SETTINGS s = trim_settings();
    EXPECT_EQ(s.connect_value, 4.0);
    EXPECT_EQ(s.clip_value, 2.0);
    EXPECT_EQ(s.fraction, 0.05);
  }
}

TEST_F(TrimDialogTest, AcceptedValuesAreStored) {
  CTrimTracesDlg dialog;
  dialog.connect_edit->setText("0.5 mm");
  dialog.clip_check->setChecked(false);
  dialog.clip_edit->setText("3");
  dialog.percentage_edit->setText("12.5");
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted) << last_message();
  const TRIM_SETTINGS s = trim_settings();
  EXPECT_TRUE(s.connect);
  EXPECT_FALSE(s.clip);
  // The clip switch is off, yet its length of 3 is stored all the same.
  EXPECT_EQ(s.connect_value, 0.5);
  // Number and unit are kept apart: "0.5 mm" is stored as 0.5 with a unit code, not converted.
  EXPECT_EQ(s.connect_unit, 3);
  EXPECT_EQ(s.clip_value, 3.0);
  // 12.5 / 100 is exact in binary, as are 0.5 and 3, so plain equality is enough here.
  EXPECT_EQ(s.fraction, 0.125);
}
