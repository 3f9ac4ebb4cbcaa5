// The ODB++ import road: hand-made jobs as folders and archives imported through File > Import's
// ODB++ kind, the dump against reviewed golden listings; the entries' names, types and board layer
// numbers, the side sets, netlist and components; only the conversion's folder removed; hostile
// input refused with the job as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "formats/import_commands.h"
#include "formats/import_odb.h"
#include "formats/tests/gerber_test_support.h"
#include "geometry/layer_poly_set.h"
#include "model/aperture_outlines.h"
#include "model/dcode_table.h"
#include "model/dump.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layer_outlines.h"
#include "model/layers.h"
#include "model/units.h"
#include "platform/converter/tests/odb_test_support.h"
#include "platform/headless/headless_ui.h"
#include "tools/testing/odb_tree_writer.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"
#include "utility/temp_files.h"
#include "utility/testing/test_files.h"
#include "utility/text_units.h"

namespace {

std::string golden_path(const std::string& name) { return std::string(FORMATS_TEST_DATA) + "/odb/" + name + ".dump"; }

// Every symbol at every orientation (0 to 7, and 8 and 9 with an angle), a quarter inch apart.
std::string pads_of(const std::vector<std::string>& symbols) {
  std::string text = "UNITS=INCH\n";
  for (size_t i = 0; i < symbols.size(); ++i) text += "$" + std::to_string(i) + " " + symbols[i] + "\n";
  const char* orients[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8 33", "9 211.5"};
  for (size_t i = 0; i < symbols.size(); ++i)
    for (size_t k = 0; k < std::size(orients); ++k)
      text += "P " + std::to_string(0.25 * static_cast<double>(k)) + " " +
              std::to_string(0.25 * static_cast<double>(i)) + " " + std::to_string(i) + " P 0 " + orients[k] + "\n";
  return text;
}

ODB_TREE step_repeat_job() {
  ODB_TREE tree = odb_job({{"top", "SIGNAL"}}, {{"top", "$0 r500\nP 50 50 0 P 0 0\n"}}, true);
  tree["matrix/matrix"] += "STEP {\n   COL=2\n   NAME=UNIT\n}\n";
  tree["steps/unit/stephdr"] = "UNITS=MM\nX_DATUM=1\nY_DATUM=0\n";
  tree["steps/unit/layers/top/features"] =
      "UNITS=MM\n$0 r500\n$1 r300\n$2 rect800x400\n$3 oval600x200\nP 2 0 0 P 0 0\nP 2 2 1 P 0 0\n"
      "P 3 0 2 P 0 0\nP 3 2 3 P 0 1\n";
  tree["steps/pcb/stephdr"] =
      "UNITS=MM\nSTEP-REPEAT {\n   NAME=UNIT\n   X=10\n   Y=20\n   DX=5\n   DY=7\n   NX=2\n   NY=3\n"
      "   ANGLE=90\n   MIRROR=YES\n}\n";
  return tree;
}

// Each hand-made job with the name of its golden listing.
std::vector<std::pair<std::string, ODB_TREE>> hand_made_jobs() {
  ODB_TREE user = odb_job({{"top", "SIGNAL"}}, {{"top",
                                                 "$0 bar\n$1 s300\nP 0 0 0 P 0 1\nP 1 0 0 P 0 9 45\n"
                                                 "P 3 0 1 P 0 0\nP 3 0 0 N 0 0\n"}});
  user["symbols/bar/features"] = "UNITS=INCH\n$0 r10\nL -0.1 0 0.1 0 0 P 0\n";
  return {
      {"symbols",
       odb_job({{"top", "SIGNAL"}},
               {{"top", pads_of({"r50", "s40", "rect60x30", "oval60x30", "rect60x30xr10", "rect60x30xc10", "di60x30",
                                 "oct60x40x10", "donut_r60x30", "hex_l60x40x10", "tri60x40", "el60x30"})}})},
      {"lines_arcs", odb_job({{"top", "SIGNAL"}}, {{"top",
                                                    "$0 r10\n$1 s10\nL 0 0 1 0 0 P 0\nL 0 0.5 0.5 0.5 1 P 0\n"
                                                    "A 2 0 1.5 0.5 1.5 0 0 P 0 N\nA 3 0 2.5 0.5 2.5 0 1 P 0 Y\n"}})},
      {"surfaces", odb_job({{"top", "SIGNAL"}}, {{"top",
                                                  "S P 0\nOB 0 0 I\nOS 1 0\nOC 1 1 1 0.5 N\nOS 0 1\nOS 0 0\nOE\n"
                                                  "OB 0.2 0.2 H\nOS 0.4 0.2\nOS 0.4 0.4\nOS 0.2 0.4\nOE\nSE\n"}})},
      {"negative", odb_job({{"top", "SIGNAL"}},
                           {{"top", "$0 s100\n$1 r50\n$2 r10\nP 0 0 0 P 0 0\nP 0 0 1 N 0 0\nL -1 0 -0.5 0 2 N 0\n"}})},
      {"user_symbols", user},
      {"step_repeat", step_repeat_job()},
      {"texts", odb_job({{"top", "SIGNAL"}}, {{"top",
                                               "T 1 2 standard P 0 0.1 0.2 1.5 'R1 A' 1\n"
                                               "T 2 2 standard P 5 0.1 0.2 1 'x' 1\n"}})},
      {"metric", odb_job({{"top", "SIGNAL"}, {"bottom", "SIGNAL"}},
                         {{"top", "UNITS=MM\n$0 r1000\n$1 rect2000x1000\nP 1 1 0 P 0 0\nP 5 1 1 P 0 1\n"},
                          {"bottom", "UNITS=MM\nS P 0\nOB 0 0 I\nOS 10 0\nOS 10 5\nOS 0 5\nOE\nSE\n"}},
                         true)},
  };
}

// The temporary folder's entries that a conversion makes (other tests' folders live elsewhere).
std::set<std::string> conversion_folders() {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(temp_folder())) {
    const std::string name = e.path().filename().string();
    if (name.rfind("odb", 0) == 0 || name.rfind("zip", 0) == 0) out.insert(e.path().string());
  }
  return out;
}

class OdbImportRoad : public ::testing::Test {
 protected:
  void SetUp() override { set_unit_globals(UNIT_INCH); }
  void TearDown() override {
    clear_database(true, false);
    platform::headless_ui().reset();
    last_error_number = 0;
  }

