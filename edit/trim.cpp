#include "edit/trim.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "edit/box_ladder.h"
#include "edit/edit_engine.h"
#include "geometry/distance.h"
#include "geometry/segment.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/model_hooks.h"
#include "model/poly_ops.h"
#include "model/selection_filter.h"
#include "model/settings_block.h"
#include "model/undo.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

namespace {

constexpr double TWO_PI = 2 * M_PI;

struct dXY {
  double x, y;
};

dXY as_d(const lPOINT& p) { return {static_cast<double>(p.x), static_cast<double>(p.y)}; }
double distance(dXY p, dXY q) { return std::hypot(p.x - q.x, p.y - q.y); }
double distance(const lPOINT& p, const lPOINT& q) { return distance(as_d(p), as_d(q)); }

// Arc geometry of an edge: its centre, radius and where a point of its circle lies along it.
dXY centre(const TRIM_EDGE& e) { return {static_cast<double>(e.arc_words.cx), static_cast<double>(e.arc_words.cy)}; }
double radius(const TRIM_EDGE& e) { return (distance(as_d(e.a), centre(e)) + distance(as_d(e.b), centre(e))) / 2; }
double angle_of(const TRIM_EDGE& e, dXY p) {
  const dXY c = centre(e);
  return std::atan2(p.y - c.y, p.x - c.x);
}
// The clockwise turn about the centre from the arc's start to p, in [0, 2 pi).
double clockwise_turn(const TRIM_EDGE& e, dXY p) {
  double u = std::fmod(angle_of(e, as_d(e.a)) - angle_of(e, p), TWO_PI);
  if (u < 0) u += TWO_PI;
  return u;
}
double arc_sweep(const TRIM_EDGE& e) {
  const double s = clockwise_turn(e, as_d(e.b));
  return s > 0 ? s : TWO_PI;
}

}  // namespace

double TRIM_EDGE::length() const {
  if (arc) return arc_sweep(*this) * radius(*this);
  return std::hypot(static_cast<double>(int64_t{b.x} - a.x), static_cast<double>(int64_t{b.y} - a.y));
}

ARC_WORDS TRIM_EDGE::current_arc_words() const {
  lSEG s;
  s.cx = arc_words.cx, s.cy = arc_words.cy;
  s.x1 = a.x - s.cx, s.y1 = a.y - s.cy, s.x2 = b.x - s.cx, s.y2 = b.y - s.cy;
  s.flags = SEG_ARC;
  s.normalize_arc(false);
  ARC_WORDS w;
  set_arc_words(w, s);
  w.quadrants |= arc_words.quadrants & QUAD_REVERSED;
  return w;
}

