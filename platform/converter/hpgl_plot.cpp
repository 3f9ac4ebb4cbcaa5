/*
 * Reads a plot's text command by command and turns it into calls on a PLOT_OUTPUT: strokes, arcs,
 * fills, labels, pen changes and page advances. The main loop takes up to two letters as a
 * command, and its handler then pulls its parameters from the same read position, so reading and
 * drawing advance together. Coordinates go from user units to plotter units by the scaling, and
 * the current point, P1 and P2 are kept in plotter units without the plot's rotation, which is
 * applied as points are handed to the output. In polygon mode moves are collected in a buffer
 * instead of drawn, and the later edge and fill commands work from that buffer. The defaults have
 * to be set before the first command, since they give the pen widths and character sizes their
 * first real values.
 */
#include "platform/converter/hpgl_plot.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "platform/converter/hpgl_fill.h"

namespace hpgl {

namespace {

constexpr int ESC = 27;
constexpr char ETX = 3;
constexpr size_t MAX_NUMBER_LENGTH = 80;
// An error message quotes at most this many characters, the last ones read before the error.
constexpr size_t EXCERPT_LENGTH = 30;
// The output is polled at every 512th command, not at each one.
constexpr int POLL_INTERVAL = 512;

// The plot limits that IN gives P1 and P2 (an A4 sheet in landscape).
constexpr PLOT_POINT DEFAULT_P1{0, 0};
constexpr PLOT_POINT DEFAULT_P2{10365, 7962};

constexpr double DEFAULT_CHORD_ANGLE = 0.08726646259971647;  // 5 degrees
constexpr double DEFAULT_CHAR_WIDTH_MM = 4.9582476;
constexpr double DEFAULT_CHAR_HEIGHT_MM = 3.75;
constexpr double CHAR_WIDTH_SCALE = 1.739736;  // SI and SR widths to the character cell width
// Both extras are fractions of the character cell added to a step of one cell: a line feed moves
// by 1 + 0.56789 character heights.
constexpr double DEFAULT_EXTRA_SPACE = 0.013876;
constexpr double DEFAULT_EXTRA_LINE = 0.56789;
constexpr double DEFAULT_TICK_PERCENT = 0.5;  // TL: tick lengths in percent of P2 - P1
constexpr int BEZIER_CHORDS = 32;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// An exponent letter is not part of a number, because a letter ends the parameters and begins the
// next command.
bool is_number_char(int c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }
bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
int upper(int c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }
// Characters outside this set, such as spaces and commas, are passed over between commands and
// between parameters.
bool is_significant(int c) { return is_number_char(c) || is_letter(c) || c == ':' || c == ';' || c == ESC; }

// A skipped command in HP-GL/2 mode: a mandatory parameter is missing.
struct SKIP_COMMAND {};

// One point of the polygon buffer. pen_down belongs to the edge that leads from the previous
// vertex to this one, and starts_outline marks the first vertex of a sub-polygon, which no edge
// leads to.
struct VERTEX {
  PLOT_POINT p;
  bool pen_down = false;
  bool starts_outline = false;
};

class INTERPRETER {
 public:
  // The text is a view and the options and output are references, so the caller has to keep all
  // three alive until run returns.
  INTERPRETER(std::string_view text, const PLOT_OPTIONS& options, PLOT_OUTPUT& output)
      : text_(text), options_(options), out_(output) {}

  // Runs until the text ends or a page advance asks to stop. A command with a missing parameter in
  // HP-GL/2 mode ends alone, while a syntax error ends the whole plot.
  void run() {
    set_defaults(true);
    try {
      int commands = 0;
      while (!stopped_) {
        skip_insignificant();
        if (pos_ >= text_.size()) break;
        if (++commands == POLL_INTERVAL) {
          commands = 0;
          out_.poll();
        }
        const int c = upper(take());
        if (c == ';') continue;
        if (c == ESC) {
          escape_sequence();
          continue;
        }
        if (!is_letter(c)) syntax_error("");
        // The two letters of a command may have separators between them, so "P D" reads as PD.
        // When no letter follows, the character stays unread for the parameter list and is passed
        // on as a second letter that matches no command.
        skip_insignificant();
        const int second = pos_ < text_.size() ? upper(text_[pos_]) : ';';
        if (is_letter(second)) ++pos_;
        try {
          // A handler may throw halfway through its parameters. What it has already drawn or set
          // stays, and the loop goes on with the next command.
          command(static_cast<char>(c), static_cast<char>(second));
        } catch (const SKIP_COMMAND&) {}
        // Drops parameters the handler did not read, including those of commands that are ignored,
        // so that the next round starts at a command.
        skip_params();
      }
    } catch (HPGL_SYNTAX_ERROR& e) {
      // An error thrown without a position gets the line and column the reader has reached by now.
      if (!e.positioned) throw positioned_error(e.message);
      throw;
    }
  }

 private:
  // ---- Scanning ------------------------------------------------------------------------------------

  int take() {
    // The caller has to check that text is left. Characters that may be a newline must be consumed
    // here, since this is where the line number and line start used in error messages are kept.
    const auto c = static_cast<unsigned char>(text_[pos_++]);
    if (c == '\n') {
      ++line_;
      line_start_ = pos_;
    }
    return c;
  }

  // A raw character; the end of the file reads as ';'.
  int raw() {
    if (pos_ >= text_.size()) return ';';
    return take();
  }

  void skip_insignificant() {
    while (pos_ < text_.size() && !is_significant(static_cast<unsigned char>(text_[pos_]))) take();
  }

  // The next significant character, left unread. The end of the text also reads as ';', so a
  // caller that would consume it has to compare pos_ with the text's size first.
  int peek() {
    skip_insignificant();
    return pos_ < text_.size() ? upper(static_cast<unsigned char>(text_[pos_])) : ';';
  }

  // True when a number follows in the parameter list; a ';' that ends the list is taken.
  bool has_param() {
    const int c = peek();
    if (is_number_char(c)) return true;
    if (c == ';' && pos_ < text_.size()) take();
    return false;
  }

  // Reads one number and one separator after it. The caller has checked with has_param that a
  // number character comes next.
  double read_number() {
    char digits[MAX_NUMBER_LENGTH + 1];
    size_t n = 0;
    while (pos_ < text_.size()) {
      const int c = static_cast<unsigned char>(text_[pos_]);
      // A line break inside a number is dropped and the digits on both sides are joined: "12", a
      // newline and "34" read as 1234.
      if (c == '\r' || c == '\n') {
        take();
        continue;
      }
      if (!is_number_char(c)) break;
      if (n == MAX_NUMBER_LENGTH) throw HPGL_UNSUPPORTED_EXCEPTION();
      digits[n++] = static_cast<char>(take());
    }
    if (pos_ < text_.size()) {
      const char s = text_[pos_];
      if (s == '\r' || s == '\n' || s == ' ' || s == ',') take();
    }
    // from_chars accepts a leading '-' but not a leading '+', so the plus is stepped over.
    const char* first = digits;
    if (n > 0 && *first == '+') ++first;
    double value = 0;
    // Parsing stops at the first character that does not fit, so "1.2.3" gives 1.2. When nothing
    // can be parsed, as with a lone "-", or the number is out of range, value keeps its 0.
    std::from_chars(first, digits + n, value);
    return std::isfinite(value) ? value : 0;
  }

