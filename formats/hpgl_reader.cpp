#include "formats/hpgl_reader.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "formats/data_file.h"
#include "formats/dcode_journal.h"
#include "formats/expansion_bound.h"
#include "formats/import_commands.h"
#include "formats/reader_sink.h"
#include "geometry/polygon_tracer.h"
#include "geometry/segment.h"
#include "model/aperture_shapes.h"
#include "model/commit.h"
#include "model/contour_fill.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/job_elements.h"
#include "model/poly_ops.h"
#include "model/stroke_text.h"
#include "model/transcode.h"
#include "model/units.h"
#include "platform/converter/hpgl_fill.h"
#include "platform/converter/hpgl_plot.h"
#include "platform/converter/hpgl_to_gerber.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/process_state.h"
#include "utility/progress.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

HPGL_IMPORT_OPTIONS hpgl_import_options;
std::vector<HPGL_LABEL> hpgl_labels;

namespace {

const bool options_registered = register_process_state(
    "HPGL import options", [] { return hpgl_import_options == HPGL_IMPORT_OPTIONS(); },
    [] { hpgl_import_options = HPGL_IMPORT_OPTIONS(); });
const bool labels_registered = register_reset_state("HPGL labels", [] { hpgl_labels.clear(); });

constexpr int64_t COORDINATE_LIMIT = 1000000000;
constexpr int SYNTAX_ERROR_NUMBER = 45;       // "Syntax error:\n%.120s"
constexpr int FILL_LIMIT_ERROR_NUMBER = 142;  // "%s"

// The read stops here after an error that was shown already.
struct READ_FAILED {};

// The font file that the plot's labels needed and did not find (the labels are skipped, the rest of
// the plot comes in, and one warning names the file); empty when none was missing.
std::string missing_font_file;

// The text font is a file that is not there.
bool text_font_missing(int font) {
  const char* stem = font >= 0 && font < FONT_COUNT ? font_table[font].stem : nullptr;
  if (!stem || !font_file_path(font).empty()) return false;
  missing_font_file = std::string(stem) + ".fnt";
  return true;
}

// Label strokes go to a collector while the label is stroked; the stroke target is the engine's
// process-wide state and is given back whatever happens.
class STROKE_COLLECTOR_SCOPE {
 public:
  explicit STROKE_COLLECTOR_SCOPE(std::vector<POINT_PAIR>& strokes) : saved_(stroke_target) {
    stroke_target.collector = &strokes;
  }
  ~STROKE_COLLECTOR_SCOPE() { stroke_target = saved_; }
  STROKE_COLLECTOR_SCOPE(const STROKE_COLLECTOR_SCOPE&) = delete;
  STROKE_COLLECTOR_SCOPE& operator=(const STROKE_COLLECTOR_SCOPE&) = delete;

