// The drill commands of the automation link over the hole searches and copper checks.

#include <algorithm>
#include <string>

#include "analysis/analysis_support.h"
#include "analysis/automation.h"
#include "analysis/drill_analyses.h"
#include "analysis/netlist_extraction.h"
#include "model/dcode_table.h"
#include "model/element_outlines.h"
#include "model/layers.h"
#include "utility/messages.h"
#include "utility/progress.h"
#include "utility/progress_dialog.h"
#include "utility/text_units.h"

namespace {

// A HOLE_REF is only a pair of indexes, neither checked here, so it must be used with the same
// groups it was found in, unchanged since. The reference returned lives no longer than that
// vector.
const HOLE_RECORD& hole_of(const std::vector<HOLE_GROUP>& groups, const HOLE_REF& ref) {
  return groups[ref.group].holes[ref.index];
}

std::string centre_text(const HOLE_RECORD& hole) { return format_result_point({hole.x, hole.y}); }

// The copper layers of a drill command: the rest of the line minus the drill layer.
LAYER_SET copper_layers(int drill) {
  // Takes what is left of the arguments, so the caller must already have read the drill layer and
  // any limits.
  LAYER_SET layers = next_layer_set(true, false);
  layers.set(drill, false);
  return layers;
}

// One violation line while the kind's allowance lasts.
void report_drill_violation(const std::vector<HOLE_GROUP>& groups, const DRILL_VIOLATION& v) {
  // Held by reference, so the decrement below is kept in quote and counts against later violations
  // of the same kind; one kind running out does not silence the others.
  uint32_t& allowance = quote->kind_remaining[v.kind];
  if (allowance == 0) return;
  --allowance;
  const HOLE_GROUP& group = groups[v.hole.group];
  // The distance is unsigned: capping it at INT32_MAX before the cast keeps a huge value from
  // turning negative.
  const int32_t rounded = round_to_multiple(static_cast<int>(std::min<uint32_t>(v.distance, INT32_MAX)), 5);
  std::string line = std::to_string(quote->current_layer) + ", " + drill_kind_word(v.kind) + ", " +
                     std::to_string(group.tool) + ", " + format_distance(std::max(0, rounded)) + ", " +
                     format_distance(group.size) + ", " + centre_text(hole_of(groups, v.hole));
  // The segment is an optional tail, so lines of one command can differ in their number of fields.
  if (v.has_segment) line += ", " + format_segment(v.segment);
  add_result("%s\n", line.c_str());
}

// Both hole pair commands: the lines of each hole with its close pairs; the error limit ends the
// command after the lines of the hole that reached it.
void list_close_hole_pairs(int drill, uint32_t max_size, int32_t spacing) {
  const WAIT_CURSOR wait;
  set_status_text("Working");
  report_limit = spacing;
  std::vector<HOLE_GROUP> groups;
  if (!collect_holes(drill, groups)) return;
  for_each_close_hole_pairs(groups, max_size, report_limit, [&](const std::vector<HOLE_PAIR>& pairs) {
    for (const HOLE_PAIR& p : pairs) {
      add_result("%s, %s, %s, %s\n", format_distance(groups[p.a.group].size).c_str(),
                 centre_text(hole_of(groups, p.a)).c_str(), format_distance(groups[p.b.group].size).c_str(),
                 centre_text(hole_of(groups, p.b)).c_str());
      if (quote->result_count >= quote->error_limit) return false;
      ++quote->result_count;
    }
    return true;
  });
}

}  // namespace