  // A missing mandatory parameter skips just this command in HP-GL/2 mode, but otherwise makes the
  // whole plot unsupported.
  double require_number() {
    if (has_param()) return read_number();
    if (options_.hpgl2) throw SKIP_COMMAND();
    throw HPGL_UNSUPPORTED_EXCEPTION();
  }

  double optional_number(double otherwise) { return has_param() ? read_number() : otherwise; }

  // Casting a double outside the range of int is undefined, so large values are held at a billion
  // either way. The negated comparisons also catch NaN, and fractions are cut towards zero: 2.9
  // becomes 2.
  static int to_int(double v) {
    if (!(v > -1e9)) return -1000000000;
    if (!(v < 1e9)) return 1000000000;
    return static_cast<int>(v);
  }

  // The rest of a parameter list, up to a ';' (taken) or the next command; quoted strings whole.
  void skip_params() {
    // A letter or ESC is left unread, because the main loop has to see it as the start of the next
    // command.
    for (;;) {
      const int c = peek();
      if (pos_ >= text_.size() || is_letter(c) || c == ESC) return;
      take();
      if (c == ';') return;
      if (c == '"') {
        while (pos_ < text_.size() && take() != '"') {}
      }
    }
  }

  // Skips a device control sequence whose ESC has just been taken. After "ESC ." the listed
  // letters and '@' have parameters that run to a ':', and other letters end there. ESC with a
  // letter is complete, and other sequences run to their next letter, so "ESC %0B" ends at the B.
  void escape_sequence() {
    if (pos_ >= text_.size()) return;
    const int first = take();
    if (first == '.') {
      if (pos_ >= text_.size()) return;
      const int second = take();
      if (second == '@' || std::string_view("HIMNPQST").find(static_cast<char>(second)) != std::string_view::npos) {
        while (pos_ < text_.size() && take() != ':') {}
      }
      return;
    }
    if (is_letter(first)) return;
    // Parameter characters up to the letter that ends the sequence.
    while (pos_ < text_.size()) {
      if (is_letter(take())) return;
    }
  }

  // Builds the message from the current line up to the read position, so the excerpt ends at the
  // character that caused the error.
  HPGL_SYNTAX_ERROR positioned_error(const std::string& detail) const {
    std::string excerpt;
    for (size_t i = line_start_; i < pos_ && i < text_.size(); ++i) {
      const auto c = static_cast<unsigned char>(text_[i]);
      if (c >= 32 && c <= 126) excerpt.push_back(static_cast<char>(c));
    }
    // The front is cut, not the end, because the error lies at the end of the excerpt.
    if (excerpt.size() > EXCERPT_LENGTH) excerpt.erase(0, excerpt.size() - EXCERPT_LENGTH);
    char head[64];
    std::snprintf(head, sizeof head, "Error in line %u col %u:\n", line_, static_cast<unsigned>(pos_ - line_start_));
    HPGL_SYNTAX_ERROR e{head + excerpt, true, line_};
    if (!detail.empty()) e.message += "\n" + detail;
    return e;
  }

  [[noreturn]] void syntax_error(const std::string& detail) const { throw positioned_error(detail); }

  // ---- State -----------------------------------------------------------------------------------------

  void set_defaults(bool initialise) {
    // IN passes true, and also raises the pen, selects pen 1 and returns to the origin. DF passes
    // false and leaves those three alone. The page size given by PS survives both.
    std::fill(std::begin(pen_width_), std::end(pen_width_), DEFAULT_PEN_WIDTH_MM);
    if (initialise) {
      pen_down_ = false;
      pen_ = 1;
      current_ = {};
    }
    relative_ = false;
    rotation_ = 0;
    p1_ = DEFAULT_P1;
    // Needs rotation_ reset first, since default_p2 swaps the page's sides at 90 and 270 degrees.
    p2_ = default_p2();
    scaling_ = false;
    tick_plus_ = tick_minus_ = DEFAULT_TICK_PERCENT;
    chord_deviation_ = false;
    chord_angle_ = DEFAULT_CHORD_ANGLE;
    // Needs P1 and P2 reset first, since the default spacing is derived from their distance.
    fill_ = {1, default_fill_spacing(), 0};
    terminator_ = ETX;
    label_origin_ = 1;
    label_direction_ = 0;
    char_width_ = DEFAULT_CHAR_WIDTH_MM * PLOTTER_UNITS_PER_MM;
    char_height_ = DEFAULT_CHAR_HEIGHT_MM * PLOTTER_UNITS_PER_MM;
    extra_space_ = DEFAULT_EXTRA_SPACE;
    extra_line_ = DEFAULT_EXTRA_LINE;
    symbol_.clear();
    polygon_mode_ = false;
    polygon_.clear();
    width_relative_ = false;
    // The widths have changed even if the pen has not, so the output is told again.
    out_.pen_changed(pen_, current_width());
  }

  // The plot limits' far corner (PS sets it) as the rotated coordinate system sees it.
  PLOT_POINT default_p2() const { return rotation_ == 90 || rotation_ == 270 ? PLOT_POINT{page_.y, page_.x} : page_; }

  // One percent of the distance from P1 to P2 along x, cut to whole plotter units: 10365 gives
  // 103.
  double default_fill_spacing() const { return std::trunc(std::fabs(p2_.x - p1_.x) / 100.0); }
  // Pen 0 has no entry in the table and reports a width of 0.
  double current_width() const { return pen_ >= 1 && pen_ <= PEN_COUNT ? pen_width_[pen_ - 1] : 0; }

  // Scaling: user units to plotter units.
  void update_scaling() {
    // Works out the factors from the SC parameters and the present P1 and P2, so it has to run
    // again whenever either changes. Otherwise later points would be mapped with the old frame.
    if (!scaling_) return;
    const double w = p2_.x - p1_.x, h = p2_.y - p1_.y;
    // In type 2 the four numbers are an origin and a factor for x and then for y, so the factors
    // are taken as they are and do not depend on P2.
    if (sc_type_ == 2) {
      sx_ = sc_[1];
      sy_ = sc_[3];
      ux_ = sc_[0];
      uy_ = sc_[2];
      offset_ = {};
      return;
    }
    const double dx = sc_[1] - sc_[0], dy = sc_[3] - sc_[2];
    // An empty user range would divide by zero below.
    if (dx == 0 || dy == 0) syntax_error("");
    ux_ = sc_[0];
    uy_ = sc_[2];
    sx_ = w / dx;
    sy_ = h / dy;
    offset_ = {};
    if (sc_type_ == 1 || options_.isotropic) {
      // The smaller factor serves both axes, so the picture fits whole, and each axis keeps its
      // sign and with it any mirroring. With P2 - P1 at 10365 by 7962 and SC0,100,0,100 the
      // factors are 103.65 and 79.62. Both become 79.62, which leaves 2403 units along x, and 50
      // percent of that puts the picture 1201.5 units in.
      const double s = std::min(std::fabs(sx_), std::fabs(sy_));
      sx_ = std::copysign(s, sx_);
      sy_ = std::copysign(s, sy_);
      offset_ = {(w - dx * sx_) * sc_left_ / 100, (h - dy * sy_) * sc_bottom_ / 100};
    }
  }

