#pragma once
// The view's navigation state: a list of places handed over by a tool (short circuits, the
// selection's elements, DRC violations, automation markers), stepped through one at a time in one
// modeless window, and drawn over the view as XOR marks (the marked position's highlight is the
// overlays' draw_mark). Everything here is window-free; the windows install the hooks below.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/point.h"
#include "geometry/polygon_group.h"

class FIELD_TOKENIZER;

// Navigation modes.
enum : uint32_t {
  NAV_NONE = 0,
  NAV_DRC_VIOLATIONS = 1,
  NAV_SHORT_CIRCUITS = 2,
  NAV_MARKERS = 3,
  NAV_MARKERS_ZOOMED = 4,
  NAV_DRAW_MARKERS = 5,
  NAV_POINTS = 6,
  NAV_MARKERS_7 = 7,
};

// Flag bits of NAV_STATE::flags.
enum : uint8_t {
  NAV_BLANKOUTS_SHOWN = 1,
  NAV_MARK_KEPT = 2,
  NAV_PATHS_RECORDED = 4,
};

struct NAV_STATE {
  uint8_t flags = 0;
  uint32_t mode = NAV_NONE;
  std::string title;
  std::string noun;
  uint8_t mark_value = 0;
};
extern NAV_STATE nav_state;

// The places of modes 2 and 6 (a point array with its current index and kind); current is -1 until
// one is chosen.
struct NAV_POINT_LIST {
  std::vector<lPOINT> points;
  int current = -1;
  uint32_t kind = NAV_NONE;
};
extern NAV_POINT_LIST nav_points;

enum : uint32_t { MARKER_POSITION = 1, MARKER_ARROW = 2, MARKER_LINE = 3 };

struct MARKER {
  uint32_t kind = MARKER_POSITION;
  int32_t layer = 0;
  int32_t second_layer = 0;
  std::string note;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // in the set's unit
  double divisor = 1;                     // coordinates / divisor = database units
  std::vector<lPOLYGROUP> polygons;       // correction polygons
  uint32_t polarity = 0;                  // 1: inserted dark and selected

  // Both points in database units.
  POINT_PAIR ends() const;
  // The first point of positions and lines, the midpoint of arrows.
  lPOINT position() const;
  // "0.0" for positions; else the rounded length, to a multiple of 10 above 100, as a length.
  std::string length_text() const;
  std::string describe() const;
};

struct MARKER_SET {
  std::vector<MARKER> markers;
  int current = -1;
  std::string title;
  std::string noun;
  bool has_polygons() const;
};
extern std::unique_ptr<MARKER_SET> marker_set;

// Reads "Position x y" or "Arrow x1 y1 x2 y2" (the word in any case) into a marker of layer 0 with the
// divisor; false, out unchanged, on another word or a missing or unreadable number.
bool read_marker(FIELD_TOKENIZER& tokens, double divisor, MARKER& out);
bool read_point_pair(FIELD_TOKENIZER& tokens, double& x, double& y);
// The box of every marker point; lRECT::empty() when there is none.
lRECT markers_bbox();

// Calls up into the navigation windows and the view; each default does nothing.
namespace navigation_hooks {
// Opens the window of the mode just stored (2 and 6 the points window, 3, 4 and 7 the markers
// window); mode 1 opens the DRC review, which a later dialog installs.
extern void (*open_window)(uint32_t mode);
extern void (*open_drc_review)();
extern void (*close_window)();
extern void (*focus_window)();
extern void (*invalidate_view)();
// Inserts the marker's correction polygons as polygon elements on its layer, in a new top-level
// level of the marker's polarity, as one undo step; returns the count inserted. The window's point
// navigation installs it; without it (null) the Correct buttons stay disabled.
extern int (*correct_marker)(const MARKER& marker);
void reset();
}  // namespace navigation_hooks

void set_navigation_mode(uint32_t mode, const char* title, const char* noun);
// A non-empty list opens the short circuits; an empty one closes the navigation.
void set_short_circuit_points(const std::vector<lPOINT>& points);
void set_navigate_points(const std::vector<lPOINT>& points, const char* title, const char* noun);
// Called when a navigation window goes away.
void close_navigation();
void clear_navigation_state();
bool navigation_shown();
void set_mark_flag(bool on, uint8_t value);
void rescale_markers(double factor);

// By the rounded distance from (0, 0), ties by direction.
void sort_navigation_points(std::vector<lPOINT>& points);

// The points window's caption: "Netlist extract: 2 of 3 short circuits".
std::string points_caption();
std::string markers_caption();

// What the markers window zooms onto for a marker, and the fraction of the view it should fill: the
// two points when they differ (0.1); a position with polygons, their box (0.1); a position without,
// the pad, trace or arc found there on its layer (0.08), else the point itself.
struct MARKER_ZOOM {
  lRECT box;
  double fraction = 0.1;
};
MARKER_ZOOM marker_zoom_box(const MARKER& marker);

// Stepping. Each returns the new index; Next and Previous beep when they wrap.
enum class NAV_STEP { first, next, previous, closest };
int step_index(int current, int count, NAV_STEP step);
// The index of the point nearest to the target (rounded distance, the first of equal ones); -1 when
// there is none.
int closest_index(const std::vector<lPOINT>& points, const lPOINT& target);
// Steps the point list and centres the view on the new current point at the current zoom.
void step_points(NAV_STEP step);
// Steps the marker set; the window shows the new current marker.
void step_markers(NAV_STEP step);

// XOR shapes of the navigation overlay in screen pixels.
struct NAV_OVERLAY {
  struct LABEL {
    std::string text;
    lPOINT at;
  };
  std::vector<POINT_PAIR> lines;
  std::vector<LABEL> labels;
};
// A point mark: an X of half the cursor arm in each direction, when the point is on screen.
void add_point_mark(NAV_OVERLAY& out, const lPOINT& world);
// The marks of the current mode (modes 2 to 7; mode 1 belongs to the DRC review). A marker is
// drawn only when its layer is visible.
void build_navigation_overlay(NAV_OVERLAY& out);
// The 7 sides of an arrow outline from a to b (screen pixels), head at b.
void add_arrow(NAV_OVERLAY& out, const lPOINT& a, const lPOINT& b);
