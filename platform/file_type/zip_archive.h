#pragma once
// Unpacking a zip archive for the import into a private temporary folder of its own. The archive is
// outside input: only regular files are unpacked, each strictly inside that folder; an entry with an
// absolute name, a ".." part, a name taken already, or more bytes than the limits allow is refused
// and leaves nothing behind.

#include <cstdint>
#include <string>
#include <vector>

constexpr uint64_t ZIP_ENTRY_SIZE_LIMIT = 512ull << 20;   // bytes of one unpacked file
constexpr uint64_t ZIP_TOTAL_SIZE_LIMIT = 2048ull << 20;  // bytes of all unpacked files together
constexpr uint32_t ZIP_ENTRY_COUNT_LIMIT = 10000;         // files unpacked from one archive
// Times an archive is read from its start again to get past damaged members; the members after the
// last such pass are refused.
constexpr uint32_t ZIP_REOPEN_LIMIT = 16;

struct ZIP_LIMITS {
  uint64_t entry_size = ZIP_ENTRY_SIZE_LIMIT;
  uint64_t total_size = ZIP_TOTAL_SIZE_LIMIT;
  uint32_t entry_count = ZIP_ENTRY_COUNT_LIMIT;
};

struct ZIP_UNPACKED {
  std::string folder;                // the private folder, with a final '/'; empty when none was made
  std::vector<std::string> names;    // the unpacked files, relative to the folder, in name order
  std::vector<std::string> refused;  // "name: reason" of every entry left out
  std::string error;                 // why the archive could not be read (entries before it stay)
  uint32_t passes = 0;               // times the archive was read from its start
};

// The entry name as a path relative to the unpacking folder ("a/b.gbr"); empty when the name is
// absolute, has a ".." part, or has no file name. '\\' counts as a separator too.
std::string safe_entry_name(const std::string& name);

// Unpacks the archive into a new private folder inside our temporary folder. False when the archive
// cannot be opened or read as a zip file at all (out.error says why); the caller removes out.folder
// with delete_temp_folder in every case.
bool unpack_zip_archive(const char* path, const ZIP_LIMITS& limits, ZIP_UNPACKED& out);

// As unpack_zip_archive; with tar_too, tar archives (plain, gzip or compress) are read as well.
bool unpack_archive(const char* path, const ZIP_LIMITS& limits, bool tar_too, ZIP_UNPACKED& out);

// The bytes of a file compressed with compress (.Z) or gzip; a plain file is read as it is. False
// with error set when it cannot be read or holds more than size_limit bytes.
bool read_compressed_file(const char* path, uint64_t size_limit, std::string& text, std::string& error);
