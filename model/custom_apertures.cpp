/*
 * Keeps the drawing of a custom aperture as one byte block, a fixed header followed by records of
 * varying length, and converts between that block and PRIMITIVE values. An edit decodes the
 * records, changes them, packs them again with a PRIM_LIST_BUILDER and installs the result through
 * set_custom_primitives, which checks the block before it touches the shape. On this base the code
 * builds lists for standard shapes, scales, turns and swells drawings, recognises standard shapes
 * in them, and makes apertures from drawn polygons. Record sizes, writer and reader describe the
 * same layout in three places and must change together. The current point transform and the
 * current flash position are global inputs that the caller sets beforehand.
 */
#include "model/custom_apertures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "geometry/affine.h"
#include "geometry/containment.h"
#include "geometry/offset.h"
#include "geometry/poly_builder.h"
#include "geometry/prepared_group.h"
#include "geometry/transform.h"
#include "model/aperture_outlines.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/poly_ops.h"
#include "model/units.h"
#include "utility/le_codec.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"

namespace {

// The size of the record at p with `available` bytes left; 0 when unknown or truncated.
uint32_t checked_size(const uint8_t* p, size_t available) {
  if (available < 2) return 0;
  // Summed in 64 bits, so a large count cannot wrap round to a small size that would pass the
  // comparison at the end.
  uint64_t size = 0;
  switch (p[1]) {
    case PRIM_CIRCLE: size = PRIM_CIRCLE_BYTES; break;
    case PRIM_RECT:
    case PRIM_RING: size = PRIM_RECT_BYTES; break;
    case PRIM_LINE_SQUARE:
    case PRIM_LINE_ROUND: size = PRIM_LINE_BYTES; break;
    case PRIM_POLYGON:
    case PRIM_POLYGON2: {
      if (available < PRIM_POLY_HEAD_BYTES) return 0;
      const int16_t n = le::get_i16(p + 2);
      // The point count is a signed 16-bit number, and a negative one would turn into a huge size.
      if (n < 0) return 0;
      size = PRIM_POLY_HEAD_BYTES + 8ull * static_cast<uint64_t>(n);
      break;
    }
    case PRIM_ARC_SQUARE:
    case PRIM_ARC_ROUND: size = PRIM_ARC_BYTES; break;
    case PRIM_CONTOURS: {
      if (available < PRIM_CONTOURS_HEAD_BYTES) return 0;
      const uint32_t n = le::get_u32(p + 4);
      size = PRIM_CONTOURS_HEAD_BYTES;
      for (uint32_t k = 0; k < n; ++k) {
        // The header must lie inside the block before its word count is read. Words that run past
        // the end are caught by this test in the next round, or by the final comparison after the
        // last contour.
        if (size + CONTOUR_HEADER_BYTES > available) return 0;
        const int32_t words = le::get_i32(p + size + 4);
        if (words < 0) return 0;
        size += CONTOUR_HEADER_BYTES + 4ull * static_cast<uint64_t>(words);
      }
      break;
    }
    case PRIM_FILLER:
      if (available < 6) return 0;
      size = le::get_u32(p + 2);
      // A filler gives its own size, which has to cover at least the six bytes of its head; a size
      // of 0 would keep a walk on the same record.
      if (size < 6) return 0;
      break;
    default: return 0;
  }
  return size <= available ? static_cast<uint32_t>(size) : 0;
}

// The records of a block as (pointer, size) pairs; false when the block is inconsistent.
template <class FN>
bool walk_records(const std::vector<uint8_t>& block, FN fn) {
  if (block.size() < CUSTOM_HEADER_BYTES) return false;
  const uint32_t size = le::get_u32(block.data() + PRIM_LIST_OFFSET);
  const uint32_t count = le::get_u32(block.data() + PRIM_LIST_OFFSET + 4);
  // The subtraction cannot go below zero, because a block shorter than the header was refused
  // above.
  if (size > block.size() - CUSTOM_HEADER_BYTES) return false;
  const uint8_t* p = block.data() + CUSTOM_HEADER_BYTES;
  size_t left = size;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t n = checked_size(p, left);
    if (n == 0) return false;
    // A visitor that stops early is no sign of a bad block, so the answer is still true. Bytes
    // left over after the last counted record are not an error here either; custom_block_valid
    // tests for them.
    if (!fn(p, n)) return true;
    p += n;
    left -= n;
  }
  return true;
}

// Writes eleven header words and then the outline's own words. The word count at byte 4 and the
// flags at byte 20 are read back by checked_size and decode_primitive, so their places must not
// move.
void write_contour(std::vector<uint8_t>& b, const lPOLY& poly) {
  le::append_u32(b, 0);
  le::append_i32(b, poly.used);
  le::append_i32(b, poly.used);
  le::append_i32(b, poly.count);
  le::append_u32(b, 0);
  // The simplified mark is left out, so an outline read back does not claim that state.
  le::append_u32(b, poly.flags & POLY_COPY_MASK & ~POLY_SIMPLIFIED);
  le::append_i32(b, poly.box.xmin);
  le::append_i32(b, poly.box.ymin);
  le::append_i32(b, poly.box.xmax);
  le::append_i32(b, poly.box.ymax);
  le::append_i32(b, static_cast<int32_t>(poly.serial));
  for (int32_t i = 0; i < poly.used; ++i) le::append_i32(b, poly.points[i]);
}

bool is_line(uint8_t t) { return t == PRIM_LINE_SQUARE || t == PRIM_LINE_ROUND; }
bool is_polygon(uint8_t t) { return t == PRIM_POLYGON || t == PRIM_POLYGON2; }
bool is_arc(uint8_t t) { return t == PRIM_ARC_SQUARE || t == PRIM_ARC_ROUND; }

int32_t scaled(int32_t v, double f) { return round_i32(std::rint(v * f)); }

// Compares the lists pair by pair in order; when one list ends before the other they are unequal.
bool groups_equal(const lPOLYGROUP* a, const lPOLYGROUP* b) {
  for (; a && b; a = a->next, b = b->next)
    if (!a->equals(*b)) return false;
  return !a && !b;
}

// The determinant sign of the current point transform: true when it mirrors.
bool transform_mirrors() {
  // Sends the origin and two axis points through the transform and subtracts the origin's image,
  // which removes any shift. The axes are a million units long so that rounding hardly bends them.
  // A mirror of x gives (-1000000, 0) and (0, 1000000), whose cross product is negative.
  lPOINT o{0, 0}, ex{1000000, 0}, ey{0, 1000000};
  o.transform();
  ex.transform();
  ey.transform();
  const double ax = static_cast<double>(ex.x) - o.x, ay = static_cast<double>(ex.y) - o.y;
  const double bx = static_cast<double>(ey.x) - o.x, by = static_cast<double>(ey.y) - o.y;
  return ax * by - ay * bx < 0;
}

// The innermost builder alive; builders link to the one before through previous_, and null means
// that none is active.
PRIM_LIST_BUILDER* builder_stack = nullptr;

const bool registered_builder = register_process_state(
    "primitive list builder", [] { return builder_stack == nullptr; }, [] { builder_stack = nullptr; });

// Leaves the list size, count and polarity at zero; whoever adds records must fill in bytes 44 to
// 52.
std::vector<uint8_t> make_header(const char* name, uint8_t kind) {
  std::vector<uint8_t> h(CUSTOM_HEADER_BYTES, 0);
  h[4] = kind;
  std::string n = name && *name ? name : "<Undefined>";
  // The name field is read as at most 30 bytes, so 29 characters leave room for a closing zero.
  if (n.size() > 29) n.resize(29);
  std::memcpy(h.data() + 12, n.data(), n.size());
  return h;
}

}  // namespace

// ---- PRIMITIVE ---------------------------------------------------------------------------------

PRIMITIVE::PRIMITIVE(const PRIMITIVE& o)
    : polarity(o.polarity),
      type(o.type),
      width(o.width),
      height(o.height),
      x1(o.x1),
      y1(o.y1),
      x2(o.x2),
      y2(o.y2),
      points(o.points),
      arc(o.arc),
      contours(copy_polygroup_list(o.contours)) {}

PRIMITIVE& PRIMITIVE::operator=(const PRIMITIVE& o) {
  if (this == &o) return *this;
  // The new list is copied before the old one is freed, so a failed allocation leaves the target
  // as it was.
  lPOLYGROUP* c = copy_polygroup_list(o.contours);
  free_polygroup_list(contours);
  polarity = o.polarity, type = o.type, width = o.width, height = o.height;
  x1 = o.x1, y1 = o.y1, x2 = o.x2, y2 = o.y2;
  points = o.points;
  arc = o.arc;
  contours = c;
  return *this;
}

// Takes over the contour list and leaves null behind, so the source's destructor has nothing to
// free.
PRIMITIVE::PRIMITIVE(PRIMITIVE&& o) noexcept
    : polarity(o.polarity),
      type(o.type),
      width(o.width),
      height(o.height),
      x1(o.x1),
      y1(o.y1),
      x2(o.x2),
      y2(o.y2),
      points(std::move(o.points)),
      arc(o.arc),
      contours(std::exchange(o.contours, nullptr)) {}

// The test for self-assignment matters here: without it the list would be freed and then taken
// over again.
PRIMITIVE& PRIMITIVE::operator=(PRIMITIVE&& o) noexcept {
  if (this == &o) return *this;
  free_polygroup_list(contours);
  polarity = o.polarity, type = o.type, width = o.width, height = o.height;
  x1 = o.x1, y1 = o.y1, x2 = o.x2, y2 = o.y2;
  points = std::move(o.points);
  arc = o.arc;
  contours = std::exchange(o.contours, nullptr);
  return *this;
}

PRIMITIVE::~PRIMITIVE() { free_polygroup_list(contours); }

// ---- Records -----------------------------------------------------------------------------------

uint32_t primitive_size(const uint8_t* record) { return checked_size(record, SIZE_MAX); }

// The size is worked out without a limit, so the record must be complete. An unknown type has size
// 0 and gives the same pointer back, and a loop over such a record would not move on.
const uint8_t* next_primitive(const uint8_t* record) { return record + primitive_size(record); }

