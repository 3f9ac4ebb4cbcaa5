#include "netlist_engine/net_count_report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>

#include "version.h"

namespace {

std::string yes_no(bool value) { return value ? "yes" : "no"; }

__attribute__((format(printf, 1, 2))) std::string formatted(const char* format, ...) {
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

std::string layer_row(const LAYER_ROW& r) {
  return formatted("  %2d      %2d     %s    %4s     %4s     %c      %c     ", r.board_layer, r.job_layer,
                   r.type_name.c_str(), r.min_net.c_str(), r.max_net.c_str(), r.negative, r.scratch) +
         r.description + "\n";
}

std::string net_count_tables(const NET_COUNT_TOTALS& totals) {
  std::string text =
      "\n\n  Net      Number      Number\nNumber    Of Nodes    Of Traces\n-------------------------------\n";
  const int32_t last_net = static_cast<int32_t>(totals.counts.size()) - 1;
  const auto carried = [&totals](int32_t n) {
    return !(totals.last_plane_net < n && n < totals.first_after_plane_nets);
  };
  int32_t nets = 0, nets_with_nodes = 0, largest = -1;
  std::map<int32_t, int32_t> nets_by_nodes;
  for (int32_t n = 1; n <= last_net; ++n) {
    if (!carried(n)) continue;
    const NET_COUNT& c = totals.counts[n];
    if (c.nodes != 0 || c.traces != 0) text += formatted("%5d      %5d      %6d\n", n, c.nodes, c.traces);
    ++nets;
    if (c.nodes > 0) ++nets_with_nodes;
    largest = std::max(largest, c.nodes);
    ++nets_by_nodes[c.nodes];
  }
  text += "\n\n";
  if (largest >= 0) {
    text += " Number     Number Of Nets With\nOf Nodes    This Number Of Nodes\n--------------------------------\n";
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
