#include "geometry/merge_groups.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <set>
#include <tuple>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include "geometry/bands.h"
#include "geometry/boolean_engine.h"
#include "geometry/intersection_tests.h"
#include "utility/debug_log.h"
#include "utility/process_state.h"
#include "utility/progress.h"
#include "utility/str_printf.h"

MERGE_PROGRESS* merge_progress = nullptr;
void merge_progress_no_op() {}
void (*merge_progress_step)() = merge_progress_no_op;

namespace {
// The step routine stays as the last merge set it, by design; a test starts from the no-op.
const bool registered = register_reset_state("geometry: merge progress step", [] {
  merge_progress_step = merge_progress_no_op;
  merge_progress = nullptr;
});

// Points merge_progress at a new range for one step of the long form and restores it on the way
// out; the percentage shown carries over both ways, so it never goes down.
class PROGRESS_RANGE {
 public:
  PROGRESS_RANGE(double base, double span, double units) : saved_(merge_progress) {
    range_.base = base;
    range_.span = span;
    range_.step = units > 0 ? span / units : 0;
    range_.percent = saved_ ? saved_->percent : 0;
    merge_progress = &range_;
  }
  ~PROGRESS_RANGE() {
    if (saved_) saved_->percent = std::max(saved_->percent, range_.percent);
    merge_progress = saved_;
  }
  PROGRESS_RANGE(const PROGRESS_RANGE&) = delete;
  PROGRESS_RANGE& operator=(const PROGRESS_RANGE&) = delete;
  // The next stretch of the same range.
  void restart(double base, double span, double units) {
    range_.base = base;
    range_.span = span;
    range_.step = units > 0 ? span / units : 0;
    range_.steps = 0;
  }

 private:
  MERGE_PROGRESS* saved_;
  MERGE_PROGRESS range_;
};

// The bands join cut pieces again through the union, which rounds where the pieces meet (a unit
// here and there along the cut lines); the sweep gives the exact union. The bands pay off where the
// sweep's growing unions would get large, so only long lists take them.
constexpr int32_t LONG_FORM_MIN = 1000;
constexpr int32_t STRIP_OVERLAP = 4;
constexpr int32_t MIN_STRIP_HEIGHT = 101;
// A group is final when nothing from another strip can reach it: whole groups of the neighbour strip
// reach 4 units over the line between (8 into this strip's widened range) and pieces cut at the line
// may bulge a few units over it where the clean-up restored a flat arc.
constexpr int32_t FINAL_MARGIN = 2 * STRIP_OVERLAP + 2;

int32_t clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

const lRECT& box_of(const pkPOLY* p) { return *p->outer_box(); }

int compare_sweep_x(const pkPOLY* a, const pkPOLY* b) {
  const lRECT &p = box_of(a), &q = box_of(b);
  if (p.xmin != q.xmin) return p.xmin < q.xmin ? -1 : 1;
  if (p.ymin != q.ymin) return p.ymin < q.ymin ? -1 : 1;
  if (p.xmax != q.xmax) return p.xmax > q.xmax ? -1 : 1;
  if (p.ymax != q.ymax) return p.ymax > q.ymax ? -1 : 1;
  return 0;
}

int compare_sweep_y(const pkPOLY* a, const pkPOLY* b) {
  const lRECT &p = box_of(a), &q = box_of(b);
  if (p.ymin != q.ymin) return p.ymin < q.ymin ? -1 : 1;
  if (p.xmin != q.xmin) return p.xmin < q.xmin ? -1 : 1;
  if (p.ymax != q.ymax) return p.ymax > q.ymax ? -1 : 1;
  if (p.xmax != q.xmax) return p.xmax > q.xmax ? -1 : 1;
  return 0;
}

bool degenerate(const pkPOLY* p) { return p->is_empty() || p->group->is_degenerate(); }

void free_items(PKPOLY_LIST& list) {
  while (list.count) delete list.RemoveHead();
}

void move_items(PKPOLY_LIST& to, PKPOLY_LIST& from) {
  while (from.count) to.AddTail(from.RemoveHead());
}

// The short form: one sweep over the whole list.
void merge_by_sweep(POLYGROUP_LIST& list) {
  PKPOLY_LIST items;
  try {
    while (lPOLYGROUP* g = list.pop_front()) items.AddTail(new pkPOLY(g));
    merge_progress_step();
    sweep_merge(items);
  } catch (...) {
    free_items(items);
    throw;
  }
  // Back in the sweep's order.
  lPOLYGROUP* chain = nullptr;
  lPOLYGROUP** tail = &chain;
  while (items.count) {
    pkPOLY* p = items.RemoveHead();
    if (lPOLYGROUP* g = p->take_group()) {
      *tail = g;
      tail = &g->next;
    }
    delete p;
  }
  *tail = nullptr;
  list.prepend_chain(chain);
}

// Groups of one band turned a quarter turn, spread over vertical strips, merged and turned back.
void merge_band(STRIP_SET& outer, STRIP& band) {
  POLYGROUP_LIST groups;
  while (band.items.count) {
    pkPOLY* p = band.items.RemoveHead();
    lPOLYGROUP* g = p->take_group();
    delete p;
    if (g) groups.push_front(g);
  }
  groups.rotate_quarter(1);
  STRIP_SET inner(0);
  inner.layout(groups);
  inner.distribute(groups, false);
  // Inside the band's share: 2 units per strip for its merge, 1 per strip for the combination.
  PROGRESS_RANGE local(merge_progress ? merge_progress->base : 0, merge_progress ? merge_progress->span : 0,
                       3.0 * inner.strip_count);
  for (STRIP& s : inner.strips) {
    merge_progress_step();
    if (s.items.count) sweep_merge(s.items);
    merge_progress_step();
    inner.settle(s);
  }
  inner.combine_pairwise();
  move_items(inner.output, inner.strips[0].items);
  for (auto* node = inner.output.head; node; node = node->next) {
    pkPOLY* p = node->item;
    lPOLYGROUP* g = p->take_group();
    g->rotate_quarter(3);
    p->set_group(g);
  }
  while (inner.pending.count) {
    lPOLY* h = inner.pending.RemoveHead();
    h->rotate_quarter(3);
    outer.pending.AddTail(h);
  }
  // Final in the band: strictly inside it.
  while (inner.output.count) band.items.AddTail(inner.output.RemoveHead());
  outer.settle(band);
}

// The points of a hole that tell which group holds it: its first-edge midpoint, then its vertices.
std::vector<lPOINT> probe_points(const lPOLY& hole) {
  std::vector<lPOINT> out;
  lPOINT m;
  hole.first_edge_midpoint(m);
  out.push_back(m);
  for (int32_t i = 0;;) {
    out.push_back(hole.vertex_point(i));
    i = hole.next_index(i);
    if (i == 0) break;
  }
  return out;
}
}  // namespace

