#include "netlist_engine/netlist_export.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/element_db.h"
#include "model/layers.h"
#include "netlist_engine/comment_records.h"
#include "netlist_engine/contour_tree.h"
#include "netlist_engine/dcode_table.h"
#include "netlist_engine/element_visitors.h"
#include "netlist_engine/format4_writer.h"
#include "netlist_engine/layer_stack.h"
#include "netlist_engine/mask_pads.h"
#include "netlist_engine/midpoints.h"
#include "netlist_engine/netlist_records.h"
#include "netlist_engine/outer_pad_walk.h"
#include "netlist_engine/phase_nets.h"
#include "netlist_engine/record_output.h"
#include "netlist_engine/run_state.h"

namespace {

constexpr int32_t END_POINT_FLAG = 0x01;
constexpr int32_t UPPER_EXPOSED_FLAG = 0x04;
constexpr int32_t LOWER_EXPOSED_FLAG = 0x08;
constexpr int32_t NO_CONNECTION_FLAG = 0x20;
constexpr int LT_BOL = 34;

int32_t net_number(int32_t word) { return word >> 6; }

struct FLASH {
  EL_BUCKET* bucket = nullptr;
  PAD_REC* record = nullptr;
};

// The features of one net in the order they are written.
struct NET_FEATURES {
  std::vector<FLASH> drill_hits, upper_pads, lower_pads, upper_points, lower_points;
};

uint16_t export_word() { return run.block ? run.block->export_word : 0; }
bool n_numbers() { return export_word() & TLK_EXP_N_NUMBERS; }

int32_t largest_net() {
  GetMaxNetnumber_GoThruBoardLayers visitor;
  go_thru_elements(visitor);
  return std::max(visitor.largest_net, run.last_net);
}

// Files every testable feature under its net (action 6 of the outer-pad walk).
class FEATURE_COLLECTOR : public OUTER_PAD_ACTIONS {
 public:
  explicit FEATURE_COLLECTOR(std::vector<NET_FEATURES>& nets) : nets_(nets) {}
  void hole(EL_BUCKET& bucket, PAD_REC& flash, const COVERING_PAD&, const COVERING_PAD&) override {
    if (auto* net = net_of(flash)) net->drill_hits.push_back({&bucket, &flash});
  }
  void outer_pad(bool top, EL_BUCKET& bucket, PAD_REC& flash) override {
    if (auto* net = net_of(flash)) (top ? net->upper_pads : net->lower_pads).push_back({&bucket, &flash});
  }
  void paste_flash(bool top, const BOARD_NODE*, EL_BUCKET& bucket, PAD_REC& flash) override {
    if (auto* net = net_of(flash)) (top ? net->upper_points : net->lower_points).push_back({&bucket, &flash});
  }

 private:
  // Unconnected features and those without a net are filed under net 0; numbers beyond the table
  // are dropped.
  NET_FEATURES* net_of(const PAD_REC& flash) {
    int32_t net = net_number(flash.net);
    if (net < 0) net = 0;
    if (net >= static_cast<int32_t>(nets_.size())) return nullptr;
    return &nets_[net];
  }
  std::vector<NET_FEATURES>& nets_;
};

// One export pass: combined, or one board layer of a per-layer export with the midpoints of its
// endpoints file, or the final pass.
struct PASS_STATE {
  EXPORT_PASS pass = PASS_COMBINED;
  BOARD_NODE* node = nullptr;
  MIDPOINT_LIST midpoints;  // empty without an endpoints file
  bool combined() const { return pass == PASS_COMBINED; }
  // An element of a per-layer pass is an end point unless its key is among the pass's midpoints.
  bool end_point(const MIDPOINT_KEY& key) const { return !midpoints.contains(key); }
};

// The net of a per-layer feature: the contour of the board node under the point; 0 without one or
// when the net holds no feature (outside conversions count every contour).
int32_t net_at_point(const BOARD_NODE* node, int32_t x, int32_t y) {
  if (!node || !node->tree) return 0;
  const KRX_POLYGON* contour = node->tree->contour_at(x, y);
  if (!contour) return 0;
  const int32_t net = contour->net();
  if (net <= 0) return 0;
  if (run.params.outside_conversions) return net;
  const bool counted = static_cast<size_t>(net) < run.trace_counts.size() && run.trace_counts[net] >= 1;
  return counted ? net : 0;
}

// The net a record names, whether it has a connection, and whether it is an end point.
struct FEATURE_NET {
  int32_t net = 0;
  bool no_connection = false;
  bool end_point = true;
};

// The combined files name every net by its number, a lone feature's too: "N/C" is left to the
// features without a net. Per-layer files write "N/C" for the features on no counted contour.
class TEST_RECORD_WRITER {
 public:
  TEST_RECORD_WRITER(std::string& out, const PASS_STATE& pass, bool colon_extension, const MASK_PAD_TREES& masks)
      : out_(out),
        pass_(pass),
        colon_extension_(colon_extension),
        masks_(masks),
        dcodes_(run.dcode_table()),
        top_(outer_side_pads(pass.combined() ? run.stack.outer_layer(true) : nullptr)),
        bottom_(outer_side_pads(pass.combined() ? run.stack.outer_layer(false) : nullptr)) {}

