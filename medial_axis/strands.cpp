// Medial-axis strands: the kit's short pieces are indexed (duplicates dropped, round-pad points set
// aside, near misses of a few units closed), chained into strands between junctions and free ends,
// joined where exactly two strands meet, pruned of short spurs, and finally searched for free ends.
//
// Every search is local: the pieces, the strand ends and the strands sit in quadtrees and are found
// through a small query box (the piece's box, a few units around a point, or the point itself).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <type_traits>
#include <vector>

#include "geometry/distance.h"
#include "medial_axis/medial_axis_job.h"
#include "utility/progress.h"

namespace {

// Gap closing: free ends at most this far apart (rounded) are joined by a new piece.
constexpr int32_t GAP_LIMIT = 4;
// A pad point within this distance of another piece's line belongs to that piece's axis.
constexpr int32_t PAD_REACH = 500;
// A free end this close (both axes) to a vertex of another strand is not an end point.
constexpr uint32_t CLOSE_VERTEX = 4;
// A spur is pruned when it is at most this many times the mean spur length at its junction.
constexpr double SPUR_MEAN_FACTOR = 1.9;

using EDGE_TREE_NODE = QUAD_TREE<STRAND_EDGE>::NODE;

lRECT point_box(const lPOINT& p, int32_t r = 0) { return {p.x - r, p.y - r, p.x + r, p.y + r}; }

bool smaller_point(const lPOINT& a, const lPOINT& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

// Distance from p to the infinite line through a and b (a != b).
double line_distance(const lPOINT& a, const lPOINT& b, const lPOINT& p) {
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  return std::fabs(dx * (double(p.y) - a.y) - dy * (double(p.x) - a.x)) / std::hypot(dx, dy);
}

int32_t rounded_distance(const lPOINT& a, const lPOINT& b) {
  return round_i32(std::hypot(double(a.x) - b.x, double(a.y) - b.y));
}

int32_t& links_at(STRAND_EDGE& e, bool at_b) { return at_b ? e.links_b : e.links_a; }
const lPOINT& end_at(const STRAND_EDGE& e, bool at_b) { return at_b ? e.b : e.a; }

// The frame walk with a picker: a node's entries whose box meets the frame first, then its children
// 3 to 0; stops at the first entry the visitor accepts, which becomes the tree's current entry.
template <class T, class FN>
bool frame_pick(QUAD_TREE<T>& tree, typename QUAD_TREE<T>::NODE* node, const lRECT& frame, FN&& fn) {
  if (!node || node->cell.disjoint(frame)) return false;
  if (node->entries && !node->entries->box.disjoint(frame))
    for (auto* e = node->entries->head; e; e = e->next) {
      if (e->item.box.disjoint(frame)) continue;
      tree.current = e;
      if (fn(e->item.item)) return true;
    }
  if (node->children)
    for (int q = 3; q >= 0; --q)
      if (frame_pick(tree, node->children[q], frame, fn)) return true;
  return false;
}

// ---- Visitors of the edge index -------------------------------------------------------------------

class IS_DUPLICATE : public INTERACT_ROUTINE<STRAND_EDGE> {
 public:
  bool interact(STRAND_EDGE& candidate) override { return candidate.same_ends(*subject); }
};

// A single-point piece leaves the index; it is an end point of its own unless another piece's line
// passes within PAD_REACH of it.
class MOVE_PAD : public ELEMENT_PICKER<STRAND_EDGE> {
 public:
  bool pick(STRAND_EDGE& e) override {
    if (!(e.a == e.b)) return false;
    const lPOINT p = e.a;
    const bool near_line = edge_index->query(
        edge_index->root,
        [&](QUAD_TREE<STRAND_EDGE>& t) {
          const STRAND_EDGE& o = t.current->item.item;
          return !(o.a == o.b) && line_distance(o.a, o.b, p) <= double(PAD_REACH);
        },
        point_box(p, PAD_REACH));
    if (!near_line) end_points->AddHead(p);
    return true;
  }
};

// The best gap partner of the free end q of the subject piece: another piece's free end c.
class NEAR_OTHER : public INTERACT_ROUTINE<STRAND_EDGE> {
 public:
  lPOINT q;
  lPOINT other_end;  // the subject's end that is not q
  int32_t best = GAP_LIMIT;
  bool found = false;
  lPOINT partner;

  bool interact(STRAND_EDGE& c) override {
    if (c.same_ends(*subject)) return false;
    for (bool at_b : {true, false}) {
      if (links_at(c, at_b) != 0) continue;
      const lPOINT& e = end_at(c, at_b);
      const int64_t dx = int64_t(e.x) - q.x, dy = int64_t(e.y) - q.y;
      if (std::max(std::llabs(dx), std::llabs(dy)) > best) continue;
      // An end lying on the subject piece itself touches it already.
      if (segment_touches_point({subject->a.x, subject->a.y, subject->b.x, subject->b.y}, e.x, e.y)) continue;
      const int32_t r = round_i32(std::hypot(double(dx), double(dy)));
      if (r > best) continue;
      if (!(r < rounded_distance(e, other_end))) continue;
      best = r;
      partner = e;
      found = true;
    }
    return false;
  }
};

// Whether another entry (differing in a or b) has an end at p.
bool other_entry_ends_at(const STRAND_EDGE& self, const lPOINT& p) {
  return edge_index->query(
      edge_index->root,
      [&](QUAD_TREE<STRAND_EDGE>& t) {
        const STRAND_EDGE& o = t.current->item.item;
        return !o.same_ends(self) && (o.a == p || o.b == p);
      },
      point_box(p));
}

void mark_links() {
  std::vector<STRAND_EDGE*> all;
  edge_index->for_each(edge_index->root, [&](BBNODE<STRAND_EDGE>& e) { all.push_back(&e.item); });
  for (STRAND_EDGE* e : all) {
    e->links_b = other_entry_ends_at(*e, e->b) ? 1 : 0;
    e->links_a = other_entry_ends_at(*e, e->a) ? 1 : 0;
  }
}

void close_gaps() {
  for (auto* n = axis_edges->head; n; n = n->next) {
    const END_PTS& piece = n->item;
    const STRAND_EDGE sought{{piece.x1, piece.y1}, {piece.x2, piece.y2}};
    if (sought.a == sought.b) continue;
    STRAND_EDGE* found = nullptr;
    frame_pick(*edge_index, edge_index->root, sought.box(), [&](STRAND_EDGE& e) {
      if (!e.same_ends(sought)) return false;
      found = &e;
      return true;
    });
    if (!found) continue;
    STRAND_EDGE& E = *found;
    for (bool at_b : {true, false}) {
      if (links_at(E, at_b) != 0) continue;
      NEAR_OTHER near;
      near.q = end_at(E, at_b);
      near.other_end = end_at(E, !at_b);
      near.subject = &E;
      near.box = point_box(near.q, GAP_LIMIT);
      edge_index->interact_walk(edge_index->root, near);
      if (!near.found) continue;
      check_user_cancel();
      links_at(E, at_b) = 1;
      STRAND_EDGE gap;
      gap.a = smaller_point(near.q, near.partner) ? near.q : near.partner;
      gap.b = smaller_point(near.q, near.partner) ? near.partner : near.q;
      gap.links_a = gap.links_b = 1;
      edge_index->insert_entry({gap, gap.box()});
    }
  }
}

// ---- Strand building --------------------------------------------------------------------------------

lPOLY* polyline_from(const std::vector<lPOINT>& pts, bool ring) {
  std::vector<int32_t> words;
  words.reserve(pts.size() * 2);
  for (const lPOINT& p : pts) words.push_back(p.x), words.push_back(p.y);
  auto* poly = new lPOLY();
  poly->set_points(words.data(), int32_t(words.size()), int32_t(pts.size()));
  poly->flags = ring ? 0 : POLY_OPEN;
  poly->recompute_bounds();
  return poly;
}

lPOINT first_vertex(const lPOLY& p) { return {p.points[0], p.points[1]}; }
lPOINT last_vertex(const lPOLY& p) { return {p.points[p.used - 2], p.points[p.used - 1]}; }

// Simplifies the strand once and adds it at the head of strands; a degenerate one is freed.
void finish_strand(lPOLY* poly) {
  poly->simplify(0, 3);
  if (poly->is_degenerate()) {
    delete poly;
    return;
  }
  strands->AddHead(STRAND{poly, poly->box});
}

// Walks from end k of e along pieces that continue it one to one, collecting the points.
void extend_strand(STRAND_EDGE* e, bool at_b, std::vector<lPOINT>& points) {
  for (;;) {
    e->used = 1;
    const lPOINT p = end_at(*e, at_b);
    points.push_back(p);
    STRAND_EDGE* next = nullptr;
    bool next_at_b = false;
    edge_index->query(
        edge_index->root,
        [&](QUAD_TREE<STRAND_EDGE>& t) {
          STRAND_EDGE& c = t.current->item.item;
          if (c.used) return false;
          for (bool j : {true, false}) {
            if (!(end_at(c, j) == p)) continue;
            ++links_at(c, j);
            ++links_at(*e, at_b);
            next = &c;
            next_at_b = !j;
            break;
          }
          return false;
        },
        point_box(p));
    if (!next || links_at(*e, at_b) != 1) return;  // a free end or a junction
    e = next;
    at_b = next_at_b;
  }
}

void build_strand(STRAND_EDGE* start) {
  std::vector<lPOINT> collected;
  extend_strand(start, false, collected);
  std::reverse(collected.begin(), collected.end());
  extend_strand(start, true, collected);
  std::vector<lPOINT> pts;
  for (const lPOINT& p : collected)
    if (pts.empty() || !(pts.back() == p)) pts.push_back(p);
  const bool ring = pts.size() > 1 && pts.back() == pts.front();
  if (ring) pts.pop_back();
  lPOLY* poly = polyline_from(pts, ring);
  if (poly->is_degenerate()) {
    delete poly;
    return;
  }
  finish_strand(poly);
}

// ---- Strand ends ------------------------------------------------------------------------------------

struct STRAND_END {
  int32_t others = 0;  // further strand ends on this point
  int32_t spurs = 0;
  double spur_length_sum = 0;
  lPOINT point;
};

struct STRAND_END_INDEX : QUAD_TREE<STRAND_END> {
  int32_t c0 = 0, c1 = 0;  // others at the examined strand's first and last vertex

  STRAND_END* find(const lPOINT& p) {
    STRAND_END* found = nullptr;
    query(
        root,
        [&](QUAD_TREE<STRAND_END>& t) {
          if (!(t.current->item.item.point == p)) return false;
          found = &t.current->item.item;
          return true;
        },
        point_box(p));
    return found;
  }

  void index_ends(const CListE<STRAND>& list) {
    lRECT box = lRECT::empty();
    for (auto* n = list.head; n; n = n->next) box.add(n->item.box);
    init(box, list.count);
    for (auto* n = list.head; n; n = n->next)
      for (const lPOINT& p : {last_vertex(*n->item.polyline), first_vertex(*n->item.polyline)}) {
        if (STRAND_END* r = find(p)) ++r->others;
        else insert_entry({STRAND_END{0, 0, 0.0, p}, point_box(p)});
      }
  }

  void examine(const lPOLY& p) {
    c0 = find(first_vertex(p))->others;
    c1 = find(last_vertex(p))->others;
  }
};

// With c0 and c1 of the strand examined: 0 the first vertex ends at a junction, 1 the last, -1 no spur.
int spur_end(const STRAND_END_INDEX& ends) {
  if (ends.c0 >= 2 && ends.c1 == 0) return 0;
  if (ends.c0 == 0 && ends.c1 >= 2) return 1;
  return -1;
}

void count_spurs(STRAND_END_INDEX& ends, CListE<STRAND>& list) {
  for (auto* n = list.head; n; n = n->next) {
    const lPOLY& p = *n->item.polyline;
    ends.examine(p);
    const int s = spur_end(ends);
    if (s < 0) continue;
    STRAND_END* j = ends.find(s == 0 ? first_vertex(p) : last_vertex(p));
    ++j->spurs;
    j->spur_length_sum += p.perimeter();
  }
}

// N's vertices followed by M's without its first (which equals N's last); a ring when it closes.
void append_strand(STRAND& n, const STRAND& m) {
  lPOLY& a = *n.polyline;
  const lPOLY& b = *m.polyline;
  std::vector<int32_t> words(a.points, a.points + a.used);
  words.insert(words.end(), b.points + 2, b.points + b.used);
  int32_t count = a.count + b.count - 1;
  const bool ring = words[0] == words[words.size() - 2] && words[1] == words.back();
  if (ring) words.resize(words.size() - 2), --count;
  a.set_points(words.data(), int32_t(words.size()), count);
  a.flags = ring ? (a.flags & ~POLY_OPEN) : (a.flags | POLY_OPEN);
  a.recompute_bounds();
  n.box = a.box;
}

void join_pass(CListE<STRAND>& list, STRAND_END_INDEX& ends) {
  ends.index_ends(list);
  using NODE = std::remove_pointer_t<decltype(list.head)>;
  // End point -> the strands ending there, by their place in the list (appended ones come last).
  std::map<std::pair<int32_t, int32_t>, std::set<std::pair<uint64_t, NODE*>>> by_end;
  std::map<NODE*, uint64_t> place;
  uint64_t next_place = 0;
  auto key = [](const lPOINT& p) { return std::make_pair(p.x, p.y); };
  auto enter = [&](NODE* k) {
    const uint64_t at = place[k] = next_place++;
    for (const lPOINT& p : {first_vertex(*k->item.polyline), last_vertex(*k->item.polyline)})
      by_end[key(p)].insert({at, k});
  };
  auto leave = [&](NODE* k) {
    const uint64_t at = place[k];
    for (const lPOINT& p : {first_vertex(*k->item.polyline), last_vertex(*k->item.polyline)}) {
      auto it = by_end.find(key(p));
      it->second.erase({at, k});
      if (it->second.empty()) by_end.erase(it);
    }
    place.erase(k);
  };
  for (auto* k = list.head; k; k = k->next) enter(k);
  for (auto* n = list.head; n;) {
    lPOLY& np = *n->item.polyline;
    ends.examine(np);
    bool at_first;
    if (ends.c0 == 1) at_first = true;
    else if (ends.c1 == 1) at_first = false;
    else {
      n = n->next;
      continue;
    }
    const lPOINT p = at_first ? first_vertex(np) : last_vertex(np);
    // The first strand after n in the list with an end at p.
    decltype(n) m = nullptr;
    bool m_at_last = false;
    if (auto it = by_end.find(key(p)); it != by_end.end()) {
      auto after = it->second.upper_bound({place[n], reinterpret_cast<NODE*>(UINTPTR_MAX)});
      if (after != it->second.end()) {
        m = after->second;
        m_at_last = last_vertex(*m->item.polyline) == p;
      }
    }
    if (!m) {
      n = n->next;
      continue;
    }
    leave(n);
    leave(m);
    if (at_first) np.reverse();
    if (m_at_last) m->item.polyline->reverse();
    append_strand(n->item, m->item);
    delete m->item.polyline;
    auto* following = m == n->next ? m->next : n->next;
    STRAND joined = n->item;
    list.RemoveAt(m);
    list.RemoveAt(n);
    decltype(n) appended = nullptr;
    if (joined.polyline->flags & POLY_OPEN) {
      appended = list.AddTail(joined);
      enter(appended);
    } else {
      finish_strand(joined.polyline);
    }
    n = following ? following : appended;
  }
}

// One pass: joins, then removes the spurs no longer than d and than 1.9 times the mean spur at their
// junction; strands with two free ends go to strands. True when a spur was removed.
bool prune_pass(CListE<STRAND>& list, STRAND_END_INDEX& ends, double d) {
  join_pass(list, ends);
  if (!(d > 0) || list.count == 0) return false;
  check_user_cancel();
  ends.index_ends(list);
  count_spurs(ends, list);
  bool removed = false;
  for (auto* n = list.head; n;) {
    auto* next = n->next;
    lPOLY* p = n->item.polyline;
    ends.examine(*p);
    const int s = spur_end(ends);
    if (s < 0 && ends.c0 == 0 && ends.c1 == 0) {
      list.RemoveAt(n);
      finish_strand(p);
    } else if (s >= 0) {
      const STRAND_END* j = ends.find(s == 0 ? first_vertex(*p) : last_vertex(*p));
      const double mean = j->spurs ? j->spur_length_sum / j->spurs : 0;
      const double len = p->perimeter();
      if (len <= d && len <= SPUR_MEAN_FACTOR * mean) {
        check_user_cancel();
        delete p;
        list.RemoveAt(n);
        removed = true;
      }
    }
    n = next;
  }
  return removed;
}

// Adds the free ends of the open strands to end_points and frees the strands.
void collect_end_points(STRAND_END_INDEX& ends) {
  ends.index_ends(*strands);
  strands->box = lRECT::empty();
  for (auto* n = strands->head; n; n = n->next) strands->box.add(n->item.box);
  QUAD_TREE<const lPOLY*> by_box;
  by_box.init(strands->box, strands->count);
  for (auto* n = strands->head; n; n = n->next) by_box.insert_entry({n->item.polyline, n->item.box});

  for (auto* n = strands->head; n; n = n->next) {
    const lPOLY& s = *n->item.polyline;
    if (!(s.flags & POLY_OPEN)) continue;
    for (const lPOINT& p : {last_vertex(s), first_vertex(s)}) {
      if (ends.find(p)->others != 0) continue;
      // HAS_CLOSE_VERTEX: another strand with a vertex close to p.
      const bool close = frame_pick(by_box, by_box.root, point_box(p, CLOSE_VERTEX), [&](const lPOLY* o) {
        if (o->serial == s.serial) return false;
        for (int32_t i = 0; i < o->used; i += 2)
          if (points_within(CLOSE_VERTEX, o->points[i], o->points[i + 1], p)) return true;
        return false;
      });
      if (!close) end_points->AddHead(p);
    }
  }
  delete strands;
  strands = nullptr;
}

}  // namespace

STRAND_EDGE* STRAND_EDGE_INDEX::first_entry() {
  STRAND_EDGE* found = nullptr;
  find_first(root, [&](QUAD_TREE<STRAND_EDGE>& t) {
    found = &t.current->item.item;
    return true;
  });
  return found;
}

STRAND_LIST::~STRAND_LIST() {
  for (auto* n = head; n; n = n->next) delete n->item.polyline;
}

void build_edge_index() {
  check_user_cancel();
  lRECT box = lRECT::empty();
  for (auto* n = axis_edges->head; n; n = n->next) {
    box.extend(n->item.x1, n->item.y1);
    box.extend(n->item.x2, n->item.y2);
  }
  edge_index = new STRAND_EDGE_INDEX();
  edge_index->init(box, axis_edges->count);
  for (auto* n = axis_edges->head; n;) {
    auto* next = n->next;
    STRAND_EDGE e{{n->item.x1, n->item.y1}, {n->item.x2, n->item.y2}};
    IS_DUPLICATE dup;
    dup.subject = &e;
    dup.box = e.box();
    if (edge_index->interact_walk(edge_index->root, dup)) axis_edges->RemoveAt(n);
    else edge_index->insert_entry({e, e.box()});
    n = next;
  }
  end_points = new AXIS_POINT_LIST();
  MOVE_PAD pads;
  edge_index->remove_picked(edge_index->root, pads);
  mark_links();
  close_gaps();
  edge_index->for_each(edge_index->root, [](BBNODE<STRAND_EDGE>& e) { e.item.links_a = e.item.links_b = 0; });
  axis_edges->RemoveAll();
}

void build_strands(double d, bool collect_ends) {
  strands = new STRAND_LIST();
  // Each entry not yet taken by a strand starts one, in the tree's order; the used entries stay in
  // the tree (the walks skip them) until it is freed whole.
  std::vector<STRAND_EDGE*> entries;
  edge_index->for_each(edge_index->root, [&](BBNODE<STRAND_EDGE>& e) { entries.push_back(&e.item); });
  for (STRAND_EDGE* start : entries)
    if (!start->used) build_strand(start);
  delete edge_index;
  edge_index = nullptr;
  prune_strands(d, collect_ends);
}

void prune_strands(double d, bool collect_ends) {
  if (!strands) return;
  CListE<STRAND> open;
  lRECT open_box = lRECT::empty();
  for (auto* n = strands->head; n;) {
    auto* next = n->next;
    if (n->item.polyline->flags & POLY_OPEN) {
      open_box.add(n->item.box);
      open.AddHead(n->item);
      strands->RemoveAt(n);
    }
    n = next;
  }
  STRAND_END_INDEX ends;
  try {
    while (prune_pass(open, ends, d)) {}
    while (open.count > 0) finish_strand(open.RemoveHead().polyline);
    if (collect_ends) collect_end_points(ends);
  } catch (...) {
    for (auto* n = open.head; n; n = n->next) delete n->item.polyline;
    throw;
  }
}
