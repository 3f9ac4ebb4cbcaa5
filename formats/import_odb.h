#pragma once
// The ODB++ half of the import road: the conversion library turns a job (a folder or an archive)
// into one Gerber file per matrix layer in its own folder; each becomes an entry of the import
// list, loaded as converted Gerber with its layer name, layer type and board layer number; the
// loaded layers are sorted into the board's sides for the netlist and the components read after.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/converter/odb_import.h"

struct FILE_NDESC;

// Runs the conversion of info.path and appends one converted-Gerber entry per layer to the list;
// the netlist and "components.dat" set info's paths instead. False (with the numbered message shown
// and nothing left of the conversion) when the job cannot be read.
bool import_odb(ODB_IMPORT_INFO& info, std::vector<FILE_NDESC>& list);

// The layer-type code of the converter's type text ("CPU", "PW1", ...); 0 (SIG) when it names none.
uint8_t odb_layer_type_code(const std::string& text);

// A layer loaded from a converted file joins the side sets (and becomes a component layer) by its
// type: PAD and DRI both sides; CPU, MSU and SPU the upper side; CPL, MSL and SPL the lower side.
void note_loaded_layer(ODB_IMPORT_INFO& info, int layer);

// The conversion of one import run: owns the output folder the library made and removes that
// folder, and only that folder, when the run is over.
class ODB_CONVERSION_RUN {
 public:
  ODB_CONVERSION_RUN() = default;
  ~ODB_CONVERSION_RUN();
  ODB_CONVERSION_RUN(const ODB_CONVERSION_RUN&) = delete;
  ODB_CONVERSION_RUN& operator=(const ODB_CONVERSION_RUN&) = delete;

  ODB_IMPORT_INFO info;
};

// The conversion's output folder goes, when it lies inside our temporary folder and is not that
// folder itself; true when it is gone (or there was none).
bool remove_conversion_folder(const std::string& output_folder);