 private:
  STROKE_TARGET saved_;
};

// The strokes of a plot label by the stroke engine, in units of scale per plotter unit, and where
// the pen stands after them. A label that would reach beyond the coordinate range is an error of
// the plot; false when the label draws nothing (no height, a font file that is missing, or one that
// does not load: then the font's error is shown).
bool stroke_plot_label(const hpgl::LABEL& l, double scale, std::vector<POINT_PAIR>& strokes, dPOINT& end) {
  // A character cell with its spacing stays within twice the larger of width and height.
  const double reach =
      (std::max(std::fabs(l.at.x), std::fabs(l.at.y)) +
       2 * std::max(std::fabs(l.width), std::fabs(l.height)) * (static_cast<double>(l.text.size()) + 2)) *
      scale;
  if (!(reach <= static_cast<double>(COORDINATE_LIMIT)))
    throw hpgl::HPGL_SYNTAX_ERROR{
        str_printf("Largest possible coordinate=%d", static_cast<int>(COORDINATE_LIMIT / scale))};
  LABEL_STATE state;
  state.width = l.width * scale;
  state.height = l.height * scale;
  state.angle = l.direction;
  state.font = current_text_font();
  if (text_font_missing(state.font)) return false;
  state.text = l.text;
  state.position = {l.at.x * scale, l.at.y * scale};
  state.label_origin = l.origin;
  STROKE_COLLECTOR_SCOPE collecting(strokes);
  if (!stroke_label(state)) return false;
  end = state.position;
  return true;
}

// The converter's label strokes: stroked in the units of a metric job, so that they come out as a
// direct read would place them.
bool stroke_converted_label(const hpgl::LABEL& l, std::vector<hpgl::LABEL_STROKE>& out, hpgl::PLOT_POINT& end) {
  constexpr double SCALE = 100000.0 / hpgl::PLOTTER_UNITS_PER_MM;
  std::vector<POINT_PAIR> strokes;
  dPOINT at;
  if (!stroke_plot_label(l, SCALE, strokes, at)) return false;
  for (const POINT_PAIR& s : strokes) out.push_back({{s.x1 / SCALE, s.y1 / SCALE}, {s.x2 / SCALE, s.y2 / SCALE}});
  end = {at.x / SCALE, at.y / SCALE};
  return true;
}

// The fill engine draws with the readers' current D code while a fill runs.
class FILL_DCODE_SCOPE {
 public:
  explicit FILL_DCODE_SCOPE(int32_t dcode) { current_reader_dcode = dcode; }
  ~FILL_DCODE_SCOPE() { current_reader_dcode = 0; }
  FILL_DCODE_SCOPE(const FILL_DCODE_SCOPE&) = delete;
  FILL_DCODE_SCOPE& operator=(const FILL_DCODE_SCOPE&) = delete;
};

// The plot into the reader element sink, in database units.
class SINK_OUTPUT : public hpgl::PLOT_OUTPUT {
 public:
  SINK_OUTPUT(DCODE_JOURNAL& journal, std::vector<HPGL_LABEL>& labels)
      : journal_(journal),
        labels_(labels),
        factor_(job_metric ? 100000.0 / hpgl::PLOTTER_UNITS_PER_MM : 1000000.0 / 25.4 / hpgl::PLOTTER_UNITS_PER_MM) {}

  void pen_changed(int pen, double width_mm) override {
    pen_ = pen;
    width_mm_ = width_mm;
    dcode_ = 0;
  }

  void stroke(const hpgl::PLOT_POINT& from, const hpgl::PLOT_POINT& to) override {
    const lPOINT a = database_point(from), b = database_point(to);
    select_pen_dcode();
    if (a == b) {
      if (hpgl_import_options.flags & HPGL_MAKE_PADS) QueuePad(a.x, a.y);
      return;
    }
    QueueTrace(a.x, a.y, b.x, b.y);
  }

  void arc(const hpgl::PLOT_ARC& arc) override {
    const lPOINT c = database_point(arc.centre), s = database_point(arc.start);
    select_pen_dcode();
    if (std::fabs(arc.sweep_degrees) >= 360) {
      const double r = std::hypot(static_cast<double>(s.x) - c.x, static_cast<double>(s.y) - c.y);
      if (r < 1) return;
      if (r > static_cast<double>(COORDINATE_LIMIT)) refuse_coordinate();
      lSEG circle;
      circle.set_circle(c, static_cast<int32_t>(std::lround(r)));
      ARC_WORDS words;
      set_arc_words(words, circle);
      queue_arc(words);
      return;
    }
    const lPOINT e = database_point(arc.end);
    if (s == e || s == c) return;
    queue_arc(arc_words_from(s, e, c, arc.sweep_degrees > 0));
  }

