#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "utility/file_dialogs.h"
#include "utility/testing/test_files.h"

TEST(FileFilters, BuiltFromDescriptionsAndExtensions) {
  std::string out;
  build_filter_string(out, 0, {{"Bitmap Files", "bmp"}});
  EXPECT_EQ(out, "Bitmap Files (*.bmp)|*.bmp||");
  build_filter_string(out, 1, {{"Gerber Files", "gbr;*.ger"}, {"Drill", "drl;"}});
  EXPECT_EQ(out, "All Files (*.*)|*.*|Gerber Files (*.gbr;*.ger)|*.gbr;*.ger|Drill (*.drl)|*.drl||");
  build_filter_string(out, -1, {{"Report Files", "txt;rep"}});
  EXPECT_EQ(out, "Report Files (*.txt;*.rep)|*.txt;*.rep|All Files (*.*)|*.*||");
  text_files_filter(out);
  EXPECT_EQ(out, "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||");
  bitmap_file_filter(out);
  EXPECT_EQ(out, "Bitmap Files (*.bmp)|*.bmp||");
}

TEST(FolderCheck, TypedFolders) {
  namespace fs = std::filesystem;
  const TEST_FOLDER test_folder;
  const fs::path base = test_folder.path();
  fs::create_directories(base / "jobs");
  const std::string jobs = (base / "jobs").string();
  struct ROW {
    std::string typed;
    const char* error;
    std::string folder;
  };
  const ROW rows[] = {
      {jobs, nullptr, jobs + "/"},
      {jobs + "/", nullptr, jobs + "/"},
      {"/", nullptr, "/"},
      {"/" + jobs, nullptr, "/" + jobs + "/"},  // a leading doubled separator is allowed
      {base.string() + "//jobs", "Invalid Folder", ""},
      {jobs + "//", "Invalid Folder", ""},
      {(base / "missing").string(), "Folder does not exist.", ""},
      {"", "Folder does not exist.", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.typed);
    std::string folder = "unchanged";
    const char* error = check_folder_text(r.typed, folder);
    if (r.error) {
      ASSERT_NE(error, nullptr);
      EXPECT_STREQ(error, r.error);
      EXPECT_EQ(folder, "unchanged");
    } else {
      EXPECT_EQ(error, nullptr);
      EXPECT_EQ(folder, r.folder);
    }
  }
}
