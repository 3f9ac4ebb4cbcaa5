/*
 * Maps a key and its modifier state to a cell, an action tag with an integer id, through one
 * constant table, and holds the arithmetic for layer numbers from 1 to 255. Nothing is carried out
 * here: a lookup only returns the cell, and acting on it is left to the caller. The table is fixed
 * at compile time, so the only state that changes is the number being typed, which builds up digit
 * by digit and is cleared when it is taken.
 */
#include "view/key_map.h"

#include <iterator>

namespace {

using A = KEY_ACTION;

// Serves both as the filler for unused modifier columns and as the result of a failed lookup, so a
// caller cannot tell the two apart.
constexpr KEY_CELL none{};
constexpr KEY_CELL post(int id) { return {A::post, id}; }
constexpr KEY_CELL send(int id) { return {A::send, id}; }
// The id defaults to 0, which is also the value of FILTER_ANY; an id of 0 therefore has meaning
// only together with its action.
constexpr KEY_CELL act(KEY_ACTION action, int id = 0) { return {action, id}; }
// The same cell whatever the modifiers.
constexpr KEY_ROW all(int key, KEY_CELL cell) { return {key, {cell, cell, cell, cell}}; }
constexpr KEY_ROW letter(char key, KEY_CELL plain, KEY_CELL shift, KEY_CELL ctrl, KEY_CELL shift_ctrl) {
  return {key, {plain, shift, ctrl, shift_ctrl}};
}

// One set of cells serves the digits 1 to 9 and holds no digit, so whoever handles the action must
// take the number from the key itself.
constexpr KEY_CELL digit_cells[4] = {act(A::layer_current), act(A::layer_toggle), act(A::layer_only),
                                     act(A::layer_append)};
constexpr KEY_ROW digit(char key) { return {key, {digit_cells[0], digit_cells[1], digit_cells[2], digit_cells[3]}}; }

// Element types of the selection filter's choice.
constexpr int FILTER_ANY = 0, FILTER_PADS = 1, FILTER_TRACES = 2, FILTER_POLYGONS = 4;

// Columns run plain, Shift, Ctrl, Shift+Ctrl. The four arrow rows are identical, so the direction
// must come from the key, while the id of step_crosshair tells plain (0) from Shift (1). Letters
// are keyed by their capitals.
constexpr KEY_ROW rows[] = {
    all(KEY_ENTER, act(A::pick_click)),
    all(KEY_TAB, act(A::tab_window)),
    {KEY_SPACE, {send(32933), send(32933), act(A::context_menu), send(32933)}},
    all(KEY_PAGE_UP, send(32808)),
    all(KEY_PAGE_DOWN, send(32809)),
    {KEY_HOME, {post(32811), post(32810), post(32901), none}},
    {KEY_END, {post(33097), post(33004), none, none}},
    {KEY_LEFT, {act(A::step_crosshair, 0), act(A::step_crosshair, 1), act(A::pan_view), act(A::pan_view)}},
    {KEY_RIGHT, {act(A::step_crosshair, 0), act(A::step_crosshair, 1), act(A::pan_view), act(A::pan_view)}},
    {KEY_UP, {act(A::step_crosshair, 0), act(A::step_crosshair, 1), act(A::pan_view), act(A::pan_view)}},
    {KEY_DOWN, {act(A::step_crosshair, 0), act(A::step_crosshair, 1), act(A::pan_view), act(A::pan_view)}},
    all(KEY_DELETE, send(32829)),
    all(KEY_INSERT, act(A::insert_menu)),
    {KEY_EQUALS, {act(A::next_layer), post(32797), post(32797), post(33262)}},
    {KEY_BACKSPACE, {act(A::previous_layer), post(32798), post(32798), post(33263)}},
    {KEY_MINUS, {post(33034), post(33033), none, none}},
    {'0', {post(1251), post(1260), post(1261), post(33009)}},
    digit('1'),
    digit('2'),
    digit('3'),
    digit('4'),
    digit('5'),
    digit('6'),
    digit('7'),
    digit('8'),
    digit('9'),
    {KEY_F8,
     {act(A::last_edit_traces), act(A::next_edit_traces), act(A::previous_edit_traces), act(A::last_edit_traces)}},
    {KEY_SHIFT,
     {act(A::modifier_pressed), act(A::modifier_pressed), act(A::modifier_pressed), act(A::modifier_pressed)}},
    {KEY_CTRL,
     {act(A::modifier_pressed), act(A::modifier_pressed), act(A::modifier_pressed), act(A::modifier_pressed)}},
    letter('A', post(32938), post(32939), post(57642), post(33309)),
    letter('B', post(33018), post(32935), post(32837), none),
    letter('C', post(32903), post(32928), post(57634), post(33165)),
    letter('D', post(33030), post(33012), post(1252), none),
    letter('E', post(32998), post(32999), post(33148), act(A::polygon_outlines)),
    letter('F', post(33016), post(32930), post(1253), none),
    letter('G', post(32789), post(1287), post(1288), none),
    letter('H', post(32997), post(32807), post(33604), none),
    letter('I', post(1110), post(33221), post(1106), none),
    letter('J', post(32833), post(32843), post(32839), none),
    letter('K', post(32862), post(32864), post(32862), none),
    letter('L', post(33035), act(A::focus_layer_list, 33036), act(A::focus_layer_list, 33037),
           act(A::focus_layer_list)),
    letter('M', post(32990), post(32831), post(32866), post(33031)),
    letter('N', post(33017), post(32931), none, act(A::focus_net_box)),
    letter('O', post(32878), post(32879), none, post(1335)),
    letter('P', act(A::filter_type, FILTER_PADS), post(32802), none, post(33065)),
    letter('Q', post(32840), post(32842), post(32841), post(33636)),
    letter('R', post(1271), post(33605), post(32863), none),
    letter('S', post(32814), post(32804), none, post(1331)),
    letter('T', act(A::filter_type, FILTER_TRACES), post(32803), post(32835), none),
    letter('U', act(A::filter_type, FILTER_ANY), post(32805), post(1232), act(A::filter_last_type)),
    letter('V', post(1096), post(1097), post(57637), post(1098)),
    letter('W', post(33061), post(32815), post(32816), post(33095)),
    letter('X', post(33253), post(32892), post(57635), none),
    letter('Y', post(33254), post(32893), none, act(A::filter_type, FILTER_POLYGONS)),
    letter('Z', post(1336), post(32812), none, act(A::focus_zoom_box)),
};

}  // namespace

