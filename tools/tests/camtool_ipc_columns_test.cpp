// One fixed-column table for every IPC-D-356 test record we meet: the ones our netlist export
// writes (the hand-made board's files, the peer boards' files), pcb-rnd's own and a public netlist.
// Each record is split here by the table and read by the IPC reader; every field must land where
// the table puts it, and no record of those files is refused or questioned.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "formats/ipc_netinfo.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/tests/model_test_support.h"
#include "platform/headless/headless_ui.h"
#include "tools/tests/camtool_test_support.h"
#include "utility/layer_set.h"
#include "utility/testing/test_files.h"

namespace {

// The columns of a test record (1-based, inclusive).
struct COLUMNS {
  int first, last;
};
constexpr COLUMNS NET{4, 17};
constexpr COLUMNS BLANK_AFTER_NET{18, 20};
constexpr COLUMNS REFERENCE{21, 26};
constexpr COLUMNS PIN{28, 31};
constexpr int MIDPOINT = 32;
constexpr COLUMNS HOLE{33, 37};  // 'D' and the diameter
constexpr int PLATING = 38;
constexpr COLUMNS ACCESS{39, 41};  // 'A' and the side
constexpr COLUMNS X{42, 49};       // 'X', sign, six digits
constexpr COLUMNS Y{50, 57};
constexpr COLUMNS WIDTH{58, 62};  // 'X' and four digits
constexpr COLUMNS HEIGHT{63, 67};
constexpr COLUMNS ROTATION{68, 71};
constexpr int BLANK_BEFORE_MASK = 72;
constexpr COLUMNS SOLDERMASK{73, 74};  // 'S' and the code

// Counts of 0.0001 inch in database units of an inch job.
constexpr int32_t COUNT = 100;

std::string field(const std::string& record, COLUMNS c) { return record.substr(c.first - 1, c.last - c.first + 1); }
char column(const std::string& record, int c) { return record[c - 1]; }
std::string trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  s.erase(0, s.find_first_not_of(' '));
  return s;
}
bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// A letter, then an optional sign and the digits, blanks allowed before the number.
bool number_after(const std::string& text, char letter, int32_t& value) {
  if (text.empty() || text[0] != letter) return false;
  const std::string rest = trimmed(text.substr(1));
  if (rest.empty()) return false;
  const size_t digits = rest[0] == '+' || rest[0] == '-' ? 1 : 0;
  const std::string number = trimmed(rest.substr(digits));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::atoi(number.c_str()) * (rest[0] == '-' ? -1 : 1);
  return true;
}

bool is_test_record(const std::string& line) {
  return line.size() >= 3 && (line[0] == '3' || line[0] == '0') && (line[1] == '1' || line[1] == '2') && line[2] == '7';
}
bool is_via_record(const std::string& line) { return line.rfind("307", 0) == 0 || line.rfind("007", 0) == 0; }

// Our Format 4 records carry a field behind column 80 whose fourth number 30 or 31 marks a feature
// left out of the netlist (a mask or paste point): the reader passes those over.
bool left_out_of_the_netlist(const std::string& line) {
  if (line.size() <= 80 || line[80] != ':') return false;
  std::vector<std::string> parts;
  std::istringstream in(line.substr(81));
  for (std::string part; std::getline(in, part, ':');) parts.push_back(part);
  return parts.size() >= 4 && (parts[3] == "30" || parts[3] == "31");
}

struct SOURCE {
  std::string name;
  std::string text;
  bool ours;  // our writer: the soldermask field is always there
};

class CamtoolIpcColumns : public JobTest {
 protected:
  // The record alone in a file (after the record it continues), read back; the last item read.
  IPC_NET_ITEM read_alone(const std::string& opening, const std::string& record, size_t& items) {
    const std::string path = folder / "one.ipc";
    std::ofstream(path, std::ios::binary) << "P  UNITS CUST 0\n" << opening << record << "\n";
    IPC_NET_FILE file;
    EXPECT_TRUE(read_ipc_net_records(path, file)) << record;
    items = file.items.size();
    return items ? file.items.back() : IPC_NET_ITEM{};
  }

