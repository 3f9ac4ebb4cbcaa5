#pragma once
// Writes zip archives for tests, with whatever entry names a hostile archive might carry.

#include <archive.h>
#include <archive_entry.h>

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
