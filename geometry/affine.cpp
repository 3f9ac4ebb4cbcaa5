/*
 * Moves points through affine and quarter-turn transforms, and derives small shapes from points:
 * bisectors, stroke corners, pens and repaired arc entries. Xform2D keeps a full matrix of doubles
 * and rounds when a point is applied, while QuarterTurnXform keeps mirror bits, a count of quarter
 * turns and an offset, so its unscaled integer work needs no rounding. Joining two such records
 * moves the offset to the front and back again, with mirrors and turns rewritten on the way. Arc
 * repair refits entries in place first and changes their number only in a second pass.
 */
#include "geometry/affine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "geometry/poly_builder.h"
#include "geometry/predicates.h"

void Xform2D::translation(Xform2D& out, double tx, double ty) { out = {1, 0, tx, 0, 1, ty, 1}; }

void Xform2D::rotation(Xform2D& out, double degrees) {
  out = {1, 0, 0, 0, 1, 0, 1};
  if (std::fmod(degrees, 90.0) != 0) {
    const double t = degrees * M_PI / 180;
    out.a = out.e = std::cos(t);
    out.b = -std::sin(t);
    out.d = std::sin(t);
    return;
  }
  // Multiples of 90 degrees come from a table, because M_PI is inexact and std::cos would leave
  // tiny residues where 0 belongs. For -90, q is 1 and b turns from -1 to 1, so d is -1: a
  // clockwise quarter turn.
  const long long k = std::llround(degrees);
  const long long q = (std::llabs(k) / 90) % 4;
  static const double A[4] = {1, 0, -1, 0}, B[4] = {0, -1, 0, 1};
  out.a = A[q];
  out.b = B[q];
  if (k < 0) out.b = -out.b;
  out.d = -out.b;
  out.e = out.a;
}

void Xform2D::apply(int32_t& x, int32_t& y) const {
  const double px = x, py = y;
  x = round_i32(a * px + b * py + c);
  y = round_i32(d * px + e * py + f);
}

void Xform2D::apply_inverse(int32_t& x, int32_t& y) const {
  // D divides both results, so the linear part must have a nonzero determinant.
  const double D = a * e - d * b;
  const double px = x, py = y;
  x = round_i32((px * e - py * b + f * b - c * e) / D);
  y = round_i32((py * a - d * px + d * c - f * a) / D);
}

void Xform2D::then(Xform2D& out, const Xform2D& o) const {
  const Xform2D& t = *this;
  Xform2D r;
  r.a = o.a * t.a + o.b * t.d;
  r.b = o.a * t.b + o.b * t.e;
  r.c = o.a * t.c + o.b * t.f + o.c;
  r.d = o.d * t.a + o.e * t.d;
  r.e = o.d * t.b + o.e * t.e;
  r.f = o.d * t.c + o.e * t.f + o.f;
  // A scale of 0 means that no single factor is known. The matrix may still show one: with a = 2,
  // e = -2 and b = d = 0 the magnitudes match and the scale is 2.
  if (t.scale != 0 && o.scale != 0) r.scale = t.scale * o.scale;
  else if (std::fabs(r.a) == std::fabs(r.e) && std::fabs(r.d) == std::fabs(r.b))
    r.scale = std::sqrt(r.a * r.a + r.b * r.b);
  else r.scale = 0;
  out = r;
}

void QuarterTurnXform::set_mirror(int mx, int my) {
  if (mx == 0) flags &= ~1u;
  else if (mx > 0) flags |= 1u;
  if (my == 0) flags &= ~2u;
  else if (my > 0) flags |= 2u;
}

void QuarterTurnXform::set_rotation(int degrees) {
  rotation = degrees == 90 ? 1 : degrees == 180 ? 2 : degrees == 270 ? 3 : 0;
}

// kx and ky are stored products, so a direct change to unit, sx or sy needs this call before the
// methods that read them.
void QuarterTurnXform::recompute_scale() {
  kx = sx * unit;
  ky = sy * unit;
}

void QuarterTurnXform::set_scale(double x, double y) {
  sx = x;
  sy = y;
  recompute_scale();
}

void QuarterTurnXform::set_scale_one(int index, double v) {
  (index == 0 ? sx : sy) = v;
  recompute_scale();
}

namespace {
template <class T>
void rotate_by_code(uint32_t code, T& x, T& y) {
  const T ox = x, oy = y;
  switch (code) {
    case 1:
      x = -oy;
      y = ox;
      break;
    case 2:
      x = -ox;
      y = -oy;
      break;
    case 3:
      x = oy;
      y = -ox;
      break;
    default: break;
  }
}
}  // namespace

