#pragma once
// The environment file: a text file that carries a job's setting without its elements (the
// aperture table, the layer table with names, colours, states, types and board layer numbers, the
// output format bytes, the job frame and grid). Four versions exist; the writer picks the version it
// is asked for and, when the job needs a later one, lets the user raise it. The reader takes the
// apertures alone or with the layer table; it parses the whole file before it changes the job, so a
// file it refuses leaves the job as it was.

#include <cstdint>
#include <string>
#include <vector>

#include "model/aperture_shapes.h"
#include "model/layers.h"
#include "utility/layer_set.h"

constexpr int ENV_VERSION_FIRST = 1;
constexpr int ENV_VERSION_LAST = 4;

// ---- Writing ---------------------------------------------------------------------------------------

// Writes the layers of the list and the job's apertures as an environment file of the version (2
// to 4). options: the output format word (flags in the low byte, integer digits in the second,
// decimal digits in the third; flag 0x04 writes millimetres). When the job needs a later version,
// the choice dialog "Env File Version" offers it; Cancel fails and leaves an existing file as it was.
// The file is replaced only when it was written whole. data_file, when given, is the file the
// layers' data went into (a Basic Gerber file beside the environment): every layer is written shown
// and named by it, so that reading the environment reads that file.
bool write_env_file(const char* path, int version, const LAYER_SET& layers, uint32_t options,
                    const char* data_file = nullptr);
// write_env_file for the named layers with the Gerber export format; shows
// "Morvast environment saved to '%s'" on success.
bool save_environment_named(const char* path, int version);

// ---- Reading ---------------------------------------------------------------------------------------

struct ENV_APERTURE {
  int32_t first = 0;  // D-code range; first < 0: an NC tool table entry, no D code
  int32_t last = 0;
  APERTURE_SHAPE shape;
};

struct ENV_LAYER {
  int layer = 0;
  int colour = 1;
  uint8_t state = 0;  // the bits the file carries (0x1B)
  uint8_t type = 0;
  uint8_t bnum = 0;
  std::string name;
};

// What a file holds, parsed and checked, before anything of the job changes.
struct ENV_CONTENT {
  int version = 0;
  std::string job_name;
  uint8_t options[3] = {0, 0, 0};  // integer digits, decimal digits, format flags
  std::vector<ENV_APERTURE> apertures;
  bool with_layers = false;
  std::vector<ENV_LAYER> layers;
  bool has_frame = false;  // version 1 with layers: the frame size and grid spacing
  int32_t frame_width = 0, frame_height = 0, grid = 0;
  std::vector<int> colours;  // version 1 with layers: the colours of layers 1, 2, ...
};

// Parses the file (the extension "env" added when the name has none). On failure: error 172 with
// the reason, and false.
bool read_env_file(const char* path, bool with_layers, ENV_CONTENT& out, const char* shown_name = nullptr);
// Puts parsed content into the job: the apertures (allow_equivalents as for a reader's D-code
// definitions; it also keeps the job's NC tools that differ), and with the layers, the layer table
// and the version-1 settings. False after a reported error.
bool apply_environment(const ENV_CONTENT& content, bool allow_equivalents);
// What a layer record of parsed content gives the layer besides its name: colour, state bits, type and
// board layer number, as far as the file's version carries them.
void apply_env_layer_setup(const ENV_CONTENT& content, const ENV_LAYER& from, int layer);
// read_env_file, then apply_environment; shows "Morvast environment loaded from '%s'" (with layers)
// or "Apertures imported from '%s'".
bool LoadEnvironment(const char* path, bool with_layers, bool allow_equivalents, const char* shown_name = nullptr);

// The name a layer is written with: leading white space removed, inner white space as '_', trailing
// '_' removed; "Layer%d" with the board layer number for an unnamed layer. A name that names a data
// file (as From Layers finds it) is written from env_folder, when given: the environment's reader
// looks for the files there.
std::string env_layer_name(int layer, const char* env_folder = nullptr);
// A name as the file holds it: leading white space removed, inner white space as '_', trailing '_'
// removed; "Layer%d" with the board layer number when nothing is left.
std::string env_name_text(const std::string& given, int bnum);
