// What our writers write reads back through every road of the import (each file alone, the files
// named together, their folder, a zip of them, an environment naming them): the same elements, or
// the export refuses by number what its format cannot carry. And a release folder whose paste layer
// holds nothing imports whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "formats/export_driver.h"
#include "formats/tests/writer_job_builders.h"
#include "model/job_load_save.h"
#include "model/nc_tools.h"
#include "model/tests/job_file_support.h"
#include "model/tests/model_test_support.h"
#include "platform/file_type/tests/zip_writer.h"
#include "tools/tests/camtool_test_support.h"
#include "utility/char_coding.h"
#include "utility/testing/test_files.h"

namespace {

namespace fs = std::filesystem;

// The job, in inches, every coordinate a multiple of 0.05 inch within 3.5 inches of the origin, so
// that every number format (down to 2.3 in inches, 3.2 and 2.4 in millimetres) holds it exactly:
// 1 a copper layer with flashes of two apertures, a trace, an arc, a region and a stroke text;
// 2 a negative layer; 3 a layer of a dark region, a clear flash over it and a dark trace again;
// 4 a drill layer of the tools 1, 10 and 12; 5 a layer of the scratch attribute, whose first level
// is clear (as Separate leaves a clear level); 6 a layer of a clear level alone.
// The layers are named by the files a layer-by-layer export writes them to, in `folder`.
void build_job(const std::string& folder) {
  const char* const names[] = {"a-top.gbr",   "b-inner.gbr",   "c-levels.gbr",
                               "d-drill.drl", "e-scratch.gbr", "f-clear.gbr"};
  for (int l = 1; l <= 6; ++l) layer_attrs[l].set_name((folder + "/" + names[l - 1]).c_str());
  layer_attrs[2].cfg.state |= LAYER_NEGATIVE;
  layer_attrs[5].cfg.state |= LAYER_SCRATCH;
  layer_attrs[4].cfg.type = 2;
  const uint32_t pad = round_aperture(10, 50000), line = round_aperture(11, 10000),
                 rect = writer_job::aperture(12, writer_job::shape(SHAPE_RECT, 60000, 30000));
  add_pad(0, 1, 1, pad, 500000, 250000);
  add_pad(0, 1, 1, rect, -1000000, 1500000);
  add_trace(0, 1, 1, line, 0, 0, 1000000, 500000);
  find_or_create_bucket({0, 1, 1}, EL_ARC, line);
  add_arc_record(arc_words(2000000, 0, 500000, 0, 0, 500000));
  find_or_create_bucket({0, 1, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* region = box_group(2500000, 500000, 3000000, 1000000);
  add_polygon_record(region);
  TEXT_SPEC text;
  text.text = "AB";
  text.font = "Roman (Hershey)";
  text.height = 250000;
  text.origin_x = -2000000, text.origin_y = -2000000;
  writer_job::text_group(1, line, text, [&] {
    add_trace(0, 1, 1, line, -2000000, -2000000, -1900000, -1750000);
    add_trace(0, 1, 1, line, -1900000, -1750000, -1800000, -2000000);
  });

  add_pad(0, 2, 1, pad, 0, -1000000);
  add_trace(0, 2, 1, line, -1000000, -1000000, 0, -1500000);

  find_or_create_bucket({0, 3, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* square = box_group(0, 0, 1000000, 1000000);
  add_polygon_record(square);
  add_pad(0, 3, 2, pad, 500000, 500000);
  add_trace(0, 3, 3, line, 1500000, 0, 2000000, 0);

  for (const NC_TOOL& t :
       {NC_TOOL{1, 32000, TOOL_PLATED}, NC_TOOL{10, 40000, TOOL_PLATED}, NC_TOOL{12, 50000, TOOL_PLATED}}) {
    nc_tool_table.set(t);
    APERTURE_SHAPE s;
    NC_TOOL::from_tool(t.tool).to_shape(s);
    set_dcode_shape(100 + t.tool, s);
  }
  add_pad(0, 4, 1, dcode_index(101), 500000, -500000);
  add_pad(0, 4, 1, dcode_index(101), 1000000, -500000);
  add_pad(0, 4, 1, dcode_index(110), -500000, 1000000);
  add_pad(0, 4, 1, dcode_index(112), 2500000, 3000000);
  add_pad(0, 5, 1, pad, 1000000, 2000000);
  add_trace(0, 6, 2, line, 0, 2000000, 500000, 2000000);
  update_highest_layers(0x3);
  current_element = {};
}

// ---- Canonical elements ------------------------------------------------------------------------

// The lengths of an element's words ("x,y", "r=5", "start=x,y") rounded to the grid of the file's
// number format; D codes, tools, the quadrant word and the net are kept.
std::string on_grid(const std::string& word, int64_t grid) {
  if (grid <= 1 || word.empty() || word[0] == 'D' || word[0] == 'T' || word.rfind("q=", 0) == 0 ||
      word.rfind("net=", 0) == 0)
    return word;
  const size_t eq = word.find('=');
  std::string out = eq == std::string::npos ? "" : word.substr(0, eq + 1);
  std::istringstream in(word.substr(out.size()));
  bool first = true;
  for (std::string v; std::getline(in, v, ',');) {
    if (v.empty() || !(std::isdigit(static_cast<unsigned char>(v[0])) || v[0] == '-')) return word;
    const double d = std::stod(v) / static_cast<double>(grid);
    out += (first ? "" : ",") + std::to_string(static_cast<int64_t>(std::nearbyint(d)) * grid);
    first = false;
  }
  return out;
}

// A polygon ring from its lowest vertex; a trace from its lower end; an arc whichever way it was
// drawn: where a writer starts them is not part of them.
std::string canonical_shape(const std::string& rest, int64_t grid) {
  std::istringstream in(rest);
  std::vector<std::string> w{std::istream_iterator<std::string>(in), {}};
  for (std::string& v : w) v = on_grid(v, grid);
  if (w.size() >= 6 && w[0] == "TRACE") {
    if (std::make_pair(std::stol(w[4]), std::stol(w[5])) < std::make_pair(std::stol(w[2]), std::stol(w[3])))
      std::swap(w[2], w[4]), std::swap(w[3], w[5]);
  } else if (w.size() >= 2 && w[0] == "POLY" && w[1] == "closed" &&
             std::all_of(w.begin() + 2, w.end() - 1, [](const std::string& v) {
               return v.find(',') != std::string::npos && v.find_first_not_of("-0123456789,") == std::string::npos;
             })) {
    // A ring of plain vertices (not one with arcs or holes, which writers keep as read).
    const auto point = [](const std::string& v) {
      const size_t comma = v.find(',');
      return std::make_pair(std::stol(v.substr(0, comma)), std::stol(v.substr(comma + 1)));
    };
    std::rotate(w.begin() + 2,
                std::min_element(w.begin() + 2, w.end() - 1,
                                 [&](const std::string& a, const std::string& b) { return point(a) < point(b); }),
                w.end() - 1);
  } else if (w.size() >= 2 && w[0] == "ARC") {
    for (std::string& v : w)
      if (v.rfind("q=0x", 0) == 0) v = "q=" + std::to_string(std::stoul(v.substr(4), nullptr, 16) & ~0x20u);
  }
  std::string out;
  for (const std::string& v : w) out += (out.empty() ? "" : " ") + v;
  return out;
}

// The elements of a dump as one line each: "L<k> [negative] dark|clear" and the element, k counting
// the layers that hold elements from `first`, the D codes of NC tools as their tools, and the text
// groups' elements as plain ones unless `groups`. With `levels` also the layer's scratch attribute
// and the element's level: the layer as it is held, not only as it looks.
std::vector<std::string> elements_of(const std::string& dump, int first, bool groups, int64_t grid,
                                     bool levels = false) {
  std::map<int, uint32_t> state;
  std::map<std::string, std::string> tools;
  std::vector<std::pair<int, std::string>> elements;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "LAYER") {
      int layer;
      words >> layer;
      const size_t at = line.find(" state=0x");
      state[layer] = static_cast<uint32_t>(std::stoul(line.substr(at + 9), nullptr, 16));
    } else if (kind == "APERTURE") {
      std::string dcode, letter, size;
      words >> dcode >> letter >> size;
      if (letter == "N") tools[dcode] = "T" + size.substr(size.find(',') + 1);
    } else if (kind == "EL") {
      const int layer = std::stoi(line.substr(line.find(" layer=") + 7));
      elements.push_back({layer, line});
    }
  }
  std::map<int, int> order;
  for (const auto& [layer, line] : elements) order.emplace(layer, 0);
  int k = first;
  for (auto& [layer, n] : order) n = k++;
  std::vector<std::string> out;
  for (const auto& [layer, line] : elements) {
    const size_t level_at = line.find(" level=") + 7, rest_at = line.find(' ', level_at) + 1;
    const bool clear = (std::stoi(line.substr(level_at)) % 2 == 0) != ((state[layer] & LAYER_SCRATCH) != 0);
    std::string rest = line.substr(rest_at);
    if (!groups && rest.rfind("group[", 0) == 0) rest = rest.substr(rest.find("] ") + 2);
    for (const auto& [dcode, tool] : tools)
      if (const size_t at = rest.find(" " + dcode + " "); at != std::string::npos)
        rest.replace(at + 1, dcode.size(), tool);
    std::string held;
    if (levels)
      held = ((state[layer] & LAYER_SCRATCH) ? "scratch level=" : "level=") + line.substr(level_at, rest_at - level_at);
    out.push_back("L" + std::to_string(order[layer]) + ((state[layer] & LAYER_NEGATIVE) ? " negative " : " ") +
                  (clear ? "clear " : "dark ") + held + canonical_shape(rest, grid));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string differences(const std::vector<std::string>& want, const std::vector<std::string>& got) {
  std::vector<std::string> lost, found;
  std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(lost));
  std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(found));
  std::string out;
  for (const std::string& l : lost) out += "- " + l + "\n";
  for (const std::string& l : found) out += "+ " + l + "\n";
  return out;
}

// ---- Roads --------------------------------------------------------------------------------------

enum ROAD : unsigned {
  EACH_FILE = 1,     // every data file imported alone
  LIST = 2,          // all of them named together
  FOLDER = 4,        // their folder
  ZIP = 8,           // a zip archive of them
  ENVIRONMENT = 16,  // the environment written beside each (Basic Gerber), or one naming them all
  STATED = 32,       // the drill import told the file's format, as the Data Format page tells it
  LOAD = 64,         // File > Open of a job file
  UNKNOWN = 128,     // the file alone is refused as of unknown type (error 28)
};

struct ROW {
  std::string what;
  std::vector<std::string> export_args;  // after "export --layers SET"; empty: the job saved again
  const char* layers;
  const char* refusal;  // the numbered message of an export that cannot carry the layers; null
  unsigned roads;
  int64_t grid;                          // the resolution of the file's numbers in database units
  std::vector<std::string> stated = {};  // the drill options of the STATED road
  bool told = false;                     // the export names the drill options the file cannot say
  int coding = CODING_ASCII;             // the character coding of the export
};

std::vector<std::string> nc(const char* dialect, const char* units, const char* zeros, const char* digits) {
  return {"--format", dialect, "--nc-units", units, "--nc-zeros", zeros, "--nc-digits", digits};
}

std::vector<std::string> stated(const char* dialect, const char* units, const char* zeros, const char* digits) {
  return {"--kind", "drill", "--nc-dialect", dialect, "--nc-units", units, "--nc-zeros", zeros, "--nc-digits", digits};
}

constexpr unsigned FILE_ROADS = EACH_FILE | LIST | FOLDER | ZIP;

// The export's character coding, as the export options page stores it, while it lives.
class CODING_SCOPE {
 public:
  explicit CODING_SCOPE(int coding) : saved_(export_settings.coding()) { export_settings.coding() = coding; }
  ~CODING_SCOPE() { export_settings.coding() = saved_; }
  CODING_SCOPE(const CODING_SCOPE&) = delete;
  CODING_SCOPE& operator=(const CODING_SCOPE&) = delete;

 private:
  const int32_t saved_;
};

// The drill options an export's warning says the reader must be given ("... set to: Wessel, mm,
// leading zeros omitted, absolute, 3.3"), as the import's arguments; empty when it says none.
std::vector<std::string> told_options(const std::string& err) {
  const std::string said = "does not say its units and number format.",
                    options = "Import it with the drill options set to: ";
  const size_t at = err.find(said), from = err.find(options, at);
  if (at == std::string::npos) return {};
  if (from == std::string::npos) return {"unreadable"};
  const size_t begin = from + options.size();
  std::istringstream in(err.substr(begin, err.find('\n', begin) - begin));
  std::vector<std::string> words;
  for (std::string w; std::getline(in, w, ',');) words.push_back(w.substr(w.find_first_not_of(' ')));
  if (words.size() != 5) return {"unreadable"};
  const std::map<std::string, std::string> dialects = {
      {"Excellon", "excellon"}, {"Wessel", "wessel"}, {"Sieb & Meyer", "sieb-meyer"}};
  const std::map<std::string, std::string> zeros = {{"leading zeros omitted", "leading"},
                                                    {"trailing zeros omitted", "trailing"},
                                                    {"all digits", "all"},
                                                    {"decimal point", "decimal"}};
  if (!dialects.count(words[0]) || !zeros.count(words[2])) return {"unreadable"};
  return {"--kind",           "drill",
          "--nc-dialect",     dialects.at(words[0]),
          "--nc-units",       words[1] == "mm" ? "metric" : "inch",
          "--nc-zeros",       zeros.at(words[2]),
          "--nc-coordinates", words[3],
          "--nc-digits",      words[4]};
}

}  // namespace

TEST(CamtoolImportRoads, EveryWriterReadsBackOnEveryRoad) {
  // Gerber is written in 2.5 inches: the text's strokes come back on that grid.
  std::vector<ROW> rows = {
      {"Extended Gerber, the drill layer as Excellon",
       {"--format", "extended"},
       "1-6",
       nullptr,
       FILE_ROADS | ENVIRONMENT,
       10},
      // Basic Gerber and MDA have no polarity switches: a clear level comes back only where the
      // scratch attribute of its layer does, in Basic Gerber's environment.
      {"Basic Gerber with its environments", {"--format", "basic"}, "1-2,4-5", nullptr, FILE_ROADS | ENVIRONMENT, 10},
      {"Basic Gerber of levels", {"--format", "basic"}, "3", "Error 42: Basic Gerber", 0, 1},
      {"Basic Gerber of a clear level", {"--format", "basic"}, "6", "Error 42: Basic Gerber", 0, 1},
      {"MDA", {"--format", "mda"}, "1-2,4", nullptr, FILE_ROADS, 10},
      {"MDA of levels", {"--format", "mda"}, "3", "Error 160", 0, 1},
      {"MDA of a scratch layer", {"--format", "mda"}, "5", "Error 160", 0, 1},
      {"MDA of a clear level", {"--format", "mda"}, "6", "Error 160", 0, 1},
      {"DPF", {"--format", "dpf"}, "1,3,5-6", nullptr, FILE_ROADS, 10},
      {"DPF of a negative layer", {"--format", "dpf"}, "2", "Error 127", 0, 1},
      {"the job file", {}, "1-6", nullptr, FILE_ROADS | LOAD, 1},
  };
  // Excellon states its format in its header, Sieb & Meyer in its format number where the format has
  // one: a file without one is of no type the guess knows. Wessel states nothing: the guess reads
  // inches, 2.4 unless there is a decimal point (our export's default format); a file of another
  // format reads back only as the user states it.
  for (const std::string dialect : {"excellon", "sieb-meyer", "wessel"})
    for (const std::string units : {"inch", "metric"})
      for (const std::string zeros : {"leading", "trailing", "all", "decimal"})
        for (const std::string digits : {"2.4", "3.3", "2.3"}) {
          const bool metric = units == "metric", decimal = zeros == "decimal";
          unsigned roads = FILE_ROADS;
          if (dialect == "sieb-meyer" && metric && !decimal &&
              (digits == "2.4" || (zeros == "trailing" && digits == "2.3")))
            roads = UNKNOWN;
          if (dialect == "wessel" && (metric || (digits != "2.4" && !decimal))) roads = 0;
          // What states no format is told at its export: Wessel always, Sieb & Meyer without a number.
          const bool told = dialect == "wessel" || roads == UNKNOWN;
          rows.push_back({dialect + " " + units + " " + zeros + " " + digits,
                          nc(dialect.c_str(), units.c_str(), zeros.c_str(), digits.c_str()), "4", nullptr,
                          roads | STATED, 1, stated(dialect.c_str(), units.c_str(), zeros.c_str(), digits.c_str()),
                          told});
        }
  // Excellon without its INCH/METRIC line, or without the header that holds it, cannot say its format
  // either: the export tells what the reader must be told.
  for (const std::string header : {"--nc-no-units-line", "--nc-no-tool-table"})
    for (const std::string units : {"inch", "metric"})
      for (const std::string zeros : {"leading", "trailing", "decimal"})
        for (const std::string digits : {"2.4", "3.3"}) {
          std::vector<std::string> args = nc("excellon", units.c_str(), zeros.c_str(), digits.c_str());
          args.push_back(header);
          rows.push_back({"excellon " + header + " " + units + " " + zeros + " " + digits, args, "4", nullptr, STATED,
                          1, stated("excellon", units.c_str(), zeros.c_str(), digits.c_str()), true});
        }
  // Every character coding the export offers: what is written in EBCDIC or EIA reads back on every
  // road as its ASCII twin does, the data files an environment names too. EIA cannot carry
  // Extended Gerber (error 190), MDA's parameters nor Sieb & Meyer's tool table: refused by number.
  for (const auto& [name, coding] : {std::pair{" in EBCDIC", CODING_EBCDIC}, std::pair{" in EIA", CODING_EIA}}) {
    const bool eia = coding == CODING_EIA;
    rows.push_back({std::string("Basic Gerber with its environments") + name,
                    {"--format", "basic"},
                    "1-2,4-5",
                    nullptr,
                    FILE_ROADS | ENVIRONMENT,
                    10,
                    {},
                    false,
                    coding});
    rows.push_back({std::string("Extended Gerber") + name,
                    {"--format", "extended"},
                    "1-6",
                    eia ? "Error 190" : nullptr,
                    eia ? 0u : FILE_ROADS | ENVIRONMENT,
                    10,
                    {},
                    false,
                    coding});
    rows.push_back({std::string("MDA") + name,
                    {"--format", "mda"},
                    "1-2,4",
                    eia ? "to export MDA" : nullptr,
                    eia ? 0u : FILE_ROADS,
                    10,
                    {},
                    false,
                    coding});
    rows.push_back({std::string("excellon inch") + name, nc("excellon", "inch", "leading", "2.4"), "4", nullptr,
                    FILE_ROADS | STATED, 1, stated("excellon", "inch", "leading", "2.4"), false, coding});
    rows.push_back({std::string("excellon metric without header") + name,
                    {"--format", "excellon", "--nc-units", "metric", "--nc-zeros", "trailing", "--nc-digits", "3.3",
                     "--nc-no-tool-table"},
                    "4",
                    nullptr,
                    STATED,
                    1,
                    stated("excellon", "metric", "trailing", "3.3"),
                    true,
                    coding});
    // EIA has no '$' for Sieb & Meyer's tool table.
    rows.push_back({std::string("sieb-meyer metric") + name, nc("sieb-meyer", "metric", "leading", "3.3"), "4",
                    eia ? "Sieb & Meyer tool table" : nullptr, eia ? 0u : FILE_ROADS | STATED, 1,
                    stated("sieb-meyer", "metric", "leading", "3.3"), false, coding});
    rows.push_back({std::string("wessel inch") + name, nc("wessel", "inch", "leading", "2.4"), "4", nullptr,
                    FILE_ROADS | STATED, 1, stated("wessel", "inch", "leading", "2.4"), true, coding});
  }

  TEST_FOLDER folder;
  const std::string out = folder / "out", job = folder / "job.bin", source = out + "/job.bin";
  build_job(out);
  ASSERT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
  clear_database(true, false);
  const CAMTOOL_RESULT original = camtool_run({"load", job, "--dump"});
  ASSERT_EQ(original.status, 0) << original.err;

  for (const ROW& row : rows) {
    SCOPED_TRACE(row.what);
    const bool job_row = row.export_args.empty();
    fs::remove_all(out);
    fs::create_directory(out);
    // Layer by layer, each layer into the file it is named by; NC into the drill layer's file.
    fs::copy_file(job, source);
    camtool::ARGS args{"load", source, "--save", out + "/copy.bin"};
    if (!job_row) {
      args = {"export", "--layers", row.layers};
      args.insert(args.end(), row.export_args.begin(), row.export_args.end());
      if (row.export_args[1] == "excellon" || row.export_args[1] == "sieb-meyer" || row.export_args[1] == "wessel")
        args.insert(args.end(), {"--out", out + "/d-drill.drl", source});
      else args.insert(args.end(), {"--per-layer", source});
    }
    const CAMTOOL_RESULT written = [&] {
      const CODING_SCOPE coding(row.coding);
      return camtool_run(args);
    }();
    fs::remove(source);
    if (row.refusal) {
      EXPECT_NE(written.status, 0);
      EXPECT_NE(written.err.find(row.refusal), std::string::npos) << written.err;
      EXPECT_TRUE(fs::is_empty(out));
      continue;
    }
    ASSERT_EQ(written.status, 0) << written.err;
    // A file that cannot say its format names the drill options it needs, and read with them it
    // comes back.
    const std::vector<std::string> told = told_options(written.err);
    EXPECT_EQ(!told.empty(), row.told) << written.err;
    std::vector<std::string> data, environments;
    for (const auto& e : fs::directory_iterator(out))
      (e.path().extension() == ".env" ? environments : data).push_back(e.path().string());
    std::sort(data.begin(), data.end());
    std::sort(environments.begin(), environments.end());

    // The elements of the layers written (the sets are ascending).
    std::vector<int> layers;
    std::istringstream set(row.layers);
    for (std::string range; std::getline(set, range, ',');) {
      const size_t dash = range.find('-');
      for (int l = std::stoi(range); l <= std::stoi(dash == std::string::npos ? range : range.substr(dash + 1)); ++l)
        layers.push_back(l);
    }
    std::string kept;
    std::istringstream in(original.out);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("EL ", 0) != 0 ||
          std::count(layers.begin(), layers.end(), std::stoi(line.substr(line.find(" layer=") + 7))))
        kept += line + "\n";
    const std::vector<std::string> expected = elements_of(kept, 1, job_row, row.grid);

    // One import: it succeeds without an error and reads these elements.
    const auto read = [&](const char* road, camtool::ARGS a, std::vector<std::string>& got, int first = 1,
                          bool levels = false) {
      SCOPED_TRACE(road);
      a.push_back("--dump");
      const CAMTOOL_RESULT r = camtool_run(a);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
      const std::vector<std::string> e = elements_of(r.out, first, job_row, row.grid, levels);
      got.insert(got.end(), e.begin(), e.end());
      std::sort(got.begin(), got.end());
    };
    const auto road = [&](const char* name, const camtool::ARGS& a) {
      std::vector<std::string> got;
      read(name, a, got);
      EXPECT_EQ(differences(expected, got), "") << name;
    };
    if (row.roads & UNKNOWN) {
      const CAMTOOL_RESULT r = camtool_run({"import", data[0]});
      EXPECT_NE(r.status, 0);
      EXPECT_NE(r.err.find("Error 28"), std::string::npos) << r.err;
    }
    if (row.roads & EACH_FILE) {
      std::vector<std::string> got;
      for (size_t i = 0; i < data.size(); ++i) read("each file", {"import", data[i]}, got, static_cast<int>(i) + 1);
      EXPECT_EQ(differences(expected, got), "") << "each file";
    }
    if (row.roads & LIST) {
      camtool::ARGS a{"import"};
      a.insert(a.end(), data.begin(), data.end());
      road("list", a);
    }
    if (row.roads & FOLDER) road("folder", {"import", out});
    if (row.roads & ZIP) {
      std::vector<ZIP_TEST_ENTRY> entries;
      for (const auto& e : fs::directory_iterator(out))
        entries.push_back({e.path().filename().string(), read_test_file(e.path().string())});
      const std::string zip = folder / "out.zip";
      ASSERT_TRUE(write_test_zip(zip, entries));
      road("zip", {"import", zip});
    }
    if (row.roads & LOAD) road("load", {"load", data[0]});
    if (row.roads & STATED) {
      camtool::ARGS a{"import", data[0]};
      a.insert(a.end(), row.stated.begin(), row.stated.end());
      road("stated", a);
    }
    if (!told.empty()) {
      camtool::ARGS a{"import", data[0]};
      a.insert(a.end(), told.begin(), told.end());
      road("as told", a);
    }
    if (row.roads & ENVIRONMENT) {
      const bool beside = !environments.empty();
      if (!beside) {
        // One environment naming the files, written from the job beside them, its other layers unnamed.
        environments.push_back(out + "/all.env");
        ASSERT_TRUE(load_job_file(job, false));
        for (int l = 1; l <= MAX_LAYER; ++l)
          if (!std::count(layers.begin(), layers.end(), l)) layer_attrs[l].name.clear();
        ASSERT_TRUE(save_job_file(source, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
        clear_database(true, false);
        const CAMTOOL_RESULT saved = camtool_run({"env", "--save", environments[0], source});
        fs::remove(source);
        ASSERT_EQ(saved.status, 0) << saved.err;
      }
      // A data file without an environment of its own (the drill file beside Basic Gerber) alone.
      std::vector<std::string> got, files = environments;
      for (const std::string& d : data)
        if (beside && !fs::exists(fs::path(d).replace_extension(".env"))) files.push_back(d);
      std::sort(files.begin(), files.end());
      // The environment gives back the layers themselves: their scratch attributes and levels too.
      for (size_t i = 0; i < files.size(); ++i)
        read("environment", {"import", files[i]}, got, static_cast<int>(i) + 1, true);
      EXPECT_EQ(differences(elements_of(kept, 1, job_row, row.grid, true), got), "") << "environment";
    }
  }
}

// A release package whose bottom paste file is only a header (a board without bottom paste): the
// folder, a zip of it and its files named together all import with success, the empty file among
// the files imported and without a layer of its own, and all three give the layers of the files that
// hold data, as those files named alone give them.
TEST(CamtoolImportRoads, AReleaseFolderWithAnEmptyPasteLayerImportsWhole) {
  TEST_FOLDER folder;
  const std::string package = folder / "release", board = std::string(CAMTOOL_TEST_DATA) + "/esp32-poe-rev-m/";
  fs::create_directory(package);
  std::vector<std::string> with_data;
  for (const char* name : {"ESP32-PoE_Rev_M-B_Cu.gbr", "ESP32-PoE_Rev_M-F_Cu.gbr", "ESP32-PoE_Rev_M-In1_Cu.gbr",
                           "ESP32-PoE_Rev_M-In2_Cu.gbr", "ESP32-PoE_Rev_M-PTH.drl"}) {
    fs::copy_file(board + name, package + "/" + name);
    with_data.push_back(package + "/" + name);
  }
  const std::string empty = package + "/ESP32-PoE_Rev_M-B_Paste.gbr";
  write_test_file(empty,
                  "%TF.GenerationSoftware,KiCad,Pcbnew,7.0.9*%\n%TF.FileFunction,Paste,Bot*%\n"
                  "%TF.FilePolarity,Positive*%\n%FSLAX46Y46*%\n"
                  "G04 Gerber Fmt 4.6, Leading zero omitted, Abs format (unit mm)*\n%MOMM*%\n%LPD*%\nG01*\n"
                  "G04 APERTURE LIST*\nG04 APERTURE END LIST*\nM02*\n");
  std::vector<ZIP_TEST_ENTRY> entries;
  for (const auto& e : fs::directory_iterator(package))
    entries.push_back({e.path().filename().string(), read_test_file(e.path().string())});
  const std::string zip = folder / "release.zip";
  ASSERT_TRUE(write_test_zip(zip, entries));

  camtool::ARGS alone{"import"};
  alone.insert(alone.end(), with_data.begin(), with_data.end());
  alone.push_back("--dump");
  const CAMTOOL_RESULT reference = camtool_run(alone);
  ASSERT_EQ(reference.status, 0) << reference.err;
  const std::vector<std::string> layers = elements_of(reference.out, 1, false, 1);
  ASSERT_EQ(std::count_if(layers.begin(), layers.end(), [](const std::string& l) { return l.rfind("L5 ", 0) == 0; }),
            295);

  camtool::ARGS list = alone;
  list.insert(list.begin() + 3, empty);
  const struct {
    const char* road;
    camtool::ARGS args;
    const char* said;
  } roads[] = {
      {"folder", {"import", package, "--dump"}, "ESP32-PoE_Rev_M-B_Paste.gbr, ESP32-PoE_Rev_M-F_Cu.gbr"},
      {"zip", {"import", zip, "--dump"}, "ESP32-PoE_Rev_M-B_Paste.gbr, ESP32-PoE_Rev_M-F_Cu.gbr"},
      {"list", list, "6 files imported"},
  };
  for (const auto& r : roads) {
    SCOPED_TRACE(r.road);
    const CAMTOOL_RESULT got = camtool_run(r.args);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.err.find("Error"), std::string::npos) << got.err;
    EXPECT_NE(got.out.find(r.said), std::string::npos) << got.out.substr(0, got.out.find('\n'));
    EXPECT_EQ(got.out.find("B_Paste.gbr\" type="), std::string::npos) << "no layer of its own";
    EXPECT_EQ(elements_of(got.out, 1, false, 1), layers);
  }
}

// ---- Every aperture kind ------------------------------------------------------------------------

namespace {

// Every kind of aperture, each flashed once on its own spot: the standard shapes with and without
// their holes (round and rectangular), polygons of 3 to 12 sides, the octagon with and without a
// hole, the kinds our own environment comment names (diamond, rounded rectangle, target), and macros
// of every primitive, one with a clear part.
struct APERTURE_KIND {
  const char* macro;       // the macro body, null for a standard shape
  std::string definition;  // after "%ADD<n>"
};

std::vector<APERTURE_KIND> aperture_kinds() {
  std::vector<APERTURE_KIND> kinds = {
      {nullptr, "C,0.05"},
      {nullptr, "C,0.05X0.02"},
      {nullptr, "C,0.05X0.02X0.01"},
      {nullptr, "R,0.06X0.06"},
      {nullptr, "R,0.06X0.04"},
      {nullptr, "R,0.06X0.04X0.02"},
      {nullptr, "R,0.06X0.04X0.02X0.01"},
      {nullptr, "O,0.06X0.03"},
      {nullptr, "O,0.03X0.06X0.01"},
      {nullptr, "O,0.06X0.03X0.01X0.01"},
      {nullptr, "P,0.05X8X22.5"},
      {nullptr, "P,0.05X8X22.5X0.02"},
      {nullptr, "P,0.05X8X22.5X0.02X0.01"},
      {"1,1,0.05,0,0", "M1"},
      {"20,1,0.01,-0.02,0,0.02,0.01,30", "M20"},
      {"21,1,0.06,0.02,0,0,45", "M21"},
      {"22,1,0.06,0.02,-0.03,-0.01,0", "M22"},
      {"4,1,4,0,0,0.05,0,0.05,0.03,0,0.03,0,0,0", "M4"},
      {"5,1,5,0,0,0.05,0", "M5"},
      {"6,0,0,0.08,0.01,0.01,3,0.005,0.09,0", "M6"},
      {"7,0,0,0.06,0.04,0.01,0", "M7"},
      {"1,1,0.06,0,0*1,0,0.02,0,0", "MCLEAR"},
  };
  for (int sides = 3; sides <= 12; ++sides) {
    kinds.push_back({nullptr, "P,0.05X" + std::to_string(sides)});
    kinds.push_back({nullptr, "P,0.05X" + std::to_string(sides) + "X15X0.02"});
  }
  return kinds;
}

// Our environment comments name the diamond, the rounded rectangle and the target before a definition
// of their outline.
const char* const commented_kinds =
    "G04:---MVTenv:A100:8,0.05,0.0*\nG04:---MVTenv:A101:17,0.06,0.04,0.01*\n"
    "G04:---MVTenv:A102:6,0.05,0*\n";

// The kinds whose index is in `only` (all when empty), each flashed 0.2 inch after the one before.
std::string aperture_kinds_source(const std::vector<size_t>& only) {
  const std::vector<APERTURE_KIND> kinds = aperture_kinds();
  std::string head = "%FSLAX24Y24*%\n%MOIN*%\n", body;
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (!only.empty() && !std::count(only.begin(), only.end(), i)) continue;
    const std::string d = std::to_string(10 + i);
    const std::string& definition = kinds[i].definition;
    if (kinds[i].macro) head += "%AM" + definition + "*" + kinds[i].macro + "*%\n";
    head += "%ADD" + d + definition + "*%\n";
    body += "D" + d + "*\nX" + std::to_string(2000 * i) + "Y0D03*\n";
  }
  if (only.empty()) {
    head += commented_kinds;
    body += "D100*\nX0Y5000D03*\nD101*\nX2000Y5000D03*\nD102*\nX4000Y5000D03*\n";
  }
  return head + body + "M02*\n";
}

double layer_area(const camtool::ARGS& import) {
  camtool::ARGS a{"outline", "--layer", "1", "--area"};
  a.insert(a.end(), import.begin(), import.end());
  const CAMTOOL_RESULT r = camtool_run(a);
  EXPECT_EQ(r.status, 0) << r.err;
  const size_t at = r.out.find("area ");
  return at == std::string::npos ? NAN : std::stod(r.out.substr(at + 5));
}

}  // namespace

// Every aperture kind goes through every Gerber writer and DPF and back on every road (the file, its
// folder, a zip of it, and Basic Gerber's environment): the layer covers what it covered and holds as
// many pads. Basic Gerber's environment cannot carry a custom aperture: its export of them is refused
// naming each, and what it can carry comes back.
TEST(CamtoolImportRoads, EveryApertureKindReadsBackOnEveryRoad) {
  TEST_FOLDER folder;
  const std::string all = folder / "all.gbr";
  write_test_file(all, aperture_kinds_source({}));
  const std::string job = folder / "all.bin";
  const CAMTOOL_RESULT original = camtool_run({"import", all, "--save", job, "--dump"});
  ASSERT_EQ(original.status, 0) << original.err;
  ASSERT_EQ(original.err.find("arning"), std::string::npos) << original.err;
  const auto pad_count = [](const std::string& dump) {
    long n = 0;
    for (size_t at = dump.find(" PAD D"); at != std::string::npos; at = dump.find(" PAD D", at + 1)) ++n;
    return n;
  };
  const double area = layer_area({job});
  ASSERT_GT(area, 0);
  // The D codes the job holds as custom apertures, and the kinds that are not.
  std::string customs;
  std::vector<size_t> standard;
  const size_t kinds = aperture_kinds().size();
  for (size_t i = 0; i < kinds; ++i) {
    const std::string d = "D" + std::to_string(10 + i);
    if (original.out.find("APERTURE " + d + " M ") != std::string::npos) customs += (customs.empty() ? "" : ", ") + d;
    else standard.push_back(i);
  }
  ASSERT_FALSE(standard.empty());

  for (const char* format : {"extended", "mda", "dpf", "basic"}) {
    SCOPED_TRACE(format);
    const std::string out = folder / format;
    fs::remove_all(out);
    fs::create_directory(out);
    const bool basic = std::string(format) == "basic";
    const std::string file = out + "/kinds.gbr";
    const CAMTOOL_RESULT written = camtool_run({"export", "--layers", "1", "--format", format, "--out", file, job});
    std::string source_job = job;
    double expected = area;
    if (basic) {
      EXPECT_NE(written.status, 0);
      EXPECT_NE(written.err.find("Error 42: Basic Gerber cannot carry the shapes of the custom apertures " + customs +
                                 " Please"),
                std::string::npos)
          << written.err;
      EXPECT_TRUE(fs::is_empty(out));
      // What Basic Gerber can carry.
      const std::string carried = folder / "carried.gbr";
      write_test_file(carried, aperture_kinds_source(standard));
      source_job = folder / "carried.bin";
      ASSERT_EQ(camtool_run({"import", carried, "--save", source_job}).status, 0);
      expected = layer_area({source_job});
      const CAMTOOL_RESULT again =
          camtool_run({"export", "--layers", "1", "--format", format, "--out", file, source_job});
      ASSERT_EQ(again.status, 0) << again.err;
    } else {
      ASSERT_EQ(written.status, 0) << written.err;
    }
    const long expected_pads = pad_count(camtool_run({"load", source_job, "--dump"}).out);
    std::vector<std::pair<std::string, camtool::ARGS>> roads = {{"file", {"import", file}},
                                                                {"folder", {"import", out}}};
    std::vector<ZIP_TEST_ENTRY> entries;
    for (const auto& e : fs::directory_iterator(out))
      entries.push_back({e.path().filename().string(), read_test_file(e.path().string())});
    const std::string zip = folder / (std::string(format) + ".zip");
    ASSERT_TRUE(write_test_zip(zip, entries));
    roads.push_back({"zip", {"import", zip}});
    if (basic) roads.push_back({"environment", {"import", out + "/kinds.env"}});
    for (const auto& [name, args] : roads) {
      SCOPED_TRACE(name);
      camtool::ARGS dump = args;
      dump.push_back("--dump");
      const CAMTOOL_RESULT back = camtool_run(dump);
      ASSERT_EQ(back.status, 0) << back.err;
      EXPECT_EQ(back.err.find("Error"), std::string::npos) << back.err;
      EXPECT_EQ(pad_count(back.out), expected_pads);
      camtool::ARGS files(args.begin() + 1, args.end());
      EXPECT_NEAR(layer_area(files), expected, 1e-6) << read_test_file(file);
    }
  }
}
