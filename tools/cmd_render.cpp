// camtool render: the job drawn by the program's own raster renderer into a PNG picture, for
// comparisons with other viewers and for looking at a job without a window.

#include <charconv>
#include <cmath>
#include <memory>
#include <ostream>

#include "model/job_file.h"
#include "model/layers.h"
#include "model/render_walks.h"
#include "model/units.h"
#include "tools/arg_reader.h"
#include "tools/camtool.h"
#include "tools/job_input.h"
#include "tools/status_transcript.h"
#include "tools/view_state_scope.h"
#include "utility/layer_set.h"
#include "view/bmp_print.h"
#include "view/offscreen.h"
#include "view/png_writer.h"
#include "view/raster_planes.h"
#include "view/render_pass.h"
#include "view/render_target.h"

namespace camtool {

namespace {

void render_help(std::ostream& os) {
  os << "usage: camtool render [--dpi N] [--window X,Y,W,H] [--layers SET] [--board-layer B] [--mono]\n"
        "                      --out FILE.png JOB | FILES...\n"
        "       camtool render --format bmp --frame [--dpi N] [--black-on-white] [--window X,Y,W,H]\n"
        "                      [--layers SET] --out FILE.bmp | --by-board-layer BASE  JOB | FILES...\n\n"
        "Draws a job file, or files imported one layer per file, with the program's raster renderer and\n"
        "writes the picture as PNG. --dpi sets the resolution (default 1000). --window gives the world\n"
        "window in inches: its lower-left corner X,Y and its width and height W,H (default: the visible\n"
        "elements plus a margin). --layers limits the layers drawn (as 1-3,7), --board-layer draws the\n"
        "layers of one board layer composed. --mono writes the composed picture set = white on black,\n"
        "else the layers in their colours over the background colour.\n"
        "--format bmp writes the job frame (or the --window) as a one-bit bitmap file, as Print To .bmp\n"
        "File > Print Frame does: --dpi is dots per inch, or per cm in a metric job (default 300), set\n"
        "pixels white on black unless --black-on-white; --by-board-layer writes BASE(Ln).bmp for every\n"
        "board layer of the visible layers that hold elements.\n"
        "Exit status 0 on success; otherwise the system's message goes to standard error.\n";
}

struct RENDER_REQUEST {
  double dpi = 1000;
  bool has_dpi = false;
  bool has_window = false;
  bool bmp = false, frame = false, black_on_white = false;
  std::string board_layer_base;
  double window[4] = {};
  std::string layers_text;
  int board_layer = -1;
  bool mono = false;
  std::string out_path;
  std::vector<std::string> inputs;
};

bool parse_number(const std::string& text, double& out) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && std::isfinite(out);
}

bool parse_window(const std::string& text, double out[4]) {
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t comma = i < 3 ? text.find(',', start) : text.size();
    if (comma == std::string::npos || !parse_number(text.substr(start, comma - start), out[i])) return false;
    start = comma + 1;
  }
  return out[2] > 0 && out[3] > 0;
}

