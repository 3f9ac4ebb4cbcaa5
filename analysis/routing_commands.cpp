#include "analysis/routing_commands.h"

#include <algorithm>
#include <memory>
#include <tuple>

#include "analysis/analysis_support.h"
#include "analysis/automation.h"
#include "analysis/edge_analyses.h"
#include "analysis/element_records.h"
#include "edit/edit_engine.h"
#include "geometry/boolean_engine.h"
#include "geometry/layer_poly_set.h"
#include "geometry/outline_distance.h"
#include "geometry/polygon_group.h"
#include "model/aperture_outlines.h"
#include "model/aperture_shapes.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_outlines.h"
#include "model/job_changes.h"
#include "model/layer_outlines.h"
#include "model/nc_tools.h"
#include "model/poly_ops.h"
#include "model/routing_path.h"
#include "model/step_repeat.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/str_printf.h"

namespace {

const char* const COMPENSATION_WORDS[] = {"<Several>", "None", "Left", "Right", nullptr};
const char* const DIRECTION_WORDS[] = {"ClockWise", "CounterClockWise", nullptr};

// The prepared outlines of a layer as the routing commands compare them.
constexpr int32_t ROUTING_PREPARE_TOLERANCE = 1000;

void explode_layers(const LAYER_SET& layers) {
  for (int layer = layers.first; layers.next(layer);)
    if (layer >= 1) explode_layer_blocks(layer, 0, false, true);
}

// One segment of a path to be inserted as a trace or an arc with the path's round aperture.
struct STROKE {
  int layer;
  int32_t ordinal;
  uint32_t aperture;
  lSEG segment;
};

// Replaces every routing path of the layers by its segments drawn with the round aperture of its tool
// size; a path whose aperture cannot be found or made stays. The number of paths replaced. Its
// callers deselect everything first: every path is in the unselected table.
uint32_t paths_to_traces(const LAYER_SET& layers) {
  std::vector<DBP> doomed;
  std::vector<STROKE> strokes;
  for (int layer = layers.first; layers.next(layer);) {
    if (layer < 1) continue;
    for (const DBP& ref : layer_records(UNSELECTED_DATABASE, layer, EL_PATH)) {
      auto& path = *static_cast<pkPOLY_D*>(ref.record);
      const int32_t dcode = dcode_for_round(path.tool_size(), 1000);
      const uint32_t aperture = dcode == NO_DCODE ? NO_APERTURE : dcode_index(dcode);
      if (aperture == NO_APERTURE) continue;
      for (const lSEG& s : path_segments(path, false))
        strokes.push_back({layer, ref.bucket->sublayer_ordinal(), aperture, s});
      doomed.push_back(ref);
    }
  }
  for (int layer = layers.first; layers.next(layer);)
    if (layer >= 1) delete_layer_records(doomed, layer);
  for (const STROKE& s : strokes) {
    find_or_create_bucket({2, s.layer, s.ordinal}, s.segment.is_arc() ? EL_ARC : EL_TRACE, s.aperture);
    if (s.segment.is_arc()) {
      ARC_WORDS words;
      set_arc_words(words, s.segment);
      add_arc_record(words);
    } else {
      add_trace_record(s.segment.x1, s.segment.y1, s.segment.x2, s.segment.y2);
    }
  }
  commit_new_elements_quiet(true, true);
  return static_cast<uint32_t>(doomed.size());
}

// Called after everything was deselected: the unselected table holds the whole layer.
void clear_layer(int layer) {
  std::vector<DBP> all;
  for (uint8_t type = EL_PAD; type <= EL_PATH; ++type) {
    const std::vector<DBP> some = layer_records(UNSELECTED_DATABASE, layer, type);
    all.insert(all.end(), some.begin(), some.end());
  }
  delete_layer_records(all, layer);
}

// The layer's routing outline as one closed polygon: its paths become traces, the traces and arcs
// are joined, and the path with the largest box is taken. Null when there is none or it is open.
std::unique_ptr<lPOLY> layer_outline_polygon(int layer) {
  explode_layer_blocks(layer, 0, false, true);
  select_all_elements(false);
  paths_to_traces(LAYER_SET::single(layer));
  const std::vector<ROUT_CHAIN> paths = outline_paths(layer);
  if (paths.empty()) return nullptr;
  const ROUT_CHAIN& main = paths[main_outline_path(paths)];
  if (!main.closed) return nullptr;
  return outline_polygon(main);
}

void stage_polygon(int layer, const lPOLY& polygon) {
  lPOLYGROUP* group = make_polygroup(new lPOLY(polygon));
  find_or_create_bucket({2, layer, 1}, EL_POLYGON, NO_APERTURE);
  add_polygon_record(group);
}

// The prepared groups of a layer, each group of its own in the list.
void prepared_layer_groups(int layer, POLYGROUP_LIST& out) {
  LAYER_POLY_SET set(layer, true);
  // Stopped by Cancel or refused for its size, the preparation holds only part of the layer: the
  // command stops.
  if (!prepare_from_layer(set, layer, false, ROUTING_PREPARE_TOLERANCE)) throw_failed_layer_build();
  set.tree_to_list();
  out.take(set.groups);
}

// The areas a cut follows from inside: those drawn on the layer (closed outlines, outline strokes,
// polygons) and the copper of its flashes, overlapping ones united. False when there is none.
bool layer_cut_areas(int layer, POLYGROUP_LIST& out) {
  layer_area_groups(layer, out);
  LAYER_POLY_SET flashes(layer, true);
  if (!outlines_of_layer_databases(flashes, layer, OUTLINE_FLASHES)) throw_failed_layer_build();
  flashes.tree_to_list();
  out.prepend_chain(flashes.groups.first);
  flashes.groups.first = nullptr;
  out.merge_in_session();
  return out.first != nullptr;
}

// A warning at the centre of the group's largest inscribed circle, when that lies in range.
void write_point_violation(const lPOLYGROUP& group) {
  CIRCLE circle;
  maximum_inscribed_circle(circle, group);
  const lPOINT centre{circle.x, circle.y};
  if (!centre.is_in_range()) return;
  write_violation({centre.x, centre.y, centre.x, centre.y}, 0);
}

// Writes a warning for every part of first minus second larger than the area.
void write_area_differences(const lPOLY& first, const lPOLY& second, double minimum_area) {
  POLYGROUP_LIST a, b;
  a.init_from_polygon(new lPOLY(first));
  b.init_from_polygon(new lPOLY(second));
  a.set_orientation(true);
  b.set_orientation(true);
  subtract_polygroup_lists(a, b, false);
  for (const lPOLYGROUP* g = a.first; g; g = g->next)
    if (std::abs(g->area()) > minimum_area) write_point_violation(*g);
}

// Compares what the tool leaves with the outline it should reproduce: cutting around the outside
// leaves the area inside the stroke's inner edge, cutting a hole removes the area inside its outer
// edge.
void check_routed_outline(pkPOLY_D& path, const lPOLY& original, double minimum_area, bool outside) {
  const std::unique_ptr<lPOLYGROUP> band(stroked_path_outline(path));
  const lPOLY* routed = !band || !band->polygons ? nullptr : outside ? band->polygons->next : band->polygons;
  if (!routed) {
    lPOINT start{0, 0};
    path.start_point(start);
    write_violation({start.x, start.y, start.x, start.y}, 1);
    return;
  }
  if (!outside) write_area_differences(original, *routed, minimum_area);
  write_area_differences(*routed, original, minimum_area);
}

pkPOLY_D* stage_routing_path(int layer, const lPOLY& polygon, int tool, bool clockwise, int compensation) {
  auto line = std::make_unique<lPOLY>(polygon);
  line->flags &= ~POLY_OPEN;
  auto path = std::make_unique<pkPOLY_D>(line.release(), static_cast<uint32_t>(tool));
  path->set_orientation(clockwise);
  path->set_compensation(compensation);
  find_or_create_bucket({2, layer, 1}, EL_PATH, static_cast<uint32_t>(tool));
  pkPOLY_D* placed = path.get();
  add_path_record(path.release());
  return placed;
}

struct HOLE {
  lPOINT centre;
  int32_t diameter;
};

// The round closed paths of the layer no larger than largest, with the holes they cut (the command
// deselected everything first).
void find_round_paths(int layer, int32_t tolerance, int32_t largest, std::vector<DBP>& paths,
                      std::vector<HOLE>& holes) {
  for (const DBP& ref : layer_records(UNSELECTED_DATABASE, layer, EL_PATH)) {
    const auto& path = *static_cast<const pkPOLY_D*>(ref.record);
    if (!path.line || path.is_open()) continue;
    const lRECT box = path.line->box;
    const int64_t width = int64_t(box.xmax) - box.xmin, height = int64_t(box.ymax) - box.ymin;
    if ((width + height) / 2 > largest || std::abs(width - height) > tolerance) continue;
    lPOLY::CIRCLE_FIT fit;
    if (!path.line->fit_circle(fit, tolerance)) continue;
    paths.push_back(ref);
    holes.push_back({{fit.x, fit.y}, fit.diameter + path.tool_size()});
  }
}

// The aperture of every hole, found or made; on failure the apertures made here are removed again
// and the list is empty.
std::vector<uint32_t> hole_apertures(const std::vector<HOLE>& holes, int tool_type) {
  std::vector<uint32_t> apertures_of_holes, made;
  for (const HOLE& hole : holes) {
    NC_TOOL tool;
    tool.size = hole.diameter;
    tool.type = static_cast<uint32_t>(tool_type);
    APERTURE_SHAPE shape;
    tool.to_shape(shape);
    const uint32_t shaped_before = search_shaped_count;
    const uint32_t index = find_or_make_dcode(shape, 5, 1000, 0, 0, true);
    if (index == NO_APERTURE) {
      for (uint32_t i : made) remove_aperture(&apertures[i]);
      search_shaped_count -= static_cast<uint32_t>(made.size());
      return {};
    }
    if (search_shaped_count != shaped_before) made.push_back(index);
    apertures_of_holes.push_back(index);
  }
  return apertures_of_holes;
}

}  // namespace

