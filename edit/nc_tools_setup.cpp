/*
 * Edits the NC tool table and keeps D codes, routing paths, the redraw and the job's changed state
 * in step with it. User edits go through set_tool, which writes the table and then calls the
 * hooks, while mapping a D code writes the table directly and calls none. Renumbering has two
 * stages: a map builder decides which old tool each number receives, then transcode_tools applies
 * that map from a snapshot and updates the routing paths. Tool numbers index the 256-entry tables
 * directly.
 */
#include "edit/nc_tools_setup.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>

#include "model/aperture_shapes.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/routing_path.h"
#include "model/walks.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

namespace nc_tool_hooks {

namespace {
void request_full_redraw() { full_redraw = true; }
void mark_job_modified() { model_hooks::set_job_modified(); }
// Does nothing, so the hook can be called without a null test while no table has installed its
// own.
void no_table() {}
}  // namespace

void (*aperture_shapes_changed)() = request_full_redraw;
void (*job_data_changed)() = mark_job_modified;
void (*refresh_dcode_table)() = no_table;

void reset_all() {
  aperture_shapes_changed = request_full_redraw;
  job_data_changed = mark_job_modified;
  refresh_dcode_table = no_table;
}

}  // namespace nc_tool_hooks

namespace {

bool valid_tool(int tool) { return tool >= 1 && tool <= 255; }

// Widens every column to int64_t, so that signed and unsigned table values compare in one type.
int64_t tool_sort_key(int tool, int column) {
  switch (column) {
    case TOOL_COLUMN_TYPE: return nc_tool_table.type[tool];
    case TOOL_COLUMN_DIAMETER: return nc_tool_table.size[tool];
    case TOOL_COLUMN_COUNT: return tool_usage_count(tool);
    default: return tool;
  }
}

}  // namespace

// ---- The tool list ----------------------------------------------------------------------------------

std::array<std::string, 4> tool_row_texts(int tool) {
  const uint32_t count = tool_usage_count(tool);
  return {str_printf("T%d", tool), nc_tool_table.type_name(tool),
          ftoa_trim(nc_tool_table.size[tool] / display_factor, display_decimals),
          count ? str_printf("%u", count) : std::string()};
}

void sort_tool_rows(std::vector<int>& tools, int column) {
  if (tools.size() < 2) return;
  // Sorting the same column again reverses it: diameters 10, 20, 30 have front < back and become
  // 30, 20, 10, and the next call finds front > back and sorts ascending. Equal end keys give
  // ascending.
  const bool descending = tool_sort_key(tools.front(), column) < tool_sort_key(tools.back(), column);
  std::stable_sort(tools.begin(), tools.end(), [&](int a, int b) {
    const int64_t ka = tool_sort_key(a, column), kb = tool_sort_key(b, column);
    if (ka == kb) return false;
    return descending ? ka > kb : ka < kb;
  });
}

std::string tool_type_items() {
  std::string items;
  for (int code = TOOL_PLATED; code <= TOOL_ROUT; ++code) {
    if (!items.empty()) items += ", ";
    items += tool_type_name(code);
  }
  return items;
}

int tool_type_from_text(const std::string& text) {
  for (int code = TOOL_PLATED; code <= TOOL_ROUT; ++code)
    if (strcasecmp(text.c_str(), tool_type_name(code)) == 0) return code;
  return TOOL_UNDEFINED;
}

std::string tool_subject(int tool, bool several) {
  return several ? std::string("for selected tools") : str_printf("T%d", tool);
}

bool set_tool(int tool, int64_t size, int type) {
  // The range is tested before the cast, since a narrowed value could wrap into a plausible size;
  // the && then leaves the table untouched.
  const bool done = size >= INT32_MIN && size <= INT32_MAX &&
                    nc_tool_table.set({tool, static_cast<int32_t>(size), static_cast<uint32_t>(type)});
  if (done && tool_usage_count(tool) != 0) nc_tool_hooks::aperture_shapes_changed();
  nc_tool_hooks::job_data_changed();
  return done;
}

void copy_tool_to(int edited, const std::vector<int>& tools) {
  if (!valid_tool(edited)) return;
  for (int tool : tools)
    if (tool != edited) set_tool(tool, nc_tool_table.size[edited], nc_tool_table.type[edited]);
}

// ---- Mapping a D code to a tool ---------------------------------------------------------------------

int tool_for_size(int64_t size) {
  const int tool = nc_tool_table.find_or_free_tool(size);
  // A result of 0 means that no tool was found, and T1 stands in for it.
  return tool ? tool : 1;
}

