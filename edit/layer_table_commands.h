#pragma once
// The layer table's commands that rework many layers at once: renumbering board layers, ordering
// layers by board layer, moving a run of loaded layers, inserting the selected layers elsewhere,
// the board layer span of a via layer, guessing types from names, deleting the selected layers'
// contents and rewriting the paths in layer names. The table passes its selection as layers.

#include <string>

#include "utility/layer_set.h"

// The number of layers whose board number changed.
int renumber_board_layers();
// The number of layers that moved ("Layers are already ordered" when none).
int order_layers_by_board_layer();

// Move Up (-1) and Move Down (+1) of the run of loaded layers from the cursor layer.
bool move_layer_block_enabled(int layer, int n);
// The number of layers moved; 0 when the run does not fit.
int move_layer_block(int layer, int n);

// Inserts the first run of consecutive selected layers before the cursor layer, pushing loaded
// layers down as far as needed. The number of layers moved; 0 when refused (the reason shown).
int insert_selection(const LAYER_SET& selected, int cursor_layer);

// The board layers a via layer's name says it crosses (empty when none).
LAYER_SET via_span_preselection(int layer);
// Writes the span of the chosen board numbers in front of the via layer's name; false (the error
// shown) when fewer than two board layers were chosen.
bool setup_via_layer(int layer, const LAYER_SET& board_numbers);

// The number of layer types changed; the count is shown as a message.
int guess_layer_types();

// The number of selected layers that held elements.
int delete_selected_layers(const LAYER_SET& layers);

enum LAYER_PATH_CHOICE : int {
  PATH_STRIP = 0,
  PATH_RELATIVE_TO_CURRENT = 1,
  PATH_RELATIVE_TO_JOB = 2,
  PATH_PREFIX_JOB = 3,
};
// The folders end with a separator. The number of names changed; error 93 for an empty selection.
int manipulate_layer_names(const LAYER_SET& selected, int choice, const std::string& current_directory,
                           const std::string& job_directory);
// A layer name rewritten by one path choice.
std::string layer_name_with_path(const std::string& name, int choice, const std::string& current_directory,
                                 const std::string& job_directory);
