/*
 * Works out the numbers and texts behind the measuring clicks and the list of elements under a
 * point. An edge measurement turns both elements into outlines, finds the closest pair of points
 * over their groups and then follows the line through that pair across both outlines. The click
 * functions keep their progress in the caller's step, so the same variable must come back with the
 * next click. The covering list is gathered by a visitor that reads the global current element and
 * writes into a record passed as a void pointer.
 */
#include "view/measurement.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "geometry/distance.h"
#include "geometry/line.h"
#include "geometry/outline_distance.h"
#include "geometry/polygon_group.h"
#include "geometry/prepared_group.h"
#include "geometry/segment_hits.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/picking.h"
#include "model/poly_ops.h"
#include "model/text_commands.h"
#include "model/walks.h"
#include "utility/messages.h"
#include "utility/progress_dialog.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

namespace {

constexpr int32_t SMALLEST_DIMENSION = 100;

std::string length_in_display_unit(int64_t value) {
  std::string text;
  // The formatter gets an int, while a diagonal between 32-bit points can be longer; such a length
  // shows as the largest int instead of wrapping.
  format_length(text, static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)));
  return text;
}

int64_t rounded_distance(const lPOINT& a, const lPOINT& b) {
  // The first operand is widened to double before the subtraction, so points far apart on opposite
  // sides of zero do not overflow 32 bits.
  return std::llround(std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y));
}

// The element's outline for measuring: its own, or a trace's centre line when that is degenerate.
// Null when neither gives a usable outline.
POLYGROUP_PTR measuring_outline(const EL_HANDLE& element) {
  POLYGROUP_PTR outline;
  outline_of_handle(outline, element);
  if (outline && !outline->is_degenerate()) return outline;
  // Only a trace has a centre line to fall back on, and one whose ends coincide has none either.
  if (element.type != EL_TRACE || (element.x1 == element.x2 && element.y1 == element.y2)) return nullptr;
  outline.reset(new lPOLYGROUP(new lPOLY(lSEG::line(element.x1, element.y1, element.x2, element.y2))));
  return outline;
}

// The prepared groups of an outline chain.
std::vector<std::unique_ptr<pkPOLY>> prepared_groups(const lPOLYGROUP* chain) {
  std::vector<std::unique_ptr<pkPOLY>> out;
  for (const lPOLYGROUP* g = chain; g; g = g->next) {
    // Degenerate groups are left out, so the result can be shorter than the chain. When it is
    // empty, the loops of measure_edge_to_edge do not run and no distance is found.
    if (g->is_degenerate()) continue;
    auto prepared = std::make_unique<pkPOLY>(*g);
    prepared->prepare();
    out.push_back(std::move(prepared));
  }
  return out;
}

// Where the infinite line crosses the edges of the outline chain.
void collect_crossings(const lPOLYGROUP* chain, const LINE_EQ& line, std::vector<lPOINT>& out) {
  for (const lPOLYGROUP* g = chain; g; g = g->next) {
    EDGE_BOX_TREE tree(const_cast<lPOLYGROUP*>(g));
    if (!tree.root) continue;
    // The box is grown by a unit: a straight centre line has a box of no width, which no line would cross.
    lRECT box = tree.root->box;
    box.inflate(1);
    lPOINT ends[2] = {lPOINT::none(), lPOINT::none()};
    line.clip_to_box(ends, box);
    // The ends start as none; a group for which the clipping leaves either of them so has no
    // crossings to add.
    if (ends[0].is_none() || ends[1].is_none()) continue;
    HIT_LIST hits;
    collect_hits(pkPOLY_PG(tree.root, g->polygons), lSEG::line(ends[0].x, ends[0].y, ends[1].x, ends[1].y), hits);
    for (auto* node = hits.head; node; node = node->next) out.push_back({node->item.x, node->item.y});
  }
}

