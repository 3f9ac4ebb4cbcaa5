#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "utility/paths.h"
#include "utility/testing/test_files.h"

namespace fs = std::filesystem;

TEST(PathNames, NamePartAndExtension) {
  struct CASE {
    const char* path;
    const char* name;
    const char* extension;
  };
  const CASE cases[] = {
      {"C:\\jobs\\board.gtl", "board.gtl", "gtl"},
      {"C:board.gtl", "board.gtl", "gtl"},
      {"/home/u/board.GTL", "board.GTL", "GTL"},
      {"archive.tar.gz", "archive.tar.gz", "gz"},
      // The last '.' of the whole path counts, even inside a folder's name...
      {"jobs.v2\\board", "board", "v2\\board"},
      {"jobs.v2/board", "board", "v2/board"},
      // ...unless a separator follows it directly.
      {"..\\board", "board", ""},
      {"../board", "board", ""},
      {"board", "board", ""},
      {"/a/b/", "", ""},
      {"", "", ""},
  };
  for (const CASE& c : cases) {
    EXPECT_STREQ(file_name_part(c.path), c.name) << c.path;
    EXPECT_EQ(extension_text(c.path), c.extension) << c.path;
  }
  EXPECT_TRUE(has_extension("x/BOARD.Dri", "dri"));
  EXPECT_TRUE(has_dri_extension("board.DRI"));
  EXPECT_FALSE(has_extension("board.gbr", "gb"));
  EXPECT_TRUE(same_file_name("C:\\a\\Board.GTL", "/b/board.gtl"));
  EXPECT_FALSE(same_file_name("a/b.gtl", "a/c.gtl"));
}

TEST(PathNames, ChangeAndCombine) {
  struct CASE {
    const char* path;
    const char* extension;
    const char* expected;
  };
  const CASE cases[] = {
      {"/a/board.gtl", "bin", "/a/board.bin"},
      {"/a/board.gtl", ".bin", "/a/board.bin"},
      {"/a/board.gtl", nullptr, "/a/board"},
      {"/a/board.gtl", "", "/a/board"},
      {"/a/board", "bin", "/a/board.bin"},
      // Only the name's own extension is replaced, never a dot of a folder.
      {"/a.d/board", "bin", "/a.d/board.bin"},
      {"C:\\x.y\\board.tar.gz", "zip", "C:\\x.y\\board.tar.zip"},
  };
  for (const CASE& c : cases) {
    std::string path = c.path;
    change_extension(path, c.extension);
    EXPECT_EQ(path, c.expected) << c.path;
    std::string out = c.path;
    with_extension(out, out.c_str(), c.extension);  // the output may be the input
    EXPECT_EQ(out, c.expected) << c.path;
  }

  std::string out;
  combine_path(out, "/a/b/x.txt", "/c/d/y.gbr");
  EXPECT_EQ(out, "/a/b/y.gbr");
  combine_path(out, "C:\\jobs\\", "other\\z");
  EXPECT_EQ(out, "C:\\jobs\\z");
  combine_path(out, "C:x", "y.gbr");
  EXPECT_EQ(out, "C:y.gbr");
  slashes_to_backslashes(out, "a/b\\c/");
  EXPECT_EQ(out, "a\\b\\c\\");
  strip_trailing_slash(out, "/a//");
  EXPECT_EQ(out, "/a/");
  strip_trailing_slash(out, "C:\\a\\");
  EXPECT_EQ(out, "C:\\a");
}

TEST(PathNames, StandardFolderName) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:", "C:"},
      {"C:\\jobs\\.", "C:\\jobs\\"},
      {"/jobs/.", "/jobs/"},
      {"..", "../"},
      {".", "./"},
      {"/a/b", "/a/b/"},
      {"/a/b/", "/a/b/"},
      {"C:\\a\\", "C:\\a\\"},
      // A trailing dot is part of a folder's name on this system.
      {"jobs.", "jobs./"},
      {"", ""},
  };
  for (const auto& [in, expected] : cases) {
    std::string out;
    CFolderUtils::StandardName(out, in);
    EXPECT_EQ(out, expected) << in;
  }
}

