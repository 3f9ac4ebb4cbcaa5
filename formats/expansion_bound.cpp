#include "formats/expansion_bound.h"

#include "formats/import_options.h"
#include "utility/numbered_messages.h"

void refuse_expansion(uint32_t line) {
  // The reader has the file in memory and closed it: the error names its place all the same.
  const DATA_POSITION saved = data_position;
  const IMPORT_FILE& file = current_import_file;
  data_position = {file.display_name.empty() ? file.path : file.display_name, line};
  show_error_number(43);
  data_position = saved;
}