  void write_net(NET_FEATURES& net) {
    for (const FLASH& hit : net.drill_hits) {
      const SIMPLE_PAD hole = drill_pad(dcodes_, *hit.bucket, *hit.record);
      const bool check_net = !dcodes_.is_hole_without_copper(hit.bucket->aperture);
      const int32_t hole_net = net_number(hit.record->net);
      const COVERING_PAD upper = covering_pad(top_, hole, hole_net, check_net);
      const COVERING_PAD lower = covering_pad(bottom_, hole, hole_net, check_net);
      write_drill_hit(hit, upper, lower, run.stack.drill_type, nullptr);
    }
    write_side_pads(net.upper_pads, true);
    write_side_pads(net.lower_pads, false);
    for (const FLASH& point : net.upper_points) write_extra_test_point(point, true);
    for (const FLASH& point : net.lower_points) write_extra_test_point(point, false);
  }

  // The features of a per-layer pass, as its outer-pad walk meets them.
  void write_hole(const FLASH& hit, const COVERING_PAD& upper, const COVERING_PAD& lower) {
    write_drill_hit(hit, upper, lower, run.stack.drill_type, nullptr);
  }
  void write_side_pad(const FLASH& pad, bool top) {
    if (!dcodes_.plane_net_pad_excluded(pad.bucket->aperture)) write_outer_pad(pad, top);
  }
  void write_padstack(const FLASH& pad, bool top, const COVERING_PAD& other) {
    if (dcodes_.plane_net_pad_excluded(pad.bucket->aperture)) return;
    const COVERING_PAD own{pad.bucket, pad.record};
    write_drill_hit(pad, top ? own : other, top ? other : own, LT_SIG, run.stack.outer_layer(top));
  }
  void write_test_point(const FLASH& point, bool top) { write_extra_test_point(point, top); }

 private:
  static bool handled(const FLASH& f) { return f.record->net & WALK_MARK_FLAG; }
  static void mark_handled(PAD_REC* record) {
    if (record) record->net |= WALK_MARK_FLAG;
  }
  static char soldermask_of(int32_t word) {
    const bool upper_open = !(run.stack.layer_flags & STACK_SAW_MSU) || (word & UPPER_EXPOSED_FLAG);
    const bool lower_open = !(run.stack.layer_flags & STACK_SAW_MSL) || (word & LOWER_EXPOSED_FLAG);
    return soldermask_code(upper_open, lower_open);
  }
  static int side_sequence(bool top) {
    const BOARD_NODE* node = run.stack.outer_layer(top);
    return node ? node->sequence : 0;
  }

  // The feature a record was made from, for the colon extension: the side's sequence and
  // board-layer number (0 for holes of the drill layers) and the layer type.
  struct RECORD_SOURCE {
    const FLASH& flash;
    int sequence = 0;
    int layer_type = 0;
    int board_layer = 0;
  };
  static RECORD_SOURCE on_side(const FLASH& flash, const BOARD_NODE* side) {
    return {flash, side ? side->sequence : 0, job_layer_type(*flash.bucket), side ? side->number : 0};
  }
  static RECORD_SOURCE on_side(const FLASH& flash, bool top) { return on_side(flash, run.stack.outer_layer(top)); }
  static int job_layer_type(const EL_BUCKET& bucket) {
    const int layer = bucket_job_layer(bucket);
    return layer >= 1 && layer <= 255 ? run.params.layer_attrs[layer].cfg.type : -1;
  }

