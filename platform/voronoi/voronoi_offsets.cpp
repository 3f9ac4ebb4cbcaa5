// Offset curves from the cells of the diagram.
//
// Along every Voronoi edge the clearance (distance to the edge's two sites) is known in closed form,
// so the points where it equals the offset distance t are found edge by edge. Inside one cell the
// level curve at t is a line parallel to the cell's segment or an arc about the cell's point; walking
// a cell's boundary counter-clockwise, a crossing where the clearance rises above t starts a piece
// and the next crossing where it falls below t ends it. The piece that ends at a crossing continues
// in the neighbouring cell with the piece that starts there, so the pieces chain into closed curves,
// each with the input on its left. Pieces that come from the chords of one arc are merged into one
// arc about the arc's centre and the joints next to it are placed on the exact offsets; the curve is
// then handed out reversed (input on the right) and in database units.

#include <algorithm>
#include <cmath>

#include "platform/voronoi/voronoi_kit.h"
#include "platform/voronoi/voronoi_kit_internal.h"

namespace platform {

using namespace vk;

namespace {

enum ELEM_KIND { E_LINE, E_CORNER, E_RUN };

// One element of a curve in the working frame, in the internal direction (input on the left).
struct ELEM {
  ELEM_KIND kind = E_LINE;
  V2 a, b;
  int site = -1;     // E_LINE: its site
  int joint = -1;    // E_CORNER: the joint it turns about
  int element = -1;  // E_LINE, E_RUN: the input element it is the offset of
  int side = 0;      // +1 left of the input, -1 right, 0 unknown
  double sweep = 0;  // E_RUN: the angle its chords' pieces swept about the arc's centre
};

// The exact curve an element lies on.
struct CARRIER {
  bool circle = false;
  V2 c;
  double r = 0;
  V2 p, d;  // a line: a point and the unit direction
};

struct PIECE {
  int cell;
  int from, to;  // crossings
};

double ccw_angle(V2 from, V2 to) {
  double a = std::atan2(cross(from, to), dot(from, to));
  return a < 0 ? a + 2 * PI : a;
}

V2 rotate(V2 v, double angle) {
  double c = std::cos(angle), s = std::sin(angle);
  return {c * v.x - s * v.y, s * v.x + c * v.y};
}

V2 nearer(V2 a, V2 b, V2 g) { return norm(a - g) <= norm(b - g) ? a : b; }

// Where a line meets a circle, the meeting nearer g; when they miss (a tangency lost to rounding)
// the middle of their closest approach.
V2 line_circle(const CARRIER& l, const CARRIER& c, V2 g) {
  V2 foot = l.p + l.d * dot(c.c - l.p, l.d);
  double dist = norm(c.c - foot);
  if (dist >= c.r) return (foot + (c.c + unit(foot - c.c) * c.r)) * 0.5;
  double h = std::sqrt(c.r * c.r - dist * dist);
  return nearer(foot + l.d * h, foot - l.d * h, g);
}

V2 intersect_near(const CARRIER& x, const CARRIER& y, V2 g) {
  if (!x.circle && !y.circle) {
    double den = cross(x.d, y.d);
    if (std::fabs(den) < 1e-12) return g;
    return x.p + x.d * (cross(y.p - x.p, y.d) / den);
  }
  if (!x.circle) return line_circle(x, y, g);
  if (!y.circle) return line_circle(y, x, g);
  V2 between = y.c - x.c;
  double d = norm(between);
  if (d < 1e-12) return g;
  V2 u = between * (1.0 / d);
  if (d >= x.r + y.r) return (x.c + u * x.r + y.c - u * y.r) * 0.5;
  if (d <= std::fabs(x.r - y.r)) {
    V2 dir = x.r >= y.r ? u : u * -1.0;
    return (x.c + dir * x.r + y.c + dir * y.r) * 0.5;
  }
  double along = (d * d + x.r * x.r - y.r * y.r) / (2 * d);
  double h = std::sqrt(std::max(0.0, x.r * x.r - along * along));
  V2 base = x.c + u * along;
  return nearer(base + rot90(u) * h, base - rot90(u) * h, g);
}

// The curve builder of one offset run.
struct OFFSETTER {
  VORONOI_KIT::IMPL& k;
  double t;
  double slack;  // how far chords and the grid may move a point of the offset (working units)

