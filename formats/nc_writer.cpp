#include "formats/nc_writer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

#include "formats/data_file.h"
#include "formats/export_driver.h"
#include "formats/nc_reader.h"
#include "formats/nc_writer_rout.h"
#include "geometry/transform.h"
#include "model/dcode_table.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "model/settings_block.h"
#include "model/text_block.h"
#include "model/units.h"
#include "model/walks.h"
#include "utility/char_coding.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"

// The NC export options record in the block: bytes 432..436, word 440, bytes 1127 and 1172, words
// 832 and 836, bytes 1173 and 1281, the f64 at 1176.
NC_FORMAT nc_output_options_from_block(const SETTINGS_BLOCK& block) {
  NC_FORMAT nc;
  nc.dialect = static_cast<int8_t>(block.word(432));
  nc.nc_flags = static_cast<uint8_t>(block.word(433));
  nc.format = {static_cast<uint8_t>(block.word(434)), static_cast<uint8_t>(block.word(435)),
               static_cast<uint8_t>(block.word(436))};
  nc.first_new_dcode = block.word(440);
  nc.zero_set = static_cast<uint8_t>(block.word(1127));
  nc.modes_line = static_cast<uint8_t>(block.word(1172));
  nc.top_m_code = block.word(832);
  nc.bottom_m_code = block.word(836);
  nc.feed_on = static_cast<uint8_t>(block.word(1173));
  nc.excellon_format = static_cast<uint8_t>(block.word(1281));
  nc.feed_rate = block.real(1176);
  nc.sieb_meyer_format = 0;
  return nc;
}

void nc_output_options_into_block(const NC_FORMAT& nc, SETTINGS_BLOCK& block) {
  block.word(432) = static_cast<uint8_t>(nc.dialect);
  block.word(433) = nc.nc_flags;
  block.word(434) = nc.format.flags;
  block.word(435) = nc.format.int_digits;
  block.word(436) = nc.format.dec_digits;
  block.word(440) = nc.first_new_dcode;
  block.word(1127) = nc.zero_set;
  block.word(1172) = nc.modes_line;
  block.word(832) = nc.top_m_code;
  block.word(836) = nc.bottom_m_code;
  block.word(1173) = nc.feed_on;
  block.word(1281) = nc.excellon_format;
  block.real(1176) = nc.feed_rate;
}

NC_FORMAT nc_output_options = nc_output_options_from_block(SETTINGS_BLOCK());
OUTPUT_FORMAT nc_output_format;
int nc_empty_outputs = 0;

namespace {

// The feed rate is in the job's units (inch per minute, or millimetre per second in a metric job): a
// units switch converts it with the data.
const bool feed_registered =
    (register_length_setting(LENGTH_KIND::FEED_DOUBLE, &nc_output_options.feed_rate, true), true);

const bool registered = register_reset_state("NC output options and number format", [] {
  nc_output_options = nc_output_options_from_block(SETTINGS_BLOCK());
  nc_output_format = OUTPUT_FORMAT();
  nc_empty_outputs = 0;
});

constexpr int OLD_SIEB_MEYER_TOOLS = 15;

OUTPUT_FORMAT& F = nc_output_format;

// A drill bucket found under a top-level bucket of a layer, with the tool it is drilled with.
struct TOOL_REG {
  EL_BUCKET* bucket;  // the top-level bucket (a step-and-repeat block holds the drilled one)
  int tool;
};

// One output unit: the holes of one tool over all layers, or one run of routing paths.
struct NC_ITEM {
  int layer;
  int tool;
  bool is_drill;
  size_t first;  // index into the registrations or the routing paths
  size_t count;
};

void put_line(const std::string& text) { data_puts_line(text.c_str()); }

// The tool of an 'N' aperture; 0 for another shape.
int nc_tool_of(const EL_BUCKET* b) {
  if (b->aperture == NO_APERTURE) return 0;
  const APERTURE_SHAPE& s = aperture_at(b->aperture).shape;
  return s.type == SHAPE_NC_TOOL ? s.tool_number() : 0;
}

bool is_nc_bucket(const EL_BUCKET* b) {
  return b->aperture != NO_APERTURE && aperture_at(b->aperture).shape.type == SHAPE_NC_TOOL;
}

// Warning 21 for a layer whose elements are not drill data; a declined warning ends the export.
void warn_not_drill_data(int layer) {
  if (!warning_number(21, WARN_YES_NO, layer)) {
    show_aborted_if_working();
    abort_operation(-1);
  }
}

// Wessel has no record for slots, drilled circles and routing paths: each kind left out is told once
// per file (warning 33, asked each time, so one answer does not cover the next kind); No ends the export.
void warn_left_out_of_wessel(uint8_t& told, uint8_t kind, const char* what) {
  if (told & kind) return;
  told |= kind;
  if (!warning_number(33, WARN_ASK_ALWAYS, what)) {
    show_aborted_if_working();
    abort_operation(-1);
  }
}

// An offset in database units as X and Y words, untransformed (repeat steps, zero set).
std::string offset_pair(int64_t x, int64_t y) {
  return F.format_value('X', static_cast<int64_t>(std::nearbyint(static_cast<double>(x) * F.scale))) +
         F.format_value('Y', static_cast<int64_t>(std::nearbyint(static_cast<double>(y) * F.scale)));
}

std::string zeros(int n) { return std::string(static_cast<size_t>(std::max(n, 0)), '0'); }

// The step from one text line to the next of a text block: a line height plus the line spacing,
// turned with the text.
lPOINT text_line_vector(const TEXT_SPEC& spec) {
  const double step = static_cast<double>(spec.height) + spec.spacing_y;
  const double a = spec.angle * M_PI / 180.0;
  return {static_cast<int32_t>(std::lround(-step * std::sin(a))),
          static_cast<int32_t>(std::lround(step * std::cos(a)))};
}

bool is_font(const std::string& font, const char* name) {
  if (font.size() != std::strlen(name)) return false;
  for (size_t i = 0; i < font.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(font[i])) != name[i]) return false;
  return true;
}