// Works layer by layer: the holes are collected once, then each layer's copper is built and
// checked against them, and each violation is written as it is found.
void MinimumDrillRegions() {
  const int drill = next_layer();
  report_limit = next_nonneg_distance();
  count_limit = next_distance();
  const LAYER_SET layers = copper_layers(drill);
  const COMPUTE_SCOPE scope(layers, ANALYSIS_CANCEL_THRESHOLD);
  std::vector<HOLE_GROUP> groups;
  if (!collect_holes(drill, groups)) return;
  DRILL_LIMITS limits{report_limit, count_limit, void_distance(job_metric)};
  int layer = layers.first;
  while (layers.next(layer)) {
    if (layer < 1) continue;
    // Must come before the check, because report_drill_violation takes the layer it prints from
    // quote->current_layer.
    quote->set_layer(layer);
    LAYER_POLY_SET copper(layer, true);
    get_layer_polygons(copper);
    progress_label_printf("Checking drill violations");
    const uint8_t type = layer_attrs[layer].cfg.type;
    // The limits object is shared by all the layers, so this flag is set anew for each one;
    // otherwise a plane layer's setting would carry over to the next.
    limits.plane = type == LAYER_TYPE_CPU || type == LAYER_TYPE_CPL;
    check_drill_regions(copper, groups, limits, [&](const DRILL_VIOLATION& v) { report_drill_violation(groups, v); });
  }
}

// Writes nothing while it searches: one DRILL_WORST is carried through all the layers, and the end
// of the command prints at most one line for each of the three kinds, with the layer it was found
// on.
void GetMinimumDrillRegions() {
  const int drill = next_layer();
  const LAYER_SET layers = copper_layers(drill);
  const COMPUTE_SCOPE scope(layers, DRILL_REGIONS_CANCEL_THRESHOLD);
  std::vector<HOLE_GROUP> groups;
  if (!collect_holes(drill, groups)) return;
  DRILL_WORST worst;
  int layer = layers.first;
  while (layers.next(layer)) {
    if (layer < 1) continue;
    LAYER_POLY_SET copper(layer, true);
    get_layer_polygons(copper);
    if (copper.is_empty()) continue;
    quote->progress_for_layer(layer, "Checking layer %s");
    find_worst_drill_regions(copper, layer, groups, void_distance(job_metric), worst);
  }
  for (int kind : {DRILL_PD, DRILL_CD, DRILL_CVD}) {
    // A kind that was never found has no valid hole reference, so it is passed over before hole_of
    // is called.
    if (!worst.found[kind]) continue;
    const HOLE_RECORD& hole = hole_of(groups, worst.hole[kind]);
    // Only the PD and CD kinds have a measured best distance; CVD is written as a plain 0.
    const std::string distance =
        kind == DRILL_CVD ? "0" : format_distance(kind == DRILL_PD ? worst.best_pd : worst.best_cd);
    add_result("%d, %s, %d, %s, %s, %s\n", worst.layer[kind], drill_kind_word(kind),
               bucket_tool_number(hole.element.bucket), distance.c_str(),
               format_distance(dbp_aperture_min_size(hole.element)).c_str(), centre_text(hole).c_str());
  }
}

void HoleSpacing() {
  const int drill = next_layer();
  const int32_t max_size = next_distance();
  const int32_t spacing = next_nonneg_distance();
  // A negative size becomes 0 here. Cast directly, -1 would become 4294967295, the very value
  // IntersectingHoles passes so that no size exceeds the bound.
  list_close_hole_pairs(drill, static_cast<uint32_t>(std::max(0, max_size)), spacing);
}

void IntersectingHoles() { list_close_hole_pairs(next_layer(), UINT32_MAX, 0); }

void GetHoleSpacing() {
  const WAIT_CURSOR wait;
  set_status_text("Working");
  std::vector<HOLE_GROUP> groups;
  // Read only after closest_hole_pair has returned true.
  HOLE_REF first, second;
  // Fewer than two holes make no pair: nothing is written.
  if (!collect_holes(next_layer(), groups) || !closest_hole_pair(groups, first, second)) return;
  add_result("%s, %s, %s, %s\n", format_distance(groups[first.group].size).c_str(),
             centre_text(hole_of(groups, first)).c_str(), format_distance(groups[second.group].size).c_str(),
             centre_text(hole_of(groups, second)).c_str());
}
