// Edit > Undo in the main window after the selection was moved: a pad moved with Shift+M and two
// clicks onto an identical pad and undone leaves that pad alone (Delete then takes one element, the
// one selected), and Center To Frame after a move and its undo puts the selection where it puts it
// in the job never edited.

#include <QAction>
#include <QMenu>
#include <QTest>

#include <memory>
#include <string>

#include "app/app_state.h"
#include "app/document/document.h"
#include "app/frame_document.h"
#include "app/main_frame.h"
#include "app/tests/window_job_test.h"
#include "edit/tests/edit_test_support.h"
#include "model/commit.h"
#include "model/dump.h"
#include "model/element_db.h"
#include "model/nets.h"
#include "model/settings_block.h"
#include "platform/headless/headless_ui.h"
#include "platform/settings_store.h"
#include "utility/command_ids.h"
#include "utility/layer_set.h"
#include "utility/process_state.h"
#include "view/pick_modes.h"
#include "view/qt/main_view.h"
#include "view/transform.h"

namespace {

// An inch job: three D10 pads, the one at A and its twin at B a net apart.
constexpr lPOINT A{1000000, 1000000}, B{1500000, 1000000}, C{1000000, 1400000};
constexpr uint32_t PICK_MOVE_SELECTION = 32831;
constexpr int32_t AUTO_SNAP_ACTIVE = 0x80, CONFIRM_DELETE = 0x01;

class UndoWindow : public WindowJobTest {
 protected:
  void SetUp() override {
    WindowJobTest::SetUp();
    if (HasFatalFailure()) return;
    // The clicks land on the pads' centres, as a user lets them with Auto Snap; Delete asks nothing.
    settings_block.word(SB_GENERAL_FLAGS) |= AUTO_SNAP_ACTIVE;
    settings_block.word(SB_AUTO_SNAP) = 20000;
    settings_block.word(SB_CONFIRMATIONS) &= ~CONFIRM_DELETE;
  }

  void add_board() {
    const uint32_t d10 = round_aperture(10, 20000);
    for (const lPOINT& p : {A, B, C}) {
      add_pad(0, 1, 1, d10, p.x, p.y);
      static_cast<PAD_REC*>(current_element.record)->net = net_word_of(p.x == B.x ? 7 : 3);
    }
    update_highest_layers(0x3);
    ASSERT_TRUE(frame->route().run(ID_VIEW_ZOOM_SHOW_ALL));
    settle();
  }
  QPoint screen_of(const lPOINT& world) {
    lPOINT screen;
    world_to_screen(screen, world.x, world.y);
    return {screen.x, screen.y};
  }
  void click_at(const lPOINT& world) {
    const QPoint at = screen_of(world);
    QTest::mouseMove(view, at);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    settle();
  }
  // The selection tool (S) and a click on the element at the point; the crosshair goes onto it.
  void select_at(const lPOINT& p) {
    QTest::keyClick(view, Qt::Key_S);
    settle();
    ASSERT_EQ(pick_mode.id, 32814u);
    click_at(p);
    QTest::keyClick(view, Qt::Key_Escape);
    settle();
  }
  // Shift+M, a click on the pad, a click where it goes.
  void move_by_clicks(const lPOINT& from, const lPOINT& to) {
    QTest::keyClick(view, Qt::Key_M, Qt::ShiftModifier);
    settle();
    ASSERT_EQ(pick_mode.id, PICK_MOVE_SELECTION);
    click_at(from);
    click_at(to);
    QTest::keyClick(view, Qt::Key_Escape);
    settle();
  }
  void undo_by_keys() {
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    settle();
  }
  void centre_to_frame() {
    QMenu* menu = frame->menu("&Edit>Edit Selection");
    ASSERT_NE(menu, nullptr);
    frame->update_menu(menu);
    QAction* row = nullptr;
    for (QAction* action : menu->actions())
      if (action->data().toInt() == ID_EDIT_SELECTION_CENTER) row = action;
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->isEnabled());
    row->trigger();
    settle();
  }
};

}  // namespace

TEST_F(UndoWindow, MoveOntoAnIdenticalPadUndoneThenDeleteTakesTheSelectedPadOnly) {
  add_board();
  select_at(A);
  ASSERT_EQ(element_dbs[1].count_layer_set(LAYER_SET(true), UINT32_MAX), 1u) << status_line_text;
  const std::string before = dump_job();

  move_by_clicks(A, B);
  ASSERT_EQ(status_line_text, "One element moved");
  ASSERT_NE(dump_job().find("EL db=1 layer=1 level=1 PAD D10 1500000 1000000 net=192"), std::string::npos)
      << "the pad lies on its twin" << dump_job();
  undo_by_keys();
  EXPECT_EQ(dump_job(), before) << "the moved pad went back, its twin stayed";
  if (const char* shot = std::getenv("UNDO_WINDOW_SHOT")) view->frame_image().save(shot);

  QTest::keyClick(view, Qt::Key_Delete);
  settle();
  EXPECT_EQ(status_line_text, "One element deleted");
  const std::string after = dump_job();
  EXPECT_EQ(after.find("PAD D10 1000000 1000000"), std::string::npos) << after;
  EXPECT_NE(after.find("EL db=0 layer=1 level=1 PAD D10 1500000 1000000 net=448"), std::string::npos) << after;
  EXPECT_NE(after.find("EL db=0 layer=1 level=1 PAD D10 1000000 1400000 net=192"), std::string::npos) << after;
}

TEST_F(UndoWindow, CenterToFrameAfterAMoveAndItsUndoLandsWhereItDoesInTheJobNeverEdited) {
  add_board();
  select_at(A);
  ASSERT_EQ(element_dbs[1].count_layer_set(LAYER_SET(true), UINT32_MAX), 1u) << status_line_text;
  job_display.frame = {5000000, 6000000, 7000000, 8000000};
  centre_to_frame();
  const std::string never_edited = dump_job();
  ASSERT_NE(never_edited.find("EL db=1 layer=1 level=1 PAD D10 6000000 7000000"), std::string::npos) << never_edited;
  undo_by_keys();

  // Moved by clicks off every pad (no snap) and undone, then Center To Frame; and again after a
  // Center To Frame undone.
  move_by_clicks({A.x + 100000, A.y + 50000}, {A.x + 300000, A.y + 150000});
  ASSERT_EQ(status_line_text, "One element moved");
  undo_by_keys();
  centre_to_frame();
  EXPECT_EQ(dump_job(), never_edited);
  undo_by_keys();
  centre_to_frame();
  EXPECT_EQ(dump_job(), never_edited);
}
