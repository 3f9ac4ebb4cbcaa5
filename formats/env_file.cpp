/*
 * Turns the job's setup (apertures, NC tools, layer attributes, frame and grid) into an
 * environment text and back. On saving, ENV_WRITER builds the whole text in memory and notes
 * whether the data needs a higher version, and write_env_file may then ask and build it again
 * before it touches the disk. On loading, ENV_PARSER takes numbers and words from an ENV_READER
 * into an ENV_CONTENT, and apply_environment changes the job only after the whole text was
 * accepted. Writer and parser must agree on field order, units and version rules, so a change in
 * one needs the matching change in the other.
 */
#include "formats/env_file.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "formats/export_driver.h"
#include "formats/import_commands.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/job_file.h"
#include "model/nc_tools.h"
#include "model/transcode.h"
#include "model/units.h"
#include "platform/dialog_port.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/replace_file.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

namespace {

// Values the third-party readers of these files expect at fixed places; nobody here reads them.
constexpr int FIXED_VALUES[3] = {18688, 20736, 20224};
constexpr int V1_SLOTS = 90;  // D10 .. D99
constexpr int V2_COLOUR_LAYERS = 32;
// Limits the D code word of a record and also the first line of the file, which holds the bracket
// and the version.
constexpr size_t RANGE_TEXT_MAX = 16;
constexpr size_t LAYER_NAME_MAX = 80;
constexpr size_t CUSTOM_NAME_MAX = 29;
// The layer state bits that travel through the file: 0x01, 0x02, 0x08 and 0x10. Other bits of a
// layer's state belong to the job and survive a load.
constexpr uint8_t STATE_BITS = 0x1B;
// In version 3 this bit of the state field means layer type 2; in version 4 the same bit is an
// ordinary state bit. The version must therefore be known before the field is interpreted.
constexpr uint8_t STATE_V3_TYPE_2 = 0x10;
// A bigger file cannot be an environment; refusing it keeps a stray pick from filling memory.
constexpr std::streamsize MAX_FILE_BYTES = 16 << 20;
constexpr const char* SUBFIGURE_MARK = "<Subfigure>";

enum : int { RAISE_NONE = 0, RAISE_TO_3 = 1, RAISE_TO_4 = 2 };

// Adds "env" only when the path has no extension, so "job" becomes "job.env" and "job.txt" stays.
// Reading, writing and the messages all go through here and so name the same file.
std::string with_env_extension(const char* path) {
  std::string out = path ? path : "";
  if (extension_text(out.c_str()).empty()) change_extension(out, "env");
  return out;
}

// Database units per unit of the file: millimetres when the format flags say metric, else inches.
double file_units_per(uint8_t format_flags) { return db_units_per((format_flags & 0x04) ? UNIT_MM : UNIT_INCH); }

// to_chars ignores the locale, so the decimal sign is a point, as from_chars expects on reading. A
// value that is not finite is written as 0.
std::string general_text(double value, int precision) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, std::isfinite(value) ? value : 0.0,
                               std::chars_format::general, precision);
  return std::string(buffer, r.ptr);
}

// ---- Writer ----------------------------------------------------------------------------------------

class ENV_WRITER {
 public:
  ENV_WRITER(int version, uint32_t options, std::string folder, const char* data_file)
      : version_(version), options_(options), folder_(std::move(folder)), data_file_(data_file) {
    // The low byte of the options holds the format flags. They select the unit and number of
    // decimals for every length written later, and the same byte goes into the header so that the
    // reader picks the same unit.
    const uint8_t flags = static_cast<uint8_t>(options & 0xFF);
    per_unit_ = file_units_per(flags);
    decimals_ = unit_decimals((flags & 0x04) ? UNIT_MM : UNIT_INCH);
  }

  // The whole text; false when the user refused to leave out an undefined D code in use.
  bool write(const LAYER_SET& layers) {
    // The pieces that follow start with their own line break, so the header ends without one. The
    // options are written as second byte, third byte, low byte, the order in which read_header
    // takes them.
    text_ = str_printf("[<%d\n%s\n%u %u %u", version_, job_name().c_str(), (options_ >> 8) & 0xFF,
                       (options_ >> 16) & 0xFF, options_ & 0xFF);
    if (!write_apertures()) return false;
    write_layers(layers);
    write_extents();
    return true;
  }

  // The version the data needs (the requested one when it fits).
  int needed_version() const {
    // Only meaningful after write(), which collects the raise requests. A result above the
    // requested version means that the text already built holds simplified or omitted entries.
    return raise_ == RAISE_TO_4 ? 4 : raise_ == RAISE_TO_3 ? std::max(version_, 3) : version_;
  }
  const std::string& text() const { return text_; }

 private:
  static std::string job_name() {
    const std::string name = import_shell_hooks::job_file_name();
    return file_name_part(name.c_str());
  }

  void raise(int level) {
    // A request for version 4 outranks one for 3, whatever order they arrive in. A request that
    // the current version already meets changes nothing.
    if (level == RAISE_TO_4 && version_ < 4) raise_ = RAISE_TO_4;
    if (level == RAISE_TO_3 && version_ < 3 && raise_ == RAISE_NONE) raise_ = RAISE_TO_3;
  }

