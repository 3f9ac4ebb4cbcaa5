#pragma once
// The boolean engine: union, difference, untangling, outline and intersection of prepared polygon
// groups (pkPOLY) with straight and arc edges. Every run has three stages: every meeting of the two
// boundaries is recorded once from each side (meetings.h); the boundaries are cut at the meetings
// into pieces, each kept or dropped by the operation's keep tests (boolean_keep.h), and the kept
// pieces are joined into closed contours (boolean_trace.h); the contours and the untouched outlines
// are assembled into groups with their holes (boolean_assemble.h).
//
// The engine keeps its state process-wide, as callers across the system expect: one run at a time,
// never re-entered from inside a keep test or callback. Callers wrap their runs in a
// BOOLEAN_ENGINE_GUARD or a GEOMETRY_SESSION, which set the sliver threshold and free the engine's
// arrays again, also when an exception passes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/poly_builder.h"
#include "geometry/prepared_group.h"
#include "utility/containers.h"
#include "utility/progress.h"

// Operation codes.
enum : int {
  BOOL_UNION = 0,
  BOOL_DIFFERENCE = 1,
  BOOL_UNTANGLE = 2,
  BOOL_OUTLINE = 3,
  BOOL_INTERSECTION = 4,
};

// Polygon flags set by a run.
constexpr uint32_t POLY_CROSSED = 0x10000;      // a meeting touched this outline
constexpr uint32_t POLY_MOVED = 0x20000;        // an operand's hole that moves into the union's result
constexpr uint32_t POLY_TRACED = 0x40000;       // made by the tracer
constexpr uint32_t POLY_TAKEN_WHOLE = 0x80000;  // the union's single-meeting rule keeps it whole

// Record flags.
constexpr uint32_t REC_CLOSE_NEXT = 0x10;        // the next crossing along this boundary lies within 40 units
constexpr uint32_t REC_AT_START_VERTEX = 0x100;  // moved back from the start vertex of edge a or b
constexpr uint32_t REC_TURN_BACK = 0x200;        // the two boundaries turn back on each other here
constexpr uint32_t REC_SNAPPED = 0x400;          // the point is a nearby end point
constexpr uint32_t REC_UNEVEN_ARC = 0x800;       // an arc with uneven end radii took part

// One meeting of two edges, seen from one side: edge a lies on the side that owns the record.
struct INTERSECTION_RECORD {
  double x = 0, y = 0;
  POLY_EDGE_REF a, b;
  uint32_t flags = 0;
  uint32_t spare = 0;

  lPOINT point() const {
    lPOINT p;
    dPOINT{x, y}.to_lPOINT_or_none(p);
    return p;
  }
};
using RECORD_ARRAY = std::vector<INTERSECTION_RECORD>;

struct OPERAND_WALKER;
using KEEP_TEST = bool (*)(OPERAND_WALKER& walker, double x, double y);

// One side of a run: its operand, its sorted meetings, and the piece the tracer looks at.
struct OPERAND_WALKER {
  RECORD_ARRAY crossings;  // edge a on this walker's operand
  RECORD_ARRAY events;     // the crossings plus the meetings where the boundaries start to run together
  pkPOLY* own = nullptr;
  pkPOLY* other = nullptr;
  OPERAND_WALKER* other_walker = nullptr;
  KEEP_TEST keep = nullptr;
  INTERSECTION_RECORD* current = nullptr;
  INTERSECTION_RECORD* next = nullptr;
  dPOINT piece_start, piece_end;
  int32_t piece_length = 0;
  POLY_EDGE_REF edge;
  uint32_t piece_flags = 0;  // bit 2: the piece has zero length; bit 3: it lies on the other boundary
};

// What the tracer saves and restores of a walker around a trial decision.
struct WALKER_POSITION {
  INTERSECTION_RECORD* current;
  INTERSECTION_RECORD* next;
  dPOINT piece_start, piece_end;
  int32_t piece_length;
  POLY_EDGE_REF edge;
  uint32_t piece_flags;
  explicit WALKER_POSITION(const OPERAND_WALKER& w)
      : current(w.current),
        next(w.next),
        piece_start(w.piece_start),
        piece_end(w.piece_end),
        piece_length(w.piece_length),
        edge(w.edge),
        piece_flags(w.piece_flags) {}
  void restore(OPERAND_WALKER& w) const {
    w.current = current;
    w.next = next;
    w.piece_start = piece_start;
    w.piece_end = piece_end;
    w.piece_length = piece_length;
    w.edge = edge;
    w.piece_flags = piece_flags;
  }
};

// The builder of the contour being traced.
struct TRACE_BUILDER : POLY_BUILDER {
  POLY_EDGE_REF edge;     // the edge being copied
  bool untangle = false;  // the contour passed a meeting where more than one kept piece leaves
  void restart();
};

// The result container of one run.
struct BOOLEAN_RUN {
  INTERSECTION_RECORD* start = nullptr;  // the meeting where the piece being copied starts
  std::unique_ptr<lPOLYGROUP> result;    // its chain collects every traced or copied contour
  uint32_t flags = 0;  // 0x4/0x10 first/second outline moved into the union; 0x8/0x20 their holes moved

  BOOLEAN_RUN();
  ~BOOLEAN_RUN();
  BOOLEAN_RUN(const BOOLEAN_RUN&) = delete;
  BOOLEAN_RUN& operator=(const BOOLEAN_RUN&) = delete;
};

