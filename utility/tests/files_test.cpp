#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless/headless_ui.h"
#include "platform/shell.h"
#include "utility/files.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/registry.h"
#include "utility/temp_files.h"
#include "utility/testing/test_files.h"
#include "version.h"

namespace fs = std::filesystem;

TEST(FileStreams, FailuresAreReportedWithTheirReason) {
  TEST_FOLDER root;
  MESSAGES_MODE_SCOPE interactive(MESSAGES_INTERACTIVE);
  EXPECT_EQ(open_file_checked((root / "missing.gbr").c_str(), "rt"), nullptr);
  EXPECT_EQ(open_file_checked(root.path().c_str(), "wb"), nullptr);
  const auto& boxes = platform::headless_ui().boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Can't read file \"" + (root / "missing.gbr") + "\".\nNo such file or directory");
  EXPECT_EQ(boxes[1].text, "Can't write file \"" + root.path() + "\".\nIs a directory");

  // A write that failed before the close must not pass as a good file.
  FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::fputs("lost", full);
  std::fflush(full);
  last_error_number = 0;
  EXPECT_FALSE(close_file_checked("/dev/full", full));
  EXPECT_EQ(last_error_number, 25);
  EXPECT_EQ(boxes.back().text, "Error 25:\nCan't write file '/dev/full'");

  FILE* good = open_file_checked((root / "a.txt").c_str(), "w");
  ASSERT_NE(good, nullptr);
  std::fputs("12345", good);
  std::fflush(good);
  EXPECT_EQ(file_length(good), 5);
  EXPECT_TRUE(close_file_checked((root / "a.txt").c_str(), good));
  FILE* reader = std::fopen((root / "a.txt").c_str(), "r");
  std::fseek(reader, 0, SEEK_END);
  std::fgetc(reader);  // reaching the end is no error
  EXPECT_TRUE(close_file_checked("a.txt", reader));
}

TEST(FileStreams, ReadTextFileTurnsLineEndsIntoLineFeeds) {
  TEST_FOLDER root;
  const std::string path = root / "t.txt";
  const std::string bytes("a\r\nb\rc\n\0d", 10);
  write_test_file(path, bytes);
  std::string out = "old";
  ASSERT_TRUE(read_text_file(path.c_str(), out, -1));
  EXPECT_EQ(out, std::string("a\nb\nc\n\0d", 9));
  EXPECT_TRUE(read_text_file(path.c_str(), out, 10));
  out = "old";
  EXPECT_FALSE(read_text_file(path.c_str(), out, 9));
  EXPECT_FALSE(read_text_file((root / "missing").c_str(), out, -1));
  EXPECT_EQ(out, "old");
}

TEST(FileStreams, LineReaders) {
  TEST_FOLDER root;
  const std::string path = root / "lines.txt";
  write_test_file(path, "  first  \r\n \t \nsecond\n   \n  last  ");
  auto all_of = [&](auto read_one) {
    std::vector<std::string> lines;
    FILE* f = std::fopen(path.c_str(), "r");
    for (int i = 0; i < 6; ++i) lines.push_back(read_one(f));
    std::fclose(f);
    return lines;
  };
  using LINES = std::vector<std::string>;
  EXPECT_EQ(all_of([](FILE* f) {
              std::string s;
              read_nonblank_line(f, s);
              return s;
            }),
            (LINES{"first", "second", "last", "", "", ""}));
  EXPECT_EQ(all_of([](FILE* f) {
              std::string s;
              read_line_trim(s, f, 100);
              return s;
            }),
            (LINES{"first", "", "second", "", "last", ""}));
  // At the end of the file the last line comes back as it stands.
  EXPECT_EQ(all_of([](FILE* f) {
              std::string s;
              fgets_nonblank(s, f, 100);
              return s;
            }),
            (LINES{"first", "second", "  last  ", "", "", ""}));
  EXPECT_EQ(all_of([](FILE* f) {
              std::string s;
              fgets_nonblank(s, f, 4);
              return s;
            }),
            (LINES{"fi", "rst", "seco", "nd", "la", "st"}));

  std::string out;
  read_first_lines(out, path.c_str(), 3);
  EXPECT_EQ(out, "  first\n\nsecond\n");
  read_first_lines(out, path.c_str(), 0);
  EXPECT_EQ(out, "<empty>");
  read_first_lines(out, (root / "missing").c_str(), 3);
  EXPECT_EQ(out, "No such file or directory");

  write_test_file(path, std::string(450, 'y') + "\n");
  read_first_lines(out, path.c_str(), 2);
  EXPECT_EQ(out, std::string(399, 'y') + "\n" + std::string(51, 'y') + "\n");
  FILE* f = std::fopen(path.c_str(), "r");
  EXPECT_TRUE(read_nonblank_line(f, out));
  EXPECT_EQ(out.size(), 298u);
  EXPECT_TRUE(read_nonblank_line(f, out));
  EXPECT_EQ(out.size(), 152u);
  EXPECT_FALSE(read_nonblank_line(f, out));
  std::fclose(f);
}