class NC_DRILL_WRITER {
 public:
  NC_DRILL_WRITER(int dialect, const LAYER_SET& set) : dialect_(dialect), set_(set) {}

  bool write() {
    collect_drill_buckets();
    collect_rout_paths(paths_, set_);
    build_units();
    write_header();
    bool previous_was_drill = true;
    for (const NC_ITEM& unit : units_) {
      if (unit.is_drill) {
        if (dialect_ == NC_OUTPUT_EXCELLON && !previous_was_drill) put_line(format1() ? "G81" : "G05");
        if (!write_drill_unit(unit)) return false;
      } else {
        if (wessel()) {
          warn_left_out_of_wessel(left_out_, 4, "Routing path");
          continue;
        }
        std::vector<EXPORT_PATH> run(paths_.begin() + static_cast<std::ptrdiff_t>(unit.first),
                                     paths_.begin() + static_cast<std::ptrdiff_t>(unit.first + unit.count));
        write_rout_run(dialect_, run);
      }
      previous_was_drill = unit.is_drill;
    }
    write_trailer();
    if (units_.empty()) report_nothing_to_drill();
    return true;
  }

 private:
  // The file holds only its header and trailer: say so rather than let it pass as a drill program
  // (a Gerber plot of drill flashes has round apertures, not NC tools).
  void report_nothing_to_drill() const {
    ++nc_empty_outputs;
    confirm_warning(WARN_INFO, true,
                    "Nothing to drill: %s hold%s no elements of shape type 'N' and no routing paths.\n"
                    "The NC file holds only its header and trailer",
                    layer_set_text(set_, false).c_str(), set_.has_two() ? "" : "s");
  }

  bool excellon() const { return dialect_ == NC_OUTPUT_EXCELLON; }
  bool wessel() const { return dialect_ == NC_OUTPUT_WESSEL; }
  bool sieb_meyer() const { return dialect_ == NC_OUTPUT_SIEB_MEYER; }
  bool known_dialect() const { return excellon() || wessel() || sieb_meyer(); }
  bool format1() const { return nc_output_options.excellon_format != 0; }
  uint8_t options() const { return nc_output_options.nc_flags; }

  // ---- Collecting ------------------------------------------------------------------------------

  void register_nested(EL_BUCKET* top, BUCKET_HEAD* head) {
    for (EL_BUCKET* b = head->first; b; b = b->next) register_bucket(top, b);
  }

