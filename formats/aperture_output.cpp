#include "formats/aperture_output.h"

#include <cmath>

#include "formats/data_file.h"
#include "formats/export_driver.h"
#include "formats/output_format.h"
#include "geometry/affine.h"
#include "model/dcode_table.h"
#include "utility/exceptions.h"
#include "utility/str_printf.h"

namespace {

// Inches or centimetres per job unit for environment comments (no metric factor 10).
double environment_factor() { return job_to_output_factor(output_format.metric != 0); }

std::string environment_number(double value) {
  return decimal_text(value * environment_factor() / 1000000.0, output_format.metric ? 4 : 6);
}

// The list factor of the MDA aperture list: list units per database unit.
double list_factor = 1.0;

int64_t list_number(double value) { return static_cast<int64_t>(std::nearbyint(value * list_factor)); }
int64_t list_length(double value) {
  const int64_t n = list_number(value);
  return n == 0 ? 1 : n;
}

// A shape whose type measures its first size and has a first size of 0 is written as a plain
// round aperture of size 0.
APERTURE_SHAPE effective_shape(const APERTURE_SHAPE& shape) {
  APERTURE_SHAPE s = shape;
  if (!(shape_flags(s.type) & SF_FIRST_NOT_DIM) && s.first_size == 0 && s.type != SHAPE_BLANKED) {
    s = APERTURE_SHAPE(SHAPE_ROUND, 0);
    s.second_size = 0;
  }
  return s;
}

[[noreturn]] void unsupported(const APERTURE& rec) {
  throw_error("D%d: apertures of type %c cannot be written to this file format", rec.dcode, rec.shape.letter());
}

void write_macro_name(int32_t dcode) { data_printf("%%AMD%d", dcode); }

// The thermal as one primitive 7 about the centre.
void write_thermal_macro(const APERTURE& rec, const APERTURE_SHAPE& s) {
  write_macro_name(rec.dcode);
  data_printf("*\r\n7,0,0,%s,%s,%s,%s", definition_number(s.first_size).c_str(),
              definition_number(s.thermal_inner()).c_str(), definition_number(s.second_size).c_str(),
              decimal_text(s.thermal_angle(), 3).c_str());
  data_puts("*%\r\n");
}

// A thermal of any other cut count: the ring, then each cut as a cleared spoke turned about the
// centre.
void write_spoked_thermal_macro(const APERTURE& rec, const APERTURE_SHAPE& s) {
  const double outer = s.first_size, inner = s.thermal_inner();
  const uint32_t cuts = s.thermal_cut_count();
  write_macro_name(rec.dcode);
  data_printf("*\r\n1,1,%s,0.0,0.0", definition_number(outer).c_str());
  data_printf("*\r\n1,0,%s,0.0,0.0", definition_number(inner).c_str());
  for (uint32_t k = 0; k < cuts && cuts <= 360; ++k) {
    double angle = std::fmod(s.thermal_angle() + k * 360.0 / cuts, 360.0);
    if (angle < 0) angle += 360.0;
    data_printf("*\r\n21,0,%s,%s,%s,0.0,%s", definition_number(outer / 2 + 1).c_str(),
                definition_number(s.second_size).c_str(), definition_number(outer / 4).c_str(),
                decimal_text(angle, 3).c_str());
  }
  data_puts("*%\r\n");
}

// A rectangle with rounded corners: two crossing rectangles and four corner circles.
void write_rounded_rect_macro(const APERTURE& rec, const APERTURE_SHAPE& s) {
  const double w = s.first_size, h = s.second_size ? s.second_size : s.first_size;
  double r = static_cast<double>(s.first_word);
  if (r * 2 > std::min(w, h)) r = std::min(w, h) / 2;
  write_macro_name(rec.dcode);
  auto rect = [](double rw, double rh) {
    data_printf("*\r\n21,1,%s,%s,0.0,0.0,0.0", definition_number(rw).c_str(), definition_number(rh).c_str());
  };
  rect(w, h - 2 * r);
  rect(w - 2 * r, h);
  if (r > 0) {
    for (int k = 0; k < 4; ++k) {
      const double x = (k & 1 ? -1 : 1) * (w / 2 - r), y = (k & 2 ? -1 : 1) * (h / 2 - r);
      data_printf("*\r\n1,1,%s,%s,%s", definition_number(2 * r).c_str(), definition_number(x).c_str(),
                  definition_number(y).c_str());
    }
  }
  data_puts("*%\r\n");
}

}  // namespace

