#include "netlist_engine/net_merging.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>

#include "model/element_db.h"
#include "model/layers.h"
#include "netlist_engine/contour_tree.h"
#include "netlist_engine/intermediate_files.h"
#include "netlist_engine/layer_stack.h"
#include "netlist_engine/net_numbering.h"
#include "netlist_engine/outer_pad_walk.h"
#include "netlist_engine/pads.h"
#include "netlist_engine/run_state.h"
#include "netlist_engine/short_circuits.h"
#include "utility/str_printf.h"

namespace {

constexpr int32_t SHORT_CIRCUIT_FLAG = 0x10;
constexpr int32_t UNCONNECTED_FLAG = 0x20;

int32_t net_number(int32_t word) { return word >> 6; }
int32_t with_number(int32_t word, int32_t number) { return number * 64 + (word & 63); }

NET_TABLE net_table() { return {run.net_map, run.element_counts}; }
int32_t net_count() { return static_cast<int32_t>(run.net_map.size()); }
bool is_run_net(int32_t net) { return net >= 1 && net < net_count(); }

template <class FN>
void for_each_net_word(EL_BUCKET& bucket, FN fn) {
  for (EL_REC* r = bucket.first; r; r = r->next)
    if (int32_t* word = record_net_word(bucket.type, r)) fn(*word);
}

void for_each_pad(EL_BUCKET& bucket, const std::function<void(PAD_REC&)>& fn) {
  if (bucket.type != EL_PAD) return;
  for (EL_REC* r = bucket.first; r; r = r->next) fn(*static_cast<PAD_REC*>(r));
}

// Plane nets are the numbers below the first non-plane net; without a non-plane layer every net is.
int32_t first_non_plane_net() {
  return run.numbering.first_non_plane_pending ? net_count() : run.numbering.first_non_plane_net;
}

BOARD_NODE* node_holding_net(int32_t net) {
  for (auto& node : run.stack.conductive)
    if (net >= node->first_net && net < node->end_net) return node.get();
  return nullptr;
}

// The nets a hole or via meets, node by node: the net met on each node (0 when none).
struct NODE_NET {
  BOARD_NODE* node;
  int32_t net;
};

FLASH_CONTACTS examine_flash(const std::vector<NODE_NET>& met) {
  NET_TABLE table = net_table();
  const int32_t plane_limit = first_non_plane_net();
  FLASH_CONTACTS contacts;
  for (const NODE_NET& at : met) {
    if (!is_run_net(at.net)) continue;
    const int32_t survivor = table.survivor(at.net);
    // A plane layer's own contour counts when it is a plane net; any other layer's contour when it
    // was joined into one, else a plane reached through a signal layer would go unseen.
    if (survivor < plane_limit && (at.net < plane_limit || !at.node->is_plane())) {
      if (at.node->is_plane()) {
        contacts.add_plane(at.node->plane_type, true);
      } else if (const BOARD_NODE* plane = node_holding_net(survivor)) {
        contacts.add_plane(plane->plane_type, false);
      }
    }
    contacts.add_net(survivor);
  }
  return contacts;
}

std::vector<NODE_NET> hole_nets(size_t hole) {
  std::vector<NODE_NET> met;
  for (auto& node : run.stack.conductive) {
    int32_t net = 0;
    if (hole < run.hole_index.size())
      for (const HOLE_NET& pair : run.hole_index[hole])
        if (pair.node == node.get()) net = pair.net;
    met.push_back({node.get(), net});
  }
  return met;
}

// The board layers a via crosses, from the first of its span to the last, via layers passed over.
std::vector<BOARD_NODE*> via_span_nodes(const BOARD_NODE& via) {
  std::vector<BOARD_NODE*> span;
  if (via.span_from > via.span_to || via.span_from < 0 || via.span_from > 255) return span;
  BOARD_NODE* node = run.stack.nodes[via.span_from];
  if (!run.stack.is_conductive_node(node)) node = run.stack.conductive_node(via.span_from);
  for (; node && node->number <= via.span_to; node = run.stack.next_conductive(node))
    if (!BOARD_STACK::is_via_node(node)) span.push_back(node);
  return span;
}

std::vector<NODE_NET> via_nets(const std::vector<BOARD_NODE*>& span, const PAD_REC& flash) {
  std::vector<NODE_NET> met;
  for (BOARD_NODE* node : span) met.push_back({node, node->tree ? node->tree->net_at(flash.x, flash.y) : 0});
  return met;
}

// Every copper-bearing flash of every via layer, with the board layers of its span.
void walk_via_flashes(const std::function<void(PAD_REC&, const std::vector<BOARD_NODE*>&)>& visit) {
  const TLK_DCODE_TABLE& dcodes = run.dcode_table();
  for (auto& via : run.stack.vias) {
    const std::vector<BOARD_NODE*> span = via_span_nodes(*via);
    walk_node(run.params, dcodes, *via, [&](EL_BUCKET& b) {
      if (dcodes.is_copper_bearing(b.aperture)) for_each_pad(b, [&](PAD_REC& flash) { visit(flash, span); });
    });
  }
}

// The nets a plated slot meets: on every board layer, at each of its probes.
std::vector<NODE_NET> slot_nets(const DRILL_SLOT& slot) {
  std::vector<NODE_NET> met;
  for (auto& node : run.stack.conductive)
    for (const lPOINT& p : slot.probes) met.push_back({node.get(), node->tree ? node->tree->net_at(p.x, p.y) : 0});
  return met;
}

void report_and_join(int32_t& net_word, const lPOINT& at, const FLASH_CONTACTS& contacts,
                     SHORT_CIRCUIT_REPORT& report) {
  if (contacts.is_short_circuit()) {
    net_word |= SHORT_CIRCUIT_FLAG;
    ++run.short_circuits;
    report.append(at.x, at.y, contacts);
  }
  net_table().join(contacts.nets);
}

void report_and_join(PAD_REC& flash, const FLASH_CONTACTS& contacts, SHORT_CIRCUIT_REPORT& report) {
  report_and_join(flash.net, {flash.x, flash.y}, contacts, report);
}

std::string run_file_path(const char* extension) {
  return run.base_filename.empty() ? std::string() : run.base_filename + "." + extension;
}

void write_plane_net_file() {
  const std::string path = run_file_path("__c_pn__");
  if (path.empty()) return;  // a run without a base name keeps no intermediate files
  std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "w"), &std::fclose);
  if (!file) throw_intermediate_open_error(path);
  for (auto& node : run.stack.conductive) {
    if (!node->is_plane()) continue;
    std::set<int32_t> nets;
    for (int32_t v = std::max(node->first_net, 1); v < std::min(node->end_net, net_count()); ++v)
      if (run.net_map[v] >= 1 && run.net_map[v] <= FIRST_SIGNAL_NET) nets.insert(run.net_map[v]);
    std::fprintf(file.get(), "%d %d\n", node->number, static_cast<int>(nets.size()));
    for (int32_t net : nets) std::fprintf(file.get(), "%d\n", net);
  }
  if (std::fclose(file.release()) != 0) {
    std::remove(path.c_str());
    throw_net_error(TLK_DATA_ERROR, "Can't write intermediate file");
  }
}

