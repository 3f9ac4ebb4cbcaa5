#include "geometry/simplify.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "geometry/line.h"
#include "geometry/predicates.h"
#include "utility/process_state.h"

lPOINT_ARRAY protected_points;

namespace {
// Simplification leaves the set behind by design (a caller passes 0x08 to reuse it).
const bool registered = register_reset_state("geometry: protected points", [] { protected_points.release(); });

int32_t rounded_len(int64_t x, int64_t y) {
  return round_i32(vector_length(static_cast<double>(x), static_cast<double>(y)));
}

bool is_protected(const lPOINT& p) { return protected_points.find_sorted(p.x, p.y) != nullptr; }

// Distance of the origin from the line through a and b.
double origin_distance_of(const lPOINT& a, const lPOINT& b) {
  LINE_EQ l = LINE_EQ::from_two_points(a, b);
  return std::fabs(l.origin_distance());
}
}  // namespace

namespace {
// True when the deviation of Q is clearly above 0.7, where every mode keeps it: the same distance in
// exact integers (within 2^23 the deviation's line equation is exact in doubles) with a margin far
// above the rounding of the normal form, whose square root costs most of a long outline's
// normalisation. False near the limit or beyond those coordinates: the full measure decides.
bool clearly_off_line(const lPOINT& P, const lPOINT& Q, const lPOINT& N) {
  if (!all_within(1 << 23, {P, Q, N})) return false;
  const int64_t ax = int64_t{P.x} - Q.x, ay = int64_t{P.y} - Q.y;
  const int64_t cx = int64_t{N.x} - Q.x, cy = int64_t{N.y} - Q.y;
  int64_t cross_value, lx, ly;
  if (ax * cx + ay * cy > 0) {
    // A spike: the shorter end's distance from the line through Q and the longer end.
    const bool a_shorter = std::max(std::llabs(ax), std::llabs(ay)) <= std::max(std::llabs(cx), std::llabs(cy));
    const int64_t ux = a_shorter ? ax : cx, uy = a_shorter ? ay : cy, vx = a_shorter ? cx : ax,
                  vy = a_shorter ? cy : ay;
    cross_value = ux * vy - uy * vx;
    lx = vx;
    ly = vy;
  } else {
    cross_value = ax * cy - ay * cx;
    lx = cx - ax;
    ly = cy - ay;
  }
  const double c = static_cast<double>(cross_value), l2 = static_cast<double>(lx * lx + ly * ly);
  return l2 > 0 && c * c > 0.4901 * l2;
}
}  // namespace

double vertex_deviation(const lPOINT& P, const lPOINT& Q, const lPOINT& N, bool& spike) {
  const int64_t ax = static_cast<int64_t>(P.x) - Q.x, ay = static_cast<int64_t>(P.y) - Q.y;
  const int64_t cx = static_cast<int64_t>(N.x) - Q.x, cy = static_cast<int64_t>(N.y) - Q.y;
  spike = dot_wide(ax, ay, cx, cy) > 0;
  if (!spike) return origin_distance_of(P - Q, N - Q);
  const int64_t ma = std::max(std::llabs(ax), std::llabs(ay)), mc = std::max(std::llabs(cx), std::llabs(cy));
  const bool a_shorter = ma <= mc;
  const lPOINT u = a_shorter ? P - Q : N - Q, v = a_shorter ? N - Q : P - Q;
  // Q + u against the line through Q and Q + v, with Q + u moved to the origin.
  return origin_distance_of(lPOINT{-u.x, -u.y}, v - u);
}