void report_merge_percent() {
  if (!merge_progress) return;
  MERGE_PROGRESS& p = *merge_progress;
  ++p.steps;
  const double percent = p.steps * p.step + p.base;
  const int32_t shown = percent >= 99 ? 99 : std::max(1, static_cast<int32_t>(std::rint(percent)));
  if (shown <= p.percent) return;
  p.percent = shown;
  progress_note_throttled(str_printf("%d%%", shown).c_str());
}

void sort_pkpoly_list(PKPOLY_LIST& list, int (*compare)(const pkPOLY* a, const pkPOLY* b)) { list.sort(compare); }

namespace {
uint64_t candidates_seen = 0;
}  // namespace

uint64_t sweep_candidates_seen() { return candidates_seen; }

void sweep_merge(PKPOLY_LIST& list) {
  int taller = 0;
  for (auto* n = list.head; n; n = n->next) {
    const lRECT* b = n->item->outer_box();
    if (b && static_cast<int64_t>(b->ymax) - b->ymin > static_cast<int64_t>(b->xmax) - b->xmin) ++taller;
  }
  // Degenerate items have no box to sort by.
  for (auto* n = list.head; n;) {
    auto* next = n->next;
    if (!n->item->outer_box()) {
      delete n->item;
      list.RemoveAt(n);
    }
    n = next;
  }
  const bool along_x = taller > list.count - taller;
  sort_pkpoly_list(list, along_x ? compare_sweep_x : compare_sweep_y);
  // The groups in sweep order, and an index of the boxes of those not yet taken: each group is
  // united with the first later group whose box meets its own, again and again as it grows, and
  // the index finds those (a group that grows across thousands of others looked at every one of
  // them again after each union).
  namespace bgi = boost::geometry::index;
  using BOX = boost::geometry::model::box<boost::geometry::model::point<int32_t, 2, boost::geometry::cs::cartesian>>;
  using ITEM = std::pair<BOX, size_t>;
  auto as_box = [](const lRECT& r) { return BOX({r.xmin, r.ymin}, {r.xmax, r.ymax}); };
  std::vector<pkPOLY*> items;
  items.reserve(static_cast<size_t>(list.count));
  while (list.count) items.push_back(list.RemoveHead());
  std::vector<ITEM> boxes;
  boxes.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) boxes.emplace_back(as_box(box_of(items[i])), i);
  bgi::rtree<ITEM, bgi::quadratic<16>> index(boxes.begin(), boxes.end());
  std::vector<bool> gone(items.size(), false);
  auto take = [&](size_t i) {
    index.remove(boxes[i]);
    gone[i] = true;
  };
  // A union changes the growing group only where the part it takes in lies (and a few units round
  // it where the joints are cleaned): a group found apart from it is asked again only when a part
  // taken in later comes near. A part with a long outline was asked about every small group in
  // its box again after each of hundreds of unions.
  constexpr size_t NOT_APART = SIZE_MAX;
  constexpr int32_t JOINT_MARGIN = 16;
  std::vector<size_t> apart_from(items.size(), NOT_APART);
  PKPOLY_LIST result;
  try {
    for (size_t i = 0; i < items.size(); ++i) {
      if (gone[i]) continue;
      poll_user_cancel();
      pkPOLY* a = items[i];
      take(i);
      items[i] = nullptr;
      a->prepare(true);
      if (a->is_empty()) {
        delete a;
        continue;
      }
      // The groups in a's box, asked again after a union only when the union's box differs: a pour
      // that takes its pads in one by one keeps its box, and its thousands of pads were found and
      // sorted again after each of them. Those taken since are skipped.
      // A pass over them goes on after a union from the earliest group that may join now: the
      // next one, one found apart that the union came near, or one whose union gave up. Those
      // before it are taken or apart, and a plane holding thousands of pads on its copper and in
      // its clearances stepped over all of them again after each union.
      std::vector<size_t> meeting;
      std::vector<size_t> ask_again;
      size_t from = 0;
      lRECT queried = lRECT::empty();
      bool stale = true;
      for (bool grown = true; grown && a;) {
        grown = false;
        if (stale || !(box_of(a) == queried)) {
          meeting.clear();
          queried = box_of(a);
          for (auto it = index.qbegin(bgi::intersects(as_box(queried))); it != index.qend(); ++it)
            meeting.push_back(it->second);
          std::sort(meeting.begin(), meeting.end());
          stale = false;
          from = 0;
          ask_again.clear();
        }
        for (size_t at = from; at < meeting.size(); ++at) {
          const size_t j = meeting[at];
          ++candidates_seen;
          if (gone[j] || apart_from[j] == i) continue;
          pkPOLY* b = items[j];
          b->prepare(true);
          if (b->is_empty()) {
            delete b;
            items[j] = nullptr;
            take(j);
            continue;
          }
          if (box_of(a).disjoint(box_of(b))) {
            ask_again.push_back(at);
            continue;
          }
          // A group joined by thousands of others (a pour) grows here through as many unions.
          try {
            poll_user_cancel();
          } catch (...) {
            delete a;
            throw;
          }
          lRECT joined = box_of(b);
          const uint64_t unsettled = boolean_give_ups() + boolean_blunted_touches();
          pkPOLY* u = merge_pkpoly_pair(a, b);
          if (u) {
            items[j] = nullptr;
            take(j);
            joined.inflate_by(JOINT_MARGIN);
            from = at + 1;
            for (const size_t k : ask_again) from = std::min(from, k);
            ask_again.clear();
            for (auto it = index.qbegin(bgi::intersects(as_box(joined))); it != index.qend(); ++it) {
              const size_t k = it->second;
              if (apart_from[k] != i) continue;
              apart_from[k] = NOT_APART;
              const auto place = std::lower_bound(meeting.begin(), meeting.end(), k);
              if (place != meeting.end() && *place == k)
                from = std::min(from, static_cast<size_t>(place - meeting.begin()));
            }
            if (u != a) delete a;
            if (u != b) delete b;
            a = u;
            a->prepare(true);
            if (a->is_empty()) {
              delete a;
              a = nullptr;
              break;
            }
            grown = true;
            break;
          }
          if (degenerate(a)) {
            delete a;
            a = nullptr;
            if (degenerate(b)) {
              delete b;
              items[j] = nullptr;
              take(j);
            }
            break;
          }
          if (degenerate(b)) {
            delete b;
            items[j] = nullptr;
            take(j);
            continue;
          }
          // A union that fell apart into parts left b holding one of them, maybe not in its box.
          if (const BOX now = as_box(box_of(b)); !boost::geometry::equals(now, boxes[j].first)) {
            index.remove(boxes[j]);
            boxes[j].first = now;
            index.insert(boxes[j]);
            stale = true;
          }
          // A pair whose union gave up or blunted their touching corners is asked again as before.
          if (boolean_give_ups() + boolean_blunted_touches() != unsettled) {
            ask_again.push_back(at);
            continue;
          }
          apart_from[j] = i;
        }
      }
      if (a) result.AddTail(a);
    }
  } catch (...) {
    free_items(result);
    for (pkPOLY* p : items) delete p;
    throw;
  }
  list = std::move(result);
}

