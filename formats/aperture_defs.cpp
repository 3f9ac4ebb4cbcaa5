#include "formats/aperture_defs.h"

bool ReadParameterBlock(bool) { return false; }
const MACRO* find_macro(const std::string&) { return nullptr; }
void store_macro(MACRO) {}
void free_macros() {}
int macro_count() { return 0; }
bool evaluate_expression(MACRO_EXPRESSION&, double& out) { out = 0; return false; }
bool instantiate_macro(const MACRO&, const std::vector<double>&, APERTURE_SHAPE&, const std::string&) { return false; }
std::string embedded_display_name(const std::string& name) { return "<Embedded>" + name; }

namespace comment_hooks {
void (*converter_comment)(const std::string&) = nullptr;
bool (*read_environment_comment)(const std::string&, size_t) = nullptr;
bool (*read_parameter_section)(const std::string&) = nullptr;
bool (*read_embedded_aperture_list)(double) = nullptr;
void reset_all() {}
}  // namespace comment_hooks