void rewrite_conductive_elements() {
  const TLK_DCODE_TABLE& dcodes = run.dcode_table();
  for (auto& node : run.stack.conductive)
    walk_node(run.params, dcodes, *node, [&](EL_BUCKET& b) {
      for_each_net_word(b, [&](int32_t& word) {
        if (is_run_net(net_number(word))) word = with_number(word, run.net_map[net_number(word)]);
      });
    });
}

// Tables made by an earlier extraction of the run are kept when a step runs on its own (tests).
void ensure_net_tables() {
  if (run.net_map.size() != static_cast<size_t>(std::max(run.numbering.next_net, 1))) allocate_net_tables();
}

}  // namespace

void allocate_net_tables() {
  const size_t count = static_cast<size_t>(std::max(run.numbering.next_net, 1));
  run.net_map.resize(count);
  for (size_t i = 0; i < count; ++i) run.net_map[i] = static_cast<int32_t>(i);
  run.element_counts.assign(count, 0);
  run.trace_counts.assign(count, 0);
}

uint8_t saturated_count_sum(uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::min(2, a + b)); }

int32_t NET_TABLE::survivor(int32_t net) {
  while (map[net] != net) {
    map[net] = map[map[net]];
    net = map[net];
  }
  return net;
}

void NET_TABLE::join(const std::vector<int32_t>& survivors) {
  if (survivors.size() < 2) return;
  const int32_t kept = survivors.front();
  for (size_t i = 1; i < survivors.size(); ++i) {
    const int32_t joined = survivors[i];
    map[joined] = kept;
    counts[kept] = saturated_count_sum(counts[kept], counts[joined]);
    counts[joined] = 0;
  }
  counts[kept] = std::max<uint8_t>(counts[kept], kept < FIRST_SIGNAL_NET ? 2 : 1);
}

