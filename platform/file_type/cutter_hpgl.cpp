#include "platform/file_type/cutter_hpgl.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <vector>

#include "utility/replace_file.h"

namespace {

constexpr double PLOTTER_UNITS_PER_MM = 40.0;
constexpr double MM_PER_INCH = 25.4;
// More digits than a 64-bit count holds are not a coordinate.
constexpr size_t MAX_COORDINATE_DIGITS = 18;
// Copies of one step-and-repeat block beyond any panel.
constexpr int64_t MAX_REPEATS = 1000000;

struct FILE_POINT {
  double x = 0, y = 0;
};

struct PLOT_POINT {
  int64_t x = 0, y = 0;
  bool operator==(const PLOT_POINT&) const = default;
};

// The fields of one data block; a field that is absent keeps has_ false.
struct BLOCK_FIELDS {
  int g = -1, d = -1, m = -1;
  bool has_x = false, has_y = false, has_i = false, has_j = false;
  double x = 0, y = 0, i = 0, j = 0;
};

class CUTTER {
 public:
  explicit CUTTER(int pads) : pads_(pads) {
    command("IN");
    command("SP1");
  }

  // False when the text is not a Gerber file this conversion can follow.
  bool convert(const std::string& gerber) {
    size_t pos = 0;
    while (pos < gerber.size() && !ended_) {
      const char c = gerber[pos];
      if (c == '%') {
        const size_t end = gerber.find('%', pos + 1);
        if (end == std::string::npos) return false;
        if (!parameters(gerber.substr(pos + 1, end - pos - 1))) return false;
        pos = end + 1;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos;
      } else {
        const size_t end = gerber.find('*', pos);
        if (end == std::string::npos) return false;
        const std::string block = gerber.substr(pos, end - pos);
        if (repeat_) repeated_blocks_.push_back(block);
        else if (!data_block(block)) return false;
        pos = end + 1;
      }
    }
    if (repeat_ && !end_repeat()) return false;
    command("PU");
    command("SP0");
    return true;
  }

  const std::string& text() const { return out_; }

 private:
  void command(const std::string& text) { out_ += text + ";\r\n"; }

  // ---- Parameters ------------------------------------------------------------------------------

  bool parameters(const std::string& text) {
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('*', pos);
      if (end == std::string::npos) end = text.size();
      std::string p;
      for (size_t k = pos; k < end; ++k)
        if (!std::isspace(static_cast<unsigned char>(text[k]))) p += text[k];
      if (!parameter(p)) return false;
      pos = end + 1;
    }
    return true;
  }

  bool parameter(const std::string& p) {
    if (p.compare(0, 2, "FS") == 0) {
      if (p.size() < 4) return false;
      leading_omitted_ = p[2] != 'T';
      absolute_ = p[3] != 'I';
      const size_t x = p.find('X');
      if (x == std::string::npos || x + 2 >= p.size() || !std::isdigit(static_cast<unsigned char>(p[x + 1])) ||
          !std::isdigit(static_cast<unsigned char>(p[x + 2])))
        return false;
      int_digits_ = p[x + 1] - '0';
      dec_digits_ = p[x + 2] - '0';
    } else if (p.compare(0, 2, "MO") == 0) {
      metric_ = p.compare(2, 2, "MM") == 0;
    } else if (p.compare(0, 2, "SR") == 0) {
      // A step-and-repeat block ends at the next SR; one with counts and steps starts a new one.
      if (repeat_ && !end_repeat()) return false;
      const size_t x = p.find('X'), y = p.find('Y'), i = p.find('I'), j = p.find('J');
      if (x == std::string::npos) return true;
      repeat_count_x_ = std::atoi(p.c_str() + x + 1);
      repeat_count_y_ = y == std::string::npos ? 1 : std::atoi(p.c_str() + y + 1);
      const double unit = metric_ ? 1.0 : MM_PER_INCH;
      repeat_step_.x = i == std::string::npos ? 0.0 : std::strtod(p.c_str() + i + 1, nullptr) * unit;
      repeat_step_.y = j == std::string::npos ? 0.0 : std::strtod(p.c_str() + j + 1, nullptr) * unit;
      if (repeat_count_x_ < 1 || repeat_count_y_ < 1 ||
          static_cast<int64_t>(repeat_count_x_) * repeat_count_y_ > MAX_REPEATS)
        return false;
      repeat_ = true;
    } else if (p.compare(0, 3, "ADD") == 0) {
      size_t k = 3;
      int code = 0;
      while (k < p.size() && std::isdigit(static_cast<unsigned char>(p[k])) && code < 100000000)
        code = code * 10 + (p[k++] - '0');
      const size_t comma = p.find(',', k);
      // A macro aperture or one without modifiers has no size a cutter can use.
      aperture_size_[code] = comma == std::string::npos ? 0.0 : std::strtod(p.c_str() + comma + 1, nullptr);
    }
    return true;
  }

