#pragma once
// Writing a file so that its old contents survive every failure. The data goes to a unique temporary
// file in the target's folder (so that the final rename stays on one file system and never meets a
// user's file of a fixed name); every write is checked; only a clean flush, sync and close renames the
// temporary file over the target. Any failure, a discard or a destruction without commit removes the
// temporary file and leaves the target as it was. Where the file system allows, the temporary file
// has no name while it is written and gets one only to be renamed, so that a save killed part way
// leaves nothing. A live temporary file is locked; opening the next one for a target removes the
// unlocked named ones a killed save left beside it.

#include <cstddef>
#include <cstdio>
#include <string>

class REPLACING_FILE {
 public:
  REPLACING_FILE() = default;
  ~REPLACING_FILE();
  REPLACING_FILE(const REPLACING_FILE&) = delete;
  REPLACING_FILE& operator=(const REPLACING_FILE&) = delete;

  // Creates the temporary file for target (discarding one still open); false, with errno set, when
  // it cannot be made. The new file gets the target's permissions, or the usual ones for a new file.
  bool open(const std::string& target);
  bool is_open() const { return file_ != nullptr; }
  // The stream of the temporary file, for buffering set-up; writes go through write and put.
  FILE* stream() const { return file_; }

  // False on a failed or short write; the file is then failed and every later write is refused.
  bool write(const void* data, size_t n);
  bool put(unsigned char c) {
    if (failed_ || !file_) return false;
    if (putc_unlocked(c, file_) == EOF) failed_ = true;
    return !failed_;
  }
  bool failed() const { return failed_; }

  // Flushes, syncs and closes the temporary file and renames it over the target. False, with errno
  // set, when a write failed before or any of these steps fails; the temporary file is removed then.
  // Closed afterwards either way.
  bool commit();
  // Closes and removes the temporary file; the target stays as it was.
  void discard();

  const std::string& target() const { return target_; }
  // The temporary file's path; empty while it has no name.
  const std::string& temp_path() const { return temp_path_; }

 private:
  void release_lock();

  FILE* file_ = nullptr;
  int lock_fd_ = -1;  // a second descriptor of the temporary file, holding its lock
  bool failed_ = false;
  std::string target_;
  std::string stem_;  // the target's name as the temporary file's name begins with it
  std::string temp_path_;
};
