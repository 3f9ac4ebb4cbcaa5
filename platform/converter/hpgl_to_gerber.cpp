#include "platform/converter/hpgl_to_gerber.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>
#include <utility>

#include "platform/converter/hpgl_fill.h"
#include "platform/converter/hpgl_plot.h"
#include "utility/str_printf.h"
#include "utility/temp_files.h"

namespace {

using hpgl::FILL_PATTERN;
using hpgl::LABEL;
using hpgl::OUTLINE;
using hpgl::PLOT_ARC;
using hpgl::PLOT_POINT;

// Coordinates are written in millionths of a millimetre with four integer digits.
constexpr double UNITS_PER_PLOTTER_UNIT = 1e6 / hpgl::PLOTTER_UNITS_PER_MM;
constexpr double LARGEST_COORDINATE = 9999999999.0;
constexpr int FIRST_DCODE = 10;

PLOT_POINT turned(const PLOT_POINT& p, double c, double s) { return {p.x * c - p.y * s, p.x * s + p.y * c}; }

// The hatch strokes of a plot are counted before they are made: past this many the plot is refused
// (a few bytes with a tiny spacing would otherwise ask for billions of strokes).
constexpr double MAX_HATCH_STROKES = 5000000;

struct TOO_MANY_STROKES {};

// The strokes hatch_lines makes at most: each stroke runs between two crossings of a hatch line with
// an edge, and an edge is crossed by the lines its height spans.
double hatch_stroke_count(const std::vector<OUTLINE>& outlines, double spacing, double angle_degrees) {
  const double a = angle_degrees * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
  double crossings = 0;
  for (const OUTLINE& o : outlines)
    for (size_t i = 0; i < o.size(); ++i) {
      const PLOT_POINT p = turned(o[i], c, -s), q = turned(o[(i + 1) % o.size()], c, -s);
      crossings += std::fabs(q.y - p.y) / spacing + 1;
    }
  return crossings / 2;
}

// The hatch lines of the outlines (even-odd) at the spacing and angle, on lines through multiples of
// the spacing.
std::vector<std::pair<PLOT_POINT, PLOT_POINT>> hatch_lines(const std::vector<OUTLINE>& outlines, double spacing,
                                                           double angle_degrees) {
  std::vector<std::pair<PLOT_POINT, PLOT_POINT>> lines;
  if (!(spacing > 0)) return lines;
  const double a = angle_degrees * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
  std::vector<OUTLINE> flat;
  double ymin = INFINITY, ymax = -INFINITY;
  for (const OUTLINE& o : outlines) {
    OUTLINE t;
    for (const PLOT_POINT& p : o) {
      t.push_back(turned(p, c, -s));
      ymin = std::min(ymin, t.back().y);
      ymax = std::max(ymax, t.back().y);
    }
    flat.push_back(std::move(t));
  }
  std::vector<double> xs;
  for (double k = std::ceil(ymin / spacing); k * spacing <= ymax; ++k) {
    const double y = k * spacing;
    xs.clear();
    for (const OUTLINE& o : flat) {
      for (size_t i = 0, j = o.size() - 1; i < o.size(); j = i++) {
        const PLOT_POINT& p = o[i];
        const PLOT_POINT& q = o[j];
        if ((p.y > y) != (q.y > y)) xs.push_back(p.x + (q.x - p.x) * (y - p.y) / (q.y - p.y));
      }
    }
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i + 1 < xs.size(); i += 2)
      lines.emplace_back(turned({xs[i], y}, c, s), turned({xs[i + 1], y}, c, s));
  }
  return lines;
}

// The plot as Gerber: the body is written as the plot runs, the aperture list in front at the end.
class GERBER_PLOT : public hpgl::PLOT_OUTPUT {
 public:
  GERBER_PLOT(hpgl::LABEL_STROKER stroke_label, bool make_pads) : stroke_label_(stroke_label), make_pads_(make_pads) {}

  void pen_changed(int pen, double width_mm) override {
    pen_ = pen;
    width_ = width_mm;
  }

  void stroke(const PLOT_POINT& from, const PLOT_POINT& to) override { draw(from, to, make_pads_); }