namespace {

lRECT edge_box(const TRIM_EDGE& e) {
  if (e.arc) return arc_words_box((e.flags & TRIM_CHANGED) ? e.current_arc_words() : e.arc_words);
  lRECT r = lRECT::empty();
  r.extend(e.a.x, e.a.y);
  r.extend(e.b.x, e.b.y);
  return r;
}

bool both_done(const TRIM_EDGE& e) { return (e.flags & (TRIM_START_DONE | TRIM_END_DONE)) == 3; }
uint32_t done_bit(bool end) { return end ? TRIM_END_DONE : TRIM_START_DONE; }
const lPOINT& end_point(const TRIM_EDGE& e, bool end) { return end ? e.b : e.a; }
lPOINT& end_point(TRIM_EDGE& e, bool end) { return end ? e.b : e.a; }

// Where a point of the edge's line or circle lies along the edge: 0 at its start, 1 at its end. On an
// arc's circle the points of the gap count from the nearer end, before the start or past the end.
double along(const TRIM_EDGE& e, dXY p) {
  if (!e.arc) {
    const double dx = static_cast<double>(e.b.x) - e.a.x, dy = static_cast<double>(e.b.y) - e.a.y;
    const double len2 = dx * dx + dy * dy;
    return len2 > 0 ? ((p.x - e.a.x) * dx + (p.y - e.a.y) * dy) / len2 : 0;
  }
  const double s = arc_sweep(e);
  double u = clockwise_turn(e, p);
  if (u > s + (TWO_PI - s) / 2) u -= TWO_PI;
  return u / s;
}

// The crossing of two segments, each lengthened by its own amount at both ends; none when parallel or
// the crossing lies outside either.
std::optional<dXY> segment_crossing(dXY a1, dXY a2, double grow_a, dXY b1, dXY b2, double grow_b) {
  const double ax = a2.x - a1.x, ay = a2.y - a1.y, bx = b2.x - b1.x, by = b2.y - b1.y;
  const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
  if (la == 0 || lb == 0) return std::nullopt;
  const double den = ax * by - ay * bx;
  if (std::fabs(den) < 1e-9 * la * lb) return std::nullopt;
  const double t = ((b1.x - a1.x) * by - (b1.y - a1.y) * bx) / den;
  const double u = ((b1.x - a1.x) * ay - (b1.y - a1.y) * ax) / den;
  const double ga = grow_a / la, gb = grow_b / lb;
  if (t < -ga || t > 1 + ga || u < -gb || u > 1 + gb) return std::nullopt;
  return dXY{a1.x + t * ax, a1.y + t * ay};
}

// The crossing of the two lines through the segments; none when parallel.
std::optional<dXY> line_crossing(dXY a1, dXY a2, dXY b1, dXY b2) {
  const double ax = a2.x - a1.x, ay = a2.y - a1.y, bx = b2.x - b1.x, by = b2.y - b1.y;
  const double den = ax * by - ay * bx;
  if (std::fabs(den) < 1e-9 * std::hypot(ax, ay) * std::hypot(bx, by) || den == 0) return std::nullopt;
  const double t = ((b1.x - a1.x) * by - (b1.y - a1.y) * bx) / den;
  return dXY{a1.x + t * ax, a1.y + t * ay};
}

// A touching line or circle counts as meeting once: the rounding of a tangent must not lose it.
double root_of(double h2, double scale) {
  if (h2 >= 0) return std::sqrt(h2);
  return h2 > -1e-12 * scale * scale ? 0 : -1;
}

int line_meets_circle(dXY p1, dXY p2, dXY c, double r, dXY out[2]) {
  const double dx = p2.x - p1.x, dy = p2.y - p1.y, len2 = dx * dx + dy * dy;
  if (len2 == 0) return 0;
  const double t = ((c.x - p1.x) * dx + (c.y - p1.y) * dy) / len2;
  const dXY foot{p1.x + t * dx, p1.y + t * dy};
  const double d = distance(foot, c);
  const double h = root_of((r - d) * (r + d), r);
  if (h < 0) return 0;
  const double k = h / std::sqrt(len2);
  out[0] = {foot.x - k * dx, foot.y - k * dy};
  out[1] = {foot.x + k * dx, foot.y + k * dy};
  return h > 0 ? 2 : 1;
}

int circles_meet(dXY c1, double r1, dXY c2, double r2, dXY out[2]) {
  const double d = distance(c1, c2);
  if (d == 0) return 0;
  const double a = (r1 * r1 - r2 * r2 + d * d) / (2 * d);
  const double h = root_of((r1 - a) * (r1 + a), r1);
  if (h < 0) return 0;
  const dXY m{c1.x + a * (c2.x - c1.x) / d, c1.y + a * (c2.y - c1.y) / d};
  const double kx = h * (c2.y - c1.y) / d, ky = h * (c2.x - c1.x) / d;
  out[0] = {m.x - kx, m.y + ky};
  out[1] = {m.x + kx, m.y - ky};
  return h > 0 ? 2 : 1;
}

// Where the two edges' circles (lines of traces) meet, unbounded: up to two points.
int curves_meet(const TRIM_EDGE& e, const TRIM_EDGE& f, dXY out[2]) {
  if (!e.arc && !f.arc) {
    const auto x = line_crossing(as_d(e.a), as_d(e.b), as_d(f.a), as_d(f.b));
    if (x) out[0] = *x;
    return x ? 1 : 0;
  }
  if (!e.arc) return line_meets_circle(as_d(e.a), as_d(e.b), centre(f), radius(f), out);
  if (!f.arc) return line_meets_circle(as_d(f.a), as_d(f.b), centre(e), radius(e), out);
  return circles_meet(centre(e), radius(e), centre(f), radius(f), out);
}

bool within(const TRIM_EDGE& e, dXY p, double grow) {
  const double t = along(e, p), g = grow / e.length();
  return t >= -g && t <= 1 + g;
}

// The crossing of two edges, each lengthened by its own amount at both ends (arcs along their
// circles); of two, the one nearer to the point.
std::optional<dXY> crossing(const TRIM_EDGE& e, double grow_e, const TRIM_EDGE& f, double grow_f, dXY near) {
  if (!e.arc && !f.arc) return segment_crossing(as_d(e.a), as_d(e.b), grow_e, as_d(f.a), as_d(f.b), grow_f);
  dXY points[2];
  const int count = curves_meet(e, f, points);
  std::optional<dXY> best;
  for (int k = 0; k < count; ++k)
    if (within(e, points[k], grow_e) && within(f, points[k], grow_f) &&
        (!best || distance(points[k], near) < distance(*best, near)))
      best = points[k];
  return best;
}

// The shortest distance from a point to the edge.
double point_to_edge(const lPOINT& p, const TRIM_EDGE& e) {
  if (!e.arc) {
    const double t = std::clamp(along(e, as_d(p)), 0.0, 1.0);
    const dXY foot{e.a.x + t * (static_cast<double>(e.b.x) - e.a.x), e.a.y + t * (static_cast<double>(e.b.y) - e.a.y)};
    return distance(as_d(p), foot);
  }
  const double t = along(e, as_d(p));
  if (t >= 0 && t <= 1 && !(p == lPOINT{e.arc_words.cx, e.arc_words.cy}))
    return std::fabs(distance(as_d(p), centre(e)) - radius(e));
  return std::min(distance(p, e.a), distance(p, e.b));
}

// The distance between two edges that do not cross, measured from the ends of each to the other.
double gap_between(const TRIM_EDGE& e, const TRIM_EDGE& f) {
  if (!e.arc && !f.arc) return straight_segment_distance({e.a.x, e.a.y, e.b.x, e.b.y}, {f.a.x, f.a.y, f.b.x, f.b.y});
  return std::min({point_to_edge(e.a, f), point_to_edge(e.b, f), point_to_edge(f.a, e), point_to_edge(f.b, e)});
}

bool in_range(dXY p) { return std::fabs(p.x) <= COORD_LIMIT && std::fabs(p.y) <= COORD_LIMIT; }
lPOINT rounded(dXY p) {
  lPOINT out;
  out.set_rounded(p.x, p.y);
  return out;
}

class TRIM {
 public:
  TRIM(std::vector<TRIM_EDGE>& edges, uint32_t connect, uint32_t clip_length, double fraction, TRIM_RESULT& result)
      : edges_(edges), connect_(connect), clip_length_(clip_length), fraction_(fraction), result_(result) {}