  // The job at the path imported as File > Import > ODB++ does, into an empty job.
  static bool import_job(const std::string& path) {
    const int32_t saved = import_kind;
    import_kind = IMPORT_CONVERTER_GERBER;
    ResetImportOptions(import_options, false);
    const bool ok = import_file_by_name(path.c_str());
    import_kind = saved;
    return ok;
  }

  std::string shown_boxes() const {
    std::string shown;
    for (const auto& b : platform::headless_ui().boxes()) shown += b.text + "\n";
    return shown;
  }

  MESSAGES_MODE_SCOPE batch{MESSAGES_BATCH};
  IMPORT_OPTIONS_SCOPE options;
  TEST_FOLDER folder;
};

TEST_F(OdbImportRoad, HandMadeJobsDumpAsTheirGoldens) {
  // LUMORA_UPDATE_GOLDEN=1 writes the listings instead of comparing.
  const bool update = std::getenv("LUMORA_UPDATE_GOLDEN") != nullptr;
  for (const auto& [name, tree] : hand_made_jobs()) {
    write_odb_folder(folder / name, tree);
    const std::string paths[] = {folder / name, folder / (name + ".tgz"), folder / (name + ".zip")};
    ASSERT_TRUE(write_odb_archive(paths[1], "tgz", tree));
    ASSERT_TRUE(write_odb_archive(paths[2], "zip", tree));
    for (const std::string& path : paths) {
      SCOPED_TRACE(path);
      clear_database(true, false);
      ASSERT_TRUE(import_job(path)) << shown_boxes();
      if (update && path == paths[0]) write_test_file(golden_path(name), dump_job());
      EXPECT_EQ(dump_job(), read_test_file(golden_path(name)));
    }
  }
}

// What the import brings in saves and loads as it came: a text at its own character width, blocks,
// surfaces, arcs and the rest.
TEST_F(OdbImportRoad, HandMadeJobsSaveAndLoadAsImported) {
  for (const auto& [name, tree] : hand_made_jobs()) {
    SCOPED_TRACE(name);
    write_odb_folder(folder / name, tree);
    clear_database(true, false);
    ASSERT_TRUE(import_job(folder / name)) << shown_boxes();
    const std::string listing = dump_without_arc_direction();
    const std::string job = folder / (name + ".bin");
    ASSERT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
    clear_database(true, false);
    ASSERT_TRUE(load_job_file(job, false));
    EXPECT_EQ(errors_passed_over, 0);
    EXPECT_EQ(dump_without_arc_direction(), listing);
  }
}

// A pad of the job: its box with the aperture and the area of its flash, in database units.
struct PLACED_PAD {
  lRECT box;
  double area;
};

std::vector<PLACED_PAD> pads_of_layer(int layer) {
  std::vector<PLACED_PAD> out;
  for (const SUBLAYER* s = element_dbs[0].layers[layer].first; s; s = s->next)
    for (const EL_BUCKET* b = s->first; b; b = b->next) {
      if (b->type != EL_PAD) continue;
      const APERTURE_SHAPE& shape = aperture_at(b->aperture).shape;
      EXPECT_TRUE(flash_outline(shape));
      POLYGROUP_LIST::BOX_AND_COUNT outline;
      flash_outline_result.get_bbox_and_count(outline);
      for (const EL_REC* r = b->first; r; r = r->next) {
        const auto* pad = static_cast<const PAD_REC*>(r);
        lRECT box = outline.box;
        box.xmin += pad->x, box.xmax += pad->x, box.ymin += pad->y, box.ymax += pad->y;
        out.push_back({box, std::fabs(flash_outline_result.area())});
      }
    }
  return out;
}

// A text is stroked with a round aperture of its own: the pads after it, of the symbol before it,
// keep their symbol's aperture.
TEST_F(OdbImportRoad, PadsAfterATextKeepTheirOwnAperture) {
  write_odb_folder(folder / "job",
                   odb_job({{"top", "SIGNAL"}}, {{"top",
                                                  "$0 r50\nP 0 0 0 P 0 0\nT 1 2 standard P 0 0.1 0.2 1.5 'A' 1\n"
                                                  "P 0.5 0 0 P 0 0\nP 0.75 0 0 P 0 0\n"}}));
  ASSERT_TRUE(import_job(folder / "job")) << shown_boxes();
  const std::vector<PLACED_PAD> pads = pads_of_layer(1);
  ASSERT_EQ(pads.size(), 3u);
  const double r50 = std::numbers::pi * 25000.0 * 25000.0;  // 50 mils across
  for (const PLACED_PAD& pad : pads) EXPECT_NEAR(pad.area, r50, r50 * 0.01) << pad.box.xmin;
}

// A rectangle and an oval (itself turned a quarter) in a child step repeated 2 x 3, the repeat
// turned and mirrored: each copy has the box of the child's pad carried over by the placement and
// the pad's own area.
TEST_F(OdbImportRoad, TurnedAndMirroredChildStepsTurnTheirPads) {
  struct CHILD_PAD {
    double x, y, half_w, half_h, area;  // mm, in the child, with the pad's own orientation
  };
  const double oval_area = 1.6 * 0.6 - (4 - std::numbers::pi) * 0.3 * 0.3;
  const CHILD_PAD child[] = {{2, 0, 1.0, 0.5, 2.0}, {2, 3, 0.3, 0.8, oval_area}};
  const struct {
    int angle;
    bool mirror;
  } cases[] = {{90, false}, {270, false}, {90, true}, {270, true}};
  const double per_mm = db_units_per(UNIT_MM), area_per_mm2 = per_mm * per_mm;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.angle) + (c.mirror ? " mirrored" : ""));
    clear_database(true, false);
    ODB_TREE tree = odb_job({{"top", "SIGNAL"}}, {{"top", "UNITS=MM\n"}}, true);
    tree["matrix/matrix"] += "STEP {\n   COL=2\n   NAME=UNIT\n}\n";
    tree["steps/unit/stephdr"] = "UNITS=MM\nX_DATUM=0\nY_DATUM=0\n";
    tree["steps/unit/layers/top/features"] =
        "UNITS=MM\n$0 rect2000x1000\n$1 oval1600x600\nP 2 0 0 P 0 0\nP 2 3 1 P 0 1\n";
    tree["steps/pcb/stephdr"] =
        "UNITS=MM\nSTEP-REPEAT {\n   NAME=UNIT\n   X=10\n   Y=20\n   DX=5\n   DY=7\n"
        "   NX=2\n   NY=3\n   ANGLE=" +
        std::to_string(c.angle) + "\n   MIRROR=" + (c.mirror ? "YES" : "NO") + "\n}\n";
    write_odb_folder(folder / "job", tree);
    ASSERT_TRUE(import_job(folder / "job")) << shown_boxes();

    // Mirrored in x, then turned clockwise: quarter turns carry boxes onto boxes.
    const int turns = c.angle / 90;
    auto place = [&](double x, double y, double& ox, double& oy) {
      if (c.mirror) x = -x;
      for (int k = 0; k < turns; ++k) std::tie(x, y) = std::pair(y, -x);
      ox = x;
      oy = y;
    };
    std::vector<PLACED_PAD> expected;
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 3; ++j)
        for (const CHILD_PAD& p : child) {
          double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
          place(p.x - p.half_w, p.y - p.half_h, x1, y1);
          place(p.x + p.half_w, p.y + p.half_h, x2, y2);
          const double dx = 10 + 5 * i, dy = 20 + 7 * j;
          expected.push_back({lRECT{static_cast<int32_t>(std::lround((std::min(x1, x2) + dx) * per_mm)),
                                    static_cast<int32_t>(std::lround((std::min(y1, y2) + dy) * per_mm)),
                                    static_cast<int32_t>(std::lround((std::max(x1, x2) + dx) * per_mm)),
                                    static_cast<int32_t>(std::lround((std::max(y1, y2) + dy) * per_mm))},
                              p.area * area_per_mm2});
        }
    std::vector<PLACED_PAD> placed = pads_of_layer(1);
    ASSERT_EQ(placed.size(), expected.size());
    for (const PLACED_PAD& want : expected) {
      const auto found = std::find_if(placed.begin(), placed.end(), [&](const PLACED_PAD& got) {
        return std::abs(got.box.xmin - want.box.xmin) <= 2 && std::abs(got.box.ymin - want.box.ymin) <= 2 &&
               std::abs(got.box.xmax - want.box.xmax) <= 2 && std::abs(got.box.ymax - want.box.ymax) <= 2;
      });
      ASSERT_NE(found, placed.end()) << "no pad with the box " << want.box.xmin << "," << want.box.ymin << " "
                                     << want.box.xmax << "," << want.box.ymax;
      EXPECT_NEAR(found->area, want.area, 0.01 * want.area);
      placed.erase(found);
    }
  }
}