  // ---- the exact input
  bool concave(int element, int side) const { return (k.elements[element].sense > 0) == (side > 0); }
  double run_radius(int element, int side) const { return k.elements[element].kr + (concave(element, side) ? -t : t); }
  bool is_end_of(int element, int joint) const {
    return joint >= 0 && (k.elements[element].js == joint || k.elements[element].je == joint);
  }
  // The elements that end and start at a joint, when it joins two of them.
  bool meeting(int joint, int& in, int& out) const {
    const JOINT& j = k.joints[joint];
    if (j.interior || j.degree != 2 || j.in_site < 0 || j.out_site < 0) return false;
    in = k.sites[j.in_site].element;
    out = k.sites[j.out_site].element;
    return in != out;
  }
  // The joint where elements i and j follow each other, or -1.
  int common_joint(int i, int j) const {
    int in, out;
    for (int joint : {k.elements[i].je, k.elements[i].js}) {
      if (joint >= 0 && meeting(joint, in, out) && ((in == i && out == j) || (in == j && out == i))) return joint;
    }
    return -1;
  }
  // The point of a run's exact offset on the normal through its arc's end v.
  V2 tangent_point(const ELEM& run, V2 v) const {
    const INPUT_ELEMENT& el = k.elements[run.element];
    return el.kc + unit(v - el.kc) * run_radius(run.element, run.side);
  }
  CARRIER carrier(const ELEM& e) const {
    CARRIER c;
    if (e.kind == E_CORNER) {
      c.circle = true;
      c.c = k.joints[e.joint].exact;
      c.r = t;
    } else if (e.kind == E_RUN) {
      c.circle = true;
      c.c = k.elements[e.element].kc;
      c.r = run_radius(e.element, e.side);
    } else {
      const INPUT_ELEMENT& el = k.elements[e.element];
      c.d = unit(el.ke - el.ks);
      c.p = el.ks + rot90(c.d) * (e.side * t);
    }
    return c;
  }

  // The angle a run turns about its centre in its internal direction, [0, 2 pi).
  double run_sweep(const ELEM& e) const {
    V2 c = k.elements[e.element].kc;
    return concave(e.element, e.side) ? ccw_angle(e.b - c, e.a - c) : ccw_angle(e.a - c, e.b - c);
  }
  // The angle the input arc itself sweeps; a closed arc the whole turn.
  double arc_span(int element) const {
    const INPUT_ELEMENT& el = k.elements[element];
    if (el.s == el.e) return 2 * PI;
    return el.sense > 0 ? ccw_angle(el.ks - el.kc, el.ke - el.kc) : ccw_angle(el.ke - el.kc, el.ks - el.kc);
  }
  // A run turned backwards by the joint fixes. Its offset never sweeps more than its arc, but the
  // pieces of a run shrunk to within the chords' error of its centre lie anywhere about it, and
  // the joints can then put its ends the other way round: a run that sweeps more than half a turn
  // beyond its arc would draw a loop.
  bool run_turned_back(const ELEM& e) const { return run_sweep(e) > std::min(e.sweep, arc_span(e.element)) + PI; }

  // ---- one curve
  int belongs(const ELEM& e) const {
    if (e.kind == E_LINE) return k.sites[e.site].chord ? e.element : -1;
    if (e.kind == E_CORNER && k.joints[e.joint].interior) return k.sites[k.joints[e.joint].in_site].element;
    return -1;
  }