// 0 when the arguments parse, -1 after the help; what cannot be read is refused.
int parse_render_arguments(const ARGS& args, RENDER_REQUEST& r, std::ostream& out) {
  ARG_READER in(args);
  while (in.next()) {
    if (in.is_help()) {
      render_help(out);
      return -1;
    }
    if (in.is("--mono")) {
      r.mono = true;
    } else if (in.is("--frame")) {
      r.frame = true;
    } else if (in.is("--black-on-white")) {
      r.black_on_white = true;
    } else if (in.is("--format")) {
      r.bmp = in.choice_value({"png", "bmp"}) == 1;
    } else if (in.is("--by-board-layer")) {
      r.board_layer_base = in.value();
    } else if (in.is("--dpi")) {
      r.has_dpi = true;
      if (!parse_number(in.value(), r.dpi) || r.dpi <= 0) in.refuse("a positive number");
    } else if (in.is("--window")) {
      if (!parse_window(in.value(), r.window)) in.refuse("X,Y,W,H in inches with W and H above 0");
      r.has_window = true;
    } else if (in.is("--layers")) {
      const std::string& text = in.value();
      r.layers_text = layer_set_argument(in.current(), text);
    } else if (in.is("--board-layer")) {
      r.board_layer = static_cast<int>(in.int_value(0, MAX_LAYER));
    } else if (in.is("--out")) {
      r.out_path = in.value();
    } else if (in.is_option()) {
      in.refuse("unknown option");
    } else {
      r.inputs.push_back(in.arg());
    }
  }
  if (!r.bmp) {
    const std::pair<bool, const char*> bitmap_options[] = {{r.frame, "--frame"},
                                                           {r.black_on_white, "--black-on-white"},
                                                           {!r.board_layer_base.empty(), "--by-board-layer"}};
    for (const auto& [given, option] : bitmap_options)
      if (given) refuse_argument(option, "it goes with --format bmp");
  } else {
    if (!r.frame) refuse_missing("--frame (--format bmp writes the frame)");
    if (r.board_layer >= 0) refuse_argument("--board-layer", "not with --format bmp");
    if (r.mono) refuse_argument("--mono", "not with --format bmp");
    if (r.dpi > max_bmp_resolution) refuse_argument("--dpi", "a bitmap file takes up to 200000");
  }
  if (r.bmp && !r.board_layer_base.empty()) {
    if (!r.out_path.empty()) refuse_argument("--out", "--by-board-layer names the files");
  } else if (r.out_path.empty()) {
    refuse_missing("--out FILE");
  }
  if (r.inputs.empty()) refuse_missing("JOB or FILES");
  if (r.bmp && !r.has_dpi) r.dpi = BMP_PRINT_OPTIONS{}.resolution;
  return 0;
}

// The layers the command draws (a plain function pointer cannot carry the set).
LAYER_SET chosen_layers;
bool layer_chosen(int layer) { return chosen_layers.contains(layer); }

// The window in database units; without one the visible elements plus a margin of 2 % of the longer
// side (at least 10 pixels), so that edges do not touch the picture's border.
bool world_window(const RENDER_REQUEST& r, lRECT& out) {
  const double per_inch = db_units_per(UNIT_INCH);
  if (r.has_window) {
    const double x1 = r.window[0] * per_inch, y1 = r.window[1] * per_inch;
    const double x2 = x1 + r.window[2] * per_inch, y2 = y1 + r.window[3] * per_inch;
    for (double v : {x1, y1, x2, y2})
      if (std::fabs(v) > world_coordinate_limit) return false;
    out = {static_cast<int32_t>(std::nearbyint(x1)), static_cast<int32_t>(std::nearbyint(y1)),
           static_cast<int32_t>(std::nearbyint(x2)), static_cast<int32_t>(std::nearbyint(y2))};
    return out.xmin < out.xmax && out.ymin < out.ymax;
  }
  visible_paint_extents(out);
  if (!out.is_ordered()) return false;
  const double longer = std::max(double(out.xmax) - out.xmin, double(out.ymax) - out.ymin);
  const double margin = std::max(longer * 0.02, 10.0 * per_inch / r.dpi);
  const auto grow = [&](int32_t v, double by) {
    return static_cast<int32_t>(std::clamp(v + by, -double(world_coordinate_limit), double(world_coordinate_limit)));
  };
  out = {grow(out.xmin, -margin), grow(out.ymin, -margin), grow(out.xmax, margin), grow(out.ymax, margin)};
  return true;
}

std::string render_picture(const RENDER_REQUEST& r, OFFSCREEN_RENDER& offscreen) {
  if (r.mono) {
    if (!offscreen.render(r.board_layer)) return {};
    return encode_png_bits(element_plane.bits.get(), element_plane.width, element_plane.height, element_plane.stride);
  }
  // The colour picture: the planes copied in the layers' colours onto an RGB32 image.
  auto image = std::make_unique<RGB32_IMAGE>(static_cast<int32_t>(element_plane.width),
                                             static_cast<int32_t>(element_plane.height),
                                             colorref_to_rgb32(job_display.colours[0]));
  RGB32_IMAGE* picture = image.get();
  render_target.attach(std::move(image));
  centre_pixels_on_target_grid(offscreen.target());
  std::string png;
  if (render_all_layers(true, true))
    png = encode_png_rgb32(picture->pixels.data(), static_cast<uint32_t>(picture->width),
                           static_cast<uint32_t>(picture->height), static_cast<size_t>(picture->width));
  reset_render_target();
  return png;
}