std::string definition_number(double value) {
  return decimal_text(value * output_unit_factor / 1000000.0, output_format.metric ? 4 : 6);
}

void write_aperture_definition(const APERTURE& rec) {
  APERTURE_SHAPE s = effective_shape(rec.shape);
  if (s.type == SHAPE_BLANKED) return;
  const uint8_t opt = export_settings.rs274x_options[0];
  const bool thermal_primitive =
      (opt & RS274X_THERMAL_PRIMITIVE) && s.type == SHAPE_THERMAL && s.thermal_cut_count() == 4;
  if ((opt & RS274X_ENVIRONMENT) && !thermal_primitive) {
    output_format.set_unit_factor();
    write_environment_comment(rec, false, "\r\n");
  }
  output_format.set_unit_factor();
  if (s.type == SHAPE_CROSS) {
    const APERTURE* bar = aperture_by_dcode(s.second_size);
    if (!bar || bar->shape.type == SHAPE_UNDEFINED) abort_operation(116);
    s = effective_shape(bar->shape);
  }
  const std::string head = str_printf("%%ADD%d", rec.dcode);
  const std::string w = definition_number(s.first_size), h = definition_number(s.second_size);
  bool hole_allowed = false;
  switch (s.type) {
    case SHAPE_ROUND:
    case SHAPE_NC_TOOL:
      data_printf("%sC,%s", head.c_str(), w.c_str());
      hole_allowed = s.type == SHAPE_ROUND;
      break;
    case SHAPE_RECT: data_printf("%sR,%sX%s", head.c_str(), w.c_str(), h.c_str()); break;
    case SHAPE_OBROUND: data_printf("%sO,%sX%s", head.c_str(), w.c_str(), h.c_str()); break;
    case SHAPE_OBROUND2:
      data_printf("%sC,%s", head.c_str(), definition_number(obround_stroke(s.first_size, s.second_size).width).c_str());
      break;
    case SHAPE_POLYGON: data_printf("%sC,%s", head.c_str(), "0.001"); break;
    case SHAPE_OCTAGON:
      data_printf("%sP,%sX8X22.5", head.c_str(), definition_number(s.first_size / 0.9238795325).c_str());
      hole_allowed = true;
      break;
    case SHAPE_DIAMOND:
      // A diamond is the regular polygon of four vertices on the axes.
      data_printf("%sP,%sX4X%s*%%\r\n", head.c_str(), w.c_str(), decimal_text(s.rotation, 3).c_str());
      return;
    case SHAPE_THERMAL:
      if (s.thermal_cut_count() == 4) write_thermal_macro(rec, s);
      else write_spoked_thermal_macro(rec, s);
      data_printf("%sD%d", head.c_str(), rec.dcode);
      break;
    case SHAPE_ROUNDED_RECT:
      write_rounded_rect_macro(rec, s);
      data_printf("%sD%d", head.c_str(), rec.dcode);
      break;
    case SHAPE_TARGET:
    case SHAPE_CUSTOM:
    case SHAPE_MACRO:
    case SHAPE_THERMAL_PENDING: unsupported(rec);
    default:
      data_printf("%sR,%sX%s", head.c_str(), w.c_str(), w.c_str());
      hole_allowed = true;
      break;
  }
  if (hole_allowed && (shape_flags(s.type) & SF_HOLE || s.type == SHAPE_ROUND || s.type == SHAPE_OCTAGON ||
                       s.type == SHAPE_SQUARE) && s.second_size != 0)
    data_printf("X%s", h.c_str());
  data_puts("*%\r\n");
}

