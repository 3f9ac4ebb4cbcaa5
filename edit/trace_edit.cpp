#include "edit/trace_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

#include "edit/edit_engine.h"
#include "edit/edit_tool.h"
#include "geometry/fillet.h"
#include "model/commit.h"
#include "model/model_hooks.h"
#include "model/picking.h"
#include "model/poly_ops.h"
#include "model/undo.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"

namespace {

bool in_range(double x, double y) { return std::fabs(x) <= COORD_LIMIT && std::fabs(y) <= COORD_LIMIT; }

lPOINT rounded(double x, double y) {
  return {static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))};
}

}  // namespace

bool CHAMFER_DRAG::setup(const lPOINT& far0, const lPOINT& near0, const lPOINT& far1, const lPOINT& near1,
                         bool is_arc) {
  vertex_ = last_good_ = lPOINT::none();
  is_arc_ = is_arc;
  far_[0] = far0;
  far_[1] = far1;
  const double d0x = static_cast<double>(near0.x) - far0.x, d0y = static_cast<double>(near0.y) - far0.y;
  const double d1x = static_cast<double>(near1.x) - far1.x, d1y = static_cast<double>(near1.y) - far1.y;
  const double cross = d0x * d1y - d0y * d1x;
  if (cross == 0) return false;  // parallel rails: no vertex
  // far0 + t d0 on the line of rail 1.
  const double t =
      ((static_cast<double>(far1.x) - far0.x) * d1y - (static_cast<double>(far1.y) - far0.y) * d1x) / cross;
  const double vx = far0.x + t * d0x, vy = far0.y + t * d0y;
  if (!in_range(vx, vy)) return false;
  vertex_ = rounded(vx, vy);
  for (int i = 0; i < 2; ++i) {
    const double ex = static_cast<double>(far_[i].x) - vertex_.x, ey = static_cast<double>(far_[i].y) - vertex_.y;
    const double len = std::hypot(ex, ey);
    if (len == 0) return vertex_ = lPOINT::none(), false;
    ux_[i] = ex / len;
    uy_[i] = ey / len;
  }
  wx_ = ux_[0] + ux_[1];
  wy_ = uy_[0] + uy_[1];
  const double wl = std::hypot(wx_, wy_);
  if (wl < 1e-12) {
    wx_ = -uy_[0], wy_ = ux_[0];
  } else {
    wx_ /= wl, wy_ /= wl;
  }
  cos_half_ = ux_[0] * wx_ + uy_[0] * wy_;
  sin_half_ = std::fabs(ux_[0] * wy_ - uy_[0] * wx_);
  return true;
}

// The point lies on rail i between the vertex and the far end (the rail segment's box).
bool CHAMFER_DRAG::on_rail(int rail, const lPOINT& p) const {
  const lPOINT& a = far_[rail];
  return p.x >= std::min(a.x, vertex_.x) && p.x <= std::max(a.x, vertex_.x) && p.y >= std::min(a.y, vertex_.y) &&
         p.y <= std::max(a.y, vertex_.y);
}

bool CHAMFER_DRAG::straight_at(const lPOINT& p, CHAMFER_SHAPE& out) const {
  // The chamfer line, perpendicular to the bisector, moved through p.
  const double y = (static_cast<double>(p.x) - vertex_.x) * wx_ + (static_cast<double>(p.y) - vertex_.y) * wy_;
  if (cos_half_ <= 0) return false;
  const double t = y / cos_half_;
  out = {};
  out.e0 = rounded(vertex_.x + t * ux_[0], vertex_.y + t * uy_[0]);
  out.e1 = rounded(vertex_.x + t * ux_[1], vertex_.y + t * uy_[1]);
  return t >= 0 && on_rail(0, out.e0) && on_rail(1, out.e1);
}

