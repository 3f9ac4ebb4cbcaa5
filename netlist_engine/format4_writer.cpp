/*
 * Turns the nets found by the extraction into the text records of a netlist export: feature
 * comments, polygon contours, adjacency records, blankouts and the block that lists the layers.
 * The writers take layers, nets and options from the shared run state and append to the caller's
 * RECORD_OUTPUT. Traces and polygons are first gathered into an array indexed by net, so they come
 * out in net order, while pads and vias follow the layer stack. The adjacency writers and the
 * layer block also read intermediate files, which must have been written by then. The last
 * function works on a file path instead and hands that file to the outside conversion libraries.
 */
#include "netlist_engine/format4_writer.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

#include "geometry/polygon_group.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "netlist_engine/adjacency.h"
#include "netlist_engine/comment_records.h"
#include "netlist_engine/contour_tree.h"
#include "netlist_engine/dcode_table.h"
#include "netlist_engine/intermediate_files.h"
#include "netlist_engine/layer_stack.h"
#include "netlist_engine/netlist_records.h"
#include "netlist_engine/record_output.h"
#include "netlist_engine/run_state.h"
#include "platform/outside_netlist/ravensill.h"
#include "platform/outside_netlist/tressamund.h"
#include "utility/str_printf.h"

namespace {

// Polygon contour records get at most this sequence number, so a layer with sequence 120 is
// written as 99. The pad and trace comments do not apply the limit.
constexpr int MAX_LAYER_SEQUENCE = 99;

// Without a block the word is 0, so each export option tested through it counts as switched off.
uint16_t export_word() { return run.block ? run.block->export_word : 0; }
bool n_numbers() { return export_word() & TLK_EXP_N_NUMBERS; }
// The low six bits of a net word hold flags and the number sits above them: 323 is 5 * 64 + 3, so
// net 5. A negative word gives a negative number, which write_polygon_contours takes as having no
// net.
int32_t net_number(int32_t word) { return word >> 6; }

// Takes the larger of what the elements carry and the run's last number, so that an array of this
// size plus one has a slot for both.
int32_t largest_net() {
  GetMaxNetnumber_GoThruBoardLayers visitor;
  go_thru_elements(visitor);
  return std::max(visitor.largest_net, run.last_net);
}

// Layers outside 1 to 255 give -1 instead of an index past the attribute table.
int job_layer_type(int layer) { return layer >= 1 && layer <= 255 ? run.params.layer_attrs[layer].cfg.type : -1; }

// The net and the layer type come from the caller, not from the flash, because write_via_comments
// combines a via's net with the shape of a pad found on another layer.
FEATURE_COMMENT pad_feature(int32_t net, const BOARD_NODE& node, const EL_BUCKET& bucket, const PAD_REC& flash,
                            int layer_type) {
  const TLK_DCODE_TABLE& dcodes = run.dcode_table();
  const PAD_LETTER letter = dcodes.pad_letter(bucket.aperture, export_word());
  return {.net = net,
          .sequence = node.sequence,
          .dcode_number = dcodes.at(bucket.aperture).number,
          .letter = letter.letter,
          .x1 = flash.x,
          .y1 = flash.y,
          .width = letter.size_x,
          .height = letter.size_y,
          .layer_code = layer_type_code(layer_type),
          .board_layer = node.number};
}

// The spill check comes after the whole text has been appended, so a record is never split by a
// spill made here.
void emit(RECORD_OUTPUT& out, const std::string& text) {
  out.text() += text;
  out.spill_when_large();
}

// Decided by the newest type alone: whatever is neither an outer copper type nor a via node counts
// as inner, planes included.
bool inner_node(const BOARD_NODE& node) {
  const int type = node.newest_type();
  return type != LT_CPU && type != LT_CPL && !BOARD_STACK::is_via_node(&node);
}

// The pad flashes of a job layer by position; the first flash at a position wins.
class FLASHES_BY_POSITION {
 public:
  // Both pointers refer to the element database and own nothing, so the index must not outlive the
  // records.
  struct FLASH {
    EL_BUCKET* bucket = nullptr;
    PAD_REC* record = nullptr;
  };
  // The first question about a layer walks it once and indexes its flashes; later ones only look
  // up. A layer without flashes keeps its empty map and is not walked again, and flashes added
  // after that first walk are not seen. The returned pointer stays valid while other layers are
  // indexed, since unordered_map does not move its elements.
  const FLASH* find(int layer, int32_t x, int32_t y) {
    auto [entry, added] = layers_.try_emplace(layer);
    if (added) {
      auto& flashes = entry->second;
      walk_layer_buckets(run.params, run.dcode_table(), layer, [&flashes](EL_BUCKET& bucket) {
        if (bucket.type != EL_PAD) return;
        for (EL_REC* r = bucket.first; r; r = r->next) {
          auto* flash = static_cast<PAD_REC*>(r);
          flashes.try_emplace(key(flash->x, flash->y), FLASH{&bucket, flash});
        }
      });
    }
    const auto found = entry->second.find(key(x, y));
    return found == entry->second.end() ? nullptr : &found->second;
  }

