#include "platform/converter/dpf_to_gerber.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "utility/base64.h"
#include "utility/repeat_bounds.h"
#include "utility/str_printf.h"
#include "utility/temp_files.h"

namespace {

// Removes `suffix` from the end of `text`; true when it was there.
bool strip_suffix(std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size() || text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  text.resize(text.size() - suffix.size());
  return true;
}

// Coordinates are written with six decimals in inch (INCH and MIL files) or millimetre (MM files).
constexpr double FILE_UNITS_PER_UNIT = 1e6;
constexpr int64_t LARGEST_COORDINATE = 2147483647;
// The pseudo D codes of contours and of step-and-repeat blocks (plus the nesting depth).
constexpr int DPF_CONTOUR_CODE = 10000;
constexpr int DPF_BLOCK_CODE = 10001;
// Nested blocks deeper than this are refused: each level multiplies the output.
constexpr int MAX_BLOCK_DEPTH = MAX_REPEAT_NESTING;
// The lines that blocks off a grid may make of a file by their copies: counted before they are made,
// since a kilobyte of nested blocks could otherwise ask for billions.
constexpr double MAX_EXPANDED_LINES = static_cast<double>(MAX_COPIED_ELEMENTS);
// cos(22.5 degrees): an octagon's width across flats per circumscribed diameter.
constexpr double OCTAGON_FLATS_PER_DIAMETER = 0.9238795325;
constexpr int MAX_THERMAL_CUTS = 8;  // as many as a thermal aperture holds

struct DPF_ERROR {
  std::string text;
  size_t line;             // from 1
  bool too_large = false;  // the blocks' copies would make more than a file may
};

struct POINT64 {
  int64_t x = 0, y = 0;
};

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// The lines of the text, viewed in place (a copy of each line costs more than the conversion itself
// in large files); CR LF, LF and CR all end a line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

class DPF_CONVERTER {
 public:
  explicit DPF_CONVERTER(std::vector<std::string_view> lines) : lines_(std::move(lines)) {}

  // The Gerber text into `out` (its buffer reused).
  void convert(std::string& out) {
    body_ = std::move(out);
    body_.clear();
    // The output runs to about twice the input: growing it step by step would copy it over and over.
    size_t input_size = 0;
    for (std::string_view line : lines_) input_size += line.size() + 2;
    body_.reserve(2 * input_size);
    size_t i = 0;
    while (i < lines_.size() && trim(lines_[i]).empty()) ++i;
    if (i == lines_.size() || lines_[i].rfind("U=", 0) != 0) fail(i, "no unit line");
    read_units(i);
    body_ += "%FSLAX46Y46*%\n";
    body_ += metric_ ? "%MOMM*%\n" : "%MOIN*%\n";
    body_ += "G75*\nG01*\n";
    convert_lines(i + 1, lines_.size(), {}, 0);
    body_ += "M02*\n";
    out = std::move(body_);
  }

 private:
  std::vector<std::string_view> lines_;
  std::string body_;
  bool metric_ = false;
  double scale_ = FILE_UNITS_PER_UNIT;  // file units per DPF number
  std::map<long, std::string> net_names_;
  std::map<int, std::string> written_apertures_;  // D code -> its DPF definition as last written
  POINT64 at_;
  int dcode_ = 0;
  bool clear_ = false;
  bool polarity_written_ = false;
  std::string pending_net_;
  int pending_net_flags_ = 0;
  bool net_fresh_ = false;
  double lines_written_ = 0;  // the lines converted so far, copies included
  // The lines a block's conversion makes and the line that ends its steps, by the block's line.
  std::map<size_t, std::pair<double, size_t>> expanded_blocks_;

  [[noreturn]] void fail(size_t index, const std::string& why) const {
    const std::string line(index < lines_.size() ? lines_[index] : std::string_view());
    throw DPF_ERROR{"Line " + std::to_string(index + 1) + " (" + why + "): " + line.substr(0, 80), index + 1};
  }

  void read_units(size_t index) {
    const std::string l(lines_[index]);
    const std::string word = l.substr(2, l.find(' ') == std::string::npos ? std::string::npos : l.find(' ') - 2);
    if (word == "INCH") {
      scale_ = FILE_UNITS_PER_UNIT;
    } else if (word == "MIL") {
      scale_ = FILE_UNITS_PER_UNIT / 1000.0;
    } else if (word == "MM") {
      scale_ = FILE_UNITS_PER_UNIT;
      metric_ = true;
    } else {
      fail(index, "unknown unit");
    }
  }