int32_t lPOLY::normalize_vertices(uint32_t m) {
  if (used <= 0) return -1;
  const int32_t orig_used = used;
  auto size_at = [this](int32_t i) { return points[i] == NO_POINT ? ARC_ENTRY_WORDS : 2; };
  auto vtx = [this](int32_t i) { return vertex_point(i); };
  const bool open = flags & POLY_OPEN;
  bool changed = false;
  int32_t w = 0;
  int32_t r = size_at(0);
  if (r >= orig_used) return -1;
  for (int guard = 0; guard < 4 * orig_used + 16; ++guard) {
    const int32_t s_r = size_at(r);
    int32_t r_next;
    if (r == 0) r_next = size_at(0) < w + size_at(w) ? size_at(0) : 0;
    else r_next = r + s_r >= orig_used ? 0 : r + s_r;
    const lPOINT P = vtx(w), Q = vtx(r), N = vtx(r_next);

    enum { KEEP, REMOVE, NEXT } action = KEEP;
    bool joined = false;
    if (Q == P) {
      // The edge P -> Q has zero length: Q's entry takes w's place (at vertex 0 the pass ends and
      // drops w's entry).
      if (r != 0) std::memmove(points + w, points + r, sizeof(int32_t) * s_r);
      changed = true;
      action = NEXT;
    } else {
      bool decided = false;
      if (points[w] == NO_POINT) {
        if (P.x == Q.x || P.y == Q.y) {
          points[w] = P.x;
          points[w + 1] = P.y;
          changed = true;
        } else {
          decided = true;
          const int32_t* e = points + r;
          if (points[r] == NO_POINT && e[1] == points[w + 1] && e[2] == points[w + 2] && !is_protected(Q)) {
            const lPOINT C{e[1], e[2]};
            const lPOINT pc = P - C, nc = N - C;
            const int32_t radius = std::max(rounded_len(pc.x, pc.y), rounded_len(nc.x, nc.y));
            if ((e[4] & SEG_CCW) == (points[w + 4] & SEG_CCW)) {
              if (e[3] == points[w + 3] && vectors_in_adjacent_quadrants(pc.x, pc.y, nc.x, nc.y)) {
                points[w + 3] = radius;
                action = REMOVE;
                joined = true;
              }
            } else {
              // The outline doubles back along the circle: one arc in the direction of the net sweep.
              lSEG dir;
              dir.set_pair({pc.x, pc.y, nc.x, nc.y});
              points[w + 4] = dir.end_clockwise_of_start() ? 1 : 3;
              points[w + 3] = radius;
              action = REMOVE;
              joined = true;
            }
          }
        }
      }
      if (!decided) {
        if (points[r] == NO_POINT || m == 0 || clearly_off_line(P, Q, N)) {
          action = KEEP;
        } else {
          bool spike = false;
          const double d = vertex_deviation(P, Q, N, spike);
          const bool prot = is_protected(Q);
          if (std::isnan(d)) action = KEEP;
          else if (spike) {
            if (!(m & 1) || d > 0.7) action = KEEP;
            else if (d < 0.001) action = REMOVE;
            else action = prot ? KEEP : REMOVE;
          } else {
            if (d > 0.4) action = KEEP;
            else if (m & 2) action = prot ? KEEP : REMOVE;
            else action = (d < 0.001 && !prot) ? REMOVE : KEEP;
          }
        }
      }
    }

    if (action == REMOVE && open && (r == 0 || r_next == 0)) action = KEEP;
    if (action == REMOVE) {
      changed = true;
      if (r != 0) {
        r = r_next;
        if (r == w) return w;
        continue;
      }
      // Q is vertex 0: entry 0 takes P's entry and the last kept entry is tested again.
      if (joined) std::memmove(points, points + w, sizeof(int32_t) * ARC_ENTRY_WORDS);
      else {
        points[0] = P.x;
        points[1] = P.y;
      }
      if (w == 0) return 0;
      w = prev_index(w);
      if (w == 0) return 0;
      continue;
    }
    if (action == KEEP) {
      const int32_t nw = w + size_at(w);
      // Vertex 0 kept: the compacted entries end where its copy would go.
      if (r == 0) return changed ? nw : -1;
      if (nw != r) std::memmove(points + nw, points + r, sizeof(int32_t) * s_r);
      w = nw;
    }
    if (r == 0) return changed ? w : -1;
    r = r_next;
    // An open polyline ends at its last vertex: there is no closing edge to test.
    if (r == 0 && open) return changed ? w + size_at(w) : -1;
  }
  return changed ? w + size_at(w) : -1;
}

