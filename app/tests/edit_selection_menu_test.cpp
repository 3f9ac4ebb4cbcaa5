// Rows of the Edit menu in the main frame: Center To Frame centres the selection on the job frame the
// user set, Paint And Scratch > Optimize sits under Edit Selection beside its row under Edit > Paint
// And Scratch, and Copy shows the copied shape until Esc.

#include <QAction>
#include <QMenu>
#include <QTest>

#include <tuple>
#include <utility>

#include "app/clipboard_transfer.h"
#include "app/main_frame.h"
#include "app/main_view.h"
#include "app/tests/app_test_support.h"
#include "edit/edit_tool.h"
#include "edit/tests/edit_test_support.h"
#include "model/job_file.h"
#include "model/tests/model_test_support.h"
#include "utility/command_ids.h"
#include "utility/messages.h"
#include "utility/window_helpers.h"
#include "view/overlays.h"

namespace {

class EditSelectionMenu : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    frame->OnCreate();
    frame->show();
  }
  void TearDown() override {
    job_display.frame = JOB_DISPLAY_STATE{}.frame;
    last_command = 0;  // the menu rows triggered are the ones Repeat would run again
    FrameTest::TearDown();
  }
  // The row of the command in the menu of that path, brought up to date as on opening the menu.
  QAction* row(const char* path, int id) {
    QMenu* menu = frame->menu(path);
    if (!menu) return nullptr;
    frame->update_menu(menu);
    for (QAction* action : menu->actions())
      if (action->data().toInt() == id) return action;
    return nullptr;
  }
};

}  // namespace

TEST_F(EditSelectionMenu, CenterToFrameCentresTheSelectionOnTheJobFrame) {
  const uint32_t d10 = round_aperture(10, 100);
  add_pad(1, 1, 1, d10, 100, 100);
  add_pad(1, 1, 1, d10, 300, 500);  // the selection's box centre is (200, 300)
  update_highest_layers(0x3);
  ASSERT_TRUE(set_job_frame({1000000, 2000000, 3000000, 2600000}));
  QAction* centre = row("&Edit>Edit Selection", ID_EDIT_SELECTION_CENTER);
  ASSERT_NE(centre, nullptr);
  ASSERT_TRUE(centre->isEnabled());
  centre->trigger();
  lRECT box = lRECT::empty();
  element_dbs[1].bbox(box, true, true, true, nullptr);
  EXPECT_EQ(box, (lRECT{1999850, 2299750, 2000150, 2300250})) << status_line_text;
  EXPECT_EQ(status_line_text, "2 elements moved");
}

// Both rows are greyed until the selection holds a polarity switch.
TEST_F(EditSelectionMenu, PaintAndScratchOptimizeSitsUnderEditSelectionToo) {
  const uint32_t d10 = round_aperture(10, 100);
  add_pad(0, 1, 1, d10, 0, 0);
  add_pad(0, 1, 2, d10, 5000, 0);  // a switch, but nothing selected
  add_pad(1, 2, 1, d10, 0, 0);     // selected, one level only
  update_highest_layers(0x3);
  const auto rows = [&] {
    return std::pair{row("&Edit>Paint And Scratch", ID_PAINT_OPTIMIZE_SELECTION),
                     row("&Edit>Edit Selection>Paint And Scratch", ID_PAINT_OPTIMIZE_SELECTION)};
  };
  auto [under_edit, under_selection] = rows();
  ASSERT_NE(under_edit, nullptr);
  ASSERT_NE(under_selection, nullptr);
  EXPECT_EQ(under_edit->text(), "Optimize Selection");
  EXPECT_EQ(under_selection->text(), "Optimize");
  EXPECT_FALSE(under_edit->isEnabled());
  EXPECT_FALSE(under_selection->isEnabled());
  add_pad(1, 2, 2, d10, 9000, 9000);  // a selected clear pad that scratches nothing
  update_highest_layers(0x3);
  std::tie(under_edit, under_selection) = rows();
  EXPECT_TRUE(under_edit->isEnabled());
  ASSERT_TRUE(under_selection->isEnabled());
  under_selection->trigger();
  EXPECT_EQ(status_line_text, "1 polarity switch(es) eliminated");
  std::tie(under_edit, under_selection) = rows();
  EXPECT_FALSE(under_selection->isEnabled()) << "at its optimum";
}

// The document's Copy shows the copied shape at the cursor until Esc in the view drops it with the
// copy.
TEST_F(EditSelectionMenu, CopyShowsItsShapeUntilEscapeDropsBoth) {
  register_clipboard_format();
  CK4170View* view = frame->view();
  ASSERT_NE(view, nullptr);
  view->setFocus();
  add_pad(1, 1, 1, round_aperture(10, 1000), 1000, 2000);
  update_highest_layers(0x3);
  ASSERT_TRUE(copy_selection_at_reference(false));
  EXPECT_TRUE(clipboard_has_elements());
  EXPECT_TRUE(edit_tool.overlay_flags & OVERLAY_REFERENCE_SHAPE);
  EXPECT_TRUE(edit_tool.shown) << "drawn at the cursor";
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_FALSE(edit_tool.overlay_flags & OVERLAY_REFERENCE_SHAPE);
  EXPECT_FALSE(clipboard_has_elements());
  unregister_clipboard_format();
  edit_tool.reset();
}