  void run() {
    bounds_ = lRECT::empty();
    for (const TRIM_EDGE& e : edges_) bounds_.add(edge_box(e));
    build_indexes(true);
    joins_and_duplicates();
    build_indexes(false);
    if (clip_length_ != 0) for_each_probe_end([this](uint32_t i, bool end) { clip_pair(i, end); });
    if (connect_ != 0) for_each_probe_end([this](uint32_t i, bool end) { connect_end(i, end); });
    if (clip_length_ != 0) {
      build_indexes(false);
      for_each_probe_end([this](uint32_t i, bool end) { clip_one_sided(i, end); });
    }
    for (const TRIM_EDGE& e : edges_)
      if ((e.flags & TRIM_CHANGED) && e.element.record) {
        result_.changed.push_back(e);
        result_.deleted.push_back(e.element);
      }
    for (const TRIM_EDGE& e : connectors_) result_.changed.push_back(e);
    result_.added = static_cast<int>(connectors_.size());
  }

 private:
  // all: every edge in the main index; else the edges with both ends done go to the done index and
  // the others make the probe list.
  void build_indexes(bool all) {
    std::vector<std::pair<uint32_t, lRECT>> main, done;
    probes_.clear();
    for (uint32_t i = 0; i < edges_.size(); ++i) {
      const bool is_done = !all && both_done(edges_[i]);
      (is_done ? done : main).push_back({i, edge_box(edges_[i])});
      if (!is_done) probes_.push_back(i);
    }
    main_.build(std::move(main));
    done_.build(std::move(done));
  }

