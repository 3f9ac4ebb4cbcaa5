#include "formats/routing_path_commands.h"

#include <memory>
#include <vector>

#include "edit/edit_engine.h"
#include "formats/rout_builder.h"
#include "model/aperture_shapes.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/poly_ops.h"
#include "model/routing_path.h"
#include "model/undo.h"
#include "utility/messages.h"
#include "utility/progress.h"
#include "utility/text_units.h"

namespace {
int default_rout_tool() {
  const int tool = nc_tool_table.tool_for_size(0, false);
  return tool >= 1 && tool <= 255 ? tool : 255;
}

// The one tool that chains drawn without an NC-tool aperture share: a free tool, else an unused one.
int reserve_chain_tool() {
  int tool = first_free_tool(1);
  if (tool < 1 || tool > 255) {
    tool = first_unused_tool(1);
    if (tool < 1 || tool > 255) tool = 255;
    nc_tool_table.type[tool] = TOOL_UNDEFINED;
  }
  return tool;
}

int chain_tool(const ROUT_CHAIN& chain, int& reserved) {
  const APERTURE_SHAPE* shape =
      chain.start_element.bucket ? &aperture_at(chain.start_element.bucket->aperture).shape : nullptr;
  if (shape && shape->type == SHAPE_NC_TOOL) {
    const NC_TOOL t = NC_TOOL::from_shape(*shape);
    if (t.tool >= 1 && t.tool <= 255) return t.tool;
  }
  if (reserved == 0) reserved = reserve_chain_tool();
  if (nc_tool_table.type[reserved] == TOOL_UNDEFINED && shape) {
    const EXTENT extent = shape->extent(true);
    nc_tool_table.set_size(reserved, extent.w > 0 ? extent.w : default_rout_tool_size());
    nc_tool_table.type[reserved] = TOOL_ROUT;
  }
  return reserved;
}

// The selected polygons and traces or arcs of one layer, in every level (clear ones too), outside
// blocks and groups (the edit engine deletes only those).
struct LAYER_SOURCES {
  std::vector<DBP> polygons;
  std::vector<DBP> traces;
};

bool gather_sources(EL_BUCKET* bucket, void* arg) {
  auto& sources = *static_cast<LAYER_SOURCES*>(arg);
  std::vector<DBP>* into = bucket->type == EL_POLYGON                           ? &sources.polygons
                           : bucket->type == EL_TRACE || bucket->type == EL_ARC ? &sources.traces
                                                                                : nullptr;
  if (into)
    for (EL_REC* r = bucket->first; r; r = r->next) into->push_back({bucket, r});
  return true;
}

// A path made by the conversion, waiting to be staged where its source lay.
struct MADE_PATH {
  int layer;
  int32_t ordinal;
  std::unique_ptr<pkPOLY_D> path;
};

// Tools are chosen (and a free one taken) only for the paths kept: a path's length does not depend
// on its tool while it has no compensation.
constexpr uint32_t UNCHOSEN_TOOL = 255;

void give_tool(pkPOLY_D& path, int tool) {
  path.tool = static_cast<uint32_t>(tool);
  path.update_entry_point();
}

bool long_enough(pkPOLY_D* path) { return path && path->length() >= SHORTEST_CONVERTED_PATH; }

// Paths of one layer: a polygon is replaced only when every outline of it gave a path.
void convert_layer(int layer, const LAYER_SOURCES& sources, int& reserved, std::vector<MADE_PATH>& made,
                   DBP_SET& consumed, int& consumed_count) {
  for (const DBP& ref : sources.polygons) {
    std::vector<MADE_PATH> outlines;
    bool every_outline = true;
    for (const lPOLY* p = static_cast<POLY_REC*>(ref.record)->group.polygons; p; p = p->next) {
      lPOLY copy(*p);
      copy.next = nullptr;
      const bool clockwise = copy.get_orientation() == 1;
      std::unique_ptr<pkPOLY_D> path(path_from_polygon(copy, UNCHOSEN_TOOL, 0));
      if (path) path->set_orientation(clockwise);
      if (!long_enough(path.get())) {
        every_outline = false;
        break;
      }
      outlines.push_back({layer, ref.bucket->sublayer_ordinal(), std::move(path)});
    }
    if (!every_outline || outlines.empty()) continue;
    for (MADE_PATH& m : outlines) {
      give_tool(*m.path, default_rout_tool());
      made.push_back(std::move(m));
    }
    consumed.add(ref);
    ++consumed_count;
  }
  BuildRoutPaths(sources.traces, true, [&](const ROUT_CHAIN& chain) {
    std::unique_ptr<pkPOLY_D> path(path_from_chain(chain.outline, UNCHOSEN_TOOL, 0, chain.closed));
    if (!long_enough(path.get())) return true;
    give_tool(*path, chain_tool(chain, reserved));
    made.push_back({layer, chain.start_element.bucket->sublayer_ordinal(), std::move(path)});
    for (const DBP& e : chain.elements) consumed.add(e);
    for (const DBP& e : chain.duplicates) consumed.add(e);
    consumed_count += static_cast<int>(chain.elements.size() + chain.duplicates.size());
    return true;
  });
}

int path_buckets_only(void*) {
  const EL_BUCKET* b = engine_state.cursor_bucket;
  return b && b->type == EL_PATH ? BUCKET_WALK_RECORDS : BUCKET_SKIP;
}

struct UNGROUP_RUN {
  bool use_outline = false;
  int paths = 0;
  int made = 0;
};

// The path under the cursor as new traces and arcs in the staging table, with its net; the path
// itself is deleted with undo. A path whose aperture cannot be had stays.
int path_to_traces_visitor(void* arg) {
  auto& run = *static_cast<UNGROUP_RUN*>(arg);
  auto* path = static_cast<pkPOLY_D*>(current_element.record);
  const uint32_t aperture = path_tool_aperture(path->tool);
  if (aperture == NO_APERTURE) return EDIT_KEEP;
  {
    EL_SNAPSHOT saved;
    EL_HANDLE& h = current_el_handle;
    h.aperture = aperture;
    for (const lSEG& s : path_segments(*path, run.use_outline)) {
      if (s.is_arc()) {
        h.type = EL_ARC;
        set_arc_words(h.arc, s);
      } else {
        h.type = EL_TRACE;
        h.x1 = s.x1, h.y1 = s.y1, h.x2 = s.x2, h.y2 = s.y2;
      }
      insert_element(h, false);
      auto* made = static_cast<EL_REC*>(current_element.record);
      if (made != path) {
        if (h.type == EL_ARC) static_cast<ARC_REC*>(made)->net = path->net;
        else static_cast<TRACE_REC*>(made)->net = path->net;
        ++run.made;
      }
      current_element.record = path;
    }
  }
  ++run.paths;
  return EDIT_DELETE_WITH_UNDO;
}

bool holds_compensated_path(EL_BUCKET* bucket, void* found) {
  if (bucket->type != EL_PATH) return true;
  for (EL_REC* r = bucket->first; r; r = r->next)
    if (static_cast<pkPOLY_D*>(r)->compensation() != COMPENSATION_NONE) {
      *static_cast<bool*>(found) = true;
      return false;
    }
  return true;
}
}  // namespace

