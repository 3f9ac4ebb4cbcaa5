#pragma once
// Polygons that arrive as outline strokes (traces and arcs drawn with the polygon pseudo-aperture F)
// are rebuilt into polygon elements: the strokes of each level are chained end to end into closed
// contours, small gaps are bridged, and the contours are grouped into polygons with their holes.
// Traces can also be split at their mutual crossings, so that a contour may turn at an overlap.

#include <cstdint>
#include <functional>
#include <vector>

#include "geometry/polygon_group.h"
#include "geometry/segment.h"
#include "model/element_db.h"

struct F_TO_POLYGONS_OPTIONS {
  int32_t tolerance = 0;          // largest gap bridged between two stroke ends
  uint8_t nest_polygons = 1;      // holes go into their containing polygons
  uint8_t autoset_tolerance = 0;  // after open contours, the tolerance becomes the smallest open gap
  uint8_t continue_at_overlap = 0;
  int32_t holes_mode = 0;  // 0 holes cannot overlap, 1 overlapping holes merged, 2 not merged
  int32_t smallest_open_gap = -1;
  int32_t removed = -1;  // F traces deleted, the traces cut at their crossings included
  // Results for the report: the F traces that went into polygons, and the polygons made.
  int32_t converted = -1;
  int32_t made = -1;
};
extern F_TO_POLYGONS_OPTIONS f_to_polygons_options;
// Where the smallest open gap of the last run lies; x = 0x7FFFFFFF when every contour closed.
extern lPOINT open_gap_location;

// The open contours of one run: the smallest gap between two free stroke ends and where it lies. A
// gap wider than the tolerance (one the tracer could not bridge) goes before any within it: those
// were bridged, and strokes still open across them are open for want of a wider tolerance elsewhere,
// or close into nothing.
struct OPEN_GAP {
  int32_t gap = -1;
  lPOINT at = lPOINT::none();
  bool beyond_tolerance = false;
  void note(int32_t g, const lPOINT& p, bool beyond) {
    if (gap < 0 || beyond > beyond_tolerance || (beyond == beyond_tolerance && g < gap))
      gap = g, at = p, beyond_tolerance = beyond;
  }
};

// One piece of a split trace or arc, with the element it came from: ends in travel order; an arc
// has its centre (none for a straight piece) and turns counter-clockwise with ccw.
struct SPLIT_PIECE {
  DBP source;
  POINT_PAIR ends;
  lPOINT centre = lPOINT::none();
  bool ccw = false;
  bool is_arc() const { return !centre.is_none(); }
};

// Builds the polygons of one level: passes over the F kinds 0, 1 and 2 (or, with zero_size_only,
// one pass over strokes of zero-size apertures). The strokes used are appended to used. With
// leftover, traces are first cut at their crossings so that a contour can turn at an overlap: a
// cut trace counts as used, and its pieces that no contour took are appended to leftover. converted
// counts up the elements that went into contours (a cut one when a piece of it did). The smallest
// gap between two free ends of the strokes left open is noted in open.
void contours_in_sublayer(const SUBLAYER* sublayer, POLYGROUP_LIST& out, int32_t tolerance, bool nest,
                          int32_t holes_mode, OPEN_GAP& open, bool zero_size_only, std::vector<DBP>* used,
                          std::vector<SPLIT_PIECE>* leftover, int32_t* converted = nullptr);
// Every level of the layer of the table, nested; the groups as one chain (null for none). The point
// of the smallest open gap goes to open_point (none when every contour closed). The readers reach
// it through their sink hook.
lPOLYGROUP* store_layer_contours(int database, int layer, int32_t tolerance, lPOINT* open_point);

// Cuts the traces and arcs at their crossings, line with arc included (ends that meet do not count),
// until no piece crosses another inside; a full circle (an arc whose ends meet) has no ends and is
// cut into one arc per crossing point once it has two. The result holds only the pieces of those
// that were cut, and cut lists their sources.
void split_traces_at_crossings(const std::vector<SPLIT_PIECE>& traces, std::vector<SPLIT_PIECE>& result,
                               std::vector<DBP>& cut);

// The selected traces and arcs of visible levels cut at their crossings, as one undo step: the number of
// pieces made, 0 when nothing crosses, -1 when the command failed.
int32_t split_selected_traces_command();

// F To Polygons over the selection, inside the caller's undo group: new polygons staged as new
// selected elements, the F traces used deleted with undo. The count of F traces removed, or -1 when
// the walk failed or was cancelled.
int32_t f_traces_to_polygons(F_TO_POLYGONS_OPTIONS& options);

// Calls level once per nesting level of the groups, outermost first, with the groups of that level
// (copies, outer outlines counter-clockwise and holes clockwise; the callee may take them). A group
// lies inside another when its box lies in the other's box and a point of it inside the other's
// outline. Groups that cover another group's hole are merged with what they overlap first, so that
// every level is a plain set of disjoint groups.
void peel_polygon_levels(const POLYGROUP_LIST& groups, const std::function<void(POLYGROUP_LIST& level)>& level);

// True when the outline's edge at the index, or the edge after it, lies closer than the limit to the
// segment (straight or arc).
bool edges_closer_than(const lPOLY& outline, int32_t edge_index, const lSEG& segment, int32_t limit);
