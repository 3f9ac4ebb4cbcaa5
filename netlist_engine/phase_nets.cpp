#include "netlist_engine/phase_nets.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "geometry/outline_distance.h"
#include "geometry/polygon_group.h"
#include "geometry/prepared_group.h"
#include "model/element_db.h"
#include "netlist_engine/contour_tree.h"
#include "netlist_engine/dcode_table.h"
#include "netlist_engine/element_visitors.h"
#include "netlist_engine/layer_stack.h"
#include "netlist_engine/midpoints.h"
#include "netlist_engine/outer_pad_walk.h"
#include "netlist_engine/run_state.h"

uint64_t plane_holes_tested = 0;

namespace {

constexpr int32_t PLANE_GAP_MARGIN = 2000;
constexpr int32_t PLANE_GAP_CAP = 20000;
constexpr int32_t CLEARANCE_HOLE_GAP_CAP = 35000;
constexpr int32_t LAST_PLANE_NET = 199;
constexpr int32_t NOT_CONNECTED_FLAG = 0x20;

// The phase-net records, by job layer and flash position; the first record of a key is kept.
std::map<MIDPOINT_KEY, std::string> phase_records;

int32_t final_net(const KRX_POLYGON& contour) {
  const int32_t n = contour.net();
  return n >= 0 && static_cast<size_t>(n) < run.net_map.size() ? run.net_map[static_cast<size_t>(n)] : n;
}

double distance_to_square(const KRX_POLY_TREE::NODE& node, int32_t x, int32_t y) {
  const double dx = std::max({0.0, static_cast<double>(node.x_min) - x, static_cast<double>(x) - node.x_max});
  const double dy = std::max({0.0, static_cast<double>(node.y_min) - y, static_cast<double>(y) - node.y_max});
  return std::hypot(dx, dy);
}

// The holes of the index whose entry boxes meet the box, children first, then each cell's own list
// in list order, as a box query of the index visits them; fn(entry) true ends the walk (true). The
// holes over a cell's centre lines stay in its list, all of a row of pins along a plane's middle:
// a long list is searched through its side index, not tested hole by hole for every feature.
template <class FN>
bool holes_meeting(const QUAD_NODE<pkPOLY_PG>* node, const lRECT& box, FN&& fn) {
  if (!node || node->cell.disjoint(box)) return false;
  if (node->children)
    for (int q = 3; q >= 0; --q)
      if (holes_meeting(node->children[q], box, fn)) return true;
  const ENTRY_LIST<pkPOLY_PG>* list = node->entries;
  if (!list || !list->may_meet(box)) return false;
  auto meets = [&](const HOLE_ENTRY& e) {
    ++plane_holes_tested;
    return !e.item.box.disjoint(box);
  };
  if (const auto* side = list->side_index(hole_index::side_key)) {
    using SIDE_ITEM = ENTRY_LIST<pkPOLY_PG>::SIDE_ITEM;
    std::vector<SIDE_ITEM> found;
    // The side key holds the entry box: no entry that meets the box is left out.
    side->visit([&](const lRECT& b) { return !b.disjoint(box); },
                [&](const SIDE_ITEM& item) {
                  found.push_back(item);
                  return false;
                });
    std::sort(found.begin(), found.end(), [](const SIDE_ITEM& a, const SIDE_ITEM& b) { return a.order < b.order; });
    for (const SIDE_ITEM& item : found)
      if (meets(*item.entry) && fn(*item.entry)) return true;
    return false;
  }
  for (const HOLE_ENTRY* e = list->head; e; e = e->next)
    if (meets(*e) && fn(*e)) return true;
  return false;
}

// The distance from the point to the contour's outline and holes (as distance_to_point measures
// it) when below `below`, else a distance not below it: only the holes whose boxes come that near
// are measured.
uint32_t distance_within(const pkPOLY& contour, int32_t x, int32_t y, double below) {
  uint32_t d = contour.outer ? distance_to_point(*contour.outer, x, y) : NO_DISTANCE;
  if (!contour.holes) return contour.outer ? d : distance_to_point(contour, x, y);
  const int64_t r = static_cast<int64_t>(std::min<double>(d, std::ceil(below)));
  const auto at = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  holes_meeting(contour.holes->root,
                lRECT{at(int64_t{x} - r), at(int64_t{y} - r), at(int64_t{x} + r), at(int64_t{y} + r)},
                [&](const HOLE_ENTRY& e) {
                  d = std::min(d, distance_to_point(e.item.item, x, y));
                  return false;
                });
  return d;
}

// The nearest plane contour nearer than best_distance: children first, the point's quadrant first,
// a child entered only when its square is nearer than the best so far, and of a node's entries only
// those whose box is (through the node's index when its list is long: long slivers all stay in the
// root); a contour containing the point ends the search. The first of the least distance in that
// order is found whatever the starting bound above it.
struct NEAREST_PLANE {
  const KRX_POLY_TREE& tree;
  int32_t x, y;
  double best_distance;
  const KRX_POLYGON* best = nullptr;

