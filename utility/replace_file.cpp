#include "utility/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

namespace {

// The folder part of a path ("." for a bare name) and the name part.
void split_path(const std::string& path, std::string& folder, std::string& name) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
  } else {
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// Makes the rename itself durable; a folder that cannot be opened or synced is no write failure.
void sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)fsync(fd);
  ::close(fd);
}

// Room for the unique part within the usual 255-byte name limit.
constexpr size_t TEMP_STEM_LIMIT = 200;
constexpr char TEMP_SUFFIX[] = ".tmp";
constexpr size_t UNIQUE_LENGTH = 6;  // the XXXXXX that mkostemps replaces with letters and digits
// A temporary file younger than this may belong to a save that made it and has not locked it yet.
constexpr time_t STALE_AFTER_SECONDS = 60;

// The name is one of our temporary files for the target stem: stem, '.', six letters or digits, ".tmp".
bool is_temp_name_of(const char* name, const std::string& stem) {
  const size_t n = std::strlen(name), suffix = sizeof TEMP_SUFFIX - 1;
  if (n != stem.size() + 1 + UNIQUE_LENGTH + suffix || stem.compare(0, stem.size(), name, stem.size()) != 0 ||
      name[stem.size()] != '.' || std::strcmp(name + n - suffix, TEMP_SUFFIX) != 0)
    return false;
  for (size_t k = stem.size() + 1; k < stem.size() + 1 + UNIQUE_LENGTH; ++k)
    if (!std::isalnum(static_cast<unsigned char>(name[k]))) return false;
  return true;
}

// Removes the temporary files of the target stem that a save killed part way left in the folder. A
// live save holds a lock on its temporary file until it is renamed or removed; the lock goes with
// the process, so a file of ours that nobody holds and nobody wrote to for a while is left over. Only
// plain files of our own user are taken, never through a link, and only when the name still means
// the file that was checked.
void remove_stale_temporaries(const std::string& folder, const std::string& stem, const std::string& own) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const time_t now = ::time(nullptr);
  const int dfd = ::dirfd(dir);
  const std::string own_name = own.substr(own.find_last_of('/') + 1);
  while (const dirent* entry = ::readdir(dir)) {
    if (!is_temp_name_of(entry->d_name, stem) || own_name == entry->d_name) continue;
    const int fd = ::openat(dfd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
        held.st_mtime < now - STALE_AFTER_SECONDS && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dfd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
      ::unlinkat(dfd, entry->d_name, 0);
    ::close(fd);
  }
  ::closedir(dir);
}

// An unnamed file in the folder (O_TMPFILE): a save killed while it writes leaves nothing behind.
// -1 where the file system has none, or where the file could not be given a name at the end (no
// /proc): the caller then makes a named temporary file.
int open_unnamed(const std::string& folder) {
#ifdef O_TMPFILE
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat held, named;
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  if (::fstat(fd, &held) == 0 && ::stat(proc.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
      held.st_dev == named.st_dev)
    return fd;
  ::close(fd);
#else
  (void)folder;
#endif
  return -1;
}

// Gives the unnamed file behind fd a temporary name of the target's pattern in the folder; the name,
// or empty (errno set) when none could be made.
std::string name_unnamed(int fd, const std::string& folder, const std::string& stem) {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rng;
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string unique(UNIQUE_LENGTH, 'A');
    for (char& c : unique) c = letters[rng() % (sizeof letters - 1)];
    const std::string path = (folder == "/" ? std::string() : folder) + "/" + stem + "." + unique + TEMP_SUFFIX;
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return path;
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

}  // namespace

REPLACING_FILE::~REPLACING_FILE() { discard(); }

bool REPLACING_FILE::open(const std::string& target) {
  discard();
  failed_ = false;
  target_ = target;
  std::string folder, name;
  split_path(target, folder, name);
  if (name.empty()) {
    errno = EISDIR;
    return false;
  }
  if (name.size() > TEMP_STEM_LIMIT) name.resize(TEMP_STEM_LIMIT);
  stem_ = name;
  int fd = open_unnamed(folder);
  if (fd < 0) {
    std::string pattern = (folder == "/" ? std::string() : folder) + "/" + name + ".XXXXXX" + TEMP_SUFFIX;
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    fd = mkostemps(buffer.data(), sizeof TEMP_SUFFIX - 1, O_CLOEXEC);
    if (fd < 0) return false;
    temp_path_ = buffer.data();
  }
  // The lock marks the file as a live save's until it is renamed or removed: a second descriptor
  // of the same open file keeps it past the stream's close (a file system without locks goes
  // unmarked, and its leftovers stay). An unnamed file takes its name under the lock.
  lock_fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (lock_fd_ >= 0 && ::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock_fd_);
    lock_fd_ = -1;
  }
  if (temp_path_.empty() && lock_fd_ < 0) {
    // Without a second descriptor the unnamed file could not be named after the stream closed.
    ::close(fd);
    errno = EIO;
    return false;
  }
  if (lock_fd_ >= 0) remove_stale_temporaries(folder, name, temp_path_);
  struct stat st;
  const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : new_file_mode();
  (void)fchmod(fd, mode);
  file_ = fdopen(fd, "wb");
  if (!file_) {
    const int saved = errno;
    ::close(fd);
    if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
    temp_path_.clear();
    release_lock();
    errno = saved;
    return false;
  }
  return true;
}

void REPLACING_FILE::release_lock() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
}

bool REPLACING_FILE::write(const void* data, size_t n) {
  if (failed_ || !file_) return false;
  if (n && fwrite(data, 1, n, file_) != n) failed_ = true;
  return !failed_;
}

bool REPLACING_FILE::commit() {
  if (!file_) return false;
  int error = 0;
  if (failed_) error = EIO;
  else if (fflush(file_) != 0 || ferror(file_)) error = errno ? errno : EIO;
  if (!error && fsync(fileno(file_)) != 0 && errno != EINVAL && errno != EROFS) error = errno;
  std::string folder, name;
  split_path(target_, folder, name);
  // The unnamed file gets its name only now, for the rename.
  if (!error && temp_path_.empty() && (temp_path_ = name_unnamed(lock_fd_, folder, stem_)).empty()) error = errno;
  if (fclose(file_) != 0 && !error) error = errno ? errno : EIO;
  file_ = nullptr;
  if (!error && ::rename(temp_path_.c_str(), target_.c_str()) != 0) error = errno;
  if (error) {
    if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
    temp_path_.clear();
    release_lock();
    errno = error;
    return false;
  }
  temp_path_.clear();
  release_lock();
  sync_folder(folder);
  return true;
}

void REPLACING_FILE::discard() {
  if (!file_) return;
  fclose(file_);
  file_ = nullptr;
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  temp_path_.clear();
  release_lock();
}
