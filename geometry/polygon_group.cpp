/*
 * Builds, copies, edits and measures groups made of one outer outline followed by its holes, and
 * the linked lists of such groups. Deleting a group frees its whole outline chain but not the
 * groups linked behind it; walking a group list to free it is the job of free_polygroup_list.
 * Transforms pass each outline to lPOLY, and those that can collapse an outline then call
 * remove_degenerate, which may leave a group empty. The parity test in locate carries the point
 * queries of outlines, groups and lists, and inner_point and round_feature_diameter build on
 * those.
 */
#include "geometry/polygon_group.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "geometry/line.h"
#include "geometry/predicates.h"
#include "geometry/transform.h"

// The link is read before the delete because an outline's destructor frees only its own points,
// not its successors.
void free_lpoly_chain(lPOLY* chain) {
  while (chain) {
    lPOLY* n = chain->next;
    delete chain;
    chain = n;
  }
}

lPOLY* copy_lpoly_chain(const lPOLY* chain) {
  lPOLY* head = nullptr;
  // tail points at the link to fill next, so every finished copy already hangs on head when a
  // later one throws, and the handler can free them all.
  lPOLY** tail = &head;
  try {
    for (; chain; chain = chain->next) {
      *tail = new lPOLY(*chain);
      tail = &(*tail)->next;
    }
  } catch (...) {
    free_lpoly_chain(head);  // a copy that runs out of memory part way frees what it made
    throw;
  }
  return head;
}

// next is not copied, so the new group stands alone even when the source is linked in a list.
lPOLYGROUP::lPOLYGROUP(const lPOLYGROUP& o) : polygons(copy_lpoly_chain(o.polygons)), net(o.net) {}

lPOLYGROUP& lPOLYGROUP::operator=(const lPOLYGROUP& o) {
  if (this == &o) return *this;
  // The copy is made before the old chain is freed: if it throws, this group is still intact. The
  // link to the next group is cleared as well, so a group inside a list must be unlinked before it
  // is assigned to.
  lPOLY* copy = copy_lpoly_chain(o.polygons);
  free_lpoly_chain(polygons);
  polygons = copy;
  next = nullptr;
  net = o.net;
  return *this;
}

lPOLYGROUP::lPOLYGROUP(const lPOLY& outline) : polygons(new lPOLY(outline)) {}

lPOLYGROUP::lPOLYGROUP(lPOLY* outline) : polygons(outline) {
  if (outline) outline->next = nullptr;
}

lPOLYGROUP::~lPOLYGROUP() { free_lpoly_chain(polygons); }

lPOLYGROUP* make_polygroup(lPOLY* outline) { return new lPOLYGROUP(outline); }

void polygon_group_from_shape(lPOLYGROUP& out, const lRECT& box) {
  free_lpoly_chain(out.polygons);
  out.next = nullptr;
  out.net = NO_NET;
  out.polygons = new lPOLY(box);
}

// Takes ownership of p and overwrites its next, so p must be a single outline. In an empty group
// it becomes the outer outline; otherwise it goes directly behind the outer one, so adding A and
// then B to O gives O, B, A. The result is the outer outline, not p.
lPOLY* lPOLYGROUP::add_hole(lPOLY* p) {
  if (!p) return polygons;
  if (!polygons) {
    p->next = nullptr;
    polygons = p;
  } else {
    p->next = polygons->next;
    polygons->next = p;
  }
  return polygons;
}

// Hands out the hole nearest the outer outline, the latest one added, and the caller must free it.
// The outer outline is never given away, so a loop until null empties the holes only.
lPOLY* lPOLYGROUP::pop_hole() {
  if (!polygons || !polygons->next) return nullptr;
  lPOLY* h = polygons->next;
  polygons->next = h->next;
  h->next = nullptr;
  return h;
}

void lPOLYGROUP::remove_holes_if(const std::function<bool(lPOLY*, void*)>& pred, void* arg, int32_t max_count) {
  if (!polygons) return;
  int32_t removed = 0;
  // link addresses the pointer that leads to the current hole, so unlinking needs no predecessor
  // and link stays put after a removal. Starting behind the outer outline keeps that one from
  // being tested.
  for (lPOLY** link = &polygons->next; *link && removed < max_count;) {
    lPOLY* h = *link;
    if (pred(h, arg)) {
      *link = h->next;
      delete h;
      ++removed;
    } else {
      link = &h->next;
    }
  }
}