TEST(FileStreams, FileAccessCodes) {
  TEST_FOLDER root;
  write_test_file(root / "rw", "x");
  write_test_file(root / "ro", "x");
  ::chmod((root / "ro").c_str(), 0444);
  EXPECT_EQ(file_access((root / "rw").c_str()), 7u);
  EXPECT_EQ(file_access((root / "ro").c_str()), ::geteuid() == 0 ? 7u : 3u);
  EXPECT_EQ(file_access(root.path().c_str()), 1u);
  EXPECT_EQ(file_access((root / "new").c_str()), 4u);
  EXPECT_FALSE(fs::exists(root / "new")) << "the trial file is removed";
  EXPECT_EQ(file_access((root / "no/such/folder/new").c_str()), 0u);
  EXPECT_EQ(file_access(""), 0u);
}

TEST(ScrambleFileHead, XorsWholeWordsOfTheHeadOfTemporaryCopiesOnly) {
  TEST_FOLDER root;
  ENV_SCOPE tmpdir("TMPDIR", root.path().c_str());
  std::string copy;
  ASSERT_TRUE(temp_file_name(copy));
  std::string original;
  for (int i = 0; i < 8195; ++i) original += static_cast<char>(i * 7 + 3);
  write_test_file(copy, original);

  auto expected_with = [&](uint32_t key, size_t length) {
    std::string e = original.substr(0, length);
    for (size_t i = 0; i < std::min<size_t>(length / 4 * 4, 8192); ++i)
      e[i] = static_cast<char>(e[i] ^ ((key >> (8 * (i % 4))) & 0xFF));
    return e;
  };
  ASSERT_TRUE(scramble_file_head(copy.c_str()));
  EXPECT_EQ(read_test_file(copy), expected_with(SCRAMBLE_KEY_DEFAULT, 8195));
  ASSERT_TRUE(scramble_file_head(copy.c_str()));
  EXPECT_EQ(read_test_file(copy), original) << "applying it twice restores the file";

  // The key is a setting; text that is no 32-bit number leaves the built-in one in force.
  const std::string settings = std::string(APP_REGISTRY_KEY) + "\\" + SCRAMBLE_KEY_SECTION;
  const std::pair<const char*, uint32_t> keys[] = {{"0x01020304", 0x01020304u},  {"16909060", 0x01020304u},
                                                   {"zz", SCRAMBLE_KEY_DEFAULT}, {"0x1FFFFFFFF", SCRAMBLE_KEY_DEFAULT},
                                                   {"-1", SCRAMBLE_KEY_DEFAULT}, {"", SCRAMBLE_KEY_DEFAULT}};
  for (const auto& [text, key] : keys) {
    registry_write_string(REG_ROOT::CURRENT_USER, settings.c_str(), SCRAMBLE_KEY_VALUE, text);
    EXPECT_EQ(scramble_key(), key) << text;
  }
  registry_write_string(REG_ROOT::CURRENT_USER, settings.c_str(), SCRAMBLE_KEY_VALUE, "0x01020304");
  write_test_file(copy, original.substr(0, 6));
  ASSERT_TRUE(scramble_file_head(copy.c_str()));
  EXPECT_EQ(read_test_file(copy), expected_with(0x01020304, 6)) << "the two bytes past the last word stay";

  const std::string job = root / "job.bin";
  write_test_file(job, original);
  EXPECT_FALSE(scramble_file_head(job.c_str())) << "a file outside the temporary folder is never changed";
  EXPECT_EQ(read_test_file(job), original);
}

TEST(ShellCopy, CopiesFilesAndTreesAndOverwritesOnlyInModesZeroAndOne) {
  TEST_FOLDER root;
  write_test_file(root / "a.png", "new");
  fs::create_directories(root / "dest");
  EXPECT_TRUE(shell_copy((root / "a.png").c_str(), (root / "dest").c_str(), 0));
  EXPECT_EQ(read_test_file(root / "dest/a.png"), "new");
  EXPECT_TRUE(shell_copy((root / "a.png").c_str(), (root / "made/on/demand/b.png").c_str(), 1));
  EXPECT_EQ(read_test_file(root / "made/on/demand/b.png"), "new");

  write_test_file(root / "dest/a.png", "old");
  EXPECT_FALSE(shell_copy((root / "a.png").c_str(), (root / "dest").c_str(), 2));
  EXPECT_EQ(read_test_file(root / "dest/a.png"), "old");
  EXPECT_TRUE(shell_copy((root / "a.png").c_str(), (root / "dest/a.png").c_str(), 1));
  EXPECT_EQ(read_test_file(root / "dest/a.png"), "new");

  fs::create_directories(root / "tree/sub");
  write_test_file(root / "tree/sub/c.txt", "c");
  fs::create_symlink(root / "a.png", root / "tree/link");
  EXPECT_TRUE(shell_copy((root / "tree/").c_str(), (root / "dest").c_str(), 0));
  EXPECT_EQ(read_test_file(root / "dest/tree/sub/c.txt"), "c");
  EXPECT_TRUE(fs::is_symlink(root / "dest/tree/link")) << "links are copied as links";
  EXPECT_FALSE(shell_copy((root / "missing").c_str(), (root / "dest").c_str(), 0));
}

