// Going to typed coordinates and round the job frame, the frame's dialogs and the frame-sized
// inserts, through the main frame's commands with their dialogs answered.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>
#include <memory>

#include "app/goto_commands.h"
#include "app/insert_commands.h"
#include "app/main_frame.h"
#include "app/tests/app_test_support.h"
#include "dialogs/dcode_choice.h"
#include "dialogs/frame_dialogs.h"
#include "dialogs/move_to_dialog.h"
#include "edit/edit_tool.h"
#include "edit/rotate_mirror.h"
#include "model/dcode_table.h"
#include "model/job_file.h"
#include "model/model_hooks.h"
#include "model/selection_filter.h"
#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "model/undo.h"
#include "utility/command_ids.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/text_units.h"
#include "view/overlays.h"
#include "view/transform.h"

namespace {

// Sets a frame of 20000 by 10000 from the origin, so that the corners and the middle at 10000,5000
// are known in every test. The commands work on global state, which TearDown puts back.
class GotoCommandsTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    use_unit_view();
    job_display.frame = {0, 0, 20000, 10000};
  }
  void TearDown() override {
    // The frame is destroyed before the globals its commands work on are reset, and the base class
    // comes last.
    frame.reset();
    edit_tool.reset();
    reset_position_methods();
    settings_block.reset_defaults();
    reset_view_transform();
    job_display = {};
    insert_scratch = 0;
    selection_filter.restore_defaults();
    insertion_targets = INSERTION_TARGETS{};
    model_hooks::reset_all();
    FrameTest::TearDown();
  }

  // A failed assertion leaves only this helper; the test that called it goes on and reports its
  // own checks too.
  void run(int id) { ASSERT_TRUE(frame->route().run(id)) << id; }
  lPOINT crosshair() const { return {view_window.crosshair_x, view_window.crosshair_y}; }
  void put_crosshair(int32_t x, int32_t y) { view_window.go_to(x, y, false); }
};

// The next visible dialog of that class gets the answer once the command's modal loop runs.
template <class DIALOG>
void answer_next(std::function<void(DIALOG&)> answer) {
  // Queue the answer before running the command, which returns only when its dialog closes. The
  // function is copied into the timer's lambda, so a temporary passed by the caller is fine, but
  // whatever that function captures by reference must live until the command is done.
  QTimer::singleShot(0, [answer] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<DIALOG*>(w); dialog && dialog->isVisible()) return answer(*dialog);
  });
}

// Also serves the polar dialog, where the two fields hold radius and angle. A negative method
// keeps the one the dialog shows. accept can be refused, so the dialog may still be open
// afterwards.
void type_into(CMoveToDlg& dialog, const char* first, const char* second, int method) {
  dialog.x_edit->setText(first);
  dialog.y_edit->setText(second);
  if (method >= 0) dialog.method_radios[static_cast<size_t>(method)]->setChecked(true);
  dialog.accept();
}

TEST_F(GotoCommandsTest, IncrementalMovesFromTheCrosshairWhateverTheRelativeOrigin) {
  edit_tool.relative_origin_set = 1;  // relative display: Incremental is the method shown first
  // An origin away from the crosshair: a move measured from it by mistake would miss the expected
  // point.
  edit_tool.relative_origin = {-7000, 3000};
  put_crosshair(4000, 5000);
  answer_next<CMoveToDlg>([](CMoveToDlg& d) {
    EXPECT_EQ(d.x_edit->text(), "0") << "incremental starts from nothing";
    EXPECT_TRUE(d.method_radios[POSITION_INCREMENTAL]->isChecked());
    type_into(d, "10 mm", "0", -1);
  });
  run(ID_GO_COORDINATES);
  EXPECT_EQ(crosshair(), (lPOINT{4000 + parse_length("10 mm"), 5000}));
}

