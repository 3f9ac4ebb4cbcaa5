/*
 * Counts the nodes and traces of each net and lays them out, with the run's settings and layer
 * stack, as one text file. The counts go into a vector indexed by net number, which the outer pad
 * walk fills with nodes and a second walk over the conductive layers fills with traces. The
 * heading and the count tables are formatted from plain structs, while the layer rows read the
 * shared run state directly. Net numbers come from the element records and the net map, so
 * merging, compaction and the marking of unconnected nets have to be finished before the report is
 * made.
 */
#include "netlist_engine/net_count_report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>

#include "model/element_db.h"
#include "model/layers.h"
#include "netlist_engine/layer_stack.h"
#include "netlist_engine/netlist_records.h"
#include "netlist_engine/outer_pad_walk.h"
#include "netlist_engine/run_state.h"
#include "utility/clock.h"
#include "utility/str_printf.h"
#include "version.h"

namespace {

std::string yes_no(bool value) { return value ? "yes" : "no"; }

__attribute__((format(printf, 1, 2))) std::string formatted(const char* format, ...) {
  // Longer text is cut to 255 characters, so parts of open length, such as a layer description,
  // are appended by the caller instead of passing through here.
  char text[256];
  va_list values;
  va_start(values, format);
  std::vsnprintf(text, sizeof text, format, values);
  va_end(values);
  return text;
}

}  // namespace

std::string run_time_text(int64_t seconds) {
  if (seconds <= 0) return "under 1 sec";
  std::string text;
  const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : " ") + part; };
  int64_t rest = seconds;
  // The comparisons are strict, so an exact limit stays in the smaller unit: 3600 gives "60min"
  // and 60 gives "60sec". 7265 leaves 65 after "2hrs" and ends as "2hrs 1min 5sec"; a part that
  // comes to zero is left out.
  if (rest > 3600) {
    const int64_t hours = rest / 3600;
    add(hours == 1 ? std::string("1hr") : std::to_string(hours) + "hrs");
    rest %= 3600;
  }
  if (rest > 60) {
    add(std::to_string(rest / 60) + "min");
    rest %= 60;
  }
  if (rest > 0) add(std::to_string(rest) + "sec");
  return text;
}

std::string report_date_text(const std::tm& t) {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The double modulo keeps the table index in range even for negative fields: a weekday of -1
  // becomes 6, "Sat". The day is padded to three places, which supplies the space after the month
  // and keeps the length constant.
  return formatted("%.3s %.3s%3d %.2d:%.2d:%.2d %d", days[(t.tm_wday % 7 + 7) % 7], months[(t.tm_mon % 12 + 12) % 12],
                   t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 1900 + t.tm_year);
}

std::string report_heading(const NET_COUNT_HEADING& h) {
  std::string text = "                    Net Count Report -- " + report_date_text(h.local_time) + "\n";
  text += "                    -------------------------------------\n\n\n";
  text += "Net midpoints identified:     " + yes_no(h.options & 0x0001) + "\n";
  text += "Phase test data generated:    " + yes_no(h.options & 0x0004) + "\n";
  text += "Net adjacency data generated: " + yes_no(h.options & 0x0008) + "\n";
  if (h.options & 0x0008) {
    // One decimal without the locale's decimal separator: tenths of a mil shown as mils.
    const int32_t tenths = h.metric ? h.min_net_separation * 10 : h.min_net_separation;
    // A metric separation is held in whole microns and was scaled by ten to share this format: 5
    // becomes 50 and prints as 5.0, while 85 tenths of a mil print as 8.5.
    text +=
        formatted("Minimum net separation:       %d.%d %s\n", tenths / 10, tenths % 10, h.metric ? "microns" : "mils");
  }
  text += "Total time used:              " + run_time_text(h.seconds_used) + "\n";
  text += std::string("DLL version:                  ") + LUMORA_VERSION_TEXT + "\n\n\n";
  return text;
}

std::string layer_table_heading() {
  return " Board                  Min.    Max.\n Layer   Layer  Layer   Net     Net     Neg. Scratch\nNumber  Number  "
         "Type   Number  Number  Layer  Layer    Layer Description\n" +
         std::string(80, '-') + "\n";
}