  // A line, or with equal ends a flash when dots are pads (else nothing).
  void draw(const PLOT_POINT& from, const PLOT_POINT& to, bool dot_is_pad) {
    if (from == to && !dot_is_pad) return;
    select_aperture();
    if (from == to) {
      point(to, 3);
      return;
    }
    if (!(last_ == from) || !drawing_) point(from, 2);
    point(to, 1);
  }

  void arc(const PLOT_ARC& a) override {
    select_aperture();
    point(a.start, 2);
    body_ << (a.sweep_degrees > 0 ? "G03" : "G02");
    coordinates(a.end);
    body_ << 'I' << units(a.centre.x - a.start.x) << 'J' << units(a.centre.y - a.start.y) << "D01*\nG01*\n";
    last_ = a.end;
  }

  void fill(const std::vector<OUTLINE>& outlines, const FILL_PATTERN& pattern) override {
    if (pattern.hatched()) {
      const int passes = pattern.type == 4 ? 2 : 1;
      if (pattern.spacing > 0) {
        for (int k = 0; k < passes; ++k)
          hatch_strokes_ += hatch_stroke_count(outlines, pattern.spacing, pattern.angle + 90.0 * k);
        if (!(hatch_strokes_ <= MAX_HATCH_STROKES)) throw TOO_MANY_STROKES();
      }
      for (int k = 0; k < passes; ++k)
        for (const auto& [p, q] : hatch_lines(outlines, pattern.spacing, pattern.angle + 90.0 * k)) stroke(p, q);
      return;
    }
    // A shape with holes goes in strips that hold none: a cleared hole would also clear what the
    // plot drew under it before.
    if (outlines.size() == 1) region(outlines[0]);
    else
      for (const OUTLINE& strip : hpgl::fill_rule_strips(outlines, false)) region(strip);
    // The pen draws along the edges as it fills up to them.
    for (const OUTLINE& o : outlines)
      for (size_t i = 0; i < o.size(); ++i) stroke(o[i], o[(i + 1) % o.size()]);
  }

  // The label's text as a comment, then its strokes drawn with the pen (its dots flashed).
  bool label(const LABEL& l, PLOT_POINT& end) override {
    std::string text;
    for (char c : l.text) text.push_back(c >= 32 && c <= 126 && c != '*' && c != '%' ? c : '?');
    body_ << "G04 Label " << text << "*\n";
    labelled_ = true;
    std::vector<hpgl::LABEL_STROKE> strokes;
    if (!stroke_label_ || !stroke_label_(l, strokes, end)) return false;
    for (const hpgl::LABEL_STROKE& s : strokes) draw(s.from, s.to, true);
    return true;
  }

  bool page_advance() override { return false; }

  bool drew_anything() const { return !apertures_.empty() || labelled_; }

  std::string file(std::string_view application_name) const {
    std::ostringstream out;
    out << "G04 HPGL plot converted by " << (application_name.empty() ? "the converter" : application_name) << "*\n"
        << "%FSLAX46Y46*%\n%MOMM*%\n";
    for (const auto& [width, dcode] : apertures_) {
      char line[64];
      std::snprintf(line, sizeof line, "%%ADD%dC,%.4f*%%\n", dcode, width / 10000.0);
      out << line;
    }
    out << "G75*\nG01*\n" << body_.str() << "M02*\n";
    return out.str();
  }

 private:
  int64_t units(double plotter_units) {
    const double v = std::nearbyint(plotter_units * UNITS_PER_PLOTTER_UNIT);
    if (!(std::fabs(v) <= LARGEST_COORDINATE)) {
      char detail[64];
      std::snprintf(detail, sizeof detail, "Largest possible coordinate=%d",
                    static_cast<int>(LARGEST_COORDINATE / UNITS_PER_PLOTTER_UNIT));
      throw hpgl::HPGL_SYNTAX_ERROR{detail};
    }
    return static_cast<int64_t>(v);
  }

  void coordinates(const PLOT_POINT& p) { body_ << 'X' << units(p.x) << 'Y' << units(p.y); }

