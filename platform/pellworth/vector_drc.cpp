#include "platform/pellworth/vector_drc.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "analysis/analysis_support.h"
#include "analysis/drill_analyses.h"
#include "analysis/edge_analyses.h"
#include "analysis/spacing_analyses.h"
#include "geometry/outline_distance.h"
#include "model/element_outlines.h"
#include "model/job_elements.h"
#include "model/layer_outlines.h"
#include "model/layers.h"
#include "utility/files.h"
#include "utility/paths.h"
#include "utility/replace_file.h"
#include "utility/text_units.h"

namespace {

constexpr uint8_t TYPE_DRI = 2;
constexpr uint8_t TYPE_BOARD_OUTLINE = 34;
// A gap's end point lies on a pad when a flash outline comes this close (the outlines are chords).
constexpr int32_t PAD_TOUCH_TOLERANCE = 2;
constexpr int HISTOGRAM_BINS = 10;
constexpr size_t MESSAGE_MAX = 80;

// The checks this library does not carry, by option bit.
struct UNSUPPORTED_CHECK {
  uint32_t bit;
  const char* name;
};
const UNSUPPORTED_CHECK UNSUPPORTED[] = {
    {DRC_UNTERMINATED, "unterminated traces"},  {DRC_CENTERLINE, "centerline disconnection"},
    {DRC_PAD_CONTACT, "pad to pad contact"},    {DRC_SOLDERMASK, "soldermask gap"},
    {DRC_INTERSECTIONS, "trace intersections"}, {DRC_SILKSCREEN, "silkscreen to pad gap"},
};

int32_t to_library(int64_t v) { return round_to_int(double(v) * DRC_EXPORT_SCALE); }

struct DRC_CHECK {
  const DRC_RULES& rules;
  std::vector<CDRCViolation>& out;
  int32_t max_errors = 0;
  bool full = false;

  uint32_t options() const { return uint32_t(rules.words[DRC_W_OPTIONS]); }
  bool enabled(uint32_t bit) const { return options() & bit; }
  // A rule back in database units.
  int32_t limit(int word) const { return rules.words[word] * DRC_IMPORT_SCALE; }

  // False once the error limit is reached.
  bool add(int code, int layer, uint32_t distance, const POINT_PAIR& segment) {
    if (full) return false;
    if ((options() & DRC_FRAME_ONLY) && reduced_save_frame.xmin <= reduced_save_frame.xmax &&
        !reduced_save_frame.contains(segment.x1, segment.y1))
      return true;
    CDRCViolation v;
    v.x1 = to_library(segment.x1), v.y1 = to_library(segment.y1);
    v.x2 = to_library(segment.x2), v.y2 = to_library(segment.y2);
    v.distance = distance == NO_DISTANCE ? 0 : to_library(distance);
    v.board_layer = layer;
    v.code = code;
    out.push_back(v);
    if (max_errors > 0 && int32_t(out.size()) >= max_errors) full = true;
    return !full;
  }
};

bool layer_marked_visible(int layer) {
  const uint8_t state = layer_attrs[layer].cfg.state;
  return (state & LAYER_MARKED) && (state & LAYER_VISIBLE) && layer_has_elements(layer);
}

// Drill layers are visible for the ring check only: their holes are not copper to check.
std::vector<int> copper_layers() {
  std::vector<int> layers;
  for (int layer = 1; layer <= 255; ++layer)
    if (layer_marked_visible(layer) && is_electrical_layer(layer) && layer_attrs[layer].cfg.type != TYPE_DRI)
      layers.push_back(layer);
  return layers;
}

LAYER_SET layer_set_of(const std::vector<int>& layers) {
  LAYER_SET set(false);
  for (int layer : layers) set.set(layer, true);
  return set;
}

// Whether a point of a gap lies on a flash of the layer.
class PAD_LOOKUP {
 public:
  explicit PAD_LOOKUP(int layer) : pads_(layer, true) {
    outlines_of_layer_databases(pads_, layer, OUTLINE_FLASHES);
    index_ = std::make_unique<INDEXED_GROUPS>(pads_);
  }
  bool on_pad(int32_t x, int32_t y) {
    const int32_t t = PAD_TOUCH_TOLERANCE;
    index_->query({x - t, y - t, x + t, y + t}, near_);
    return std::any_of(near_.begin(), near_.end(), [&](uint32_t k) {
      pkPOLY& pad = index_->group(k);
      return pad.contains_point(x, y) || distance_to_point(pad, x, y) <= uint32_t(t);
    });
  }