// The field widths here and the spacing in layer_table_heading form one layout and must change
// together. The type name is not padded, so the columns after it rely on three-letter names.
std::string layer_row(const LAYER_ROW& r) {
  return formatted("  %2d      %2d     %s    %4s     %4s     %c      %c     ", r.board_layer, r.job_layer,
                   r.type_name.c_str(), r.min_net.c_str(), r.max_net.c_str(), r.negative, r.scratch) +
         r.description + "\n";
}

std::string net_count_tables(const NET_COUNT_TOTALS& totals) {
  std::string text =
      "\n\n  Net      Number      Number\nNumber    Of Nodes    Of Traces\n-------------------------------\n";
  const int32_t last_net = static_cast<int32_t>(totals.counts.size()) - 1;
  // Compaction can leave a gap between the plane nets and the rest, and numbers in it belong to no
  // net. With a last plane net of 3 and a first later net of 10, numbers 4 to 9 are neither listed
  // nor counted.
  const auto carried = [&totals](int32_t n) {
    return !(totals.last_plane_net < n && n < totals.first_after_plane_nets);
  };
  // Starting the maximum at -1 tells "no nets at all", where the histogram is dropped, from "all
  // nets have zero nodes", where it shows a single line for 0.
  int32_t nets = 0, nets_with_nodes = 0, largest = -1;
  std::map<int32_t, int32_t> nets_by_nodes;
  for (int32_t n = 1; n <= last_net; ++n) {
    if (!carried(n)) continue;
    const NET_COUNT& c = totals.counts[n];
    // A net with neither nodes nor traces gets no row but still enters the totals and the
    // histogram below.
    if (c.nodes != 0 || c.traces != 0) text += formatted("%5d      %5d      %6d\n", n, c.nodes, c.traces);
    ++nets;
    if (c.nodes > 0) ++nets_with_nodes;
    largest = std::max(largest, c.nodes);
    ++nets_by_nodes[c.nodes];
  }
  text += "\n\n";
  if (largest >= 0) {
    text += " Number     Number Of Nets With\nOf Nodes    This Number Of Nodes\n--------------------------------\n";
    // Runs from the highest node count down. Four nets with 2, 2, 5 and 0 nodes give the lines "5:
    // 1 net" and "2: 2 nets"; the fourth shows only under "Nets without nodes".
    for (auto it = nets_by_nodes.rbegin(); it != nets_by_nodes.rend(); ++it) {
      if (it->first == 0 && largest != 0) break;  // nets without nodes close the list only when alone
      text += formatted(" %5d            %5d\n", it->first, it->second);
    }
    text += "\n\n";
  }
  const int32_t single_point = totals.counts.empty() ? 0 : totals.counts[0].nodes;
  text += formatted(
      "Single point nets:         %5d\nNets with nodes:           %5d\nNets without nodes:        %5d\nShorts between "
      "plane nets: %5d\n\n",
      single_point, nets_with_nodes, nets - nets_with_nodes, totals.short_circuits);
  return text;
}

std::string layer_type_name(int code) {
  static const char* const first_types[] = {"SIG", "PAD", "DRI", "VIA", "VID", "CPU", "CPL",
                                            "SKU", "SKL", "MSU", "MSL", "SPU", "SPL"};
  static const struct {
    const char* name;
    int code;
  } named_types[] = {{"OTH", 33},  {"BOL", 34},  {"NFL", 35},  {"PTH", 135}, {"NTH", 136}, {"BLI", 137}, {"BUR", 138},
                     {"ROU", 139}, {"RPE", 140}, {"RNE", 141}, {"RPI", 142}, {"RNI", 143}, {"PLA", 144}, {"SCG", 145}};
  // Codes 0 to 12 index the first table directly, and the numbered families subtract the code just
  // before their range: 13 is GD1, 36 is P01 and 134 is P99. Codes 33 to 35 lie between two
  // families and so come from the named table, as do those from 135 up. An unknown code gives an
  // empty string.
  if (code >= 0 && code <= 12) return first_types[code];
  if (code >= 13 && code <= 17) return str_printf("GD%d", code - 12);
  if (code >= 18 && code <= 22) return str_printf("GS%d", code - 17);
  if (code >= 23 && code <= 27) return str_printf("PW%d", code - 22);
  if (code >= 28 && code <= 32) return str_printf("PS%d", code - 27);
  if (code >= 36 && code <= 134) return str_printf("P%02d", code - 35);
  for (const auto& named : named_types)
    if (named.code == code) return named.name;
  return {};
}