  // Every copy of the block, moved by its steps.
  bool end_repeat() {
    repeat_ = false;
    for (int ix = 0; ix < repeat_count_x_; ++ix) {
      for (int iy = 0; iy < repeat_count_y_; ++iy) {
        offset_ = {ix * repeat_step_.x, iy * repeat_step_.y};
        for (const std::string& block : repeated_blocks_)
          if (!data_block(block)) return false;
      }
    }
    offset_ = {};
    repeated_blocks_.clear();
    return true;
  }

  // ---- Data blocks -----------------------------------------------------------------------------

  bool read_number(const std::string& b, size_t& k, double& value, bool coordinate) {
    bool negative = false;
    if (k < b.size() && (b[k] == '+' || b[k] == '-')) negative = b[k++] == '-';
    std::string digits;
    while (k < b.size() && std::isdigit(static_cast<unsigned char>(b[k]))) digits += b[k++];
    if (digits.empty() || digits.size() > MAX_COORDINATE_DIGITS) return false;
    double v = static_cast<double>(std::strtoll(digits.c_str(), nullptr, 10));
    if (coordinate) {
      // Trailing zeros omitted: the digits stand left-aligned in the full width.
      const int total = int_digits_ + dec_digits_;
      if (!leading_omitted_ && static_cast<int>(digits.size()) < total)
        v *= std::pow(10.0, total - static_cast<int>(digits.size()));
      v /= std::pow(10.0, dec_digits_);
      v *= metric_ ? 1.0 : MM_PER_INCH;
    }
    value = negative ? -v : v;
    return true;
  }

  bool data_block(const std::string& raw) {
    std::string b;
    for (const char c : raw)
      if (!std::isspace(static_cast<unsigned char>(c))) b += c;
    BLOCK_FIELDS f;
    for (size_t k = 0; k < b.size();) {
      const char letter = b[k++];
      double v = 0;
      switch (letter) {
        case 'G':
        case 'D':
        case 'M': {
          if (!read_number(b, k, v, false)) return false;
          if (letter == 'G' && v == 4) return true;  // the rest of the block is a comment
          (letter == 'G' ? f.g : letter == 'D' ? f.d : f.m) = static_cast<int>(v);
          break;
        }
        case 'X':
          if (!read_number(b, k, f.x, true)) return false;
          f.has_x = true;
          break;
        case 'Y':
          if (!read_number(b, k, f.y, true)) return false;
          f.has_y = true;
          break;
        case 'I':
          if (!read_number(b, k, f.i, true)) return false;
          f.has_i = true;
          break;
        case 'J':
          if (!read_number(b, k, f.j, true)) return false;
          f.has_j = true;
          break;
        default: return false;
      }
    }
    apply(f);
    return true;
  }

  void apply(const BLOCK_FIELDS& f) {
    if (f.g >= 1 && f.g <= 3) interpolation_ = f.g;
    else if (f.g == 74) single_quadrant_ = true;
    else if (f.g == 75) single_quadrant_ = false;
    if (f.m == 2) ended_ = true;
    if (f.d >= 10) aperture_ = f.d;
    const bool has_xy = f.has_x || f.has_y;
    if (f.d >= 1 && f.d <= 3) operation_ = f.d;
    else if (!has_xy) return;
    const FILE_POINT from = position_;
    FILE_POINT to = from;
    if (f.has_x) to.x = absolute_ ? f.x + offset_.x : from.x + f.x;
    if (f.has_y) to.y = absolute_ ? f.y + offset_.y : from.y + f.y;
    position_ = to;
    switch (operation_) {
      case 1:
        if (interpolation_ == 1) line(from, to);
        else arc(from, to, f.i, f.j, interpolation_ == 2);
        break;
      case 3: flash(to); break;
      default: break;
    }
  }

  // ---- Pen output ------------------------------------------------------------------------------

  static PLOT_POINT plot(const FILE_POINT& p) {
    return {std::llround(p.x * PLOTTER_UNITS_PER_MM), std::llround(p.y * PLOTTER_UNITS_PER_MM)};
  }

