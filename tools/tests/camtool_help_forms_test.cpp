// Every usage form and option that camtool --help and the subcommands' help texts show, run on a real
// board of six layers (the haskell badge's copper top and bottom, solder mask, silkscreen, outline and
// its via drill program), each result checked: the exit status, the files written and, read back
// through our own readers, the layers and elements in them.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "analysis/command_table.h"
#include "model/element_db.h"
#include "platform/file_type/tests/zip_writer.h"
#include "tools/tests/camtool_test_support.h"
#include "utility/testing/test_files.h"

namespace {

namespace fs = std::filesystem;

// Elements per layer in a canonical listing.
std::map<int, int> elements_by_layer(const std::string& dump) {
  std::map<int, int> counts;
  // Each record is found by the newline before it, so EL text in the middle of a line is not
  // counted, nor would a record on the very first line be. The increment moves past the newline
  // just matched; without it the next search would return the same record for ever.
  for (size_t at = 0; (at = dump.find("\nEL db=", at)) != std::string::npos; ++at) {
    const size_t layer = dump.find(" layer=", at);
    // The 7 is the length of " layer=", and atoi stops at the first character that is not a digit:
    // "\nEL db=0 layer=6 ..." adds one to counts[6]. The record must carry a layer field, as the
    // result of the search is used directly.
    ++counts[std::atoi(dump.c_str() + layer + 7)];
  }
  // A layer without elements gets no key, so the size of the map is the number of layers that hold
  // something. The checks on WRITTEN::layers and on the six layers of the board rest on this.
  return counts;
}

// Adds the counts over all the layers, so a test can check that no element was lost or doubled
// without caring which layer it ended on.
int total(const std::map<int, int>& counts) {
  int n = 0;
  for (const auto& [layer, count] : counts) n += count;
  return n;
}

// A file written by a command, read back: a job file opened, any other file imported.
std::map<int, int> read_back(const std::string& path) {
  // The length is tested first because size() - 4 is unsigned: for a path shorter than four
  // characters it would wrap round and substr would throw.
  const bool job = path.size() > 4 && path.substr(path.size() - 4) == ".bin";
  // Both forms end in --dump, so a job and an imported file give the same kind of listing and one
  // parser serves for both.
  const CAMTOOL_RESULT r =
      camtool_run(job ? camtool::ARGS{"load", path, "--dump"} : camtool::ARGS{"import", path, "--dump"});
  // A failed read is returned as one entry with the key -1 and the exit status as its value, which
  // sets it apart from the empty map of a file that holds no elements.
  if (r.status != 0) return {{-1, r.status}};
  return elements_by_layer(r.out);
}

// The order decides the layer numbers: the setup imports these five first, as layers 1 to 5, and
// the drill file last, as layer 6. The layer lists in the rows, such as on({3}) for the solder
// mask, depend on it.
const char* const board_files[] = {
    "haskell-badge-copper-top.gbr",     "haskell-badge-copper-bottom.gbr", "haskell-badge-solder-mask-top.gbr",
    "haskell-badge-silkscreen-top.gbr", "haskell-badge-outline.gbr",
};

// The board is imported once for the whole suite, and the tests then work on the files that import
// left in the shared folder. The expected counts are taken from that first job instead of being
// written down as numbers, so a row checks that another route to the same data gives the same
// elements.
class CamtoolHelpForms : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TEST_FOLDER;
    const TEST_FOLDER& f = *folder_;
    fs::create_directories(f / "files");
    fs::create_directories(f / "out");
    std::vector<ZIP_TEST_ENTRY> zipped;
    // The import arguments, the copies in files/ and the archive entries are built up side by side
    // in the same order, so the layers of the archive's job can be compared with those of
    // board.bin.
    camtool::ARGS import{"import"};
    for (const char* name : board_files) {
      const fs::path source = fs::path(FORMATS_TEST_DATA) / "gerber-format-examples" / name;
      fs::copy_file(source, f / ("files/" + std::string(name)));
      import.push_back(f / ("files/" + std::string(name)));
      zipped.push_back({name, read_test_file(source.string())});
    }
    const std::string drill = std::string(CAMTOOL_TEST_DATA) + "/haskell_badge/haskell-badge-vias.drl";
    fs::copy_file(drill, f / "files/haskell-badge-vias.drl");
    import.push_back(f / "files/haskell-badge-vias.drl");
    zipped.push_back({"haskell-badge-vias.drl", read_test_file(drill)});
    // The archive and the saved jobs lie beside files/, not in it, so that importing the folder
    // meets just the six source files.
    ASSERT_TRUE(write_test_zip(f / "board.zip", zipped));
    import.insert(import.end(), {"--save", f / "board.bin"});
    const CAMTOOL_RESULT r = camtool_run(import);
    ASSERT_EQ(r.status, 0) << r.err;
    board_ = new std::map<int, int>(read_back(f / "board.bin"));
    // Five Gerber files and one drill program make six layers. As empty layers have no key, this
    // also shows that each file brought in at least one element.
    ASSERT_EQ(board_->size(), 6u);
    // A folder's files come in the folder's order.
    ASSERT_EQ(camtool_run({"import", f / "files", "--save", f / "folder.bin"}).status, 0);
    // Kept apart from board_ because the same file can stand on another layer here. A row that
    // picks layers by number out of the folder's import has to take its expected count from this
    // map.
    folder_board_ = new std::map<int, int>(read_back(f / "folder.bin"));
    // The imports and read-backs above leave data loaded; the first test has to start from an
    // empty database.
    clear_database(true, false);
  }
  // If an ASSERT ends the setup early, the pointers not yet set are still null, and deleting a
  // null pointer does nothing.
  static void TearDownTestSuite() {
    delete folder_board_;
    delete board_;
    delete folder_;
  }
  // Also covers a test that an ASSERT ended in the middle of a row, before the loop reached its
  // own clearing call.
  void TearDown() override { clear_database(true, false); }

  // The board's elements on the layers of the list.
  static int on(std::initializer_list<int> layers) {
    int n = 0;
    // The key is looked up before at(), which throws for a missing one; a layer without elements
    // adds 0. For example, on({1, 6}) is the number of elements in the top copper and the drill
    // program together.
    for (int l : layers) n += board_->count(l) ? board_->at(l) : 0;
    return n;
  }

  // The same on the job of the folder's files.
  static int in_folder(std::initializer_list<int> layers) {
    int n = 0;
    for (int l : layers) n += folder_board_->count(l) ? folder_board_->at(l) : 0;
    return n;
  }

  // Static because SetUpTestSuite runs before any fixture object exists; the objects behind the
  // pointers live from there until TearDownTestSuite.
  static TEST_FOLDER* folder_;
  static std::map<int, int>* board_;
  static std::map<int, int>* folder_board_;
};

