// camtool's arguments are read whole or refused by name: the layer lists of the options and of the
// automation commands read the same texts alike, and an argument camtool cannot read is named with
// the usage, never passed over.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/element_db.h"
#include "tools/tests/camtool_test_support.h"
#include "utility/paths.h"
#include "utility/testing/layer_list_texts.h"
#include "utility/testing/test_files.h"

namespace {

// A job of eight layers l1.gbr .. l8.gbr, layer L holding one pad at (L inches, 0), saved beside its
// files; every road's answer tells the layers it took.
class CamtoolLayerLists : public ::testing::Test {
 protected:
  void SetUp() override {
    camtool::ARGS args{"import"};
    for (int layer = 1; layer <= 8; ++layer) {
      const std::string name = "l" + std::to_string(layer) + ".gbr";
      write_test_file(inputs / name, "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.010*%\nD10*\nX" + std::to_string(layer) +
                                         "0000Y0D03*\nM02*\n");
      args.push_back(name);
    }
    args.insert(args.end(), {"--save", job()});
    FOLDER_KEEPER keep;
    ASSERT_TRUE(set_current_folder(inputs.path().c_str()));
    const CAMTOOL_RESULT r = camtool_run(args);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  void TearDown() override { clear_database(true, false); }
  std::string job() const { return inputs / "job.bin"; }

  // The layers of the pads the geometry file lists ("Pad, D10, XL, Y0").
  static std::vector<int> geometry_layers(const std::string& text) {
    std::vector<int> layers;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("Pad", 0) == 0) layers.push_back(std::stoi(line.substr(line.find(", X") + 3)));
    return layers;
  }
  // The layers whose pads a file exported from the job holds, read back through our own reader;
  // none when there is no file.
  static std::vector<int> exported_layers(const std::string& path) {
    if (!std::filesystem::exists(path)) return {};
    TEST_FOLDER listing;
    const CAMTOOL_RESULT r = camtool_run({"geometry", "--layers", "1", "--out", listing / "back.geo", path});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<int> layers = geometry_layers(read_test_file(listing / "back.geo"));
    std::sort(layers.begin(), layers.end());
    return layers;
  }
  // The layers GetLayerVisibility answered for ("| L, On").
  static std::vector<int> answered_layers(const std::string& text) {
    std::vector<int> layers;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("| ", 0) == 0) layers.push_back(std::stoi(line.substr(2)));
    return layers;
  }

  TEST_FOLDER inputs;
};

}  // namespace

// export --per-layer, geometry --layers and the automation's layer sets through camtool run take the
// same texts to the same layers; what is not a list is refused with its numbered error, naming it.
TEST_F(CamtoolLayerLists, EveryRoadReadsTheListWholeOrRefusesIt) {
  for (const LAYER_LIST_TEXT& t : layer_list_texts) {
    SCOPED_TRACE(t.text);
    const std::string error = t.error == 29    ? "Error 29: Invalid range"
                              : t.error == 158 ? "Error 158: Invalid layer number: 300 Must be between 1 and 255"
                                               : "";
    const std::string named = std::string("cannot read '--layers ") + t.text + "': " + error;

    TEST_FOLDER outputs;
    CAMTOOL_RESULT r;
    {
      FOLDER_KEEPER keep;
      ASSERT_TRUE(set_current_folder(outputs.path().c_str()));
      r = camtool_run({"export", "--layers", t.text, "--format", "extended", "--per-layer", job()});
    }
    std::set<std::string> files;
    for (int layer : t.layers) files.insert("l" + std::to_string(layer) + ".gbr");
    EXPECT_EQ(outputs.names(), files);
    EXPECT_EQ(r.status, t.error == 0 ? 0 : 2) << r.err;
    if (t.error != 0) {
      EXPECT_NE(r.err.find("camtool export: " + named), std::string::npos) << r.err;
    }

    // The layers of the set into one file: read back, its pads are those of the layers named.
    const std::string merged = outputs / "merged.gbr";
    r = camtool_run({"export", "--layers", t.text, "--format", "extended", "--out", merged, job()});
    EXPECT_EQ(r.status, t.error == 0 ? 0 : 2) << r.err;
    EXPECT_EQ(exported_layers(merged), t.layers);

    const std::string geometry = outputs / "job.geo";
    r = camtool_run({"geometry", "--layers", t.text, "--out", geometry, job()});
    EXPECT_EQ(r.status, t.error == 0 ? 0 : 2) << r.err;
    EXPECT_EQ(geometry_layers(t.error == 0 ? read_test_file(geometry) : ""), t.layers);
    if (t.error != 0) {
      EXPECT_NE(r.err.find("camtool geometry: " + named), std::string::npos) << r.err;
    }

    const std::string script = outputs / "script.txt";
    write_test_file(script, std::string("GetLayerVisibility, ") + t.text + "\n");
    r = camtool_run({"run", "--job", job(), script});
    EXPECT_EQ(answered_layers(r.out), t.layers) << r.out;
    EXPECT_NE(r.out.find(t.error == 0 ? "= Yes" : "= 5"), std::string::npos) << r.out;
    if (t.error != 0) {
      EXPECT_NE(r.out.find("Bad or missing arguments"), std::string::npos) << r.out;
    }
  }
}

