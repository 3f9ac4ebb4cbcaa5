/*
 * Turns the job's layer table into an ordered copper stack and walks the elements on its layers.
 * BOARD_STACK::build sorts the used job layers into conductive, mask and via lists, where job
 * layers with the same board number share one node per list. It then resolves the via spans
 * against the finished copper list. Lookups by number and by neighbour rest on that list staying
 * sorted by board number. The element walks work on job layers and the run's parameters; walk_node
 * joins the two by walking the job layers a node refers to.
 */
#include "netlist_engine/layer_stack.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "model/element_db.h"
#include "model/layers.h"
#include "netlist_engine/contour_tree.h"
#include "netlist_engine/run_state.h"
#include "utility/str_printf.h"

bool is_plane_type(int type) {
  return (type >= LT_GD1 && type <= LT_GD5) || (type >= LT_PW1 && type <= LT_PW5) || (type >= LT_P01 && type <= LT_P99);
}

bool is_conductive_type(int type) { return type == LT_SIG || type == LT_CPU || type == LT_CPL || is_plane_type(type); }

bool is_via_type(int type) { return type == LT_VIA || type == LT_VID || type == LT_BLI || type == LT_BUR; }

// Constructor and destructor are defined here because the header only forward-declares
// KRX_POLY_TREE, and unique_ptr needs the complete type to delete it.
BOARD_NODE::BOARD_NODE() : tree(std::make_unique<KRX_POLY_TREE>()) {}
BOARD_NODE::~BOARD_NODE() = default;

LAYER_SET BOARD_NODE::job_layers() const {
  LAYER_SET set;
  for (const auto& r : refs) set.set(r->layer, true);
  return set;
}

bool layer_is_used(const KRX_APP_PARAMS& params, int layer) {
  // The range and null tests must come first, since the lines below index both tables by layer.
  if (layer < 1 || layer > 255 || !params.layer_attrs || !params.element_dbs) return false;
  if (!(params.layer_attrs[layer].cfg.state & LAYER_VISIBLE)) return false;
  return params.element_dbs[0].layers[layer].first != nullptr || params.element_dbs[1].layers[layer].first != nullptr;
}

// The name must begin with the span: "L2-L5" and "l2_l5 blind" both give {2, 5}, while "Via L2-L5"
// gives the invalid span because its first character is not an L. Text after the second number is
// ignored, and a reversed span such as "L5-L2" stays invalid.
VIA_SPAN via_span_from_name(const char* name) {
  VIA_SPAN span;
  if (!name) return span;
  const char* p = name;
  auto read_layer = [&p](int& out) {
    if (*p != 'L' && *p != 'l') return false;
    ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    long value = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      // The cap at 1000000 keeps a long run of digits from overflowing, while the loop still
      // consumes all of them.
      value = std::min(value * 10 + (*p - '0'), 1000000L);
      ++p;
    }
    out = static_cast<int>(value);
    return true;
  };
  int from = 0, to = 0;
  if (!read_layer(from)) return span;
  while (*p == ' ' || *p == '-' || *p == '_') ++p;
  if (!read_layer(to)) return span;
  if (std::isdigit(static_cast<unsigned char>(*p))) return span;
  if (from >= 0 && to >= from) span = {from, to};
  return span;
}

