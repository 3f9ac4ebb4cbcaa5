/*
 * Pins down what camtool run prints and how it exits, using small scripts written to the temporary
 * folder. The exit status separates three outcomes: 0 when the script went through, 1 when a
 * command, an input file or the script itself fails, and 2 when the arguments make no valid call.
 * Transcripts are compared as whole strings, so an extra or missing line fails too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tools/tests/camtool_test_support.h"

namespace {

// A private folder per test, so that parallel test processes do not share scripts.
std::string write_script(const std::string& name, const std::string& text) {
  const std::string folder = ::testing::TempDir() + "camtool_run_" + name;
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/script.txt";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(CamtoolRun, PrintsEachExchangeAndFailsUnlessEveryAnswerIsYes) {
  struct CASE {
    const char* name;
    std::string script;
    std::string transcript;
    int status;
  };
  // Blank and "#" lines leave no trace, surrounding blanks and the "\r" are trimmed, and names
  // match in either case but are echoed as typed. "@click" has no "=" line and does not spoil the
  // status.
  const CASE cases[] = {
      {"all_yes", "# comment\n\n  NewQuote  \r\nnewQUOTE\n", "> NewQuote\n= Yes\n> newQUOTE\n= Yes\n", 0},
      {"unknown", "NewQuotes\nNewQuote\n",
       "> NewQuotes\n= 4\n! WARNING: Unimplemented command: NewQuotes\n> NewQuote\n= Yes\n", 1},
      {"empty", "#only a comment\n", "", 0},
      {"click", "@click 1, 2\nNewQuote\n", "> @click 1, 2\n> NewQuote\n= Yes\n", 0},
  };
  for (const auto& c : cases) {
    const CAMTOOL_RESULT r = camtool_run({"run", write_script(c.name, c.script)});
    EXPECT_EQ(r.out, c.transcript) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
  }
}

TEST(CamtoolRun, ImportsTheFilesBeforeTheScript) {
  const std::string gerber = std::string(FORMATS_TEST_DATA) + "/gerber-format-examples/2-13-1_Two_square_boxes.gbr";
  const std::string script = write_script("import", "NewQuote\n");
  EXPECT_EQ(camtool_run({"run", gerber, script}).status, 0);
  // The failed import ends the run before the script starts, hence no "> NewQuote" in the output.
  const CAMTOOL_RESULT missing = camtool_run({"run", gerber + ".missing", script});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
}

TEST(CamtoolRun, RefusesBadArguments) {
  EXPECT_EQ(camtool_run({"run"}).status, 2);
  // A saved job and a file to import exclude each other.
  EXPECT_EQ(camtool_run({"run", "--job", "a.job", "b.gbr", "s.txt"}).status, 2);
  EXPECT_EQ(camtool_run({"run", "--bogus", "s.txt"}).status, 2);
  EXPECT_EQ(camtool_run({"run", ::testing::TempDir() + "no_such_script.txt"}).status, 1);
  const CAMTOOL_RESULT help = camtool_run({"run", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: camtool run"), std::string::npos);
}

}  // namespace
