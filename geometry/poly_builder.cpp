#include "geometry/poly_builder.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "geometry/affine.h"

namespace {
void make_head(int32_t head[ARC_HEAD_WORDS], const lSEG& arc, bool ccw) {
  head[0] = NO_POINT;
  head[1] = arc.cx;
  head[2] = arc.cy;
  head[3] = arc.r;
  head[4] = ccw ? 3 : 1;
}
}  // namespace

void POLY_BUILDER::reset(const lPOINT* p) {
  if (p) start = current = *p;
  else current = lPOINT::none();
}

void POLY_BUILDER::advance_to(int32_t x, int32_t y) {
  add_point(current.x, current.y);
  current = {x, y};
}

void POLY_BUILDER::advance_along(const POINT_PAIR& pair) {
  add_point(current.x, current.y);
  current = current == pair.p1() ? pair.p2() : pair.p1();
}

void POLY_BUILDER::add_entry(const POLY_EDGE_REF& ref) {
  const int32_t* e = ref.polygon->points + ref.index;
  const int n = *e == NO_POINT ? ARC_ENTRY_WORDS : 2;
  if (n == ARC_ENTRY_WORDS) flags |= POLY_HAS_ARCS;
  words.insert(words.end(), e, e + n);
}

void POLY_BUILDER::add_point_after_edge(int32_t x, int32_t y, const POLY_EDGE_REF& ref) {
  const int32_t* e = ref.polygon->points + ref.index;
  if (*e == NO_POINT) {
    flags |= POLY_HAS_ARCS;
    words.insert(words.end(), e, e + ARC_HEAD_WORDS);
  }
  add_point(x, y);
}

void POLY_BUILDER::add_arc_entry(const int32_t head[ARC_HEAD_WORDS], int32_t x, int32_t y) {
  flags |= POLY_HAS_ARCS;
  words.insert(words.end(), head, head + ARC_HEAD_WORDS);
  add_point(x, y);
}

int32_t POLY_BUILDER::add_arc_pieces(const int32_t head[ARC_HEAD_WORDS], const lPOINT* b, const lPOINT* e) {
  flags |= POLY_HAS_ARCS;
  int32_t n = 0;
  for (; b != e; ++b, ++n) {
    words.insert(words.end(), head, head + ARC_HEAD_WORDS);
    add_point(b->x, b->y);
  }
  return n * ARC_ENTRY_WORDS * 4;
}

void POLY_BUILDER::add_arc(const lSEG& arc, int32_t direction, bool keep_end) {
  if (arc.r <= 0) return;
  const lPOINT* end;
  const lPOINT* b = lSEG::arc_extreme_points(arc, &end, true);
  std::vector<lPOINT> pts;
  for (; b != end; ++b) pts.push_back(*b + arc.centre());
  if (pts.empty()) return;
  bool rev = direction > 0;
  if (direction < 0) rev = arc.is_full_circle() ? (arc.quadrants & QUAD_REVERSED) != 0 : pts.front() != current;
  int32_t head[ARC_HEAD_WORDS];
  make_head(head, arc, rev);
  if (rev) std::reverse(pts.begin(), pts.end());
  if (arc.is_full_circle() && has_current() && current != pts.front()) add_arc_entry(head, current.x, current.y);
  const size_t n = keep_end ? pts.size() : pts.size() - 1;
  add_arc_pieces(head, pts.data(), pts.data() + n);
  if (has_current()) current = keep_end ? lPOINT::none() : pts.back();
}

void POLY_BUILDER::add_circle(int32_t cx, int32_t cy, int32_t r, int32_t direction, bool keep_end) {
  lSEG c;
  c.flags = SEG_ARC;
  c.set_circle({cx, cy}, r);
  add_arc(c, direction, keep_end);
}

void POLY_BUILDER::add_arc_split(const lSEG& arc) {
  const lPOINT* end;
  const lPOINT* b = lSEG::arc_extreme_points(arc, &end, true);
  std::vector<lPOINT> pts;
  for (; b != end; ++b) pts.push_back(*b + arc.centre());
  const bool rev = arc.quadrants & QUAD_REVERSED;
  if (rev) std::reverse(pts.begin(), pts.end());
  if (pts.empty()) return;
  int32_t head[ARC_HEAD_WORDS];
  make_head(head, arc, rev);
  add_arc_pieces(head, pts.data(), pts.data() + pts.size() - 1);
}

void POLY_BUILDER::add_segment(const lSEG& seg) {
  if (!seg.is_arc()) {
    add_point(seg.x1, seg.y1);
    add_point(seg.x2, seg.y2);
    return;
  }
  flags |= POLY_HAS_ARCS;
  int32_t head[ARC_HEAD_WORDS];
  make_head(head, seg, seg.is_ccw());
  lSEG c = seg;
  if (!(c.flags & SEG_NORMALIZED) && c.is_ccw()) c.swap_ends();
  const lPOINT* end;
  const lPOINT* b = lSEG::arc_extreme_points(c, &end, true);
  std::vector<lPOINT> pts;
  for (; b != end; ++b) pts.push_back(*b + c.centre());
  if (pts.empty()) return;
  if (c.is_ccw()) std::reverse(pts.begin(), pts.end());
  add_arc_pieces(head, pts.data(), pts.data() + pts.size() - 1);
  add_point(pts.back().x, pts.back().y);
}

void POLY_BUILDER::first_point(lPOINT& out) const {
  if (has_current()) out = start;
  else if (words.empty()) out = lPOINT::none();
  else out = words[0] == NO_POINT ? lPOINT{words[5], words[6]} : lPOINT{words[0], words[1]};
}