bool CHAMFER_DRAG::arc_at(const lPOINT& p, CHAMFER_SHAPE& out) const {
  const double px = static_cast<double>(p.x) - vertex_.x, py = static_cast<double>(p.y) - vertex_.y;
  const double y = px * wx_ + py * wy_;
  out = {};
  if (std::fabs(y) < 0.5) {
    // On the vertex's cross line: a chamfer of zero size at the vertex.
    out.e0 = out.e1 = vertex_;
    return true;
  }
  if (y < 0 || cos_half_ <= 0) return false;
  const double x = px * -wy_ + py * wx_;
  const double k = cos_half_ * cos_half_;
  const double d = y * y - (x * x + y * y) * k;
  double c = 0;
  if (d >= 0) {
    // The circle tangent to both rails through p: its centre on the bisector.
    c = (std::sqrt(d) + y) / k;
  } else {
    // Beside the rails' wedge only a point on a rail has a circle: the one touching there.
    int rail = -1;
    for (int i = 0; i < 2 && rail < 0; ++i)
      if (std::fabs(px * uy_[i] - py * ux_[i]) <= 0.5 && on_rail(i, p)) rail = i;
    if (rail < 0) return false;
    c = (px * ux_[rail] + py * uy_[rail]) / cos_half_;
  }
  const double cx = vertex_.x + c * wx_, cy = vertex_.y + c * wy_;
  // A centre beyond the coordinate range is no construction.
  if (!in_range(cx, cy)) return false;
  const double t = c * cos_half_;
  out.e0 = rounded(vertex_.x + t * ux_[0], vertex_.y + t * uy_[0]);
  out.e1 = rounded(vertex_.x + t * ux_[1], vertex_.y + t * uy_[1]);
  if (out.e0 == out.e1 || !on_rail(0, out.e0) || !on_rail(1, out.e1)) return false;
  out.is_arc = true;
  out.centre = rounded(cx, cy);
  out.radius = static_cast<int32_t>(std::lround(c * sin_half_));
  const double turn = (static_cast<double>(out.e0.x) - cx) * (static_cast<double>(out.e1.y) - cy) -
                      (static_cast<double>(out.e0.y) - cy) * (static_cast<double>(out.e1.x) - cx);
  out.clockwise_from_e0 = turn < 0;
  return true;
}

bool CHAMFER_DRAG::try_position(const lPOINT& p, CHAMFER_SHAPE& out) const {
  if (vertex_.is_none()) return false;
  return is_arc_ ? arc_at(p, out) : straight_at(p, out);
}

bool CHAMFER_DRAG::drag(const lPOINT& p, CHAMFER_SHAPE& out) {
  if (try_position(p, out)) {
    last_good_ = p;
    return true;
  }
  return !last_good_.is_none() && try_position(last_good_, out);
}

// ---------------------------------------------------------------------------------------------
// Chamfer operations of the edit tool

bool arc_chamfer_mode = false;
uint32_t chamfer_radius = 0;

namespace {

lPOINT start_of(const EL_HANDLE& h) { return {h.x1, h.y1}; }
lPOINT end_of(const EL_HANDLE& h) { return {h.x2, h.y2}; }

// Rails are never within 1 degree of the chamfer's line (nor, so, of each other at insertion).
bool makes_an_angle(const lPOINT& a, const lPOINT& b, const lPOINT& c, const lPOINT& d) {
  const double ux = static_cast<double>(b.x) - a.x, uy = static_cast<double>(b.y) - a.y;
  const double vx = static_cast<double>(d.x) - c.x, vy = static_cast<double>(d.y) - c.y;
  const double angle = std::fabs(std::atan2(ux * vy - uy * vx, ux * vx + uy * vy));
  return angle > 0.017453292519943295 && angle < M_PI - 0.017453292519943295;
}

// A straight trace of the layer (visible tables) other than the picked element with one end at
// the point, at an angle to the line a-b; its far end into far.
bool find_rail(const EL_HANDLE& picked, const lPOINT& at, const lPOINT& a, const lPOINT& b, EL_HANDLE& rail,
               lPOINT& far) {
  for (int db = 0; db < 2; ++db) {
    if (!element_dbs[db].is_shown()) continue;
    for (SUBLAYER* s = element_dbs[db].layers[picked.layer].first; s; s = s->next)
      for (EL_BUCKET* bucket = s->first; bucket; bucket = bucket->next) {
        if (bucket->type != EL_TRACE) continue;
        for (EL_REC* r = bucket->first; r; r = r->next) {
          const auto* t = static_cast<const TRACE_REC*>(r);
          const lPOINT p1{t->x1, t->y1}, p2{t->x2, t->y2};
          if (p1 != at && p2 != at) continue;
          // The picked element itself, or a duplicate of it, touches with both ends.
          const bool duplicate = (p1 == a && p2 == b) || (p1 == b && p2 == a);
          if (duplicate || p1 == p2) continue;
          const lPOINT other = p1 == at ? p2 : p1;
          if (!makes_an_angle(a, b, at, other)) continue;
          rail.load({bucket, r}, true);
          rail.picked_end = p1 == at ? 0 : 1;
          far = other;
          return true;
        }
      }
  }
  return false;
}

// Removes the element of the handle from its table with an undo record; false when it is gone.
bool remove_stored(const EL_HANDLE& h) {
  if (h.type == EL_NONE || !find_stored_element(h.database, h)) return false;
  undo_record_current(1);
  unlink_element(h, 1u << h.database, false);
  free_record(h.type, static_cast<EL_REC*>(current_element.record));
  current_element = {};
  return true;
}

// Undo puts removed records back in the order they were recorded: they are removed in the order
// their buckets hold them, so Undo gives the job's bytes back.
void remove_in_list_order(const EL_HANDLE (&handles)[3]) {
  std::vector<std::pair<int, const EL_HANDLE*>> order;
  for (const EL_HANDLE& h : handles) {
    if (h.type == EL_NONE || !find_stored_element(h.database, h)) continue;
    int position = 0;
    for (const EL_REC* r = current_element.bucket->first; r && r != current_element.record; r = r->next) ++position;
    order.emplace_back(position, &h);
  }
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [position, h] : order) remove_stored(*h);
}

