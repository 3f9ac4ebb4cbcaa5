// The DPF import through our conversion library, against our own DPF writer: what the writer writes
// in every unit comes back as the job it was written from, for what DPF carries.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formats/converter_markers.h"
#include "formats/dpf_writer.h"
#include "formats/export_driver.h"
#include "formats/import_commands.h"
#include "formats/import_dispatcher.h"
#include "formats/import_options.h"
#include "formats/tests/public_gerber_files.h"
#include "formats/tests/writer_job_builders.h"
#include "model/dump.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/step_repeat.h"
#include "model/stroke_text.h"
#include "model/text_block.h"
#include "platform/headless/headless_ui.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"
#include "utility/temp_files.h"
#include "utility/testing/test_files.h"

namespace {

std::string data_path(const std::string& name) { return std::string(FORMATS_TEST_DATA) + "/" + name; }

// Element and aperture lines of the dump in a form that leaves out what DPF does not carry: the
// direction a trace or an arc was drawn in, where an outline starts and which way round it goes,
// and apertures no element uses (DPF defines an aperture only where it is used).
std::string comparable_dump() {
  static const std::regex arc_direction(R"(,(cw|ccw)\))");
  std::istringstream in(dump_job());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("APERTURE ", 0) == 0) {
      // A custom shape comes back as its outlines, whose extent is rounded otherwise than that of
      // its primitives (a unit or two): its size is left out.
      static const std::regex custom_size(R"(( M size=)\S+)");
      if (line.find(" uses=0,0,0") == std::string::npos) lines.push_back(std::regex_replace(line, custom_size, "$1~"));
      continue;
    }
    if (line.rfind("EL ", 0) != 0) continue;
    // Blocks come back as blocks, under ids of their own.
    static const std::regex block_id(R"( id=\d+\])");
    line = std::regex_replace(line, block_id, "]");
    std::smatch m;
    // The patterns only for the lines they are for: std::regex recurses once per character, and an
    // outline's line is long enough to run out of stack.
    static const std::regex trace(R"((.* TRACE \S+) (-?\d+ -?\d+) (-?\d+ -?\d+)( .*))");
    static const std::regex arc(R"((.* ARC .* start=)(\S+) end=(\S+) q=0x([0-9A-F]+)( .*))");
    if (line.find(" POLY ") == std::string::npos && line.find(" TRACE ") != std::string::npos &&
        std::regex_match(line, m, trace)) {
      line = m[1].str() + " " + std::min(m[2].str(), m[3].str()) + " " + std::max(m[2].str(), m[3].str()) + m[4].str();
    } else if (line.find(" POLY ") == std::string::npos && line.find(" ARC ") != std::string::npos &&
               std::regex_match(line, m, arc)) {
      const int quadrants = std::stoi(m[4].str(), nullptr, 16) & 0x1F;
      line = m[1].str() + std::min(m[2].str(), m[3].str()) + " end=" + std::max(m[2].str(), m[3].str()) +
             " q=" + std::to_string(quadrants) + m[5].str();
    } else if (const size_t poly = line.find(" POLY "); poly != std::string::npos) {
      // Every outline as its sorted vertex and arc tokens; the outlines sorted.
      const size_t net = line.rfind(" net=");
      std::vector<std::string> outlines;
      std::istringstream parts(std::regex_replace(line.substr(poly + 6, net - poly - 6), arc_direction, ")"));
      std::vector<std::string> tokens;
      auto finish_outline = [&] {
        std::sort(tokens.begin(), tokens.end());
        std::string o;
        for (const std::string& t : tokens) o += t + " ";
        if (!o.empty()) outlines.push_back(o);
        tokens.clear();
      };
      for (std::string token; parts >> token;) {
        if (token == "|") finish_outline();
        else if (token != "closed") tokens.push_back(token);
      }
      finish_outline();
      std::sort(outlines.begin(), outlines.end());
      std::string joined = line.substr(0, poly) + " POLY";
      for (const std::string& o : outlines) joined += " [" + o + "]";
      line = joined + line.substr(net);
    }
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

bool import_one(const std::string& path) {
  CFile_List list;
  list.names = {path};
  return import_file_list_guessed(list);
}

class DpfImport : public ::testing::Test {
 protected:
  void TearDown() override {
    clear_database(true, false);
    for (int l = 1; l <= MAX_LAYER; ++l) layer_attrs[l].cfg.state &= static_cast<uint8_t>(~LAYER_MARKED);
    platform::headless_ui().reset();
    last_error_number = 0;
  }