COMPACTION_RESULT compact_nets(NET_TABLE table, const COMPACTION_PLAN& plan) {
  const int32_t count = static_cast<int32_t>(table.map.size());
  // Parents are smaller than their children, so one ascending pass finds every root.
  std::vector<int32_t> root(table.map.size());
  for (int32_t v = 0; v < count; ++v) root[v] = table.map[v] == v ? v : root[table.map[v]];
  std::vector<int32_t> final_number(table.map.size());
  for (int32_t v = 0; v < count; ++v) final_number[v] = v;

  auto compact_range = [&](int32_t from, int32_t to, int32_t first_number) {
    int32_t last = first_number - 1;
    for (int32_t v = std::max(from, 1); v < std::min(to, count); ++v) {
      if (root[v] != v) continue;
      if (table.counts[v] == 0) {
        final_number[v] = 0;
        continue;
      }
      final_number[v] = ++last;
      if (v != last) {
        table.counts[last] = table.counts[v];
        table.counts[v] = 0;
      }
    }
    return last;
  };

  COMPACTION_RESULT result;
  if (plan.plane_nets_from_1) {
    result.last_plane_net = compact_range(1, plan.first_non_plane_net, 1);
    // More plane nets than the plane range holds: the others follow them.
    if (result.last_plane_net >= FIRST_SIGNAL_NET) result.first_after_plane_nets = result.last_plane_net + 1;
  }
  result.last_net =
      plan.compact_non_plane ? compact_range(plan.first_non_plane_net, count, result.first_after_plane_nets) : count;
  for (int32_t v = 0; v < count; ++v) table.map[v] = root[v] == v ? final_number[v] : final_number[root[v]];
  return result;
}

void count_net_elements() {
  ensure_net_tables();
  const TLK_DCODE_TABLE& dcodes = run.dcode_table();
  for (auto& node : run.stack.conductive) {
    if (BOARD_STACK::is_via_node(node.get())) continue;
    walk_node(run.params, dcodes, *node, [&](EL_BUCKET& b) {
      for_each_net_word(b, [&](int32_t& word) {
        const int32_t net = net_number(word);
        if (!is_run_net(net)) return;
        if (b.type != EL_PAD) ++run.trace_counts[net];
        run.element_counts[net] = saturated_count_sum(run.element_counts[net], 1);
      });
    });
  }
}

void merge_board_nets() {
  ensure_net_tables();
  show_progress_text("Merging");
  {
    SHORT_CIRCUIT_REPORT report(run_file_path("sct"), run.params.units != 0);  // closed before the numbers change
    size_t hole = 0;
    walk_drill_holes([&](PAD_REC& flash) { report_and_join(flash, examine_flash(hole_nets(hole++)), report); });
    walk_via_flashes([&](PAD_REC& flash, const std::vector<BOARD_NODE*>& span) {
      report_and_join(flash, examine_flash(via_nets(span, flash)), report);
    });
    walk_drill_slots([&](DRILL_SLOT& slot) {
      report_and_join(*slot.net, slot.probes.front(), examine_flash(slot_nets(slot)), report);
    });
  }

  COMPACTION_PLAN plan;
  plan.plane_nets_from_1 = run.numbering.plane_nets_from_1;
  plan.first_non_plane_net = first_non_plane_net();
  plan.compact_non_plane = !(run.params.keep_net_numbers && run.params.blank_out_areas);
  const COMPACTION_RESULT compacted = compact_nets(net_table(), plan);
  run.last_plane_net = compacted.last_plane_net;
  run.first_after_plane_nets = compacted.first_after_plane_nets;
  run.last_net = compacted.last_net;
  write_plane_net_file();
  rewrite_conductive_elements();
}