  void fill(const std::vector<hpgl::OUTLINE>& outlines, const hpgl::FILL_PATTERN& pattern) override {
    for (const hpgl::OUTLINE& o : outlines)
      for (const hpgl::PLOT_POINT& p : o) database_point(p);
    select_pen_dcode();
    flush_current_dcode();
    if (!ImportStart(EL_TRACE, 0)) throw READ_FAILED();
    FILL_DCODE_SCOPE fill_dcode(dcode_);
    // Hatching: lines at the spacing and angle (and at right angles to them for cross-hatching).
    // Solid: strokes of the pen overlapping by a mil.
    double angles[2] = {0, 0};
    int passes = 1;
    int32_t step = static_cast<int32_t>(std::lround(width_mm_ * (job_metric ? 100000.0 : 1000000.0 / 25.4)) -
                                        std::lround(units_per_mil));
    if (pattern.hatched()) {
      step = static_cast<int32_t>(std::min<double>(std::nearbyint(pattern.spacing * factor_), COORDINATE_LIMIT));
      angles[0] = pattern.angle;
      if (pattern.type == 4) angles[passes++] = pattern.angle + 90;
    }
    // The engine strokes at least one unit apart.
    const int32_t pitch = step >= 2 ? step : 1;
    for (int k = 0; k < passes; ++k)
      expect_strokes(fill_stroke_count(outlines, angles[k] * std::numbers::pi / 180.0, pitch));
    for (int k = 0; k < passes; ++k) {
      const double a = angles[k] * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
      for (const hpgl::OUTLINE& o : outlines) {
        vertex_list.reset();
        for (const hpgl::PLOT_POINT& p : o) {
          // Turned by minus the angle: the engine strokes horizontally and turns the strokes back.
          const double x = p.x * factor_, y = p.y * factor_;
          vertex_list.add_point(lPOINT(x * c + y * s, -x * s + y * c));
        }
        finish_vertex_list_contour();
      }
      run_slanted_fill(FILL_FLAG_READER | FILL_FLAG_KEEP_STAGED, step, angles[k]);
      run_polygon_tracing(100, 0, 0, 0);
      if (last_error_number > 0) throw READ_FAILED();
    }
    current_element = {};
  }

  // The label's strokes as traces (its dots as pads) with the label's D code.
  bool label(const hpgl::LABEL& l, hpgl::PLOT_POINT& end) override {
    HPGL_LABEL label;
    label.text = l.text;
    label.at = database_point(l.at);
    label.width = static_cast<int32_t>(std::lround(l.width * factor_));
    label.height = static_cast<int32_t>(std::lround(l.height * factor_));
    label.direction = l.direction;
    label.origin = l.origin;
    std::vector<POINT_PAIR> strokes;
    dPOINT at;
    if (!stroke_plot_label(l, factor_, strokes, at)) {
      if (last_error_number != 0) throw READ_FAILED();
      return false;
    }
    end = {at.x / factor_, at.y / factor_};
    label.dcode = label_dcode(label.height);
    select_sink_dcode(label.dcode);
    for (const POINT_PAIR& s : strokes) {
      if (s.p1() == s.p2()) QueuePad(s.x1, s.y1);
      else QueueTrace(s.x1, s.y1, s.x2, s.y2);
    }
    labels_.push_back(label);
    return true;
  }

  bool page_advance() override {
    flush_current_dcode();
    const bool stop = end_of_program_action();
    current_element = {};
    return stop;
  }

  void poll() override { check_user_cancel(); }

 private:
  // The strokes a fill at the angle (radians) and pitch (database units) makes: every edge is
  // crossed by the scan lines it spans, and each stroke runs between two crossings.
  int64_t fill_stroke_count(const std::vector<hpgl::OUTLINE>& outlines, double angle, int32_t pitch) const {
    const double c = std::cos(angle), s = std::sin(angle);
    double crossings = 0;
    for (const hpgl::OUTLINE& o : outlines)
      for (size_t i = 0; i < o.size(); ++i) {
        const hpgl::PLOT_POINT& p = o[i];
        const hpgl::PLOT_POINT& q = o[(i + 1) % o.size()];
        const double dy = (-(q.x - p.x) * s + (q.y - p.y) * c) * factor_;
        crossings += std::fabs(dy) / pitch + 1;
      }
    return static_cast<int64_t>(std::min(crossings / 2, 1e18));
  }

