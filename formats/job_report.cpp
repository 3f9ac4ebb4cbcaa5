/*
 * Writes the job report as one section of the report file and hands its closing message back to
 * the caller. The data goes from the element databases, the aperture table and the NC tool table
 * through small formatting helpers into the report_ functions. The section must be open before the
 * table functions print, and generate_report keeps that order: open, header, layers, D codes,
 * finish. The D-code tables share the APF_WRITING flag of the aperture records as a temporary mark
 * that carries the selection from the first table to the size-ordered one.
 */
#include "formats/job_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "formats/export_driver.h"
#include "formats/import_commands.h"
#include "formats/nc_writer.h"
#include "formats/report_file.h"
#include "model/custom_apertures.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "model/units.h"
#include "model/walks.h"
#include "utility/messages.h"
#include "utility/paths.h"
#include "utility/str_printf.h"

namespace {

constexpr int LAYER_TABLE_RULE = 65;
constexpr int DCODE_TABLE_RULE = 43;
constexpr int LAYER_MAP_RULE = 20;
constexpr int TOOL_TABLE_RULE = 32;

// "%.*g" in the "C" conventions whatever the user's locale.
std::string g_text(double value, int precision) {
  char buffer[64];
  // A value that is not finite prints as 0. The callers here ask for at most 10 significant
  // digits, which fits the 64 bytes; a much larger precision would need a larger buffer.
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, std::isfinite(value) ? value : 0.0,
                               std::chars_format::general, precision);
  return std::string(buffer, r.ptr);
}

// The precision counts significant digits, not decimals: 12.3456789 at precision 6 prints as
// 12.3457.
std::string display_length(double value, int precision) { return g_text(value / display_factor, precision); }

int highest_layer_of_both() { return std::max(element_dbs[0].highest, element_dbs[1].highest); }

bool any_visible_layer_with_elements() {
  for (int l = 1; l <= highest_layer_of_both(); ++l)
    if (layer_visible_with_elements(l)) return true;
  return false;
}