// Used when an element has no usable outline. A pad counts as covering without a further test
// because cover_visitor has already found the point inside its box; traces and arcs are tested
// along their centre line.
bool covers_degenerate(const EL_HANDLE& element, const lPOINT& p) {
  switch (element.type) {
    case EL_PAD: return true;
    case EL_TRACE: return segment_touches_point({element.x1, element.y1, element.x2, element.y2}, p.x, p.y);
    case EL_ARC: return arc_segment(element.arc).contains_point(p.x, p.y);
    default: return false;
  }
}

struct COVER_WALK {
  lPOINT point;
  int count = 0;
  std::string text;
};

// Tests the box first, so that an outline is built only for elements whose box holds the point.
// Misses and hits both return true; a hit also adds one line to the text and raises the count.
bool cover_visitor(void* arg) {
  auto* walk = static_cast<COVER_WALK*>(arg);
  EL_HANDLE element;
  element.load(current_element, false);
  lRECT box;
  element.bbox(box);
  if (!box.contains(walk->point)) return true;
  POLYGROUP_PTR outline;
  outline_of_handle(outline, element);
  const bool covers = outline && !outline->is_degenerate() ? outline->contains_point(walk->point.x, walk->point.y)
                                                           : covers_degenerate(element, walk->point);
  if (!covers) return true;
  std::string line;
  element.report(line, true);
  // The aperture table is read only for these types, and an empty size text adds no parentheses.
  if (element.type <= EL_ARC || element.type == EL_GROUP) {
    const std::string size = apertures[element.aperture].shape.size_text();
    if (!size.empty()) line += " (" + size + ")";
  }
  if (dbp_in_even_sublayer(current_element)) line += " (scratch)";
  walk->text += "\n" + line;
  ++walk->count;
  return true;
}

bool visible_bucket(EL_BUCKET* bucket, void*) { return bucket->is_visible(); }

}  // namespace

bool measure_edge_to_edge(const EL_HANDLE& first, const EL_HANDLE& second, EDGE_MEASUREMENT& out) {
  out = EDGE_MEASUREMENT{};
  const POLYGROUP_PTR a = measuring_outline(first), b = measuring_outline(second);
  if (!a || !b) return false;
  const auto pa = prepared_groups(a.get()), pb = prepared_groups(b.get());
  uint32_t best = NO_DISTANCE;
  POINT_PAIR pair{};
  for (const auto& ga : pa)
    for (const auto& gb : pb) {
      const uint32_t d = distance_to(*ga, *gb);
      // distance_best_pair is a global that belongs to the call just made, so it is copied before
      // the next pair of groups is measured. On a tie the first pair stays.
      if (d < best) best = d, pair = distance_best_pair;
    }
  if (best == NO_DISTANCE) return false;
  out.distance = best;
  // Touching elements or two equal points give no direction for a line; across then stays -1 and
  // the text leaves out the inside and outside part.
  if (best > 0 && (pair.x1 != pair.x2 || pair.y1 != pair.y2)) {
    const LINE_EQ line = LINE_EQ::from_points(pair);
    std::vector<lPOINT> crossings;
    collect_crossings(a.get(), line, crossings);
    if (!crossings.empty()) {
      const size_t first_count = crossings.size();
      collect_crossings(b.get(), line, crossings);
      // The second outline's crossings go into the same vector, so growth past first_count shows
      // that the line met both. With edges at x 0 and 15 and at 100 and 115 on a horizontal line,
      // the gap is 85 and across is 115.
      if (crossings.size() > first_count) {
        sort_crossings(crossings);
        out.across = rounded_distance(crossings.front(), crossings.back());
      }
    }
  }
  if (first.type == EL_PAD && second.type == EL_PAD)
    out.centre_distance = rounded_distance({first.x1, first.y1}, {second.x1, second.y1});
  return true;
}

