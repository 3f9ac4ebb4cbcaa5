/*
 * Turns parsed ODB++ features into Gerber text that grows in memory until finish() joins header,
 * aperture definitions and body. Each coordinate is scaled to millimetres and passed through an
 * ODB_PLACE, which mirrors, turns and shifts it; a pad, line or arc also gets a D code from caches
 * shared by the whole layer. The writer remembers the polarity, the aperture and the last point
 * that the text has reached so far, and leaves out polarity and aperture records that would change
 * nothing. Code that appends to the body directly must therefore keep those fields in step.
 * Transforms are pushed and popped in pairs around the features they cover, because the current
 * frame decides where an aperture is defined and who may reuse it.
 */
#include "platform/converter/odb_gerber.h"

#include <cmath>
#include <numbers>

#include "platform/converter/odb_symbols.h"
#include "utility/base64.h"
#include "utility/str_printf.h"

namespace {

constexpr double PI = std::numbers::pi;
constexpr double OUTLINE_PEN_MM = 0.0254;

// A decimal number without trailing zeros, in the "C" locale.
std::string decimal(double v) {
  // A tiny negative value would print as "-0.000000", so values that round to zero become 0.0
  // first. The format always writes a point, which stops the loop below before it can eat zeros of
  // the whole part: 1.5 gives "1.5", and 20 gives "20." and then "20".
  std::string s = str_printf("%.6f", std::fabs(v) < 5e-7 ? 0.0 : v);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

// Brings an angle into 0 up to but not including 360. fmod keeps the sign, so -90 stays -90 and
// the next step makes it 270. A result within 1e-9 of 360 becomes 0, so that rounding noise does
// not make a second cache key for the same orientation.
double normal_angle(double a) {
  a = std::fmod(a, 360.0);
  if (a < 0) a += 360;
  if (a >= 360 - 1e-9) a = 0;
  return a;
}

// Compares the angle with the nearest multiple of 90, so the noise left by adding angles still
// counts as a quarter turn.
bool quarter_turn(double a) { return std::fabs(a - 90 * std::round(a / 90)) < 1e-9; }

// A pad's or text's orientation (clockwise, mirrored first) as our counter-clockwise placement.
ODB_PLACE orientation_place(const ODB_ORIENT& o) {
  // The shift stays zero here; a caller that needs a position sets it afterwards. A clockwise 90
  // becomes 270.
  ODB_PLACE p;
  p.angle = normal_angle(-o.angle);
  p.mirror = o.mirror;
  return p;
}

}  // namespace

// Mirror, turn and shift are applied in this order, and within() relies on it. With a mirror and
// 90 degrees, the point (1, 2) becomes (-1, 2) and then (-2, -1).
void ODB_PLACE::apply(double x, double y, double& ox, double& oy) const {
  if (mirror) x = -x;
  const double r = angle * PI / 180;
  double c = std::cos(r), s = std::sin(r);
  // std::cos of a quarter turn is not exactly 0 in floating point, so exact values are taken from
  // a table. The mask also wraps negative turns: -1 & 3 is 3, which is 270 degrees.
  if (quarter_turn(angle)) {
    const int q = static_cast<int>(std::lround(angle / 90)) & 3;
    static const int cs[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    c = cs[q][0];
    s = cs[q][1];
  }
  ox = c * x - s * y + tx;
  oy = s * x + c * y + ty;
}

// Gives the one placement that equals applying this one and then outer. A mirror outside a turn
// reverses its sense, hence the negated angle: 90 inside a plain mirror becomes mirrored at 270.
// Two mirrors cancel, and this shift is a point that outer moves.
ODB_PLACE ODB_PLACE::within(const ODB_PLACE& outer) const {
  ODB_PLACE out;
  out.mirror = mirror != outer.mirror;
  out.angle = normal_angle(outer.angle + (outer.mirror ? -angle : angle));
  outer.apply(tx, ty, out.tx, out.ty);
  return out;
}

ODB_GERBER_WRITER::ODB_GERBER_WRITER(std::string layer_name, USER_SYMBOLS user_symbols)
    : layer_name_(std::move(layer_name)), user_symbols_(std::move(user_symbols)) {}

// Whole nanometres, which are the six decimals that finish() declares in the header: 25.4 mm gives
// 25400000. The two must change together.
std::string ODB_GERBER_WRITER::coordinate(double mm) const { return str_printf("%lld", std::llround(mm * 1e6)); }

// The point is remembered unrounded, since the arcs in surfaces and outlines measure their centre
// from it.
void ODB_GERBER_WRITER::move(const char* code, double x, double y) {
  body_ += "X" + coordinate(x) + "Y" + coordinate(y) + code + "*\n";
  last_x_ = x;
  last_y_ = y;
}

// Polarity stays in force until it is changed, so a record is written just on a change. dark_
// starts true to match the %LPD*% in the header.
void ODB_GERBER_WRITER::set_polarity(bool dark) {
  if (dark == dark_) return;
  dark_ = dark;
  body_ += dark ? "%LPD*%\n" : "%LPC*%\n";
}

// D codes are given out from 10 upwards, so a current code of 0 matches none of them and forces
// the next selection to be written.
void ODB_GERBER_WRITER::select(int dcode) {
  if (dcode == current_dcode_) return;
  current_dcode_ = dcode;
  body_ += str_printf("D%d*\n", dcode);
}

// Packs the current turn and mirror into 0..7: quarter turns, plus 4 when mirrored, so mirrored at
// 270 is 3 + 4 = 7. Child steps that are only shifted give 0 and share the apertures of the top
// level.
int ODB_GERBER_WRITER::frame_code() const {
  if (frames_.empty()) return 0;
  const ODB_PLACE& f = frames_.back();
  return (static_cast<int>(std::lround(f.angle / 90)) & 3) + (f.mirror ? 4 : 0);
}

// Returns the D code of a definition, making it on first use. The key holds the frame as well as
// the text, so the same rectangle in two frames gets two codes. With any_frame the key is always
// frame 0, which suits shapes that no turn changes.
int ODB_GERBER_WRITER::define_aperture(const std::string& definition, bool any_frame) {
  const int frame = any_frame ? 0 : frame_code();
  auto [it, added] = apertures_.try_emplace({frame, definition}, next_dcode_);
  if (!added) return it->second;
  const int dcode = next_dcode_++;
  std::string text;
  // "M:" is a mark of this class for a macro body and is cut off here. The D code goes into the
  // macro's name, which keeps names unique. A plain "C,0.5" as code 10 is written as
  // %ADD10C,0.5*%.
  if (definition.compare(0, 2, "M:") == 0)
    text = str_printf("%%AMSYM%d*%s%%\n%%ADD%dSYM%d*%%\n", dcode, definition.c_str() + 2, dcode, dcode);
  else text = str_printf("%%ADD%d%s*%%\n", dcode, definition.c_str());
  // Inside a child step the definition goes where it is first used, under the pushed transform; a
  // circle is the same in every frame and is defined where it is first needed.
  (frame_code() == 0 ? definitions_ : body_) += text;
  return dcode;
}

int ODB_GERBER_WRITER::round_aperture(double diameter) { return define_aperture("C," + decimal(diameter), true); }

int ODB_GERBER_WRITER::aperture_for_pad(const ODB_SYMBOL_REF& symbol, double resize, bool mirror, double angle,
                                        std::string& error) {
  // Most pads repeat a few symbols at a few orientations: the aperture is made once for each.
  const PAD_KEY key{symbol.name, symbol.metric, resize, mirror, angle, frame_code()};
  if (const auto it = pad_apertures_.find(key); it != pad_apertures_.end()) return it->second;
  const int dcode = make_pad_aperture(symbol, resize, mirror, angle, error);
  // The 0 of a null symbol is kept too. A failure is not, so asking again sets error again.
  if (dcode >= 0) pad_apertures_.emplace(key, dcode);
  return dcode;
}

// Returns a D code, 0 when the symbol draws nothing, or -1 with error set. Circles, and rectangles
// and ovals at quarter turns, become standard apertures; the rest becomes a macro.
int ODB_GERBER_WRITER::make_pad_aperture(const ODB_SYMBOL_REF& symbol, double resize, bool mirror, double angle,
                                         std::string& error) {
  ODB_SYMBOL_SHAPE shape;
  if (!odb_standard_symbol(symbol.name, symbol.metric, shape)) {
    error = "unknown symbol " + symbol.name;
    return -1;
  }
  if (shape.kind == ODB_SYMBOL_KIND::NONE) return 0;
  const bool odd = quarter_turn(angle) && static_cast<int>(std::lround(angle / 90)) % 2 == 1;
  std::string definition;
  if (shape.kind == ODB_SYMBOL_KIND::ROUND) {
    definition = "C," + decimal(shape.width * resize);
  } else if ((shape.kind == ODB_SYMBOL_KIND::RECT || shape.kind == ODB_SYMBOL_KIND::OVAL) && quarter_turn(angle)) {
    // At 90 and 270 degrees the sides swap, so a 2 x 1 rectangle turned by 90 is "R,1X2". The
    // mirror can be ignored because both shapes are symmetric.
    const double w = (odd ? shape.height : shape.width) * resize, h = (odd ? shape.width : shape.height) * resize;
    definition = (shape.kind == ODB_SYMBOL_KIND::RECT ? "R," : "O,") + decimal(w) + "X" + decimal(h);
  } else {
    // A macro of the symbol's primitives, turned and mirrored here: the same symbol at another
    // orientation is another macro.
    const ODB_PLACE turn{angle, mirror, 0, 0};
    std::string macro;
    for (const ODB_PRIMITIVE& p : shape.primitives) {
      double x = 0, y = 0;
      if (p.circle) {
        turn.apply(p.cx * resize, p.cy * resize, x, y);
        macro += str_printf("1,%d,%s,%s,%s*", p.dark ? 1 : 0, decimal(p.diameter * resize).c_str(), decimal(x).c_str(),
                            decimal(y).c_str());
        continue;
      }
      // The points are a flat list of x, y pairs. The outline primitive states its number of
      // corners but needs the first one repeated at the end, so the loop runs to n inclusive and
      // wraps: four corners give five pairs.
      const size_t n = p.points.size() / 2;
      macro += str_printf("4,%d,%zu", p.dark ? 1 : 0, n);
      for (size_t i = 0; i <= n; ++i) {
        turn.apply(p.points[2 * (i % n)] * resize, p.points[2 * (i % n) + 1] * resize, x, y);
        macro += "," + decimal(x) + "," + decimal(y);
      }
      macro += ",0*";
    }
    definition = "M:" + macro;
  }
  return define_aperture(definition, shape.kind == ODB_SYMBOL_KIND::ROUND);
}

// Pens share the pads' cache. Mirror and angle are constant in the key because a pen is not turned
// with the feature it draws.
int ODB_GERBER_WRITER::aperture_for_pen(const ODB_SYMBOL_REF& symbol, std::string& error) {
  const PAD_KEY key{symbol.name, symbol.metric, 0, false, 0, frame_code()};  // resize 0: a pen, never a pad
  if (const auto it = pad_apertures_.find(key); it != pad_apertures_.end()) return it->second;
  const int dcode = make_pen_aperture(symbol, error);
  if (dcode >= 0) pad_apertures_.emplace(key, dcode);
  return dcode;
}

int ODB_GERBER_WRITER::make_pen_aperture(const ODB_SYMBOL_REF& symbol, std::string& error) {
  ODB_SYMBOL_SHAPE shape;
  if (!odb_standard_symbol(symbol.name, symbol.metric, shape)) {
    error = "unknown symbol " + symbol.name + " for a line";
    return -1;
  }
  // A square pen is the same aperture as an unturned pad of that symbol at resize 1, so both share
  // one D code. A 0.2 x 0.5 oval falls through to a round pen of 0.5.
  if (shape.kind == ODB_SYMBOL_KIND::RECT && shape.width == shape.height)
    return aperture_for_pad(symbol, 1, false, 0, error);
  // Lines are drawn with round and square symbols; any other draws with a round pen of its width.
  return round_aperture(std::max(shape.width, shape.height) * (shape.kind == ODB_SYMBOL_KIND::NONE ? 0 : 1));
}

bool ODB_GERBER_WRITER::write_features(const ODB_FEATURES& features, const ODB_PLACE& place, bool invert,
                                       std::string& error) {
  return write_features_at_depth(features, place, invert, 0, error);
}

// unit belongs to the file that holds the pad and scales the pad's position alone; the symbol's
// own coordinates are scaled by its own units one level down.
bool ODB_GERBER_WRITER::write_user_symbol(const ODB_FEATURES& symbol, const ODB_FEATURE& pad, const ODB_PLACE& place,
                                          double unit, bool invert, int depth, std::string& error) {
  if (depth >= ODB_USER_SYMBOL_DEPTH) {
    error = "user symbols nested too deeply";
    return false;
  }
  // The symbol's own features, placed by the pad's orientation at the pad's position.
  ODB_PLACE local = orientation_place(pad.orient);
  local.tx = pad.x1 * unit;
  local.ty = pad.y1 * unit;
  // A negative pad flips the polarity of everything inside the symbol, and a negative pad within a
  // negative one flips it back.
  return write_features_at_depth(symbol, local.within(place), invert != !pad.positive, depth + 1, error);
}

// Features are written in file order, which matters because a clear feature erases what was drawn
// before it. On failure the body keeps what was already written, so the caller must drop the whole
// layer.
bool ODB_GERBER_WRITER::write_features_at_depth(const ODB_FEATURES& features, const ODB_PLACE& place, bool invert,
                                                int depth, std::string& error) {
  const double unit = features.metric ? 1.0 : 25.4;
  auto at = [&](double x, double y, double& ox, double& oy) { place.apply(x * unit, y * unit, ox, oy); };
  double x = 0, y = 0, x2 = 0, y2 = 0, cx = 0, cy = 0;
  for (const ODB_FEATURE& f : features.features) {
    switch (f.kind) {
      case ODB_KIND::PAD: {
        const ODB_SYMBOL_REF& symbol = features.symbols[f.symbol];
        // A user symbol takes precedence over a standard symbol of the same name. A writer made
        // without a lookup, as for the profile, has standard symbols only.
        if (const ODB_FEATURES* user = user_symbols_ ? user_symbols_(symbol.name) : nullptr) {
          if (!write_user_symbol(*user, f, place, unit, invert, depth, error)) return false;
          break;
        }
        // Just the turn and mirror of the placement shape the aperture; its shift reaches the pad
        // through at().
        const ODB_PLACE turn = orientation_place(f.orient).within(ODB_PLACE{place.angle, place.mirror, 0, 0});
        const int dcode = aperture_for_pad(symbol, f.resize, turn.mirror, turn.angle, error);
        if (dcode < 0) return false;
        if (dcode == 0) break;  // the null symbol
        set_polarity(f.positive != invert);
        select(dcode);
        at(f.x1, f.y1, x, y);
        move("D03", x, y);
        break;
      }
      case ODB_KIND::LINE:
      case ODB_KIND::ARC: {
        // Unlike a pad, a pen has no 0 case: the null symbol gives a round pen of zero diameter
        // with a real D code.
        const int dcode = aperture_for_pen(features.symbols[f.symbol], error);
        if (dcode < 0) return false;
        set_polarity(f.positive != invert);
        select(dcode);
        at(f.x1, f.y1, x, y);
        at(f.x2, f.y2, x2, y2);
        move("D02", x, y);
        if (f.kind == ODB_KIND::LINE) {
          body_ += "G01";
          move("D01", x2, y2);
          break;
        }
        at(f.cx, f.cy, cx, cy);
        // A mirror turns the sense of an arc.
        body_ += (f.cw != place.mirror) ? "G02" : "G03";
        body_ += "X" + coordinate(x2) + "Y" + coordinate(y2) + "I" + coordinate(cx - x) + "J" + coordinate(cy - y) +
                 "D01*\n";
        last_x_ = x2;
        last_y_ = y2;
        break;
      }
      case ODB_KIND::SURFACE: {
        // Outlines and holes are written alike, each contour as its own region; the record after
        // the last one closes the surface.
        set_polarity(f.positive != invert);
        for (const ODB_CONTOUR& c : features.surfaces[f.extra].contours) {
          body_ += "G36*\n";
          at(c.x, c.y, x, y);
          move("D02", x, y);
          for (const ODB_CONTOUR_STEP& s : c.steps) {
            at(s.x, s.y, x2, y2);
            if (!s.arc) {
              // The interpolation mode stays in force, so a straight step after an arc must name
              // G01 again.
              body_ += "G01";
              move("D01", x2, y2);
              continue;
            }
            at(s.cx, s.cy, cx, cy);
            body_ += (s.cw != place.mirror) ? "G02" : "G03";
            body_ += "X" + coordinate(x2) + "Y" + coordinate(y2) + "I" + coordinate(cx - last_x_) + "J" +
                     coordinate(cy - last_y_) + "D01*\n";
            last_x_ = x2;
            last_y_ = y2;
          }
          body_ += "G37*\n";
        }
        body_ += "G04:---QTR:S*\n";
        break;
      }
      case ODB_KIND::TEXT: {
        set_polarity(f.positive != invert);
        const ODB_PLACE turn = orientation_place(f.orient).within(ODB_PLACE{place.angle, place.mirror, 0, 0});
        const ODB_TEXT& text = features.texts[f.extra];
        // Base64 has no '*' or '%', so the text cannot end its record early. Line breaks from the
        // encoder are removed to keep the record on one line.
        std::string encoded = text.text;
        base64_encode_in_place(encoded);
        std::erase_if(encoded, [](char ch) { return ch == '\r' || ch == '\n'; });
        at(f.x1, f.y1, x, y);
        body_ += "G04:---QTR:TEXT:" + coordinate(x) + "," + coordinate(y) + "," + coordinate(text.width * unit) + "," +
                 coordinate(text.height * unit) + "," + decimal(text.stroke_factor) + "," + decimal(turn.angle) + "," +
                 (turn.mirror ? "Y" : "N") + "," + encoded + "*\n";
        // The reader strokes the text with a round aperture of its own, which stays current: the
        // next pad or line selects its aperture again.
        current_dcode_ = 0;
        break;
      }
    }
  }
  return true;
}

// Draws the contours of surfaces with a thin dark pen, whatever their polarity, and skips all
// other features.
void ODB_GERBER_WRITER::write_outline(const ODB_FEATURES& profile, const ODB_PLACE& place) {
  const double unit = profile.metric ? 1.0 : 25.4;
  set_polarity(true);
  select(round_aperture(OUTLINE_PEN_MM));
  double x = 0, y = 0, cx = 0, cy = 0;
  for (const ODB_FEATURE& f : profile.features) {
    if (f.kind != ODB_KIND::SURFACE) continue;
    for (const ODB_CONTOUR& c : profile.surfaces[f.extra].contours) {
      place.apply(c.x * unit, c.y * unit, x, y);
      move("D02", x, y);
      for (const ODB_CONTOUR_STEP& s : c.steps) {
        const double from_x = last_x_, from_y = last_y_;
        place.apply(s.x * unit, s.y * unit, x, y);
        if (!s.arc) {
          body_ += "G01";
          move("D01", x, y);
          continue;
        }
        place.apply(s.cx * unit, s.cy * unit, cx, cy);
        body_ += (s.cw != place.mirror) ? "G02" : "G03";
        body_ += "X" + coordinate(x) + "Y" + coordinate(y) + "I" + coordinate(cx - from_x) + "J" +
                 coordinate(cy - from_y) + "D01*\n";
        last_x_ = x;
        last_y_ = y;
      }
    }
  }
}

// The turn is rounded to a quarter, so callers must check for a quarter turn first. Until the pop,
// coordinates are written in the child's own frame.
void ODB_GERBER_WRITER::push_transform(const ODB_PLACE& local) {
  const int turn = static_cast<int>(std::lround(local.angle / 90)) & 3;
  body_ += str_printf("G04:---QTR:XFM_PUSH:%d,0,%d,%s,%s*\n", local.mirror ? 1 : 0, turn * 90,
                      coordinate(local.tx).c_str(), coordinate(local.ty).c_str());
  // The frame is the total turn and mirror of all open transforms: 90 inside 90 is stored as 180.
  // The shift is dropped because it does not change an aperture.
  const ODB_PLACE linear{turn * 90.0, local.mirror, 0, 0};
  frames_.push_back(frames_.empty() ? linear : linear.within(frames_.back()));
}

void ODB_GERBER_WRITER::pop_transform() {
  body_ += "G04:---QTR:XFM_POP*\n";
  if (!frames_.empty()) frames_.pop_back();
}

std::string ODB_GERBER_WRITER::finish() const {
  // The name comes from the job: nothing in it may end the comment block.
  std::string name = layer_name_;
  for (char& c : name)
    if (c == '*' || c == '%' || static_cast<unsigned char>(c) < ' ') c = '_';
  std::string out = "G04 ODB++ layer " + name + "*\n%FSLAX46Y46*%\n%MOMM*%\n";
  // Before the first polarity: the reader takes the first one as the layer's dark.
  if (negative_image_) out += "%IPNEG*%\n";
  out += "%LPD*%\nG75*\n";
  out += definitions_;
  out += body_;
  out += "M02*\n";
  return out;
}