// Writes the layout that checked_size measures and decode_primitive reads. In the types without a
// point count two zero bytes follow the type, which puts the numbers at byte 4.
void append_primitive(std::vector<uint8_t>& b, const PRIMITIVE& p) {
  b.push_back(p.polarity);
  b.push_back(p.type);
  switch (p.type) {
    case PRIM_CIRCLE:
      b.push_back(0), b.push_back(0);
      le::append_u32(b, static_cast<uint32_t>(p.width));
      le::append_i32(b, p.x1), le::append_i32(b, p.y1);
      break;
    case PRIM_RECT:
    case PRIM_RING:
      b.push_back(0), b.push_back(0);
      le::append_u32(b, static_cast<uint32_t>(p.width)), le::append_u32(b, static_cast<uint32_t>(p.height));
      le::append_i32(b, p.x1), le::append_i32(b, p.y1);
      break;
    case PRIM_LINE_SQUARE:
    case PRIM_LINE_ROUND:
      b.push_back(0), b.push_back(0);
      le::append_u32(b, static_cast<uint32_t>(p.width));
      le::append_i32(b, p.x1), le::append_i32(b, p.y1), le::append_i32(b, p.x2), le::append_i32(b, p.y2);
      break;
    case PRIM_POLYGON:
    case PRIM_POLYGON2: {
      // Points beyond the limit are cut off, so the stored count matches the points that follow
      // it.
      const auto n = static_cast<uint16_t>(std::min<size_t>(p.points.size(), MAX_POLYGON_POINTS));
      le::append_u16(b, n);
      for (size_t k = 0; k < n; ++k) le::append_i32(b, p.points[k].x), le::append_i32(b, p.points[k].y);
      break;
    }
    case PRIM_ARC_SQUARE:
    case PRIM_ARC_ROUND: {
      b.push_back(0), b.push_back(0);
      le::append_u32(b, static_cast<uint32_t>(p.width));
      const ARC_WORDS& a = p.arc;
      for (int32_t v : {a.x1, a.y1, a.x2, a.y2, a.cx, a.cy, a.radius}) le::append_i32(b, v);
      le::append_u32(b, a.quadrants);
      break;
    }
    case PRIM_CONTOURS: {
      b.push_back(0), b.push_back(0);
      uint32_t n = 0;
      // The outlines of all groups are counted and written in one run. The division into groups is
      // not stored, and the list reads back as a single group.
      for (const lPOLYGROUP* g = p.contours; g; g = g->next)
        for (const lPOLY* o = g->polygons; o; o = o->next) ++n;
      le::append_u32(b, n);
      for (const lPOLYGROUP* g = p.contours; g; g = g->next)
        for (const lPOLY* o = g->polygons; o; o = o->next) write_contour(b, *o);
      break;
    }
    default: {
      // A filler of the given size (width holds it).
      const uint32_t n = static_cast<uint32_t>(std::max(p.width, 6));
      // Replaces the type byte already written, so an unknown type is stored as a filler. The head
      // takes six bytes and zeros make up the rest: a width of 20 gives 14 of them.
      b.back() = PRIM_FILLER;
      le::append_u32(b, n);
      b.resize(b.size() + n - 6, 0);
      break;
    }
  }
}

// A record of unknown type or size leaves out as it was. When a contour cannot be read the result
// is also false, but out has then been reset and partly filled, so it must not be used.
bool decode_primitive(const uint8_t* r, size_t available, PRIMITIVE& out) {
  const uint32_t size = checked_size(r, available);
  if (size == 0) return false;
  out = PRIMITIVE();
  out.polarity = r[0];
  out.type = r[1];
  switch (r[1]) {
    case PRIM_CIRCLE: out.width = le::get_i32(r + 4), out.x1 = le::get_i32(r + 8), out.y1 = le::get_i32(r + 12); break;
    case PRIM_RECT:
    case PRIM_RING:
      out.width = le::get_i32(r + 4), out.height = le::get_i32(r + 8), out.x1 = le::get_i32(r + 12),
      out.y1 = le::get_i32(r + 16);
      break;
    case PRIM_LINE_SQUARE:
    case PRIM_LINE_ROUND:
      out.width = le::get_i32(r + 4);
      out.x1 = le::get_i32(r + 8), out.y1 = le::get_i32(r + 12), out.x2 = le::get_i32(r + 16),
      out.y2 = le::get_i32(r + 20);
      break;
    case PRIM_POLYGON:
    case PRIM_POLYGON2: {
      const int16_t n = le::get_i16(r + 2);
      for (int k = 0; k < n; ++k) out.points.push_back({le::get_i32(r + 4 + 8 * k), le::get_i32(r + 8 + 8 * k)});
      break;
    }
    case PRIM_ARC_SQUARE:
    case PRIM_ARC_ROUND: {
      out.width = le::get_i32(r + 4);
      ARC_WORDS& a = out.arc;
      a.x1 = le::get_i32(r + 8), a.y1 = le::get_i32(r + 12), a.x2 = le::get_i32(r + 16), a.y2 = le::get_i32(r + 20);
      a.cx = le::get_i32(r + 24), a.cy = le::get_i32(r + 28), a.radius = le::get_i32(r + 32);
      a.quadrants = le::get_u32(r + 36);
      break;
    }
    case PRIM_CONTOURS: {
      const uint32_t n = le::get_u32(r + 4);
      size_t at = PRIM_CONTOURS_HEAD_BYTES;
      auto* group = new lPOLYGROUP;
      lPOLY** tail = &group->polygons;
      for (uint32_t k = 0; k < n; ++k) {
        const uint8_t* h = r + at;
        const int32_t words = le::get_i32(h + 4);
        auto* poly = new lPOLY();
        std::string why;
        // The outline is not linked into the group yet, so on failure it has to be deleted apart
        // from the group.
        if (!poly->read_words(h + CONTOUR_HEADER_BYTES, 4ull * words, words, &why)) {
          delete poly;
          free_polygroup_list(group);
          return false;
        }
        // The flags come from the stored header, cut down to the bits that may be copied.
        poly->flags = le::get_u32(h + 20) & POLY_COPY_MASK;
        // The box is worked out from the points; the stored one is not read.
        poly->recompute_bounds();
        *tail = poly;
        tail = &poly->next;
        at += CONTOUR_HEADER_BYTES + 4ull * words;
      }
      out.contours = group;
      break;
    }
    case PRIM_FILLER: out.width = static_cast<int32_t>(size); break;
    default: return false;
  }
  return true;
}

// A block too short for a header counts as an empty list, as in the two functions after it.
uint32_t list_records_size(const std::vector<uint8_t>& b) {
  return b.size() >= CUSTOM_HEADER_BYTES ? le::get_u32(b.data() + 44) : 0;
}
uint32_t list_record_count(const std::vector<uint8_t>& b) {
  return b.size() >= CUSTOM_HEADER_BYTES ? le::get_u32(b.data() + 48) : 0;
}
// The byte is signed: 1 for paint only, -1 for scratch only and 0 for a mixture, as finish writes
// it.
int8_t list_polarity(const std::vector<uint8_t>& b) {
  return b.size() >= CUSTOM_HEADER_BYTES ? static_cast<int8_t>(b[52]) : 0;
}

uint8_t custom_kind(const APERTURE_SHAPE& shape) {
  constexpr size_t KIND_OFFSET = 4;
  if (shape.type != SHAPE_CUSTOM || shape.data.size() < CUSTOM_HEADER_BYTES) return 0;
  return shape.data[KIND_OFFSET];
}

std::string custom_block_name(const std::vector<uint8_t>& b) {
  if (b.size() < CUSTOM_HEADER_BYTES) return std::string();
  const char* s = reinterpret_cast<const char*>(b.data() + 12);
  // The length is limited to the field, so a name without a closing zero cannot run on into the
  // list header.
  return std::string(s, strnlen(s, 30));
}

// Stricter than a walk: the records must add up to the stored size, and the block must end right
// after them.
bool custom_block_valid(const std::vector<uint8_t>& block) {
  bool ok = true;
  uint32_t seen = 0;
  if (!walk_records(block, [&](const uint8_t*, uint32_t n) {
        seen += n;
        return true;
      }))
    ok = false;
  return ok && seen == list_records_size(block) && block.size() == CUSTOM_HEADER_BYTES + seen;
}

// The result is false when the visitor stopped the walk. A bad record also ends the walk, but it
// does not change the result.
bool for_each_primitive(const std::vector<uint8_t>& block, PRIMITIVE_FN fn, void* arg) {
  bool all = true;
  walk_records(block, [&](const uint8_t* r, uint32_t) {
    all = fn(r, block, arg);
    return all;
  });
  return all;
}

std::vector<PRIMITIVE> primitives_of(const std::vector<uint8_t>& block) {
  std::vector<PRIMITIVE> out;
  walk_records(block, [&](const uint8_t* r, uint32_t n) {
    PRIMITIVE p;
    // A record that cannot be decoded is left out, so the result may hold fewer entries than the
    // stored count; recognize_standard_aperture compares the two for that reason.
    if (decode_primitive(r, n, p)) out.push_back(std::move(p));
    return true;
  });
  return out;
}

std::string primitive_list_text(const std::vector<uint8_t>& block) {
  const int8_t pol = list_polarity(block);
  return str_printf("primitives=%u, %s", list_record_count(block),
                    pol >= 1  ? "paint only"
                    : pol < 0 ? "scratch only"
                              : "paint+scratch");
}

// Names that begin with an angle bracket, such as "<Round>", are the ones the code gives itself,
// and the star and question mark are refused as well.
bool is_valid_aperture_name(const std::string& name) {
  return !name.empty() && name[0] != '<' && name.find_first_of("*?") == std::string::npos;
}

// Compares the drawings and leaves the name in the header aside. Order counts: the same records in
// another order are unequal. For a given type just the fields that type uses are compared.
bool primitive_lists_equal(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (list_record_count(a) != list_record_count(b) || list_polarity(a) != list_polarity(b)) return false;
  const std::vector<PRIMITIVE> pa = primitives_of(a), pb = primitives_of(b);
  if (pa.size() != pb.size()) return false;
  for (size_t k = 0; k < pa.size(); ++k) {
    const PRIMITIVE &x = pa[k], &y = pb[k];
    if (x.type != y.type || x.polarity != y.polarity) return false;
    switch (x.type) {
      case PRIM_CIRCLE:
        if (x.width != y.width || x.x1 != y.x1 || x.y1 != y.y1) return false;
        break;
      case PRIM_RECT:
      case PRIM_RING:
        if (x.width != y.width || x.height != y.height || x.x1 != y.x1 || x.y1 != y.y1) return false;
        break;
      case PRIM_LINE_SQUARE:
      case PRIM_LINE_ROUND:
        if (x.width != y.width || x.x1 != y.x1 || x.y1 != y.y1 || x.x2 != y.x2 || x.y2 != y.y2) return false;
        break;
      case PRIM_POLYGON:
      case PRIM_POLYGON2:
        if (x.points != y.points) return false;
        break;
      case PRIM_ARC_SQUARE:
      case PRIM_ARC_ROUND:
        if (x.width != y.width || !(x.arc == y.arc)) return false;
        break;
      case PRIM_CONTOURS:
        if (!groups_equal(x.contours, y.contours)) return false;
        break;
      // Fillers draw nothing, so two of them match whatever their sizes.
      default: break;
    }
  }
  return true;
}

