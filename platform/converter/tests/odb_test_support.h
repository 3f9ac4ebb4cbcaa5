#pragma once
// ODB++ job trees for the converter tests: a job as a map of relative paths to contents, written as
// a folder or packed as a .tgz, .tar or .zip archive (with extra entries of any name or kind, for the
// hostile archives).

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "utility/testing/test_files.h"

using ODB_TREE = std::map<std::string, std::string>;

// A one-step job "pcb" with the matrix layers {name, type} and their features files.
inline ODB_TREE odb_job(const std::vector<std::pair<std::string, std::string>>& layers,
                        const std::map<std::string, std::string>& features, bool metric = false) {
  ODB_TREE tree;
  std::string matrix = metric ? "UNITS=MM\n" : "UNITS=INCH\n";
  matrix += "STEP {\n   COL=1\n   NAME=PCB\n}\n";
  int row = 0;
  for (const auto& [name, type] : layers)
    matrix += "LAYER {\n   ROW=" + std::to_string(++row) + "\n   CONTEXT=BOARD\n   TYPE=" + type + "\n   NAME=" + name +
              "\n   POLARITY=POSITIVE\n}\n";
  tree["matrix/matrix"] = matrix;
  tree["steps/pcb/stephdr"] = metric ? "UNITS=MM\n" : "UNITS=INCH\n";
  for (const auto& [layer, text] : features) tree["steps/pcb/layers/" + layer + "/features"] = text;
  return tree;
}

inline void write_odb_folder(const std::string& root, const ODB_TREE& tree) {
  for (const auto& [name, text] : tree) {
    const std::filesystem::path path = std::filesystem::path(root) / name;
    std::filesystem::create_directories(path.parent_path());
    write_test_file(path.string(), text);
  }
}

struct ODB_ARCHIVE_ENTRY {
  std::string name;
  std::string text;
  std::string link;  // a symbolic link to this target when not empty
};

// format: "tgz", "tar" or "zip". False when the archive cannot be written.
inline bool write_odb_archive(const std::string& path, const std::string& format, const ODB_TREE& tree,
                              const std::vector<ODB_ARCHIVE_ENTRY>& extra = {}) {
  std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(), archive_write_free);
  if (format == "zip") {
    archive_write_set_format_zip(a.get());
  } else {
    archive_write_set_format_pax_restricted(a.get());
    if (format == "tgz") archive_write_add_filter_gzip(a.get());
  }
  if (archive_write_open_filename(a.get(), path.c_str()) != ARCHIVE_OK) return false;
  std::vector<ODB_ARCHIVE_ENTRY> entries;
  for (const auto& [name, text] : tree) entries.push_back({"job/" + name, text, ""});
  entries.insert(entries.end(), extra.begin(), extra.end());
  for (const ODB_ARCHIVE_ENTRY& e : entries) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(entry.get(), e.name.c_str());
    archive_entry_set_perm(entry.get(), 0644);
    if (e.link.empty()) {
      archive_entry_set_filetype(entry.get(), AE_IFREG);
      archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.text.size()));
    } else {
      archive_entry_set_filetype(entry.get(), AE_IFLNK);
      archive_entry_set_symlink(entry.get(), e.link.c_str());
    }
    if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK) return false;
    if (!e.text.empty() && archive_write_data(a.get(), e.text.data(), e.text.size()) < 0) return false;
  }
  return archive_write_close(a.get()) == ARCHIVE_OK;
}

// The text compressed with compress (LZW), as a ".Z" job file is.
inline std::string compress_z(const std::string& text) {
  std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(), archive_write_free);
  archive_write_set_format_raw(a.get());
  archive_write_add_filter_compress(a.get());
  std::vector<char> buffer(text.size() * 2 + 1024);
  size_t used = 0;
  archive_write_open_memory(a.get(), buffer.data(), buffer.size(), &used);
  std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_write_header(a.get(), entry.get());
  archive_write_data(a.get(), text.data(), text.size());
  archive_write_close(a.get());
  return std::string(buffer.data(), used);
}