  void register_bucket(EL_BUCKET* top, EL_BUCKET* b) {
    if (SR_BLOCK* block = b->sr_block()) {
      register_nested(top, block);
    } else if (b->type != EL_PATH) {
      if (!is_nc_bucket(b)) warn_not_drill_data(b->layer());
      else if (const int tool = nc_tool_of(b)) regs_.push_back({top, tool});
    }
  }

  void collect_drill_buckets() {
    for (int layer = set_.first; set_.next(layer);)
      for (int db = 0; db < 2; ++db) {
        if (!element_dbs[db].is_shown()) continue;
        for (SUBLAYER* s = element_dbs[db].layers[layer].first; s; s = s->next)
          for (EL_BUCKET* b = s->first; b; b = b->next) register_bucket(b, b);
      }
    std::stable_sort(regs_.begin(), regs_.end(), [](const TOOL_REG& a, const TOOL_REG& b) {
      if (a.tool != b.tool) return a.tool < b.tool;
      const int la = a.bucket->layer(), lb = b.bucket->layer();
      if (la != lb) return la < lb;
      const int ta = a.bucket->type == EL_SR_BLOCK ? 256 : a.bucket->type;
      const int tb = b.bucket->type == EL_SR_BLOCK ? 256 : b.bucket->type;
      return ta < tb;
    });
    regs_.erase(
        std::unique(regs_.begin(), regs_.end(),
                    [](const TOOL_REG& a, const TOOL_REG& b) { return a.bucket == b.bucket && a.tool == b.tool; }),
        regs_.end());
  }

  void build_units() {
    for (size_t i = 0; i < regs_.size();) {
      size_t n = 1;
      while (i + n < regs_.size() && regs_[i + n].tool == regs_[i].tool) ++n;
      units_.push_back({regs_[i].bucket->layer(), regs_[i].tool, true, i, n});
      i += n;
    }
    for (size_t i = 0; i < paths_.size();) {
      size_t n = 1;
      const int tool = rout_path_tool(paths_[i]);
      while (i + n < paths_.size() && rout_path_tool(paths_[i + n]) == tool) ++n;
      units_.push_back({paths_[i].bucket->layer(), tool, false, i, n});
      i += n;
    }
    for (const NC_ITEM& u : units_)
      if (u.tool >= 1 && u.tool <= MAX_LAYER) used_tools_[u.tool] = true;
    std::stable_sort(units_.begin(), units_.end(), [](const NC_ITEM& a, const NC_ITEM& b) {
      if (a.layer != b.layer) return a.layer < b.layer;
      if (a.tool != b.tool) return a.tool < b.tool;
      return a.is_drill && !b.is_drill;
    });
  }

  // ---- Header and trailer ------------------------------------------------------------------------

  // The diameter of a tool in output inches or millimetres.
  static double tool_diameter(int tool) {
    return static_cast<double>(nc_tool_table.size[tool]) * output_unit_factor / 1000000.0;
  }

  std::string sieb_meyer_diameter(int tool) const {
    const double d = tool_diameter(tool);
    return F.metric ? str_printf("%d", static_cast<int>(std::lround(d * 100.0))) : str_printf("%.10g", d);
  }

  void write_tool_table(char letter, const char* suffix) {
    for (int tool = 1; tool <= 255; ++tool) {
      if (!used_tools_[tool]) continue;
      const std::string diameter =
          excellon() ? decimal_text(tool_diameter(tool), F.decimal_digits) : sieb_meyer_diameter(tool);
      put_line(str_printf("T%02d%c", tool, letter) + diameter + suffix);
    }
  }

  void write_header() {
    if (excellon()) {
      write_excellon_header();
    } else if (sieb_meyer()) {
      if (options() & NCO_TIME_STAMP) write_time_stamp_header("", "");
      write_sieb_meyer_header();
    }
  }

  void write_excellon_header() {
    const NC_FORMAT& o = nc_output_options;
    if (options() & NCO_TOOL_PARAMETERS) {
      data_newline();
      put_line("M48");
      if (options() & NCO_UNITS_LINE) {
        if (format1()) put_line("FMAT,1");
        std::string units = F.metric ? "METRIC" : "INCH";
        if (!(options() & NC_DECIMAL_POINT)) {
          units += (o.format.flags & CF_LEADING_ZEROS_OMITTED) ? ",TZ" : ",LZ";
          if (o.format.int_digits && o.format.dec_digits)
            units += "," + zeros(o.format.int_digits) + "." + zeros(o.format.dec_digits);
        }
        put_line(units);
      }
      write_tool_table('C', "");
    }
    put_line("%");
    if (o.modes_line) {
      put_line(F.metric ? "M71" : format1() ? "M70" : "M72");
      put_line((o.format.flags & CF_ABSOLUTE) ? "G90" : "G91");
    }
    // The zero set is the point the coordinates are counted from: the cursor location when they are
    // written from it, (0, 0) when they are absolute, so that a machine and our reader, which add it
    // to every coordinate, put the holes where they are.
    if (o.zero_set) put_line("G93" + offset_pair(F.origin.x, F.origin.y));
  }