 private:
  // The cast of y to 32 unsigned bits keeps a negative y from spreading its sign over the x half:
  // x = 1, y = -1 gives 0x00000001FFFFFFFF.
  static uint64_t key(int32_t x, int32_t y) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
  }
  std::unordered_map<int, std::unordered_map<uint64_t, FLASH>> layers_;
};

// The sequence numbers of the board layers in the order the adjacency pass numbered its trees.
std::vector<int> adjacency_layer_sequences() {
  // ADJACENCY_ITEM::layer_index is used as an index into this list, so the order and the skipping
  // of via nodes must stay in step with the adjacency pass.
  std::vector<int> sequences;
  for (const auto& node : run.stack.conductive)
    if (!BOARD_STACK::is_via_node(node.get())) sequences.push_back(node->sequence);
  return sequences;
}

// A missing contour gives -1. A contour net within net_map is replaced by its entry there; a
// negative or larger one is returned as it is.
int32_t mapped_net(const KRX_POLYGON* contour) {
  if (!contour) return -1;
  const int32_t n = contour->net();
  return n >= 0 && static_cast<size_t>(n) < run.net_map.size() ? run.net_map[static_cast<size_t>(n)] : n;
}

// Shields are compared as contours, not by their nets. The reported flag is left out on purpose,
// because the caller merges it over the equal items.
bool same_item(const ADJACENCY_ITEM& a, const ADJACENCY_ITEM& b) {
  return a.other_net == b.other_net && a.distance == b.distance && a.layer_index == b.layer_index &&
         a.shield == b.shield;
}

bool shielded_adjacency_chosen() {
  return run.block && (run.block->options & (TLK_OPT_SHIELDED_NO_BLOBS | TLK_OPT_SHIELDED_ALL));
}

// One section of the plane-nets file: "board-layer count" and count lines of nets.
class PLANE_NET_FILE {
 public:
  // An empty path is handled like a file that can't be opened: both throw, so a constructed object
  // always has an open file.
  PLANE_NET_FILE() {
    const std::string path = intermediate_path("__c_pn__");
    file_.reset(path.empty() ? nullptr : std::fopen(path.c_str(), "r"));
    if (!file_) throw_intermediate_open_error(path);
  }
  // The nets of the next section when it names the board layer; its header is read either way.
  std::vector<int32_t> section_for(int board_layer) {
    // Sections are read strictly forward, so the calls must come in the order in which the file
    // was written. The end of the file or a malformed header gives an empty list, not an error.
    char line[128];
    int number = 0, count = 0;
    if (!std::fgets(line, sizeof line, file_.get()) || std::sscanf(line, "%d %d", &number, &count) != 2 ||
        number != board_layer || count <= 0)
      return {};
    std::vector<int32_t> nets;
    // Stops after count lines or at the end of the file, whichever is first. A line without a
    // number uses up one of the count but adds no net.
    for (int i = 0; i < count && std::fgets(line, sizeof line, file_.get()); ++i) {
      int net = 0;
      if (std::sscanf(line, "%d", &net) == 1) nets.push_back(net);
    }
    return nets;
  }

 private:
  std::unique_ptr<FILE, FILE_CLOSER> file_;
};

// The kind of file the outside conversion is handed: 1 upper, 2 inner, 3 lower, 4 plane, 0 for
// the combined and the final file.
int32_t outside_format_code(EXPORT_PASS pass) {
  switch (pass) {
    case PASS_UPPER: return 1;
    case PASS_INNER: return 2;
    case PASS_LOWER: return 3;
    case PASS_PLANE: return 4;
    case PASS_COMBINED:
    case PASS_FINAL: return 0;
  }
  return 0;
}

}  // namespace

