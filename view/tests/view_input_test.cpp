/*
 * Drives the input handler with made-up key, wheel and mouse events and checks what it asks of its
 * view. The fixture joins a VIEW_INPUT to a recording target: queries are answered from plain
 * fields that a test sets beforehand, and requests come back as text in calls, as ids in posted
 * and sent, or as changed fields. The handler keeps state between events, such as a number being
 * typed, a pending press or an awaited warp, so the order of events within a test matters. Modes
 * come from the global pick_mode, which tests set directly.
 */
#include "view/view_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "view/pick_modes.h"

namespace {

// Records the view operations the input asks for, by name.
class RECORDING_VIEW : public VIEW_INPUT_TARGET {
 public:
  std::vector<std::string> calls;
  // Two lists, so that a posted command cannot pass for a sent one; the order between the two is
  // not recorded.
  std::vector<int> posted, sent;
  int layer = 1;
  int beeps = 0;
  bool suspended = false, scroll_bars = false, real_time = false, drag_cursor = true, centre_on_wheel = false;

  bool painting_suspended() const override { return suspended; }
  bool has_focus() const override { return true; }
  bool drag_cursor_with_mouse() const override { return drag_cursor; }
  bool drag_view_in_real_time() const override { return real_time; }
  bool centre_on_wheel_zoom() const override { return centre_on_wheel; }
  bool wheel_forwards_decreases_zoom() const override { return false; }
  bool wheel_scrolls() const override { return scroll_bars; }
  void set_crosshair(int x, int y) override { add("cross", x, y); }
  void pan_pixels(int dx, int dy) override { add("pan", dx, dy); }
  void zoom_step_at(int x, int y, bool zoom_in, bool centre) override {
    // The suffix goes before the position: a centred zoom in at 3,4 is recorded as "zoom up
    // centred 3,4".
    add(std::string(zoom_in ? "zoom up" : "zoom down") + (centre ? " centred" : ""), x, y);
  }
  void centre_at(int x, int y) override { add("centre", x, y); }
  // Bar and code are written as their enum numbers, so "scroll 1,3" is bar 1 with code 3.
  void scroll(SCROLL_BAR bar, SCROLL_CODE code) override { add("scroll", bar, static_cast<int>(code)); }
  void start_rubber_frame(int x, int y) override { add("frame", x, y); }
  void move_rubber_frame(int x, int y) override { add("frame to", x, y); }
  void select_at_pointer(int x, int y, int mode) override { add("select " + std::to_string(mode), x, y); }
  void set_view_cursor(int resource) override { calls.push_back("cursor " + std::to_string(resource)); }
  // Leaves no trace, so calls to it cannot disturb the checks on the last entry of calls or on an
  // empty list.
  void refresh_mode_cursor(bool) override {}
  void beep() override { ++beeps; }
  void post_command(int id) override { posted.push_back(id); }
  void send_command(int id) override { sent.push_back(id); }
  void key_action(KEY_ACTION action, int, int) override {
    calls.push_back("action " + std::to_string(static_cast<int>(action)));
  }
  int current_layer() const override { return layer; }
  // Only the field changes; nothing goes into calls, so a test can step layers and still compare
  // calls exactly.
  void set_current_layer(int n) override { layer = n; }
  void toggle_layer_visible(int n) override { calls.push_back("toggle " + std::to_string(n)); }
  void make_only_visible_layer(int n) override { calls.push_back("only " + std::to_string(n)); }

