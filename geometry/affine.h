#pragma once
// Small transforms and shape helpers: the 2-D affine transform, the quarter-turn transform with
// mirror flags, offset and scale factors (the image transform of the readers), corner bisectors,
// stroke rectangles, aperture stroke descriptions, arc-entry repair, a rounded 64-bit division and
// a probe of a file's access rights.

#include <cstdint>
#include <string>

#include "geometry/line.h"
#include "geometry/point.h"
#include "geometry/polygon.h"

struct Xform2D {
  double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0, scale = 1;

  static void translation(Xform2D& out, double tx, double ty);
  static void rotation(Xform2D& out, double degrees);
  void apply(int32_t& x, int32_t& y) const;
  void apply_inverse(int32_t& x, int32_t& y) const;
  // This transform first, then other.
  void then(Xform2D& out, const Xform2D& other) const;
};

struct QuarterTurnXform {
  uint32_t flags = 0;     // bit 0 mirror x, bit 1 mirror y
  uint32_t rotation = 0;  // 0..3 quarter turns counter-clockwise
  int32_t dx = 0, dy = 0;
  double unit = 1, sx = 1, sy = 1, kx = 1, ky = 1, factor = 1;

  void set_mirror(int mx, int my);
  void set_rotation(int degrees);
  void set_scale(double x, double y);
  void set_scale_one(int index, double v);
  void recompute_scale();
  void rotate(lPOINT& out, int32_t x, int32_t y) const;
  void rotate(dPOINT& out, double x, double y) const;
  // Mirror, rotate, then add the offset.
  void apply(lPOINT& out, int32_t x, int32_t y) const;
  void apply(dPOINT& out, double x, double y) const;
  void apply_scaled(lPOINT& out, int32_t x, int32_t y) const;
  void apply_scaled(dPOINT& out, double x, double y) const;
  // Scale, mirror and rotate without the offset.
  void apply_scaled_linear(lPOINT& out, int32_t x, int32_t y) const;
  void apply_scaled_linear(lPOINT& out, double x, double y) const;
  void offset_first();
  void offset_last();
  void compose_linear(QuarterTurnXform& out, const QuarterTurnXform& other) const;
  // This record first, then other.
  void then(QuarterTurnXform& out, const QuarterTurnXform& other) const;
  // "mirror x, mirror y, rotation in degrees, offset x, offset y", comma separated.
  void parse(const std::string& text);
};

// Corners and bisectors.
void angle_bisector(lPOINT& out, const lPOINT& u, const lPOINT& v);
POINT_PAIR bisector_segment(const lPOINT& p1, const lPOINT& corner, const lPOINT& p2);
void bisector_line(LINE_EQ& out, const lPOINT& p1, const lPOINT& corner, const lPOINT& p2, int mode);
void segment_rectangle_corners(lPOINT out[4], const POINT_PAIR& seg, int32_t width);

struct QUAD_CORNERS {
  lPOINT corners[4];
  lRECT box;
  template <class MAP>
  void mapped_bbox(MAP map) {
    box = lRECT::empty();
    for (auto& c : corners) {
      map(c);
      box.extend(c.x, c.y);
    }
  }
};

// {width, x1, y1, x2, y2}: a segment about the origin drawn with a pen of that width.
struct STROKE {
  int32_t width = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  friend bool operator==(const STROKE&, const STROKE&) = default;
};
STROKE obround_stroke(int32_t w, int32_t h);
STROKE rectangle_stroke(int32_t w, int32_t h);

// Refits every arc entry's centre; splits or drops arcs whose ends are not in adjacent quadrants.
void CheckArcRecords(lPOLY& poly);
void rebuild_arc_entries(lPOLY& poly);

// n / d rounded to nearest, halves away from zero; d > 0.
int32_t round_div64(int64_t n, int32_t d);
// 0: missing and cannot be created; 4: missing, can be created; 1: exists, not readable;
// 3: readable, not writable; 7: readable and writable. Never creates or removes a file.
int probe_file_access(const std::string& path);