  void emit(const TEST_RECORD& record, const RECORD_SOURCE& source) {
    out_ += format_test_record(record, n_numbers());
    if (colon_extension_) {
      const uint32_t aperture = source.flash.bucket->aperture;
      const TLK_DCODE& dcode = dcodes_.at(aperture);
      const bool tool = dcodes_.is_drill_tool(aperture);
      const PAD_REC& flash = *source.flash.record;
      out_ +=
          format_colon_extension({.drill_tool = tool,
                                  .number = tool ? dcode.extra : dcode.number,
                                  .shape_letter = shape_letter_simple(dcode.shape),
                                  .value1 = source.sequence,
                                  .layer_code = layer_type_code(source.layer_type),
                                  .value3 = source.board_layer,
                                  .phase = plane_net_text(flash.x, flash.y, bucket_job_layer(*source.flash.bucket))});
    }
    out_ += '\n';
  }
  // The soldermask opening of the side over the feature, when the side's mask pads were built.
  void query_mask(bool upper, const FLASH& feature) {
    out_ += masks_.exposure_query(upper, *feature.bucket, *feature.record);
  }

  void write_side_pads(const std::vector<FLASH>& pads, bool top) {
    for (const FLASH& pad : pads) {
      if (handled(pad) || dcodes_.plane_net_pad_excluded(pad.bucket->aperture)) continue;
      if (dcodes_.is_drill_tool(pad.bucket->aperture)) {
        // A pad of a drill tool is the hole itself and its own side's cover.
        const COVERING_PAD own{pad.bucket, pad.record};
        const COVERING_PAD other = covering_pad(top ? bottom_ : top_, drill_pad(dcodes_, *pad.bucket, *pad.record),
                                                net_number(pad.record->net), true);
        write_drill_hit(pad, top ? own : other, top ? other : own, LT_SIG, run.stack.outer_layer(top));
        continue;
      }
      write_outer_pad(pad, top);
    }
  }

  // A per-layer pass writes the covers of its own side only.
  void keep_covers_of_pass(COVERING_PAD& upper, COVERING_PAD& lower) const {
    if (pass_.pass != PASS_UPPER && pass_.pass != PASS_COMBINED) upper = {};
    if (pass_.pass != PASS_LOWER && pass_.pass != PASS_COMBINED) lower = {};
  }

  // The net and end points of a per-layer hit: the pass's copper under it (none in the final
  // pass), and the midpoint mark of the cover on the pass's side (the hole's own key without one).
  // A hole that meets no copper of the pass is still a hole of the board: it is written "N/C".
  void layer_hit_net(const FLASH& hit, const COVERING_PAD& upper, const COVERING_PAD& lower, FEATURE_NET& net) const {
    net.net = pass_.pass == PASS_FINAL ? 0 : net_at_point(pass_.node, hit.record->x, hit.record->y);
    net.no_connection = net.net == 0;
    const COVERING_PAD& cover = upper ? upper : lower;
    net.end_point = cover ? pass_.end_point(midpoint_key(dcodes_, *cover.bucket, *cover.record))
                          : pass_.end_point(midpoint_key(dcodes_, *hit.bucket, *hit.record));
  }

