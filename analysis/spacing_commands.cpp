// The spacing commands of the automation link over the spacing searches.

#include "analysis/analysis_support.h"
#include "analysis/automation.h"
#include "analysis/spacing_analyses.h"
#include "geometry/outline_distance.h"
#include "model/layers.h"

namespace {

bool spacing_of_layer(int layer, void*) {
  quote->progress_for_layer(layer, "Processing layer %s");
  LAYER_POLY_SET set(layer, true);
  get_layer_polygons(set);
  const int severity = (layer_attrs[layer].cfg.state & LAYER_NEGATIVE) ? 0 : 1;
  const BLANKOUT_INDEX blankouts;
  for_each_spacing_gap(
      set, report_limit, [&](const lRECT& box) { return blankouts.overlaps(box); },
      [&](const SPACING_GAP& gap) { write_counted_violation(gap.segment, severity); });
  return true;
}

bool closest_gap_of_layer(int layer, void*) {
  quote->set_layer(layer);
  LAYER_POLY_SET set(layer, true);
  get_layer_polygons(set);
  const SPACING_GAP gap = closest_groups(set);
  add_result("%d, %s\n", layer, gap.distance == NO_DISTANCE ? "0,0,0,0" : format_segment(gap.segment).c_str());
  return true;
}

}  // namespace

void MinimumSpacing() {
  read_two_limits();
  for_each_layer_with_progress(spacing_of_layer, nullptr);
}

void GetMinimumSpacing() { for_each_layer_with_progress(closest_gap_of_layer, nullptr); }
