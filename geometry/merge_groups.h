#pragma once
// Merging overlapping polygon groups: a list of groups is replaced by their union, a list of groups
// that do not overlap. Small lists are merged by a sweep over the groups' boxes; longer ones are
// first spread over horizontal bands (tall groups cut into pieces), each band over vertical strips,
// so that every union of the boolean engine works on a small neighbourhood; the bands are then
// combined pairwise. Groups keep their holes through every union (a hole set aside while its group
// waits for the next band would let that group's outline swallow a pad standing in the hole).
//
// POLYGROUP_LIST::merge_in_session is declared with the list and defined here.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "geometry/pkpoly_tree.h"
#include "geometry/polygon_group.h"

// The progress range of the running step of a long merge.
struct MERGE_PROGRESS {
  double span = 100;
  double base = 0;
  double step = 0;
  uint32_t steps = 0;
  int32_t percent = 0;  // the percentage last shown
};
// Process-wide: the current range (null outside a long merge) and the routine called once per unit
// of work (the no-op, or report_merge_percent when the current reporter shows something).
extern MERGE_PROGRESS* merge_progress;
extern void (*merge_progress_step)();
void merge_progress_no_op();
// One step more; shows "N%" (1 to 99, never going down) through the throttled progress note, which
// may raise the user-cancel exception.
void report_merge_percent();

// Unites the overlapping groups of the list; returns the number of groups left. Fewer than 2
// groups: nothing is done. Lists of 1000 groups or more use the bands when long_form_allowed.
int32_t merge_polygon_groups(POLYGROUP_LIST& list, bool long_form_allowed);
// The long form on any list: bands, strips within each band, pairwise combination, the holes
// attached at the end; the percentage goes to the current reporter unless it shows nothing.
int32_t merge_by_bands(POLYGROUP_LIST& list);

// When each group was handed over, for callers that keep one-at-a-time order: a union takes the
// latest of its parts'.
using GROUP_ARRIVAL = std::unordered_map<const lPOLYGROUP*, size_t>;

// Unites the overlapping groups of the list in a balanced tree of unions: the groups in the order of
// a curve through the plane of their boxes' centres, neighbours united two by two, then the results
// two by two, ... Each group takes part in about log N unions, where uniting a growing outline one
// group at a time prepares it again for every group that joins it. Returns the number of groups.
int32_t merge_in_tree(POLYGROUP_LIST& list, GROUP_ARRIVAL* arrival = nullptr);
// Unites two lists whose own groups do not overlap; the result goes to into, from is left empty.
// Only the groups whose boxes meet a box of the other list are handed to the union; the rest are
// carried as they are.
void unite_merged_lists(POLYGROUP_LIST& into, POLYGROUP_LIST& from, GROUP_ARRIVAL* arrival = nullptr);

// Groups of a merged list that still touch or overlap (a union the engine gave up on, or one taken
// in an order it could not join) are found exactly and united again, each pair tried both ways;
// returns the number of groups left. Prepared copper never holds two groups that meet: a spacing
// check would answer 0 between them. vertices_united, when given, grows by the vertices of every
// pair handed to the union (the work that grows with the list).
int32_t join_touching_groups(POLYGROUP_LIST& list, uint64_t* vertices_united = nullptr);

// Merges the prepared groups of one list in place by a sweep along the axis most boxes are short in.
void sweep_merge(PKPOLY_LIST& list);
// Groups the sweeps have looked at as candidates to join a growing group, since the start (the work
// that grows with a group's neighbours).
uint64_t sweep_candidates_seen();
// Relinks the list in the comparison's order.
void sort_pkpoly_list(PKPOLY_LIST& list, int (*compare)(const pkPOLY* a, const pkPOLY* b));

// One band of the plane from lo to hi (already widened by the overlap) with the groups placed in it.
struct STRIP {
  PKPOLY_LIST items;
  int32_t lo = 0;
  int32_t hi = 0;
};

// The bands of one long merge: mode 1 for the horizontal bands of the list, mode 0 for the vertical
// strips inside one band (worked on turned a quarter turn).
struct STRIP_SET {
  std::vector<STRIP> strips;
  lRECT box = lRECT::empty();
  int32_t group_count = 0;
  int32_t strip_count = 1;
  int32_t strip_height = 1;
  uint8_t mode = 1;
  CListE<lPOLY*> pending;  // holes to attach to the final groups that hold them
  // Groups that reach over one line between strips but fit the two strips beside it, kept whole
  // (index k: the line under strip k) until those strips are combined: cut pieces of a round pad
  // come back out of their unions rounded apart and would not join again.
  std::vector<STRIP> straddling;
  PKPOLY_LIST output;  // final groups

  explicit STRIP_SET(uint8_t m) : mode(m) {}
  STRIP_SET(const STRIP_SET&) = delete;
  STRIP_SET& operator=(const STRIP_SET&) = delete;
  ~STRIP_SET();

  // Box, strip height and count for the groups of the list, and the strips themselves.
  void layout(const POLYGROUP_LIST& list);
  // Every group of the list into the strip its centre chooses; groups taller than two bands are
  // cut into one piece per band first. The list is emptied.
  void distribute(POLYGROUP_LIST& list, bool with_progress);
  // Groups that nothing of another strip can reach become final; the others stay in the strip.
  void settle(STRIP& strip);
  // Strips combined two by two, then four by four, ..., settled after every combination.
  void combine_pairwise();
  // The pending holes attached to the output groups that contain them (the innermost one holding
  // the hole's first-edge midpoint, else one of its vertices, else the smallest box around it).
  void attach_pending_holes();

 private:
  void place(pkPOLY* item);
  // The line a group reaches over when it fits the two strips beside it; -1 for any other group.
  int32_t straddled_line(const lRECT& b) const;
};
