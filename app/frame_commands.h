#pragma once
// The main frame's own option and tool commands: the display and preference toggles (one table), the
// selection commands, the messages mode, the plotter resolution, the favourite positions, the tool-bar
// layouts, the AutoSave period, and the Tools commands that mail the job for a design check or open
// the quote page.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/edit_dialog_commands.h"
#include "app/settings/profile.h"

class CMainFrame;

// Where a toggle's bit lives.
enum class OPTION_STORE : uint8_t { SETTINGS, DISPLAY, DIRECTORIES };

// One display or preference toggle: the command flips mask in its store; the item is marked while
// the bit is set (while clear for mark_when_clear).
struct OPTION_TOGGLE {
  int id;
  OPTION_STORE store;
  uint16_t offset;  // settings block offset (SETTINGS only)
  uint32_t mask;
  bool mark_when_clear;
  bool marked;  // false for a toggle without a menu item or mark
};
std::span<const OPTION_TOGGLE> option_toggles();
bool option_bit_set(const OPTION_TOGGLE& toggle);

void add_frame_option_commands(CMainFrame& frame, const ADD_COMMAND& add);

// Moves every element between the two databases; the count goes to the status line.
void select_all_command(bool select);
// Swaps the visible selected and unselected buckets; nothing while either side is hidden. The count.
uint32_t invert_selection();
// Background (mode < 0) suspends the view's painting; leaving it resumes the painting.
void set_messages_mode(int mode, bool persist);

// Favourite positions (favourite_positions): "x, y, zoom" texts, the newest first.
constexpr size_t FAVOURITE_POSITION_COUNT = FAVORITE_POSITIONS_KEY.capacity;
std::string current_position_text();
void add_favourite_position();
// False, with "Parameters are incorrect in current units" shown, when the entry does not read.
bool go_to_favorite_position(size_t index);

// Favourite directories (favourite_directories), the newest first.
void add_favourite_directory(const std::string& folder);
// False when the entry is missing or the folder cannot be entered.
bool go_to_favourite_directory(size_t index);

// Shows exactly the layers that hold selected elements; the count of layers whose visibility changed.
int show_only_layers_with_selection();