  // Candidates in list order, so that the first of equally good partners wins wherever they lie.
  template <class FN>
  void query(const BOX_LADDER& index, const lRECT& box, FN&& fn) {
    index.query(box, found_);
    for (const uint32_t j : found_) fn(j);
  }

  template <class FN>
  void for_each_probe_end(FN&& fn) {
    for (const uint32_t i : probes_)
      for (const bool end : {false, true})
        if (!(edges_[i].flags & done_bit(end))) fn(i, end);
  }

  void joins_and_duplicates() {
    for (uint32_t i = 0; i < edges_.size(); ++i) {
      TRIM_EDGE& probe = edges_[i];
      bool stop = false;
      query(main_, edge_box(probe), [&](uint32_t j) {
        if (stop || j >= i) return;
        TRIM_EDGE& other = edges_[j];
        for (const bool pe : {false, true})
          for (const bool oe : {false, true})
            if (end_point(probe, pe) == end_point(other, oe)) {
              probe.flags |= done_bit(pe);
              other.flags |= done_bit(oe);
            }
        const bool same_ends = (probe.a == other.a && probe.b == other.b) || (probe.a == other.b && probe.b == other.a);
        if (same_ends && probe.arc == other.arc) {
          probe.flags |= TRIM_START_DONE | TRIM_END_DONE;
          const bool same_arc = !probe.arc || (probe.arc_words.cx == other.arc_words.cx &&
                                               probe.arc_words.cy == other.arc_words.cy && probe.a == other.a);
          if (probe.aperture == other.aperture && same_arc) {
            result_.deleted.push_back(probe.element);
            stop = true;
          }
        }
        if (both_done(probe)) stop = true;
      });
    }
  }

  // The end of the edge nearer to a point of it: true for its end.
  static bool nearer_end(const TRIM_EDGE& e, dXY p) {
    if (e.arc) return along(e, p) > 0.5;
    return distance(as_d(e.b), p) < distance(as_d(e.a), p);
  }

  // The length from the end to a point of the edge, along the edge.
  static double part_to(const TRIM_EDGE& e, bool end, dXY p) {
    if (!e.arc) return distance(as_d(end_point(e, end)), p);
    return std::fabs(along(e, p) - (end ? 1 : 0)) * e.length();
  }

  // An arc's end can move to a point of its circle unless the arc would vanish or turn past its other
  // end (an arc with equal ends is a full circle).
  static bool can_move(const TRIM_EDGE& e, bool end, const lPOINT& at) {
    if (!e.arc) return true;
    if (at == end_point(e, !end)) return false;
    const double t = along(e, as_d(at));
    return end ? t > 0 : t < 1;
  }

  // An end already at the rounded point is done, not changed: an arc's circle passes a trace's end
  // within rounding, and a change there would only rewrite the same record.
  void cut(TRIM_EDGE& e, bool end, const lPOINT& at) {
    e.flags |= done_bit(end);
    if (end_point(e, end) == at) return;
    end_point(e, end) = at;
    e.flags |= TRIM_CHANGED;
  }

  bool clipped_part_allowed(double part, double whole) const {
    return part <= static_cast<double>(clip_length_) && whole > 0 && part / whole <= fraction_;
  }