void PathsToTraces() {
  const LAYER_SET layers = next_layer_set(true, false);
  layer_poly_cache_invalid = true;
  set_status_text("Working");
  explode_layers(layers);
  select_all_elements(false);
  paths_to_traces(layers);
}

void TracesToPolygon() {
  const int layer = next_layer();
  layer_poly_cache_invalid = true;
  set_status_text("Working");
  const std::unique_ptr<lPOLY> polygon = layer_outline_polygon(layer);
  if (!polygon) throw QTR_EXCEPTION(str_printf("No polygons found in layer %d", layer));
  clear_layer(layer);
  stage_polygon(layer, *polygon);
  commit_command_elements(nullptr);
  show_info("Layer %d replaced with one polygon", layer);
}

namespace {

// A refusal of the command, told as a numbered error (the table's "%s" entry).
[[noreturn]] void refuse_routing(const std::string& text) {
  QTR_EXCEPTION refusal(text);
  refusal.number = 42;
  throw refusal;
}

}  // namespace

void ConvertDataToRoutPaths() {
  const int layer = next_layer();
  const bool clockwise = next_choice(DIRECTION_WORDS) == 0;
  const int compensation = next_choice(COMPENSATION_WORDS) - 1;
  if (compensation < 0) throw_bad_arguments();
  double minimum_area = next_area();
  const int32_t diameter = next_distance();
  const bool outside = clockwise != (compensation == COMPENSATION_RIGHT);
  const double tolerance = std::max<int32_t>(diameter / 50, 1000);
  minimum_area = std::max(minimum_area, tolerance * tolerance);
  const int tool = nc_tool_table.find_by_size(diameter);
  if (tool < 1) refuse_routing("Cannot find an available routing tool");
  layer_poly_cache_invalid = true;
  quote->set_layer(layer);
  COMPUTE_SCOPE scope(LAYER_SET::single(layer), ANALYSIS_CANCEL_THRESHOLD);
  if (outside) {
    const std::unique_ptr<lPOLY> polygon = layer_outline_polygon(layer);
    if (!polygon) refuse_routing(str_printf("Cannot generate a routing path in layer %d", layer));
    clear_layer(layer);
    pkPOLY_D* path = stage_routing_path(layer, *polygon, tool, clockwise, compensation);
    check_routed_outline(*path, *polygon, minimum_area, true);
  } else {
    select_all_elements(false);
    POLYGROUP_LIST groups;
    if (!layer_cut_areas(layer, groups))
      refuse_routing(str_printf("Cannot generate a routing path in layer %d", layer));
    clear_layer(layer);
    for (const lPOLYGROUP* g = groups.first; g; g = g->next) {
      if (!g->polygons) continue;
      pkPOLY_D* path = stage_routing_path(layer, *g->polygons, tool, clockwise, compensation);
      check_routed_outline(*path, *g->polygons, minimum_area, false);
    }
  }
  commit_command_elements(nullptr);
}