STRIP_SET::~STRIP_SET() {
  for (STRIP& s : strips) free_items(s.items);
  for (STRIP& s : straddling) free_items(s.items);
  free_items(output);
  while (pending.count) delete pending.RemoveHead();
}

void STRIP_SET::layout(const POLYGROUP_LIST& list) {
  box = lRECT::empty();
  double heights = 0;
  group_count = 0;
  for (const lPOLYGROUP* g = list.first; g; g = g->next) {
    if (!g->polygons) continue;
    box.add(g->polygons->box);
    heights += static_cast<double>(g->polygons->box.ymax) - g->polygons->box.ymin;
    ++group_count;
  }
  if (!group_count) box = {0, 0, 0, 0};
  const int64_t H = static_cast<int64_t>(box.ymax) - box.ymin;
  const double mean = group_count ? heights / group_count : 0;
  int k = 0;
  if (group_count > 5) {
    double r = 0;
    if (mode == 1) {
      const double x = static_cast<double>(H) - 1.2 * mean;
      if (x > 0 && H > 0) r = std::sqrt(static_cast<double>(group_count)) * x / static_cast<double>(H);
    } else {
      r = std::max(mean > 0 ? static_cast<double>(H) / mean : 0.0, group_count / 50.0);
    }
    if (r > 1) k = std::min(7, static_cast<int>(std::rint(std::log2(r))));
  }
  int64_t height = H >> k;
  while (height < MIN_STRIP_HEIGHT && k > 0) height = H >> --k;
  strip_height = clamp32(height + 1);
  strip_count = 1 << k;
  strips.clear();
  strips.resize(static_cast<size_t>(strip_count));
  straddling.clear();
  straddling.resize(static_cast<size_t>(strip_count));
  for (STRIP& line : straddling) {
    line.lo = INT32_MAX;
    line.hi = INT32_MIN;
  }
  for (int32_t i = 0; i < strip_count; ++i) {
    STRIP& s = strips[static_cast<size_t>(i)];
    int64_t lo = box.ymin + static_cast<int64_t>(i) * strip_height - STRIP_OVERLAP;
    int64_t hi = box.ymin + static_cast<int64_t>(i + 1) * strip_height + STRIP_OVERLAP;
    if (i == 0) lo -= 10;
    if (i == strip_count - 1) hi += 10;
    s.lo = clamp32(lo);
    s.hi = clamp32(hi);
  }
}

void STRIP_SET::place(pkPOLY* item) {
  const lRECT& b = box_of(item);
  const int64_t c = (static_cast<int64_t>(b.ymin) + b.ymax) / 2;
  int64_t i = (c - box.ymin) / strip_height;
  i = std::clamp<int64_t>(i, 0, strip_count - 1);
  if (i > 0 && strips[static_cast<size_t>(i)].lo >= b.ymax) --i;
  else if (i + 1 < strip_count && strips[static_cast<size_t>(i)].hi <= b.ymin) ++i;
  strips[static_cast<size_t>(i)].items.AddTail(item);
}

int32_t STRIP_SET::straddled_line(const lRECT& b) const {
  const int64_t j = (static_cast<int64_t>(b.ymin) - box.ymin) / strip_height;
  if (j < 0 || j + 1 >= strip_count) return -1;
  const STRIP &below = strips[static_cast<size_t>(j)], &above = strips[static_cast<size_t>(j + 1)];
  return b.ymin >= below.lo && b.ymax <= above.hi ? static_cast<int32_t>(j + 1) : -1;
}

