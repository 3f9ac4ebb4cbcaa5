#include "edit/trace_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "edit/edit_engine.h"
#include "edit/edit_tool.h"
#include "geometry/fillet.h"
#include "geometry/predicates.h"
#include "model/commit.h"
#include "model/model_hooks.h"
#include "model/picking.h"
#include "model/poly_ops.h"
#include "model/undo.h"
#include "utility/dialog_values.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

namespace {

bool in_range(double x, double y) { return std::fabs(x) <= COORD_LIMIT && std::fabs(y) <= COORD_LIMIT; }

lPOINT rounded(double x, double y) {
  return {static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))};
}

}  // namespace

bool CHAMFER_DRAG::setup(const lPOINT& far0, const lPOINT& near0, const lPOINT& far1, const lPOINT& near1,
                         bool is_arc) {
  vertex_ = last_good_ = lPOINT::none();
  draggable_ = false;
  is_arc_ = is_arc;
  far_[0] = far0;
  far_[1] = far1;
  const lPOINT near[2] = {near0, near1};
  for (int i = 0; i < 2; ++i) {
    dx_[i] = static_cast<double>(near[i].x) - far_[i].x;
    dy_[i] = static_cast<double>(near[i].y) - far_[i].y;
    if (dx_[i] == 0 && dy_[i] == 0) return false;  // a rail of no length has no line
  }
  cx_ = cy_ = 0;
  if (near0 != near1) {
    const double cx = static_cast<double>(near1.x) - near0.x, cy = static_cast<double>(near1.y) - near0.y;
    const double cl = std::hypot(cx, cy);
    cx_ = cx / cl, cy_ = cy / cl;
  }
  // far0 + t d0 on the line of rail 1; parallel rails (or a meeting point beyond the coordinate
  // range) have no vertex.
  const double cross = dx_[0] * dy_[1] - dy_[0] * dx_[1];
  if (cross != 0) {
    const double t =
        ((static_cast<double>(far1.x) - far0.x) * dy_[1] - (static_cast<double>(far1.y) - far0.y) * dx_[1]) / cross;
    const double vx = far0.x + t * dx_[0], vy = far0.y + t * dy_[0];
    if (in_range(vx, vy)) vertex_ = rounded(vx, vy);
  }
  for (int i = 0; i < 2 && !vertex_.is_none(); ++i) {
    const double ex = static_cast<double>(far_[i].x) - vertex_.x, ey = static_cast<double>(far_[i].y) - vertex_.y;
    const double len = std::hypot(ex, ey);
    if (len == 0) {
      vertex_ = lPOINT::none();
      break;
    }
    ux_[i] = ex / len;
    uy_[i] = ey / len;
  }
  if (!vertex_.is_none()) {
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
  }
  rail_end_[0] = rail_end_[1] = vertex_;
  const bool dragged = near0 != near1;
  if (!vertex_.is_none()) {
    // A true chamfer: both far ends on one side of its line (one of them may lie on it), rail 0's
    // far end and the vertex strictly on opposite sides.
    const int side0 = dragged ? orientation(far0, near0, near1) : 0;
    const int side1 = dragged ? orientation(far1, near0, near1) : 0;
    const int vertex_side = dragged ? orientation(vertex_, near0, near1) : 0;
    if (!dragged || (side0 != 0 && vertex_side == -side0 && (side1 == side0 || side1 == 0))) return draggable_ = true;
  }
  // An arc needs its corner; an inserted chamfer has no line of its own to move.
  if (is_arc || !dragged) return false;
  // Any other straight chamfer moves parallel to itself all the same, its ends anywhere on the
  // rails' lines up to the edge of the coordinate range beyond it.
  for (int i = 0; i < 2; ++i) {
    double t = HUGE_VAL;
    if (dx_[i] != 0) t = std::min(t, ((dx_[i] > 0 ? COORD_LIMIT : -COORD_LIMIT) - far_[i].x) / dx_[i]);
    if (dy_[i] != 0) t = std::min(t, ((dy_[i] > 0 ? COORD_LIMIT : -COORD_LIMIT) - far_[i].y) / dy_[i]);
    const lPOINT edge = rounded(far_[i].x + t * dx_[i], far_[i].y + t * dy_[i]);
    rail_end_[i] = {std::clamp(edge.x, -COORD_LIMIT, COORD_LIMIT), std::clamp(edge.y, -COORD_LIMIT, COORD_LIMIT)};
  }
  return draggable_ = true;
}

