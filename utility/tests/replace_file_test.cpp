#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "utility/replace_file.h"
#include "utility/testing/test_files.h"

namespace {

mode_t mode_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

}  // namespace

TEST(ReplacingFile, CommitReplacesTheTargetAndKeepsItsPermissions) {
  TEST_FOLDER folder;
  const std::string target = folder / "board.gbr";
  write_test_file(target, "old contents");
  ::chmod(target.c_str(), 0640);

  REPLACING_FILE out;
  ASSERT_TRUE(out.open(target));
  EXPECT_EQ(std::filesystem::path(out.temp_path()).parent_path(), std::filesystem::path(folder.path()))
      << "the temporary file lies beside the target";
  EXPECT_EQ(read_test_file(target), "old contents") << "the target is untouched while writing";
  EXPECT_TRUE(out.write("new ", 4));
  EXPECT_TRUE(out.put('!'));
  ASSERT_TRUE(out.commit());
  EXPECT_FALSE(out.is_open());
  EXPECT_EQ(read_test_file(target), "new !");
  EXPECT_EQ(mode_of(target), 0640u);
  EXPECT_EQ(folder.names(), (std::set<std::string>{"board.gbr"}));

  // A second writer of the same target never meets the first one's temporary file.
  REPLACING_FILE a, b;
  ASSERT_TRUE(a.open(target));
  ASSERT_TRUE(b.open(target));
  EXPECT_NE(a.temp_path(), b.temp_path());
}

TEST(ReplacingFile, NewFileGetsTheUsualPermissions) {
  TEST_FOLDER folder;
  const std::string target = folder / "new.drl";
  const mode_t mask = umask(022);
  {
    REPLACING_FILE out;
    ASSERT_TRUE(out.open(target));
    ASSERT_TRUE(out.write("M48\r\n", 5));
    ASSERT_TRUE(out.commit());
  }
  umask(mask);
  EXPECT_EQ(mode_of(target), 0644u);
  EXPECT_EQ(read_test_file(target), "M48\r\n");
}

TEST(ReplacingFile, DiscardAndDestructionLeaveTheOldFile) {
  TEST_FOLDER folder;
  const std::string target = folder / "layer.gbr";
  write_test_file(target, "old");
  {
    REPLACING_FILE out;
    ASSERT_TRUE(out.open(target));
    out.write("half a file", 11);
    out.discard();
    EXPECT_FALSE(out.commit()) << "nothing left to commit";
  }
  {
    REPLACING_FILE out;
    ASSERT_TRUE(out.open(target));
    out.write("abandoned by an exception", 25);
  }
  EXPECT_EQ(read_test_file(target), "old");
  EXPECT_EQ(folder.names(), (std::set<std::string>{"layer.gbr"}));
}

TEST(ReplacingFile, FailuresKeepTheOldFileAndRemoveTheTemporary) {
  TEST_FOLDER folder;
  const std::string target = folder / "full.gbr";
  write_test_file(target, "old");
  {
    // The disk fills up in the middle of the file.
    REPLACING_FILE out;
    ASSERT_TRUE(out.open(target));
    const std::string block(4096, 'X');
    {
      FILE_SIZE_LIMIT limit(10000);
      bool ok = true;
      for (int i = 0; i < 8 && ok; ++i) ok = out.write(block.data(), block.size());
      ok = ok && out.commit();
      EXPECT_FALSE(ok);
    }
    EXPECT_FALSE(out.write("more", 4)) << "a failed file takes no more writes";
    EXPECT_FALSE(out.commit());
  }
  EXPECT_EQ(read_test_file(target), "old");
  EXPECT_EQ(folder.names(), (std::set<std::string>{"full.gbr"}));

  // The rename fails: the target is a folder holding a file.
  const std::string blocked = folder / "blocked";
  std::filesystem::create_directory(blocked);
  write_test_file(blocked + "/inside", "x");
  REPLACING_FILE out;
  ASSERT_TRUE(out.open(blocked));
  out.write("data", 4);
  EXPECT_FALSE(out.commit());
  EXPECT_EQ(read_test_file(blocked + "/inside"), "x");
  EXPECT_EQ(folder.names(), (std::set<std::string>{"full.gbr", "blocked"}));

  EXPECT_FALSE(out.open(folder / "missing-folder/file.gbr"));
  EXPECT_FALSE(out.is_open());
}
