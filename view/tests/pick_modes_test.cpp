/*
 * Drives the global pick mode through toggles, clicks and cancels and checks what it asks of its
 * surroundings. The fixture installs two doubles, one for the edit tool and one for the view. A
 * test sets their fields, which are the input the mode reads back, calls the mode functions, then
 * compares the logged calls and the mode's id and step. The mode, the suspended mode and the
 * settings block are global, so the fixture resets them after each of its tests. The table test at
 * the end only looks up ids and needs no doubles.
 */
#include "view/pick_modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/settings_block.h"

namespace {

// Records what the modes ask of the edit tool: action codes, arming, cancels and the rubber frame.
class RECORDING_EDIT_TOOL : public EDIT_TOOL_PORT {
 public:
  std::vector<int> actions;
  std::vector<std::string> calls;
  int points = 2;
  // Raised by the fixture's drag() and lowered only by frame operation 1, so a test can tell from
  // it whether a click took the frame down.
  bool frame_active = false;
  lRECT frame;
  bool gauge = false;

  void arm(int kind) override { calls.push_back("arm " + std::to_string(kind)); }
  void click(int action_code) override { actions.push_back(action_code); }
  int point_count() const override { return points; }
  void cancel(bool drop_outline) override { calls.push_back(drop_outline ? "cancel drop" : "cancel keep"); }
  void rubber_frame(int op, const lPOINT&) override {
    calls.push_back("frame " + std::to_string(op));
    if (op == 1) frame_active = false;
  }
  bool rubber_frame_active() const override { return frame_active; }
  lRECT rubber_frame_rect() const override { return frame; }
  void set_distance_reference(bool on) override { gauge = on; }
  bool distance_gauge_running() const override { return gauge; }
  void clear_reference_shape() override { calls.push_back("clear reference"); }
};

// A view at 4 pixels per mm, one database unit per pixel; records the operations by name.
class RECORDING_HOST : public PICK_HOST {
 public:
  std::vector<std::string> calls;
  int keys = 0;
  bool selection_is_empty = false;
  bool parameters_ok = true;
  bool suspended = false;
  // Serves as both the crosshair and the snapped click point, so one assignment places the next
  // click for either query.
  lPOINT cross{100, 200};
  lPOINT mark_point;
  bool frame_drag = false;

