#include "utility/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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
  // Room for the unique part within the usual 255-byte name limit.
  if (name.size() > 200) name.resize(200);
  std::string pattern = (folder == "/" ? std::string() : folder) + "/" + name + ".XXXXXX.tmp";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = mkostemps(buffer.data(), 4, O_CLOEXEC);
  if (fd < 0) return false;
  temp_path_ = buffer.data();
  struct stat st;
  const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : new_file_mode();
  (void)fchmod(fd, mode);
  file_ = fdopen(fd, "wb");
  if (!file_) {
    const int saved = errno;
    ::close(fd);
    ::unlink(temp_path_.c_str());
    temp_path_.clear();
    errno = saved;
    return false;
  }
  return true;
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
  if (fclose(file_) != 0 && !error) error = errno ? errno : EIO;
  file_ = nullptr;
  if (!error && ::rename(temp_path_.c_str(), target_.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(temp_path_.c_str());
    temp_path_.clear();
    errno = error;
    return false;
  }
  temp_path_.clear();
  std::string folder, name;
  split_path(target_, folder, name);
  sync_folder(folder);
  return true;
}

void REPLACING_FILE::discard() {
  if (!file_) return;
  fclose(file_);
  file_ = nullptr;
  ::unlink(temp_path_.c_str());
  temp_path_.clear();
}