// The help's own example and its spaced forms export layers 1, 2, 3 and 5 into the one file.
TEST_F(CamtoolLayerLists, HelpExampleExportsEveryLayerOfTheSet) {
  for (const char* text : {"1-3,5", "1-3, 5", "1 - 3 , 5"}) {
    SCOPED_TRACE(text);
    TEST_FOLDER outputs;
    const std::string merged = outputs / "135.gbr";
    const CAMTOOL_RESULT r = camtool_run({"export", "--layers", text, "--format", "extended", "--out", merged, job()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(exported_layers(merged), (std::vector<int>{1, 2, 3, 5}));
  }
}

// An argument camtool cannot read is named in the message, with the subcommand's usage, on every
// subcommand; nothing runs.
TEST(CamtoolArguments, WhatCannotBeReadIsNamed) {
  TEST_FOLDER inputs, folder;
  const std::string job = inputs / "job.bin", out = folder / "out.gbr";
  write_test_file(inputs / "top.gbr", "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.010*%\nD10*\nX0Y0D02*\nX10000Y0D01*\nM02*\n");
  ASSERT_EQ(camtool_run({"import", inputs / "top.gbr", "--save", job}).status, 0);
  const struct {
    camtool::ARGS args;
    const char* message;
  } cases[] = {
      {{"export", "--layer", "1", "--format", "extended", "--out", out, job},
       "camtool export: cannot read '--layer': unknown option"},
      {{"export", "--layers", "1", "--format", "gerber", "--out", out, job},
       "camtool export: cannot read '--format gerber'"},
      {{"export", "--layers", "1", "--format", "extended", "--nc-zeros", "middle", "--out", out, job},
       "camtool export: cannot read '--nc-zeros middle': --nc-zeros takes leading, trailing, all or decimal\n"},
      {{"export", "--layers", "1", "--format", "extended", job}, "camtool export: missing --out PATH or --per-layer"},
      {{"load", "--bogus", job}, "camtool load: cannot read '--bogus': unknown option"},
      {{"load", job, "other.bin"}, "camtool load: cannot read 'other.bin'"},
      {{"netlist", "extrct", job}, "camtool netlist: cannot read 'extrct'"},
      {{"drc", job, "--layers", "1", "--options", "0xZZ", "--rule", "0=40000"},
       "camtool drc: cannot read '--options 0xZZ'"},
      {{"drc", job, "--layers", "1", "--rule", "16=1"}, "camtool drc: cannot read '--rule 16=1'"},
      {{"geometry", "--layers", "1", job, "--out"}, "camtool geometry: cannot read '--out': it needs a value"},
      {{"render", "--dpi", "x", "--out", out, job}, "camtool render: cannot read '--dpi x'"},
      {{"render", "--format", "bmp", "--out", out, job}, "camtool render: missing --frame"},
      {{"pick", "1,x", job}, "camtool pick: cannot read '1,x'"},
      {{"outline", "--layer", "300", job}, "camtool outline: cannot read '--layer 300'"},
      {{"edit", "move", "1,x", job}, "camtool edit: cannot read '1,x'"},
      {{"edit", "moove", "1,1", job}, "camtool edit: cannot read 'moove'"},
      {{"edit", "move", "1,1", job, "--select", "layers:1-x"},
       "camtool edit: cannot read '--select layers:1-x': Error 29: Invalid range"},
      {{"run", "--bogus", "script.txt"}, "camtool run: cannot read '--bogus'"},
      {{"message", "error", "x"}, "camtool message: cannot read 'x'"},
      {{"env", "--save", "x.env", "--version", "5", job}, "camtool env: cannot read '--version 5'"},
      {{"report", job, "--out"}, "camtool report: cannot read '--out': it needs a value"},
      {{"import", "--kind", "drill", "--nc-zeros", "middle", "a.drl"},
       "camtool import: cannot read '--nc-zeros middle': --nc-zeros takes leading, trailing, all or decimal\n"},
      // A value beyond an option's range is refused as out of range, naming the option.
      {{"import", "--kind", "drill", "--nc-first-dcode", "9", "a.drl"},
       "camtool import: cannot read '--nc-first-dcode 9': out of range: --nc-first-dcode takes a whole number from 10 "
       "to 9999\n"},
      {{"import", "--kind", "drill", "--nc-digits", "7.7", "a.drl"},
       "camtool import: cannot read '--nc-digits 7.7': out of range: --nc-digits takes I.D, each digit from 0 to 6\n"},
      {{"import", "--kind", "hpgl", "--hpgl-first-dcode", "9900", "a.plt"},
       "camtool import: cannot read '--hpgl-first-dcode 9900': out of range: --hpgl-first-dcode takes a whole number "
       "from 10 to 9899\n"},
      {{"export", "--layers", "1", "--format", "excellon", "--nc-digits", "7.7", "--out", out, job},
       "camtool export: cannot read '--nc-digits 7.7': out of range: --nc-digits takes I.D, the integer digits from 1 "
       "to 6 and the decimals from 0 to 6\n"},
      {{"import", "--kind", "drill", "--nc-bogus", "a.drl"},
       "camtool import: cannot read '--nc-bogus': no drill option\n"},
      {{"import", "--kind", "netlist", "--first-layer", "0", "a.ipc"}, "camtool import: cannot read '--first-layer 0'"},
      {{"geom", "offset", "--d", "x", "a.txt"}, "camtool geom: cannot read '--d x'"},
      {{"geom", "transform", "--xfm", "bogus", "a.txt"}, "camtool geom: cannot read '--xfm bogus'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const CAMTOOL_RESULT r = camtool_run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("usage: camtool " + c.args.front()), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  EXPECT_TRUE(folder.names().empty()) << "a refused command writes nothing";
}
