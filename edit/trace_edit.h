#pragma once
// The geometry of a chamfer dragged between two straight rails: a straight chamfer moved parallel to
// itself, or an arc tangent to both rails through the drag position. The rails are given from their
// far ends (the ends away from the corner); the vertex is where their lines meet. A drag position
// that gives no valid chamfer falls back to the last one that did.

#include <cstdint>
#include <functional>
#include <vector>

#include "geometry/point.h"
#include "model/el_handle.h"

class EDIT_TOOL;

struct CHAMFER_SHAPE {
  lPOINT e0, e1;                   // the chamfer's ends on rail 0 and rail 1
  bool is_arc = false;             // e0 to e1 about centre, tangent to both rails
  lPOINT centre;                   // arcs only
  int32_t radius = 0;              // arcs only
  bool clockwise_from_e0 = false;  // arcs only: the travel from e0 to e1
};

class CHAMFER_DRAG {
 public:
  // far0/near0 and far1/near1: the rail segments, far end first. Distinct near ends are the ends of
  // the chamfer being dragged: a straight one then moves parallel to itself; an inserted one (both
  // near ends at the corner) cuts the corner square to its bisector. A chamfer is a true one when
  // the rails meet at a vertex, both far ends lie on one side of its line and the vertex on the
  // other. Any other straight chamfer (between parallel rails, say) is dragged all the same, each
  // rail running on past the chamfer's line to the edge of the coordinate range. False when there
  // is nothing to drag: an arc that is no chamfer, an insertion without a vertex, degenerate rails.
  bool setup(const lPOINT& far0, const lPOINT& near0, const lPOINT& far1, const lPOINT& near1, bool is_arc);

  // The chamfer for the drag position; a rejected position is replaced by the last good one. False
  // when there never was a good one (no chamfer).
  bool drag(const lPOINT& p, CHAMFER_SHAPE& out);

  const lPOINT& vertex() const { return vertex_; }
  const lPOINT& last_good_cursor() const { return last_good_; }
  // The square of the cosine of half the angle between the rails.
  double cos_squared() const { return cos_half_ * cos_half_; }

 private:
  bool try_position(const lPOINT& p, CHAMFER_SHAPE& out) const;
  bool straight_at(const lPOINT& p, CHAMFER_SHAPE& out) const;
  bool arc_at(const lPOINT& p, CHAMFER_SHAPE& out) const;
  bool on_rail(int rail, const lPOINT& p) const;

  lPOINT far_[2];
  // Where each rail's segment ends on the chamfer's side: the vertex, or the edge of the coordinate
  // range when the chamfer is not a true one.
  lPOINT rail_end_[2];
  // The rails' directions, from the far ends towards the chamfer.
  double dx_[2] = {0, 0}, dy_[2] = {0, 0};
  lPOINT vertex_ = lPOINT::none();
  lPOINT last_good_ = lPOINT::none();
  // Unit vectors from the vertex towards the far ends, and the bisector of the corner.
  double ux_[2] = {0, 0}, uy_[2] = {0, 0};
  double wx_ = 0, wy_ = 0;
  double cos_half_ = 1, sin_half_ = 0;
  // The direction of the dragged chamfer's own line (unit); zero for an inserted chamfer.
  double cx_ = 0, cy_ = 0;
  bool is_arc_ = false;
  bool draggable_ = false;  // what setup said
};

// The trace edit of the edit tool between the pick and the commit: the rails, the picked element
// (the chamfer, or the trace picked for an insertion) and the drag.
struct TRACE_EDIT {
  EL_HANDLE handles[3];  // 0 rail 0, 1 rail 1, 2 the picked element; empty handles have type 7
  lPOINT far_ends[2];
  CHAMFER_DRAG drag;
  bool is_arc = false;
  lPOINT start_cursor;  // the crosshair at the pick: moves are measured from it
  // A chamfer dragged with a rail on one side only: the index of that rail (the other is a virtual
  // rail that bounds the drag and is not stored); -1 with two rails.
  int one_rail = -1;
};

// Insert > Arc Chamfer Mode, and the radius of Chamfer of Radius (database units).
extern bool arc_chamfer_mode;
extern uint32_t chamfer_radius;
// A radius of Insert > Chamfer of Radius as its question takes it, 1 .. 1,000,000,000 database
// units; else error 42 with the question's message, and false.
bool check_chamfer_radius(int64_t radius);

// Begins chamfer code 23 (drag), 24 (insert), 25 (remove) or 26 (of radius) at the crosshair: the
// state the tool goes on in (23, or 33 for a drag of a chamfer with one rail), or 0 when the
// operation ended already (done, refused, nothing there).
int32_t begin_chamfer(EDIT_TOOL& tool, int32_t code);
// The second click of a chamfer drag: the rails and the chamfer for the tool's current point
// replace the old ones as one undo step.
void commit_chamfer_drag(EDIT_TOOL& tool);
// The preview's points: rail 0's far end, the chamfer's ends, rail 1's far end; with one rail only
// its far end and the chamfer's ends from that rail on. False for none.
bool chamfer_preview(EDIT_TOOL& tool, std::vector<lPOINT>& points, CHAMFER_SHAPE& shape);
// The length of the chamfer: of its arc, or of the straight cut.
double chamfer_arc_length(const CHAMFER_SHAPE& shape);

// Begins Move Trace (27), Move Endpoint (28), Move Chamfer (29), Move Vertex (30), Drag Vertex (31)
// or Drag Trace (32) at the crosshair: picks the element and the ones joined to it. The state the
// tool goes on in, or 0 when nothing was picked.
int32_t begin_trace_move(EDIT_TOOL& tool, int32_t code);
// Each non-empty handle of the edit moved (translated, or its picked end stretched) by delta as the
// state asks, handed to each.
void apply_trace_moves(const TRACE_EDIT& edit, int32_t state, const lPOINT& delta,
                       const std::function<void(const EL_HANDLE&)>& each);
// The second click of a move: the moved elements replace the picked ones as one undo step, or
// error 60 and nothing moved when one would leave the coordinate range.
void commit_trace_move(EDIT_TOOL& tool, int32_t state);

// Begins Stretch Traces (18, 19 orthogonal): the trace or arc at the crosshair picked by its end
// into the tool's picked handle, its fixed end as the start point. The state the tool goes on in
// (18, 19, or 20 for an arc), or 0 when nothing was picked.
int32_t begin_stretch(EDIT_TOOL& tool, int32_t code);
// The picked element as stretched to the tool's current point.
EL_HANDLE stretched_element(const EDIT_TOOL& tool);