  // With scaling on, the user origin (ux_, uy_) lands on P1, shifted by the isotropic offset.
  PLOT_POINT absolute_point(double x, double y) const {
    if (!scaling_) return {x, y};
    return {(x - ux_) * sx_ + p1_.x + offset_.x, (y - uy_) * sy_ + p1_.y + offset_.y};
  }
  // A relative move is a difference, so the factors apply to it but the origin and offset do not.
  PLOT_POINT relative_point(double dx, double dy) const {
    if (!scaling_) return {current_.x + dx, current_.y + dy};
    return {current_.x + dx * sx_, current_.y + dy * sy_};
  }
  PLOT_POINT user_point(double x, double y, bool relative) const {
    return relative ? relative_point(x, y) : absolute_point(x, y);
  }
  // Lengths are scaled by the x factor, without its sign, so a mirrored axis does not make them
  // negative.
  double user_length(double v) const { return scaling_ ? v * std::fabs(sx_) : v; }
  // A sweep in user space turns the other way when the scaling mirrors.
  double plot_sweep(double sweep) const { return scaling_ && (sx_ < 0) != (sy_ < 0) ? -sweep : sweep; }
  // A point of the plot back in user units (the inverse of absolute_point).
  PLOT_POINT user_of(const PLOT_POINT& p) const {
    // With a factor of zero there is no inverse, and the point comes back unchanged.
    if (!scaling_ || sx_ == 0 || sy_ == 0) return p;
    return {(p.x - p1_.x - offset_.x) / sx_ + ux_, (p.y - p1_.y - offset_.y) / sy_ + uy_};
  }
  // Scaled by unequal factors a user circle is an ellipse: curves are then drawn by chords.
  bool anisotropic() const {
    // The tolerance grows with the factors, so rounding in their calculation does not make equal
    // scales count as unequal.
    return scaling_ && std::fabs(std::fabs(sx_) - std::fabs(sy_)) > 1e-9 * std::max(std::fabs(sx_), std::fabs(sy_));
  }
  // The chords of a user-space arc as plot points, from its start (excluded) to its end (included).
  std::vector<PLOT_POINT> arc_points(const PLOT_POINT& user_centre, const PLOT_POINT& user_start, double sweep) const {
    // arc_chords gives the start and the points between but not the end, so the end is added here
    // and the start is left out by the loop that begins at 1. At least the end remains, and
    // draw_arc relies on that when it takes the last point.
    std::vector<PLOT_POINT> pts;
    arc_chords(user_centre, user_start, sweep, chord_angle_, pts);
    const double a = radians(std::clamp(sweep, -360.0, 360.0));
    const double dx = user_start.x - user_centre.x, dy = user_start.y - user_centre.y;
    pts.push_back(
        {user_centre.x + dx * std::cos(a) - dy * std::sin(a), user_centre.y + dx * std::sin(a) + dy * std::cos(a)});
    std::vector<PLOT_POINT> out;
    for (size_t i = 1; i < pts.size(); ++i) out.push_back(absolute_point(pts[i].x, pts[i].y));
    return out;
  }

  // The plot's rotation, applied to every point handed out.
  PLOT_POINT rotated(const PLOT_POINT& p) const {
    // Quarter turns counterclockwise about the origin, without sines and their rounding: at 90
    // degrees (3, 1) becomes (-1, 3). Stored points stay unrotated, so a point must pass through
    // here just once.
    switch (rotation_) {
      case 90: return {-p.y, p.x};
      case 180: return {-p.x, -p.y};
      case 270: return {p.y, -p.x};
      default: return p;
    }
  }

  // The chord angle of one arc, circle or wedge command: its own parameter, else 5 degrees. A
  // tolerance given once does not coarsen every later curve of the plot.
  void chord_parameter(double radius) {
    chord_angle_ = DEFAULT_CHORD_ANGLE;
    if (!has_param()) return;
    const double v = read_number();
    double angle = 0;
    if (chord_deviation_) {
      // With CT1 the parameter is the largest distance between chord and arc, in the units of the
      // radius. A radius of 100 and a deviation of 1 give 2 * acos(0.99), about 16.2 degrees.
      // Values outside the range where acos makes sense leave the default.
      if (radius > 0 && v > 0 && v < radius) angle = 2 * std::acos((radius - v) / radius);
    } else {
      const double a = std::fabs(v);
      // Angles below 0.5 or above 180 degrees are ignored and the 5 degrees stay.
      if (a >= 0.5 && a <= 180) angle = radians(a);
    }
    if (angle > 0) chord_angle_ = angle;
  }

  // ---- Drawing -------------------------------------------------------------------------------------

  void stroke(const PLOT_POINT& from, const PLOT_POINT& to) {
    // Pen 0 means no pen is held: nothing is drawn, though callers still move the current point.
    if (pen_ == 0) return;
    out_.stroke(rotated(from), rotated(to));
  }

  void add_vertex(const PLOT_POINT& p, bool pen_down) {
    if (next_starts_) {
      // The first point after PM1 (or a circle) starts the next sub-polygon: the pen moves there up,
      // and the move is no edge of either.
      polygon_.push_back({p, false, true});
      next_starts_ = false;
      return;
    }
    if (polygon_.empty()) {
      // A buffer that is empty when the pen is down has no start for this edge, so the current
      // point is put in as the start.
      if (pen_down) polygon_.push_back({current_, false, true});
      // With the pen up the point itself starts the outline.
      polygon_.push_back({p, pen_down, !pen_down});
      return;
    }
    polygon_.push_back({p, pen_down, false});
  }

  void move_to(const PLOT_POINT& p) {
    // Coordinate moves, curves by chords and encoded polylines pass through here, so polygon mode
    // captures them all. The stroke has to come before current_ changes, as it begins at the old
    // point.
    if (polygon_mode_) add_vertex(p, pen_down_);
    else if (pen_down_) stroke(current_, p);
    current_ = p;
    if (!symbol_.empty()) {
      // In symbol mode the character is drawn at the point reached, with the pen up or down. Label
      // origin 5 replaces the one set by LO, and the end reported by the output is dropped so that
      // the pen stays on the point.
      LABEL l = label_at(symbol_);
      l.origin = 5;
      PLOT_POINT unused;
      out_.label(l, unused);
    }
  }

  void coordinate_pairs(bool relative) {
    bool any = false;
    // Each pair is moved to as soon as it is read, so a relative pair counts from the one before
    // it. If the last y is missing, the earlier pairs have already taken effect.
    while (has_param()) {
      const double x = read_number();
      const double y = require_number();
      move_to(user_point(x, y, relative));
      any = true;
    }
    // A pen-down command without coordinates draws a dot where the pen stands.
    if (!any && pen_down_ && last_command_was_pd_ && !polygon_mode_) stroke(current_, current_);
  }