  void point(const PLOT_POINT& p, int d) {
    coordinates(p);
    body_ << 'D' << (d < 10 ? "0" : "") << d << "*\n";
    last_ = p;
    drawing_ = d != 3;
  }

  void region(const OUTLINE& o) {
    body_ << "G36*\n";
    point(o[0], 2);
    for (size_t i = 1; i < o.size(); ++i) point(o[i], 1);
    point(o[0], 1);
    body_ << "G37*\n";
    drawing_ = false;
  }

  void select_aperture() {
    const int key = static_cast<int>(std::lround(width_ * 10000));
    auto [it, added] = apertures_.emplace(key, FIRST_DCODE + static_cast<int>(apertures_.size()));
    (void)added;
    if (it->second != current_dcode_) {
      current_dcode_ = it->second;
      body_ << 'D' << current_dcode_ << "*\n";
      drawing_ = false;
    }
  }

  const hpgl::LABEL_STROKER stroke_label_;
  const bool make_pads_;
  int pen_ = 1;
  double width_ = hpgl::DEFAULT_PEN_WIDTH_MM;
  std::map<int, int> apertures_;  // width in 1/10000 mm -> D code
  int current_dcode_ = 0;
  PLOT_POINT last_;
  bool drawing_ = false;
  bool labelled_ = false;
  double hatch_strokes_ = 0;  // what the plot's hatching made so far
  std::ostringstream body_;
};

struct FILE_CLOSER {
  void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

bool hpgl2_to_gerber_text(std::string_view plot, std::string_view application_name, std::string& gerber,
                          std::string& error, hpgl::LABEL_STROKER stroke_label, bool make_pads, bool* too_large,
                          bool* work_limit, uint32_t* error_line) {
  if (too_large) *too_large = false;
  if (work_limit) *work_limit = false;
  if (error_line) *error_line = 0;
  GERBER_PLOT output(stroke_label, make_pads);
  hpgl::PLOT_OPTIONS options;
  options.hpgl2 = true;
  try {
    hpgl::interpret_plot(plot, options, output);
  } catch (const hpgl::HPGL_SYNTAX_ERROR& e) {
    error = e.message;
    if (error_line) *error_line = e.line;
    return false;
  } catch (const hpgl::HPGL_UNSUPPORTED_EXCEPTION&) {
    error = "Number too long";
    return false;
  } catch (const TOO_MANY_STROKES&) {
    error = str_printf("The fills of the plot make more than %.0f strokes.", MAX_HATCH_STROKES);
    if (too_large) *too_large = true;
    return false;
  } catch (const hpgl::FILL_TOO_COMPLEX& e) {
    error = e.text;
    if (work_limit) *work_limit = true;
    return false;
  }
  if (!output.drew_anything()) {
    // A file that only looks like a plot (random bytes skipped as unknown commands) is not one.
    error = "Nothing to draw in the plot";
    return false;
  }
  gerber = output.file(application_name);
  return true;
}

bool HPGL2ToGerber(HPGL2_CONVERSION& request) {
  request.output_path.clear();
  std::ifstream in(request.input_path, std::ios::binary);
  const std::string plot(in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string());
  if (!in || in.bad()) {
    request.error_text = "Can't read file '" + request.input_path + "'";
    return false;
  }
  std::string gerber;
  if (!hpgl2_to_gerber_text(plot, request.application_name, gerber, request.error_text, request.stroke_label,
                            request.make_pads, &request.too_large, &request.work_limit, &request.error_line))
    return false;
  std::string path;
  if (!temp_file_name(path)) {
    request.error_text = "No temporary file for the converted plot";
    return false;
  }
  std::unique_ptr<FILE, FILE_CLOSER> out(std::fopen(path.c_str(), "wb"));
  bool written =
      out && std::fwrite(gerber.data(), 1, gerber.size(), out.get()) == gerber.size() && std::fflush(out.get()) == 0;
  if (out) written = std::fclose(out.release()) == 0 && written;
  if (!written) {
    delete_temp_file(path.c_str());
    request.error_text = "Can't write file '" + path + "'";
    return false;
  }
  request.output_path = path;
  return true;
}
