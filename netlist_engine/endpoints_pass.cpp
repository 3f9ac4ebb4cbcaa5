// The endpoints and midpoints pass: which pads of the outer layers and which drill holes a net only
// passes through. Decisions are geometric: a pad whose cut splits its contour into pieces holding
// other pads, a hole carrying the net into inner copper that is not a parallel copy of the outer
// copper, overlapping pads, and the via rules (plane vias, masked vias, lone via pads).

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "geometry/boolean_engine.h"
#include "geometry/outline_distance.h"
#include "geometry/poly_builder.h"
#include "geometry/polygon.h"
#include "geometry/polygon_group.h"
#include "geometry/prepared_group.h"
#include "model/element_db.h"
#include "netlist_engine/contour_tree.h"
#include "netlist_engine/dcode_table.h"
#include "netlist_engine/endpoints_pass.h"
#include "netlist_engine/layer_stack.h"
#include "netlist_engine/midpoints.h"
#include "netlist_engine/pad_tree.h"
#include "netlist_engine/run_state.h"
#include "utility/containers.h"
#include "utility/progress.h"
#include "utility/str_printf.h"

namespace {

constexpr int32_t END_POINT_FLAG = 0x01;
constexpr int32_t MAX_CUT_MARGIN = 18000;
constexpr int32_t MAX_REACH_MARGIN = 9000;

bool is_midpoint_state(int32_t state) { return state == PAD_MIDPOINT || state == PAD_MIDPOINT_BY_RULE; }

void clear_end_point(const SIMPLE_PAD& pad) {
  if (pad.record) pad.record->net &= ~END_POINT_FLAG;
}

// A step's countdown: every (mask + 1)-th item, at most once per progress interval, the status line
// shows the count and Cancel is looked at.
class STEP_COUNTDOWN {
 public:
  STEP_COUNTDOWN(std::string text, int mask) : text_(std::move(text)), mask_(mask) { show_progress_text(text_); }
  void set(int count) { count_ = count; }
  void count_down() {
    --count_;
    if ((count_ & mask_) != 0 || !progress_interval_elapsed()) return;
    show_progress_text(str_printf("%s: %d", text_.c_str(), count_));
    check_cancel();
  }

 private:
  std::string text_;
  int mask_;
  int count_ = 0;
};

bool on_copper(const BOARD_NODE* node, int32_t x, int32_t y) {
  return node && node->tree && node->tree->contour_at(x, y) != nullptr;
}

const KRX_POLYGON* contour_under(const BOARD_NODE* node, int32_t x, int32_t y) {
  return node && node->tree ? node->tree->contour_at(x, y) : nullptr;
}

bool is_pad_shape(const TLK_DCODE_TABLE& dcodes, uint32_t aperture) {
  switch (dcodes.at(aperture).shape) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 8:
    case 14:
    case 16:
    case 17: return true;
    case 15: return dcodes.is_copper_bearing(aperture);
    default: return false;
  }
}

// The pad flashes of a job layer that count as pads of a board layer.
void append_layer_pads(PAD_LIST& list, int layer, const BOARD_NODE* on_copper_of) {
  const TLK_DCODE_TABLE& dcodes = run.dcode_table();
  walk_layer_buckets(run.params, dcodes, layer, [&](EL_BUCKET& b) {
    if (b.type != EL_PAD || !is_pad_shape(dcodes, b.aperture)) return;
    for (EL_REC* r = b.first; r; r = r->next) {
      SIMPLE_PAD pad = pad_from_flash(dcodes, b, *static_cast<PAD_REC*>(r));
      if (!on_copper_of || on_copper(on_copper_of, pad.x, pad.y)) list.push_back(pad);
    }
  });
}

lRECT outline_box(const pkPOLY& contour) { return KRX_POLYGON::box_of(&contour); }

bool in_outline(const pkPOLY& contour, int32_t x, int32_t y) {
  const lPOLY* outline = contour.outer_polygon();
  return outline && outline->contains_point(x, y);
}

// The pad's own area: the circle of its diameter, or its box for pads without a round shape (and
// for drill pads a via pad enclosed).
std::unique_ptr<lPOLY> pad_polygon(const SIMPLE_PAD& pad) {
  if (pad.pad_class > PAD_DRILL) return std::make_unique<lPOLY>(pad.box());
  return std::make_unique<lPOLY>(pad.x, pad.y, pad.width);
}

