#pragma once
// The intermediate files of a run, named after the base output filename: the table of temporary
// files the passes write, and their removal on every path that ends a run.

#include <cstdio>
#include <memory>
#include <string>

struct FILE_CLOSER {
  void operator()(FILE* file) const { std::fclose(file); }
};

struct TEMP_FILE {
  const char* extension;
  std::unique_ptr<FILE, FILE_CLOSER> file;  // null when closed
};

constexpr int TEMP_FILE_COUNT = 7;

class TEMP_FILE_TABLE {
 public:
  TEMP_FILE_TABLE();
  // Opens the named entries for writing; a file that cannot be opened throws
  // (throw_intermediate_open_error). Without a base filename nothing is opened.
  void open_for_writing(const char* const* extensions, int count);
  FILE* file(const char* extension) const;
  // Closes every open file; false when a close failed.
  bool close_all();
  void close_and_delete_all();
  TEMP_FILE* begin() { return entries_; }
  TEMP_FILE* end() { return entries_ + TEMP_FILE_COUNT; }

 private:
  TEMP_FILE entries_[TEMP_FILE_COUNT];
};

// "base.extension"; empty without a base filename.
std::string intermediate_path(const char* extension);
// Throws NET_EXCEPTION 6 after "Can't open intermediate file." with the path on the next line: a
// missing output folder must be found from the message.
[[noreturn]] void throw_intermediate_open_error(const std::string& path);
// Deletes "__c_adj__", the table's files (closing them first) and "__c_pn__" of the base filename.
void remove_intermediate_files();