TEST_F(OdbImportRoad, LayerTypeCodesOfTheConverter) {
  const std::pair<const char*, int> cases[] = {{"CPU", 5},  {"CPL", 6},  {"MSU", 9}, {"DRI", 2}, {"PW1", 23},
                                               {"BOL", 34}, {"OTH", 33}, {"XYZ", 0}, {"", 0}};
  for (const auto& [text, code] : cases) EXPECT_EQ(odb_layer_type_code(text), code) << text;
}

// Two layers with a netlist and components: two entries numbered 1 and 2 and both paths; then the
// whole road: the layers named and typed, the nets on their pads, the components placed, and only
// the conversion's folder removed.
TEST_F(OdbImportRoad, TwoLayersWithNetlistAndComponents) {
  PRIVATE_TEMP_FOLDER private_temp;
  ODB_TREE tree =
      odb_job({{"comp_+_top", "COMPONENT"}, {"top", "SIGNAL"}, {"bottom", "SIGNAL"}},
              {{"top", "$0 r50\nP 1 1 0 P 0 0\nP 1.5 0.5 0 P 0 0\n"}, {"bottom", "$0 r50\nP 1.5 0.5 0 P 0 0\n"}});
  tree["steps/pcb/netlists/cadnet/netlist"] =
      "H optimize n\n$0 GND\n$1 VCC\n#\n0 1 1 0.005 T e e\n1 1.5 0.5 0.01 B e e\n";
  tree["steps/pcb/layers/comp_+_top/components"] =
      "# CMP 0\nCMP 0 1.25 0.75 90 N R1 RES ;0=1\nTOP 0 1 1 0 N 0 0 1\nTOP 1 1.5 0.5 0 N 1 0 2\n";
  write_odb_folder(folder / "job", tree);

  {
    ODB_CONVERSION_RUN run;
    run.info.path = folder / "job";
    std::vector<FILE_NDESC> list;
    ASSERT_TRUE(import_odb(run.info, list));
    ASSERT_EQ(list.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(list[i].kind, IMPORT_CONVERTER_GERBER);
      EXPECT_EQ(list[i].layer, 0);
      EXPECT_EQ(list[i].layer_cfg.bnum, i + 1);
      EXPECT_EQ(list[i].layer_name, i == 0 ? "top" : "bottom");
      EXPECT_EQ(list[i].layer_cfg.type, i == 0 ? 5 : 6);
      EXPECT_TRUE(std::filesystem::is_regular_file(list[i].path));
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(run.info.netlist_path)) << run.info.netlist_path;
    EXPECT_EQ(std::filesystem::path(run.info.components_path).filename(), "components.dat");
  }
  EXPECT_TRUE(conversion_folders().empty());

  // A folder of another conversion beside ours stays.
  const std::string neighbour = make_temp_folder("odb");
  write_test_file(neighbour + "/keep.gbr", "G04 not ours*\nM02*\n");
  ASSERT_TRUE(import_job(folder / "job")) << shown_boxes();
  EXPECT_EQ(status_line_text, "Imported ODB++ directory '" + (folder / "job") + "'");
  const std::string dump = dump_job();
  for (const char* line : {"LAYER 1 \"top\" type=CPU state=0x01 bnum=1",
                           "LAYER 2 \"bottom\" type=CPL state=0x01 bnum=2", "LAYER 3 \"TOP_Components\" type=OTH",
                           // GND and VCC on the top pads, VCC (both sides) on the bottom one
                           "EL db=0 layer=1 level=1 PAD D10 1000000 1000000 net=-255",
                           "EL db=0 layer=1 level=1 PAD D10 1500000 500000 net=-319",
                           "EL db=0 layer=2 level=1 PAD D10 1500000 500000 net=-319"})
    EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
  EXPECT_EQ(conversion_folders(), std::set<std::string>{neighbour});
  EXPECT_TRUE(std::filesystem::exists(neighbour + "/keep.gbr"));
}