BOARD_NODE* BOARD_STACK::enter_layer(NODE_LIST& list, int layer, const LAYER_ATTR& attr) {
  const int number = attr.cfg.bnum;
  // Finds the node with this board number or the place where it belongs, so the list stays sorted
  // without a later sort and conductive_node can use a binary search.
  auto at = std::lower_bound(list.begin(), list.end(), number, [](const auto& n, int v) { return n->number < v; });
  if (at == list.end() || (*at)->number != number) {
    auto node = std::make_unique<BOARD_NODE>();
    node->number = number;
    at = list.insert(at, std::move(node));
  }
  BOARD_NODE* node = at->get();
  // The raw pointers in nodes and refs stay valid when the vectors grow, because the objects they
  // point to are held by unique_ptr and don't move.
  nodes[number] = node;
  auto ref = std::make_unique<LAYER_REF>();
  ref->layer = layer;
  ref->state = attr.cfg.state;
  ref->board_number = attr.cfg.bnum;
  ref->type = attr.cfg.type;
  const bool negative = attr.cfg.state & LAYER_NEGATIVE;
  const bool scratch = attr.cfg.state & LAYER_SCRATCH;
  // A plain negative layer gets 0x01, a positive scratch layer 0x02 and a negative scratch layer
  // 0x01 | 0x04 = 0x05. All three make is_walked() false, so walk_node passes over them.
  ref->walk_flags =
      (negative ? WALK_NEGATIVE : 0u) | (scratch ? (negative ? WALK_SCRATCH_NEGATIVE : WALK_SCRATCH_POSITIVE) : 0u);
  refs[layer] = ref.get();
  // Inserting at the front makes newest_type() report the job layer entered last, which is the
  // highest numbered one, as build goes upward.
  node->refs.insert(node->refs.begin(), std::move(ref));
  // The plane flag is never taken back: a signal layer entered later under the same board number
  // changes newest_type() but leaves the node a plane.
  if (is_plane_type(attr.cfg.type)) {
    node->flags |= NODE_PLANE;
    node->plane_type = attr.cfg.type;
  }
  return node;
}

void BOARD_STACK::build(const KRX_APP_PARAMS& params, uint16_t options) {
  release();
  for (int layer = 1; layer <= 255; ++layer) {
    if (!layer_is_used(params, layer)) continue;
    const LAYER_ATTR& attr = params.layer_attrs[layer];
    const int type = attr.cfg.type;
    NODE_LIST* list = nullptr;
    if (type == LT_PAD) {
      // A pad layer serves as drill type only while none is set, whereas a DRI or PTH layer
      // replaces whatever was found before. With PAD on layer 1 and DRI on layer 9 the result is
      // LT_DRI; among several DRI and PTH layers the last one wins.
      if (drill_type == -1) drill_type = LT_PAD;
    } else if (type == LT_DRI || type == LT_PTH) {
      drill_type = type;
    } else if (type == LT_SPU || type == LT_SPL) {
      layer_flags |= STACK_SAW_SPU_SPL;
    } else if (is_conductive_type(type)) {
      list = &conductive;
    } else if (type == LT_MSL || type == LT_SKL) {
      if (type == LT_MSL) layer_flags |= STACK_SAW_MSL;
      list = &lower_mask;
    } else if (type == LT_MSU || type == LT_SKU) {
      if (type == LT_MSU) layer_flags |= STACK_SAW_MSU;
      list = &upper_mask;
    } else if (is_via_type(type)) {
      list = &vias;
    }
    if (list) enter_layer(*list, layer, attr);
  }
  if (!(options & TLK_OPT_INDIVIDUAL_LAYERS)) check_conductive_ends();
  // Spans can be resolved only now, when the conductive list is complete. Sequence numbers run
  // through the copper layers first and go on through the via references.
  int sequence = 0;
  for (auto& node : conductive) node->sequence = ++sequence;
  for (auto& via : vias) {
    // References are newest first; spans are found in the order the layers were entered.
    for (auto it = via->refs.rbegin(); it != via->refs.rend(); ++it) {
      // With several references on one node, the last one leaves its span and sequence number in
      // the node, while the crossing marks on the copper layers add up for all of them.
      set_via_span(*via, **it, params.layer_attrs[(*it)->layer].name);
      via->sequence = ++sequence;
    }
  }
  // Four copper nodes and one lower mask node, for example, give 2 * 4 + 3 = 11, plus 1 + 1 for
  // the mask, so 13 before the options add theirs.
  progress_range = 2 * static_cast<int>(conductive.size()) + 3;
  if (!lower_mask.empty()) progress_range += static_cast<int>(lower_mask.size()) + 1;
  if (!upper_mask.empty()) progress_range += static_cast<int>(upper_mask.size()) + 1;
  if (!(options & TLK_OPT_INDIVIDUAL_LAYERS)) {
    if (options & TLK_OPT_PHASE_TEST_DATA) progress_range += 1;
    if (options & TLK_OPT_MIDPOINTS) progress_range += 2;
    if (options & TLK_OPT_ADJACENCY) progress_range += 2;
    if (options & TLK_OPT_NET_COUNT_REPORT) progress_range += 1;
  }
  if (layer_flags & STACK_SAW_SPU_SPL) progress_range += 1;
}