NC_TOOL initial_map_tool(const APERTURE& dcode, bool& changed) {
  int tool = dcode.shape.tool_number();
  if (dcode.shape.type != SHAPE_NC_TOOL || !valid_tool(tool)) {
    const EXTENT e = dcode.shape.extent(false);
    // Widened before llabs because the absolute value of INT32_MIN does not fit in 32 bits. An
    // extent of 30 by -50 gives 50.
    const int64_t size = std::max(std::llabs(int64_t{e.w}), std::llabs(int64_t{e.h}));
    tool = tool_for_size(size);
    // Only a free tool is defined here, so a tool found by its size keeps its own type. The flag
    // is set but never cleared, which lets a caller collect it over several D codes.
    if (nc_tool_table.is_free(tool) && nc_tool_table.set({tool, static_cast<int32_t>(size), TOOL_PLATED}))
      changed = true;
  }
  return NC_TOOL::from_tool(tool);
}

bool claim_free_tool(const NC_TOOL& descriptor, int tool) {
  if (descriptor.type >= TOOL_UNDEFINED || !nc_tool_table.is_free(tool)) return false;
  return nc_tool_table.set({tool, descriptor.size, descriptor.type});
}

// ---- Renumbering ------------------------------------------------------------------------------------

namespace {

// The tables as they were before renumbering. A map may swap tools, as with map[1] = 2 and map[2]
// = 1, and writing in place would overwrite T1 before T2 had read it.
struct TOOL_SNAPSHOT {
  uint32_t size[256];
  uint8_t type[256];
  APERTURE_SHAPE* dcodes[256];
  uint32_t paths[256];
};

// Routing paths of moved tools take their new numbers; their compensated outlines depend on the
// tool and are made again.
bool renumber_path_bucket(EL_BUCKET* bucket, void* arg) {
  const int* new_number = static_cast<const int*>(arg);
  // The argument is indexed by old number and holds the new one, with 0 for a tool that did not
  // move. The 255 test must come before the lookup.
  if (bucket->type != EL_PATH || bucket->aperture > 255 || !new_number[bucket->aperture]) return true;
  const int tool = new_number[bucket->aperture];
  bucket->aperture = static_cast<uint32_t>(tool);
  for (EL_REC* r = bucket->first; r; r = r->next) {
    auto* path = static_cast<pkPOLY_D*>(r);
    path->tool = static_cast<uint32_t>(tool);
    path->drop_outline();
    path->update_entry_point();
  }
  return true;
}

}  // namespace

int transcode_tools(const std::vector<int>& map, int n) {
  n = std::clamp(n, 0, std::min(255, static_cast<int>(map.size()) - 1));
  TOOL_SNAPSHOT old;
  std::copy(std::begin(nc_tool_table.size), std::end(nc_tool_table.size), old.size);
  std::copy(std::begin(nc_tool_table.type), std::end(nc_tool_table.type), old.type);
  std::copy(std::begin(tool_aperture_lists), std::end(tool_aperture_lists), old.dcodes);
  std::copy(std::begin(path_counts), std::end(path_counts), old.paths);

  // A tool above n that no number takes keeps what it has, so that its D codes stay listed.
  bool taken[256] = {};
  for (int i = 1; i <= n; ++i)
    if (valid_tool(map[i])) taken[map[i]] = true;
  for (int t = 0; t <= 255; ++t) {
    if (t >= 1 && t > n && !taken[t]) continue;
    tool_aperture_lists[t] = nullptr;
    path_counts[t] = 0;
  }

  int new_number[256] = {};
  std::vector<std::pair<int, int>> moves;  // old, new
  for (int i = 1; i <= n; ++i) {
    // An entry outside 1..255 leaves number i with its own tool.
    const int from = valid_tool(map[i]) ? map[i] : i;
    // Done for unmoved tools too, because the loop above has cleared their slots. For moved ones
    // the list must be in place before set_size runs through it.
    tool_aperture_lists[i] = old.dcodes[from];
    path_counts[i] = old.paths[from];
    if (from == i) continue;
    // The list, size, type and path count move together: set_size also gives the listed D codes the
    // new number and size.
    nc_tool_table.type[i] = old.type[from];
    nc_tool_table.set_size(i, old.size[from]);
    const bool carries_something = old.type[from] != TOOL_UNDEFINED || old.dcodes[from] || old.paths[from];
    if (!carries_something) continue;
    // The inverse of map: map[1] = 5 gives new_number[5] = 1.
    new_number[from] = i;
    moves.emplace_back(from, i);
  }

  std::string message;
  if (moves.empty()) {
    message = "Nothing transcoded";
  } else {
    // The moves were collected by new number; sorting the pairs lists them in the report by old
    // number.
    std::sort(moves.begin(), moves.end());
    const std::string text = str_printf("%d tools transcoded", static_cast<int>(moves.size()));
    if (model_hooks::open_report("Transcoded Tools", false, nullptr)) {
      for (const auto& [from, to] : moves) model_hooks::report_renumber_line(true, from, to);
      model_hooks::close_report(message, text.c_str());
      show_info_text(message.c_str());
    } else {
      message = text;
    }
    LAYER_SET all(false);
    all.set_all();
    // Both databases are walked once with the complete table. A walk for each move could carry a
    // path of T1 to T2 and then on to T3.
    for (int db = 0; db < 2; ++db) walk_layer_set_buckets(db, all, renumber_path_bucket, new_number);
    model_hooks::set_job_modified();
  }
  show_message("%s", message.c_str());
  return static_cast<int>(moves.size());
}

