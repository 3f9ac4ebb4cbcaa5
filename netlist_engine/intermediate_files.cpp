/*
 * Keeps the run's temporary files in a fixed table of seven extensions, each entry owning at most
 * one open handle. Passes open entries by extension, fetch the handle with file() and write
 * through it; close_all ends the writing, and remove_intermediate_files ends the files themselves.
 * Paths are rebuilt from run.base_filename at each use, so that name must stay the same from
 * opening to deletion.
 */
#include "netlist_engine/intermediate_files.h"

#include <cstring>

#include "netlist_engine/run_state.h"

TEMP_FILE_TABLE::TEMP_FILE_TABLE()
    : entries_{{"__c_endptl__", nullptr}, {"__c_endptu__", nullptr}, {"__c_nftpal__", nullptr},
               {"__c_nftpau__", nullptr}, {"__c_nftpl__", nullptr},  {"__c_nftpu__", nullptr},
               {"__c_nftpd__", nullptr}} {}

void TEMP_FILE_TABLE::open_for_writing(const char* const* extensions, int count) {
  for (int i = 0; i < count; ++i)
    for (TEMP_FILE& entry : entries_) {
      if (std::strcmp(entry.extension, extensions[i]) != 0) continue;
      const std::string path = intermediate_path(entry.extension);
      if (path.empty()) continue;
      entry.file.reset(std::fopen(path.c_str(), "w"));
      if (!entry.file) throw_intermediate_open_error(path);
    }
}

FILE* TEMP_FILE_TABLE::file(const char* extension) const {
  for (const TEMP_FILE& entry : entries_)
    if (std::strcmp(entry.extension, extension) == 0) return entry.file.get();
  // An unknown extension and an entry that isn't open both come back as null.
  return nullptr;
}

bool TEMP_FILE_TABLE::close_all() {
  bool closed = true;
  for (TEMP_FILE& entry : entries_)
    if (FILE* open = entry.file.release()) closed = std::fclose(open) == 0 && closed;
  return closed;
}

void TEMP_FILE_TABLE::close_and_delete_all() {
  for (TEMP_FILE& entry : entries_) {
    entry.file.reset();
    const std::string path = intermediate_path(entry.extension);
    if (!path.empty()) std::remove(path.c_str());
  }
}

void throw_intermediate_open_error(const std::string& path) {
  throw_net_error(TLK_FILE_ERROR, "Can't open intermediate file.\n" + path);
}

std::string intermediate_path(const char* extension) {
  return run.base_filename.empty() ? std::string() : run.base_filename + "." + extension;
}

void remove_intermediate_files() {
  if (run.base_filename.empty()) return;
  std::remove(intermediate_path("__c_adj__").c_str());
  run.temp_files.close_and_delete_all();
  std::remove(intermediate_path("__c_pn__").c_str());
}
