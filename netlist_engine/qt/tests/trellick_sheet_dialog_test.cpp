// The sheet's window over its presenter: both pages with their texts, a base filename that cannot
// be used keeps the Extract page in front, OK hands the values back to the presenter.

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <filesystem>

#include "netlist_engine/qt/trellick_sheet_dialog.h"
#include "netlist_engine/trellick.h"
#include "platform/headless/headless_ui.h"

namespace {

// Gives each test a sheet loaded from a known parameter block and a scratch folder of its own. The
// headless UI is shared by the whole process, so it is reset on both sides of a test to keep
// message boxes from being counted twice.
class TrellickSheetDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::headless_ui().reset();
    // The test's name in the path keeps the tests of this fixture out of each other's folders.
    folder_ = std::filesystem::temp_directory_path() /
              ("trellick_sheet_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    TLK_PARAM_BLOCK block;
    block.options = TLK_OPT_ADJACENCY | TLK_OPT_SHIELDED_NO_BLOBS;
    block.export_word = TLK_EXP_FORMAT2 | TLK_EXP_OBROUND_OUTSIDE;
    // The block counts in tenths of a mil: 500 is shown as 50 and 3000 as 300.
    block.min_net_separation = 500;
    block.min_plane_size = 3000;
    sheet_.load(block, UNIT_LIMITS::for_units(0), "", (folder_ / "board").string(), false);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    platform::headless_ui().reset();
  }

  std::filesystem::path folder_;
  TRELLICK_SHEET sheet_;
};

TEST_F(TrellickSheetDialogTest, ShowsBothPagesInOrderWithTheValuesOfTheBlock) {
  TRELLICK_SHEET_DIALOG dialog(sheet_, platform::headless_ui());
  EXPECT_EQ(dialog.windowTitle(), "Trellick Netlist");
  ASSERT_EQ(dialog.pages->count(), 2);
  EXPECT_EQ(dialog.pages->tabText(0), "   Extract   ");
  EXPECT_EQ(dialog.pages->tabText(1), "   Export   ");
  QStringList labels;
  // The search runs through the whole widget tree, so labels of the page that is not in front are
  // found too. Their texts keep the & of the shortcut key.
  for (const QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
  EXPECT_TRUE(labels.contains("Minimum Plane Si&ze (mils)"));
  EXPECT_TRUE(labels.contains("Minimum Net &Separation (mils)"));
  EXPECT_TRUE(labels.contains("(NOTE: plane nets are given numbers under 200)"));
  EXPECT_EQ(dialog.plane_size_edit->text(), "300");
  EXPECT_EQ(dialog.separation_edit->text(), "50");
  EXPECT_TRUE(dialog.combine_radio->isChecked());
  EXPECT_TRUE(dialog.adjacency_check->isChecked());
  // Button ids follow the order in which the radios were added, from 0: id 1 is the choice that
  // ignores blobs.
  EXPECT_EQ(dialog.shield_group->checkedId(), 1);
  EXPECT_TRUE(dialog.format2_check->isChecked());
  EXPECT_EQ(dialog.obround_group->checkedId(), 1);
  // Step and repeat only with outside conversions; the separation group follows the adjacency box.
  EXPECT_FALSE(dialog.step_repeat_check->isEnabled());
  EXPECT_TRUE(dialog.separation_edit->isEnabled());
  dialog.adjacency_check->setChecked(false);
  EXPECT_FALSE(dialog.separation_edit->isEnabled());
  // A real click is needed: the dialog listens to clicked on this radio, which setChecked does not
  // emit.
  dialog.individually_radio->click();
  EXPECT_FALSE(dialog.net_count_check->isEnabled());
}

TEST_F(TrellickSheetDialogTest, AnUnusableBaseFilenameKeepsTheExtractPage) {
  struct CASE {
    const char* name;
    std::string base;
    const char* reason;
  };
  const CASE cases[] = {
      {"empty", "", "Your base output filename is empty"},
      {"folder", folder_.string(),
       "Your base output filename is a directory.\nIt needs to be a name inside the directory"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    // The box count below is per case, so boxes of the case before must go.
    platform::headless_ui().reset();
    TRELLICK_SHEET_DIALOG dialog(sheet_, platform::headless_ui());
    dialog.base_edit->setText(QString::fromStdString(c.base));
    dialog.pages->setCurrentIndex(1);  // leaving the page checks it
    EXPECT_EQ(dialog.pages->currentIndex(), 0);
    dialog.accept();
    // Rejected is also the result of a dialog that has not finished, so this shows that accept()
    // did not close it.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.pages->currentIndex(), 0);
    const auto& boxes = platform::headless_ui().boxes();
    // One box from the attempt to change the page and one from accept(); putting the Extract page
    // back must not raise a third.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes.back().caption, "Invalid Entry");
    EXPECT_EQ(boxes.back().text, std::string(c.reason) + ".\n\nPlease enter a valid base output filename.");
  }
}

TEST_F(TrellickSheetDialogTest, OkHandsTheValuesBack) {
  TRELLICK_SHEET_DIALOG dialog(sheet_, platform::headless_ui());
  // The folder "out" does not exist yet, and the name has an extension: the checks at the end
  // expect the folder made and the extension dropped.
  dialog.base_edit->setText(QString::fromStdString((folder_ / "out" / "nets.txt").string()));
  dialog.plane_size_edit->setText("250");
  dialog.separation_edit->setText("12.5");
  dialog.midpoint_group->button(2)->click();
  dialog.net_count_check->setChecked(true);
  dialog.shield_group->button(2)->click();
  // Leaving the Extract page stores its values, so the edits above are made before this.
  dialog.pages->setCurrentIndex(1);
  EXPECT_EQ(dialog.pages->currentIndex(), 1);
  dialog.format4_check->setChecked(true);
  dialog.test_points_group->button(0)->click();
  dialog.obround_group->button(0)->click();
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(platform::headless_ui().boxes().empty());

  TLK_PARAM_BLOCK block;
  std::string base, effective;
  sheet_.save(block, base, effective);
  // Midpoint choice 2 sets both midpoint bits, and shield choice 2 replaces the no-blobs bit of
  // the fixture. Adjacency was not touched and stays set.
  EXPECT_EQ(block.options, TLK_OPT_MIDPOINTS | TLK_OPT_MIDPOINTS_MASK | TLK_OPT_NET_COUNT_REPORT | TLK_OPT_ADJACENCY |
                               TLK_OPT_SHIELDED_ALL);
  // Format 2 remains from the fixture, while obround choice 0 clears the outside bit and test
  // point choice 0 sets the SPU and SPL bit.
  EXPECT_EQ(block.export_word, TLK_EXP_FORMAT2 | TLK_EXP_FORMAT4 | TLK_EXP_SPU_SPL_POINTS_ONLY);
  EXPECT_EQ(block.min_plane_size, 2500);
  // 12.5 mils in tenths of a mil.
  EXPECT_EQ(block.min_net_separation, 125);
  EXPECT_EQ(base, (folder_ / "out" / "nets").string());
  EXPECT_TRUE(std::filesystem::is_directory(folder_ / "out"));
}

}  // namespace