 private:
  LAYER_POLY_SET pads_;
  std::unique_ptr<INDEXED_GROUPS> index_;
  std::vector<uint32_t> near_;
};

// Gaps between separate copper pieces, named by what the two ends lie on.
void check_gaps(DRC_CHECK& check, int layer) {
  const struct {
    uint32_t bit;
    int word;
    int code;
  } rule_of[3] = {
      {DRC_TRACE_TRACE, DRC_W_TRACE_TRACE, 1}, {DRC_TRACE_PAD, DRC_W_TRACE_PAD, 3}, {DRC_PAD_PAD, DRC_W_PAD_PAD, 2}};
  int32_t widest = 0;
  for (const auto& r : rule_of)
    if (check.enabled(r.bit)) widest = std::max(widest, check.limit(r.word));
  if (widest <= 0) return;
  LAYER_POLY_SET copper(layer, true);
  get_layer_polygons(copper);
  PAD_LOOKUP pads(layer);
  for_each_spacing_gap(copper, widest, nullptr, [&](const SPACING_GAP& gap) {
    const int pad_ends = int(pads.on_pad(gap.segment.x1, gap.segment.y1)) + pads.on_pad(gap.segment.x2, gap.segment.y2);
    const auto& r = rule_of[pad_ends];
    if (check.enabled(r.bit) && gap.distance < uint32_t(check.limit(r.word)))
      check.add(r.code, layer, gap.distance, gap.segment);
  });
}

// Rings and clearances of the holes of every visible drill layer on one copper layer.
void check_rings(DRC_CHECK& check, int layer, const std::vector<std::vector<HOLE_GROUP>>& drills) {
  const bool plane = is_plane_layer(layer), outer = is_outer_signal_layer(layer);
  const int ring_word = plane ? DRC_W_DRILL_PLANE : outer ? DRC_W_DRILL_OUTER : DRC_W_DRILL_OTHER;
  const int ring_code = plane ? 7 : outer ? 5 : 6;
  DRILL_LIMITS limits;
  limits.count = check.limit(ring_word);
  limits.report = check.limit(DRC_W_DRILL_OTHER);
  limits.void_distance = void_distance(job_metric);
  // On outer layers every plated hole needs a pad, on planes copper around it.
  limits.plane = plane || outer;
  LAYER_POLY_SET copper(layer, true);
  get_layer_polygons(copper);
  for (const std::vector<HOLE_GROUP>& groups : drills) {
    check_drill_regions(copper, groups, limits, [&](const DRILL_VIOLATION& v) {
      const HOLE_RECORD& hole = groups[v.hole.group].holes[v.hole.index];
      const POINT_PAIR at = v.has_segment ? v.segment : POINT_PAIR{hole.x, hole.y, hole.x, hole.y};
      int code = 6;
      if (v.kind == DRILL_PD) code = v.has_segment ? ring_code : (plane ? 7 : 9);
      check.add(code, layer, v.has_segment ? v.distance : 0, at);
    });
  }
}

// Copper closer to the board outline than the rule, or outside it.
void check_outline(DRC_CHECK& check, pkPOLY& edge, int layer) {
  LAYER_POLY_SET copper(layer, true);
  get_layer_polygons(copper);
  POLYGROUP_PTR_LIST groups;
  copper.group_ptr_list(groups);
  for (const lPOLYGROUP* g : groups.items) {
    pkPOLY piece(*g);
    piece.prepare();
    const uint32_t d = distance_to(edge, piece);
    const lPOINT first = g->polygons->vertex_point(0);
    const bool outside = !edge.contains_point(first.x, first.y);
    if (d >= uint32_t(check.limit(DRC_W_OUTLINE)) && !outside) continue;
    const POINT_PAIR segment = d == NO_DISTANCE ? POINT_PAIR{first.x, first.y, first.x, first.y} : distance_best_pair;
    if (!check.add(13, layer, d, segment)) return;
  }
}

int outline_layer() {
  for (int layer = 1; layer <= 255; ++layer)
    if (layer_marked_visible(layer) && layer_attrs[layer].cfg.type == TYPE_BOARD_OUTLINE) return layer;
  return 0;
}

std::string ini_path() { return drc_exchange_stem + ".ini"; }

// The parameter file must be there and name its units: it is where the answer goes.
bool parameters_readable() {
  std::string text;
  return !drc_exchange_stem.empty() && read_text_file(ini_path().c_str(), text, 1 << 20) &&
         text.find("Units=") != std::string::npos;
}

void write_result(const std::string& message, bool shorts) {
  REPLACING_FILE file;
  if (!file.open(ini_path())) return;
  std::string text =
      "[DRC]\r\nDCode=0\r\nMessage=" + message.substr(0, MESSAGE_MAX) + "\r\nShorts=" + (shorts ? "y" : "n") + "\r\n";
  if (file.write(text.data(), text.size())) file.commit();
}

std::string unsupported_checks(uint32_t options) {
  std::string names;
  for (const UNSUPPORTED_CHECK& u : UNSUPPORTED)
    if (options & u.bit) names += (names.empty() ? "" : ", ") + std::string(u.name);
  return names;
}

void write_text_report(const char* path, const std::vector<CDRCViolation>& records, size_t first) {
  std::string text = "Vector DRC report\r\n";
  for (size_t i = first; i < records.size(); ++i) {
    const CDRCViolation& v = records[i];
    text += format_temp("%s, layer %d, %d, %d, %d, %d, %d\r\n", drc_code_name(v.code), v.board_layer,
                        v.distance * DRC_IMPORT_SCALE, v.x1 * DRC_IMPORT_SCALE, v.y1 * DRC_IMPORT_SCALE,
                        v.x2 * DRC_IMPORT_SCALE, v.y2 * DRC_IMPORT_SCALE);
  }
  REPLACING_FILE file;
  if (file.open(path) && file.write(text.data(), text.size())) file.commit();
}

}  // namespace