// The cut that reaches the contour's border: a 64-gon around the circle of that diameter. Its size
// follows the distance to the border, often far larger than the pad, and as a straight-edged cutter
// it keeps the boolean engine from flattening large arcs on every cut of a copper pour.
std::unique_ptr<lPOLY> reach_polygon(int32_t cx, int32_t cy, int32_t diameter) {
  constexpr int SIDES = 64;
  const double r = diameter / 2.0 / std::cos(std::numbers::pi / SIDES);
  POLY_BUILDER builder;
  for (int i = 0; i < SIDES; ++i) {
    const double angle = 2 * std::numbers::pi * i / SIDES;
    builder.add_point(static_cast<int32_t>(std::lround(cx + r * std::cos(angle))),
                      static_cast<int32_t>(std::lround(cy + r * std::sin(angle))));
  }
  auto polygon = std::make_unique<lPOLY>();
  builder.finish(*polygon);
  return polygon;
}

SIMPLE_PAD* first_pad_in_polygon(PAD_TREE& tree, const lPOLY& area) {
  SIMPLE_PAD* first = nullptr;
  tree.search(area.box, [&](SIMPLE_PAD& pad) {
    if (!area.contains_point(pad.x, pad.y)) return false;
    first = &pad;
    return true;
  });
  return first;
}

std::vector<SIMPLE_PAD*> pointers_to(PAD_LIST& pads) {
  std::vector<SIMPLE_PAD*> out;
  out.reserve(pads.size());
  for (SIMPLE_PAD& pad : pads)
    if (pad.pad_class != PAD_NO_POSITION) out.push_back(&pad);
  return out;
}

// The via pads crossing one board layer, and the two trees the through-hole walk asks: tree1 the
// holes with those via pads, tree2 those that continue the chain from the layer before.
struct VIA_CHAIN_RECORD {
  PAD_TREE tree1;
  std::unique_ptr<PAD_TREE> tree2;
};

struct VIA_CHAIN {
  std::unique_ptr<PAD_TREE> drill_tree;
  std::vector<std::unique_ptr<PAD_LIST>> via_pads;  // owned; the trees point into them
  std::vector<VIA_CHAIN_RECORD> records;
};

BOARD_NODE* inward(const BOARD_NODE* node, int side) {
  return side == 0 ? run.stack.next_conductive(node) : run.stack.previous_conductive(node);
}

// The chain of one side. A layer whose vias give no pad adds no record and the chain goes on with
// the next layer: the stop only looks at a record that was just added, so a first layer without via
// pads does not end the chain before it began.
VIA_CHAIN build_via_chain(BOARD_NODE* outer, int side) {
  VIA_CHAIN chain;
  std::vector<SIMPLE_PAD*> holes = pointers_to(run.drill_pads.copper_holes);
  chain.drill_tree = std::make_unique<PAD_TREE>(holes);
  for (BOARD_NODE* layer = outer; layer && layer->crossing_vias.any(); layer = inward(layer, side)) {
    auto vias = std::make_unique<PAD_LIST>();
    collect_drill_pads(*vias, layer->crossing_vias);
    if (vias->empty()) continue;
    std::vector<SIMPLE_PAD*> via_pointers = pointers_to(*vias);
    VIA_CHAIN_RECORD record{PAD_TREE(holes, via_pointers), nullptr};
    record.tree1.remove_enclosed();
    if (chain.records.empty()) {
      record.tree2 = std::make_unique<PAD_TREE>(record.tree1.copy());
    } else {
      PAD_TREE* previous = chain.records.back().tree2.get();
      std::vector<SIMPLE_PAD*> continued;
      for (SIMPLE_PAD* via : via_pointers)
        if (previous && previous->find_at(via->x, via->y)) continued.push_back(via);
      if (!continued.empty()) {
        record.tree2 = std::make_unique<PAD_TREE>(pointers_to(run.drill_pads.copper_holes), continued);
        record.tree2->remove_enclosed();
      }
    }
    const bool ends_chain = !record.tree2;
    chain.via_pads.push_back(std::move(vias));
    chain.records.push_back(std::move(record));
    if (ends_chain) break;
  }
  return chain;
}

