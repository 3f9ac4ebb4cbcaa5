#pragma once
// The routing path record (element type 4): a closed or open centre line cut with one NC tool,
// optionally compensated to the left or right of the line, and for closed lines a lead-in and
// lead-out that meet the cut outline at an entry and an exit point.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "geometry/segment.h"
#include "model/element_db.h"

constexpr uint8_t PATH_COMPENSATED = 0x02;
constexpr uint8_t PATH_COMPENSATE_RIGHT = 0x04;

enum : int32_t { LEAD_NONE = 0, LEAD_STRAIGHT = 1, LEAD_ARC = 2 };
enum : int { COMPENSATION_NONE = 0, COMPENSATION_LEFT = 1, COMPENSATION_RIGHT = 2 };

// A lead entry point closer than this to an outline vertex moves onto the vertex.
constexpr double LEAD_VERTEX_SNAP = 2000;

// How the lead sits on the outline: where it enters, how far the cut runs on past the entry (in tool
// diameters), and where the lead-in's outer end lies in the frame of the outline's direction at the
// entry point (along: on the direction of travel, across: to its left). The lead-out's outer end
// mirrors the along offset.
struct PATH_LEAD {
  int32_t kind = LEAD_NONE;
  double entry_position = 0;
  double overlap = 0;
  double along = 0;
  double across = 0;
};

struct pkPOLY_D : EL_REC {
  lPOLY* line = nullptr;            // the centre line (flag 0x10 marks an open path)
  lPOLY* cached_outline = nullptr;  // the compensated outline, made on demand
  int32_t net = NO_NET;
  CUST_PROP* props = nullptr;
  uint32_t tool = 1;
  uint32_t extra = 0;
  uint8_t flags = 0;
  PATH_LEAD lead;
  lSEG lead_in;
  lSEG lead_out;
  lPOINT entry;

  pkPOLY_D() = default;
  // Takes ownership of the centre line; the lead starts plain at the outline's first vertex.
  pkPOLY_D(lPOLY* centre_line, uint32_t tool_number, uint32_t extra_word = 0, uint8_t path_flags = 0);
  pkPOLY_D(const pkPOLY_D& o);
  pkPOLY_D& operator=(const pkPOLY_D& o);
  ~pkPOLY_D();

  bool is_open() const { return line && (line->flags & POLY_OPEN); }
  int32_t tool_size() const;
  int compensation() const;
  const char* compensation_name() const;
  const char* direction_text() const;
  bool has_lead() const { return lead.kind != LEAD_NONE && !is_open(); }

  // The outline the tool centre follows: the cached compensated outline, else the centre line.
  // An outline that cannot be made switches compensation off.
  const lPOLY* outline();
  // The path's box without tool size (the centre line's box).
  lRECT bbox() const;
  // The outline's box with the lead segments, widened by half the tool with with_tool.
  lRECT bbox(bool with_tool);
  bool start_point(lPOINT& out) const;
  double length();
  void translate(int32_t dx, int32_t dy);
  bool equals(const pkPOLY_D& o) const;
  // 192 plus 4 per word of the centre line, plus 44 and 4 per word of a cached outline (undo budget).
  uint32_t bytes() const;
  void for_lead_segments(void (*fn)(const lSEG&, void*), void* arg) const;

  // Edits. Each recomputes the lead segments and the entry point.
  bool set_start_point(int32_t x, int32_t y);
  bool set_compensation(int side);
  void flip_side();
  bool set_orientation(bool clockwise);
  void transform(bool no_mirror);
  void flatten_arcs(int32_t tolerance);
  void mirror_in_place();
  void transform_lead(bool no_mirror);
  // Anchors a lead of the kind at the point of the outline nearest on_outline, with the lead-in's
  // outer end at outer_end. False when no lead can be made (an open path, an empty outline).
  bool set_lead(int32_t kind, double overlap, const lPOINT& on_outline, const lPOINT& outer_end);
  void reset_lead();
  void update_entry_point();
  void drop_outline();

  // Sets the lead from stored lead-in and lead-out segments (the job file keeps only those): the
  // kind from the lead-in, the entry at its end, the overlap from where the lead-out starts.
  void set_leads_from_segments(const lSEG& in, const lSEG& out);

 private:
  bool anchor_lead(const lPOINT& on_outline, const lPOINT& outer_end);
};

// The outline offset by d (d > 0 to the right of the direction of travel); null when none can be
// made, with the reason in why when it is given.
lPOLY* make_compensated_outline(const lPOLY& centre_line, int32_t d, bool keep_corners, std::string* why = nullptr);
// Why the path's cutter-compensated outline on that side (COMPENSATION_LEFT or _RIGHT) cannot be
// made; empty when it can. For a path whose compensation outline() switched off.
std::string compensation_refusal(const pkPOLY_D& path, int side);

// A path along the polygon (null below 2 vertices), oriented as the polygon.
pkPOLY_D* path_from_polygon(const lPOLY& polygon, uint32_t tool, int compensation);
// A path along a chain of segments in chain order (null below 2 vertices).
pkPOLY_D* path_from_chain(const std::vector<lSEG>& chain, uint32_t tool, int compensation, bool closed);
// The segments of the centre line (or of the outline) as absolute line and arc records.
std::vector<lSEG> path_segments(pkPOLY_D& path, bool use_outline);

// The 72-byte lead record of the job file: the lead-in and the lead-out as two 36-byte segment records
// {x1, y1, x2, y2, cx, cy, r, quadrant mask, flags}, little-endian.
constexpr uint32_t PATH_LEAD_RECORD_BYTES = 72;
constexpr uint32_t SEGMENT_RECORD_BYTES = 36;
// place maps each stored point (ends and centre) as the job file moves and scales the centre line.
using LEAD_POINT_MAP = std::function<lPOINT(lPOINT)>;
void write_path_leads(const pkPOLY_D& path, uint8_t out[PATH_LEAD_RECORD_BYTES], const LEAD_POINT_MAP& place = {});
// Reads the record into the path's lead; a record of two zero segments leaves the plain lead.
void read_path_leads(pkPOLY_D& path, const uint8_t in[PATH_LEAD_RECORD_BYTES], const LEAD_POINT_MAP& place = {});

// Start and end of a segment record in absolute coordinates, in travel order (arc records keep their
// ends relative to the centre).
POINT_PAIR travel_ends(const lSEG& s);

// Where the cut of a path begins (the lead-in's outer end) and ends (the lead-out's outer end).
lPOINT path_cut_start(const pkPOLY_D& path);
lPOINT path_cut_end(const pkPOLY_D& path);
