#pragma once
// gerbv as the reference picture of a public Gerber file: whether the file imports cleanly (and its
// box), a window of about 1000 pixels around it, gerbv's command for that window, and the count of
// pixels two pictures differ in away from the edges.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/import_commands.h"
#include "formats/import_dispatcher.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "platform/headless/headless_ui.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"

namespace {

// True when the file imports into layer 1 without a message, a box or an undefined aperture; the
// job's unit system and the layer's box (apertures included) come back.
inline bool imports_cleanly(const std::string& path, bool& metric, lRECT& box, std::string& why) {
  clear_database(true, false);
  last_error_number = 0;
  platform::headless_ui().reset();
  CFile_List list;
  list.names = {path};
  const bool ok = import_file_list_guessed(list);
  std::string undefined;
  DCODE_ITER it;
  while (it.next())
    if (it.record->used() && it.record->shape.type == SHAPE_UNDEFINED)
      undefined += str_printf(" D%d", it.record->dcode);
  const auto& boxes = platform::headless_ui().boxes();
  why = (boxes.empty() ? std::string() : boxes.front().text) +
        (undefined.empty() ? std::string() : " undefined apertures" + undefined);
  metric = job_metric;
  LAYER_SET one;
  one.set(1, true);
  box = lRECT::empty();
  layers_bounding_box(one, box, true, false);
  const bool clean = ok && last_error_number == 0 && boxes.empty() && undefined.empty() && highest_used_layer() == 1;
  clear_database(true, false);
  platform::headless_ui().reset();
  last_error_number = 0;
  return clean;
}

// A picture's window in database units: its lower left corner and the pixel pitch (even, so that
// pixel centres fall on whole units).
struct WINDOW {
  int64_t x0 = 0, y0 = 0;
  int64_t pitch = 0;
  uint32_t width = 0, height = 0;
  int dpi = 0;
  double per_inch = 0;
};

// About 1000 pixels along the longer side, from 250 to 1000 dots per inch (large boards keep their
// small pads several pixels wide), at a resolution whose pitch is a whole even number of database
// units.
inline WINDOW window_around(const lRECT& box, bool metric) {
  WINDOW w;
  const int64_t per_inch = metric ? 2540000 : 1000000;
  w.per_inch = static_cast<double>(per_inch);
  const double bw = (static_cast<double>(box.xmax) - box.xmin) / w.per_inch;
  const double bh = (static_cast<double>(box.ymax) - box.ymin) / w.per_inch;
  const double margin = 0.05 + 0.05 * std::max(bw, bh);
  int dpi = static_cast<int>(std::clamp(1000.0 / std::max(bw + 2 * margin, bh + 2 * margin), 250.0, 1000.0));
  while (dpi > 1 && (per_inch % dpi != 0 || (per_inch / dpi) % 2 != 0)) --dpi;
  w.dpi = std::max(dpi, 1);
  w.pitch = per_inch / w.dpi;
  const int64_t m = static_cast<int64_t>(margin * w.per_inch);
  auto floor_to_pitch = [&](int64_t v) { return (v >= 0 ? v : v - w.pitch + 1) / w.pitch * w.pitch; };
  w.x0 = floor_to_pitch(box.xmin - m);
  w.y0 = floor_to_pitch(box.ymin - m);
  w.width = static_cast<uint32_t>((box.xmax + m - w.x0) / w.pitch + 1);
  w.height = static_cast<uint32_t>((box.ymax + m - w.y0) / w.pitch + 1);
  return w;
}

// The comparison window of a public file imported now; false, with the reason printed, when it does
// not import cleanly or holds nothing.
inline bool comparison_window(const std::string& name, const std::string& path, WINDOW& window) {
  bool metric = false;
  lRECT box;
  std::string why;
  if (!imports_cleanly(path, metric, box, why)) {
    std::printf("not imported cleanly: %s:%s\n", name.c_str(), why.c_str());
    return false;
  }
  if (box.xmin > box.xmax) return false;
  window = window_around(box, metric);
  return true;
}

// The window as camtool render's --window argument: corner and size in inches.
inline std::string window_argument(const WINDOW& w) {
  return str_printf("%.9g,%.9g,%.9g,%.9g", w.x0 / w.per_inch, w.y0 / w.per_inch, double(w.width) / w.dpi,
                    double(w.height) / w.dpi);
}

inline std::string gerbv_command(const WINDOW& w, const std::string& gerber, const std::string& png) {
  return str_printf("gerbv -x png -B 0 -D %d -W %.6fx%.6f -O %.6fx%.6f -f '#FFFFFF' -b '#000000' -o '%s' '%s'", w.dpi,
                    (w.width + 0.25) / w.dpi, (w.height + 0.25) / w.dpi, w.x0 / w.per_inch, w.y0 / w.per_inch,
                    png.c_str(), gerber.c_str());
}

// The pixels where one picture differs from the other and no pixel next to it in the other picture
// (of the 3 x 3 around it) agrees: gerbv flattens curves within a tenth of a pixel and widens
// lines to a pixel, so single pixels along edges say nothing; a missing, extra or misplaced
// feature differs in whole areas.
inline size_t pixels_differing_beyond_edges(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                                            uint32_t width, uint32_t height) {
  auto agrees_nearby = [&](const std::vector<uint8_t>& other, uint32_t col, uint32_t row, uint8_t value) {
    for (uint32_t r = row ? row - 1 : 0; r <= std::min(row + 1, height - 1); ++r)
      for (uint32_t c = col ? col - 1 : 0; c <= std::min(col + 1, width - 1); ++c)
        if (other[static_cast<size_t>(r) * width + c] == value) return true;
    return false;
  };
  size_t differ = 0;
  for (uint32_t row = 0; row < height; ++row)
    for (uint32_t col = 0; col < width; ++col) {
      const size_t i = static_cast<size_t>(row) * width + col;
      if (a[i] != b[i] && (!agrees_nearby(b, col, row, a[i]) || !agrees_nearby(a, col, row, b[i]))) ++differ;
    }
  return differ;
}

}  // namespace