// Enlarges the box it is given, so a caller starts with an empty one and can add several records.
// Half widths are rounded up: a circle of width 5 reaches 3 units from its centre.
void primitive_box(const PRIMITIVE& p, lRECT& box) {
  auto grow_point = [&](int32_t x, int32_t y, int64_t d) {
    lRECT r{static_cast<int32_t>(x - d), static_cast<int32_t>(y - d), static_cast<int32_t>(x + d),
            static_cast<int32_t>(y + d)};
    box.add(r);
  };
  switch (p.type) {
    case PRIM_CIRCLE: grow_point(p.x1, p.y1, (static_cast<int64_t>(p.width) + 1) / 2); break;
    case PRIM_RING: grow_point(p.x1, p.y1, (static_cast<int64_t>(p.width) + 1) / 2); break;
    case PRIM_RECT: {
      const int64_t hx = (static_cast<uint32_t>(p.width) + 1ull) >> 1,
                    hy = (static_cast<uint32_t>(p.height) + 1ull) >> 1;
      box.add(lRECT{static_cast<int32_t>(p.x1 - hx), static_cast<int32_t>(p.y1 - hy), static_cast<int32_t>(p.x1 + hx),
                    static_cast<int32_t>(p.y1 + hy)});
      break;
    }
    case PRIM_LINE_SQUARE: {
      lPOINT c[4];
      // The ends of this line are cut straight, so the box comes from the four corners and not
      // from circles round the end points.
      segment_rectangle_corners(c, {p.x1, p.y1, p.x2, p.y2}, p.width);
      for (const lPOINT& q : c) box.extend(q.x, q.y);
      break;
    }
    case PRIM_LINE_ROUND: {
      const int64_t d = (static_cast<int64_t>(p.width) + 1) / 2;
      grow_point(p.x1, p.y1, d);
      grow_point(p.x2, p.y2, d);
      break;
    }
    case PRIM_POLYGON:
    case PRIM_POLYGON2:
      for (const lPOINT& q : p.points) box.extend(q.x, q.y);
      break;
    case PRIM_ARC_SQUARE:
    case PRIM_ARC_ROUND: {
      lRECT a = arc_words_box(p.arc);
      // An arc that gives no ordered box adds nothing; inflating such a box could make it look
      // valid.
      if (a.is_ordered()) {
        a.inflate((p.width + 1) / 2);
        box.add(a);
      }
      break;
    }
    case PRIM_CONTOURS:
      if (p.contours && p.contours->polygons) box.add(poly_box(p.contours->polygons));
      break;
    default: break;
  }
}

// Scratch records do not count towards the centre. When nothing is painted the current flash
// position is returned instead.
lPOINT primitive_list_centre(const APERTURE_SHAPE& shape) {
  lRECT box = lRECT::empty();
  for (const PRIMITIVE& p : primitives_of(shape.data))
    if (p.polarity) primitive_box(p, box);
  if (!box.is_ordered()) return current_flash_position;
  return midpoint(lPOINT{box.xmin, box.ymin}, lPOINT{box.xmax, box.ymax});
}

// The sizes are measured symmetrically about the origin, where the aperture is flashed: a box from
// -10 to 30 gives 60, not 40. Returns false, with the shape unchanged, when no record has any
// extent.
bool recompute_custom_sizes(APERTURE_SHAPE& shape) {
  const std::vector<PRIMITIVE> prims = primitives_of(shape.data);
  lRECT box = lRECT::empty();
  for (const PRIMITIVE& p : prims)
    if (p.polarity) primitive_box(p, box);
  // A list of scratch records alone still needs a size, so the second attempt measures them all.
  if (!box.is_ordered())
    for (const PRIMITIVE& p : prims) primitive_box(p, box);
  if (!box.is_ordered()) return false;
  const int64_t w = 2 * std::max(std::llabs(box.xmin), std::llabs(box.xmax));
  const int64_t h = 2 * std::max(std::llabs(box.ymin), std::llabs(box.ymax));
  shape.first_size = static_cast<int32_t>(std::min<int64_t>(w, INT32_MAX));
  shape.second_size = static_cast<int32_t>(std::min<int64_t>(h, INT32_MAX));
  // The header keeps the larger of the two sizes at byte 8, so it has to follow them.
  if (shape.data.size() >= CUSTOM_HEADER_BYTES)
    le::put_u32(shape.data.data() + 8, static_cast<uint32_t>(std::max(shape.first_size, shape.second_size)));
  return true;
}

// Widens thin records and leaves wider ones alone. For a ring the outer diameter alone is raised,
// and polygons and contours pass through unchanged.
void set_min_primitive_width(APERTURE_SHAPE& shape, int32_t width) {
  PRIM_LIST_BUILDER b(shape.data);
  for (PRIMITIVE p : primitives_of(shape.data)) {
    if (p.type == PRIM_RECT) {
      p.width = std::max(p.width, width);
      p.height = std::max(p.height, width);
    } else if (p.type == PRIM_CIRCLE || is_line(p.type) || p.type == PRIM_RING || is_arc(p.type)) {
      p.width = std::max(p.width, width);
    }
    b.append(p);
  }
  std::vector<uint8_t> block = b.finish();
  // The builder returns an empty block when there was no record; the old one then stays.
  if (!block.empty()) shape.data = std::move(block);
  recompute_custom_sizes(shape);
}

// The result is a new group that belongs to the caller, or null for a record that is not a
// polygon. The outlines of several groups are joined into one chain, because the callers work on a
// single group.
lPOLYGROUP* polygon_group_of_primitive(const PRIMITIVE& p) {
  if (is_polygon(p.type)) return p.points.empty() ? nullptr : new_polygroup(make_poly(p.points), NO_NET);
  if (p.type == PRIM_CONTOURS && p.contours) {
    auto* g = new lPOLYGROUP;
    g->polygons = copy_poly_chain(p.contours->polygons);
    // Keeps the end of the chain, so the outlines of the following groups are added in order.
    LIST_TAIL<lPOLY> tail(g->polygons);
    for (const lPOLYGROUP* o = p.contours->next; o; o = o->next) tail.append(copy_poly_chain(o->polygons));
    return g;
  }
  return nullptr;
}

void remove_filler_primitives(std::vector<uint8_t>& block) {
  if (block.size() < CUSTOM_HEADER_BYTES) return;
  // The header is carried over with its name and kind; its size and count are set again once the
  // remaining records are known.
  std::vector<uint8_t> out(block.begin(), block.begin() + CUSTOM_HEADER_BYTES);
  uint32_t count = 0;
  walk_records(block, [&](const uint8_t* r, uint32_t n) {
    if (r[1] != PRIM_FILLER) {
      // Records are copied as raw bytes, so those that stay keep their exact contents.
      out.insert(out.end(), r, r + n);
      ++count;
    }
    return true;
  });
  le::put_u32(out.data() + 44, static_cast<uint32_t>(out.size() - CUSTOM_HEADER_BYTES));
  le::put_u32(out.data() + 48, count);
  block = std::move(out);
}

// Replaces a line and two circles, in any order but next to each other, with one round-ended line.
// Circles of width 50 at (0, 0) and (100, 0) with a line of width 50 between them become a single
// record. All three must have the same polarity and width, or the drawing would change.
void merge_round_lines(std::vector<uint8_t>& block) {
  std::vector<PRIMITIVE> prims = primitives_of(block);
  if (prims.size() < 3) return;
  bool changed = false;
  // After a merge the position stays, so the new line is tried again with the two records that
  // follow it.
  for (size_t k = 0; k + 2 < prims.size();) {
    PRIMITIVE* t[3] = {&prims[k], &prims[k + 1], &prims[k + 2]};
    int line = -1, circles = 0;
    for (int j = 0; j < 3; ++j) {
      if (is_line(t[j]->type) && line < 0) line = j;
      else if (t[j]->type == PRIM_CIRCLE) ++circles;
    }
    bool merge = line >= 0 && circles == 2 && t[0]->polarity == t[1]->polarity && t[1]->polarity == t[2]->polarity;
    if (merge) {
      const PRIMITIVE& l = *t[line];
      const PRIMITIVE* c[2];
      int n = 0;
      for (int j = 0; j < 3; ++j)
        if (j != line) c[n++] = t[j];
      auto centred_at = [](const PRIMITIVE* q, int32_t x, int32_t y) { return q->x1 == x && q->y1 == y; };
      merge = c[0]->width == l.width && c[1]->width == l.width &&
              ((centred_at(c[0], l.x1, l.y1) && centred_at(c[1], l.x2, l.y2)) ||
               (centred_at(c[0], l.x2, l.y2) && centred_at(c[1], l.x1, l.y1)));
    }
    if (!merge) {
      ++k;
      continue;
    }
    // Copied before the erase, which would leave the pointers in t aimed at moved or removed
    // records.
    PRIMITIVE merged = *t[line];
    merged.type = PRIM_LINE_ROUND;
    prims.erase(prims.begin() + static_cast<long>(k), prims.begin() + static_cast<long>(k) + 3);
    prims.insert(prims.begin() + static_cast<long>(k), merged);
    changed = true;
  }
  if (!changed) return;
  PRIM_LIST_BUILDER b(block);
  for (const PRIMITIVE& p : prims) b.append(p);
  std::vector<uint8_t> out = b.finish();
  if (!out.empty()) block = std::move(out);
}

// The outputs are set when the list is one painted rectangle about the origin. A line gives its
// length as w, its width as h and its direction as the angle.
bool single_rectangle(const std::vector<uint8_t>& block, int32_t& w, int32_t& h, double& angle) {
  const std::vector<PRIMITIVE> prims = primitives_of(block);
  if (prims.size() != 1 || !prims[0].polarity) return false;
  const PRIMITIVE& p = prims[0];
  switch (p.type) {
    case PRIM_RECT:
      if (p.x1 != 0 || p.y1 != 0) return false;
      w = p.width, h = p.height, angle = 0;
      return true;
    case PRIM_LINE_SQUARE: {
      // A sum of one unit is accepted because an odd length has no exact middle: a line of length
      // 5 runs from -2 to 3.
      if (std::llabs(static_cast<int64_t>(p.x1) + p.x2) > 1 || std::llabs(static_cast<int64_t>(p.y1) + p.y2) > 1)
        return false;
      const lSEG s = lSEG::line(p.x1, p.y1, p.x2, p.y2);
      w = s.rounded_length(), h = p.width, angle = s.has_length() ? s.angle() : 0;
      return w > 0 && h > 0;
    }
    case PRIM_CONTOURS: {
      if (!p.contours || p.contours->next || !p.contours->polygons || p.contours->polygons->next) return false;
      const lPOLY& o = *p.contours->polygons;
      int32_t sides[2];
      double a = 0;
      if (!o.rectangle_sides(sides, &a)) return false;
      lPOINT c;
      o.box.center(c);
      if (std::abs(c.x) > 1 || std::abs(c.y) > 1) return false;
      w = sides[0], h = sides[1], angle = a;
      return true;
    }
    default: return false;
  }
}

// ---- Transform and scale -------------------------------------------------------------------------

void transform_primitive(PRIMITIVE& p) {
  // Moves positions; the widths are not touched. append_transformed adjusts the width and height
  // of a rectangle before it calls this.
  auto transform_point = [](int32_t& x, int32_t& y) {
    lPOINT q{x, y};
    q.transform();
    x = q.x, y = q.y;
  };
  switch (p.type) {
    case PRIM_CIRCLE:
    case PRIM_RECT:
    case PRIM_RING: transform_point(p.x1, p.y1); break;
    case PRIM_LINE_SQUARE:
    case PRIM_LINE_ROUND:
      transform_point(p.x1, p.y1);
      transform_point(p.x2, p.y2);
      break;
    case PRIM_POLYGON:
    case PRIM_POLYGON2:
      for (lPOINT& q : p.points) q.transform();
      break;
    case PRIM_ARC_SQUARE:
    case PRIM_ARC_ROUND: {
      lSEG s = arc_segment(p.arc);
      // A mirror reverses the direction in which an arc runs, so the segment is told whether the
      // transform keeps it. Contours need the same answer.
      s.transform_record(!transform_mirrors());
      set_arc_words(p.arc, s);
      break;
    }
    case PRIM_CONTOURS:
      for (lPOLYGROUP* g = p.contours; g; g = g->next) g->apply_transform(!transform_mirrors());
      break;
    default: break;
  }
}