// An empty stack passes, and a single copper layer has to be of type CPU only. Where job layers
// share a board number, the one entered last decides the type.
void BOARD_STACK::check_conductive_ends() const {
  if (conductive.empty()) return;
  const BOARD_NODE& first = *conductive.front();
  if (first.newest_type() != LT_CPU)
    throw_net_error(
        TLK_DATA_ERROR,
        str_printf("The lowest numbered conductive board layer\n(board layer number %d)\nis NOT of type CPU.",
                   first.number));
  const BOARD_NODE& last = *conductive.back();
  if (conductive.size() > 1 && last.newest_type() != LT_CPL)
    throw_net_error(
        TLK_DATA_ERROR,
        str_printf("The highest numbered conductive board layer\n(board layer number %d)\nis NOT of type CPL.",
                   last.number));
}

BOARD_NODE* BOARD_STACK::conductive_node(int number) const {
  auto at = std::lower_bound(conductive.begin(), conductive.end(), number,
                             [](const auto& n, int v) { return n->number < v; });
  return at != conductive.end() && (*at)->number == number && is_conductive_node(at->get()) ? at->get() : nullptr;
}

bool BOARD_STACK::is_conductive_node(const BOARD_NODE* node) const {
  return node && is_conductive_type(node->newest_type());
}

void BOARD_STACK::set_via_span(BOARD_NODE& via, const LAYER_REF& ref, const std::string& name) {
  const VIA_SPAN span = via_span_from_name(name.c_str());
  BOARD_NODE* first = nullptr;
  BOARD_NODE* last = nullptr;
  if (span.is_valid()) {
    // Ends that name no copper layer are pulled inward to the nearest one. With copper on 1, 2, 4
    // and 6, "L2-L5" becomes 2 to 4, but "L3-L5" finds just layer 4 and throws, since a span needs
    // two different layers.
    for (int n = span.from; n < span.to && n <= 255 && !first; ++n) first = conductive_node(n);
    if (first)
      for (int n = std::min(span.to, 255); n > first->number && !last; --n) last = conductive_node(n);
    if (!first || !last)
      throw_net_error(TLK_DATA_ERROR,
                      str_printf("Via layer %d is marked as crossing from board layer\n%d to board layer %d\n"
                                 "Board layer %d does not exist in the stackup or is not a circuit layer",
                                 ref.layer, span.from, span.to, first ? span.to : span.from));
  } else {
    // Without a span in the name, the via joins the copper layers around its own board number.
    // Number 3 among copper 1, 2, 4 and 5 gives 2 to 4; number 4 gives the same, because an equal
    // number counts as the lower end.
    auto at =
        std::find_if(conductive.begin(), conductive.end(), [&](const auto& n) { return n->number >= via.number; });
    if (at != conductive.end() && at != conductive.begin() && (*at)->newest_type() != LT_CPU) {
      last = at->get();
      first = std::prev(at)->get();
    } else {
      throw_net_error(TLK_DATA_ERROR, str_printf("Via layer %d is not positioned properly in the layer stackup.\n"
                                                 "It must be preceded and followed by circuit board layers",
                                                 ref.layer));
    }
  }
  via.span_from = first->number;
  via.span_to = last->number;
  // Marks both end layers and all copper between them with the via's job layer number, not its
  // board number.
  for (int i = conductive_index(first); i >= 0 && i < static_cast<int>(conductive.size()); ++i) {
    conductive[i]->crossing_vias.set(ref.layer, true);
    if (conductive[i].get() == last) break;
  }
}

int BOARD_STACK::conductive_index(const BOARD_NODE* node) const {
  for (size_t i = 0; i < conductive.size(); ++i)
    if (conductive[i].get() == node) return static_cast<int>(i);
  return -1;
}

void BOARD_STACK::release() {
  conductive.clear();
  upper_mask.clear();
  lower_mask.clear();
  vias.clear();
  // These arrays don't own what they point to, so they must be emptied together with the lists
  // that do.
  std::fill(std::begin(nodes), std::end(nodes), nullptr);
  std::fill(std::begin(refs), std::end(refs), nullptr);
  drill_type = -1;
  layer_flags = 0;
  progress_range = 0;
}