// Process-wide state of the engine.
extern int boolean_operation;
extern uint32_t tiny_polygon_threshold;  // initially 0xFFFFFFFF; compared unsigned
extern OPERAND_WALKER operand_walkers[2];
extern int walk_choice;  // bit 0 walker 0's piece kept, bit 1 walker 1's
extern TRACE_BUILDER trace_builder;
extern BOOLEAN_RUN* current_run;
// Holes of the operands moved into a union's result.
extern int32_t moved_hole_count;

// The two words of the element outline generation that a geometry session saves and sets: a hook
// called for each outline made, whose result is or-ed into the outline's flags, and option bits.
using ELEMENT_OUTLINE_HOOK = uint32_t (*)(lPOLY* outline);
extern ELEMENT_OUTLINE_HOOK element_outline_hook;
extern uint32_t element_outline_options;

bool self_mode();
inline bool is_self_operation(int op) { return op == BOOL_UNTANGLE || op == BOOL_OUTLINE; }

// Saves the threshold, sets max(threshold, 4) (unsigned); restores it and frees the engine's
// arrays on the way out.
class BOOLEAN_ENGINE_GUARD {
 public:
  explicit BOOLEAN_ENGINE_GUARD(uint32_t threshold);
  ~BOOLEAN_ENGINE_GUARD();
  BOOLEAN_ENGINE_GUARD(const BOOLEAN_ENGINE_GUARD&) = delete;
  BOOLEAN_ENGINE_GUARD& operator=(const BOOLEAN_ENGINE_GUARD&) = delete;

 private:
  uint32_t saved_;
};

// The scope long-running callers open around their engine calls: the guard with threshold 0 (4),
// and with with_progress a progress reporter (reused when the current one has the same callback)
// while the element outline hook is off and its options are 1.
class GEOMETRY_SESSION {
 public:
  GEOMETRY_SESSION(PROGRESS_CALLBACK callback, bool with_progress);
  ~GEOMETRY_SESSION();
  GEOMETRY_SESSION(const GEOMETRY_SESSION&) = delete;
  GEOMETRY_SESSION& operator=(const GEOMETRY_SESSION&) = delete;
  PROGRESS_REPORTER* owned_reporter() const { return reporter_.get(); }

 private:
  bool with_progress_;
  ELEMENT_OUTLINE_HOOK saved_hook_;
  uint32_t saved_options_;
  class LAYER_POLY_SET* saved_set_;
  std::unique_ptr<PROGRESS_REPORTER> reporter_;
  BOOLEAN_ENGINE_GUARD guard_;
};

// Entry points.
// The union of two groups prepared normally, or null when they are apart (or the single-meeting
// rule declined). The inputs not returned lose their groups; the caller deletes them.
pkPOLY* merge_pkpoly_pair(pkPOLY* a, pkPOLY* b);
// entry minus cutter (prepared reversed): 0 unaffected, 1 nothing left, 2 entry changed (further
// pieces in the list), 3 entry replaced by the pieces.
int cut_pkpoly(CListE<pkPOLY>* pieces, pkPOLY* entry, pkPOLY* cutter);
// Splits a self-crossing polygon into simple ones; false when it does not cross itself.
bool untangle_polygon(lPOLYGROUP** out, lPOLY* polygon);
// The outline contours of a self-crossing polygon, one group each; null when it does not cross itself.
lPOLYGROUP* polygon_outline(lPOLY* polygon);
// Appends one group per connected part of the intersection.
void intersect_pkpoly_pair(lPOLYGROUP** out, pkPOLY* a, pkPOLY* b);
void intersect_polygroup_pair(lPOLYGROUP** out, const lPOLYGROUP* a, const lPOLYGROUP* b);

// Runs that hit an internal inconsistency and how they ended. A failing run is retried with the
// operands snapped and their arcs flattened, and then once more with those copies made well formed
// where they cross themselves; when that fails too, the operands are left as they were (the
// caller's result stays complete) and the case is kept here for inspection.
struct BOOLEAN_FAILURE {
  int operation = 0;
  bool recovered = false;  // the retry gave the result
  std::string operands;    // the operands in the polygon text format
};
const std::vector<BOOLEAN_FAILURE>& boolean_failures();
void clear_boolean_failures();
// The runs that gave up (the retry failed too) since the program started: what ran them left its
// operands as they were, so its result is not exact. A caller that answers its own give-ups another
// way takes them back to the count it read before.
uint64_t boolean_give_ups();
void take_back_boolean_give_ups(uint64_t count_before);
// The unions declined where two outlines touch corner to corner at one point: the corners were
// blunted, so the operands changed, and a later union of the same pair may join them.
uint64_t boolean_blunted_touches();
// What error 42 says of a result that a give-up left inexact.
constexpr const char* BOOLEAN_GAVE_UP_TEXT =
    "The outlines could not be combined exactly where their boundaries meet: no result is given";

// Drops the straight edges of no length (a vertex written twice) from the polygon or from every
// polygon of the list, the orientation to be judged again; true when any went. Prepared groups are
// built without them (pkPOLY::prepare), so the engine's operands have none; the list operations
// drop them from their groups first.
bool drop_empty_edges(lPOLY& p);
bool drop_empty_edges(POLYGROUP_LIST& list);

// The number of boundary points the tracer has copied into result contours since the program
// started (it only counts up): the work of the runs, for tests of how that work grows.
uint64_t boolean_traced_points();

// Frees the walkers' arrays and the builder's buffer.
void free_engine_arrays();