// The array is indexed by net number, hence the extra slot: a highest net of 7 needs 8 entries, 0
// to 7. Both walks get the same node and pass so that the counter and the filer visit the same
// elements.
PER_NET_ARRAY trace_net_arrays(BOARD_NODE* node, EXPORT_PASS pass) {
  PER_NET_ARRAY nets(static_cast<size_t>(largest_net()) + 1);
  SetupCountNetarray_GoThruElements counter(nets, EL_TRACE, -1);
  go_thru_elements(counter, node, pass);
  SetupArrayNetarray_GoTraces filer(nets, -1, {}, pass);
  go_thru_elements(filer, node, pass);
  return nets;
}

void write_trace_comments(RECORD_OUTPUT& out, const PER_NET_ARRAY& traces) {
  const TLK_DCODE_TABLE& dcodes = run.dcode_table();
  for (size_t net = 0; net < traces.size(); ++net) {
    for (const NET_GROUP& group : traces[net]) {
      // The elements of a group share one bucket, so letter, size and dcode are worked out once;
      // only the end points change in the inner loop.
      const PAD_LETTER letter = dcodes.pad_letter(group.bucket->aperture, export_word());
      FEATURE_COMMENT trace{.net = static_cast<int32_t>(net),
                            .sequence = group.node->sequence,
                            .dcode_number = dcodes.at(group.bucket->aperture).number,
                            .letter = letter.letter,
                            .width = letter.size_x,
                            .height = letter.size_y,
                            .layer_code = layer_type_code(group.ref->type),
                            .board_layer = group.node->number};
      for (const NET_ELEMENT& element : group.elements) {
        trace.x1 = element.piece.x1;
        trace.y1 = element.piece.y1;
        trace.x2 = element.piece.x2;
        trace.y2 = element.piece.y2;
        emit(out, trace_comment(trace, n_numbers()));
      }
    }
  }
}

// A null only means all inner nodes. A node passed in that is an outer or via node writes nothing,
// because the inner test applies to it as well.
void write_inner_pad_comments(RECORD_OUTPUT& out, const BOARD_NODE* only) {
  for (const auto& node : run.stack.conductive) {
    if (!inner_node(*node) || (only && node.get() != only)) continue;
    const int type = node->newest_type();
    walk_node(run.params, run.dcode_table(), *node, [&](EL_BUCKET& bucket) {
      if (bucket.type != EL_PAD) return;
      for (EL_REC* r = bucket.first; r; r = r->next) {
        const auto& flash = *static_cast<const PAD_REC*>(r);
        emit(out, pad_comment(pad_feature(net_number(flash.net), *node, bucket, flash, type), n_numbers()));
      }
    });
  }
}

void write_via_comments(RECORD_OUTPUT& out) {
  // Shared by all vias, so a job layer is indexed at most once however many via layers span it.
  FLASHES_BY_POSITION pads;
  for (const auto& via : run.stack.vias) {
    for (const auto& via_ref : via->refs) {
      check_cancel();
      walk_layer_buckets(run.params, run.dcode_table(), via_ref->layer, [&](EL_BUCKET& bucket) {
        if (bucket.type != EL_PAD) return;
        for (EL_REC* r = bucket.first; r; r = r->next) {
          const auto& flash = *static_cast<const PAD_REC*>(r);
          // One via flash gives a comment for each conductive board layer it passes: a span of 2
          // to 4 with all three present gives three. The span is held to 0 to 255, and one that
          // runs backwards gives none.
          for (int k = std::max(via->span_from, 0); k <= std::min(via->span_to, 255); ++k) {
            const BOARD_NODE* board = run.stack.conductive_node(k);
            if (!board) continue;
            const FLASHES_BY_POSITION::FLASH* found = nullptr;
            const LAYER_REF* found_ref = nullptr;
            // The layer's refs are tried in order and the first with a pad at exactly the via's
            // position wins.
            for (const auto& ref : board->refs)
              if ((found = pads.find(ref->layer, flash.x, flash.y))) {
                found_ref = ref.get();
                break;
              }
            // With a pad found, dcode, size and layer type are the pad's; otherwise the via flash
            // describes itself on that layer. The net is the via flash's in both cases.
            const FEATURE_COMMENT comment =
                found ? pad_feature(net_number(flash.net), *board, *found->bucket, *found->record, found_ref->type)
                      : pad_feature(net_number(flash.net), *board, bucket, flash, via_ref->type);
            emit(out, pad_comment(comment, n_numbers()));
          }
        }
      });
      advance_progress(1);
    }
  }
}