  void clip_pair(uint32_t i, bool end) {
    TRIM_EDGE& probe = edges_[i];
    if (probe.flags & done_bit(end)) return;
    const dXY p = as_d(end_point(probe, end));
    double best = 1.0;
    std::optional<std::pair<uint32_t, dXY>> chosen;
    bool chosen_end = false;
    query(main_, edge_box(probe), [&](uint32_t j) {
      const TRIM_EDGE& other = edges_[j];
      if (j >= i || both_done(other)) return;
      const auto x = crossing(probe, probe.min_size / 2.0, other, other.min_size / 2.0, p);
      if (!x || !in_range(*x)) return;
      if (nearer_end(probe, *x) != end) return;
      const bool other_end = nearer_end(other, *x);
      if (other.flags & done_bit(other_end)) return;
      const double probe_part = part_to(probe, end, *x), other_part = part_to(other, other_end, *x);
      if (!clipped_part_allowed(probe_part, probe.length()) || !clipped_part_allowed(other_part, other.length()))
        return;
      const double score = probe_part / probe.length() + other_part / other.length();
      if (score >= best) return;
      best = score;
      chosen = {j, *x};
      chosen_end = other_end;
    });
    if (!chosen) return;
    const lPOINT at = rounded(chosen->second);
    TRIM_EDGE& other = edges_[chosen->first];
    if (!can_move(probe, end, at) || !can_move(other, chosen_end, at)) return;
    cut(probe, end, at);
    cut(other, chosen_end, at);
  }

  void clip_one_sided(uint32_t i, bool end) {
    TRIM_EDGE& probe = edges_[i];
    if (probe.flags & done_bit(end)) return;
    const dXY p = as_d(end_point(probe, end));
    double best = fraction_;
    std::optional<dXY> chosen;
    const auto judge = [&](uint32_t j) {
      const TRIM_EDGE& other = edges_[j];
      if (j == i) return;
      const auto x = crossing(probe, 0, other, 0, p);
      if (!x || nearer_end(probe, *x) != end) return;
      const double part = part_to(probe, end, *x), ratio = part / probe.length();
      if (part > static_cast<double>(clip_length_) || !(ratio > 0) || ratio > best) return;
      best = ratio;
      chosen = *x;
    };
    query(main_, edge_box(probe), judge);
    query(done_, edge_box(probe), judge);
    if (chosen && can_move(probe, end, rounded(*chosen))) cut(probe, end, rounded(*chosen));
  }

  void connect_end(uint32_t i, bool end) {
    TRIM_EDGE& probe = edges_[i];
    if (probe.flags & done_bit(end)) return;
    const lPOINT p = end_point(probe, end);
    lRECT box = bounds_;
    double best = std::numeric_limits<double>::infinity();
    if (connect_ != TRIM_UNLIMITED) {
      const int64_t grow = int64_t{connect_} + 1;
      box = {static_cast<int32_t>(std::max<int64_t>(p.x - grow, INT32_MIN)),
             static_cast<int32_t>(std::max<int64_t>(p.y - grow, INT32_MIN)),
             static_cast<int32_t>(std::min<int64_t>(p.x + grow, INT32_MAX)),
             static_cast<int32_t>(std::min<int64_t>(p.y + grow, INT32_MAX))};
      best = static_cast<double>(grow);
    }
    std::optional<uint32_t> chosen;
    query(main_, box, [&](uint32_t j) {
      const TRIM_EDGE& other = edges_[j];
      if (j >= i || both_done(other)) return;
      if (crossing(probe, 0, other, 0, as_d(p))) return;
      for (const bool oe : {false, true}) {
        if (other.flags & done_bit(oe)) continue;
        const double d = distance(end_point(other, oe), p);
        if (d < best) {
          best = d;
          chosen = j;
        }
      }
    });
    if (chosen) join(probe, edges_[*chosen]);
  }