void lPOLYGROUP::free_holes() {
  if (!polygons) return;
  free_lpoly_chain(polygons->next);
  polygons->next = nullptr;
}

void lPOLYGROUP::remove_degenerate() {
  if (!polygons) return;
  // Holes mean nothing without their outer outline, so a degenerate outer one takes the whole
  // chain with it and the group stays behind empty.
  if (polygons->is_degenerate()) {
    free_lpoly_chain(polygons);
    polygons = nullptr;
    return;
  }
  remove_holes_if([](lPOLY* h, void*) { return h->is_degenerate(); }, nullptr, 0x7FFFFFFF);
}

bool lPOLYGROUP::is_degenerate(const lPOLYGROUP* g) { return !g || lPOLY::is_degenerate(g->polygons); }

// Outlines are compared in chain order, so the same holes in another order make the groups
// unequal. The net is not compared.
bool lPOLYGROUP::equals(const lPOLYGROUP& o) const {
  const lPOLY *a = polygons, *b = o.polygons;
  for (; a && b; a = a->next, b = b->next)
    if (!a->equals(*b)) return false;
  return !a && !b;
}

// One outline of four plain vertices has 8 words and gives 12 + 44 + 32 = 88. The sum runs in 64
// bits and is capped, so a huge group cannot wrap to a negative size.
int32_t lPOLYGROUP::byte_size() const {
  int64_t n = 12;
  for (const lPOLY* p = polygons; p; p = p->next) n += 44 + 4 * static_cast<int64_t>(p->used);
  return static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
}

void lPOLYGROUP::get_center(lPOINT& out) const {
  if (!polygons) {
    out = {};
    return;
  }
  polygons->box.center(out);
}

bool lPOLYGROUP::is_circle(int32_t out[ARC_HEAD_WORDS]) const {
  return polygons && !polygons->next && polygons->is_circle(out);
}

namespace {
// Crossing parity, the crossing counted to the right of the point; 1 when the point lies on the
// outline, else 2 for inside and 0 for outside.
int locate(const lPOLY& p, int32_t x, int32_t y) {
  if (p.used <= 0) return 0;
  bool inside = false;
  int32_t i = 0;
  do {
    POINT_PAIR e;
    p.edge_ends(e, i);
    if (p.points[i] == NO_POINT) {
      const int64_t cx = p.points[i + 1], cy = p.points[i + 2];
      const int32_t r = p.points[i + 3];
      const int64_t y1 = e.y1 - cy, y2 = e.y2 - cy;
      const int64_t ymin = std::min(y1, y2), ymax = std::max(y1, y2);
      const int64_t dy = y - cy, dx = x - cx;
      // An arc entry stays within one quadrant, so it meets the point's height at one x at most.
      // The 32-bit limits protect the cast in the next step.
      if (dy >= ymin && dy <= ymax && dy >= INT32_MIN && dy <= INT32_MAX) {
        int64_t h = half_chord(r, static_cast<int32_t>(dy));
        // An end left of the centre puts the whole piece in the left half, where the offset is
        // negative. Both ends are checked because one of them may lie on the vertical axis, with
        // offset 0.
        if (e.x1 - cx < 0 || e.x2 - cx < 0) h = -h;
        if (dx == h) return 1;
        // The upper end of an edge is left out so that a vertex shared by two edges counts once.
        // At height 10, edges spanning 0 to 10 and 10 to 20 give one crossing, from the second; a
        // peak gives none and a valley two, which leaves the parity alone.
        if (dy != ymax && dx < h) inside = !inside;
      }
    } else {
      const int64_t ymin = std::min(e.y1, e.y2), ymax = std::max(e.y1, e.y2);
      if (y >= ymin && y <= ymax) {
        if (e.y1 != e.y2) {
          // The edge's x at the point's height, relative to its second end and rounded to a whole
          // unit. For (0,0) to (10,3) at y = 1 this is -10 * -2 / -3 = -6.67, rounded to -7, so
          // the point (3,1) counts as on the edge although the exact x is 3.33.
          const int64_t h =
              std::llround(std::nearbyint(static_cast<double>(static_cast<int64_t>(e.x1) - e.x2) *
                                          (static_cast<double>(y) - e.y2) / (static_cast<double>(e.y1) - e.y2)));
          const int64_t rel = static_cast<int64_t>(x) - e.x2;
          if (rel == h) return 1;
          if (y != ymax && rel < h) inside = !inside;
        } else if (x >= std::min(e.x1, e.x2) && x <= std::max(e.x1, e.x2)) {
          return 1;  // on a horizontal edge, whichever way it runs
        }
      }
    }
    i = p.next_index(i);
  } while (i != 0);
  return inside ? 2 : 0;
}
}  // namespace