  // The element of one piece, with its ends as the crossings give them; false for a piece of no
  // length.
  bool piece_element(const PIECE& piece, const std::vector<V2>& xp, ELEM& e) const {
    const CELL& cell = k.vd.cells()[piece.cell];
    const CELL_INFO& info = k.cell_info[piece.cell];
    e = ELEM{};
    e.a = xp[piece.from];
    e.b = xp[piece.to];
    if (norm(e.b - e.a) <= 1e-9 * (t + std::fabs(e.a.x) + std::fabs(e.a.y))) return false;
    if (info.site >= 0) {
      e.kind = E_LINE;
      e.site = info.site;
      e.element = k.sites[info.site].element;
      V2 sa = k.site_a(info.site), sb = k.site_b(info.site);
      double c = cross(sb - sa, (e.a + e.b) * 0.5 - sa);
      e.side = c > 0 ? 1 : (c < 0 ? -1 : 0);
    } else {
      e.kind = E_CORNER;
      e.joint = info.joint;
      V2 centre = k.joint_point(info.joint);
      double sweep = ccw_angle(e.a - centre, e.b - centre);
      if (sweep > 1.5 * PI) return false;  // a cell of no width: start and end coincide
      e.side = k.side_of(centre + unit(rotate(e.a - centre, sweep / 2)) * t, &cell);
    }
    return true;
  }

  void add_curve(const std::vector<int>& chain, const std::vector<PIECE>& pieces, const std::vector<V2>& xp,
                 unsigned sides) {
    // First the pieces that are kept, what arc each belongs to, and the curve's side: a curve on the
    // side not asked for goes before anything of it is built.
    std::vector<int> kept, owner;
    kept.reserve(chain.size());
    owner.reserve(chain.size());
    int side = 0;
    ELEM e;
    for (int p : chain) {
      if (!piece_element(pieces[p], xp, e)) continue;
      kept.push_back(p);
      owner.push_back(belongs(e));
      if (side == 0) side = e.side;
    }
    if (kept.empty()) return;
    if (sides != VK_BOTH_SIDES && side != (sides == VK_LEFT_SIDE ? 1 : -1)) return;

    bool whole = false;
    std::vector<ELEM> merged = merge_runs(kept, owner, pieces, xp, whole);
    if (!whole) {
      fix_joints(merged);
    } else if (merged.size() == 1) {
      // One arc all around (a closed arc): it ends where it starts, on its circle.
      ELEM& run = merged[0];
      if (run_radius(run.element, run.side) <= 0) return;
      snap_run(run);
      run.b = run.a;
    }
    emit(merged, whole);
  }

  // The elements of the kept pieces, where consecutive pieces from the chords of one arc become one
  // element about the arc's centre; each element ends where the next begins (closing the gaps left
  // by the pieces dropped).
  std::vector<ELEM> merge_runs(const std::vector<int>& kept, const std::vector<int>& owner,
                               const std::vector<PIECE>& pieces, const std::vector<V2>& xp, bool& whole) const {
    std::vector<ELEM> out;
    const size_t n = kept.size();
    size_t start = n;
    for (size_t i = 0; i < n; ++i) {
      if (owner[i] < 0 || owner[i] != owner[(i + n - 1) % n]) {
        start = i;
        break;
      }
    }
    whole = start == n;
    if (whole) start = 0;
    size_t elements = 0;
    for (size_t i = 0; i < n; ++i) elements += owner[i] < 0 || owner[i] != owner[(i + n - 1) % n];
    out.reserve(std::max<size_t>(elements, 1));
    int line_side = 0, any_side = 0;
    auto close_run = [&] {
      if (!out.empty() && out.back().kind == E_RUN) out.back().side = line_side != 0 ? line_side : any_side;
    };
    ELEM e;
    for (size_t m = 0; m < n; ++m) {
      const size_t i = (start + m) % n;
      piece_element(pieces[kept[i]], xp, e);
      const int b = owner[i];
      if (b >= 0 && m > 0 && owner[(i + n - 1) % n] == b) {
        ELEM& run = out.back();
        if (e.kind == E_LINE && line_side == 0) line_side = e.side;
        if (any_side == 0) any_side = e.side;
        run.b = e.b;
        continue;
      }
      close_run();
      if (b < 0) {
        out.push_back(e);
        continue;
      }
      ELEM run;
      run.kind = E_RUN;
      run.element = b;
      run.a = e.a;
      run.b = e.b;
      line_side = e.kind == E_LINE ? e.side : 0;
      any_side = e.side;
      out.push_back(run);
    }
    close_run();
    for (size_t i = 0; i < out.size(); ++i) out[i].b = out[(i + 1) % out.size()].a;
    for (ELEM& run : out)
      if (run.kind == E_RUN) run.sweep = run_sweep(run);
    return out;
  }