// Scales sizes and positions about the origin, rounding to whole units. A filler is left alone.
void scale_primitive(PRIMITIVE& p, double f) {
  auto scale_point = [f](int32_t& x, int32_t& y) {
    lPOINT q{x, y};
    q.scale(f);
    x = q.x, y = q.y;
  };
  switch (p.type) {
    case PRIM_CIRCLE:
      p.width = scaled(p.width, f);
      scale_point(p.x1, p.y1);
      break;
    case PRIM_RECT:
    case PRIM_RING:
      p.width = scaled(p.width, f), p.height = scaled(p.height, f);
      scale_point(p.x1, p.y1);
      break;
    case PRIM_LINE_SQUARE:
    case PRIM_LINE_ROUND:
      p.width = scaled(p.width, f);
      scale_point(p.x1, p.y1), scale_point(p.x2, p.y2);
      // A short line can shrink to a point, for example from 0 to 3 at factor 0.1. A point has no
      // direction for its ends, so the record becomes a circle of the scaled width.
      if (p.x1 == p.x2 && p.y1 == p.y2) {
        p.type = PRIM_CIRCLE;
        p.polarity = 1;
      }
      break;
    case PRIM_POLYGON:
    case PRIM_POLYGON2:
      for (lPOINT& q : p.points) q.scale(f);
      break;
    case PRIM_ARC_SQUARE:
    case PRIM_ARC_ROUND: {
      p.width = scaled(p.width, f);
      lSEG s = arc_segment(p.arc);
      s.scale_arc(f);
      set_arc_words(p.arc, s);
      break;
    }
    case PRIM_CONTOURS:
      for (lPOLYGROUP* g = p.contours; g; g = g->next) g->scale(f);
      break;
    default: break;
  }
}

// ---- Builder -------------------------------------------------------------------------------------

PRIM_LIST_BUILDER::PRIM_LIST_BUILDER(const char* name, uint8_t kind) : previous_(builder_stack) {
  buffer_.reserve(20000);
  buffer_ = make_header(name, kind);
  // Becomes the current builder until its destructor puts the previous one back.
  builder_stack = this;
}

// Takes the header of an existing block, so name and kind survive an edit. The size, count and
// polarity copied with it are out of date until finish writes them again.
PRIM_LIST_BUILDER::PRIM_LIST_BUILDER(const std::vector<uint8_t>& header_of) : previous_(builder_stack) {
  buffer_.reserve(20000);
  if (header_of.size() >= CUSTOM_HEADER_BYTES)
    buffer_.assign(header_of.begin(), header_of.begin() + CUSTOM_HEADER_BYTES);
  else buffer_ = make_header(nullptr, 2);
  builder_stack = this;
}

PRIM_LIST_BUILDER::PRIM_LIST_BUILDER() : PRIM_LIST_BUILDER(nullptr, 2) {}

PRIM_LIST_BUILDER::~PRIM_LIST_BUILDER() {
  // Builders should end in the reverse order of their creation, as local variables do; one that is
  // not on top leaves the stack alone.
  if (builder_stack == this) builder_stack = previous_;
}

PRIM_LIST_BUILDER* current_prim_list_builder() { return builder_stack; }

// The polarity given here wins over the one in the record. It is stored as 0 or 1 and counted,
// because finish derives the list's polarity from the two counts.
void PRIM_LIST_BUILDER::append(const PRIMITIVE& p, uint8_t polarity) {
  const size_t at = buffer_.size();
  append_primitive(buffer_, p);
  // The record's first byte is its polarity, which append_primitive has just written from the
  // record itself.
  buffer_[at] = polarity ? 1 : 0;
  if (polarity) ++paint_;
  else ++scratch_;
}

// Sends a copy through the current point transform and then repairs what a transform of positions
// alone does not cover: the size of rectangles and the direction of outlines.
void PRIM_LIST_BUILDER::append_transformed(const PRIMITIVE& source) {
  PRIMITIVE p = source;
  const bool mirrors = transform_mirrors();
  if (p.type == PRIM_RECT) {
    // The size pair turns with the shape: a quarter turn swaps width and height.
    lPOINT o{0, 0}, v{p.width, p.height};
    // Turns both diagonals and takes the larger extent in x and y. A quarter turn of 40 by 10
    // sends (40, 10) to (-10, 40) and gives 10 by 40. At other angles the result is the box round
    // the turned rectangle, since the record has no angle.
    o.transform();
    v.transform();
    const int64_t w = std::llabs(static_cast<int64_t>(v.x) - o.x), h = std::llabs(static_cast<int64_t>(v.y) - o.y);
    lPOINT u{p.width, -p.height};
    u.transform();
    const int64_t w2 = std::llabs(static_cast<int64_t>(u.x) - o.x), h2 = std::llabs(static_cast<int64_t>(u.y) - o.y);
    p.width = static_cast<int32_t>(std::max(w, w2));
    p.height = static_cast<int32_t>(std::max(h, h2));
  }
  transform_primitive(p);
  // A mirror reverses the direction of the outline, and reversing the points restores it.
  if (mirrors && is_polygon(p.type)) std::reverse(p.points.begin(), p.points.end());
  if (p.type == PRIM_CONTOURS)
    for (lPOLYGROUP* g = p.contours; g; g = g->next) g->set_orientation(true);
  append(p, p.polarity);
}

// Returns a copy, so the builder can go on taking records afterwards.
std::vector<uint8_t> PRIM_LIST_BUILDER::finish() {
  const uint32_t n = paint_ + scratch_;
  // An empty list gives an empty vector and not a bare header; callers test for this and keep the
  // old drawing or report failure.
  if (n == 0) return {};
  std::vector<uint8_t> out = buffer_;
  // The value -1 is stored as the byte 255 and reads back through list_polarity as a signed
  // number.
  out[52] = static_cast<uint8_t>(scratch_ == 0 ? 1 : paint_ == 0 ? -1 : 0);
  le::put_u32(out.data() + 44, static_cast<uint32_t>(out.size() - CUSTOM_HEADER_BYTES));
  le::put_u32(out.data() + 48, n);
  return out;
}

// ---- Custom shapes -------------------------------------------------------------------------------

bool set_custom_primitives(APERTURE_SHAPE& shape, const std::vector<uint8_t>& block) {
  // The block is checked and measured in a temporary shape, and the target changes after the last
  // test has passed. A false result therefore leaves the old aperture as it was.
  if (block.empty() || !custom_block_valid(block)) return false;
  APERTURE_SHAPE s;
  s.type = SHAPE_CUSTOM;
  s.base_type = SHAPE_UNDEFINED;
  s.first_word = 0;
  s.rotation = 0;
  s.data = block;
  if (!recompute_custom_sizes(s)) return false;
  shape.free_data(SHAPE_CUSTOM);
  shape.type = SHAPE_CUSTOM;
  shape.first_word = 0;
  shape.data = std::move(s.data);
  shape.first_size = s.first_size;
  shape.second_size = s.second_size;
  return true;
}

bool set_custom_from_builder(PRIM_LIST_BUILDER& builder, APERTURE_SHAPE& shape) {
  return set_custom_primitives(shape, builder.finish());
}

namespace {

PRIMITIVE circle(uint8_t pol, int32_t d, int32_t x = 0, int32_t y = 0) {
  PRIMITIVE p;
  p.polarity = pol, p.type = PRIM_CIRCLE, p.width = d, p.x1 = x, p.y1 = y;
  return p;
}
// A ring keeps its outer diameter in width and its inner one in height.
PRIMITIVE ring(uint8_t pol, int32_t outer, int32_t inner) {
  PRIMITIVE p;
  p.polarity = pol, p.type = PRIM_RING, p.width = outer, p.height = inner;
  return p;
}
PRIMITIVE line(uint8_t pol, uint8_t type, int32_t w, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  PRIMITIVE p;
  p.polarity = pol, p.type = type, p.width = w, p.x1 = x1, p.y1 = y1, p.x2 = x2, p.y2 = y2;
  return p;
}
PRIMITIVE rect(uint8_t pol, int32_t w, int32_t h, int32_t x = 0, int32_t y = 0) {
  PRIMITIVE p;
  p.polarity = pol, p.type = PRIM_RECT, p.width = w, p.height = h, p.x1 = x, p.y1 = y;
  return p;
}
PRIMITIVE polygon(uint8_t pol, std::vector<lPOINT> pts) {
  PRIMITIVE p;
  p.polarity = pol, p.type = PRIM_POLYGON, p.points = std::move(pts);
  return p;
}

std::vector<uint8_t> list_of(const std::vector<PRIMITIVE>& prims, const char* name = nullptr) {
  PRIM_LIST_BUILDER b(name, 2);
  for (const PRIMITIVE& p : prims) b.append(p);
  return b.finish();
}

// A template defined at the nominal size 10000, scaled to size.
std::vector<uint8_t> scale_template(std::vector<uint8_t> block, int32_t size) {
  // A size of 5000 gives the factor 0.5. Size 0 and the nominal size return the template as it is,
  // since a factor of 0 would collapse it.
  const double f = size / 10000.0;
  if (f == 0 || std::isnan(f) || f == 1.0 || block.empty()) return block;
  PRIM_LIST_BUILDER b(block);
  for (PRIMITIVE p : primitives_of(block)) {
    scale_primitive(p, f);
    if (p.type != PRIM_FILLER) b.append(p);
  }
  std::vector<uint8_t> out = b.finish();
  return out.empty() ? block : out;
}

// A painted square with four scratch strokes that form the letter M.
std::vector<uint8_t> placeholder_template() {
  const int32_t q = 2500;
  return list_of({rect(1, 10000, 10000), line(0, PRIM_LINE_ROUND, 690, -q, -q, -q, q),
                  line(0, PRIM_LINE_ROUND, 690, -q, q, 0, 0), line(0, PRIM_LINE_ROUND, 690, 0, 0, q, q),
                  line(0, PRIM_LINE_ROUND, 690, q, q, q, -q)});
}

// A painted ring round a question mark: the five strokes between the six points draw the hook and
// the circle below is the dot.
std::vector<uint8_t> undefined_tool_template() {
  const uint8_t R = PRIM_LINE_ROUND;
  const std::vector<lPOINT> q = {{0, -1667}, {0, 0}, {2333, 1833}, {1167, 3000}, {-1167, 3000}, {-2333, 1833}};
  std::vector<PRIMITIVE> prims = {ring(1, 10000, 8750)};
  for (size_t k = 0; k + 1 < q.size(); ++k) prims.push_back(line(1, R, 500, q[k].x, q[k].y, q[k + 1].x, q[k + 1].y));
  prims.push_back(circle(1, 1000, 0, -3000));
  return list_of(prims);
}

std::vector<uint8_t> target_template(int type, int32_t size) {
  const uint8_t S = PRIM_LINE_SQUARE, R = PRIM_LINE_ROUND;
  std::vector<PRIMITIVE> prims;
  switch (type) {
    case 0:
      prims = {ring(1, 10000, 6875), circle(1, 4375), line(0, S, 625, 0, -5000, 0, 5000),
               line(0, S, 625, -5000, 0, 5000, 0)};
      break;
    case 1:
      prims = {ring(1, 6875, 4375), line(1, S, 625, 0, -5000, 0, 5000), line(1, S, 625, -5000, 0, 5000, 0)};
      break;
    case 7:
      prims = {line(1, S, 625, -5000, 4688, 5000, 4688), line(1, S, 625, -5000, -4688, 5000, -4688),
               line(1, S, 625, -4688, -5000, -4688, 5000), line(1, S, 625, 4688, -5000, 4688, 5000)};
      break;
    case 8: {
      // These diamonds are worked out at the real size, so the case returns before the scaling at
      // the end.
      const int32_t s = size, t = size * 3 / 4;
      return list_of({polygon(1, diamond_points(s)), polygon(1, diamond_points(t))});
    }
    case 9:
      prims = {ring(1, 10000, 8750), line(1, S, 500, -3313, -3313, 3313, 3313),
               line(1, S, 500, -3313, 3313, 3313, -3313)};
      break;
    case 10: prims = {line(1, S, 500, -4823, -4823, 4823, 4823), line(1, S, 500, -4823, 4823, 4823, -4823)}; break;
    case 11:
    case 12:
    case 13:
    case 14: {
      std::vector<lPOINT> tri = {{0, 0}, {-2500, -2000}, {-2500, 2000}};
      PRIMITIVE bar = rect(1, 2600, 750, -3700, 0);
      // Type 11 is an arrow with its tip at the origin, pointing right. Each further type turns it
      // a quarter counter-clockwise, so 12 points up, 13 left and 14 down.
      for (int k = 11; k < type; ++k) {
        for (lPOINT& p : tri) p.rotate_ccw90();
        lPOINT c{bar.x1, bar.y1};
        c.rotate_ccw90();
        bar.x1 = c.x, bar.y1 = c.y;
        // A rectangle record has no angle, so the quarter turn exchanges its sides.
        std::swap(bar.width, bar.height);
      }
      prims = {polygon(1, tri), bar};
      break;
    }
    default:
      prims = {ring(1, 5000, 4375), ring(1, 2500, 1875), line(1, R, 312, 0, -4844, 0, 4844),
               line(1, R, 312, -4844, 0, 4844, 0)};
      break;
  }
  return scale_template(list_of(prims), size);
}

}  // namespace