  // The job written as DPF in the unit and read back, its step-and-repeat blocks kept: the
  // comparable dumps before and after.
  std::pair<std::string, std::string> round_trip(uint8_t units) {
    const std::string before = comparable_dump();
    layer_attrs[1].cfg.state |= LAYER_MARKED;
    dpf_options.dpf_units = units;
    dpf_options.dpf_flags = DPF_NETLIST;
    const std::string path = folder / "round.dpf";
    std::filesystem::remove(path);
    EXPECT_TRUE(export_files(path, EXPORT_DPF)) << status_line_text;
    clear_database(true, false);
    EXPECT_TRUE(import_one(path)) << status_line_text;
    return {before, comparable_dump()};
  }

  MESSAGES_MODE_SCOPE batch{MESSAGES_BATCH};
  TEST_FOLDER folder;
};

constexpr uint8_t EVERY_UNIT[] = {DPF_UNITS_INCH, DPF_UNITS_MIL, DPF_UNITS_MM};

// Public files whose DPF copy differs from the original by design, with the reason.
std::map<std::string, std::string> files_dpf_changes() {
  return {
      {"gerber-features/strokes/rect-tool-multi-segment.gbr",
       "a slanted draw with a rectangle is read from DPF as the polygon it covers"},
      {"gerber-features/strokes/rect-tool-single-segment.gbr",
       "a slanted draw with a rectangle is read from DPF as the polygon it covers"},
      {"gerber-format-examples/4-11-6_Block_with_different_orientations.gbr",
       "does not import cleanly: its block apertures stay undefined"},
      {"gerber-format-examples/4-6-4_Nested_blocks.gbr", "does not import cleanly: its block apertures stay undefined"},
  };
}

TEST_F(DpfImport, PublicGerberFilesComeBackInEveryUnit) {
  const auto changes = files_dpf_changes();
  int compared = 0;
  for (const std::string& name : public_gerber_files()) {
    if (changes.count(name)) continue;
    for (const uint8_t units : EVERY_UNIT) {
      SCOPED_TRACE(name + " in unit " + std::to_string(units));
      clear_database(true, false);
      platform::headless_ui().reset();
      last_error_number = 0;
      if (!import_one(data_path(name))) break;  // only files that import cleanly
      const auto [before, after] = round_trip(units);
      EXPECT_EQ(before, after);
      ++compared;
    }
  }
  EXPECT_GT(compared, 150);
}

// The writer's golden files hold one job in three units: each reads back as that job.
TEST_F(DpfImport, WriterGoldenFilesReadAsOneJob) {
  std::string inch;
  for (const char* name : {"board_inch.dpf", "board_mil.dpf", "board_mm.dpf"}) {
    SCOPED_TRACE(name);
    clear_database(true, false);
    ASSERT_TRUE(import_one(data_path(std::string("dpf/") + name))) << status_line_text;
    const std::string job = comparable_dump();
    if (inch.empty()) inch = job;
    EXPECT_EQ(job, inch);
  }
  for (const char* line : {
           "APERTURE D14 O size=80000,40000",              // an obround box
           "APERTURE D15 Q size=100000,50000 word=10000",  // a rounded box
           "APERTURE D16 H size=100000,15000",             // a thermal
           "APERTURE D18 E size=50000,0",                  // an octagon across its flats
           "PAD D10 4500000 3000000 net=-320",             // a pad on a named net
           "sr[2x2 1000000,1000000] PAD D10 4000000 0",    // a block of four steps, held as one
           "TRACE D12 0 0 1000000 0 net=-256", "ARC D13 centre=3000000,0 r=500000",
           "group[\"AB\"] TRACE D13 1000000 2000000 1050000 2100000",  // a text with its strokes
           // A mirrored text stroked again from its text: the upright stroke (3599213,1599213)-(3665354,
           // 1500000) of the file mirrored about the origin's x of 3500000.
           "group[\"MX\"] TRACE D13 3334646 1500000 3400787 1599213",
           "level=2 POLY [0,0 0,1000000 1000000,0 1000000,1000000 ] [250000,250000 250000,500000 500000,250000 "
           "500000,500000 ] net=-448",  // a clear polygon with its hole, on VCC
       })
    EXPECT_NE(inch.find(line), std::string::npos) << line << "\n" << inch;
  // The hole goes the other way round from its outline.
  EXPECT_NE(dump_job().find("| closed 250000,250000 250000,500000 500000,500000 500000,250000"), std::string::npos)
      << dump_job();
}

// Texts of every kind through DPF: each of our fonts, stroke and dot, upright, turned and mirrored,
// at the default character width and spacing and at their own (an ODB++ text's width, say), in every
// unit: each comes back with its description, so stroked again it draws what it drew.
TEST_F(DpfImport, TextsOfEveryKindComeBackAsTheyWere) {
  using namespace writer_job;
  const struct {
    double angle;
    uint8_t mirrored;
  } placements[] = {{0, 0}, {30, 0}, {0, 1}, {90, 1}};
  const struct {
    uint32_t width;
    int32_t spacing_x, spacing_y;
  } sizes[] = {{0, 0, 0}, {50000, 0, 0}, {0, 7000, 3000}, {80000, 2000, 5000}};
  for (int f = 0; f < FONT_COUNT; ++f) {
    for (const auto& p : placements) {
      for (const auto& z : sizes) {
        for (const uint8_t units : EVERY_UNIT) {
          // Every unit for one font; the others in inches.
          if (f != 0 && units != DPF_UNITS_INCH) continue;
          SCOPED_TRACE(std::string(font_table[f].name) + " at " + std::to_string(p.angle) +
                       (p.mirrored ? " mirrored, width " : ", width ") + std::to_string(z.width) + ", spacing " +
                       std::to_string(z.spacing_x) + "," + std::to_string(z.spacing_y) + ", unit " +
                       std::to_string(units));
          clear_database(true, false);
          TEXT_SPEC spec;
          spec.text = "R1 A";
          spec.set_font_name(font_table[f].name);
          spec.height = 60000, spec.width = z.width, spec.angle = p.angle, spec.mirrored = p.mirrored;
          spec.spacing_x = z.spacing_x, spec.spacing_y = z.spacing_y;
          spec.origin_x = 100000, spec.origin_y = 300000;
          TEXT_BLOCK* text = text_group(1, aperture(10, shape(SHAPE_ROUND, 18000)), spec, [] {});
          ASSERT_TRUE(text->stroke());
          const auto [before, after] = round_trip(units);
          EXPECT_EQ(after, before);
          const EL_BUCKET* group = element_dbs[0].layers[1].first ? element_dbs[0].layers[1].first->first : nullptr;
          ASSERT_TRUE(group && group->text_block());
          const TEXT_SPEC& back = group->text_block()->spec;
          EXPECT_EQ(back.text, spec.text);
          EXPECT_EQ(back.font, spec.font);
          EXPECT_EQ(back.width, spec.width);
          EXPECT_EQ(back.spacing_x, spec.spacing_x);
          EXPECT_EQ(back.spacing_y, spec.spacing_y);
          EXPECT_EQ(back.angle, spec.angle);
          EXPECT_EQ(back.mirrored, spec.mirrored);
        }
      }
    }
  }
}

// The nets of the elements come back, numbered and named, on pads, traces and polygons alike; a net
// item is the net's number alone, so the flag bits of the net words (end point, short, no
// connection: the extraction's marks) stay behind.
TEST_F(DpfImport, NetsComeBackWithoutTheirFlagBits) {
  using namespace writer_job;
  // A number without a name comes back as a name of its own (DPF names nets by number): each net
  // word is compared as its flag bits.
  auto flags_only = [](const std::string& dump, int32_t mask) {
    static const std::regex net(R"( net=(-?\d+))");
    std::string out;
    std::sregex_iterator it(dump.begin(), dump.end(), net), end;
    size_t last = 0;
    for (; it != end; ++it) {
      out += dump.substr(last, static_cast<size_t>(it->position()) - last);
      out += str_printf(" flags=%d", std::stoi((*it)[1].str()) & mask);
      last = static_cast<size_t>(it->position() + it->length());
    }
    return out + dump.substr(last);
  };
  for (const uint8_t units : EVERY_UNIT) {
    SCOPED_TRACE(static_cast<int>(units));
    clear_database(true, false);
    const uint32_t d10 = aperture(10, shape(SHAPE_ROUND, 20000));
    const int32_t vcc = net_names.add("VCC"), nc = net_names.add("N/C");
    const int32_t words[] = {
        net_word_of(7, NET_FLAG_END_POINT),
        net_word_of(7),
        net_word_of(vcc, NET_FLAG_SHORT | NET_FLAG_END_POINT),
        net_word_of(nc, NET_FLAG_NO_CONNECTION | NET_FLAG_END_POINT),
    };
    for (int k = 0; k < 4; ++k) {
      pad(1, 1, d10, 100000 * k, 0)->net = words[k];
      trace(1, 1, d10, {100000 * k, 500000}, {100000 * k + 50000, 600000});
      static_cast<TRACE_REC*>(current_element.record)->net = words[3 - k];
    }
    polygon(1, 1, {{{0, 1000000}, {0, 1200000}, {200000, 1200000}, {200000, 1000000}}}, 7);
    for (SUBLAYER* level = element_dbs[0].layers[1].first; level; level = level->next)
      for (EL_BUCKET* b = level->first; b; b = b->next)
        if (b->type == EL_POLYGON) static_cast<POLY_REC*>(b->first)->group.net = words[2];
    const auto [before, after] = round_trip(units);
    for (const int32_t w : words) EXPECT_NE(before.find(str_printf(" net=%d", w)), std::string::npos) << before;
    // (A net named "N/C" is marked no connection by its name when it is read.)
    const int32_t written = NET_WORD_FLAGS & ~NET_FLAG_NO_CONNECTION;
    EXPECT_EQ(flags_only(after, written), flags_only(before, 0));
    // The names come back too.
    for (const char* name : {"VCC", "N/C"}) {
      int32_t number = 0;
      EXPECT_TRUE(net_names.lookup(name, number)) << name;
    }
  }
}

// Thermals of every cut count a thermal aperture holds come back with their count and angle, in
// every unit; four cuts stay the thermal primitive.
TEST_F(DpfImport, ThermalsOfAnyCutCountComeBack) {
  const THERMAL_PARAMS thermals[] = {
      {100000, 60000, 15000, 0, 1},  {100000, 60000, 15000, 30, 2}, {80000, 50000, 10000, 10, 3},
      {100000, 60000, 15000, 45, 4}, {120000, 70000, 12000, 15, 6}, {100000, 60000, 8000, 22.5, 8},
  };
  for (const uint8_t units : EVERY_UNIT) {
    SCOPED_TRACE("unit " + std::to_string(units));
    clear_database(true, false);
    for (size_t i = 0; i < std::size(thermals); ++i) {
      APERTURE_SHAPE thermal;
      ASSERT_TRUE(set_thermal_aperture(thermals[i], thermal));
      writer_job::pad(1, 1, writer_job::aperture(20 + static_cast<int32_t>(i), thermal),
                      static_cast<int32_t>(i) * 500000, 0);
    }
    const auto [before, after] = round_trip(units);
    EXPECT_EQ(before, after);
    for (size_t i = 0; i < std::size(thermals); ++i) {
      const APERTURE* read = aperture_by_dcode(20 + static_cast<int32_t>(i));
      ASSERT_NE(read, nullptr);
      ASSERT_EQ(read->shape.type, SHAPE_THERMAL) << i;
      const THERMAL_PARAMS back = THERMAL_PARAMS::from_shape(read->shape);
      EXPECT_EQ(back.cut_count, thermals[i].cut_count);
      EXPECT_NEAR(back.angle, thermals[i].angle, 1e-3) << thermals[i].cut_count;
      EXPECT_NEAR(back.inner, thermals[i].inner, 2) << thermals[i].cut_count;
    }
  }
}

// The temporary folder's entries whose names start with "dpf" (the conversion's own folders).
std::set<std::string> conversion_folders() {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(temp_folder()))
    if (e.path().filename().string().rfind("dpf", 0) == 0) out.insert(e.path().string());
  return out;
}