  // Where p ends and q begins, on their exact curves. had_gap: something between them was dropped.
  void join(ELEM& p, ELEM& q, bool had_gap, double extra = 0) const {
    V2 g = (p.b + q.a) * 0.5;
    V2 x;
    if (p.kind == E_CORNER && q.kind == E_RUN && is_end_of(q.element, p.joint)) {
      x = tangent_point(q, k.joints[p.joint].exact);
    } else if (q.kind == E_CORNER && p.kind == E_RUN && is_end_of(p.element, q.joint)) {
      x = tangent_point(p, k.joints[q.joint].exact);
    } else {
      const CARRIER cp = carrier(p), cq = carrier(q);
      x = intersect_near(cp, cq, g);
      // Any joint moves no farther than the chords and the grid could have moved it, or than what
      // was dropped between the two; but where input neighbours meet at a flat angle, the chords
      // can move their offsets' meeting far along them (up to about the distance), and where two
      // offsets cross at a flat angle, the chords' shift across them moves the meeting along them.
      // The flat crossing widens the chords' shift only: it widened the distance too, and two
      // neighbouring arcs running on almost as one circle (centres and radii a unit apart) had
      // their joint let go to where their offset circles cross, thousands of units along, where
      // the arc between turned backwards.
      double reach = slack + extra + (had_gap ? norm(q.a - p.b) : 0.0);
      auto along = [&](const CARRIER& c) { return c.circle ? unit(rot90(x - c.c)) : c.d; };
      reach /= std::max(0.05, std::fabs(cross(along(cp), along(cq))));
      if (p.kind != E_CORNER && q.kind != E_CORNER && p.element != q.element && common_joint(p.element, q.element) >= 0)
        reach += t;
      if (norm(x - g) > reach) x = g;
    }
    p.b = x;
    q.a = x;
  }

  // Arcs end on their own circle.
  void snap_run(ELEM& e) const {
    if (e.kind != E_RUN) return;
    const V2 c = k.elements[e.element].kc;
    double r = run_radius(e.element, e.side);
    e.a = c + unit(e.a - c) * r;
    e.b = c + unit(e.b - c) * r;
  }

  // An element that the joint fixes turned backwards: its neighbours' exact curves meet before it.
  bool reversed(const ELEM& e) const {
    switch (e.kind) {
      case E_CORNER: {
        V2 c = k.joints[e.joint].exact;
        return ccw_angle(e.a - c, e.b - c) > 1.5 * PI;
      }
      case E_RUN: return run_turned_back(e);
      case E_LINE: {
        // Pieces on the left of a segment run against it, those on the right along it.
        V2 d = k.site_b(e.site) - k.site_a(e.site);
        return dot(e.b - e.a, e.side > 0 ? d * -1.0 : d) < 0;
      }
    }
    return false;
  }

  // The joint at which a run leaves its arc in the curve's direction (at_end), or enters it.
  int run_joint(const ELEM& e, bool at_end) const {
    const INPUT_ELEMENT& el = k.elements[e.element];
    return (e.side > 0) == at_end ? el.js : el.je;
  }

  // Whether x lies on a run's circle past where the run leaves its arc at joint (at_end), or
  // before where it enters it, within a quarter turn.
  bool past_run_end(const ELEM& run, int joint, bool at_end, V2 x) const {
    const V2 c = k.elements[run.element].kc, tp = tangent_point(run, k.joints[joint].exact) - c;
    const double turn = cross(tp, x - c) * (concave(run.element, run.side) ? -1 : 1);
    return dot(tp, x - c) > 0 && (at_end ? turn > 0 : turn < 0);
  }