// Takes the records from the scaled template and the name from a new header. If the block cannot
// be installed, a bare custom shape takes its place.
void make_placeholder_custom(APERTURE_SHAPE& shape, const char* name, int32_t size) {
  std::vector<uint8_t> block = scale_template(placeholder_template(), size);
  std::vector<uint8_t> named = make_header(name, 2);
  named.insert(named.end(), block.begin() + CUSTOM_HEADER_BYTES, block.end());
  // The size, count and polarity of the list must come along with the records, because the new
  // header has zeros there.
  std::copy(block.begin() + 44, block.begin() + CUSTOM_HEADER_BYTES, named.begin() + 44);
  if (!set_custom_primitives(shape, named)) make_bare_custom_shape(shape, name, size);
}

bool scale_custom_primitives(APERTURE_SHAPE& shape, double factor) {
  // Factor 1 changes nothing and factor 0 is ignored; both count as success.
  if (factor == 0 || factor == 1.0) return true;
  PRIM_LIST_BUILDER b(shape.data);
  for (PRIMITIVE p : primitives_of(shape.data)) {
    scale_primitive(p, factor);
    b.append(p);
  }
  return set_custom_from_builder(b, shape);
}

// The caller sets up the point transform first; the records are rebuilt through it under the same
// header.
bool rotate_custom_primitives(APERTURE_SHAPE& shape) {
  PRIM_LIST_BUILDER b(shape.data);
  for (const PRIMITIVE& p : primitives_of(shape.data)) b.append_transformed(p);
  return set_custom_from_builder(b, shape);
}

// Describes a shape as records about the origin. An empty result means that the shape has no such
// form, and convert_to_custom_aperture then uses a placeholder.
std::vector<uint8_t> aperture_primitive_list(const APERTURE_SHAPE& s) {
  const int32_t size = s.first_size, second = s.second_size;
  const uint8_t S = PRIM_LINE_SQUARE, R = PRIM_LINE_ROUND;
  auto with_hole = [&](std::vector<PRIMITIVE> prims) {
    // The hole goes last, because a scratch record removes what was painted before it.
    if ((s.flags() & SF_HOLE) && second != 0) prims.push_back(circle(0, second));
    return list_of(prims);
  };
  switch (s.type) {
    case SHAPE_ROUND: return with_hole({circle(1, size)});
    case SHAPE_NC_TOOL:
      if (s.tool_type() == TOOL_UNDEFINED) return scale_template(undefined_tool_template(), size);
      return list_of({circle(1, size)});
    // A square is a line as long as it is wide, with cut ends. Subtracting the half from the size
    // keeps odd lengths exact: 5 runs from -2 to 3.
    case SHAPE_SQUARE: return with_hole({line(1, S, size, -size / 2, 0, size - size / 2, 0)});
    case SHAPE_RECT: return list_of({line(1, S, second, -size / 2, 0, size - size / 2, 0)});
    case SHAPE_OBROUND:
    case SHAPE_OBROUND2: {
      const STROKE st = obround_stroke(size, second);
      return list_of({line(1, R, st.width, st.x1, st.y1, st.x2, st.y2)});
    }
    case SHAPE_THERMAL: {
      // The thermal block keeps its list header at byte 16 and its records from byte 28.
      constexpr size_t list_at = 16, records_at = 28;
      if (s.data.size() < THERMAL_BLOCK_BYTES) return {};
      const uint32_t used = le::get_u32(s.data.data() + list_at);
      // Checked before the copy, which would otherwise read past the end of the thermal block.
      if (used > s.data.size() - records_at) return {};
      std::vector<uint8_t> block = make_header("<Thermal>", 2);
      std::copy(s.data.begin() + list_at, s.data.begin() + list_at + 12, block.begin() + 44);
      block.insert(block.end(), s.data.begin() + records_at, s.data.begin() + records_at + used);
      return custom_block_valid(block) ? block : std::vector<uint8_t>();
    }
    case SHAPE_TARGET: return target_template(second, size);
    case SHAPE_DIAMOND: return with_hole({polygon(1, diamond_points(size))});
    case SHAPE_CROSS: {
      // The second size is a D code here, and the first size of that aperture gives the width of
      // the bars. A missing aperture, or one wider than half the cross, counts as width 0.
      const APERTURE* bar_ap = aperture_by_dcode(second);
      int32_t bar = bar_ap ? bar_ap->shape.first_size : 0;
      if (bar > size / 2 || bar < 0) bar = 0;
      // The bar is divided into two parts that add up to its width, so an odd width is kept: 5
      // gives 2 below and 3 above the axis.
      const int32_t h = (size + 1) / 2 - bar / 2, b2 = bar / 2, b1 = bar - b2;
      return list_of(
          {polygon(1, {{-h, -b2}, {h, -b2}, {h, b1}, {-h, b1}}), polygon(1, {{-b2, -h}, {b1, -h}, {b1, h}, {-b2, h}})});
    }
    // A custom shape already holds such a list, and the block is returned with its own name and
    // header.
    case SHAPE_CUSTOM: return s.data;
    case SHAPE_OCTAGON: return with_hole({polygon(1, octagon_points(size))});
    case SHAPE_ROUNDED_RECT: {
      // The radius is kept in first_word. A shape of 100 by 60 with radius 10 gets an eight-sided
      // body out to 50 and 30, and four circles of diameter 20 at (40, 20) and its mirror images,
      // which round the corners off.
      const int32_t r = static_cast<int32_t>(s.first_word);
      const int32_t hx = (size + 1) >> 1, hy = (second + 1) >> 1;
      // A radius larger than half a side leaves no room for the corner circles.
      if (hx - r < 0 || hy - r < 0) return {};
      const int32_t ax = hx - r, ay = hy - r;
      return list_of(
          {polygon(1, {{hx, -ay}, {ax, -hy}, {-ax, -hy}, {-hx, -ay}, {-hx, ay}, {-ax, hy}, {ax, hy}, {hx, ay}}),
           circle(1, 2 * r, ax, ay), circle(1, 2 * r, -ax, ay), circle(1, 2 * r, -ax, -ay), circle(1, 2 * r, ax, -ay)});
    }
    default: return {};
  }
}

// A shape that is already custom is left alone. For the others the type is mapped to a name in
// angle brackets, and the standard drawing is installed under it.
bool convert_to_custom_aperture(APERTURE_SHAPE& shape) {
  if (shape.type == SHAPE_CUSTOM) return true;
  const char* name = nullptr;
  switch (shape.type) {
    case SHAPE_ROUND:
    case SHAPE_NC_TOOL: name = "<Round>"; break;
    case SHAPE_SQUARE:
    case SHAPE_RECT: name = "<Rectangle>"; break;
    case SHAPE_OBROUND:
    case SHAPE_OBROUND2: name = "<Obround>"; break;
    case SHAPE_THERMAL: name = "<Thermal>"; break;
    case SHAPE_TARGET: name = "<Target>"; break;
    case SHAPE_DIAMOND: name = "<Diamond>"; break;
    case SHAPE_CROSS: name = "<Cross>"; break;
    case SHAPE_OCTAGON: name = "<Octagon>"; break;
    case SHAPE_ROUNDED_RECT: name = "<RdRect>"; break;
    default: break;
  }
  std::vector<uint8_t> list = name ? aperture_primitive_list(shape) : std::vector<uint8_t>();
  if (list.empty()) {
    // Saved first, because the next call resets the shape and the placeholder still needs its
    // size.
    const int32_t size = shape.first_size;
    shape.free_data(SHAPE_UNDEFINED);
    make_placeholder_custom(shape, nullptr, size);
    return shape.type == SHAPE_CUSTOM;
  }
  std::vector<uint8_t> block = make_header(name, 2);
  block.insert(block.end(), list.begin() + CUSTOM_HEADER_BYTES, list.end());
  // The list's size, count and polarity move with its records; the name and kind come from the new
  // header.
  std::copy(list.begin() + 44, list.begin() + CUSTOM_HEADER_BYTES, block.begin() + 44);
  return set_custom_primitives(shape, block);
}

// ---- Swelling ------------------------------------------------------------------------------------