  std::string length(double value) const { return ftoa_trim(value / per_unit_, decimals_); }
  std::string size_field(const APERTURE_SHAPE& s, bool first) const {
    const int32_t v = first ? s.first_size : s.second_size;
    // A blanked shape is written as its real type, with that type's sizes.
    const bool count = (shape_flags(s.real_type()) & (first ? SF_FIRST_NOT_DIM : SF_SECOND_NOT_DIM)) != 0;
    // Some shapes use a size as a plain number, such as a count. It must not be divided by the
    // unit factor, and ENV_PARSER::size_field makes the same distinction from the same shape
    // flags.
    return count ? str_printf("%d", v) : length(v);
  }
  std::string default_form(uint8_t type, const APERTURE_SHAPE& s) const {
    return str_printf("%d %s %s", type, size_field(s, true).c_str(), size_field(s, false).c_str());
  }

  // The shape part of a record (after the D codes).
  std::string shape_form(const APERTURE_SHAPE& s) {
    const uint8_t type = s.real_type();
    switch (type) {
      case SHAPE_THERMAL:
        if (version_ >= 3) {
          return str_printf("5 %s %s %s %u %s", length(s.first_size).c_str(), length(s.thermal_inner()).c_str(),
                            length(s.second_size).c_str(), s.thermal_cut_count(),
                            general_text(s.thermal_angle(), 6).c_str());
        }
        // The short form has no fields for the number of cuts or the angle. Only 4 cuts at 45
        // degrees can go without them; 3 cuts, for example, ask for version 3.
        if (s.thermal_cut_count() != 4 || s.thermal_angle() != 45.0) raise(RAISE_TO_3);
        return str_printf("7 %s %s", length(s.first_size).c_str(), length(s.thermal_inner()).c_str());
      case SHAPE_CUSTOM: {
        // Below version 3 a record has just a type and two sizes, so the custom shape is reduced
        // to that form and version 3 is requested.
        if (version_ < 3) {
          raise(RAISE_TO_3);
          return default_form(SHAPE_MACRO, s);
        }
        // The byte at index 4 of the custom data marks a subfigure with the value 3. The file
        // carries it as a prefix of the name, and read_custom_record turns the prefix back into
        // the byte.
        const bool subfigure = s.data.size() > 4 && s.data[4] == 3;
        std::string name = s.data.size() >= CUSTOM_HEADER_BYTES ? custom_block_name(s.data) : std::string();
        // The reader takes the name as one word, so a space inside it would shift all following
        // fields.
        for (char& c : name)
          if (std::isspace(static_cast<unsigned char>(c))) c = '_';
        if (name.empty()) name = "<Undefined>";
        // The first size appears twice: the reader takes it from the front of the record and
        // passes over the two sizes after the name.
        return str_printf("14 %s %u %s%s %s %s", length(s.first_size).c_str(), list_record_count(s.data),
                          subfigure ? SUBFIGURE_MARK : "", name.c_str(), length(s.first_size).c_str(),
                          length(s.second_size).c_str());
      }
      case SHAPE_NC_TOOL: {
        std::string out = default_form(type, s);
        // From version 4 the reader expects the tool type here, so the field and the version test
        // in read_records belong together.
        if (version_ >= 4) out += str_printf(" %d", s.effective_tool_type());
        return out;
      }
      case SHAPE_ROUNDED_RECT:
        if (version_ >= 4) {
          return str_printf("17 %s %s %s", length(s.first_size).c_str(), length(s.second_size).c_str(),
                            length(s.first_word).c_str());
        }
        // Without a field for the corner value the shape is written as a plain rectangle, and
        // version 4 is requested.
        raise(RAISE_TO_4);
        return default_form(SHAPE_RECT, s);
      default: return default_form(type, s);
    }
  }

  // Undefined shapes are left out (asking once when elements use one); polygon pseudo-apertures
  // carry nothing a job's setup needs.
  bool written(const APERTURE& rec) {
    const uint8_t type = rec.shape.real_type();
    if (type == SHAPE_POLYGON) return false;
    if (type != SHAPE_UNDEFINED) return true;
    // A refusal is thrown so that it leaves the record loop at once; write_apertures catches it
    // and returns false, which ends the save before a file is opened. An undefined D code that is
    // not in use is dropped without a question.
    if (rec.used() && !confirm_error_number("It will not be saved", 50, rec.dcode)) throw OPERATION_ABORT{};
    return false;
  }

