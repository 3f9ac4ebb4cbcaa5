/*
 * Converts an ODB++ job, given as a folder or an archive, into a temporary folder of Gerber files
 * with an optional netlist and component list, and lists them in the caller's info. ODBImport()
 * clears earlier results and runs ODB_CONVERSION, which finds the job root, reads the matrix,
 * picks the top step, and then writes layers, profile, netlist and components in that order.
 * ODB_JOB reads and caches the job's files, while a LAYER_CONVERSION walks the tree of
 * step-repeats for one layer. That walk is done twice: first to count the copies and refuse jobs
 * that grow too large, then to write them. Parsed features are dropped after each layer, so
 * pointers to them must not be kept longer.
 */
#include "platform/converter/odb_import.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

#include "platform/converter/converter_verbosity.h"
#include "platform/converter/odb_features.h"
#include "platform/converter/odb_gerber.h"
#include "platform/file_type/zip_archive.h"
#include "utility/repeat_bounds.h"
#include "utility/str_printf.h"
#include "utility/temp_files.h"

namespace {

constexpr uint64_t FILE_SIZE_LIMIT = 1ull << 30;      // bytes of one (uncompressed) job file
constexpr int STEP_DEPTH_LIMIT = MAX_REPEAT_NESTING;  // nested step-repeats; deeper ones are a loop
constexpr int64_t SATURATED = INT64_C(1) << 61;       // counts stop here, far above any bound

// Both inputs must be at most SATURATED: 2^61 + 2^61 is 2^62, which still fits, so the sum cannot
// overflow before it is cut.
int64_t saturated_sum(int64_t a, int64_t b) { return std::min(a + b, SATURATED); }
// The test divides instead of multiplying so that it cannot overflow itself. For 2147483647 x
// 2147483647 the limit divided by b is about 2^30, which a exceeds, so the result is SATURATED.
int64_t saturated_product(int64_t a, int64_t b) {
  if (a <= 0 || b <= 0) return 0;
  return a > SATURATED / b ? SATURATED : a * b;
}

// Level 1 carries warnings and the final error, level 2 the progress.
void say(int level, const std::string& text) {
  if (converter_verbosity() >= level) std::fprintf(stderr, "ODB++: %s\n", text.c_str());
}

std::string lower(std::string s) {
  // The cast is needed because tolower is undefined for a negative char, which bytes above 127 can
  // be.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A job file, plain or compressed as "<name>.Z" or "<name>.z"; false when there is none.
bool read_job_file(const std::string& path, std::string& text, std::string& error) {
  // A plain file wins over a compressed one. When there is no file at all, error is left as it
  // was; a plain file that is too large or unreadable sets it. read_matrix() and features() tell a
  // missing file from a broken one by this, so error must be empty on entry.
  if (is_file(path)) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    // The size is checked before the buffer is made, so an oversized file costs no memory.
    if (ec || size > FILE_SIZE_LIMIT) {
      error = "cannot read " + path;
      return false;
    }
    text.resize(size);
    std::ifstream in(path, std::ios::binary);
    if (!in.read(text.data(), static_cast<std::streamsize>(size))) {
      error = "cannot read " + path;
      return false;
    }
    return true;
  }
  for (const char* suffix : {".Z", ".z", ".gz"}) {
    if (is_file(path + suffix)) return read_compressed_file((path + suffix).c_str(), FILE_SIZE_LIMIT, text, error);
  }
  return false;
}

// Blocks "NAME {" ... "}" of KEY=VALUE lines, and the KEY=VALUE lines outside blocks (under "").
struct STRUCTURED_TEXT {
  // A vector rather than a map, because block names repeat (one LAYER block for each layer) and
  // the order of the file is kept.
  std::vector<std::pair<std::string, std::map<std::string, std::string>>> blocks;

  static STRUCTURED_TEXT parse(const std::string& text) {
    STRUCTURED_TEXT out;
    // Block 0 exists before any line is read, so callers can use blocks[0] for the header lines
    // even when the text is empty.
    out.blocks.push_back({"", {}});
    size_t open = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      std::erase_if(line, [](char c) { return c == '\r'; });
      const size_t b = line.find_first_not_of(" \t");
      if (b == std::string::npos || line[b] == '#') continue;
      line = line.substr(b, line.find_last_not_of(" \t") - b + 1);
      if (line.size() > 1 && line.back() == '{') {
        // The name ends at the first blank or brace, so "STEP {" and "STEP{" both give "STEP".
        // Blocks do not nest: a new one replaces the open one, and "}" always returns to block 0.
        out.blocks.push_back({upper(line.substr(0, line.find_first_of(" \t{"))), {}});
        open = out.blocks.size() - 1;
      } else if (line == "}") {
        open = 0;
      } else if (const size_t eq = line.find('='); eq != std::string::npos) {
        // Only the first '=' splits the line, so "NAME=a=b" gives the value "a=b". A key repeated
        // in a block keeps its last value.
        out.blocks[open].second[upper(line.substr(0, eq))] = line.substr(eq + 1);
      }
    }
    return out;
  }
};