int transcode_order = ORDER_ASCENDING;

std::vector<int> transcode_order_map(int order) {
  std::vector<int> used;
  for (int t = 1; t <= 255; ++t)
    if (tool_usage_count(t) != 0) used.push_back(t);
  const bool by_type = order == ORDER_ASCENDING_BY_TYPE || order == ORDER_DESCENDING_BY_TYPE;
  const bool descending = order == ORDER_DESCENDING || order == ORDER_DESCENDING_BY_TYPE;
  std::stable_sort(used.begin(), used.end(), [&](int a, int b) {
    // Types ascend in both by-type orders; descending reverses only the sizes within a type.
    if (by_type && nc_tool_table.type[a] != nc_tool_table.type[b]) return nc_tool_table.type[a] < nc_tool_table.type[b];
    if (nc_tool_table.size[a] != nc_tool_table.size[b])
      return descending ? nc_tool_table.size[a] > nc_tool_table.size[b] : nc_tool_table.size[a] < nc_tool_table.size[b];
    return false;
  });
  // Fills the unused slot 0 so that positions become tool numbers. With T3 of size 500 and T7 of
  // size 200, ascending gives {0, 7, 3}: T7 becomes T1 and T3 becomes T2.
  used.insert(used.begin(), 0);
  return used;
}

int transcode_all(int order) {
  const std::vector<int> map = transcode_order_map(order);
  // With no used tools the map is {0} and n is 0, so nothing moves.
  return transcode_tools(map, static_cast<int>(map.size()) - 1);
}

std::vector<int> transcode_selected_map(const std::vector<int>& selected, int start) {
  std::vector<int> tools = selected;
  std::sort(tools.begin(), tools.end());
  // Duplicates must go, since the length of the target range is taken from the count.
  tools.erase(std::unique(tools.begin(), tools.end()), tools.end());
  const int last = start + static_cast<int>(tools.size()) - 1;
  if (last > 255) {
    show_error_number(68, start, last, 255);
    return {};
  }
  std::vector<int> outside;  // the numbers the selection leaves, ascending
  for (int t : tools)
    if (t < start || t > last) outside.push_back(t);
  // The range has as many numbers as there are distinct tools, so if all lie inside they already
  // fill it exactly.
  if (outside.empty()) return {};

  std::vector<int> map(256);
  for (int i = 0; i <= 255; ++i) map[i] = i;
  for (size_t k = 0; k < tools.size(); ++k) map[start + static_cast<int>(k)] = tools[k];
  size_t next_free = 0;
  for (int t = start; t <= last; ++t)
    if (!std::binary_search(tools.begin(), tools.end(), t)) map[outside[next_free++]] = t;
  return map;
}

// ---- Tool property pages ----------------------------------------------------------------------------

int32_t padmaster_layer = 1;

TOOL_LAYERS_MODE tool_layers_mode(int mode) {
  switch (mode) {
    case 1:
    case 7: return {"&Padmaster Layer:", false, true, true};
    case 2: return {"&Fill Layer:", true, false, false};
    case 3: return {"&First New Shapes Layer:", true, false, false};
    case 5: return {nullptr, false, false, false};
    case 4: return {"First &Destination Layer:", false, false, false};
    default: return {"First &Destination Layer:", true, false, false};
  }
}

namespace {

bool layer_is_visible(int layer) { return (layer_attrs[layer].cfg.state & LAYER_VISIBLE) != 0; }

int first_visible_layer_of_type(int type_a, int type_b) {
  for (int l = 1; l <= highest_used_layer(); ++l) {
    const int type = layer_attrs[l].cfg.type;
    if ((type == type_a || type == type_b) && layer_visible_with_elements(l)) return l;
  }
  // Layers count from 1, so 0 can mean none and tests false in the caller.
  return 0;
}

}  // namespace

int find_padmaster_layer(int current) {
  int layer = current;
  if (int found = first_visible_layer_of_type(1, 2)) layer = found;
  else if (int found_mask = first_visible_layer_of_type(9, 10)) layer = found_mask;
  // The range test guards the layer_attrs lookup, as current may pass through unchanged. The loop
  // that follows asks only for visibility, not for elements.
  if (layer >= 1 && layer <= 255 && layer_is_visible(layer)) return layer;
  for (int l = 1; l <= highest_used_layer(); ++l)
    if (layer_is_visible(l)) return l;
  return layer;
}
