/*
 * Finds pairs of different nets whose copper lies within a given separation, writes them to an
 * intermediate file and marks one item per pair and net for reporting. adjacency_pass sets the
 * order: the search fills the shared adjnets table, the file is written, shielding runs if an
 * option asks for it, and the choice comes last because it reads the shielded flags. The returned
 * pair map feeds the file, while the table keeps both directions of each contour pair for the
 * later steps. Items hold plain pointers into the layers' contour trees, so they are usable only
 * while those trees stand unchanged.
 */
#include "netlist_engine/adjacency.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <set>
#include <string>

#include "geometry/outline_distance.h"
#include "geometry/polygon_group.h"
#include "geometry/prepared_group.h"
#include "model/element_db.h"
#include "netlist_engine/contour_tree.h"
#include "netlist_engine/dcode_table.h"
#include "netlist_engine/intermediate_files.h"
#include "netlist_engine/layer_stack.h"
#include "netlist_engine/netlist_records.h"
#include "netlist_engine/run_state.h"
#include "utility/progress.h"
#include "utility/str_printf.h"

namespace {

// Spare entries added past the requested net, so that rising net numbers do not resize the table
// one by one.
constexpr size_t ADJNETS_GROWTH = 500;
constexpr size_t ADJACENCY_SPILL_BYTES = 16384;

// Indexed by net number; an entry no pair has touched keeps net -1 and an empty list.
std::vector<ADJNETS> adjnets;

// Translates the contour's stored net through run.net_map. A number outside the map, negative ones
// included, is returned unchanged, so callers still have to reject values below 1.
int32_t final_net(const KRX_POLYGON& contour) {
  const int32_t n = contour.net();
  return n >= 0 && static_cast<size_t>(n) < run.net_map.size() ? run.net_map[static_cast<size_t>(n)] : n;
}

// The net must not be negative, as the cast would turn it into a huge index. Asking for net 700 in
// a table of 600 grows it to 1200 entries. Growth moves the entries, so the returned reference
// must not be kept across another call.
ADJNETS& net_entry(int32_t net) {
  if (static_cast<size_t>(net) >= adjnets.size()) adjnets.resize(static_cast<size_t>(net) + ADJNETS_GROWTH);
  ADJNETS& entry = adjnets[static_cast<size_t>(net)];
  entry.net = net;
  return entry;
}

// Sorting the two nets first makes (7, 3) and (3, 7) the same key. If that pair is met at 120 and
// again at 90, the map ends with 90.
void record_pair(ADJACENT_PAIRS& pairs, int32_t a, int32_t b, uint32_t distance) {
  const auto key = std::minmax(a, b);
  auto [at, inserted] = pairs.emplace(key, distance);
  if (!inserted) at->second = std::min(at->second, distance);
}

// The outlines of the drill holes whose D code has one, placed at the holes, with the hole's net.
std::vector<std::unique_ptr<pkPOLY>> hole_outlines(std::set<int32_t>& outer_nets) {
  std::vector<std::unique_ptr<pkPOLY>> outlines;
  const TLK_DCODE_TABLE& dcodes = run.dcode_table();
  for (int layer : drill_layers(run.params, run.stack.drill_type))
    walk_layer_buckets(run.params, dcodes, layer, [&](EL_BUCKET& b) {
      // A pad takes part only if its D code bears copper and has an outline; other drill pads add
      // neither an outline nor a net.
      if (b.type != EL_PAD || !dcodes.is_copper_bearing(b.aperture) || !dcodes.at(b.aperture).outline) return;
      for (EL_REC* r = b.first; r; r = r->next) {
        const PAD_REC& hole = *static_cast<PAD_REC*>(r);
        lPOLYGROUP copy(*dcodes.at(b.aperture).outline);
        // The copied group still carries the link to whatever followed the table's group; cutting
        // it keeps the hole a single group.
        copy.next = nullptr;
        copy.translate({hole.x, hole.y});
        // The net number sits above the low six bits of the field. Net 20 with low bits 5 is
        // stored as 1285, and 1285 >> 6 gives 20 again; the copy keeps its own low bits.
        const int32_t net = hole.net >> 6;
        copy.net = (net << 6) | (copy.net & 63);
        outlines.push_back(std::make_unique<pkPOLY>(copy));
        // A net seen here counts as an outer net even if no outer-layer contour carries it, which
        // lets its contours on other layers be paired.
        outer_nets.insert(net);
      }
    });
  return outlines;
}

// Holes near plane copper: the plane contours' stored numbers, as the planes keep their own.
void pair_holes_with_planes(const std::vector<std::unique_ptr<pkPOLY>>& outlines, int32_t separation,
                            ADJACENT_PAIRS& pairs) {
  for (const auto& node : run.stack.conductive) {
    if (!node->is_plane() || !node->tree) continue;
    for (const auto& outline : outlines) {
      const lRECT outline_box = KRX_POLYGON::box_of(outline.get());
      const int32_t a = outline->group->net >> 6;
      node->tree->for_each([&](KRX_POLYGON& contour) {
        if (!contour.polygon || !contour.polygon->group) return;
        // The cheap box test comes first: outlines lie inside their boxes, so boxes too far apart
        // spare the exact distance.
        if (box_distance(outline_box, contour.box()) > separation) return;
        const int32_t b = contour.polygon->group->net >> 6;
        // Copper of the same net is no adjacency, and numbers below 1 are not treated as nets.
        if (a == b || a < 1 || b < 1) return;
        const uint32_t d = distance_to(*outline, *contour.polygon);
        // These pairs go into the map alone. They reach the adjacency file but get no per-net
        // item, so shielding and the reported choice do not see them.
        if (d != NO_DISTANCE && d <= static_cast<uint32_t>(separation)) record_pair(pairs, a, b, d);
      });
    }
  }
}

// Written under a temporary name and renamed, so a failed write leaves no half file for the
// writers to read.
void write_adjacency_file(const ADJACENT_PAIRS& pairs) {
  const std::string path = intermediate_path("__c_adj__");
  // Without a path there is nowhere to write and the step is skipped quietly, whereas a failed
  // open or commit stops with an error.
  if (path.empty()) return;
  NETLIST_OUTPUT_FILE file;
  if (!file.open(path)) throw_net_error(TLK_DATA_ERROR, "Can't create adjacency temp data file.");
  std::string text = str_printf("%d\n", static_cast<int>(run.params.units));
  for (const auto& [pair, distance] : pairs) {
    text += str_printf("%d\t%d\t%u\n", pair.first, pair.second, distance);
    // Text is handed over in blocks of about 16 KB, so memory does not grow with the number of
    // pairs.
    if (text.size() >= ADJACENCY_SPILL_BYTES) {
      file.write(text);
      text.clear();
    }
  }
  // Writes the remainder, which is just the units line when there are no pairs.
  file.write(text);
  if (!file.commit()) throw_net_error(TLK_DATA_ERROR, "Can't create adjacency temp data file.");
}

// Shielding geometry, on the outlines' vertices (arc entries by their chords).
std::vector<lPOINT> vertices(const lPOLY& outline) {
  std::vector<lPOINT> out;
  if (outline.used <= 0) return out;
  out.reserve(static_cast<size_t>(outline.count));
  int32_t i = 0;
  for (int32_t k = 0; k < outline.count; ++k) {
    out.push_back(outline.vertex_point(i));
    // The loop counts vertices, but the position moves by next_index, because entries and vertices
    // need not match one to one where there are arcs.
    i = outline.next_index(i);
  }
  return out;
}

// Computes 4 * pi * area / perimeter^2, which is 1 for a circle and less for other shapes: a
// square of side s gives 4 * pi * s^2 / (16 * s^2), about 0.785. The perimeter comes from the
// first polygon only, which must exist; a zero perimeter yields 0 instead of a division by zero.
double circularity(const lPOLYGROUP& group) {
  double perimeter = 0;
  const std::vector<lPOINT> v = vertices(*group.polygons);
  for (size_t i = 0; i < v.size(); ++i) {
    const lPOINT a = v[i], b = v[(i + 1) % v.size()];
    perimeter += std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
  }
  return perimeter > 0 ? 4 * std::numbers::pi * std::abs(group.area()) / (perimeter * perimeter) : 0;
}

// Sets the two marks shield_adjacencies reads. The board area is the box around all tree roots;
// without a root it stays 0 and no contour becomes a blob.
void classify_contours(bool ignore_blobs) {
  double board_area = 0;
  lRECT all = lRECT::empty();
  for (const auto& node : run.stack.conductive)
    if (node->tree && node->tree->root()) {
      const auto* root = node->tree->root();
      all.add_in_place(lRECT{root->x_min, root->y_min, root->x_max, root->y_max});
    }
  if (all.xmin <= all.xmax)
    board_area = (static_cast<double>(all.xmax) - all.xmin) * (static_cast<double>(all.ymax) - all.ymin);
  for (const auto& node : run.stack.conductive) {
    if (!node->tree) continue;
    node->tree->for_each([&](KRX_POLYGON& c) {
      // Cleared before the early return, so marks from a previous pass do not survive on contours
      // without a group.
      c.blob_mark = c.compact_mark = 0;
      if (!c.polygon || !c.polygon->group) return;
      const lRECT box = c.box();
      const double w = static_cast<double>(box.xmax) - box.xmin, h = static_cast<double>(box.ymax) - box.ymin;
      const double area = std::abs(c.polygon->group->area());
      if (ignore_blobs && w > 0 && h > 0 && board_area > 0) {
        // A contour covering 70% of the board is a blob whatever its shape. A smaller one must
        // fill 40% of its box, be no narrower than 1:5 and cover 8% of the board: on a 1000 x 1000
        // board, a 400 x 300 box filled to 90% has aspect 0.75 and share 0.108, so it qualifies.
        const double fill = area / (w * h), aspect = std::min(w / h, h / w), share = area / board_area;
        c.blob_mark = share >= 0.7 || (fill >= 0.4 && aspect >= 0.2 && share >= 0.08);
      }
      // The limit of 0.9 lets through circles and near-circles such as a regular octagon (about
      // 0.95), but not a square.
      c.compact_mark = circularity(*c.polygon->group) > 0.9;
    });
  }
}

// Gives 1 when a, b, c turn counter-clockwise, -1 when clockwise and 0 when in line: (0,0),
// (10,0), (10,5) has cross product 50, hence 1. Doubles are used because products of coordinate
// differences can overflow 32 bits.
int turn_sign(const lPOINT& a, const lPOINT& b, const lPOINT& c) {
  const double cross = (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                       (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x);
  return (cross > 0) - (cross < 0);
}

// A proper crossing: the ends of each segment strictly on both sides of the other.
bool segments_cross(const lPOINT& p, const lPOINT& q, const lPOINT& a, const lPOINT& b) {
  return turn_sign(p, q, a) * turn_sign(p, q, b) < 0 && turn_sign(a, b, p) * turn_sign(a, b, q) < 0;
}

bool segment_crosses(const std::vector<lPOINT>& outline, const lPOINT& p, const lPOINT& q) {
  // The modulo adds the closing edge from the last vertex back to the first.
  for (size_t i = 0; i < outline.size(); ++i)
    if (segments_cross(p, q, outline[i], outline[(i + 1) % outline.size()])) return true;
  return false;
}

// Whether x lies between own and other: every segment from a vertex of the outline with fewer
// vertices to the nearest point of the other crosses x.
bool shields(const KRX_POLYGON& x, const KRX_POLYGON& own, const KRX_POLYGON& other) {
  const lRECT a = own.box(), b = other.box();
  const lRECT between{std::max(a.xmin, b.xmin), std::max(a.ymin, b.ymin), std::min(a.xmax, b.xmax),
                      std::min(a.ymax, b.ymax)};
  if (x.box().is_inside(between)) return false;
  // Starting from the outline with fewer vertices means fewer segments to test; on equal counts
  // own is used.
  const KRX_POLYGON& from = own.polygon->group->polygons->count <= other.polygon->group->polygons->count ? own : other;
  const KRX_POLYGON& to = &from == &own ? other : own;
  const std::vector<lPOINT> outline = vertices(*from.polygon->group->polygons);
  const std::vector<lPOINT> shield_outline = vertices(*x.polygon->group->polygons);
  for (const lPOINT& p : outline) {
    lPOINT q = p;
    nearest_point(*to.polygon, q, p.x, p.y);
    // Only when every segment crosses x does it shield.
    if (!segment_crosses(shield_outline, p, q)) return false;
  }
  return true;
}

}  // namespace

std::vector<ADJNETS>& adjacency_nets() { return adjnets; }

bool read_adjacency_file(std::vector<ADJACENT_PAIR_LINE>& pairs) {
  pairs.clear();
  const std::string path = intermediate_path("__c_adj__");
  if (path.empty()) return false;
  std::unique_ptr<FILE, FILE_CLOSER> file(std::fopen(path.c_str(), "r"));
  if (!file) return false;
  int units = 0;
  // The units value is read only to step past it. A file without one still counts as present and
  // gives an empty list.
  if (std::fscanf(file.get(), "%d", &units) != 1) return true;
  ADJACENT_PAIR_LINE line;
  while (std::fscanf(file.get(), "%d %d %u", &line.a, &line.b, &line.distance) == 3) pairs.push_back(line);
  return true;
}

void release_adjacency() {
  adjnets.clear();
  adjnets.shrink_to_fit();
}

// Works in two stages: first it gathers the outer nets, from two layer types and the drill holes,
// then it searches each layer for close contours. Both nets of a contour pair must be outer nets,
// even when the pair itself lies on another layer.
ADJACENT_PAIRS find_adjacent_nets(int32_t separation) {
  ADJACENT_PAIRS pairs;
  adjnets.clear();
  std::set<int32_t> outer_nets;
  std::vector<BOARD_NODE*> layers;
  int remaining = 0;
  for (const auto& node : run.stack.conductive) {
    if (BOARD_STACK::is_via_node(node.get())) continue;
    // Layers without a tree are listed too, so that layer_index stays the position among all
    // non-via layers.
    layers.push_back(node.get());
    if (!node->tree) continue;
    remaining += node->tree->count();
    const int type = node->newest_type();
    if (type == LT_CPU || type == LT_CPL)
      node->tree->for_each([&](KRX_POLYGON& c) {
        if (final_net(c) >= 1) outer_nets.insert(final_net(c));
      });
  }
  // Must run before the layer search, because it adds the holes' nets to outer_nets.
  const auto outlines = hole_outlines(outer_nets);
  if (!outlines.empty()) pair_holes_with_planes(outlines, separation, pairs);

  for (size_t k = 0; k < layers.size(); ++k) {
    if (!layers[k]->tree) continue;
    STORE_IN_POLYGON_PTR_LIST collected;
    // Passed by reference, since for_each might otherwise fill a copy of the collector and leave
    // this list empty.
    layers[k]->tree->for_each(std::ref(collected));
    std::map<const KRX_POLYGON*, size_t> order;
    for (size_t i = 0; i < collected.list.size(); ++i) order[collected.list[i]] = i;
    for (size_t i = 0; i < collected.list.size(); ++i) {
      KRX_POLYGON& c = *collected.list[i];
      --remaining;
      if ((remaining & 15) == 0 && progress_interval_elapsed()) {
        check_cancel();
        show_progress_text(str_printf("Adjacency (%d)", remaining));
      }
      const int32_t n = final_net(c);
      if (n < 1 || !outer_nets.count(n) || !c.polygon || !c.polygon->group) continue;
      layers[k]->tree->neighbours_within(c, separation, [&](KRX_POLYGON& d) {
        // Two close contours find each other from both sides; only the one earlier in the list
        // records the pair, so items are not doubled. Returning true keeps the neighbour search
        // going.
        if (order[&d] < i || !d.polygon || !d.polygon->group) return true;
        const int32_t m = final_net(d);
        if (m == n || m < 1 || !outer_nets.count(m)) return true;
        const uint32_t distance = distance_to(*c.polygon, *d.polygon);
        if (distance == NO_DISTANCE || distance > static_cast<uint32_t>(separation)) return true;
        record_pair(pairs, n, m, distance);
        net_entry(n).items.push_back({m, distance, &c, &d, nullptr, static_cast<int>(k)});
        // The second direction needs its own net_entry call, as this one may resize the table.
        net_entry(m).items.push_back({n, distance, &d, &c, nullptr, static_cast<int>(k)});
        return true;
      });
    }
  }
  return pairs;
}

void shield_adjacencies(bool ignore_blobs) {
  show_progress_text("Shielded adjacency");
  classify_contours(ignore_blobs);
  int kept = 0;
  for (ADJNETS& entry : adjnets) {
    const bool has_higher = std::any_of(entry.items.begin(), entry.items.end(),
                                        [&](const ADJACENCY_ITEM& item) { return item.other_net > entry.net; });
    // A pair is handled from its lower net, so a list without a higher neighbour is dropped. Net 5
    // with neighbours 3 and 9 keeps both, since 3 may still shield 9; net 9 with only neighbour 5
    // loses its list, which make_adjacency_symmetric can restore.
    if (!has_higher) entry.items.clear();
    else ++kept;
  }
  show_progress_text(str_printf("Shielded adjacency (%d)", kept));
  for (ADJNETS& entry : adjnets) {
    if (entry.items.empty()) continue;
    if ((--kept & 3) == 0 && progress_interval_elapsed()) {
      check_cancel();
      show_progress_text(str_printf("Shielded adjacency (%d)", kept));
    }
    auto& items = entry.items;
    // Puts items of one contour on one layer side by side, nearest first, so a possible shield
    // comes before the items it might hide. The pointer comparison serves grouping only.
    std::sort(items.begin(), items.end(), [](const ADJACENCY_ITEM& a, const ADJACENCY_ITEM& b) {
      return std::tie(a.layer_index, a.own, a.distance) < std::tie(b.layer_index, b.own, b.distance);
    });
    for (size_t first = 0; first < items.size();) {
      size_t end = first + 1;
      while (end < items.size() && items[end].layer_index == items[first].layer_index &&
             items[end].own == items[first].own)
        ++end;
      if (!items[first].own->blob_mark)
        for (size_t a = first; a < end; ++a) {
          // Blobs and compact contours do not act as shields; a blob is also not marked as hidden,
          // and a blob's own items are left alone.
          if (items[a].other->blob_mark || items[a].other->compact_mark) continue;
          for (size_t b = a + 1; b < end; ++b) {
            if (items[b].other->blob_mark) continue;
            if (shields(*items[a].other, *items[b].own, *items[b].other)) {
              items[b].shielded = true;
              // A later candidate that also shields overwrites this, so the farthest shielding
              // contour is the one kept.
              items[b].shield = items[a].other;
            }
          }
        }
      first = end;
    }
  }
}

void choose_reported_items() {
  for (ADJNETS& entry : adjnets) {
    auto& items = entry.items;
    // The stable sort keeps the previous order among items of one neighbour, which is the order
    // the tie rule below refers to.
    std::stable_sort(items.begin(), items.end(),
                     [](const ADJACENCY_ITEM& a, const ADJACENCY_ITEM& b) { return a.other_net < b.other_net; });
    for (size_t first = 0; first < items.size();) {
      size_t end = first + 1;
      while (end < items.size() && items[end].other_net == items[first].other_net) ++end;
      ADJACENCY_ITEM* best = nullptr;
      for (size_t i = first; i < end; ++i)
        if (!items[i].shielded && (!best || items[i].distance <= best->distance)) best = &items[i];
      if (best) best->reported = true;
      first = end;
    }
  }
}

void adjacency_pass() {
  show_progress_text("Adjacency");
  reset_progress_timer(3.0);
  const int32_t separation = run.block ? run.block->min_net_separation * 100 : 0;
  const ADJACENT_PAIRS pairs = find_adjacent_nets(separation);
  // Written before shielding, so the file also holds pairs that are later marked as shielded.
  write_adjacency_file(pairs);
  const uint16_t options = run.block ? run.block->options : 0;
  // Either bit turns shielding on, but only TLK_OPT_SHIELDED_NO_BLOBS has blobs marked and thereby
  // left out of it.
  if (options & (TLK_OPT_SHIELDED_NO_BLOBS | TLK_OPT_SHIELDED_ALL))
    shield_adjacencies(options & TLK_OPT_SHIELDED_NO_BLOBS);
  // Needed without shielding as well: no item is shielded then, and the nearest one of each
  // neighbour is reported.
  choose_reported_items();
}