  // An arc from the current point about the centre by the sweep, in user space: scaled by unequal
  // factors its image is an elliptic arc, drawn by chords, and its end is the user-space end mapped.
  void draw_arc(const PLOT_POINT& centre, double sweep) {
    const PLOT_POINT uc = user_of(centre), us = user_of(current_);
    // Reads the optional chord parameter that follows the sweep. The radius is measured in user
    // units because a chord deviation is given in them too.
    chord_parameter(std::hypot(us.x - uc.x, us.y - uc.y));
    const std::vector<PLOT_POINT> pts = arc_points(uc, us, sweep);
    const PLOT_POINT end = pts.back();
    if (polygon_mode_) {
      for (const PLOT_POINT& p : pts) add_vertex(p, pen_down_);
    } else if (pen_down_ && pen_ != 0 && sweep != 0) {
      if (anisotropic()) {
        PLOT_POINT from = current_;
        for (const PLOT_POINT& p : pts) stroke(from, p), from = p;
      } else {
        // With equal factors the output gets the true arc and not its chords. The sweep's sign is
        // turned if one axis is mirrored, while the rotation does not affect it.
        out_.arc({rotated(centre), rotated(current_), rotated(end), plot_sweep(sweep)});
      }
    }
    // The current point moves to the arc's end even when the pen is up and nothing was drawn.
    current_ = end;
  }

  // AT, RT: the arc from the current point through a second point to a third; in a line they are a
  // straight move.
  void three_point_arc(bool relative) {
    const double x1 = require_number(), y1 = require_number(), x2 = require_number(), y2 = require_number();
    const PLOT_POINT us = user_of(current_);
    const PLOT_POINT ui = relative ? PLOT_POINT{us.x + x1, us.y + y1} : PLOT_POINT{x1, y1};
    const PLOT_POINT ue = relative ? PLOT_POINT{us.x + x2, us.y + y2} : PLOT_POINT{x2, y2};
    const double ax = ui.x - us.x, ay = ui.y - us.y, bx = ue.x - us.x, by = ue.y - us.y;
    // Twice the cross product of the vectors from the start to the middle and to the end point. It
    // is zero when the three are in line, and its sign tells which way the arc turns.
    const double d = 2 * (ax * by - ay * bx);
    // The tolerance is relative to the squared lengths, so the test works the same at any scale.
    // Without it the division by d below would throw the centre out to huge distances.
    if (std::fabs(d) <= 1e-12 * (ax * ax + ay * ay + bx * bx + by * by)) {
      if (has_param()) read_number();
      move_to(absolute_point(ue.x, ue.y));
      return;
    }
    const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by;
    // The centre of the circle through the three points. For (0,0), (1,1) and (2,0), d is -4 and
    // the centre comes out at (1,0).
    const PLOT_POINT uc{us.x + (by * a2 - ay * b2) / d, us.y + (ax * b2 - bx * a2) / d};
    const auto angle = [&](const PLOT_POINT& p) { return std::atan2(p.y - uc.y, p.x - uc.x); };
    const double ccw = d > 0 ? 1 : -1;  // the turn from start through the middle point
    // The angle is measured in the direction of the turn and brought into 0 to 360 degrees; the
    // added 4 pi keeps fmod's argument positive. In the example above the start lies at 180
    // degrees, the end at 0 and the turn is clockwise, so the sweep is 180 and draw_arc gets -180.
    double sweep = std::fmod((angle(ue) - angle(us)) * ccw + 4 * std::numbers::pi, 2 * std::numbers::pi);
    if (sweep == 0) sweep = 2 * std::numbers::pi;
    draw_arc(absolute_point(uc.x, uc.y), ccw * sweep * 180.0 / std::numbers::pi);
    // draw_arc reached the end by turning the start about the centre, so the given end is put back
    // to keep rounding errors from adding up.
    current_ = absolute_point(ue.x, ue.y);
  }

  // BZ, BR: cubic Bezier curves from the current point, drawn by chords.
  void bezier(bool relative) {
    while (has_param()) {
      double v[6];
      v[0] = read_number();
      for (int i = 1; i < 6; ++i) v[i] = require_number();
      // Taken once per curve, because move_to changes current_ with each chord. The next curve in
      // the list then starts where this one ended.
      const PLOT_POINT p0 = user_of(current_);
      PLOT_POINT c[3];
      // In the relative form all three points count from the curve's start, not from one another.
      for (int i = 0; i < 3; ++i)
        c[i] = relative ? PLOT_POINT{p0.x + v[2 * i], p0.y + v[2 * i + 1]} : PLOT_POINT{v[2 * i], v[2 * i + 1]};
      for (int k = 1; k <= BEZIER_CHORDS; ++k) {
        const double t = static_cast<double>(k) / BEZIER_CHORDS, u = 1 - t;
        const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
        // The last chord goes to the given end point itself, so the curve ends there without
        // rounding from the weights.
        move_to(k == BEZIER_CHORDS ? absolute_point(c[2].x, c[2].y)
                                   : absolute_point(w0 * p0.x + w1 * c[0].x + w2 * c[1].x + w3 * c[2].x,
                                                    w0 * p0.y + w1 * c[0].y + w2 * c[1].y + w3 * c[2].y));
      }
    }
  }

  // XT, YT: a tick through the current point across the axis, TL's lengths in percent of P2 - P1.
  void tick(bool x_tick) {
    // An x tick stands upright, so its length comes from the height between P1 and P2: 0.5 percent
    // of 7962 is 39.81 plotter units to each side. The tick is drawn whether the pen is up or
    // down, and the current point stays.
    const double extent = x_tick ? std::fabs(p2_.y - p1_.y) : std::fabs(p2_.x - p1_.x);
    const double plus = tick_plus_ * extent / 100, minus = tick_minus_ * extent / 100;
    const PLOT_POINT a = x_tick ? PLOT_POINT{current_.x, current_.y + plus} : PLOT_POINT{current_.x + plus, current_.y};
    const PLOT_POINT b =
        x_tick ? PLOT_POINT{current_.x, current_.y - minus} : PLOT_POINT{current_.x - minus, current_.y};
    stroke(b, a);
  }

  void tick_length() {
    if (!has_param()) {
      tick_plus_ = tick_minus_ = DEFAULT_TICK_PERCENT;
      return;
    }
    tick_plus_ = read_number();
    // A single parameter sets the positive side and leaves the negative side without a tick.
    tick_minus_ = optional_number(0);
  }

  // A closed user-space circle as plot points (an ellipse under unequal scale factors).
  OUTLINE circle_outline(const PLOT_POINT& user_centre, double user_radius) const {
    // The first point is not repeated at the end, so whoever draws the edges has to close the
    // outline.
    OUTLINE o;
    arc_chords(user_centre, {user_centre.x + user_radius, user_centre.y}, 360, chord_angle_, o);
    for (PLOT_POINT& p : o) p = absolute_point(p.x, p.y);
    return o;
  }

  void circle() {
    const double r = require_number();
    // Has to come before circle_outline, which divides the circle by the chord angle set here.
    chord_parameter(std::fabs(r));
    if (r <= 0) return;
    const PLOT_POINT uc = user_of(current_);
    if (polygon_mode_) {
      const OUTLINE o = circle_outline(uc, r);
      // In polygon mode a circle is a sub-polygon of its own, closed by repeating its first point.
      // next_starts_ makes the next point begin another one instead of joining on to the circle.
      for (size_t k = 0; k < o.size(); ++k) polygon_.push_back({o[k], true, k == 0});
      polygon_.push_back({o.front(), true, false});
      next_starts_ = true;
      return;
    }
    if (pen_ == 0) return;
    if (anisotropic()) {
      edge_outline(circle_outline(uc, r));
      return;
    }
    const PLOT_POINT start{current_.x + user_length(r), current_.y};
    // Start and end are the same point, so the sweep of 360 is what tells the output that this is
    // a whole circle. The current point stays at the centre.
    out_.arc({rotated(current_), rotated(start), rotated(start), 360});
  }

