/*
 * Checks the keyboard table and the layer-number helpers beside it. Single cells are looked up
 * with key_cell and compared with expected literals, while key_map_rows exposes the raw rows for
 * rules that must hold across the table. The remaining tests step layer numbers around their ends
 * and type a number digit by digit through LAYER_NUMBER_ENTRY. Each test builds its own data, so
 * none depends on another.
 */
#include "view/key_map.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Cells checked against the keyboard table as users know it: one per kind of row (sent, posted,
// per-modifier, the view's own actions) and the cells that differ between modifiers.
TEST(KeyMap, CellsOfTheKeyboardTable) {
  // An empty cell {} states that the combination must have no action, which is checked as strictly
  // as a bound one.
  struct CASE {
    int key, modifiers;
    KEY_CELL cell;
  } cases[] = {
      {KEY_SPACE, MOD_NONE, {KEY_ACTION::send, 32933}},
      {KEY_SPACE, MOD_CTRL, {KEY_ACTION::context_menu, 0}},
      {KEY_PAGE_DOWN, MOD_SHIFT_CTRL, {KEY_ACTION::send, 32809}},
      {KEY_HOME, MOD_SHIFT, {KEY_ACTION::post, 32810}},
      {KEY_HOME, MOD_SHIFT_CTRL, {}},
      {KEY_LEFT, MOD_SHIFT, {KEY_ACTION::step_crosshair, 1}},
      {KEY_DOWN, MOD_SHIFT_CTRL, {KEY_ACTION::pan_view, 0}},
      {KEY_EQUALS, MOD_NONE, {KEY_ACTION::next_layer, 0}},
      {KEY_EQUALS, MOD_SHIFT_CTRL, {KEY_ACTION::post, 33262}},
      {KEY_BACKSPACE, MOD_CTRL, {KEY_ACTION::post, 32798}},
      {KEY_MINUS, MOD_CTRL, {}},
      {'0', MOD_SHIFT_CTRL, {KEY_ACTION::post, 33009}},
      {'7', MOD_CTRL, {KEY_ACTION::layer_only, 0}},
      {'9', MOD_SHIFT_CTRL, {KEY_ACTION::layer_append, 0}},
      {'A', MOD_CTRL, {KEY_ACTION::post, 57642}},
      {'E', MOD_SHIFT_CTRL, {KEY_ACTION::polygon_outlines, 0}},
      {'K', MOD_CTRL, {KEY_ACTION::post, 32862}},
      {'L', MOD_SHIFT, {KEY_ACTION::focus_layer_list, 33036}},
      {'M', MOD_SHIFT_CTRL, {KEY_ACTION::post, 33031}},
      {'P', MOD_NONE, {KEY_ACTION::filter_type, 1}},
      {'U', MOD_SHIFT_CTRL, {KEY_ACTION::filter_last_type, 0}},
      {'Y', MOD_SHIFT_CTRL, {KEY_ACTION::filter_type, 4}},
      {'Z', MOD_NONE, {KEY_ACTION::post, 1336}},
      {'Z', MOD_CTRL, {}},
      {'Q', MOD_SHIFT_CTRL, {KEY_ACTION::post, 33636}},
  };
  for (const CASE& c : cases) {
    EXPECT_EQ(key_cell(c.key, c.modifiers, false), c.cell) << c.key << " modifiers " << c.modifiers;
  }
  // Ctrl+A posts 57642 in the table above, so only the Alt flag can empty the cell here.
  EXPECT_EQ(key_cell('A', MOD_CTRL, true), KEY_CELL{}) << "Alt held: default processing";
  EXPECT_EQ(key_cell(KEY_NONE, MOD_NONE, false), KEY_CELL{});
}

// Every key has one row, every posted id is a command number, and a key never sends and posts at once.
TEST(KeyMap, RowsAreUniqueAndIdsPlausible) {
  int count = 0;
  const KEY_ROW* rows = key_map_rows(count);
  std::set<int> keys;
  for (int i = 0; i < count; ++i) {
    // insert reports false in second for a key already in the set, which names the repeated row.
    EXPECT_TRUE(keys.insert(rows[i].key).second) << "duplicate row for key " << rows[i].key;
    for (const KEY_CELL& cell : rows[i].cells) {
      if (cell.action == KEY_ACTION::post || cell.action == KEY_ACTION::send) {
        EXPECT_GE(cell.id, 1000) << rows[i].key;
        // 65535 is the largest number that fits in 16 bits.
        EXPECT_LE(cell.id, 65535) << rows[i].key;
      }
    }
  }
  for (int letter = 'A'; letter <= 'Z'; ++letter) {
    EXPECT_TRUE(keys.count(letter)) << static_cast<char>(letter);
  }
}

// Layer numbers run from 1 to 255, so a step up from 255 skips 0 and lands on 1.
TEST(KeyMap, LayerStepsWrap) {
  EXPECT_EQ(next_layer_number(255), 1);
  EXPECT_EQ(next_layer_number(12), 13);
  EXPECT_EQ(previous_layer_number(1), 255);
  EXPECT_EQ(previous_layer_number(13), 12);
}

TEST(KeyMap, LayerNumberEntryBuildsAndRefusesPast255) {
  LAYER_NUMBER_ENTRY entry;
  EXPECT_FALSE(entry.release().has_value());
  EXPECT_FALSE(entry.append(0)) << "a leading 0 starts no number";
  EXPECT_TRUE(entry.append(1));
  EXPECT_TRUE(entry.append(2));
  // Digits build up in decimal: 1, then 1 * 10 + 2 = 12. Releasing hands the number over and ends
  // the entry, so the next digit starts a new one.
  EXPECT_EQ(entry.release(), 12);
  EXPECT_FALSE(entry.active());

  // 9, 9, 9 would index past the 255-entry layer tables: the third digit is refused.
  EXPECT_TRUE(entry.append(9));
  EXPECT_TRUE(entry.append(9));
  EXPECT_FALSE(entry.append(9));
  // A refused digit leaves the number typed so far: 99 stays, since 999 and 990 both exceed 255.
  EXPECT_EQ(entry.value(), 99);
  EXPECT_FALSE(entry.append(0)) << "990";
  EXPECT_EQ(entry.release(), 99);

  // The limit itself is allowed: 25 * 10 + 5 = 255 passes, while 256 below is refused and leaves
  // 25.
  for (int digit : {2, 5, 5}) EXPECT_TRUE(entry.append(digit));
  EXPECT_EQ(entry.release(), 255);
  for (int digit : {2, 5}) EXPECT_TRUE(entry.append(digit));
  EXPECT_FALSE(entry.append(6));
  EXPECT_EQ(entry.release(), 25);
}

}  // namespace
