#pragma once
// The system's own extensions inside Gerber G04 comments, which other readers skip: environment
// comments that pin a D code to one of the system's aperture types, embedded aperture lists
// ("APR" ... "EOA") for list-driven plotters, and parameter sections ("PAR." ... "EOP.") that set the
// data format and the layer links of a file set; and the aperture files a custom aperture may name.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/aperture_shapes.h"

// ---- The comment run ------------------------------------------------------------------------------

// Where the list and section readers take the following comments from: the text of the next G04
// comment (a "%...%" comment without its '%' characters), or false when the comment run ends (the
// block after it is the Gerber reader's again). The default reads the Gerber reader's blocks.
using COMMENT_SOURCE = std::function<bool(std::string& text)>;
void set_comment_source(COMMENT_SOURCE source);

// ---- Environment comments -------------------------------------------------------------------------

// A comment "---MVTenv:A<D>:<type>,<fields>" (the marker at the offset, or after a ':' there): gives
// the D code the aperture of that type and locks it against later AD definitions in the file.
// False when the text is not one.
bool read_environment_comment(const std::string& text, size_t offset);

// ---- Aperture lists ---------------------------------------------------------------------------------

// The factor from list units to database units of an "APR" header ("APR" or "APR,<n>": 1/n inch).
double aperture_list_scale(const std::string& header);
// One record "A<D>:<items>" (without its '.'): 1 the D code was defined, 0 the record was skipped (a
// D code that is no aperture D code), -1 error 24 was reported. display_name names the definition in
// messages ("<Embedded>" or the file).
int read_aperture_list_record(const std::string& record, double list_scale, const std::string& display_name);
// The list records of the following comments up to "EOA" or the end of the comment run.
bool read_embedded_aperture_list(double list_scale);

// Loads the shape of the current D code from the aperture file its custom aperture names; message
// becomes "D%d loaded from file '%s' (%s)". False after error 24, 25 or 50.
bool ReadApertureListFile(std::string& message);
// The folder searched for aperture files named without a path that are not found as named.
extern std::string aperture_folder;

// ---- Parameter sections -------------------------------------------------------------------------------

// The comments after "PAR." up to "EOP.": key=value settings. False when the read must stop (error 128,
// or a NEXT file that cannot be queued).
bool read_parameter_section(const std::string& first_comment);

// The plotter address setting an "ADRS" key gave (4 eighth, 3 quarter, 2 half; 0 none).
extern int32_t mda_address_setting;
// The files that NEXT keys of the files read so far queued, in order, for the import loop to read on
// following layers; and every file of the run's NEXT chain, so that a link back ends the read.
extern std::vector<std::string> next_file_queue;
extern std::vector<std::string> next_file_chain;

// Installs these readers in the Gerber reader's comment hooks.
void install_aperture_list_hooks();