// The tree the walk pairs with the k-th layer reached: the k-th record's tree2, the drill tree
// after the records.
PAD_TREE* chain_tree(VIA_CHAIN& chain, size_t k) {
  return k < chain.records.size() ? chain.records[k].tree2.get() : chain.drill_tree.get();
}
PAD_TREE* chain_next_tree1(VIA_CHAIN& chain, size_t k) {
  return k + 1 < chain.records.size() ? &chain.records[k + 1].tree1 : chain.drill_tree.get();
}

struct SIDE {
  int side = 0;
  BOARD_NODE* outer = nullptr;
  BOARD_NODE* opposite = nullptr;
  PAD_TREE* own = nullptr;
  PAD_TREE* other = nullptr;
  PAD_TREE* vias = nullptr;
  BOARD_NODE* own_mask = nullptr;
  BOARD_NODE* other_mask = nullptr;
  VIA_CHAIN chain;
};

bool has_pad_inside_except_at(PAD_TREE* tree, const pkPOLY& contour, int32_t x, int32_t y) {
  return tree && tree->search(outline_box(contour), [&](SIMPLE_PAD& pad) {
    return !(pad.x == x && pad.y == y) && contour.contains_point(pad.x, pad.y);
  });
}

// A via pad alone on its contour: a midpoint when masked on its side, an end point when open on
// the other; otherwise a midpoint unless its hole reaches copper on one layer only, where the pad
// would be the net's end.
void classify_lone_pad(SIDE& s, SIMPLE_PAD& pad) {
  if (pad.state > PAD_UNDECIDED || !s.vias->find_at(pad.x, pad.y)) return;
  if (s.own_mask) {
    if (!on_copper(s.own_mask, pad.x, pad.y)) {
      pad.state = PAD_MIDPOINT_BY_RULE;
      return;
    }
    if (s.other_mask && on_copper(s.other_mask, pad.x, pad.y)) {
      pad.state = PAD_END_POINT;
      return;
    }
  }
  int counted = 0;
  size_t k = 0;
  for (BOARD_NODE* layer = inward(s.outer, s.side); layer; layer = inward(layer, s.side), ++k) {
    PAD_TREE* holes = chain_tree(s.chain, k);
    if (!holes) break;
    const KRX_POLYGON* v = contour_under(layer, pad.x, pad.y);
    if (!v) continue;
    PAD_TREE* reached = layer == s.opposite ? s.other : holes;
    if (count_pads_in_contour(*reached, *v->polygon, 2) >= 2) {
      if (++counted == 2) {
        pad.state = PAD_MIDPOINT_BY_RULE;
        return;
      }
    } else if (pad_split_test(pad, *v->polygon, *reached) == PAD_MIDPOINT) {
      pad.state = PAD_MIDPOINT_BY_RULE;
      return;
    }
  }
  if (counted == 0) pad.state = PAD_MIDPOINT_BY_RULE;
}

void classify_contour_across(SIDE& s, const KRX_POLYGON& c, STEP_COUNTDOWN& countdown) {
  std::vector<SIMPLE_PAD*> pads = pads_in_contour(*s.own, *c.polygon, -1);
  if (pads.empty()) return;
  if (pads.size() == 1) {
    countdown.count_down();
    classify_lone_pad(s, *pads.front());
    return;
  }
  const lRECT c_box = outline_box(*c.polygon);
  for (SIMPLE_PAD* p : pads) {
    countdown.count_down();
    if (p->state == PAD_MIDPOINT_BY_RULE) continue;
    const std::unique_ptr<lPOLY> area = pad_polygon(*p);
    bool not_parallel = false;
    size_t k = 0;
    for (BOARD_NODE* layer = inward(s.outer, s.side); layer && p->state != PAD_END_POINT;
         layer = inward(layer, s.side), ++k) {
      PAD_TREE* holes = chain_tree(s.chain, k);
      if (!holes) break;
      SIMPLE_PAD* q = first_pad_in_polygon(*holes, *area);
      if (!q) break;
      if (s.own->find_at(q->x, q->y) && !(q->x == p->x && q->y == p->y)) break;
      const KRX_POLYGON* v = contour_under(layer, q->x, q->y);
      if (!v) continue;
      if (layer == s.opposite) {
        if (outline_box(*v->polygon) == q->box()) continue;
      } else if (!has_pad_inside_except_at(holes, *v->polygon, q->x, q->y) &&
                 !has_pad_inside_except_at(chain_next_tree1(s.chain, k), *v->polygon, INT32_MIN, INT32_MIN)) {
        continue;
      }
      lRECT both = c_box;
      both.intersect_in_place(outline_box(*v->polygon));
      int joined = 0;
      holes->search(both, [&](SIMPLE_PAD& h) {
        if (v->polygon->contains_point(h.x, h.y) && in_outline(*c.polygon, h.x, h.y)) ++joined;
        return joined >= 2;
      });
      if (joined < 2) {
        not_parallel = true;
        continue;
      }
      for (SIMPLE_PAD* r : pads)
        if (r->state < PAD_MIDPOINT && v->polygon->contains_point(r->x, r->y) && in_outline(*c.polygon, r->x, r->y))
          r->state = PAD_END_POINT;
    }
    if (not_parallel && p->state < PAD_MIDPOINT) p->state = PAD_MIDPOINT;
  }
}

