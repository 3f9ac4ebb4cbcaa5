#include "analysis/contour_commands.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "analysis/analysis_support.h"
#include "analysis/automation.h"
#include "analysis/element_records.h"
#include "edit/clip.h"
#include "edit/edit_engine.h"
#include "geometry/layer_poly_set.h"
#include "geometry/outline_distance.h"
#include "geometry/polygon_group.h"
#include "model/commit.h"
#include "model/el_handle.h"
#include "model/element_outlines.h"
#include "model/selection_filter.h"
#include "utility/exceptions.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/str_printf.h"

namespace {

// Whether the element crosses the contour's border: it meets the contour without lying wholly
// inside it (a vertex of its outline is outside).
bool crosses_contour(const POLYGROUP_LIST& contour, const DBP& element) {
  bool meets = false;
  for (const lPOLYGROUP* g = contour.first; g && !meets; g = g->next) meets = dbp_touches(element, *g);
  if (!meets) return false;
  const std::unique_ptr<lPOLYGROUP> outline(dbp_outline(element));
  if (!outline) return false;
  for (const lPOLY* p = outline->polygons; p; p = p->next)
    for (int32_t k = 0, i = 0; k < p->count; ++k, i = p->next_index(i)) {
      const lPOINT v = p->vertex_point(i);
      if (!contour.contains_point(v.x, v.y)) return true;
    }
  return false;
}

bool contour_takes(const POLYGROUP_LIST& contour, const DBP& element, bool inside) {
  if (crosses_contour(contour, element)) return true;
  lPOINT p{0, 0};
  dbp_inner_point(element, p);
  return contour.contains_point(p.x, p.y) == inside;
}

// The filter's four "all" switches, open while the element type is chosen and closed again at once;
// the type row goes back when the command ends.
class ELEMENT_TYPE_SCOPE {
 public:
  ELEMENT_TYPE_SCOPE() : saved_row_(selection_filter.type_row) {}
  ~ELEMENT_TYPE_SCOPE() { selection_filter.set_element_type(saved_row_, false); }
  ELEMENT_TYPE_SCOPE(const ELEMENT_TYPE_SCOPE&) = delete;
  ELEMENT_TYPE_SCOPE& operator=(const ELEMENT_TYPE_SCOPE&) = delete;

  bool choose(const std::string& word) {
    SELECTION_FILTER& f = selection_filter;
    const uint8_t layers = f.all_layers, nets = f.all_nets, properties = f.all_properties, dcodes = f.all_dcodes;
    f.all_layers = f.all_nets = f.all_properties = f.all_dcodes = 1;
    const bool known = f.set_element_type_by_name(word, false);
    f.all_layers = layers, f.all_nets = nets, f.all_properties = properties, f.all_dcodes = dcodes;
    return known;
  }