void vector_drc_dll(DRC_RULES* rules, const char* report_path, std::vector<CDRCViolation>* violations) {
  if (!parameters_readable()) return;
  const std::string unsupported = unsupported_checks(uint32_t(rules->words[DRC_W_OPTIONS]));
  if (!unsupported.empty()) {
    write_result("Not supported: " + unsupported, false);
    return;
  }
  const size_t first = violations->size();
  DRC_CHECK check{*rules, *violations, rules->words[DRC_W_MAX_ERRORS]};
  const std::vector<int> layers = copper_layers();
  COMPUTE_SCOPE scope(layer_set_of(layers), ANALYSIS_CANCEL_THRESHOLD);
  for (int layer : layers)
    if (!check.full) check_gaps(check, layer);
  if (check.enabled(DRC_ANNULAR_RING)) {
    std::vector<std::vector<HOLE_GROUP>> drills;
    for (int layer = 1; layer <= 255; ++layer) {
      if (layer_attrs[layer].cfg.type != TYPE_DRI || !(layer_attrs[layer].cfg.state & LAYER_VISIBLE)) continue;
      std::vector<HOLE_GROUP> groups;
      if (collect_holes(layer, groups)) drills.push_back(std::move(groups));
    }
    for (int layer : layers)
      if (!check.full) check_rings(check, layer, drills);
  }
  if (check.enabled(DRC_OUTLINE)) {
    const int outline = outline_layer();
    std::vector<ROUT_CHAIN> paths = outline ? outline_paths(outline) : std::vector<ROUT_CHAIN>{};
    if (paths.empty()) {
      write_result("No closed board outline on the marked layers", false);
      return;
    }
    std::unique_ptr<lPOLY> polygon = outline_polygon(paths[main_outline_path(paths)]);
    pkPOLY edge(*polygon);
    edge.prepare();
    for (int layer : layers)
      if (!check.full) check_outline(check, edge, layer);
  }
  if (report_path && *report_path && check.enabled(DRC_TEXT_REPORT)) write_text_report(report_path, *violations, first);
  write_result(check.full ? format_temp("Success: stopped at %d errors", check.max_errors) : "Success", false);
}

std::string drc_gap_histogram_text(const std::vector<uint32_t>& gaps, int32_t max_gap) {
  std::string text = "Gap, Count\r\n";
  if (max_gap <= 0) return text;
  int counts[HISTOGRAM_BINS] = {};
  for (uint32_t g : gaps)
    if (g < uint32_t(max_gap)) ++counts[std::min<int64_t>(HISTOGRAM_BINS - 1, int64_t(g) * HISTOGRAM_BINS / max_gap)];
  for (int bin = 0; bin < HISTOGRAM_BINS; ++bin)
    text += format_temp("%lld, %d\r\n", (long long)(int64_t(max_gap) * (bin + 1) / HISTOGRAM_BINS), counts[bin]);
  return text;
}

void vector_histogram_dll(DRC_RULES* rules, const char* report_path) {
  if (!parameters_readable()) return;
  const int32_t max_gap = rules->words[DRC_W_TRACE_TRACE] * DRC_IMPORT_SCALE;
  std::vector<uint32_t> gaps;
  const std::vector<int> layers = copper_layers();
  COMPUTE_SCOPE scope(layer_set_of(layers), ANALYSIS_CANCEL_THRESHOLD);
  for (int layer : layers) {
    LAYER_POLY_SET copper(layer, true);
    get_layer_polygons(copper);
    for_each_spacing_gap(copper, max_gap, nullptr, [&](const SPACING_GAP& gap) { gaps.push_back(gap.distance); });
  }
  if (report_path && *report_path) {
    std::string path = report_path;
    change_extension(path, "dst");
    const std::string text = drc_gap_histogram_text(gaps, max_gap);
    REPLACING_FILE file;
    if (!file.open(path) || !file.write(text.data(), text.size()) || !file.commit()) {
      write_result("Can't write the histogram file", false);
      return;
    }
  }
  write_result("Success", false);
}

PELLWORTH_PORT pellworth_vector_port() {
  PELLWORTH_PORT port;
  port.vector_drc = vector_drc_dll;
  port.vector_histogram = vector_histogram_dll;
  return port;
}