  // A number of the file; the whole text must be one.
  double number(size_t index, const std::string& text) const {
    const std::string t = trim(text);
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (t.empty() || *end != 0 || !std::isfinite(v)) fail(index, "bad number '" + t + "'");
    return v;
  }

  int64_t coordinate(size_t index, const std::string& text) const {
    const double v = std::nearbyint(number(index, text) * scale_);
    if (!(std::fabs(v) <= static_cast<double>(LARGEST_COORDINATE))) fail(index, "coordinate out of range");
    return static_cast<int64_t>(v);
  }

  // A size as a decimal in the file's unit.
  std::string size_text(size_t index, const std::string& text) const {
    const int64_t n = coordinate(index, text);
    if (n < 0) fail(index, "negative size");
    return units_text(n);
  }

  // Two units of the last decimal our writer gives the file's unit (6 in inch, 3 in mil, 5 in mm):
  // steps of a grid written in it lie this close to their grid points.
  int64_t grid_tolerance() const { return metric_ ? 20 : 2; }

  static std::string units_text(int64_t n) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%lld.%06lld", static_cast<long long>(n / 1000000),
                  static_cast<long long>(n % 1000000));
    return buffer;
  }

  static std::vector<std::string> fields(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
      const size_t comma = text.find(',', start);
      out.push_back(trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
      if (comma == std::string::npos) return out;
      start = comma + 1;
    }
  }

  static std::string xy(const POINT64& p) { return "X" + std::to_string(p.x) + "Y" + std::to_string(p.y); }

  void marker(const std::string& payload) { body_ += "G04 :---QTR:" + payload + "*\n"; }

  void set_polarity(bool clear) {
    if (polarity_written_ && clear == clear_) return;
    body_ += clear ? "%LPC*%\n" : "%LPD*%\n";
    clear_ = clear;
    polarity_written_ = true;
  }

  // The net of the next element: repeated before each element of a netted chain, since a net name
  // holds for one element.
  void write_net() {
    if (pending_net_.empty()) return;
    body_ += "G04 Netname=" + pending_net_ + "*\n";
    if (pending_net_flags_ != 0) marker("NF" + std::to_string(pending_net_flags_));
  }

  // "N" and the net's number, and "," and its flag bits (0 to 63) where the writer gave them.
  void select_net(size_t index, const std::string& item) {
    char* end = nullptr;
    const long n = std::strtol(item.c_str() + 1, &end, 10);
    if (item.size() < 2 || end == item.c_str() + 1) fail(index, "bad net number");
    pending_net_flags_ = 0;
    if (*end == ',') {
      const char* flags = end + 1;
      const long f = std::strtol(flags, &end, 10);
      if (end == flags || *flags == '-' || f > 63) fail(index, "bad net flags");
      pending_net_flags_ = static_cast<int>(f);
    }
    if (*end != 0) fail(index, "bad net number");
    const auto found = net_names_.find(n);
    pending_net_ = found == net_names_.end() ? std::to_string(n) : found->second;
    if (pending_net_.find_first_of("*%") != std::string::npos) fail(index, "net name with '*' or '%'");
  }

  POINT64 point(size_t index, const std::vector<std::string>& f, size_t first, const POINT64& offset) const {
    if (f.size() < first + 2) fail(index, "missing coordinate");
    return {coordinate(index, f[first]) + offset.x, coordinate(index, f[first + 1]) + offset.y};
  }

  // One path item of elements or outlines: M moves, D draws, C draws an arc; F flashes.
  void path_item(size_t index, const std::string& item, const POINT64& offset, bool in_region) {
    const char letter = item.empty() ? 0 : item[0];
    const std::vector<std::string> f = fields(item.substr(letter ? 1 : 0));
    switch (letter) {
      case 'F':
        if (in_region) fail(index, "flash in an outline");
        write_net();
        at_ = point(index, f, 0, offset);
        body_ += xy(at_) + "D03*\n";
        pending_net_.clear();
        return;
      case 'M':
        at_ = point(index, f, 0, offset);
        body_ += xy(at_) + "D02*\n";
        return;
      case 'D': {
        if (!in_region) write_net();
        at_ = point(index, f, 0, offset);
        body_ += "G01" + xy(at_) + "D01*\n";
        return;
      }
      case 'C': {
        if (f.size() != 5 || (f[4] != "CW" && f[4] != "CCW")) fail(index, "bad arc");
        if (!in_region) write_net();
        const POINT64 end = point(index, f, 0, offset), centre = point(index, f, 2, offset);
        body_ += (f[4] == "CW" ? "G02" : "G03") + xy(end) + "I" + std::to_string(centre.x - at_.x) + "J" +
                 std::to_string(centre.y - at_.y) + "D01*\n";
        at_ = end;
        return;
      }
      default: fail(index, "unknown item '" + item.substr(0, 20) + "'");
    }
  }

  // The blank-separated items of a line; a V item runs to the end of the line.
  void element_items(size_t index, std::string_view text, const POINT64& offset, bool in_region) {
    size_t pos = 0;
    while (pos < text.size()) {
      while (pos < text.size() && text[pos] == ' ') ++pos;
      if (pos >= text.size()) break;
      if (text[pos] == 'V' && !in_region) {
        text_item(index, std::string(text.substr(pos)), offset);
        return;
      }
      size_t end = text.find(' ', pos);
      if (end == std::string::npos) end = text.size();
      const std::string item(text.substr(pos, end - pos));
      pos = end;
      if (item[0] == 'N' && !in_region) {
        select_net(index, item);
        net_fresh_ = true;
        continue;
      }
      // A net number holds for the chain or the flash right after it.
      if ((item[0] == 'M' || item[0] == 'F') && !net_fresh_) pending_net_.clear();
      net_fresh_ = false;
      if (item[0] == 'M' && in_region) {
        close_region_outline();
        body_ += "G36*\n";
      }
      path_item(index, item, offset, in_region);
    }
  }

  bool region_open_ = false;
  void close_region_outline() {
    if (region_open_) body_ += "G37*\n";
    region_open_ = true;
  }
  void end_region() {
    if (region_open_) body_ += "G37*\n";
    region_open_ = false;
  }

  // V x,y,("text"),size,font,( strokes relative to x,y )[,W=width][,S=x,y][,R=angle][,M=X]: a text block
  // with its glyph strokes, and its character width and spacing when it has its own. With an angle or
  // a mirror the strokes are the upright text's: the block is then stroked again from its text,
  // turned and mirrored, when it is read.
  void text_item(size_t index, std::string item, const POINT64& offset) {
    const bool mirrored = strip_suffix(item, ",M=X");
    std::string angle = "0";
    int64_t width = 0, spacing_x = 0, spacing_y = 0;
    // The suffixes after the strokes, last first: the last key of the item starts the last of them (a
    // key in the text stands before the strokes).
    while (!item.empty() && item.back() != ')') {
      size_t at = std::string::npos;
      char key = 0;
      for (const char k : {'W', 'S', 'R'}) {
        const size_t p = item.rfind(std::string(",") + k + "=");
        if (p != std::string::npos && (at == std::string::npos || p > at)) at = p, key = k;
      }
      if (at == std::string::npos) fail(index, "bad text");
      const std::string value = item.substr(at + 3);
      if (key == 'R') {
        double degrees = 0;
        const auto read = std::from_chars(value.data(), value.data() + value.size(), degrees);
        if (value.empty() || read.ec != std::errc() || read.ptr != value.data() + value.size() ||
            !std::isfinite(degrees))
          fail(index, "bad text angle");
        angle = value;
      } else if (key == 'W') {
        width = coordinate(index, value);
        if (width < 0) fail(index, "bad text width");
      } else {
        const size_t comma = value.find(',');
        if (comma == std::string::npos) fail(index, "bad text spacing");
        spacing_x = coordinate(index, value.substr(0, comma));
        spacing_y = coordinate(index, value.substr(comma + 1));
        if (spacing_x < 0 || spacing_y < 0) fail(index, "bad text spacing");
      }
      item.resize(at);
    }
    const bool upright_strokes = mirrored || angle != "0";
    const size_t open = item.find(",(\"");
    const size_t close = item.find("\"),", open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos || item.back() != ')') fail(index, "bad text");
    const POINT64 origin = point(index, fields(item.substr(1, open - 1)), 0, offset);
    std::string text = item.substr(open + 3, close - open - 3);
    const size_t size_end = item.find(',', close + 3);
    const size_t strokes = item.find(",(", size_end == std::string::npos ? item.size() : size_end);
    if (size_end == std::string::npos || strokes == std::string::npos) fail(index, "bad text");
    const int64_t size = coordinate(index, item.substr(close + 3, size_end - close - 3));
    std::string font = item.substr(size_end + 1, strokes - size_end - 1);
    base64_encode_in_place(font);
    base64_encode_in_place(text);
    auto one_line = [](std::string s) {
      std::string out;
      for (char c : s)
        if (c != '\r' && c != '\n') out += c;
      return out;
    };
    marker("VS:" + std::to_string(origin.x) + "," + std::to_string(origin.y) + "," + std::to_string(size) + "," +
           std::to_string(width) + "," + one_line(font) + "," + angle + "," + (mirrored ? "X" : "N") + "," +
           std::to_string(spacing_x) + "," + std::to_string(spacing_y));
    pending_net_.clear();
    if (!upright_strokes) element_items(index, item.substr(strokes + 2, item.size() - strokes - 3), origin, false);
    marker("VT:" + one_line(text));
    marker("VE");
  }

  void aperture(size_t index, int code, const std::string& definition, bool clear) {
    // The copies of a block define their apertures again as the first copy did: written once, where
    // the reader would define each again for every copy.
    if (const auto known = written_apertures_.find(code);
        known != written_apertures_.end() && known->second == definition) {
      set_polarity(clear);
      body_ += "D" + std::to_string(code) + "*\n";
      dcode_ = code;
      return;
    }
    const std::vector<std::string> f = fields(definition);
    const std::string& kind = f[0];
    std::string ad;
    auto need = [&](size_t n) {
      if (f.size() < n) fail(index, "missing aperture size");
    };
    if (kind == "C") {
      need(2);
      ad = "C," + size_text(index, f[1]);
    } else if (kind == "D") {
      need(3);
      const bool square = f.size() > 3 && f[3] == "SR";
      const std::string w = size_text(index, f[1]);
      ad = square ? "R," + w + "X" + w + "X" + size_text(index, f[2]) : "C," + w + "X" + size_text(index, f[2]);
    } else if (kind == "S") {
      need(2);
      const std::string w = size_text(index, f[1]);
      ad = "R," + w + "X" + w;
    } else if (kind == "R") {
      need(3);
      ad = "R," + size_text(index, f[1]) + "X" + size_text(index, f[2]);
    } else if (kind == "O") {
      need(2);
      // A DPF octagon is sized across its flats, a Gerber polygon by its circumscribed circle.
      const int64_t flats = coordinate(index, f[1]);
      if (flats < 0) fail(index, "negative size");
      ad = "P," + units_text(static_cast<int64_t>(std::nearbyint(flats / OCTAGON_FLATS_PER_DIAMETER))) + "X8X22.5";
    } else if (kind == "BOX") {
      need(4);
      if (f[3].rfind("R=", 0) != 0) fail(index, "bad box");
      const int64_t w = coordinate(index, f[1]), h = coordinate(index, f[2]), r = coordinate(index, f[3].substr(2));
      // The radius of an obround is half the smaller side rounded at the file's decimals: a little
      // past or short of that half is still the obround.
      const int64_t side = std::min(w, h), slack = std::max<int64_t>(2, side / 1000);
      if (w <= 0 || h <= 0 || r < 0 || 2 * r > side + slack) fail(index, "bad box");
      if (2 * r + slack >= side) {
        ad = "O," + size_text(index, f[1]) + "X" + size_text(index, f[2]);
      } else if (r == 0) {
        ad = "R," + size_text(index, f[1]) + "X" + size_text(index, f[2]);
      } else {
        // No RS-274X aperture is a rounded rectangle: the system's own comment defines it as one.
        body_ += str_printf("G04:---MVTenv:A%03d:17,", code) + comment_length(w) + "," + comment_length(h) + "," +
                 comment_length(r) + "*\n";
      }
    } else if (kind == "THERMAL") {
      need(7);
      ad = thermal_macro(index, code, f);
    } else {
      fail(index, "unknown aperture '" + kind + "'");
    }
    set_polarity(clear);
    if (!ad.empty()) body_ += "%ADD" + std::to_string(code) + ad + "*%\n";
    body_ += "D" + std::to_string(code) + "*\n";
    dcode_ = code;
    written_apertures_[code] = definition;
  }

  // A THERMAL record (outer, inner, cut width, cuts, angle) as a macro named after its D code. Four
  // cuts are the thermal primitive; any other count is drawn as a ring with its cuts cleared, and an
  // aperture comment before the definition keeps it a thermal of that many cuts for our reader.
  std::string thermal_macro(size_t index, int code, const std::vector<std::string>& f) {
    const double cuts = number(index, f[4]), angle = number(index, f[5]);
    if (cuts != std::floor(cuts) || cuts < 1 || cuts > MAX_THERMAL_CUTS) fail(index, "bad thermal cut count");
    const std::string name = "TH" + std::to_string(code);
    const std::string outer = size_text(index, f[1]), inner = size_text(index, f[2]), cut = size_text(index, f[3]);
    if (cuts == 4) {
      body_ += "%AM" + name + "*7,0,0," + outer + "," + inner + "," + cut + "," + std::to_string(angle) + "*%\n";
      return name;
    }
    // A thermal without a ring has no shape for the comment to keep.
    if (coordinate(index, f[1]) <= 0) fail(index, "bad thermal size");
    body_ += str_printf("G04:---MVTenv:A%03d:5,", code) + comment_length(coordinate(index, f[1])) + "," +
             comment_length(coordinate(index, f[3])) + "," + comment_length(coordinate(index, f[2])) +
             str_printf(",%d,%.6f*\n", static_cast<int>(cuts), angle);
    const double radius = static_cast<double>(coordinate(index, f[1])) / 2;
    std::string macro = "%AM" + name + "*1,1," + outer + ",0,0*1,0," + inner + ",0,0*";
    for (int k = 0; k < static_cast<int>(cuts); ++k) {
      const double a = (angle + 360.0 * k / cuts) * std::numbers::pi / 180;
      macro += "20,0," + cut + ",0,0," + signed_units_text(std::llround(radius * std::cos(a))) + "," +
               signed_units_text(std::llround(radius * std::sin(a))) + ",0*";
    }
    body_ += macro + "%\n";
    return name;
  }

  static std::string signed_units_text(int64_t n) { return (n < 0 ? "-" : "") + units_text(n < 0 ? -n : n); }

  // A length of the system's aperture comment: inches, or centimetres in a metric file.
  std::string comment_length(int64_t file_units) const {
    const double per_comment_unit = metric_ ? FILE_UNITS_PER_UNIT * 10 : FILE_UNITS_PER_UNIT;
    return str_printf("%.6f", static_cast<double>(file_units) / per_comment_unit);
  }

  // The lines of a parenthesised group from first (the line after the opening one) to the line that
  // closes it; returns the index of that line.
  size_t group_end(size_t first, size_t end) const {
    int depth = 1;
    for (size_t i = first; i < end; ++i) {
      if (lines_[i].rfind(' ', 0) == 0) {
        i = text_record_end(i, end);  // a ")" that ends a text's strokes does not close the group
        continue;
      }
      const std::string t = trim(lines_[i]);
      if (t.rfind("A", 0) == 0 && t.size() >= 2 && t.back() == '(') ++depth;
      if (!t.empty() && t[0] == ')') {
        if (--depth == 0) return i;
      }
    }
    fail(first - 1, "group not closed");
  }

  // A text record's strokes may run on over the following lines (the writer's line length rule): the
  // index of the line whose ")" closes them, or i itself for every other line.
  size_t text_record_end(size_t i, size_t end) const {
    const std::string_view line = lines_[i];
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || line[start] != 'V') return i;
    const size_t text_close = line.find("\"),");
    const size_t strokes = text_close == std::string::npos ? std::string::npos : line.find(",(", text_close + 3);
    if (strokes == std::string::npos) return i;
    int depth = 0;
    for (size_t k = i; k < end; ++k) {
      const std::string_view part = lines_[k];
      for (size_t c = k == i ? strokes + 1 : 0; c < part.size(); ++c)
        depth += part[c] == '(' ? 1 : part[c] == ')' ? -1 : 0;
      if (depth <= 0) return k;
      if (k + 1 < end && (lines_[k + 1].empty() || (lines_[k + 1][0] != ' ' && lines_[k + 1][0] != ')'))) break;
    }
    fail(i, "bad text");
  }

  // Converts lines [begin, end) with every coordinate moved by offset.
  void convert_lines(size_t begin, size_t end, POINT64 offset, int depth) {
    for (size_t i = begin; i < end; ++i) {
      ++lines_written_;
      const std::string line(lines_[i]);
      if (trim(line).empty() || line[0] == ';') continue;
      if (line[0] == ' ') {
        if (dcode_ == 0) fail(i, "element before any aperture");
        const size_t last = text_record_end(i, end);
        std::string record = line;
        for (size_t k = i + 1; k <= last; ++k) record += lines_[k];
        element_items(i, record, offset, false);
        i = last;
        continue;
      }
      if (line[0] == 'N') {
        const size_t comma = line.find(",name=\"");
        char* stop = nullptr;
        const long n = std::strtol(line.c_str() + 1, &stop, 10);
        if (comma == std::string::npos || stop != line.c_str() + comma || line.back() != '"') fail(i, "bad net");
        net_names_[n] = line.substr(comma + 7, line.size() - comma - 8);
        continue;
      }
      const size_t eq = line.find('=');
      if (line[0] != 'A' || eq == std::string::npos || eq < 2) fail(i, "unknown record");
      char* stop = nullptr;
      const long code = std::strtol(line.c_str() + 1, &stop, 10);
      if (stop != line.c_str() + eq) fail(i, "bad aperture number");
      std::string definition = line.substr(eq + 1);
      if (code == DPF_CONTOUR_CODE) {
        i = contour(i, end, definition, offset);
        continue;
      }
      if (code >= DPF_BLOCK_CODE && code < DPF_BLOCK_CODE + MAX_BLOCK_DEPTH && definition == "BLOCK,(") {
        i = block(i, end, offset, depth);
        continue;
      }
      if (code < 10 || code > 9999) fail(i, "aperture number out of range");
      if (definition == "COMPLEX,(") {
        const size_t close = group_end(i + 1, end);
        const std::string tail = trim(lines_[close]);
        if (tail != ")" && tail != "),REVERSE") fail(close, "bad end of aperture");
        pending_net_.clear();
        // The polarity goes first: a change of it adds the queued outlines as elements.
        set_polarity(tail != ")");
        for (size_t k = i + 1; k < close; ++k) element_items(k, lines_[k], {}, true);
        end_region();
        marker("ACPX" + std::to_string(code));
        body_ += "D" + std::to_string(code) + "*\n";
        dcode_ = static_cast<int>(code);
        written_apertures_.erase(static_cast<int>(code));
        i = close;
        continue;
      }
      const bool clear = definition.size() > 8 && definition.compare(definition.size() - 8, 8, ",REVERSE") == 0;
      if (clear) definition.resize(definition.size() - 8);
      aperture(i, static_cast<int>(code), definition, clear);
    }
  }

  // A contour record: its outlines on this line and the item lines after it; returns the last line.
  size_t contour(size_t i, size_t end, std::string definition, const POINT64& offset) {
    if (definition.rfind("CONTOUR", 0) != 0) fail(i, "bad contour");
    std::string rest = definition.substr(7);
    bool clear = false;
    if (rest.rfind(",REVERSE", 0) == 0) {
      clear = true;
      rest = rest.substr(8);
    }
    set_polarity(clear);
    pending_net_.clear();
    size_t pos = 0;
    while (pos < rest.size() && rest[pos] == ' ') ++pos;
    if (pos < rest.size() && rest[pos] == 'N') {
      const size_t stop = rest.find(' ', pos);
      select_net(i, rest.substr(pos, stop == std::string::npos ? std::string::npos : stop - pos));
      rest = stop == std::string::npos ? std::string() : rest.substr(stop);
    }
    write_net();
    pending_net_.clear();
    element_items(i, rest, offset, true);
    size_t last = i;
    while (last + 1 < end && !lines_[last + 1].empty() && lines_[last + 1][0] == ' ') {
      ++last;
      element_items(last, lines_[last], offset, true);
    }
    end_region();
    marker("C");
    return last;
  }

  // A block record at line i: the line that closes its contents, the line that ends its steps, and
  // the steps (moved by offset), which may form a grid.
  struct BLOCK_RECORD {
    size_t close = 0, steps_end = 0;
    std::vector<std::pair<int64_t, int64_t>> steps;
    bool on_grid = false;
    DPF_STEP_GRID grid;
  };

  BLOCK_RECORD block_record(size_t i, size_t end, const POINT64& offset) const {
    BLOCK_RECORD b;
    b.close = group_end(i + 1, end);
    if (trim(lines_[b.close]) != ")") fail(b.close, "bad end of block");
    size_t k = b.close + 1;
    if (k >= end || lines_[k].rfind(";***Steps for", 0) != 0) fail(k, "block without steps");
    for (++k; k < end && lines_[k].rfind(";***End of steps", 0) != 0; ++k) {
      const std::string l(lines_[k]);
      size_t pos = 0;
      while (pos < l.size()) {
        while (pos < l.size() && l[pos] == ' ') ++pos;
        if (pos >= l.size()) break;
        size_t stop = l.find(' ', pos);
        if (stop == std::string::npos) stop = l.size();
        const std::string item = l.substr(pos, stop - pos);
        if (item[0] != 'F') fail(k, "bad step");
        const POINT64 step = point(k, fields(item.substr(1)), 0, offset);
        b.steps.emplace_back(step.x, step.y);
        pos = stop;
      }
    }
    if (k >= end) fail(b.close + 1, "steps not ended");
    b.steps_end = k;
    b.on_grid = dpf_step_grid(b.steps, grid_tolerance(), b.grid);
    return b;
  }

  static bool is_block_line(std::string_view line) {
    if (line.empty() || line[0] != 'A' || line.size() < 9 || line.substr(line.size() - 8) != "=BLOCK,(") return false;
    char* stop = nullptr;
    const std::string head(line.substr(1, line.size() - 9));
    const long code = std::strtol(head.c_str(), &stop, 10);
    return stop == head.c_str() + head.size() && code >= DPF_BLOCK_CODE && code < DPF_BLOCK_CODE + MAX_BLOCK_DEPTH;
  }

  // The lines that converting [begin, end) once makes of the file, a block off a grid counted once
  // per step with the blocks inside it (saturated far above the bound).
  double expanded_lines(size_t begin, size_t end, int depth) {
    double count = 0;
    for (size_t i = begin; i < end && count < MAX_EXPANDED_LINES; ++i) {
      if (!is_block_line(lines_[i])) {
        ++count;
        continue;
      }
      auto known = expanded_blocks_.find(i);
      if (known == expanded_blocks_.end()) {
        if (depth >= MAX_BLOCK_DEPTH) fail(i, "blocks nested too deep");
        const BLOCK_RECORD b = block_record(i, end, {});
        const double contents = expanded_lines(i + 1, b.close, depth + 1);
        const double steps = static_cast<double>(b.steps.size());
        known = expanded_blocks_.emplace(i, std::pair(b.on_grid ? contents + steps + 2 : contents * steps, b.steps_end))
                    .first;
      }
      count += known->second.first;
      i = known->second.second;
    }
    return count;
  }

  // A block: on a grid of steps its contents once with a record per step, for the reader to make a
  // step-and-repeat block of; otherwise its contents once per step, moved by the step. What the
  // copies would make is counted before any is made.
  size_t block(size_t i, size_t end, const POINT64& offset, int depth) {
    if (depth >= MAX_BLOCK_DEPTH) fail(i, "blocks nested too deep");
    const BLOCK_RECORD b = block_record(i, end, offset);
    if (!b.on_grid) {
      const double copies = expanded_lines(i + 1, b.close, depth + 1) * static_cast<double>(b.steps.size());
      if (!(lines_written_ + copies <= MAX_EXPANDED_LINES)) fail_too_large(i);
      for (const auto& [x, y] : b.steps) convert_lines(i + 1, b.close, {x, y}, depth + 1);
      return b.steps_end;
    }
    marker("BLKS");
    convert_lines(i + 1, b.close, {}, depth + 1);
    for (const auto& [x, y] : b.steps) {
      const auto [gx, gy] = b.grid.snap(x, y);
      marker("BLKF:X" + std::to_string(gx) + "Y" + std::to_string(gy));
    }
    marker("BLKE");
    return b.steps_end;
  }

  [[noreturn]] void fail_too_large(size_t index) const {
    const std::string line(index < lines_.size() ? lines_[index] : std::string_view());
    throw DPF_ERROR{"Line " + std::to_string(index + 1) + " (blocks make too many copies): " + line.substr(0, 80),
                    index + 1, true};
  }
};