 private:
  void add(const std::string& name, int a, int b) {
    calls.push_back(name + " " + std::to_string(a) + "," + std::to_string(b));
  }
};

class ViewInputTest : public ::testing::Test {
 protected:
  // pick_mode is a global and outlives the fixture, so a mode set by one test would otherwise
  // reach the next.
  void TearDown() override { reset_pick_modes(); }
  // Must stay declared before input, which is built from it: members are constructed in this order
  // and destroyed in the reverse one.
  RECORDING_VIEW view;
  VIEW_INPUT input{view};
};

// Digits gather while the modifiers are held and take effect when either one is released: 1 then 2
// gives 1 * 10 + 2 = 12.
TEST_F(ViewInputTest, ShiftCtrlDigitsBuildTheLayerUntilRelease) {
  EXPECT_TRUE(input.key_down('1', MOD_SHIFT_CTRL, false));
  EXPECT_TRUE(input.key_down('2', MOD_SHIFT_CTRL, false));
  EXPECT_EQ(view.layer, 1) << "nothing changes before the release";
  input.key_up(KEY_CTRL);
  EXPECT_EQ(view.layer, 12);

  // 0 with any modifiers while a number is built multiplies it; 999 stops at 99 with a beep.
  input.key_down('2', MOD_SHIFT_CTRL, false);
  input.key_down('0', MOD_SHIFT, false);
  input.key_up(KEY_SHIFT);
  EXPECT_EQ(view.layer, 20);
  // The third 9 would make 999, so the number stays at 99 and that one key beeps.
  for (int i = 0; i < 3; ++i) input.key_down('9', MOD_SHIFT_CTRL, false);
  EXPECT_EQ(view.beeps, 1);
  input.key_up(KEY_SHIFT);
  EXPECT_EQ(view.layer, 99);
  // A 0 taken as a key of its own would have posted its command here, so the empty list shows it
  // was read as a digit.
  EXPECT_TRUE(view.posted.empty());
}

// Stepping up from 255 gives 1 and stepping down from 1 gives 255, so the wrap passes over 0.
TEST_F(ViewInputTest, LayerKeysWrapAndDigitsActOnTheirLayer) {
  view.layer = 255;
  input.key_down(KEY_EQUALS, MOD_NONE, false);
  EXPECT_EQ(view.layer, 1);
  input.key_down(KEY_BACKSPACE, MOD_NONE, false);
  EXPECT_EQ(view.layer, 255);
  input.key_down('4', MOD_SHIFT, false);
  input.key_down('5', MOD_CTRL, false);
  EXPECT_EQ(view.calls, (std::vector<std::string>{"toggle 4", "only 5"}));
  input.key_down('0', MOD_SHIFT_CTRL, false);
  EXPECT_EQ(view.posted, std::vector<int>{33009}) << "0 without a number being built is Toggle Current";
}

// The result of key_down tells the caller whether the key was used; on false the key is left to
// other handling.
TEST_F(ViewInputTest, KeysPostSendOrFallThrough) {
  EXPECT_TRUE(input.key_down('G', MOD_NONE, false));
  EXPECT_TRUE(input.key_down(KEY_PAGE_UP, MOD_CTRL, false));
  EXPECT_TRUE(input.key_down('L', MOD_CTRL, false));
  EXPECT_FALSE(input.key_down('G', MOD_NONE, true)) << "Alt held";
  EXPECT_FALSE(input.key_down('Z', MOD_CTRL, false));
  // The lists are compared whole, so the refused keys above must have added nothing to them.
  EXPECT_EQ(view.posted, (std::vector<int>{32789, 33037}));
  EXPECT_EQ(view.sent, std::vector<int>{32808});
  EXPECT_EQ(view.calls.back(), "action " + std::to_string(static_cast<int>(KEY_ACTION::focus_layer_list)));
  view.suspended = true;
  EXPECT_FALSE(input.key_down('G', MOD_NONE, false));
}

TEST_F(ViewInputTest, F8WalksTheEditTracesCommands) {
  input.key_down(KEY_F8, MOD_NONE, false);
  EXPECT_FALSE(input.key_down(KEY_F8, MOD_SHIFT, false)) << "outside an Edit Traces mode";
  // The recording view does not switch modes when a command is posted, so both presses start from
  // 33458: Shift goes round to 33450, Ctrl steps back to 33457.
  pick_mode.id = 33458;
  input.key_down(KEY_F8, MOD_SHIFT, false);
  input.key_down(KEY_F8, MOD_CTRL, false);
  EXPECT_EQ(view.posted, (std::vector<int>{33450, 33450, 33457}));
  pick_mode.id = 0;
}

TEST_F(ViewInputTest, WheelScrollsWithBarsAndZoomsWithCtrlOrWithout) {
  // With bars the wheel scrolls, yet Ctrl still zooms. Shift turns the scroll to bar 0. From 360
  // on, in either direction, a page replaces a line, which is why 359 and 360 stand side by side.
  struct CASE {
    bool bars;
    int delta, modifiers;
    const char* call;
  } cases[] = {
      {false, 120, 0, "zoom up 5,6"},         {false, -120, 0, "zoom down 5,6"},
      {true, 120, INPUT_CTRL, "zoom up 5,6"}, {true, -120, 0, "scroll 1,1"},  // line down
      {true, -360, 0, "scroll 1,3"},                                          // page down
      {true, 359, INPUT_SHIFT, "scroll 0,0"}, {true, 360, 0, "scroll 1,2"},
  };
  for (const CASE& c : cases) {
    view.scroll_bars = c.bars;
    input.wheel(c.delta, 5, 6, c.modifiers);
    EXPECT_EQ(view.calls.back(), c.call) << c.delta;
  }
  view.scroll_bars = false;
  view.centre_on_wheel = true;
  input.wheel(120, 5, 6, 0);
  EXPECT_EQ(view.calls.back(), "zoom up centred 5,6");
}

// The pan is measured from the press, not from the last move: 100,100 to 130,80 gives x 100 - 130
// = -30 and y 80 - 100 = -20. The two axes are subtracted in opposite order because pixel rows
// count downwards.
TEST_F(ViewInputTest, DragPansOnReleaseOrInRealTime) {
  input.left_down(100, 100, 0);
  EXPECT_EQ(view.calls.back(), "cursor 543");
  input.mouse_move(110, 90, true);
  input.left_up(130, 80);
  EXPECT_EQ(view.calls.back(), "pan -30,-20");
  EXPECT_EQ(input.mouse_state(), 0);

  view.real_time = true;
  input.left_down(0, 0, 0);
  EXPECT_EQ(input.mouse_state(), MOUSE_PRESS_PENDING | MOUSE_VIEW_DRAG | MOUSE_REAL_TIME);
  input.mouse_move(5, 5, true);
  EXPECT_EQ(view.calls.back(), "pan -5,5");
  // The real-time step at 5,5 has already panned the whole way, so a release at the same place
  // must not pan a second time.
  input.left_up(5, 5);
  EXPECT_EQ(view.calls.back(), "pan -5,5") << "no movement since the last real-time step";
}

TEST_F(ViewInputTest, CtrlAltDragPansInAModeAndOtherPressesClick) {
  pick_mode.id = 32819;  // a click mode without services: the click does nothing visible
  input.left_down(10, 10, INPUT_CTRL | INPUT_ALT);
  input.left_up(20, 30);
  EXPECT_EQ(view.calls.back(), "pan -10,20");
  // Emptied so that the check below catches a request of any recorded kind, not just a pan.
  view.calls.clear();
  input.left_down(10, 10, INPUT_CTRL);
  input.left_up(20, 30);
  EXPECT_TRUE(view.calls.empty()) << "a pick click, no pan";
  pick_mode.id = 32814;  // a window mode: the press starts the rubber band
  input.left_down(10, 10, 0);
  input.mouse_move(40, 50, true);
  EXPECT_EQ(view.calls.back(), "frame to 40,50");
  pick_mode.id = 0;
}

TEST_F(ViewInputTest, MoveAfterWarpIsIgnoredAndActivationClickEaten) {
  // pointer_warped announces a position to which the program itself moves the pointer; the move
  // event that reports it must not set the crosshair.
  input.pointer_warped(7, 8);
  input.mouse_move(7, 8, false);
  EXPECT_TRUE(view.calls.empty());
  input.mouse_move(9, 10, false);
  EXPECT_EQ(view.calls.back(), "cross 9,10");
  // The user's move that comes before the warp's own is followed; the warp's, late, is not.
  input.pointer_warped(30, 40);
  input.mouse_move(12, 13, false);
  EXPECT_EQ(view.calls.back(), "cross 12,13");
  input.mouse_move(30, 40, false);
  EXPECT_EQ(view.calls.back(), "cross 12,13");
  // Two warps before either move arrived (a held arrow key): neither move is the user's.
  input.pointer_warped(50, 60);
  input.pointer_warped(64, 60);
  input.mouse_move(50, 60, false);
  input.mouse_move(64, 60, false);
  EXPECT_EQ(view.calls.back(), "cross 12,13");
  // Both announced positions are used up by now, so the next move sets the crosshair again.
  input.mouse_move(65, 60, false);
  EXPECT_EQ(view.calls.back(), "cross 65,60");
  // True means that the press is eaten and must not act as a click.
  EXPECT_TRUE(input.activation_press(false));
  EXPECT_FALSE(input.activation_press(true));
}

TEST_F(ViewInputTest, ShiftCtrlButtonsZoomAndSwallowTheMenu) {
  input.left_down(3, 4, INPUT_SHIFT | INPUT_CTRL);
  // Centred although centre_on_wheel is false here: that switch does not govern these clicks.
  EXPECT_EQ(view.calls.back(), "zoom up centred 3,4");
  input.right_down(3, 4, INPUT_SHIFT | INPUT_CTRL);
  EXPECT_EQ(view.calls.back(), "zoom down centred 3,4");
  // True tells the caller to show no menu for this release; the later one, without modifiers, gets
  // false.
  EXPECT_TRUE(input.right_up(INPUT_SHIFT | INPUT_CTRL));
  EXPECT_FALSE(input.right_up(0));
  input.left_double_click(1, 2, INPUT_SHIFT);
  // The first 1 is the selection mode, the 1,2 after it the position.
  EXPECT_EQ(view.calls.back(), "select 1 1,2");
}

}  // namespace