// A missing key and an empty value look the same to the caller.
std::string value_of(const std::map<std::string, std::string>& block, const char* key) {
  const auto it = block.find(key);
  return it == block.end() ? std::string() : it->second;
}

// Parses without regard to the locale and reads as far as the number goes, so "12abc" gives 12.
// Text without a number, a value out of range, infinity and NaN all give the fallback.
double number_of(const std::map<std::string, std::string>& block, const char* key, double fallback = 0) {
  const std::string v = value_of(block, key);
  double out = fallback;
  const auto r = std::from_chars(v.data(), v.data() + v.size(), out);
  return r.ec == std::errc() && std::isfinite(out) ? out : fallback;
}

// Names are held in lower case and keywords in upper case, so later comparisons can be plain
// equality.
struct MATRIX_LAYER {
  int row = 0;
  std::string name, type, context, side, polarity, start, end;
};

// A grid of nx by ny copies of a step, dx and dy apart, the first one at x, y. The angle is
// clockwise in degrees.
struct STEP_REPEAT {
  std::string name;
  double x = 0, y = 0, dx = 0, dy = 0, angle = 0;
  int64_t nx = 1, ny = 1;
  bool mirror = false;
};

struct STEP_HEADER {
  double datum_x = 0, datum_y = 0;   // millimetres
  std::vector<STEP_REPEAT> repeats;  // millimetres
};

// Reads a job's files on demand and keeps the results. root must be set first, and read_matrix()
// must run before the other methods, since they depend on its units, steps and layers.
class ODB_JOB {
 public:
  std::string root;  // with a final '/'
  bool metric = false;
  std::vector<std::string> steps;
  std::vector<MATRIX_LAYER> layers;

  bool read_matrix(std::string& error) {
    std::string text;
    if (!read_job_file(root + "matrix/matrix", text, error)) {
      if (error.empty()) error = "no matrix/matrix in the job";
      return false;
    }
    const STRUCTURED_TEXT m = STRUCTURED_TEXT::parse(text);
    // Any value other than MM, including none, means inches.
    metric = upper(value_of(m.blocks[0].second, "UNITS")) == "MM";
    for (const auto& [name, block] : m.blocks) {
      if (name == "STEP") steps.push_back(lower(value_of(block, "NAME")));
      if (name != "LAYER") continue;
      MATRIX_LAYER l;
      l.row = static_cast<int>(number_of(block, "ROW"));
      l.name = lower(value_of(block, "NAME"));
      l.type = upper(value_of(block, "TYPE"));
      l.context = upper(value_of(block, "CONTEXT"));
      l.side = upper(value_of(block, "SIDE"));
      l.polarity = upper(value_of(block, "POLARITY"));
      l.start = lower(value_of(block, "START_NAME"));
      l.end = lower(value_of(block, "END_NAME"));
      // Names become parts of file paths, so one with a slash or ".." is dropped to keep reads
      // inside the job folder. The same is done for steps below.
      if (!l.name.empty() && l.name.find('/') == std::string::npos && l.name.find("..") == std::string::npos)
        layers.push_back(std::move(l));
    }
    // Rows give the order of the stack, from which convert_layers() finds the outer copper. The
    // sort is stable, so layers with equal rows keep the order of the file.
    std::stable_sort(layers.begin(), layers.end(), [](auto& a, auto& b) { return a.row < b.row; });
    std::erase_if(steps,
                  [](const std::string& s) { return s.empty() || s.find('/') != std::string::npos || s == ".."; });
    if (steps.empty()) error = "the matrix names no step";
    return !steps.empty();
  }

  // An empty entry is stored before reading, so a step without a readable stephdr has a zero datum
  // and no repeats and is not tried again. The reference stays valid while other headers are
  // added, because a std::map does not move its entries; write_step() relies on this as it
  // recurses.
  const STEP_HEADER& header(const std::string& step) {
    auto [it, added] = headers_.try_emplace(step);
    if (!added) return it->second;
    std::string text, error;
    if (!read_job_file(root + "steps/" + step + "/stephdr", text, error)) return it->second;
    const STRUCTURED_TEXT h = STRUCTURED_TEXT::parse(text);
    // The step's own UNITS decides, and the job's units count only when the step names none.
    const double unit = upper(value_of(h.blocks[0].second, "UNITS")) == "MM" ||
                                (metric && value_of(h.blocks[0].second, "UNITS").empty())
                            ? 1.0
                            : 25.4;
    it->second.datum_x = number_of(h.blocks[0].second, "X_DATUM") * unit;
    it->second.datum_y = number_of(h.blocks[0].second, "Y_DATUM") * unit;
    for (const auto& [name, block] : h.blocks) {
      if (name != "STEP-REPEAT") continue;
      STEP_REPEAT r;
      r.name = lower(value_of(block, "NAME"));
      r.x = number_of(block, "X") * unit;
      r.y = number_of(block, "Y") * unit;
      r.dx = number_of(block, "DX") * unit;
      r.dy = number_of(block, "DY") * unit;
      // Counts as large as they come: the copies are bounded where they are counted, not cut here.
      r.nx = static_cast<int64_t>(std::clamp(number_of(block, "NX", 1), 0.0, 2147483647.0));
      r.ny = static_cast<int64_t>(std::clamp(number_of(block, "NY", 1), 0.0, 2147483647.0));
      r.angle = number_of(block, "ANGLE");
      r.mirror = upper(value_of(block, "MIRROR")) == "YES";
      // Repeats of steps that the matrix does not name are dropped here, so the tree walks can
      // take every name as a known step.
      if (std::find(steps.begin(), steps.end(), r.name) != steps.end()) it->second.repeats.push_back(r);
    }
    return it->second;
  }