  // Outlines with fewer than three points have no area and are left out, including the empty one
  // that an empty polygon buffer gives.
  std::vector<OUTLINE> rotated_outlines(const std::vector<OUTLINE>& outlines) const {
    std::vector<OUTLINE> result;
    for (const OUTLINE& o : outlines) {
      if (o.size() < 3) continue;
      OUTLINE r;
      r.reserve(o.size());
      for (const PLOT_POINT& p : o) r.push_back(rotated(p));
      result.push_back(std::move(r));
    }
    return result;
  }

  // The outlines filled by the rule: even-odd, or with nonzero the non-zero winding rule (FP1).
  void fill_outlines(const std::vector<OUTLINE>& outlines, bool nonzero = false) {
    if (options_.ignore_fills || pen_ == 0) return;
    std::vector<OUTLINE> r = settle_fill_rule(rotated_outlines(outlines), nonzero);
    if (r.empty()) return;
    FILL_PATTERN pattern = fill_;
    // The points are already rotated, so the hatching angle has to turn with them.
    pattern.angle = std::fmod(fill_.angle + rotation_, 360.0);
    out_.fill(r, pattern);
  }

  void edge_outline(const OUTLINE& o) {
    // The index wraps round, so the last stroke closes the outline.
    for (size_t i = 0; i < o.size(); ++i) stroke(o[i], o[(i + 1) % o.size()]);
  }

  OUTLINE rectangle(const PLOT_POINT& corner) const {
    return {current_, {corner.x, current_.y}, corner, {current_.x, corner.y}};
  }

  // An outline from the centre to the start of the arc, along its chords and, when closed, back to
  // the centre. A negative radius puts the start on the opposite side: with start angle 0 it lies
  // to the left of the centre. A sweep of 360 or more gives a plain circle without the two radii.
  OUTLINE wedge() {
    const double r = require_number();
    const double start = require_number();
    const double sweep = require_number();
    chord_parameter(std::fabs(r));
    const PLOT_POINT uc = user_of(current_);
    if (std::fabs(sweep) >= 360) return circle_outline(uc, std::fabs(r));
    const double a = radians(start);
    const PLOT_POINT first{uc.x + r * std::cos(a), uc.y + r * std::sin(a)};
    OUTLINE o{current_, absolute_point(first.x, first.y)};
    for (const PLOT_POINT& p : arc_points(uc, first, sweep)) o.push_back(p);
    return o;
  }

  // Splits the buffer into its sub-polygons. With edge set they are stroked and the result stays
  // empty; otherwise they are returned for filling and nothing is drawn.
  std::vector<OUTLINE> polygon_outlines(bool edges_only_pen_down, bool edge) {
    std::vector<OUTLINE> result;
    size_t first = 0;
    // The loop runs one step past the last vertex, so the last sub-polygon is also closed off.
    // Each round that gets past the test handles the vertices from first up to but not including
    // i.
    for (size_t i = 0; i <= polygon_.size(); ++i) {
      if (i < polygon_.size() && !(i > first && polygon_[i].starts_outline)) continue;
      if (edge) {
        // The closing edge is in the buffer (close_subpolygon), with the pen state it was closed with.
        for (size_t k = first + 1; k < i; ++k)
          if (!edges_only_pen_down || polygon_[k].pen_down) stroke(polygon_[k - 1].p, polygon_[k].p);
      } else {
        OUTLINE o;
        // Repeated points and the closing point are dropped, since a filled outline closes itself
        // and edges of no length add nothing to its area.
        for (size_t k = first; k < i; ++k)
          if (o.empty() || !(o.back() == polygon_[k].p)) o.push_back(polygon_[k].p);
        if (o.size() > 1 && o.back() == o.front()) o.pop_back();
        result.push_back(std::move(o));
      }
      first = i;
    }
    return result;
  }

  // ---- Labels ------------------------------------------------------------------------------------

  LABEL label_at(const std::string& text) const {
    // The position and direction are rotated here, while current_ and label_direction_ stay
    // unrotated. The character size does not follow the user scaling.
    LABEL l;
    l.text = text;
    l.at = rotated(current_);
    l.width = char_width_;
    l.height = char_height_;
    l.direction = std::fmod(label_direction_ + rotation_, 360.0);
    l.origin = label_origin_;
    return l;
  }

  std::string read_label_text() {
    // Everything up to the terminator is text, including letters and ';' that would otherwise
    // begin or end a command. The terminator is consumed but not returned, and a label without one
    // runs to the end of the plot.
    std::string s;
    while (pos_ < text_.size()) {
      const char c = static_cast<char>(take());
      if (c == terminator_) break;
      s.push_back(c);
    }
    return s;
  }

  // Moves the current point by character cells along the label direction.
  PLOT_POINT cell_move(double spaces, double lines) const {
    // Positive lines go up, so a line feed passes -1. The extras set by ES widen each step, and
    // the result is unrotated like current_.
    const double dx = spaces * (1 + extra_space_) * char_width_, dy = lines * (1 + extra_line_) * char_height_;
    const double a = radians(label_direction_);
    return {current_.x + dx * std::cos(a) - dy * std::sin(a), current_.y + dx * std::sin(a) + dy * std::cos(a)};
  }

  // A label line by line: CR returns to the point where the label began, LF moves a line down, and
  // other control characters draw nothing. The pen ends where the text ends along its direction,
  // whatever the label origin moved across it.
  void print_label(const std::string& text) {
    const PLOT_POINT carriage_return = current_;
    const double a = radians(label_direction_);
    const PLOT_POINT along{std::cos(a), std::sin(a)};
    std::string line;
    // Draws the characters gathered so far and moves the current point to their end, so that a CR
    // or LF that follows works from the right place.
    const auto flush = [&] {
      if (line.empty()) return;
      const LABEL l = label_at(line);
      PLOT_POINT end;
      if (out_.label(l, end)) {
        // The stroker answers in rotated plot points, like the label's own.
        const double advance =
            (end.x - l.at.x) * std::cos(radians(l.direction)) + (end.y - l.at.y) * std::sin(radians(l.direction));
        current_ = {current_.x + advance * along.x, current_.y + advance * along.y};
      } else {
        // Without an end from the output, each byte counts as one character cell.
        current_ = cell_move(static_cast<double>(line.size()), 0);
      }
      line.clear();
    };
    for (const char c : text) {
      if (c == '\r') {
        flush();
        // Only the distance along the text direction is undone, so lines already fed are kept and
        // the next line does not overwrite the first.
        const double back = (current_.x - carriage_return.x) * along.x + (current_.y - carriage_return.y) * along.y;
        current_ = {current_.x - back * along.x, current_.y - back * along.y};
      } else if (c == '\n') {
        flush();
        // LF keeps the column: in "ab", LF, "cd" the c starts one line below the end of ab unless
        // a CR comes with it.
        current_ = cell_move(0, -1);
      } else if (static_cast<unsigned char>(c) >= 32) {
        line.push_back(c);
      }
    }
    flush();
  }

  void character_plot() {
    // CP without parameters moves one line down, like a line feed.
    double spaces = 0, lines = -1;
    if (has_param()) {
      spaces = read_number();
      lines = require_number();
    }
    const PLOT_POINT to = cell_move(spaces, lines);
    if (pen_down_) stroke(current_, to);
    current_ = to;
  }