  void write_sieb_meyer_header() {
    NC_FORMAT& o = nc_output_options;
    bool two_integer_digits = false;
    int code = sieb_meyer_base_code(o.format, (options() & NC_DECIMAL_POINT) != 0, two_integer_digits);
    data_putc('%');
    if (code != 0) {
      if (export_settings.coding() == CODING_EIA) code += 10;
      if (o.zero_set) code += 5000;
      else if (code == 1) code = 1000;
      else if (code == 2) code = 3000;
      else code += 3000;
      data_printf("%%%d", code);
    }
    data_newline();
    if (two_integer_digits) {
      o.format.int_digits = 2;
      // Keeps the decimal-point and all-digits modes of the options.
      const OUTPUT_POINT cursor = F.cursor;
      F.set_nc_number_format(options(), NUMBER_FORMAT{o.format.flags, o.format.int_digits, o.format.dec_digits});
      F.cursor = cursor;
    }
    if (o.top_m_code != 0) put_line(str_printf("M%d", o.top_m_code));
    // The zero set is the origin of the coordinates, as for Excellon's G93.
    if (code >= 5000 && o.zero_set) put_line("M49,FA" + offset_pair(F.origin.x, F.origin.y));
    o.sieb_meyer_format = code;
  }

  void write_trailer() {
    if (excellon()) {
      put_line("M30");
    } else if (sieb_meyer()) {
      const NC_FORMAT& o = nc_output_options;
      if (o.bottom_m_code != 0) put_line(str_printf("M%d", o.bottom_m_code));
      if (!(options() & NCO_TOOL_PARAMETERS)) return;
      if (o.sieb_meyer_format >= 3000) {
        put_line("$");
        write_tool_table('D', "SFRNA");
        put_line("$");
      } else if (o.sieb_meyer_format != 0) {
        // The old table: a group of six '$' per tool 1..15, the size first; no line ends.
        data_putc('$');
        for (int tool = 1; tool <= OLD_SIEB_MEYER_TOOLS; ++tool) {
          if (used_tools_[tool]) data_puts(sieb_meyer_diameter(tool).c_str());
          data_puts("$$$$$$");
        }
      }
    }
  }

  // ---- Units -------------------------------------------------------------------------------------

  bool write_drill_unit(const NC_ITEM& unit) {
    current_tool_ = 0;
    for (size_t k = unit.first; k < unit.first + unit.count; ++k) {
      const TOOL_REG& reg = regs_[k];
      tool_change_pending_ = current_tool_ != reg.tool;
      current_tool_ = reg.tool;
      if (tool_change_pending_) {
        if (nc_tool_table.type[reg.tool] == TOOL_UNDEFINED && !warning_number(26, WARN_YES_NO, reg.tool)) {
          show_aborted_if_working();
          if (last_error_number == 0) last_error_number = -1;
          return false;
        }
        if (excellon()) put_line(str_printf("T%02d", reg.tool));
        else if (wessel()) put_line(str_printf("M20X%d", reg.tool));
      }
      write_bucket(reg.bucket, 0);
    }
    return true;
  }

  // The tool of a bucket for writing: 0 for a routing path, and for a shape that is not an NC tool
  // (after warning 21).
  int bucket_tool(const EL_BUCKET* b) const {
    if (b->type == EL_PATH) return 0;
    if (!is_nc_bucket(b)) {
      warn_not_drill_data(b->layer());
      return 0;
    }
    return nc_tool_of(b);
  }

  // Whether a block holds, at any depth, drill data of the current tool.
  bool holds_current_tool(const BUCKET_HEAD* head) const {
    for (const EL_BUCKET* b = head->first; b; b = b->next) {
      if (const SR_BLOCK* block = b->sr_block()) {
        if (holds_current_tool(block)) return true;
      } else if (bucket_tool(b) == current_tool_) {
        return true;
      }
    }
    return false;
  }