  bool write_apertures() {
    struct RECORD {
      int32_t dcode;
      std::string shape;
    };
    // The records are collected first, because version 2 writes their number ahead of them and the
    // later versions compare neighbours to form ranges.
    std::vector<RECORD> records;
    DCODE_ITER it;
    try {
      while (it.next())
        if (written(*it.record)) records.push_back({it.record->dcode, shape_form(it.record->shape)});
    } catch (const OPERATION_ABORT&) {
      return false;
    }
    if (version_ == 2) {
      text_ += str_printf("\n%zu\n", records.size());
      for (const RECORD& r : records) text_ += str_printf("%d %s\n", r.dcode, r.shape.c_str());
      return true;
    }
    text_ += "\n\n";
    // Neighbouring D codes with the same shape text share one line. If 10, 11 and 12 have equal
    // shapes and 14 follows, end stops at index 3, the line starts with "10-12", and 14 gets its
    // own line because it is not 12 + 1.
    for (size_t i = 0; i < records.size();) {
      size_t end = i + 1;
      while (end < records.size() && records[end].dcode == records[end - 1].dcode + 1 &&
             records[end].shape == records[i].shape)
        ++end;
      if (end - i > 1) text_ += str_printf("%d-", records[i].dcode);
      text_ += str_printf("%d %s\n", records[end - 1].dcode, records[i].shape.c_str());
      i = end;
    }
    // The word "0" ends the list for read_records, which has no count to go by.
    text_ += "0\n";
    return true;
  }

  void write_layers(const LAYER_SET& layers) {
    for (int l = 1; l <= MAX_LAYER; ++l) {
      if (!layers.contains(l)) continue;
      const LAYER_ATTR& a = layer_attrs[l];
      // A layer whose data went into the given file is shown, so that the file is read with it.
      const uint8_t state = static_cast<uint8_t>((a.cfg.state & STATE_BITS) | (data_file_ ? LAYER_VISIBLE : 0));
      const std::string name = data_file_ ? env_name_text(data_file_, a.cfg.bnum) : env_layer_name(l, folder_.c_str());
      if (version_ == 2) {
        // Version 2 has colour places for layers 1 to 32 only. A higher layer is left out of this
        // text and version 3 is requested.
        if (l > V2_COLOUR_LAYERS) {
          raise(RAISE_TO_3);
          continue;
        }
        // The short line has no place for a type or for the state bits 0x08 and 0x10, so a layer
        // that uses one of them requests version 4.
        if ((state & 0x18) || a.cfg.type != 0) raise(RAISE_TO_4);
        text_ += str_printf("%d %s\n", l, name.c_str());
        continue;
      }
      uint8_t written_state = state;
      if (version_ == 3) {
        if ((state & 0x18) || a.cfg.type != 0) raise(RAISE_TO_4);
        // A version 3 state field holds the negative bit and the mark for type 2, nothing else.
        // Sending the raw state would let its 0x10 bit be read as type 2.
        written_state = (state & LAYER_NEGATIVE) | (a.cfg.type == 2 ? STATE_V3_TYPE_2 : 0);
      }
      text_ += str_printf("%d %d %d %s", l, a.colour, written_state, name.c_str());
      if (version_ >= 4) text_ += str_printf(" %d %d", a.cfg.type, a.cfg.bnum);
      text_ += '\n';
    }
    // Layer number 0 ends the layer list; read_layer_number reports it as the end. No line break
    // follows, because the next piece brings its own.
    text_ += '0';
    if (version_ >= 3) text_ += str_printf("\n%d %d %d", FIXED_VALUES[0], FIXED_VALUES[1], FIXED_VALUES[2]);
  }

  void write_extents() {
    // Width and height are subtracted as doubles, since a frame from a large negative to a large
    // positive coordinate would overflow 32 bits. The parser stops after the layer list, so it
    // does not take these values back.
    const lRECT& frame = job_display.frame;
    text_ += "\n" + length(static_cast<double>(frame.xmax) - frame.xmin) + " " +
             length(static_cast<double>(frame.ymax) - frame.ymin) + " " + length(job_display.grid_step.x);
    if (version_ == 2) write_colour_block();
    text_ += "\n" + length(frame.xmin) + " " + length(frame.ymin) + "\n]\n";
  }

  void write_colour_block() {
    // The order of values is fixed: 8 colours, the 3 fixed values, 4 constants, then the colours
    // of layers 9 to 32. That makes 39 values at ten per line, so the fourth line has nine. The
    // colours come from all 32 layers, including those not chosen for saving.
    std::vector<long> values;
    for (int l = 1; l <= 8; ++l) values.push_back(layer_attrs[l].colour);
    for (int v : FIXED_VALUES) values.push_back(v);
    for (int v : {0, 0, 0, 90}) values.push_back(v);
    for (int l = 9; l <= V2_COLOUR_LAYERS; ++l) values.push_back(layer_attrs[l].colour);
    for (size_t i = 0; i < values.size(); ++i) text_ += str_printf(i % 10 == 0 ? "\n%ld" : " %ld", values[i]);
    // One bit per layer, with layer 1 in the lowest bit: if only layer 3 is negative, the number
    // is 1 << 2 = 4.
    uint32_t negative = 0;
    for (int l = 1; l <= V2_COLOUR_LAYERS; ++l)
      if (layer_attrs[l].cfg.state & LAYER_NEGATIVE) negative |= 1u << (l - 1);
    text_ += str_printf("\n%u", negative);
  }

  int version_;
  uint32_t options_;
  std::string folder_;     // where the file is written, which its layers' data-file names start from
  const char* data_file_;  // when given, the file every layer's data went into
  double per_unit_ = 1;
  int decimals_ = 6;
  // Set by raise() while the text is built and read by needed_version() afterwards. A writer
  // serves one attempt, so each new version starts with a fresh one.
  int raise_ = RAISE_NONE;
  std::string text_;
};