  // Refuses the plot with error 43 when its fills would make more strokes than a file may.
  void expect_strokes(int64_t count) {
    if (expansion_fits(fill_strokes_, count, MAX_READER_EXPANSION)) {
      fill_strokes_ += count;
      return;
    }
    refuse_expansion(0, str_printf("The fills of the plot make more than %lld strokes.",
                                   static_cast<long long>(MAX_READER_EXPANSION)));
    throw READ_FAILED();
  }

  [[noreturn]] void refuse_coordinate() const {
    throw hpgl::HPGL_SYNTAX_ERROR{
        str_printf("Largest possible coordinate=%d", static_cast<int>(COORDINATE_LIMIT / factor_))};
  }

  lPOINT database_point(const hpgl::PLOT_POINT& p) const {
    const double x = std::nearbyint(p.x * factor_), y = std::nearbyint(p.y * factor_);
    const double limit = static_cast<double>(COORDINATE_LIMIT);
    if (!(std::fabs(x) <= limit && std::fabs(y) <= limit)) refuse_coordinate();
    return {static_cast<int32_t>(x), static_cast<int32_t>(y)};
  }

  // An arc or circle whose sweep reaches past the range is refused as a point there is.
  void queue_arc(const ARC_WORDS& words) const {
    if (!arc_fits_job(words)) refuse_coordinate();
    QueueArc(words);
  }

  // The current pen's D code, defined as a round aperture of the pen's width when the options ask.
  void select_pen_dcode() {
    if (dcode_ == 0) {
      dcode_ = hpgl_import_options.first_dcode + std::max(pen_, 1) - 1;
      if (hpgl_import_options.flags & HPGL_DEFINE_PEN_APERTURES) {
        // What the pen drew before a width change is stored first: its aperture is then in use, and
        // the new width becomes an equivalent of the D code instead of widening the earlier strokes.
        flush_current_dcode();
        journal_.note_change(dcode_);
        current_aperture = {dcode_, NO_APERTURE};
        const double units_per_mm = job_metric ? 100000.0 : 1000000.0 / 25.4;
        const APERTURE_SHAPE round(SHAPE_ROUND, static_cast<int32_t>(std::lround(width_mm_ * units_per_mm)));
        if (!define_current_aperture(round, true)) throw READ_FAILED();
      }
    }
    // Selected only when it changes: a selection flushes the queue, and a pen draws stroke by stroke.
    if (sink_dcode != dcode_) select_sink_dcode(dcode_);
  }

  // Labels draw with the pen's D code, or with the text D code of the options. Auto-Select fits a
  // round aperture to the text height instead, found among the apertures or made above the pens' D
  // codes (or at the text D code).
  int32_t label_dcode(int32_t height) {
    const HPGL_IMPORT_OPTIONS& o = hpgl_import_options;
    if (o.flags & HPGL_AUTO_TEXT_DCODE) {
      uint32_t index = NO_APERTURE;
      const int32_t hint = o.text_dcode != 0 ? o.text_dcode : o.first_dcode + hpgl::PEN_COUNT;
      if (!text_stroke_dcode(index, height, hint)) throw READ_FAILED();
      return aperture_at(index).dcode;
    }
    if (o.text_dcode != 0) return o.text_dcode;
    select_pen_dcode();
    return dcode_;
  }