TEST_F(OdbImportRoad, SideSetsAndComponentLayersByLayerType) {
  const struct {
    const char* type;
    bool upper, lower;
    int component_byte;  // 1 upper, 2 lower, 0 none
  } cases[] = {{"PAD", true, true, 0},   {"DRI", true, true, 0},  {"CPU", true, false, 1}, {"MSU", true, false, 0},
               {"SPU", true, false, 0},  {"CPL", false, true, 2}, {"MSL", false, true, 0}, {"SPL", false, true, 0},
               {"SIG", false, false, 0}, {"SKU", false, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    ODB_IMPORT_INFO info;
    layer_attrs[7].cfg.type = static_cast<uint8_t>(LayerTypeFromName(c.type));
    note_loaded_layer(info, 7);
    EXPECT_EQ(info.upper_side_layers.contains(7), c.upper);
    EXPECT_EQ(info.lower_side_layers.contains(7), c.lower);
    EXPECT_EQ(info.component_layers[1], c.component_byte == 1 ? 7 : 0);
    EXPECT_EQ(info.component_layers[2], c.component_byte == 2 ? 7 : 0);
  }
  reset_layer_attr(7);
}

// Hostile or broken input through the road: refused with a numbered message, the job as it was,
// nothing left of the conversion and nothing written outside it.
TEST_F(OdbImportRoad, BadInputLeavesTheJobAsItWas) {
  PRIVATE_TEMP_FOLDER private_temp;
  const ODB_TREE good = odb_job({{"top", "SIGNAL"}}, {{"top", "$0 r10\nP 1 1 0 P 0 0\n"}});
  write_odb_folder(folder / "good", good);
  ASSERT_TRUE(import_job(folder / "good"));
  const std::string job = dump_job();

  ASSERT_TRUE(write_odb_archive(folder / "parent.tgz", "tgz", good, {{"../escaped.txt", "x", ""}}));
  ASSERT_TRUE(write_odb_archive(folder / "absolute.zip", "zip", good, {{folder / "absolute.txt", "x", ""}}));
  ASSERT_TRUE(write_odb_archive(folder / "link.tgz", "tgz", good, {{"job/steps/pcb/link", "", "/etc/passwd"}}));
  ASSERT_TRUE(write_odb_archive(folder / "whole.tgz", "tgz", good));
  const std::string whole = read_test_file(folder / "whole.tgz");
  write_test_file(folder / "cut.tgz", whole.substr(0, whole.size() / 2));
  write_test_file(folder / "random.zip", "PK\x03\x04 random bytes");
  ODB_TREE random_features = good;
  random_features["steps/pcb/layers/top/features"] = std::string("\x9f\x00\xfe\x13garbage\n", 13);
  write_odb_folder(folder / "random", random_features);
  // A text without characters: its marker record ends the read of the layer's file (error 14).
  write_odb_folder(
      folder / "empty_text",
      odb_job({{"top", "SIGNAL"}}, {{"top", "$0 r10\nP 2 2 0 P 0 0\nT 1 2 standard P 0 0.1 0.2 1 '' 1\n"}}));
  std::filesystem::create_directories(folder / "no_job");
  const struct {
    const char* path;
    const char* message;
  } cases[] = {
      {"parent.tgz", "Error 15"}, {"absolute.zip", "Error 15"}, {"link.tgz", "Error 15"},
      {"cut.tgz", "Error 15"},    {"random.zip", "Error 15"},   {"random", "Error 15"},
      {"empty_text", "Error 14"}, {"no_job", "Error 15"},       {"missing.tgz", "Error 25"},
  };
  MESSAGES_MODE_SCOPE shown_in_boxes(MESSAGES_INTERACTIVE);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    platform::headless_ui().reset();
    last_error_number = 0;
    const int32_t saved = import_kind;
    import_kind = IMPORT_CONVERTER_GERBER;
    EXPECT_FALSE(import_selected_files({folder / c.path}));
    import_kind = saved;
    EXPECT_NE(shown_boxes().find(c.message), std::string::npos) << shown_boxes();
    EXPECT_EQ(dump_job(), job);
    EXPECT_TRUE(conversion_folders().empty());
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "absolute.txt"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder.path()).parent_path() / "escaped.txt"));
}

