#pragma once
// The rout-path builder: chains the centre lines of traces and arcs end to end into outlines, taking
// the straightest continuation at junctions, cutting at crossings near an edge's end (of lines and
// arcs alike) and bridging gaps within the apertures' reach, and hands every chain to a callback
// that makes the path.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "geometry/segment.h"
#include "model/element_db.h"

// One trace or arc: absolute ends in travel order; for an arc its centre, radius and sense.
struct ROUT_EDGE {
  lPOINT a, b;
  bool arc = false;
  bool ccw = false;
  bool full_circle = false;
  lPOINT centre;
  int32_t radius = 0;
  int32_t half_aperture = 0;  // (aperture width + 1) / 2
  DBP element;

  static ROUT_EDGE line(const lPOINT& from, const lPOINT& to, int32_t half_aperture, const DBP& element = {});
  // The record as an absolute segment record in travel order (arcs relative to their centre).
  lSEG segment() const;
  void reverse();
  double length() const;
  // The length travelled from the start to a point on the edge.
  double length_to(const lPOINT& p) const;
  // Cuts the edge at a point on it, keeping the part before (end_at) or after it (start_at).
  void end_at(const lPOINT& p);
  void start_at(const lPOINT& p);
};

struct ROUT_CHAIN {
  bool closed = false;
  DBP start_element;
  std::vector<DBP> elements;  // in chain order
  // The elements drawn on top of one of the chain's (same kind and ends): cut with it, so they go
  // with the chain too.
  std::vector<DBP> duplicates;
  std::vector<lSEG> outline;  // the chain's segments in travel order
};

using ROUT_CHAIN_CALLBACK = std::function<bool(const ROUT_CHAIN&)>;

// Chains the edges. The callback gets every closed chain, and every chain with allow_open; false from
// it ends the run (remaining edges dropped) and the run answers false.
bool build_rout_chains(const std::vector<ROUT_EDGE>& edges, bool allow_open, const ROUT_CHAIN_CALLBACK& callback);
// The edge a trace (ends in ascending order) or an arc (travelled as stored) of a path gives; none for
// other elements.
std::optional<ROUT_EDGE> rout_edge_of(const DBP& ref, int32_t half_aperture);
// The same over trace and arc records of the element databases, with their apertures' half widths.
bool BuildRoutPaths(const std::vector<DBP>& elements, bool allow_open, const ROUT_CHAIN_CALLBACK& callback);