bool write_whole_file(const std::string& path, const std::string& text) {
  // The chain stops at the first step that fails, so commit is reached only after the whole text
  // was written.
  REPLACING_FILE file;
  if (!file.open(path) || !file.write(text.data(), text.size()) || !file.commit()) {
    file_write_error(path.c_str());
    return false;
  }
  return true;
}

// ---- Reader ----------------------------------------------------------------------------------------

// The number readers of the environment stream. Every failure throws the text that error 172 shows.
class ENV_READER {
 public:
  explicit ENV_READER(std::string text) : text_(std::move(text)) {}

  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return at_end() ? '\0' : text_[pos_]; }
  void skip_blanks() {
    while (!at_end() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }

  // "%d ": an optional sign and digits, then white space.
  bool env_try_int(int& out) {
    // On failure the position goes back to here, blanks included, so that a caller can treat a
    // missing number as the end of a list.
    const size_t saved = pos_;
    skip_blanks();
    size_t p = pos_;
    bool negative = false;
    if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) negative = text_[p++] == '-';
    const size_t digits = p;
    int64_t value = 0;
    while (p < text_.size() && std::isdigit(static_cast<unsigned char>(text_[p]))) {
      // The value is held at 2147483648, so a long run of digits cannot overflow 64 bits. That is
      // one above the largest int, which leaves room for the smallest negative one: "99999999999"
      // gives 2147483647 and "-99999999999" gives -2147483648.
      value = std::min<int64_t>(value * 10 + (text_[p] - '0'), int64_t{INT32_MAX} + 1);
      ++p;
    }
    if (p == digits) {
      pos_ = saved;
      return false;
    }
    value = negative ? -value : value;
    out = static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    pos_ = p;
    skip_blanks();
    return true;
  }
  int EnvReadInt() {
    int v = 0;
    if (!env_try_int(v)) throw_error("Missing number");
    return v;
  }
  int EnvReadIntInRange(int lo, int hi) {
    const int v = EnvReadInt();
    // A value outside the range becomes the lower bound, not the nearer one, and raises no error:
    // 9 in the range 0 to 6 gives 0.
    return lo <= v && v <= hi ? v : lo;
  }
  // "%lf ": a finite decimal number, then white space.
  double EnvReadDouble() {
    skip_blanks();
    size_t p = pos_;
    // from_chars accepts a minus sign but no plus sign, so a leading plus is stepped over here.
    if (p < text_.size() && text_[p] == '+') ++p;
    double value = 0;
    const auto r = std::from_chars(text_.data() + p, text_.data() + text_.size(), value, std::chars_format::general);
    if (r.ec != std::errc() || !std::isfinite(value)) throw_error("Missing number");
    pos_ = static_cast<size_t>(r.ptr - text_.data());
    skip_blanks();
    return value;
  }
  // Up to n characters up to and including a line end (CR LF, LF or CR), without the line end.
  std::string EnvReadLine(size_t n) {
    std::string out;
    // When n characters are reached first, the rest of the line, its end included, stays for the
    // next read.
    while (!at_end() && out.size() < n) {
      const char c = text_[pos_++];
      if (c == '\n') break;
      if (c == '\r') {
        if (peek() == '\n') ++pos_;
        break;
      }
      out += c;
    }
    return out;
  }
  // A word of at most n characters; longer words are refused with the text.
  std::string read_word(size_t n, const char* what) {
    skip_blanks();
    const size_t start = pos_;
    while (!at_end() && !std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    // The whole word is taken before its length is tested, so the error text can show it in full.
    std::string word = text_.substr(start, pos_ - start);
    if (word.empty()) throw_error("Missing number");
    if (word.size() > n) throw_error("%s: %s", what, word.c_str());
    skip_blanks();
    return word;
  }

 private:
  std::string text_;
  size_t pos_ = 0;
};

// Parses a whole file into ENV_CONTENT; every refusal throws its text.
class ENV_PARSER {
 public:
  ENV_PARSER(ENV_READER& in, ENV_CONTENT& out) : in_(in), out_(out) {}

  void parse() {
    // The header must come first: it sets the version that selects the branch below and the unit
    // that every length depends on.
    read_header();
    if (out_.version == 1) read_version_1();
    else if (out_.version == 2) read_version_2();
    else read_records();
    // Version 1 has no step here, because its frame and colours lie between and after the aperture
    // data and read_version_1 handles them itself.
    if (!out_.with_layers) return;
    if (out_.version == 2) read_v2_layers();
    else if (out_.version >= 3) read_layer_lines();
  }

 private:
  void read_header() {
    // Blanks are not skipped here, so the bracket must be the very first character.
    if (in_.peek() != '[') throw_error("Environment file text must start with a '['");
    const std::string first_line = in_.EnvReadLine(RANGE_TEXT_MAX);
    out_.version = 1;
    // "[<4" gives version 4, read by a second reader over the text after "<", and a job name line
    // follows. A first line without "<" means version 1, which has no name line.
    if (first_line.size() > 1 && first_line[1] == '<') {
      ENV_READER version(first_line.substr(2));
      out_.version = version.EnvReadInt();
      out_.job_name = in_.EnvReadLine(LAYER_NAME_MAX * 4);
    }
    out_.options[0] = static_cast<uint8_t>(in_.EnvReadIntInRange(0, 6));
    out_.options[1] = static_cast<uint8_t>(in_.EnvReadIntInRange(0, 6));
    out_.options[2] = static_cast<uint8_t>(in_.EnvReadIntInRange(0, 255));
    per_unit_ = file_units_per(out_.options[2]);
    if (out_.version < ENV_VERSION_FIRST || out_.version > ENV_VERSION_LAST) throw_error("Incorrect version");
  }

