#pragma once
// Paths and folders: names and extensions, the current directory, absolute and relative paths and
// the well-known folders (the program's, the user's data folder, the home folder).
//
// Names are taken apart as the system's stored paths were written: '\\', '/' and ':' all end a folder
// part, and a leading "X:" is a drive. What the functions build for this machine uses '/'.

#include <cstdint>
#include <string>

// The maker's and the application's names of the per-user folders.
inline constexpr const char* MAKER_FOLDER_NAME = "Quenterra";
inline constexpr const char* APPLICATION_FOLDER_NAME = "Lumora Dudove";

// ---- Names and extensions (no file-system access) ----

// The text after the last '\\', '/' or ':' (the whole path when there is none).
const char* file_name_part(const char* path);
// The name parts are equal, ignoring case.
bool same_file_name(const char* path1, const char* path2);
// The last '.' of the path, or its end when there is none or the '.' is directly followed by a separator.
const char* extension_ptr(const char* path);
// The text after that '.', or an empty text.
std::string extension_text(const char* path);
// extension_text equals the extension (given without the '.'), ignoring case.
bool has_extension(const char* path, const char* extension);
bool has_dri_extension(const char* path);
// Replaces the extension of the path's name (a leading '.' of the argument is skipped); null removes it.
void change_extension(std::string& path, const char* extension);
void with_extension(std::string& out, const char* path, const char* extension);
// The drive and folder of the first path with the name and extension of the second.
void combine_path(std::string& out, const char* folder_path, const char* file_path);
void slashes_to_backslashes(std::string& out, const char* path);
// A copy without one final '/' or '\\'.
void strip_trailing_slash(std::string& out, const char* path);

struct CFolderUtils {
  // A copy that ends in a separator: unchanged when it already ends in '\\', '/' or ':'; a final '.'
  // right after a separator is dropped ("jobs/." -> "jobs/"); otherwise '/' is appended. Empty stays empty.
  static void StandardName(std::string& out, const char* folder);
};

// The path trimmed of blanks and, when longer than max, shortened with "..." in the middle (keeping
// the file name where it fits) or in front.
std::string& abbreviate_path(std::string& out, const std::string& path, int max);

// The layer type a Gerber file's extension or name suggests; -1 when nothing matches.
int layer_type_from_file_name(const char* path);

// ---- Current directory and folders ----

bool is_directory(const char* path);
// The current directory, with a final '/' when asked.
std::string current_directory(bool with_separator);
// The path past the folder (the current directory when null) when it begins with it, ignoring case;
// failing that, past the folder without its drive; else the path itself.
const char* relative_to_directory(const char* path, const char* folder);
// A relative path gets the folder part of the base (the current directory when null) in front;
// any other path, and an empty one, is returned unchanged.
void make_absolute_path(std::string& out, const char* path, const char* base);
// The path itself when it is a directory, else its drive and folder; both ending in a separator.
void folder_of(std::string& out, const char* path);
// Makes folder_of(path) the current directory; false when that fails.
bool set_current_folder(const char* path);

struct FOLDER_SCOPE {
  // With a path, saved receives the current directory (without final '/') and the path's folder
  // becomes current; without one nothing happens.
  static void enter(std::string& saved, const char* path);
  // Makes saved the current directory again when it is not empty.
  static void leave(const std::string& saved);
};

// When active, restores the current directory it found when it goes out of scope.
class FOLDER_KEEPER {
 public:
  explicit FOLDER_KEEPER(bool active = true);
  ~FOLDER_KEEPER();
  FOLDER_KEEPER(const FOLDER_KEEPER&) = delete;
  FOLDER_KEEPER& operator=(const FOLDER_KEEPER&) = delete;

  std::string folder;
  bool active;
};

// The full path of a module loaded into this process whose file name is `module` (or module + ".so"),
// or of the program itself for null; empty when there is none.
void module_file_name(std::string& out, const char* module);
void program_folder(std::string& out);
// The program's folder with the file's name when it exists there; else the file found along PATH
// (absolute entries only); empty when not found.
void find_program_file(std::string& out, const char* file_name);
// $XDG_DATA_HOME (or ~/.local/share, created when missing), then the maker's and the application's
// folders, with a final '/'; empty when there is none. The two sub-folders are not created here.
void app_data_folder(std::string& out);
// $HOME when it is a folder, else the home folder of the user's account, else "/".
void home_folder(std::string& out);
// Creates the folder with every missing parent; true when it exists afterwards.
bool create_folders(const char* path);