// The point lies on rail i's segment (its box): from the far end to the vertex, or to the edge of
// the coordinate range.
bool CHAMFER_DRAG::on_rail(int rail, const lPOINT& p) const {
  const lPOINT& a = far_[rail];
  const lPOINT& b = rail_end_[rail];
  return p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y) &&
         p.y <= std::max(a.y, b.y);
}

bool CHAMFER_DRAG::straight_at(const lPOINT& p, CHAMFER_SHAPE& out) const {
  out = {};
  if (cx_ == 0 && cy_ == 0) {
    // An inserted chamfer: the line perpendicular to the bisector, moved through p.
    if (cos_half_ <= 0) return false;
    const double px = static_cast<double>(p.x) - vertex_.x, py = static_cast<double>(p.y) - vertex_.y;
    const double t = (px * wx_ + py * wy_) / cos_half_;
    out.e0 = rounded(vertex_.x + t * ux_[0], vertex_.y + t * uy_[0]);
    out.e1 = rounded(vertex_.x + t * ux_[1], vertex_.y + t * uy_[1]);
    return t >= 0 && on_rail(0, out.e0) && on_rail(1, out.e1);
  }
  // The chamfer's own line moved through p: where it crosses each rail's line.
  lPOINT ends[2];
  for (int i = 0; i < 2; ++i) {
    const double across = dx_[i] * cy_ - dy_[i] * cx_;
    if (across == 0) return false;
    const double s =
        ((static_cast<double>(p.x) - far_[i].x) * cy_ - (static_cast<double>(p.y) - far_[i].y) * cx_) / across;
    const double x = far_[i].x + s * dx_[i], y = far_[i].y + s * dy_[i];
    if (!in_range(x, y)) return false;
    ends[i] = rounded(x, y);
  }
  out.e0 = ends[0];
  out.e1 = ends[1];
  return on_rail(0, out.e0) && on_rail(1, out.e1);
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
  if (!draggable_) return false;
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

bool check_chamfer_radius(int64_t radius) {
  if (is_valid_length(radius)) return true;
  std::string format;
  length_range_message(format);
  show_error_number(42,
                    value_error_text(static_cast<double>(radius) / display_factor, format.c_str(), nullptr).c_str());
  return false;
}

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

// Undo puts removed records back in front of their buckets, in the order they were recorded. So
// that it gives the job's bytes back, each bucket is cut up to its last removed record: the removed
// records go, and the others of the cut are removed too and staged again unchanged (in their own
// database), ahead of whatever the caller inserts.
void remove_keeping_order(const EL_HANDLE (&handles)[3]) {
  std::vector<std::pair<EL_BUCKET*, std::vector<EL_REC*>>> removed;
  for (const EL_HANDLE& h : handles) {
    if (h.type == EL_NONE || !find_stored_element(h.database, h)) continue;
    auto* rec = static_cast<EL_REC*>(current_element.record);
    auto bucket = std::find_if(removed.begin(), removed.end(),
                               [&](const auto& entry) { return entry.first == current_element.bucket; });
    if (bucket == removed.end()) removed.push_back({current_element.bucket, {rec}});
    else if (std::find(bucket->second.begin(), bucket->second.end(), rec) == bucket->second.end())
      bucket->second.push_back(rec);
  }
  for (auto& [bucket, records] : removed) {
    const auto goes = [&records = records](const EL_REC* r) {
      return std::find(records.begin(), records.end(), r) != records.end();
    };
    size_t left = records.size();
    std::vector<EL_REC*> cut_records;
    for (EL_REC* r = bucket->first; r && left; r = r->next) {
      cut_records.push_back(r);
      if (goes(r)) --left;
    }
    std::vector<EL_HANDLE> cut(cut_records.size());
    for (size_t i = 0; i < cut.size(); ++i) cut[i].load({bucket, cut_records[i]}, true);
    const int database = bucket->top_sublayer()->database_index();
    std::vector<EL_HANDLE> kept;
    for (size_t i = 0; i < cut.size(); ++i) {
      if (!goes(cut_records[i])) kept.push_back(cut[i]);
      current_element = {bucket, cut_records[i]};
      undo_record_current(1);
    }
    // The cut leaves the bucket in one piece: its box and counts are brought up to date once.
    bucket->first = cut_records.back()->next;
    for (size_t i = 0; i < cut.size(); ++i) free_record(cut[i].type, cut_records[i]);
    current_element = {};
    uncount_and_tidy(bucket, static_cast<uint32_t>(cut.size()));
    for (EL_HANDLE& h : kept) {
      target_database = static_cast<int8_t>(2 + database);
      insert_element(h, false);
    }
  }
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
  remove_keeping_order(edit.handles);
  // A virtual rail (one-rail drag) has no element to store.
  if (edit.handles[0].type != EL_NONE) insert_trace_like(edit.handles[0], edit.far_ends[0], e0);
  if (edit.handles[1].type != EL_NONE) insert_trace_like(edit.handles[1], e1, edit.far_ends[1]);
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
  // The commit draws the new elements only: the removed ones leave the screen with a full redraw.
  full_redraw = true;
  model_hooks::redraw_if_needed();
}

// The drag of a chamfer with one rail: the free side gets a virtual rail, the line through the
// chamfer's free end perpendicular to the chamfer, from the real rail's far end projected onto it.
int32_t begin_one_rail_drag(EDIT_TOOL& tool, std::unique_ptr<TRACE_EDIT, TRACE_EDIT_DELETER> edit,
                            const EL_HANDLE& chamfer, bool rail_at_start) {
  const int real = rail_at_start ? 0 : 1;
  const lPOINT s = start_of(chamfer), e = end_of(chamfer);
  const lPOINT free_end = rail_at_start ? e : s;
  const double nx = -(static_cast<double>(e.y) - s.y), ny = static_cast<double>(e.x) - s.x;
  if (nx == 0 && ny == 0) {
    show_error_text("This point does not connect two straight traces");
    return 0;
  }
  const lPOINT& far = edit->far_ends[real];
  const double t = ((static_cast<double>(far.x) - free_end.x) * nx + (static_cast<double>(far.y) - free_end.y) * ny) /
                   (nx * nx + ny * ny);
  edit->far_ends[1 - real] = rounded(free_end.x + t * nx, free_end.y + t * ny);
  edit->handles[1 - real] = EL_HANDLE(EL_NONE);
  edit->is_arc = chamfer.type == EL_ARC;
  edit->one_rail = real;
  if (!edit->drag.setup(edit->far_ends[0], s, edit->far_ends[1], e, edit->is_arc)) {
    show_error_text(edit->is_arc ? "This arc is not a chamfer" : "This point does not connect two straight traces");
    return 0;
  }
  tool.trace_edit = std::move(edit);
  return TOOL_ONE_RAIL_CHAMFER;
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
  // Only what can be a rail or a chamfer is picked: a pad on the corner is passed over.
  if (!pick_trace_at(picked, PICK_BOTH, false, !linear_only)) {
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
  if (code == TOOL_MOVE_CHAMFER) {
    // A chamfer moves with the rails it has, one or two.
    if (!found0 && !found1) {
      show_error_text("This point does not connect two straight traces");
      return 0;
    }
    edit->start_cursor = at;
    tool.trace_edit = std::move(edit);
    return TOOL_MOVE_CHAMFER;
  }
  if (found0 != found1 && code == TOOL_DRAG_CHAMFER) return begin_one_rail_drag(tool, std::move(edit), picked, found0);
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
    const bool draggable = edit->drag.setup(edit->far_ends[0], s, edit->far_ends[1], e, edit->is_arc);
    if (code == 25) {
      // The rails are extended to where they meet: they must meet.
      const lPOINT v = edit->drag.vertex();
      if (v.is_none()) {
        show_error_text("Cannot remove - rails are parallel");
        return 0;
      }
      replace_corner(*edit, v, v, nullptr);
      return 0;
    }
    if (!draggable) {
      show_error_text(edit->is_arc ? "This arc is not a chamfer" : "This point does not connect two straight traces");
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
  if (edit.one_rail == 0) points = {edit.far_ends[0], shape.e0, shape.e1};
  else if (edit.one_rail == 1) points = {edit.far_ends[1], shape.e1, shape.e0};
  else points = {edit.far_ends[0], shape.e0, shape.e1, edit.far_ends[1]};
  return true;
}

double chamfer_arc_length(const CHAMFER_SHAPE& shape) {
  const auto from = [](const lPOINT& p, const lPOINT& origin) {
    return std::pair{static_cast<double>(p.x) - origin.x, static_cast<double>(p.y) - origin.y};
  };
  if (!shape.is_arc) {
    const auto [dx, dy] = from(shape.e1, shape.e0);
    return std::hypot(dx, dy);
  }
  const auto [ax, ay] = from(shape.e0, shape.centre);
  const auto [bx, by] = from(shape.e1, shape.centre);
  // A chamfer's arc turns the corner the short way: less than a half turn.
  return std::atan2(std::fabs(ax * by - ay * bx), ax * bx + ay * by) * shape.radius;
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

// ---------------------------------------------------------------------------------------------
// Moves and drags of traces, endpoints and vertices, and the stretch of one trace end

namespace {

void ends_of(const EL_HANDLE& h, lPOINT& s, lPOINT& e) {
  if (h.type == EL_ARC) {
    int32_t w[4];
    arc_abs_ends(h.arc, w);
    s = {w[0], w[1]}, e = {w[2], w[3]};
  } else {
    s = start_of(h), e = end_of(h);
  }
}

void record_ends(const EL_BUCKET* bucket, const EL_REC* r, lPOINT& s, lPOINT& e) {
  if (bucket->type == EL_ARC) {
    int32_t w[4];
    arc_abs_ends(static_cast<const ARC_REC*>(r)->arc, w);
    s = {w[0], w[1]}, e = {w[2], w[3]};
  } else {
    const auto* t = static_cast<const TRACE_REC*>(r);
    s = {t->x1, t->y1}, e = {t->x2, t->y2};
  }
}

// The first trace or arc of the picked element's layer (visible tables) with an end at the point,
// other than the picked element or a duplicate of it; its picked end is the touching end.
bool find_touching(const EL_HANDLE& picked, const lPOINT& at, EL_HANDLE& out) {
  lPOINT ps, pe;
  ends_of(picked, ps, pe);
  for (int db = 0; db < 2; ++db) {
    if (!element_dbs[db].is_shown()) continue;
    for (SUBLAYER* s = element_dbs[db].layers[picked.layer].first; s; s = s->next)
      for (EL_BUCKET* bucket = s->first; bucket; bucket = bucket->next) {
        if (bucket->type != EL_TRACE && bucket->type != EL_ARC) continue;
        for (EL_REC* r = bucket->first; r; r = r->next) {
          lPOINT p1, p2;
          record_ends(bucket, r, p1, p2);
          if (p1 != at && p2 != at) continue;
          const bool duplicate = (p1 == ps && p2 == pe) || (p1 == pe && p2 == ps);
          if (duplicate) continue;
          out.load({bucket, r}, true);
          out.picked_end = p1 == at ? 0 : 1;
          return true;
        }
      }
  }
  return false;
}

// The element at the crosshair, and which of its ends is nearer (picked_end); traces and arcs
// only unless any_type. Error 76 when there is none.
bool pick_with_end(EL_HANDLE& picked, bool any_type) {
  const lPOINT at = model_hooks::cursor_position();
  const bool found = any_type ? pick_element_at(picked, PICK_BOTH, false, false, NO_DISTANCE_LIMIT) != nullptr
                              : pick_trace_at(picked, PICK_BOTH, false, true) != nullptr;
  if (!found) {
    show_error_number(76, "");
    return false;
  }
  if (picked.type == EL_TRACE || picked.type == EL_ARC) {
    lPOINT s, e;
    ends_of(picked, s, e);
    const double ds = std::hypot(static_cast<double>(at.x) - s.x, static_cast<double>(at.y) - s.y);
    const double de = std::hypot(static_cast<double>(at.x) - e.x, static_cast<double>(at.y) - e.y);
    picked.picked_end = ds <= de ? 0 : 1;
  }
  return true;
}

lPOINT picked_point(const EL_HANDLE& h) {
  lPOINT s, e;
  ends_of(h, s, e);
  return h.picked_end == 1 ? e : s;
}

// The global move delta for the lifetime of the scope.
class MOVE_DELTA_SCOPE {
 public:
  explicit MOVE_DELTA_SCOPE(const lPOINT& delta) : saved_(move_delta) { move_delta = delta; }
  ~MOVE_DELTA_SCOPE() { move_delta = saved_; }
  MOVE_DELTA_SCOPE(const MOVE_DELTA_SCOPE&) = delete;
  MOVE_DELTA_SCOPE& operator=(const MOVE_DELTA_SCOPE&) = delete;

 private:
  lPOINT saved_;
};

bool inside_coordinate_range(const EL_HANDLE& h) {
  lRECT box;
  h.bbox(box);
  return box.xmin >= -COORD_LIMIT && box.ymin >= -COORD_LIMIT && box.xmax <= COORD_LIMIT && box.ymax <= COORD_LIMIT;
}

// The removed elements replaced by the new ones as one undo step, unselected; error 60 and nothing
// changed when a new one leaves the coordinate range.
void replace_elements(const EL_HANDLE (&removed)[3], std::vector<EL_HANDLE>& added) {
  for (const EL_HANDLE& h : added)
    if (!inside_coordinate_range(h)) {
      show_error_number(60, str_printf("%d", COORD_LIMIT).c_str());
      return;
    }
  std::optional<UNDO_GROUP_SCOPE> one_step;
  if (!undo_history.group_open) one_step.emplace();
  remove_keeping_order(removed);
  for (EL_HANDLE& h : added) insert_handle_as_new(h);
  model_hooks::commit_pending_with_undo(false, false);
  update_highest_layers(0xF);
  // The commit draws the new elements only: the removed ones leave the screen with a full redraw.
  full_redraw = true;
  model_hooks::redraw_if_needed();
}

}  // namespace

int32_t begin_trace_move(EDIT_TOOL& tool, int32_t code) {
  if (code == TOOL_MOVE_CHAMFER) return begin_chamfer(tool, code);
  const lPOINT at = model_hooks::cursor_position();
  auto edit = std::unique_ptr<TRACE_EDIT, TRACE_EDIT_DELETER>(new TRACE_EDIT);
  EL_HANDLE& picked = edit->handles[2];
  if (!pick_with_end(picked, code == TOOL_MOVE_TRACE)) return 0;
  if (code == TOOL_MOVE_VERTEX || code == TOOL_DRAG_VERTEX) {
    find_touching(picked, picked_point(picked), edit->handles[0]);
  } else if (code == TOOL_DRAG_TRACE) {
    lPOINT s, e;
    ends_of(picked, s, e);
    find_touching(picked, s, edit->handles[0]);
    find_touching(picked, e, edit->handles[1]);
  }
  edit->start_cursor = at;
  tool.trace_edit = std::move(edit);
  return code == TOOL_MOVE_ENDPOINT ? TOOL_MOVE_TRACE : code;
}

void apply_trace_moves(const TRACE_EDIT& edit, int32_t state, const lPOINT& delta,
                       const std::function<void(const EL_HANDLE&)>& each) {
  const MOVE_DELTA_SCOPE scope(delta);
  for (int i = 0; i < 3; ++i) {
    if (edit.handles[i].type == EL_NONE) continue;
    EL_HANDLE h = edit.handles[i];
    const bool stretch = state == TOOL_DRAG_VERTEX || (state == TOOL_DRAG_TRACE && i < 2);
    if (stretch) h.move_picked_point();
    else h.move();
    each(h);
  }
}

void commit_trace_move(EDIT_TOOL& tool, int32_t state) {
  const std::unique_ptr<TRACE_EDIT, TRACE_EDIT_DELETER> edit = std::move(tool.trace_edit);
  if (!edit) return;
  const lPOINT delta{tool.current_point.x - edit->start_cursor.x, tool.current_point.y - edit->start_cursor.y};
  if (delta == lPOINT{0, 0}) return;  // nothing moves: no undo step
  std::vector<EL_HANDLE> moved;
  apply_trace_moves(*edit, state, delta, [&](const EL_HANDLE& h) { moved.push_back(h); });
  replace_elements(edit->handles, moved);
}

int32_t begin_stretch(EDIT_TOOL& tool, int32_t code) {
  EL_HANDLE picked;
  if (!pick_with_end(picked, false)) return 0;
  lPOINT s, e;
  ends_of(picked, s, e);
  tool.start_point = picked.picked_end == 1 ? s : e;
  tool.current_point = picked.picked_end == 1 ? e : s;
  tool.picked = picked;
  return picked.type == EL_ARC ? TOOL_STRETCH_ARC : code;
}

EL_HANDLE stretched_element(const EDIT_TOOL& tool) {
  EL_HANDLE h = tool.picked;
  const lPOINT from = picked_point(h);
  const MOVE_DELTA_SCOPE scope({tool.current_point.x - from.x, tool.current_point.y - from.y});
  h.move_picked_point();
  return h;
}

void EDIT_TOOL::commit_stretch() {
  std::vector<EL_HANDLE> stretched{stretched_element(*this)};
  lPOINT s0, e0, s1, e1;
  ends_of(picked, s0, e0);
  ends_of(stretched[0], s1, e1);
  if ((s0 == s1 && e0 == e1) || (s0 == e1 && e0 == s1)) {
    set_status_text("Trace was not modified");
    beep_warning();
    return;
  }
  const EL_HANDLE removed[3] = {picked, EL_HANDLE(EL_NONE), EL_HANDLE(EL_NONE)};
  replace_elements(removed, stretched);
}
