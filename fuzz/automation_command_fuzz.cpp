// libFuzzer target of the automation command interpreter. The input up to the first NUL byte is a
// series of command lines; the bytes after it are a command file ("lines.txt", reachable by a
// relative path). Besides the table's commands two commands of the target reach every argument
// reader and the file-line loop:
//   R, CODE, ...   each letter of CODE reads one argument with the reader it names
//   F, PATH        the file's lines, each read as a layer and a distance
// After every command: the status is one of the table's, no result target is left, nothing is
// staged, and the undo budget is back.

#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "analysis/automation.h"
#include "analysis/command_table.h"
#include "fuzz/fuzz_work_files.h"
#include "model/element_db.h"
#include "model/undo.h"
#include "utility/messages.h"

namespace {

void read_arguments() {
  const std::string code = next_arg();
  const char* const words[] = {"False", "True", "Home", "HoweWithFrame", "Frame", nullptr};
  for (char c : code) {
    switch (c) {
      case 'a': next_arg(); break;
      case 'b': next_bool(); break;
      case 'c': next_choice(words); break;
      case 'l': next_layer(); break;
      case 'L': next_layer_or_all(); break;
      case 'i': next_int_in(1, 15); break;
      case 'd': add_result("%s\n", format_distance(next_distance()).c_str()); break;
      case 'n': next_nonneg_distance(); break;
      case 'A': next_area(); break;
      case 'p': add_result("%s\n", format_result_point(next_point()).c_str()); break;
      case 'x': {
        lPOINT p;
        next_xy_point(p);
        break;
      }
      case 'f': next_path(); break;
      case 's': next_layer_set(true, false); break;
      case 'S': next_layer_set(false, true); break;
      case 'r': add_counted_result("%s\n", code.c_str()); break;
      default: break;
    }
  }
}

void read_file_lines() {
  for_each_file_line([] {
    next_layer();
    next_distance();
    return true;
  });
}

COMMAND_HANDLER fuzz_commands(const std::string& name) {
  if (strcasecmp(name.c_str(), "R") == 0) return read_arguments;
  if (strcasecmp(name.c_str(), "F") == 0) return read_file_lines;
  return nullptr;
}

bool allowed_status(int32_t status) { return status == -1 || (status >= 0 && status <= 8 && status != 3); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FUZZ_WORK_FILES files("automation_fuzz", "lines.txt", "unused");
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string lines = input.substr(0, nul);
  const std::string file = nul == std::string::npos ? std::string() : input.substr(nul + 1);
  if (!files.write_input(reinterpret_cast<const uint8_t*>(file.data()), file.size())) return 0;

  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  extra_command_lookup = fuzz_commands;
  const uint32_t budget = undo_memory.limit;
  {
    QUOTE_DATA link;
    link.temp_folder = files.folder;
    link.error_limit = 3;
    size_t start = 0;
    while (start <= lines.size()) {
      size_t end = lines.find('\n', start);
      if (end == std::string::npos) end = lines.size();
      DFM_RESPONSE r;
      r.command = lines.substr(start, end - start);
      link.process_cmd(&r);
      if (!allowed_status(r.status) || result_target || undo_memory.limit != budget || !element_dbs[2].is_empty() ||
          !element_dbs[3].is_empty())
        std::abort();
      start = end + 1;
    }
  }
  extra_command_lookup = nullptr;
  return 0;
}
