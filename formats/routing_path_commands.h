#pragma once
// The two selection commands of routing paths: selected polygons and traces become paths, and
// selected paths become traces again. Until the edit engine exists they reach the selection, the
// staging tables and the step-and-repeat question through hooks that its owner installs.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "geometry/segment.h"
#include "model/element_db.h"

struct pkPOLY_D;

struct ROUT_EDIT_HOOKS {
  // True when the selection holds no step-and-repeat block or the user agrees to ignore them.
  std::function<bool()> confirm_ignore_step_repeat;
  // The selected polygon outlines and trace or arc records of one layer.
  std::function<void(int layer, std::vector<const lPOLY*>& outlines, std::vector<DBP>& traces)> selected_on_layer;
  // Takes a new path into the running operation's staging table on the layer.
  std::function<void(int layer, pkPOLY_D* path)> stage_path;
  // Inserts one segment as a trace or arc with the aperture (staged like stage_path).
  std::function<void(const lSEG& segment, uint32_t aperture)> stage_segment;
  // The selected paths; the converted source elements are handed back to the engine.
  std::function<std::vector<pkPOLY_D*>()> selected_paths;
  std::function<void(const std::vector<DBP>& sources)> consumed;
};

// Paths shorter than this are dropped by the conversion.
constexpr double SHORTEST_CONVERTED_PATH = 3000;

// Converts the selection layer by layer from the highest; the count of new paths, -1 when refused.
// The message is the status text of the result.
int convert_selection_to_paths(const ROUT_EDIT_HOOKS& hooks, int highest_layer, std::string& message);
// Every selected path's centre line (or outline) as traces and arcs with the aperture, committed as
// one undo step; the count of new elements, -1 when refused. The message counts the paths ("3 paths
// ungrouped" for the verb "ungrouped"); with a verb it is shown in the status line too.
int ungroup_paths_to_traces(const ROUT_EDIT_HOOKS& hooks, uint32_t aperture, bool use_outline, const char* verb,
                            std::string& message);
