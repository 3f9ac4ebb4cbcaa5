// Routing > Set Lead-In in the main window: the mode is chosen from the Routing menu and a click of
// the mouse beside a closed routing path moves the path's entry there; Edit > Undo gives the job
// back; a click on an open path is refused with error 96; the mode stays for the next path.

#include <QAction>
#include <QMenu>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "app/document/document.h"
#include "app/frame_document.h"
#include "app/main_frame.h"
#include "app/tests/window_job_test.h"
#include "edit/tests/edit_test_support.h"
#include "model/commit.h"
#include "model/element_db.h"
#include "model/nc_tools.h"
#include "model/poly_ops.h"
#include "model/routing_path.h"
#include "platform/headless/headless_ui.h"
#include "platform/settings_store.h"
#include "utility/command_ids.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "view/pick_modes.h"
#include "view/qt/main_view.h"
#include "view/transform.h"

namespace {

constexpr uint32_t TOOL = 3;
// An inch job: a 1 inch square path cut with a 50 mil tool, and an open path above it.
constexpr lRECT SQUARE{1000000, 1000000, 2000000, 2000000};
constexpr lPOINT OPEN_START{1000000, 2600000}, OPEN_END{2000000, 2600000};

class SetLeadInWindow : public WindowJobTest {
 protected:
  static void add_path(std::vector<lPOINT> points, bool open) {
    find_or_create_bucket({0, 1, 1}, EL_PATH, TOOL);
    add_path_record(new pkPOLY_D(make_poly(points, open), TOOL));
  }
  // The square goes in first and so stands behind the open path in their bucket: undo must put it
  // back there.
  void add_board() {
    nc_tool_table.set(NC_TOOL{TOOL, 50000, TOOL_ROUT});
    add_path({{SQUARE.xmin, SQUARE.ymin},
              {SQUARE.xmax, SQUARE.ymin},
              {SQUARE.xmax, SQUARE.ymax},
              {SQUARE.xmin, SQUARE.ymax}},
             false);
    add_path({OPEN_START, OPEN_END}, true);
    update_highest_layers(0x3);
    ASSERT_TRUE(frame->route().run(ID_VIEW_ZOOM_SHOW_ALL));
    settle();
  }
  static const pkPOLY_D* square() {
    for (EL_BUCKET* b = element_dbs[0].layers[1].first->first; b; b = b->next)
      for (EL_REC* r = b->type == EL_PATH ? b->first : nullptr; r; r = r->next)
        if (!static_cast<const pkPOLY_D*>(r)->is_open()) return static_cast<const pkPOLY_D*>(r);
    return nullptr;
  }
  QAction* routing_row(int id) {
    QMenu* menu = frame->menu("&Routing");
    if (!menu) return nullptr;
    frame->update_menu(menu);
    for (QAction* action : menu->actions())
      if (!action->menu() && action->data().toInt() == id) return action;
    return nullptr;
  }
  // A click of the mouse at the board point; the board point the view took it for.
  lPOINT click_at(const lPOINT& world) {
    lPOINT screen;
    world_to_screen(screen, world.x, world.y);
    QTest::mouseMove(view, QPoint(screen.x, screen.y));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(screen.x, screen.y));
    settle();
    lPOINT taken;
    return view_window.screen_to_world(taken, screen.x, screen.y);
  }

  TEST_FOLDER folder;
};

}  // namespace

TEST_F(SetLeadInWindow, ClickMovesTheEntryUndoGivesTheJobBackOpenPathIsRefused) {
  add_board();
  const std::string before = job_file_bytes(folder);
  ASSERT_NE(square(), nullptr);
  ASSERT_EQ(square()->entry, (lPOINT{SQUARE.xmin, SQUARE.ymin}));

  QAction* row = routing_row(ID_ROUTING_SET_LEAD_IN);
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(row->isEnabled());
  row->trigger();
  settle();
  ASSERT_EQ(pick_mode.id, static_cast<uint32_t>(ID_ROUTING_SET_LEAD_IN));

  // Just outside the square's right edge, a third of the way up.
  const lPOINT taken = click_at({SQUARE.xmax + 20000, SQUARE.ymin + 330000});
  EXPECT_EQ(status_line_text, "One path changed");
  ASSERT_NE(square(), nullptr);
  const lPOINT entry = square()->entry;
  EXPECT_EQ(entry, (lPOINT{SQUARE.xmax, taken.y})) << "the point of the edge nearest the click";
  EXPECT_EQ(path_cut_start(*square()), entry) << "the cut begins there";
  EXPECT_EQ((lPOINT{view_window.crosshair_x, view_window.crosshair_y}), entry) << "the crosshair shows the entry";
  EXPECT_EQ(pick_mode.id, static_cast<uint32_t>(ID_ROUTING_SET_LEAD_IN)) << "the mode stays for the next path";
  if (const char* shot = std::getenv("LEAD_IN_SHOT")) view->frame_image().save(shot);

  ASSERT_TRUE(frame->route().run(ID_EDIT_UNDO));
  settle();
  EXPECT_TRUE(job_file_bytes(folder) == before) << "one Undo gives the job back";
  EXPECT_EQ(square()->entry, (lPOINT{SQUARE.xmin, SQUARE.ymin}));

  platform::headless_ui().reset();
  last_error_number = 0;
  click_at({(OPEN_START.x + OPEN_END.x) / 2, OPEN_START.y + 10000});
  ASSERT_FALSE(platform::headless_ui().boxes().empty());
  EXPECT_EQ(platform::headless_ui().boxes().back().text,
            "Error 96:\nThis path is open.\nLead-in/out is for closed paths only");
  EXPECT_TRUE(job_file_bytes(folder) == before) << "the open path is left alone";
  EXPECT_EQ(pick_mode.id, static_cast<uint32_t>(ID_ROUTING_SET_LEAD_IN));
  platform::headless_ui().reset();
}
