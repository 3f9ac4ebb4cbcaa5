#pragma once
// The DRC violations under review drawn over the view: each shown violation's segment (and its
// second segment) in the colour of its kind, a circle around a drill hole that has no pad, a point
// mark where a segment is a single point or when the review asks for a mark at every violation, and
// the violation the review stands on drawn three pixels wide. The lines are painted over the
// rendered layers (not XORed), so they are drawn only on a freshly copied screen image.
//
// The view knows nothing of the violation records: the review installs the hook that lists them.

#include <cstdint>
#include <vector>

#include "geometry/point.h"
#include "view/render_target.h"

// One shown violation as the overlay needs it (world coordinates).
struct DRC_MARK {
  POINT_PAIR first;
  POINT_PAIR second;
  bool has_second = false;
  bool ring = false;  // drill without a pad: a circle around the first point
  COLORREF colour = 0;
};

// The marks of the shown violations and which one the review stands on (-1: none).
struct DRC_MARK_LIST {
  std::vector<DRC_MARK> marks;
  int current = -1;
  bool x_marker_for_all = false;
};

// Screen shapes of the overlay: coloured lines painted over the image, and point marks XORed like
// the other navigation marks.
struct DRC_OVERLAY {
  struct STROKE {
    POINT_PAIR line;
    COLORREF colour = 0;
  };
  std::vector<STROKE> strokes;
  std::vector<POINT_PAIR> point_marks;
};

namespace drc_overlay_hooks {
// Lists the violations the review shows; the default lists none.
extern void (*collect_marks)(DRC_MARK_LIST& out);
void reset();
}  // namespace drc_overlay_hooks

// The shapes of the marks at the current transform; what lies off screen is left out.
void build_drc_overlay(const DRC_MARK_LIST& list, DRC_OVERLAY& out);
// Paints the strokes into the render target's image with their colours (clipped to the raster).
void paint_drc_strokes(const DRC_OVERLAY& overlay);