void QuarterTurnXform::rotate(lPOINT& out, int32_t x, int32_t y) const {
  rotate_by_code(rotation, x, y);
  out = {x, y};
}

void QuarterTurnXform::rotate(dPOINT& out, double x, double y) const {
  rotate_by_code(rotation, x, y);
  out = {x, y};
}

void QuarterTurnXform::apply(lPOINT& out, int32_t x, int32_t y) const {
  if (flags & 1) x = -x;
  if (flags & 2) y = -y;
  rotate(out, x, y);
  out = {out.x + dx, out.y + dy};
}

void QuarterTurnXform::apply(dPOINT& out, double x, double y) const {
  if (flags & 1) x = -x;
  if (flags & 2) y = -y;
  rotate(out, x, y);
  out = {out.x + dx, out.y + dy};
}

void QuarterTurnXform::apply_scaled(lPOINT& out, int32_t x, int32_t y) const {
  lPOINT p{x, y};
  const double k[2] = {kx, ky};
  p.scale_xy(k);
  apply(out, p.x, p.y);
}

void QuarterTurnXform::apply_scaled(dPOINT& out, double x, double y) const { apply(out, x * kx, y * ky); }

void QuarterTurnXform::apply_scaled_linear(lPOINT& out, int32_t x, int32_t y) const {
  lPOINT p{x, y};
  const double k[2] = {kx, ky};
  p.scale_xy(k);
  if (flags & 1) p.x = -p.x;
  if (flags & 2) p.y = -p.y;
  rotate(out, p.x, p.y);
}

// Scales by sx and sy times factor instead of kx and ky, so unit has no part here.
void QuarterTurnXform::apply_scaled_linear(lPOINT& out, double x, double y) const {
  lPOINT p(x * sx * factor, y * sy * factor);
  if (flags & 1) p.x = -p.x;
  if (flags & 2) p.y = -p.y;
  rotate(out, p.x, p.y);
}

// Rewrites turn(mirror(p)) + D as mirror(turn(p + E)), the same map with the offset added first.
// Mirror x, rotation 1 and offset (10, 0) become mirror x, rotation 3 and offset (0, -10). A
// record in this form must not go to apply, which reads the fields in the other order.
void QuarterTurnXform::offset_first() {
  // E = M(R(-k)(D)).
  lPOINT e;
  rotate_by_code((4 - rotation) & 3, dx, dy);
  e = {dx, dy};
  if (flags & 1) e.x = -e.x;
  if (flags & 2) e.y = -e.y;
  dx = e.x;
  dy = e.y;
  const bool one_mirror = (flags & 3) == 1 || (flags & 3) == 2;
  if (one_mirror && rotation != 0) {
    // A single mirror passes an odd turn by reversing it, so 1 and 3 trade places. A half turn
    // equals both mirrors and folds into the bits: mirror x with rotation 2 becomes mirror y
    // alone.
    if (rotation & 1) rotation = 4 - rotation;
    else {
      rotation = 0;
      flags ^= 3;
    }
  }
}

// Takes the form left by offset_first back to the one apply expects. The rotation stays, and past
// an odd one a single mirror changes its axis, so the fields may differ from the original ones
// although the map is the same.
void QuarterTurnXform::offset_last() {
  // D = M(R(k)(E)).
  int32_t x = dx, y = dy;
  rotate_by_code(rotation, x, y);
  if (flags & 1) x = -x;
  if (flags & 2) y = -y;
  dx = x;
  dy = y;
  const bool one_mirror = (flags & 3) == 1 || (flags & 3) == 2;
  if (one_mirror && (rotation & 1)) flags ^= 3;
}

// Joins only rotation and mirror bits, both records being in apply's form; offset, scales and the
// higher flag bits come from this record. A quarter turn followed by mirror x gives sum 1 and f 2,
// that is mirror y and then the quarter turn.
void QuarterTurnXform::compose_linear(QuarterTurnXform& out, const QuarterTurnXform& o) const {
  uint32_t f = o.flags & 3, k = o.rotation & 3;
  const bool one = f == 1 || f == 2;
  if (one && (k & 1)) k = 4 - k;
  else if (one && k == 2) {
    f ^= 3;
    k = 0;
  }
  // M' R(k') R(this) M(this) = R(sum) M'' M(this): moving a single-axis mirror past an odd
  // rotation swaps its axis.
  const uint32_t sum = ((rotation & 3) + k) & 3;
  if ((f == 1 || f == 2) && (sum & 1)) f ^= 3;
  out = *this;
  out.rotation = sum;
  out.flags = (flags & ~3u) | (f ^ (flags & 3));
}

