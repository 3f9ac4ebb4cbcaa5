// Edit > Edit Selection > Special > Convert Selection To Paths and Convert Routing Paths To Traces
// from the main window's menu: greyed without a selection, and with one they convert the selection
// there and back, each one undo step.

#include <QAction>
#include <QMenu>

#include <sstream>
#include <string>

#include "app/main_frame.h"
#include "app/tests/app_test_support.h"
#include "edit/tests/edit_test_support.h"
#include "model/dump.h"
#include "model/tests/model_test_support.h"
#include "model/undo.h"
#include "utility/command_ids.h"
#include "utility/messages.h"
#include "utility/window_helpers.h"

namespace {

class RoutingPathMenu : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    install_edit_engine();
  }
  void TearDown() override {
    last_command = 0;
    hooks::reset_all();
    model_hooks::reset_all();
    FrameTest::TearDown();
  }

  // The menu row of the command as the user finds it, brought up to date as opening the menu does.
  QAction* special_row(int id) {
    QMenu* special = frame->menu("&Edit>Edit Selection>Special");
    if (!special) return nullptr;
    frame->update_menu(special);
    for (QAction* action : special->actions())
      if (action->data().toInt() == id) return action;
    return nullptr;
  }
};

// The element lines of the canonical listing (apertures and tools an edit made may stay).
std::string element_lines() {
  std::string out, line;
  std::istringstream in(dump_job());
  while (std::getline(in, line))
    if (line.rfind("EL ", 0) == 0) out += line + "\n";
  return out;
}

int selected_of(uint8_t type) {
  int n = 0;
  for (SUBLAYER* s = element_dbs[1].layers[1].first; s; s = s->next)
    for (EL_BUCKET* b = s->first; b; b = b->next) n += b->type == type ? records_in(b) : 0;
  return n;
}

}  // namespace

TEST_F(RoutingPathMenu, RowsAreEnabledWithASelectionAndConvertThereAndBack) {
  for (const int id : {ID_EDIT_SELECTION_TO_PATHS, ID_EDIT_PATHS_TO_TRACES}) {
    QAction* row = special_row(id);
    ASSERT_NE(row, nullptr) << id;
    EXPECT_FALSE(row->isEnabled()) << "nothing selected";
  }
  // A closed square of four traces.
  const uint32_t d10 = round_aperture(10, 1000);
  add_trace(1, 1, 1, d10, 0, 0, 40000, 0);
  add_trace(1, 1, 1, d10, 40000, 0, 40000, 40000);
  add_trace(1, 1, 1, d10, 40000, 40000, 0, 40000);
  add_trace(1, 1, 1, d10, 0, 40000, 0, 0);
  update_highest_layers(0xF);
  const std::string traces = element_lines();

  QAction* to_paths = special_row(ID_EDIT_SELECTION_TO_PATHS);
  ASSERT_TRUE(to_paths->isEnabled());
  to_paths->trigger();
  EXPECT_EQ(status_line_text, "4 elements converted to one path");
  EXPECT_EQ(selected_of(EL_TRACE), 0);
  EXPECT_EQ(selected_of(EL_PATH), 1);

  QAction* to_traces = special_row(ID_EDIT_PATHS_TO_TRACES);
  ASSERT_TRUE(to_traces->isEnabled());
  to_traces->trigger();
  EXPECT_EQ(status_line_text, "One path converted to 4 traces");
  EXPECT_EQ(selected_of(EL_PATH), 0);
  EXPECT_EQ(selected_of(EL_TRACE), 4);

  undo_last();
  EXPECT_EQ(selected_of(EL_PATH), 1);
  undo_last();
  EXPECT_EQ(element_lines(), traces) << "two undo steps give the traces back";
}