const KEY_ROW* key_map_rows(int& count) {
  count = static_cast<int>(std::size(rows));
  // The table has static storage, so the pointer stays valid for the whole run and must not be
  // freed.
  return rows;
}

KEY_CELL key_cell(int key, int modifiers, bool alt) {
  // The modifier value is used directly as a column index below, so it has to be range-checked
  // first. Alt combinations have no column and give the empty cell.
  if (alt || modifiers < MOD_NONE || modifiers > MOD_SHIFT_CTRL) return none;
  for (const KEY_ROW& row : rows) {
    // The first matching row wins; a second row for the same key would never be reached.
    if (row.key == key) return row.cells[modifiers];
  }
  return none;
}

// Wraps from 255 to 1, and a number outside the range also restarts at 1.
int next_layer_number(int layer) { return layer >= 255 || layer < 1 ? 1 : layer + 1; }
// Wraps from 1 to 255; numbers outside the range, on either side, also give 255.
int previous_layer_number(int layer) { return layer <= 1 || layer > 255 ? 255 : layer - 1; }

bool LAYER_NUMBER_ENTRY::append(int digit) {
  if (digit < 0 || digit > 9) return false;
  const int next = value_ * 10 + digit;
  // A refused digit leaves the number as it was: after 25, a 5 gives 255, but a 6 would give 256
  // and is dropped, keeping 25. A leading zero is refused because 0 stands for no entry.
  if (next == 0 || next > 255) return false;
  value_ = next;
  return true;
}

std::optional<int> LAYER_NUMBER_ENTRY::release() {
  if (value_ == 0) return std::nullopt;
  const int layer = value_;
  // Clearing here makes the next digit start a new number, and a second release without digits
  // returns nothing.
  value_ = 0;
  return layer;
}
