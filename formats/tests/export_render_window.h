#pragma once
// The window in inches in which a job's export is drawn by gerbv beside the original: the box of the
// layers that hold elements with a margin, about 1000 pixels along the longer side (at most 1000 dpi).

#include <algorithm>
#include <string>

#include "model/layers.h"
#include "model/units.h"
#include "utility/layer_set.h"
#include "utility/str_printf.h"

struct RENDER_WINDOW {
  double x = 0, y = 0, w = 0, h = 0;
  int dpi = 0;
};

inline std::string gerbv_command(const RENDER_WINDOW& c, const std::string& gerber, const std::string& png) {
  return str_printf("gerbv -x png -B 0 -D %d -W %.4fx%.4f -O %.4fx%.4f -f '#FFFFFF' -b '#000000' -o '%s' '%s'", c.dpi,
                    c.w, c.h, c.x, c.y, png.c_str(), gerber.c_str());
}

// Marks the layers that hold elements and sets the window around them; false for an empty job.
inline bool mark_layers_and_window(RENDER_WINDOW& window) {
  lRECT box = lRECT::empty();
  for (int l = 1; l <= MAX_LAYER; ++l) {
    LAYER_SET one;
    one.set(l, true);
    lRECT b = lRECT::empty();
    layers_bounding_box(one, b, true, false);
    if (b.xmin > b.xmax) continue;
    layer_attrs[l].cfg.state |= LAYER_MARKED;
    box.add_in_place(b);
  }
  if (box.xmin > box.xmax) return false;
  const double per_inch = job_metric ? 2540000.0 : 1000000.0;
  const double bw = (static_cast<double>(box.xmax) - box.xmin) / per_inch;
  const double bh = (static_cast<double>(box.ymax) - box.ymin) / per_inch;
  const double margin = 0.05 + 0.05 * std::max(bw, bh);
  window.x = box.xmin / per_inch - margin;
  window.y = box.ymin / per_inch - margin;
  window.w = bw + 2 * margin;
  window.h = bh + 2 * margin;
  window.dpi = static_cast<int>(std::min(1000.0, 1000.0 / std::max(window.w, window.h)));
  return true;
}
