#pragma once
// Internals shared by the kit's sources: the input, the working frame, the chorded sites handed to
// the builder and the diagram with what the kit learned about its cells and vertices.

#include <boost/polygon/voronoi.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/voronoi/big_blocks.h"
#include "platform/voronoi/compact_diagram.h"
#include "platform/voronoi/kit_builder.h"
#include "platform/voronoi/voronoi_kit.h"

namespace platform::vk {

struct V2 {
  double x = 0;
  double y = 0;
};
inline V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
inline V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
inline V2 operator*(V2 a, double k) { return {a.x * k, a.y * k}; }
inline double dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
inline double cross(V2 a, V2 b) { return a.x * b.y - a.y * b.x; }
// The working frame keeps values far from overflowing when squared, and a root is far cheaper than hypot.
inline double norm(V2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }
inline V2 rot90(V2 a) { return {-a.y, a.x}; }   // counter-clockwise
inline V2 rotm90(V2 a) { return {a.y, -a.x}; }  // clockwise
inline V2 unit(V2 a) {
  double n = norm(a);
  return n > 0 ? a * (1.0 / n) : V2{0, 0};
}

inline constexpr double INF = std::numeric_limits<double>::infinity();
inline constexpr double PI = 3.14159265358979323846;

// One edge as added: a segment or an arc, in database units and in the working frame.
struct INPUT_ELEMENT {
  bool arc = false;
  int sense = 1;     // arcs: +1 counter-clockwise, -1 clockwise
  VK_POINT s, e, c;  // database units
  // Working frame (exact, not rounded), set for each build.
  V2 ks, ke, kc;
  double kr = 0;         // mean radius of an arc
  int js = -1, je = -1;  // the joints at its start and end (-1 when it vanished on the grid)
};

// One straight site handed to the builder: a segment or one chord of an arc, on the integer grid of
// the working frame, in the input's travel direction.
struct SITE {
  int32_t ax, ay, bx, by;
  int element;
  bool chord;
  int ja = -1, jb = -1;  // the joints at a and b
};

// A distinct end point of the sites, with the sites that end and start there.
struct JOINT {
  int32_t x, y;
  int in_site = -1;       // a site ending here
  int out_site = -1;      // a site starting here
  int degree = 0;         // how many site ends meet here
  bool interior = false;  // a chord vertex inside one arc (both sites are its chords)
  V2 exact;               // the input vertex in the working frame, unrounded
  VK_POINT db;            // the input vertex in database units
};

// Joints by their grid point while a diagram is built: open addressing in a vector the builds of a
// thread share (a table of nodes took a heap block for every joint of every build, and a table of
// its own for every outline faulted its pages in again).
class JOINT_TABLE {
 public:
  // Empties the table, with room for n keys.
  void start(std::size_t n) {
    size_ = 0;
    count_ = 0;
    grow(n);
  }
  // Done with it: a table grown large for one outline is not kept for the next.
  void finish() {
    if (storage().size() > KEEP_LIMIT) BIG_VECTOR<SLOT>().swap(storage());
    size_ = 0;
    count_ = 0;
  }
  int find(uint64_t key) const {
    if (size_ == 0) return -1;
    const BIG_VECTOR<SLOT>& slots = storage();
    for (std::size_t i = slot_of(key);; i = (i + 1) & (size_ - 1)) {
      if (slots[i].index < 0) return -1;
      if (slots[i].key == key) return slots[i].index;
    }
  }
  // The index stored for key; index is stored (and returned) when key is new.
  int find_or_add(uint64_t key, int index) {
    grow(count_ + 1);
    BIG_VECTOR<SLOT>& slots = storage();
    for (std::size_t i = slot_of(key);; i = (i + 1) & (size_ - 1)) {
      if (slots[i].index < 0) {
        slots[i] = {key, index};
        ++count_;
        return index;
      }
      if (slots[i].key == key) return slots[i].index;
    }
  }

 private:
  struct SLOT {
    uint64_t key = 0;
    int index = -1;
  };
  static constexpr std::size_t KEEP_LIMIT = std::size_t(1) << 16;  // slots
  // The table is a prefix of the shared vector; what lies beyond it is left as it is.
  static BIG_VECTOR<SLOT>& storage() {
    static thread_local BIG_VECTOR<SLOT> slots;
    return slots;
  }
  std::size_t slot_of(uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (size_ - 1);
  }
  void grow(std::size_t n) {
    if (2 * n <= size_) return;
    const std::size_t size = std::bit_ceil(std::max<std::size_t>(2 * n, 16));
    BIG_VECTOR<SLOT>& slots = storage();
    std::vector<SLOT> kept(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(size_));
    if (slots.size() < size) slots.resize(size);
    std::fill(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(size), SLOT{});
    size_ = size;
    for (const SLOT& s : kept)
      if (s.index >= 0)
        for (std::size_t i = slot_of(s.key);; i = (i + 1) & (size_ - 1))
          if (slots[i].index < 0) {
            slots[i] = s;
            break;
          }
  }
  std::size_t size_ = 0;
  std::size_t count_ = 0;
};

using DIAGRAM = COMPACT_DIAGRAM;
using CELL = COMPACT_CELL;
using EDGE = COMPACT_EDGE;
using VERTEX = COMPACT_VERTEX;

// What a cell's site is: a site segment or a joint.
struct CELL_INFO {
  int site = -1;
  int joint = -1;
};

// The geometry of one half-edge, parametrised so that the clearance (distance to the two sites) is
// easy to follow along it.
struct EDGE_GEOM {
  enum TYPE { POINT_POINT, SECONDARY, PARABOLA, SEGMENT_SEGMENT } type = POINT_POINT;
  // POINT_POINT: base = midpoint of the points, u = direction, a = half their distance;
  // SECONDARY:   base = the end point, u = direction, a = 0;
  // PARABOLA:    base = the focus's foot on the segment's line, u = along the line, n = towards the
  //              focus, a = focus height h;
  // SEGMENT_SEGMENT: p0 -> p1 with the clearance linear in between, parameter 0..1.
  V2 base, u, n, p0, p1;
  double a = 0;
  double s0 = 0, s1 = 0;     // parameters of vertex0 and vertex1 (infinite for a missing vertex)
  double r0 = 0, r1 = 0;     // clearances there
  bool apex_inside = false;  // the parameter 0 (smallest clearance) lies strictly inside
  double r_apex = 0;