 private:
  uint8_t saved_row_;
};

// ---- Swollen pads --------------------------------------------------------------------------------

struct SWOLLEN_PAD {
  lPOINT centre;
  int32_t radius;
  const lPOLYGROUP* linked = nullptr;  // the copper group under the centre (list 1)
};

const char* const PAD_LINE_KINDS[] = {"Pad", "Hole", "Straight", "Arc", "Polygon", "Path", nullptr};

void read_swollen_pads(int32_t swell, std::vector<SWOLLEN_PAD> lists[2]) {
  for_each_file_line([&] {
    if (next_choice(PAD_LINE_KINDS) != 0) return false;
    const bool second = next_bool();
    const int32_t diameter = next_distance();
    lPOINT p;
    if (!next_xy_point(p)) return false;
    lists[second ? 1 : 0].push_back(
        {p, static_cast<int32_t>(std::min<int64_t>(INT32_MAX, diameter / 2 + int64_t(swell)))});
    return true;
  });
}

void write_finding(const char* kind, const lPOINT& from, const lPOINT& to) {
  add_result("%s, %s\n", kind, format_segment({from.x, from.y, to.x, to.y}).c_str());
}

lRECT circle_box(const SWOLLEN_PAD& c) {
  return {c.centre.x - c.radius, c.centre.y - c.radius, c.centre.x + c.radius, c.centre.y + c.radius};
}

// The group that holds the point: the one whose copper holds it, else the innermost one in one of
// whose holes it lies. Groups nest (a pad in the clearance of a pour), so the first outer outline
// around the point found may be a pour's while the point is on the pad's copper.
PG_LIST_NODE* group_around(LAYER_POLY_SET& set, const lPOINT& p) {
  PG_LIST_NODE* found = nullptr;
  double found_area = 0;
  set.interact(
      [&](PG_LIST_NODE* e) {
        const lPOLYGROUP* g = e->item.item.group;
        if (!g || !g->polygons || !g->polygons->contains_point(p.x, p.y)) return false;
        if (g->contains_point(p.x, p.y)) {
          found = e;
          return true;
        }
        const lRECT& b = g->polygons->box;
        const double area = (double(b.xmax) - b.xmin) * (double(b.ymax) - b.ymin);
        if (!found || area < found_area) found = e, found_area = area;
        return false;
      },
      lRECT{p.x, p.y, p.x, p.y});
  return found;
}

// A circle of list 0 reaching copper: its centre on copper, or in a hole whose edge it reaches.
void check_first_list(LAYER_POLY_SET& set, const std::vector<SWOLLEN_PAD>& circles) {
  for (const SWOLLEN_PAD& c : circles) {
    PG_LIST_NODE* around = group_around(set, c.centre);
    if (!around) continue;
    const lPOLYGROUP& g = *around->item.item.group;
    const bool on_copper = g.contains_point(c.centre.x, c.centre.y);
    if (on_copper || point_polygroup_distance(g, c.centre.x, c.centre.y) <= uint32_t(c.radius))
      write_finding("ToBlob", c.centre, c.centre);
  }
}

bool circle_meets_group(const SWOLLEN_PAD& c, const lPOLYGROUP& g) {
  return g.contains_point(c.centre.x, c.centre.y) ||
         point_polygroup_distance(g, c.centre.x, c.centre.y) <= uint32_t(c.radius);
}

void check_second_list(LAYER_POLY_SET& set, std::vector<SWOLLEN_PAD>& circles) {
  for (SWOLLEN_PAD& c : circles) {
    PG_LIST_NODE* under = set.find_containing(c.centre.x, c.centre.y);
    if (!under) throw QTR_EXCEPTION("Pads don't match original data");
    c.linked = under->item.item.group;
  }
  // Copper of another group within a pad's reach.
  for (const SWOLLEN_PAD& c : circles) {
    const lPOLYGROUP* hit = nullptr;
    set.interact(
        [&](PG_LIST_NODE* e) {
          const lPOLYGROUP* g = e->item.item.group;
          if (g && g != c.linked && circle_meets_group(c, *g)) hit = g;
          return hit != nullptr;
        },
        circle_box(c));
    if (!hit) continue;
    pkPOLY copper(*hit);
    copper.prepare();
    lPOINT nearest = c.centre;
    nearest_point(copper, nearest, c.centre.x, c.centre.y);
    write_finding("ToBlob", c.centre, nearest);
  }
  // Pads of different groups whose swollen circles meet: sorted by left edge, each compared with
  // those that start before its right edge.
  std::vector<size_t> order(circles.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return circle_box(circles[a]).xmin < circle_box(circles[b]).xmin; });
  std::vector<const SWOLLEN_PAD*> partner(circles.size(), nullptr);
  for (size_t k = 0; k < order.size(); ++k) {
    const SWOLLEN_PAD& a = circles[order[k]];
    for (size_t m = k + 1; m < order.size() && circle_box(circles[order[m]]).xmin <= circle_box(a).xmax; ++m) {
      const SWOLLEN_PAD& b = circles[order[m]];
      if (a.linked == b.linked) continue;
      const double dx = double(a.centre.x) - b.centre.x, dy = double(a.centre.y) - b.centre.y;
      const double reach = double(a.radius) + b.radius;
      if (dx * dx + dy * dy > reach * reach) continue;
      if (!partner[order[k]]) partner[order[k]] = &b;
      if (!partner[order[m]]) partner[order[m]] = &a;
    }
  }
  for (size_t i = 0; i < circles.size(); ++i)
    if (partner[i]) write_finding("ToPad", circles[i].centre, partner[i]->centre);
}

}  // namespace

void SelectElementsDelimitedBy() {
  const int contour_layer = next_layer_or_all();
  const bool inside = next_bool();
  select_all_elements(false);
  ELEMENT_TYPE_SCOPE element_type;
  if (!element_type.choose(next_arg())) throw_bad_arguments();
  const bool partial = next_bool();
  (void)partial;  // only top-level elements are offered: blocks and groups are never split
  const LAYER_SET layers = next_layer_set(true, false);
  POLYGROUP_LIST contour;
  if (contour_layer != 0 && !layer_area_groups(contour_layer, contour))
    throw QTR_EXCEPTION(str_printf("No polygons in layer %d", contour_layer));
  OUTLINE_SCOPE outlines;
  std::vector<DBP> taken;
  for (int layer = layers.first; layers.next(layer);) {
    if (layer < 1) continue;
    // Everything was deselected above: the unselected table holds every candidate.
    for (uint8_t type = EL_PAD; type <= EL_PATH; ++type)
      for (const DBP& ref : layer_records(UNSELECTED_DATABASE, layer, type)) {
        EL_HANDLE handle;
        handle.load(ref, false);
        if (!selection_filter.accepts(handle)) continue;
        if (!contour.first || contour_takes(contour, ref, inside)) taken.push_back(ref);
      }
  }
  apply_to_records(taken, layers, EDIT_REFILE, 3);
  const int count = finish_selection_change(false, false);
  if (count >= 0) show_count_status(count, "element", "selected");
}

void ClipToPoly() {
  const int mode = next_bool() ? 1 : 0;
  const int32_t margin = next_nonneg_distance();
  const int polygon_layer = next_layer();
  const int data_layer = next_layer();
  const int target_layer = next_layer();
  set_status_text("Working");
  clip_to_polygon(mode, margin, polygon_layer, data_layer, target_layer);
  // The target's copper changed: the next analysis measures it afresh.
  layer_poly_cache_invalid = true;
}

void ValidateSwollenPads() {
  const int layer = next_layer();
  const int32_t swell = next_nonneg_distance();
  report_limit = swell;
  std::vector<SWOLLEN_PAD> lists[2];
  read_swollen_pads(swell, lists);
  COMPUTE_SCOPE scope(LAYER_SET::single(layer), ANALYSIS_CANCEL_THRESHOLD);
  LAYER_POLY_SET set(layer, true);
  get_layer_polygons(set);
  set.build_tree();
  // Counted also when a pad does not match the copper.
  struct COUNT_TESTS {
    const LAYER_POLY_SET& set;
    ~COUNT_TESTS() { layer_poly_entries_tested += set.entries_tested; }
  } count_tests{set};
  check_first_list(set, lists[0]);
  if (!lists[1].empty()) check_second_list(set, lists[1]);
}
