#include "view/edge_walk.h"

#include <algorithm>
#include <cstdlib>

#include "view/span_back_end.h"
#include "view/transform.h"

namespace {

int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }

// Nearest integer to a / b (b > 0), halves away from zero.
int64_t round_div(int64_t a, int64_t b) { return a >= 0 ? (2 * a + b) / (2 * b) : -((-2 * a + b) / (2 * b)); }

constexpr int max_clip_points = 64;

}  // namespace

POLY_VERTEX* link_ring(POLY_VERTEX* vertices, int count) {
  if (count <= 0) return nullptr;
  for (int i = 0; i < count; ++i) {
    vertices[i].next = &vertices[(i + 1) % count];
    vertices[i].prev = &vertices[(i + count - 1) % count];
  }
  return vertices;
}

void EDGE_WALKER::start(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool left) {
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  x_top = x0;
  y_top = y0;
  x_bottom = x1;
  y_bottom = y1;
  left_side = left;
  y = y0;
  rows_left = y1 - y0;
  x_step = x1 >= x0 ? 1 : -1;
  const int64_t adx = std::llabs(int64_t{x1} - x0), ady = int64_t{y1} - y0;
  kind = adx == 0 ? WALK_VERTICAL : (adx <= ady ? WALK_STEEP : WALK_SHALLOW);
  int32_t first, last;
  run_at(y, first, last);
  x = left_side ? first : last;
}

void EDGE_WALKER::step() {
  if (rows_left <= 0) return;
  --rows_left;
  ++y;
  int32_t first, last;
  run_at(y, first, last);
  x = left_side ? first : last;
}

void EDGE_WALKER::run_at(int32_t y_row, int32_t& first, int32_t& last) const {
  const int64_t dx = int64_t{x_bottom} - x_top, ady = int64_t{y_bottom} - y_top, adx = std::llabs(dx);
  if (ady == 0) {
    first = std::min(x_top, x_bottom);
    last = std::max(x_top, x_bottom);
    return;
  }
  if (adx == 0) {
    first = last = x_top;
    return;
  }
  if (adx <= ady) {
    // One pixel per row: the nearest column, ties towards the lower end.
    const int64_t k = int64_t{y_row} - y_top;
    const int64_t u = floor_div(2 * k * adx + ady, 2 * ady);
    first = last = static_cast<int32_t>(x_top + (dx > 0 ? u : -u));
    return;
  }
  // A run per row: the columns whose nearest row is this one, counted from the end with the smaller
  // x, ties towards the other end.
  const bool top_is_left = dx > 0;
  const int32_t x_left = top_is_left ? x_top : x_bottom;
  const int64_t k = top_is_left ? int64_t{y_row} - y_top : int64_t{y_bottom} - y_row;
  const int64_t u_min = std::max<int64_t>(0, ceil_div((2 * k - 1) * adx, 2 * ady));
  const int64_t u_max = std::min<int64_t>(adx, ceil_div((2 * k + 1) * adx, 2 * ady) - 1);
  first = static_cast<int32_t>(x_left + u_min);
  last = static_cast<int32_t>(x_left + u_max);
}

void fill_convex(POLY_VERTEX* ring) {
  if (!ring) return;
  // The edges of the ring; each row's span runs from the leftmost to the rightmost pixel of the
  // edges on that row, which for a convex ring needs no notion of its orientation.
  EDGE_WALKER edges[max_clip_points];
  int count = 0;
  int32_t top = ring->y, bottom = ring->y;
  const POLY_VERTEX* v = ring;
  do {
    if (count < max_clip_points) edges[count++].start(v->x, v->y, v->next->x, v->next->y, true);
    top = std::min(top, v->y);
    bottom = std::max(bottom, v->y);
    v = v->next;
  } while (v != ring);
  int32_t previous_left = 0, previous_right = -1;
  for (int32_t y = top; y <= bottom; ++y) {
    int32_t left = INT32_MAX, right = INT32_MIN;
    for (int i = 0; i < count; ++i) {
      const EDGE_WALKER& e = edges[i];
      if (y < e.y_top || y > e.y_bottom) continue;
      int32_t first, last;
      e.run_at(y, first, last);
      left = std::min(left, std::min(first, last));
      right = std::max(right, std::max(first, last));
    }
    if (left > right) continue;
    // Keeps each row touching the one above, so thin slivers stay connected.
    if (y > top && previous_left <= previous_right) {
      left = std::min(left, previous_right + 1);
      right = std::max(right, previous_left - 1);
    }
    draw_span(y, left, right);
    previous_left = left;
    previous_right = right;
  }
}

