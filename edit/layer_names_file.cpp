/*
 * Writes the layer names as text and reads them back. layer_names_text and parse_layer_name_line
 * are the two halves of the line format, so a change to one needs the same change in the other.
 * Loading sets names line by line and calls layers_changed once at the end.
 */
#include "edit/layer_names_file.h"

#include <cerrno>
#include <cstring>

#include "edit/layer_operations.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "utility/files.h"
#include "utility/messages.h"
#include "utility/replace_file.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

namespace {

std::string trim_blanks(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string layer_names_text() {
  std::string text;
  for (int layer = 1; layer <= MAX_LAYER; ++layer)
    if (!layer_attrs[layer].name.empty()) text += str_printf("%d) %s\r\n", layer, layer_attrs[layer].name.c_str());
  return text;
}

bool store_layer_names(const std::string& path) {
  const std::string text = layer_names_text();
  REPLACING_FILE file;
  if (!file.open(path) || !file.write(text.data(), text.size()) || !file.commit()) {
    show_error("Can't write file %s\n%s", path.c_str(), std::strerror(errno));
    return false;
  }
  show_info("Layer names saved to %s", path.c_str());
  return true;
}

// The number is read from the start of the line and the name starts after the first parenthesis,
// so "3) Inner (A)" gives layer 3 and "Inner (A)". The layer argument is written even when the
// line is refused.
bool parse_layer_name_line(const std::string& line, int& layer, std::string& name) {
  layer = c_atoi(line.c_str());
  const size_t paren = line.find(')');
  if (layer < 1 || layer > MAX_LAYER || paren == std::string::npos || paren == 0) return false;
  name = trim_blanks(line.substr(paren + 1));
  return !name.empty();
}

bool load_layer_names(const std::string& path) {
  std::string text;
  if (!read_text_file(path.c_str(), text, -1)) {
    show_error("Can't read file %s\n%s", path.c_str(), std::strerror(errno));
    return false;
  }
  // The line feed that ends the last line starts no further line.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  size_t start = 0;
  // An empty file has no lines and loads successfully. A blank line elsewhere is refused, also as
  // the last one, which is why start may equal the text size here.
  while (start <= text.size() && !text.empty()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = trim_blanks(text.substr(start, end - start));
    int layer = 0;
    std::string name;
    if (!parse_layer_name_line(line, layer, name)) {
      show_error("%s is not a valid line", line.c_str());
      return false;
    }
    layer_attrs[layer].set_name(name.c_str());
    start = end + 1;
  }
  show_info("Layer names loaded from %s", path.c_str());
  layers_changed();
  return true;
}