void STRIP_SET::distribute(POLYGROUP_LIST& list, bool with_progress) {
  const BAND_LAYOUT bands{box.ymin, strip_height};
  const int64_t h = strip_height;
  auto fits = [&](const lRECT& b, int64_t k) {
    return b.ymin >= box.ymin + k * h - STRIP_OVERLAP && b.ymax <= box.ymin + (k + 1) * h + STRIP_OVERLAP;
  };
  while (list.first) {
    if (with_progress) merge_progress_step();
    auto* item = new pkPOLY(list.pop_front());
    item->prepare(true);
    if (item->is_empty()) {
      delete item;
      continue;
    }
    const lRECT b = box_of(item);
    const int64_t j = (static_cast<int64_t>(b.ymin) - box.ymin) / h;
    if (fits(b, j) || fits(b, j + 1)) {
      place(item);
      continue;
    }
    if (const int32_t line = straddled_line(b); line > 0) {
      STRIP& waiting = straddling[static_cast<size_t>(line)];
      waiting.lo = std::min(waiting.lo, b.ymin);
      waiting.hi = std::max(waiting.hi, b.ymax);
      waiting.items.AddTail(item);
      continue;
    }
    POLYGROUP_LIST pieces;
    try {
      cut_group_into_bands(bands, item, pieces);
    } catch (...) {
      delete item;
      throw;
    }
    if (!pieces.first) {
      // Fits one band, or the cut failed: kept whole rather than lost.
      place(item);
      continue;
    }
    const uint32_t mark = item->group ? item->group->polygons->flags & POLY_MARK : 0;
    delete item;
    while (lPOLYGROUP* g = pieces.pop_front()) {
      g->polygons->flags = (g->polygons->flags & ~POLY_MARK) | mark;
      auto* piece = new pkPOLY(g);
      piece->prepare(true);
      if (piece->is_empty()) delete piece;
      else place(piece);
    }
  }
}

void STRIP_SET::settle(STRIP& strip) {
  // Groups still waiting on a line between strips reach into the strips beside it: nothing they
  // may touch is final yet.
  auto near_waiting = [&](const lRECT& b) {
    for (const STRIP& line : straddling)
      if (line.items.count && b.ymin <= line.hi + FINAL_MARGIN && b.ymax >= line.lo - FINAL_MARGIN) return true;
    return false;
  };
  for (auto* n = strip.items.head; n;) {
    auto* next = n->next;
    pkPOLY* p = n->item;
    const lRECT* b = p->outer_box();
    if (!b) {
      delete p;
      strip.items.RemoveAt(n);
    } else if (b->ymin > strip.lo + FINAL_MARGIN && b->ymax < strip.hi - FINAL_MARGIN && !near_waiting(*b)) {
      output.AddTail(p);
      strip.items.RemoveAt(n);
    } else {
      // The group stays for the unions still to come, with its holes: a hole set aside meanwhile
      // would let the union swallow a pad that sits in it, and bring the hole back over the pad.
      p->release();
    }
    n = next;
  }
}

void STRIP_SET::combine_pairwise() {
  for (int32_t step = 1; step < strip_count; step *= 2)
    for (int32_t i = 0; i + step < strip_count; i += 2 * step) {
      STRIP& a = strips[static_cast<size_t>(i)];
      STRIP& b = strips[static_cast<size_t>(i + step)];
      STRIP& line = straddling[static_cast<size_t>(i + step)];
      const bool meet = (a.items.count && b.items.count) || line.items.count;
      move_items(a.items, b.items);
      move_items(a.items, line.items);
      a.hi = b.hi;
      if (meet && a.items.count > 1) {
        merge_progress_step();
        sweep_merge(a.items);
      }
      settle(a);
    }
}

void STRIP_SET::attach_pending_holes() {
  if (!pending.count) return;
  for (auto* n = output.head; n; n = n->next) n->item->prepare(true);
  PKPOLY_TREE tree(output);
  while (pending.count) {
    lPOLY* hole = pending.RemoveHead();
    if (hole->used <= 0) {
      delete hole;
      continue;
    }
    pkPOLY* best = nullptr;
    // The innermost group holding the probe point: a later candidate replaces the current one
    // when it lies inside it.
    for (const lPOINT& q : probe_points(*hole)) {
      const lRECT at{q.x, q.y, q.x, q.y};
      tree.query(
          tree.root,
          [&](QUAD_TREE<pkPOLY*>& t) {
            pkPOLY* c = t.current->item.item;
            if (c->is_empty() || !c->outer->contains_point(q.x, q.y)) return false;
            if (!best) {
              best = c;
              return false;
            }
            lPOINT m;
            c->outer->polygon->first_edge_midpoint(m);
            if (best->outer->contains_point(m.x, m.y)) best = c;
            return false;
          },
          at);
      if (best) break;
    }
    if (!best) {
      // No probe point inside any outline (the hole rests on outlines everywhere): the smallest
      // group whose box holds the hole's box.
      double smallest = 0;
      tree.query(
          tree.root,
          [&](QUAD_TREE<pkPOLY*>& t) {
            pkPOLY* c = t.current->item.item;
            if (c->is_empty() || !hole->box.is_inside(box_of(c))) return false;
            const lRECT& cb = box_of(c);
            const double area = (static_cast<double>(cb.xmax) - cb.xmin) * (static_cast<double>(cb.ymax) - cb.ymin);
            if (!best || area < smallest) best = c, smallest = area;
            return false;
          },
          hole->box);
    }
    if (!best) {
      safe_debug_printf("Merge: a hole at (%d, %d)-(%d, %d) lies in no merged group and was left out\n", hole->box.xmin,
                        hole->box.ymin, hole->box.xmax, hole->box.ymax);
      delete hole;
      continue;
    }
    lPOLY* outer = best->group->polygons;
    hole->next = outer->next;
    outer->next = hole;
  }
}