bool lPOLY::contains_point(int32_t x, int32_t y) const {
  // The box rejects most distant points cheaply, so it must be up to date with the vertices.
  if (!box.contains(lPOINT{x, y})) return false;
  return locate(*this, x, y) != 0;
}

bool lPOLY::strictly_contains_point(int32_t x, int32_t y) const { return locate(*this, x, y) == 2; }

bool lPOLYGROUP::contains_point(int32_t x, int32_t y) const {
  if (!polygons || !polygons->contains_point(x, y)) return false;
  for (const lPOLY* h = polygons->next; h; h = h->next) {
    // A point on a hole's border still belongs to the group; only one strictly inside the hole is
    // excluded. The box comparison merely saves the full walk.
    if (x > h->box.xmin && x < h->box.xmax && y > h->box.ymin && y < h->box.ymax && h->strictly_contains_point(x, y))
      return false;
  }
  return true;
}

namespace {
// Where vertex i lands when the outline is offset inwards by dist (mitred corner).
lPOINT inward_vertex(const lPOLY& p, int32_t i, double dist, bool clockwise) {
  const lPOINT v = p.vertex_point(i);
  lPOINT din, dout;
  p.edge_direction_at(din, p.prev_index(i), v.x, v.y);
  p.edge_direction_at(dout, i, v.x, v.y);
  auto inward = [clockwise](const lPOINT& d) {
    const double l = vector_length(d.x, d.y);
    if (l == 0) return dPOINT{0, 0};
    // The inside lies to the right of travel on a clockwise outline and to the left on a
    // counter-clockwise one. A zero-length direction gives a zero normal, and the mitre then
    // follows the other edge alone.
    return clockwise ? dPOINT{d.y / l, -d.x / l} : dPOINT{-d.y / l, d.x / l};
  };
  const dPOINT n1 = inward(din), n2 = inward(dout);
  // k is 1 plus the cosine of the angle between the normals. Normals (1,0) and (0,1) give k = 1
  // and the shift (1,1), which moves both edges by exactly dist. The shift grows as the square
  // root of 2 / k, so near a reversal it would shoot far away; at k = 0.1 or less the leaving
  // edge's normal is used instead.
  const double k = 1 + n1.x * n2.x + n1.y * n2.y;
  dPOINT m = k > 0.1 ? dPOINT{(n1.x + n2.x) / k, (n1.y + n2.y) / k} : n2;
  return lPOINT(v.x + dist * m.x, v.y + dist * m.y);
}
}  // namespace

void lPOLYGROUP::inner_point(lPOINT& out) const {
  if (!polygons || polygons->used <= 0) {
    out = {};
    return;
  }
  polygons->box.center(out);
  // The box centre fails for shapes such as an L or a ring. Then each outer vertex is tried 10
  // units inwards until one lands in the group and outside its holes; if none does, the first
  // vertex itself is the answer.
  if (contains_point(out.x, out.y)) return;
  const bool cw = polygons->signed_area() < 0;
  int32_t i = 0;
  do {
    const lPOINT c = inward_vertex(*polygons, i, 10, cw);
    if (contains_point(c.x, c.y)) {
      out = c;
      return;
    }
    i = polygons->next_index(i);
  } while (i != 0);
  out = polygons->vertex_point(0);
}

