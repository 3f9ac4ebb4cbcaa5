/*
 * Walks the element records of the board layers and hands each one to a visitor, which measures,
 * counts or files it under its net. The per-net arrays are built in two walks over the same data:
 * the first creates the groups and reserves their room, the second fills them. The array must
 * already have one entry per net before either walk, because nets beyond its end are dropped.
 * Groups point to the buckets, nodes and layer references they came from, so those must outlive
 * the array.
 */
#include "netlist_engine/element_visitors.h"

#include "model/element_db.h"
#include "netlist_engine/contour_tree.h"
#include "netlist_engine/layer_stack.h"
#include "netlist_engine/run_state.h"

namespace {

bool is_element_type(uint8_t type) {
  return type == EL_PAD || type == EL_TRACE || type == EL_ARC || type == EL_POLYGON;
}

void walk_node_elements(GoThruElements& visitor, BOARD_NODE& node) {
  for (const auto& ref : node.refs) {
    if (!ref->is_walked() || ref->layer < 1 || ref->layer > 255 || !run.params.element_dbs) continue;
    for (int db = 0; db < 2; ++db)
      for (SUBLAYER* level = run.params.element_dbs[db].layers[ref->layer].first; level; level = level->next) {
        // Only levels with an odd ordinal are walked; the others are passed over with all their
        // buckets.
        if (!(level->ordinal & 1)) continue;
        check_cancel();
        for (EL_BUCKET* b = level->first; b; b = b->next) {
          if (!is_element_type(b->type)) continue;
          for (EL_REC* r = b->first; r; r = r->next) visitor.visit(node, *ref, *b, *r, b->type);
        }
      }
  }
}

// The record's net, the default for a negative one; -1 when nothing is to be filed.
int32_t filed_net(const EL_BUCKET& bucket, EL_REC& record, int32_t default_net, const PER_NET_ARRAY& nets) {
  const int32_t* word = record_net_word(bucket.type, &record);
  if (!word) return -1;
  // The net number sits above six low bits that hold flags: a word of 321 is net 5 with flag 1
  // set. The default net goes through the same range test, so a negative default files nothing for
  // records without a net.
  int32_t net = *word >> 6;
  if (net < 0) net = default_net;
  return net >= 0 && net < static_cast<int32_t>(nets.size()) ? net : -1;
}

// The group of the net for the bucket; the last one is the likely one, since filing follows the
// walk that counted.
NET_GROUP* group_of(std::vector<NET_GROUP>& groups, const BOARD_NODE& node, const LAYER_REF& ref,
                    const EL_BUCKET& bucket) {
  // All three pointers must agree, since a bucket reached through another node or layer reference
  // makes a group of its own.
  auto matches = [&](const NET_GROUP& g) { return g.bucket == &bucket && g.node == &node && g.ref == &ref; };
  for (auto it = groups.rbegin(); it != groups.rend(); ++it)
    if (matches(*it)) return &*it;
  return nullptr;
}

// Only groups made by the count are filled; a piece of a cut trace may lie on a net that has no
// group in its bucket, and gets one rather than being lost from the export.
void file_element(PER_NET_ARRAY& nets, int32_t net, BOARD_NODE& node, LAYER_REF& ref, EL_BUCKET& bucket,
                  const NET_ELEMENT& element, bool is_piece = false) {
  if (net < 0 || net >= static_cast<int32_t>(nets.size())) return;
  if (NET_GROUP* group = group_of(nets[net], node, ref, bucket)) {
    group->elements.push_back(element);
  } else if (is_piece) {
    // Later pieces on this net find the new group and join it. Filing does not change count, so
    // the number of elements held is that of the vector.
    nets[net].push_back({&bucket, &node, &ref, 1, {element}});
  }
}

}  // namespace

void go_thru_elements(GoThruElements& visitor, BOARD_NODE* node, EXPORT_PASS pass) {
  if (node && pass != PASS_COMBINED) {
    walk_node_elements(visitor, *node);
  } else {
    for (auto& conductive : run.stack.conductive) walk_node_elements(visitor, *conductive);
    for (auto& via : run.stack.vias) walk_node_elements(visitor, *via);
  }
  // Runs once after the last record, also when the walk met none, so a visitor can complete its
  // work here.
  visitor.finish();
}

