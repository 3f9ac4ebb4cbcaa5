/*
 * Gives every net on a board layer a number that is unique across the run, and ties drill holes to
 * those nets. A net word holds the number above six low flag bits, so a renumbering rewrites the
 * number and keeps the flags. prepare_drill_data has to run before the first layer is taken, since
 * it sizes run.hole_index, whose entries are matched to holes by their position in
 * walk_drill_holes. take_layer_contours then draws numbers layer by layer from run.numbering, so
 * the order of its calls decides the result.
 */
#include "netlist_engine/net_numbering.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/prepared_group.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "model/routing_path.h"
#include "netlist_engine/contour_tree.h"
#include "netlist_engine/run_state.h"
#include "netlist_engine/soldermask.h"
#include "utility/str_printf.h"

namespace {

// A lower bound, not a fixed start: with next_net at 37 the non-plane nets begin at 200, with 260
// they begin at 260.
constexpr int32_t FIRST_NON_PLANE_NET = 200;
constexpr double MIN_PLANE_CIRCULARITY = 0.05;

int32_t net_number(int32_t word) { return word >> 6; }
// Multiplying keeps negative numbers valid: number -1 with flags 5 gives -59, which net_number
// reads back as -1.
int32_t with_number(int32_t word, int32_t number) { return number * 64 + (word & 63); }

template <class FN>
void for_each_record(EL_BUCKET& bucket, FN fn) {
  for (EL_REC* r = bucket.first; r; r = r->next)
    if (int32_t* word = record_net_word(bucket.type, r)) fn(*word);
}

// Every pad, trace, arc and polygon in the dark levels of the node's walked layers, of any D code.
template <class FN>
void for_each_node_net_word(const BOARD_NODE& node, FN fn) {
  for (const auto& ref : node.refs)
    if (ref->is_walked()) walk_layer_buckets_all(run.params, ref->layer, [&](EL_BUCKET& b) { for_each_record(b, fn); });
}

}  // namespace

// The order of visits serves as the hole's identity: prepare_drill_data counts with this walk and
// take_layer_contours indexes run.hole_index by it. The filter and the order must therefore stay
// the same between calls.
void walk_drill_holes(const std::function<void(PAD_REC& hole)>& visit) {
  const TLK_DCODE_TABLE& dcodes = run.dcode_table();
  for (int layer : drill_layers(run.params, run.stack.drill_type)) {
    check_cancel();
    walk_layer_buckets(run.params, dcodes, layer, [&](EL_BUCKET& b) {
      if (b.type != EL_PAD || !dcodes.is_copper_bearing(b.aperture)) return;
      for (EL_REC* r = b.first; r; r = r->next) visit(*static_cast<PAD_REC*>(r));
    });
  }
}

namespace {

bool is_plated_tool(uint32_t tool) {
  // Without a tool table nothing counts as plated, so walk_drill_slots visits no slot.
  if (!run.tools || tool < 1 || tool > 255) return false;
  const uint8_t type = run.tools->type[tool];
  return type == TOOL_PLATED || type == TOOL_VIA;
}

// Consecutive edges share a vertex, which is added once: (0,0)-(10,4) gives (0,0), (5,2), (10,4),
// and the next edge adds just its middle and end. The 64-bit sum keeps large coordinates from
// overflowing.
void add_straight_edge(std::vector<lPOINT>& probes, const lPOINT& a, const lPOINT& b) {
  if (probes.empty() || probes.back() != a) probes.push_back(a);
  probes.push_back({static_cast<int32_t>((int64_t{a.x} + b.x) / 2), static_cast<int32_t>((int64_t{a.y} + b.y) / 2)});
  probes.push_back(b);
}

}  // namespace

