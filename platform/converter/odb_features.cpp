/*
 * Turns the text of an ODB++ features file into an ODB_FEATURES, one line at a time and in a
 * single pass. parse_odb_features cuts the lines and gives them to a FEATURE_PARSER, which picks a
 * method by the first word of the record and appends the result to the lists of the output.
 * Surfaces span several lines, so the parser remembers whether one is open, and a contour within
 * it. Order matters: a symbol has to be listed before a feature refers to it, and units apply to
 * the symbols listed after them. The first unreadable line ends the parse with an error.
 */
#include "platform/converter/odb_features.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "utility/str_printf.h"

namespace {

// Splits at blanks, tabs and carriage returns, so lines ending in CR LF need no special care. No
// word is ever empty, which is why callers may look at w[0][0] once they know w isn't empty. The
// words are views into the line and live no longer than its text.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const size_t b = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > b) out.push_back(line.substr(b, i - b));
  }
  return out;
}

// A finite number in the "C" locale, whatever the process's locale.
bool number(std::string_view w, double& out) {
  // from_chars takes no leading plus sign, so one is dropped first.
  if (!w.empty() && w[0] == '+') w.remove_prefix(1);
  const auto r = std::from_chars(w.data(), w.data() + w.size(), out);
  // The whole word must be used up, so "1.5x" is refused. from_chars also reads "inf" and "nan",
  // hence the test for finite values.
  return r.ec == std::errc() && r.ptr == w.data() + w.size() && std::isfinite(out) && std::fabs(out) < 1e9;
}

// Like number, this wants the whole word; a value that overflows int is refused, and so is a
// leading plus.
bool integer(std::string_view w, int& out) {
  const auto r = std::from_chars(w.data(), w.data() + w.size(), out);
  return r.ec == std::errc() && r.ptr == w.data() + w.size();
}

bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// "UNITS=MM" or "U MM": true when the line names units, with metric set.
bool units_line(const std::vector<std::string_view>& w, bool& metric) {
  std::string_view value;
  // The size test leaves out a bare "UNITS=", which then isn't a units line. A value other than
  // MM, in either case, gives metric false.
  if (w.size() == 1 && w[0].size() > 6 && equal_nocase(w[0].substr(0, 6), "UNITS=")) value = w[0].substr(6);
  else if (w.size() == 2 && w[0] == "U") value = w[1];
  else return false;
  metric = equal_nocase(value, "MM");
  return true;
}

// Holds the state that outlasts a line. Record methods check their words before they append, so a
// refused pad, line, arc or text adds nothing to the lists.
class FEATURE_PARSER {
 public:
  FEATURE_PARSER(ODB_FEATURES& out) : out_(out) {}

  // False when the line is not a record we can read.
  bool line(std::string_view raw) {
    // Attributes and ids after ';' are not ours; a text's quotes may hold one, so texts cut later.
    std::string_view body = raw;
    if (body.empty() || body[0] != 'T') body = body.substr(0, body.find(';'));
    const std::vector<std::string_view> w = words_of(body);
    if (w.empty() || w[0][0] == '#' || w[0][0] == '@' || w[0][0] == '&') return true;
    // An open surface takes the line before the other records are tried, so a pad or a units line
    // before its SE is refused.
    if (in_surface_) return surface_line(w);
    if (units_line(w, out_.metric)) return true;
    if (w[0].substr(0, 3) == "ID=") return true;  // a job id line of newer files
    if (w[0][0] == '$') return symbol_line(w);
    if (w[0] == "F") return true;  // the feature count of newer files
    if (w[0] == "P") return pad(w);
    if (w[0] == "L") return line_record(w);
    if (w[0] == "A") return arc(w);
    if (w[0] == "S") return surface_start(w);
    if (w[0] == "T") return text(raw);
    if (w[0] == "B") {
      ++out_.bar_codes;
      return true;
    }
    return false;
  }

  // To be asked after the last line: a surface still waiting for its SE means that the text was
  // cut short.
  bool finished() const { return !in_surface_; }

 private:
  bool symbol_line(const std::vector<std::string_view>& w) {
    int index = 0;
    // Symbols must come numbered 0, 1, 2 without gaps or repeats. The number in a feature can then
    // serve directly as the index into out_.symbols.
    if (w.size() < 2 || !integer(w[0].substr(1), index) || index < 0 || index != static_cast<int>(out_.symbols.size()))
      return false;
    ODB_SYMBOL_REF s{std::string(w[1]), out_.metric};
    if (w.size() >= 3 && (w[2] == "I" || w[2] == "M")) s.metric = w[2] == "M";
    out_.symbols.push_back(std::move(s));
    return true;
  }