  // The chords end an arc's cells on the normal of its last chord, not on the arc's own: where a
  // run meets the offset of a stretch that is not its neighbour just past its arc's end, the
  // chorded diagram can leave out the short corner about that end which lies between the two exact
  // offsets (a tip 10 units too near the input). Such a corner is put back; the joints keep it
  // only where it lies on the exact offset.
  void put_back_missed_corners(std::vector<ELEM>& m, std::vector<char>& gap) const {
    const size_t n = m.size();
    if (n < 2) return;
    std::vector<ELEM> out;
    std::vector<char> out_gap;
    out.reserve(n + 2);
    out_gap.reserve(n + 2);
    std::vector<char> gap_before = gap;
    auto corner_between = [&](const ELEM& p, const ELEM& q) -> int {
      if (p.side == 0 || q.side == 0 || (p.kind != E_RUN && q.kind != E_RUN)) return -1;
      const V2 x = intersect_near(carrier(p), carrier(q), (p.b + q.a) * 0.5);
      for (const bool at_end : {true, false}) {
        const ELEM& run = at_end ? p : q;
        const ELEM& other = at_end ? q : p;
        if (run.kind != E_RUN) continue;
        const int joint = run_joint(run, at_end);
        int in, out_element;
        if (joint < 0 || !meeting(joint, in, out_element)) continue;
        if (other.kind == E_CORNER ? other.joint == joint : other.element == in || other.element == out_element)
          continue;
        if (past_run_end(run, joint, at_end, x)) return joint;
      }
      return -1;
    };
    for (size_t i = 0; i < n; ++i) {
      const ELEM& p = m[i];
      const ELEM& q = m[(i + 1) % n];
      out.push_back(p);
      out_gap.push_back(gap_before[i]);
      const int joint = corner_between(p, q);
      if (joint < 0) continue;
      ELEM c;
      c.kind = E_CORNER;
      c.joint = joint;
      c.side = p.side;
      c.a = c.b = p.b;
      out.push_back(c);
      out_gap.push_back(0);
      // The element after the corner is joined to it whatever its kind.
      if (i + 1 < n) gap_before[i + 1] = 1;
      else out_gap[0] = 1;
    }
    m.swap(out);
    gap.swap(out_gap);
  }

