#include "view/point_navigation.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#include "geometry/predicates.h"
#include "model/el_handle.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/picking.h"
#include "model/units.h"
#include "utility/messages.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"
#include "utility/tokenizer.h"
#include "view/overlays.h"
#include "view/transform.h"

NAV_STATE nav_state;
NAV_POINT_LIST nav_points;
std::unique_ptr<MARKER_SET> marker_set;

namespace navigation_hooks {
namespace {
void nothing() {}
void nothing_for_mode(uint32_t) {}
}  // namespace
void (*open_window)(uint32_t mode) = nothing_for_mode;
void (*open_drc_review)() = nothing;
void (*close_window)() = nothing;
void (*focus_window)() = nothing;
void (*invalidate_view)() = nothing;
int (*correct_marker)(const MARKER& marker) = nullptr;
void reset() {
  open_window = nothing_for_mode;
  open_drc_review = nothing;
  close_window = nothing;
  focus_window = nothing;
  invalidate_view = nothing;
  correct_marker = nullptr;
}
}  // namespace navigation_hooks

namespace {

bool navigation_is_default() {
  return nav_state.flags == 0 && nav_state.mode == NAV_NONE && nav_state.title.empty() && nav_state.noun.empty() &&
         nav_state.mark_value == 0 && nav_points.points.empty() && nav_points.current == -1 &&
         nav_points.kind == NAV_NONE && !marker_set &&
         navigation_hooks::open_window == navigation_hooks::nothing_for_mode &&
         navigation_hooks::close_window == navigation_hooks::nothing &&
         navigation_hooks::invalidate_view == navigation_hooks::nothing && navigation_hooks::correct_marker == nullptr;
}

void reset_navigation() {
  nav_state = NAV_STATE{};
  nav_points = NAV_POINT_LIST{};
  marker_set.reset();
  navigation_hooks::reset();
}

const bool registered = register_process_state("point navigation", navigation_is_default, reset_navigation);

bool ends_with_ed(const std::string& noun) { return noun.size() >= 2 && noun.compare(noun.size() - 2, 2, "ed") == 0; }

int64_t rounded_distance(const lPOINT& a, const lPOINT& b) {
  const double dx = static_cast<double>(int64_t{a.x} - b.x);
  const double dy = static_cast<double>(int64_t{a.y} - b.y);
  return static_cast<int64_t>(std::nearbyint(std::hypot(dx, dy)));
}

// Modes that keep their places in the point list.
bool uses_point_list(uint32_t mode) { return mode == NAV_SHORT_CIRCUITS || mode == NAV_POINTS; }
bool uses_markers(uint32_t mode) {
  return mode == NAV_MARKERS || mode == NAV_MARKERS_ZOOMED || mode == NAV_DRAW_MARKERS || mode == NAV_MARKERS_7;
}

// Ends the navigation of another mode before a new list is stored, so that closing the old window
// cannot free the new list.
void leave_other_mode(uint32_t mode) {
  if (nav_state.mode != mode && nav_state.mode != NAV_NONE) close_navigation();
}

void store_points(const std::vector<lPOINT>& points, uint32_t kind) {
  nav_points.points = points;
  sort_navigation_points(nav_points.points);
  nav_points.current = -1;
  nav_points.kind = kind;
}

int32_t half(int32_t v) { return v / 2; }

bool layer_shown(int layer) {
  return layer >= 1 && layer <= MAX_LAYER && (layer_attrs[layer].cfg.state & LAYER_VISIBLE) != 0;
}

}  // namespace

// ---- Markers --------------------------------------------------------------------------------------

POINT_PAIR MARKER::ends() const {
  return {round_i32(x1 / divisor), round_i32(y1 / divisor), round_i32(x2 / divisor), round_i32(y2 / divisor)};
}

lPOINT MARKER::position() const {
  const POINT_PAIR e = ends();
  if (kind == MARKER_POSITION || kind == MARKER_LINE) return e.p1();
  return midpoint(e.p1(), e.p2());
}

std::string MARKER::length_text() const {
  if (kind != MARKER_ARROW && kind != MARKER_LINE) return "0.0";
  const POINT_PAIR e = ends();
  int64_t length = rounded_distance(e.p1(), e.p2());
  // Long distances are told to the nearest ten units, halves up.
  if (length > 100) length = (length + 5) / 10 * 10;
  std::string text;
  return format_length(text, static_cast<int>(std::min<int64_t>(length, INT32_MAX)));
}