void classify_side(SIDE& s) {
  STEP_COUNTDOWN countdown(str_printf("Endpoints/Midpoints (%s)", s.side == 0 ? "CPU" : "CPL"), 63);
  s.chain = build_via_chain(s.outer, s.side);
  int pads = 0;
  s.own->search(s.own->bounds, [&](SIMPLE_PAD&) {
    ++pads;
    return false;
  });
  countdown.set(pads);
  if (!s.outer->tree) return;
  s.outer->tree->for_each([&](KRX_POLYGON& c) {
    if (c.polygon && c.polygon->group) classify_contour_across(s, c, countdown);
  });
}

// Step 5 of the combined pass: a hole in copper on both sides with no flash of its own centred on
// it is a midpoint; the via holes are copied for the via rules.
PAD_LIST holes_in_copper_and_vias(PAD_TREE& top, PAD_TREE& bottom) {
  PAD_LIST vias;
  const TLK_DCODE_TABLE& dcodes = run.dcode_table();
  for (SIMPLE_PAD& hole : run.drill_pads.copper_holes) {
    const SIMPLE_PAD* u = top.find_at(hole.x, hole.y);
    const SIMPLE_PAD* l = bottom.find_at(hole.x, hole.y);
    if (u && l && u->pad_class == PAD_DRILL && l->pad_class == PAD_DRILL) hole.state = PAD_MIDPOINT;
    if (hole.bucket && dcodes.kind(hole.bucket->aperture) == DCODE_VIA) vias.push_back(hole);
  }
  return vias;
}

void mark_plane_vias(PAD_LIST& vias, PAD_TREE& top, PAD_TREE& bottom) {
  for (SIMPLE_PAD& via : vias) {
    const int32_t net = via.record ? via.record->net >> 6 : 0;
    if (net <= 0 || net >= run.first_after_plane_nets) continue;
    via.state = PAD_MIDPOINT_BY_RULE;
    if (SIMPLE_PAD* u = top.find_at(via.x, via.y)) u->state = PAD_MIDPOINT_BY_RULE;
    if (SIMPLE_PAD* l = bottom.find_at(via.x, via.y)) l->state = PAD_MIDPOINT_BY_RULE;
  }
}

SIMPLE_PAD* covering_side_pad(PAD_TREE& side, const lPOLY& area) {
  SIMPLE_PAD* pad = first_pad_in_polygon(side, area);
  return pad && pad->pad_class != PAD_DRILL ? pad : nullptr;
}

void inherit_hole_states(PAD_TREE& top, PAD_TREE& bottom) {
  for (SIMPLE_PAD& hole : run.drill_pads.copper_holes) {
    if (hole.state >= PAD_MIDPOINT) continue;
    const std::unique_ptr<lPOLY> area = pad_polygon(hole);
    const SIMPLE_PAD* u = covering_side_pad(top, *area);
    const SIMPLE_PAD* l = covering_side_pad(bottom, *area);
    if (u && l) hole.state = is_midpoint_state(u->state) || is_midpoint_state(l->state) ? PAD_MIDPOINT : PAD_END_POINT;
    else if (u) hole.state = u->state;
    else if (l) hole.state = l->state;
  }
  for (const SIMPLE_PAD& hole : run.drill_pads.copper_holes)
    if (is_midpoint_state(hole.state)) clear_end_point(hole);
}

BOARD_NODE* first_mask_of_type(const NODE_LIST& list, int type) {
  for (const auto& node : list)
    if (node->newest_type() == type) return node.get();
  return nullptr;
}

void clear_midpoint_flags(const PAD_LIST& pads) {
  for (const SIMPLE_PAD& pad : pads)
    if (is_midpoint_state(pad.state) && pad.pad_class != PAD_DRILL) clear_end_point(pad);
}