int32_t merge_by_bands(POLYGROUP_LIST& list) {
  list.set_orientation(true);
  if (current_progress_reporter && current_progress_reporter->callback != progress_no_op)
    merge_progress_step = report_merge_percent;
  STRIP_SET set(1);
  set.layout(list);
  const double bands = set.strip_count;
  // 18 units per band: 2 for the distribution, 15 for the band's own merge, 1 for the combination.
  PROGRESS_RANGE range(0, 100, 9.0 * std::max(1, set.group_count));
  set.distribute(list, true);
  for (int32_t b = 0; b < set.strip_count; ++b) {
    STRIP& band = set.strips[static_cast<size_t>(b)];
    range.restart(100 * (2 * bands + 15 * b) / (18 * bands), 100 * 15 / (18 * bands), 1);
    if (band.items.count) merge_band(set, band);
  }
  range.restart(100 * 17 / 18.0, 100 / 18.0, bands);
  set.combine_pairwise();
  move_items(set.output, set.strips[0].items);
  set.attach_pending_holes();
  lPOLYGROUP* chain = nullptr;
  lPOLYGROUP** tail = &chain;
  while (set.output.count) {
    pkPOLY* p = set.output.RemoveHead();
    if (lPOLYGROUP* g = p->take_group()) {
      *tail = g;
      tail = &g->next;
    }
    delete p;
  }
  *tail = nullptr;
  list.prepend_chain(chain);
  return list.count();
}

int32_t merge_polygon_groups(POLYGROUP_LIST& list, bool long_form_allowed) {
  list.set_orientation(true);
  const int32_t n = list_length_capped(LONG_FORM_MIN, list.first);
  if (n < 2) return n;
  merge_progress_step = merge_progress_no_op;
  if (long_form_allowed && n >= LONG_FORM_MIN) return merge_by_bands(list);
  merge_by_sweep(list);
  return list.count();
}

namespace {

using GROUP_BOX =
    boost::geometry::model::box<boost::geometry::model::point<int32_t, 2, boost::geometry::cs::cartesian>>;

GROUP_BOX group_box(const lPOLYGROUP& g) {
  const lRECT& b = g.polygons->box;
  return GROUP_BOX({b.xmin, b.ymin}, {b.xmax, b.ymax});
}

lRECT box_of_list(const POLYGROUP_LIST& list) {
  lRECT box = lRECT::empty();
  for (const lPOLYGROUP* g = list.first; g; g = g->next)
    if (g->polygons) box.add(g->polygons->box);
  return box;
}

// The bits of x and y interleaved: the position along a Z-shaped curve through the plane.
uint64_t z_order(uint32_t x, uint32_t y) {
  auto spread = [](uint64_t v) {
    v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
    v = (v | (v << 8)) & 0x00FF00FF00FF00FFull;
    v = (v | (v << 4)) & 0x0F0F0F0F0F0F0F0Full;
    v = (v | (v << 2)) & 0x3333333333333333ull;
    v = (v | (v << 1)) & 0x5555555555555555ull;
    return v;
  };
  return spread(x) | (spread(y) << 1);
}

uint32_t centre_offset(int32_t lo, int32_t hi, int32_t origin) {
  return static_cast<uint32_t>((static_cast<int64_t>(lo) + hi) / 2 - origin);
}

using BOX_KEY = std::tuple<int32_t, int32_t, int32_t, int32_t>;
BOX_KEY key_of(const lRECT& b) { return {b.ymin, b.xmin, b.ymax, b.xmax}; }

// An order of groups by what they are, not by where the list holds them: the elements' order in
// the job (selecting some moves them) must not change which unions are made in which order, nor
// the order of the holes they leave. By outline box, then the rings' vertices.
int compare_rings(const lPOLY& p, const lPOLY& q) {
  if (key_of(p.box) != key_of(q.box)) return key_of(p.box) < key_of(q.box) ? -1 : 1;
  if (p.used != q.used) return p.used < q.used ? -1 : 1;
  const auto [pa, qa] = std::mismatch(p.points, p.points + p.used, q.points);
  return pa == p.points + p.used ? 0 : *pa < *qa ? -1 : 1;
}

bool drawn_before(const lPOLYGROUP& a, const lPOLYGROUP& b) {
  for (const lPOLY *p = a.polygons, *q = b.polygons; p || q; p = p->next, q = q->next) {
    if (!p || !q) return !p;
    if (const int c = compare_rings(*p, *q)) return c < 0;
  }
  return false;
}

using BOX_TREE = boost::geometry::index::rtree<std::pair<GROUP_BOX, size_t>, boost::geometry::index::quadratic<16>>;

// The holes of the group whose boxes meet no box of the other list's groups in the union (the
// others' near groups, with their box `others`): nothing of the other list reaches them, so the
// union leaves them as they are. They sit out the union and go back to the united group that holds
// them: a piece with a hole in every ring of a layer was otherwise prepared, united and measured
// again whole at every level of the tree, where only the holes along the seam take part.
void set_aside_far_holes(lPOLYGROUP& g, const lRECT& others, const BOX_TREE& tree,
                         std::vector<std::unique_ptr<lPOLY>>& aside) {
  if (!g.polygons) return;
  for (lPOLY** link = &g.polygons->next; *link;) {
    lPOLY* h = *link;
    const lRECT& b = h->box;
    const GROUP_BOX hole_box({b.xmin, b.ymin}, {b.xmax, b.ymax});
    if (!b.disjoint(others) && tree.qbegin(boost::geometry::index::intersects(hole_box)) != tree.qend()) {
      link = &h->next;
      continue;
    }
    *link = h->next;
    h->next = nullptr;
    aside.emplace_back(h);
  }
}

// The holes set aside go back into the united groups: with one group, into it; otherwise each into
// the innermost group that holds it, as the long form attaches its pending holes.
void restore_far_holes(POLYGROUP_LIST& united, std::vector<std::unique_ptr<lPOLY>>& holes) {
  if (holes.empty()) return;
  if (united.first && !united.first->next && united.first->polygons) {
    lPOLY* outer = united.first->polygons;
    for (auto& h : holes) {
      h->next = outer->next;
      outer->next = h.release();
    }
    holes.clear();
    return;
  }
  STRIP_SET set(1);
  for (auto& h : holes) set.pending.AddTail(h.release());
  holes.clear();
  while (lPOLYGROUP* g = united.pop_front()) set.output.AddTail(new pkPOLY(g));
  set.attach_pending_holes();
  lPOLYGROUP* chain = nullptr;
  lPOLYGROUP** tail = &chain;
  for (auto* n = set.output.head; n; n = n->next)
    if (lPOLYGROUP* g = n->item->take_group()) {
      *tail = g;
      tail = &g->next;
    }
  *tail = nullptr;
  united.prepend_chain(chain);
}

}  // namespace