void write_environment_comment(const APERTURE& rec, bool mda_form, const char* line_end) {
  const APERTURE_SHAPE s = effective_shape(rec.shape);
  std::string fields;
  switch (s.type) {
    case SHAPE_THERMAL:
      fields = "," + environment_number(s.first_size) + "," + environment_number(s.second_size) + "," +
               environment_number(s.thermal_inner()) + str_printf(",%u,", s.thermal_cut_count()) +
               decimal_text(s.thermal_angle(), 3);
      break;
    case SHAPE_TARGET:
    case SHAPE_NC_TOOL:
      fields = "," + environment_number(s.first_size) + str_printf(",%d", s.second_size);
      if (s.type == SHAPE_NC_TOOL) fields += str_printf(",%d", s.effective_tool_type());
      break;
    case SHAPE_DIAMOND:
    case SHAPE_OCTAGON:
      fields = "," + environment_number(s.first_size) + "," + environment_number(s.second_size);
      break;
    case SHAPE_POLYGON: fields = str_printf(",%d", s.first_size); break;
    case SHAPE_ROUNDED_RECT:
      fields = "," + environment_number(s.first_size) + "," + environment_number(s.second_size) + "," +
               environment_number(s.first_word);
      break;
    default: return;
  }
  data_printf("%s%sA%03d:%d%s %c%s", mda_form ? "%" : "G04:", "---MVTenv:", rec.dcode, s.type, fields.c_str(),
              mda_form ? '%' : '*', line_end);
}

void write_aperture_list_header(bool mils, const std::string& mda_line_end) {
  int64_t n;
  if (mils) {
    list_factor = job_to_output_factor(false) / 1000.0;
    n = 1000;
  } else {
    list_factor = 1.0;
    n = job_metric ? 2540000 : 1000000;
  }
  data_printf("G04%%APR,%lld.%s", static_cast<long long>(n), mda_line_end.c_str());
}

void write_aperture_list_entry(const APERTURE& rec, const std::string& mda_line_end) {
  APERTURE_SHAPE s = effective_shape(rec.shape);
  int32_t dcode = rec.dcode;
  if (s.type == SHAPE_BLANKED || s.type == SHAPE_POLYGON) return;
  if (s.type == SHAPE_CROSS) {
    const APERTURE* bar = aperture_by_dcode(s.second_size);
    if (!bar || bar->shape.type != SHAPE_ROUND || bar->shape.first_size >= s.first_size) abort_operation(116);
    dcode = bar->dcode;
    s = effective_shape(bar->shape);
  }
  std::string text = str_printf("G04%%A%03d:", dcode);
  auto with_hole = [&] {
    if (s.second_size != 0) text += str_printf(";-CIR,%lld", static_cast<long long>(list_length(s.second_size)));
  };
  switch (s.type) {
    case SHAPE_ROUND:
      text += str_printf("CIR,%lld", static_cast<long long>(list_number(s.first_size)));
      with_hole();
      break;
    case SHAPE_RECT:
      text += str_printf("REC,%lld,%lld", static_cast<long long>(list_number(s.first_size)),
                         static_cast<long long>(list_number(s.second_size)));
      break;
    case SHAPE_OBROUND: {
      const STROKE k = obround_stroke(s.first_size, s.second_size);
      text += str_printf("REL,%lld,X%lld,Y%lld,X%lld,Y%lld", static_cast<long long>(list_number(k.width)),
                         static_cast<long long>(list_number(k.x1)), static_cast<long long>(list_number(k.y1)),
                         static_cast<long long>(list_number(k.x2)), static_cast<long long>(list_number(k.y2)));
      break;
    }
    case SHAPE_OBROUND2:
      text += str_printf("CIR,%lld",
                         static_cast<long long>(list_number(obround_stroke(s.first_size, s.second_size).width)));
      break;
    case SHAPE_NC_TOOL: text += str_printf("CIR,%lld", static_cast<long long>(list_length(s.first_size))); break;
    case SHAPE_DIAMOND:
      if (s.second_size != 0) unsupported(rec);
      text += str_printf("DIA,%lld", static_cast<long long>(list_length(s.first_size)));
      break;
    case SHAPE_THERMAL:
    case SHAPE_TARGET:
    case SHAPE_CUSTOM:
    case SHAPE_OCTAGON:
    case SHAPE_ROUNDED_RECT:
    case SHAPE_MACRO:
    case SHAPE_THERMAL_PENDING: unsupported(rec);
    default:
      text += str_printf("SQR,%lld", static_cast<long long>(list_length(s.first_size)));
      with_hole();
      break;
  }
  data_printf("%s.%s", text.c_str(), mda_line_end.c_str());
}