double lPOLYGROUP::area() const {
  if (!polygons) return 0;
  // An open polyline encloses nothing, so the area of its box stands in.
  if (polygons->flags & POLY_OPEN) {
    const lRECT& b = polygons->box;
    return (static_cast<double>(b.xmax) - b.xmin) * (static_cast<double>(b.ymax) - b.ymin);
  }
  if (!polygons->next) return std::fabs(polygons->signed_area());
  lPOLYGROUP copy(*this);
  // Orienting changes the outlines, hence the copy. With the outer outline counter-clockwise and
  // the holes clockwise, the signed areas subtract by themselves: 100 for the outer and -20 for a
  // hole add up to 80.
  copy.set_orientation(true);
  double sum = 0;
  for (lPOLY* p = copy.polygons; p; p = p->next) {
    lPOINT c;
    p->box.center(c);
    p->translate_back(c);  // small coordinates keep the products exact
    sum += p->signed_area();
  }
  return sum;
}

void lPOLYGROUP::translate(const lPOINT& d) {
  for (lPOLY* p = polygons; p; p = p->next) p->translate(d);
}

void lPOLYGROUP::rotate_quarter(int32_t code) {
  for (lPOLY* p = polygons; p; p = p->next) p->rotate_quarter(code);
}

void lPOLYGROUP::transform_vertices() {
  for (lPOLY* p = polygons; p; p = p->next) p->transform_vertices();
}

bool lPOLYGROUP::flatten_arcs(const CHORD_SETTINGS& s) {
  bool any = false;
  // The non-short-circuit |= matters: with || the outlines after the first flattened one would be
  // skipped.
  for (lPOLY* p = polygons; p; p = p->next) any |= p->flatten_arcs(s);
  return any;
}

void lPOLYGROUP::set_orientation(bool holes_clockwise) {
  if (!polygons) return;
  polygons->set_orientation(!holes_clockwise);
  for (lPOLY* h = polygons->next; h; h = h->next) h->set_orientation(holes_clockwise);
}

void lPOLYGROUP::apply_transform(bool keeps_orientation) {
  // An identity transform also skips the simplification, so the outlines stay word for word as
  // they were.
  if (is_identity_transform()) return;
  for (lPOLY* p = polygons; p; p = p->next) {
    p->apply_transform(keeps_orientation);
    p->simplify(6, 3);
  }
  remove_degenerate();
}

void lPOLYGROUP::scale(double factor) {
  for (lPOLY* p = polygons; p; p = p->next) p->scale(factor);
  remove_degenerate();
}

bool lPOLYGROUP::simplify_all() {
  bool any = false;
  for (lPOLY* p = polygons; p; p = p->next) any |= p->simplify(2, 1);
  if (any) remove_degenerate();
  return any;
}

void lPOLYGROUP::apply_transform_joined(bool keep_orientation) {
  for (lPOLY* p = polygons; p; p = p->next) {
    p->apply_transform_joined(keep_orientation);
    p->simplify(4, 3);
  }
  remove_degenerate();
}

// The angle is in degrees here but in radians for a single outline: 90 is passed on as about
// 1.5708.
void lPOLYGROUP::rotate_by_angle(double degrees) {
  {
    // No turn at all leaves the outlines as they are, unsimplified.
    XFORM_SCOPE probe;
    if (set_rotation_transform(degrees) == ROT_NONE) return;
  }
  // Each outline as an outline turns (a circle about its centre).
  for (lPOLY* p = polygons; p; p = p->next) p->rotate_by_angle(degrees * (M_PI / 180));
}

lPOLYGROUP* copy_polygroup_list(const lPOLYGROUP* first) {
  lPOLYGROUP* head = nullptr;
  lPOLYGROUP** tail = &head;
  // The copy constructor leaves next null, so the new list is terminated after every step.
  for (; first; first = first->next) {
    *tail = new lPOLYGROUP(*first);
    tail = &(*tail)->next;
  }
  return head;
}

void free_polygroup_list(lPOLYGROUP* first) {
  while (first) {
    lPOLYGROUP* n = first->next;
    delete first;
    first = n;
  }
}