  // The direction from a point of the edge, where its chosen end is to move, into the edge: towards
  // a trace's other end, along an arc's tangent.
  static dXY inward_from(const TRIM_EDGE& e, bool chosen_end, dXY x) {
    if (!e.arc) {
      const lPOINT& far = end_point(e, !chosen_end);
      return {far.x - x.x, far.y - x.y};
    }
    const dXY c = centre(e), r{x.x - c.x, x.y - c.y};
    // From the clockwise end the arc runs back counter-clockwise, from the start clockwise.
    return chosen_end ? dXY{-r.y, r.x} : dXY{r.y, -r.x};
  }

  // The meeting of the two edges' lines (circles for arcs; of two points the one nearer to B's end).
  static std::optional<dXY> meeting_point(const TRIM_EDGE& a, const TRIM_EDGE& b, const lPOINT& b_end) {
    dXY points[2];
    const int count = curves_meet(a, b, points);
    if (count == 0) return std::nullopt;
    if (count == 2 && distance(points[1], as_d(b_end)) < distance(points[0], as_d(b_end))) return points[1];
    return points[0];
  }

  // The two closest free ends of A and B meet: at the crossing of their lines when the corner is not
  // sharper than 88 degrees, else through a new trace.
  void join(TRIM_EDGE& a, TRIM_EDGE& b) {
    double best = std::numeric_limits<double>::infinity();
    bool ae = false, be = false;
    for (const bool x : {false, true})
      for (const bool y : {false, true}) {
        if ((a.flags & done_bit(x)) || (b.flags & done_bit(y))) continue;
        const double d = distance(end_point(a, x), end_point(b, y));
        if (d < best) best = d, ae = x, be = y;
      }
    if (!std::isfinite(best)) return;
    const auto x = meeting_point(a, b, end_point(b, be));
    if (x && in_range(*x)) {
      const dXY u = inward_from(a, ae, *x), v = inward_from(b, be, *x);
      const double lu = std::hypot(u.x, u.y), lv = std::hypot(v.x, v.y);
      const lPOINT at = rounded(*x);
      if (lu > 0 && lv > 0 && can_move(a, ae, at) && can_move(b, be, at)) {
        const double angle = std::acos(std::clamp((u.x * v.x + u.y * v.y) / (lu * lv), -1.0, 1.0)) * 180 / M_PI;
        if (angle >= 88) {
          cut(a, ae, at);
          cut(b, be, at);
          return;
        }
      }
    }
    TRIM_EDGE connector = a;
    connector.element.record = nullptr;
    connector.arc = false;
    connector.a = end_point(a, ae);
    connector.b = end_point(b, be);
    connector.flags = TRIM_START_DONE | TRIM_END_DONE;
    a.flags |= done_bit(ae);
    b.flags |= done_bit(be);
    if (!(connector.a == connector.b)) connectors_.push_back(connector);
  }

