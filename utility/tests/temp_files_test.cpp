#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "utility/files.h"
#include "utility/temp_files.h"
#include "utility/testing/test_files.h"

namespace fs = std::filesystem;

namespace {

mode_t mode_of(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// TMPDIR points into a folder of the test's own, so our temporary folder is made afresh there.
class TempFiles : public ::testing::Test {
 protected:
  TempFiles() : tmpdir_("TMPDIR", (root / "tmp").c_str()) {}
  void SetUp() override { fs::create_directories(root / "tmp"); }

  std::string own_name() const { return root / ("tmp/lumora-" + std::to_string(::geteuid())); }

  TEST_FOLDER root;
  ENV_SCOPE tmpdir_;
};

}  // namespace

TEST_F(TempFiles, FolderAndNamesArePrivate) {
  fs::create_directory(own_name());
  ::chmod(own_name().c_str(), 0755);
  EXPECT_EQ(temp_folder(), own_name() + "/");
  EXPECT_EQ(mode_of(own_name()), 0700u) << "an existing folder of ours is closed to others";

  std::string a, b;
  ASSERT_TRUE(temp_file_name(a));
  ASSERT_TRUE(temp_file_name(b));
  EXPECT_NE(a, b);
  for (const std::string& name : {a, b}) {
    EXPECT_TRUE(name.starts_with(own_name() + "/QTR") && name.ends_with(".tmp")) << name;
    EXPECT_TRUE(fs::is_regular_file(name));
    EXPECT_EQ(fs::file_size(name), 0u);
    EXPECT_EQ(mode_of(name), 0600u);
  }

  const std::string first = make_temp_folder("zip"), second = make_temp_folder("zip");
  EXPECT_NE(first, second);
  for (const std::string& folder : {first, second}) {
    EXPECT_TRUE(folder.starts_with(own_name() + "/zip")) << folder;
    EXPECT_TRUE(fs::is_directory(folder) && fs::is_empty(folder));
    EXPECT_EQ(mode_of(folder), 0700u);
  }
}

TEST_F(TempFiles, TakenFolderNameGivesAFolderOfThisProcess) {
  fs::create_directory(root / "victim");
  fs::create_directory_symlink(root / "victim", own_name());
  const std::string folder = temp_folder();
  EXPECT_TRUE(folder.starts_with(own_name() + "-")) << folder;
  EXPECT_EQ(mode_of(folder.substr(0, folder.size() - 1)), 0700u);
  EXPECT_EQ(temp_folder(), folder) << "the same folder serves the whole process";
  std::string name;
  ASSERT_TRUE(temp_file_name(name));
  EXPECT_TRUE(name.starts_with(folder));
  EXPECT_TRUE(fs::is_empty(root / "victim"));
}

TEST_F(TempFiles, NoUsableFolderGivesNoName) {
  write_test_file(root / "plain", "");
  ENV_SCOPE tmpdir("TMPDIR", (root / "plain").c_str());
  EXPECT_EQ(temp_folder(), "");
  std::string name = "stale";
  EXPECT_FALSE(temp_file_name(name));
  EXPECT_EQ(name, "");
  EXPECT_EQ(make_temp_folder("zip"), "");
}

TEST_F(TempFiles, NothingOutsideOurFolderIsEverDeleted) {
  const std::string temp = temp_folder();
  ASSERT_FALSE(temp.empty());
  const std::string own = own_name();
  fs::create_directories(root / "outside/sub");
  write_test_file(root / "outside/keep.txt", "keep");
  fs::create_directories(own + "x/sub");  // a look-alike of our folder's name
  write_test_file(own + "x/keep.txt", "keep");
  fs::create_directory_symlink(root / "outside", own + "/link");
  fs::create_directories(own + "/inner");

  const std::string refused[] = {
      root / "outside", root / "outside/sub", own + "x", own + "x/sub", own + "/link", own + "/link/sub", own,
      own + "/",        own + "/inner/../..", "",
  };
  for (const std::string& path : refused) EXPECT_FALSE(delete_temp_folder(path.c_str())) << path;
  EXPECT_FALSE(delete_temp_folder(nullptr));
  for (const std::string& path : {root / "outside/keep.txt", own + "/link/keep.txt", own + "x/keep.txt", own})
    EXPECT_FALSE(delete_temp_file(path.c_str())) << path;
  EXPECT_EQ(read_test_file(root / "outside/keep.txt"), "keep");
  EXPECT_EQ(read_test_file(own + "x/keep.txt"), "keep");
  EXPECT_TRUE(fs::is_directory(root / "outside/sub"));
  EXPECT_TRUE(fs::is_directory(own + "x/sub"));
  EXPECT_TRUE(fs::is_symlink(own + "/link"));
}

TEST_F(TempFiles, TreesInsideAreDeletedWithoutFollowingLinks) {
  const std::string temp = temp_folder();
  fs::create_directories(root / "outside/sub");
  write_test_file(root / "outside/keep.txt", "keep");
  const std::string tree = temp + "unpacked";
  fs::create_directories(tree + "/sub/readonly");
  write_test_file(tree + "/a.gbr", "a");
  write_test_file(tree + "/sub/readonly/c.gbr", "c");
  ::chmod((tree + "/sub/readonly").c_str(), 0555);
  fs::create_directory_symlink(root / "outside", tree + "/sub/dirlink");
  fs::create_symlink(root / "outside/keep.txt", tree + "/filelink");

  EXPECT_TRUE(delete_temp_folder((tree + "/").c_str()));
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(read_test_file(root / "outside/keep.txt"), "keep");
  EXPECT_TRUE(fs::is_directory(root / "outside/sub"));

  std::string name;
  ASSERT_TRUE(temp_file_name(name));
  EXPECT_TRUE(delete_temp_file(name.c_str()));
  EXPECT_FALSE(fs::exists(name));
  fs::create_symlink(root / "outside/keep.txt", temp + "link");
  EXPECT_TRUE(delete_temp_file((temp + "link").c_str())) << "the link goes, not what it points to";
  EXPECT_EQ(read_test_file(root / "outside/keep.txt"), "keep");
  fs::create_directory(temp + "folder");
  EXPECT_FALSE(delete_temp_file((temp + "folder").c_str()));
}

// An archive may nest its members deeper than the walk holds folders open: the whole tree still goes,
// also when it is several times deeper, and a link at the bottom is removed, not followed.
TEST_F(TempFiles, TreesOfAnyDepthAreDeletedWhole) {
  const std::string temp = temp_folder();
  fs::create_directories(root / "outside");
  write_test_file(root / "outside/keep.txt", "keep");
  for (const int depth : {257, 700}) {
    SCOPED_TRACE(depth);
    const std::string tree = temp + "unpacked";
    ASSERT_EQ(::mkdir(tree.c_str(), 0700), 0);
    int fd = ::open(tree.c_str(), O_RDONLY | O_DIRECTORY);
    for (int k = 0; k < depth && fd >= 0; ++k) {
      const std::string name = k % 2 ? "a" : "folder_" + std::to_string(k);
      ASSERT_EQ(::mkdirat(fd, name.c_str(), 0700), 0);
      if (k % 50 == 0) ::close(::openat(fd, "member.gbr", O_WRONLY | O_CREAT, 0600));
      const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
      ::close(fd);
      fd = next;
    }
    ASSERT_GE(fd, 0);
    ::close(::openat(fd, "deepest.gbr", O_WRONLY | O_CREAT, 0600));
    ASSERT_EQ(::symlinkat((root / "outside").c_str(), fd, "link"), 0);
    ::close(fd);
    EXPECT_TRUE(delete_temp_folder(tree.c_str()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_EQ(fs::directory_iterator(temp), fs::directory_iterator()) << "nothing is left in our temporary folder";
    EXPECT_EQ(read_test_file(root / "outside/keep.txt"), "keep");
  }
}

TEST(FolderTree, StopsAtLinksAndRemovesEmptyFoldersAtOnce) {
  TEST_FOLDER root;
  fs::create_directories(root / "target/sub");
  fs::create_directory_symlink(root / "target", root / "link");
  EXPECT_FALSE(delete_folder_tree((root / "link").c_str()));
  EXPECT_TRUE(fs::is_directory(root / "target/sub"));
  fs::create_directory(root / "empty");
  EXPECT_TRUE(delete_folder_tree((root / "empty").c_str()));
  EXPECT_FALSE(fs::exists(root / "empty"));
}
