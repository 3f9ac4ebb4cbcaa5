#include "formats/report_file.h"

#include <gtest/gtest.h>

#include <regex>

#include "model/transcode.h"
#include "utility/numbered_messages.h"
#include "utility/testing/test_files.h"

namespace {

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

const std::string closing_rule = std::string(65, '-') + "\r\n";

}  // namespace

TEST(ReportFile, SectionsAreAppendedWithHeaderRuleAndClosingMessage) {
  TEST_FOLDER folder;
  const std::string path = folder / "report.txt";
  write_test_file(path, "earlier\r\n");
  ASSERT_TRUE(open_report("Transcoding 'a.gbr'", true, path.c_str()));
  report_renumber_line(false, 10, 100);
  report_renumber_line(true, 1, 12);
  EXPECT_TRUE(open_report("Other", true, path.c_str())) << "a nested open joins the section";
  report_printf("%s\n", "nested line");
  std::string message;
  close_report(message, "Done");
  EXPECT_FALSE(report_is_open());
  EXPECT_EQ(message, "Done. Report added to \"" + path + "\"");

  const std::string text = read_test_file(path);
  EXPECT_TRUE(
      std::regex_match(text, std::regex("earlier\r\n\r\n\r\n   ---- Transcoding 'a.gbr' ----   "
                                        "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 1-3][0-9] \\d\\d:\\d\\d:\\d\\d \\d{4}\r\n\r\n"
                                        "D10   --> D100\r\nT1   --> T12\r\nnested line\r\n-{65}\r\n")))
      << text;
  EXPECT_EQ(count_of(text, "----   "), 1u) << "one header for the nested opens";

  // Writing while no report is open does nothing; a null text gives no report suffix.
  report_printf("lost\n");
  close_report(message, nullptr);
  EXPECT_EQ(message, "");
  EXPECT_EQ(read_test_file(path), text);
}

TEST(ReportFile, NamesAndFailures) {
  TEST_FOLDER folder;
  std::string message;
  {
    SCOPED_TRACE("a job file is never overwritten: its report goes to a text file beside it");
    const std::string job = folder / "board.bin";
    write_test_file(job, "Morvast Technology K4170 JOB V12\r\nrest");
    ASSERT_TRUE(open_report("Report", true, job.c_str()));
    close_report(message, "Done");
    EXPECT_EQ(read_test_file(job), "Morvast Technology K4170 JOB V12\r\nrest");
    EXPECT_NE(read_test_file(folder / "board.txt").find(closing_rule), std::string::npos);
  }
  {
    SCOPED_TRACE("the preset name, and a long name shortened in the message only");
    const std::string long_name = folder / (std::string(60, 'r') + ".txt");
    set_report_name(long_name.c_str());
    ASSERT_TRUE(open_report("Report", true, nullptr));
    close_report(message, "Done");
    EXPECT_EQ(last_report_name(), long_name);
    EXPECT_LE(message.size(), std::string("Done. Report added to \"\"").size() + 50);
    EXPECT_NE(message.find("..."), std::string::npos);
    EXPECT_NE(read_test_file(long_name).find(closing_rule), std::string::npos);
    set_report_name(nullptr);
  }
  struct CASE {
    const char* name;
    bool must_open;
    bool result;
    int error;
  } cases[] = {
      {"", true, false, 133},
      {"", false, true, 0},
      {"/nonexistent-folder/r.txt", true, false, 130},
      {"/nonexistent-folder/r.txt", false, true, 0},
  };
  for (const CASE& c : cases) {
    last_error_number = 0;
    EXPECT_EQ(open_report("Report", c.must_open, c.name), c.result) << c.name;
    EXPECT_EQ(last_error_number, c.error) << c.name;
    EXPECT_FALSE(report_is_open());
  }
}

TEST(ReportFile, TranscodingLogWritesItsRenumberingsToTheImportsReport) {
  install_report_file_hooks();
  TEST_FOLDER folder;
  const std::string path = folder / "Transcode Report.txt";
  transcode_set_report_name(path.c_str());
  transcode_set_report_name("ignored.txt");
  transcode_begin("job folder");
  transcode_log(0, 10, 100);
  transcode_log(1, 3, 7);
  std::string message;
  EXPECT_EQ(transcode_summary(false, message), 2);
  EXPECT_EQ(message, "One D Code, one Tool transcoded. Report added to \"" + path + "\"");
  const std::string text = read_test_file(path);
  EXPECT_NE(text.find("---- Transcoding 'job folder' ----"), std::string::npos);
  EXPECT_NE(text.find("D10   --> D100\r\nT3   --> T7\r\n" + closing_rule), std::string::npos) << text;
  transcode_begin(nullptr);
  transcode_clear_report_name();
}