// With radius 0 the angle has no effect, so the crosshair lands on the point each method measures
// from: zero, the relative origin or the crosshair itself.
TEST_F(GotoCommandsTest, PolarRadiusZeroGivesTheStartOfEachMethod) {
  edit_tool.relative_origin = {-7000, 3000};
  const struct {
    int method;
    lPOINT expected;
  } cases[] = {{POSITION_ABSOLUTE, {0, 0}}, {POSITION_RELATIVE, {-7000, 3000}}, {POSITION_INCREMENTAL, {4000, 5000}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    // Needed in every pass, because the pass before has moved the crosshair and the incremental
    // method starts from it.
    put_crosshair(4000, 5000);
    answer_next<CMoveToPolarDlg>([&](CMoveToPolarDlg& d) { type_into(d, "0", "45", c.method); });
    run(ID_GO_POLAR);
    EXPECT_EQ(crosshair(), c.expected);
    EXPECT_EQ(position_methods[0], c.method) << "the choice is kept for the display mode";
  }
}

TEST_F(GotoCommandsTest, PolarAngleOutsideTheRangeKeepsTheDialogOpen) {
  put_crosshair(4000, 5000);
  answer_next<CMoveToPolarDlg>([](CMoveToPolarDlg& d) {
    // type_into ends with accept, which has to refuse 361 degrees. The reject that follows is what
    // closes the dialog; without it the modal loop would not end and the test would hang.
    type_into(d, "1", "361", POSITION_ABSOLUTE);
    EXPECT_TRUE(d.isVisible());
    d.reject();
  });
  const MESSAGES_MODE_SCOPE batch(0);
  run(ID_GO_POLAR);
  EXPECT_EQ(crosshair(), (lPOINT{4000, 5000})) << "Cancel moves nothing";
}

// In the two-corner mode the command alternates between the upper right and the lower left corner.
// With four corners it goes from 0,0 up, right, down and back to the start.
TEST_F(GotoCommandsTest, FrameCornerCyclesInBothModes) {
  put_crosshair(0, 0);
  std::vector<lPOINT> two_corners;
  for (int step = 0; step < 3; ++step) {
    run(ID_GO_FRAME_CORNER);
    two_corners.push_back(crosshair());
  }
  EXPECT_EQ(two_corners, (std::vector<lPOINT>{{20000, 10000}, {0, 0}, {20000, 10000}}));

  run(ID_GO_FOUR_CORNERS);
  EXPECT_TRUE(frame->route().update(ID_GO_FOUR_CORNERS).checked);
  // The three steps above ended at 20000,10000, so the crosshair is put back to start the round at
  // a known corner.
  put_crosshair(0, 0);
  std::vector<lPOINT> four_corners;
  for (int step = 0; step < 4; ++step) {
    run(ID_GO_FRAME_CORNER);
    four_corners.push_back(crosshair());
  }
  EXPECT_EQ(four_corners, (std::vector<lPOINT>{{0, 10000}, {20000, 10000}, {20000, 0}, {0, 0}}));
  // Off a corner, the nearest one.
  put_crosshair(19000, 1000);
  run(ID_GO_FRAME_CORNER);
  EXPECT_EQ(crosshair(), (lPOINT{20000, 0}));
}

// The centre is that of the extent of the data that counts for the frame, and the middle of the
// frame when none does. Each step adds or excludes data to tell these two apart.
TEST_F(GotoCommandsTest, CentreOfDataCountsWhatMeetsTheFrame) {
  const uint32_t d10 = round_aperture(10, 1000);
  LAYER_SET layer_1(false);
  layer_1.set(1, true);
  EXPECT_EQ(data_centre(layer_1, false), (lPOINT{10000, 5000})) << "no data: the frame's middle";

  add_pad(0, 1, 1, d10, 90000, 90000);  // outside the frame
  EXPECT_EQ(data_centre(layer_1, false), (lPOINT{10000, 5000}));

  add_trace(0, 1, 1, d10, 19000, 2000, 25000, 2000);  // crosses the right edge
  // Static, so that the hook's lambda can read it without a capture while the test switches it.
  // TearDown removes the hook.
  static bool inside_only;
  model_hooks::frame_selects_inside = [] { return inside_only; };
  inside_only = false;
  const lPOINT crossing = data_centre(layer_1, false);
  // The trace counts with its round ends and is not cut at the frame: it reaches from 18500 to
  // 25500, so the centre is x 22000, outside the frame. Cut at 20000 it would be 19250.
  EXPECT_EQ(crossing, (lPOINT{(19000 - 500 + 25000 + 500) / 2, 2000}));
  // Now only data wholly inside the frame counts. The trace runs past x 20000 and drops out, so
  // the answer is the frame's middle again.
  inside_only = true;
  EXPECT_EQ(data_centre(layer_1, false), (lPOINT{10000, 5000}));
}

TEST_F(GotoCommandsTest, FrameCornersWithEqualXTakeTheFramesWidth) {
  answer_next<CSetupFrameCorners>([](CSetupFrameCorners& d) {
    // The fields are x and y of one corner, then of the other. Equal x values would give a frame
    // without width, so the present width of 20000 is added to them; the y values come in the
    // wrong order and are swapped.
    const char* typed[] = {"3 mm", "8 mm", "3 mm", "1 mm"};
    for (size_t i = 0; i < 4; ++i) d.corner_edits[i]->setText(typed[i]);
    d.accept();
  });
  run(ID_SETUP_FRAME_CORNERS);
  const int32_t x = parse_length("3 mm");
  EXPECT_EQ(job_display.frame, (lRECT{x, parse_length("1 mm"), x + 20000, parse_length("8 mm")}));
}

TEST_F(GotoCommandsTest, MakeDefaultThenFromDefaultRestoresTheFrameExactly) {
  // Uneven and negative values show any rounding on the way through the stored default. The frame
  // is then overwritten, so that only a real restore can pass.
  job_display.frame = {-123457, 7, 999999, 300001};
  run(ID_SETUP_FRAME_MAKE_DEFAULT);
  EXPECT_EQ(status_line_text, "Done");
  job_display.frame = {0, 0, 1, 1};
  run(ID_SETUP_FRAME_FROM_DEFAULT);
  EXPECT_EQ(job_display.frame, (lRECT{-123457, 7, 999999, 300001}));
}

// Walks both databases, layers 1 to 255, through every level and its buckets. A bucket has one
// element type and one aperture for all its records, so its whole count is added at once.
uint32_t pads_of(uint32_t aperture) {
  uint32_t count = 0;
  for (int database : {0, 1})
    for (int layer = 1; layer <= 255; ++layer)
      for (const SUBLAYER* level = element_dbs[database].layers[layer].first; level; level = level->next)
        for (const EL_BUCKET* bucket = level->first; bucket; bucket = bucket->next)
          if (bucket->type == EL_PAD && bucket->aperture == aperture) count += bucket->record_count();
  return count;
}

uint32_t all_elements() {
  return element_dbs[0].count_layer_set(LAYER_SET(true), UINT32_MAX) +
         element_dbs[1].count_layer_set(LAYER_SET(true), UINT32_MAX);
}

void choose_dcode(int32_t dcode) {
  answer_next<CDcodeChoice>([dcode](CDcodeChoice& d) {
    d.field()->setText(QString::number(dcode));
    d.accept();
  });
}

TEST_F(GotoCommandsTest, FramePadReusesAMatchingApertureAndMakesItCurrent) {
  uint32_t existing = NO_APERTURE;
  // Puts a rectangle of exactly the frame's size into the D-code table beforehand. The dialog is
  // then answered with 10, and the pad still has to use the existing aperture.
  ASSERT_TRUE(find_dcode_for_shape(&existing, shape(SHAPE_RECT, 20000, 10000), 5, 20, true));
  choose_dcode(10);
  run(ID_INSERT_FRAME_PAD);
  EXPECT_GE(pads_of(existing), 1u);
  // All elements are pads with that aperture. Their number is left open, because it depends on how
  // many layers the insertion goes to.
  EXPECT_EQ(pads_of(existing), all_elements());
  EXPECT_EQ(selection_filter.dcode, apertures[existing].dcode);
}

TEST_F(GotoCommandsTest, FramePadWithoutAnApertureInsertsNothing) {
  const uint32_t taken = round_aperture(9999, 500);
  add_pad(0, 1, 1, taken, 0, 0);
  const MESSAGES_MODE_SCOPE batch(0);
  choose_dcode(9999);  // the highest code is taken by another shape: none can be made from it
  run(ID_INSERT_FRAME_PAD);
  // Only the pad added at the start is left.
  EXPECT_EQ(all_elements(), 1u);
  EXPECT_FALSE(status_line_text.empty()) << "the D-code routine says why";
}

TEST_F(GotoCommandsTest, InsertPolarityTextsAndTheToggleButton) {
  const struct {
    int id;
    uint8_t scratch;
    const char* word;
  } steps[] = {{ID_INSERT_SCRATCH, 1, "scratch"},
               {ID_INSERT_PAINT, 0, "paint"},
               {ID_INSERT_TOGGLE_SCRATCH, 1, "scratch"},
               {ID_INSERT_TOGGLE_SCRATCH, 0, "paint"}};
  // The steps build on each other: the two toggles give scratch and then paint only because the
  // step before them chose paint. The variable, the hook, the status text and the menu's check
  // mark all have to agree after each one.
  for (const auto& step : steps) {
    run(step.id);
    EXPECT_EQ(insert_scratch, step.scratch);
    EXPECT_EQ(model_hooks::insert_polarity(), step.scratch);
    EXPECT_EQ(status_line_text, std::string("Elements will be inserted as ") + step.word);
    EXPECT_EQ(frame->route().update(ID_INSERT_SCRATCH).checked, step.scratch != 0);
  }
}

TEST_F(GotoCommandsTest, FrameContourOfALineLikeFrameIsOneTrace) {
  LAYER_SET layer_1(false);
  layer_1.set(1, true);
  // Limits insertion to layer 1, so that the element count equals the number of traces drawn.
  model_hooks::insertion_layers = [](LAYER_SET& out) {
    out = LAYER_SET(false);
    out.set(1, true);
  };
  round_aperture(10, 1000);
  // Equal y values leave the frame without height, so its sides fall together into one line.
  job_display.frame = {0, 5000, 20000, 5000};
  run(ID_INSERT_FRAME_CONTOUR);
  EXPECT_EQ(all_elements(), 1u);
  job_display.frame = {0, 0, 20000, 10000};
  run(ID_INSERT_FRAME_CONTOUR);
  // The single trace from before plus the four sides of the full frame.
  EXPECT_EQ(all_elements(), 5u);
}

}  // namespace