void POLY_BUILDER::last_point(lPOINT& out) const {
  if (has_current()) out = current;
  else if (words.size() >= 2) out = {words[words.size() - 2], words.back()};
  else out = lPOINT::none();
}

void POLY_BUILDER::view(lPOLY& poly) { poly.borrow_points(words.data(), static_cast<int32_t>(words.size())); }

bool POLY_BUILDER::rotate_to_vertex(int32_t x, int32_t y) {
  if (words.empty()) return true;
  lPOLY v;
  view(v);
  const int32_t i = v.find_vertex(x, y);
  if (i < 0) return false;
  std::rotate(words.begin(), words.begin() + i, words.end());
  return true;
}

bool POLY_BUILDER::move_into(lPOLY& poly) const {
  if (words.empty()) return false;
  poly.free_points();
  // The outline owns the copy it receives, whatever it held before.
  const uint32_t kept = poly.flags & POLY_OPEN;
  poly.flags = 0;
  poly.set_points(words.data(), static_cast<int32_t>(words.size()), 0);
  poly.flags = kept | flags;
  poly.recompute_bounds();
  return true;
}

bool POLY_BUILDER::finish(lPOLY& poly) const {
  if (!move_into(poly)) return false;
  poly.simplify(4, 3);
  return !poly.is_degenerate();
}

lPOLY* POLY_BUILDER::make_polygon(uint32_t make_flags, uint32_t normaliser_mode) const {
  auto p = std::make_unique<lPOLY>();
  if (!move_into(*p)) return nullptr;
  if (make_flags & 0x20) CheckArcRecords(*p);
  if (make_flags & 0x10) p->simplify(static_cast<uint8_t>(make_flags & 0x0E), normaliser_mode);
  else p->remove_redundant_vertices(0);
  if (p->is_degenerate()) return nullptr;
  return p.release();
}

void POLY_BUILDER::reverse() {
  if (words.empty()) return;
  lPOLY tmp;
  move_into(tmp);
  words.clear();
  flags = 0;
  current = lPOINT::none();
  std::vector<int32_t> entries;
  for (int32_t i = 0;;) {
    entries.push_back(i);
    i = tmp.next_index(i);
    if (i == 0) break;
  }
  for (int k = static_cast<int>(entries.size()) - 2; k >= 0; --k) {
    lSEG s;
    tmp.get_segment(s, entries[k]);
    s.reverse();
    add_segment(s);
  }
}

SEG_LIST::SEG_LIST(const lPOLY& poly, bool join_arcs) : open(poly.flags & POLY_OPEN) {
  if (poly.is_degenerate()) return;
  int32_t i = 0;
  do {
    lSEG s;
    if (join_arcs) poly.next_joined_segment(s, i);
    else poly.next_segment(s, i);
    segs.push_back(s);
  } while (i != 0);
  if (open && !segs.empty()) segs.pop_back();
}

lSEG SEG_LIST::pop_head() {
  const lSEG s = segs.front();
  segs.pop_front();
  return s;
}

lSEG SEG_LIST::pop_tail() {
  const lSEG s = segs.back();
  segs.pop_back();
  return s;
}

void SEG_LIST::remove_degenerate() {
  segs.remove_if([](const lSEG& s) { return s.is_degenerate(); });
}

void SEG_LIST::drop_short(uint32_t max) {
  for (auto it = segs.begin(); it != segs.end();) {
    const int32_t len = round_i32(it->length());
    if (static_cast<uint32_t>(len) > max) {
      ++it;
      continue;
    }
    if (len != 0) {
      auto prev = segs.end(), next = std::next(it);
      if (it != segs.begin()) prev = std::prev(it);
      else if (!open && segs.size() > 1) prev = std::prev(segs.end());
      const bool has_prev = prev != segs.end() && prev != it, has_next = next != segs.end();
      POINT_PAIR a;
      it->abs_ends(a);
      if (!has_prev && !has_next) return;
      bool use_next = has_next;
      if (has_prev && has_next) use_next = next->length() <= prev->length();
      if (use_next) next->set_end(0, a.x1, a.y1);
      else prev->set_end(1, a.x2, a.y2);
    }
    it = segs.erase(it);
  }
}

void SEG_LIST::remove_backtracks() {
  auto it = segs.begin();
  while (it != segs.end() && !segs.empty()) {
    if (it->is_degenerate()) {
      auto before = it == segs.begin() ? segs.end() : std::prev(it);
      segs.erase(it);
      it = before == segs.end() ? segs.begin() : before;
      continue;
    }
    auto t = std::next(it);
    const bool wrapped = t == segs.end();
    if (wrapped) t = segs.begin();
    if (t == it) break;
    POINT_PAIR s_abs, t_abs;
    it->abs_ends(s_abs);
    t->abs_ends(t_abs);
    lPOINT ms, mt;
    it->midpoint_abs(ms);
    t->midpoint_abs(mt);
    if (t_abs.p2() == s_abs.p1() && points_within(10, ms.x, ms.y, mt)) {
      const bool s_was_head = it == segs.begin();
      auto before = s_was_head ? segs.end() : std::prev(it);
      segs.erase(t);
      segs.erase(it);
      if (segs.empty()) break;
      if (before == segs.end() || (wrapped && s_was_head)) it = std::prev(segs.end());
      else it = before;
      continue;
    }
    if (wrapped) break;
    it = t;
  }
}

void lPOLY::assign_segments(const SEG_LIST& list) {
  clear();
  POLY_BUILDER b;
  for (const lSEG& s : list.segs)
    if (!s.is_degenerate()) b.add_segment(s);
  if (list.open) flags |= POLY_OPEN;
  else flags &= ~POLY_OPEN;
  if (!b.move_into(*this)) return;
  remove_redundant_vertices(0);
}
