#include "netlist_engine/netlist_export.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/element_db.h"
#include "model/layers.h"
#include "netlist_engine/comment_records.h"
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

void clear_handled_marks() {
  for (int layer = 1; layer <= 255; ++layer) {
    if (!layer_is_used(run.params, layer)) continue;
    walk_layer_buckets_all(run.params, layer, [](EL_BUCKET& bucket) {
      for (EL_REC* r = bucket.first; r; r = r->next)
        if (int32_t* word = record_net_word(bucket.type, r)) *word &= ~WALK_MARK_FLAG;
    });
  }
}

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

// The combined files name every net by its number, a lone feature's too: "N/C" is left to the
// features without a net.
class TEST_RECORD_WRITER {
 public:
  TEST_RECORD_WRITER(std::string& out, bool colon_extension, const MASK_PAD_TREES& masks)
      : out_(out),
        colon_extension_(colon_extension),
        masks_(masks),
        dcodes_(run.dcode_table()),
        top_(outer_side_pads(run.stack.outer_layer(true))),
        bottom_(outer_side_pads(run.stack.outer_layer(false))) {}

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

  // side: the outer board layer of a pad written as a hit; null for the holes of the drill layers.
  void write_drill_hit(const FLASH& hit, COVERING_PAD upper, COVERING_PAD lower, int layer_type,
                       const BOARD_NODE* side) {
    const PAD_REC& d = *hit.record;
    mark_handled(hit.record);
    const int32_t kind = dcodes_.kind(hit.bucket->aperture);
    int32_t net = net_number(d.net);
    bool no_connection = d.net & NO_CONNECTION_FLAG;
    bool end_hit = d.net & END_POINT_FLAG;
    bool end_upper = upper && (upper.record->net & END_POINT_FLAG);
    bool end_lower = lower && (lower.record->net & END_POINT_FLAG);
    int32_t exposure = d.net;
    if (net == -1 && (kind == DCODE_PLATED || kind == DCODE_VIA)) {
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
    const auto letter_of = [&](const COVERING_PAD& c) { return dcodes_.pad_letter(c.bucket->aperture, export_word()); };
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
    const PAD_LETTER letter = dcodes_.pad_letter(cover.bucket->aperture, export_word());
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
  bool write_via_under(const PAD_REC& pad, bool top, char soldermask) {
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
                       .net = net_number(pad.net),
                       .reference = kind == DCODE_VIA ? "VIA" : "",
                       .end_point = static_cast<bool>(pad.net & END_POINT_FLAG),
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

  void write_outer_pad(const FLASH& pad, bool top) {
    const PAD_REC& p = *pad.record;
    mark_handled(pad.record);
    if (over_hole_without_copper(pad)) return;
    const bool after_via = write_via_under(p, top, soldermask_of(p.net));
    const TLK_DCODE& dcode = dcodes_.at(pad.bucket->aperture);
    const PAD_LETTER letter = dcodes_.pad_letter(pad.bucket->aperture, export_word());
    TEST_RECORD record{.continuation = after_via,
                       .net = net_number(p.net),
                       .end_point = static_cast<bool>(p.net & END_POINT_FLAG),
                       .access = side_sequence(top),
                       .x = p.x + dcode.offset_x,
                       .y = p.y + dcode.offset_y,
                       .has_feature = true,
                       .feature_letter = letter.letter,
                       .width = letter.size_x,
                       .height = letter.size_y,
                       .soldermask = soldermask_of(p.net)};
    emit(record, on_side(pad, top));
    query_mask(top, pad);
  }

  void write_extra_test_point(const FLASH& point, bool top) {
    const PAD_REC& f = *point.record;
    if (over_hole_without_copper(point)) return;
    const TLK_DCODE& dcode = dcodes_.at(point.bucket->aperture);
    const PAD_LETTER letter = dcodes_.pad_letter(point.bucket->aperture, export_word());
    TEST_RECORD record{.net = net_number(f.net),
                       .reference = top ? "MASKU" : "MASKL",
                       .end_point = static_cast<bool>(f.net & END_POINT_FLAG),
                       .access = side_sequence(top),
                       .x = f.x + dcode.offset_x,
                       .y = f.y + dcode.offset_y,
                       .has_feature = true,
                       .feature_letter = letter.letter,
                       .width = letter.size_x,
                       .height = letter.size_y,
                       .soldermask = soldermask_of(f.net)};
    emit(record, on_side(point, top));
    query_mask(top, point);
  }

  std::string& out_;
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
  TEST_RECORD_WRITER writer(output.text(), colon_extension, masks);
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

}  // namespace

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
    f04.text() = std::string("C$4\nP  UNITS ") + (run.params.units != 0 ? "SI" : "CUST") + "\n";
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
    run_outside_conversions(run.base_filename + ".f04");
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