  void fix_joints(std::vector<ELEM>& m) const {
    // Drop the arcs shrunk past their centre (no offset is left of them, but their chords still
    // leave a little), remembering the gaps they leave. What is left there are the corners about
    // the arc's ends; but the chords lie inside the arc, nearer than its ends, and coarse chords
    // can take the whole of an end's corner: such a corner is put back, and the joints below keep
    // it only where it lies on the exact offset (it turns backwards where the end is no corner).
    std::vector<ELEM> kept;
    kept.reserve(m.size() + 2);
    std::vector<char> gap;  // gap[i]: something was dropped just before kept[i]
    gap.reserve(m.size() + 2);
    std::vector<char> added;  // kept[i] is such a corner
    added.reserve(m.size() + 2);
    bool pending = false;
    auto keep = [&](const ELEM& e, bool is_added) {
      kept.push_back(e);
      gap.push_back(pending);
      added.push_back(is_added);
      pending = false;
    };
    auto corner_at = [&](int joint, V2 at) {
      if (joint < 0 || k.joints[joint].interior) return;
      if (!kept.empty() && kept.back().kind == E_CORNER && kept.back().joint == joint) return;
      ELEM c;
      c.kind = E_CORNER;
      c.joint = joint;
      c.a = c.b = at;
      keep(c, true);
      pending = true;
    };
    for (size_t i = 0; i < m.size(); ++i) {
      const ELEM& e = m[i];
      if (e.kind == E_RUN) {
        // In the curve's direction a run on the left of its arc runs from the arc's end to its start.
        const INPUT_ELEMENT& el = k.elements[e.element];
        const int first = e.side > 0 ? el.je : el.js, last = e.side > 0 ? el.js : el.je;
        if (run_radius(e.element, e.side) > 0) {
          keep(e, false);
          continue;
        }
        pending = true;
        if (e.side == 0) continue;
        corner_at(first, e.a);
        const ELEM& next = m[(i + 1) % m.size()];
        if (!(next.kind == E_CORNER && next.joint == last)) corner_at(last, e.b);
        continue;
      }
      if (added.size() && added.back() && e.kind == E_CORNER && kept.back().joint == e.joint) {
        kept.back() = e;  // the corner is there after all
        added.back() = false;
        continue;
      }
      keep(e, false);
    }
    if (pending && !gap.empty()) gap[0] = 1;
    // Around the curve's start: a corner put back next to the same corner found.
    if (kept.size() >= 2 && kept.back().kind == E_CORNER && kept.front().kind == E_CORNER &&
        kept.back().joint == kept.front().joint && (added.back() || added.front())) {
      if (added.front()) {
        kept.front() = kept.back();
        added.front() = added.back();
      }
      gap[0] = gap[0] || gap.back();
      kept.pop_back();
      gap.pop_back();
      added.pop_back();
    }
    m.swap(kept);
    put_back_missed_corners(m, gap);
    const size_t n = m.size();
    if (n < 2) {
      m.clear();
      return;
    }
    for (size_t i = 0; i < n; ++i) {
      ELEM& p = m[i];
      ELEM& q = m[(i + 1) % n];
      bool had_gap = gap[(i + 1) % n];
      if (p.kind != E_RUN && q.kind != E_RUN && !had_gap) continue;
      join(p, q, had_gap);
    }
    for (size_t i = 0; i < m.size(); ++i) {
      if (m[i].kind != E_RUN) continue;
      snap_run(m[i]);
      m[(i + m.size() - 1) % m.size()].b = m[i].a;
      m[(i + 1) % m.size()].a = m[i].b;
    }
    // Elements turned backwards go, and their neighbours meet directly: so does a corner about an
    // arc's end that only the first chord's extra turn made, once its ends sit on the exact offsets.
    for (size_t guard = 0; guard < 2 * n + 4 && m.size() >= 2; ++guard) {
      size_t bad = 0;
      while (bad < m.size() && !reversed(m[bad])) ++bad;
      if (bad == m.size()) break;
      m.erase(m.begin() + static_cast<std::ptrdiff_t>(bad));
      if (m.size() < 2) {
        m.clear();
        return;
      }
      size_t qi = bad % m.size(), pi = (qi + m.size() - 1) % m.size();
      // The element dropped was put between its neighbours where they met its own curve; where
      // they meet each other can lie along them as far as the shorter reaches.
      join(m[pi], m[qi], true, std::min(norm(m[pi].b - m[pi].a), norm(m[qi].b - m[qi].a)));
      for (size_t i : {pi, qi}) {
        if (m[i].kind != E_RUN) continue;
        snap_run(m[i]);
        m[(i + m.size() - 1) % m.size()].b = m[i].a;
        m[(i + 1) % m.size()].a = m[i].b;
      }
    }
  }

  VK_POINT to_db(V2 q) const {
    V2 d = k.to_db(q);
    return {static_cast<int64_t>(std::nearbyint(d.x)), static_cast<int64_t>(std::nearbyint(d.y))};
  }

  void push(std::vector<VK_OFFSET_ELEMENT>& out, int kind, V2 from, V2 to, VK_POINT centre) const {
    VK_OFFSET_ELEMENT e;
    e.kind = kind;
    e.start = to_db(from);
    e.end = to_db(to);
    e.centre = centre;
    if (e.start == e.end) return;
    out.push_back(e);
  }