// Once the other record adds its offset first, this record's offset can simply be summed with it,
// as both then act before the other's turn and mirror. Scale factors are not multiplied: out takes
// them from the other record.
void QuarterTurnXform::then(QuarterTurnXform& out, const QuarterTurnXform& o) const {
  QuarterTurnXform c = o;
  c.offset_first();
  c.dx += dx;
  c.dy += dy;
  c.offset_last();
  QuarterTurnXform lin;
  compose_linear(lin, c);
  out = c;
  out.flags = lin.flags;
  out.rotation = lin.rotation;
}

void QuarterTurnXform::parse(const std::string& text) {
  flags = 0;
  rotation = 0;
  dx = dy = 0;
  int v[5] = {0, 0, 0, 0, 0};
  size_t pos = 0;
  for (int i = 0; i < 5 && pos <= text.size(); ++i) {
    const size_t comma = text.find(',', pos);
    const std::string field = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    v[i] = std::atoi(field.c_str());  // atoi skips leading blanks and stops at the first non-digit
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  set_mirror(v[0], v[1]);
  set_rotation(v[2]);
  dx = v[3];
  dy = v[4];
}

// The midpoint of two legs of equal length lies on the bisector: (10, 0) and (0, 4) become (10, 0)
// and (0, 10), which give (5, 5). Parallel legs get u turned by 90 degrees, since opposite ones
// would meet at zero.
void angle_bisector(lPOINT& out, const lPOINT& u, const lPOINT& v) {
  if (cross(u, v) == 0) {
    out = {-u.y, u.x};
    return;
  }
  lPOINT a = u, b = v;
  const double la = vector_length(a.x, a.y), lb = vector_length(b.x, b.y);
  const double longer = std::max(la, lb);
  if (longer > INT32_MAX) {
    // Legs across the whole coordinate range: the shorter stretched to the longer leaves a 32-bit
    // point. Only the direction counts, so both take half the longer length.
    a.set_length_d(longer / 2);
    b.set_length_d(longer / 2);
  } else if (la < lb) {
    a.set_length_d(lb);
  } else {
    b.set_length_d(la);
  }
  out = midpoint(a, b);
}

POINT_PAIR bisector_segment(const lPOINT& p1, const lPOINT& corner, const lPOINT& p2) {
  lPOINT b;
  angle_bisector(b, p1 - corner, p2 - corner);
  return {corner.x, corner.y, corner.x + b.x, corner.y + b.y};
}

void bisector_line(LINE_EQ& out, const lPOINT& p1, const lPOINT& corner, const lPOINT& p2, int mode) {
  const POINT_PAIR s = bisector_segment(p1, corner, p2);
  if (mode == 0) out = LINE_EQ::perpendicular_through(s.p1(), s.p2(), corner);
  else out = LINE_EQ::from_points(s);
}

// The corners run left of the start, left of the end, right of the end, right of the start, seen
// along the segment with y upwards.
void segment_rectangle_corners(lPOINT out[4], const POINT_PAIR& s, int32_t width) {
  const int64_t adx = std::llabs(static_cast<int64_t>(s.x2) - s.x1),
                ady = std::llabs(static_cast<int64_t>(s.y2) - s.y1);
  lPOINT v;
  if (adx != ady) {
    dPOINT d{static_cast<double>(adx), static_cast<double>(ady)};
    // Bring long vectors into 32 bits first; only the direction matters.
    if (adx > INT32_MAX || ady > INT32_MAX) d.set_length(static_cast<double>(width));
    v = lPOINT(d.x, d.y);
    v.set_length(static_cast<uint32_t>(width), true);
    v = {v.y, v.x};
  } else {
    const int32_t c = round_i32(width / std::sqrt(2.0));
    v = {c, c};
  }
  lPOINT h;
  half_extent(h, static_cast<uint32_t>(v.x), static_cast<uint32_t>(v.y));
  const lPOINT n{s.y2 > s.y1 ? -h.x : h.x, s.x2 < s.x1 ? -h.y : h.y};
  out[0] = s.p1() + n;
  out[1] = s.p2() + n;
  out[2] = s.p2() - n;
  out[3] = s.p1() - n;
}

// The round pen adds half its width at each end, so the centre line is only the difference of the
// sides. 100 by 45 gives width 45 from -27 to 28, the odd unit going to the positive end.
STROKE obround_stroke(int32_t w, int32_t h) {
  const int32_t d = std::abs(w - h);
  const int32_t a = -(d / 2), b = d - d / 2;
  if (w >= h) return {std::min(w, h), a, 0, b, 0};
  return {std::min(w, h), 0, a, 0, b};
}

STROKE rectangle_stroke(int32_t w, int32_t h) {
  const int32_t L = std::max(w, h);
  const int32_t a = -(L / 2), b = a + L;
  if (h <= w) return {std::min(w, h), a, 0, b, 0};
  return {std::min(w, h), 0, a, 0, b};
}

namespace {
// Refits an arc entry's centre and radius from its ends; returns the fitted clockwise record.
lSEG refit_entry(lPOLY& poly, int32_t i) {
  lSEG s;
  poly.get_normalized_segment(s, i);
  s.fit_centre();
  poly.points[i + 1] = s.cx;
  poly.points[i + 2] = s.cy;
  poly.points[i + 3] = s.r;
  return s;
}
}  // namespace

// Refitting keeps the size of an entry, so it can be done during the walk. Splitting does not, so
// it waits until the walk is over.
void CheckArcRecords(lPOLY& poly) {
  if (poly.used <= 0) return;
  bool rebuild = false;
  int32_t i = 0;
  do {
    if (poly.points[i] == NO_POINT) {
      const lSEG s = refit_entry(poly, i);
      if (!vectors_in_adjacent_quadrants(s.x1, s.y1, s.x2, s.y2)) rebuild = true;
    }
    i = poly.next_index(i);
  } while (i != 0);
  if (rebuild) rebuild_arc_entries(poly);
  poly.recompute_bounds();
}

// An entry holds its start, and its end is the start of the next one. The new list therefore grows
// in w, and poly keeps its points until the last entry has been read.
void rebuild_arc_entries(lPOLY& poly) {
  if (poly.used <= 0) return;
  std::vector<int32_t> w;
  int32_t i = 0;
  do {
    if (poly.points[i] != NO_POINT) {
      w.push_back(poly.points[i]);
      w.push_back(poly.points[i + 1]);
    } else {
      const lSEG s = refit_entry(poly, i);
      const int32_t* e = poly.points + i;
      const lPOINT start{e[5], e[6]};
      if (vectors_in_adjacent_quadrants(s.x1, s.y1, s.x2, s.y2)) {
        w.insert(w.end(), e, e + ARC_ENTRY_WORDS);
      } else {
        const int q1 = quadrant_of(s.x1, s.y1), q2 = quadrant_of_end(s.x2, s.y2);
        if (q2 == ((q1 + 1) & 3)) {
          // Split at the axis point between the two quadrants; each part keeps the larger radius.
          const lPOINT a = axis_point(q1, s.r) + s.centre();
          POINT_PAIR ends;
          poly.edge_ends(ends, i);
          const lPOINT c = s.centre();
          const int32_t r_start = std::max(s.r, (ends.p1() - c).length());
          const int32_t r_end = std::max(s.r, (ends.p2() - c).length());
          w.insert(w.end(), {NO_POINT, e[1], e[2], r_start, e[4], start.x, start.y});
          w.insert(w.end(), {NO_POINT, e[1], e[2], r_end, e[4], a.x, a.y});
        } else {
          // No single axis between the ends: the arc gives way to its chord.
          w.push_back(start.x);
          w.push_back(start.y);
        }
      }
    }
    i = poly.next_index(i);
  } while (i != 0);
  int32_t* dst = poly.reset_points(static_cast<int32_t>(w.size()));
  std::copy(w.begin(), w.end(), dst);
  poly.recompute_bounds();
}

// Division drops the fraction, so half the divisor is added with n's sign first: 7 / 2 becomes 8 /
// 2 = 4, and -7 / 2 becomes -4. The quotient must fit 32 bits.
int32_t round_div64(int64_t n, int32_t d) { return static_cast<int32_t>(n >= 0 ? (n + d / 2) / d : (n - d / 2) / d); }

// Reading is tried before writing, so a file that can be written but not read also gives 1.
int probe_file_access(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    // Missing: whether it could be created is a question about its folder; nothing is created.
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    struct stat ds;
    if (::stat(dir.c_str(), &ds) != 0 || !S_ISDIR(ds.st_mode)) return 0;
    return ::access(dir.c_str(), W_OK | X_OK) == 0 ? 4 : 0;
  }
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 1;
  std::fclose(f);
  // Opening for update writes nothing.
  f = std::fopen(path.c_str(), "r+b");
  if (!f) return 3;
  std::fclose(f);
  return 7;
}
