#pragma once
// The window-free half of the file and folder dialogs: the filter strings the dialogs are built from
// and the check of a folder typed into the folder picker.

#include <initializer_list>
#include <string>

struct FILTER_ENTRY {
  const char* description;  // "Gerber Files"
  const char* extensions;   // "gbr;*.ger": ';'-separated, "*." put before a part without '.'
};

// Builds "Description (*.a;*.b)|*.a;*.b|" per entry, with "All Files (*.*)|*.*|" first when
// all_files_position is positive, last when it is negative and not at all for 0, and a closing '|'.
void build_filter_string(std::string& out, int all_files_position, std::initializer_list<FILTER_ENTRY> entries);
// "Text Files" with txt, All Files last.
void text_files_filter(std::string& out);
// "Bitmap Files" with bmp, no All Files entry.
void bitmap_file_filter(std::string& out);

// The folder picker's check of the folder the user typed (or the one shown when nothing was typed):
// null and the folder with exactly one final separator when it exists; otherwise the message to
// show, "Invalid Folder" for a doubled separator anywhere but at the start, else
// "Folder does not exist.".
const char* check_folder_text(const std::string& typed, std::string& folder);