// A job whose step "pcb" places step "unit" by the repeat lines (NAME, NX, NY, DX, DY in inches).
ODB_TREE panel_job(const std::string& unit_features, const std::string& repeats) {
  ODB_TREE tree = odb_job({{"top", "SIGNAL"}}, {{"top", "$0 r10\n"}});
  tree["matrix/matrix"] += "STEP {\n   COL=2\n   NAME=UNIT\n}\n";
  tree["steps/unit/layers/top/features"] = unit_features;
  tree["steps/pcb/stephdr"] = "UNITS=INCH\n" + repeats;
  return tree;
}

std::string repeat_of(const char* step, int64_t nx, int64_t ny, double dx = 0.01, double dy = 0.01) {
  return str_printf(
      "STEP-REPEAT {\n   NAME=%s\n   X=0\n   Y=0\n   DX=%g\n   DY=%g\n   NX=%lld\n   NY=%lld\n"
      "   ANGLE=0\n   MIRROR=NO\n}\n",
      step, dx, dy, static_cast<long long>(nx), static_cast<long long>(ny));
}

// Pads of symbol 0 on a grid 0.01 inch apart, a hundred to a row.
std::string pad_lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += str_printf("P %.3f %.3f 0 P 0 0\n", (i % 100) * 0.01, (i / 100) * 0.01);
  return text;
}
std::string pads(int count) { return "$0 r5\n" + pad_lines(count); }