// Returns the number of groups, empty ones included, though only groups with a non-empty outer
// outline widen the box. Holes are not looked at since they lie within the outer outline.
int32_t bbox_of_polygroups(lRECT& out, const lPOLYGROUP* first) {
  out = lRECT::empty();
  int32_t n = 0;
  for (; first; first = first->next, ++n)
    if (first->polygons && first->polygons->used > 0) out.add(first->polygons->box);
  return n;
}

void POLYGROUP_LIST::assign(const POLYGROUP_LIST& o) {
  if (this == &o) return;
  lPOLYGROUP* copy = copy_polygroup_list(o.first);
  free_polygroup_list(first);
  first = copy;
}

void POLYGROUP_LIST::take(POLYGROUP_LIST& o) {
  // Without this check, taking from itself would free the very groups it means to keep.
  if (this == &o) return;
  free_polygroup_list(first);
  first = o.first;
  o.first = nullptr;
}

lPOLYGROUP* POLYGROUP_LIST::push_front(lPOLYGROUP* node) {
  if (!node) return node;
  node->next = first;
  first = node;
  return node;
}

int32_t POLYGROUP_LIST::prepend_chain(lPOLYGROUP* chain) {
  // Counted before the splice, because afterwards the chain runs on into the old list.
  const int32_t n = list_length(chain);
  list_prepend_chain(first, chain);
  return n;
}

lPOLYGROUP* POLYGROUP_LIST::pop_front() {
  lPOLYGROUP* g = first;
  if (g) {
    first = g->next;
    g->next = nullptr;
  }
  return g;
}

// g must not belong to this list, whose groups are freed before the copy is made.
void POLYGROUP_LIST::init_from_group_copy(const lPOLYGROUP& g) {
  free_polygroup_list(first);
  first = new lPOLYGROUP(g);
}

int32_t POLYGROUP_LIST::polygon_count() const {
  int32_t n = 0;
  for (const lPOLYGROUP* g = first; g; g = g->next) n += list_length(g->polygons);
  return n;
}

// True for an empty list, and so is all_degenerate.
bool POLYGROUP_LIST::all_of(const std::function<bool(const lPOLYGROUP&)>& pred) const {
  for (const lPOLYGROUP* g = first; g; g = g->next)
    if (!pred(*g)) return false;
  return true;
}

bool POLYGROUP_LIST::all_degenerate() const {
  return all_of([](const lPOLYGROUP& g) { return g.is_degenerate(); });
}

void POLYGROUP_LIST::remove_if(const std::function<bool(const lPOLYGROUP&)>& pred) {
  for (lPOLYGROUP** link = &first; *link;) {
    lPOLYGROUP* g = *link;
    if (pred(*g)) {
      *link = g->next;
      delete g;
    } else {
      link = &g->next;
    }
  }
}

void POLYGROUP_LIST::remove_degenerate() {
  remove_if([](const lPOLYGROUP& g) { return g.is_degenerate(); });
}

bool POLYGROUP_LIST::contains_point(int32_t x, int32_t y) const {
  for (const lPOLYGROUP* g = first; g; g = g->next)
    if (g->contains_point(x, y)) return true;
  return false;
}

// Unlike the version for one group, this tries no shifted vertices: when the common box centre
// misses every group, the first vertex of the first group is returned, a point on its outline.
void POLYGROUP_LIST::inner_point(lPOINT& out) const {
  lRECT box;
  get_bbox(box);
  if (box.is_ordered()) {
    box.center(out);
    if (contains_point(out.x, out.y)) return;
  }
  out = first && first->polygons && first->polygons->used > 0 ? first->polygons->vertex_point(0) : lPOINT{};
}

void POLYGROUP_LIST::translate(const lPOINT& d) {
  if (d.x == 0 && d.y == 0) return;
  for (lPOLYGROUP* g = first; g; g = g->next) g->translate(d);
}

void POLYGROUP_LIST::rotate_quarter(int32_t code) {
  for (lPOLYGROUP* g = first; g; g = g->next) g->rotate_quarter(code);
}

void POLYGROUP_LIST::set_orientation(bool holes_clockwise) {
  for (lPOLYGROUP* g = first; g; g = g->next) g->set_orientation(holes_clockwise);
}