void combined_pass() {
  BOARD_NODE* top = run.stack.outer_layer(true);
  BOARD_NODE* bottom = run.stack.outer_layer(false);
  if (!top || !bottom) throw_net_error(TLK_DATA_ERROR, "Cannot find both CPU and CPL (for midpoints)");
  BOARD_NODE* upper_mask = first_mask_of_type(run.stack.upper_mask, LT_MSU);
  BOARD_NODE* lower_mask = first_mask_of_type(run.stack.lower_mask, LT_MSL);
  const bool mask_rule = run.block && (run.block->options & TLK_OPT_MIDPOINTS_MASK);
  for (SIMPLE_PAD& hole : run.drill_pads.copper_holes) hole.state = PAD_UNDECIDED;

  PAD_LIST top_pads, bottom_pads;
  collect_node_pads(*top, mask_rule ? upper_mask : nullptr, top_pads);
  collect_node_pads(*bottom, mask_rule ? lower_mask : nullptr, bottom_pads);
  PAD_TREE top_tree(top_pads), bottom_tree(bottom_pads);

  PAD_LIST vias = holes_in_copper_and_vias(top_tree, bottom_tree);
  PAD_TREE via_tree(vias);
  mark_plane_vias(vias, top_tree, bottom_tree);

  SIDE upper{0, top, bottom, &top_tree, &bottom_tree, &via_tree, upper_mask, lower_mask, {}};
  classify_side(upper);
  SIDE lower{1, bottom, top, &bottom_tree, &top_tree, &via_tree, lower_mask, upper_mask, {}};
  classify_side(lower);

  mark_overlapping_pads(top_tree, top_pads);
  mark_overlapping_pads(bottom_tree, bottom_pads);
  clear_midpoint_flags(top_pads);
  clear_midpoint_flags(bottom_pads);
  inherit_hole_states(top_tree, bottom_tree);
}

// The endpoints file of an outer layer, replaced on every run; other layers only lose the flags.
void per_layer_pass() {
  BOARD_NODE* top = run.stack.outer_layer(true);
  BOARD_NODE* bottom = run.stack.outer_layer(false);
  for (const auto& node : run.stack.conductive) {
    if (BOARD_STACK::is_via_node(node.get())) continue;
    PAD_LIST pads;
    collect_node_pads(*node, nullptr, pads);
    const char* extension = node.get() == top      ? ENDPOINTS_UPPER_EXTENSION
                            : node.get() == bottom ? ENDPOINTS_LOWER_EXTENSION
                                                   : nullptr;
    std::FILE* file = nullptr;
    if (extension) {
      run.temp_files.open_for_writing(&extension, 1);
      file = run.temp_files.file(extension);
    }
    for (const SIMPLE_PAD& pad : pads) {
      if (!is_midpoint_state(pad.state) || pad.pad_class == PAD_DRILL) continue;
      clear_end_point(pad);
      if (file) write_midpoint_line(file, midpoint_key(pad));
    }
    if (file && !run.temp_files.close_all()) throw_net_error(TLK_FILE_ERROR, "Can't write intermediate file");
  }
}

}  // namespace

void collect_node_pads(BOARD_NODE& node, BOARD_NODE* mask, PAD_LIST& pads) {
  STEP_COUNTDOWN countdown(str_printf("Endpoints/Midpoints (BL%d)", node.number), 31);
  for (const auto& ref : node.refs)
    if (ref->is_walked()) append_layer_pads(pads, ref->layer, nullptr);
  if (PAD_TREE* holes = run.drill_pads.hole_index.get(); holes && !holes->empty())
    std::erase_if(pads, [&](const SIMPLE_PAD& pad) { return LARGEST_WITH_CENTER_CONTAINED(pad, *holes) != nullptr; });
  for (const SIMPLE_PAD& hole : run.drill_pads.copper_holes)
    if (hole.pad_class != PAD_NO_POSITION && on_copper(&node, hole.x, hole.y)) pads.push_back(hole);
  for (int layer = 1; layer <= 255; ++layer)
    if (node.crossing_vias.contains(layer)) append_layer_pads(pads, layer, &node);
  for (SIMPLE_PAD& pad : pads) pad.state = PAD_UNDECIDED;

  PAD_LIST enclosed;
  remove_enclosed_from_list(pads, enclosed);
  for (const SIMPLE_PAD& pad : enclosed)
    if (pad.pad_class != PAD_DRILL) clear_end_point(pad);

  PAD_LIST masked;
  if (mask) {
    PAD_LIST exposed;
    for (SIMPLE_PAD& pad : pads) {
      if (on_copper(mask, pad.x, pad.y)) {
        exposed.push_back(pad);
      } else {
        pad.state = PAD_MIDPOINT;
        masked.push_back(pad);
      }
    }
    pads = std::move(exposed);
  }
  if (!pads.empty() && node.tree) {
    PAD_TREE tree(pads);
    countdown.set(node.tree->count());
    node.tree->for_each([&](KRX_POLYGON& contour) {
      countdown.count_down();
      if (contour.polygon && contour.polygon->group) classify_contour_pads(tree, contour);
    });
  }
  pads.insert(pads.end(), masked.begin(), masked.end());
}

