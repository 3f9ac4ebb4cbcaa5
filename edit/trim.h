#pragma once
// Trim traces: the selected traces that stop short of each other are connected, those that overshoot
// each other are clipped back to their crossing, exact duplicates deleted; arcs are clipped and
// connected along their circles. Three passes over box indexes of the traces (clip pairs, connect free
// ends, clip the remaining overhangs one-sidedly); each unordered pair is looked at once, from the
// later of the two in the list, so that the result depends only on the list's order. One undo step;
// the changed and added traces become the selection.

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/point.h"
#include "model/element_db.h"
#include "utility/text_units.h"

constexpr uint32_t TRIM_UNLIMITED = 0xFFFFFFFFu;

// Bits of TRIM_EDGE::flags.
enum : uint32_t { TRIM_START_DONE = 1, TRIM_END_DONE = 2, TRIM_CHANGED = 4 };

// One selected trace or arc as the trim sees it, with where its element lies.
struct TRIM_EDGE {
  lPOINT a, b;  // a trace's ends; an arc's absolute ends in clockwise order about its centre
  bool arc = false;
  ARC_WORDS arc_words{};  // as read: the centre and the direction of travel of an arc
  DBP element;            // null record: a connecting trace made by the trim
  uint32_t aperture = 0;  // aperture index
  int32_t min_size = 0;   // the aperture's smaller extent
  int32_t layer = 0, ordinal = 0;
  uint32_t flags = 0;
  double length() const;
  // The arc's words for its present ends (the direction of travel kept).
  ARC_WORDS current_arc_words() const;
};

struct TRIM_RESULT {
  std::vector<TRIM_EDGE> changed;  // changed traces, then the connecting ones
  std::vector<DBP> deleted;        // elements to delete: duplicates and the originals of changed ones
  int added = 0;                   // connecting traces among changed
};

// The three passes over the edges (full circles already left out). connect: 0 no connect pass,
// TRIM_UNLIMITED unlimited; clip_length: 0 no clip passes; fraction: the largest clipped part of a
// trace's length.
void trim_core(std::vector<TRIM_EDGE>& edges, uint32_t connect, uint32_t clip_length, double fraction,
               TRIM_RESULT& result);

// The selected traces and arcs (visible, not on clear levels) trimmed and the result written; false
// when step-and-repeat blocks were not confirmed away or the work failed.
bool trim_traces(uint32_t connect, uint32_t clip_length, double fraction);
// The Trim Traces tool on exactly two selected traces or arcs: connected when apart (the connect
// distance their distance + 2), clipped at their crossing when they cross. False otherwise.
bool trim_picked_pair();

// The values of "Trim Selected Traces", kept in the settings block so that they outlive the run.
struct TRIM_SETTINGS {
  bool connect = true;
  bool clip = true;
  double connect_value = 4.0;  // with its unit: not rescaled when the unit system changes
  int connect_unit = 1;
  double clip_value = 2.0;
  int clip_unit = 1;
  double fraction = 0.05;  // the largest clipped part of a trace's length
};
TRIM_SETTINGS trim_settings();
void store_trim_settings(const TRIM_SETTINGS& settings);
// A length of 1 to 1,000,000,000 database units, with an optional unit word; false with the message.
bool check_trim_length_text(const std::string& text, UNIT_VALUE& out, std::string& message);
// A percentage from 0 to 100.
bool check_percentage_text(const std::string& text, double& out, std::string& message);
// The values of a run of the command, as the dialog takes them: each length 0 (its pass off) or 1 to
// 1,000,000,000 database units, the fraction 0 to 1; else error 42 with the dialog's message, and
// false.
bool check_trim_values(int64_t connect, int64_t clip_length, double fraction);
// Edit > Trim Selected Traces after the dialog: the stored values, each pass off when unchecked.
bool trim_with_settings();
