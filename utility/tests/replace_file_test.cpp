#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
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
  if (!out.temp_path().empty()) {
    EXPECT_EQ(std::filesystem::path(out.temp_path()).parent_path(), std::filesystem::path(folder.path()))
        << "a named temporary file lies beside the target";
  }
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
  if (!a.temp_path().empty()) {
    EXPECT_NE(a.temp_path(), b.temp_path());
  }
  ASSERT_TRUE(a.write("first", 5));
  ASSERT_TRUE(b.write("second", 6));
  ASSERT_TRUE(a.commit());
  ASSERT_TRUE(b.commit());
  EXPECT_EQ(read_test_file(target), "second");
  EXPECT_EQ(folder.names(), (std::set<std::string>{"board.gbr"}));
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

namespace {

// Sets the file's (or link's own) modification time two minutes back.
void make_old(const std::string& path) {
  timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 120;
  times[1] = times[0];
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

}  // namespace

// A save killed part way (10 MB written) leaves no temporary file beside the target; where the file
// system has no unnamed files it leaves one, which the next save of that target removes.
TEST(ReplacingFile, AKilledSaveLeavesNoTemporaryFile) {
  TEST_FOLDER folder;
  const std::string target = folder / "job.bin";
  write_test_file(target, "old job");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    REPLACING_FILE out;
    const std::string block(1 << 20, 'J');
    if (out.open(target))
      for (int i = 0; i < 10; ++i) out.write(block.data(), block.size());
    std::fflush(out.stream());
    ::raise(SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(read_test_file(target), "old job");
  std::set<std::string> left = folder.names();
  left.erase("job.bin");
  const int unnamed = ::open(folder.path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (unnamed >= 0) {
    ::close(unnamed);
    EXPECT_TRUE(left.empty()) << *left.begin();
    return;
  }
  ASSERT_EQ(left.size(), 1u) << "the killed save left its named temporary file";
  make_old(folder / *left.begin());
  REPLACING_FILE next;
  ASSERT_TRUE(next.open(target));
  ASSERT_TRUE(next.write("new job", 7));
  ASSERT_TRUE(next.commit());
  EXPECT_EQ(folder.names(), (std::set<std::string>{"job.bin"}));
}

// What a killed save left beside the target (a file of the target's own pattern that no live save
// locks and nobody wrote to for a while) the next save of that target removes, and nothing else: not
// a live save's file, not a fresh one, not a link, a folder or a file of another name.
TEST(ReplacingFile, TheNextSaveRemovesWhatAKilledSaveLeft) {
  TEST_FOLDER folder;
  const std::string target = folder / "job.bin";
  write_test_file(target, "old job");
  write_test_file(folder / "outside.txt", "keep");
  write_test_file(folder / "job.bin.Kill3d.tmp", "half a job");
  make_old(folder / "job.bin.Kill3d.tmp");
  // A live save on a file system without unnamed files: its named file, locked while it lives.
  const std::string live_name = "job.bin.Live01.tmp";
  write_test_file(folder / live_name, "a live save");
  make_old(folder / live_name);
  const int held = ::open((folder / live_name).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

  REPLACING_FILE live;
  ASSERT_TRUE(live.open(target));
  if (!live.temp_path().empty()) make_old(live.temp_path());
  const std::vector<std::string> others = {"job.bin.Ab3dE.tmp",  "job.bin.Ab3dE99.tmp",  "job.bin.Ab3dE9.tmp.bak",
                                           "job.bin.Ab-dE9.tmp", "other.bin.Ab3dE9.tmp", "xjob.bin.Ab3dE9.tmp",
                                           "job.binXAb3dE9.tmp"};
  for (const std::string& name : others) {
    write_test_file(folder / name, "not ours");
    make_old(folder / name);
  }
  write_test_file(folder / "job.bin.Young1.tmp", "a save that has not locked its file yet");
  std::filesystem::create_symlink(folder / "outside.txt", folder / "job.bin.Link00.tmp");
  make_old(folder / "job.bin.Link00.tmp");
  std::filesystem::create_directory(folder / "job.bin.Fold00.tmp");
  make_old(folder / "job.bin.Fold00.tmp");

  REPLACING_FILE next;
  ASSERT_TRUE(next.open(target));
  ASSERT_TRUE(next.write("new job", 7));
  ASSERT_TRUE(next.commit());
  EXPECT_EQ(read_test_file(target), "new job");
  std::set<std::string> want = {
      "job.bin", "outside.txt", live_name, "job.bin.Young1.tmp", "job.bin.Link00.tmp", "job.bin.Fold00.tmp"};
  if (!live.temp_path().empty()) want.insert(std::filesystem::path(live.temp_path()).filename());
  want.insert(others.begin(), others.end());
  EXPECT_EQ(folder.names(), want);
  EXPECT_EQ(read_test_file(folder / "outside.txt"), "keep");
  ::close(held);
  ASSERT_TRUE(live.write("x", 1));
  EXPECT_TRUE(live.commit()) << "the live save still ends well";
}