  // side: the outer board layer of a pad written as a hit; null for the holes of the drill layers.
  void write_drill_hit(const FLASH& hit, COVERING_PAD upper, COVERING_PAD lower, int layer_type,
                       const BOARD_NODE* side) {
    const PAD_REC& d = *hit.record;
    mark_handled(hit.record);
    keep_covers_of_pass(upper, lower);
    const int32_t kind = dcodes_.kind(hit.bucket->aperture);
    int32_t net = net_number(d.net);
    bool no_connection = d.net & NO_CONNECTION_FLAG;
    bool end_hit = d.net & END_POINT_FLAG;
    bool end_upper = upper && (upper.record->net & END_POINT_FLAG);
    bool end_lower = lower && (lower.record->net & END_POINT_FLAG);
    int32_t exposure = d.net;
    if (!pass_.combined()) {
      FEATURE_NET layer_net;
      layer_hit_net(hit, upper, lower, layer_net);
      net = layer_net.net;
      no_connection = layer_net.no_connection;
      end_hit = end_upper = end_lower = layer_net.end_point;
    } else if (net == -1 && (kind == DCODE_PLATED || kind == DCODE_VIA)) {
      if (upper && net_number(upper.record->net) != -1) {
        net = net_number(upper.record->net);
        end_hit = end_upper;
        no_connection = upper.record->net & NO_CONNECTION_FLAG;
      } else if (lower && net_number(lower.record->net) != -1) {
        net = net_number(lower.record->net);
        end_hit = end_lower;
        no_connection = lower.record->net & NO_CONNECTION_FLAG;
      }
    }
    if ((export_word() & TLK_EXP_PADSTACK_MIDPOINT) && (end_hit || end_upper || end_lower))
      end_hit = end_upper = end_lower = true;
    if (net == -1 || no_connection) end_hit = end_upper = end_lower = true;

    const int32_t hole_size = dcodes_.at(hit.bucket->aperture).size_x;
    char plating = ' ';
    if (layer_type == LT_PAD || kind == DCODE_PLATED || kind == DCODE_VIA) plating = 'P';
    else if (kind == DCODE_NON_PLATED) plating = 'U';

    // A round cover no larger than the hole covers nothing beyond it.
    const auto letter_of = [&](const COVERING_PAD& c) {
      return dcodes_.test_feature(c.bucket->aperture, export_word());
    };
    if (upper) {
      const PAD_LETTER l = letter_of(upper);
      if (l.letter == 'C' && l.size_x <= hole_size) upper = {};
      else exposure = (exposure & ~UPPER_EXPOSED_FLAG) | (upper.record->net & UPPER_EXPOSED_FLAG);
    }
    if (lower) {
      const PAD_LETTER l = letter_of(lower);
      if (l.letter == 'C' && l.size_x <= hole_size) lower = {};
      else exposure = (exposure & ~LOWER_EXPOSED_FLAG) | (lower.record->net & LOWER_EXPOSED_FLAG);
    }

    TEST_RECORD record{.kind = kind == DCODE_TOOLING && layer_type != LT_PAD ? TEST_KIND_TOOLING : TEST_KIND_DRILL,
                       .net = net,
                       .no_connection = !pass_.combined() && no_connection,
                       .reference = kind == DCODE_VIA ? "VIA" : "",
                       .end_point = end_hit,
                       .hole_size = hole_size,
                       .plating = plating,
                       .access = 0,
                       .x = d.x,
                       .y = d.y};
    record.soldermask = soldermask_of(exposure);
    bool one_feature = false;
    if (upper && lower && end_upper == end_lower) {
      const PAD_LETTER u = letter_of(upper), l = letter_of(lower);
      if (u.letter == 'C' && l.letter == 'C' && u.size_x == l.size_x && u.size_y == l.size_y) {
        one_feature = true;
        record.width = u.size_x;
        record.height = u.size_y;
      } else if (export_word() & TLK_EXP_PADSTACK_ROUND) {
        one_feature = true;
        record.width = record.height = std::min({u.size_x, u.size_y, l.size_x, l.size_y});
      }
      record.feature_letter = u.letter;
    }
    record.has_feature = one_feature;
    RECORD_SOURCE source = on_side(hit, side);
    if (!side) source.layer_type = layer_type;
    emit(record, source);
    if (one_feature) {
      query_mask(true, hit);
      query_mask(false, hit);
      mark_handled(upper.record);
      mark_handled(lower.record);
      return;
    }
    write_cover(record, upper, true, end_upper);
    write_cover(record, lower, false, end_lower);
  }

