#pragma once
// The HPGL interpreter shared by the HPGL reader and the HP-GL/2 converter: it scans the two-letter
// mnemonics, keeps the plotter's state (pens, scaling points, user scaling, rotation, chord
// tolerance, fill type, label state, polygon buffer) and hands what the plot draws to an output in
// plotter units (0.025 mm), already scaled and rotated. The reader runs it in plain HP-GL mode, where
// an HP-GL/2 command (PE, BP, ...) or an over-long number stops the read with
// HPGL_UNSUPPORTED_EXCEPTION so that the whole file can go to the converter instead; the converter
// runs it in HP-GL/2 mode, where those commands are interpreted and unknown ones skipped.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hpgl {

constexpr double PLOTTER_UNITS_PER_MM = 40.0;
constexpr int PEN_COUNT = 99;
constexpr double DEFAULT_PEN_WIDTH_MM = 0.3;

struct PLOT_POINT {
  double x = 0, y = 0;
  bool operator==(const PLOT_POINT&) const = default;
};

// An arc drawn with the current pen; the sweep is counter-clockwise when positive, a full circle
// when its size is 360 degrees or more (then end equals start).
struct PLOT_ARC {
  PLOT_POINT centre, start, end;
  double sweep_degrees = 0;
};

// One closed outline of a filled shape, arcs already split into chords; not repeated at the end.
using OUTLINE = std::vector<PLOT_POINT>;

// FT: 1 and 2 solid, 3 hatching, 4 cross-hatching, 5 and 10 shading, 6 and 11 user patterns (the
// shadings and patterns fill solid). The spacing is in plotter units, the angle in degrees.
struct FILL_PATTERN {
  int type = 1;
  double spacing = 0;
  double angle = 0;
  bool hatched() const { return type == 3 || type == 4; }
};

// A label as the plot places it: the character cell width and height in plotter units, the
// direction of the text line in degrees, the label origin 1..19.
struct LABEL {
  std::string text;
  PLOT_POINT at;
  double width = 0, height = 0;
  double direction = 0;
  int origin = 1;
};

// A stroke of a label's text in plotter units; equal ends are a dot.
struct LABEL_STROKE {
  PLOT_POINT from, to;
};
// Strokes a label's text (one line, no control characters) and sets end to where the pen stands
// after its last character. The interpreter and the converter have no text engine of their own: the
// caller that has one lends it. False when the label draws nothing (no size, no font).
using LABEL_STROKER = bool (*)(const LABEL& label, std::vector<LABEL_STROKE>& strokes, PLOT_POINT& end);

// What the interpreter draws. The output may throw HPGL_SYNTAX_ERROR with a detail text (a
// coordinate it cannot hold): the interpreter adds the place in the file.
class PLOT_OUTPUT {
 public:
  virtual ~PLOT_OUTPUT() = default;
  // The current pen changed (SP) or its width did (PW, PT); pen 0 puts the pen away.
  virtual void pen_changed(int pen, double width_mm) = 0;
  // A pen-down move; from == to for a zero-length draw.
  virtual void stroke(const PLOT_POINT& from, const PLOT_POINT& to) = 0;
  virtual void arc(const PLOT_ARC& arc) = 0;
  // A filled shape: the outlines are filled by the even-odd rule with the current pen. They neither
  // cross nor touch each other or themselves (the plot's fill rule is settled already), so an
  // outline inside an odd number of others is a hole.
  virtual void fill(const std::vector<OUTLINE>& outlines, const FILL_PATTERN& pattern) = 0;
  // One line of a label's text. True when it was stroked, with end set to where the pen stands after
  // its last character; false when nothing was drawn (the interpreter then advances by cells).
  virtual bool label(const LABEL& label, PLOT_POINT& end) = 0;
  // PG. True stops the plot.
  virtual bool page_advance() = 0;
  // Called every few hundred commands, for progress and cancel.
  virtual void poll() {}
};

struct PLOT_OPTIONS {
  bool ignore_ip = false;     // IP commands change nothing
  bool isotropic = false;     // SC scaling is isotropic whatever its type
  bool ignore_fills = false;  // FP, RA, RR and WG draw nothing
  bool hpgl2 = false;         // the converter's mode: PE, BP, PS, WU interpreted, unknown commands skipped
};

// The plot uses what plain HP-GL reading does not interpret (or an over-long number): the file goes
// to the converter.
struct HPGL_UNSUPPORTED_EXCEPTION {};

// A syntax error or a coordinate out of range: message is "Error in line %u col %u:\n%s" with the
// line excerpt, a line feed and the detail when there is one. Thrown by an output with only the
// detail set (positioned false); the interpreter fills in the rest.
struct HPGL_SYNTAX_ERROR {
  std::string message;
  bool positioned = false;
  uint32_t line = 0;  // the plot's line from 1, once positioned
};

// Runs the plot. Throws HPGL_UNSUPPORTED_EXCEPTION (plain mode only, and for over-long numbers in
// both), HPGL_SYNTAX_ERROR, and whatever the output throws.
void interpret_plot(std::string_view text, const PLOT_OPTIONS& options, PLOT_OUTPUT& output);

// Chord start points of an arc from start about centre by the sweep, end point excluded, at most
// chord_angle radians apart.
void arc_chords(const PLOT_POINT& centre, const PLOT_POINT& start, double sweep_degrees, double chord_angle,
                std::vector<PLOT_POINT>& out);

}  // namespace hpgl
