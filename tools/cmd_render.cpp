// camtool render: the job drawn by the program's own raster renderer into a PNG picture, for
// comparisons with other viewers and for looking at a job without a window.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

#include "model/commit.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "model/render_walks.h"
#include "model/units.h"
#include "tools/arg_reader.h"
#include "tools/camtool.h"
#include "tools/job_input.h"
#include "tools/status_transcript.h"
#include "tools/view_state_scope.h"
#include "utility/exceptions.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"
#include "view/bmp_print.h"
#include "view/offscreen.h"
#include "view/png_writer.h"
#include "view/raster_planes.h"
#include "view/render_pass.h"
#include "view/render_target.h"
#include "view/transform.h"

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
        "elements plus a margin; when that picture passes 268435456 pixels, elements far from the rest\n"
        "are left out, the picture is written and the farthest is named with error 42, exit status 1).\n"
        "--layers limits the layers drawn (as 1-3,7), --board-layer draws the layers of one board layer\n"
        "composed. --mono writes the composed picture set = white on black, else the layers in their\n"
        "colours over the background colour (four bytes a pixel: up to 1 GB).\n"
        "--format bmp writes the job frame (or the --window) as a one-bit bitmap file, as Print To .bmp\n"
        "File > Print Frame does: --dpi is dots per inch, or per cm in a metric job (1 to 200000, as the\n"
        "Frame To Bitmap Options take it; default 300), set pixels white on black unless\n"
        "--black-on-white; --by-board-layer writes BASE(Ln).bmp for every board layer of the visible\n"
        "layers that hold elements.\n"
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
      if (!parse_number(in.value(), r.dpi)) in.refuse("a number");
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
  }
  // A bitmap file's resolution is refused where Print Frame refuses it, by the same check.
  if (!r.bmp && r.dpi <= 0) refuse_argument("--dpi", "a positive number");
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

// The margin of a window taken from the data: 2 % of the longer side, at least 10 pixels, so that
// edges do not touch the picture's border.
lRECT with_margin(const lRECT& box, double dpi) {
  const double longer = std::max(double(box.xmax) - box.xmin, double(box.ymax) - box.ymin);
  const double margin = std::max(longer * 0.02, 10.0 * db_units_per(UNIT_INCH) / dpi);
  const auto grow = [&](int32_t v, double by) {
    return static_cast<int32_t>(std::clamp(v + by, -double(world_coordinate_limit), double(world_coordinate_limit)));
  };
  return {grow(box.xmin, -margin), grow(box.ymin, -margin), grow(box.xmax, margin), grow(box.ymax, margin)};
}

// Pictures of the data's extents beyond this many pixels (16384 x 16384, a colour image of 1 GB)
// are looked at for far elements: one stray flash far from the rest made a picture of billions of
// pixels, nearly all empty, that took minutes.
constexpr double data_picture_pixel_cap = double(1 << 28);

double window_pixels(const lRECT& box, double dpi) {
  const double per_pixel = db_units_per(UNIT_INCH) / dpi;
  return std::nearbyint((double(box.xmax) - box.xmin) / per_pixel) *
         std::nearbyint((double(box.ymax) - box.ymin) / per_pixel);
}

// One shown element (a step-and-repeat block as one, all its copies) with its box.
struct PLACED_ELEMENT {
  lRECT box;
  DBP element;       // record null for a block
  int layer = 0;     // named for a block (an element's report names its own)
  double reach = 0;  // of its box from the middle of the data
};

void collect_placed(BUCKET_HEAD* head, int layer, std::vector<PLACED_ELEMENT>& out) {
  for (EL_BUCKET* b = head->first; b; b = b->next) {
    lRECT box = lRECT::empty();
    bucket_bbox(b, box, true, true);
    if (!box.is_ordered()) continue;
    if (b->type == EL_GROUP) {
      if (b->block) collect_placed(b->block, layer, out);
    } else if (b->type == EL_SR_BLOCK) {
      out.push_back({box, {b, nullptr}, layer});
    } else {
      for (EL_REC* r = static_cast<EL_REC*>(b->first); r; r = r->next) {
        PLACED_ELEMENT e{lRECT::empty(), {b, r}, layer};
        dbp_bbox(e.element, e.box, true);
        if (e.box.is_ordered()) out.push_back(e);
      }
    }
  }
}