// The frame (or the window given) written as Print Frame writes it; the texts the command showed
// go to out, or to err when it failed.
int render_bmp(const RENDER_REQUEST& r, STATUS_TRANSCRIPT& transcript, std::ostream& out, std::ostream& err) {
  if (r.has_window && !world_window(r, job_display.frame)) {
    err << "camtool: render: the window lies outside the coordinate range\n";
    return 1;
  }
  BMP_PRINT_OPTIONS options;
  options.resolution = r.dpi;
  options.metric = job_metric;
  options.flags = static_cast<uint8_t>(BMP_FRAME | (r.black_on_white ? BMP_BLACK_ON_WHITE : 0));
  if (!r.board_layer_base.empty()) {
    options.flags |= BMP_BY_BOARD_LAYER;
    for (int layer = 1; layer <= MAX_LAYER; ++layer)
      if ((layer_attrs[layer].cfg.state & LAYER_VISIBLE) && layer_has_elements(layer))
        options.board_layers.set(layer_attrs[layer].cfg.bnum, true);
  }
  const size_t before = transcript.size();
  VIEW_STATE_SCOPE view_state;
  const bool written = print_to_bmp(options, r.bmp && !r.board_layer_base.empty() ? r.board_layer_base : r.out_path);
  std::ostream& report = written ? out : err;
  for (const std::string& t : transcript.messages(before))
    if (t.rfind("Rendering to ", 0) != 0) report << t << "\n";
  return written ? 0 : 1;
}

}  // namespace

int cmd_render(const ARGS& args, std::ostream& out, std::ostream& err) {
  RENDER_REQUEST request;
  if (parse_render_arguments(args, request, out) < 0) return 0;

  STATUS_TRANSCRIPT transcript;
  JOB_INPUT_SCOPE job;
  if (!job.open(request.inputs, transcript, "render", err)) return 1;
  const size_t before_render = transcript.size();

  chosen_layers = LAYER_SET(true);
  if (!request.layers_text.empty()) layer_set_from_text(chosen_layers, request.layers_text.c_str());
  if (!request.mono && request.board_layer >= 0)
    chosen_layers.keep_if([&](int layer) { return layer_attrs[layer].cfg.bnum == request.board_layer; });
  for (int layer = 1; layer <= MAX_LAYER; ++layer)
    if (!chosen_layers.contains(layer)) layer_attrs[layer].cfg.state &= ~LAYER_VISIBLE;

  if (request.bmp) return render_bmp(request, transcript, out, err);

  lRECT window;
  if (!world_window(request, window)) {
    err << "camtool: render: nothing to draw in the window\n";
    return 1;
  }
  VIEW_STATE_SCOPE view_state;
  std::string png;
  uint32_t width = 0, height = 0;
  {
    const double pixel_size = db_units_per(UNIT_INCH) / request.dpi / 1000.0;
    OFFSCREEN_RENDER offscreen(false, &window, pixel_size, false, nullptr, layer_chosen, 0, true);
    offscreen.pixels_from_target_corner = true;
    if (offscreen.is_ready()) png = render_picture(request, offscreen);
    width = element_plane.width, height = element_plane.height;
  }
  if (png.empty()) {
    for (const std::string& t : transcript.messages(before_render)) err << t << "\n";
    err << "camtool: render: the picture could not be drawn\n";
    return 1;
  }
  if (!write_png_file(request.out_path, png)) {
    err << "camtool: render: cannot write '" << request.out_path << "'\n";
    return 1;
  }
  out << "picture " << width << " x " << height << "\n";
  return 0;
}

}  // namespace camtool