  bool write_nested(const BUCKET_HEAD* head, int depth) {
    bool written = false;
    for (EL_BUCKET* b = head->first; b; b = b->next) written |= write_bucket(b, depth);
    return written;
  }

  bool write_bucket(EL_BUCKET* b, int depth) {
    if (b->type == EL_SR_BLOCK) return write_step_repeat(b, depth);
    if (bucket_tool(b) != current_tool_) return false;
    if (b->type == EL_GROUP) {
      if (!element_type_shown(EL_PAD) || !b->block) return false;
      const TEXT_BLOCK* text = b->text_block();
      if (!wessel() && text && is_canned_text(text->spec)) {
        write_canned_text(text->spec);
        return true;
      }
      return write_nested(b->block, depth);
    }
    if (!element_type_shown(b->type)) return false;
    switch (b->type) {
      case EL_PAD: write_holes(b); return true;
      case EL_TRACE:
        if (wessel()) {
          warn_left_out_of_wessel(left_out_, 1, "Slot");
          return false;
        }
        write_slots(b);
        return true;
      case EL_ARC:
        if (wessel()) {
          warn_left_out_of_wessel(left_out_, 2, "Drilled circle");
          return false;
        }
        write_circles(b);
        return true;
      default: return false;
    }
  }

  // ---- Elements ----------------------------------------------------------------------------------

  // A database point of the copy being written, as output counts; delta is set against the last
  // point.
  OUTPUT_POINT output_point(int64_t x, int64_t y) {
    const int64_t px = x + repeat_offset.x + sr_displacement.x, py = y + repeat_offset.y + sr_displacement.y;
    const OUTPUT_POINT p = F.transform(px, py);
    if (p.x == OUTPUT_OVERFLOW) report_nc_overflow(px, py);
    F.delta = COUNT_POINT{p.x - F.last.x, p.y - F.last.y};
    return p;
  }

  std::string point_both(int64_t x, int64_t y) {
    const OUTPUT_POINT p = output_point(x, y);
    return F.format_point_both(p.x, p.y);
  }

  // The coordinates of a drill hit: unchanged words are left out unless forced, but a hit is never
  // written as an empty line (a second hit at the same place would be lost).
  std::string hit_words(int64_t x, int64_t y, bool force) {
    const OUTPUT_POINT p = output_point(x, y);
    std::string text = F.format_point_pair(p.x, p.y, force || F.both_coordinates);
    if (text.empty()) text = F.format_point_pair(p.x, p.y, true);
    return text;
  }

  // "T%d" on the first line after a tool change in Sieb & Meyer (the flag is cleared).
  std::string pending_tool_word() {
    if (!sieb_meyer() || !tool_change_pending_) return std::string();
    tool_change_pending_ = false;
    return str_printf("T%d", current_tool_);
  }

  std::string pending_pattern_starts() {
    std::string text;
    for (; pending_m31_ > 0; --pending_m31_) text += "M31";
    return text;
  }

  void write_holes(const EL_BUCKET* b) {
    for (const EL_REC* r = b->first; r; r = r->next) {
      const PAD_REC* pad = static_cast<const PAD_REC*>(r);
      std::string line = wessel() ? "M1" : "";
      const bool forced = tool_change_pending_;
      line += hit_words(pad->x, pad->y, forced);
      if (forced) line += pending_tool_word();
      tool_change_pending_ = false;
      line += pending_pattern_starts();
      put_line(line);
    }
    if (wessel()) put_line("M3X0Y0");
  }

  void write_slots(const EL_BUCKET* b) {
    for (const EL_REC* r = b->first; r; r = r->next) {
      const TRACE_REC* t = static_cast<const TRACE_REC*>(r);
      std::string line = point_both(t->x1, t->y1) + "G85";
      if (sieb_meyer()) {
        line += pending_tool_word() + pending_pattern_starts();
        put_line(line);
        put_line(point_both(t->x2, t->y2));
      } else {
        put_line(line + point_both(t->x2, t->y2));
      }
    }
  }