TEST(PathNames, AbbreviatePath) {
  const std::string path = "/" + std::string(30, 'd') + "/board.gb";  // 40 characters, name of 8
  ASSERT_EQ(path.size(), 40u);
  std::string out;
  EXPECT_EQ(abbreviate_path(out, path, 20), path.substr(0, 4) + "..." + path.substr(27));
  EXPECT_EQ(abbreviate_path(out, path, 15), path.substr(0, 2) + "..." + path.substr(30));
  EXPECT_EQ(abbreviate_path(out, path, 10), "..." + path.substr(33));
  EXPECT_EQ(abbreviate_path(out, path, 3), path.substr(37));
  EXPECT_EQ(abbreviate_path(out, "  /a/b.gbr  ", 40), "/a/b.gbr");

  // Every width gives exactly that many characters, and keeps the name whenever it fits with "...".
  for (int max = 0; max <= 45; ++max) {
    abbreviate_path(out, path, max);
    EXPECT_EQ(out.size(), std::min<size_t>(path.size(), static_cast<size_t>(max))) << max;
    if (max >= 13 && max < 40) {
      EXPECT_TRUE(out.ends_with("/board.gb")) << max << ": " << out;
    }
  }
}

TEST(PathNames, LayerTypeFromFileName) {
  const std::pair<const char*, int> cases[] = {
      {"board.GTL", 5},
      {"board.gtl", 5},
      {"board.GP2", 36},
      {"board.GM14", 33},
      {"board.outline", 34},
      {"BOTTOM MASK.gbr", 10},
      {"/x/top.gbr", 5},
      {"C:\\x\\silk_top.art", 7},
      {"FAB", 33},
      {"board.xyz", -1},
      {"board.GP", -1},
      {"board.GP2A", -1},
      {"/a.top/board", -1},
      {"", -1},
      {"board.gpt", 33},
      {"C:\\jobs\\x.GBO", 8},
      {"jobs/v1.2/fabdwg", 33},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(layer_type_from_file_name(path), type) << path;
  EXPECT_EQ(layer_type_from_file_name(nullptr), -1);
}

TEST(PathFolders, FoldersAndTheCurrentDirectory) {
  TEST_FOLDER root;
  const std::string dir = root / "Jobs";
  fs::create_directories(dir + "/sub");
  write_test_file(dir + "/a.gbr", "x");
  FOLDER_KEEPER keep;

  EXPECT_TRUE(is_directory(dir.c_str()));
  EXPECT_FALSE(is_directory((dir + "/a.gbr").c_str()));
  EXPECT_FALSE(is_directory(""));
  std::string out;
  folder_of(out, dir.c_str());
  EXPECT_EQ(out, dir + "/");
  folder_of(out, (dir + "/a.gbr").c_str());
  EXPECT_EQ(out, dir + "/");
  folder_of(out, "a.gbr");
  EXPECT_EQ(out, "");

  {
    FOLDER_KEEPER inner;
    ASSERT_TRUE(set_current_folder((dir + "/a.gbr").c_str()));
    EXPECT_EQ(current_directory(true), dir + "/");
    EXPECT_STREQ(relative_to_directory((dir + "/sub/b.gbr").c_str(), nullptr), "sub/b.gbr");
    make_absolute_path(out, "sub/b.gbr", nullptr);
    EXPECT_EQ(out, dir + "/sub/b.gbr");
  }
  EXPECT_EQ(current_directory(false), keep.folder) << "the keeper restores the directory";

  std::string saved;
  FOLDER_SCOPE::enter(saved, (dir + "/sub").c_str());
  EXPECT_EQ(current_directory(false), dir + "/sub");
  FOLDER_SCOPE::leave(saved);
  EXPECT_EQ(current_directory(false), keep.folder);

  std::string upper = dir + "/";
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string inside = dir + "/sub/b.gbr";
  EXPECT_STREQ(relative_to_directory(inside.c_str(), upper.c_str()), inside.c_str())
      << "a POSIX folder differing in case is another folder";
  EXPECT_STREQ(relative_to_directory("C:\\Jobs\\sub\\b.gbr", "c:\\JOBS\\"), "sub\\b.gbr");
  EXPECT_STREQ(relative_to_directory("/jobs/ab/x.gbr", "/jobs/a"), "/jobs/ab/x.gbr") << "ends on a separator";
  EXPECT_STREQ(relative_to_directory("/jobs/a/x.gbr", "/jobs/a"), "x.gbr");
  EXPECT_STREQ(relative_to_directory("\\jobs\\a.gbr", "C:\\JOBS\\"), "a.gbr") << "tried without the drive";
  EXPECT_STREQ(relative_to_directory("/other/a.gbr", upper.c_str()), "/other/a.gbr");

  const std::pair<const char*, const char*> absolute[] = {
      {"a.gbr", "/base/a.gbr"}, {"/abs/a.gbr", "/abs/a.gbr"}, {"C:\\a.gbr", "C:\\a.gbr"}, {"", ""}};
  for (const auto& [path, expected] : absolute) {
    make_absolute_path(out, path, "/base/job.bin");
    EXPECT_EQ(out, expected) << path;
  }
  EXPECT_TRUE(create_folders((root / "x/y/z").c_str()));
  EXPECT_FALSE(create_folders((dir + "/a.gbr/sub").c_str()));
}

TEST(PathFolders, ProgramAndModules) {
  std::string out;
  module_file_name(out, nullptr);
  EXPECT_EQ(out, fs::canonical("/proc/self/exe").string());
  const std::string program = out;
  program_folder(out);
  EXPECT_EQ(out + file_name_part(program.c_str()), program);
  module_file_name(out, "libc.so.6");
  EXPECT_TRUE(fs::exists(out)) << out;
  module_file_name(out, "no-such-module");
  EXPECT_EQ(out, "");

  find_program_file(out, ("C:\\elsewhere\\" + std::string(file_name_part(program.c_str()))).c_str());
  EXPECT_EQ(out, program) << "the program's own folder comes first, whatever folder was named";
  find_program_file(out, "sh");
  EXPECT_TRUE(out.ends_with("/sh") && fs::is_regular_file(out)) << out;
  {
    ENV_SCOPE path("PATH", "relative/bin:.:");
    find_program_file(out, "sh");
    EXPECT_EQ(out, "") << "relative PATH entries are not searched";
  }
  find_program_file(out, "no-such-tool-1f2e");
  EXPECT_EQ(out, "");
}

TEST(PathFolders, UserFolders) {
  TEST_FOLDER root;
  std::string out;
  {
    ENV_SCOPE data("XDG_DATA_HOME", (root / "data").c_str());
    app_data_folder(out);
    EXPECT_EQ(out, root / "data/Quenterra/Lumora Dudove/");
    EXPECT_TRUE(is_directory((root / "data").c_str())) << "the base is created";
    EXPECT_FALSE(fs::exists(root / "data/Quenterra")) << "the application's folders are not";
  }
  {
    ENV_SCOPE data("XDG_DATA_HOME", "relative/data");
    ENV_SCOPE home("HOME", root.path().c_str());
    app_data_folder(out);
    EXPECT_EQ(out, root / ".local/share/Quenterra/Lumora Dudove/");
    home_folder(out);
    EXPECT_EQ(out, root.path());
  }
  ENV_SCOPE home("HOME", (root / "missing").c_str());
  home_folder(out);
  EXPECT_TRUE(is_directory(out.c_str())) << out;
  EXPECT_NE(out, root / "missing");
}
