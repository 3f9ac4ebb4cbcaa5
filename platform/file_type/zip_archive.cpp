#include "platform/file_type/zip_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <type_traits>

#include "utility/temp_files.h"

namespace {

std::vector<std::string> name_parts(const std::string& name) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : name) {
    if (c == '/' || c == '\\') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

class FD {
 public:
  explicit FD(int fd = -1) : fd_(fd) {}
  ~FD() {
    if (fd_ >= 0) ::close(fd_);
  }
  FD(const FD&) = delete;
  FD& operator=(const FD&) = delete;
  FD& operator=(FD&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Opens (making it when missing) each folder of the relative name below the root, never following a
// link; returns the descriptor of the innermost folder, or -1.
int open_parent_folder(int root, const std::vector<std::string>& parts) {
  FD current(::dup(root));
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (::mkdirat(current.get(), parts[i].c_str(), 0700) != 0 && errno != EEXIST) return -1;
    FD next(::openat(current.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return -1;
    current = std::move(next);
  }
  const int fd = ::dup(current.get());
  return fd;
}

// libarchive is loaded on the first zip import: linked in, it and the libraries it pulls (XML,
// Unicode tables, compressors) cost every start of the program more than reading a whole layer.
struct LIBARCHIVE {
  decltype(&::archive_read_new) read_new = nullptr;
  decltype(&::archive_read_free) read_free = nullptr;
  decltype(&::archive_read_support_format_zip) support_format_zip = nullptr;
  decltype(&::archive_read_support_format_tar) support_format_tar = nullptr;
  decltype(&::archive_read_support_format_raw) support_format_raw = nullptr;
  decltype(&::archive_read_support_filter_gzip) support_filter_gzip = nullptr;
  decltype(&::archive_read_support_filter_compress) support_filter_compress = nullptr;
  decltype(&::archive_read_open_filename) open_filename = nullptr;
  decltype(&::archive_read_next_header) next_header = nullptr;
  decltype(&::archive_read_data) read_data = nullptr;
  decltype(&::archive_error_string) error_string = nullptr;
  decltype(&::archive_entry_pathname) entry_pathname = nullptr;
  decltype(&::archive_entry_filetype) entry_filetype = nullptr;
  decltype(&::archive_entry_size_is_set) entry_size_is_set = nullptr;
  decltype(&::archive_entry_size) entry_size = nullptr;

  // The library, or null when it cannot be loaded; loaded once and kept for the process.
  static const LIBARCHIVE* get() {
    static const LIBARCHIVE* const loaded = load();
    return loaded;
  }

 private:
  static const LIBARCHIVE* load() {
    void* handle = ::dlopen("libarchive.so.13", RTLD_NOW | RTLD_LOCAL);
    if (!handle) handle = ::dlopen("libarchive.so", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    static LIBARCHIVE lib;
    bool complete = true;
    auto bind = [&](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
      complete = complete && function != nullptr;
    };
    bind(lib.read_new, "archive_read_new");
    bind(lib.read_free, "archive_read_free");
    bind(lib.support_format_zip, "archive_read_support_format_zip");
    bind(lib.support_format_tar, "archive_read_support_format_tar");
    bind(lib.support_format_raw, "archive_read_support_format_raw");
    bind(lib.support_filter_gzip, "archive_read_support_filter_gzip");
    bind(lib.support_filter_compress, "archive_read_support_filter_compress");
    bind(lib.open_filename, "archive_read_open_filename");
    bind(lib.next_header, "archive_read_next_header");
    bind(lib.read_data, "archive_read_data");
    bind(lib.error_string, "archive_error_string");
    bind(lib.entry_pathname, "archive_entry_pathname");
    bind(lib.entry_filetype, "archive_entry_filetype");
    bind(lib.entry_size_is_set, "archive_entry_size_is_set");
    bind(lib.entry_size, "archive_entry_size");
    return complete ? &lib : nullptr;
  }
};

struct ARCHIVE_DELETER {
  const LIBARCHIVE* lib;
  void operator()(archive* a) const { lib->read_free(a); }
};

}  // namespace

std::string safe_entry_name(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return {};
  if (name.size() >= 2 && name[1] == ':') return {};  // a drive letter
  std::string out;
  for (const std::string& part : name_parts(name)) {
    if (part == "..") return {};
    if (part.empty() || part == ".") continue;
    if (!out.empty()) out += '/';
    out += part;
  }
  // A name that ends in a separator names a folder, not a file.
  const char last = name.back();
  return last == '/' || last == '\\' ? std::string() : out;
}

bool unpack_zip_archive(const char* path, const ZIP_LIMITS& limits, ZIP_UNPACKED& out) {
  return unpack_archive(path, limits, false, out);
}

bool unpack_archive(const char* path, const ZIP_LIMITS& limits, bool tar_too, ZIP_UNPACKED& out) {
  out = ZIP_UNPACKED();
  const LIBARCHIVE* lib = LIBARCHIVE::get();
  if (!lib) {
    out.error = "the zip library (libarchive) cannot be loaded";
    return false;
  }
  auto open_archive = [&](std::unique_ptr<archive, ARCHIVE_DELETER>& a) {
    a.reset(lib->read_new());
    if (!a) {
      out.error = "out of memory";
      return false;
    }
    lib->support_format_zip(a.get());
    if (tar_too) {
      lib->support_format_tar(a.get());
      lib->support_filter_gzip(a.get());
      lib->support_filter_compress(a.get());
    }
    if (!path || lib->open_filename(a.get(), path, 64 * 1024) != ARCHIVE_OK) {
      out.error = lib->error_string(a.get()) ? lib->error_string(a.get()) : "cannot be opened";
      return false;
    }
    return true;
  };
  std::unique_ptr<archive, ARCHIVE_DELETER> a(nullptr, ARCHIVE_DELETER{lib});
  if (!open_archive(a)) return false;
  const std::string folder = make_temp_folder("zip");
  if (folder.empty()) {
    out.error = "no temporary folder";
    return false;
  }
  out.folder = folder + "/";
  FD root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (root.get() < 0) {
    out.error = "no temporary folder";
    return false;
  }

  uint64_t total = 0;
  std::vector<char> buffer(64 * 1024);
  archive_entry* entry = nullptr;
  // A member whose data cannot be read costs only itself: the reader goes on with the next header
  // (the zip reader seeks to it by the archive's directory). Only when that header cannot be read
  // is the archive opened again and read on from the member after the damaged one; each such pass
  // reads every header before it again, so their number is bounded and a damaged archive can never
  // cost the square of its members.
  size_t resume_at = 0;           // the members before this one were dealt with by an earlier pass
  bool after_unreadable = false;  // the member before this one could not be read
  out.passes = 1;
  for (size_t index = 0;; ++index) {
    const int r = lib->next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      if (!after_unreadable) {
        out.error = lib->error_string(a.get()) ? lib->error_string(a.get()) : "damaged archive";
        break;
      }
      if (out.passes > ZIP_REOPEN_LIMIT) {
        out.error = "too many damaged members";
        break;
      }
      after_unreadable = false;
      resume_at = index;
      index = static_cast<size_t>(-1);  // the next pass counts from the first member again
      ++out.passes;
      if (!open_archive(a)) break;
      continue;
    }
    if (index < resume_at) continue;
    after_unreadable = false;
    const char* raw = lib->entry_pathname(entry);
    const std::string name = raw ? raw : "";
    auto refuse = [&](const std::string& why) { out.refused.push_back(name + ": " + why); };
    const auto type = lib->entry_filetype(entry);
    if (type == AE_IFDIR) continue;
    if (type != AE_IFREG) {
      refuse("not a plain file");
      continue;
    }
    const std::string relative = safe_entry_name(name);
    if (relative.empty()) {
      refuse("name outside the archive's folder");
      continue;
    }
    const std::vector<std::string> parts = name_parts(relative);
    // Hidden files are left out, as they are when a folder is imported.
    if (std::any_of(parts.begin(), parts.end(), [](const std::string& p) { return p[0] == '.'; })) continue;
    if (out.names.size() >= limits.entry_count) {
      refuse("too many files in the archive");
      continue;
    }
    if (lib->entry_size_is_set(entry) && static_cast<uint64_t>(lib->entry_size(entry)) > limits.entry_size) {
      refuse("too large");
      continue;
    }
    FD parent(open_parent_folder(root.get(), parts));
    FD file(parent.get() < 0 ? -1
                             : ::openat(parent.get(), parts.back().c_str(),
                                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) {
      refuse(errno == EEXIST ? "name given twice" : "cannot be written");
      continue;
    }
    // The sizes in the archive's directory are not trusted: the bytes are counted as they come.
    std::string failure;
    uint64_t size = 0;
    while (failure.empty()) {
      const la_ssize_t n = lib->read_data(a.get(), buffer.data(), buffer.size());
      if (n == 0) break;
      if (n < 0) {
        const char* why = lib->error_string(a.get());
        failure = why && *why ? std::string("cannot be read (") + why + ")" : std::string("cannot be read");
        after_unreadable = true;
        break;
      }
      size += static_cast<uint64_t>(n);
      if (size > limits.entry_size || total + size > limits.total_size) {
        failure = "too large";
        break;
      }
      for (la_ssize_t done = 0; done < n && failure.empty();) {
        const ssize_t w = ::write(file.get(), buffer.data() + done, static_cast<size_t>(n - done));
        if (w <= 0) failure = "cannot be written";
        else done += w;
      }
    }
    if (!failure.empty()) {
      ::unlinkat(parent.get(), parts.back().c_str(), 0);
      refuse(failure);
      continue;
    }
    total += size;
    out.names.push_back(relative);
  }
  std::sort(out.names.begin(), out.names.end());
  return out.error.empty();
}

bool read_compressed_file(const char* path, uint64_t size_limit, std::string& text, std::string& error) {
  text.clear();
  const LIBARCHIVE* lib = LIBARCHIVE::get();
  if (!lib) {
    error = "the archive library (libarchive) cannot be loaded";
    return false;
  }
  std::unique_ptr<archive, ARCHIVE_DELETER> a(lib->read_new(), ARCHIVE_DELETER{lib});
  if (!a) {
    error = "out of memory";
    return false;
  }
  lib->support_format_raw(a.get());
  lib->support_filter_compress(a.get());
  lib->support_filter_gzip(a.get());
  archive_entry* entry = nullptr;
  if (!path || lib->open_filename(a.get(), path, 64 * 1024) != ARCHIVE_OK ||
      lib->next_header(a.get(), &entry) != ARCHIVE_OK) {
    error = lib->error_string(a.get()) ? lib->error_string(a.get()) : "cannot be opened";
    return false;
  }
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const la_ssize_t n = lib->read_data(a.get(), buffer.data(), buffer.size());
    if (n == 0) return true;
    if (n < 0) {
      error = lib->error_string(a.get()) ? lib->error_string(a.get()) : "damaged data";
      return false;
    }
    if (text.size() + static_cast<uint64_t>(n) > size_limit) {
      error = "too large";
      return false;
    }
    text.append(buffer.data(), static_cast<size_t>(n));
  }
}
