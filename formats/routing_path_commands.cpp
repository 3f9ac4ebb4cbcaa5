#include "formats/routing_path_commands.h"

#include <memory>

#include "formats/rout_builder.h"
#include "model/aperture_shapes.h"
#include "model/dcode_table.h"
#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/routing_path.h"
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
}  // namespace

int convert_selection_to_paths(const ROUT_EDIT_HOOKS& hooks, int highest_layer, std::string& message) {
  if (hooks.confirm_ignore_step_repeat && !hooks.confirm_ignore_step_repeat()) return -1;
  int converted = 0, made = 0, reserved = 0;
  std::vector<DBP> sources;
  for (int layer = highest_layer; layer >= 1; --layer) {
    std::vector<const lPOLY*> outlines;
    std::vector<DBP> traces;
    hooks.selected_on_layer(layer, outlines, traces);
    if (outlines.empty() && traces.empty()) continue;
    progress_printf("Finding paths in layer %d", layer);
    std::vector<std::unique_ptr<pkPOLY_D>> paths;
    for (const lPOLY* outline : outlines) {
      lPOLY copy(*outline);
      const bool clockwise = copy.get_orientation() == 1;
      std::unique_ptr<pkPOLY_D> path(path_from_polygon(*outline, static_cast<uint32_t>(default_rout_tool()), 0));
      if (!path) continue;
      path->set_orientation(clockwise);
      paths.push_back(std::move(path));
      ++converted;
    }
    BuildRoutPaths(traces, true, [&](const ROUT_CHAIN& chain) {
      const int tool = chain_tool(chain, reserved);
      std::unique_ptr<pkPOLY_D> path(path_from_chain(chain.outline, static_cast<uint32_t>(tool), 0, chain.closed));
      if (path) paths.push_back(std::move(path));
      converted += static_cast<int>(chain.elements.size());
      return true;
    });
    for (auto& path : paths) {
      if (path->length() < SHORTEST_CONVERTED_PATH) continue;
      hooks.stage_path(layer, path.release());
      ++made;
    }
    sources.insert(sources.end(), traces.begin(), traces.end());
  }
  if (hooks.consumed) hooks.consumed(sources);
  if (made == 0) {
    message = "No new routing paths found in selection";
  } else {
    message = count_noun_text(converted, nullptr, true) + " converted to " + count_noun_text(made, "path", false);
  }
  return made;
}

int ungroup_paths_to_traces(const ROUT_EDIT_HOOKS& hooks, uint32_t aperture, bool use_outline, const char* verb,
                            std::string& message) {
  if (hooks.confirm_ignore_step_repeat && !hooks.confirm_ignore_step_repeat()) return -1;
  int made = 0, paths = 0;
  for (pkPOLY_D* path : hooks.selected_paths()) {
    for (const lSEG& s : path_segments(*path, use_outline)) {
      hooks.stage_segment(s, aperture);
      ++made;
    }
    ++paths;
  }
  if (made > 0) model_hooks::commit_pending_with_undo(false, false);
  message = count_found_text(paths, "path", verb);
  if (verb) show_count_status(paths, "path", verb);
  return made;
}