TEST_FOLDER* CamtoolHelpForms::folder_ = nullptr;
std::map<int, int>* CamtoolHelpForms::board_ = nullptr;
std::map<int, int>* CamtoolHelpForms::folder_board_ = nullptr;

// What a row expects of one file it writes: read back, the layers that hold elements and the number
// of elements in all (-1: only that the file is there and not empty).
struct WRITTEN {
  std::string path;
  // Here -1 leaves the number of layers unchecked, while 0 would be a real expectation of an empty
  // file. With this and elements both at -1 the file is not read back at all, which is how images
  // and reports are listed.
  int layers = -1;
  int elements = -1;
};

struct ROW {
  camtool::ARGS args;
  // Compared exactly, so a row can also expect a refusal: exporting all the layers to one extended
  // file has to end with 1.
  int status;
  std::vector<WRITTEN> files;
  // Left empty when the row expects nothing particular of the output. Standard error is not
  // searched.
  std::string printed;  // a text standard output holds
};

// The rows are not independent and have to keep their order. The outline row writes top.poly,
// which the geom rows read; the run of types.txt writes typed.bin, from which netlist extract
// makes nets.bin, which netlist compare then reads.
TEST_F(CamtoolHelpForms, EveryFormRunsAndDoesWhatItSays) {
  const TEST_FOLDER& f = *folder_;
  const std::string job = f / "board.bin", files = f / "files", zip = f / "board.zip";
  const auto in = [&](const std::string& name) { return f / ("files/" + name); };
  const auto out = [&](const std::string& name) { return f / ("out/" + name); };
  const std::string top = in("haskell-badge-copper-top.gbr"), drill = in("haskell-badge-vias.drl");
  const std::string bitmap = std::string(FORMATS_TEST_DATA) + "/bitmap/mono.bmp";
  const std::string hpgl = std::string(FORMATS_TEST_DATA) + "/hpgl/rects.hpgl";
  const std::string dpf = std::string(FORMATS_TEST_DATA) + "/dpf/board_inch.dpf";
  const std::string ipc = std::string(FORMATS_TEST_DATA) + "/ipc/hand_made/features.ipc";
  // The number of elements on the whole board. Operations that only move or change elements must
  // give it back unchanged.
  const int all = on({1, 2, 3, 4, 5, 6});
  // The rows that run this script look for "| inch" and "| L5: " in the output, so a change to
  // these commands has to keep both answers.
  write_test_file(f / "script.txt", "GetUnits\nGetElementCounts, False, False, 1-3, 5\nZoomIn, Home\nGetScreen\n");
  // This path goes into the script's own SaveBinFile command, so the job is saved by the
  // automation command and not by an option of camtool. The netlist rows start from it.
  const std::string typed = out("typed.bin");
  write_test_file(f / "types.txt",
                  "SetLayerType, CPU, 1\nSetLayerType, CPL, 2\nSetLayerType, MSU, 3\nSetLayerType, SKU, 4\n"
                  "SetLayerType, BOL, 5\nGetF10LayerNames\nSaveBinFile, " +
                      typed + ", All, False, All\n");

  // Expected counts follow from what a command does. The folder and the archive together bring
  // everything twice: 12 layers and 2 * all elements. Layers 1,3-5 exported to one file read back
  // as 1 layer holding on({1, 3, 4, 5}) elements. Copying layer 5 leaves 6 layers and all +
  // on({5}).
  const std::vector<ROW> rows = {
      // camtool --help and the message forms.
      {{"--help"}, 0, {}, "Subcommands:"},
      {{"message", "error", "25", "read", "x.gbr"}, 0, {}, "Can't read file 'x.gbr'"},
      {{"message", "warning", "16", "3"}, 0, {}, "Layer 3 already contains data"},
      {{"message", "--table", "error"}, 0, {}, "Cannot determine file type of '%s'"},
      // import: files, a folder, an archive, a saved job and the listing.
      {{"import", top, drill, "--save", out("two.bin")}, 0, {{out("two.bin"), 2, on({1, 6})}}, "2 files imported"},
      {{"import", files, "--save", out("folder.bin")}, 0, {{out("folder.bin"), 6, all}}, "Imported: "},
      {{"import", zip, "--save", out("zip.bin")}, 0, {{out("zip.bin"), 6, all}}, "Imported: "},
      {{"import", files, zip, "--save", out("both.bin")}, 0, {{out("both.bin"), 12, 2 * all}}, "12 files imported"},
      {{"import", top, "--dump"}, 0, {}, "EL db=0 layer=1"},
      // import --kind drill with every Drill Option, and with --nc-fixed.
      {{"import",
        "--kind",
        "drill",
        drill,
        "--nc-dialect",
        "excellon",
        "--nc-zeros",
        "leading",
        "--nc-digits",
        "2.4",
        "--nc-units",
        "inch",
        "--nc-coordinates",
        "absolute",
        "--nc-tool-units-opposite",
        "--nc-first-dcode",
        "600",
        "--nc-ignore-zero-set",
        "--nc-format",
        "2",
        "--nc-m00",
        "end",
        "--nc-block-delete",
        "follow",
        "--save",
        out("drill.bin")},
       0,
       {{out("drill.bin"), 1, on({6})}},
       "One file imported"},
      {{"import", "--kind", "drill", drill, "--nc-fixed", "--nc-zeros", "trailing", "--nc-digits", "2.4", "--save",
        out("fixed.bin")},
       0,
       {{out("fixed.bin"), 1, on({6})}},
       ""},
      // The other kinds.
      {{"import", "--kind", "hpgl", hpgl, "--hpgl-first-dcode", "200", "--hpgl-pads", "--hpgl-ignore-ip",
        "--hpgl-isotropic", "--hpgl-text-dcode", "auto", "--hpgl-no-fills", "--hpgl-no-apertures", "--save",
        out("hpgl.bin")},
       0,
       {{out("hpgl.bin"), 1, -1}},
       ""},
      {{"import", "--kind", "dpf", dpf, "--save", out("dpf.bin")}, 0, {{out("dpf.bin"), -1, -1}}, ""},
      {{"import", "--kind", "bitmap", bitmap, "--bitmap-darker", "--bitmap-threshold", "50", "--save",
        out("bitmap.bin")},
       0,
       {{out("bitmap.bin"), 1, -1}},
       ""},
      {{"import", "--kind", "bitmap", bitmap, "--bitmap-lighter", "--dump"}, 0, {}, "POLY closed"},
      {{"import", "--kind", "netlist", ipc, "--first-layer", "3", "--add-feature", "--rename-nc", "--save",
        out("netlist.bin")},
       0,
       {{out("netlist.bin"), -1, -1}},
       ""},
      {{"import", "--kind", "netinfo", "--help"}, 0, {}, "usage: camtool import --kind netinfo"},
      {{"import", "--kind", "bitmap", "--help"}, 0, {}, "usage: camtool import --kind bitmap"},
      // load
      {{"load", job, "--save", out("load.bin"), "--dump"}, 0, {{out("load.bin"), 6, all}}, "EL db=0 layer=6"},
      // export: the help's own layer set, every format, the options of each.
      // The two copper layers have clear levels of their own, which would erase each other's pads in
      // one file: all the layers are refused, the others go into one file.
      {{"export", "--layers", "1,3-5", "--format", "extended", "--out", out("135.gbr"), job},
       0,
       {{out("135.gbr"), 1, on({1, 3, 4, 5})}},
       "Last file written"},
      {{"export", "--layers", "All", "--format", "extended", "--out", out("all.gbr"), job}, 1, {}, ""},
      // Basic Gerber has no clear polarity: the solder mask, all dark, reads back whole.
      {{"export", "--layers", "3", "--format", "basic", "--omit-g74-g75", "--two-digit-fields", "--out",
        out("basic.gbr"), job},
       0,
       {{out("basic.gbr"), 1, on({3})}},
       ""},
      {{"export", "--layers", "4", "--format", "mda", "--out", out("mda.gbr"), job},
       0,
       {{out("mda.gbr"), 1, on({4})}},
       ""},
      {{"export", "--layers", "1,3", "--format", "dpf", "--dpf-units", "mm", "--dpf-netlist", "--out", out("b.dpf"),
        job},
       0,
       {{out("b.dpf"), 1, on({1, 3})}},
       ""},
      {{"export", "--layers", "5", "--format", "hpgl", "--hpgl-pads", "circles", "--out", out("cut.hpgl"), job},
       0,
       {{out("cut.hpgl"), -1, -1}},
       ""},
      {{"export", "--layers", "6", "--format", "excellon", "--nc-units", "metric", "--nc-digits", "3.3", "--nc-zeros",
        "leading", "--nc-tool-table", "--nc-units-line", "--nc-sr-codes", "--nc-format1", "--out", out("e.drl"), job},
       0,
       {{out("e.drl"), 1, on({6})}},
       ""},
      {{"export", "--layers", "6", "--format", "excellon", "--nc-no-tool-table", "--nc-no-units-line",
        "--rout-displaced", "--rout-relocate-plunge", "--rout-chords", "length:0.5", "--out", out("e2.drl"), job},
       0,
       {{out("e2.drl"), -1, -1}},
       ""},
      {{"export", "--layers", "6", "--format", "wessel", "--out", out("w.drl"), job}, 0, {{out("w.drl"), -1, -1}}, ""},
      {{"export", "--layers", "6", "--format", "sieb-meyer", "--out", out("s.drl"), job},
       0,
       {{out("s.drl"), -1, -1}},
       ""},
      {{"export", "--layers", "1,3-5", "--format", "extended", "--out", out("files.gbr"), files},
       0,
       {{out("files.gbr"), 1, in_folder({1, 3, 4, 5})}},
       ""},
      // render: both forms.
      {{"render", "--out", out("plain.png"), files}, 0, {{out("plain.png")}}, ""},
      {{"render", "--dpi", "200", "--layers", "1-2", "--mono", "--out", out("r.png"), job}, 0, {{out("r.png")}}, ""},
      {{"render", "--dpi", "100", "--window", "0,0,2,2", "--board-layer", "1", "--out", out("w.png"), job},
       0,
       {{out("w.png")}},
       ""},
      {{"render", "--format", "bmp", "--frame", "--dpi", "100", "--black-on-white", "--layers", "1", "--out",
        out("f.bmp"), job},
       0,
       {{out("f.bmp")}},
       ""},
      {{"render", "--format", "bmp", "--frame", "--dpi", "50", "--by-board-layer", out("base"), job},
       0,
       {{out("base(L1).bmp")}, {out("base(L2).bmp")}},
       ""},
      // geometry, outline, pick, report, env
      {{"geometry", "--layers", "1-3,5", "--out", out("g.geo"), job}, 0, {{out("g.geo")}}, ""},
      {{"outline", "--layer", "1", "--area", "--out", out("top.poly"), job}, 0, {{out("top.poly")}}, "groups"},
      {{"outline", "--board", "2", job}, 0, {}, "groups"},
      {{"pick", "0,0", "--repeat", "2", "--layer", "1", files}, 0, {}, "Polygon: "},
      {{"report", "--out", out("report.txt"), job}, 0, {{out("report.txt")}}, "Report added"},
      {{"env", "--save", out("e2.env"), "--version", "2", job}, 0, {{out("e2.env")}}, "environment saved"},
      {{"env", "--save", out("e4.env"), job}, 0, {{out("e4.env")}}, "environment saved"},
      // drc, netlist, run
      {{"drc", job, "--layers", "1-2", "--histogram", "--errors", out("errors.drc"), "--report", out("drc.txt")},
       0,
       {},
       ""},
      // The copper typed for the netlist through the automation commands, then the netlist forms.
      {{"run", "--job", job, f / "types.txt"}, 0, {{typed, 6, all}}, "| 5, "},
      {{"netlist", "extract", typed, "--base", out("nets"), "--save", out("nets.bin")},
       0,
       {{out("nets.bin"), 6, all}},
       ""},
      {{"netlist", "export", typed, "--macro", "IPC356A=True", "--base", out("nets")}, 0, {{out("nets.ipc")}}, ""},
      {{"netlist", "compare", out("nets.bin"), out("nets.bin"), "--report", out("compare.txt")},
       0,
       {{out("compare.txt")}},
       "0 errors"},
      {{"run", job, "--original", job, f / "script.txt"}, 0, {}, "| L5: "},
      {{"run", "--job", job, f / "script.txt"}, 0, {}, "| inch"},
      {{"run", files, f / "script.txt"}, 0, {}, "| L5: "},
      // edit: a selection, an operation, undo, the listing and the job saved.
      {{"edit", "move", "1000,0", job, "--select", "layers:1-3,5", "--save", out("moved.bin")},
       0,
       {{out("moved.bin"), 6, all}},
       ""},
      {{"edit", "copy", "0,1000000", job, "--select", "layers:5", "--save", out("copied.bin")},
       0,
       {{out("copied.bin"), 6, all + on({5})}},
       ""},
      {{"edit", "rotate", "0,0", "90", job, "--select", "all", "--undo", "--save", out("undone.bin")},
       0,
       {{out("undone.bin"), 6, all}},
       ""},
      {{"edit", "move-layers", "1000,1000", "1-3,5", job, "--save", out("layers.bin")},
       0,
       {{out("layers.bin"), 6, all}},
       ""},
      {{"edit", "compact", job, "--board", "1=1", "--negative", "3", "--dump"}, 0, {}, "EL db=0 layer=6"},
      {{"edit", "mirror", "x", "0,0", job, "--select", "layers:4", "--save", out("mirrored.bin")},
       0,
       {{out("mirrored.bin"), 6, all}},
       ""},
      {{"edit", "scale", "2,2", "center", "keep", job, "--select", "layers:5", "--save", out("scaled.bin")},
       0,
       {{out("scaled.bin"), 6, all}},
       ""},
      {{"edit", "swell", "1000", "200-250", job, "--select", "layers:3", "--save", out("swollen.bin")},
       0,
       {{out("swollen.bin"), 6, all}},
       ""},
      {{"edit", "center", job, "--select", "all", "--save", out("centred.bin")}, 0, {{out("centred.bin"), 6, all}}, ""},
      // geom on the polygons the outline wrote.
      {{"geom", "info", out("top.poly")}, 0, {}, "outline"},
      {{"geom", "rotate", "--angle", "90", out("top.poly")}, 0, {}, ""},
      {{"geom", "transform", "--xfm", "1, 1, 90, 0, 0", out("top.poly")}, 0, {}, ""},
      {{"geom", "simplify", out("top.poly")}, 0, {}, ""},
      {{"geom", "offset", "--d", "1000", out("top.poly")}, 0, {}, ""},
      {{"geom", "merge", out("top.poly")}, 0, {}, ""},
      {{"geom", "merge", "--bands", out("top.poly")}, 0, {}, ""},
      {{"geom", "offset", "--d", "-500", "--sharp", out("top.poly")}, 0, {}, ""},
      {{"geom", "fill", "--pitch", "20000", out("top.poly")}, 0, {}, ""},
      {{"geom", "union", out("top.poly"), out("top.poly")}, 0, {}, ""},
      {{"geom", "intersect", out("top.poly"), out("top.poly")}, 0, {}, ""},
      {{"geom", "difference", out("top.poly"), out("top.poly")}, 0, {}, ""},
  };
  for (const ROW& row : rows) {
    // Joins the arguments into the command as it would be typed, so that a failure names the row
    // it came from.
    std::string line;
    for (const std::string& a : row.args) line += " " + a;
    SCOPED_TRACE("camtool" + line);
    const CAMTOOL_RESULT r = camtool_run(row.args);
    // A wrong status does not stop the row: the checks below still show what was printed and
    // written. The output is cut at 2000 characters because a listing can be very long.
    EXPECT_EQ(r.status, row.status) << r.err << r.out.substr(0, 2000);
    if (!row.printed.empty()) {
      EXPECT_NE(r.out.find(row.printed), std::string::npos) << r.out.substr(0, 2000);
    }
    for (const WRITTEN& w : row.files) {
      std::error_code ec;
      // Existence has to be asserted before the size is taken: file_size with an error code
      // reports failure as the largest possible value, which would pass the check for more than 0.
      // The ASSERT leaves the whole test, so the rows after it do not run.
      ASSERT_TRUE(fs::exists(w.path, ec)) << w.path << "\n" << r.err;
      EXPECT_GT(fs::file_size(w.path, ec), 0u) << w.path;
      // Goes on to the next file of the row when no count was asked for; a PNG or a text report
      // has no layers to read back.
      if (w.layers < 0 && w.elements < 0) continue;
      // Runs a second camtool command on the file, so the counts come from what was written and
      // not from what the first command had in memory.
      const std::map<int, int> back = read_back(w.path);
      // The two numbers are checked separately: {out("hpgl.bin"), 1, -1} demands one layer and
      // accepts any number of elements on it.
      if (w.layers >= 0) {
        EXPECT_EQ(back.size(), static_cast<size_t>(w.layers)) << w.path;
      }
      if (w.elements >= 0) {
        EXPECT_EQ(total(back), w.elements) << w.path;
      }
    }
    // Empties the database between rows, so that what this command and its read-backs loaded is
    // not there when the next one runs.
    clear_database(true, false);
  }
}

}  // namespace