void insert_trace_like(const EL_HANDLE& like, const lPOINT& a, const lPOINT& b) {
  if (a == b) return;
  EL_HANDLE t = like;
  t.type = EL_TRACE;
  t.x1 = a.x, t.y1 = a.y, t.x2 = b.x, t.y2 = b.y;
  insert_handle_as_new(t);
}

// Replaces the handles' elements: rail 0 to (far 0, e0), rail 1 to (e1, far 1), and the chamfer
// (a copy of the old one, or of rail 0) as given; one undo step, the elements unselected.
void replace_corner(TRACE_EDIT& edit, const lPOINT& e0, const lPOINT& e1, const CHAMFER_SHAPE* chamfer) {
  // One undo step: the caller's open group, or one of its own (a nested group would stop recording).
  std::optional<UNDO_GROUP_SCOPE> one_step;
  if (!undo_history.group_open) one_step.emplace();
  remove_in_list_order(edit.handles);
  insert_trace_like(edit.handles[0], edit.far_ends[0], e0);
  insert_trace_like(edit.handles[1], e1, edit.far_ends[1]);
  if (chamfer) {
    const EL_HANDLE& like = edit.handles[2].type != EL_NONE ? edit.handles[2] : edit.handles[0];
    if (chamfer->is_arc) {
      EL_HANDLE arc = like;
      arc.type = EL_ARC;
      arc.arc = arc_words_from(chamfer->e0, chamfer->e1, chamfer->centre, !chamfer->clockwise_from_e0);
      insert_handle_as_new(arc);
    } else {
      insert_trace_like(like, chamfer->e0, chamfer->e1);
    }
  }
  model_hooks::commit_pending_with_undo(false, false);
  update_highest_layers(0xF);
  model_hooks::redraw_if_needed();
}

// The picked trace's end nearest to the crosshair.
lPOINT picked_end_point(const EL_HANDLE& h, const lPOINT& at) {
  const lPOINT s = start_of(h), e = end_of(h);
  const double ds = std::hypot(static_cast<double>(at.x) - s.x, static_cast<double>(at.y) - s.y);
  const double de = std::hypot(static_cast<double>(at.x) - e.x, static_cast<double>(at.y) - e.y);
  return ds <= de ? s : e;
}

}  // namespace

