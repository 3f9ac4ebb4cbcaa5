#pragma once
// RS-274X parameter blocks and G04 comments for the Gerber reader: the parameters (format, units,
// polarity, image and layer settings, step and repeat, include files), aperture macros (AM) with
// their arithmetic, and aperture definitions (AD) that become D-code records with standard shapes
// or custom primitive lists. The aperture-list readers use the same macro evaluator.

#include <cstdint>
#include <string>
#include <vector>

#include "model/aperture_shapes.h"

// An error inside a parameter unwinds to ReadParameterBlock, which reports it with the definition
// name and the block text.

// Called after a '%' (comment_mode false) or a G04 (true); false means the Gerber read must abort.
bool ReadParameterBlock(bool comment_mode);

// A new polarity level of the layer (IP, and the IMTP and MRGE keys of parameter sections): the
// negative variant with the negative image requested, or the clear variant with clear requested.
// Unwinds to the reader's recovery point when the next layer cannot be prepared.
void begin_image_polarity(bool negative_variant, bool requested);

// ---- Macros --------------------------------------------------------------------------------------

struct MACRO {
  std::string name;
  std::vector<std::string> statements;  // each without its closing '*'
};

const MACRO* find_macro(const std::string& name);
// Stores a macro (replacing one of the same name).
void store_macro(MACRO macro);
void free_macros();
int macro_count();

// The arithmetic of macro statements and AD modifiers over the text from pos: decimal numbers,
// variables $1..$50, + - x / with the usual precedence, unary minus and parentheses. The value
// ends at a character that cannot continue it (the field separator: 'X' in AD modifiers, ',' in
// macro statements). False for a malformed expression.
struct MACRO_EXPRESSION {
  const std::string& text;
  size_t pos = 0;
  bool x_separates = false;     // 'X' ends the field instead of multiplying
  double* variables = nullptr;  // 51 entries, [1..50] used
  bool bad_variable = false;    // a variable number outside 1..50 was met
};
bool evaluate_expression(MACRO_EXPRESSION& e, double& out);

// Builds the aperture of a macro with the modifiers into shape (undefined when the macro yields no
// primitive); false when a question about the definition was answered to skip it. Errors that end
// the read unwind as OPERATION_ABORT.
bool instantiate_macro(const MACRO& macro, const std::vector<double>& modifiers, APERTURE_SHAPE& shape,
                       const std::string& display_name);

// The display name of definitions read from a Gerber file: "<Embedded>" followed by the macro name.
std::string embedded_display_name(const std::string& macro_name);

// ---- Hooks of the comment extensions -------------------------------------------------------------

namespace comment_hooks {

// A comment of a file an outside converter wrote (null: none set); the converter reads its marker
// lines from it.
extern void (*converter_comment)(const std::string& text);
// "---MVTenv:" environment comment at the offset of the comment text; false when it is not one.
extern bool (*read_environment_comment)(const std::string& text, size_t offset);
// A "PAR." comment: the parameter section up to "EOP."; false when the read must stop.
extern bool (*read_parameter_section)(const std::string& first_comment);
// An "APR" comment: the embedded aperture list that follows, with the list scale.
extern bool (*read_embedded_aperture_list)(double list_scale);

void reset_all();

}  // namespace comment_hooks