  // The only step, or the top of the step-repeat tree: a step no other step places, deepest first.
  // Of tops equally deep (unrelated versions of the board, none placing the others) the one with a
  // profile and then the one with the most features is read; the other tops go to left_out.
  std::string top_step(std::vector<std::string>& left_out) {
    left_out.clear();
    if (steps.size() == 1) return steps[0];
    std::set<std::string> placed;
    for (const std::string& s : steps)
      for (const STEP_REPEAT& r : header(s).repeats) placed.insert(r.name);
    for (const std::string& s : steps)
      if (!placed.count(s)) left_out.push_back(s);
    if (left_out.empty()) return steps[0];  // every step placed by another: a loop, refused when written
    std::string best = left_out[0];
    if (left_out.size() > 1) {
      std::tuple<int, bool, size_t> best_rank{-1, false, 0};
      for (const std::string& s : left_out) {
        // Tuples compare from left to right, so depth outweighs a profile, and a profile outweighs
        // the count: (2, no, 10) beats (1, yes, 9000). On a tie the step named first in the matrix
        // stays, since only a greater rank replaces it.
        const std::tuple<int, bool, size_t> rank{depth(s, 0), has_profile(s), feature_count(s)};
        if (rank > best_rank) {
          best = s;
          best_rank = rank;
        }
      }
    }
    std::erase(left_out, best);
    return best;
  }

  // Parsed features of a layer in a step (null when it has none), kept for the other placements.
  const ODB_FEATURES* features(const std::string& path, std::string& error) {
    // A null result with error still empty means that the file does not exist; this answer is kept
    // as well, so the path is looked up once. The pointer belongs to the cache and lives until
    // forget_features().
    auto [it, added] = features_.try_emplace(path);
    if (added) {
      std::string text;
      it->second = std::make_unique<ODB_FEATURES>();
      if (!read_job_file(path, text, error)) {
        if (!error.empty()) return nullptr;
        it->second.reset();
      } else if (!parse_odb_features(text, metric, *it->second, error)) {
        error = path.substr(root.size()) + ": " + error;
        return nullptr;
      }
    }
    return it->second.get();
  }

  // Frees the parsed files and with them every pointer that features() returned. User symbols are
  // parsed again for the next layer, which trades time for memory.
  void forget_features() { features_.clear(); }

 private:
  // The height of a step's repeat tree, each step measured once; a loop counts as too deep.
  int depth(const std::string& step, int level) {
    // The entry starts as too deep and is corrected once the children are measured. A step met
    // again in the meantime is part of a loop and reads that starting value. For a panel of arrays
    // of boards the depths are 2, 1 and 0.
    auto [it, added] = depths_.try_emplace(step, STEP_DEPTH_LIMIT + 1);
    if (!added || level > STEP_DEPTH_LIMIT) return it->second;
    int d = 0;
    for (const STEP_REPEAT& r : header(step).repeats) d = std::max(d, depth(r.name, level + 1) + 1);
    depths_[step] = std::min(d, STEP_DEPTH_LIMIT + 1);
    return depths_[step];
  }

  bool has_profile(const std::string& step) { return record_count(root + "steps/" + step + "/profile") > 0; }

  // The feature records of a step's own layers.
  size_t feature_count(const std::string& step) {
    size_t count = 0;
    for (const MATRIX_LAYER& l : layers)
      count += record_count(root + "steps/" + step + "/layers/" + l.name + "/features");
    return count;
  }

  // Pads, lines, arcs, surfaces, texts and bar codes of a features file; 0 when there is none.
  static size_t record_count(const std::string& path) {
    std::string text, error;
    if (!read_job_file(path, text, error)) return 0;
    // Judges lines by their first character without parsing them; the number serves only to rank
    // steps and to see whether a profile has content.
    size_t count = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && std::strchr("PLASTB", line[0])) ++count;
    return count;
  }

  std::map<std::string, STEP_HEADER> headers_;
  std::map<std::string, int> depths_;
  std::map<std::string, std::unique_ptr<ODB_FEATURES>> features_;
};