  bool search(const KRX_POLY_TREE::NODE& node) {
    const int first = KRX_POLY_TREE::point_quadrant(node, x, y);
    for (int k = 0; k < 4; ++k) {
      const auto& child = node.children[(first + k) % 4];
      if (child && distance_to_square(*child, x, y) < best_distance && search(*child)) return true;
    }
    if (node.entries.empty()) return false;
    std::vector<uint32_t> near;
    tree.entries_near(node, lRECT{x, y, x, y}, static_cast<int64_t>(std::ceil(best_distance)), near);
    for (uint32_t i : near) {
      const KRX_POLYGON& entry = node.entries[i];
      if (!entry.polygon || !entry.polygon->group) continue;
      // No point of the contour is nearer than its box.
      if (entry.outer_box.distance_to_point(x, y) >= best_distance) continue;
      const int32_t net = final_net(entry);
      if (net < 1 || net > LAST_PLANE_NET) continue;
      if (entry.polygon->contains_point(x, y)) {
        best = &entry;
        best_distance = 0;
        return true;
      }
      const uint32_t d = distance_within(*entry.polygon, x, y, best_distance);
      if (d != NO_DISTANCE && d < best_distance) {
        best = &entry;
        best_distance = d;
      }
    }
    return false;
  }
};

// Whether a hole of the contour holds the point; the holes whose box holds it are found through the
// contour's hole index.
bool in_clearance_hole(const KRX_POLYGON& contour, int32_t x, int32_t y) {
  if (const HOLE_INDEX* holes = contour.polygon->holes)
    return holes_meeting(holes->root, lRECT{x, y, x, y},
                         [&](const HOLE_ENTRY& e) { return e.item.item.polygon->contains_point(x, y); });
  for (const lPOLY* hole = contour.polygon->group->polygons->next; hole; hole = hole->next)
    if (hole->contains_point(x, y)) return true;
  return false;
}

struct FEATURE {
  EL_BUCKET* bucket;
  PAD_REC* record;
};

// Files each feature of the outer-pad walk under its net.
class PHASE_FILING : public OUTER_PAD_ACTIONS {
 public:
  PHASE_FILING(int32_t largest_net, bool no_connection_filter)
      : features_(static_cast<size_t>(largest_net) + 1),
        paste_(static_cast<size_t>(largest_net) + 1),
        no_connection_filter_(no_connection_filter) {}

  void hole(EL_BUCKET& bucket, PAD_REC& hole, const COVERING_PAD&, const COVERING_PAD&) override {
    file(features_, bucket, hole, true);
  }
  void outer_pad(bool, EL_BUCKET& bucket, PAD_REC& pad) override { file(features_, bucket, pad, false); }
  void padstack(bool, EL_BUCKET& bucket, PAD_REC& pad, const COVERING_PAD&) override {
    file(features_, bucket, pad, false);
  }
  void paste_flash(bool, const BOARD_NODE*, EL_BUCKET& bucket, PAD_REC& flash) override {
    file(paste_, bucket, flash, false);
  }

  // Features of net 0 first, each net's holes and pads before its paste flashes.
  template <class VISIT>
  void for_each_feature(VISIT&& visit) const {
    for (size_t net = 0; net < features_.size(); ++net) {
      for (const FEATURE& f : features_[net]) visit(f);
      for (const FEATURE& f : paste_[net]) visit(f);
    }
  }

 private:
  void file(std::vector<std::vector<FEATURE>>& table, EL_BUCKET& bucket, PAD_REC& record, bool is_hole) {
    const int32_t net = record.net >> 6;
    size_t entry = 0;
    if (net < 1) {
      if (!is_hole) return;
    } else if (!(no_connection_filter_ && (record.net & NOT_CONNECTED_FLAG))) {
      if (static_cast<size_t>(net) >= table.size()) return;
      entry = static_cast<size_t>(net);
    }
    table[entry].push_back({&bucket, &record});
  }

  std::vector<std::vector<FEATURE>> features_, paste_;
  bool no_connection_filter_;
};

}  // namespace

int32_t plane_net_reached(const KRX_POLY_TREE& tree, int32_t x, int32_t y, int32_t size_x, int32_t size_y) {
  if (!tree.root()) return 0;
  // A contour farther than the largest gap allowed reaches nothing: the search looks no farther.
  NEAREST_PLANE search{tree, x, y, double(CLEARANCE_HOLE_GAP_CAP) + 1};
  search.search(*tree.root());
  if (!search.best) return 0;
  if (search.best_distance == 0) return final_net(*search.best);
  const int32_t cap = in_clearance_hole(*search.best, x, y) ? CLEARANCE_HOLE_GAP_CAP : PLANE_GAP_CAP;
  const int32_t allowed = std::min(std::max(size_x, size_y) / 2 + PLANE_GAP_MARGIN, cap);
  return search.best_distance > allowed ? 0 : final_net(*search.best);
}

void phase_net_pass() {
  show_progress_text("Phase Nets");
  GetMaxNetnumber_GoThruBoardLayers largest;
  go_thru_elements(largest);
  // Until the adjacency pass has run, unconnected features are filed as no net.
  const bool adjacency_ran = run.block && (run.block->options & TLK_OPT_ADJACENCY);
  PHASE_FILING filing(largest.largest_net, !adjacency_ran);
  outer_pad_walk(WALK_PHASE, filing);
  std::vector<const BOARD_NODE*> planes;
  for (const auto& node : run.stack.conductive)
    if (node->is_plane()) planes.push_back(node.get());
  const TLK_DCODE_TABLE& dcodes = run.dcode_table();
  phase_records.clear();
  filing.for_each_feature([&](const FEATURE& f) {
    std::string text;
    const TLK_DCODE& d = dcodes.at(f.bucket->aperture);
    for (const BOARD_NODE* plane : planes) {
      if (!text.empty()) text += ',';
      const int32_t net =
          plane->tree ? plane_net_reached(*plane->tree, f.record->x, f.record->y, d.size_x, d.size_y) : 0;
      text += std::to_string(net);
    }
    if (!text.empty()) phase_records.emplace(MIDPOINT_KEY{bucket_job_layer(*f.bucket), f.record->x, f.record->y}, text);
  });
  advance_progress(1);
}

std::string plane_net_text(int32_t x, int32_t y, int layer) {
  const auto found = phase_records.find(MIDPOINT_KEY{layer, x, y});
  return found == phase_records.end() ? std::string() : found->second;
}

void release_phase_nets() { phase_records.clear(); }