void assign_hole_and_via_nets() {
  show_progress_text("Assigning");
  auto first_net_met = [](const std::vector<NODE_NET>& met) {
    for (const NODE_NET& at : met)
      if (is_run_net(at.net)) return run.net_map[at.net];
    return 0;
  };
  size_t hole = 0;
  walk_drill_holes([&](PAD_REC& flash) {
    if (const int32_t net = first_net_met(hole_nets(hole++))) flash.net = with_number(flash.net, net);
  });
  walk_via_flashes([&](PAD_REC& flash, const std::vector<BOARD_NODE*>& span) {
    if (const int32_t net = first_net_met(via_nets(span, flash))) flash.net = with_number(flash.net, net);
  });
  walk_drill_slots([&](DRILL_SLOT& slot) {
    if (const int32_t net = first_net_met(slot_nets(slot))) *slot.net = with_number(*slot.net, net);
  });
}

namespace {

// The caller composes the holes into every board layer they pass: where a layer has no copper around
// a hole (a clearance of a plane, an inner layer the hole only passes) the contour under it is the
// hole alone, no larger than the hole, and connects nothing on that layer.
bool is_hole_alone(const KRX_POLYGON& contour, const SIMPLE_PAD& hole) {
  constexpr int32_t SLACK = 2;  // the hole's outline is built from the tool's size, rounded
  const lRECT box = contour.box();
  const lRECT pad = hole.box();
  return static_cast<int64_t>(box.xmin) >= static_cast<int64_t>(pad.xmin) - SLACK &&
         static_cast<int64_t>(box.ymin) >= static_cast<int64_t>(pad.ymin) - SLACK &&
         static_cast<int64_t>(box.xmax) <= static_cast<int64_t>(pad.xmax) + SLACK &&
         static_cast<int64_t>(box.ymax) <= static_cast<int64_t>(pad.ymax) + SLACK;
}

}  // namespace

void count_individual_layer_pads() {
  ensure_net_tables();
  for (auto& node : run.stack.conductive) {
    if (!node->tree) continue;
    check_cancel();
    for (const SIMPLE_PAD& pad : node_pad_list(*node)) {
      const KRX_POLYGON* contour = node->tree->contour_at(pad.x, pad.y);
      if (!contour || is_hole_alone(*contour, pad)) continue;
      if (const int32_t net = contour->net(); is_run_net(net)) ++run.trace_counts[net];
    }
  }
}

void clear_walk_marks() {
  const TLK_DCODE_TABLE& dcodes = run.dcode_table();
  for (int layer = 1; layer <= 255; ++layer) {
    check_cancel();
    walk_layer_buckets(run.params, dcodes, layer,
                       [&](EL_BUCKET& b) { for_each_net_word(b, [](int32_t& word) { word &= ~WALK_MARK_FLAG; }); });
  }
}

void mark_unconnected_nets() {
  for (int layer = 1; layer <= 255; ++layer) {
    if (!(run.params.layer_attrs[layer].cfg.state & LAYER_VISIBLE)) continue;
    check_cancel();
    walk_layer_buckets_all(run.params, layer, [&](EL_BUCKET& b) {
      for_each_net_word(b, [](int32_t& word) {
        const int32_t net = net_number(word);
        if (is_run_net(net) && run.element_counts[net] < 2) word |= UNCONNECTED_FLAG;
      });
    });
  }
  advance_progress(1);
}

namespace {

// Paste flashes take the mapped net of the outer board layer's contour under them.
class PASTE_LAYER_NETS : public OUTER_PAD_ACTIONS {
 public:
  void paste_flash(bool, const BOARD_NODE* outer, EL_BUCKET&, PAD_REC& flash) override {
    // A side without an outer board layer has no copper for the paste to sit on.
    if (!outer || !outer->tree) {
      flash.net = with_number(flash.net, -1);
      return;
    }
    const int32_t net = outer->tree->net_at(flash.x, flash.y);
    if (is_run_net(net)) flash.net = with_number(flash.net, run.net_map[net]);
  }
};

}  // namespace

void assign_paste_layer_nets() {
  PASTE_LAYER_NETS paste_nets;
  paste_layer_walk(WALK_PASTE_NETS, paste_nets);
}