  std::vector<TRIM_EDGE>& edges_;
  uint32_t connect_, clip_length_;
  double fraction_;
  TRIM_RESULT& result_;
  lRECT bounds_;
  BOX_LADDER main_, done_;
  std::vector<uint32_t> probes_, found_;
  std::vector<TRIM_EDGE> connectors_;
};

// ---------------------------------------------------------------------------------------------
// Collecting and writing

struct COLLECT {
  std::vector<TRIM_EDGE>* edges;
  int layer;
  int32_t ordinal;
};

bool collect_bucket(EL_BUCKET* b, void* arg) {
  auto* c = static_cast<COLLECT*>(arg);
  if (b->type != EL_TRACE && b->type != EL_ARC) return true;
  const EXTENT ext = aperture_at(b->aperture).shape.extent(false);
  for (EL_REC* r = b->first; r; r = r->next) {
    TRIM_EDGE e;
    e.element = {b, r};
    e.aperture = b->aperture;
    e.min_size = std::min(ext.w, ext.h);
    e.layer = c->layer;
    e.ordinal = c->ordinal;
    if (b->type == EL_TRACE) {
      const auto* t = static_cast<const TRACE_REC*>(r);
      e.a = {t->x1, t->y1}, e.b = {t->x2, t->y2};
    } else {
      const ARC_WORDS& w = static_cast<const ARC_REC*>(r)->arc;
      if ((w.quadrants & QUAD_FULL_CIRCLE) == QUAD_FULL_CIRCLE) continue;
      int32_t ends[4];
      arc_abs_ends(w, ends);
      e.a = {ends[0], ends[1]}, e.b = {ends[2], ends[3]};
      e.arc = true;
      e.arc_words = w;
    }
    c->edges->push_back(e);
  }
  return true;
}

std::vector<TRIM_EDGE> selected_edges() {
  std::vector<TRIM_EDGE> edges;
  ELEMENT_DB& db = element_dbs[1];
  for (int layer = 1; layer <= db.highest; ++layer) {
    if (!layer_is_visible(layer)) continue;
    for (SUBLAYER* s = db.layers[layer].first; s; s = s->next) {
      if (s->ordinal % 2 == 0) continue;  // clear levels
      COLLECT c{&edges, layer, s->ordinal};
      for (EL_BUCKET* b = s->first; b; b = b->next)
        if (b->is_visible()) collect_bucket(b, &c);
    }
  }
  return edges;
}

void stage_edge(const TRIM_EDGE& e) {
  EL_HANDLE h(e.arc ? EL_ARC : EL_TRACE);
  h.aperture = e.aperture;
  h.layer = e.layer;
  h.ordinal = e.ordinal;
  if (e.arc) {
    // A trimmed arc keeps its circle and its direction of travel; its ends moved along the circle.
    h.arc = e.current_arc_words();
  } else {
    h.x1 = e.a.x, h.y1 = e.a.y, h.x2 = e.b.x, h.y2 = e.b.y;
  }
  target_database = 3;
  insert_element(h, true);
}

void report_trim(const TRIM_RESULT& r) {
  // The new traces are staged before the old ones go, so that a failure in between loses nothing.
  for (const TRIM_EDGE& e : r.changed) stage_edge(e);
  DBP_SET deleted;
  for (const DBP& d : r.deleted) deleted.add(d);
  delete_referenced_selected(deleted);
  deselect_all_recorded();
  const int changed = static_cast<int>(r.changed.size()) - r.added;
  std::string text = count_found_text(changed, "trace", "changed");
  if (r.added > 0) text += ", " + count_noun_text(r.added, "trace", false) + " added";
  if (!r.changed.empty() || !r.deleted.empty()) {
    commit_new_elements(true, true, false);
    update_highest_layers(0xF);
    model_hooks::job_changed(true, false);
  }
  show_info_text(text.c_str());
}

}  // namespace

void trim_core(std::vector<TRIM_EDGE>& edges, uint32_t connect, uint32_t clip_length, double fraction,
               TRIM_RESULT& result) {
  TRIM(edges, connect, clip_length, fraction, result).run();
}

bool trim_traces(uint32_t connect, uint32_t clip_length, double fraction) {
  if (!confirm_ignore_step_repeat()) return false;
  EDIT_SCOPE scope;
  keep_staged_on_failure();
  return run_guarded([&] {
    std::vector<TRIM_EDGE> edges = selected_edges();
    TRIM_RESULT result;
    trim_core(edges, connect, clip_length, fraction, result);
    report_trim(result);
    return true;
  });
}

bool trim_picked_pair() {
  std::vector<TRIM_EDGE> edges = selected_edges();
  if (edges.size() != 2) {
    show_error_number_with_reason(
        19, str_printf("Trim Traces needs two selected traces or arcs; the selection holds %zu", edges.size()));
    return false;
  }
  const TRIM_EDGE &a = edges[0], &b = edges[1];
  if (crossing(a, 0, b, 0, as_d(a.a))) return trim_traces(0, TRIM_UNLIMITED, 1.0);
  return trim_traces(static_cast<uint32_t>(std::min(gap_between(a, b) + 2, 4.0e9)), 0, 0.0);
}