// Our layer-type code of a matrix layer; board copper's outer layers are the component sides.
std::string layer_type_code(const MATRIX_LAYER& l, const std::string& first_copper, const std::string& last_copper,
                            bool above_copper, int& plane_count) {
  const bool copper = l.type == "SIGNAL" || l.type == "POWER_GROUND" || l.type == "MIXED";
  if (l.context != "BOARD") return "OTH";
  // Without a stated side the position decides: a layer before the first copper is on top.
  const bool top = l.side == "TOP" || (l.side.empty() && above_copper);
  if (copper) {
    // The first copper is tested before the last, so a board with a single copper layer gets the
    // upper code.
    if (l.name == first_copper) return "CPU";
    if (l.name == last_copper) return "CPL";
    // Planes are numbered PW1 to PW5 in stack order; a sixth inner plane is coded as a signal
    // layer.
    if (l.type == "POWER_GROUND" && plane_count < 5) return str_printf("PW%d", ++plane_count);
    return "SIG";
  }
  if (l.type == "SOLDER_MASK") return top ? "MSU" : "MSL";
  if (l.type == "SILK_SCREEN") return top ? "SKU" : "SKL";
  if (l.type == "SOLDER_PASTE") return top ? "SPU" : "SPL";
  if (l.type == "DRILL") {
    // An end that is not named counts as an outer layer. Two outer ends make a through drill, one
    // a blind and none a buried one: from the first copper to an inner layer gives "BLI".
    const bool from_outer = l.start.empty() || l.start == first_copper || l.start == last_copper;
    const bool to_outer = l.end.empty() || l.end == first_copper || l.end == last_copper;
    return from_outer && to_outer ? "DRI" : from_outer || to_outer ? "BLI" : "BUR";
  }
  if (l.type == "ROUT") return "ROU";
  return "OTH";
}

// Different names can become equal here, as "a+b" and "a b" both give "a_b". The running number
// that convert_layers() puts in front keeps the files apart.
std::string file_safe(const std::string& name) {
  std::string out;
  for (char c : name) out += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_';
  return out;
}

// Whether a child placement can go to the reader as a quarter-turn transform record.
bool quarter_turn_place(const ODB_PLACE& p) { return std::fabs(p.angle - 90 * std::round(p.angle / 90)) < 1e-9; }

// Converts one layer through all steps. The writer's symbol lookup holds a pointer to this object,
// so it must not be copied or moved.
class LAYER_CONVERSION {
 public:
  LAYER_CONVERSION(ODB_JOB& job, const std::string& layer)
      : job_(job), layer_(layer), writer_(layer, [this](const std::string& name) { return user_symbol(name); }) {}

  // What write_step would write of this layer as copies: every record of a step that a repeat
  // places (each placement, with its transform records, nested repeats multiplied) and every record
  // of a user symbol that a pad places, a surface counted by its contour points; saturated far above
  // any bound. Counted before anything is written, since each placement writes its step out again:
  // a panel of panels asks for 10^12 copies in a few lines. False with error set (and too_large for
  // a repeat of more than MAX_REPEAT_COPIES copies) when write_step would fail or refuse.
  bool count_copies(const std::string& step, int64_t& copies, std::string& error) {
    COUNT c;
    if (!count_step(step, 0, c, error)) return false;
    // count_step() checks the depth just on the first visit to a step. A step counted before can
    // later be reached further down, and the total height catches that case.
    if (c.height > STEP_DEPTH_LIMIT) {
      error = "the step-repeats of step " + step + " nest more than " + std::to_string(STEP_DEPTH_LIMIT) + " deep";
      return false;
    }
    // The top step's own records are left out, since they are written once and are not copies.
    copies = c.copies;
    return true;
  }
  bool too_large = false;

  // Writes the step's own features and then each copy of its children, depth first. On failure the
  // writer may be left with open transforms and half a layer, so the result must be dropped.
  bool write_step(const std::string& step, const ODB_PLACE& place, int depth, std::string& error) {
    if (depth > STEP_DEPTH_LIMIT) {
      error = "the step-repeats of step " + step + " place themselves";
      return false;
    }
    const ODB_FEATURES* f = job_.features(job_.root + "steps/" + step + "/layers/" + layer_ + "/features", error);
    if (!error.empty()) return false;
    // A step may lack this layer while its children have it, so the walk goes on. Bar codes are
    // added for each placement, as the warning counts what is missing from the output.
    if (f) {
      bar_codes += f->bar_codes;
      if (!writer_.write_features(*f, place, false, error)) return false;
    }
    const STEP_HEADER& h = job_.header(step);
    for (const STEP_REPEAT& r : h.repeats) {
      const STEP_HEADER& child = job_.header(r.name);
      for (int64_t i = 0; i < r.nx; ++i)
        for (int64_t j = 0; j < r.ny; ++j) {
          // The child's datum goes to the repeat's position, mirrored and then turned clockwise.
          ODB_PLACE local{std::fmod(360 - std::fmod(r.angle, 360), 360), r.mirror, 0, 0};
          // The datum is turned first without a shift and then subtracted, so that it lands on the
          // repeat's position. With a datum of (10, 0), a clockwise 90 and a repeat at (50, 50),
          // the turned datum is (0, -10) and the shift becomes (50, 60), which puts the datum at
          // (50, 50).
          double dx = 0, dy = 0;
          local.apply(child.datum_x, child.datum_y, dx, dy);
          local.tx = r.x + i * r.dx - dx;
          local.ty = r.y + j * r.dy - dy;
          // A transform record is possible just while all parents were written as records too.
          // Once a parent has been turned into coordinates here, its children must go through the
          // combined placement. After a push the child starts from the identity, so its own
          // repeats can push again.
          if (place.identity() && quarter_turn_place(local)) {
            writer_.push_transform(local);
            if (!write_step(r.name, ODB_PLACE(), depth + 1, error)) return false;
            writer_.pop_transform();
          } else if (!write_step(r.name, local.within(place), depth + 1, error)) {
            return false;
          }
        }
    }
    return true;
  }