std::string MARKER::describe() const {
  std::string text =
      second_layer != 0 ? str_printf("Layers %d & %d", layer, second_layer) : str_printf("Layer %d", layer);
  text += ": ";
  if (kind == MARKER_ARROW || kind == MARKER_LINE) {
    text += length_text();
  } else {
    std::string point;
    format_point(position(), point, " ");
    text += point;
  }
  if (!note.empty()) text += ". " + note;
  return text;
}

bool MARKER_SET::has_polygons() const {
  return std::any_of(markers.begin(), markers.end(), [](const MARKER& m) { return !m.polygons.empty(); });
}

namespace {

bool read_number(FIELD_TOKENIZER& tokens, double& out) {
  std::string token;
  tokens.next(token);
  if (token.empty()) return false;
  const char* end = token.data() + token.size();
  const std::from_chars_result r = std::from_chars(token.data(), end, out);
  return r.ec == std::errc() && r.ptr == end && std::isfinite(out);
}

bool same_word(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

bool read_point_pair(FIELD_TOKENIZER& tokens, double& x, double& y) {
  double rx = 0, ry = 0;
  if (!read_number(tokens, rx) || !read_number(tokens, ry)) return false;
  x = rx;
  y = ry;
  return true;
}

bool read_marker(FIELD_TOKENIZER& tokens, double divisor, MARKER& out) {
  if (divisor == 0 || !std::isfinite(divisor)) return false;
  std::string word;
  tokens.next(word);
  MARKER m;
  m.divisor = divisor;
  if (same_word(word, "Position")) {
    m.kind = MARKER_POSITION;
    if (!read_point_pair(tokens, m.x1, m.y1)) return false;
    m.x2 = m.x1;
    m.y2 = m.y1;
  } else if (same_word(word, "Arrow")) {
    m.kind = MARKER_ARROW;
    if (!read_point_pair(tokens, m.x1, m.y1) || !read_point_pair(tokens, m.x2, m.y2)) return false;
  } else {
    return false;
  }
  out = std::move(m);
  return true;
}

lRECT markers_bbox() {
  lRECT box = lRECT::empty();
  if (!marker_set) return box;
  for (const MARKER& m : marker_set->markers) {
    const POINT_PAIR e = m.ends();
    box.extend(e.x1, e.y1);
    box.extend(e.x2, e.y2);
  }
  return box;
}

MARKER_ZOOM marker_zoom_box(const MARKER& marker) {
  const POINT_PAIR e = marker.ends();
  if (e.p1() != e.p2())
    return {{std::min(e.x1, e.x2), std::min(e.y1, e.y2), std::max(e.x1, e.x2), std::max(e.y1, e.y2)}, 0.1};
  if (!marker.polygons.empty()) {
    lRECT box = lRECT::empty();
    for (const lPOLYGROUP& g : marker.polygons) {
      lRECT one = lRECT::empty();
      bbox_of_polygroups(one, &g);
      box.add_in_place(one);
    }
    return {box, 0.1};
  }
  LAYER_SET layer;
  layer.set(marker.layer, true);
  EL_HANDLE element;
  if (pick_containing_element(e.x1, e.y1, layer, false, element) &&
      (element.type == EL_PAD || element.type == EL_TRACE || element.type == EL_ARC)) {
    lRECT box = lRECT::empty();
    element.bbox(box);
    return {box, 0.08};
  }
  return {{e.x1, e.y1, e.x1, e.y1}, 0.08};
}

// ---- Mode and lists -------------------------------------------------------------------------------

void set_navigation_mode(uint32_t mode, const char* title, const char* noun) {
  if (mode == nav_state.mode) {
    // A new list of the same mode brings its own words.
    if (uses_point_list(mode)) {
      if (title) nav_state.title = title;
      if (noun) nav_state.noun = noun;
    }
    navigation_hooks::focus_window();
    return;
  }
  navigation_hooks::close_window();
  nav_state.mode = mode;
  switch (mode) {
    case NAV_DRC_VIOLATIONS: navigation_hooks::open_drc_review(); break;
    case NAV_SHORT_CIRCUITS:
    case NAV_POINTS:
      if (title) nav_state.title = title;
      if (noun) nav_state.noun = noun;
      navigation_hooks::open_window(mode);
      break;
    case NAV_MARKERS:
    case NAV_MARKERS_ZOOMED:
    case NAV_MARKERS_7:
      if (!marker_set) marker_set = std::make_unique<MARKER_SET>();
      if (title) marker_set->title = title;
      if (noun) marker_set->noun = noun;
      navigation_hooks::open_window(mode);
      break;
    case NAV_DRAW_MARKERS: break;
    default: nav_state.mode = NAV_NONE; break;
  }
  navigation_hooks::invalidate_view();
}

void set_short_circuit_points(const std::vector<lPOINT>& points) {
  if (points.empty()) {
    close_navigation();
    nav_points = NAV_POINT_LIST{};
    return;
  }
  leave_other_mode(NAV_SHORT_CIRCUITS);
  store_points(points, NAV_SHORT_CIRCUITS);
  set_navigation_mode(NAV_SHORT_CIRCUITS, "Netlist extract", "short circuit");
}

void set_navigate_points(const std::vector<lPOINT>& points, const char* title, const char* noun) {
  leave_other_mode(NAV_POINTS);
  store_points(points, NAV_POINTS);
  set_navigation_mode(NAV_POINTS, title, noun);
}

void close_navigation() {
  navigation_hooks::close_window();
  if (uses_point_list(nav_state.mode)) nav_points = NAV_POINT_LIST{};
  nav_state.mode = NAV_NONE;
  navigation_hooks::invalidate_view();
}

void clear_navigation_state() {
  // A window left open would step through places of the job that is gone.
  navigation_hooks::close_window();
  job_display.blankouts.clear();
  nav_points = NAV_POINT_LIST{};
  marker_set.reset();
  nav_state.flags &= static_cast<uint8_t>(~(NAV_BLANKOUTS_SHOWN | NAV_MARK_KEPT | NAV_PATHS_RECORDED));
  nav_state.mode = NAV_NONE;
}

bool navigation_shown() {
  return nav_state.mode != NAV_NONE ||
         (nav_state.flags & (NAV_BLANKOUTS_SHOWN | NAV_MARK_KEPT | NAV_PATHS_RECORDED)) != 0;
}

void set_mark_flag(bool on, uint8_t value) {
  if (on) nav_state.flags |= NAV_MARK_KEPT;
  else nav_state.flags &= static_cast<uint8_t>(~NAV_MARK_KEPT);
  nav_state.mark_value = value;
  navigation_hooks::invalidate_view();
}

void rescale_markers(double factor) {
  if (!marker_set || factor == 0) return;
  for (MARKER& m : marker_set->markers) {
    m.divisor /= factor;
    // The correction polygons are in database units, as the elements they correct.
    for (lPOLYGROUP& g : m.polygons) scale_polygon_group(g, factor);
  }
}

void sort_navigation_points(std::vector<lPOINT>& points) {
  // Keys computed once per point: a distance and a direction per comparison would cost n log n
  // square roots.
  struct KEYED {
    int64_t distance;
    uint32_t angle;
    lPOINT point;
  };
  std::vector<KEYED> keyed;
  keyed.reserve(points.size());
  for (const lPOINT& p : points) keyed.push_back({rounded_distance(p, {0, 0}), pseudo_angle(p.x, p.y), p});
  std::stable_sort(keyed.begin(), keyed.end(), [](const KEYED& a, const KEYED& b) {
    return a.distance != b.distance ? a.distance < b.distance : a.angle < b.angle;
  });
  for (size_t i = 0; i < keyed.size(); ++i) points[i] = keyed[i].point;
}

// ---- Captions -------------------------------------------------------------------------------------

std::string points_caption() {
  std::string caption = nav_state.title + ": ";
  const int count = static_cast<int>(nav_points.points.size());
  if (nav_points.current >= 0) {
    const char* plural = count > 1 && !ends_with_ed(nav_state.noun) ? "s" : "";
    caption += str_printf("%d of %d %s%s", nav_points.current + 1, count, nav_state.noun.c_str(), plural);
  } else {
    caption += count_noun_text(count, nav_state.noun.c_str(), true);
  }
  return caption;
}

std::string markers_caption() {
  if (!marker_set) return {};
  const MARKER_SET& set = *marker_set;
  const int count = static_cast<int>(set.markers.size());
  std::string caption = set.title.empty() ? "" : set.title + ": ";
  if (set.current >= 0 && count > 1) caption += str_printf("%d/", set.current + 1);
  caption += set.noun.empty() ? std::to_string(count) : count_noun_text(count, set.noun.c_str(), false);
  return caption;
}

// ---- Stepping -------------------------------------------------------------------------------------

int step_index(int current, int count, NAV_STEP step) {
  if (count <= 0) return -1;
  switch (step) {
    case NAV_STEP::first: return 0;
    case NAV_STEP::next:
      if (current < 0) return 0;
      if (current + 1 >= count) {
        beep_warning();
        return 0;
      }
      return current + 1;
    case NAV_STEP::previous:
      if (current < 0) return 0;
      if (current - 1 < 0) {
        beep_warning();
        return count - 1;
      }
      return current - 1;
    case NAV_STEP::closest: break;
  }
  return current;
}

int closest_index(const std::vector<lPOINT>& points, const lPOINT& target) {
  int best = -1;
  int64_t best_distance = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const int64_t d = rounded_distance(points[i], target);
    if (best < 0 || d < best_distance) {
      best = static_cast<int>(i);
      best_distance = d;
    }
  }
  return best;
}

void step_points(NAV_STEP step) {
  const int count = static_cast<int>(nav_points.points.size());
  if (count == 0) return;
  const lPOINT crosshair{view_window.crosshair_x, view_window.crosshair_y};
  nav_points.current = step == NAV_STEP::closest ? closest_index(nav_points.points, crosshair)
                                                 : step_index(nav_points.current, count, step);
  const lPOINT& p = nav_points.points[static_cast<size_t>(nav_points.current)];
  view_window.zoom_to(view_window.zoom, p.x, p.y, true, false);
}

void step_markers(NAV_STEP step) {
  if (!marker_set || marker_set->markers.empty()) return;
  MARKER_SET& set = *marker_set;
  if (step == NAV_STEP::closest) {
    std::vector<lPOINT> positions;
    positions.reserve(set.markers.size());
    for (const MARKER& m : set.markers) positions.push_back(m.position());
    set.current = closest_index(positions, {view_window.crosshair_x, view_window.crosshair_y});
  } else {
    set.current = step_index(set.current, static_cast<int>(set.markers.size()), step);
  }
}

// ---- Overlay shapes -------------------------------------------------------------------------------

void add_point_mark(NAV_OVERLAY& out, const lPOINT& world) {
  if (!point_on_screen(world)) return;
  lPOINT p;
  world_to_screen(p, world.x, world.y);
  const int32_t hx = half(cursor_cross.arm_x), hy = half(cursor_cross.arm_y);
  out.lines.push_back({p.x - hx, p.y - hy, p.x + hx, p.y + hy});
  out.lines.push_back({p.x - hx, p.y + hy, p.x + hx, p.y - hy});
}

void add_arrow(NAV_OVERLAY& out, const lPOINT& a, const lPOINT& b) {
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  const double length = std::hypot(dx, dy);
  if (length == 0) return;
  const double ux = dx / length, uy = dy / length;  // along the arrow
  const double nx = -uy, ny = ux;                   // across it
  // The head takes at most 12 pixels and never more than 40 % of a short arrow.
  const double head = std::min(12.0, 0.4 * length);
  const double head_half = head / 2, shaft_half = std::max(1.0, head / 6);
  auto at = [&](double along, double across) {
    return lPOINT{a.x + ux * along + nx * across, a.y + uy * along + ny * across};
  };
  const lPOINT outline[7] = {at(0, shaft_half),
                             at(length - head, shaft_half),
                             at(length - head, head_half),
                             b,
                             at(length - head, -head_half),
                             at(length - head, -shaft_half),
                             at(0, -shaft_half)};
  for (int i = 0; i < 7; ++i) {
    const lPOINT& p = outline[i];
    const lPOINT& q = outline[(i + 1) % 7];
    out.lines.push_back({p.x, p.y, q.x, q.y});
  }
}

void build_navigation_overlay(NAV_OVERLAY& out) {
  if (uses_point_list(nav_state.mode)) {
    for (const lPOINT& p : nav_points.points) add_point_mark(out, p);
    return;
  }
  if (!uses_markers(nav_state.mode) || !marker_set) return;
  for (const MARKER& m : marker_set->markers) {
    if (!layer_shown(m.layer)) continue;
    const POINT_PAIR e = m.ends();
    if (e.p1() == e.p2()) {
      add_point_mark(out, e.p1());
      continue;
    }
    lPOINT a, b;
    world_to_screen(a, e.x1, e.y1);
    world_to_screen(b, e.x2, e.y2);
    if (m.kind == MARKER_ARROW) {
      add_arrow(out, a, b);
      if (std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y) > 15)
        out.labels.push_back({m.length_text(), midpoint(a, b)});
    } else if (m.kind == MARKER_LINE) {
      out.lines.push_back({a.x, a.y, b.x, b.y});
    }
  }
}
