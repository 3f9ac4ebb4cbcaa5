// camtool report and camtool env: the job report appended to a file, and an environment file saved
// from a job and imported again.

#include <gtest/gtest.h>

#include <filesystem>

#include "model/job_load_save.h"
#include "model/tests/model_test_support.h"
#include "tools/camtool.h"
#include "tools/tests/camtool_test_support.h"
#include "utility/clock.h"
#include "utility/layer_set.h"
#include "utility/paths.h"
#include "utility/testing/test_files.h"

namespace {

class CamtoolReportEnv : public JobTest {
 protected:
  // A job file with a named layer, a pad and a trace.
  std::string save_job() {
    const uint32_t d10 = round_aperture(10, 10000);
    const uint32_t d11 = round_aperture(11, 50000);
    layer_attrs[1].name = "top copper";
    add_pad(0, 1, 1, d11, 0, 0);
    add_trace(0, 1, 1, d10, 0, 0, 1000000, 0);
    const std::string job = folder / "board.bin";
    EXPECT_TRUE(save_job_file(job, -12, 0, LAYER_SET(true), 1));
    clear_database(true, false);
    return job;
  }

  TEST_FOLDER folder;
};

TEST_F(CamtoolReportEnv, ReportAppendsASectionWithTheFixedClock) {
  const std::string job = save_job();
  const std::string report = folder / "report.txt";
  FIXED_CLOCK_SCOPE clock(1773500966);
  for (int run = 0; run < 2; ++run) {
    const CAMTOOL_RESULT r = camtool_run({"report", "--out", report, job});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Done. Report added to \"" + report + "\"\n");
  }
  const std::string text = read_test_file(report);
  const std::string header =
      "   ---- Lumora Dudove Report ----   " + ctime_text(1773500966) + "\r\n\r\nJob: board.bin\r\n";
  EXPECT_EQ(text.find(header), 4u) << text;
  EXPECT_NE(text.find(header, 5), std::string::npos) << "the second run appends a second section";
  EXPECT_NE(text.find("\r\n1     1      0      1      0      1.03     0.05     top copper (SIG)"), std::string::npos)
      << text;

  EXPECT_EQ(camtool_run({"report", job}).status, 2);
  EXPECT_EQ(camtool_run({"report", "--out", report, folder / "missing.bin"}).status, 1);
}

TEST_F(CamtoolReportEnv, EnvironmentSavedAndImportedAgain) {
  const std::string job = save_job();
  const std::string env = folder / "setup.env";
  const CAMTOOL_RESULT saved = camtool_run({"env", "--save", env, "--version", "3", job});
  ASSERT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(saved.out, "Morvast environment saved to '" + env + "'\n");
  const std::string text = read_test_file(env);
  EXPECT_EQ(text.substr(0, 14), "[<3\nboard.bin\n");
  EXPECT_NE(text.find("\n1 1 0 top_copper\n0\n"), std::string::npos) << text;

  // The environment's layer names a data file beside it: the import loads both.
  write_test_file(folder / "top_copper", "%FSLAX24Y24*%\n%MOIN*%\n%ADD12C,0.02*%\nD12*\nX0Y0D03*\nM02*\n");
  // The data file is found beside the environment, wherever the command runs.
  const FOLDER_KEEPER working_folder;
  ASSERT_TRUE(set_current_folder("/"));
  const CAMTOOL_RESULT imported = camtool_run({"import", env, "--dump"});
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_NE(imported.out.find("APERTURE D11 C size=50000,0"), std::string::npos) << imported.out;
  EXPECT_NE(imported.out.find("APERTURE D12 C size=20000,0"), std::string::npos) << imported.out;

  EXPECT_EQ(camtool_run({"env", "--save", env, "--version", "5", job}).status, 2);
}

// An aperture without a shape that elements use cannot be written: the environment is written
// without it, and the command fails saying which D code.
TEST_F(CamtoolReportEnv, AnEnvironmentWithoutAnApertureFails) {
  add_pad(0, 1, 1, dcode_index(10), 0, 0);  // D10 of a new job has no shape
  round_aperture(11, 10000);
  const std::string job = folder / "undefined.bin", env = folder / "e.env";
  ASSERT_TRUE(save_job_file(job, -12, 0, LAYER_SET(true), 1));
  clear_database(true, false);
  const CAMTOOL_RESULT r = camtool_run({"env", "--save", env, job});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error 50: The shape of D10 is undefined It will not be saved"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("camtool: env: the environment file does not hold the whole job\n"), std::string::npos) << r.err;
  EXPECT_NE(read_test_file(env).find("\n11 0 0.01 0\n"), std::string::npos) << read_test_file(env);
}

// A job imported from a folder names its layers by the files with their folder; the environment saved
// beside those files reads back whole, from any working folder. A data file it names that is gone
// fails the import.
TEST_F(CamtoolReportEnv, AnEnvironmentSavedBesideAFolderImportReadsBackWhole) {
  const std::string boards = folder / "hp";
  std::filesystem::create_directory(boards);
  write_test_file(boards + "/HeadPower.GBL", "%FSLAX24Y24*%\n%MOIN*%\n%ADD12C,0.02*%\nD12*\nX0Y0D03*\nM02*\n");
  write_test_file(boards + "/drill.drl", "M48\nINCH,TZ\nT01C0.020\n%\nT01\nX01000Y01000\nM30\n");
  const std::string job = folder / "j.bin", env = boards + "/hp.env";
  const FOLDER_KEEPER working_folder;
  ASSERT_TRUE(set_current_folder((folder.path() + "/").c_str()));
  const CAMTOOL_RESULT imported = camtool_run({"import", "hp", "--save", job, "--dump"});
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_NE(imported.out.find("LAYER 1 \"hp/HeadPower.GBL\""), std::string::npos) << imported.out;
  const std::string job_listing = imported.out.substr(imported.out.find('\n') + 1);
  auto elements = [](const std::string& dump) { return dump.substr(dump.find("APERTURE ")); };
  ASSERT_TRUE(set_current_folder("/"));
  ASSERT_EQ(camtool_run({"env", "--save", env, job}).status, 0);
  for (const char* from : {"/", "hp"}) {
    SCOPED_TRACE(from);
    ASSERT_TRUE(set_current_folder(from[0] == '/' ? "/" : (folder.path() + "/").c_str()));
    const CAMTOOL_RESULT r = camtool_run({"import", from[0] == '/' ? env : "hp/hp.env", "--dump"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(elements(r.out), elements(job_listing)) << r.err;
  }
  std::filesystem::remove(boards + "/drill.drl");
  const CAMTOOL_RESULT r = camtool_run({"import", env});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error 25: Can't read file '" + boards + "/drill.drl'"), std::string::npos) << r.err;
}

}  // namespace