  bool painting_suspended() const override { return suspended; }
  lPOINT crosshair() const override { return cross; }
  int modifier_keys() const override { return keys; }
  // Plain differences, without ordering the corners: {90, 80, 10, 20} would measure -80 by -60, so
  // a frame has to be normalised before its size is compared with the click limit.
  lPOINT screen_size_of(const lRECT& rect) const override { return {rect.xmax - rect.xmin, rect.ymax - rect.ymin}; }
  double pixels_per_mm_x() const override { return 4.0; }
  double pixels_per_mm_y() const override { return 4.0; }
  bool selection_empty() const override { return selection_is_empty; }
  bool drag_cursor_with_mouse() const override { return true; }
  bool ask_mode_parameters(uint32_t, int) override { return parameters_ok; }
  void show_cursor_and_prompt(uint32_t, int) override {}
  void show_progress_text(uint32_t) override {}
  void clear_progress_text() override {}
  void error(int number) override { calls.push_back("error " + std::to_string(number)); }
  void zoom_to_window(const lRECT&) override { calls.push_back("zoom window"); }
  void zoom_step_at(const lPOINT&, bool zoom_in) override { calls.push_back(zoom_in ? "zoom up" : "zoom down"); }
  void select_window(const lRECT&, int mode, bool inside) override {
    calls.push_back("select window " + std::to_string(mode) + (inside ? " inside" : ""));
  }
  void select_at(const lPOINT& p, int mode) override {
    calls.push_back("select at " + std::to_string(p.x) + "," + std::to_string(p.y) + " " + std::to_string(mode));
  }
  void set_job_frame(const lRECT&) override { calls.push_back("job frame"); }
  void add_blankout(const lRECT&) override { calls.push_back("blankout"); }
  void clip_window(const lRECT&, bool replace, bool) override { calls.push_back(replace ? "clip replace" : "clip"); }
  void break_trace_at(const lPOINT&, bool) override { calls.push_back("break"); }
  void mark_as_text(const lRECT&) override { calls.push_back("mark text"); }
  void start_frame_drag(const lPOINT&) override { frame_drag = true; }
  void end_frame_drag(bool) override { frame_drag = false; }
  bool frame_drag_active() const override { return frame_drag; }
  void set_mark(const lPOINT& p) override { mark_point = p; }
  lPOINT mark() const override { return mark_point; }
  void erase_mark() override { calls.push_back("erase mark"); }
  void deselect_all() override { calls.push_back("deselect"); }
  lPOINT snapped_click_point() const override { return cross; }
  void move_selection(const lPOINT& d) override {
    calls.push_back("move " + std::to_string(d.x) + "," + std::to_string(d.y));
  }
  void stretch_in_window(const lRECT&, const lPOINT& d) override {
    calls.push_back("stretch " + std::to_string(d.x) + "," + std::to_string(d.y));
  }
  bool clear_navigation_mark() override { return false; }
  bool clear_clipboard_elements() override { return false; }
  // Advances the caller's step, so a mode that is expected to remain at step 0 after such a click,
  // as Set Lead-In is, must not keep the increment.
  bool mode_click(uint32_t id, int& step) override {
    calls.push_back("mode click " + std::to_string(id));
    ++step;
    return true;
  }
};

constexpr uint32_t ZOOM_TOOL = 1336, SELECTION_TOOL = 32814, LINEAR_TRACE = 32819, MOVE = 32831;
constexpr uint32_t BLANKOUT_INSERT = 33155, MOVE_VERTEX = 33452, MOVE_TRACE = 33450;

class PickModesTest : public ::testing::Test {
 protected:
  void SetUp() override { install_pick_services(&tool, &host); }
  // Tests write to words 557 and 1356 of the settings block, which would otherwise change the
  // modes in whichever test runs next.
  void TearDown() override {
    reset_pick_modes();
    settings_block.reset_defaults();
  }
  // Leaves the tool as it stands at the end of a mouse drag. Nothing is decided until the test
  // calls pick_click, which then finds an active frame.
  void drag(lRECT frame) {
    tool.frame_active = true;
    tool.frame = frame;
  }
  RECORDING_EDIT_TOOL tool;
  RECORDING_HOST host;
};

// The interrupted trace has taken one click, so the return has to bring back both its id and step
// 1; a mode merely started anew would be at step 0 and fail the last checks.
TEST_F(PickModesTest, ViewToolSuspendsTheModeAndReturnsAtItsStep) {
  toggle_pick_mode(LINEAR_TRACE, 0);
  EXPECT_EQ(tool.calls.front(), "arm 1");
  pick_click();
  ASSERT_EQ(pick_mode.step, 1);
  toggle_pick_mode(ZOOM_TOOL, 0);
  EXPECT_EQ(pick_mode.id, ZOOM_TOOL);
  EXPECT_EQ(pick_globals.suspended_id, LINEAR_TRACE);
  drag({0, 0, 400, 300});
  pick_click();
  EXPECT_EQ(host.calls.back(), "zoom window");
  toggle_pick_mode(ZOOM_TOOL, 0);  // Z again
  EXPECT_EQ(pick_mode.id, LINEAR_TRACE);
  EXPECT_EQ(pick_mode.step, 1);
  EXPECT_EQ(pick_globals.suspended_id, 0u);
}

// Same sequence as the test before, but with the bit set the zoom tool remembers no mode to return
// to, so toggling it off ends at id 0 and not at the trace.
TEST_F(PickModesTest, OnlyOneToolEndsTheInterruptedMode) {
  settings_block.word(557) |= 0x10;  // Setup > Preferences > Only One Tool Can Be Active
  toggle_pick_mode(LINEAR_TRACE, 0);
  pick_click();
  toggle_pick_mode(ZOOM_TOOL, 0);
  EXPECT_EQ(pick_globals.suspended_id, 0u);
  toggle_pick_mode(ZOOM_TOOL, 0);
  EXPECT_EQ(pick_mode.id, 0u);
  EXPECT_FALSE(pick_globals.insertion_layers) << "the insertion layers go with the insertion mode";
}

// cancel returns true while it only goes back a step and false when it ends the mode, so two calls
// are needed from step 1.
TEST_F(PickModesTest, EscStepsBackThenLeaves) {
  toggle_pick_mode(MOVE_VERTEX, 0);
  pick_click();
  ASSERT_EQ(pick_mode.step, 1);
  EXPECT_TRUE(pick_mode.cancel(false));
  EXPECT_EQ(pick_mode.id, MOVE_VERTEX);
  EXPECT_EQ(pick_mode.step, 0);
  EXPECT_EQ(tool.calls.back(), "cancel keep") << "the cached outline stays until step 0";
  EXPECT_FALSE(pick_mode.cancel(false));
  EXPECT_EQ(pick_mode.id, 0u);
}

TEST_F(PickModesTest, ParametersCancelledRestoreTheSuspendedMode) {
  toggle_pick_mode(MOVE, 0);
  // Refused only now, after Move has been entered, so that the refusal hits the selection tool
  // alone.
  host.parameters_ok = false;
  toggle_pick_mode(SELECTION_TOOL, 0);
  EXPECT_EQ(pick_mode.id, MOVE);
}

// Three calls separate the two conditions: Move with a selection stays, Move without one ends, and
// the selection tool stays although the selection is still empty.
TEST_F(PickModesTest, IdleRuleLeavesMoveOnAnEmptySelection) {
  toggle_pick_mode(MOVE, 0);
  cancel_modes_on_empty_selection();
  EXPECT_EQ(pick_mode.id, MOVE);
  host.selection_is_empty = true;
  cancel_modes_on_empty_selection();
  EXPECT_EQ(pick_mode.id, 0u);
  toggle_pick_mode(SELECTION_TOOL, 0);
  cancel_modes_on_empty_selection();
  EXPECT_EQ(pick_mode.id, SELECTION_TOOL) << "only the selection-edit modes need a selection";
}

// 1.5 mm at 4 pixels per mm is 6 pixels: narrower or lower in either direction is a click.
TEST_F(PickModesTest, SmallDragIsAClickAtTheLowerLeftCorner) {
  toggle_pick_mode(SELECTION_TOOL, 0);
  // The frames measure 5 by 70, 80 by 5, 80 by 60 once normalised, and exactly 6 by 6, which
  // already counts as a window. One side below 6 is enough for a click, placed at xmin, ymin. Keys
  // 0, 1 and 2 reach the host as selection modes 0, 1 and -1.
  struct CASE {
    lRECT frame;
    int keys;
    const char* call;
  } cases[] = {
      {{10, 20, 15, 90}, 0, "select at 10,20 0"},
      {{10, 20, 90, 25}, 1, "select at 10,20 1"},
      {{90, 80, 10, 20}, 2, "select window -1"},  // normalised first
      {{10, 20, 16, 26}, 0, "select window 0"},
  };
  for (const CASE& c : cases) {
    host.keys = c.keys;
    drag(c.frame);
    pick_click();
    EXPECT_EQ(host.calls.back(), c.call);
    EXPECT_FALSE(tool.frame_active);
  }
}

TEST_F(PickModesTest, ClickInAWindowModeWithoutAWindowIsError150) {
  toggle_pick_mode(BLANKOUT_INSERT, 0);
  // 2 by 2 pixels is below the click limit, so no window results. The mode survives the error: the
  // next drag, 50 by 50, works without toggling it again.
  drag({0, 0, 2, 2});
  pick_click();
  EXPECT_EQ(host.calls.back(), "error 150");
  drag({0, 0, 50, 50});
  pick_click();
  EXPECT_EQ(host.calls.back(), "blankout");
}

// The steps run 0, 2, 3, 0: the window click skips 1, the next click takes the starting point and
// the last one the target. A press opens a window at step 0 but no longer at step 2, where it has
// to pick a point.
TEST_F(PickModesTest, MoveTraceWindowThenTwoClicksMovesByTheDisplacement) {
  toggle_pick_mode(MOVE_TRACE, 0);
  EXPECT_TRUE(press_starts_window());
  drag({0, 0, 100, 100});
  pick_click();
  EXPECT_EQ(host.calls.back(), "select window 0 inside");
  EXPECT_EQ(tool.calls.back(), "frame 2") << "the window stays on screen";
  ASSERT_EQ(pick_mode.step, 2);
  EXPECT_FALSE(press_starts_window());
  pick_click();
  EXPECT_EQ(pick_mode.step, 3);
  host.cross = {130, 170};
  pick_click();
  EXPECT_EQ(host.calls.back(), "move 30,-30");
  EXPECT_EQ(pick_mode.step, 0);
  EXPECT_TRUE(tool.actions.empty()) << "a window is not a plain click";
}

// The action code of each tool mode per step, and the step after the click.
TEST_F(PickModesTest, ToolClickActionCodesAndSteps) {
  // Both lists run in parallel and need the same length, since the loop indexes steps by the
  // position in actions. Modes cycle differently: 32823 alternates 1, 0; 32824 takes three clicks,
  // 1, 2, 0, and starts over; 32819 remains at 1. For 33459 the keys decide: 23 without keys, the
  // 24, 23 pair of 33458 with keys 1, and 25 without leaving step 0 with keys 2.
  struct CASE {
    uint32_t id;
    int keys;
    std::vector<int> actions;  // codes of successive clicks
    std::vector<int> steps;    // step after each click
  } cases[] = {
      {32818, 0, {2, 2}, {0, 0}},
      {32819, 0, {3, 3}, {1, 1}},
      {32821, 0, {5}, {1}},
      {32823, 0, {12, 12}, {1, 0}},
      {32824, 0, {13, 13, 13, 13}, {1, 2, 0, 1}},
      {32827, 0, {16}, {1}},
      {32845, 0, {6, 6}, {1, 0}},
      {32877, 0, {9}, {1}},
      {33031, 0, {18, 18}, {1, 0}},
      {33451, 0, {28}, {1}},
      {33452, 0, {30}, {1}},
      {33453, 0, {29}, {1}},
      {33454, 0, {32}, {1}},
      {33456, 0, {31}, {1}},
      {33457, 0, {23, 23}, {1, 0}},
      {33458, 0, {24, 23}, {1, 0}},
      {33459, 0, {23}, {1}},
      {33459, 1, {24, 23}, {1, 0}},
      {33459, 2, {25, 25}, {0, 0}},
      {33537, 0, {8}, {1}},
      {33735, 0, {26}, {0}},
      {33738, 0, {10}, {1}},
      {33755, 0, {11}, {1}},
  };
  for (const CASE& c : cases) {
    reset_pick_modes();
    // A new tool per row starts with an empty log, so the whole list of codes can be compared at
    // the end.
    RECORDING_EDIT_TOOL fresh_tool;
    install_pick_services(&fresh_tool, &host);
    host.keys = c.keys;
    set_pick_mode(c.id, 0);
    for (size_t i = 0; i < c.actions.size(); ++i) {
      pick_click();
      EXPECT_EQ(pick_mode.step, c.steps[i]) << c.id << " click " << i;
    }
    EXPECT_EQ(fresh_tool.actions, c.actions) << c.id;
  }
  // Edit > Orthogonal Stretch Only, as the menu leaves it in the settings block, makes the stretch
  // clicks orthogonal.
  settings_block.word(1356) = 1;
  // 33031 gave 18 in the table above with the same keys, so the 19 here comes from the settings
  // word.
  for (uint32_t id : {33031u, 33455u}) {
    reset_pick_modes();
    RECORDING_EDIT_TOOL fresh_tool;
    install_pick_services(&fresh_tool, &host);
    host.keys = 0;
    set_pick_mode(id, 0);
    pick_click();
    EXPECT_EQ(fresh_tool.actions, std::vector<int>{19}) << id;
  }
  EXPECT_EQ(tool_action_code(33385, 0, 0, false), 0) << "Set Lead-In: the edit tool acts on its own";
}

// Set Lead-In is a tool mode without an action code: its clicks re-anchor a path through the host,
// none reaches the edit tool, and the mode stays at step 0 for the next path.
TEST_F(PickModesTest, SetLeadInClicksGoToTheHostAndTheModeStays) {
  set_pick_mode(33385, 0);
  host.calls.clear();
  pick_click();
  pick_click();
  EXPECT_EQ(host.calls, (std::vector<std::string>{"mode click 33385", "mode click 33385"}));
  EXPECT_TRUE(tool.actions.empty());
  EXPECT_EQ(pick_mode.id, 33385u);
  EXPECT_EQ(pick_mode.step, 0);
}

TEST_F(PickModesTest, ToolWithFewerThanTwoPointsReturnsToStepZero) {
  set_pick_mode(LINEAR_TRACE, 0);
  // With two points this mode goes to step 1 on its first click, as the table of action codes
  // shows, so the step 0 below results from the point count.
  tool.points = 1;
  pick_click();
  EXPECT_EQ(pick_mode.step, 0);
}

TEST_F(PickModesTest, NothingWhilePaintingIsSuspended) {
  set_pick_mode(LINEAR_TRACE, 0);
  host.suspended = true;
  pick_click();
  EXPECT_TRUE(tool.actions.empty());
}

// Every pick-mode command of the frame has a row, so that each shows its cursor and its prompt.
TEST(PickModeTable, EveryFrameModeHasCursorAndPrompt) {
  std::vector<uint32_t> ids = {1336,  1740,  32814, 32815, 32831, 32836, 32837, 32840, 32845, 32846, 32862,
                               32863, 32877, 32892, 32893, 33025, 33026, 33030, 33031, 33065, 33155, 33156,
                               33182, 33189, 33191, 33210, 33215, 33241, 33257, 33291, 33308, 33537, 33569,
                               33636, 33655, 33732, 33735, 33738, 33744, 33755, 33765, 33770};
  for (uint32_t id = 32818; id <= 32821; ++id) ids.push_back(id);
  for (uint32_t id = 32823; id <= 32827; ++id) ids.push_back(id);
  for (uint32_t id = 33450; id <= 33459; ++id) ids.push_back(id);
  std::vector<uint32_t> routed(frame_pick_mode_ids().begin(), frame_pick_mode_ids().end());
  // Order does not matter, so both sides are sorted; duplicates are not removed and would make the
  // lists differ.
  std::sort(ids.begin(), ids.end());
  std::sort(routed.begin(), routed.end());
  EXPECT_EQ(routed, ids) << "the frame routes exactly these ids to the pick modes";
  const MODE_DISPLAY_CONTEXT plain;
  for (uint32_t id : ids) {
    const MODE_ROW* row = find_mode_row(id);
    ASSERT_NE(row, nullptr) << id;
    EXPECT_TRUE(row->own_prompt || mode_prompt(id, 0, plain) != nullptr) << id;
  }
  MODE_DISPLAY_CONTEXT shift;
  shift.modifier_keys = 1;
  EXPECT_EQ(mode_cursor(32814, 0, shift), 309);
  EXPECT_EQ(mode_cursor(1336, 0, shift), 303);
  EXPECT_EQ(mode_cursor(32892, 0, plain), 313);
  EXPECT_EQ(mode_cursor(32892, 1, plain), 0);
  EXPECT_STREQ(mode_prompt(33031, 3, plain), "Pick move-to point");
  EXPECT_STREQ(mode_prompt(1336, 2, plain), "Zoom up, down or drag zoom frame");
  EXPECT_EQ(mode_prompt(12345, 0, plain), nullptr);
  // Forward from 33458 wraps to 33450, and backward from 33450 returns to 33458, so 33459 is
  // passed over here although it belongs to the id range above.
  EXPECT_EQ(adjacent_edit_traces_command(33458, true), 33450u);
  EXPECT_EQ(adjacent_edit_traces_command(33450, false), 33458u);
}

}  // namespace