void write_polygon_contours(RECORD_OUTPUT& out, BOARD_NODE* node, EXPORT_PASS pass) {
  PER_NET_ARRAY nets(static_cast<size_t>(largest_net()) + 1);
  SetupCountNetarray_GoThruElements counter(nets, EL_POLYGON, 0);
  go_thru_elements(counter, node, pass);
  SetupArrayNetarray_GoPolys filer(nets, 0);
  go_thru_elements(filer, node, pass);
  // Polygons without a net are numbered on from the highest net, one number each.
  int32_t next_free_net = static_cast<int32_t>(nets.size());
  for (const auto& groups : nets)
    for (const NET_GROUP& group : groups)
      for (const NET_ELEMENT& element : group.elements) {
        const lPOLYGROUP& polygon = static_cast<const POLY_REC*>(element.record)->group;
        const int32_t own = net_number(polygon.net);
        // With a highest net of 7 the array has 8 entries, so the first polygon without a net
        // becomes 8 and the next 9, clear of the real nets. The count is local and starts afresh
        // with each call.
        const int32_t net = own < 0 ? next_free_net++ : own;
        emit(out,
             polygon_contour_records(polygon, net, std::min(group.node->sequence, MAX_LAYER_SEQUENCE), n_numbers()));
      }
}

void write_adjacency_comments(RECORD_OUTPUT& out) {
  std::vector<ADJACENT_PAIR_LINE> lines;
  // The lines themselves are not used here; a successful read only decides whether anything is
  // written.
  if (!read_adjacency_file(lines)) return;
  // The separation is multiplied by 100 and cut to a whole number before the conversion, so 2.5
  // goes in as 250. Without a block it is 0.
  emit(out, str_printf("C$J%d\n", static_cast<int>(convert_coordinate(
                                      run.block ? static_cast<int32_t>(run.block->min_net_separation * 100) : 0))));
  // The items of the pass carry what the file does not: layer, shield and the reported flag.
  std::vector<ADJNETS> nets = adjacency_nets();
  // Applied to the local copy, which gives each pair a line under both of its nets.
  make_adjacency_symmetric(nets);
  const std::vector<int> sequences = adjacency_layer_sequences();
  for (size_t a = 0; a < nets.size(); ++a) {
    const auto& items = nets[a].items;
    for (size_t first = 0; first < items.size();) {
      // Equal items (another contour of the same net at the same distance) give one line; the
      // reported one of the pair may be any of them, the later one when the distances tie.
      const ADJACENCY_ITEM& item = items[first];
      bool reported = item.reported;
      size_t end = first + 1;
      // Only neighbouring equal items are merged. Two equal items flagged false and true give one
      // line with reported set, and the loop goes on after them.
      for (; end < items.size() && same_item(items[end], item); ++end) reported = reported || items[end].reported;
      first = end;
      // A negative index becomes a huge size_t, so it fails the range check below and gets board
      // layer 0, just as one past the end does.
      const size_t layer = static_cast<size_t>(item.layer_index);
      emit(out, adjacency_comment({.net = static_cast<int32_t>(a),
                                   .other_net = item.other_net,
                                   .shield_net = mapped_net(item.shield),
                                   .distance = item.distance,
                                   .board_layer = layer < sequences.size() ? sequences[layer] : 0,
                                   .shielded = item.shielded,
                                   .reported = reported}));
    }
  }
}