int32_t merge_in_tree(POLYGROUP_LIST& list, GROUP_ARRIVAL* arrival) {
  namespace bgi = boost::geometry::index;
  std::vector<std::unique_ptr<lPOLYGROUP>> groups;
  while (lPOLYGROUP* g = list.pop_front()) {
    if (!lPOLYGROUP::is_degenerate(g)) {
      groups.emplace_back(g);
      continue;
    }
    if (arrival) arrival->erase(g);
    delete g;
  }
  if (groups.size() < 2) {
    for (auto& g : groups) list.push_front(g.release());
    return list.count();
  }
  // The clusters of groups whose boxes meet, each united in a tree of its own laid out over its own
  // box. Which unions close a void decides whether a void narrower than the engine keeps survives,
  // so a cluster's answer must not hang on groups far away: a copy of a layer beside it changed the
  // curve's origin and the pairing, and each copy kept other slivers.
  std::vector<size_t> parent(groups.size());
  std::iota(parent.begin(), parent.end(), size_t{0});
  auto root_of = [&](size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  {
    std::vector<std::pair<GROUP_BOX, size_t>> boxes;
    boxes.reserve(groups.size());
    for (size_t i = 0; i < groups.size(); ++i) boxes.push_back({group_box(*groups[i]), i});
    const BOX_TREE tree(boxes.begin(), boxes.end());
    for (const auto& [box, i] : boxes)
      for (auto it = tree.qbegin(bgi::intersects(box)); it != tree.qend(); ++it) {
        const size_t a = root_of(i), b = root_of(it->second);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
      }
  }
  std::vector<std::vector<size_t>> members_of(groups.size());
  for (size_t i = 0; i < groups.size(); ++i) members_of[root_of(i)].push_back(i);
  // Clusters in the order of their boxes, and each cluster's groups along the curve, then as
  // drawn_before orders them: the list's order does not count.
  std::vector<std::tuple<BOX_KEY, size_t, lRECT>> clusters;
  for (size_t root = 0; root < members_of.size(); ++root) {
    if (members_of[root].empty()) continue;
    lRECT box = lRECT::empty();
    for (const size_t i : members_of[root]) box.add(groups[i]->polygons->box);
    clusters.emplace_back(key_of(box), root, box);
  }
  std::sort(clusters.begin(), clusters.end(), [](const auto& a, const auto& b) {
    return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
  });
  POLYGROUP_LIST united;
  // Last first: each cluster's groups go to the front.
  for (auto c = clusters.rbegin(); c != clusters.rend(); ++c) {
    const lRECT& box = std::get<2>(*c);
    std::vector<std::pair<uint64_t, size_t>> order;
    order.reserve(members_of[std::get<1>(*c)].size());
    for (const size_t i : members_of[std::get<1>(*c)]) {
      const lRECT& b = groups[i]->polygons->box;
      order.push_back({z_order(centre_offset(b.xmin, b.xmax, box.xmin), centre_offset(b.ymin, b.ymax, box.ymin)), i});
    }
    std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
      if (a.first != b.first) return a.first < b.first;
      return drawn_before(*groups[a.second], *groups[b.second]);
    });
    // One list per group, then each pair of neighbouring lists united into the first slot of the
    // level above; a slot is always read before it is written again.
    std::vector<POLYGROUP_LIST> level(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
      lPOLYGROUP* g = groups[order[k].second].release();
      g->set_orientation(true);
      level[k].push_front(g);
    }
    for (size_t width = level.size(); width > 1; width = (width + 1) / 2) {
      for (size_t i = 0; 2 * i < width; ++i) {
        POLYGROUP_LIST& first = level[2 * i];
        // A layer's copper can take seconds to unite: a Cancel is looked for between the unions.
        poll_user_cancel();
        if (2 * i + 1 < width) unite_merged_lists(first, level[2 * i + 1], arrival);
        if (i) level[i].take(first);
      }
    }
    united.prepend_chain(std::exchange(level[0].first, nullptr));
  }
  list.take(united);
  return list.count();
}

namespace {

// The largest arrival of a range of parts sorted by area, in log n (a tree over their arrivals).
class LATEST_IN_RANGE {
 public:
  explicit LATEST_IN_RANGE(const std::vector<std::pair<double, size_t>>& parts)
      : n_(parts.size()), tree_(2 * parts.size()) {
    for (size_t i = 0; i < n_; ++i) tree_[n_ + i] = parts[i].second;
    for (size_t i = n_ - 1; i > 0 && n_ > 1; --i) tree_[i] = std::max(tree_[2 * i], tree_[2 * i + 1]);
  }
  // Over [lo, hi), hi > lo.
  size_t operator()(std::ptrdiff_t lo, std::ptrdiff_t hi) const {
    size_t best = 0;
    for (size_t a = n_ + static_cast<size_t>(lo), b = n_ + static_cast<size_t>(hi); a < b; a /= 2, b /= 2) {
      if (a & 1) best = std::max(best, tree_[a++]);
      if (b & 1) best = std::max(best, tree_[--b]);
    }
    return best;
  }

 private:
  size_t n_;
  std::vector<size_t> tree_;
};

}  // namespace

