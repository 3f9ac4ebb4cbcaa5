#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/shell.h"
#include "utility/debug_log.h"
#include "utility/testing/test_files.h"

namespace fs = std::filesystem;

namespace {

class DebugLog : public ::testing::Test {
 protected:
  DebugLog() : data_("XDG_DATA_HOME", root.path().c_str()) {}

  std::string app_folder() const { return root / "Quenterra/Lumora Dudove"; }
  std::string log() const { return app_folder() + "/CAMDebug.txt"; }
  std::string old_log() const { return app_folder() + "/CAMDebug.old.txt"; }

  TEST_FOLDER root;
  ENV_SCOPE data_;
};

}  // namespace

TEST_F(DebugLog, WritesNothingUntilTheApplicationsFolderExists) {
  safe_debug_printf("lost %d\n", 1);
  EXPECT_EQ(debug_log_path, log());
  EXPECT_FALSE(fs::exists(app_folder())) << "the log does not create its folder";
  EXPECT_EQ(open_debug_log("at"), nullptr);
}

TEST_F(DebugLog, AppendsEachTextWithCrLfLineEnds) {
  fs::create_directories(app_folder());
  safe_debug_printf("cmd %s\n", "SELECT_LAYER, 3");
  safe_debug_printf("status %d\r\n", 0);
  safe_debug_printf("%s", "partial");
  EXPECT_EQ(read_test_file(log()), "cmd SELECT_LAYER, 3\r\nstatus 0\r\npartial");
}

TEST_F(DebugLog, StaysBounded) {
  fs::create_directories(app_folder());
  write_test_file(log(), std::string(DEBUG_LOG_LIMIT - 4, 'a'));
  safe_debug_printf("1234");
  EXPECT_EQ(fs::file_size(log()), static_cast<uintmax_t>(DEBUG_LOG_LIMIT)) << "a full log is not moved early";
  safe_debug_printf("5");
  EXPECT_EQ(read_test_file(log()), "5");
  EXPECT_EQ(fs::file_size(old_log()), static_cast<uintmax_t>(DEBUG_LOG_LIMIT));

  safe_debug_printf("%s", std::string(DEBUG_LOG_LIMIT + 10, 'b').c_str());
  EXPECT_EQ(fs::file_size(log()), static_cast<uintmax_t>(DEBUG_LOG_LIMIT)) << "one huge text is cut";
  EXPECT_EQ(read_test_file(old_log()), "5") << "only one earlier log is kept";

  FILE* stream = open_debug_log("at");
  ASSERT_NE(stream, nullptr);
  std::fclose(stream);
  EXPECT_EQ(fs::file_size(log()), 0u) << "an appending open moves a full log aside too";
}

TEST_F(DebugLog, HelpLogfileShowsTheLog) {
  show_log_file();
  ASSERT_EQ(platform::headless_shell().requests().size(), 1u);
  EXPECT_EQ(platform::headless_shell().requests()[0].path, log());
}