  static std::string xy(const PLOT_POINT& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

  // The pen goes up to the start of a path unless it is down there already.
  void start_path(const PLOT_POINT& from) {
    if (pen_down_ && at_ == from) return;
    command("PU" + xy(from));
    pen_down_ = false;
    at_ = from;
  }

  void line(const FILE_POINT& a, const FILE_POINT& b) {
    const PLOT_POINT from = plot(a), to = plot(b);
    start_path(from);
    command("PD" + xy(to));
    pen_down_ = true;
    at_ = to;
  }

  void arc(const FILE_POINT& a, const FILE_POINT& b, double i, double j, bool clockwise) {
    FILE_POINT centre{a.x + i, a.y + j};
    if (single_quadrant_) centre = quadrant_centre(a, b, i, j);
    const double start = std::atan2(a.y - centre.y, a.x - centre.x);
    const double end = std::atan2(b.y - centre.y, b.x - centre.x);
    const double turn = 2 * std::numbers::pi;
    double ccw = std::fmod(end - start + 2 * turn, turn);
    if (plot(a) == plot(b)) ccw = turn;  // the same end points: a whole circle
    const double sweep = clockwise ? (ccw == turn ? -turn : ccw - turn) : ccw;
    const PLOT_POINT from = plot(a);
    start_path(from);
    // AA draws only with the pen down; after the move to its start the pen is up.
    if (!pen_down_) command("PD");
    char degrees[32];
    std::snprintf(degrees, sizeof degrees, "%.3f", sweep * 180.0 / std::numbers::pi);
    std::string angle = degrees;
    while (angle.back() == '0') angle.pop_back();
    if (angle.back() == '.') angle.pop_back();
    command("AA" + xy(plot(centre)) + "," + angle);
    pen_down_ = true;
    at_ = plot(b);
  }

  // Single-quadrant arcs give the centre offsets without signs: the signs are those that put the
  // centre at the same distance from both ends.
  static FILE_POINT quadrant_centre(const FILE_POINT& a, const FILE_POINT& b, double i, double j) {
    FILE_POINT best{a.x + i, a.y + j};
    double best_error = -1;
    for (const double si : {1.0, -1.0}) {
      for (const double sj : {1.0, -1.0}) {
        const FILE_POINT c{a.x + si * std::fabs(i), a.y + sj * std::fabs(j)};
        const double error = std::fabs(std::hypot(a.x - c.x, a.y - c.y) - std::hypot(b.x - c.x, b.y - c.y));
        if (best_error < 0 || error < best_error) best_error = error, best = c;
      }
    }
    return best;
  }

  void flash(const FILE_POINT& p) {
    if (pads_ == CUTTER_PADS_NONE) return;
    const PLOT_POINT at = plot(p);
    const auto size = aperture_size_.find(aperture_);
    const double diameter = size == aperture_size_.end() ? 0.0 : size->second * (metric_ ? 1.0 : MM_PER_INCH);
    const int64_t radius = std::llround(diameter / 2 * PLOTTER_UNITS_PER_MM);
    command("PU" + xy(at));
    at_ = at;
    if (pads_ == CUTTER_PADS_CIRCLES && radius > 0) {
      command("CI" + std::to_string(radius));
      pen_down_ = false;
    } else {
      // A plunge at the pad; also for an aperture without a size to cut around.
      command("PD");
      pen_down_ = true;
    }
  }

  int pads_;
  std::string out_;
  bool leading_omitted_ = true, absolute_ = true, metric_ = false, single_quadrant_ = false, ended_ = false;
  int int_digits_ = 2, dec_digits_ = 4;
  std::map<int, double> aperture_size_;
  int aperture_ = 0, interpolation_ = 1, operation_ = 2;
  FILE_POINT position_;
  // The step-and-repeat block being collected, and the displacement of the copy being cut.
  bool repeat_ = false;
  int repeat_count_x_ = 1, repeat_count_y_ = 1;
  FILE_POINT repeat_step_, offset_;
  std::vector<std::string> repeated_blocks_;
  bool pen_down_ = false;
  PLOT_POINT at_;
};

}  // namespace

bool OutputCutterHPGLFile(const std::string& gerber_path, const std::string& hpgl_path, int pads) {
  std::ifstream in(gerber_path, std::ios::binary);
  if (!in) return false;
  const std::string gerber((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  CUTTER cutter(pads);
  if (!cutter.convert(gerber)) return false;
  REPLACING_FILE out;
  return out.open(hpgl_path) && out.write(cutter.text().data(), cutter.text().size()) && out.commit();
}