  int32_t length() {
    const double v = std::rint(in_.EnvReadDouble() * per_unit_);
    // The limit is tested on the double, because converting a value outside the 32-bit range to an
    // integer is undefined.
    if (std::fabs(v) > DIMENSION_LIMIT) throw_error("Number out of range");
    return static_cast<int32_t>(v);
  }
  int32_t size_field(uint8_t type, bool first) {
    const bool count = (shape_flags(type) & (first ? SF_FIRST_NOT_DIM : SF_SECOND_NOT_DIM)) != 0;
    if (!count) return length();
    const double v = std::rint(in_.EnvReadDouble());
    if (std::fabs(v) > DIMENSION_LIMIT) throw_error("Number out of range");
    return static_cast<int32_t>(v);
  }
  void read_sizes(APERTURE_SHAPE& s) {
    s.first_size = size_field(s.type, true);
    s.second_size = size_field(s.type, false);
  }

  static APERTURE_SHAPE thermal_shape(const THERMAL_PARAMS& p) {
    APERTURE_SHAPE s(SHAPE_ROUND, p.outer);
    if (!set_thermal_aperture(p, s)) throw_error("Invalid thermal: %s", p.text().c_str());
    return s;
  }

  // The shape of a record of versions 1 and 2: type and two sizes.
  APERTURE_SHAPE plain_shape(int type) {
    APERTURE_SHAPE s(static_cast<uint8_t>(type), 0);
    read_sizes(s);
    // In these versions a thermal record has just two sizes, too few to build a thermal, so it
    // becomes a round shape of the first size.
    if (type == SHAPE_THERMAL) return APERTURE_SHAPE(SHAPE_ROUND, s.first_size);
    // This type gives the outer and inner size; the remaining thermal parameters come from
    // defaults().
    if (type == SHAPE_THERMAL_PENDING) {
      THERMAL_PARAMS p;
      p.defaults(s.first_size, s.second_size);
      return thermal_shape(p);
    }
    return s;
  }

  void add_aperture(int32_t first, int32_t last, const APERTURE_SHAPE& shape, const std::string& range_text) {
    // A negative first number stands for a tool table entry, which is not an aperture and skips
    // the validity test. Nothing reaches the job here; the entry waits in the content for
    // apply_environment.
    if (first >= 0 && !shape.is_valid(false)) throw_error("Incorrect D Codes: %s", range_text.c_str());
    out_.apertures.push_back({first, last, shape});
  }

  void read_version_1() {
    int32_t dcodes[V1_SLOTS];
    // A D code outside 0 to 9999 becomes 0.
    for (int32_t& d : dcodes) d = in_.EnvReadIntInRange(0, 9999);
    if (out_.with_layers) {
      out_.frame_width = length();
      out_.frame_height = length();
      const int32_t grid = length();
      // A grid outside 1 to 100000 database units is kept as 0, which apply_environment takes as
      // "leave the job's grid alone".
      out_.grid = grid >= 1 && grid <= 100000 ? grid : 0;
      out_.has_frame = true;
    } else {
      // These are the frame and grid values. They must still be consumed, or the shapes below
      // would be read from the wrong place.
      for (int i = 0; i < 3; ++i) in_.EnvReadDouble();
    }
    for (int i = 0; i < 3; ++i) in_.EnvReadDouble();
    for (int32_t d : dcodes) {
      // The shape is read before the slot is judged, because an empty slot also occupies its
      // fields in the file.
      const int type = in_.EnvReadIntInRange(0, SHAPE_ROUNDED_RECT);
      APERTURE_SHAPE s = plain_shape(type);
      if (type == SHAPE_THERMAL) s.first_size = 0;
      // Empty slots and undefined shapes define nothing.
      if (is_valid_dcode(d) && s.type != SHAPE_UNDEFINED) add_aperture(d, d, s, std::to_string(d));
    }
    if (!out_.with_layers) return;
    // The colours have no count: they run until the next text is not a number or each layer has
    // one. The list starts with layer 1, and a colour outside 1 to 15 becomes 1.
    for (int colour = 0; out_.colours.size() < MAX_LAYER && in_.env_try_int(colour);)
      out_.colours.push_back(colour >= 1 && colour <= 15 ? colour : 1);
  }

  void read_version_2() {
    const int count = in_.EnvReadIntInRange(0, 9999);
    for (int i = 0; i < count; ++i) {
      const int dcode = in_.EnvReadInt();
      if (!is_valid_dcode(dcode)) throw_error("Incorrect D Codes: %d", dcode);
      const int type = in_.EnvReadIntInRange(0, SHAPE_ROUNDED_RECT);
      if (type == SHAPE_CUSTOM) throw_error("Custom aperture D%d needs version 3", dcode);
      add_aperture(dcode, dcode, plain_shape(type), std::to_string(dcode));
    }
  }

