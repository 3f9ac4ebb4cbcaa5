#pragma once
// Files: opening and closing with error reports, text readers, file access tests, scrambling a
// mailed file's head, deleting folder trees, copying, opening files with the desktop, and the
// version information of the program's files.

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

// ---- Reading and writing ----

// fopen; on failure shows "Can't read/write file ..." with the C library's reason and returns null.
FILE* open_file_checked(const char* path, const char* mode);
// fclose; a failed close, or a write error left on a stream opened for writing, reports error 25.
bool close_file_checked(const char* path, FILE* file);
// The open file's length in bytes; -1 when it cannot be had.
int64_t file_length(FILE* file);
// The whole file into out with CR LF and CR turned into LF; false when it cannot be opened or is
// longer than max_size bytes (a negative max_size sets no limit).
bool read_text_file(const char* path, std::string& out, int64_t max_size);
// Up to n lines, each right-trimmed and ended by a line feed (a line of 400 characters or more comes
// in pieces); "<empty>" when nothing was read; the C library's reason when the file cannot be opened.
void read_first_lines(std::string& out, const char* path, int n);
// Reads lines (pieces of at most 298 characters) until one is not blank after trimming; false with an
// empty text at the end of the file.
bool read_nonblank_line(FILE* file, std::string& out);
// Up to max characters up to a line feed (consumed) or the end of the file, trimmed.
void read_line_trim(std::string& out, FILE* file, int max);
// read_line_trim until a line is not blank; at the end of the file, what the last line had, untrimmed.
void fgets_nonblank(std::string& out, FILE* file, int max);

// What can be done with a path: 7 exists and opens for reading and update, 3 for reading only,
// 1 exists but does not open, 4 does not exist but can be created (tried and removed again),
// 0 does not exist and cannot be created. A folder counts as existing but not opening.
uint32_t file_access(const char* path);

// ---- Scrambling a mailed file ----

// Where the key is kept: a value under the application's registry key (a number, decimal or 0x hex).
inline constexpr const char* SCRAMBLE_KEY_SECTION = "Settings";
inline constexpr const char* SCRAMBLE_KEY_VALUE = "ScrambleKey";
inline constexpr uint32_t SCRAMBLE_KEY_DEFAULT = 0x5A17C3E9u;
inline constexpr int SCRAMBLE_HEAD_BYTES = 8192;
// The key in force: the setting when it holds a valid number, else the default.
uint32_t scramble_key();
// XORs the first min(length, 8192) bytes of the file, as whole little-endian 32-bit words, with the
// key; applying it twice restores the file. Only a file inside our temporary folder (the copy made
// for mailing) is touched; false for any other path or when the file cannot be read or written.
bool scramble_file_head(const char* path);

// ---- Deleting and copying ----

// Removes the folder with everything in it. Links are removed, never followed; a folder of ours
// without write permission is given it. A file that cannot be deleted ends the walk, leaving the rest.
// True when the folder is gone.
bool delete_folder_tree(const char* path);
// Copies a file or a folder tree (links copied as links) to `to`, or into it when it is an existing
// folder, creating the target's folders. Modes 0 and 1 overwrite; any other mode leaves an existing
// target alone and fails.
bool shell_copy(const char* from, const char* to, int mode);

// ---- Opening files with the desktop ----

bool shell_open_file(const char* path);
// Lets the user choose the program to open the file with.
bool shell_open_as(const char* path);
// shell_open_file, else shell_open_as.
bool shell_open(const char* path);
// How report, log and list files are shown (class "TXTFILE"): the desktop's handler for the path,
// else the program's own text viewer (when one is installed), else the user's choice; when all fail
// the error text (when given) is shown and the result is false.
bool shell_open_by_class(const char* file_class, const char* path, const char* error_text);
// The program's own viewer of text files, the way of the class "TXTFILE" after the desktop's handler:
// true when it shows the file. The window installs its text window; headless there is none.
using TEXT_FILE_VIEWER = bool (*)(const char* path);
// Installs the viewer (null: none); returns the one before.
TEXT_FILE_VIEWER set_text_file_viewer(TEXT_FILE_VIEWER viewer);

// ---- Version information ----

// The version strings of a file of this program; only the program's own file carries them.
struct VERSION_INFO {
  // Sub-block name ("\\StringFileInfo\\040904b0\\FileVersion") -> string; nothing when not loaded.
  std::optional<std::map<std::string, std::string>> data;
  // Language in the high 16 bits, code page in the low 16 bits.
  uint32_t translation = 0;

  bool load(const char* path);
  // The string of the key for the translation (the loaded one for 0); empty when missing.
  std::string& string(std::string& out, const char* key, uint32_t translation = 0) const;
};

// The "FileVersion" string of the file, or "?" when it has no version information.
void file_version_text(std::string& out, const char* path);
void program_version_text(std::string& out);