// A DPF file read as DPF whatever it holds, as File > Import does with the DPF kind chosen.
bool import_as_dpf(const std::string& path) {
  const int32_t saved = import_kind;
  import_kind = IMPORT_DPF;
  const bool ok = import_selected_files({path});
  import_kind = saved;
  return ok;
}

// Files the conversion refuses, and converted files whose marker records end the read: nothing of
// them reaches the job, a message says why, and no folder of the conversion is left behind.
TEST_F(DpfImport, BadFilesLeaveTheJobAsItWas) {
  const std::string board = read_test_file(data_path("dpf/board_inch.dpf"));
  const struct {
    const char* what;
    std::string dpf;
    const char* message;
  } cases[] = {
      // A line the converter cannot read is a numbered syntax error naming the line and the reason.
      {"random bytes", std::string("\x8f\x01U=\xfe\x00\x7b\x99\n\xd4\x12", 10),
       "Error 45:\nSyntax error:\nLine 1 (no unit line)"},
      {"a unit line and nothing readable", "U=INCH X0,1Y0,1\r\n\x01\x02\x03\r\n",
       "Error 45:\nSyntax error:\nLine 2 (unknown record)"},
      {"the golden file cut inside its block", board.substr(0, board.find(";***Steps for")),
       "Error 45:\nSyntax error:\nLine"},
      {"the golden file cut inside a text", board.substr(0, board.find("(\"AB\")") + 4),
       "Error 45:\nSyntax error:\nLine"},
      // Converted, but the aperture has no outline: the marker record ends the read with error 15
      // after the flashes before it were staged.
      // A text's width and spacing are lengths of 0 or more, as a job holds them.
      {"a text of a negative width",
       "U=INCH X0,1Y0,1\r\nA10=C,0.01\r\n V0,0,(\"A\"),0.1,DMPL,( M0,0 D0,0.1),W=-0.01\r\n",
       "Error 45:\nSyntax error:\nLine 3 (bad text width)"},
      {"a text of a negative spacing",
       "U=INCH X0,1Y0,1\r\nA10=C,0.01\r\n V0,0,(\"A\"),0.1,DMPL,( M0,0 D0,0.1),S=0.01,-0.01\r\n",
       "Error 45:\nSyntax error:\nLine 3 (bad text spacing)"},
      {"a complex aperture without outlines", "U=INCH X0,1Y0,1\nA10=C,0.01\n F1,1 F2,2\nA19=COMPLEX,(\n)\n F0,0\n",
       "Error 15"},
  };
  PRIVATE_TEMP_FOLDER private_temp;
  ASSERT_TRUE(import_one(data_path("dpf/board_mm.dpf")));
  const std::string job = dump_job();
  MESSAGES_MODE_SCOPE shown_in_boxes(MESSAGES_INTERACTIVE);
  const std::set<std::string> folders_before = conversion_folders();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::headless_ui().reset();
    last_error_number = 0;
    const std::string path = folder / "bad.dpf";
    write_test_file(path, c.dpf);
    EXPECT_FALSE(import_as_dpf(path));
    std::string shown;
    for (const auto& b : platform::headless_ui().boxes()) shown += b.text + "\n";
    const size_t at = shown.find(c.message);
    EXPECT_NE(at, std::string::npos) << shown;
    // Said once, not once by the converter and again by the import.
    if (at != std::string::npos) {
      EXPECT_EQ(shown.find(c.message, at + 1), std::string::npos) << shown;
    }
    EXPECT_EQ(dump_job(), job);
    EXPECT_EQ(conversion_folders(), folders_before);
  }
}