  ODB_GERBER_WRITER& writer() { return writer_; }
  int bar_codes = 0;

 private:
  // The records of a step as written: its own, the copies it places, and its height in the tree.
  struct COUNT {
    int64_t own = 0, copies = 0;
    int height = 0;
  };
  struct RECORDS {
    int64_t own = 0, copies = 0;  // copies: the records that the user symbols of pads write
  };

  bool count_step(const std::string& step, int depth, COUNT& out, std::string& error) {
    // A step is counted once however many parents place it, which keeps the count quick even when
    // the copies run into the billions.
    if (const auto known = counted_steps_.find(step); known != counted_steps_.end()) {
      out = known->second;
      return true;
    }
    // A step met again on the way down from the top places itself; a long chain of different steps
    // only nests too deep.
    if (std::find(counting_path_.begin(), counting_path_.end(), step) != counting_path_.end()) {
      error = "the step-repeats of step " + step + " place themselves";
      return false;
    }
    if (depth > STEP_DEPTH_LIMIT) {
      error = "the step-repeats of step " + counting_path_.front() + " nest more than " +
              std::to_string(STEP_DEPTH_LIMIT) + " deep";
      return false;
    }
    // The path holds the steps between the top and this one. It is popped before the result is
    // looked at, so it stays right after a failure too.
    counting_path_.push_back(step);
    const bool counted = count_step_once(step, depth, out, error);
    counting_path_.pop_back();
    return counted;
  }

  bool count_step_once(const std::string& step, int depth, COUNT& out, std::string& error) {
    COUNT c;
    const ODB_FEATURES* f = job_.features(job_.root + "steps/" + step + "/layers/" + layer_ + "/features", error);
    if (!error.empty()) return false;
    RECORDS records;
    if (f && !count_records(*f, 0, records, error)) return false;
    c.own = records.own;
    c.copies = records.copies;
    for (const STEP_REPEAT& r : job_.header(step).repeats) {
      const int64_t placements = saturated_product(r.nx, r.ny);
      // This bounds a single repeat; convert_layers() bounds the sum over all layers.
      if (placements > MAX_REPEAT_COPIES) {
        too_large = true;
        error = str_printf("step %s repeats step %s %lld x %lld times (at most %lld copies)", step.c_str(),
                           r.name.c_str(), static_cast<long long>(r.nx), static_cast<long long>(r.ny),
                           static_cast<long long>(MAX_REPEAT_COPIES));
        return false;
      }
      // A repeat of zero copies writes nothing, so its child is not visited and cannot cause an
      // error, just as the loops in write_step() would not run.
      if (placements == 0) continue;
      COUNT child;
      if (!count_step(r.name, depth + 1, child, error)) return false;
      // One transform record, the child's own records and the copies it places itself. A child of
      // 100 own records repeated 3 x 2 times gives 6 x 101 = 606 copies; ten placements of that
      // step with 5 own records give 10 x (1 + 5 + 606) = 6120.
      const int64_t each = saturated_sum(1, saturated_sum(child.own, child.copies));
      c.copies = saturated_sum(c.copies, saturated_product(placements, each));
      c.height = std::max(c.height, child.height + 1);
    }
    // Stored only on success; a failure ends the whole conversion.
    out = counted_steps_[step] = c;
    return true;
  }

  // The records that writing the features at a user-symbol depth makes.
  bool count_records(const ODB_FEATURES& features, int depth, RECORDS& out, std::string& error) {
    out = RECORDS();
    for (const ODB_FEATURE& f : features.features) {
      // A surface adds its steps plus one start point for each contour, so a square of four steps
      // counts 1 + 5 = 6.
      int64_t records = 1;
      if (f.kind == ODB_KIND::SURFACE && f.extra >= 0 && static_cast<size_t>(f.extra) < features.surfaces.size()) {
        for (const ODB_CONTOUR& c : features.surfaces[static_cast<size_t>(f.extra)].contours)
          records = saturated_sum(records, static_cast<int64_t>(c.steps.size()) + 1);
      } else if (f.kind == ODB_KIND::PAD && f.symbol >= 0 && static_cast<size_t>(f.symbol) < features.symbols.size()) {
        const std::string& name = features.symbols[static_cast<size_t>(f.symbol)].name;
        if (const ODB_FEATURES* user = user_symbol(name)) {
          // The same limit as in write_user_symbol(), so symbols nested too deeply are refused
          // before anything is written. It also ends the recursion for a symbol that contains
          // itself.
          if (depth >= ODB_USER_SYMBOL_DEPTH) {
            error = "user symbols nested too deeply";
            return false;
          }
          // The depth is part of the key because a symbol that can be counted near the top may
          // pass the limit further down.
          const auto key = std::make_pair(name, depth + 1);
          auto known = counted_symbols_.find(key);
          if (known == counted_symbols_.end()) {
            RECORDS symbol;
            if (!count_records(*user, depth + 1, symbol, error)) return false;
            known = counted_symbols_.emplace(key, saturated_sum(symbol.own, symbol.copies)).first;
          }
          // The pad itself writes no record, only the contents of its symbol, so the continue
          // below skips adding to own.
          out.copies = saturated_sum(out.copies, known->second);
          continue;
        }
      }
      out.own = saturated_sum(out.own, records);
    }
    return true;
  }