// Step-repeats whose copies would be written out past the bound are counted before anything is
// written and refused as running out of memory would end them (error 43, as the other readers
// refuse their expansions), the job as it was: a panel of a million copies of a board, a panel of
// panels, a panel of a board of many pads, and pads that place a user symbol of many pads.
TEST_F(OdbImportRoad, PanelsWhoseCopiesWouldNotFitAreRefusedByNumber) {
  PRIVATE_TEMP_FOLDER private_temp;
  write_odb_folder(folder / "good", odb_job({{"top", "SIGNAL"}}, {{"top", "$0 r10\nP 1 1 0 P 0 0\n"}}));
  ASSERT_TRUE(import_job(folder / "good"));
  const std::string job = dump_job();

  ODB_TREE nested = panel_job(pads(1), repeat_of("UNIT", 1000, 1000));
  nested["matrix/matrix"] += "STEP {\n   COL=3\n   NAME=PANEL\n}\n";
  nested["steps/panel/stephdr"] = "UNITS=INCH\n" + repeat_of("PCB", 1000, 1000, 20, 20);
  ODB_TREE symbols = odb_job({{"top", "SIGNAL"}}, {{"top", "$0 many\n" + pad_lines(1000)}});
  symbols["symbols/many/features"] = pads(6000);
  const struct {
    const char* name;
    ODB_TREE tree;
  } cases[] = {
      {"huge", panel_job(pads(1), repeat_of("UNIT", 100000, 100000))},
      {"nested", nested},
      {"many_pads", panel_job(pads(60000), repeat_of("UNIT", 10, 10, 7, 7))},
      {"user_symbol", symbols},
  };
  MESSAGES_MODE_SCOPE shown_in_boxes(MESSAGES_INTERACTIVE);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_odb_folder(folder / c.name, c.tree);
    platform::headless_ui().reset();
    last_error_number = 0;
    EXPECT_FALSE(import_job(folder / c.name));
    EXPECT_EQ(last_error_number, 43);
    EXPECT_NE(shown_boxes().find("Insufficient memory"), std::string::npos) << shown_boxes();
    ASSERT_NE(recorded_error(), nullptr);
    EXPECT_EQ(recorded_error()->where, "File '" + (folder / c.name) + "'");
    EXPECT_EQ(dump_job(), job);
    EXPECT_TRUE(conversion_folders().empty());
  }
}