  // The "017" continuation of a hit for a cover the hit's feature field could not hold.
  void write_cover(const TEST_RECORD& hit, const COVERING_PAD& cover, bool top, bool end_point) {
    if (!cover) return;
    const TLK_DCODE& dcode = dcodes_.at(cover.bucket->aperture);
    const PAD_LETTER letter = dcodes_.test_feature(cover.bucket->aperture, export_word());
    TEST_RECORD record = hit;
    record.continuation = true;
    record.kind = TEST_KIND_DRILL;
    record.end_point = end_point;
    record.access = side_sequence(top);
    record.x = hit.x + dcode.offset_x;
    record.y = hit.y + dcode.offset_y;
    record.has_feature = true;
    record.feature_letter = letter.letter;
    record.width = letter.size_x;
    record.height = letter.size_y;
    const bool other_side_open = !(run.stack.layer_flags & (top ? STACK_SAW_MSL : STACK_SAW_MSU));
    const bool this_side_open = cover.record->net & (top ? UPPER_EXPOSED_FLAG : LOWER_EXPOSED_FLAG) ||
                                !(run.stack.layer_flags & (top ? STACK_SAW_MSU : STACK_SAW_MSL));
    record.soldermask =
        top ? soldermask_code(this_side_open, other_side_open) : soldermask_code(other_side_open, this_side_open);
    const FLASH cover_flash{cover.bucket, cover.record};
    emit(record, on_side(cover_flash, top));
    mark_handled(cover.record);
    query_mask(top, cover_flash);
  }

  bool over_hole_without_copper(const FLASH& flash) {
    PAD_TREE* holes = run.drill_pads.hole_index.get();
    if (!holes || holes->empty()) return false;
    SIMPLE_PAD query = pad_from_flash(dcodes_, *flash.bucket, *flash.record);
    SIMPLE_PAD* hole = LARGEST_WITH_CENTER_CONTAINED(query, *holes);
    return hole && dcodes_.is_hole_without_copper(hole->bucket->aperture);
  }

  // The flashes of one via layer by position, made at the first pad that asks.
  const std::unordered_map<uint64_t, FLASH>& via_flashes(int layer) {
    const auto [entry, added] = via_flashes_.try_emplace(layer);
    std::unordered_map<uint64_t, FLASH>& flashes = entry->second;
    if (added)
      walk_layer_buckets(run.params, dcodes_, layer, [&flashes](EL_BUCKET& bucket) {
        if (bucket.type != EL_PAD) return;
        for (EL_REC* r = bucket.first; r; r = r->next) {
          auto* flash = static_cast<PAD_REC*>(r);
          flashes.try_emplace(position_key(flash->x, flash->y), FLASH{&bucket, flash});
        }
      });
    return flashes;
  }
  static uint64_t position_key(int32_t x, int32_t y) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
  }
  static const BOARD_NODE* via_node_of_layer(int layer) {
    for (const auto& node : run.stack.vias)
      for (const auto& ref : node->refs)
        if (ref->layer == layer) return node.get();
    return nullptr;
  }
  static int sequence_of(int board_layer) {
    const BOARD_NODE* node = run.stack.conductive_node(board_layer);
    return node ? node->sequence : 0;
  }

  // The first via, over the via layers crossing the pad's board layer, whose flash lies exactly at
  // the pad; its record ("307") comes before the pad's, which continues it ("027").
  bool write_via_under(const PAD_REC& pad, bool top, const FEATURE_NET& net, char soldermask) {
    const BOARD_NODE* side = run.stack.outer_layer(top);
    if (!side) return false;
    FLASH via;
    const BOARD_NODE* via_node = nullptr;
    side->crossing_vias.for_each_layer([&](int layer) {
      if (via.record) return;
      const auto& flashes = via_flashes(layer);
      if (auto found = flashes.find(position_key(pad.x, pad.y)); found != flashes.end()) {
        via = found->second;
        via_node = via_node_of_layer(layer);
      }
    });
    if (!via.record) return false;
    const int32_t kind = dcodes_.kind(via.bucket->aperture);
    TEST_RECORD record{.kind = TEST_KIND_BLIND_VIA,
                       .net = net.net,
                       .no_connection = net.no_connection,
                       .reference = kind == DCODE_VIA ? "VIA" : "",
                       .end_point = net.end_point,
                       .hole_size = dcodes_.at(via.bucket->aperture).size_x,
                       .plating = kind == DCODE_PLATED || kind == DCODE_VIA ? 'P'
                                  : kind == DCODE_NON_PLATED                ? 'U'
                                                                            : ' ',
                       .access = side_sequence(top),
                       .x = via.record->x,
                       .y = via.record->y,
                       .soldermask = soldermask,
                       .first_layer = via_node ? sequence_of(via_node->span_from) : 0,
                       .last_layer = via_node ? sequence_of(via_node->span_to) : 0};
    emit(record, on_side(via, top));
    return true;
  }