struct FILE_CLOSER {
  void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

std::pair<int64_t, int64_t> DPF_STEP_GRID::snap(int64_t px, int64_t py) const {
  auto on_line = [](int64_t p, int64_t first, int64_t step) -> int64_t {
    if (step == 0) return first;
    return first +
           static_cast<int64_t>(std::llround(static_cast<double>(p - first) / static_cast<double>(step))) * step;
  };
  return {on_line(px, x, step_x), on_line(py, y, step_y)};
}

bool dpf_step_grid(std::vector<std::pair<int64_t, int64_t>> steps, int64_t tolerance, DPF_STEP_GRID& out) {
  if (steps.empty()) return false;
  std::vector<int64_t> xs, ys;
  for (const auto& [x, y] : steps) {
    xs.push_back(x);
    ys.push_back(y);
  }
  auto distinct = [](std::vector<int64_t>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
  };
  distinct(xs);
  distinct(ys);
  // The spacing from the ends, each line within the tolerance of its place (the spacing is not a
  // whole number of units where the file rounded every step).
  auto spacing = [tolerance](const std::vector<int64_t>& v, int64_t& step) {
    const double exact =
        v.size() > 1 ? static_cast<double>(v.back() - v.front()) / static_cast<double>(v.size() - 1) : 0.0;
    for (size_t i = 0; i < v.size(); ++i)
      if (std::fabs(static_cast<double>(v[i] - v.front()) - static_cast<double>(i) * exact) >
          static_cast<double>(tolerance))
        return false;
    step = static_cast<int64_t>(std::llround(exact));
    return v.size() < 2 || step > 2 * tolerance;
  };
  int64_t step_x = 0, step_y = 0;
  if (!spacing(xs, step_x) || !spacing(ys, step_y) || xs.size() * ys.size() != steps.size()) return false;
  // As many distinct steps as grid points, each on a grid line: the steps are the grid.
  std::sort(steps.begin(), steps.end());
  if (std::adjacent_find(steps.begin(), steps.end()) != steps.end()) return false;
  out.x = xs.front();
  out.y = ys.front();
  out.step_x = step_x;
  out.step_y = step_y;
  out.nx = static_cast<int64_t>(xs.size());
  out.ny = static_cast<int64_t>(ys.size());
  return true;
}

bool dpf_to_gerber_text(std::string_view dpf, std::string& gerber, std::string& error, size_t* error_line,
                        bool* too_large) {
  if (too_large) *too_large = false;
  try {
    DPF_CONVERTER(split_lines(dpf)).convert(gerber);
    return true;
  } catch (const DPF_ERROR& e) {
    error = e.text;
    if (error_line) *error_line = e.line;
    if (too_large) *too_large = e.too_large;
    return false;
  }
}

bool DPFToExtendedGerber(DPF_CONVERSION& request) {
  request.output_path.clear();
  request.error_line = 0;
  std::ifstream in(request.input_path, std::ios::binary);
  const std::string dpf(in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string());
  if (!in || in.bad()) {
    request.error_text = "Can't read file '" + request.input_path + "'";
    return false;
  }
  std::string gerber;
  // The caller reports the refusal; printing it here as well would say it twice.
  if (!dpf_to_gerber_text(dpf, gerber, request.error_text, &request.error_line, &request.too_large)) return false;
  const std::string folder = make_temp_folder("dpf");
  if (folder.empty()) {
    request.error_text = "No temporary folder for the converted file";
    return false;
  }
  const std::string path = folder + "/" + std::filesystem::path(request.input_path).stem().string() + ".gbr";
  std::unique_ptr<FILE, FILE_CLOSER> out(std::fopen(path.c_str(), "wb"));
  bool written =
      out && std::fwrite(gerber.data(), 1, gerber.size(), out.get()) == gerber.size() && std::fflush(out.get()) == 0;
  if (out) written = std::fclose(out.release()) == 0 && written;
  if (!written) {
    delete_temp_folder(folder.c_str());
    request.error_text = "Can't write file '" + path + "'";
    return false;
  }
  request.output_path = path;
  return true;
}
