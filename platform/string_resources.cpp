#include "platform/string_resources.h"

#include <unordered_map>

namespace platform {

namespace {
std::unordered_map<unsigned, std::string>& table() {
  static std::unordered_map<unsigned, std::string> t;
  return t;
}
}  // namespace

std::string string_resource(unsigned id) {
  const auto it = table().find(id);
  return it == table().end() ? std::string() : it->second;
}

void add_string_resource(unsigned id, std::string text) { table()[id] = std::move(text); }

}  // namespace platform
