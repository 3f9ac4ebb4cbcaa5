#pragma once
// The polygon builder: outlines are assembled point by point, arc by arc and record by record into
// a growing buffer of packed words; every arc is split at the axis points of its centre, so arc
// entries never cross an axis. The segment list takes an outline apart into records and back.

#include <cstdint>
#include <list>
#include <vector>

#include "geometry/polygon.h"
#include "geometry/segment.h"

struct POLY_BUILDER {
  lPOINT start;
  std::vector<int32_t> words;  // the packed words built so far
  uint32_t flags = 0;          // POLY_HAS_ARCS once an arc entry was added
  lPOINT current = lPOINT::none();

  explicit POLY_BUILDER(const lPOINT* start_point = nullptr) { reset(start_point); }
  void reset(const lPOINT* p);
  // Empties the buffer for reuse (reset keeps it).
  void clear_words() {
    words.clear();
    flags = 0;
  }
  bool has_current() const { return current.x != NO_POINT; }

  void add_point(int32_t x, int32_t y) { words.push_back(x), words.push_back(y); }
  void advance_to(int32_t x, int32_t y);
  void advance_along(const POINT_PAIR& pair);
  void add_entry(const POLY_EDGE_REF& ref);
  void add_point_after_edge(int32_t x, int32_t y, const POLY_EDGE_REF& ref);
  void add_arc_entry(const int32_t head[ARC_HEAD_WORDS], int32_t x, int32_t y);
  int32_t add_arc_pieces(const int32_t head[ARC_HEAD_WORDS], const lPOINT* begin, const lPOINT* end);
  // direction: 0 keeps the clockwise order, > 0 reverses it, < 0 decides from the current point.
  void add_arc(const lSEG& arc, int32_t direction, bool keep_end);
  void add_circle(int32_t cx, int32_t cy, int32_t r, int32_t direction, bool keep_end);
  void add_arc_split(const lSEG& arc);
  void add_segment(const lSEG& seg);

  void first_point(lPOINT& out) const;
  void last_point(lPOINT& out) const;
  void view(lPOLY& poly);
  bool rotate_to_vertex(int32_t x, int32_t y);
  bool move_into(lPOLY& poly) const;
  bool finish(lPOLY& poly) const;
  lPOLY* make_polygon(uint32_t make_flags, uint32_t normaliser_mode) const;
  void reverse();
};

struct SEG_LIST {
  std::list<lSEG> segs;
  bool open = false;

  SEG_LIST() = default;
  SEG_LIST(const lPOLY& poly, bool join_arcs);
  void add_tail(const lSEG& s) { segs.push_back(s); }
  lSEG pop_head();
  lSEG pop_tail();
  void remove_node(std::list<lSEG>::iterator it) { segs.erase(it); }
  void remove_all() { segs.clear(); }
  size_t count() const { return segs.size(); }
  void remove_degenerate();
  void drop_short(uint32_t max);
  void remove_backtracks();
};