// The D code and shape, then (with_counts) its use counts, then what the shape type adds.
std::string dcode_line(const APERTURE& a, bool with_counts) {
  const APERTURE_SHAPE& s = a.shape;
  std::string line = str_printf("%5d  %-15s", a.dcode, s.spaced_description().c_str());
  // The trace column includes the arcs, which the next column repeats on their own: 5 traces and 2
  // arcs print as 7 and 2.
  if (with_counts) line += str_printf("  %-6u %-6u %-6u", a.trace_count + a.arc_count, a.arc_count, a.pad_count);
  switch (s.type) {
    case SHAPE_THERMAL:
      line += str_printf("   inner=%s, %u cuts at %s degrees", display_length(s.thermal_inner(), 10).c_str(),
                         s.thermal_cut_count(), g_text(s.thermal_angle(), 6).c_str());
      break;
    case SHAPE_UNDEFINED: line += "   *** UNMAPPED ***"; break;
    case SHAPE_CUSTOM: line += "   " + custom_block_name(s.data); break;
    case SHAPE_ROUNDED_RECT: line += "   radius=" + display_length(s.first_word, 10); break;
    // Shapes without an addition leave the blanks of the padded columns at the end of the line, so
    // they are trimmed below.
    default: break;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

struct LAYER_MAP_WALK {
  std::map<int32_t, LAYER_SET> layers_of_dcode;
};

bool note_bucket_dcode(EL_BUCKET* bucket, void* arg) {
  const uint8_t t = bucket->type;
  // The range test has to come before the lookup, since a bucket may hold an aperture number
  // outside the table.
  if ((t == EL_PAD || t == EL_TRACE || t == EL_ARC || t == EL_GROUP) && bucket->aperture < APERTURE_COUNT) {
    auto& map = static_cast<LAYER_MAP_WALK*>(arg)->layers_of_dcode;
    // The first sight of a D code creates an empty layer set and later ones find it again, so each
    // bucket only adds its layer. The key is the D code and not the aperture index, which makes
    // the map list the rows in ascending D-code order.
    map.try_emplace(apertures[bucket->aperture].dcode, false).first->second.set(bucket->layer(), true);
  }
  return true;
}

void report_dcode_layers() {
  LAYER_MAP_WALK walk;
  const LAYER_SET all(true);
  // Both databases fill the same map: a D code on layer 3 of one and layer 5 of the other gets a
  // single row with both layers.
  for (int database : {0, 1}) walk_layer_set_buckets(database, all, note_bucket_dcode, &walk);
  report_newline();
  report_rule(LAYER_MAP_RULE);
  report_puts(" D Code  Layers\n");
  report_rule(LAYER_MAP_RULE);
  for (const auto& [dcode, set] : walk.layers_of_dcode) {
    std::string text;
    set.text(text);
    report_printf("  %-6d %s\n", dcode, text.c_str());
  }
  report_rule(LAYER_MAP_RULE);
}

COORD_FORMAT as_coord_format(const NUMBER_FORMAT& f) { return {f.flags, f.integer_digits, f.decimal_digits}; }

}  // namespace

std::vector<APERTURE*> dcodes_by_size(uint32_t mask) {
  struct SIZED {
    int64_t size;
    APERTURE* record;
  };
  std::vector<SIZED> sized;
  DCODE_ITER it;
  while (it.next_with_flags(mask)) {
    const EXTENT e = it.record->shape.extent(true);
    // The larger side counts, so a 10 x 40 shape sorts after a 30 x 30 one. Widening to 64 bits
    // first keeps the absolute value of the lowest 32-bit number from overflowing.
    sized.push_back({std::max(std::llabs(int64_t{e.w}), std::llabs(int64_t{e.h})), it.record});
  }
  std::stable_sort(sized.begin(), sized.end(), [](const SIZED& a, const SIZED& b) {
    return a.size != b.size ? a.size < b.size : a.record->dcode < b.record->dcode;
  });
  std::vector<APERTURE*> out;
  out.reserve(sized.size());
  for (const SIZED& s : sized) out.push_back(s.record);
  return out;
}

void report_job_header(bool drill_only) {
  // An untitled job goes by its title, as the title bar names it.
  const std::string job = import_shell_hooks::job_title();
  report_printf("Job: %s\nUnits = %s\n", file_name_part(job.c_str()), display_unit_name());
  if (!drill_only) {
    report_format_line(import_settings().gerber_format, "Gerber Import");
    report_format_line(as_coord_format(export_settings.gerber_format()), "Gerber Export");
  }
  report_format_line(import_settings().drill_format.format, "Drill Import");
  report_format_line(nc_output_options.format, "Drill Export");
}

void report_layer_line(int layer) {
  const EL_COUNTS& n = layer_counts[layer];
  LAYER_SET one(false);
  one.set(layer, true);
  lRECT box = lRECT::empty();
  layers_bounding_box(one, box, true, true);
  // The box starts out empty and stays unordered when nothing extends it; the layer then shows a
  // size of 0 by 0.
  const bool has_box = box.is_ordered();
  // The subtraction is done in double, because the width of a box reaching far to both sides of
  // zero can exceed 32 bits.
  const double width = has_box ? static_cast<double>(box.xmax) - box.xmin : 0;
  const double height = has_box ? static_cast<double>(box.ymax) - box.ymin : 0;
  report_printf("%-5d %-6u %-6u %-6u %-6u %-8s %-8s %s\n", layer, n.n[EL_TRACE] + n.n[EL_ARC], n.n[EL_ARC], n.n[EL_PAD],
                n.n[EL_POLYGON], display_length(width, 6).c_str(), display_length(height, 6).c_str(),
                layer_full_text(layer, 40).c_str());
}

bool report_dcode_tables() {
  // The flag may still be set from an earlier use, and a stale mark would put a foreign D code
  // into the size table.
  clear_aperture_flags(APF_WRITING);
  DCODE_ITER it;
  // With no D code in use nothing at all is printed, not even the layer map or the tool table, and
  // nothing counts as unmapped.
  if (!it.next_used()) return true;
  report_heading(" D       X      Y         COUNTS\n Code    Size   Size    Traces (Arcs) Pads", DCODE_TABLE_RULE);
  bool all_mapped = true, tools_listed = false;
  do {
    APERTURE& a = *it.record;
    report_printf("%s\n", dcode_line(a, true).c_str());
    // Unmapped D codes and NC tools get no mark and are therefore left out of the table by size;
    // the tools have a table of their own below.
    if (a.shape.type == SHAPE_UNDEFINED) all_mapped = false;
    else if (a.shape.type == SHAPE_NC_TOOL) tools_listed = true;
    else a.flags |= APF_WRITING;
  } while (it.next_used());
  report_rule(DCODE_TABLE_RULE);

  const std::vector<APERTURE*> by_size = dcodes_by_size(APF_WRITING);
  if (!by_size.empty()) {
    report_heading("  ***Ordered by size***", DCODE_TABLE_RULE);
    for (const APERTURE* a : by_size) report_printf("%s\n", dcode_line(*a, false).c_str());
    report_rule(DCODE_TABLE_RULE);
  }
  clear_aperture_flags(APF_WRITING);
  report_dcode_layers();
  if (tools_listed) report_tool_table();
  return all_mapped;
}

void report_tool_table() {
  report_heading(" Tool  Type       Size    Holes", TOOL_TABLE_RULE);
  uint32_t total = 0;
  // Tool numbers run from 1 to 255; the same range indexes the tool table's sizes.
  for (int tool = 1; tool <= 255; ++tool) {
    const uint32_t count = tool_usage_count(tool);
    if (count == 0) continue;
    total += count;
    report_printf("%5d  %-10s %-8s%-6u\n", tool, nc_tool_table.type_name(tool),
                  display_length(nc_tool_table.size[tool], 6).c_str(), count);
  }
  report_rule(TOOL_TABLE_RULE);
  report_printf("Total                     %-6u\n", total);
  report_rule(TOOL_TABLE_RULE);
}

std::string generate_report() {
  // The application's name, as every road (window, console, camtool) writes it.
  const std::string title = std::string(APPLICATION_FOLDER_NAME) + " Report";
  if (!open_report(title.c_str(), true, nullptr)) return {};
  report_job_header(false);
  const char* closing = "Done";
  if (!any_visible_layer_with_elements()) {
    report_puts("No data\n");
  } else {
    report_heading("Layer Traces (Arcs) Pads   Polys  Size              Name", LAYER_TABLE_RULE);
    for (int l = 1; l <= highest_layer_of_both(); ++l)
      if (layer_visible_with_elements(l)) report_layer_line(l);
    report_rule(LAYER_TABLE_RULE);
    // Unmapped D codes do not stop the report: it is complete, and only the beep and the closing
    // words differ.
    if (!report_dcode_tables()) {
      message_beep(0);
      closing = "Unmapped D Codes found";
    }
  }
  std::string message;
  // A section that could not be written whole is no report: the error says so, never "Done".
  if (!finish_report(message, closing)) return {};
  show_info_text(message.c_str());
  return message;
}