  const ODB_FEATURES* user_symbol(const std::string& name) {
    std::string error;
    // The name becomes a folder in the path and must not lead out of the symbols folder. A null
    // result sends the pad on to the standard symbols.
    if (name.find('/') != std::string::npos || name.find("..") != std::string::npos) return nullptr;
    return job_.features(job_.root + "symbols/" + lower(name) + "/features", error);
  }

  ODB_JOB& job_;
  std::string layer_;
  ODB_GERBER_WRITER writer_;
  std::map<std::string, COUNT> counted_steps_;
  std::vector<std::string> counting_path_;  // the steps being counted, from the top one down
  std::map<std::pair<std::string, int>, int64_t> counted_symbols_;
};

bool write_text_file(const std::string& path, const std::string& text, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing writes out what is still buffered, so the stream is tested afterwards: a full disk may
  // show only here.
  out.close();
  if (!out) error = "cannot write " + path;
  return static_cast<bool>(out);
}

// The cadnet netlist as IPC-D-356: one test point per netlist point, in inches.
std::string ipc_netlist(const std::string& text, bool metric) {
  // Net names by number, from lines such as "$3 GND". They must come before the points, since a
  // point whose net is not yet known is skipped.
  std::map<int, std::string> names;
  std::string out = "C  ODB++ cadnet netlist\nP  UNITS CUST 0\n";
  std::istringstream in(text);
  bool file_metric = metric;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty() || w[0][0] == '#') continue;
    if (w[0] == "UNITS=MM" || w[0] == "UNITS=INCH") file_metric = w[0] == "UNITS=MM";
    if (w[0][0] == '$' && w.size() >= 2) {
      int n = 0;
      if (std::from_chars(w[0].data() + 1, w[0].data() + w[0].size(), n).ec == std::errc()) names[n] = w[1];
      continue;
    }
    int net = 0;
    double x = 0, y = 0, radius = 0;
    if (w.size() < 5 || std::from_chars(w[0].data(), w[0].data() + w[0].size(), net).ec != std::errc()) continue;
    auto num = [](const std::string& s, double& v) {
      return std::from_chars(s.data(), s.data() + s.size(), v).ec == std::errc() && std::isfinite(v);
    };
    if (!num(w[1], x) || !num(w[2], y) || !num(w[3], radius) || !names.count(net)) continue;
    // Coordinates are written in ten-thousandths of an inch, so 25.4 mm and 1 inch both give
    // 10000.
    const double to_tenths = file_metric ? 10000.0 / 25.4 : 10000.0;
    const char* access = w[4] == "T" ? "A01" : w[4] == "D" ? "A02" : "A00";
    // The record has fixed columns and 14 of them for the name; a longer one would push all later
    // fields out of place.
    std::string name = names[net].substr(0, 14);
    if (name == "$NONE$") name = "N/C";
    const long lx = std::lround(x * to_tenths), ly = std::lround(y * to_tenths);
    // The coordinate field has six digits, so a point at 100 inches or more from the origin cannot
    // be written and is left out.
    if (std::labs(lx) > 999999 || std::labs(ly) > 999999) continue;
    // For example, x = -0.5 inch is written as X-005000. The size is the diameter, so a radius of
    // 0.01 inch gives X0200, and it is cut at 9999 to keep to four digits.
    out += str_printf("327%-14s   %-6s-%-4s  %4s %sX%c%06ldY%c%06ldX%04ldY%04ldR000 S0\n", name.c_str(), "", "", "",
                      access, lx < 0 ? '-' : '+', std::labs(lx), ly < 0 ? '-' : '+', std::labs(ly),
                      std::min(9999L, std::lround(radius * 2 * to_tenths)), 0L);
  }
  return out + "999\n";
}