bool lPOLY::remove_redundant_vertices(int32_t t) {
  if (is_degenerate()) return false;
  auto size_at = [this](int32_t i) { return points[i] == NO_POINT ? ARC_ENTRY_WORDS : 2; };
  const int32_t orig_used = used, orig_count = count;
  if (size_at(0) >= orig_used) return false;
  const bool open = flags & POLY_OPEN;
  int32_t w = 0;
  int32_t end = -1;  // the used length when the pass decides it
  // An arc piece whose chord runs along an axis is a straight edge, unless it is too short to tell.
  auto settle_arc_at_w = [&](const lPOINT& P, const lPOINT& Q, bool only_long) {
    if (points[w] != NO_POINT) return;
    if ((P.x == Q.x || P.y == Q.y) && !(only_long && points_within(2, Q.x, Q.y, P))) {
      points[w] = P.x;
      points[w + 1] = P.y;
    }
  };
  for (int32_t r = size_at(0); end < 0;) {
    const int32_t s_r = size_at(r);
    const int32_t r_next =
        r == 0 ? (size_at(0) < w + size_at(w) ? size_at(0) : 0) : (r + s_r >= orig_used ? 0 : r + s_r);
    const lPOINT P = vertex_point(w), Q = vertex_point(r), N = vertex_point(r_next);
    if (open && r_next == 0) {
      settle_arc_at_w(P, Q, false);
      const int32_t nw = w + size_at(w);
      if (nw != r) std::memmove(points + nw, points + r, sizeof(int32_t) * s_r);
      end = nw + s_r;
      break;
    }
    bool drop = false;
    if (Q == P) {
      // A zero-length edge: Q's entry takes w's place, so the kind of the edge leaving the point
      // (an arc at the joint of two records) survives.
      if (r != 0) {
        std::memmove(points + w, points + r, sizeof(int32_t) * s_r);
        r = r_next;
        if (r == 0 && open) {
          end = w + size_at(w);
          break;
        }
        continue;
      }
      drop = true;
    } else if (points[w] == NO_POINT) {
      settle_arc_at_w(P, Q, true);
    } else if (t > 0 && points[r] != NO_POINT) {
      const int64_t ax = static_cast<int64_t>(P.x) - Q.x, ay = static_cast<int64_t>(P.y) - Q.y;
      const int64_t cx = static_cast<int64_t>(N.x) - Q.x, cy = static_cast<int64_t>(N.y) - Q.y;
      if (dot_wide(ax, ay, cx, cy) <= 0 && P != N) {
        const int32_t d = round_i32(distance_to_line(Q.x, Q.y, {P.x, P.y, N.x, N.y}));
        drop = d >= 0 && static_cast<uint32_t>(d) <= static_cast<uint32_t>(t);
      }
    }
    if (r == 0) {
      const int32_t kept_end = w + size_at(w);
      if (drop && Q == P) {
        end = w;  // the last kept vertex repeats vertex 0
      } else if (drop) {
        // Vertex 0 goes: the kept words move down by its two words.
        std::memmove(points, points + 2, sizeof(int32_t) * (kept_end - 2));
        end = kept_end - 2;
      } else {
        end = kept_end;
      }
      break;
    }
    if (!drop) {
      const int32_t nw = w + size_at(w);
      if (nw != r) std::memmove(points + nw, points + r, sizeof(int32_t) * s_r);
      w = nw;
    }
    r = r_next;
    if (r == 0 && open) {
      end = w + size_at(w);
      break;
    }
  }
  used = end;
  if (used > 0) recompute_bounds();
  else count = 0;
  return used != orig_used || count != orig_count;
}

void lPOLY::drop_closing_duplicates() {
  if (is_degenerate()) return;
  if (vertex_point(prev_index(0)) == vertex_point(0)) {
    used = prev_index(0);
    count -= 1;
  }
  if (!is_degenerate() && vertex_point(0) == vertex_point(next_index(0))) {
    const int32_t s = points[0] == NO_POINT ? ARC_ENTRY_WORDS : 2;
    std::memmove(points, points + s, sizeof(int32_t) * (used - s));
    used -= s;
    count -= 1;
  }
}

bool lPOLY::simplify(uint8_t mode, uint32_t normaliser_mode) {
  if (is_degenerate() || (flags & POLY_SIMPLIFIED)) return false;
  if (!(mode & 0x08)) {
    if (mode & 0x02) rebuild_protected_points(*this);
    else protected_points.release();
  }
  bool changed = false;
  for (;;) {
    const int32_t r = normalize_vertices(normaliser_mode);
    if (r < 0) break;
    used = r;
    changed = true;
    if (r == 0 || !(mode & 0x04)) break;
    recompute_bounds();  // count and flags for the next pass's walk
  }
  flags |= POLY_SIMPLIFIED;
  if (changed) {
    if (used > 0) {
      recompute_bounds();
      drop_closing_duplicates();
    } else {
      count = 0;
    }
  }
  return changed;
}

bool lPOLY::resimplify(uint32_t normaliser_mode) {
  flags &= ~POLY_SIMPLIFIED;
  if (used > 0) recompute_bounds();
  return simplify(0, normaliser_mode);
}

bool lPOLY::scale(double f) {
  for (int32_t i = 0; i < used;) {
    if (points[i] == NO_POINT) {
      const lPOINT c(points[i + 1] * f, points[i + 2] * f), v(points[i + 5] * f, points[i + 6] * f);
      points[i + 1] = c.x;
      points[i + 2] = c.y;
      points[i + 5] = v.x;
      points[i + 6] = v.y;
      points[i + 3] = rounded_len(static_cast<int64_t>(v.x) - c.x, static_cast<int64_t>(v.y) - c.y);
      i += ARC_ENTRY_WORDS;
    } else {
      const lPOINT v(points[i] * f, points[i + 1] * f);
      points[i] = v.x;
      points[i + 1] = v.y;
      i += 2;
    }
  }
  flags &= ~POLY_SIMPLIFIED;
  if (used > 0) recompute_bounds();
  return simplify(0, 3);
}