  void write_circles(const EL_BUCKET* b) {
    const int64_t tool_size = nc_tool_table.size[current_tool_];
    for (const EL_REC* r = b->first; r; r = r->next) {
      const ARC_WORDS& a = static_cast<const ARC_REC*>(r)->arc;
      if ((a.quadrants & 31) != 31) continue;
      const int64_t outer = tool_size + 2 * static_cast<int64_t>(a.radius);
      std::string line = point_both(a.cx, a.cy) + "G84";
      line += excellon() ? format_length('X', outer) : format_length('R', outer / 2);
      line += pending_tool_word() + pending_pattern_starts();
      put_line(line);
    }
  }

  std::string format_length(char letter, int64_t value) const {
    return F.format_value(letter, static_cast<int64_t>(std::nearbyint(static_cast<double>(value) * F.scale)));
  }

  // ---- Canned text -------------------------------------------------------------------------------

  // The machine drills canned text in its own dot font (Excellon 4X7, Sieb & Meyer 5X7), its dots a
  // cell of 1.2 tool diameters apart, seven cells high, without extra character spacing (each line
  // gets its own position): any other text goes out as its holes, or the board would get other
  // glyphs or another size than the job shows.
  bool is_canned_text(const TEXT_SPEC& spec) const {
    const bool machine_font = excellon()     ? is_font(spec.font, "4X7")
                              : sieb_meyer() ? is_font(spec.font, "5X7")
                                             : is_font(spec.font, "4X7") || is_font(spec.font, "5X7");
    if (!machine_font || spec.mirrored || (spec.angle != 0.0 && spec.angle != 90.0)) return false;
    return spec.width == 0 && spec.spacing_x == 0 && has_machine_height(spec);
  }

  // Within 1 % of the height the machine draws with the current tool (the tool table's digits round
  // the size a little).
  bool has_machine_height(const TEXT_SPEC& spec) const {
    const double tool = current_tool_ >= 1 && current_tool_ <= 255 ? nc_tool_table.size[current_tool_] : 0;
    const double machine_height = 7 * 1.2 * tool;
    return machine_height > 0 && std::fabs(spec.height - machine_height) <= 0.01 * machine_height;
  }

  void write_canned_text(const TEXT_SPEC& spec) {
    const int code = spec.angle == 90.0 ? 98 : 97;
    const lPOINT step = text_line_vector(spec);
    int64_t x = spec.origin_x, y = spec.origin_y;
    size_t start = 0;
    while (start <= spec.text.size()) {
      size_t end = spec.text.find('\n', start);
      if (end == std::string::npos) end = spec.text.size();
      std::string text = spec.text.substr(start, end - start);
      while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
      std::string line;
      if (sieb_meyer()) line = point_both(x, y) + pending_tool_word() + " ";
      line += str_printf("M%d,", code) + text + pending_pattern_starts();
      put_line(line);
      if (excellon()) put_line(point_both(x, y));
      x -= step.x;
      y -= step.y;
      start = end + 1;
    }
  }

  // ---- Step and repeat ---------------------------------------------------------------------------

  bool write_step_repeat(EL_BUCKET* b, int depth) {
    const SR_BLOCK* block = b->sr_block();
    if (!block || !holds_current_tool(block)) return false;
    const SR_PARAMS& p = block->params;
    const int64_t copies = static_cast<int64_t>(p.nx) * p.ny;
    if (!(options() & NCO_SR_CODES) || copies < 2 || !(excellon() || sieb_meyer())) return write_expanded(block, depth);
    return excellon() ? write_excellon_pattern(block, depth) : write_sieb_meyer_pattern(block, depth);
  }

  bool write_expanded(const SR_BLOCK* block, int depth) {
    const REPEAT_OFFSET saved = repeat_offset;
    bool written = false;
    for (int32_t i = block->params.nx - 1; i >= 0; --i)
      for (int32_t j = block->params.ny - 1; j >= 0; --j) {
        repeat_position(repeat_offset, saved.x, saved.y, i, j, block->params);
        written |= write_nested(block, depth + 1);
      }
    repeat_offset = saved;
    return written;
  }

  void end_excellon_pattern() {
    if (++pattern_count_ > 3 && !warning_number(22, WARN_YES_NO)) {
      show_aborted_if_working();
      abort_operation(-1);
    }
    put_line(format1() ? "M24" : "M01");
  }

  const char* repeat_code() const { return format1() ? "M26" : "M02"; }