TEST_F(GotoCommandsTest, ShaveWidthPutsTheCrosshairAtTheTypedDistanceAlongTheLine) {
  const lPOINT saved_near = edit_tool.gauge_near_point, saved_cursor = edit_tool.gauge_cursor;
  edit_tool.gauge_near_point = {1000, 2000};
  edit_tool.gauge_cursor = {1000 + 300, 2000 + 400};  // a line of 500 at 3:4
  EXPECT_EQ(shave_line_length(), 500);
  ASSERT_TRUE(apply_shave_width(250));
  // Half of the 500 units is half of each component: 300 and 400 become 150 and 200, added to the
  // near point.
  EXPECT_EQ(crosshair(), (lPOINT{1000 + 150, 2000 + 200}));
  EXPECT_FALSE(apply_shave_width(0)) << "no width, no move";
  // Both ends now coincide. The refusal must also leave the crosshair where the last good call put
  // it.
  edit_tool.gauge_cursor = edit_tool.gauge_near_point;
  EXPECT_FALSE(apply_shave_width(100)) << "a line of no length has no direction";
  EXPECT_EQ(crosshair(), (lPOINT{1000 + 150, 2000 + 200}));
  edit_tool.gauge_near_point = saved_near;
  edit_tool.gauge_cursor = saved_cursor;
}