  // "first-last", a single D code, or a negative number for an NC tool table entry.
  static bool parse_range(const std::string& text, int32_t& first, int32_t& last) {
    // "10-12" gives 10 and 12, and "10" gives 10 twice. In "-5" the minus is consumed as the sign,
    // so it gives -5 twice; "10-" fails because no number follows the dash.
    const char* p = text.c_str();
    const char* end = p + text.size();
    auto number = [&](int32_t& out) {
      const auto r = std::from_chars(p, end, out);
      if (r.ec != std::errc()) return false;
      p = r.ptr;
      return true;
    };
    if (!number(first)) return false;
    last = first;
    if (p == end) return true;
    if (*p++ != '-' || !number(last)) return false;
    return p == end;
  }

  void read_records() {
    for (;;) {
      const std::string range = in_.read_word(RANGE_TEXT_MAX, "Incorrect D Codes");
      if (range == "0") return;
      int32_t first = 0, last = 0;
      if (!parse_range(range, first, last)) throw_error("%s", range.c_str());
      if (first > last) throw_error("Incorrect D Codes: %s", range.c_str());
      if (first >= 0 && (!is_valid_dcode(first) || !is_valid_dcode(last)))
        throw_error("Incorrect D Codes: %s", range.c_str());
      int type = in_.EnvReadIntInRange(0, SHAPE_ROUNDED_RECT);
      // An undefined type counts as a polygon from here on, so its two sizes are read by the
      // polygon's rules and the record is stored as one.
      if (type == SHAPE_UNDEFINED) type = SHAPE_POLYGON;
      APERTURE_SHAPE s(static_cast<uint8_t>(type), 0);
      switch (type) {
        case SHAPE_THERMAL: {
          THERMAL_PARAMS p;
          p.outer = length();
          p.inner = length();
          p.cut_width = length();
          p.cut_count = in_.EnvReadInt();
          p.angle = in_.EnvReadDouble();
          s = thermal_shape(p);
          break;
        }
        case SHAPE_CUSTOM: s = read_custom_record(); break;
        case SHAPE_NC_TOOL: {
          s.first_size = length();
          // For a tool the second size is its number, not a length, and a number outside 1 to 255
          // becomes 1.
          s.second_size = in_.EnvReadIntInRange(1, 255);
          const int tool_type = out_.version >= 4 ? in_.EnvReadIntInRange(0, TOOL_ROUT) : TOOL_UNDEFINED;
          if (tool_type != TOOL_UNDEFINED) s.set_explicit_tool_type(tool_type);
          break;
        }
        case SHAPE_ROUNDED_RECT:
          s.first_size = length();
          s.second_size = length();
          // The field is unsigned, so a negative length is set to 0 instead of wrapping round to a
          // huge value.
          s.first_word = static_cast<uint32_t>(std::max(0, length()));
          break;
        default: read_sizes(s); break;
      }
      // A tool table entry only makes sense for a tool.
      if (first < 0 && type != SHAPE_NC_TOOL) continue;
      add_aperture(first, last, s, range);
    }
  }

  APERTURE_SHAPE read_custom_record() {
    const int32_t size = length();
    in_.EnvReadInt();  // the primitive count; the primitives themselves are not in the file
    std::string name = in_.read_word(LAYER_NAME_MAX * 4, "Name");
    const bool subfigure = name.rfind(SUBFIGURE_MARK, 0) == 0;
    if (subfigure) name.erase(0, std::strlen(SUBFIGURE_MARK));
    // The limit applies to the name without the subfigure mark, which is why the mark is removed
    // first.
    if (name.size() > CUSTOM_NAME_MAX)
      throw_error("A maximum of %zu characters are allowed in custom aperture name:\n%s", CUSTOM_NAME_MAX,
                  name.c_str());
    // The two sizes after the name are read only to move past them; they still have to be numbers
    // within the limit.
    length();
    length();
    APERTURE_SHAPE s;
    // The file holds no primitives, so the aperture is a placeholder of the given size. The word
    // the writer uses for an empty name becomes a null name again.
    make_placeholder_custom(s, name == "<Undefined>" ? nullptr : name.c_str(), size);
    if (subfigure && s.data.size() > 4) s.data[4] = 3;
    return s;
  }

  int read_layer_number() {
    int layer = 0;
    // A 0 and text that is not a number both end the list, and the callers' loops stop on the 0
    // returned. Any other number outside the layer range is an error.
    if (!in_.env_try_int(layer) || layer == 0) return 0;
    if (layer < 1 || layer > MAX_LAYER) throw_error("Invalid layer number: %d", layer);
    return layer;
  }

  void read_v2_layers() {
    while (const int layer = read_layer_number()) {
      ENV_LAYER l;
      l.layer = layer;
      l.colour = -1;  // version 2 keeps colours in a block the reader passes over
      l.name = in_.read_word(LAYER_NAME_MAX, "Name");
      out_.layers.push_back(l);
    }
  }