void GetMaxNetnumber_GoThruBoardLayers::visit(BOARD_NODE&, LAYER_REF&, EL_BUCKET& bucket, EL_REC& record, uint8_t) {
  // Records without a net word are skipped, and negative nets cannot lower the result, which
  // starts at 0.
  if (const int32_t* word = record_net_word(bucket.type, &record)) largest_net = std::max(largest_net, *word >> 6);
}

void SetupCountNetarray_GoThruElements::visit(BOARD_NODE& node, LAYER_REF& ref, EL_BUCKET& bucket, EL_REC& record,
                                              uint8_t type) {
  if (type != wanted_type_) return;
  const int32_t net = filed_net(bucket, record, default_net_, nets_);
  if (net < 0) return;
  std::vector<NET_GROUP>& groups = nets_[net];
  // Looking at the last group is enough, because the walk finishes a bucket before it goes on and
  // each net has its own list. Records on nets 5, 7, 5 in one bucket give net 5 one group with
  // count 2.
  if (!groups.empty() && groups.back().bucket == &bucket && groups.back().node == &node && groups.back().ref == &ref)
    ++groups.back().count;
  else groups.push_back({&bucket, &node, &ref, 1, {}});
}

void SetupCountNetarray_GoThruElements::finish() {
  for (auto& groups : nets_)
    for (NET_GROUP& group : groups) group.elements.reserve(group.count);
}

bool SetupArrayNetarray_GoTraces::cuts_traces() const {
  // Tested first, since calling an empty std::function throws.
  if (!cutter_) return false;
  return (run.params.keep_net_numbers && run.params.blank_out_areas) || (pass_ != PASS_COMBINED && run.params.origin);
}

void SetupArrayNetarray_GoTraces::visit(BOARD_NODE& node, LAYER_REF& ref, EL_BUCKET& bucket, EL_REC& record,
                                        uint8_t type) {
  if (type != EL_TRACE) return;
  const auto& trace = static_cast<const TRACE_REC&>(record);
  const POINT_PAIR whole{trace.x1, trace.y1, trace.x2, trace.y2};
  if (cuts_traces()) {
    const std::vector<POINT_PAIR> pieces = cutter_(whole);
    // A single piece equal to the trace means nothing was cut, and the trace keeps the net of its
    // record. An empty list does count as cut: a trace wholly removed is then not filed at all.
    const bool cut = !(pieces.size() == 1 && pieces.front() == whole);
    if (cut) {
      // Each piece takes its net from the copper under it, not from the record, so the pieces of
      // one trace can go to different nets, and one on no copper goes to net 0.
      for (const POINT_PAIR& piece : pieces)
        file_element(nets_, net_of_trace_piece(node, piece), node, ref, bucket, {&record, piece}, true);
      return;
    }
  }
  file_element(nets_, filed_net(bucket, record, default_net_, nets_), node, ref, bucket, {&record, whole});
}

void SetupArrayNetarray_GoPolys::visit(BOARD_NODE& node, LAYER_REF& ref, EL_BUCKET& bucket, EL_REC& record,
                                       uint8_t type) {
  if (type != EL_POLYGON) return;
  // Polygons are filed whole, so the piece keeps its default value.
  file_element(nets_, filed_net(bucket, record, default_net_, nets_), node, ref, bucket, {&record, {}});
}

int32_t net_of_trace_piece(const BOARD_NODE& node, const POINT_PAIR& piece) {
  if (!node.tree) return 0;
  // The midpoint is summed in 64 bits: two coordinates of 2000000000 add up to more than 32 bits
  // hold.
  const lPOINT points[] = {piece.p1(),
                           piece.p2(),
                           {static_cast<int32_t>((static_cast<int64_t>(piece.x1) + piece.x2) / 2),
                            static_cast<int32_t>((static_cast<int64_t>(piece.y1) + piece.y2) / 2)}};
  for (const lPOINT& p : points)
    if (const int32_t net = node.tree->net_at(p.x, p.y); net > 0) {
      // A net beyond the end of the map is kept as it is. A contour with net 0 does not end the
      // search; the next point is tried.
      const bool mapped = net < static_cast<int32_t>(run.net_map.size());
      return mapped ? run.net_map[net] : net;
    }
  return 0;
}