namespace {

// One of the six flag bits below the net number. mark_unconnected_nets sets it where a net has
// fewer than two counted elements.
constexpr int32_t NO_CONNECTION_FLAG = 0x20;

// Every drill hole, outer pad and paste-layer flash the walk meets is one node of its net; the
// features of single-point nets count under entry 0.
class NODE_COUNTER : public OUTER_PAD_ACTIONS {
 public:
  explicit NODE_COUNTER(std::vector<NET_COUNT>& counts) : counts_(counts) {}
  void hole(EL_BUCKET&, PAD_REC& flash, const COVERING_PAD&, const COVERING_PAD&) override { count(flash); }
  void outer_pad(bool, EL_BUCKET&, PAD_REC& flash) override { count(flash); }
  void padstack(bool, EL_BUCKET&, PAD_REC& flash, const COVERING_PAD&) override { count(flash); }
  void paste_flash(bool, const BOARD_NODE*, EL_BUCKET&, PAD_REC& flash) override { count(flash); }

 private:
  void count(const PAD_REC& flash) {
    // Tested before the number is looked at, so a flagged flash counts under entry 0 and never
    // under its own net.
    if (flash.net & NO_CONNECTION_FLAG) {
      ++counts_[0].nodes;
      return;
    }
    // The shift drops the six flag bits: 12 * 64 + 0x10 = 784 gives net 12.
    const int32_t net = flash.net >> 6;
    // Net 0 must not reach entry 0, which is kept for single-point nodes. Negative numbers also
    // occur, as paste flashes on a side without an outer board layer are given -1; they count
    // nowhere.
    if (net >= 1 && static_cast<size_t>(net) < counts_.size()) ++counts_[net].nodes;
  }
  std::vector<NET_COUNT>& counts_;
};

// Plane nets get no trace counts: their copper is the plane, not traces.
void count_traces(std::vector<NET_COUNT>& counts) {
  const int32_t first = run.first_after_plane_nets;
  for (const auto& node : run.stack.conductive) {
    walk_node(run.params, run.dcode_table(), *node, [&](EL_BUCKET& bucket) {
      // The record cast below is valid only for trace buckets, so this test has to come first.
      if (bucket.type != EL_TRACE) return;
      for (EL_REC* r = bucket.first; r; r = r->next) {
        const int32_t net = static_cast<const TRACE_REC*>(r)->net >> 6;
        if (net >= first && static_cast<size_t>(net) < counts.size()) ++counts[net].traces;
      }
    });
  }
}

std::vector<NET_COUNT> count_nets() {
  show_progress_text("Net Counts Report");
  clear_handled_marks();
  // Entry 0 exists even when the run has no nets, because NODE_COUNTER adds to it without a bounds
  // check.
  std::vector<NET_COUNT> counts(static_cast<size_t>(std::max(run.last_net, 0)) + 1);
  NODE_COUNTER counter(counts);
  outer_pad_walk(WALK_COUNT, counter);
  count_traces(counts);
  return counts;
}

char flag_mark(uint32_t walk_flags, uint32_t flags) { return walk_flags & flags ? 'Y' : ' '; }

// The board number the job gave the layer, where the caller numbered it apart for the run.
int job_board_number(int layer) {
  return run.params.job_board_numbers ? run.params.job_board_numbers[layer] : run.params.layer_attrs[layer].cfg.bnum;
}

std::string job_layer_row(int board_layer, int layer, const std::string& description) {
  return layer_row(
      {board_layer, layer, layer_type_name(run.params.layer_attrs[layer].cfg.type), "", "", ' ', ' ', description});
}

// The smallest positive and the largest net a plane node's contours were given.
void plane_net_range(const BOARD_NODE& node, LAYER_ROW& row) {
  int32_t smallest = 0, largest = 0;
  // The node's range, end excluded, holds contour numbers from before compaction; the map turns
  // them into final ones. Contours mapped to 0, 3, 2 and 3 give 2 and 3, and a node without any
  // positive net shows 0 and 0.
  for (int32_t v = std::max(node.first_net, 0); v < node.end_net && static_cast<size_t>(v) < run.net_map.size(); ++v) {
    const int32_t net = run.net_map[v];
    if (net > 0 && (smallest == 0 || net < smallest)) smallest = net;
    largest = std::max(largest, net);
  }
  row.min_net = std::to_string(smallest);
  row.max_net = std::to_string(largest);
}

std::string conductive_rows() {
  std::string text;
  for (const auto& node : run.stack.conductive) {
    // Via layers are left to other_layer_rows, which lists them with their span.
    if (BOARD_STACK::is_via_node(node.get())) continue;
    std::vector<const LAYER_REF*> refs;
    for (const auto& ref : node->refs) refs.push_back(ref.get());
    // Sorts a list of pointers, so the node keeps its own order of layers.
    std::sort(refs.begin(), refs.end(), [](const LAYER_REF* a, const LAYER_REF* b) { return a->layer < b->layer; });
    std::string description = "conductive";
    if (node->crossing_vias.any()) {
      std::string vias;
      description += " V" + node->crossing_vias.text(vias);
    }
    for (const LAYER_REF* ref : refs) {
      // A node composed of several job layers gives one row for each under the same board number.
      // A scratch negative layer is marked in both the negative and the scratch column.
      LAYER_ROW row{node->number,
                    ref->layer,
                    layer_type_name(ref->type),
                    "",
                    "",
                    flag_mark(ref->walk_flags, WALK_NEGATIVE | WALK_SCRATCH_NEGATIVE),
                    flag_mark(ref->walk_flags, WALK_SCRATCH_POSITIVE | WALK_SCRATCH_NEGATIVE),
                    description};
      if (node->is_plane()) plane_net_range(*node, row);
      text += layer_row(row);
    }
  }
  return text;
}

std::string other_layer_rows() {
  std::string text;
  for (const auto& via : run.stack.vias) {
    // A via layer without a valid span crosses no board layers and gets no row; via_span_nodes
    // applies the same test.
    if (via->span_from > via->span_to || via->span_from < 0) continue;
    const std::string span = via->span_from == via->span_to ? std::to_string(via->span_from)
                                                            : str_printf("%d-%d", via->span_from, via->span_to);
    std::vector<int> layers;
    for (const auto& ref : via->refs) layers.push_back(ref->layer);
    std::sort(layers.begin(), layers.end());
    for (int layer : layers) text += job_layer_row(via->number, layer, "Crosses board layers: " + span);
  }
  for (int layer : drill_layers(run.params, run.stack.drill_type))
    text +=
        job_layer_row(job_board_number(layer), layer, run.stack.drill_type == LT_PAD ? "pad master" : "drill master");
  for (const NODE_LIST* masks : {&run.stack.upper_mask, &run.stack.lower_mask})
    for (const auto& node : *masks)
      for (const auto& ref : node->refs)
        text += job_layer_row(run.params.job_board_numbers ? job_board_number(ref->layer) : node->number, ref->layer,
                              "soldermask/silkscreen");
  for (int layer = 1; layer <= 255; ++layer) {
    const int type = run.params.layer_attrs[layer].cfg.type;
    if ((type == LT_SPU || type == LT_SPL) && layer_is_used(run.params, layer))
      text += job_layer_row(job_board_number(layer), layer, "additional test points");
  }
  return text;
}

}  // namespace

void write_net_count_report() {
  NET_COUNT_TOTALS totals;
  totals.counts = count_nets();
  totals.last_plane_net = run.last_plane_net;
  totals.first_after_plane_nets = run.first_after_plane_nets;
  totals.short_circuits = run.short_circuits;

  // Read after the counting, so the time used includes it but not the writing of the file.
  const std::time_t now = tlk_clock_now();
  NET_COUNT_HEADING heading;
  heading.local_time = local_time(now);
  // Without a parameter block the options are 0, so the heading answers "no" throughout and omits
  // the separation.
  heading.options = run.block ? run.block->options : 0;
  heading.min_net_separation = run.block ? run.block->min_net_separation : 0;
  heading.metric = run.params.units != 0;
  heading.seconds_used = static_cast<int64_t>(now) - run.start_time;
  const std::string text = report_heading(heading) + layer_table_heading() + conductive_rows() + other_layer_rows() +
                           net_count_tables(totals);

  // Opened only once the whole text exists, so a cancel or an error while counting leaves an
  // earlier report untouched.
  NETLIST_OUTPUT_FILE file;
  if (!file.open(run.base_filename + ".rep") || !file.write(text) || !file.commit())
    throw_net_error(TLK_FILE_ERROR, "Can't create report file.");
}