void PINCH_INDEX::build(const lPOLY& poly) {
  polygon = &poly;
  indices.clear();
  if (poly.used <= 0) return;
  // Each vertex as one number in compare_points order beside its entry index: one plain sort orders
  // them by point, then by index (a sort through the outline's array for every comparison took most
  // of the clean-up of a long outline).
  auto key = [](const lPOINT& p) {
    return (uint64_t{static_cast<uint32_t>(p.x) ^ 0x80000000u} << 32) | (static_cast<uint32_t>(p.y) ^ 0x80000000u);
  };
  std::vector<std::pair<uint64_t, int32_t>> entries;
  entries.reserve(static_cast<size_t>(std::max(poly.count, 0)));
  for (int32_t i = 0;;) {
    const lPOINT v = poly.vertex_point(i);
    if (entries.empty() || poly.vertex_point(entries.back().second) != v) entries.emplace_back(key(v), i);
    i = poly.next_index(i);
    if (i == 0) break;
  }
  if (entries.size() > 1 && poly.vertex_point(entries.back().second) == poly.vertex_point(0)) entries.pop_back();
  // Most points occur once: a hash table of the points finds the few that repeat, and only those
  // are sorted (sorting every vertex took a fifth of the clean-up of a long traced outline, which a
  // repair's sweep cleans again after every union).
  int bits = 4;
  while ((size_t{1} << bits) < 2 * entries.size()) ++bits;
  const size_t mask = (size_t{1} << bits) - 1;
  std::vector<int32_t> slots(mask + 1, -1);
  std::vector<uint8_t> repeated(entries.size(), 0);
  for (size_t e = 0; e < entries.size(); ++e) {
    const uint64_t k = entries[e].first;
    for (size_t h = static_cast<size_t>((k * 0x9E3779B97F4A7C15ull) >> (64 - bits));; h = (h + 1) & mask) {
      const int32_t at = slots[h];
      if (at < 0) {
        slots[h] = static_cast<int32_t>(e);
        break;
      }
      if (entries[static_cast<size_t>(at)].first == k) {
        repeated[static_cast<size_t>(at)] = repeated[e] = 1;
        break;
      }
    }
  }
  size_t kept = 0;
  for (size_t e = 0; e < entries.size(); ++e)
    if (repeated[e]) entries[kept++] = entries[e];
  entries.resize(kept);
  std::sort(entries.begin(), entries.end());
  for (size_t k = 0; k < entries.size();) {
    size_t j = k + 1;
    while (j < entries.size() && entries[j].first == entries[k].first) ++j;
    if (j - k >= 2)
      for (size_t m = k; m < j; ++m) indices.push_back(entries[m].second);
    k = j;
  }
}

void PINCH_INDEX::unique() {
  const lPOLY& poly = *polygon;
  indices.erase(std::unique(indices.begin(), indices.end(),
                            [&poly](int32_t a, int32_t b) { return poly.vertex_point(a) == poly.vertex_point(b); }),
                indices.end());
}

void rebuild_protected_points(const lPOLY& poly) {
  protected_points.release();
  PINCH_INDEX index;
  index.build(poly);
  index.unique();
  if (index.indices.empty()) return;
  protected_points.reset(static_cast<int32_t>(index.indices.size()));
  for (size_t k = 0; k < index.indices.size(); ++k) protected_points.points[k] = poly.vertex_point(index.indices[k]);
}

bool ARC_ENTRY::snap_centre(int32_t* entry, const lPOINT& s, const lPOINT& e) {
  for (int i = -1; i <= 1; ++i)
    for (int j = -1; j <= 1; ++j) {
      if (i == 0 && j == 0) continue;
      const lPOINT c{entry[1] + i, entry[2] + j};
      const lPOINT a = s - c, b = e - c;
      if (!vectors_in_adjacent_quadrants(a.x, a.y, b.x, b.y)) continue;
      const int32_t ra = rounded_len(a.x, a.y);
      if (ra != rounded_len(b.x, b.y)) continue;
      entry[1] = c.x;
      entry[2] = c.y;
      entry[3] = ra;
      return true;
    }
  return false;
}

bool lPOLY::fix_arc_centres() {
  if (!(flags & POLY_HAS_ARCS) || count < 3) return false;
  bool changed = false;
  int32_t i = 0;
  do {
    if (points[i] == NO_POINT) {
      POINT_PAIR e;
      edge_ends(e, i);
      const int32_t cx = points[i + 1], cy = points[i + 2];
      if (rounded_len(static_cast<int64_t>(e.x1) - cx, static_cast<int64_t>(e.y1) - cy) !=
          rounded_len(static_cast<int64_t>(e.x2) - cx, static_cast<int64_t>(e.y2) - cy))
        changed |= ARC_ENTRY::snap_centre(points + i, e.p1(), e.p2());
    }
    i = next_index(i);
  } while (i != 0);
  return changed;
}