  void check_record(const SOURCE& source, const std::string& opening, const std::string& line) {
    SCOPED_TRACE(source.name + ": " + line);
    std::string record = line.substr(0, 80);
    record.resize(80, ' ');
    EXPECT_TRUE(blank(field(record, BLANK_AFTER_NET)));
    EXPECT_TRUE(column(record, 27) == '-' || column(record, 27) == ' ');
    EXPECT_TRUE(column(record, MIDPOINT) == 'M' || column(record, MIDPOINT) == ' ');
    EXPECT_EQ(column(record, BLANK_BEFORE_MASK), ' ');
    const std::string mask = field(record, SOLDERMASK);
    if (source.ours || !blank(mask)) {
      EXPECT_TRUE(mask[0] == 'S' && mask[1] >= '0' && mask[1] <= '3') << mask;
    }
    if (is_via_record(record)) {
      EXPECT_EQ(record.substr(74, 1), "L");
      return;
    }
    EXPECT_TRUE(blank(record.substr(74))) << "columns 75-80";

    IPC_NET_ITEM expected;
    expected.net_name = trimmed(field(record[0] == '0' ? opening : record, NET));
    expected.component = trimmed(field(record, REFERENCE));
    if (!expected.component.empty()) expected.pin = trimmed(field(record, PIN));
    expected.midpoint = column(record, MIDPOINT) == 'M';
    expected.through = record[1] != '2';
    int32_t hole = 0;
    if (!blank(field(record, HOLE))) {
      EXPECT_TRUE(number_after(field(record, HOLE), 'D', hole));
      EXPECT_TRUE(column(record, PLATING) == 'P' || column(record, PLATING) == 'U');
    } else {
      EXPECT_EQ(column(record, PLATING), ' ');
    }
    int32_t access = 0, x = 0, y = 0, width = 0, height = 0, rotation = 0;
    EXPECT_TRUE(number_after(field(record, ACCESS), 'A', access));
    EXPECT_TRUE(number_after(field(record, X), 'X', x));
    EXPECT_TRUE(number_after(field(record, Y), 'Y', y));
    // Each part of the feature size may be left blank.
    for (const auto& [columns, letter, value] :
         {std::tuple{WIDTH, 'X', &width}, std::tuple{HEIGHT, 'Y', &height}, std::tuple{ROTATION, 'R', &rotation}})
      if (!blank(field(record, columns))) {
        EXPECT_TRUE(number_after(field(record, columns), letter, *value));
      }

    size_t items = 0;
    const IPC_NET_ITEM read = read_alone(opening, line, items);
    if (left_out_of_the_netlist(line)) {
      EXPECT_EQ(items, opening.empty() || is_via_record(opening) ? 0u : 1u);
      return;
    }
    ASSERT_GE(items, 1u);
    EXPECT_EQ(read.kind, IPC_ITEM_KIND::FEATURE);
    EXPECT_EQ(read.net_name, expected.net_name);
    EXPECT_EQ(read.component, expected.component);
    EXPECT_EQ(read.pin, expected.pin);
    EXPECT_EQ(read.midpoint, expected.midpoint);
    EXPECT_EQ(read.through, expected.through);
    EXPECT_EQ(read.hole, hole * COUNT);
    EXPECT_EQ(read.plated, column(record, PLATING) != 'U');
    EXPECT_EQ(read.layer, access);
    EXPECT_EQ(read.x1, x * COUNT);
    EXPECT_EQ(read.y1, y * COUNT);
    EXPECT_EQ(read.width, width * COUNT);
    EXPECT_EQ(read.height, height * COUNT);
    EXPECT_EQ(read.rotation, rotation);
  }

  // Every test and via record of the source through the table; the whole file read without a
  // refusal or a question.
  void check_source(const SOURCE& source) {
    const std::string path = folder / "whole.ipc";
    std::ofstream(path, std::ios::binary) << source.text;
    IPC_NET_FILE file;
    EXPECT_TRUE(read_ipc_net_records(path, file)) << source.name;
    EXPECT_FALSE(file.items.empty()) << source.name;
    EXPECT_TRUE(platform::headless_ui().boxes().empty()) << source.name;

    std::istringstream lines(source.text);
    std::string opening;
    int records = 0;
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!is_test_record(line) && !is_via_record(line)) continue;
      ++records;
      check_record(source, line[0] == '0' ? opening + "\n" : std::string(), line);
      if (line[0] == '3') opening = line;
    }
    EXPECT_GT(records, 0) << source.name;
  }

  // Our IPC-D-356 files of a peer board: its Gerber and Excellon imported, top and bottom typed.
  std::vector<SOURCE> peer_sources(const std::string& board) {
    const std::string data = std::string(CAMTOOL_TEST_DATA) + "/peer_pcb_rnd/" + board;
    const std::string job = folder / (board + ".job");
    const CAMTOOL_RESULT imported =
        camtool_run({"import", data + ".top.gbr", data + ".bottom.gbr", data + ".drl", "--save", job});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_TRUE(load_job_file(job, false));
    layer_attrs[1].cfg.type = 5;  // CPU
    layer_attrs[2].cfg.type = 6;  // CPL
    layer_attrs[3].cfg.bnum = 0;
    EXPECT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
    clear_database(true, false);
    const std::string base = folder / board;
    const CAMTOOL_RESULT exported = camtool_run(
        {"netlist", "export", job, "--macro",
         "Combine=True, ExportFiles=True, Format2=True, IPC356A=True, AddTestPointsAlso=True", "--base", base});
    EXPECT_EQ(exported.status, 0) << exported.err;
    return {{board + " ours .f02", read_test_file(base + ".f02"), true},
            {board + " ours .ipc", read_test_file(base + ".ipc"), true},
            {board + " pcb-rnd .ipc", read_test_file(data + ".ipc"), false}};
  }

  TEST_FOLDER folder;
};

TEST_F(CamtoolIpcColumns, EveryTestRecordFitsTheReadersColumns) {
  platform::headless_ui().reset();
  std::vector<SOURCE> sources;
  for (const char* extension : {"f02", "ipc", "f04", "d01", "d02", "d03", "d04"})
    sources.push_back({std::string("hand-made board .") + extension,
                       read_test_file(std::string(CAMTOOL_TEST_DATA) + "/netlist_board/board." + extension), true});
  for (const char* board : {"peer1", "peer2"})
    for (SOURCE& source : peer_sources(board)) sources.push_back(std::move(source));
  sources.push_back(
      {"public netlist", read_test_file(std::string(FORMATS_TEST_DATA) + "/ipc/public/ipc-d-356.ipc"), false});
  for (const SOURCE& source : sources) check_source(source);
}

}  // namespace
