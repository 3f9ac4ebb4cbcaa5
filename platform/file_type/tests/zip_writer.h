#pragma once
// Writes zip archives for tests, with whatever entry names a hostile archive might carry.

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct ZIP_TEST_ENTRY {
  std::string name;
  std::string content;
  bool symlink = false;  // content is the link's target
};

inline bool write_test_zip(const std::string& path, const std::vector<ZIP_TEST_ENTRY>& entries) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  bool ok = archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK;
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    if (e.symlink) {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_symlink(entry, e.content.c_str());
      archive_entry_set_perm(entry, 0777);
    } else {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_perm(entry, 0644);
      archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
    }
    ok = ok && archive_write_header(a, entry) == ARCHIVE_OK;
    if (!e.symlink && !e.content.empty())
      ok = ok && archive_write_data(a, e.content.data(), e.content.size()) == static_cast<la_ssize_t>(e.content.size());
    archive_entry_free(entry);
  }
  ok = archive_write_close(a) == ARCHIVE_OK && ok;
  archive_write_free(a);
  return ok;
}

// Spoils the stored data of the entry named `name` (its first bytes after the local header), as a
// damaged download or disk would; the archive's directory stays intact. False when there is no such
// entry.
inline bool damage_test_zip_entry(const std::string& path, const std::string& name) {
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  auto u16 = [&](size_t at) {
    return static_cast<size_t>(static_cast<uint8_t>(bytes[at])) |
           static_cast<size_t>(static_cast<uint8_t>(bytes[at + 1])) << 8;
  };
  for (size_t at = bytes.find("PK\x03\x04"); at != std::string::npos; at = bytes.find("PK\x03\x04", at + 4)) {
    if (at + 30 > bytes.size()) break;
    const size_t name_length = u16(at + 26), extra = u16(at + 28);
    if (bytes.compare(at + 30, name_length, name) != 0) continue;
    const size_t data = at + 30 + name_length + extra;
    for (size_t k = data; k < data + 16 && k < bytes.size(); ++k) bytes[k] = static_cast<char>(bytes[k] ^ 0x5A);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
  }
  return false;
}