  bool symbol_index(std::string_view w, int& out) const {
    return integer(w, out) && out >= 0 && out < static_cast<int>(out_.symbols.size());
  }

  static bool polarity(std::string_view w, bool& positive) {
    if (w != "P" && w != "N") return false;
    positive = w == "P";
    return true;
  }

  // orient_def at w[i] (and its angle for 8 and 9); i is moved past it.
  static bool orientation(const std::vector<std::string_view>& w, size_t& i, ODB_ORIENT& o) {
    int code = 0;
    double angle = 0;
    // The index moves on as words are taken: one for codes 0 to 7, two for 8 and 9. The caller
    // finds the next field at w[i].
    if (i >= w.size() || !integer(w[i++], code)) return false;
    if (code == 8 || code == 9) {
      if (i >= w.size() || !number(w[i++], angle)) return false;
    }
    return odb_orient(code, angle, o);
  }

  bool pad(const std::vector<std::string_view>& w) {
    ODB_FEATURE f;
    f.kind = ODB_KIND::PAD;
    // Index of the polarity word: 4 in "P x y symbol polarity dcode orient", and 6 in the resized
    // form, where -1 and the factor add two words.
    size_t i = 4;
    if (w.size() < 6 || !number(w[1], f.x1) || !number(w[2], f.y1)) return false;
    if (w[3] == "-1") {
      // A resized symbol: -1 <symbol> <resize factor>.
      if (w.size() < 8 || !symbol_index(w[4], f.symbol) || !number(w[5], f.resize) || f.resize <= 0) return false;
      i = 6;
    } else if (!symbol_index(w[3], f.symbol)) {
      return false;
    }
    if (!polarity(w[i], f.positive)) return false;
    i += 2;                            // the D code
    // For a plain pad i is now 6, so a record of exactly six words gets the default orientation.
    if (i >= w.size()) f.orient = {};  // old files end without orient_def
    else if (!orientation(w, i, f.orient)) return false;
    out_.features.push_back(std::move(f));
    return true;
  }

  bool line_record(const std::vector<std::string_view>& w) {
    ODB_FEATURE f;
    f.kind = ODB_KIND::LINE;
    if (w.size() < 7 || !number(w[1], f.x1) || !number(w[2], f.y1) || !number(w[3], f.x2) || !number(w[4], f.y2) ||
        !symbol_index(w[5], f.symbol) || !polarity(w[6], f.positive))
      return false;
    out_.features.push_back(std::move(f));
    return true;
  }

  bool arc(const std::vector<std::string_view>& w) {
    ODB_FEATURE f;
    f.kind = ODB_KIND::ARC;
    // w[9], the D code, is required by the word count but not read; w[10] tells whether the arc
    // runs clockwise.
    if (w.size() < 11 || !number(w[1], f.x1) || !number(w[2], f.y1) || !number(w[3], f.x2) || !number(w[4], f.y2) ||
        !number(w[5], f.cx) || !number(w[6], f.cy) || !symbol_index(w[7], f.symbol) || !polarity(w[8], f.positive) ||
        (w[10] != "Y" && w[10] != "N"))
      return false;
    f.cw = w[10] == "Y";
    out_.features.push_back(std::move(f));
    return true;
  }

  bool surface_start(const std::vector<std::string_view>& w) {
    ODB_FEATURE f;
    f.kind = ODB_KIND::SURFACE;
    if (w.size() < 2 || !polarity(w[1], f.positive)) return false;
    // The feature keeps only the index of its surface, taken before the list grows by the empty
    // entry that the following lines fill.
    f.extra = static_cast<int32_t>(out_.surfaces.size());
    out_.surfaces.emplace_back();
    out_.features.push_back(std::move(f));
    in_surface_ = true;
    return true;
  }