  void read_layer_lines() {
    while (const int layer = read_layer_number()) {
      ENV_LAYER l;
      l.layer = layer;
      l.colour = in_.EnvReadInt();
      const int state = in_.EnvReadInt();
      l.state = static_cast<uint8_t>(state & STATE_BITS);
      l.name = in_.read_word(LAYER_NAME_MAX, "Name");
      if (out_.version >= 4) {
        l.type = static_cast<uint8_t>(in_.EnvReadIntInRange(0, LAYER_TYPE_MAX));
        l.bnum = static_cast<uint8_t>(in_.EnvReadIntInRange(0, 255));
      } else {
        // The type comes from bit 0x10 of the raw field, and the next line then clears that bit,
        // since in version 3 it is not a state. A field of 0x10 gives type 2 and state 0.
        l.type = (state & STATE_V3_TYPE_2) ? 2 : 0;
        l.state &= LAYER_VISIBLE | LAYER_NEGATIVE;
      }
      out_.layers.push_back(l);
    }
  }

  ENV_READER& in_;
  ENV_CONTENT& out_;
  // Set by read_header from the format flags; a length read before that would not be scaled.
  double per_unit_ = 1;
};

bool read_text_file(const std::string& path, std::string& out) {
  // Binary mode keeps the number of bytes read equal to the size measured below and leaves the
  // line ends for EnvReadLine to handle.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || size > MAX_FILE_BYTES) return false;
  in.seekg(0);
  out.assign(static_cast<size_t>(size), '\0');
  in.read(out.data(), size);
  return static_cast<std::streamoff>(in.gcount()) == size;
}

bool apply_tool_entry(const APERTURE_SHAPE& s, bool keep_differing) {
  NC_TOOL tool;
  tool.tool = s.tool_number();
  tool.size = s.first_size;
  tool.type = s.has_own_tool_type() ? static_cast<uint32_t>(s.own_tool_type()) : uint32_t{TOOL_UNDEFINED};
  // With keep_differing a tool is set only if its number is free, an equal tool counts as done,
  // and a different one is refused with a message. Without it the entry goes straight into the
  // table.
  if (!keep_differing || nc_tool_table.is_free(tool.tool)) return nc_tool_table.set(tool);
  if (nc_tool_table.matches(tool)) return true;
  show_error("Tool T%d of the environment file differs from the job's tool T%d", tool.tool, tool.tool);
  return false;
}

}  // namespace

namespace {

// The data file a layer names: where From Layers finds it, else beside the job file; empty when the
// name names no file.
std::string layer_data_file(int layer) {
  // With an error code, is_regular_file reports a bad path as false instead of throwing.
  std::error_code ec;
  std::string path = layer_file_path(layer);
  if (std::filesystem::is_regular_file(path, ec)) return path;
  const std::string job = import_shell_hooks::job_file_name();
  if (job.empty()) return {};
  std::string absolute, folder;
  make_absolute_path(absolute, job.c_str(), nullptr);
  folder_of(folder, absolute.c_str());
  path = layer_file_path(layer, folder.c_str());
  return std::filesystem::is_regular_file(path, ec) ? path : std::string();
}

}  // namespace

std::string env_name_text(const std::string& given, int bnum) {
  std::string name;
  size_t i = 0;
  while (i < given.size() && std::isspace(static_cast<unsigned char>(given[i]))) ++i;
  // Blanks become underscores because the reader takes the name as one word. " top layer " first
  // gives "top_layer_", and the step below cuts the end to "top_layer"; underscores at the end of
  // the given name go too. An empty result with bnum 3 gives "Layer3".
  for (; i < given.size(); ++i) name += std::isspace(static_cast<unsigned char>(given[i])) ? '_' : given[i];
  while (!name.empty() && name.back() == '_') name.pop_back();
  if (name.empty()) name = str_printf("Layer%d", bnum);
  return name;
}

std::string env_layer_name(int layer, const char* env_folder) {
  const LAYER_ATTR& a = layer_attrs[layer];
  std::string given = a.name;
  // A name taken from another folder (the job's, or where the import started) would be looked for
  // in the environment's folder again, and not be found.
  if (env_folder && !given.empty())
    if (const std::string file = layer_data_file(layer); !file.empty())
      given = relative_to_directory(file.c_str(), env_folder);
  return env_name_text(given, a.cfg.bnum);
}

bool write_env_file(const char* path_in, int version, const LAYER_SET& layers, uint32_t options,
                    const char* data_file) {
  const std::string path = with_env_extension(path_in);
  std::string absolute, folder;
  make_absolute_path(absolute, path.c_str(), nullptr);
  folder_of(folder, absolute.c_str());
  MESSAGE_SCOPE scope;
  // Version 1 can be read but not written, so a request for 1 becomes 2.
  version = std::clamp(version, 2, ENV_VERSION_LAST);
  for (;;) {
    ENV_WRITER writer(version, options, folder, data_file);
    if (!writer.write(layers)) return false;
    const int needed = writer.needed_version();
    // If the data fits, the text is written at once. Otherwise the user picks from a list whose
    // index is the version minus 2, so a needed version 4 is entry 2.
    if (needed == version) return write_whole_file(path, writer.text());
    // Nothing has been written yet: Cancel leaves an earlier file of the name untouched.
    platform::CHOICE_REQUEST request{"Env File Version", {"2", "3", "4"}, needed - 2};
    const int chosen = platform::dialog_port().choose_item(request);
    if (chosen < 0 || chosen > 2) return false;
    // Choosing the current version again accepts the simplified text. Another choice builds a new
    // text, which may lead to the question again: going from 2 to 3 still asks when a layer needs
    // 4.
    if (chosen + 2 == version) return write_whole_file(path, writer.text());
    version = chosen + 2;
  }
}

