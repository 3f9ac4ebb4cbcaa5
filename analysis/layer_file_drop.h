#pragma once
// Files dropped on a row of the layer panel: each file's type keyword from the file-type guess, and the
// import of the dropped files into consecutive layers from the drop row's layer on.

#include <string>
#include <vector>

// The keywords a file type is named by, in the order the drop handles them; null-terminated.
extern const char* const DROP_FILE_KEYWORDS[];
enum DROP_FILE_KIND : int {
  DROP_UNKNOWN = -1,
  DROP_GERBER = 0,
  DROP_MDA = 1,
  DROP_EXT_GERBER = 2,
  DROP_HPGL = 3,
  DROP_JOB = 4,
  DROP_IPC_D_356 = 5,
  DROP_F04 = 6,
  DROP_APERTURE = 7,
  DROP_NC_EXCELLON = 8,
  DROP_NC_WESSEL = 9,
  DROP_NC_SIEB_MEYER = 10,
  DROP_DPF = 11,
  DROP_ODB = 12,
  DROP_PAK = 13,
  DROP_ZIP = 14,
  DROP_ARJ = 15,
  DROP_LZH = 16,
  DROP_ENVIRONMENT = 17,
};

// The type keyword of the file ("GERBER", "NC-Excellon", ...); empty when the guess knows none.
std::string FileType(const std::string& path);
// The keyword's place in DROP_FILE_KEYWORDS (case-insensitive, abbreviations allowed); -1 for none.
int drop_file_kind(const std::string& keyword);

// One dropped file into the current layer by its kind; false after the error was reported.
bool import_dropped_file(const std::string& path);
// The files one after another from the layer on, each next file one layer further (255 wraps to 1 with
// a beep); the first failure ends the drop. Returns the number of files imported.
int drop_files_on_layer(const std::vector<std::string>& paths, int layer);
