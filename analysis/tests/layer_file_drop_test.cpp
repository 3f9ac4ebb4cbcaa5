// Files dropped on the layer panel: the type keywords of real files, consecutive layers from the drop
// row, the wrap after layer 255, and an unknown type that ends the drop.

#include "analysis/layer_file_drop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "formats/import_commands.h"
#include "model/commit.h"
#include "model/dump.h"
#include "model/element_db.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/selection_filter.h"
#include "platform/headless/headless_ui.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/testing/test_files.h"

namespace {

std::string data(const char* name) { return std::string(ANALYSIS_TEST_DATA) + "/" + name; }

const std::string TOP = data("gerber-format-examples/haskell-badge-copper-top.gbr");
const std::string BOTTOM = data("gerber-format-examples/haskell-badge-copper-bottom.gbr");
const std::string DRILL = data("drill/hit.drl");
const std::string POLARITIES = data("gerber-format-examples/2-13-2_Polarities_and_Apertures.gbr");
const std::string NETLIST = data("ipc-d-356/ipc-d-356.ipc");

std::string write_file(const TEST_FOLDER& folder, const char* name, const std::string& bytes) {
  const std::string path = folder.path() + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// The element lines of the dump, which carry their layer numbers.
std::string element_lines() {
  std::istringstream in(dump_job());
  std::string out, line;
  while (std::getline(in, line))
    if (line.rfind("EL ", 0) == 0) out += line + "\n";
  return out;
}

class LayerFileDrop : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_database(true, false);
    platform::headless_ui().reset();
  }
  void TearDown() override {
    clear_database(true, false);
    for (int l = 1; l <= MAX_LAYER; ++l) reset_layer_attr(l);
    selection_filter.set_layer(1, false);
    import_kind = IMPORT_GERBER;
    platform::headless_ui().reset();
  }
  MESSAGES_MODE_SCOPE batch{MESSAGES_BATCH};
};

}  // namespace

TEST_F(LayerFileDrop, FileTypeKeywordsOfRealFiles) {
  TEST_FOLDER folder;
  struct CASE {
    std::string path;
    const char* keyword;
    int kind;
  };
  const CASE cases[] = {
      {TOP, "EXT. GERBER", DROP_EXT_GERBER},
      {DRILL, "NC-Excellon", DROP_NC_EXCELLON},
      {NETLIST, "IPC-D-356", DROP_IPC_D_356},
      {write_file(folder, "boards.zip", std::string("PK\x03\x04", 4) + std::string(40, '\0')), "ZIP", DROP_ZIP},
      {write_file(folder, "notes.txt", "nothing to see here\n"), "", DROP_UNKNOWN},
      {folder.path() + "/missing.gbr", "", DROP_UNKNOWN},
  };
  for (const CASE& c : cases) {
    EXPECT_EQ(FileType(c.path), c.keyword) << c.path;
    EXPECT_EQ(drop_file_kind(FileType(c.path)), c.kind) << c.path;
  }
  // The keyword may be abbreviated and in any case; the first keyword that begins with it counts.
  EXPECT_EQ(drop_file_kind("nc-s"), DROP_NC_SIEB_MEYER);
  EXPECT_EQ(drop_file_kind("ext"), DROP_EXT_GERBER);
  EXPECT_EQ(drop_file_kind("NC"), DROP_NC_EXCELLON);
  EXPECT_EQ(drop_file_kind("TAR"), DROP_UNKNOWN);
}

TEST_F(LayerFileDrop, ThreeFilesOnRowTenLandAsTheImportPutsThem) {
  // The oracle: the import of several selected files, as camtool import does, into layers 1 to 3.
  ASSERT_TRUE(import_selected_files({TOP, BOTTOM, POLARITIES}));
  ASSERT_TRUE(layer_has_elements(3));
  std::string expected = element_lines();
  for (const auto& [from, to] :
       {std::pair{"layer=1 ", "layer=10 "}, {"layer=2 ", "layer=11 "}, {"layer=3 ", "layer=12 "}})
    for (size_t at = 0; (at = expected.find(from, at)) != std::string::npos; at += std::strlen(to))
      expected.replace(at, std::strlen(from), to);
  clear_database(true, false);
  for (int l = 1; l <= MAX_LAYER; ++l) reset_layer_attr(l);

  selection_filter.set_layer(3, false);
  EXPECT_EQ(drop_files_on_layer({TOP, BOTTOM, POLARITIES}, 10), 3);
  EXPECT_EQ(element_lines(), expected);
  for (int l : {10, 11, 12}) EXPECT_TRUE(layer_has_elements(l)) << l;
  EXPECT_FALSE(layer_has_elements(13));
  EXPECT_EQ(selection_filter.layer, 12);
}

TEST_F(LayerFileDrop, AfterLayer255TheNextFileGoesToLayerOne) {
  EXPECT_EQ(drop_files_on_layer({TOP, BOTTOM}, 255), 2);
  EXPECT_TRUE(layer_has_elements(255));
  EXPECT_TRUE(layer_has_elements(1));
  EXPECT_FALSE(layer_has_elements(2));
  // A drill file makes its layer a drill layer.
  EXPECT_EQ(drop_files_on_layer({DRILL}, 30), 1);
  EXPECT_TRUE(layer_attrs[30].cfg.is_drill_type());
}

TEST_F(LayerFileDrop, AnUnknownTypeEndsTheDrop) {
  TEST_FOLDER folder;
  const std::string zip = write_file(folder, "boards.zip", std::string("PK\x03\x04", 4) + std::string(40, '\0'));
  EXPECT_EQ(drop_files_on_layer({TOP, zip, BOTTOM}, 10), 1);
  EXPECT_TRUE(layer_has_elements(10));
  EXPECT_FALSE(layer_has_elements(11));
  EXPECT_EQ(last_error_number, 97);
  ASSERT_NE(recorded_error(), nullptr);
  EXPECT_NE(recorded_error()->text.find(zip + ": Unknown file type"), std::string::npos) << recorded_error()->text;
  EXPECT_EQ(selection_filter.layer, 11) << "the layer advanced after the file that was imported";

  // A netlist becomes reference layers from the first free layer at or above the drop row.
  EXPECT_EQ(drop_files_on_layer({NETLIST}, 20), 1);
  EXPECT_TRUE(layer_has_elements(20));
  EXPECT_EQ(drop_files_on_layer({TOP}, 0), 0) << "no row, no import";
}