namespace {

// Where the settings block keeps the values.
enum : uint16_t {
  SB_TRIM_CONNECT = 1124,
  SB_TRIM_CLIP = 1125,
  SB_TRIM_CONNECT_DISTANCE = 1432,  // f64 value, then the i32 unit
  SB_TRIM_CLIP_LENGTH = 1448,
  SB_TRIM_FRACTION = 1464,
};

// A checked pass's length; below 1 database unit (or no length at all) it is -1, which the dialog's
// check refuses rather than running the pass as switched off.
int64_t database_length(double value, int unit) {
  const int32_t v = UNIT_VALUE(value, unit).to_database_units();
  return v < 1 ? -1 : v;
}

}  // namespace

TRIM_SETTINGS trim_settings() {
  const SETTINGS_BLOCK& b = settings_block;
  TRIM_SETTINGS s;
  s.connect = b.word(SB_TRIM_CONNECT) != 0;
  s.clip = b.word(SB_TRIM_CLIP) != 0;
  s.connect_value = b.real(SB_TRIM_CONNECT_DISTANCE);
  s.connect_unit = b.word(SB_TRIM_CONNECT_DISTANCE + 8);
  s.clip_value = b.real(SB_TRIM_CLIP_LENGTH);
  s.clip_unit = b.word(SB_TRIM_CLIP_LENGTH + 8);
  s.fraction = b.real(SB_TRIM_FRACTION);
  return s;
}

void store_trim_settings(const TRIM_SETTINGS& s) {
  SETTINGS_BLOCK& b = settings_block;
  b.word(SB_TRIM_CONNECT) = s.connect ? 1 : 0;
  b.word(SB_TRIM_CLIP) = s.clip ? 1 : 0;
  b.real(SB_TRIM_CONNECT_DISTANCE) = s.connect_value;
  b.word(SB_TRIM_CONNECT_DISTANCE + 8) = s.connect_unit;
  b.real(SB_TRIM_CLIP_LENGTH) = s.clip_value;
  b.word(SB_TRIM_CLIP_LENGTH + 8) = s.clip_unit;
  b.real(SB_TRIM_FRACTION) = s.fraction;
}

namespace {

std::string trim_length_message() {
  std::string low, high;
  return str_printf("Please enter a length from %s to %s", format_length(low, 1).c_str(),
                    format_length(high, COORD_LIMIT).c_str());
}

constexpr const char* PERCENTAGE_MESSAGE = "Please enter a number between 0 and 100.";

}  // namespace

bool check_trim_length_text(const std::string& text, UNIT_VALUE& out, std::string& message) {
  int checked = 0;
  if (parse_length_checked(text, checked) && checked >= 1 && checked <= COORD_LIMIT) {
    out = UNIT_VALUE(text, display_unit);
    return true;
  }
  message = trim_length_message();
  return false;
}

bool check_percentage_text(const std::string& text, double& out, std::string& message) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (!text.empty() && end && *end == '\0' && v >= 0 && v <= 100) {
    out = v;
    return true;
  }
  message = PERCENTAGE_MESSAGE;
  return false;
}

bool check_trim_values(int64_t connect, int64_t clip_length, double fraction) {
  for (const int64_t length : {connect, clip_length}) {
    if (length >= 0 && length <= COORD_LIMIT) continue;
    show_error_number(42, trim_length_message().c_str());
    return false;
  }
  if (fraction >= 0 && fraction <= 1) return true;
  show_error_number(42, PERCENTAGE_MESSAGE);
  return false;
}

bool trim_with_settings() {
  const TRIM_SETTINGS s = trim_settings();
  // The stored values go through the dialog's check: a unit switch or a profile can hold any.
  const int64_t connect = s.connect ? database_length(s.connect_value, s.connect_unit) : 0;
  const int64_t clip = s.clip ? database_length(s.clip_value, s.clip_unit) : 0;
  if (!check_trim_values(connect, clip, s.fraction)) return false;
  return trim_traces(static_cast<uint32_t>(connect), static_cast<uint32_t>(clip), s.fraction);
}