  DCODE_JOURNAL& journal_;
  std::vector<HPGL_LABEL>& labels_;
  const double factor_;  // database units per plotter unit
  int pen_ = 1;
  double width_mm_ = hpgl::DEFAULT_PEN_WIDTH_MM;
  int32_t dcode_ = 0;
  int64_t fill_strokes_ = 0;  // what the plot's fills made so far
};

bool load_plot_text(std::string& text) {
  if (!open_data_file(current_import_file.path.c_str(), "rb", 0, false)) {
    file_read_error(current_import_file.path.c_str());
    return false;
  }
  for (int c = data_getc(); c >= 0; c = data_getc()) text.push_back(static_cast<char>(c));
  const bool failed = data_read_error();
  discard_data_file();
  if (failed) file_read_error(current_import_file.path.c_str());
  return !failed;
}

// A fill that would take more steps than a plot may: error 142 with what was met, naming the file.
void refuse_fill(const std::string& why) { show_read_file_error(0, FILL_LIMIT_ERROR_NUMBER, ("HPGL: " + why).c_str()); }

// The file through the converter, then loaded as converted Gerber data.
bool convert_and_load() {
  HPGL2_CONVERSION conversion;
  make_absolute_path(conversion.input_path, current_import_file.path.c_str(), nullptr);
  conversion.application_name = APPLICATION_FOLDER_NAME;
  conversion.stroke_label = stroke_converted_label;
  conversion.make_pads = hpgl_import_options.flags & HPGL_MAKE_PADS;
  if (!HPGL2ToGerber(conversion)) {
    if (conversion.too_large) refuse_expansion(0, conversion.error_text);
    else if (conversion.work_limit) refuse_fill(conversion.error_text);
    else show_read_file_error(conversion.error_line, SYNTAX_ERROR_NUMBER, conversion.error_text.c_str());
    return false;
  }
  const std::string hpgl_path = current_import_file.path;
  current_import_file = IMPORT_FILE();
  current_import_file.path = conversion.output_path;
  current_import_file.kind = IMPORT_HPGL;
  current_import_file.display_name = hpgl_path;
  return load_converter_gerber();
}

// One warning for the labels a missing font file left out.
void warn_missing_font() {
  if (missing_font_file.empty()) return;
  last_message_code = 10000;
  confirm_warning(WARN_INFO, true, "Can't find font file '%s': the labels of '%s' were not drawn",
                  missing_font_file.c_str(),
                  file_name_part(current_import_file.display_name.empty() ? current_import_file.path.c_str()
                                                                          : current_import_file.display_name.c_str()));
  missing_font_file.clear();
}

}  // namespace

bool ReadHpglFile() {
  MESSAGE_SCOPE scope;
  hpgl_labels.clear();
  missing_font_file.clear();
  std::string text;
  if (!load_plot_text(text)) return false;
  show_progress("Reading HPGL file '%s'", current_import_file.path.c_str());

  DCODE_JOURNAL journal;
  std::vector<HPGL_LABEL> labels;
  auto failed = [&] {
    discard_pending_elements();
    drop_staging();
    current_element = {};
    run_polygon_tracing(100, 0, 0, 0);
    try {
      finish_equivalences();
    } catch (...) {}
    drop_staging();
    current_element = {};
    journal.restore();
    if (last_error_number == 0) last_error_number = -1;
  };

  hpgl::PLOT_OPTIONS options;
  const uint8_t flags = hpgl_import_options.flags;
  options.ignore_ip = flags & HPGL_IGNORE_IP;
  options.isotropic = flags & HPGL_ISOTROPIC;
  options.ignore_fills = flags & HPGL_IGNORE_FILLS;
  bool ok = false;
  bool unsupported = false;
  try {
    SINK_OUTPUT output(journal, labels);
    hpgl::interpret_plot(text, options, output);
    flush_current_dcode();
    drop_current_bucket_if_empty();
    current_element = {};
    ok = last_error_number == 0 && finish_equivalences() >= 0;
  } catch (const hpgl::HPGL_UNSUPPORTED_EXCEPTION&) {
    unsupported = true;
  } catch (const hpgl::HPGL_SYNTAX_ERROR& e) {
    show_read_file_error(e.line, SYNTAX_ERROR_NUMBER, e.message.c_str());
  } catch (const hpgl::FILL_TOO_COMPLEX& e) {
    refuse_fill(e.text);
  } catch (const READ_FAILED&) {
  } catch (const QTR_EXCEPTION& e) {
    report_exception(e);
  } catch (...) {
    failed();
    throw;
  }
  if (!ok) {
    failed();
    if (!unsupported) return false;
    last_error_number = 0;
    text.clear();
    text.shrink_to_fit();
    missing_font_file.clear();
    const bool loaded = convert_and_load();
    if (loaded) warn_missing_font();
    return loaded;
  }
  hpgl_labels = std::move(labels);
  warn_missing_font();
  return true;
}