// A coordinate past the limit is refused naming the user's file, not the converter's private output.
TEST_F(DpfImport, ARefusalNamesTheUsersFile) {
  PRIVATE_TEMP_FOLDER private_temp;
  const std::string path = folder / "far.dpf";
  write_test_file(path, "U=INCH X0,1Y0,1\nA10=C,0.01\n F1,1 F1000.5,1\n");
  last_error_number = 0;
  EXPECT_FALSE(import_as_dpf(path));
  EXPECT_EQ(last_error_number, 60);
  const RECORDED_ERROR* e = recorded_error();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->where, "File '" + path + "'");
}

// Only the folder the conversion made goes: the temporary folder and what else lies in it stay.
TEST_F(DpfImport, DeletesOnlyTheConversionFolder) {
  PRIVATE_TEMP_FOLDER private_temp;
  const std::string neighbour = make_temp_folder("dpf");
  ASSERT_FALSE(neighbour.empty());
  write_test_file(neighbour + "/keep.gbr", "G04 not ours*\nM02*\n");
  const std::set<std::string> before = conversion_folders();
  ASSERT_TRUE(import_one(data_path("dpf/board_inch.dpf"))) << status_line_text;
  EXPECT_EQ(conversion_folders(), before);
  EXPECT_TRUE(std::filesystem::exists(neighbour + "/keep.gbr"));
  EXPECT_TRUE(std::filesystem::is_directory(temp_folder()));
  delete_temp_folder(neighbour.c_str());
}

}  // namespace
