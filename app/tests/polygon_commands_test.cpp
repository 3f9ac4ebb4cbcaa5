// The Polygons menu of the main frame: every row is handled and follows the selection, the commands
// that ask first run nothing on Cancel and the operation with the answer on OK, each run is one
// undo step, and Arc Chamfer Mode flips.

#include "app/polygon_commands.h"

#include <QApplication>
#include <QInputDialog>
#include <QTimer>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "app/main_frame.h"
#include "app/tests/app_test_support.h"
#include "dialogs/f_to_polygons_dialog.h"
#include "edit/contours_to_polygons.h"
#include "edit/polygon_commands.h"
#include "edit/tests/edit_test_support.h"
#include "edit/trace_edit.h"
#include "formats/reader_sink.h"
#include "model/dcode_table.h"
#include "model/poly_ops.h"
#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "model/undo.h"
#include "utility/command_ids.h"
#include "utility/messages.h"

namespace {

constexpr int POLYGON_IDS[] = {ID_EDIT_POLY_F_TO_POLYGONS,  ID_EDIT_POLY_POLYGONS_TO_F,  ID_EDIT_POLY_WELL_FORMED,
                               ID_EDIT_POLY_CHORDS_TO_ARCS, ID_EDIT_POLY_ARCS_TO_CHORDS, ID_EDIT_POLY_STRIPS,
                               ID_EDIT_POLY_SEPARATE_HOLES, ID_EDIT_POLY_GROUP_HOLES};

class PolygonCommandsTest : public FrameTest {
 protected:
  void TearDown() override {
    frame.reset();
    arc_chamfer_mode = false;
    settings_block.reset_defaults();
    FrameTest::TearDown();
  }

  bool enabled(int id) const { return frame->route().update(id).enabled; }
};

// A selected square of 10000 with a square hole.
void add_selected_polygon_with_hole() {
  lPOLYGROUP* g = box_group(0, 0, 10000, 10000);
  g->add_hole(make_poly({{2000, 2000}, {2000, 4000}, {4000, 4000}, {4000, 2000}}));
  find_or_create_bucket({1, 1, 1}, EL_POLYGON, NO_APERTURE);
  add_polygon_record(g);
  element_dbs[1].highest = 1;
}

// The job's elements as the dump lists them (D codes a command created stay after its Undo).
std::string element_lines() {
  std::istringstream dump(dump_job_for_test());
  std::string line, elements;
  while (std::getline(dump, line))
    if (line.rfind("EL ", 0) == 0) elements += line + "\n";
  return elements;
}

// The next visible dialog of that class gets the answer once the command's modal loop runs.
template <class DIALOG>
void answer_next(std::function<void(DIALOG&)> answer) {
  QTimer::singleShot(0, [answer] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<DIALOG*>(w); dialog && dialog->isVisible()) return answer(*dialog);
  });
}

}  // namespace

TEST_F(PolygonCommandsTest, RowsFollowTheSelectionAndRunOneUndoStep) {
  EXPECT_EQ(sink_hooks::store_layer_contours, &store_layer_contours) << "the readers rebuild outline strokes";
  for (const int id : POLYGON_IDS) EXPECT_FALSE(enabled(id)) << id << ": nothing selected";
  add_selected_polygon_with_hole();
  for (const int id : POLYGON_IDS) EXPECT_TRUE(enabled(id)) << id;

  TEST_FOLDER folder;
  const std::string before = job_file_bytes(folder);
  struct CASE {
    int id;
    const char* status;
  };
  const CASE cases[] = {
      {ID_EDIT_POLY_WELL_FORMED, "Selected polygon was already well-formed"},
      {ID_EDIT_POLY_SEPARATE_HOLES, "One polygon separated into 2"},
      {ID_EDIT_POLY_STRIPS, "split into"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.id);
    status_line_text.clear();
    frame->route().run(c.id);
    EXPECT_NE(status_line_text.find(c.status), std::string::npos) << status_line_text;
    if (undo_available()) undo_last();
    EXPECT_TRUE(job_file_bytes(folder) == before);
  }
}

TEST_F(PolygonCommandsTest, QuestionsFirstCancelRunsNothing) {
  add_selected_polygon_with_hole();
  TEST_FOLDER folder;
  const std::string before = job_file_bytes(folder);
  const std::string elements = element_lines();

  answer_next<CFToPolygonsDlg>([](CFToPolygonsDlg& d) { d.reject(); });
  frame->route().run(ID_EDIT_POLY_F_TO_POLYGONS);
  answer_next<QInputDialog>([](QInputDialog& d) { d.reject(); });
  frame->route().run(ID_EDIT_POLY_CHORDS_TO_ARCS);
  EXPECT_FALSE(undo_available());
  EXPECT_TRUE(job_file_bytes(folder) == before);

  // OK runs the operation with the answer, and the answer is kept for next time.
  answer_next<QInputDialog>([](QInputDialog& d) {
    d.setIntValue(321);
    d.accept();
  });
  frame->route().run(ID_EDIT_POLY_POLYGONS_TO_F);
  EXPECT_EQ(settings_block.word(SB_PAD_DCODE), 321) << "the setting a job file carries";
  EXPECT_NE(status_line_text.find("converted into"), std::string::npos) << status_line_text;
  EXPECT_TRUE(dcode_index(321) != NO_APERTURE) << "the F traces carry the chosen D code";
  undo_last();
  EXPECT_EQ(element_lines(), elements);
}

TEST_F(PolygonCommandsTest, ArcChamferModeFlips) {
  EXPECT_FALSE(frame->route().update(ID_INSERT_ARC_CHAMFER_MODE).checked);
  frame->route().run(ID_INSERT_ARC_CHAMFER_MODE);
  EXPECT_TRUE(arc_chamfer_mode);
  EXPECT_TRUE(frame->route().update(ID_INSERT_ARC_CHAMFER_MODE).checked);
  frame->route().run(ID_INSERT_ARC_CHAMFER_MODE);
  EXPECT_FALSE(arc_chamfer_mode);
}