// The component files of both sides in the components.dat layout, in inches.
std::string component_list(ODB_JOB& job, const std::string& step) {
  std::string out;
  for (const MATRIX_LAYER& l : job.layers) {
    if (l.type != "COMPONENT") continue;
    // Without a stated side the name decides, as in comp_+_bot.
    const bool bottom = l.side == "BOTTOM" || l.name.find("bot") != std::string::npos;
    std::string text, error;
    if (!read_job_file(job.root + "steps/" + step + "/layers/" + l.name + "/components", text, error)) continue;
    bool metric = job.metric;
    std::istringstream in(text);
    // Holds metric by reference, so a UNITS line met later changes how the following coordinates
    // are read. A word that is not a number gives 0.
    auto inch = [&](const std::string& s) {
      double v = 0;
      std::from_chars(s.data(), s.data() + s.size(), v);
      return str_printf("%.6f", metric ? v / 25.4 : v);
    };
    for (std::string line; std::getline(in, line);) {
      // Attributes after the ';' are cut off, so that they do not count as words.
      line = line.substr(0, line.find(';'));
      std::istringstream words(line);
      std::vector<std::string> w;
      for (std::string s; words >> s;) w.push_back(s);
      if (w.empty()) continue;
      if (w[0] == "UNITS=MM" || w[0] == "UNITS=INCH") metric = w[0] == "UNITS=MM";
      // CMP pkg x y rotation mirror name part
      if (w[0] == "CMP" && w.size() >= 8)
        out += "CMP " + w[1] + (bottom ? " BOT " : " TOP ") + w[6] + " 0 " + inch(w[2]) + " " + inch(w[3]) + " " +
               w[4] + " 0 " + w[7] + "\n";
      // TOP pin x y rotation mirror net subnet name
      if ((w[0] == "TOP" || w[0] == "BOT") && w.size() >= 4)
        out += "PIN 0 " + (w.size() >= 9 ? w[8] : w[1]) + " " + inch(w[2]) + " " + inch(w[3]) + "\n";
    }
  }
  // Empty when no component was found, in which case the caller writes no file.
  return out;
}

// The job root (the folder holding matrix/matrix) inside an unpacked archive or a given folder.
std::string find_root(const std::string& folder) {
  if (is_file(folder + "matrix/matrix") || is_file(folder + "matrix/matrix.Z")) return folder;
  std::error_code ec;
  // Uses the error-code forms, so a folder that cannot be read ends the search instead of
  // throwing. The order of the walk is not defined, so with several jobs inside any of them may be
  // found.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Entries directly in the folder have depth 0, so the job root may lie up to four levels down.
    // Nothing deeper is searched.
    if (it.depth() > 2) it.disable_recursion_pending();
    if (it->is_directory() && !it->is_symlink() && is_folder(it->path().string() + "/matrix") &&
        (is_file(it->path().string() + "/matrix/matrix") || is_file(it->path().string() + "/matrix/matrix.Z")))
      return it->path().string() + "/";
  }
  return {};
}

// Deletes the folder together with the string that names it. An empty string means that there is
// nothing to delete, which is how run() hands its output over to the caller.
struct FOLDER_REMOVER {
  void operator()(std::string* folder) const {
    if (!folder->empty()) delete_temp_folder(folder->c_str());
    delete folder;
  }
};
using OWNED_FOLDER = std::unique_ptr<std::string, FOLDER_REMOVER>;

class ODB_CONVERSION {
 public:
  explicit ODB_CONVERSION(ODB_IMPORT_INFO& info) : info_(info) {}

  bool run() {
    std::string& error = info_.error_text;
    if (!open_job(error) || !job_.read_matrix(error)) return false;
    // output_ owns the folder until the end of this method, so every early return deletes it with
    // all files written so far.
    output_.reset(new std::string(make_temp_folder("odb")));
    if (output_->empty()) {
      error = "no temporary folder for the output";
      return false;
    }
    const std::string out = *output_ + "/";
    std::vector<std::string> left_out;
    const std::string step = job_.top_step(left_out);
    say(2, "step " + step);
    if (!left_out.empty()) {
      info_.step_read = step;
      info_.steps_left_out = left_out;
    }
    // The profile follows the layers because both take their file numbers from the same counter.
    if (!convert_layers(step, out, error) || !convert_profile(step, out, error)) return false;
    std::string text;
    // A job without a netlist still converts; it just gets no netlist entry.
    if (read_job_file(job_.root + "steps/" + step + "/netlists/cadnet/netlist", text, error)) {
      if (!write_text_file(out + "netlist.ipc", ipc_netlist(text, job_.metric), error)) return false;
      append("netlist.ipc", "cadnet", "NET");
    }
    const std::string components = component_list(job_, step);
    if (!components.empty()) {
      if (!write_text_file(out + "components.dat", components, error)) return false;
      append("components.dat", "components", "");
    }
    // Set only when everything has been written, so a failed run leaves no folder name behind.
    info_.output_folder = out;
    output_->clear();  // kept for the caller, who deletes it after loading
    output_.reset();
    return true;
  }

 private:
  bool open_job(std::string& error) {
    if (is_folder(info_.path)) {
      job_.root = find_root(info_.path + (info_.path.back() == '/' ? "" : "/"));
    } else {
      ZIP_UNPACKED unpacked;
      const bool ok = unpack_archive(info_.path.c_str(), ZIP_LIMITS(), true, unpacked);
      // Taken over before the result is checked, so that a partly unpacked archive is deleted as
      // well.
      unpacked_.reset(new std::string(unpacked.folder));
      if (!ok) {
        error = "cannot read the archive " + info_.path + ": " + unpacked.error;
        return false;
      }
      // A single refused entry stops the import, since the job might then lack files it needs.
      if (!unpacked.refused.empty()) {
        error = "archive entry refused: " + unpacked.refused.front();
        return false;
      }
      job_.root = find_root(unpacked.folder);
    }
    if (job_.root.empty()) error = "no ODB++ job (matrix/matrix) in " + info_.path;
    return !job_.root.empty();
  }

