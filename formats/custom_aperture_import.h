#pragma once
// Custom apertures read back from the files of their names, as exported: an MDA aperture list or a
// GerberX aperture macro. The name comes from imported data, so only the plain file names the export
// accepts are read.

#include <cstdint>
#include <string>
#include <vector>

// Reads the file named by the custom D code's name into its shape; message gets the reader's result
// line. Error 58 for a name that is no plain file name; the reader's errors otherwise. A sub-figure
// reference has no file of its own: it succeeds unchanged with an empty message.
bool import_custom_aperture(int32_t dcode, std::string& message);

// Custom Apertures > Import From File over the selected D codes: each result line goes to the status
// line. The walk stops at the first D code that is no custom aperture or cannot be read; the count of
// D codes visited is returned.
int import_custom_apertures(const std::vector<int32_t>& selected);