  // Combined: the flash's own net word. Per-layer: the copper of the side's outer layer under the
  // pad's centre, and the pass's midpoints.
  FEATURE_NET outer_feature_net(const FLASH& flash, bool top, bool keyed_end_point) const {
    const PAD_REC& f = *flash.record;
    if (pass_.combined()) return {net_number(f.net), false, static_cast<bool>(f.net & END_POINT_FLAG)};
    const MIDPOINT_KEY key = midpoint_key(dcodes_, *flash.bucket, f);
    FEATURE_NET net;
    net.net = net_at_point(run.stack.outer_layer(top), key.x, key.y);
    net.no_connection = net.net == 0;
    net.end_point = keyed_end_point ? pass_.end_point(key) : static_cast<bool>(f.net & END_POINT_FLAG);
    return net;
  }

  // The surface record of a flash of an outer side: its net, the position with the D-code offsets, the
  // pad letter and sizes, the soldermask code.
  TEST_RECORD side_feature_record(const FLASH& flash, bool top, const FEATURE_NET& net) const {
    const PAD_REC& f = *flash.record;
    const TLK_DCODE& dcode = dcodes_.at(flash.bucket->aperture);
    const PAD_LETTER letter = dcodes_.test_feature(flash.bucket->aperture, export_word());
    return {.net = net.net,
            .no_connection = net.no_connection,
            .end_point = net.end_point,
            .access = side_sequence(top),
            .x = f.x + dcode.offset_x,
            .y = f.y + dcode.offset_y,
            .has_feature = true,
            .feature_letter = letter.letter,
            .width = letter.size_x,
            .height = letter.size_y,
            .soldermask = soldermask_of(f.net)};
  }

  void write_outer_pad(const FLASH& pad, bool top) {
    const PAD_REC& p = *pad.record;
    mark_handled(pad.record);
    if (over_hole_without_copper(pad)) return;
    const FEATURE_NET net = outer_feature_net(pad, top, true);
    const bool after_via = write_via_under(p, top, net, soldermask_of(p.net));
    TEST_RECORD record = side_feature_record(pad, top, net);
    record.continuation = after_via;
    emit(record, on_side(pad, top));
    query_mask(top, pad);
  }

  void write_extra_test_point(const FLASH& point, bool top) {
    if (over_hole_without_copper(point)) return;
    const FEATURE_NET net = outer_feature_net(point, top, false);
    TEST_RECORD record = side_feature_record(point, top, net);
    record.reference = top ? "MASKU" : "MASKL";
    emit(record, on_side(point, top));
    query_mask(top, point);
  }

  std::string& out_;
  const PASS_STATE& pass_;
  bool colon_extension_;
  const MASK_PAD_TREES& masks_;
  const TLK_DCODE_TABLE& dcodes_;
  OUTER_SIDE top_, bottom_;
  std::map<int, std::unordered_map<uint64_t, FLASH>> via_flashes_;
};

void write_test_records(RECORD_OUTPUT& output, bool colon_extension, const MASK_PAD_TREES& masks) {
  show_progress_text("Pads");
  clear_handled_marks();
  std::vector<NET_FEATURES> nets(static_cast<size_t>(largest_net()) + 1);
  FEATURE_COLLECTOR collector(nets);
  const bool only_points = export_word() & TLK_EXP_SPU_SPL_POINTS_ONLY;
  if (only_points) paste_layer_walk(WALK_WRITER_OWN, collector);
  else outer_pad_walk(WALK_WRITER_OWN, collector);
  const PASS_STATE combined;
  TEST_RECORD_WRITER writer(output.text(), combined, colon_extension, masks);
  for (NET_FEATURES& net : nets) {
    check_cancel();
    writer.write_net(net);
    output.spill_when_large();
  }
}