void walk_drill_slots(const std::function<void(DRILL_SLOT& slot)>& visit) {
  const TLK_DCODE_TABLE& dcodes = run.dcode_table();
  for (int layer : drill_layers(run.params, run.stack.drill_type)) {
    check_cancel();
    for (int db = 0; db < 2 && run.params.element_dbs; ++db)
      for (SUBLAYER* level = run.params.element_dbs[db].layers[layer].first; level; level = level->next) {
        if (!(level->ordinal & 1)) continue;
        for (EL_BUCKET* b = level->first; b; b = b->next) {
          // Traces and arcs name their tool through the D code's extra field, while a routing
          // path's aperture is the tool number itself.
          if (b->type == EL_TRACE || b->type == EL_ARC) {
            if (dcodes.kind(b->aperture) == DCODE_NO_SHAPE) continue;
            const TLK_DCODE& d = dcodes.at(b->aperture);
            if (d.shape != SHAPE_NC_TOOL || !is_plated_tool(d.extra)) continue;
          } else if (b->type != EL_PATH || !is_plated_tool(b->aperture)) {
            continue;
          }
          for (EL_REC* r = b->first; r; r = r->next) {
            DRILL_SLOT slot;
            if (b->type == EL_TRACE) {
              auto& t = *static_cast<TRACE_REC*>(r);
              // Points into the record, so a visitor that writes through it changes the element's
              // own net word.
              slot.net = &t.net;
              add_straight_edge(slot.probes, {t.x1, t.y1}, {t.x2, t.y2});
            } else if (b->type == EL_ARC) {
              auto& a = *static_cast<ARC_REC*>(r);
              slot.net = &a.net;
              // Arc ends are stored relative to the centre: cx 100 with x1 20 gives the probe x
              // 120.
              slot.probes = {{a.arc.cx + a.arc.x1, a.arc.cy + a.arc.y1}, {a.arc.cx + a.arc.x2, a.arc.cy + a.arc.y2}};
            } else {
              auto& path = *static_cast<pkPOLY_D*>(r);
              slot.net = &path.net;
              const lPOLY* line = path.line;
              // Entries differ in length, and each one's kind describes the edge that leaves its
              // vertex, so i has to advance by the kind just read.
              for (int32_t i = 0; line && i < line->used;) {
                const bool arc = line->is_arc_entry(i);
                const lPOINT from = line->vertex_point(i);
                i += arc ? ARC_ENTRY_WORDS : 2;
                // The last vertex has no edge after it. It is added here unless a straight edge
                // already ended on it, which also gives a one-vertex path its single probe.
                if (i >= line->used) {
                  if (slot.probes.empty() || slot.probes.back() != from) slot.probes.push_back(from);
                  break;
                }
                // An arc edge adds no middle, because the midpoint of its chord would not lie on
                // the arc.
                if (arc) slot.probes.push_back(from);
                else add_straight_edge(slot.probes, from, line->vertex_point(i));
              }
            }
            if (!slot.probes.empty()) visit(slot);
          }
        }
      }
  }
}

void prepare_drill_data() {
  const TLK_DCODE_TABLE& dcodes = run.dcode_table();
  for (int layer = 1; layer <= 255; ++layer) {
    if (!layer_is_used(run.params, layer)) continue;
    const int type = run.params.layer_attrs[layer].cfg.type;
    if (type != LT_DRI && type != LT_PTH) continue;
    check_cancel();
    walk_layer_buckets(run.params, dcodes, layer, [&](EL_BUCKET& b) {
      if (b.type != EL_PAD || dcodes.at(b.aperture).shape == SHAPE_NC_TOOL) return;
      const TLK_DCODE& d = dcodes.at(b.aperture);
      const std::string code = d.never_given() ? "" : str_printf(" (D%d)", static_cast<int>(d.number));
      throw_net_error(TLK_DATA_ERROR,
                      str_printf("Drill layer (layer %d) contains non-NC shapes%s", layer, code.c_str()));
    });
  }
  // Counted first so that each hole, even one that meets no net, has its own empty list; assign
  // also drops lists left from before.
  size_t holes = 0;
  walk_drill_holes([&](PAD_REC&) { ++holes; });
  run.hole_index.assign(holes, {});
}

// The setting is the side of a square in hundreds of units: 5 gives 500 and a minimum area of
// 250000. With 0, circularity alone decides.
RENUMBER_NON_PLANE_NETS::RENUMBER_NON_PLANE_NETS(int32_t min_plane_size) {
  const double side = static_cast<double>(min_plane_size) * 100.0;
  minimum_area = side * side;
}

void RENUMBER_NON_PLANE_NETS::operator()(KRX_POLYGON& entry) {
  const lPOLY* outer = entry.polygon && entry.polygon->group ? entry.polygon->group->polygons : nullptr;
  if (!outer) return;
  const double area = std::fabs(outer->signed_area());
  // A contour stays in the plane range only if it is both large enough and compact enough; failing
  // either test moves it.
  if (area >= minimum_area && outer->circularity(area) >= MIN_PLANE_CIRCULARITY) return;
  const int32_t number = run.numbering.next_net++;
  mapping[entry.net()] = number;
  entry.polygon->group->net = with_number(entry.polygon->group->net, number);
}

int32_t RENUMBER_NON_PLANE_NETS::mapped(int32_t number) const {
  const auto it = mapping.find(number);
  return it == mapping.end() ? number : it->second;
}

// Contour numbers, element words and hole_index pairs of a node must change together, or holes
// would refer to numbers its contours no longer carry. The mapping is made afresh for each plane.
void move_small_plane_contours() {
  for (auto& node : run.stack.conductive) {
    if (!node->is_plane()) continue;
    RENUMBER_NON_PLANE_NETS renumber(run.block ? run.block->min_plane_size : 0);
    node->tree->for_each([&](KRX_POLYGON& e) { renumber(e); });
    if (renumber.mapping.empty()) continue;
    for_each_node_net_word(*node, [&](int32_t& word) { word = with_number(word, renumber.mapped(net_number(word))); });
    for (auto& pairs : run.hole_index)
      for (HOLE_NET& pair : pairs)
        if (pair.node == node.get()) pair.net = renumber.mapped(pair.net);
  }
}