void unite_merged_lists(POLYGROUP_LIST& into, POLYGROUP_LIST& from, GROUP_ARRIVAL* arrival) {
  namespace bgi = boost::geometry::index;
  if (!from.first) return;
  if (!into.first) {
    into.take(from);
    return;
  }
  const lRECT into_box = box_of_list(into), from_box = box_of_list(from);
  // The groups near the other list's box, into's first; the others stay where they are.
  std::vector<std::unique_ptr<lPOLYGROUP>> near;
  size_t near_into = 0;
  for (auto [list, other_box] : {std::pair{&into, from_box}, std::pair{&from, into_box}}) {
    POLYGROUP_LIST far;
    while (lPOLYGROUP* g = list->pop_front()) {
      if (!g->polygons || g->polygons->box.disjoint(other_box)) far.push_front(g);
      else near.emplace_back(g);
    }
    list->take(far);
    if (list == &into) near_into = near.size();
  }
  into.prepend_chain(from.first);
  from.first = nullptr;
  if (near.empty()) return;
  // Which groups meet in one union, and the order of the holes set aside, as drawn_before orders
  // the groups (the lists come in the order the groups arrived).
  auto by_drawing = [](const auto& a, const auto& b) { return drawn_before(*a, *b); };
  std::stable_sort(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(near_into), by_drawing);
  std::stable_sort(near.begin() + static_cast<std::ptrdiff_t>(near_into), near.end(), by_drawing);
  // Groups of one list meet only groups of the other: the sets of groups whose boxes meet across.
  std::vector<size_t> parent(near.size());
  std::iota(parent.begin(), parent.end(), size_t{0});
  auto root_of = [&](size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  // The near groups of each list with their boxes' union.
  BOX_TREE trees[2];
  lRECT near_boxes[2] = {lRECT::empty(), lRECT::empty()};
  if (near_into && near_into < near.size()) {
    for (int side = 0; side < 2; ++side) {
      std::vector<std::pair<GROUP_BOX, size_t>> boxes;
      for (size_t i = side ? near_into : 0; i < (side ? near.size() : near_into); ++i) {
        boxes.push_back({group_box(*near[i]), i});
        near_boxes[side].add(near[i]->polygons->box);
      }
      trees[side] = BOX_TREE(boxes.begin(), boxes.end());
    }
    for (size_t j = near_into; j < near.size(); ++j)
      for (auto it = trees[0].qbegin(bgi::intersects(group_box(*near[j]))); it != trees[0].qend(); ++it)
        parent[root_of(it->second)] = root_of(j);
  }
  std::vector<size_t> members(near.size(), 0);
  for (size_t i = 0; i < near.size(); ++i) ++members[root_of(i)];
  std::vector<std::vector<std::unique_ptr<lPOLY>>> aside(near.size());
  for (size_t i = 0; i < near.size(); ++i) {
    const int other = i < near_into ? 1 : 0;
    if (members[root_of(i)] > 1) set_aside_far_holes(*near[i], near_boxes[other], trees[other], aside[root_of(i)]);
  }
  std::vector<POLYGROUP_LIST> sets(near.size());
  for (size_t i = 0; i < near.size(); ++i) sets[root_of(i)].push_front(near[i].release());
  for (size_t k = 0; k < sets.size(); ++k) {
    POLYGROUP_LIST& set = sets[k];
    if (set.first && set.first->next) {
      poll_user_cancel();
      // The parts' entries go before the union: a new group may take a freed part's address. A
      // union no larger than one of its parts is that part (it covers the others) and keeps the
      // part's arrival; any other takes the latest of its parts', as uniting in arrival order
      // drops a group that one group covers and puts every other union where its last part came.
      std::vector<std::pair<double, size_t>> parts;
      size_t latest = 0;
      if (arrival)
        for (const lPOLYGROUP* g = set.first; g; g = g->next)
          if (const auto known = arrival->find(g); known != arrival->end()) {
            parts.push_back({g->area(), known->second});
            latest = std::max(latest, known->second);
            arrival->erase(known);
          }
      merge_polygon_groups(set, false);
      std::sort(parts.begin(), parts.end());
      if (arrival) {
        // Equal parts are not covered one by the other: their union comes with the later one. Many
        // parts of one area (the pads of a plane's clearances) are asked for their latest at once.
        const LATEST_IN_RANGE latest_of(parts);
        for (const lPOLYGROUP* g = set.first; g; g = g->next) {
          const double area = g->area(), slack = 1e-9 * std::abs(area) + 1;
          const auto lo = std::lower_bound(parts.begin(), parts.end(), std::pair{area - slack, size_t{0}});
          const auto hi = std::partition_point(lo, parts.end(), [&](const auto& p) { return p.first <= area + slack; });
          (*arrival)[g] = lo == hi ? latest : latest_of(lo - parts.begin(), hi - parts.begin());
        }
      }
      restore_far_holes(set, aside[k]);
    }
    into.prepend_chain(set.first);
    set.first = nullptr;
  }
}

namespace {

int32_t vertex_count(const pkPOLY& p) {
  int32_t n = 0;
  if (p.group)
    for (const lPOLY* q = p.group->polygons; q; q = q->next) n += q->count;
  return n;
}

// Unites any two parts of one set that merge, the later one first, until no pair merges. Only
// parts whose boxes meet are tried, a pair that did not merge only again once one of them has
// changed, and the parts go in rounds in which each is united at most once: a chain of parts that
// touch one after another halves each round instead of growing one union part by part (which
// prepared and united the growing union again at every step).
void unite_meeting_parts(const std::vector<pkPOLY*>& parts, std::vector<std::unique_ptr<pkPOLY>>& items,
                         uint64_t* vertices_united) {
  namespace bg = boost::geometry;
  namespace bgi = boost::geometry::index;
  using BOX = bg::model::box<bg::model::point<int32_t, 2, bg::cs::cartesian>>;
  struct PART {
    pkPOLY* item;
    size_t place;     // the earlier part's place goes to a union
    uint64_t serial;  // a new one whenever the part's group changes
    BOX box;
    bool alive;
    size_t made_in = 0;  // the round of the union that made it: it waits for the next round
  };
  std::vector<PART> all;
  auto box_of = [](const pkPOLY& p) {
    const lRECT* b = p.outer_box();
    return b ? BOX({b->xmin, b->ymin}, {b->xmax, b->ymax}) : BOX({0, 0}, {0, 0});
  };
  uint64_t serials = 0;
  for (size_t k = 0; k < parts.size(); ++k) all.push_back({parts[k], k, serials++, box_of(*parts[k]), true});
  using VALUE = std::pair<BOX, size_t>;
  bgi::rtree<VALUE, bgi::quadratic<16>> tree;
  for (size_t k = 0; k < all.size(); ++k) tree.insert({all[k].box, k});
  std::set<std::pair<uint64_t, uint64_t>> apart;  // pairs of serials tried without a union
  auto refresh = [&](size_t k) {
    tree.remove(VALUE{all[k].box, k});
    all[k].box = box_of(*all[k].item);
    all[k].serial = serials++;
    tree.insert({all[k].box, k});
  };
  std::vector<size_t> active(all.size());
  std::iota(active.begin(), active.end(), size_t{0});
  std::vector<VALUE> near;
  size_t round = 0;
  while (!active.empty()) {
    poll_user_cancel();
    ++round;
    std::vector<size_t> next;
    for (const size_t a : active) {
      if (!all[a].alive || all[a].made_in == round) continue;
      near.clear();
      tree.query(bgi::intersects(all[a].box), std::back_inserter(near));
      std::sort(near.begin(), near.end(),
                [&](const VALUE& x, const VALUE& y) { return all[x.second].place < all[y.second].place; });
      for (const VALUE& v : near) {
        const size_t b = v.second;
        if (b == a || all[b].made_in == round || !all[b].alive) continue;
        const size_t first = all[a].place < all[b].place ? a : b, later = first == a ? b : a;
        const auto key = std::minmax(all[a].serial, all[b].serial);
        if (apart.count(key)) continue;
        pkPOLY* const earlier_item = all[first].item;
        pkPOLY* const later_item = all[later].item;
        const lPOLYGROUP* const groups[2] = {earlier_item->group, later_item->group};
        if (vertices_united)
          *vertices_united += static_cast<uint64_t>(vertex_count(*earlier_item) + vertex_count(*later_item));
        pkPOLY* u = merge_pkpoly_pair(later_item, earlier_item);
        if (!u) {
          // Parted at a neck, the two keep new groups: they are new parts.
          if (earlier_item->group != groups[0] || later_item->group != groups[1]) {
            refresh(a);
            refresh(b);
            next.push_back(std::min(a, b));
            next.push_back(std::max(a, b));
          } else {
            apart.insert(key);
          }
          continue;
        }
        for (pkPOLY* p : {earlier_item, later_item})
          if (p != u) p->free_group();
        if (u != earlier_item && u != later_item) {
          items.emplace_back(u);
          u->prepare(true);
        }
        tree.remove(VALUE{all[a].box, a});
        tree.remove(VALUE{all[b].box, b});
        all[a].alive = all[b].alive = false;
        all.push_back({u, all[first].place, serials++, box_of(*u), true, round});
        tree.insert({all.back().box, all.size() - 1});
        next.push_back(all.size() - 1);
        break;
      }
    }
    // The next round in the parts' order, as the pairs were tried from the first part on.
    std::sort(next.begin(), next.end(), [&](size_t x, size_t y) {
      return std::pair{all[x].place, x} < std::pair{all[y].place, y};
    });
    next.erase(std::unique(next.begin(), next.end()), next.end());
    active.swap(next);
  }
}

}  // namespace

int32_t join_touching_groups(POLYGROUP_LIST& list, uint64_t* vertices_united) {
  namespace bg = boost::geometry;
  namespace bgi = boost::geometry::index;
  using BOX = bg::model::box<bg::model::point<int32_t, 2, bg::cs::cartesian>>;
  std::vector<std::unique_ptr<pkPOLY>> items;
  std::vector<std::pair<BOX, size_t>> boxes;
  // Prepared only when a neighbour's box meets theirs: most groups of a layer stand apart.
  while (lPOLYGROUP* g = list.pop_front()) {
    auto item = std::make_unique<pkPOLY>(g);
    if (lPOLYGROUP::is_degenerate(g)) continue;
    const lRECT& b = g->polygons->box;
    boxes.push_back({BOX({b.xmin, b.ymin}, {b.xmax, b.ymax}), items.size()});
    items.push_back(std::move(item));
  }
  // The groups that meet, joined into sets; boxes that touch are enough to be asked.
  std::vector<size_t> parent(items.size());
  std::iota(parent.begin(), parent.end(), size_t{0});
  auto root_of = [&](size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  bool any = false;
  const bgi::rtree<std::pair<BOX, size_t>, bgi::quadratic<16>> tree(boxes.begin(), boxes.end());
  for (const auto& [box, i] : boxes) {
    poll_user_cancel();
    for (auto it = tree.qbegin(bgi::intersects(box)); it != tree.qend(); ++it) {
      const size_t j = it->second;
      if (j <= i || root_of(i) == root_of(j) || relation(*items[i], *items[j]) == 0) continue;
      parent[root_of(j)] = root_of(i);
      any = true;
    }
  }
  if (any) {
    std::vector<std::vector<pkPOLY*>> sets(items.size());
    for (size_t i = 0; i < items.size(); ++i) sets[root_of(i)].push_back(items[i].get());
    for (std::vector<pkPOLY*>& parts : sets)
      if (parts.size() > 1) unite_meeting_parts(parts, items, vertices_united);
  }
  lPOLYGROUP* chain = nullptr;
  lPOLYGROUP** tail = &chain;
  for (auto& item : items)
    if (lPOLYGROUP* g = item->take_group()) {
      *tail = g;
      tail = &g->next;
    }
  *tail = nullptr;
  list.prepend_chain(chain);
  return list.count();
}

void POLYGROUP_LIST::merge_in_session() {
  GEOMETRY_SESSION session(nullptr, true);
  merge_polygon_groups(*this, true);
}
