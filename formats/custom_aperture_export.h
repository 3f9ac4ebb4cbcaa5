#pragma once
// Custom apertures written to files of their own: the file is named by the aperture's name, which
// comes from imported data, so only a plain file name inside the chosen folder is accepted. GerberX
// apertures are written as an RS-274X aperture macro, MDA ones as an embedded aperture list.

#include <cstdint>
#include <string>
#include <vector>

struct APERTURE;

// A plain file name: a valid aperture name without a folder separator, a ".." or a drive.
bool is_safe_aperture_file_name(const std::string& name);

// Writes the custom aperture to folder/name through a temporary file that replaces the target when
// complete (an existing target only after the overwrite question is answered Yes). A bad name gets
// error 58 and writes nothing. The result line "D%d shape written to file '%s'" goes to a box with
// message_box, else to the status line.
bool export_custom_aperture(const APERTURE& record, const std::string& folder, bool message_box);

// View GerberX Primitives: the custom aperture as the export writes a GerberX macro, made through a temporary file that
// is deleted afterwards; false (error shown) when it cannot be written.
bool gerberx_primitives_text(const APERTURE& record, std::string& out);

// Custom Apertures > Export To File over the selected D codes; the count written. The walk stops at
// the first D code that is no custom aperture or cannot be written.
int export_custom_apertures(const std::vector<int32_t>& selected, const std::string& folder);
