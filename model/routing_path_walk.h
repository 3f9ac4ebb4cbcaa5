#pragma once
// Positions along an outline: the outline's edges as absolute lines and arcs with their lengths, the
// point and direction of travel at a distance from the start, and the distance of the nearest point.

#include <cstdint>
#include <vector>

#include "geometry/polygon.h"

struct OUTLINE_WALK {
  struct EDGE {
    dPOINT a, b;        // ends in travel order
    dPOINT centre;      // arcs only
    double radius = 0;  // 0 for a line
    bool ccw = false;
    double start_angle = 0;
    double sweep = 0;  // unsigned
    double length = 0;
    lPOINT vertex;  // the exact start vertex
  };
  std::vector<EDGE> edges;
  double total = 0;
  bool closed = false;

  explicit OUTLINE_WALK(const lPOLY& poly);
  bool empty() const { return edges.empty() || total <= 0; }
  // Wraps a distance into [0, total) on a closed outline, clamps it on an open one.
  double wrap(double s) const;
  // The point at distance s (wrapped) and the unit direction of travel there (x axis for none).
  void point_at(double s, dPOINT& point, dPOINT& direction) const;
  // The distance along the outline of the point nearest p.
  double position_of(const dPOINT& p) const;
  // The distance of the vertex nearest the position when it lies within snap of the point there,
  // else the position itself.
  double snap_to_vertex(double s, double snap) const;
};