int convert_selection_to_paths(std::string& message) {
  if (!confirm_ignore_step_repeat()) return -1;
  EDIT_SCOPE scope;
  keep_staged_on_failure();
  // Tools taken for the new paths go back to what they were on undo.
  const NC_TOOL_TABLE tools_before = nc_tool_table;
  int reserved = 0, consumed_count = 0;
  std::vector<MADE_PATH> made;
  DBP_SET consumed;
  ELEMENT_DB& selected = element_dbs[1];
  for (int layer = selected.highest; layer >= 1; --layer) {
    LAYER_SOURCES sources;
    visit_layer_entry(selected.layers[layer], true, false, true, gather_sources, &sources);
    if (sources.polygons.empty() && sources.traces.empty()) continue;
    progress_printf("Finding paths in layer %d", layer);
    convert_layer(layer, sources, reserved, made, consumed, consumed_count);
  }
  if (made.empty()) {
    message = "No new routing paths found in selection";
    show_info_text(message.c_str());
    return 0;
  }
  // The paths are built from the sources' geometry, so the sources can go before the paths come in.
  if (delete_referenced_selected(consumed) < 0) return -1;
  for (MADE_PATH& m : made) {
    find_or_create_bucket({3, m.layer, m.ordinal}, EL_PATH, m.path->tool);
    add_path_record(m.path.release());
  }
  commit_new_elements_quiet(true, false);
  undo_record_tool_changes(tools_before);
  update_highest_layers(0xF);
  const int paths = static_cast<int>(made.size());
  message = count_noun_text(consumed_count, nullptr, true) + " converted to " + count_noun_text(paths, "path", false);
  show_info_text(message.c_str());
  model_hooks::redraw_if_needed();
  return paths;
}

uint32_t path_tool_aperture(uint32_t tool) {
  APERTURE_SHAPE shape;
  NC_TOOL{static_cast<int32_t>(tool), -1, TOOL_KEEP_TYPE}.to_shape(shape);
  return find_or_make_dcode(shape, 3, model_hooks::nc_first_new_dcode(), 0, 0, true);
}

int ungroup_paths_to_traces(bool use_outline, const char* verb, std::string& message, int& paths) {
  paths = 0;
  if (!confirm_ignore_step_repeat()) return -1;
  UNGROUP_RUN run;
  run.use_outline = use_outline;
  {
    EDIT_SCOPE scope;
    keep_staged_on_failure();
    if (!run_on_selection(path_buckets_only, path_to_traces_visitor, &run)) return -1;
    commit_new_elements_quiet(true, false);
    update_highest_layers(0xF);
  }
  paths = run.paths;
  message = count_found_text(paths, "path", verb);
  if (verb) show_count_status(paths, "path", verb);
  model_hooks::redraw_if_needed();
  return run.made;
}

bool selection_has_compensated_paths() {
  bool found = false;
  for_each_selected_bucket(holds_compensated_path, &found, nullptr);
  return found;
}

int convert_paths_to_traces_command() {
  bool use_outline = false;
  if (selection_has_compensated_paths()) {
    const int answer = ask_yes_no("In displaced (compensated) position?", false, true);
    if (answer < 0) {
      show_aborted_if_working();
      return -1;
    }
    use_outline = answer == 1;
  }
  std::string message;
  int paths = 0;
  const int made = ungroup_paths_to_traces(use_outline, nullptr, message, paths);
  if (made < 0) return -1;
  show_info("%s converted to %s", count_noun_text(paths, "path", true).c_str(),
            count_noun_text(made, "trace", false).c_str());
  return made;
}