  void character_size(bool relative) {
    if (!has_param()) {
      char_width_ = DEFAULT_CHAR_WIDTH_MM * PLOTTER_UNITS_PER_MM;
      char_height_ = DEFAULT_CHAR_HEIGHT_MM * PLOTTER_UNITS_PER_MM;
      return;
    }
    const double w = read_number(), h = require_number();
    if (relative) {
      // The size is worked out from P1 and P2 as they are now; a later IP does not change
      // characters already sized.
      char_width_ = w / 100 * std::fabs(p2_.x - p1_.x) * CHAR_WIDTH_SCALE;
      char_height_ = h / 100 * std::fabs(p2_.y - p1_.y);
    } else {
      // Centimetres to plotter units. A width of 0.285 gives 2.85 * 1.739736, about 4.958 mm,
      // which is the default cell width.
      char_width_ = w * 10 * PLOTTER_UNITS_PER_MM * CHAR_WIDTH_SCALE;
      char_height_ = h * 10 * PLOTTER_UNITS_PER_MM;
    }
  }

  void direction(bool relative) {
    if (!has_param()) {
      label_direction_ = 0;
      return;
    }
    double run = read_number(), rise = require_number();
    if (relative) {
      // DR's run and rise are shares of the distances from P1 to P2. DR1,1 on 10365 by 7962
      // follows the diagonal at about 37.5 degrees, not 45.
      run *= p2_.x - p1_.x;
      rise *= p2_.y - p1_.y;
    }
    // With both at zero there is no direction, and the previous one stays.
    if (run != 0 || rise != 0) label_direction_ = std::atan2(rise, run) * 180.0 / std::numbers::pi;
  }

  // ---- Pens ----------------------------------------------------------------------------------------

  void set_width(int pen, double width_mm) {
    // Widths outside 0.1 to 5 mm are ignored and the old width stays. The pen must lie between 1
    // and PEN_COUNT, because it indexes the table.
    if (!(width_mm >= 0.1 && width_mm <= 5.0)) return;
    pen_width_[pen - 1] = width_mm;
    if (pen == pen_) out_.pen_changed(pen_, width_mm);
  }

  void pen_width() {
    double w = optional_number(DEFAULT_PEN_WIDTH_MM);
    // With WU1 the width is a percentage of the diagonal from P1 to P2, turned into millimetres
    // here because the table holds millimetres.
    if (width_relative_) w = w / 100 * std::hypot(p2_.x - p1_.x, p2_.y - p1_.y) / PLOTTER_UNITS_PER_MM;
    if (!has_param()) {
      // Without a pen the width is every pen's.
      for (int p = 1; p <= PEN_COUNT; ++p) set_width(p, w);
      return;
    }
    const int pen = to_int(read_number());
    set_width(pen >= 1 && pen <= PEN_COUNT ? pen : 1, w);
  }

  void select_pen() {
    int pen = to_int(optional_number(0));
    if (pen < 0) pen = 0;
    // Numbers past the last pen wrap round to 1, so PEN_COUNT + 1 selects pen 1 and 0 stays free
    // to mean no pen.
    if (pen > PEN_COUNT) pen = (pen - 1) % PEN_COUNT + 1;
    pen_ = pen;
    out_.pen_changed(pen_, current_width());
  }

  // ---- Commands ------------------------------------------------------------------------------------

  // IP, and IR with percentages of the plot limits.
  void input_p1_p2(bool relative) {
    // The parameters are left unread, and the main loop skips them.
    if (options_.ignore_ip) return;
    const PLOT_POINT limits = default_p2();
    const auto point = [&](double x, double y) {
      return relative ? PLOT_POINT{x / 100 * limits.x, y / 100 * limits.y} : PLOT_POINT{x, y};
    };
    if (!has_param()) {
      p1_ = DEFAULT_P1;
      p2_ = limits;
    } else {
      // Read in its own statement, because the order in which a call's arguments are evaluated is
      // not fixed and x might otherwise be read after y.
      const double x = read_number();
      const PLOT_POINT p1 = point(x, require_number());
      if (has_param()) {
        const double x2 = read_number();
        p2_ = point(x2, require_number());
      } else {
        // With P1 alone, P2 moves along and the frame keeps its size: from the defaults, IP100,200
        // puts P2 at (10465, 8162). It needs the old P1, so p1_ is assigned afterwards.
        p2_ = {p2_.x - p1_.x + p1.x, p2_.y - p1_.y + p1.y};
      }
      p1_ = p1;
    }
    update_scaling();
  }

  // PS: the plot limits, length along x and width along y; P1 and P2 move to them.
  void page_size() {
    const double length = require_number();
    const double width = optional_number(page_.y);
    if (!(length > 0) || !(width > 0)) return;
    // Has to be set before default_p2 reads it.
    page_ = {length, width};
    p1_ = DEFAULT_P1;
    p2_ = default_p2();
    update_scaling();
  }

  void user_scaling() {
    if (!has_param()) {
      scaling_ = false;
      return;
    }
    for (double& v : sc_) v = 0;
    sc_[0] = read_number();
    for (int i = 1; i < 4; ++i) sc_[i] = require_number();
    sc_type_ = to_int(optional_number(0));
    if (sc_type_ < 0 || sc_type_ > 2) {
      if (!options_.hpgl2) throw HPGL_UNSUPPORTED_EXCEPTION();
      sc_type_ = 0;
    }
    // The isotropic form places the picture at left and bottom percent of the room it leaves.
    sc_left_ = sc_bottom_ = 50;
    if (sc_type_ == 1 && has_param()) {
      sc_left_ = read_number();
      sc_bottom_ = optional_number(50);
    }
    // Has to be set first, because update_scaling does nothing while scaling is off.
    scaling_ = true;
    update_scaling();
  }

  void fill_type() {
    if (!has_param()) {
      fill_ = {1, default_fill_spacing(), 0};
      return;
    }
    const int type = to_int(read_number());
    // An unknown type leaves the whole fill pattern as it was, spacing and angle included.
    if ((type < 1 || type > 6) && type != 10 && type != 11) return;
    fill_.type = type;
    if (has_param()) {
      // In user units along x while scaling is on.
      const double spacing = user_length(read_number());
      // A spacing of 0 is the default one: lines one plotter unit apart would be millions of strokes.
      if (spacing == 0) fill_.spacing = default_fill_spacing();
      else if (spacing > 0) fill_.spacing = spacing;
      if (has_param()) fill_.angle = std::fmod(read_number(), 360.0);
    }
  }

  // PM1 and PM2 close the open sub-polygon with a point at its start. That edge is drawn by EP only
  // when the pen is down as it closes: plotters (and the programs writing for them) raise the pen
  // before PM2 to keep an open path open.
  void close_subpolygon() {
    // While next_starts_ is set the previous sub-polygon is already closed and no new one has
    // begun, so there is nothing to close.
    if (!polygon_mode_ || next_starts_ || polygon_.empty()) return;
    size_t first = polygon_.size() - 1;
    while (first > 0 && !polygon_[first].starts_outline) --first;
    // A single point has no edge to close, and an outline that already ends at its start gets no
    // second closing edge.
    if (polygon_.size() - first < 2 || polygon_.back().p == polygon_[first].p) return;
    polygon_.push_back({polygon_[first].p, pen_down_, false});
  }