  // An arc in the output direction, in pieces of at most a quarter turn. Over a half turn, start,
  // end and centre would leave the arc ambiguous. Over a quarter turn, the ends rounded to whole
  // units lie up to a unit and a half apart in radius even on an exact circle (and farther where a
  // corner meets the offset of an arc the arc fitting left uneven): the builder then refits the
  // centre to the ends, and the nearer the piece comes to a half turn, the farther that moves it (a
  // corner of almost a half turn about a spike's tip moved 46 units along the spike).
  void push_arc(std::vector<VK_OFFSET_ELEMENT>& out, int kind, V2 c, VK_POINT centre, V2 from, V2 to, double sweep,
                int dir) const {
    double r0 = norm(from - c), r1 = norm(to - c);
    int parts = sweep > PI / 2 ? static_cast<int>(std::ceil(sweep / (PI / 2))) : 1;
    V2 prev = from;
    for (int i = 1; i <= parts; ++i) {
      V2 q = to;
      if (i < parts) q = c + unit(rotate(from - c, dir * sweep * i / parts)) * (r0 + (r1 - r0) * i / parts);
      push_arc_piece(out, kind, c, centre, prev, q, sweep / parts, dir, 0);
      prev = q;
    }
  }

  // One piece of at most a half turn. Rounded to whole units, the ends of a piece that turns by
  // almost nothing (or by almost a half turn) can come to lie the other way round its rounded
  // centre, and the arc they then name runs almost the whole circle: such a piece goes out as its
  // chord when it is short (it is within rounding of it), else in two halves. An exact half turn
  // is whole either way.
  void push_arc_piece(std::vector<VK_OFFSET_ELEMENT>& out, int kind, V2 c, VK_POINT centre, V2 from, V2 to,
                      double sweep, int dir, int depth) const {
    const VK_POINT s = to_db(from), e = to_db(to);
    const __int128 sx = s.x - centre.x, sy = s.y - centre.y, ex = e.x - centre.x, ey = e.y - centre.y;
    const __int128 turn = sx * ey - sy * ex;
    if ((dir > 0 ? turn > 0 : turn < 0) || (turn == 0 && sx * ex + sy * ey < 0)) {
      push(out, kind, from, to, centre);
      return;
    }
    if (sweep <= PI / 2 || depth >= 4) {
      push(out, VK_LINE, from, to, VK_POINT{});
      return;
    }
    const double r0 = norm(from - c), r1 = norm(to - c);
    const V2 mid = c + unit(rotate(from - c, dir * sweep / 2)) * ((r0 + r1) / 2);
    push_arc_piece(out, kind, c, centre, from, mid, sweep / 2, dir, depth + 1);
    push_arc_piece(out, kind, c, centre, mid, to, sweep / 2, dir, depth + 1);
  }