void write_conductor_records(RECORD_OUTPUT& output, const PER_NET_ARRAY& nets) {
  CONDUCTOR_WRITER writer(output.text(), n_numbers());
  const TLK_DCODE_TABLE& dcodes = run.dcode_table();
  for (size_t net = 0; net < nets.size(); ++net) {
    for (const NET_GROUP& group : nets[net]) {
      const PAD_LETTER letter = dcodes.pad_letter(group.bucket->aperture, export_word());
      for (const NET_ELEMENT& element : group.elements) {
        if (net_number(static_cast<const TRACE_REC*>(element.record)->net) == -1) continue;
        const POINT_PAIR& p = element.piece;
        writer.trace(static_cast<int32_t>(net), group.node->sequence, letter.letter, letter.size_x, letter.size_y, p.x1,
                     p.y1, p.x2, p.y2);
      }
    }
  }
  writer.flush();
}

void write_board_edge_records(RECORD_OUTPUT& output) {
  std::string& out = output.text();
  const TLK_DCODE_TABLE& dcodes = run.dcode_table();
  for (int layer = 1; layer <= 255; ++layer) {
    if (run.params.layer_attrs[layer].cfg.type != LT_BOL || !layer_is_used(run.params, layer)) continue;
    walk_layer_buckets(run.params, dcodes, layer, [&](EL_BUCKET& bucket) {
      if (bucket.type != EL_TRACE) return;
      const int32_t width = convert_coordinate(dcodes.pad_letter(bucket.aperture, export_word()).size_x);
      for (EL_REC* r = bucket.first; r; r = r->next) {
        const auto& t = *static_cast<const TRACE_REC*>(r);
        out += "389BOARD_EDGE         X" + std::to_string(width) + " X" + std::to_string(convert_coordinate(t.x1)) +
               "Y" + std::to_string(convert_coordinate(t.y1)) + " X" + std::to_string(convert_coordinate(t.x2)) + "Y" +
               std::to_string(convert_coordinate(t.y2)) + "\n";
        output.spill_when_large();
      }
    });
  }
}

// The outer-pad walk of a per-layer pass hands every feature straight to the writer.
class LAYER_PASS_FEATURES : public OUTER_PAD_ACTIONS {
 public:
  LAYER_PASS_FEATURES(const PASS_STATE& pass, TEST_RECORD_WRITER& writer, RECORD_OUTPUT& output)
      : pass_(pass), writer_(writer), output_(output) {}
  EXPORT_PASS export_pass() const override { return pass_.pass; }
  void hole(EL_BUCKET& bucket, PAD_REC& flash, const COVERING_PAD& top, const COVERING_PAD& bottom) override {
    writer_.write_hole({&bucket, &flash}, top, bottom);
    output_.spill_when_large();
  }
  void outer_pad(bool top, EL_BUCKET& bucket, PAD_REC& flash) override {
    writer_.write_side_pad({&bucket, &flash}, top);
    output_.spill_when_large();
  }
  void padstack(bool top, EL_BUCKET& bucket, PAD_REC& flash, const COVERING_PAD& other_side) override {
    writer_.write_padstack({&bucket, &flash}, top, other_side);
    output_.spill_when_large();
  }
  void paste_flash(bool top, const BOARD_NODE*, EL_BUCKET& bucket, PAD_REC& flash) override {
    writer_.write_test_point({&bucket, &flash}, top);
    output_.spill_when_large();
  }

 private:
  const PASS_STATE& pass_;
  TEST_RECORD_WRITER& writer_;
  RECORD_OUTPUT& output_;
};

std::string format4_header() { return std::string("C$4\nP  UNITS ") + (run.params.units != 0 ? "SI" : "CUST") + "\n"; }

// "d%02d" with the pass's board-layer number, "d00" for the final pass.
std::string layer_file_extension(const PASS_STATE& pass) {
  char extension[16];
  std::snprintf(extension, sizeof extension, "d%02d", pass.node ? pass.node->number : 0);
  return extension;
}

// The test records of one pass, all features (or only the paste-layer points when asked, except
// in the final pass).
void write_layer_test_records(const PASS_STATE& pass, const MASK_PAD_TREES& masks, bool colon_extension,
                              RECORD_OUTPUT& output) {
  show_progress_text("Pads");
  clear_handled_marks();
  TEST_RECORD_WRITER writer(output.text(), pass, colon_extension, masks);
  LAYER_PASS_FEATURES features(pass, writer, output);
  if ((export_word() & TLK_EXP_SPU_SPL_POINTS_ONLY) && pass.pass != PASS_FINAL) paste_layer_walk(WALK_WRITE, features);
  else outer_pad_walk(WALK_WRITE, features);
}

