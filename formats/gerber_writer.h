#pragma once
// The Gerber writer: the elements of layers as Extended Gerber (RS-274X), Basic Gerber or MDA
// Autoplot blocks. The export driver opens the file and calls a header writer, the layer writer for
// each layer of the file, and the trailer writer. The output is byte-exact: the same job and
// settings give the same bytes.

#include <cstdint>
#include <string>

#include "formats/output_format.h"
#include "utility/layer_set.h"

struct GERBER_WRITER {
  int32_t format = 1;        // 0 Basic, 1 Extended, 2 MDA
  uint8_t options = 0;       // the working copy of EXPORT_OPTIONS
  int32_t current_d = 0;     // D code selected last; 0 none
  uint8_t force_both = 0;    // the next coordinate block writes X and Y
  uint8_t file_flags = 0;    // bit 0: the arc mode has been written since the last polarity block
  uint8_t has_polygons = 0;  // the layers of the file hold polygons
  int8_t polarity = -1;      // 0 dark, 1 clear, -1 unknown
  int32_t arc_g = 2;
  std::string block_end = "*";
  std::string d01 = "D1", d02 = "D2";
  std::string mda_line_end = "%*";
  int32_t mda_outline_d = 0, mda_hole_d = 0;
};
extern GERBER_WRITER gerber_writer;

// Block texts of an export: two-digit D and G fields, a line end after each block.
void set_block_texts(bool two_digit, bool new_line);

// "%FS..*%" and "%MO..*%" lines.
void write_format_lines(const NUMBER_FORMAT& format);
void write_extended_header(const LAYER_SET& set, const NUMBER_FORMAT& format);
// The Extended Gerber file the HPGL cutter output is made from: measured from (0, 0), without time
// stamp or header file.
void write_hpgl_intermediate_header(const LAYER_SET& set, const NUMBER_FORMAT& format);
// False when the header cannot be written (the error was shown).
bool write_mda_header(LAYER_SET& set, const NUMBER_FORMAT& format);
// The definitions of every aperture the layers use, at this point of the file.
void write_added_apertures(const LAYER_SET& set);
void write_gerber_layers(const LAYER_SET& set, uint8_t options);
void write_gerber_trailer();
