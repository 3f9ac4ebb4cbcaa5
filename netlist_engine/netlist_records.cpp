/*
 * Builds the fixed-column text records of the netlist files and puts finished files on disk. Test
 * records are assembled field by field from helpers that pad, cap or reject values, so the columns
 * stay aligned. Conductor traces pass through a writer that remembers the last net, layer and
 * aperture to merge consecutive traces, and needs a flush after the last one. The output file
 * gathers text under a temporary name through open, write and commit, in that order; whatever is
 * not committed is removed.
 */
#include "netlist_engine/netlist_records.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "netlist_engine/run_state.h"

namespace {

constexpr int32_t LARGEST_COORDINATE = 999999;
constexpr int32_t LARGEST_SIZE = 9999;
constexpr size_t OUTPUT_BUFFER_BYTES = 0x80000;

// 'X' with -1234 gives X-001234. The value is widened to 64 bits because the magnitude of the
// smallest int32_t does not fit in 32. The limit is tested before anything is appended, since a
// seventh digit would shift the later columns.
void append_coordinate(std::string& out, char letter, int32_t value) {
  char text[24];
  const int64_t magnitude = std::llabs(static_cast<int64_t>(value));
  std::snprintf(text, sizeof text, "%c%c%06lld", letter, value < 0 ? '-' : '+', static_cast<long long>(magnitude));
  if (magnitude > LARGEST_COORDINATE)
    throw_net_error(TLK_DATA_ERROR,
                    std::string("Coordinate value is too large.\nIPC format allows for at most 6 digits (in tenth mil "
                                "or micron units).\nData contains coordinate ") +
                        text);
  out += text;
}

void append_padded(std::string& out, const std::string& text, size_t columns) {
  out += text.substr(0, columns);
  if (text.size() < columns) out.append(columns - text.size(), ' ');
}

}  // namespace

std::string net_label(int32_t net, bool n_numbers) { return (n_numbers ? "N" : "") + std::to_string(net); }

// The longest label, N-2147483648, has 12 characters, so the result is 14 columns for every
// int32_t.
std::string padded_net_name(int32_t net, bool n_numbers) {
  std::string name = net_label(net, n_numbers);
  if (name.size() < 14) name.append(14 - name.size(), ' ');
  return name;
}

std::string format_net_field(int32_t net, bool no_connection, bool n_numbers) {
  if (net == -1 || no_connection) return "N/C           ";
  return padded_net_name(net, n_numbers);
}

char soldermask_code(bool upper_open, bool lower_open) {
  if (upper_open) return lower_open ? '0' : '2';
  return lower_open ? '1' : '3';
}

// The cap keeps a size within its four digits: a converted 12000 is written as 9999. Unlike a
// coordinate, an oversized value raises no error.
int32_t size_field(int32_t database_units) { return std::min(convert_coordinate(database_units), LARGEST_SIZE); }

std::string format_coordinates(int32_t x, int32_t y) {
  std::string out;
  append_coordinate(out, 'X', x);
  append_coordinate(out, 'Y', y);
  return out;
}

// The widths are 3 type, 14 net, 3 blank, 6 reference, 5 dash and blanks, 1 mark, 6 hole, 3
// access, 16 coordinates, 15 feature, 2 soldermask and 6 layer span, 80 together. Each optional
// field has a blank branch of equal width, so the two must be changed together.
std::string format_test_record(const TEST_RECORD& r, bool n_numbers) {
  std::string line;
  line.reserve(81);
  line += r.continuation ? '0' : '3';
  line += r.kind;
  line += '7';
  line += format_net_field(r.net, r.no_connection, n_numbers);
  line += "   ";
  append_padded(line, r.reference, 6);
  line += "-    ";
  line += r.end_point ? ' ' : 'M';
  char field[32];
  const bool drill_kind = r.kind == TEST_KIND_DRILL || r.kind == TEST_KIND_TOOLING || r.kind == TEST_KIND_BLIND_VIA;
  if (drill_kind && !r.continuation) {
    std::snprintf(field, sizeof field, "D%04d%c", static_cast<int>(size_field(r.hole_size)), r.plating);
    line += field;
  } else {
    line += "      ";
  }
  std::snprintf(field, sizeof field, "A%02d", r.access);
  line += field;
  line += format_coordinates(convert_coordinate(r.x), convert_coordinate(r.y));
  if (r.has_feature) {
    const int32_t width = size_field(r.width);
    int32_t height = size_field(r.height);
    // A circle is given by its diameter alone: 600 by 600 becomes X0600Y0000. Converted sizes are
    // compared, so inputs that differ only below the rounding count as equal.
    if (r.feature_letter == 'C' && width == height) height = 0;
    std::snprintf(field, sizeof field, "X%04dY%04dR000 ", static_cast<int>(width), static_cast<int>(height));
    line += field;
  } else {
    line.append(15, ' ');
  }
  line += 'S';
  line += r.soldermask;
  if (r.kind == TEST_KIND_BLIND_VIA) {
    std::snprintf(field, sizeof field, "L%02dL%02d", r.first_layer, r.last_layer);
    line += field;
  } else {
    line.append(6, ' ');
  }
  return line;
}