namespace {

std::vector<std::string> viewed_files;
bool viewer_answer = true;

bool recording_viewer(const char* path) {
  viewed_files.push_back(path);
  return viewer_answer;
}

}  // namespace

TEST(ShellOpen, TheDesktopThenTheProgramsViewerThenTheUsersChoiceThenTheErrorText) {
  auto& shell = platform::headless_shell();
  const std::string path = "/tmp/a b/\"quoted\" & $(rm -rf x);.txt";
  enum VIEWER { NONE, SHOWS, FAILS };
  struct CASE {
    const char* file_class;
    VIEWER viewer;
    bool open, open_with;
    const char* error_text;
    bool result;
    std::vector<std::string> verbs;
    size_t viewed;
    size_t boxes;
  };
  const CASE cases[] = {
      {"TXTFILE", NONE, true, true, "Can't show it", true, {"open"}, 0, 0},
      {"TXTFILE", NONE, false, true, "Can't show it", true, {"open", "openas"}, 0, 0},
      {"TXTFILE", NONE, false, false, "Can't show it", false, {"open", "openas"}, 0, 1},
      {"TXTFILE", NONE, false, false, nullptr, false, {"open", "openas"}, 0, 1},  // where the file is
      // The program's own viewer comes after the desktop and before the user's choice.
      {"TXTFILE", SHOWS, true, true, nullptr, true, {"open"}, 0, 0},
      {"TXTFILE", SHOWS, false, false, nullptr, true, {"open"}, 1, 0},
      {"TXTFILE", FAILS, false, true, nullptr, true, {"open", "openas"}, 1, 0},
      {"TXTFILE", FAILS, false, false, nullptr, false, {"open", "openas"}, 1, 1},
      {"txtfile", SHOWS, false, false, nullptr, true, {"open"}, 1, 0},  // the class in any case
      // Only text files go to it.
      {"BMPFILE", SHOWS, false, false, nullptr, false, {"open", "openas"}, 0, 1},
  };
  MESSAGES_MODE_SCOPE interactive(MESSAGES_INTERACTIVE);
  for (const CASE& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file_class << " viewer " << c.viewer << " open " << c.open << " open_with "
                                    << c.open_with);
    shell.reset();
    platform::headless_ui().reset();
    viewed_files.clear();
    viewer_answer = c.viewer == SHOWS;
    set_text_file_viewer(c.viewer == NONE ? nullptr : recording_viewer);
    shell.set_answers(c.open, c.open_with);
    EXPECT_EQ(shell_open_by_class(c.file_class, path.c_str(), c.error_text), c.result);
    set_text_file_viewer(nullptr);
    std::vector<std::string> verbs;
    for (const auto& r : shell.requests()) {
      verbs.push_back(r.verb);
      EXPECT_EQ(r.path, path) << "the path travels as one argument";
    }
    EXPECT_EQ(verbs, c.verbs);
    ASSERT_EQ(viewed_files.size(), c.viewed);
    if (c.viewed) {
      EXPECT_EQ(viewed_files[0], path);
    }
    ASSERT_EQ(platform::headless_ui().boxes().size(), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(platform::headless_ui().boxes()[0].text,
                c.error_text ? std::string(c.error_text) : "No program could open the file.\nIt is at: " + path);
    }
  }
  shell.reset();
  EXPECT_FALSE(shell_open(""));
  EXPECT_TRUE(shell.requests().empty());
}

TEST(VersionInfo, OnlyTheProgramsOwnFileCarriesIt) {
  std::string out;
  program_version_text(out);
  EXPECT_EQ(out, LUMORA_VERSION_TEXT);
  file_version_text(out, "/bin/sh");
  EXPECT_EQ(out, "?");

  VERSION_INFO info;
  ASSERT_TRUE(info.load("/proc/self/exe"));
  EXPECT_EQ(info.translation, 0x040904B0u);
  EXPECT_EQ(info.string(out, "ProductVersion"), LUMORA_VERSION_TEXT);
  EXPECT_EQ(info.string(out, "FileVersion", 0x040704B0), "") << "another language";
  EXPECT_EQ(info.string(out, "NoSuchKey"), "");
  EXPECT_FALSE(info.load("/bin/sh"));
  EXPECT_FALSE(info.data.has_value());
  EXPECT_EQ(info.string(out, "FileVersion"), "");
}
