// camtool edit OPs of whole-layer moves and layer-wide clean-ups: move, centre and align layers,
// automatic drill alignment, redundant elements, combine by board number, sort by proximity and
// merge collinear traces.

#include <charconv>
#include <cstdlib>

#include "edit/collinear_merge.h"
#include "edit/combine_by_board.h"
#include "edit/edit_engine.h"
#include "edit/layer_alignment.h"
#include "edit/path_order.h"
#include "edit/redundant.h"
#include "model/layers.h"
#include "model/selection_filter.h"
#include "tools/arg_reader.h"
#include "tools/camtool.h"
#include "utility/layer_set.h"
#include "utility/messages.h"

namespace camtool {

namespace {

bool parse_numbers(const std::string& text, int32_t* out, int count) {
  const char* p = text.data();
  const char* end = p + text.size();
  for (int i = 0; i < count; ++i) {
    const auto [next, ec] = std::from_chars(p, end, out[i]);
    if (ec != std::errc()) return false;
    p = next;
    if (i + 1 < count) {
      if (p == end || *p != ',') return false;
      ++p;
    }
  }
  return p == end;
}

// The selected elements deleted with undo (the automation command's removal of redundant elements).
int delete_selection() {
  EDIT_SCOPE scope;
  const auto plain = [](void*) {
    const uint8_t type = engine_state.cursor_bucket->type;
    return static_cast<int>(type == EL_SR_BLOCK || type == EL_GROUP ? BUCKET_SKIP : BUCKET_WALK_RECORDS);
  };
  const auto remove = [](void*) { return static_cast<int>(EDIT_DELETE_WITH_UNDO); };
  if (!run_on_selection(plain, remove, nullptr)) return -1;
  return finish_operation(true, "element", "deleted", false);
}

}  // namespace

const char* const layer_edit_help =
    "  move-layers DX,DY SET move the layers of SET (\"1-3,5\")\n"
    "  center-layers individually|together|current   centre the layers in the job frame, or the\n"
    "                        current layer on the others\n"
    "  align-layers G,C,M[,CURRENT]   align the visible layers: guide G (0 pad, 1 trace, 2 selected,\n"
    "                        3 closest to the selected), corner C (0 UR, 1 LR, 2 UL, 3 LL), match M\n"
    "  auto-align TOLERANCE  align the plated drill layers to a component layer\n"
    "  redundant SET         select the covered elements of SET; redundant-delete SET deletes them\n"
    "  combine-board         combine the visible layers by board number\n"
    "  sort distance|max     sort the layers of the selection (--select layers:SET picks them), or\n"
    "                        every visible layer when nothing is selected, by proximity\n"
    "  merge-collinear       merge the selected collinear traces\n";

int layer_edit_operand_count(const std::string& op) {
  if (op == "move-layers") return 2;
  if (op == "center-layers" || op == "align-layers" || op == "auto-align" || op == "redundant" ||
      op == "redundant-delete" || op == "sort")
    return 1;
  if (op == "combine-board" || op == "merge-collinear") return 0;
  return -1;
}

int run_layer_edit(const std::string& op, const std::vector<std::string>& args) {
  // The preset of the next Move By Displacement lives while the program runs; here, one command.
  struct DISPLACEMENT_SCOPE {
    lPOINT saved = layer_displacement;
    ~DISPLACEMENT_SCOPE() { layer_displacement = saved; }
  } displacement;
  int32_t v[4] = {};
  selection_filter.set_all_layers(true);
  if (op == "move-layers") {
    if (!parse_numbers(args[0], v, 2)) refuse_argument(args[0], "DX,DY in database units");
    const LAYER_SET layers = LAYER_SET::from_text(layer_set_argument(args[1], args[1]).c_str());
    return move_layers_by_displacement(v[0], v[1], layers) ? 0 : 1;
  }
  if (op == "center-layers") {
    if (args[0] == "current") return center_current_layer_on_others() ? 0 : 1;
    if (args[0] != "individually" && args[0] != "together")
      refuse_argument(args[0], "individually, together or current");
    return center_layers_in_frame(1, MAX_LAYER, args[0] == "together") ? 0 : 1;
  }
  if (op == "align-layers") {
    if ((!parse_numbers(args[0], v, 3) && !parse_numbers(args[0], v, 4)) || v[0] < 0 || v[0] > 3 || v[1] < 0 ||
        v[1] > 3 || v[2] < 0 || v[2] > 2)
      refuse_argument(args[0], "G,C,M[,CURRENT] with G and C from 0 to 3 and M from 0 to 2");
    if (v[3] >= 1 && v[3] <= MAX_LAYER) selection_filter.layer = v[3];
    return align_visible_layers(v[0], v[1], v[2]) ? 0 : 1;
  }
  if (op == "auto-align") {
    char* end = nullptr;
    const double tolerance = std::strtod(args[0].c_str(), &end);
    if (args[0].empty() || !end || *end || !(tolerance >= 0)) refuse_argument(args[0], "a tolerance of 0 or more");
    std::string results;
    const bool moved = auto_align_drill_layers(tolerance, results);
    // The results window of the desktop program is the status transcript here.
    if (!results.empty()) show_info_text(results.c_str());
    return moved || !results.empty() ? 0 : 1;
  }
  if (op == "redundant" || op == "redundant-delete") {
    const LAYER_SET layers = LAYER_SET::from_text(layer_set_argument(args[0], args[0]).c_str());
    const int found = remove_redundant_elements(REDUNDANT_COVERED, layers, true);
    if (found < 0) return 1;
    return op == "redundant" || found == 0 || delete_selection() >= 0 ? 0 : 1;
  }
  if (op == "combine-board") return combine_by_board_number() >= 0 ? 0 : 1;
  if (op == "sort") {
    if (args[0] != "distance" && args[0] != "max") refuse_argument(args[0], "distance or max");
    // The sort takes the active layers: those of the selection when there is one (--select layers:SET
    // picks them), the others hidden while it runs.
    struct SHOWN_LAYERS_SCOPE {
      LAYER_CFG saved[255];
      SHOWN_LAYERS_SCOPE() { save_layer_cfgs(saved); }
      ~SHOWN_LAYERS_SCOPE() { restore_layer_cfgs(saved); }
    } shown;
    const LAYER_SET selected([](int layer) { return element_dbs[SELECTED_DATABASE].layers[layer].has_sublayers(); });
    if (selected.any())
      for (int layer = 1; layer <= MAX_LAYER; ++layer)
        if (!selected.contains(layer)) set_layer_state_bits(layer, false, LAYER_VISIBLE);
    sort_by_proximity(args[0] == "max");
    return 0;
  }
  if (op == "merge-collinear") return merge_collinear_traces() >= 0 ? 0 : 1;
  return LAYER_EDIT_NOT_MINE;
}

}  // namespace camtool