void take_layer_contours(int board_layer, pkPOLY* contours, int count) {
  show_progress_text(str_printf("Processing board layer %d", board_layer));
  BOARD_NODE* node = run.stack.conductive_node(board_layer);
  if (BOARD_NODE* mask = node ? nullptr : mask_node(board_layer)) return take_mask_contours(*mask, contours, count);
  if (!node) throw_net_error(TLK_DATA_ERROR, str_printf("Missing board layer list node (Board layer %d)", board_layer));
  if (count < 0 || (count > 0 && !contours)) throw_net_error(TLK_DATA_ERROR, "Invalid net number");
  NET_NUMBERING& numbering = run.numbering;
  const bool combined = !(run.block && (run.block->options & TLK_OPT_INDIVIDUAL_LAYERS));
  if (numbering.first_layer_pending) {
    numbering.next_net = 1;
    if (combined) {
      if (node->is_plane()) numbering.plane_nets_from_1 = true;
      else numbering.next_net = FIRST_NON_PLANE_NET;
    }
    numbering.first_layer_pending = false;
  }
  // next_net is raised before the small plane contours move, so they take the first non-plane
  // numbers. With next_net at 12 and two such contours, they get 200 and 201, and this layer
  // starts at 202.
  if (numbering.first_non_plane_pending && !node->is_plane() && combined) {
    numbering.next_net = std::max(numbering.next_net, FIRST_NON_PLANE_NET);
    numbering.first_non_plane_net = numbering.next_net;
    if (numbering.plane_nets_from_1) move_small_plane_contours();
    numbering.first_non_plane_pending = false;
  }
  node->first_net = numbering.next_net;

  // The largest number on the contours and on the elements the passes see decides the numbering.
  int32_t largest = 0;
  const TLK_DCODE_TABLE& dcodes = run.dcode_table();
  walk_node(run.params, dcodes, *node,
            [&](EL_BUCKET& b) { for_each_record(b, [&](int32_t& w) { largest = std::max(largest, net_number(w)); }); });
  for (int i = 0; i < count; ++i) {
    // 64 is net 1 without flags, so this rejects contours numbered zero or below.
    if (!contours[i].group || contours[i].group->net < 64) throw_net_error(TLK_DATA_ERROR, "Invalid net number");
    largest = std::max(largest, net_number(contours[i].group->net));
  }
  // Entries first hold 1 for a number in use, then its run-wide number. With next_net at 200, used
  // numbers 3 and 7 become 200 and 201, and the gaps vanish.
  std::vector<int32_t> run_number(static_cast<size_t>(largest) + 1, 0);
  auto mark = [&](int32_t number) {
    if (number >= 1 && number <= largest) run_number[number] = 1;
  };
  for (const auto& ref : node->refs)
    if (ref->is_walked())
      walk_layer_buckets(run.params, dcodes, ref->layer,
                         [&](EL_BUCKET& b) { for_each_record(b, [&](int32_t& w) { mark(net_number(w)); }); });
  for (int i = 0; i < count; ++i) mark(net_number(contours[i].group->net));
  int32_t highest_given = 0;
  for (int32_t number = 1, next = numbering.next_net; number <= largest; ++number)
    if (run_number[number]) highest_given = run_number[number] = next++;

  // Elements of kind-6 D codes take no part above, so their numbers may lie beyond the table: such
  // a number has no run-wide number and becomes 0.
  auto renumbered = [&](int32_t number) {
    if (number < 1) return -1;
    return number <= largest ? run_number[number] : 0;
  };
  for_each_node_net_word(*node, [&](int32_t& word) { word = with_number(word, renumbered(net_number(word))); });
  for (int i = 0; i < count; ++i)
    contours[i].group->net = with_number(contours[i].group->net, renumbered(net_number(contours[i].group->net)));

  // Built after the renumbering, so that net_at below answers with run-wide numbers.
  node->tree->build(contours, count);
  int32_t largest_contour_net = 0;
  for (int i = 0; i < count; ++i)
    largest_contour_net = std::max(largest_contour_net, net_number(contours[i].group->net));
  // Numbers carried only by elements must not be given again to the next layer's contours.
  numbering.next_net = std::max({numbering.next_net, largest_contour_net, highest_given}) + 1;
  // One past the layer's last number. A layer without any nets still moves next_net on by one.
  node->end_net = numbering.next_net;

  size_t hole = 0;
  walk_drill_holes([&](PAD_REC& pad) {
    const int32_t net = node->tree->net_at(pad.x, pad.y);
    // The word keeps just the latest layer's result, -1 where the hole meets no net; hole_index
    // collects the nets of all layers.
    pad.net = with_number(pad.net, net >= 1 ? net : -1);
    if (net >= 1 && hole < run.hole_index.size()) run.hole_index[hole].push_back({net, node});
    ++hole;
  });
  advance_progress(1);
}
