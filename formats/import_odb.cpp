#include "formats/import_odb.h"

#include <filesystem>

#include "formats/converter_markers.h"
#include "formats/import_commands.h"
#include "formats/import_options.h"
#include "model/layers.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/progress_dialog.h"
#include "utility/temp_files.h"

namespace {

bool is_folder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

}  // namespace

uint8_t odb_layer_type_code(const std::string& text) {
  const int code = LayerTypeFromName(text.c_str());
  return static_cast<uint8_t>(code < 0 || code > 254 ? 0 : code);
}

bool import_odb(ODB_IMPORT_INFO& info, std::vector<FILE_NDESC>& list) {
  info.description = std::string("ODB++ ") + (is_folder(info.path) ? "directory" : "file") + " '" + info.path + "'";
  show_progress("Reading %s", info.description.c_str());
  set_converter_verbosity();
  if (!ODBImport(&info)) {
    if (info.too_large) {
      // Step-repeats whose copies would not fit are refused as running out of memory would end
      // them, as the other readers refuse their expansions; the library's reason says where.
      const DATA_POSITION saved = data_position;
      data_position = {info.path, 0};
      show_error_number_with_reason(43, info.description + ": " + info.error_text);
      data_position = saved;
      return false;
    }
    // The library's reason is all the user can act on; the number marks a conversion that failed.
    show_error_number(15, (info.description + ": " + info.error_text).c_str());
    return false;
  }
  for (const std::string& warning : info.warnings) show_info("ODB++: %s", warning.c_str());
  if (!info.steps_left_out.empty()) {
    std::string names;
    for (const std::string& step : info.steps_left_out) names += (names.empty() ? "'" : ", '") + step + "'";
    warning_number(73, WARN_INFO, info.step_read.c_str(), names.c_str());
  }
  pump_messages(false);
  uint8_t layers = 0;
  for (const ODB_LAYER_ENTRY* e = info.entries.get(); e; e = e->next.get()) {
    const std::string path = info.output_folder + e->file_name;
    if (e->layer_type == "NET") {
      info.netlist_path = path;
    } else if (e->file_name == "components.dat") {
      info.components_path = path;
    } else {
      FILE_NDESC entry;
      entry.path = path;
      entry.layer_name = e->layer_name;
      entry.kind = IMPORT_CONVERTER_GERBER;
      entry.layer_cfg = LAYER_CFG{0, ++layers, odb_layer_type_code(e->layer_type)};
      list.push_back(entry);
    }
  }
  return true;
}

void note_loaded_layer(ODB_IMPORT_INFO& info, int layer) {
  if (layer < 1 || layer > MAX_LAYER) return;
  const std::string type = LayerTypeName(layer_attrs[layer].cfg.type);
  const bool upper = type == "PAD" || type == "DRI" || type == "CPU" || type == "MSU" || type == "SPU";
  const bool lower = type == "PAD" || type == "DRI" || type == "CPL" || type == "MSL" || type == "SPL";
  if (upper) info.upper_side_layers.set(layer, true);
  if (lower) info.lower_side_layers.set(layer, true);
  // The component layers are where the netlist's top (1) and bottom (2) access layers land.
  if (type == "CPU") info.component_layers[1] = static_cast<unsigned char>(layer);
  if (type == "CPL") info.component_layers[2] = static_cast<unsigned char>(layer);
}

bool remove_conversion_folder(const std::string& output_folder) {
  std::string folder = output_folder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return true;
  // in_temp_folder holds only for what lies strictly inside, never the temporary folder itself.
  if (!in_temp_folder(folder.c_str())) return false;
  return delete_temp_folder(folder.c_str());
}

ODB_CONVERSION_RUN::~ODB_CONVERSION_RUN() { remove_conversion_folder(info.output_folder); }