void SetRoutCompensation() {
  const int compensation = next_choice(COMPENSATION_WORDS) - 1;
  if (compensation < 0) throw_bad_arguments();
  const int layer = next_layer();
  bool changed = false;
  for (int database : {UNSELECTED_DATABASE, SELECTED_DATABASE})
    for (const DBP& ref : layer_records(database, layer, EL_PATH))
      if (static_cast<pkPOLY_D*>(ref.record)->set_compensation(compensation)) changed = true;
  if (!changed) return;
  note_job_change();
  layer_poly_cache_invalid = true;
}

void MakeRoutPCBView() {
  const int target = next_layer();
  const int source = next_layer();
  const LAYER_SET layers = next_layer_set(true, true);
  LAYER_SET scope_layers = layers;
  scope_layers.set(source, true);
  COMPUTE_SCOPE scope(scope_layers, ANALYSIS_CANCEL_THRESHOLD);
  POLYGROUP_LIST routed_areas, board;
  {
    POLYGROUP_LIST source_groups;
    prepared_layer_groups(source, source_groups);
    if (source_groups.first && source_groups.first->polygons)
      for (const lPOLY* hole = source_groups.first->polygons->next; hole; hole = hole->next)
        routed_areas.push_front(make_polygroup(new lPOLY(*hole)));
  }
  for (int layer = layers.first; layers.next(layer);) {
    if (layer < 1) continue;
    POLYGROUP_LIST groups;
    prepared_layer_groups(layer, groups);
    for (const lPOLYGROUP* g = groups.first; g; g = g->next)
      if (g->polygons) board.push_front(make_polygroup(new lPOLY(*g->polygons)));
  }
  subtract_polygroup_lists(routed_areas, board, false);
  for (lPOLYGROUP* g = routed_areas.pop_front(); g; g = routed_areas.pop_front()) {
    find_or_create_bucket({2, target, 1}, EL_POLYGON, NO_APERTURE);
    add_polygon_record(g);
  }
  drop_current_bucket_if_empty();
  commit_command_elements(nullptr);
}

void PathsToHoles() {
  set_status_text("Working");
  const int32_t tolerance = next_nonneg_distance();
  const int32_t largest = next_nonneg_distance();
  const int tool_type = tool_type_from_name(next_arg().c_str());
  if (tool_type == TOOL_UNDEFINED) throw_bad_arguments();
  const int layer = next_layer();
  select_all_elements(false);
  std::vector<DBP> paths;
  std::vector<HOLE> holes;
  find_round_paths(layer, tolerance, largest, paths, holes);
  if (holes.empty()) return;
  // Every hole's aperture before any path goes, so that a full D-code table loses nothing.
  const std::vector<uint32_t> hole_dcodes = hole_apertures(holes, tool_type);
  if (hole_dcodes.empty()) throw QTR_EXCEPTION("No D code available for the holes: nothing converted");
  delete_layer_records(paths, layer);
  for (size_t i = 0; i < holes.size(); ++i) {
    find_or_create_bucket({2, layer, -1}, EL_PAD, hole_dcodes[i]);
    add_pad_record(holes[i].centre.x, holes[i].centre.y);
  }
  commit_command_elements("converted");
}