std::string ipc_header(const std::string& base_filename, bool metric) {
  return "P  JOB   " + base_filename + "\nP  CODE  01\nP  UNITS " + (metric ? "SI" : "CUST") +
         "\nP  TITLE STANDARD\nP  NUM   1000\nP  VER   IPC-D-356A\n";
}

// Compares the converted trace with the held net, layer, letter and sizes, then extends the open
// record or starts a 378 record and replaces the held values. Only consecutive matches merge, so
// the order of the calls decides how many records result.
void CONDUCTOR_WRITER::trace(int32_t net, int layer, char letter, int32_t width, int32_t height, int32_t x1, int32_t y1,
                             int32_t x2, int32_t y2) {
  layer = std::min(layer, 99);
  const int32_t w = convert_coordinate(width);
  const int32_t h = letter == 'C' ? 0 : convert_coordinate(height);
  char marker = ' ';
  char text[96];
  if (net == net_ && letter == letter_ && w == width_ && h == height_ && layer == layer_) {
    // The break waits until a third trace arrives, so a record of exactly two gets no empty 078
    // line.
    if (on_line_ == 2) {
      out_ += "\n078 ";
      on_line_ = 0;
    }
    marker = '*';
  } else {
    if (on_line_ > 0) out_ += '\n';
    on_line_ = 0;
    net_ = net;
    layer_ = layer;
    width_ = w;
    height_ = h;
    letter_ = letter;
    std::snprintf(text, sizeof text, "378%s L%02d X%d", padded_net_name(net, n_numbers_).c_str(), layer,
                  static_cast<int>(w));
    out_ += text;
    if (h != 0) out_ += "Y" + std::to_string(h);
  }
  const int32_t sx = convert_coordinate(x1), sy = convert_coordinate(y1);
  const int32_t ex = convert_coordinate(x2), ey = convert_coordinate(y2);
  std::snprintf(text, sizeof text, "%cX%dY%d ", marker, static_cast<int>(sx), static_cast<int>(sy));
  out_ += text;
  // An end coordinate equal to the start is left out: 100,200 to 300,200 gives X100Y200 X300.
  if (ex != sx) out_ += "X" + std::to_string(ex);
  if (ey != sy) out_ += "Y" + std::to_string(ey);
  ++on_line_;
}

// Supplies the newline that trace leaves pending; with no open record it adds no text.
void CONDUCTOR_WRITER::flush() {
  if (on_line_ > 0) out_ += '\n';
  net_ = -1;
  on_line_ = 0;
}

// Ten neighbours give lines of four, five and one. The net's own name takes one place on the first
// line, so either kind of full line is 78 characters long.
std::string adjacency_record(int32_t net, const std::vector<int32_t>& adjacent, bool n_numbers) {
  if (adjacent.empty()) return {};
  std::string out = "379" + padded_net_name(net, n_numbers) + " ";
  int on_line = 0, line_capacity = 4;
  for (int32_t other : adjacent) {
    if (on_line == line_capacity) {
      out += "\n079";
      on_line = 0;
      line_capacity = 5;
    }
    out += padded_net_name(other, n_numbers) + " ";
    ++on_line;
  }
  return out + "\n";
}

NETLIST_OUTPUT_FILE::~NETLIST_OUTPUT_FILE() { discard(); }

bool NETLIST_OUTPUT_FILE::open(const std::string& path) {
  discard();
  path_ = path;
  std::string pattern = path + ".XXXXXX";
  // mkstemp replaces the X's in place, so pattern then holds the real name. Staying in the
  // target's folder lets the later rename replace the target in one step.
  const int descriptor = mkstemp(pattern.data());
  if (descriptor < 0) return false;
  file_ = fdopen(descriptor, "w");
  if (!file_) {
    ::close(descriptor);
    std::remove(pattern.c_str());
    return false;
  }
  temporary_path_ = pattern;
  buffer_.resize(OUTPUT_BUFFER_BYTES);
  // This must precede the first write, and buffer_ must not be resized or freed while the stream
  // is open.
  std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
  failed_ = false;
  return true;
}

bool NETLIST_OUTPUT_FILE::write(const std::string& text) {
  if (!file_ || failed_) return false;
  // The failure is remembered, so commit refuses the file even when a caller ignored this result.
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) failed_ = true;
  return !failed_;
}

bool NETLIST_OUTPUT_FILE::commit() {
  if (!file_) return false;
  const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  // mkstemp creates the file readable by its owner only; a netlist file gets the usual mode.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(temporary_path_.c_str(), 0666 & ~mask);
  // The rename stands last in the chain, so it is attempted only when all writes, the flush and
  // the close succeeded.
  if (failed_ || !flushed || !closed || std::rename(temporary_path_.c_str(), path_.c_str()) != 0) {
    discard();
    return false;
  }
  temporary_path_.clear();
  return true;
}

// After a successful commit there is nothing left to close or remove, so the destructor and open
// can call this unconditionally.
void NETLIST_OUTPUT_FILE::discard() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_path_.empty()) std::remove(temporary_path_.c_str());
  temporary_path_.clear();
}