void classify_contour_pads(PAD_TREE& tree, const KRX_POLYGON& contour) {
  std::vector<SIMPLE_PAD*> inside = pads_in_contour(tree, *contour.polygon, -1);
  if (inside.size() < 3) return;
  PAD_TREE contour_pads(inside);
  for (SIMPLE_PAD* pad : inside) {
    if (pad->state >= PAD_MIDPOINT) continue;
    const int result = pad_split_test(*pad, *contour.polygon, contour_pads);
    if (result == PAD_MIDPOINT || result == PAD_END_POINT) pad->state = result;
  }
}

int pad_split_test(const SIMPLE_PAD& pad, const pkPOLY& contour, PAD_TREE& pads) {
  const int32_t margin = std::min(((pad.width + pad.height) / 2) / 10, MAX_CUT_MARGIN);
  SIMPLE_PAD grown = pad;
  grown.width = std::max(pad.width + 2 * margin, 0);
  grown.height = std::max(pad.height + 2 * margin, 0);
  std::unique_ptr<lPOLY> cutter = grown.pad_class > 2 ? std::make_unique<lPOLY>(grown.box())
                                                      : std::make_unique<lPOLY>(grown.x, grown.y, grown.width);
  // The cut must reach the contour's border, or it could not split anything.
  lPOINT nearest{pad.x, pad.y};
  nearest_point(contour, nearest, pad.x, pad.y);
  if (!cutter->contains_point(nearest.x, nearest.y)) {
    const int64_t d = lPOINT{pad.x, pad.y}.distance_to(nearest.x, nearest.y);
    const int64_t diameter = 2 * (d + std::min<int64_t>(d / 10, MAX_REACH_MARGIN));
    cutter = reach_polygon(pad.x, pad.y, static_cast<int32_t>(std::min<int64_t>(diameter, INT32_MAX)));
  }

  auto cut_group = std::make_unique<lPOLYGROUP>(*contour.group->polygons);
  for (const lPOLY* hole = contour.group->polygons->next; hole; hole = hole->next)
    if (!hole->box.disjoint(cutter->box)) cut_group->add_copy(*hole);
  pkPOLY remains(cut_group.release());
  remains.prepare(true);
  pkPOLY cut(*cutter);
  cut.prepare(false);
  CListE<pkPOLY> pieces;
  const int status = cut_pkpoly(&pieces, &remains, &cut);
  if (status == 0) return PAD_UNDECIDED;
  if (status == 1) return PAD_END_POINT;
  if (status == 2) {
    if (pieces.count == 0) return PAD_UNDECIDED;
    pieces.AddHead(std::move(remains));
  } else if (pieces.count < 2) {
    return PAD_UNDECIDED;
  }
  int holding = 0;
  for (auto* piece = pieces.head; piece && holding < 2; piece = piece->next) {
    const lPOLYGROUP* part = piece->item.group;
    if (!part || !part->polygons) continue;
    // The pieces come without their edge trees: the group's own point test needs none.
    if (pads.search(part->polygons->box, [&](SIMPLE_PAD& other) { return part->contains_point(other.x, other.y); }))
      ++holding;
  }
  return holding >= 2 ? PAD_MIDPOINT : PAD_UNDECIDED;
}

void find_midpoints() {
  BOOLEAN_ENGINE_GUARD guard(0);
  reset_progress_timer(3.0);
  if (run.block && (run.block->options & TLK_OPT_INDIVIDUAL_LAYERS)) per_layer_pass();
  else combined_pass();
}
