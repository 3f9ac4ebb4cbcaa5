/*
 * Copies, compares, measures, prints and builds outlines linked through next, and converts arc
 * records between their stored words and lSEG. The functions that return an lPOLY pointer hand
 * over a new object that the caller must free. An outline is a run of words in which a line vertex
 * takes two and an arc entry takes ARC_ENTRY_WORDS, so walks step by entry kind.
 */
#include "model/poly_ops.h"

#include "geometry/transform.h"
#include "model/element_db.h"
#include "utility/str_printf.h"

lRECT poly_box(const lPOLY* poly) { return poly ? poly->box : lRECT::empty(); }

lPOLY* copy_poly_chain_head(const lPOLY* poly) {
  if (!poly) return nullptr;
  auto* p = new lPOLY(*poly);
  p->serial = poly->serial;
  return p;
}

lPOLY* copy_poly_chain(const lPOLY* chain) {
  // A copy draws a serial of its own; a stored element's copy keeps the original's.
  lPOLY* head = copy_lpoly_chain(chain);
  // Only p is tested, so this relies on the copy having no more outlines than the original.
  for (lPOLY* p = head; p; p = p->next, chain = chain->next) p->serial = chain->serial;
  return head;
}

bool poly_chains_equal(const lPOLY* a, const lPOLY* b) {
  for (; a && b; a = a->next, b = b->next)
    if (!a->equals(*b)) return false;
  // Both are null only when the chains ended together, so an extra outline makes them unequal and
  // two null chains are equal.
  return !a && !b;
}

void translate_poly_chain(lPOLY* chain, int32_t dx, int32_t dy) {
  for (; chain; chain = chain->next) chain->translate({dx, dy});
}

uint32_t poly_chain_bytes(const lPOLY* chain) {
  uint32_t n = 0;
  // Three line vertices use 6 words and count as 44 + 24 = 68 bytes.
  for (; chain; chain = chain->next) n += 44 + 4 * static_cast<uint32_t>(chain->used);
  return n;
}

bool poly_first_vertex(const lPOLY* poly, lPOINT& out) {
  if (!poly || poly->used <= 0) return false;
  out = poly->vertex_point(0);
  return true;
}

std::string poly_text(const lPOLY* poly) {
  if (!poly) return "none";
  std::string s = (poly->flags & POLY_OPEN) ? "open" : "closed";
  for (int32_t i = 0; i < poly->used;) {
    const int32_t* w = poly->points + i;
    // NO_POINT in the first word marks an arc entry, whose end point sits in words 5 and 6.
    if (w[0] == NO_POINT) {
      s += str_printf(" A(%d,%d,%d,%s) %d,%d", w[1], w[2], w[3], (w[4] & 2) ? "ccw" : "cw", w[5], w[6]);
      i += ARC_ENTRY_WORDS;
    } else {
      s += str_printf(" %d,%d", w[0], w[1]);
      i += 2;
    }
  }
  return s;
}

lPOLY* make_poly(const std::vector<lPOINT>& points, bool open) {
  auto* p = new lPOLY();
  std::vector<int32_t> words;
  for (const auto& pt : points) words.push_back(pt.x), words.push_back(pt.y);
  // The word count and the point count differ: three points give 6 and 3.
  p->set_points(words.data(), static_cast<int32_t>(words.size()), static_cast<int32_t>(points.size()));
  if (open) p->flags |= POLY_OPEN;
  p->recompute_bounds();
  return p;
}

lPOLYGROUP* new_polygroup(lPOLY* chain, int32_t net) {
  // The chain is taken: when the group cannot be made, it goes too.
  lPOLYGROUP* g = nullptr;
  try {
    g = new lPOLYGROUP;
  } catch (...) {
    free_lpoly_chain(chain);
    throw;
  }
  g->polygons = chain;
  g->net = net;
  return g;
}

lPOLY* make_box_only_poly(const lRECT& box) {
  auto* p = new lPOLY();
  p->box = box;
  return p;
}

lRECT transformed_box(const lRECT& box) {
  // Normalising would turn an unordered box into a real one, so it is returned untouched.
  if (!box.is_ordered()) return box;
  lPOINT a{box.xmin, box.ymin}, b{box.xmax, box.ymax};
  a.transform();
  b.transform();
  lRECT r{a.x, a.y, b.x, b.y};
  // A mirror can swap the corners: x from 10 to 20 becomes -10 to -20, put back in order as -20 to
  // -10.
  r.normalize();
  return r;
}

int polygroup_relation(const lPOLYGROUP* a, const lPOLYGROUP* b) {
  if (!a || !b || !a->polygons || !b->polygons) return 0;
  return a->polygons->box.disjoint(b->polygons->box) ? 0 : 3;
}

lSEG arc_segment(const ARC_WORDS& a) {
  lSEG s;
  s.x1 = a.x1, s.y1 = a.y1, s.x2 = a.x2, s.y2 = a.y2;
  s.cx = a.cx, s.cy = a.cy, s.r = a.radius;
  s.quadrants = static_cast<uint8_t>(a.quadrants);
  s.flags = SEG_ARC | SEG_NORMALIZED | ((a.quadrants & QUAD_REVERSED) ? SEG_CCW : 0);
  return s;
}

void set_arc_words(ARC_WORDS& a, const lSEG& s) {
  a.x1 = s.x1, a.y1 = s.y1, a.x2 = s.x2, a.y2 = s.y2;
  a.cx = s.cx, a.cy = s.cy, a.radius = s.r;
  // The flags are not written, so the direction of travel survives only through the reversed bit
  // in quadrants.
  a.quadrants = s.quadrants;
}

ARC_WORDS arc_words_from(const lPOINT& s, const lPOINT& e, const lPOINT& c, bool ccw) {
  lSEG seg;
  seg.x1 = s.x, seg.y1 = s.y, seg.x2 = e.x, seg.y2 = e.y;
  seg.cx = c.x, seg.cy = c.y;
  seg.flags = SEG_ARC | (ccw ? SEG_CCW : 0);
  // The ends arrive as absolute points but are stored relative to the centre: a start of (30,20)
  // about (20,20) becomes (10,0).
  seg.to_relative();
  seg.normalize_arc(ccw);
  seg.flags |= SEG_NORMALIZED;
  ARC_WORDS w;
  set_arc_words(w, seg);
  return w;
}