  void polygon_mode() {
    const int mode = to_int(optional_number(0));
    switch (mode) {
      case 0:
        polygon_.clear();
        // The point where the pen stands when PM0 is read is the first vertex of the polygon.
        polygon_.push_back({current_, false, true});
        polygon_mode_ = true;
        next_starts_ = false;
        break;
      case 1:
        close_subpolygon();
        next_starts_ = true;
        break;
      case 2:
        close_subpolygon();
        // The buffer is kept, so EP and FP can both use the same polygon until the next PM0, IN or
        // DF clears it.
        polygon_mode_ = false;
        break;
      default: syntax_error("");
    }
  }

  void rotation() {
    const int r = to_int(optional_number(0));
    // Other angles are ignored. P1 and P2 do not move; the swapped page sides take effect when IP,
    // IR or PS next sets them from the page.
    if (r == 0 || r == 90 || r == 180 || r == 270) rotation_ = r;
  }

  void terminator() {
    // Read raw, because the terminator may be a character that normal reading would skip. DT
    // followed by ';' or a line break brings back ETX.
    const int c = raw();
    terminator_ = c == '\n' || c == ';' ? ETX : static_cast<char>(c);
  }

  void symbol_mode() {
    // Read raw, so that a letter is taken as the symbol and not as the next command. SM followed
    // by ';' turns symbol mode off.
    const int c = pos_ < text_.size() ? raw() : ';';
    symbol_.clear();
    if (c != ';') symbol_.push_back(static_cast<char>(c));
  }

  void encoded_polyline();

  [[noreturn]] void unsupported() { throw HPGL_UNSUPPORTED_EXCEPTION(); }

  // HP-GL/2 commands and those the reader does not know: interpreted by the converter, skipped when
  // it has nothing to do with them.
  void hpgl2_only(char a, char b) {
    // Outside HP-GL/2 mode such a command makes the whole plot unsupported. In that mode a command
    // not listed here does nothing, and its parameters are skipped by the main loop.
    if (!options_.hpgl2) unsupported();
    if (a == 'P' && b == 'E') encoded_polyline();
    else if (a == 'P' && b == 'S') page_size();
    else if (a == 'W' && b == 'U') width_relative_ = to_int(optional_number(0)) == 1;
    else if (a == 'A' && b == 'T') three_point_arc(false);
    else if (a == 'R' && b == 'T') three_point_arc(true);
    else if (a == 'X' && b == 'T') tick(true);
    else if (a == 'Y' && b == 'T') tick(false);
    else if (a == 'T' && b == 'L') tick_length();
  }

  void command(char a, char b) {
    // Set before the handler runs: coordinate_pairs draws its dot for a bare PD, but not for a
    // bare PA or PR while the pen is down.
    last_command_was_pd_ = a == 'P' && b == 'D';
    switch (a) {
      case 'A':
        if (b == 'A' || b == 'R') {
          const double x = require_number(), y = require_number();
          const PLOT_POINT centre = user_point(x, y, b == 'R');
          draw_arc(centre, require_number());
        } else if (b != 'C' && b != 'F' && b != 'H' && b != 'P' && b != 'S') {
          hpgl2_only(a, b);
        }
        return;
      case 'B':
        // BL stores the text without drawing it; PB prints it, as often as it is called.
        if (b == 'L') label_buffer_ = read_label_text();
        else if (b == 'Z' || b == 'R') bezier(b == 'R');
        return;
      case 'C':
        if (b == 'I') circle();
        else if (b == 'P') character_plot();
        else if (b == 'T') chord_deviation_ = to_int(optional_number(0)) != 0;
        return;
      case 'D':
        switch (b) {
          case 'F': set_defaults(false); return;
          case 'I': direction(false); return;
          case 'R': direction(true); return;
          case 'T': terminator(); return;
          case 'C':
          case 'L':
          case 'P':
          case 'S': return;
          default: hpgl2_only(a, b); return;
        }
      case 'E':
        switch (b) {
          case 'A':
          case 'R': {
            const double x = require_number(), y = require_number();
            edge_outline(rectangle(user_point(x, y, b == 'R')));
            return;
          }
          case 'P': polygon_outlines(true, true); return;
          case 'S':
            // The ES values are added to the built-in extras and not to the previous ones, so
            // repeated commands do not accumulate.
            extra_space_ = DEFAULT_EXTRA_SPACE + optional_number(0);
            extra_line_ = DEFAULT_EXTRA_LINE + optional_number(0);
            return;
          case 'W': edge_outline(wedge()); return;
          case 'C': return;
          default: hpgl2_only(a, b); return;
        }
      case 'F':
        switch (b) {
          case 'P': {
            const bool nonzero = to_int(optional_number(0)) == 1;
            fill_outlines(polygon_outlines(false, false), nonzero);
            return;
          }
          case 'T': fill_type(); return;
          case 'R':
          case 'S': return;
          default: hpgl2_only(a, b); return;
        }
      case 'I':
        switch (b) {
          case 'N': set_defaults(true); return;
          case 'P': input_p1_p2(false); return;
          case 'R': input_p1_p2(true); return;
          case 'M':
          case 'V':
          case 'W': return;
          default: hpgl2_only(a, b); return;
        }
      case 'L':
        if (b == 'B') print_label(read_label_text());
        else if (b == 'O') {
          const int o = to_int(optional_number(1));
          label_origin_ = o >= 1 && o <= 19 ? o : 1;
        } else if (b == 'A') {
          hpgl2_only(a, b);
        }
        return;
      case 'N':
      case 'O': return;
      case 'P':
        switch (b) {
          case 'A':
          case 'R':
            // The mode stays in force for the coordinates of later PD and PU commands.
            relative_ = b == 'R';
            coordinate_pairs(relative_);
            return;
          case 'D':
          case 'U':
            pen_down_ = b == 'D';
            coordinate_pairs(relative_);
            return;
          case 'B': print_label(label_buffer_); return;
          case 'G':
            // When the output answers true, the main loop ends after this command and the rest of
            // the text is not read.
            if (out_.page_advance()) stopped_ = true;
            return;
          case 'M': polygon_mode(); return;
          case 'T': set_width(pen_ >= 1 ? pen_ : 1, optional_number(DEFAULT_PEN_WIDTH_MM)); return;
          case 'W': pen_width(); return;
          default: hpgl2_only(a, b); return;
        }
      case 'R':
        if (b == 'A' || b == 'R') {
          const double x = require_number(), y = require_number();
          fill_outlines({rectangle(user_point(x, y, b == 'R'))});
        } else if (b == 'O') {
          rotation();
        } else {
          hpgl2_only(a, b);
        }
        return;
      case 'S':
        switch (b) {
          case 'C': user_scaling(); return;
          case 'I': character_size(false); return;
          case 'R': character_size(true); return;
          case 'M': symbol_mode(); return;
          case 'P': select_pen(); return;
          case 'A':
          case 'G':
          case 'L':
          case 'S': return;
          default: hpgl2_only(a, b); return;
        }
      case 'T':
      case 'U':
      case 'W':
        if (a == 'W' && b == 'G') fill_outlines({wedge()});
        else hpgl2_only(a, b);
        return;
      case 'V':
        if (b != 'S') hpgl2_only(a, b);
        return;
      default: hpgl2_only(a, b); return;
    }
  }

