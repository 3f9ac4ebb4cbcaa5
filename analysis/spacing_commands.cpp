// The spacing commands of the automation link over the spacing searches.

#include "analysis/analysis_support.h"
#include "analysis/automation.h"
#include "analysis/spacing_analyses.h"
#include "geometry/outline_distance.h"
#include "model/layers.h"

namespace {

bool is_negative(int layer) { return (layer_attrs[layer].cfg.state & LAYER_NEGATIVE) != 0; }

// A negative layer turned positive is one piece of copper round its clearances: its gaps are those
// between the shapes drawn.
void spacing_polygons(LAYER_POLY_SET& set) {
  if (is_negative(set.layer)) get_drawn_layer_polygons(set);
  else get_layer_polygons(set);
}

bool spacing_of_layer(int layer, void*) {
  quote->progress_for_layer(layer, "Processing layer %s");
  LAYER_POLY_SET set(layer, true);
  spacing_polygons(set);
  const int severity = is_negative(layer) ? 0 : 1;
  const BLANKOUT_INDEX blankouts;
  for_each_spacing_gap(
      set, report_limit, [&](const lRECT& box) { return blankouts.overlaps(box); },
      [&](const SPACING_GAP& gap) { write_counted_violation(gap.segment, severity); });
  return true;
}

bool closest_gap_of_layer(int layer, void*) {
  quote->set_layer(layer);
  LAYER_POLY_SET set(layer, true);
  spacing_polygons(set);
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
