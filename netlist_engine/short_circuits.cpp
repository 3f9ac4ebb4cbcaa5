/*
 * Gathers the nets and plane types met at one hole or via, and formats the report line for it. The
 * plane type number is the bit index in both bitsets, so the line lists planes in ascending type
 * order. append() builds on the formatting functions and opens the report file when it is first
 * needed.
 */
#include "netlist_engine/short_circuits.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "netlist_engine/layer_stack.h"
#include "utility/clock.h"
#include "utility/str_printf.h"

void FLASH_CONTACTS::add_net(int32_t net) {
  // Keeps nets sorted without duplicates: adding 5 to {2, 7} gives {2, 5, 7}.
  const auto at = std::lower_bound(nets.begin(), nets.end(), net);
  if (at == nets.end() || *at != net) nets.insert(at, net);
}

void FLASH_CONTACTS::add_plane(int type, bool direct) {
  // bitset::set() throws on an index outside 0 to 255.
  if (type < 0 || type > 255) return;
  if (direct && !direct_types.test(static_cast<size_t>(type))) {
    direct_types.set(static_cast<size_t>(type));
    ++direct_planes;
  }
  plane_types.set(static_cast<size_t>(type));
}

std::string plane_type_name(int type) {
  if (type >= LT_GD1 && type <= LT_GD5) return str_printf("GD%d", type - LT_GD1 + 1);
  if (type >= LT_PW1 && type <= LT_PW5) return str_printf("PW%d", type - LT_PW1 + 1);
  if (type >= LT_P01 && type <= LT_P99) return str_printf("P%02d", type - LT_P01 + 1);
  return {};
}

std::string report_coordinate(int32_t value, bool metric) {
  // Millimetres to the database's resolution in a metric job, in the same ten columns.
  const int32_t per_unit = metric ? 100000 : 1000000;
  const int32_t whole = value / per_unit;
  // Division truncates toward zero, so -250000 in an inch job gives whole 0 and loses its sign;
  // the branches below print it as " -0.250000".
  const int32_t fraction = std::abs(value % per_unit);
  if (metric) {
    if (value < 0 && whole == 0) return str_printf("  -0.%05d", fraction);
    return str_printf("%4d.%05d", whole, fraction);
  }
  if (value < 0 && whole == 0) return str_printf(" -0.%06d", fraction);
  return str_printf("%3d.%06d", whole, fraction);
}

std::string short_circuit_line(int32_t x, int32_t y, const FLASH_CONTACTS& contacts, bool metric) {
  std::string line = report_coordinate(x, metric) + "  " + report_coordinate(y, metric) + "  ";
  // Needs two different types hit directly; one direct plane plus one reached through a joined net
  // reads "indirect".
  line += contacts.direct_planes > 1 ? " direct " : "indirect";
  line += "  ";
  const char* separator = "";
  for (int type = 0; type < 256; ++type) {
    if (!contacts.plane_types.test(static_cast<size_t>(type))) continue;
    line += separator + plane_type_name(type);
    separator = ", ";
  }
  return line + "\n";
}

std::string short_circuit_report_heading() {
  return "                  Short Circuit Report -- " + ctime_text(clock_now()) +
         "\n"
         "                  -----------------------------------------\n\n"
         "     X           Y        Type      Connected Plane Layers\n"
         "----------  ----------  --------  --------------------------------------------\n";
}

void SHORT_CIRCUIT_REPORT::append(int32_t x, int32_t y, const FLASH_CONTACTS& contacts) {
  if (path_.empty()) return;
  if (!file_) file_.reset(std::fopen(path_.c_str(), "a"));
  if (!file_) return;
  std::string text = heading_written_ ? "" : short_circuit_report_heading();
  // Set only once the file is open, so after a failed open the heading still precedes the first
  // line written.
  heading_written_ = true;
  text += short_circuit_line(x, y, contacts, metric_);
  std::fputs(text.c_str(), file_.get());
}