  bool surface_line(const std::vector<std::string_view>& w) {
    ODB_SURFACE& f = out_.surfaces.back();
    if (w[0] == "SE") {
      in_surface_ = false;
      // SE is refused while a contour is open, and for a surface without contours.
      return !in_contour_ && !f.contours.empty();
    }
    if (w[0] == "OB") {
      ODB_CONTOUR c;
      if (in_contour_ || w.size() < 4 || !number(w[1], c.x) || !number(w[2], c.y) || (w[3] != "I" && w[3] != "H"))
        return false;
      c.island = w[3] == "I";
      f.contours.push_back(std::move(c));
      in_contour_ = true;
      return true;
    }
    // OS, OC and OE make sense only between OB and OE; this also keeps contours.back() from being
    // called on an empty list.
    if (!in_contour_) return false;
    ODB_CONTOUR& c = f.contours.back();
    ODB_CONTOUR_STEP s;
    if (w[0] == "OS") {
      if (w.size() < 3 || !number(w[1], s.x) || !number(w[2], s.y)) return false;
    } else if (w[0] == "OC") {
      if (w.size() < 6 || !number(w[1], s.x) || !number(w[2], s.y) || !number(w[3], s.cx) || !number(w[4], s.cy) ||
          (w[5] != "Y" && w[5] != "N"))
        return false;
      s.arc = true;
      s.cw = w[5] == "Y";
    } else if (w[0] == "OE") {
      in_contour_ = false;
      return c.steps.size() >= 2;
    } else {
      return false;
    }
    c.steps.push_back(s);
    return true;
  }

  // T x y font polarity orient_def xsize ysize width_factor 'text' version
  bool text(std::string_view raw) {
    const size_t open = raw.find('\'');
    // Searching from the end lets the text itself hold apostrophes. With a single quote in the
    // line both searches meet at the same place, and the record is refused.
    const size_t close = raw.rfind('\'');
    if (open == std::string_view::npos || close == open) return false;
    const std::vector<std::string_view> w = words_of(raw.substr(0, open));
    ODB_FEATURE f;
    ODB_TEXT t;
    f.kind = ODB_KIND::TEXT;
    size_t i = 5;
    // Orientation must be read before the count is checked, as it moves i to 6, or to 7 when an
    // angle follows. Exactly three words must then remain before the quote: nine in all for code
    // 0, ten for code 8.
    if (w.size() < 9 || !number(w[1], f.x1) || !number(w[2], f.y1) || !polarity(w[4], f.positive) ||
        !orientation(w, i, f.orient) || i + 3 != w.size() || !number(w[i], t.width) || !number(w[i + 1], t.height) ||
        !number(w[i + 2], t.stroke_factor))
      return false;
    t.text = std::string(raw.substr(open + 1, close - open - 1));
    f.extra = static_cast<int32_t>(out_.texts.size());
    out_.texts.push_back(std::move(t));
    out_.features.push_back(f);
    return true;
  }

  ODB_FEATURES& out_;
  bool in_surface_ = false, in_contour_ = false;
};

}  // namespace

// Codes 0 to 7 are quarter turns and ignore the angle: 6 gives 180 degrees with the flag set, as 6
// % 4 is 2. Codes 8 and 9 take the angle given.
bool odb_orient(int code, double angle, ODB_ORIENT& out) {
  if (code >= 0 && code <= 7) {
    out = {90.0 * (code % 4), code >= 4};
    return true;
  }
  if (code != 8 && code != 9) return false;
  // fmod keeps the sign of the angle, so -450 becomes -90 here and 270 after the correction below.
  out = {std::fmod(angle, 360.0), code == 9};
  if (out.angle < 0) out.angle += 360;
  return true;
}

bool parse_odb_features(std::string_view text, bool default_metric, ODB_FEATURES& out, std::string& error) {
  // Starts from a clean result, whatever the caller passed in. After a failure it still holds what
  // was read before the bad line.
  out = ODB_FEATURES();
  out.metric = default_metric;
  // One record a line at most: reserving spares the moves of a growing list of large records.
  out.features.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  FEATURE_PARSER parser(out);
  size_t number = 0;
  while (!text.empty()) {
    ++number;
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // The last line may lack its line feed; the rest of the text is then taken whole and the loop
    // ends.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!parser.line(line)) {
      // The copy gives %s the terminating null that a view lacks, and the message shows at most 60
      // characters of the line.
      error = str_printf("line %zu cannot be read: %.60s", number, std::string(line).c_str());
      return false;
    }
  }
  if (!parser.finished()) {
    error = "a surface is not closed";
    return false;
  }
  return true;
}