  void emit(const std::vector<ELEM>& m, bool whole) {
    std::vector<VK_OFFSET_ELEMENT> out;
    out.reserve(m.size());
    for (size_t i = m.size(); i-- > 0;) {
      const ELEM& e = m[i];
      switch (e.kind) {
        case E_LINE: push(out, VK_LINE, e.b, e.a, VK_POINT{}); break;
        case E_CORNER: {
          V2 c = k.joints[e.joint].exact;
          double sweep = ccw_angle(e.a - c, e.b - c);
          if (sweep > 1.5 * PI) break;
          push_arc(out, VK_CORNER, c, k.joints[e.joint].db, e.b, e.a, sweep, -1);
          break;
        }
        case E_RUN: {
          const INPUT_ELEMENT& el = k.elements[e.element];
          bool cc = concave(e.element, e.side);
          double sweep = run_sweep(e);
          if (whole && m.size() == 1 && norm(e.b - e.a) <= slack) sweep = 2 * PI;
          else if (run_turned_back(e)) break;  // turned backwards by the joint fixes: nothing left
          push_arc(out, cc ? VK_ARC_CCW : VK_ARC_CW, el.kc, el.c, e.b, e.a, sweep, cc ? 1 : -1);
          break;
        }
      }
    }
    if (out.size() >= 2) k.curves.push_back(std::move(out));
  }
};

}  // namespace

bool VORONOI_KIT::IMPL::offsets(double t, unsigned sides) {
  const auto& edges = vd.edges();
  const size_t pairs = edges.size() / 2;

  // Crossings of the level t on every edge, in the order of the edge's even half.
  std::vector<V2> xp;
  std::vector<char> rising;           // the clearance rises through t along the even half
  std::vector<int> first(pairs + 1);  // the crossings of pair e: first[e] .. first[e + 1] - 1
  // The cells with a crossing on their boundary: only they hold pieces (most lie wholly nearer the
  // input than t, or farther).
  std::vector<char> crossed(vd.cells().size(), 0);
  EDGE_GEOM g;
  for (size_t e = 0; e < pairs; ++e) {
    first[e] = static_cast<int>(xp.size());
    if (!edge_geometry(&edges[2 * e], g)) return false;
    double s[3], r[3];
    int n = 0;
    s[n] = g.s0;
    r[n++] = g.r0;
    if (g.apex_inside) {
      s[n] = 0;
      r[n++] = g.r_apex;
    }
    s[n] = g.s1;
    r[n++] = g.r1;
    for (int i = 0; i + 1 < n; ++i) {
      bool above_a = r[i] > t, above_b = r[i + 1] > t;
      if (above_a == above_b) continue;
      xp.push_back(g.point(g.solve(s[i], r[i], s[i + 1], r[i + 1], t)));
      rising.push_back(!above_a);
    }
    if (first[e] != static_cast<int>(xp.size())) {
      crossed[cell_index(edges[2 * e].cell())] = 1;
      crossed[cell_index(edges[2 * e + 1].cell())] = 1;
    }
  }
  first[pairs] = static_cast<int>(xp.size());

  // Pieces: in each cell, from a rising crossing to the next falling one counter-clockwise.
  std::vector<int> piece_from(xp.size(), -1), piece_to(xp.size(), -1);
  std::vector<PIECE> pieces;
  std::vector<std::pair<int, bool>> seq;
  for (const auto& c : vd.cells()) {
    if (!crossed[cell_index(&c)] || c.is_degenerate()) continue;
    seq.clear();
    const EDGE* e = c.incident_edge();
    do {
      int index = edge_index(e);
      size_t pair = index / 2;
      bool even = index % 2 == 0;
      const int count = first[pair + 1] - first[pair];
      for (int j = 0; j < count; ++j) {
        int x = even ? first[pair] + j : first[pair] + count - 1 - j;
        seq.emplace_back(x, even ? rising[x] != 0 : rising[x] == 0);
      }
      e = e->next();
    } while (e != c.incident_edge());
    if (seq.empty()) continue;
    const size_t n = seq.size();
    if (n % 2) return false;
    size_t i0 = 0;
    while (i0 < n && !seq[i0].second) ++i0;
    for (size_t m = 0; m < n; m += 2) {
      const auto& s0 = seq[(i0 + m) % n];
      const auto& s1 = seq[(i0 + m + 1) % n];
      if (!s0.second || s1.second) return false;
      if (piece_from[s0.first] >= 0 || piece_to[s1.first] >= 0) return false;
      piece_from[s0.first] = static_cast<int>(pieces.size());
      piece_to[s1.first] = static_cast<int>(pieces.size());
      pieces.push_back({cell_index(&c), s0.first, s1.first});
    }
  }

  std::vector<int>().swap(first);
  std::vector<char>().swap(rising);
  std::vector<char>().swap(crossed);
  std::vector<int>().swap(piece_to);

  OFFSETTER builder{*this, t, 4 * (chord_tolerance * scale + 1)};
  std::vector<char> used(pieces.size(), 0);
  std::vector<int> chain;
  for (size_t p = 0; p < pieces.size(); ++p) {
    if (used[p]) continue;
    chain.clear();
    int q = static_cast<int>(p);
    for (;;) {
      used[q] = 1;
      chain.push_back(q);
      int next = piece_from[pieces[q].to];
      if (next < 0) return false;
      if (next == static_cast<int>(p)) break;
      if (used[next]) return false;
      q = next;
    }
    builder.add_curve(chain, pieces, xp, sides);
  }
  return true;
}

}  // namespace platform