std::string edge_to_edge_text(const EDGE_MEASUREMENT& m) {
  std::string text = "Edge to edge=" + length_in_display_unit(m.distance);
  if (m.across >= 0) text += " (inside), " + length_in_display_unit(m.across) + " (outside)";
  if (m.centre_distance >= 0) text += ". Center to center=" + length_in_display_unit(m.centre_distance);
  return text;
}

// Points sorted here lie along one line, so x orders them from end to end; on a vertical line x
// ties and y decides.
bool compare_crossings(const lPOINT& a, const lPOINT& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; }

void sort_crossings(std::vector<lPOINT>& crossings) {
  std::stable_sort(crossings.begin(), crossings.end(), compare_crossings);
}

// The next step follows from how many elements are selected after the click, not from a count of
// clicks. None starts over, one waits for the second element, and otherwise the pair is measured
// and the tool starts over.
void edge_to_edge_click(int& step, const lPOINT& crosshair) {
  select_at_point(step == 0 ? 0 : 1, crosshair, false);
  const SELECTION_PAIR pair;
  if (pair.count == 0) {
    step = 0;
    return;
  }
  if (pair.count == 1) {
    step = 1;
    return;
  }
  step = 0;
  EDGE_MEASUREMENT m;
  bool measured = false;
  {
    WAIT_CURSOR wait;
    EL_HANDLE first, second;
    first.load(pair.first, true);
    second.load(pair.second, true);
    measured = measure_edge_to_edge(first, second, m);
  }
  set_status_text(measured ? edge_to_edge_text(m).c_str() : "Cannot compute distance");
}

void dimension_click(int& step, lPOINT points[2], const lPOINT& snapped, const lPOINT& crosshair,
                     uint32_t modifier_keys) {
  if (step == 0 || step == 1) {
    points[step] = snapped;
    if (step == 1) {
      const int64_t d = rounded_distance(points[0], points[1]);
      if (d <= SMALLEST_DIMENSION) {
        beep_warning();
        set_status_text(str_printf("Measurement too small (%s)", length_in_display_unit(d).c_str()).c_str());
        // The step stays at 1, so the next click overwrites the refused second point.
        return;
      }
    }
    std::string text = "Dimension from ";
    std::string xy;
    format_point(points[0], xy, " ");
    text += xy + " ";
    if (step == 1) {
      format_point(points[1], xy, " ");
      text += "to " + xy;
    }
    set_status_text(text.c_str());
    ++step;
    return;
  }
  // Reached at step 2, by the third click. The step is back at 0 before the insertion, and the
  // text position is the crosshair itself, not the snapped point.
  set_status_text("");
  step = 0;
  insert_dimension(modifier_keys, points[0].x, points[0].y, points[1].x, points[1].y, crosshair.x, crosshair.y);
}

lPOINT measurement_midpoint(const lPOINT& a, const lPOINT& b) {
  // The sums are made in 64 bits, since two coordinates of 2,000,000,000 would overflow 32. A sum
  // of -3 gives -1, not -2.
  return {static_cast<int32_t>((int64_t{a.x} + b.x) / 2), static_cast<int32_t>((int64_t{a.y} + b.y) / 2)};
}

std::string elements_covering_crosshair(const lPOINT& crosshair) {
  WAIT_CURSOR wait;
  std::string point;
  format_point(crosshair, point, " ");
  COVER_WALK walk;
  walk.point = crosshair;
  walk.text = "Crosshair center at: " + point + "\nElements that overlap (cover) it:\n";
  for (int db = 0; db < 2; ++db) {
    ELEMENT_DB& table = element_dbs[db];
    if (!table.is_shown()) continue;
    for (int layer = 1; layer <= MAX_LAYER; ++layer) {
      LAYER_DATA& data = table.layers[layer];
      if (!data.is_visible()) continue;
      walk_layer_elements(data, visible_bucket, cover_visitor, &walk, true);
    }
  }
  if (walk.count == 0) walk.text += "\nNo visible elements overlap " + point;
  return walk.text;
}
