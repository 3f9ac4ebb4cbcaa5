#pragma once
// TEMPORARY: the least of the geometry library's point, rectangle and polygon records that the job
// model needs, until the geometry library is part of the build. Nothing outside model/ may include
// this file; the model reaches polygons only through model/poly_ops.h, so that switching to the
// geometry library touches poly_ops.cpp and this file alone.

#include <cstdint>
#include <vector>

struct lPOINT {
  int32_t x = 0;
  int32_t y = 0;
};

constexpr int32_t COORD_LIMIT = 1000000000;

struct lRECT {
  int32_t xmin = 0x7FFFFFFF;
  int32_t ymin = 0x7FFFFFFF;
  int32_t xmax = INT32_MIN;
  int32_t ymax = INT32_MIN;

  static lRECT empty() { return lRECT{}; }
  static lRECT of(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    lRECT r;
    r.xmin = x1, r.ymin = y1, r.xmax = x2, r.ymax = y2;
    return r;
  }
  bool is_ordered() const { return xmin <= xmax && ymin <= ymax; }
  void extend(int32_t x, int32_t y) {
    if (x < xmin) xmin = x;
    if (x > xmax) xmax = x;
    if (y < ymin) ymin = y;
    if (y > ymax) ymax = y;
  }
  void add(const lRECT& o) {
    if (!o.is_ordered()) return;
    extend(o.xmin, o.ymin);
    extend(o.xmax, o.ymax);
  }
  bool disjoint(const lRECT& o) const {
    return o.xmax < xmin || o.xmin > xmax || o.ymax < ymin || o.ymin > ymax;
  }
  bool is_inside(const lRECT& o) const {
    return xmin >= o.xmin && xmax <= o.xmax && ymin >= o.ymin && ymax <= o.ymax;
  }
  bool contains(int32_t x, int32_t y) const { return x >= xmin && x <= xmax && y >= ymin && y <= ymax; }
  bool is_in_range() const {
    return xmin >= -COORD_LIMIT && xmin <= COORD_LIMIT && ymin >= -COORD_LIMIT && ymin <= COORD_LIMIT &&
           xmax >= -COORD_LIMIT && xmax <= COORD_LIMIT && ymax >= -COORD_LIMIT && ymax <= COORD_LIMIT;
  }
  bool operator==(const lRECT&) const = default;
};

inline bool point_in_range(int32_t x, int32_t y) {
  return x >= -COORD_LIMIT && x <= COORD_LIMIT && y >= -COORD_LIMIT && y <= COORD_LIMIT;
}

// One outline: plain vertices only (x, y words). flags 0x10 marks an open polyline.
struct lPOLY {
  lPOLY* next = nullptr;
  uint32_t flags = 0;
  lRECT box;
  uint64_t serial = 0;
  std::vector<int32_t> words;
};

struct lPOLYGROUP {
  lPOLYGROUP* next = nullptr;
  lPOLY* chain = nullptr;
  int32_t value = -64;
};