// Copies are counted, never cut: a repeat of more than ten thousand copies on one axis keeps them all.
TEST_F(OdbImportRoad, EveryCopyOfALongRepeatIsRead) {
  const std::pair<int64_t, int64_t> repeats[] = {{20000, 1}, {1, 20000}};
  for (const auto& [nx, ny] : repeats) {
    SCOPED_TRACE(std::to_string(nx) + " x " + std::to_string(ny));
    clear_database(true, false);
    write_odb_folder(folder / "long", panel_job(pads(1), repeat_of("UNIT", nx, ny)));
    ASSERT_TRUE(import_job(folder / "long")) << shown_boxes();
    EXPECT_EQ(layer_counts[1].n[EL_PAD], 20000u);
    lRECT box;
    element_dbs[0].layers[1].bbox(box, false, false, false);
    EXPECT_EQ(box.xmax - box.xmin, (nx - 1) * 10000);
    EXPECT_EQ(box.ymax - box.ymin, (ny - 1) * 10000);
  }
}

// A real board's copper placed 2 x 3 on a panel: six copies of the board read alone, apart.
TEST_F(OdbImportRoad, ARealBoardPanelReadsAsSixCopiesOfTheBoard) {
  ASSERT_TRUE(import_file_by_name(
      (std::string(FORMATS_TEST_DATA) + "/gerber-format-examples/haskell-badge-copper-top.gbr").c_str()));
  std::string error;
  ASSERT_TRUE(write_odb_tree(folder / "board", false, error)) << error;
  lRECT board_box;
  element_dbs[0].layers[1].bbox(board_box, true, false, false);
  const double width = (board_box.xmax - board_box.xmin) / 1e6, height = (board_box.ymax - board_box.ymin) / 1e6;

  struct COPPER {
    EL_COUNTS counts;
    double area = 0;
    int32_t groups = 0;
  };
  auto copper_of = [&](const std::string& path) {
    clear_database(true, false);
    COPPER c;
    EXPECT_TRUE(import_job(path)) << shown_boxes();
    c.counts = layer_counts[1];
    LAYER_POLY_SET set(1, true);
    EXPECT_TRUE(prepare_from_layer(set, 1, false, 0));
    set.tree_to_list();
    c.area = set.groups.area();
    c.groups = set.count;
    return c;
  };
  const COPPER board = copper_of(folder / "board");
  ASSERT_GT(board.counts.total(), 300u);

  std::filesystem::copy(folder / "board", folder / "panel", std::filesystem::copy_options::recursive);
  std::string matrix = read_test_file(folder / "panel/matrix/matrix");
  write_test_file(folder / "panel/matrix/matrix", matrix + "STEP {\n   COL=2\n   NAME=PANEL\n}\n");
  std::filesystem::create_directories(folder / "panel/steps/panel");
  write_test_file(folder / "panel/steps/panel/stephdr",
                  "UNITS=INCH\n" + repeat_of("PCB", 2, 3, width + 0.5, height + 0.5));
  const COPPER panel = copper_of(folder / "panel");
  for (int t = 0; t < 5; ++t) EXPECT_EQ(panel.counts.n[t], 6 * board.counts.n[t]) << "element type " << t;
  EXPECT_EQ(panel.groups, 6 * board.groups);
  EXPECT_NEAR(panel.area, 6 * board.area, 1e-6 * 6 * board.area);
}

}  // namespace
