#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "formats/tests/import_test_support.h"
#include "model/dump.h"
#include "model/job_load_save.h"
#include "platform/file_type/tests/zip_writer.h"
#include "platform/headless/headless_cancel.h"
#include "tools/camtool.h"
#include "tools/tests/camtool_test_support.h"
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
  const auto r = camtool_run({"import", folder.path(), "--dump"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Imported: \"a.gbr, b.gbr\"\n" + read_test_file(camtool_data + "/redefined_d10.dump"));
  const std::string report = read_test_file(folder / "Transcode Report.txt");
  EXPECT_NE(report.find("\r\nD10   --> D100\r\n"), std::string::npos) << report;
  EXPECT_EQ(r.err, "One D Code transcoded. Report added to \"" + (folder / "Transcode Report.txt") + "\"\n");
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
  const auto from_folder = camtool_run({"import", folder.path(), "--dump"});
  ASSERT_EQ(from_folder.status, 0) << from_folder.err;
  TEST_FOLDER zip_folder;
  ASSERT_TRUE(write_test_zip(zip_folder / "badge.zip", entries));
  const auto from_zip = camtool_run({"import", zip_folder / "badge.zip", "--dump"});
  ASSERT_EQ(from_zip.status, 0) << from_zip.err;
  EXPECT_EQ(from_zip.out, from_folder.out);
  EXPECT_NE(from_zip.out.find("LAYER 3 \"haskell-badge-outline.gbr\""), std::string::npos) << from_zip.out;
}

TEST_F(CamtoolImportGerber, ABadFileLeavesTheJobAsItWas) {
  copy_in(camtool_data + "/redefined_d10", {"a.gbr"});
  const auto good = camtool_run({"import", folder / "a.gbr", "--dump"});
  ASSERT_EQ(good.status, 0);
  const std::string job = good.out.substr(good.out.find('\n') + 1);
  const char* bad_files[] = {
      // a macro with a syntax error
      "%FSLAX24Y24*%\n%MOIN*%\n%AMBAD*1,1,0.01,(0*%\n%ADD11BAD*%\nD11*\nX1Y1D03*\nM02*\n",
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

TEST_F(CamtoolImportGerber, ACancelSaysAbortedAlone) {
  std::string text = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\n";
  for (int k = 0; k < 2000; ++k) text += "X" + std::to_string(k) + "Y0D03*\n";
  write_test_file(folder / "long.gbr", text + "M02*\n");
  platform::headless_cancel().request_cancel();
  const auto r = camtool_run({"import", folder / "long.gbr"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Aborted\n");
}
