#pragma once
// Reading an NC file as the import does for one layer: the file becomes the current import file of
// kind NC on layer 1, is read, and what it staged is committed.

#include <string>

#include "formats/import_commands.h"
#include "formats/nc_reader.h"
#include "formats/reader_sink.h"
#include "model/commit.h"
#include "utility/numbered_messages.h"

inline bool read_nc_import_file(const std::string& path) {
  current_import_file = IMPORT_FILE();
  current_import_file.path = path;
  current_import_file.kind = IMPORT_NC;
  import_layer_current = 1;
  import_polarity = 0;
  last_error_number = 0;
  const bool ok = ReadNCFile(0, 0);
  if (ok) commit_new_elements_quiet(false, true);
  return ok;
}