  bool convert_layers(const std::string& step, const std::string& out, std::string& error) {
    std::string first_copper, last_copper;
    for (const MATRIX_LAYER& l : job_.layers)
      if (l.context == "BOARD" && (l.type == "SIGNAL" || l.type == "POWER_GROUND" || l.type == "MIXED")) {
        // The layers are sorted by row, so these become the outer copper layers. With one copper
        // layer both names are the same, and with none they stay empty.
        if (first_copper.empty()) first_copper = l.name;
        last_copper = l.name;
      }
    // Every layer's copies are counted before any layer is written: a job refused writes nothing.
    for (const MATRIX_LAYER& l : job_.layers) {
      if (l.type == "COMPONENT") continue;
      LAYER_CONVERSION layer(job_, l.name);
      int64_t copies = 0;
      if (!layer.count_copies(step, copies, error)) {
        info_.too_large = layer.too_large;
        error = "layer " + l.name + ": " + error;
        return false;
      }
      // The sum runs over all layers, because each of them repeats the same steps and the reader
      // loads them all.
      copied_ = saturated_sum(copied_, copies);
      job_.forget_features();
      if (copied_ > MAX_READER_EXPANSION) {
        info_.too_large = true;
        error =
            str_printf("layer %s: the step-repeats would write %lld copied records in all (at most %lld)",
                       l.name.c_str(), static_cast<long long>(copied_), static_cast<long long>(MAX_READER_EXPANSION));
        return false;
      }
    }
    bool above_copper = true;
    int planes = 0;
    for (const MATRIX_LAYER& l : job_.layers) {
      // Turns false at the first copper layer, so a mask, silk or paste layer without a side
      // counts as top before it and as bottom after it. Layer names are never empty, so without
      // copper it stays true.
      if (l.name == first_copper) above_copper = false;
      if (l.type == "COMPONENT") continue;
      LAYER_CONVERSION layer(job_, l.name);
      layer.writer().set_negative_image(l.polarity == "NEGATIVE");
      if (!layer.write_step(step, ODB_PLACE(), 0, error)) {
        error = "layer " + l.name + ": " + error;
        return false;
      }
      if (layer.bar_codes) warn(str_printf("layer %s: %d bar code(s) left out", l.name.c_str(), layer.bar_codes));
      // Gives names such as 001_top.gbr; the number follows the stack order.
      const std::string name = str_printf("%03zu_%s.gbr", ++files_, file_safe(l.name).c_str());
      if (!write_text_file(out + name, layer.writer().finish(), error)) return false;
      append(name, l.name, layer_type_code(l, first_copper, last_copper, above_copper, planes));
      job_.forget_features();
    }
    return true;
  }

  // Writes the step's profile as a drawn board outline rather than a filled surface. A step
  // without a profile is no error and gets no outline file.
  bool convert_profile(const std::string& step, const std::string& out, std::string& error) {
    const ODB_FEATURES* profile = job_.features(job_.root + "steps/" + step + "/profile", error);
    if (!error.empty()) return false;
    if (!profile) return true;
    ODB_GERBER_WRITER writer("profile", nullptr);
    writer.write_outline(*profile, ODB_PLACE());
    const std::string name = str_printf("%03zu_profile.gbr", ++files_);
    if (!write_text_file(out + name, writer.finish(), error)) return false;
    append(name, "profile", "BOL");
    return true;
  }

  // Adds an entry at the end of the caller's list. Entries keep the order of writing without the
  // list being walked each time.
  void append(const std::string& file, const std::string& layer, const std::string& type) {
    auto entry = std::make_unique<ODB_LAYER_ENTRY>();
    entry->file_name = file;
    entry->layer_name = layer;
    entry->layer_type = type;
    *tail_ = std::move(entry);
    tail_ = &(*tail_)->next;
    say(2, "wrote " + file);
  }

  void warn(const std::string& text) {
    info_.warnings.push_back(text);
    say(1, text);
  }

  ODB_IMPORT_INFO& info_;
  ODB_JOB job_;
  // Both folders go away with this object, on success as on failure, unless their name was cleared
  // before.
  OWNED_FOLDER unpacked_, output_;
  // Points to the pointer that the next entry goes into: the list's head at first, later the next
  // field of the last entry.
  std::unique_ptr<ODB_LAYER_ENTRY>* tail_ = &info_.entries;
  size_t files_ = 0;
  int64_t copied_ = 0;  // what the step-repeats of the layers converted so far write
};

}  // namespace

bool ODBImport(ODB_IMPORT_INFO* info) {
  if (!info) return false;
  info->entries.reset();
  info->output_folder.clear();
  info->error_text.clear();
  info->too_large = false;
  info->warnings.clear();
  ODB_CONVERSION conversion(*info);
  const bool ok = conversion.run();
  if (!ok) {
    // The files of these entries are deleted with the conversion's folder, so the list must not
    // outlive a failure.
    info->entries.reset();
    say(1, info->error_text);
  }
  return ok;
}