void export_layer_pass(PASS_STATE& pass) {
  // A pass queries the openings of its own side; the final pass both, inner layers none.
  MASK_PAD_TREES masks;
  if (pass.pass == PASS_UPPER || pass.pass == PASS_FINAL) masks.build(true);
  if (pass.pass == PASS_LOWER || pass.pass == PASS_FINAL) masks.build(false);
  const BOARD_NODE* top = run.stack.outer_layer(true);
  const BOARD_NODE* bottom = run.stack.outer_layer(false);
  if (pass.node && (pass.node == top || pass.node == bottom))
    pass.midpoints.read(intermediate_path(pass.node == top ? ENDPOINTS_UPPER_EXTENSION : ENDPOINTS_LOWER_EXTENSION));
  // Format 2 and Format 4 of a pass share one file name: the Format 4 file, written second,
  // replaces the other. IPC-356A has no per-layer file.
  const std::string extension = layer_file_extension(pass);
  if (export_word() & TLK_EXP_FORMAT2) {
    RECORD_OUTPUT file(extension.c_str());
    write_layer_test_records(pass, masks, false, file);
    file.commit();
  }
  if (export_word() & TLK_EXP_FORMAT4) {
    RECORD_OUTPUT file(extension.c_str());
    file.text() = format4_header();
    write_layer_test_records(pass, masks, true, file);
    // A board layer's file holds its own traces, inner pads and polygons; the final file the
    // polygons of every layer. Vias and the CAD block belong to the combined file alone.
    if (pass.node) {
      write_trace_comments(file, trace_net_arrays(pass.node, pass.pass));
      write_inner_pad_comments(file, pass.node);
    }
    write_polygon_contours(file, pass.node, pass.pass);
    write_adjacency_comments(file);
    write_blankouts(file);
    file.commit();
    run_outside_conversions(run.base_filename + "." + extension, pass.pass);
  }
}

EXPORT_PASS layer_pass_of(const BOARD_NODE& node) {
  if (node.newest_type() == LT_CPU) return PASS_UPPER;
  if (node.newest_type() == LT_CPL) return PASS_LOWER;
  return node.is_plane() ? PASS_PLANE : PASS_INNER;
}

}  // namespace

void export_layer_netlists() {
  for (const auto& node : run.stack.conductive) {
    if (BOARD_STACK::is_via_node(node.get())) continue;
    const EXPORT_PASS kind = layer_pass_of(*node);
    // Only the outer layers carry the paste-layer points.
    if ((export_word() & TLK_EXP_SPU_SPL_POINTS_ONLY) && kind != PASS_UPPER && kind != PASS_LOWER) continue;
    PASS_STATE pass{kind, node.get(), {}};
    export_layer_pass(pass);
  }
  PASS_STATE final_pass{PASS_FINAL, nullptr, {}};
  export_layer_pass(final_pass);
}

void export_combined_netlist() {
  const uint16_t word = export_word();
  MASK_PAD_TREES masks;
  masks.build(true);
  masks.build(false);
  if (word & TLK_EXP_FORMAT2) {
    RECORD_OUTPUT f02("f02");
    write_test_records(f02, false, masks);
    f02.commit();
  }
  if (word & TLK_EXP_FORMAT4) {
    RECORD_OUTPUT f04("f04");
    f04.text() = format4_header();
    write_test_records(f04, true, masks);
    write_trace_comments(f04, trace_net_arrays());
    write_inner_pad_comments(f04);
    write_via_comments(f04);
    write_polygon_contours(f04);
    write_adjacency_comments(f04);
    if (!run.params.keep_net_numbers) write_board_edge_records(f04);
    write_blankouts(f04);
    write_cad_block(f04);
    f04.commit();
    run_outside_conversions(run.base_filename + ".f04", PASS_COMBINED);
  }
  if (word & TLK_EXP_IPC356A) {
    RECORD_OUTPUT ipc("ipc");
    ipc.text() = ipc_header(run.base_filename, run.params.units != 0);
    write_test_records(ipc, false, masks);
    write_conductor_records(ipc, trace_net_arrays());
    write_adjacency_records(ipc);
    write_board_edge_records(ipc);
    write_blankouts(ipc);
    ipc.text() += "999\n";
    ipc.commit();
  }
}
