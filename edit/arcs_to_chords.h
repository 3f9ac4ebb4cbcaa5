#pragma once
// Two conversions of arc elements, for the selection or for every active arc inside the job frame:
// each arc replaced by straight chords drawn as traces with its aperture, or each arc that spans more
// than one quadrant broken into arcs of at most one quadrant. The arc is deleted with an undo record
// and its pieces are staged as new elements, so one command is one undo step.

#include <cstdint>
#include <functional>
#include <string>

#include "model/chord_parameters.h"
#include "model/element_db.h"

// Command ids of the four menu entries.
enum : int {
  ID_ARCS_TO_CHORDS_SELECTION = 33370,
  ID_ARCS_TO_QUADRANTS_SELECTION = 33410,
  ID_CONVERT_ACTIVE_ARCS_CHORDS = 116,
  ID_CONVERT_ACTIVE_ARCS_QUADRANTS = 115,
};

// 0 < angle <= 90.
bool valid_chord_angle(double angle);
// "%g is not a valid chord angle value" with the hint of the allowed range.
std::string chord_angle_error(double angle);

// Breaks the arc at every axis it crosses; each piece (same centre, radius and, with keep_direction,
// direction) goes to emit with the arc. True when the arc gave several pieces; an arc within one
// quadrant gives none, or itself when forced.
using ARC_PIECE_SINK = std::function<void(const ARC_WORDS& piece, const ARC_WORDS& arc)>;
bool break_arc(const ARC_WORDS& arc, bool keep_direction, bool force, const ARC_PIECE_SINK& emit);

// "3 arcs converted to 12 chords" or "One arc broken into 2 quadrant arcs".
void arcs_message(std::string& out, int arcs, int pieces, bool chords);

// The selection commands (ids 33370 and 33410): "Selection does not contain any arcs" when there is
// nothing to do; else, for chords, ask_chord_parameters (the dialog, when given; false for Cancel,
// which ends the command with -1) and convert_selected_arcs.
int arcs_selection_command(int id, bool (*ask_chord_parameters)() = nullptr);
// The selected arcs to chords or quadrant arcs: the number of arcs converted, or -1.
int convert_selected_arcs(bool chords);
// The Tools commands (ids 115 and 116) over the active arcs that pass the window test; the result
// text goes to the status line. False when the walk failed (reported) or was cancelled ("Aborted").
bool convert_active_arcs_command(int id);
// The typed walk with the visitor in the arc slot; true when it succeeded.
bool convert_active_arcs(int (*visitor)());

// The record visitors (typed: the arc under the cursor).
int arc_to_chords_visitor();
int arc_to_quadrants_visitor();
// Pieces made by the current command.
extern uint32_t arc_pieces_made;
