#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <vector>

#include "formats/import_commands.h"
#include "formats/import_options_pages.h"
#include "formats/nc_reader.h"
#include "formats/tests/import_test_support.h"
#include "geometry/tests/ring_oracle.h"
#include "model/dump.h"
#include "model/job_load_save.h"
#include "model/settings_block.h"
#include "platform/file_type/tests/zip_writer.h"
#include "platform/headless/headless_cancel.h"
#include "tools/camtool.h"
#include "tools/tests/camtool_test_support.h"
#include "utility/paths.h"
#include "utility/testing/test_files.h"

namespace {

class CamtoolImport : public ImportTest {
 protected:
  TEST_FOLDER folder;
  std::string file(const std::string& name, const std::string& body) {
    const std::string path = folder / name;
    write_test_file(path, fake_gerber(body));
    return path;
  }
};

}  // namespace

TEST_F(CamtoolImport, PrintsTheSummaryAndTheDumpAndLeavesNoJobBehind) {
  const std::string a = file("a.gbr", "G04 FAKE D 10 C 10000*\nG04 FAKE PAD 0 0*\n");
  const std::string b = file("b.gbr", "G04 FAKE D 10 S 20000*\nG04 FAKE PAD 5 5*\n");
  auto r = camtool_run({"import", a, b, "--dump"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "2 files imported");
  EXPECT_NE(r.out.find("APERTURE D10 C size=10000,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("APERTURE D100 S size=20000,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("EL db=0 layer=2 level=1 PAD D100 5 5"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("One D Code transcoded. Report added to \""), std::string::npos) << r.err;
  EXPECT_EQ(highest_used_layer(), 0);

  r = camtool_run({"import", folder.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Imported: \"a.gbr, b.gbr\"\n");
}

TEST_F(CamtoolImport, FailuresAndRefusedOptions) {
  const std::string bad = file("bad.gbr", "G04 FAKE D 10 C 10000*\nG04 FAKE PAD 0 0*\nG04 FAKE FAIL*\n");
  auto r = camtool_run({"import", bad});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error 45:"), std::string::npos) << r.err;

  // A failed import saves nothing.
  r = camtool_run({"import", bad, "--save", folder / "job.bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(std::filesystem::exists(folder / "job.bin")) << "a failed import saves nothing";
  r = camtool_run({"import", bad, "--save"});
  EXPECT_EQ(r.status, 2);
  r = camtool_run({"import"});
  EXPECT_EQ(r.status, 2);
  r = camtool_run({"import", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("usage: camtool import FILE... [--save JOB] [--dump]", 0), 0u);
}

// ---- With the Gerber reader -----------------------------------------------------------------------

namespace {

class CamtoolImportGerber : public ::testing::Test {
 protected:
  void TearDown() override { clear_database(true, false); }
  // The folder imported from within it: its layers are named by the files' names, which a path
  // relative to the current directory is there.
  CAMTOOL_RESULT import_folder_from_within() {
    const FOLDER_KEEPER keep;
    EXPECT_TRUE(set_current_folder((folder.path() + "/").c_str()));
    return camtool_run({"import", folder.path(), "--dump"});
  }
  TEST_FOLDER folder;
  // Copies files of a test data folder into the private folder.
  void copy_in(const std::string& source_folder, std::initializer_list<const char*> names) {
    for (const char* n : names) write_test_file(folder / n, read_test_file(source_folder + "/" + n));
  }
};

const std::string camtool_data = CAMTOOL_TEST_DATA;
const std::string gerber_examples = std::string(FORMATS_TEST_DATA) + "/gerber-format-examples";

}  // namespace

TEST_F(CamtoolImportGerber, RedefinedD10OfASecondFileBecomesD100WithItsReportLine) {
  copy_in(camtool_data + "/redefined_d10", {"a.gbr", "b.gbr"});
  const auto r = import_folder_from_within();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Imported: \"a.gbr, b.gbr\"\n" + read_test_file(camtool_data + "/redefined_d10.dump"));
  const std::string report = read_test_file(folder / "Transcode Report.txt");
  EXPECT_NE(report.find("\r\nD10   --> D100\r\n"), std::string::npos) << report;
  EXPECT_EQ(r.err, "One D Code transcoded. Report added to \"" + (folder / "Transcode Report.txt") + "\"\n");
}

// Named bare in their folder, the files transcode into the same report, with the same summary, as
// named in full.
TEST_F(CamtoolImportGerber, BareFileNamesKeepTheTranscodingReport) {
  copy_in(camtool_data + "/redefined_d10", {"a.gbr", "b.gbr"});
  FOLDER_KEEPER keeper;
  ASSERT_TRUE(set_current_folder((folder / "a.gbr").c_str()));
  const auto r = camtool_run({"import", "a.gbr", "b.gbr"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string report = read_test_file(folder / "Transcode Report.txt");
  EXPECT_NE(report.find("\r\nD10   --> D100\r\n"), std::string::npos) << report;
  EXPECT_EQ(r.err, "One D Code transcoded. Report added to \"" + (folder / "Transcode Report.txt") + "\"\n");
}

// A clear flash that repeats the dark one before it erases it: by default every consecutive flash is
// kept, and a change of polarity is never taken for a repeat.
TEST_F(CamtoolImportGerber, AClearFlashOverTheDarkOneErasesIt) {
  write_test_file(folder / "erase.gbr",
                  "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.05*%\nD10*\nX1000Y0D03*\n%LPC*%\nX1000Y0D03*\nM02*\n");
  const auto r = camtool_run({"import", folder / "erase.gbr", "--dump"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("EL db=0 layer=1 level=1 PAD D10 100000 0 net=-64\n"
                       "EL db=0 layer=1 level=2 PAD D10 100000 0 net=-64\n"),
            std::string::npos)
      << r.out;
  write_test_file(folder / "repeat.gbr",
                  "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.05*%\nD10*\nX1000Y0D03*\nX1000Y0D03*\nM02*\n");
  const auto repeat = camtool_run({"import", folder / "repeat.gbr", "--dump"});
  ASSERT_EQ(repeat.status, 0) << repeat.err;
  const std::string pad = "EL db=0 layer=1 level=1 PAD D10 100000 0 net=-64\n";
  EXPECT_NE(repeat.out.find(pad + pad), std::string::npos) << repeat.out;
}

TEST_F(CamtoolImportGerber, TheSavedJobLoadsAsTheImportedJob) {
  copy_in(camtool_data + "/redefined_d10", {"a.gbr", "b.gbr"});
  const auto r = camtool_run({"import", folder.path(), "--dump", "--save", folder / "job.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string imported = r.out.substr(r.out.find('\n') + 1);
  ASSERT_TRUE(load_job_file(folder / "job.bin", false));
  EXPECT_EQ(dump_job(), imported);
}

TEST_F(CamtoolImportGerber, AZipArchiveImportsAsItsFolderWould) {
  const char* names[] = {"haskell-badge-copper-top.gbr", "haskell-badge-outline.gbr",
                         "2-13-2_Polarities_and_Apertures.gbr"};
  std::vector<ZIP_TEST_ENTRY> entries;
  for (const char* n : names) {
    write_test_file(folder / n, read_test_file(gerber_examples + "/" + n));
    entries.push_back({n, read_test_file(gerber_examples + "/" + n)});
  }
  const auto from_folder = import_folder_from_within();
  ASSERT_EQ(from_folder.status, 0) << from_folder.err;
  TEST_FOLDER zip_folder;
  ASSERT_TRUE(write_test_zip(zip_folder / "badge.zip", entries));
  const auto from_zip = camtool_run({"import", zip_folder / "badge.zip", "--dump"});
  ASSERT_EQ(from_zip.status, 0) << from_zip.err;
  EXPECT_EQ(from_zip.out, from_folder.out);
  EXPECT_NE(from_zip.out.find("LAYER 3 \"haskell-badge-outline.gbr\""), std::string::npos) << from_zip.out;
}

// Members of one name in two folders of an archive are two layers named by their paths in it, so
// that a layer-by-layer export writes them to two files again: once both were named by the file
// name alone.
TEST_F(CamtoolImportGerber, ZipMembersInFoldersAreNamedByTheirPaths) {
  const std::string trace = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nX0Y0D02*\nX10000Y0D01*\nM02*\n";
  const std::string pad = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.05*%\nD10*\nX5000Y5000D03*\nM02*\n";
  TEST_FOLDER zip_folder;
  ASSERT_TRUE(write_test_zip(zip_folder / "panel.zip",
                             {{"top/copper.gbr", trace}, {"bottom/copper.gbr", pad}, {"outline.gbr", trace}}));
  const auto r = camtool_run({"import", zip_folder / "panel.zip", "--dump"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"\"top/copper.gbr\"", "\"bottom/copper.gbr\"", "\"outline.gbr\""})
    EXPECT_NE(r.out.find(name), std::string::npos) << name << "\n" << r.out;
}

// One damaged member costs only itself: the others import as from the folder, and the damaged one
// is named once, with the reason; the import fails, as the archive was not read whole.
TEST_F(CamtoolImportGerber, AZipArchiveWithADamagedMemberImportsTheOthers) {
  const char* names[] = {"2-13-1_Two_square_boxes.gbr", "haskell-badge-copper-top.gbr",
                         "2-13-2_Polarities_and_Apertures.gbr"};
  std::vector<ZIP_TEST_ENTRY> entries;
  for (const char* n : names) {
    if (n != names[1]) write_test_file(folder / n, read_test_file(gerber_examples + "/" + n));
    entries.push_back({n, read_test_file(gerber_examples + "/" + n)});
  }
  const auto from_folder = import_folder_from_within();
  ASSERT_EQ(from_folder.status, 0) << from_folder.err;
  TEST_FOLDER zip_folder;
  ASSERT_TRUE(write_test_zip(zip_folder / "badge.zip", entries));
  ASSERT_TRUE(damage_test_zip_entry(zip_folder / "badge.zip", names[1]));
  const auto from_zip = camtool_run({"import", zip_folder / "badge.zip", "--dump"});
  EXPECT_EQ(from_zip.status, 1) << from_zip.err;
  EXPECT_EQ(from_zip.out, from_folder.out);
  const std::string refused = std::string(names[1]) + ": cannot be read";
  const size_t at = from_zip.err.find(refused);
  ASSERT_NE(at, std::string::npos) << from_zip.err;
  EXPECT_EQ(from_zip.err.find(refused, at + 1), std::string::npos) << "named once\n" << from_zip.err;
  EXPECT_NE(from_zip.err.find("Error 42: These files of '"), std::string::npos) << "by number\n" << from_zip.err;
}

// What a release package holds beside its plots: an aperture list that cannot be converted is told
// and passed over (the import then fails, as it did not read everything), a job is merged, and
// parameters in lower case are still RS-274X. The folder, the list of files and the archive take
// them alike.
TEST_F(CamtoolImportGerber, AReleasePackageImportsEveryFileItCan) {
  const std::string board = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nX0Y0D02*\nX10000Y0D01*\nM02*\n";
  TEST_FOLDER job_folder;
  write_test_file(job_folder / "top.gbr", board);
  write_test_file(job_folder / "bottom.gbr", board);
  const std::string job = job_folder / "board.job";
  ASSERT_EQ(camtool_run({"import", job_folder / "top.gbr", job_folder / "bottom.gbr", "--save", job}).status, 0);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a.gbr", board},
      {"b.apt", "D10 ROUND 10\nD11 SQUARE 20\nD12 ROUND 30\n"},
      {"c.gbr", "%fslax24y24*%\n%moin*%\n%add10c,0.020*%\nD10*\nX5000Y5000D03*\nM02*\n"},
      {"d.job", read_test_file(job)},
  };
  std::vector<ZIP_TEST_ENTRY> entries;
  camtool::ARGS list{"import"};
  for (const auto& [name, body] : files) {
    write_test_file(folder / name, body);
    entries.push_back({name, body});
    list.push_back(folder / name);
  }
  list.push_back("--dump");
  TEST_FOLDER zip_folder;
  ASSERT_TRUE(write_test_zip(zip_folder / "release.zip", entries));
  const struct {
    const char* road;
    camtool::ARGS args;
  } roads[] = {{"folder", {"import", folder.path(), "--dump"}},
               {"list", list},
               {"zip", {"import", zip_folder / "release.zip", "--dump"}}};
  for (const auto& road : roads) {
    SCOPED_TRACE(road.road);
    const auto r = camtool_run(road.args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Error 122: Import of shape info in '"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("b.apt' failed"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("c.gbr\" type=SIG"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("EL db=0 layer=2 level=1 PAD D"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("EL db=0 layer=3 level=1 TRACE"), std::string::npos) << "the job's first layer\n" << r.out;
    EXPECT_NE(r.out.find("EL db=0 layer=4 level=1 TRACE"), std::string::npos) << "the job's second layer\n" << r.out;
  }
}

// A package's top folder that holds only documents and the folders of the data says why nothing
// came in, instead of a bare "Aborted".
TEST_F(CamtoolImportGerber, AFolderWithNothingToImportSaysWhy) {
  write_test_file(folder / "README.txt", "Release 1 of the board\n");
  std::filesystem::create_directory(folder / "Gerber");
  write_test_file(folder / "Gerber/top.gbr", "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nX0Y0D03*\nM02*\n");
  const auto r = camtool_run({"import", folder.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error 42: There is no file to import in '" + folder.path()), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("The folders in it are not read: import each of them"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Aborted"), std::string::npos) << r.err;
}

TEST_F(CamtoolImportGerber, ABadFileLeavesTheJobAsItWas) {
  copy_in(camtool_data + "/redefined_d10", {"a.gbr"});
  const auto good = camtool_run({"import", folder / "a.gbr", "--dump"});
  ASSERT_EQ(good.status, 0);
  const std::string job = good.out.substr(good.out.find('\n') + 1);
  const char* bad_files[] = {
      // a step and repeat that cannot be read
      "%FSLAX24Y24*%\n%MOIN*%\n%ADD11C,0.01*%\nD11*\nX1Y1D03*\n%SRX2Y2IQ*%\nM02*\n",
      // cut off in the middle of a parameter block
      "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nX0Y0D03*\n%ADD11R,0.0",
  };
  for (const char* bad : bad_files) {
    write_test_file(folder / "b.gbr", bad);
    const auto r = camtool_run({"import", folder / "a.gbr", folder / "b.gbr", "--dump"});
    EXPECT_EQ(r.status, 1) << bad;
    EXPECT_NE(r.err.find("Error "), std::string::npos) << r.err;
    EXPECT_EQ(r.out, job) << "the file before it stays, the bad one leaves nothing: " << bad;
  }
}

TEST_F(CamtoolImportGerber, RefusalsNameTheErrorTheFileAndTheLine) {
  const std::string header = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nX0Y0D02*\n";
  struct CASE {
    const char* what;
    std::string body;
    const char* error;
    int line;
  } cases[] = {
      {"a stray letter", "Q5*\nX1000Y0D01*\nM02*\n", "Error 45: Syntax error:", 6},
      {"a bad character after M02", "X1000Y0D01*\nM02[\n", "Error 45: Syntax error:", 7},
      {"a D code beyond 9999", "X1000Y0D01*\nD12345*\nM02*\n", "Error 2: Invalid D code:", 7},
      {"a step and repeat that cannot be read", "%SRX2Y2IQ*%\nM02*\n", "Error 74: Invalid SR command:", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder / "bad.gbr";
    write_test_file(path, header + c.body);
    const auto r = camtool_run({"import", path});
    EXPECT_EQ(r.status, 1);
    const std::string where = "File '" + path + "', line " + std::to_string(c.line);
    const std::string last_line = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
    EXPECT_EQ(last_line.rfind(c.error, 0), 0u) << r.err;
    EXPECT_NE(last_line.find(where), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Aborted"), std::string::npos) << r.err;
  }
}

// A block that cannot be read (an unknown G code) costs only that block: the file's elements are
// imported and saved where asked, the error is told with its file and line, and the import fails, so
// that a script sees that the file was not read whole.
TEST_F(CamtoolImportGerber, ABadBlockCostsOnlyThatBlockAndFailsTheImport) {
  const std::string path = folder / "g99.gbr", job = folder / "g99.bin";
  write_test_file(path,
                  "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nX0Y0D02*\nG99*\nX1000Y0D01*\nX1000Y1000D01*\nM02*\n");
  const auto r = camtool_run({"import", path, "--save", job, "--dump"});
  EXPECT_EQ(r.status, 1);
  const std::string error_line = r.err.substr(r.err.find("Error 1: Invalid G code:"));
  EXPECT_NE(error_line.substr(0, error_line.find('\n')).find("G99* File '" + path + "', line 6"), std::string::npos)
      << r.err;
  const std::string traces =
      "EL db=0 layer=1 level=1 TRACE D10 0 0 100000 0 net=-64\n"
      "EL db=0 layer=1 level=1 TRACE D10 100000 0 100000 100000 net=-64\n";
  EXPECT_NE(r.out.find(traces), std::string::npos) << r.out;
  const auto loaded = camtool_run({"load", job, "--dump"});
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  EXPECT_NE(loaded.out.find(traces), std::string::npos) << loaded.out;
}

// A bad aperture definition costs only itself: each is told with its error, file and line, and the
// rest of the file, the flashes of the good definitions among it, is read and saved; the import
// fails, as the file was not read whole.
TEST_F(CamtoolImportGerber, BadApertureDefinitionsAreSkippedEachWithItsPlace) {
  const std::string path = folder / "defs.gbr", job = folder / "defs.bin";
  write_test_file(path,
                  "%FSLAX24Y24*%\n%MOIN*%\n"
                  "%ADD10000C,0.02*%\n"           // 3: a D code beyond 9999
                  "%ADD10C,0.01*%\n"              // 4
                  "%ADD3C,0.02*%\n"               // 5: a D code below 10
                  "%ADD11C,9999.0*%\n"            // 6: larger than any coordinate
                  "%ADD12R,0.01X0.01X3000.0*%\n"  // 7: a hole larger than any coordinate
                  "%AMBAD*1,1,0.01,(0*%\n"        // 8
                  "%ADD13BAD*%\n"                 // 9: a macro statement that cannot be read
                  "%ADD14Z,0.01*%\n"              // 10: no such shape
                  "%ADD15C,0.01Q*%\n"             // 11: modifiers that cannot be read
                  "%ADD16R,0.02X0.01*%\n"         // 12
                  "D10*\nX1000Y0D03*\nD16*\nX2000Y0D03*\nM02*\n");
  const auto r = camtool_run({"import", path, "--save", job, "--dump"});
  EXPECT_EQ(r.status, 1) << r.err;
  const auto loaded = camtool_run({"load", job, "--dump"});
  EXPECT_EQ(loaded.status, 0) << loaded.err;
  for (const std::string& listing : {r.out, loaded.out}) {
    EXPECT_NE(listing.find("EL db=0 layer=1 level=1 PAD D10 100000 0 net=-64"), std::string::npos) << listing;
    EXPECT_NE(listing.find("EL db=0 layer=1 level=1 PAD D16 200000 0 net=-64"), std::string::npos) << listing;
  }
  const struct {
    const char* error;
    int line;
  } told[] = {{"Error 2: Invalid D code:", 3},
              {"Error 2: Invalid D code:", 5},
              {"Error 39: Invalid shape:", 6},
              {"Error 39: Invalid shape:", 7},
              {"Error 77: <Embedded>BAD: error in shape", 9},
              {"Error 178: D14: unknown aperture type (Z)", 10},
              {"Error 24: <Embedded>: error in shape", 11}};
  std::istringstream lines(r.err);
  std::vector<std::string> err_lines;
  for (std::string line; std::getline(lines, line);) err_lines.push_back(line);
  for (const auto& t : told) {
    const std::string where = "File '" + path + "', line " + std::to_string(t.line);
    const bool found = std::any_of(err_lines.begin(), err_lines.end(), [&](const std::string& line) {
      return line.rfind(t.error, 0) == 0 && line.find(where) != std::string::npos;
    });
    EXPECT_TRUE(found) << t.error << " at " << where << "\n" << r.err;
  }
  EXPECT_EQ(r.err.find("Aborted"), std::string::npos) << r.err;
}

// A step-and-repeat of no copies on an axis (a count of 0 or below), or of copies beyond the
// coordinate range, is no image a job can hold: the file is refused with error 74 at its line, so
// that no job is saved that would not open again.
TEST_F(CamtoolImportGerber, AStepAndRepeatNoJobCanHoldIsRefused) {
  const std::string copper = folder / "copper.gbr", job = folder / "sr.bin";
  write_test_file(copper, "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nX0Y0D02*\nX1000Y0D01*\nM02*\n");
  for (const char* sr : {"%SRX3Y0I1J1*%", "%SRX3Y-1I1J1*%", "%SRX0Y3I1J1*%", "%SRX-2Y2I1J1*%", "%SRX2000Y1I2J0*%"}) {
    SCOPED_TRACE(sr);
    const std::string path = folder / "sr.gbr";
    write_test_file(path, std::string("%FSLAX34Y34*%\n%MOIN*%\n%ADD10R,0.5X0.5*%\n") + sr + "\nD10*\nX0Y0D03*\nM02*\n");
    std::filesystem::remove(job);
    const auto r = camtool_run({"import", copper, path, "--save", job});
    EXPECT_EQ(r.status, 1);
    const std::string block = std::string(sr).substr(1, std::strlen(sr) - 2);
    EXPECT_NE(r.err.find("Error 74: Invalid SR command: " + block), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("File '" + path + "', line 4"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(job));
  }
  // One copy on an axis and several on the other is a row of copies.
  const std::string row = folder / "row.gbr";
  write_test_file(row, "%FSLAX34Y34*%\n%MOIN*%\n%ADD10R,0.5X0.5*%\n%SRX3Y1I1J1*%\nD10*\nX0Y0D03*\nM02*\n");
  const auto r = camtool_run({"import", copper, row, "--save", job});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto loaded = camtool_run({"load", job, "--dump"});
  EXPECT_EQ(loaded.status, 0) << loaded.err;
}

// A full circle among the other pieces of a region may be a zero-length arc or a cut-in: the user
// is asked, and the Batch answer keeps it.
TEST_F(CamtoolImportGerber, AFullCircleInsideARegionIsAskedAbout) {
  write_test_file(folder / "circle.gbr",
                  "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nG75*\nG36*\nX0Y0D02*\nG01X10000Y0D01*\n"
                  "G03X10000Y0I-5000J0D01*\nG01X10000Y10000D01*\nX0Y10000D01*\nX0Y0D01*\nG37*\nM02*\n");
  const auto r = camtool_run({"import", folder / "circle.gbr", "--dump"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("WARNING: Full circle (zero length arc) encountered in G36 contour at (1, 0). "
                       "G01X10000Y0D01* G03X10000Y0I-5000J0D01* Ignore?"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("A(500000,0,500000,ccw)"), std::string::npos) << "the circle stays: " << r.out;
}

// Regions of a few hundred kilobytes whose every edge lies in every other's box: 16,000 quarter arcs
// chained round one circle import as their polygon at once; circles of one centre, each joined to
// the next, are refused at once, saying which bound they met. Both took minutes.
TEST_F(CamtoolImportGerber, RegionsOfNestedArcsImportOrAreRefusedAtOnce) {
  const std::string head = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nG75*\nG36*\n";
  std::string chained = head + "X10000Y0D02*\n";
  const char* const axes[4] = {"X0Y10000", "X-10000Y0", "X0Y-10000", "X10000Y0"};
  const char* const centres[4] = {"I-10000J0", "I0J-10000", "I10000J0", "I0J10000"};
  for (int k = 0; k < 16000; ++k) chained += std::string("G03") + axes[k % 4] + centres[k % 4] + "D01*\n";
  write_test_file(folder / "chained.gbr", chained + "G37*\nM02*\n");
  const auto one = camtool_run({"import", folder / "chained.gbr", "--dump"});
  ASSERT_EQ(one.status, 0) << one.err;
  const size_t at = one.out.find("POLY closed A(0,0,1000000,ccw) 1000000,0 A(0,0,1000000,ccw) 0,1000000");
  EXPECT_NE(at, std::string::npos) << one.out.substr(0, 400);

  std::string nested = head;
  int32_t r = 10000 + 2 * 4000;
  nested += "X" + std::to_string(r) + "Y0D02*\n";
  for (int turn = 0; turn < 4000; ++turn, r -= 2) {
    const std::string s = std::to_string(r);
    nested += "G03X0Y" + s + "I-" + s + "J0D01*\nG03X-" + s + "Y0I0J-" + s + "D01*\nG03X0Y-" + s + "I" + s +
              "J0D01*\nG03X" + s + "Y0I0J" + s + "D01*\nG01X" + std::to_string(r - 2) + "Y0D01*\n";
  }
  write_test_file(folder / "nested.gbr", nested + "G37*\nM02*\n");
  const auto refused = camtool_run({"import", folder / "nested.gbr", "--dump"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("Error 42: The outline of this region is too complex to check for self-intersection: "
                             "more than 20000000 of its edge pairs lie in each other's boxes File '" +
                             folder / "nested.gbr" + "', line 20008"),
            std::string::npos)
      << refused.err;
}

// A region of 2,000 random arcs crosses itself millions of times: its repair is refused at its bound,
// which the error names with the file and the line (it said "Insufficient memory").
TEST_F(CamtoolImportGerber, ARegionOfRandomArcsIsRefusedNamingTheBound) {
  std::mt19937 rng(3);
  constexpr int32_t side = 100000;
  int32_t x = static_cast<int32_t>(rng() % side), y = static_cast<int32_t>(rng() % side);
  std::string text = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nG75*\nG36*\n";
  text += "X" + std::to_string(x) + "Y" + std::to_string(y) + "D02*\n";
  for (int k = 0; k < 2000; ++k) {
    const int32_t ex = static_cast<int32_t>(rng() % side), ey = static_cast<int32_t>(rng() % side);
    // The centre on the chord's bisector, up to two chords to either side.
    const double dx = ex - x, dy = ey - y, length = std::max(1.0, std::hypot(dx, dy));
    const double off = (static_cast<double>(rng() % 4001) - 2000) / 1000 * length;
    const double cx = (x + ex) / 2.0 - dy / length * off, cy = (y + ey) / 2.0 + dx / length * off;
    text += std::string(rng() % 2 ? "G02" : "G03") + "X" + std::to_string(ex) + "Y" + std::to_string(ey) + "I" +
            std::to_string(std::lround(cx - x)) + "J" + std::to_string(std::lround(cy - y)) + "D01*\n";
    x = ex, y = ey;
  }
  write_test_file(folder / "arcs.gbr", text + "G37*\nM02*\n");
  const auto r = camtool_run({"import", folder / "arcs.gbr", "--dump"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.find("Error 43"), std::string::npos) << r.err;
  const std::string where = " times File '" + folder / "arcs.gbr" + "', line 2008";
  const size_t at = r.err.find(where);
  ASSERT_NE(at, std::string::npos) << r.err;
  const size_t line = r.err.rfind('\n', at) + 1;
  EXPECT_TRUE(std::regex_match(r.err.substr(line, at + where.size() - line),
                               std::regex("Error 42: The outline is too complex to repair: its [0-9]+ edges cross or "
                                          "touch each other more than [0-9]+ times File .*")))
      << r.err;
}

// A region zig-zagging between two far sides, closed by an edge across every tooth: 200,000 vertices
// are repaired in seconds (they took minutes) into the region the rule gives, a third of the
// teeth's box; 1,000,000 vertices are more than the repair takes on, refused at once with the bound
// and the line where the region ends.
TEST_F(CamtoolImportGerber, AZigZagRegionIsRepairedOrRefusedByItsBoundInSeconds) {
  // The files are written and read line by line, and camtool runs as a program of its own: the
  // hundreds of megabytes of the repair do not stay with the test process, where a later test
  // measures the memory it has.
  auto write_zig_zag = [](const std::string& path, int n) {
    std::ofstream out(path, std::ios::binary);
    out << "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0080*%\nD10*\nG36*\nX0Y0D02*\n";
    for (int i = 0; i < n; ++i) out << "X" << 1000000 * (i % 2) << "Y" << 10 * i << "D01*\n";
    out << "G37*\nM02*\n";
  };
  auto import_process = [&](const std::string& file) {
    const int status = std::system(("'" + std::string(CAMTOOL_BINARY) + "' import '" + file + "' --dump >'" +
                                    folder / "out.txt" + "' 2>'" + folder / "err.txt" + "'")
                                       .c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  write_zig_zag(folder / "teeth.gbr", 200000);
  ASSERT_EQ(import_process(folder / "teeth.gbr"), 0) << read_test_file(folder / "err.txt");
  // The teeth are 100 inches wide; the closing edge crosses them from one corner of their box to the
  // other, and at every height the region runs from the tooth to that edge.
  double area = 0;
  std::ifstream lines(folder / "out.txt");
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(" POLY closed ");
    if (at == std::string::npos) continue;
    std::istringstream points(line.substr(at + 13, line.find(" net=") - at - 13));
    std::vector<std::pair<double, double>> p;
    for (std::string word; points >> word;)
      p.emplace_back(std::stod(word.substr(0, word.find(','))), std::stod(word.substr(word.find(',') + 1)));
    for (size_t k = 0; k < p.size(); ++k)
      area += (p[k].first * p[(k + 1) % p.size()].second - p[(k + 1) % p.size()].first * p[k].second) / 2;
  }
  const double width = 1e8, height = 1000.0 * 199999;
  EXPECT_NEAR(std::fabs(area), width * height / 3, width * height / 3 * 1e-4);

  write_zig_zag(folder / "more-teeth.gbr", 1000000);
  EXPECT_EQ(import_process(folder / "more-teeth.gbr"), 1);
  const std::string err = read_test_file(folder / "err.txt");
  EXPECT_NE(err.find("Error 42: The outline of this region crosses itself and is too large to repair: its 1000000 "
                     "edges are more than 250000 File '" +
                     folder / "more-teeth.gbr" + "', line 1000007"),
            std::string::npos)
      << err;
}

TEST_F(CamtoolImportGerber, ACancelSaysAbortedAlone) {
  std::string text = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\n";
  for (int k = 0; k < 2000; ++k) text += "X" + std::to_string(k) + "Y0D03*\n";
  write_test_file(folder / "long.gbr", text + "M02*\n");
  platform::headless_cancel().request_cancel();
  const auto r = camtool_run({"import", folder / "long.gbr"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Aborted\n");
}

// ---- NC programs with the Drill Options (--kind drill) --------------------------------------------

namespace {

class CamtoolImportDrill : public ::testing::Test {
 protected:
  void TearDown() override { clear_database(true, false); }
  TEST_FOLDER folder;
  // The PAD lines of the dump of an import of the program with the options, as "layer:x,y ...".
  std::string pads(const std::string& program, camtool::ARGS options) {
    write_test_file(folder / "p.drl", program);
    camtool::ARGS args = {"import", "--kind", "drill", folder / "p.drl", "--dump"};
    args.insert(args.end(), options.begin(), options.end());
    return dumped_pads(args);
  }
  std::string dumped_pads(const camtool::ARGS& args) {
    const auto r = camtool_run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string found;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      int layer = 0;
      long x = 0, y = 0;
      char dcode[16];
      if (std::sscanf(line.c_str(), "EL db=0 layer=%d level=1 PAD %15s %ld %ld", &layer, dcode, &x, &y) == 4)
        found += (found.empty() ? "" : " ") + std::to_string(layer) + ":" + std::to_string(x) + "," + std::to_string(y);
    }
    return found;
  }
};

}  // namespace

// A program without a header states nothing of its number format: the options settle it.
TEST_F(CamtoolImportDrill, TheNumberFormatOptionsReadAHeaderlessProgram) {
  const std::string program = "T1C0.02\nX0125Y025\nX0125Y025\nM30\n";
  const struct {
    camtool::ARGS options;
    const char* pads;
  } cases[] = {
      // Trailing zeros omitted: the digits are padded on the right to 2.4.
      {{"--nc-zeros", "trailing", "--nc-digits", "2.4", "--nc-units", "inch"}, "1:1250000,2500000 1:1250000,2500000"},
      {{"--nc-zeros", "trailing", "--nc-digits", "3.3"}, "1:12500000,25000000 1:12500000,25000000"},
      {{"--nc-zeros", "leading"}, "1:12500,2500 1:12500,2500"},
      // 0.125 mm and 0.025 mm in an inch job.
      {{"--nc-zeros", "leading", "--nc-digits", "3.3", "--nc-units", "metric"}, "1:4921,984 1:4921,984"},
      {{"--nc-zeros", "leading", "--nc-coordinates", "incremental"}, "1:12500,2500 1:25000,5000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    EXPECT_EQ(pads(program, c.options), c.pads);
  }
}

// A CAD tool that writes the program without a header puts its format into a parameter file beside
// it: the guessed import reads it, alone, in a folder or beside the Gerber layers; given as options
// it reads the same.
TEST_F(CamtoolImportDrill, AParameterFileBesideAHeaderlessProgramGivesItsFormat) {
  const std::string program =
      "%\r\nG90\r\nT1C0.0120\r\nX100000Y200000\r\nX12345Y6789\r\nT2C0.0430\r\n"
      "X150000Y50000\r\nM00\r\n";
  const std::string parameters =
      "FILE_TYPE=NC_PARAMETERS;\r\nFORMAT                 3.5\r\nOFFSET                 X 0.0000 Y 0.0000\r\n"
      "COORDINATES            ABSOLUTE\r\nOUTPUT-UNITS           ENGLISH\r\nSUPPRESS-LEAD-ZEROES   YES\r\n"
      "SUPPRESS-TRAIL-ZEROES  NO\r\nSUPPRESS-EQUAL         YES\r\n";
  write_test_file(folder / "board-1-10.drl", program);
  write_test_file(folder / "nc_param.txt", parameters);
  write_test_file(folder / "top.gbr", "%FSLAX35Y35*%\n%MOIN*%\n%ADD10C,0.010*%\nD10*\nX100000Y200000D03*\nM02*\n");
  const std::string drill = folder / "board-1-10.drl";
  const struct {
    camtool::ARGS args;
    const char* pads;
  } cases[] = {
      {{"import", drill, "--dump"}, "1:1000000,2000000 1:123450,67890 1:1500000,500000"},
      {{"import", folder.path(), "--dump"}, "1:1000000,2000000 1:123450,67890 1:1500000,500000 2:1000000,2000000"},
      {{"import", folder / "top.gbr", drill, "--dump"},
       "1:1000000,2000000 2:1000000,2000000 2:123450,67890 2:1500000,500000"},
      {{"import", "--kind", "drill", drill, "--nc-zeros", "leading", "--nc-digits", "3.5", "--nc-units", "inch",
        "--dump"},
       "1:1000000,2000000 1:123450,67890 1:1500000,500000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(dumped_pads(c.args), c.pads);
  }
  // Without the parameter file the same program is read in the default format, ten times too large.
  std::filesystem::remove(folder / "nc_param.txt");
  EXPECT_EQ(dumped_pads({"import", drill, "--dump"}), "1:10000000,20000000 1:1234500,678900 1:15000000,5000000");
}

// The same CAD tool may write the parameter file without its first line, with the digits as two
// counts; its rout program beside the drill program has no header either, only rout moves.
TEST_F(CamtoolImportDrill, TheParameterFileOfDigitCountsGivesTheDrillAndRoutProgramsTheirFormat) {
  write_test_file(folder / "board.drl", "%\r\nG90\r\nT01\r\nX00010000Y00020000\r\nX00012345Y00006789\r\nM30\r\n");
  write_test_file(folder / "board.rou",
                  "%\r\nG90\r\nF1\r\nM16\r\nT01\r\nG00X00004990Y00254705\r\nG40\r\nM15\r\n"
                  "G01X00104990Y00254705\r\nG01X00104990Y00354705\r\nM16\r\nM30\r\n");
  write_test_file(folder / "nc_param.txt",
                  "INTEGER-PLACES 3\r\nDECIMAL-PLACES 5\r\nOUTPUT-UNITS ENGLISH\r\nSUPPRESS-LEAD-ZEROES NO\r\n"
                  "SUPPRESS-TRAIL-ZEROES NO\r\nCOORDINATES ABSOLUTE\r\n");
  // The holes and the routing path of the dump, as "layer:x,y ..." and "layer:points".
  auto holes_and_paths = [](const camtool::ARGS& args) {
    const auto r = camtool_run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string found;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      int layer = 0;
      long x = 0, y = 0;
      char code[16];
      if (std::sscanf(line.c_str(), "EL db=0 layer=%d level=1 PAD %15s %ld %ld", &layer, code, &x, &y) == 4)
        found += " " + std::to_string(layer) + ":" + std::to_string(x) + "," + std::to_string(y);
      const size_t open = line.find(" open ");
      if (std::sscanf(line.c_str(), "EL db=0 layer=%d level=1 PATH", &layer) == 1 && open != std::string::npos)
        found += " " + std::to_string(layer) + ":" + line.substr(open + 6, line.find(" net=") - open - 6);
    }
    return found;
  };
  const std::string drill = " 1:100000,200000 1:123450,67890";
  const std::string rout = " 1:49900,2547050 1049900,2547050 1049900,3547050";
  EXPECT_EQ(holes_and_paths({"import", folder / "board.drl", "--dump"}), drill);
  EXPECT_EQ(holes_and_paths({"import", folder / "board.rou", "--dump"}), rout);
  EXPECT_EQ(holes_and_paths({"import", folder.path(), "--dump"}),
            " 1:100000,200000 1:123450,67890 2:49900,2547050 1049900,2547050 1049900,3547050");
}

TEST_F(CamtoolImportDrill, ExcellonM00FormatBlockDeleteAndZeroSetChoices) {
  const std::string m00 = "T1C0.02\nX0001Y0001\nM00\nX0002Y0002\nM30\n";
  const std::string slash = "T1C0.02\nX0001Y0001\n/X0002Y0002\nM30\n";
  const std::string zero_set = "T1C0.02\nG92X0010Y0010\nX0001Y0001\nM30\n";
  const struct {
    const std::string& program;
    camtool::ARGS options;
    const char* pads;
  } cases[] = {
      // An end of program sends what follows to the next layer.
      {m00, {"--nc-m00", "end"}, "1:100,100 2:200,200"},
      {m00, {"--nc-m00", "ignore"}, "1:100,100 1:200,200"},
      {m00, {"--nc-m00", "end", "--nc-format", "1"}, "1:100,100 1:200,200"},  // Format 1 ignores M00
      {slash, {"--nc-block-delete", "read"}, "1:100,100 1:200,200"},
      {slash, {"--nc-block-delete", "delete"}, "1:100,100"},
      {slash, {"--nc-block-delete", "follow"}, "1:100,100"},  // no BLKD: deleted
      {zero_set, {}, "1:1100,1100"},
      {zero_set, {"--nc-ignore-zero-set"}, "1:100,100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options) + " on " + c.program);
    camtool::ARGS options = {"--nc-zeros", "leading"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(pads(c.program, options), c.pads);
  }
  // Increment tool: the hole after M00 takes tool 2.
  write_test_file(folder / "p.drl", m00);
  const auto r = camtool_run(
      {"import", "--kind", "drill", folder / "p.drl", "--nc-zeros", "leading", "--nc-m00", "tool", "--dump"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("PAD D502 200 200"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("TOOL T2 "), std::string::npos) << r.out;
}

// What the Drill Options sheet stores on OK is what the next drill import reads with.
TEST_F(CamtoolImportDrill, ConfirmedDrillPagesReachTheReader) {
  const std::string headless = "T1C0.02\nX0125Y025\nM30\n";
  const std::string m00 = "T1C0.02\nX0001Y0001\nM00\nX0002Y0002\nM30\n";
  const std::string blkd_off = "M48\nBLKD,OFF\nT1C0.02\n%\nX0001Y0001\n/X0002Y0002\nM30\n";
  const std::string slash = "T1C0.02\nX0001Y0001\n/X0002Y0002\nM30\n";
  const std::string g92 = "T1C0.02\nG92X0010Y0010\nX0001Y0001\nM30\n";
  const std::string m49 = "%%1008\nM49,FAX1000Y1000\nT1\nX0Y0\nM30\n$\n";
  const auto leading = [](IMPORT_PAGE_VALUES& v) { store_zero_choice(v.nc_import_format, 1); };
  const struct {
    const char* what;
    const std::string& program;
    void (*edit)(IMPORT_PAGE_VALUES&);
    const char* pads;
  } cases[] = {
      // The number format: trailing zeros omitted, 2.4 inch as constructed.
      {"as constructed", headless, [](IMPORT_PAGE_VALUES&) {}, "1:1250000,2500000"},
      {"leading zeros", headless, leading, "1:12500,2500"},
      {"metric 3.3", headless,
       [](IMPORT_PAGE_VALUES& v) {
         store_zero_choice(v.nc_import_format, 1);
         v.nc_import_format.bytes[2] |= CF_METRIC;
         v.nc_import_format.bytes[3] = v.nc_import_format.bytes[4] = 3;
       },
       "1:4921,984"},
      {"Format 2: M00 ends the program", m00,
       [](IMPORT_PAGE_VALUES& v) {
         store_zero_choice(v.nc_import_format, 1);
         v.excellon_m00 = 0;
       },
       "1:100,100 2:200,200"},
      {"Format 1 has no M00", m00,
       [](IMPORT_PAGE_VALUES& v) {
         store_zero_choice(v.nc_import_format, 1);
         v.excellon_m00 = 0;
         v.excellon_format2 = 0;
       },
       "1:100,100 1:200,200"},
      {"follow BLKD,OFF", blkd_off, leading, "1:100,100 1:200,200"},
      {"delete always against BLKD,OFF", blkd_off,
       [](IMPORT_PAGE_VALUES& v) {
         store_zero_choice(v.nc_import_format, 1);
         v.excellon_block_delete = 2;
       },
       "1:100,100"},
      {"follow without BLKD", slash, leading, "1:100,100"},
      {"read in always", slash,
       [](IMPORT_PAGE_VALUES& v) {
         store_zero_choice(v.nc_import_format, 1);
         v.excellon_block_delete = 1;
       },
       "1:100,100 1:200,200"},
      {"G92 zero set", g92, leading, "1:1100,1100"},
      {"G92 ignored", g92,
       [](IMPORT_PAGE_VALUES& v) {
         store_zero_choice(v.nc_import_format, 1);
         v.drill_ignore_zero_set = 1;
       },
       "1:100,100"},
      {"M49,FA zero set", m49, [](IMPORT_PAGE_VALUES&) {}, "1:100000,100000"},
      {"M49,FA ignored", m49, [](IMPORT_PAGE_VALUES& v) { v.drill_ignore_zero_set = 1; }, "1:0,0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IMPORT_PAGE_VALUES v = load_import_page_values();
    c.edit(v);
    store_import_page_values(v);
    EXPECT_EQ(pads(c.program, {}), c.pads);
    settings_block.reset_defaults();
  }
}

// The file's own statements win over the options unless the format is fixed.
TEST_F(CamtoolImportDrill, AFixedFormatHoldsAgainstTheFilesStatements) {
  const std::string program = "M48\nMETRIC,TZ,000.000\nT1C0.8\n%\nX0125Y025\nM30\n";
  const camtool::ARGS inch = {"--nc-units", "inch", "--nc-zeros", "leading", "--nc-digits", "2.4"};
  EXPECT_EQ(pads(program, inch), "1:4921,984");  // 0.125 mm, 0.025 mm as METRIC,TZ,000.000 says
  camtool::ARGS fixed = inch;
  fixed.push_back("--nc-fixed");
  EXPECT_EQ(pads(program, fixed), "1:12500,2500");
}

TEST_F(CamtoolImportDrill, SeveralFilesGoToConsecutiveLayersAndTheSettingsAreRestored) {
  write_test_file(folder / "a.drl", "T1C0.02\nX0001Y0001\nM30\n");
  write_test_file(folder / "b.drl", "T1C0.03\nX0002Y0002\nM30\n");
  const IMPORT_SETTINGS before = import_settings();
  const auto r = camtool_run({"import", "--kind", "drill", "--nc-zeros", "leading", "--nc-format", "1",
                              "--nc-ignore-zero-set", folder / "a.drl", folder / "b.drl", "--dump"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "2 files imported");
  EXPECT_NE(r.out.find("layer=1 level=1 PAD D501 100 100"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("layer=2 level=1 PAD D502 200 200"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(import_settings().drill_format.format, before.drill_format.format);
  EXPECT_EQ(import_settings().excellon_format2, before.excellon_format2);
  EXPECT_EQ(import_settings().drill_ignore_zero_set, before.drill_ignore_zero_set);
}

// A rout with cutter compensation around an outline traced from a scan (seven lobes, 30,000 vertices,
// every radius jittered by up to 2 %): its outline could not be made and the rout silently kept its
// centre line. It keeps its side, and the outline written beside the line runs half the tool from it.
TEST_F(CamtoolImportDrill, ARoutAroundAJaggedOutlineIsCutBesideIt) {
  constexpr double units_per_mm = 1e6 / 25.4;
  std::string program = "M48\nMETRIC,TZ,000.000\nT01C2.0\n%\nG90\nT01\n";
  const std::vector<lPOINT> ring = ring_oracle::lobed_outline(30000, 2e6, 0.02, 7);
  for (size_t k = 0; k <= ring.size(); ++k) {
    const lPOINT& p = ring[k % ring.size()];
    char move[80];
    std::snprintf(move, sizeof move, "%sX%.3fY%.3f\n",
                  k == 0   ? "G00"
                  : k == 1 ? "G01"
                           : "",
                  p.x / units_per_mm, p.y / units_per_mm);
    program += move;
    if (k == 0) program += "M15\nG41\n";
  }
  write_test_file(folder / "jagged.drl", program + "M16\nG40\nM30\n");
  const auto imported = camtool_run({"import", folder / "jagged.drl", "--dump"});
  ASSERT_EQ(imported.status, 0) << imported.err;
  const size_t at = imported.out.find("PATH T1 flags=0x02 closed ");
  ASSERT_NE(at, std::string::npos) << imported.out.substr(0, 2000);
  // The centre line as the job keeps it.
  std::vector<lPOINT> line;
  std::istringstream words(imported.out.substr(at + 26, imported.out.find('\n', at) - at - 26));
  for (std::string w; words >> w;) {
    long x = 0, y = 0;
    if (std::sscanf(w.c_str(), "%ld,%ld", &x, &y) != 2) break;  // the net word follows the vertices
    line.emplace_back(static_cast<int32_t>(x), static_cast<int32_t>(y));
  }
  ASSERT_GT(line.size(), 1000u);
  const std::string out = folder / "out.drl";
  const auto exported =
      camtool_run({"export", "--layers", "1", "--format", "excellon", "--out", out, "--nc-units", "metric",
                   "--nc-digits", "3.3", "--nc-zeros", "leading", "--rout-displaced", folder / "jagged.drl"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  // Every point the tool passes while down, in microns, against the distance from the centre line.
  const ring_oracle::SEGMENT_INDEX centre(ring_oracle::ring_segments(line));
  const double t = 78740 / 2;
  std::istringstream lines(read_test_file(out));
  bool down = false;
  double x = 0, y = 0, worst = 0;
  int points = 0;
  for (std::string l; std::getline(lines, l);) {
    if (l.rfind("M15", 0) == 0) down = true;
    if (l.rfind("M16", 0) == 0) down = false;
    const size_t xa = l.find('X'), ya = l.find('Y');
    if (xa != std::string::npos) x = std::atof(l.c_str() + xa + 1) / 1000 * units_per_mm;
    if (ya != std::string::npos) y = std::atof(l.c_str() + ya + 1) / 1000 * units_per_mm;
    if (!down || (xa == std::string::npos && ya == std::string::npos)) continue;
    ++points;
    worst = std::max(worst, std::fabs(centre.distance(x, y, t + 1000) - t));
  }
  EXPECT_GT(points, 1000);
  EXPECT_LT(worst, 60) << "units from half the tool";
}

// A rout cut inside a square narrower than its tool has no outline beside its line: the program is
// refused, naming the rout, where it kept the centre line without a word.
TEST_F(CamtoolImportDrill, ARoutTooNarrowForItsToolIsRefused) {
  write_test_file(folder / "narrow.drl",
                  "M48\nMETRIC,TZ,000.000\nT01C2.0\n%\nG90\nT01\nG00X0Y0\nM15\nG41\n"
                  "G01X1.0Y0\nX1.0Y1.0\nX0Y1.0\nX0Y0\nM16\nG40\nM30\n");
  const auto r = camtool_run({"import", folder / "narrow.drl", "--dump"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error 42: The cutter-compensated outline of the rout from 0, 0 inch with tool T1 (0.07874 "
                       "inch) cannot be made: it is too narrow for the tool File '" +
                       folder / "narrow.drl" + "', line 14"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("PATH"), std::string::npos) << "the job is left as it was";
}

TEST_F(CamtoolImportDrill, BadOptionsAndBadFiles) {
  write_test_file(folder / "p.drl", "T1C0.02\nX0001Y0001\nM30\n");
  const std::string p = folder / "p.drl";
  const camtool::ARGS refused[] = {
      {"import", "--kind", "gerber", p},
      {"import", "--kind"},
      {"import", p, "--nc-zeros", "leading"},  // NC options without --kind drill
      {"import", "--kind", "drill", p, "--nc-zeros", "sideways"},
      {"import", "--kind", "drill", p, "--nc-digits", "7.2"},
      {"import", "--kind", "drill", p, "--nc-digits", "24"},
      {"import", "--kind", "drill", p, "--nc-first-dcode", "9"},
      {"import", "--kind", "drill", p, "--nc-format", "3"},
      {"import", "--kind", "drill", p, "--nc-m00"},
      {"import", "--kind", "drill", p, "--nc-dialect", "tyco"},
  };
  for (const auto& args : refused) EXPECT_EQ(camtool_run(args).status, 2) << testing::PrintToString(args);

  // A bad program reports its error and leaves no job; a missing file says so.
  write_test_file(folder / "bad.drl", "M48\nT1C0.02\nX0001Y0001\n%\nM30\n");
  auto r = camtool_run({"import", "--kind", "drill", p, folder / "bad.drl", "--dump"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error 196:"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("layer=1 level=1 PAD D501 10000 10000"), std::string::npos)
      << "the file before stays: " << r.out;
  EXPECT_EQ(r.out.find("layer=2"), std::string::npos) << "the bad file leaves nothing: " << r.out;
  r = camtool_run({"import", "--kind", "drill", folder / "missing.drl"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("missing.drl"), std::string::npos) << r.err;
}

// ---- Files that would expand beyond what a file may make ------------------------------------------

namespace {

// A one-bit bitmap of side x side pixels, set pixels where x + y is even.
std::string checkerboard_bmp(int side) {
  const int stride = (side + 31) / 32 * 4;
  std::string bits(static_cast<size_t>(stride) * static_cast<size_t>(side), '\0');
  for (int y = 0; y < side; ++y)
    for (int x = y % 2; x < side; x += 2)
      bits[static_cast<size_t>(y * stride + x / 8)] |= static_cast<char>(0x80 >> (x % 8));
  auto le = [](uint32_t v, int bytes) {
    std::string s;
    for (int k = 0; k < bytes; ++k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
    return s;
  };
  const uint32_t offset = 14 + 40 + 8;
  std::string file = "BM" + le(offset + static_cast<uint32_t>(bits.size()), 4) + le(0, 4) + le(offset, 4);
  file += le(40, 4) + le(static_cast<uint32_t>(side), 4) + le(static_cast<uint32_t>(side), 4) + le(1, 2) + le(1, 2) +
          le(0, 4) + le(static_cast<uint32_t>(bits.size()), 4) + le(3937, 4) + le(3937, 4) + le(2, 4) + le(0, 4);
  file += std::string("\0\0\0\0\xff\xff\xff\0", 8);
  return file + bits;
}

// DPF blocks nested `levels` deep, each placed at `steps` points off any grid, around one flash.
std::string nested_dpf_blocks(int levels, int steps) {
  std::string text = "U=INCH X0,1Y0,1\n";
  for (int d = 0; d < levels; ++d) text += "A" + std::to_string(10001 + d) + "=BLOCK,(\n";
  text += "A10=C,0.01\n F0,0\n";
  std::string places;
  for (int i = 0; i < steps; ++i) places += " F" + std::to_string(i * i) + "e-4,0";
  for (int d = levels - 1; d >= 0; --d) {
    const std::string code = "A" + std::to_string(10001 + d);
    text += ")\n;***Steps for " + code + "\n" + places + "\n;***End of steps for " + code + "\n";
  }
  return text;
}

std::string repeated_lines(const std::string& line, int count) {
  std::string text;
  for (int k = 0; k < count; ++k) text += line;
  return text;
}

class CamtoolImportBounds : public ::testing::Test {
 protected:
  void TearDown() override { clear_database(true, false); }
  TEST_FOLDER folder;
};

}  // namespace

// Repeats, blocks and fills that would make millions of elements from a few bytes are counted before
// anything is made, and the file is refused at once with error 43 naming it: nothing is imported.
TEST_F(CamtoolImportBounds, AFileWhoseExpansionWouldNotFitIsRefusedWithError43) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"nested-repeats.drl", "M48\nFMAT,2\n%\nT1\nX1Y1\nM01\nR3000M02X1\nM01\nR3000M02Y1\nM30\n"},
      {"repeated-holes.drl", "M48\n%\nT1\n" + repeated_lines("X1Y1R9999X1\n", 600) + "M30\n"},
      {"nested-repeats.nc", "%%1000\nT01\nM31M31\nX100Y100\nM50W3000X10\nM30\nM50W3000Y10\nM30\n$\n"},
      {"nested-blocks.dpf", nested_dpf_blocks(3, 200)},
      {"a-million-copies.dpf", nested_dpf_blocks(12, 3)},
      {"hatch.plt", "IN;SP1;FT3,0.01,0;PA0,0;RA60000,60000;"},
      {"hatch-hpgl2.plt", "IN;SP1;WU0;FT3,0.01,0;PA0,0;RA60000,60000;"},
      {"checkerboard.bmp", checkerboard_bmp(1024)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder / c.name;
    write_test_file(path, c.bytes);
    const auto r = camtool_run({"import", path, "--dump"});
    EXPECT_EQ(r.status, 1);
    const std::string last_line = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
    EXPECT_EQ(last_line.rfind("Error 43: Insufficient memory", 0), 0u) << r.err;
    EXPECT_NE(last_line.find("File '" + path + "'"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("EL "), std::string::npos) << "nothing is imported";
  }
}