  bool write_excellon_pattern(const SR_BLOCK* block, int depth) {
    const SR_PARAMS& p = block->params;
    if (depth == 0) {
      put_line("M25");
      pattern_count_ = 0;
    }
    const bool written = write_nested(block, depth + 1);
    if (written && !(options() & NCO_NO_R_REPEATS)) {
      auto repeat = [&](int32_t count, int64_t dx, int64_t dy) {
        if (count <= 1) return;
        end_excellon_pattern();
        put_line(str_printf("R%d", count) + repeat_code() + offset_pair(dx, dy));
      };
      repeat(p.ny, 0, p.step_y);
      repeat(p.nx, p.step_x, 0);
    } else if (written) {
      end_excellon_pattern();
      for (int32_t row = 0; row < p.ny; ++row) {
        for (int32_t k = 1; k < p.nx; ++k) put_line(repeat_code() + offset_pair(p.step_x, 0));
        if (row + 1 < p.ny) put_line(repeat_code() + offset_pair(-static_cast<int64_t>(p.nx - 1) * p.step_x, p.step_y));
      }
      put_line(repeat_code());
    }
    if (depth == 0) put_line(format1() ? "M27" : "M08");
    return written;
  }

  bool write_sieb_meyer_pattern(const SR_BLOCK* block, int depth) {
    const SR_PARAMS& p = block->params;
    const int starts = (p.ny > 1) + (p.nx > 1);
    pending_m31_ += starts;
    if (!write_nested(block, depth + 1)) {
      // Nothing carried the pattern starts: no repeats of an empty pattern.
      pending_m31_ = std::max(0, pending_m31_ - starts);
      return false;
    }
    auto repeats = [&](int32_t count, int64_t dx, int64_t dy) {
      if (count <= 1) return;
      data_puts((offset_pair(0, 0) + "M50").c_str());
      for (int64_t k = 1; k < count; ++k) {
        data_newline();
        data_puts((offset_pair(k * dx, k * dy) + "M50").c_str());
      }
      data_puts("M30");
      data_newline();
    };
    repeats(p.nx, p.step_x, 0);
    repeats(p.ny, 0, p.step_y);
    return true;
  }

  int dialect_;
  const LAYER_SET& set_;
  std::vector<TOOL_REG> regs_;
  std::vector<EXPORT_PATH> paths_;
  std::vector<NC_ITEM> units_;
  bool used_tools_[256] = {};
  int current_tool_ = 0;
  bool tool_change_pending_ = false;
  int pending_m31_ = 0;
  int pattern_count_ = 0;
  uint8_t left_out_ = 0;  // the kinds Wessel left out and told (1 slots, 2 drilled circles, 4 routing paths)
};

}  // namespace

int sieb_meyer_base_code(const COORD_FORMAT& format, bool decimal_point, bool& two_integer_digits) {
  two_integer_digits = false;
  if (!(format.flags & CF_ABSOLUTE)) return 0;
  const bool leading_omitted = (format.flags & CF_LEADING_ZEROS_OMITTED) != 0;
  const int i = format.int_digits, d = format.dec_digits;
  if (format.flags & CF_METRIC) {
    if (decimal_point) return 2;
    if (leading_omitted) return d == 2 ? 1 : d == 3 ? 2 : 0;
    if (d == 2) return i == 3 ? 3 : i == 4 ? 4 : 0;
    if (d == 3) return i == 3 ? 5 : i == 4 ? 6 : 0;
    return 0;
  }
  if (decimal_point) return 8;
  if (d == 3 || d == 4) {
    two_integer_digits = true;
    if (d == 3) return leading_omitted ? 7 : 9;
    return leading_omitted ? 8 : 10;
  }
  return 0;
}

void report_nc_overflow(int64_t x, int64_t y) {
  double d[2];
  to_display_units(d, static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)),
                   static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX)));
  const std::string at =
      str_printf("%s, %s", decimal_text(d[0], display_decimals).c_str(), decimal_text(d[1], display_decimals).c_str());
  show_error_number(195, at.c_str(), display_unit_name(), F.description().c_str());
  abort_operation(-1);
  throw OPERATION_ABORT{};
}