// run --help names every automation command with its arguments, and the top-level usage every export
// format and geom operation the subcommands take.
TEST(CamtoolHelpTexts, NameEveryCommandFormatAndOperation) {
  const CAMTOOL_RESULT run = camtool_run({"run", "--help"});
  ASSERT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("True|False"), std::string::npos) << run.out;
  // Goes through the command table itself, so a command added there is checked without a change
  // here. The newlines at both ends demand a line of its own, so a name that merely begins a
  // longer one does not match. The comma is expected only when the arguments are not an empty
  // string.
  for (const AUTOMATION_COMMAND& c : automation_command_table())
    EXPECT_NE(run.out.find("\n  " + std::string(c.name) + (*c.arguments ? ", " + std::string(c.arguments) : "") + "\n"),
              std::string::npos)
        << c.name;
  const CAMTOOL_RESULT usage = camtool_run({"--help"});
  // Unlike the commands above, these words are listed by hand: a new export format or geom
  // operation is covered only once it is added here.
  for (const char* word :
       {"extended", "basic", "mda", "dpf", "hpgl", "excellon", "wessel", "sieb-meyer", "info", "rotate", "transform",
        "simplify", "fill", "offset", "merge", "union", "intersect", "difference"})
    EXPECT_NE(usage.out.find(word), std::string::npos) << word;
  // This and the checks below look for single facts in the subcommands' own help texts, so
  // rewording those texts can fail them.
  EXPECT_NE(camtool_run({"env", "--help"}).out.find("beside E.env"), std::string::npos);
  EXPECT_NE(camtool_run({"edit", "--help"}).out.find("database units"), std::string::npos);
  // A file name stays whole on one line.
  EXPECT_NE(camtool_run({"import", "--help"}).out.find("\"Transcode Report.txt\""), std::string::npos);
}
