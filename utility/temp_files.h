#pragma once
// Temporary files and folders. They live in a private folder of our own, $TMPDIR (or /tmp) +
// "/lumora-<uid>", mode 0700 and owned by the user; when that name is taken by anything else, a
// folder made for this process alone with mkdtemp serves instead. Deleting is confined to what lies
// strictly inside that folder, so a path from outside input can never remove anything else.

#include <string>

// Our private temporary folder with a final '/'; empty when none can be had.
std::string temp_folder();
// A new, empty, private (0700) folder "<prefix>??????" inside the temporary folder, for one user of
// it alone (an unpacked archive, a test, a benchmark); its path without a final '/', empty when none
// can be made.
std::string make_temp_folder(const char* prefix);
// A new, empty, private (0600) file "QTR??????.tmp" in the temporary folder; false with an empty
// text when none can be made.
bool temp_file_name(std::string& out);
// True when the path, with the links of its folders resolved and its last part not followed, names
// an entry strictly inside the temporary folder; `resolved` receives that path.
bool in_temp_folder(const char* path, std::string* resolved = nullptr);
// Deletes the file (or link) when it lies inside the temporary folder; true when it is gone.
bool delete_temp_file(const char* path);
// Deletes the folder tree (never following links) when it lies inside the temporary folder and is a
// folder itself; true when it is gone.
bool delete_temp_folder(const char* path);