int32_t begin_chamfer(EDIT_TOOL& tool, int32_t code) {
  const bool linear_only = code == 24 || code == 26;
  EL_HANDLE picked;
  const lPOINT at = model_hooks::cursor_position();
  if (!pick_element_at(picked, PICK_BOTH, false, false, NO_DISTANCE_LIMIT) ||
      (picked.type != EL_TRACE && (linear_only || picked.type != EL_ARC))) {
    show_error_number(76, linear_only ? "linear " : "");
    return 0;
  }
  if (picked.type == EL_ARC) {
    POINT_PAIR ends;
    arc_segment(picked.arc).abs_ends(ends);
    picked.x1 = ends.x1, picked.y1 = ends.y1, picked.x2 = ends.x2, picked.y2 = ends.y2;
  }
  auto edit = std::unique_ptr<TRACE_EDIT, TRACE_EDIT_DELETER>(new TRACE_EDIT);
  const lPOINT s = start_of(picked), e = end_of(picked);
  bool found0 = false, found1 = false;
  if (code == 24 || code == 26) {
    // The picked trace is rail 1; the trace at its picked end is rail 0; the chamfer is new.
    const lPOINT corner = picked_end_point(picked, at);
    found0 = find_rail(picked, corner, s, e, edit->handles[0], edit->far_ends[0]);
    edit->handles[1] = picked;
    edit->far_ends[1] = corner == s ? e : s;
    found1 = true;
    if (found0 && code == 26) {
      lSEG arc;
      if (!FilletArc(chamfer_radius, edit->far_ends[0], corner, edit->far_ends[1], arc)) {
        beep_warning();
        set_status_text("Cannot insert arc here!");
        return 0;
      }
      POINT_PAIR ends;
      arc.abs_ends(ends);
      CHAMFER_SHAPE fillet;
      fillet.is_arc = true;
      fillet.centre = arc.centre();
      fillet.e0 = ends.p1();
      fillet.e1 = ends.p2();
      // The end touching rail 0 first.
      const auto off_rail0 = [&](const lPOINT& p) {
        return std::fabs((static_cast<double>(p.x) - corner.x) * (edit->far_ends[0].y - corner.y) -
                         (static_cast<double>(p.y) - corner.y) * (edit->far_ends[0].x - corner.x));
      };
      if (off_rail0(fillet.e0) > off_rail0(fillet.e1)) std::swap(fillet.e0, fillet.e1);
      const double turn = (static_cast<double>(fillet.e0.x) - fillet.centre.x) * (fillet.e1.y - fillet.centre.y) -
                          (static_cast<double>(fillet.e0.y) - fillet.centre.y) * (fillet.e1.x - fillet.centre.x);
      fillet.clockwise_from_e0 = turn < 0;
      replace_corner(*edit, fillet.e0, fillet.e1, &fillet);
      set_status_text("Arc inserted");
      return 0;
    }
    if (found0 && !edit->drag.setup(edit->far_ends[0], corner, edit->far_ends[1], corner, arc_chamfer_mode))
      found0 = false;
  } else {
    edit->handles[2] = picked;
    found0 = find_rail(picked, s, s, e, edit->handles[0], edit->far_ends[0]);
    found1 = find_rail(picked, e, s, e, edit->handles[1], edit->far_ends[1]);
  }
  if (!found0 || !found1) {
    if (code == 25 && (found0 || found1)) {
      beep_warning();
      return 0;
    }
    show_error_text("This point does not connect two straight traces");
    return 0;
  }
  if (code != 24) {
    edit->is_arc = picked.type == EL_ARC;
    if (!edit->drag.setup(edit->far_ends[0], s, edit->far_ends[1], e, edit->is_arc)) {
      show_error_text(code == 25 ? "Cannot remove - rails are parallel" : "This arc is not a chamfer");
      return 0;
    }
    if (code == 25) {
      const lPOINT v = edit->drag.vertex();
      replace_corner(*edit, v, v, nullptr);
      return 0;
    }
  } else {
    edit->is_arc = arc_chamfer_mode;
  }
  tool.trace_edit = std::move(edit);
  return 23;
}

bool chamfer_preview(EDIT_TOOL& tool, std::vector<lPOINT>& points, CHAMFER_SHAPE& shape) {
  points.clear();
  if (!tool.trace_edit) return false;
  TRACE_EDIT& edit = *tool.trace_edit;
  if (!edit.drag.drag(tool.current_point, shape)) return false;
  points = {edit.far_ends[0], shape.e0, shape.e1, edit.far_ends[1]};
  return true;
}

void commit_chamfer_drag(EDIT_TOOL& tool) {
  if (!tool.trace_edit) return;
  TRACE_EDIT& edit = *tool.trace_edit;
  std::vector<lPOINT> points;
  CHAMFER_SHAPE shape;
  if (!chamfer_preview(tool, points, shape)) {
    // Never a valid position: the rails go back unchanged and no chamfer.
    replace_corner(edit, edit.handles[0].picked_end == 0 ? start_of(edit.handles[0]) : end_of(edit.handles[0]),
                   edit.handles[1].picked_end == 0 ? start_of(edit.handles[1]) : end_of(edit.handles[1]), nullptr);
  } else {
    replace_corner(edit, shape.e0, shape.e1, shape.e0 == shape.e1 ? nullptr : &shape);
  }
  tool.trace_edit.reset();
}