BOARD_NODE* BOARD_STACK::outer_layer(bool top) const {
  if (conductive.empty()) return nullptr;
  if (top) return conductive.front()->newest_type() == LT_CPU ? conductive.front().get() : nullptr;
  return conductive.size() > 1 && conductive.back()->newest_type() == LT_CPL ? conductive.back().get() : nullptr;
}

BOARD_NODE* BOARD_STACK::next_conductive(const BOARD_NODE* node) const {
  // An unknown node has index -1, so i starts at 0 and the test i > 0 ends the search with null
  // instead of returning the first layer.
  for (int i = conductive_index(node) + 1; i > 0 && i < static_cast<int>(conductive.size()); ++i)
    if (is_conductive_node(conductive[i].get())) return conductive[i].get();
  return nullptr;
}

BOARD_NODE* BOARD_STACK::previous_conductive(const BOARD_NODE* node) const {
  for (int i = conductive_index(node) - 1; i >= 0; --i)
    if (is_conductive_node(conductive[i].get())) return conductive[i].get();
  return nullptr;
}

bool BOARD_STACK::is_via_node(const BOARD_NODE* node) { return node && is_via_type(node->newest_type()); }

int32_t* record_net_word(uint8_t bucket_type, void* record) {
  switch (bucket_type) {
    // The cast goes through EL_REC because a void pointer must first return to the type it came
    // from; callers therefore have to pass the record as an EL_REC pointer.
    case EL_PAD: return &static_cast<PAD_REC*>(static_cast<EL_REC*>(record))->net;
    case EL_TRACE: return &static_cast<TRACE_REC*>(static_cast<EL_REC*>(record))->net;
    case EL_ARC: return &static_cast<ARC_REC*>(static_cast<EL_REC*>(record))->net;
    case EL_POLYGON: return &static_cast<POLY_REC*>(static_cast<EL_REC*>(record))->group.net;
    default: return nullptr;
  }
}

namespace {

bool is_element_bucket(const EL_BUCKET& b) {
  return b.type == EL_PAD || b.type == EL_TRACE || b.type == EL_ARC || b.type == EL_POLYGON;
}

// Shared by both public walks; a null dcodes switches the D-code filter off.
void walk_dark_buckets(const KRX_APP_PARAMS& params, int layer, const TLK_DCODE_TABLE* dcodes,
                       const BUCKET_VISITOR& visit) {
  if (layer < 1 || layer > 255 || !params.element_dbs) return;
  for (int db = 0; db < 2; ++db) {
    for (SUBLAYER* level = params.element_dbs[db].layers[layer].first; level; level = level->next) {
      if (!(level->ordinal & 1)) continue;
      for (EL_BUCKET* b = level->first; b; b = b->next) {
        if (!is_element_bucket(*b)) continue;
        // Polygons carry no D code: their buckets' aperture word names none, yet they are copper.
        if (dcodes && b->type != EL_POLYGON && dcodes->kind(b->aperture) == DCODE_NO_SHAPE) continue;
        visit(*b);
      }
    }
  }
}

}  // namespace

void walk_layer_buckets(const KRX_APP_PARAMS& params, const TLK_DCODE_TABLE& dcodes, int layer,
                        const BUCKET_VISITOR& visit) {
  walk_dark_buckets(params, layer, &dcodes, visit);
}

void walk_layer_buckets_all(const KRX_APP_PARAMS& params, int layer, const BUCKET_VISITOR& visit) {
  walk_dark_buckets(params, layer, nullptr, visit);
}

void walk_node(const KRX_APP_PARAMS& params, const TLK_DCODE_TABLE& dcodes, const BOARD_NODE& node,
               const BUCKET_VISITOR& visit) {
  // Cancel is tested once per node, before its first bucket, so a walk that has begun on a node
  // isn't interrupted from here.
  check_cancel();
  for (const auto& ref : node.refs)
    if (ref->is_walked()) walk_layer_buckets(params, dcodes, ref->layer, visit);
}

std::vector<int> drill_layers(const KRX_APP_PARAMS& params, int drill_type) {
  std::vector<int> out;
  // A stack without any drill or pad layer leaves the type at -1, which gives an empty list.
  if (drill_type < 0) return out;
  for (int layer = 1; layer <= 255; ++layer)
    if (layer_is_used(params, layer) && params.layer_attrs[layer].cfg.type == drill_type) out.push_back(layer);
  return out;
}