namespace {

// Whether the file written says its units and number format, so that a reader needs no options:
// Excellon in its INCH/METRIC line (and G91 in the modes lines when incremental), Sieb & Meyer in its
// format code. Wessel has no place for them.
bool nc_file_states_format(const NC_FORMAT& o) {
  const bool absolute_or_said = (o.format.flags & CF_ABSOLUTE) || o.modes_line;
  switch (o.dialect) {
    case 0: return (o.nc_flags & NCO_TOOL_PARAMETERS) && (o.nc_flags & NCO_UNITS_LINE) && absolute_or_said;
    case 2: return o.sieb_meyer_format != 0;
    default: return false;
  }
}

// The drill options a reader must be given for the file, as the import's drill options name them.
std::string nc_reader_options_text(const NC_FORMAT& o) {
  const COORD_FORMAT& f = o.format;
  const char* zeros = (o.nc_flags & NC_DECIMAL_POINT)        ? "decimal point"
                      : (o.nc_flags & NC_ALL_DIGITS)         ? "all digits"
                      : (f.flags & CF_LEADING_ZEROS_OMITTED) ? "leading zeros omitted"
                                                             : "trailing zeros omitted";
  return str_printf("%s, %s, %s, %s, %d.%d", nc_dialect_name(o.dialect), (f.flags & CF_METRIC) ? "mm" : "inch", zeros,
                    (f.flags & CF_ABSOLUTE) ? "absolute" : "incremental", f.int_digits, f.dec_digits);
}

}  // namespace

bool WriteNCFile(const std::string& path, const LAYER_SET& set) {
  XFORM_SCOPE transform_scope;
  const NC_FORMAT& o = nc_output_options;
  // EIA has no '$', which marks the Sieb & Meyer tool table: the sizes would be lost unsaid.
  if (o.dialect == 2 && (o.nc_flags & NCO_TOOL_PARAMETERS) && export_settings.coding() == CODING_EIA) {
    show_error_number(42,
                      "Character coding is set to EIA.\nEIA has no '$' to mark the Sieb & Meyer tool table: export "
                      "without the tool table or in another coding.");
    return false;
  }
  F.origin = OUTPUT_POINT{output_format.origin.x, output_format.origin.y};
  F.cursor = OUTPUT_POINT{output_format.cursor.x, output_format.cursor.y};
  F.set_nc_number_format(o.nc_flags, NUMBER_FORMAT{o.format.flags, o.format.int_digits, o.format.dec_digits});
  F.g_two_digits = true;
  F.last = COUNT_POINT{};
  const int dialect = o.dialect + 6;
  show_progress("Writing to '%s' (%s)", path.c_str(), nc_dialect_name(o.dialect));
  const REPEAT_OFFSET saved_offset = repeat_offset;
  repeat_offset = REPEAT_OFFSET{};
  struct RESTORE {
    REPEAT_OFFSET offset;
    ~RESTORE() { repeat_offset = offset; }
  } restore{saved_offset};
  NC_DRILL_WRITER writer(dialect, set);
  if (!writer.write() || last_error_number != 0) return false;
  // A file that cannot say its format is read back wrong by any reader that guesses it: the user
  // learns what the reader must be told, for each such file of the export.
  if (o.dialect >= 0 && o.dialect <= 2 && !nc_file_states_format(o))
    confirm_warning_text(WARN_INFO, format_message_text(false, 74, path.c_str(), nc_reader_options_text(o).c_str()));
  return true;
}

bool export_nc_file(const std::string& path, const LAYER_SET& set) {
  last_error_number = 0;
  if (!open_data_file(path.c_str(), "wb", export_settings.coding(), false)) {
    show_error_number(25, "write", path.c_str());
    return false;
  }
  // Whatever ends the write early (a cancel, memory) leaves the old target as it was.
  struct DISCARD_UNLESS_CLOSED {
    bool closed = false;
    ~DISCARD_UNLESS_CLOSED() {
      if (!closed) discard_data_file();
      clear_progress_text();
    }
  } guard;
  bool ok = false;
  try {
    ok = WriteNCFile(path, set);
  } catch (const OPERATION_ABORT& a) {
    if (a.code > 0) show_error_number(a.code);
    else if (last_error_number == 0) last_error_number = -1;
  } catch (const QTR_EXCEPTION& e) {
    report_exception(e);
    if (last_error_number == 0) last_error_number = -1;
  }
  if (!ok || last_error_number != 0) return false;
  guard.closed = true;
  if (!close_data_file()) {
    if (last_error_number == 0) show_error_number(5);
    return false;
  }
  return true;
}