bool save_environment_named(const char* path, int version) {
  LAYER_SET named(false);
  for (int l = 1; l <= MAX_LAYER; ++l)
    if (!layer_attrs[l].name.empty()) named.set(l, true);
  const NUMBER_FORMAT f = export_settings.gerber_format();
  // Packs the flags into byte 0, the integer digits into byte 1 and the decimal digits into byte
  // 2. Flags 4 with 2 and 4 digits give 0x040204, which the writer prints as "2 4 4".
  const uint32_t options = f.flags | (uint32_t{f.integer_digits} << 8) | (uint32_t{f.decimal_digits} << 16);
  if (!write_env_file(path, version, named, options)) return false;
  show_info("Morvast environment saved to '%s'", with_env_extension(path).c_str());
  return true;
}

bool read_env_file(const char* path_in, bool with_layers, ENV_CONTENT& out, const char* shown_name) {
  const std::string path = with_env_extension(path_in);
  const std::string shown = shown_name && *shown_name ? shown_name : path;
  // The content is cleared on entry and again when parsing fails, so the caller does not get a
  // half-read environment.
  out = ENV_CONTENT();
  out.with_layers = with_layers;
  last_error_number = 0;
  std::string text;
  if (!read_text_file(path, text)) {
    file_read_error(path.c_str());
    return false;
  }
  try {
    ENV_READER reader(std::move(text));
    ENV_PARSER(reader, out).parse();
    return true;
  } catch (const QTR_EXCEPTION& e) {
    show_error_number(172, shown.c_str(), (":\n" + e.text).c_str());
    out = ENV_CONTENT();
    return false;
  }
}

void apply_env_layer_setup(const ENV_CONTENT& content, const ENV_LAYER& from, int layer) {
  LAYER_ATTR& attr = layer_attrs[layer];
  if (from.colour >= 0) attr.set_colour(from.colour);
  // Version 2 lines carry only a name, so the layer keeps its state, type and bnum.
  if (content.version < 3) return;
  // Version 3 carries only the negative bit: the layer keeps its other state bits.
  const uint8_t carried = content.version >= 4 ? STATE_BITS : uint8_t{LAYER_NEGATIVE};
  // Clears the carried bits and takes them from the file, leaving the rest. With version 4, a job
  // state of 0x24 and a file state of 0x01 give 0x25.
  attr.cfg.state = static_cast<uint8_t>((attr.cfg.state & ~carried) | (from.state & carried));
  attr.cfg.type = from.type;
  if (content.version >= 4) attr.cfg.bnum = from.bnum;
}

bool apply_environment(const ENV_CONTENT& content, bool allow_equivalents) {
  // The first refusal ends the work, and definitions made before it stay in the job. Layers,
  // colours and frame are touched only after all apertures were accepted.
  for (const ENV_APERTURE& a : content.apertures) {
    if (a.first < 0) {
      if (!apply_tool_entry(a.shape, allow_equivalents)) return false;
      continue;
    }
    for (int32_t d = a.first; d <= a.last; ++d) {
      // The definition goes to the current aperture, so the D code must be selected before each
      // call. The loop leaves the last one selected.
      current_aperture = {d, NO_APERTURE};
      if (!define_current_aperture(a.shape, allow_equivalents)) return false;
    }
  }
  if (!content.with_layers) return true;
  for (const ENV_LAYER& l : content.layers) {
    layer_attrs[l.layer].name = l.name;
    apply_env_layer_setup(content, l, l.layer);
  }
  // Entry 0 belongs to layer 1. The parser holds the list to MAX_LAYER entries, so the index stays
  // within the layers.
  for (size_t i = 0; i < content.colours.size(); ++i) layer_attrs[i + 1].set_colour(content.colours[i]);
  if (content.has_frame) {
    // The frame keeps its lower left corner and takes only its size from the file.
    job_display.frame.xmax = job_display.frame.xmin + content.frame_width;
    job_display.frame.ymax = job_display.frame.ymin + content.frame_height;
    if (content.grid > 0) job_display.grid_step = {content.grid, content.grid};
  }
  return true;
}

bool LoadEnvironment(const char* path, bool with_layers, bool allow_equivalents, const char* shown_name) {
  ENV_CONTENT content;
  // A file that cannot be read or parsed returns here, before any change to the job.
  if (!read_env_file(path, with_layers, content, shown_name)) return false;
  if (!apply_environment(content, allow_equivalents)) return false;
  const std::string shown = shown_name && *shown_name ? shown_name : with_env_extension(path);
  if (with_layers) show_info("Morvast environment loaded from '%s'", shown.c_str());
  else show_info("Apertures imported from '%s'", shown.c_str());
  return true;
}