// The data's extents less its far elements: the shown elements of the dark levels (as the extents
// take them) by the reach of their boxes from the middle of the data (the median of their centres,
// which a few far elements do not move); beyond the nearer half, the first that reaches more than
// twice as far as the one before it and all farther ones are far. The empty box when none is; else
// left_out names the farthest.
lRECT data_window_without_far_elements(std::string& left_out) {
  std::vector<PLACED_ELEMENT> placed;
  for (int database = 0; database <= 1; ++database) {
    ELEMENT_DB& db = element_dbs[database];
    if (!db.is_shown()) continue;
    for (int layer = 1; layer <= MAX_LAYER; ++layer) {
      const uint8_t state = layer_attrs[layer].cfg.state;
      if (!(state & LAYER_VISIBLE) || (state & LAYER_SCRATCH)) continue;
      for (SUBLAYER* s = db.layers[layer].first; s; s = s->next)
        if (s->ordinal % 2 != 0) collect_placed(s, layer, placed);
    }
  }
  if (placed.size() < 2) return lRECT::empty();
  std::vector<double> xs, ys;
  for (const PLACED_ELEMENT& e : placed) {
    xs.push_back((double(e.box.xmin) + e.box.xmax) / 2);
    ys.push_back((double(e.box.ymin) + e.box.ymax) / 2);
  }
  const auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double mx = median(xs), my = median(ys);
  for (PLACED_ELEMENT& e : placed)
    e.reach = std::max({std::fabs(e.box.xmin - mx), std::fabs(e.box.xmax - mx), std::fabs(e.box.ymin - my),
                        std::fabs(e.box.ymax - my)});
  std::stable_sort(placed.begin(), placed.end(),
                   [](const PLACED_ELEMENT& a, const PLACED_ELEMENT& b) { return a.reach < b.reach; });
  size_t near = (placed.size() + 1) / 2;
  while (near < placed.size() && placed[near].reach <= 2 * placed[near - 1].reach) ++near;
  if (near == placed.size()) return lRECT::empty();
  lRECT kept = lRECT::empty();
  for (size_t k = 0; k < near; ++k) kept.add(placed[k].box);
  const PLACED_ELEMENT& farthest = placed.back();
  std::string what;
  if (farthest.element.record) {
    EL_HANDLE handle;
    handle.load(farthest.element, false);
    handle.report(what, true);
  } else {
    std::string from, to;
    format_xy_labelled(from, farthest.box.xmin, farthest.box.ymin);
    format_xy_labelled(to, farthest.box.xmax, farthest.box.ymax);
    what = str_printf("Layer %d: step-and-repeat block from %s to %s", farthest.layer, from.c_str(), to.c_str());
  }
  const size_t far = placed.size() - near;
  left_out = str_printf(
      "The picture shows the data without %zu element%s far from the rest, the farthest:\n%s\nGive a window to "
      "draw %s",
      far, far == 1 ? "" : "s", what.c_str(), far == 1 ? "it" : "them");
  return kept;
}

// The window in database units; without one the visible elements plus a margin, within the cap of
// pixels (left_out then says what was left out).
bool world_window(const RENDER_REQUEST& r, lRECT& out, std::string& left_out) {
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
  if (window_pixels(with_margin(out, r.dpi), r.dpi) > data_picture_pixel_cap) {
    const lRECT near = data_window_without_far_elements(left_out);
    if (near.is_ordered()) out = near;
  }
  out = with_margin(out, r.dpi);
  return true;
}

