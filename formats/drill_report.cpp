/*
 * Builds the drill report in one pass: write_drill_report opens the report, writes the job header,
 * one line per drill layer that passes its filter, then the tool table, and finally shows the
 * closed file. The report must be open before the printing calls and closed before the viewer gets
 * its name.
 */
#include "formats/drill_report.h"

#include <charconv>
#include <string>

#include "formats/job_report.h"
#include "formats/report_file.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/units.h"
#include "utility/files.h"
#include "utility/layer_set.h"
#include "utility/text_units.h"

namespace {

constexpr int DRILL_TABLE_RULE = 47;

// "%-8g" in the "C" conventions whatever the user's locale.
std::string g8_text(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  std::string text(buffer, result.ptr);
  if (text.size() < 8) text.append(8 - text.size(), ' ');
  return text;
}

void report_drill_layer_line(int layer) {
  LAYER_SET one(false);
  one.set(layer, true);
  lRECT box = lRECT::empty();
  layers_bounding_box(one, box, true, true);
  // A box that is not ordered holds no extent, so both sizes print as 0. The casts to double come
  // before the subtraction, because the difference of two 32-bit coordinates can exceed 32 bits.
  const bool has_box = box.is_ordered();
  const double width = has_box ? (static_cast<double>(box.xmax) - box.xmin) / display_factor : 0;
  const double height = has_box ? (static_cast<double>(box.ymax) - box.ymin) / display_factor : 0;
  report_printf("%-5d %-6u %s %s %s (%s)\n", layer, layer_counts[layer].n[EL_PAD], g8_text(width).c_str(),
                g8_text(height).c_str(), layer_name(layer).c_str(), layer_attrs[layer].cfg.type_name().c_str());
}

}  // namespace

bool write_drill_report() {
  if (!open_report("Drill Report", true, nullptr)) return false;
  report_job_header(true);
  report_heading("Layer Pads  Size              Name", DRILL_TABLE_RULE);
  for (int layer = 1; layer <= highest_used_layer(); ++layer)
    if (layer_visible_with_elements(layer) && layer_attrs[layer].cfg.is_drill_type()) report_drill_layer_line(layer);
  report_rule(DRILL_TABLE_RULE);
  report_tool_table();
  std::string closing;
  close_report(closing, nullptr);
  shell_open_by_class("TXTFILE", last_report_name().c_str(), nullptr);
  return true;
}