namespace {

struct CLIP_POINT {
  int64_t x, y;
};

// One Sutherland-Hodgman stage: keeps the side where inside(p) holds.
template <typename INSIDE, typename CROSS>
int clip_stage(const CLIP_POINT* in, int n, CLIP_POINT* out, INSIDE inside, CROSS cross) {
  int m = 0;
  for (int i = 0; i < n && m < max_clip_points - 1; ++i) {
    const CLIP_POINT& a = in[(i + n - 1) % n];
    const CLIP_POINT& b = in[i];
    const bool a_in = inside(a), b_in = inside(b);
    if (b_in) {
      if (!a_in) out[m++] = cross(a, b);
      out[m++] = b;
    } else if (a_in) {
      out[m++] = cross(a, b);
    }
  }
  return m;
}

// The point where segment a-b meets the line x = bound (a and b on different sides of it).
CLIP_POINT cross_x(const CLIP_POINT& a, const CLIP_POINT& b, int64_t bound) {
  return {bound, b.y - round_div((b.y - a.y) * (b.x - bound), b.x - a.x > 0 ? b.x - a.x : a.x - b.x) *
                           (b.x - a.x > 0 ? 1 : -1)};
}

CLIP_POINT cross_y(const CLIP_POINT& a, const CLIP_POINT& b, int64_t bound) {
  return {
      b.x - round_div((b.x - a.x) * (b.y - bound), b.y - a.y > 0 ? b.y - a.y : a.y - b.y) * (b.y - a.y > 0 ? 1 : -1),
      bound};
}

}  // namespace

void clip_and_fill(POLY_VERTEX* ring) {
  if (!ring) return;
  const SCREEN_TRANSFORM& st = screen_transform;
  CLIP_POINT a[max_clip_points], b[max_clip_points];
  int n = 0;
  const POLY_VERTEX* v = ring;
  do {
    if (n < max_clip_points / 2) a[n++] = {v->x, v->y};
    v = v->next;
  } while (v != ring);
  const int64_t W = st.W, H = st.H;
  n = clip_stage(
      a, n, b, [](const CLIP_POINT& p) { return p.y >= 0; },
      [](const CLIP_POINT& p, const CLIP_POINT& q) { return cross_y(p, q, 0); });
  n = clip_stage(
      b, n, a, [W](const CLIP_POINT& p) { return p.x <= W; },
      [W](const CLIP_POINT& p, const CLIP_POINT& q) { return cross_x(p, q, W); });
  n = clip_stage(
      a, n, b, [H](const CLIP_POINT& p) { return p.y <= H; },
      [H](const CLIP_POINT& p, const CLIP_POINT& q) { return cross_y(p, q, H); });
  n = clip_stage(
      b, n, a, [](const CLIP_POINT& p) { return p.x >= 0; },
      [](const CLIP_POINT& p, const CLIP_POINT& q) { return cross_x(p, q, 0); });
  // Repeats dropped; what is left lies on the raster.
  POLY_VERTEX out[max_clip_points];
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const POLY_VERTEX p{static_cast<int32_t>(std::clamp<int64_t>(a[i].x, 0, W)),
                        static_cast<int32_t>(std::clamp<int64_t>(a[i].y, 0, H))};
    if (m > 0 && out[m - 1].x == p.x && out[m - 1].y == p.y) continue;
    out[m++] = p;
  }
  while (m > 1 && out[m - 1].x == out[0].x && out[m - 1].y == out[0].y) --m;
  if (m < 2) return;
  fill_convex(link_ring(out, m));
}

void fill_convex_points(const int32_t (*points)[2], int count) {
  if (count <= 0) return;
  count = std::min(count, 16);
  POLY_VERTEX ring[16];
  const SCREEN_TRANSFORM& st = screen_transform;
  bool inside = true;
  for (int i = 0; i < count; ++i) {
    ring[i].x = points[i][0];
    ring[i].y = points[i][1];
    inside = inside && ring[i].x >= 0 && ring[i].x <= st.W && ring[i].y >= 0 && ring[i].y <= st.H;
  }
  link_ring(ring, count);
  if (inside) fill_convex(ring);
  else clip_and_fill(ring);
}