  V2 point(double s) const {
    switch (type) {
      case POINT_POINT:
      case SECONDARY: return base + u * s;
      case PARABOLA: return base + u * s + n * ((s * s + a * a) / (2 * a));
      case SEGMENT_SEGMENT: return p0 + (p1 - p0) * s;
    }
    return base;
  }
  double clearance(double s) const {
    switch (type) {
      case POINT_POINT: return std::hypot(a, s);
      case SECONDARY: return std::fabs(s);
      case PARABOLA: return (s * s + a * a) / (2 * a);
      case SEGMENT_SEGMENT: return r0 + (r1 - r0) * s;
    }
    return 0;
  }
  // The parameter on the monotone stretch [sa, sb] where the clearance is t.
  double solve(double sa, double ra, double sb, double rb, double t) const;
};

}  // namespace platform::vk

namespace platform {

struct VORONOI_KIT::IMPL {
  vk::BIG_VECTOR<vk::INPUT_ELEMENT> elements;

  // Working frame: kit = R(angle) * (db - shift) * scale.
  int64_t shift_x = 0, shift_y = 0;
  double scale = 1;
  double cos_a = 1, sin_a = 0;
  double chord_tolerance = VK_CHORD_TOLERANCE;          // database units
  int attempt = 0;                                      // index of the rotation in use
  int attempts_used = 0;                                // builds needed by the last successful compute
  uint64_t circle_events = 0, exact_circle_events = 0;  // of the last build

  vk::BIG_VECTOR<vk::SITE> sites;
  vk::BIG_VECTOR<vk::JOINT> joints;
  vk::JOINT_TABLE joint_of;  // while build() runs

  vk::DIAGRAM vd;
  bool have_diagram = false;
  vk::BIG_VECTOR<vk::CELL_INFO> cell_info;
  vk::BIG_VECTOR<double> vertex_clearance;

  std::vector<std::vector<VK_OFFSET_ELEMENT>> curves;
  std::vector<VK_AXIS_EDGE> axis;

  // Frame.
  vk::V2 to_kit(double x, double y) const {
    double dx = (x - static_cast<double>(shift_x)) * scale;
    double dy = (y - static_cast<double>(shift_y)) * scale;
    return {cos_a * dx - sin_a * dy, sin_a * dx + cos_a * dy};
  }
  vk::V2 to_kit(VK_POINT p) const { return to_kit(static_cast<double>(p.x), static_cast<double>(p.y)); }
  vk::V2 to_db(vk::V2 q) const {
    double dx = (cos_a * q.x + sin_a * q.y) / scale;
    double dy = (-sin_a * q.x + cos_a * q.y) / scale;
    return {dx + static_cast<double>(shift_x), dy + static_cast<double>(shift_y)};
  }

  // Diagram building (voronoi_kit.cpp).
  VK_RESULT set_frame();
  bool build(int attempt_index);
  VK_RESULT build_from(int first_attempt);
  bool validate();
  int joint_at(int32_t x, int32_t y) const;
  int cell_index(const vk::CELL* c) const { return static_cast<int>(c - &vd.cells()[0]); }
  int vertex_index(const vk::VERTEX* v) const { return static_cast<int>(v - &vd.vertices()[0]); }
  int edge_index(const vk::EDGE* e) const { return static_cast<int>(e - &vd.edges()[0]); }
  vk::V2 site_a(int site) const { return {double(sites[site].ax), double(sites[site].ay)}; }
  vk::V2 site_b(int site) const { return {double(sites[site].bx), double(sites[site].by)}; }
  vk::V2 joint_point(int joint) const { return {double(joints[joint].x), double(joints[joint].y)}; }
  vk::V2 foot_on_cell_site(const vk::CELL* c, vk::V2 p) const;
  // +1 when p lies on the left of the input near the cell's site, -1 on the right, 0 when unknown.
  int side_of(vk::V2 p, const vk::CELL* c) const;
  bool edge_geometry(const vk::EDGE* e, vk::EDGE_GEOM& g) const;

  // Offsets (voronoi_offsets.cpp). false when the diagram proved inconsistent.
  bool offsets(double t, unsigned sides);
  // Medial axis (voronoi_medial_axis.cpp).
  void medial_axis(double angle, double distance);
  int arc_of(const vk::CELL* c) const;
};

}  // namespace platform