std::string render_picture(const RENDER_REQUEST& r, OFFSCREEN_RENDER& offscreen) {
  if (r.mono) {
    if (!offscreen.render(r.board_layer)) return {};
    return encode_png_bits(element_plane.bits.get(), element_plane.width, element_plane.height, element_plane.stride);
  }
  // The colour picture: the planes copied in the layers' colours onto an RGB32 image, four bytes a
  // pixel where the plane has one bit.
  if (!refuse_size_problem(picture_size_problem(element_plane.width, element_plane.height))) return {};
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

// The renderer draws between its smallest and largest zoom: a resolution past them is refused by its
// number with the range it takes, as Print Frame refuses one past its options' range.
void refuse_resolution_past_zoom(double dpi) {
  const double per_inch = db_units_per(UNIT_INCH), pixel_scale = view_values.pixel_scale_x;
  if (!(pixel_scale > 0) || zoom_is_valid(dpi / per_inch / pixel_scale)) return;
  show_error_number(42, str_printf("Please enter a number between %g and %g.", min_zoom * pixel_scale * per_inch,
                                   view_values.max_zoom * pixel_scale * per_inch)
                            .c_str());
}

// The frame (or the window given) written as Print Frame writes it; the texts the command showed
// go to out, or to err when it failed.
int render_bmp(const RENDER_REQUEST& r, STATUS_TRANSCRIPT& transcript, std::ostream& out, std::ostream& err) {
  std::string unused;
  if (r.has_window && !world_window(r, job_display.frame, unused)) {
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

int render_command(const ARGS& args, std::ostream& out, std::ostream& err) {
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

  // A picture of no layer that holds elements is no drawing of the job, with or without a window (as
  // Print To .bmp File refuses it); nor is one of data that shows nothing.
  const bool any_data = LAYER_SET([](int layer) {
                          return (layer_attrs[layer].cfg.state & LAYER_VISIBLE) && layer_has_elements(layer);
                        }).any();
  lRECT window;
  std::string left_out;
  const bool framed = any_data && world_window(request, window, left_out);
  if (any_data && !framed && request.has_window) {
    err << "camtool: render: the window lies outside the coordinate range\n";
    return 1;
  }
  if (!framed) {
    show_error_number(32);
    return transcript.report_failure(err, "render: nothing to draw", before_render);
  }
  VIEW_STATE_SCOPE view_state;
  std::string png;
  uint32_t width = 0, height = 0;
  {
    const double pixel_size = db_units_per(UNIT_INCH) / request.dpi / 1000.0;
    OFFSCREEN_RENDER offscreen(false, &window, pixel_size, false, nullptr, layer_chosen, 0, true);
    offscreen.pixels_from_target_corner = true;
    if (offscreen.is_ready()) png = render_picture(request, offscreen);
    else refuse_resolution_past_zoom(request.dpi);
    width = element_plane.width, height = element_plane.height;
  }
  if (png.empty()) {
    for (const std::string& t : transcript.messages(before_render)) err << t << "\n";
    err << "camtool: render: the picture could not be drawn\n";
    return 1;
  }
  if (!write_png_file(request.out_path, png)) {
    const size_t before_write = transcript.size();
    file_write_error(request.out_path.c_str());
    return transcript.report_failure(err, "render: the picture was not written", before_write);
  }
  out << "picture " << width << " x " << height << "\n";
  if (left_out.empty()) return 0;
  // A picture that leaves data out is written, and fails by its number.
  const size_t before_bound = transcript.size();
  show_error_number(42, left_out.c_str());
  for (const std::string& t : transcript.messages(before_bound)) err << t << "\n";
  return 1;
}

}  // namespace

int cmd_render(const ARGS& args, std::ostream& out, std::ostream& err) {
  try {
    return render_command(args, out, err);
  } catch (const std::bad_alloc& e) {
    // The job, the planes and the picture are released with the unwinding; the answer is the
    // numbered message, never an abort. Work refused for its size says the bound it met.
    const auto* bound = dynamic_cast<const WORK_BOUND_EXCEPTION*>(&e);
    if (bound) err << "Error 42: " << format_message_text(true, 42, bound->text.c_str()) << "\n";
    else err << "Error 43: " << format_message_text(true, 43) << "\n";
    return 1;
  }
}

}  // namespace camtool