namespace {

int32_t clamp_i32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Appends the groups an offset gave: one outline without arcs as a point polygon when the record
// was one, everything else as nested contours (a point polygon cannot hold arcs or holes).
void append_offset_groups(lPOLYGROUP* groups, uint8_t polarity, bool as_points, PRIM_LIST_BUILDER& b) {
  while (groups) {
    lPOLYGROUP* g = groups;
    groups = g->next;
    // The group is cut out of the list, so that deleting it or handing it to a record affects this
    // group alone.
    g->next = nullptr;
    const lPOLY* o = g->polygons;
    // A swell by a negative amount can use an outline up; what remains without area is dropped.
    if (!o || o->is_degenerate()) {
      delete g;
      continue;
    }
    PRIMITIVE q;
    q.polarity = polarity;
    if (as_points && !o->next && !(o->flags & POLY_HAS_ARCS) && o->count <= MAX_POLYGON_POINTS) {
      q.type = PRIM_POLYGON;
      // The loop counts vertices with n, while next_vertex_point moves i through the stored words.
      for (int32_t i = 0, n = 0; n < o->count; ++n) q.points.push_back(o->next_vertex_point(i));
      delete g;
    } else {
      q.type = PRIM_CONTOURS;
      // The record now owns the group and frees it when it goes out of scope, after append has
      // copied it into the buffer.
      q.contours = g;
    }
    b.append(q);
  }
}

}  // namespace

// Appends the changed record, or nothing when too little of it is left; a polygon can also give
// several records. With dx 10 a painted circle of 100 becomes 110 and a scratch one 90, so holes
// shrink as the paint grows. With holes_follow the scratch circle becomes 110 as well.
void swell_primitive(const PRIMITIVE& source, const SWELL_AMOUNTS& a, PRIM_LIST_BUILDER& b) {
  PRIMITIVE p = source;
  const bool negate = !p.polarity && !a.holes_follow;
  // Negated in 64 bits, since the lowest 32-bit number has no positive counterpart.
  const int64_t dx = negate ? -static_cast<int64_t>(a.dx) : a.dx;
  const int64_t dy = negate ? -static_cast<int64_t>(a.dy) : a.dy;
  switch (p.type) {
    case PRIM_CIRCLE:
    case PRIM_LINE_SQUARE:
    case PRIM_LINE_ROUND:
    case PRIM_ARC_SQUARE:
    case PRIM_ARC_ROUND:
      // A width that would fall below zero removes the record; exactly zero is kept.
      if (p.width + dx < 0) return;
      p.width = clamp_i32(p.width + dx);
      break;
    case PRIM_RECT:
      if (p.height + dy < 0 || p.width + dx < 0) return;
      p.height = clamp_i32(p.height + dy);
      p.width = clamp_i32(p.width + dx);
      break;
    case PRIM_RING: {
      if (p.width + dx < 0) return;
      p.width = clamp_i32(p.width + dx);
      // The hole of a ring moves against its outer edge: 100 over 60 with dx 10 becomes 110 over
      // 50. With holes_follow both grow, to 110 over 70.
      const int64_t inner = a.holes_follow ? p.height + dx : p.height - dx;
      p.height = clamp_i32(std::max<int64_t>(inner, 0));
      if (p.height != 0 && p.height >= p.width) return;  // no annulus left
      break;
    }
    case PRIM_POLYGON:
    case PRIM_POLYGON2:
    case PRIM_CONTOURS: {
      lPOLYGROUP* g = polygon_group_of_primitive(p);
      if (!g) return;
      // The offset moves every edge by half the amount, as widths grow by the whole amount.
      lPOLYGROUP* grown = offset_polygroup(clamp_i32(dx), *g, a.keep_tool, nullptr, false);
      // The offset result is a list of its own, so the source group can be freed before that list
      // is used.
      free_polygroup_list(g);
      append_offset_groups(grown, p.polarity, p.type != PRIM_CONTOURS, b);
      return;
    }
    default: return;  // fillers are dropped
  }
  b.append(p);
}

// Works on a copy and assigns it at the end, so a size out of range, a missing tool or an invalid
// result leaves the shape unchanged. Targets, blanked and polygon apertures are not swollen and
// count as success.
bool swell_aperture(APERTURE_SHAPE& shape, bool holes_follow, int32_t dx, int32_t dy, bool keep_tool) {
  if (dx == 0 && dy == 0) return true;
  if (shape.type == SHAPE_TARGET || shape.type == SHAPE_BLANKED || shape.type == SHAPE_POLYGON) return true;
  APERTURE_SHAPE copy(shape);
  // A diamond's size is its diagonal. Moving the sides apart by dx lengthens the diagonal by dx
  // times the square root of two, so 100 becomes 141.
  const int64_t grow = shape.type == SHAPE_DIAMOND ? static_cast<int64_t>(std::rint(dx * 1.4142135623730951)) : dx;
  copy.first_size = clamp_i32(static_cast<int64_t>(copy.first_size) + grow);
  // Holes shrink as the shape grows, unless they follow it.
  auto like_hole = [&](int64_t v) { return clamp_i32(std::max<int64_t>(holes_follow ? v + dx : v - dx, 0)); };
  // For these types the second size is the hole diameter. Zero means no hole, and it must stay
  // zero so that a swell cannot open one.
  if ((copy.flags() & SF_HOLE) && copy.second_size != 0) copy.second_size = like_hole(copy.second_size);
  switch (copy.type) {
    case SHAPE_RECT:
    case SHAPE_OBROUND:
    case SHAPE_OBROUND2: copy.second_size = clamp_i32(static_cast<int64_t>(copy.second_size) + dy); break;
    case SHAPE_THERMAL:
      copy.second_size = like_hole(copy.second_size);
      copy.set_thermal_fields(static_cast<uint32_t>(like_hole(copy.thermal_inner())), copy.thermal_cut_count(),
                              copy.thermal_angle());
      // The block holds the drawn records of the thermal, so it has to be built again from the
      // changed parameters.
      if (!build_thermal_shape(copy)) return false;
      break;
    case SHAPE_CUSTOM: {
      PRIM_LIST_BUILDER b(shape.data);
      const SWELL_AMOUNTS amounts{dx, dy, holes_follow, keep_tool};
      for (const PRIMITIVE& p : primitives_of(shape.data)) swell_primitive(p, amounts, b);
      if (!set_custom_from_builder(b, copy)) return false;
      break;
    }
    case SHAPE_NC_TOOL: {
      NC_TOOL tool = NC_TOOL::from_shape(shape);
      // A negative tool size stands for none of its own, and the shape's first size is used in its
      // place.
      const int64_t size = static_cast<int64_t>(tool.size < 0 ? shape.first_size : tool.size) + dx;
      if (size < 1 || size > DIMENSION_LIMIT) return false;
      const uint32_t old_type = tool.type;
      tool.size = static_cast<int32_t>(size);
      if (!tool.find_tool_for_size()) return false;
      copy = APERTURE_SHAPE(SHAPE_NC_TOOL, tool.size);
      copy.second_size = tool.tool;
      // A tool that was free takes the old tool's type along with the new size.
      if (nc_tool_table.type[tool.tool] == TOOL_UNDEFINED && old_type < TOOL_UNDEFINED)
        copy.set_explicit_tool_type(static_cast<int>(old_type));
      break;
    }
    case SHAPE_ROUNDED_RECT: {
      // The edges move out by half of dx, and the corner radius follows them: dx 10 adds 5.
      // Shrinking stops at radius 0.
      const int64_t r = static_cast<int64_t>(copy.first_word) + dx / 2;
      copy.first_word = static_cast<uint32_t>(std::clamp<int64_t>(r, 0, DIMENSION_LIMIT));
      copy.second_size = clamp_i32(static_cast<int64_t>(copy.second_size) + dy);
      break;
    }
    default: break;
  }
  if (!copy.is_valid(false)) return false;
  return shape.assign(copy, false, 0);
}

// ---- Recognition of standard shapes ---------------------------------------------------------------

