#pragma once
// The element sink of the exchange-format readers. Readers hand every flash, trace, arc and polygon,
// with their current D code, to the sink, which keeps a pending queue of one D code and flushes it
// into staging table 2 through the element adders when the D code changes or the reader ends.
// Around the queue the sink carries the reader-side rules: region contours (G36/G37) become
// polygons, traces drawn with a custom single-rectangle aperture (and, outside Gerber files,
// slanted square and rectangle draws) become polygons, outlines drawn with the outline apertures are
// assembled into polygons, and D codes map to their master aperture before insertion.
//
// A reader that has reported an error (last_error_number not 0) never gets queued elements into the
// databases: the next flush discards them.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "geometry/polygon_group.h"
#include "model/el_handle.h"
#include "model/element_db.h"

struct QUEUED_ELEMENT {
  uint8_t type = EL_PAD;  // 0 flash, 1 trace, 2 arc, 3 polygon
  POINT_PAIR points;      // flash: (x1, y1); trace: both ends
  ARC_WORDS arc;          // arc
  POLYGROUP_PTR polygon;  // polygon: a chain of groups
  int32_t net = NO_NET;
};

struct ELEMENT_QUEUE {
  std::vector<QUEUED_ELEMENT> items;  // in arrival order
  int32_t dcode = 0;                  // the D code of every queued element (0 none)
  int32_t polarity = 0;               // -1 dark level, -2 clear level, 0 the layer's top level
  uint32_t type_mask = 0;             // bit t set when an element of type t was queued
  uint32_t polygon_count = 0;         // the polygons among the items

  ELEMENT_QUEUE() = default;
  ELEMENT_QUEUE(const ELEMENT_QUEUE&) = delete;
  ELEMENT_QUEUE& operator=(const ELEMENT_QUEUE&) = delete;
  ~ELEMENT_QUEUE() { clear(); }

  uint32_t count() const { return static_cast<uint32_t>(items.size()); }
  bool empty() const { return items.empty(); }
  // Frees the queued polygons and empties the queue (D code and polarity stay).
  void clear();
  // Empties the queue and makes it the queue of the D code at the current import polarity.
  void reset(int32_t next_dcode);
};

extern ELEMENT_QUEUE pending_elements;
// The reader's current D code (D10 after a Gerber reset).
extern int32_t sink_dcode;

// ---- Queueing ----------------------------------------------------------------------------------

void QueuePad(int32_t x, int32_t y);
// False and nothing queued for a zero-length trace. In an open region contour the trace's start
// point joins the contour instead (true).
bool QueueTrace(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// In an open region contour the arc joins the contour instead.
void QueueArc(const ARC_WORDS& arc);
// Takes the group (a chain of groups) with the pending net word.
void queue_polygon(lPOLYGROUP* group);
// Makes D (not 0) the sink's D code; the queue of another D code is flushed first.
void select_sink_dcode(int32_t dcode);
void flush_current_dcode();
void FlushPendingElements(int32_t next_dcode);
// Discards everything the sink holds: both queues, an open region contour, a pending circle.
void discard_pending_elements();

// Polygons of the converter readers: every queued polygon is taken out, its outlines regrouped into
// outer outlines with the outlines directly inside them as holes, and stored (each checked for
// crossing itself) or appended to out.
void flush_grouped_polygons();
void take_grouped_polygons(lPOLYGROUP*& out);

// ---- Net words -----------------------------------------------------------------------------------

void take_pending_net(int32_t& out);
void set_pending_net(int32_t net_word);
// The net of the name (added to the net names when new) for the next element; N/C marks it as no
// connection.
void set_pending_net_by_name(const std::string& name);
// The flag bits of the pending net word (end point, short, no connection) replaced.
void set_pending_net_flags(int32_t flags);
void reset_pending_net();
bool net_info_seen();

// ---- Region contours ---------------------------------------------------------------------------

// Closes a contour in progress (its outline queued as a polygon) and, with start_new, opens a new
// one.
void begin_region_contour(bool start_new);
bool region_contour_open();

// ---- Helpers -------------------------------------------------------------------------------------

// False when the last flash had the same D code at the same point (a repeated modal flash).
bool same_flash(const lPOINT& last_position, int32_t last_dcode, const lPOINT& position, int32_t dcode);
// An angle in radians folded into [-pi/2, pi/2] by half turns.
double normalize_half_turn(double angle);
// The hexagon a w x h rectangle turned by rotation (radians) sweeps along a trace; null when the
// trace cannot be made a polygon.
lPOLYGROUP* trace_to_polygon(const POINT_PAIR& trace, int32_t w, int32_t h, double rotation);

// Database-unit values (a point, or a single size) of a refusal by range, as error 4 shows them in
// the job's unit: "1000.0001, 0 inch". They carry the decimals of the database unit, and more where
// those would round a value past the limit back onto it, so that the message shows why it is past.
std::string past_range_text(std::initializer_list<double> values);

// ---- Services of other subsystems the sink needs -----------------------------------------------

namespace sink_hooks {

// Editing services: assembles the traces and arcs of one layer of a staging table into closed
// contours of the given width; open outlines are reported by their first point. Null: not
// available, and outline-aperture strokes stay strokes.
extern lPOLYGROUP* (*store_layer_contours)(int database, int layer, int32_t width, lPOINT* open_point);
// Aperture outlines: the outline of an aperture's primitive list about the origin (null for none),
// used for the polygon companion of flashes. No aperture of a job gets the companion flag, so the
// window keeps the default: a flash never asks.
extern lPOLYGROUP* (*aperture_outline)(uint32_t aperture_index);
// Geometry: the first crossing point of a polygon group with itself (false when it has none), and
// its repair into well-formed polygons.
extern bool (*find_self_intersection)(const lPOLYGROUP& group, lPOINT& at);
extern lPOLYGROUP* (*make_well_formed)(lPOLYGROUP* group, bool nonzero_fill);

void reset_all();

}  // namespace sink_hooks