  std::string_view text_;
  const PLOT_OPTIONS& options_;
  PLOT_OUTPUT& out_;
  size_t pos_ = 0;
  size_t line_start_ = 0;
  uint32_t line_ = 1;
  bool stopped_ = false;

  // In millimetres, with pen n at index n - 1. It has no values until set_defaults fills it.
  double pen_width_[PEN_COUNT];
  int pen_ = 1;
  bool pen_down_ = false;
  bool relative_ = false;
  bool last_command_was_pd_ = false;
  bool width_relative_ = false;
  // In plotter units and unrotated, like p1_ and p2_.
  PLOT_POINT current_;
  PLOT_POINT page_ = DEFAULT_P2;  // the plot limits' far corner, unrotated
  PLOT_POINT p1_ = DEFAULT_P1, p2_ = DEFAULT_P2;
  bool scaling_ = false;
  // The SC parameters as given, kept so that the factors can be worked out again when P1 or P2
  // moves.
  double sc_[4] = {0, 1, 0, 1};
  int sc_type_ = 0;
  double sc_left_ = 50, sc_bottom_ = 50;
  double tick_plus_ = DEFAULT_TICK_PERCENT, tick_minus_ = DEFAULT_TICK_PERCENT;
  // Plotter units per user unit, and the user point that lands on P1; derived by update_scaling
  // and used only while scaling_ is set.
  double sx_ = 1, sy_ = 1, ux_ = 0, uy_ = 0;
  PLOT_POINT offset_;
  int rotation_ = 0;
  bool chord_deviation_ = false;
  double chord_angle_ = DEFAULT_CHORD_ANGLE;
  FILL_PATTERN fill_;
  char terminator_ = ETX;
  int label_origin_ = 1;
  double label_direction_ = 0;
  double char_width_ = 0, char_height_ = 0;
  double extra_space_ = DEFAULT_EXTRA_SPACE, extra_line_ = DEFAULT_EXTRA_LINE;
  std::string symbol_;
  std::string label_buffer_;
  bool polygon_mode_ = false;
  // Set once a sub-polygon is finished; the next vertex then starts a new one.
  bool next_starts_ = false;
  std::vector<VERTEX> polygon_;
};

// ---- Encoded polylines ---------------------------------------------------------------------------------

// PE: flags and base-64 (8-bit) or base-32 (7-bit) numbers, least significant digit first, the
// lowest bit of the value its sign. Coordinates are relative unless '=' precedes the pair.
void INTERPRETER::encoded_polyline() {
  // The pen and absolute flags hold for the next pair only, while the scale and the 7-bit mode
  // last to the end of the command.
  bool seven_bit = false, pen_up_next = false, absolute_next = false;
  double scale = 1;
  // One number; false at the end of the command.
  auto number = [&](double& value) {
    double magnitude = 0, weight = 1;
    while (pos_ < text_.size()) {
      const int c = take();
      if (c == ';') return false;
      // The range a byte falls in gives both its digit and whether it is the number's last. In
      // 7-bit form "Ge" is 8 and then a final 6: 8 + 6 * 32 = 200, whose low bit is 0, so the
      // value is +100. "He" makes 201 and stands for -100.
      int digit = -1;
      bool last = false;
      if (seven_bit) {
        if (c >= 63 && c <= 94) digit = c - 63;
        else if (c >= 95 && c <= 126) digit = c - 95, last = true;
      } else {
        if (c >= 63 && c <= 126) digit = c - 63;
        else if (c >= 191 && c <= 254) digit = c - 191, last = true;
      }
      // Bytes outside both ranges, such as line breaks, are skipped even inside a number.
      if (digit < 0) continue;
      magnitude += digit * weight;
      weight *= seven_bit ? 32 : 64;
      if (last) {
        // The sign bit is split off with floor and fmod because the sum is held in a double, where
        // a long run of digits cannot overflow as an integer would.
        const double half = std::floor(magnitude / 2);
        value = std::fmod(magnitude, 2) != 0 ? -half : half;
        return true;
      }
    }
    return false;
  };
  for (;;) {
    if (pos_ >= text_.size()) return;
    // Looked at without being consumed, since a byte that is no flag belongs to the next number.
    // The flags all lie below 63, where the digits begin, so the two cannot be confused.
    const int c = static_cast<unsigned char>(text_[pos_]);
    double v = 0;
    switch (c) {
      case ';': take(); return;
      case ':':
        take();
        if (!number(v)) return;
        // Numbers that are too large are held at the last pen here, not wrapped round as SP does.
        pen_ = std::clamp(to_int(v), 0, PEN_COUNT);
        out_.pen_changed(pen_, current_width());
        continue;
      case '<':
        take();
        pen_up_next = true;
        continue;
      case '>':
        take();
        if (!number(v)) return;
        // The number counts the binary places of the coordinates that follow: 2 gives a scale of
        // 0.25, so an encoded 10 means 2.5.
        scale = std::ldexp(1.0, -std::clamp(to_int(v), 0, 26));
        continue;
      case '=':
        take();
        absolute_next = true;
        continue;
      case '7':
        take();
        seven_bit = true;
        continue;
      default: break;
    }
    double x = 0, y = 0;
    if (!number(x) || !number(y)) return;
    const PLOT_POINT p = user_point(x * scale, y * scale, !absolute_next);
    // Each pair draws unless '<' came before it, whatever the pen state was. The state left by the
    // last pair stays in force after the command.
    pen_down_ = !pen_up_next;
    move_to(p);
    pen_up_next = absolute_next = false;
  }
}

}  // namespace

// Appends the start and the points between to out, but not the end, so that a full circle does not
// repeat its first point and arcs can add an exact end themselves.
void arc_chords(const PLOT_POINT& centre, const PLOT_POINT& start, double sweep_degrees, double chord_angle,
                std::vector<PLOT_POINT>& out) {
  const double sweep = std::clamp(sweep_degrees, -360.0, 360.0);
  // Tiny, zero or negative chord angles fall back to 5 degrees, which also limits the number of
  // chords.
  const double step = chord_angle > 1e-3 ? chord_angle : DEFAULT_CHORD_ANGLE;
  // The chords are equal and no wider than the step: a sweep of 12 degrees at 5 degrees gives 3
  // chords of 4. The small subtraction keeps rounding from adding a chord when the step divides
  // the sweep evenly, as with 72 chords in a circle.
  const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(radians(sweep)) / step - 1e-9)));
  const double dx = start.x - centre.x, dy = start.y - centre.y;
  for (int i = 0; i < n; ++i) {
    // Each point is turned from the start by its full angle, so rounding errors do not build up
    // along the arc.
    const double a = radians(sweep) * i / n;
    out.push_back({centre.x + dx * std::cos(a) - dy * std::sin(a), centre.y + dx * std::sin(a) + dy * std::cos(a)});
  }
}

// Each call starts with a fresh interpreter, so no pen, scaling or polygon state carries over from
// one plot to the next.
void interpret_plot(std::string_view text, const PLOT_OPTIONS& options, PLOT_OUTPUT& output) {
  INTERPRETER(text, options, output).run();
}

}  // namespace hpgl