namespace {

// Two measures that should be equal: their ratio within 0.98..1.02, or within 0.02 of a zero.
bool same_measure(double a, double b) {
  // A ratio with zero says nothing, so the difference is tested there. Otherwise 100 and 99 match
  // at about 1.01, while 100 and 97 do not at about 1.03.
  if (a == 0 || b == 0) return std::fabs(a - b) <= 0.02;
  const double r = a / b;
  return r >= 0.98 && r <= 1.02;
}

// The points of a point polygon, or of a nested-contour record of one outline without arcs.
bool outline_points(const PRIMITIVE& p, std::vector<lPOINT>& out) {
  if (is_polygon(p.type)) {
    out = p.points;
    return true;
  }
  if (p.type != PRIM_CONTOURS || !p.contours || p.contours->next || !p.contours->polygons) return false;
  const lPOLY& o = *p.contours->polygons;
  // A further outline would be a hole, and an arc cannot be given by points alone, so neither can
  // be taken as a simple polygon.
  if (o.next || (o.flags & POLY_HAS_ARCS)) return false;
  out.clear();
  for (int32_t i = 0, n = 0; n < o.count; ++n) out.push_back(o.next_vertex_point(i));
  return true;
}

// Four or eight points as a rectangle, diamond or octagon centred at the origin.
bool recognize_outline(const std::vector<lPOINT>& pts, APERTURE_SHAPE& out) {
  const double half_mil = units_per_mil / 2;
  lRECT box = lRECT::empty();
  for (const lPOINT& q : pts) box.extend(q.x, q.y);
  const int64_t w = static_cast<int64_t>(box.xmax) - box.xmin, h = static_cast<int64_t>(box.ymax) - box.ymin;
  if (w <= 0 || h <= 0 || w > DIMENSION_LIMIT || h > DIMENSION_LIMIT) return false;
  auto near = [](int64_t a, double b, double tol) { return std::fabs(static_cast<double>(a) - b) <= tol; };
  if (pts.size() == 4) {
    // Opposite corners must mirror each other through the origin, which makes the outline a
    // centred parallelogram before the two shapes are tested.
    for (int k = 0; k < 2; ++k)
      if (!near(static_cast<int64_t>(pts[k].x) + pts[k + 2].x, 0, half_mil) ||
          !near(static_cast<int64_t>(pts[k].y) + pts[k + 2].y, 0, half_mil))
        return false;
    bool rectangle = true, diamond = true;
    for (size_t k = 0; k < 4; ++k) {
      const lPOINT &p = pts[k], &q = pts[(k + 1) % 4];
      // Each corner must lie at half the width and half the height, and neighbours must share
      // exactly one coordinate, so the outline runs along the sides and not across the diagonal.
      rectangle = rectangle && near(std::llabs(p.x), w / 2.0, half_mil) && near(std::llabs(p.y), h / 2.0, half_mil) &&
                  (near(p.x, q.x, half_mil) != near(p.y, q.y, half_mil));
      const bool on_x = near(p.y, 0, half_mil), on_y = near(p.x, 0, half_mil);
      const bool next_on_x = near(q.y, 0, half_mil);
      // The corners must lie on the axes by turns, as in (50, 0), (0, 50), (-50, 0), (0, -50).
      diamond = diamond && on_x != on_y && on_x != next_on_x;
    }
    if (rectangle) {
      out = APERTURE_SHAPE(SHAPE_RECT, static_cast<int32_t>(w));
      out.second_size = static_cast<int32_t>(h);
      out.make_square_or_rect();
      return true;
    }
    if (diamond && same_measure(static_cast<double>(w), static_cast<double>(h))) {
      out = APERTURE_SHAPE(SHAPE_DIAMOND, static_cast<int32_t>(w));
      out.second_size = 0;
      return true;
    }
    return false;
  }
  if (pts.size() != 8 || !same_measure(static_cast<double>(w), static_cast<double>(h))) return false;
  const int32_t size = static_cast<int32_t>(w);
  // The tolerance is two percent of the size, but at least one and a half mil, so that small
  // octagons are not refused for rounding.
  const double tol = std::max(0.02 * size, 1.5 * units_per_mil);
  std::vector<lPOINT> model = octagon_points(size);
  // A model corner is used once, so eight points crowded at a few corners do not pass. The order
  // and direction of the points do not matter.
  std::vector<bool> used(model.size(), false);
  for (const lPOINT& q : pts) {
    size_t best = model.size();
    double best_d = tol;
    for (size_t k = 0; k < model.size(); ++k) {
      const double d = std::hypot(static_cast<double>(q.x) - model[k].x, static_cast<double>(q.y) - model[k].y);
      if (!used[k] && d <= best_d) best = k, best_d = d;
    }
    if (best == model.size()) return false;
    used[best] = true;
  }
  out = APERTURE_SHAPE(SHAPE_OCTAGON, size);
  out.second_size = 0;
  return true;
}

// A line with its ends about the origin (end-point sums below the limit).
bool centred_line(const PRIMITIVE& p, int64_t limit) {
  // With a limit of 2 the sums may be 1 off, as happens with odd lengths.
  return std::llabs(static_cast<int64_t>(p.x1) + p.x2) < limit && std::llabs(static_cast<int64_t>(p.y1) + p.y2) < limit;
}

bool centred_circle(const PRIMITIVE& p) { return p.type == PRIM_CIRCLE && p.x1 == 0 && p.y1 == 0; }

// The outer shape one paint record draws.
bool recognize_outer(const PRIMITIVE& p, APERTURE_SHAPE& out) {
  switch (p.type) {
    case PRIM_CIRCLE:
      if (!centred_circle(p) || p.width <= 0) return false;
      out = APERTURE_SHAPE(SHAPE_ROUND, p.width);
      out.second_size = 0;
      return true;
    case PRIM_RECT:
      if (p.x1 != 0 || p.y1 != 0 || p.width <= 0 || p.height <= 0) return false;
      out = APERTURE_SHAPE(SHAPE_RECT, p.width);
      out.second_size = p.height;
      out.make_square_or_rect();
      return true;
    case PRIM_LINE_SQUARE: {
      if (!centred_line(p, 2) || p.width <= 0) return false;
      const int64_t dx = std::llabs(static_cast<int64_t>(p.x2) - p.x1),
                    dy = std::llabs(static_cast<int64_t>(p.y2) - p.y1);
      // True when the line runs along one axis. A horizontal line of length 80 and width 30 gives
      // 80 by 30, a vertical one 30 by 80. A line of length 0 fails here and in the test below.
      if ((dx == 0) != (dy == 0)) {
        // Cut ends stop at the end points: the rectangle is the line's length by its width.
        out = APERTURE_SHAPE(SHAPE_RECT, clamp_i32(dx == 0 ? p.width : dx));
        out.second_size = clamp_i32(dy == 0 ? p.width : dy);
        out.make_square_or_rect();
        return true;
      }
      // A diagonal line with cut ends that is as long as it is wide is a square turned by 45
      // degrees, so a diamond. Its size is the diagonal: width 71 gives 100.
      const double length = std::hypot(static_cast<double>(dx), static_cast<double>(dy));
      if (dx == 0 || !same_measure(static_cast<double>(dx), static_cast<double>(dy)) || !same_measure(length, p.width))
        return false;
      out = APERTURE_SHAPE(SHAPE_DIAMOND, round_i32(std::rint(p.width * 1.4142135623730951)));
      out.second_size = 0;
      return true;
    }
    case PRIM_LINE_ROUND: {
      if (!centred_line(p, 2) || p.width <= 0) return false;
      const int64_t dx = std::llabs(static_cast<int64_t>(p.x2) - p.x1),
                    dy = std::llabs(static_cast<int64_t>(p.y2) - p.y1);
      // A slanted round line has no standard shape. Length 0 is accepted here, and both sizes then
      // equal the width.
      if (dx != 0 && dy != 0) return false;
      // The round ends add half the width on each side: length 60 and width 40 give 100 by 40.
      out = APERTURE_SHAPE(SHAPE_OBROUND, clamp_i32(dx + p.width));
      out.second_size = clamp_i32(dy + p.width);
      out.make_round_or_obround();
      return true;
    }
    default: {
      std::vector<lPOINT> pts;
      return outline_points(p, pts) && recognize_outline(pts, out);
    }
  }
}

// A centred axis-parallel cut line and two circles on the middles of its short sides.
bool recognize_three_piece_obround(const std::vector<PRIMITIVE>& prims, APERTURE_SHAPE& out) {
  const PRIMITIVE* line = nullptr;
  std::vector<const PRIMITIVE*> circles;
  for (const PRIMITIVE& p : prims) {
    if (!p.polarity) return false;
    if (p.type == PRIM_LINE_SQUARE && !line) line = &p;
    else if (p.type == PRIM_CIRCLE) circles.push_back(&p);
    else return false;
  }
  // The limit of 101 lets the sums of the end points be up to 100 units off, looser than for a
  // single line.
  if (!line || circles.size() != 2 || !centred_line(*line, 101)) return false;
  const int64_t dx = std::llabs(static_cast<int64_t>(line->x2) - line->x1),
                dy = std::llabs(static_cast<int64_t>(line->y2) - line->y1);
  if (dx != 0 && dy != 0) return false;
  // One of the two differences is zero here, so the sum is the length.
  const int64_t length = dx + dy, width = line->width;
  if (width <= 0) return false;
  // The short sides are the cut ends when the line is longer than wide, else its long edges.
  const bool along = length >= width;
  // With length 60 and width 40 the circles have diameter 40 and sit 30 from the centre along the
  // line. With length 40 and width 60 the same circles sit across the line.
  const int64_t diameter = along ? width : length, reach = along ? length / 2 : width / 2;
  const bool horizontal = (dy == 0) == along;
  for (const PRIMITIVE* c : circles) {
    // The circle must fit the short side within two percent; a smaller or larger one would not
    // give a smooth round end.
    if (!same_measure(c->width, static_cast<double>(diameter))) return false;
    const double along_axis = horizontal ? c->x1 : c->y1, across = horizontal ? c->y1 : c->x1;
    if (std::fabs(across) > 100 || !same_measure(std::fabs(along_axis), static_cast<double>(reach))) return false;
  }
  // One circle on each end.
  if (std::llabs(static_cast<int64_t>(circles[0]->x1) + circles[1]->x1) > 100 ||
      std::llabs(static_cast<int64_t>(circles[0]->y1) + circles[1]->y1) > 100)
    return false;
  // The circles add half a diameter at both ends, so the long side is the sum of length and width:
  // 60 and 40 give 100 by 40.
  const int64_t big = along ? length + width : width + length, small = diameter;
  out = APERTURE_SHAPE(SHAPE_OBROUND, clamp_i32(horizontal ? big : small));
  out.second_size = clamp_i32(horizontal ? small : big);
  out.make_round_or_obround();
  return true;
}

// Distance from the origin to a segment.
double origin_distance(const PRIMITIVE& l) {
  const double x1 = l.x1, y1 = l.y1, x2 = l.x2, y2 = l.y2;
  const double vx = x2 - x1, vy = y2 - y1, len2 = vx * vx + vy * vy;
  // The point of the line nearest to the origin, as a fraction of its length; the clamp below
  // keeps it on the segment. A line without length uses its first point.
  double t = len2 > 0 ? -(x1 * vx + y1 * vy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(x1 + t * vx, y1 + t * vy);
}

// A paint circle, a smaller scratch circle, both centred, and one to four cut lines.
bool recognize_thermal(const std::vector<PRIMITIVE>& prims, APERTURE_SHAPE& out) {
  // Reads the first three records without a test, so the list must have at least three;
  // recognize_standard_aperture sends shorter ones elsewhere.
  const PRIMITIVE &outer = prims[0], &inner = prims[1];
  if (!centred_circle(outer) || !outer.polarity || !centred_circle(inner) || inner.polarity) return false;
  if (inner.width <= 0 || inner.width >= outer.width) return false;
  const size_t lines = prims.size() - 2;
  // One line across cuts the ring in two places and two lines in four, while three or four lines
  // from the centre give one cut each.
  const int cuts = lines == 1 ? 2 : lines == 2 ? 4 : lines == 3 ? 3 : 4;
  // Two lines cut right across the centre; three or four run out from it.
  const bool radial = lines >= 3;
  std::vector<double> directions;
  // The first line sets the cut width, and the others may differ from it by at most one mil.
  const int32_t width = prims[2].width;
  for (size_t k = 2; k < prims.size(); ++k) {
    const PRIMITIVE& l = prims[k];
    if (!is_line(l.type) || l.polarity) return false;
    if (std::fabs(static_cast<double>(l.width) - width) > units_per_mil) return false;
    // The cut covers the centre.
    if (origin_distance(l) > std::max(l.width / 2.0, units_per_mil)) return false;
    // A cut runs out to the outer ring: both ends of a line across, the far end of one running out.
    const double d1 = std::hypot(static_cast<double>(l.x1), static_cast<double>(l.y1));
    const double d2 = std::hypot(static_cast<double>(l.x2), static_cast<double>(l.y2));
    if ((radial ? std::max(d1, d2) : std::min(d1, d2)) < outer.width / 2.0 - units_per_mil) return false;
    // The direction of the end farther from the centre.
    const bool second_far = std::hypot(static_cast<double>(l.x2), static_cast<double>(l.y2)) >=
                            std::hypot(static_cast<double>(l.x1), static_cast<double>(l.y1));
    const double fx = second_far ? l.x2 : l.x1, fy = second_far ? l.y2 : l.y1;
    const double nx = second_far ? l.x1 : l.x2, ny = second_far ? l.y1 : l.y2;
    // A line from the centre has the direction of its far end. A line across counts by its own
    // slope, for which opposite directions are the same, hence the period of 180 degrees.
    double a = std::atan2(radial ? fy : fy - ny, radial ? fx : fx - nx) * 180.0 / M_PI;
    const double period = radial ? 360.0 : 180.0;
    a = std::fmod(a, period);
    if (a < 0) a += period;
    // An angle just below the full period is really zero: 359.997 becomes -0.003 and sorts first,
    // where the spacing test expects it.
    if (a >= period - 0.005) a -= period;
    directions.push_back(a);
  }
  std::sort(directions.begin(), directions.end());
  const double spread = cuts == 3 ? 120.0 : 90.0;
  // Neighbouring cuts must stand 90 degrees apart, or 120 for three, within one degree. A single
  // line has no neighbour and passes.
  for (size_t k = 1; k < directions.size(); ++k)
    if (std::fabs(directions[k] - directions[k - 1] - spread) > 1.0) return false;
  THERMAL_PARAMS t;
  t.outer = outer.width;
  t.inner = inner.width;
  t.cut_width = width;
  t.cut_count = cuts;
  // Rounded to a hundredth of a degree, which removes the noise of whole-unit coordinates.
  t.angle = std::rint(directions[0] * 100.0) / 100.0;
  APERTURE_SHAPE thermal;
  if (!set_thermal_aperture(t, thermal) || !build_thermal_shape(thermal)) return false;
  out = thermal;
  return true;
}

}  // namespace

// Replaces a custom drawing with the standard shape that it matches, and returns false with the
// shape unchanged otherwise. Three steps are tried according to the number and polarity of the
// records: an outer shape with an optional hole, an obround in three pieces, and a thermal.
bool recognize_standard_aperture(APERTURE_SHAPE& shape) {
  if (shape.type != SHAPE_CUSTOM) return false;
  const std::vector<PRIMITIVE> prims = primitives_of(shape.data);
  // Six records are the most that a match can have: two circles and four cuts. A count that
  // differs from the stored one means that a record could not be decoded, and the first record
  // must be paint.
  if (prims.empty() || prims.size() > 6 || prims.size() != list_record_count(shape.data) || !prims[0].polarity)
    return false;
  APERTURE_SHAPE found;
  bool ok = false;
  if (prims.size() <= 2) {
    ok = recognize_outer(prims[0], found);
    if (ok && prims.size() == 2) {
      const PRIMITIVE& hole = prims[1];
      const bool holed_type = found.type == SHAPE_ROUND || found.type == SHAPE_SQUARE || found.type == SHAPE_DIAMOND ||
                              found.type == SHAPE_OCTAGON;
      // The hole has to be a centred scratch circle smaller than the shape, and the type must be
      // one whose second size can hold a hole.
      ok = holed_type && centred_circle(hole) && !hole.polarity && hole.width > 0 && hole.width < found.first_size;
      if (ok) found.second_size = hole.width;
    }
  } else if (std::all_of(prims.begin(), prims.end(), [](const PRIMITIVE& p) { return p.polarity != 0; })) {
    ok = prims.size() == 3 && recognize_three_piece_obround(prims, found);
  } else {
    ok = recognize_thermal(prims, found);
  }
  if (!ok || !found.is_valid(false)) return false;
  return shape.assign(found, false, 0);
}

// ---- Apertures from drawn polygons ------------------------------------------------------------------

namespace {

// The outline a candidate standard shape flashes at the flash position; null when it has no area.
lPOLYGROUP* candidate_outline(const APERTURE_SHAPE& s) {
  const int32_t w = s.first_size, hole = (s.flags() & SF_HOLE) ? s.second_size : 0;
  const bool standard_type = s.type == SHAPE_ROUND || s.type == SHAPE_SQUARE || s.type == SHAPE_RECT ||
                             s.type == SHAPE_OBROUND || s.type == SHAPE_OBROUND2 || s.type == SHAPE_DIAMOND ||
                             s.type == SHAPE_OCTAGON;
  // A hole as large as the shape leaves nothing to compare.
  if (!standard_type || hole >= w) return nullptr;
  POLYGROUP_LIST drawn;
  if (!flash_outline_into(drawn, s)) return nullptr;
  // Squares and rectangles are drawn about the origin, the other shapes at the flash position.
  if (s.type == SHAPE_SQUARE || s.type == SHAPE_RECT) drawn.translate(current_flash_position);
  // The outline is taken out of the list, which frees the rest; it now belongs to the caller.
  return drawn.pop_front();
}

// The candidate with its outer sizes changed by d and its hole by -d (not below 0).
APERTURE_SHAPE resized(const APERTURE_SHAPE& s, int64_t d) {
  // An amount of 5 changes a size by 5, so an edge moves by half of that. A hole changes the other
  // way, and one of size 0 stays away.
  APERTURE_SHAPE r(s);
  r.first_size = clamp_i32(s.first_size + d);
  if (r.flags() & SF_TWO_SIZES) r.second_size = clamp_i32(s.second_size + d);
  else if ((r.flags() & SF_HOLE) && s.second_size != 0)
    r.second_size = clamp_i32(std::max<int64_t>(s.second_size - d, 0));
  return r;
}

// Group a lies inside group b (or has its shape).
bool group_inside(const lPOLYGROUP& a, const lPOLYGROUP& b) {
  pkPOLY outer(b), inner(a);
  return contains(outer, inner) != 0;
}

// The drawn group matches the candidate within the tolerance: it lies inside the candidate grown by
// the tolerance, and the candidate shrunk by it (while something is left) lies inside the drawing.
bool candidate_matches(const APERTURE_SHAPE& s, const lPOLYGROUP& drawn, int32_t tol) {
  // For size 100 and tolerance 5 the drawing must fit inside the candidate at 105, and the
  // candidate at 95 must fit inside the drawing.
  const APERTURE_SHAPE big = resized(s, tol);
  std::unique_ptr<lPOLYGROUP> big_outline(candidate_outline(big));
  if (!big_outline || !group_inside(drawn, *big_outline)) return false;
  const APERTURE_SHAPE small = resized(s, -static_cast<int64_t>(tol));
  const int32_t small_w = small.first_size, small_h = (small.flags() & SF_TWO_SIZES) ? small.second_size : small_w;
  const int32_t small_hole = (s.flags() & SF_HOLE) && s.second_size != 0 ? small.second_size : 0;
  // When shrinking leaves almost nothing, or the hole swallows the rest, the inner test has no
  // meaning and the outer one decides alone.
  if (std::min(small_w, small_h) <= tol || std::min(small_w, small_h) <= small_hole) return true;
  std::unique_ptr<lPOLYGROUP> small_outline(candidate_outline(small));
  return small_outline && group_inside(*small_outline, drawn);
}

APERTURE_SHAPE standard(uint8_t type, int32_t first, int32_t second) {
  APERTURE_SHAPE s(type, first);
  s.second_size = second;
  return s;
}

// Finds the standard shape for a drawn group about the flash position. The box gives the sizes to
// try, and the candidates are then compared with the real outline.
bool standard_from_polygon(APERTURE_SHAPE& out, const POLYGROUP_LIST& given, int32_t tol, int32_t grow) {
  if (!given.first || !given.first->polygons) return false;
  lRECT box = given.first->polygons->box;
  const lPOINT at = current_flash_position;
  const int64_t cx = (static_cast<int64_t>(box.xmin) + box.xmax) / 2,
                cy = (static_cast<int64_t>(box.ymin) + box.ymax) / 2;
  // The drawing must be centred on the flash position, since a standard shape has no offset.
  if (std::llabs(cx - at.x) > tol || std::llabs(cy - at.y) > tol) return false;
  POLYGROUP_LIST list(given);
  // Cleaning can join or drop groups, so the count is checked and the box measured again
  // afterwards.
  list.clean();
  if (!list.first || list.first->next || !list.first->polygons) return false;
  const lPOLYGROUP& drawn = *list.first;
  const lPOLY& outer = *drawn.polygons;
  box = outer.box;
  const int64_t w = static_cast<int64_t>(box.xmax) - box.xmin, h = static_cast<int64_t>(box.ymax) - box.ymin;
  if (w <= 0 || h <= 0 || w > DIMENSION_LIMIT || h > DIMENSION_LIMIT) return false;
  const bool square = std::llabs(w - h) <= tol;
  // The mean of both extents, rounded up: 100 and 103 give 102.
  const int32_t side = clamp_i32((w + h + 1) / 2);
  const int holes = list_length(outer.next);
  std::vector<APERTURE_SHAPE> candidates;
  // A plain rectangle is fully described by its box, so it needs no comparison with candidates.
  if (holes == 0 && outer.is_axis_rectangle()) {
    out = standard(SHAPE_RECT, clamp_i32(w + grow), clamp_i32(h + grow));
    out.make_square_or_rect();
    return true;
  }
  if (square && holes == 1) {
    const lRECT hb = outer.next->box;
    const int64_t hw = static_cast<int64_t>(hb.xmax) - hb.xmin, hh = static_cast<int64_t>(hb.ymax) - hb.ymin;
    if (std::llabs(hw - hh) > tol) return false;
    const int32_t hole = clamp_i32((hw + hh + 1) / 2);
    candidates = {standard(SHAPE_ROUND, side, hole), standard(SHAPE_SQUARE, side, hole)};
  } else if (square && holes == 0) {
    // The order matters: with a wide tolerance several candidates may match, and the first one
    // wins. A drawing with several holes, or a long one with a hole, gets no candidate.
    candidates = {standard(SHAPE_ROUND, side, 0), standard(SHAPE_SQUARE, side, 0), standard(SHAPE_OCTAGON, side, 0),
                  standard(SHAPE_DIAMOND, side, 0)};
  } else if (holes == 0) {
    candidates = {standard(SHAPE_RECT, clamp_i32(w), clamp_i32(h)),
                  standard(SHAPE_OBROUND, clamp_i32(w), clamp_i32(h))};
  }
  for (const APERTURE_SHAPE& c : candidates) {
    if (!candidate_matches(c, drawn, tol)) continue;
    out = c;
    // The growth is added after the match, because the comparison is with the shape as drawn.
    out.first_size = clamp_i32(static_cast<int64_t>(c.first_size) + grow);
    if (c.flags() & SF_TWO_SIZES) out.second_size = clamp_i32(static_cast<int64_t>(c.second_size) + grow);
    return true;
  }
  return false;
}

}  // namespace

// Tries a standard shape first and falls back to a custom drawing when allowed. On failure out
// holds the type SHAPE_NO_TYPE, so its old contents are lost in any case.
bool aperture_from_polygon(APERTURE_SHAPE& out, const POLYGROUP_LIST& groups, int32_t tolerance, int32_t grow,
                           bool allow_custom) {
  out = APERTURE_SHAPE();
  out.type = SHAPE_NO_TYPE;
  // A negative tolerance would turn growing and shrinking round in the comparison, so it counts as
  // zero.
  tolerance = std::max(tolerance, 0);
  APERTURE_SHAPE found;
  if (standard_from_polygon(found, groups, tolerance, grow) && found.is_valid(false)) {
    out = found;
    return true;
  }
  if (!allow_custom || !groups.first) return false;
  PRIM_LIST_BUILDER b("<Drawn>", 2);
  // Moves the drawing so that the flash position becomes the origin, to which the records of an
  // aperture refer.
  const lPOINT back{-current_flash_position.x, -current_flash_position.y};
  for (const lPOLYGROUP* g = groups.first; g; g = g->next) {
    if (!g->polygons) continue;
    PRIMITIVE p;
    p.type = PRIM_CONTOURS;
    // The record gets its own copy, so moving it does not disturb the caller's groups.
    p.contours = new lPOLYGROUP(*g);
    // Cut off from the list, so the record holds and frees this one group.
    p.contours->next = nullptr;
    p.contours->translate(back);
    // The first group in the list is painted and the later ones are scratched out of it.
    b.append(p, g == groups.first ? 1 : 0);
  }
  APERTURE_SHAPE custom;
  // Fails when no group had an outline, since the builder then returns an empty block.
  if (!set_custom_from_builder(b, custom)) return false;
  out = custom;
  return true;
}
