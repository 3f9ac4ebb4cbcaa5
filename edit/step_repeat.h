#pragma once
// Step-and-repeat editing: the selection made into a rectangular array of images (one block per
// level, or plain copies), the parameters of the selected blocks changed, the repeats taken away
// again (One-up), blocks replaced by plain copies (Ungroup), and a recent array repeated.

#include <cstdint>
#include <deque>
#include <string>

#include "model/element_db.h"

// {nx, ny, step_x, step_y}: the parameters the dialog edits; steps in database units.
struct SR_DEFAULTS {
  int32_t nx = 2;
  int32_t ny = 2;
  int32_t step_x = 1000000;
  int32_t step_y = 1000000;
};
extern SR_DEFAULTS step_repeat_defaults;

// Bits of the settings byte that keeps the dialog's options.
enum : uint32_t {
  SR_OPTION_GAPS = 1,          // the distances are gaps between images, not steps
  SR_OPTION_CENTRE_LINES = 2,  // gaps between centre lines (box without aperture sizes)
  SR_OPTION_BLOCKS = 4,        // New makes one block; otherwise plain copies
};
constexpr uint16_t SB_STEP_REPEAT_OPTIONS = 129;
uint32_t step_repeat_options();
void set_step_repeat_options(uint32_t bits);

// Radio index of the distances: 0 steps, 1 gaps between image edges, 2 gaps between centre lines.
enum : int { SR_DISTANCE_STEPS = 0, SR_DISTANCE_EDGES = 1, SR_DISTANCE_CENTRES = 2 };

// Images of one array beyond this many are refused, as the Gerber reader refuses them.
constexpr int64_t MAX_SR_IMAGES = 1000000;
// Elements an array may make (its elements times its images): plain copies are stored one by one;
// a block stores its members once but every image is still drawn, checked and written.
constexpr int64_t MAX_SR_COPIED_ELEMENTS = 10000000;
constexpr int64_t MAX_SR_BLOCK_ELEMENTS = 100000000;

// One entry of the Recent menu: the text shown and the display unit its steps were written in.
struct RECENT_STEP_REPEAT {
  std::string text;
  int8_t unit = 0;
};
constexpr size_t RECENT_STEP_REPEAT_COUNT = 5;
// Newest first.
extern std::deque<RECENT_STEP_REPEAT> recent_step_repeats;
constexpr int ID_RECENT_STEP_REPEAT_FIRST = 33311;

// The block when every bucket of the selected table is a step-and-repeat block of one id, else null;
// box (when given) gets the union of the member boxes on the visible layers (with aperture sizes
// unless option bit 1).
SR_BLOCK* find_selected_block(lRECT* box);
SR_BLOCK* find_block_by_id(int32_t id);
// The steps for distances given as steps (index 0) or as gaps (the box's size added away from 0);
// without a box the box of the selected elements on the visible layers (what New repeats) is used.
lPOINT steps_from_distances(const lPOINT& distances, const lRECT* box, int radio_index);

// The selection becomes an nx × ny array. The new id when elements were repeated, 0 when none, -1
// when refused (bad counts, a result outside the coordinate range, the user's No, out of memory);
// a refusal changes nothing.
int32_t step_and_repeat_selection(const SR_DEFAULTS& parameters, int radio_index, bool plain_copies);
// The blocks of the selected block's id (which < 0) or of the id which get the parameters and the
// new id; one undo step. False when no block was found or the result is refused.
bool change_step_repeat(int32_t nx, int32_t ny, int32_t step_x, int32_t step_y, int32_t new_id, int32_t which);
// Every block of the id (selected table and visible layers only, or both tables) gets the parameters;
// true when a block changed.
bool set_block_parameters(const SR_PARAMS& parameters, int32_t id, bool selected_only);
// The repeats of the blocks of the id (-1: the selected block's, 0: every block) are taken away; the
// selected block's parameters go to the top of the Recent list.
void one_up(int32_t id);
// Takes the repeats of the blocks with the id away until none is left; false when none was found.
bool undo_step_repeat(int32_t id);
// The blocks of the id (-1: the selected block's, 0: every block) become plain copies.
bool ungroup_step_repeat(int32_t id);
// Repeats the selection with the Recent entry of the command id; the entry goes when a block was made.
void repeat_recent(int command_id);

// Installs the reversal of the undo kinds 2 (a new array) and 3 (changed parameters).
void install_step_repeat_undo();