void write_adjacency_records(RECORD_OUTPUT& out) {
  std::vector<ADJACENT_PAIR_LINE> lines;
  if (!read_adjacency_file(lines)) return;
  // The file lines are set aside here and the items of the pass are used, since these carry the
  // shield. Each net gets a record, even with an empty list, unlike the path below, which writes
  // only nets that have lines.
  if (shielded_adjacency_chosen()) {
    const std::vector<ADJNETS>& nets = adjacency_nets();
    for (size_t a = 0; a < nets.size(); ++a) {
      std::vector<int32_t> adjacent;
      // The greater-than test lists a pair under its lower net only: 3 and 8 appear under 3, not
      // under 8.
      for (const ADJACENCY_ITEM& item : nets[a].items)
        if (item.other_net > static_cast<int32_t>(a) && item.reported && !item.shielded)
          adjacent.push_back(item.other_net);
      emit(out, adjacency_record(static_cast<int32_t>(a), adjacent, n_numbers()));
    }
    return;
  }
  // The grouping below needs equal first nets side by side, and the stable sort keeps their
  // partners in file order: (5,9), (2,7), (5,6) becomes 2 with 7, then 5 with 9 and 6.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const ADJACENT_PAIR_LINE& x, const ADJACENT_PAIR_LINE& y) { return x.a < y.a; });
  for (size_t first = 0; first < lines.size();) {
    std::vector<int32_t> adjacent;
    size_t end = first;
    for (; end < lines.size() && lines[end].a == lines[first].a; ++end) adjacent.push_back(lines[end].b);
    emit(out, adjacency_record(lines[first].a, adjacent, n_numbers()));
    first = end;
  }
}

void write_blankouts(RECORD_OUTPUT& out) {
  if (!run.params.blank_out_areas) return;
  for (const LIMITS& area : *run.params.blank_out_areas) emit(out, blankout_record(area.x1, area.y1, area.x2, area.y2));
}

void write_cad_block(RECORD_OUTPUT& out) {
  // Opened before any text is added, so a missing file throws without leaving a half-written
  // block. It is needed even when the stack has no planes.
  PLANE_NET_FILE plane_nets;
  std::string& text = out.text();
  text += "C$BL\n";
  const auto layer_name = [](int layer) { return run.params.layer_attrs[layer].name; };
  bool first_drill_layer = true;
  for (int layer : drill_layers(run.params, run.stack.drill_type)) {
    text += cad_layer_line(first_drill_layer ? "Primary" : "Secondary", job_layer_type(layer), 0, layer_name(layer));
    first_drill_layer = false;
  }
  // Counts job layers, not board layers: a node with two refs uses two numbers. Via layers that
  // are not planes are named "Secondary" and use none.
  int counter = 1;
  const auto write_node = [&](const BOARD_NODE& node) {
    const bool via = is_via_type(node.newest_type());
    for (auto ref = node.refs.rbegin(); ref != node.refs.rend(); ++ref) {
      const int type = job_layer_type((*ref)->layer);
      const std::string name_of_layer = layer_name((*ref)->layer);
      if (!node.is_plane()) {
        text +=
            cad_layer_line(via ? "Secondary" : str_printf("Layer %d", counter++), type, node.sequence, name_of_layer);
        continue;
      }
      const std::string name = str_printf("Layer %d", counter++);
      // Only the first ref visited, the last in the list, takes a section, so the file advances
      // once per plane node. Reading for each ref would use up the sections of later planes.
      const std::vector<int32_t> nets =
          ref == node.refs.rbegin() ? plane_nets.section_for(node.number) : std::vector<int32_t>{};
      if (nets.empty()) text += cad_layer_line(name, type, node.sequence, name_of_layer);
      // A plane with nets 4 and 9 gets two lines with the same layer name, one per net; without
      // nets the line above writes a single one.
      for (int32_t net : nets) text += cad_layer_line(name, type, node.sequence, name_of_layer, net);
    }
    out.spill_when_large();
  };
  for (const auto& node : run.stack.conductive) write_node(*node);
  for (const auto& node : run.stack.vias) write_node(*node);
  text += "C$EE\n";
}

void run_outside_conversions(const std::string& path, EXPORT_PASS pass) {
  if (!run.params.outside_conversions) return;
  // Step and repeat comes before the format conversion and works on the same path. Both libraries
  // report failure with 0, which ends the export with a data error.
  if ((export_word() & TLK_EXP_STEP_AND_REPEAT) &&
      netlist_step_repeat_netlist(path.c_str(), run.step_and_repeat_text.c_str()) == 0)
    throw NET_EXCEPTION{TLK_DATA_ERROR};
  RAVENSILL_CONVERT_RECORD record{path.c_str(), outside_format_code(pass)};
  if (!ZazadIruziNetlist(&record)) throw NET_EXCEPTION{TLK_DATA_ERROR};
}