// Groups are summed separately, so copper where two of them overlap counts twice.
double POLYGROUP_LIST::area() const {
  double sum = 0;
  for (const lPOLYGROUP* g = first; g; g = g->next) sum += g->area();
  return sum;
}

void keep_largest_group(POLYGROUP_LIST& list) {
  if (!list.first || !list.first->next) return;
  lPOLYGROUP* best = list.first;
  double best_area = best->area();
  for (lPOLYGROUP* g = list.first->next; g; g = g->next) {
    const double a = g->area();
    // On equal areas the earlier group wins. Each area is computed once and kept, as a group with
    // holes is copied to measure it.
    if (a > best_area) {
      best_area = a;
      best = g;
    }
  }
  list.remove_if([best](const lPOLYGROUP& g) { return &g != best; });
}

POLYGROUP_PTR_LIST POLYGROUP_PTR_LIST::from_list(const POLYGROUP_LIST& list) {
  POLYGROUP_PTR_LIST out;
  out.append_list(list);
  return out;
}

// The pointers are borrowed: the list still owns the groups, must outlive their use, and nobody
// may free them through this one.
void POLYGROUP_PTR_LIST::append_list(const POLYGROUP_LIST& list) {
  for (lPOLYGROUP* g = list.first; g; g = g->next) items.push_back(g);
}

// Here ownership moves too: the source list ends up empty, and the groups must later be freed, for
// instance with free_polygroup_ptr_list.
void POLYGROUP_PTR_LIST::take_list(POLYGROUP_LIST& list) {
  while (lPOLYGROUP* g = list.pop_front()) items.push_back(g);
}

// Only for pointers that own their groups, as after take_list; borrowed ones would be freed a
// second time by their list.
void free_polygroup_ptr_list(POLYGROUP_PTR_LIST& list) {
  for (lPOLYGROUP* g : list.items) delete g;
  list.items.clear();
}

// Distances are to the edges, of holes too, so a point deep inside the copper gets its distance to
// the nearest border and not 0.
uint32_t point_polygroup_distance(const lPOLYGROUP& group, int32_t x, int32_t y) {
  uint32_t best = UINT32_MAX;
  for (const lPOLY* p = group.polygons; p; p = p->next) {
    if (p->used <= 0) continue;
    int32_t i = 0;
    for (int32_t k = 0, n = p->edge_count(); k < n; ++k) {
      lSEG s;
      p->next_normalized_segment(s, i);
      best = std::min(best, static_cast<uint32_t>(s.distance_to({x, y})));
    }
  }
  return best;
}

uint32_t round_feature_diameter(const lPOLYGROUP* chain, int32_t x, int32_t y) {
  constexpr double BOX_FILLED = 0.9;  // a rounded rectangle's corners are no reason to leave its box
  lRECT box = lRECT::empty();
  double area = 0;
  bool on_copper = false;
  for (const lPOLYGROUP* g = chain; g; g = g->next) {
    if (!g->polygons) continue;
    box.add(g->polygons->box);
    area += g->area();
    on_copper = on_copper || g->contains_point(x, y);
  }
  if (!box.is_ordered() || !on_copper) return 0;
  const double box_area = (static_cast<double>(box.xmax) - box.xmin) * (static_cast<double>(box.ymax) - box.ymin);
  // A square turned by 45 degrees fills half its box and a regular octagon about 83 percent, so
  // both go on to the circle; an upright rectangle fills all of it and returns 0.
  if (area >= BOX_FILLED * box_area) return 0;
  uint32_t nearest = UINT32_MAX;
  for (const lPOLYGROUP* g = chain; g; g = g->next)
    if (g->polygons) nearest = std::min(nearest, point_polygroup_distance(*g, x, y));
  // The nearest edge, hole edges included, limits the radius: a distance of 500 gives a diameter
  // of 1000.
  return nearest == UINT32_MAX ? 0 : 2 * nearest;
}

// Only edges are tested, so a rectangle lying wholly inside the copper, clear of every outline,
// gives false. Callers that need overlap must also test a point of it with contains_point.
bool polygon_meets_rect(const lPOLYGROUP& group, const lRECT& rect) {
  for (const lPOLY* p = group.polygons; p; p = p->next)
    if (outline_meets_rect(*p, rect)) return true;
  return false;
}
