#include "view/qt/printing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPaintEngine>
#include <QProcess>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <vector>

#include "model/job_file.h"
#include "model/render_walks.h"
#include "platform/cancel_port.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/progress_dialog.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"
#include "view/bmp_print.h"
#include "view/qt/print_vector.h"
#include "view/raster_planes.h"
#include "view/render_pass.h"
#include "view/render_target.h"
#include "view/span_back_end.h"

PRINT_JOB* current_print_job = nullptr;

namespace {

// Pure black of a pass in screen colours, turned white for Screen colors on white.
constexpr uint32_t PURE_BLACK = 0xFF000000u;
constexpr uint32_t PURE_WHITE = 0xFFFFFFFFu;

// The board layer's lowest visible layer, 0 when none.
int page_layer_of(int board_layer) {
  for (int layer = 1; layer <= MAX_LAYER; ++layer) {
    const LAYER_CFG& cfg = layer_attrs[layer].cfg;
    if (cfg.bnum == board_layer && (cfg.state & LAYER_VISIBLE)) return layer;
  }
  return 0;
}

// The world window before the page is fitted: the view's, or the visible layers' extents (grown by
// the job frame when it is printed too).
lRECT print_window(const PRINT_OPTIONS& options) {
  if (options.content == PRINT_SCREEN) return screen_transform.visible;
  lRECT window;
  visible_paint_extents(window);
  if (!window.is_ordered()) window = {0, 0, 0, 0};
  lRECT frame;
  if ((options.option_byte & PRINT_FRAME) && view_hooks::job_frame(frame) && frame.is_ordered()) {
    if (window.xmin == window.xmax && window.ymin == window.ymax) window = frame;
    else window.add(frame);
  }
  return window;
}

PRINT_DEVICE device_of(const QPrinter& printer, int32_t header_height) {
  const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
  return {double(printer.logicalDpiX()), double(printer.logicalDpiY()), area.width(), area.height(), header_height};
}

// A band's picture stays within this many bytes in the colour modes (a quarter of that in black and
// white), whatever the page's size and resolution.
constexpr uint64_t BAND_BYTES = uint64_t{16} << 20;

// Points the renderer at rows first_row .. first_row + rows - 1 of the page's picture: the page's
// scales and centre, the raster cut to the band and its centre row moved by the rows above it, so that
// every band keeps the page's pixel grid. False (the size named) when the raster cannot be made.
bool aim_renderer_at_band(const PRINT_PAGE& page, int32_t first_row, int32_t rows) {
  if (!refuse_size_problem(raster_size_problem(uint64_t(page.width), uint64_t(rows)))) return false;
  set_scales(page.scale_x, page.scale_y);
  prepare_raster(element_plane, uint32_t(page.width), uint32_t(rows), 0);
  set_raster_mode(0);
  screen_transform.cx = (page.width - 1) / 2;
  screen_transform.cy = (page.height - 1) / 2 - first_row;
  const lPOINT centre = page_centre(page);
  view_window.set_centre(centre.x, centre.y);
  return true;
}

// The two passes over every pixel of a band, written in runs of eight so that the compiler does
// them a vector at a time.
void fill_pixels(std::vector<uint32_t>& pixels, uint32_t colour) {
  uint32_t* p = pixels.data();
  const size_t n = pixels.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8)
    for (size_t k = 0; k < 8; ++k) p[i + k] = colour;
  for (; i < n; ++i) p[i] = colour;
}

// Screen colors on white: the pass's pure black becomes the white of the paper.
void whiten_pure_black(std::vector<uint32_t>& pixels) {
  uint32_t* p = pixels.data();
  const size_t n = pixels.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8)
    for (size_t k = 0; k < 8; ++k) p[i + k] = p[i + k] == PURE_BLACK ? PURE_WHITE : p[i + k];
  for (; i < n; ++i) p[i] = p[i] == PURE_BLACK ? PURE_WHITE : p[i];
}

// The picture of the band the renderer is aimed at, in the options' colours: a one-bit image over
// the element plane for the black-and-white modes, else the layers in their colours in picture (its
// buffer reused from band to band). The image shares the pixels: it is good until the next band.
// Null when the pass did not complete.
std::unique_ptr<QImage> render_band_image(uint32_t colour_mode, RGB32_IMAGE& picture) {
  render_pass.target_is_printer = true;
  std::unique_ptr<QImage> image;
  if (colour_mode == COLOURS_BLACK_ON_WHITE || colour_mode == COLOURS_WHITE_ON_BLACK) {
    if (render_all_layers(false, true)) {
      // Set pixels print black on white paper, white on black paper.
      image = std::make_unique<QImage>(element_plane.bits.get(), int(element_plane.width), int(element_plane.height),
                                       qsizetype(element_plane.stride), QImage::Format_Mono);
      const bool white_paper = colour_mode == COLOURS_BLACK_ON_WHITE;
      image->setColorTable({white_paper ? PURE_WHITE : PURE_BLACK, white_paper ? PURE_BLACK : PURE_WHITE});
    }
  } else {
    const bool on_white = colour_mode == SCREEN_ON_WHITE;
    const uint32_t saved_background = job_display.colours[0];
    if (on_white) job_display.colours[0] = 0;
    picture.width = int32_t(element_plane.width);
    picture.height = int32_t(element_plane.height);
    // Within the first band's capacity: no allocation after the first band.
    picture.pixels.resize(size_t(picture.width) * size_t(picture.height));
    fill_pixels(picture.pixels, colorref_to_rgb32(job_display.colours[0]));
    render_target.attach(&picture, false);
    const bool drawn = render_all_layers(true, true);
    job_display.colours[0] = saved_background;
    if (drawn) {
      if (on_white) whiten_pure_black(picture.pixels);
      image = std::make_unique<QImage>(reinterpret_cast<const uchar*>(picture.pixels.data()), picture.width,
                                       picture.height, QImage::Format_RGB32);
    }
    reset_render_target();
  }
  render_pass.target_is_printer = false;
  return image;
}

// The colour of a page's picture where nothing is drawn: the paper of the black-and-white modes,
// white for Screen colors on white, else the view's background.
uint32_t picture_background(uint32_t colour_mode) {
  if (colour_mode == COLOURS_BLACK_ON_WHITE || colour_mode == SCREEN_ON_WHITE) return PURE_WHITE;
  if (colour_mode == COLOURS_WHITE_ON_BLACK) return PURE_BLACK;
  return colorref_to_rgb32(job_display.colours[0]);
}

// The smallest rectangle of the band that holds every pixel unlike its background (clear bits of a
// one-bit band, whose columns go in whole bytes); empty when the band is background only.
QRect band_content(const QImage& band, uint32_t background) {
  const bool mono = band.format() == QImage::Format_Mono;
  const int units = mono ? (band.width() + 7) / 8 : band.width();
  int top = -1, bottom = -1, left = units, right = -1;
  for (int y = 0; y < band.height(); ++y) {
    const uchar* line = band.constScanLine(y);
    const auto unlike = [&](int i) {
      return mono ? line[i] != 0 : reinterpret_cast<const uint32_t*>(line)[i] != background;
    };
    int first = 0;
    while (first < units && !unlike(first)) ++first;
    if (first == units) continue;
    int last = units - 1;
    while (!unlike(last)) --last;
    if (top < 0) top = y;
    bottom = y;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  if (top < 0) return {};
  if (mono) return QRect(QPoint(left * 8, top), QPoint(std::min(right * 8 + 7, band.width() - 1), bottom));
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

void draw_header(QPainter& painter, const PRINT_JOB& job, const QPrinter& printer, const std::string& title) {
  painter.save();
  painter.setClipping(false);
  painter.setFont(print_header_font(job.options, printer));
  const std::string text = print_header_text(title, job.page.job_factor, std::time(nullptr));
  const QRect box(0, 0, job.page.width, job.header_height);
  painter.fillRect(box, Qt::white);
  painter.setPen(Qt::black);
  painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(text));
  painter.restore();
}

// The job frame's sides in the page's transform: black on white paper, white on black paper.
void draw_job_frame(QPainter& painter, const PRINT_JOB& job) {
  lRECT frame;
  if (!view_hooks::job_frame(frame)) return;
  painter.save();
  painter.setClipRect(QRect(job.page.left, job.page.top, job.page.width, job.page.height));
  painter.setPen(QPen(job.options.white_paper() ? Qt::black : Qt::white, 0));
  const QPointF a = page_point(job.page, frame.xmin, frame.ymin), b = page_point(job.page, frame.xmax, frame.ymax);
  painter.drawRect(QRectF(a, b).normalized());
  painter.restore();
}

void set_up_page(PRINT_JOB& job, const QPrinter& printer) {
  if (job.options.option_byte & PRINT_HEADER) {
    const QFontMetrics metrics(print_header_font(job.options, printer), const_cast<QPrinter*>(&printer));
    job.header_height = metrics.height() + metrics.leading() + 3;
  }
  double db_per_inch = db_units_per(UNIT_INCH);
  if (job.options.content == PRINT_CURRENT_BOARD_LAYER) {
    const int board_layer = layer_attrs[std::clamp(destination_layer, 1, MAX_LAYER)].cfg.bnum;
    job.board_layer_pages = {board_layer};
    show_only_board_layer(board_layer);
  }
  job.page =
      layout_print_page(job.options, device_of(printer, job.header_height), print_window(job.options), db_per_inch);
  job.page_set = true;
}

}  // namespace

// ---- PRINT_JOB ------------------------------------------------------------------------------------

PRINT_JOB::PRINT_JOB(const PRINT_OPTIONS& print_options, std::string name)
    : options(print_options), job_name(std::move(name)), cancel_watch_(std::make_unique<platform::CANCEL_WATCH>()) {
  save_transform(saved_transform_);
  save_layer_cfgs(saved_layers_);
  suspend_painting();
  current_print_job = this;
}

PRINT_JOB::~PRINT_JOB() {
  current_print_job = nullptr;
  element_plane.free_bits();
  restore_layer_cfgs(saved_layers_);
  restore_transform(saved_transform_);
  resume_painting();
}

bool PRINT_JOB::cancel_seen() const { return cancel_watch_->seen; }

namespace {
std::unique_ptr<PRINT_JOB> running_print_job;
}  // namespace

int OnPreparePrinting(const PRINT_OPTIONS& options, const std::string& job_name) {
  running_print_job = std::make_unique<PRINT_JOB>(options, job_name);
  if (options.content != PRINT_ALL_BOARD_LAYERS) return 1;
  LAYER_SET board_layers;
  for (int layer = 1; layer <= MAX_LAYER; ++layer)
    if ((layer_attrs[layer].cfg.state & LAYER_VISIBLE) && layer_has_elements(layer))
      board_layers.set(layer_attrs[layer].cfg.bnum, true);
  board_layers.for_each_layer([](int b) { running_print_job->board_layer_pages.push_back(b); });
  if (running_print_job->board_layer_pages.empty()) {
    running_print_job.reset();
    return 0;
  }
  running_print_job->page_count = int(running_print_job->board_layer_pages.size());
  return running_print_job->page_count;
}

namespace {

bool uses_vector_method(const PRINT_OPTIONS& options) {
  return options.white_paper() && !(options.option_byte & PRINT_RASTER);
}

// The page's layers shown (a board-layer page shows its board layer only).
void show_page_layers(PRINT_JOB& job, const QPrinter& printer, int page_number) {
  if (!job.page_set) set_up_page(job, printer);
  if (job.options.content == PRINT_ALL_BOARD_LAYERS) {
    job.restore_layer_states();
    show_only_board_layer(job.board_layer_pages.at(size_t(page_number - 1)));
  }
}

std::string page_title(const PRINT_JOB& job, int page_number) {
  if (job.options.content == PRINT_ALL_BOARD_LAYERS || job.options.content == PRINT_CURRENT_BOARD_LAYER) {
    const int board_layer = job.board_layer_pages.at(size_t(page_number - 1));
    return print_page_title(job.options.content, job.job_name, layer_name(page_layer_of(board_layer)), board_layer);
  }
  return print_page_title(job.options.content, job.job_name, {}, 0);
}

// One page on the painter: the header, the picture (band by band by the raster method) and the job
// frame. False when a band's pass failed (the reason shown); a cancel throws.
bool draw_page(QPainter& painter, const PRINT_JOB& job, const QPrinter& printer, int page_number) {
  if (job.options.option_byte & PRINT_HEADER) draw_header(painter, job, printer, page_title(job, page_number));
  if (uses_vector_method(job.options)) {
    print_vector_page(painter, job.page, job.options);
  } else {
    // Board pictures need every pixel as rendered: no lossy compression of the page image.
    painter.setRenderHint(QPainter::LosslessImageRendering);
    const bool drawn = render_page_in_bands(
        job.page, job.options.colour_mode(), print_band_rows(job.page), [&](int32_t first_row, const QImage& band) {
          draw_band(painter, job.page, job.options.colour_mode(), first_row, band);
          // Progress per band; the progress call keeps the window live and throws a cancel asked
          // for meanwhile, so the job stops between bands.
          const int64_t done = (int64_t{first_row} + band.height()) * 100 / std::max(job.page.height, 1);
          progress_printf("Page %d of %d: %d%%", page_number, job.page_count, int(done));
        });
    if (!drawn) {
      if (job.cancel_seen()) throw USER_CANCEL_EXCEPTION();
      show_error_text(str_printf("Printing stopped: page %d was not completed.", page_number).c_str());
      return false;
    }
  }
  if (job.options.option_byte & PRINT_FRAME) draw_job_frame(painter, job);
  return true;
}

}  // namespace

// The content shares the band's pixels (a one-bit band's columns start on whole bytes) with the
// engines that turn an image into output at once, the printer's and an image's; any other engine
// (the print preview records its pages and draws them later) gets a copy, since the band's buffers
// are reused for the next band.
void draw_band(QPainter& painter, const PRINT_PAGE& page, uint32_t colour_mode, int32_t first_row, const QImage& band) {
  const uint32_t background = picture_background(colour_mode);
  const QRect area(page.left, page.top + first_row, page.width, band.height());
  if (background != PURE_WHITE) painter.fillRect(area, QColor::fromRgb(background));
  const QRect content = band_content(band, background);
  if (content.isEmpty()) return;
  const int bytes_left = band.format() == QImage::Format_Mono ? content.left() / 8 : content.left() * 4;
  QImage part(band.constScanLine(content.top()) + bytes_left, content.width(), content.height(), band.bytesPerLine(),
              band.format());
  if (band.format() == QImage::Format_Mono) part.setColorTable(band.colorTable());
  const QPaintEngine::Type engine = painter.paintEngine() ? painter.paintEngine()->type() : QPaintEngine::User;
  const bool draws_at_once = engine == QPaintEngine::Pdf || engine == QPaintEngine::Raster;
  painter.drawImage(content.translated(area.topLeft()), draws_at_once ? part : part.copy());
}

int32_t print_band_rows(const PRINT_PAGE& page) {
  const uint64_t row_bytes = uint64_t(std::max(page.width, 1)) * 4;
  return int32_t(std::clamp<uint64_t>(BAND_BYTES / row_bytes, 1, uint64_t(std::max(page.height, 1))));
}

bool render_page_in_bands(const PRINT_PAGE& page, uint32_t colour_mode, int32_t rows,
                          const std::function<void(int32_t, const QImage&)>& draw) {
  rows = std::max(rows, 1);
  RGB32_IMAGE picture;
  for (int32_t first = 0; first < page.height; first += rows) {
    const int32_t band_rows = std::min(rows, page.height - first);
    if (!aim_renderer_at_band(page, first, band_rows)) return false;
    const std::unique_ptr<QImage> band = render_band_image(colour_mode, picture);
    if (!band) return false;
    draw(first, *band);
  }
  element_plane.free_bits();
  return true;
}

bool OnPrint(QPainter& painter, const QPrinter& printer, int page_number, bool preview) {
  PRINT_JOB* job = current_print_job;
  if (!job) return false;
  set_status_text(str_printf(preview ? "Page %d" : "Printing page %d", page_number).c_str());
  progress_printf("Page %d of %d: 0%%", page_number, job->page_count);
  show_page_layers(*job, printer, page_number);
  return draw_page(painter, *job, printer, page_number);
}

void OnEndPrinting() {
  running_print_job.reset();
  set_status_text("");
  view_values.needs_redraw = true;
  view_hooks::redraw_if_needed();
}

bool print_pages(QPrinter& printer, const PRINT_OPTIONS& options, const std::string& job_name, bool preview) {
  if (!preview && printer.outputFormat() == QPrinter::NativeFormat)
    return print_pages_through_file(printer, print_destination_of(printer), options, job_name);
  const int pages = OnPreparePrinting(options, job_name);
  if (pages == 0) return false;
  QPainter painter;
  // A printer that will not take the painter is said so, never passed over in silence.
  if (!painter.begin(&printer)) {
    OnEndPrinting();
    show_error_text("The printer cannot be opened for printing.");
    return false;
  }
  int printed = 0;
  bool cancelled = false;
  // Ends the job whatever stopped it: an incomplete job is aborted and its file removed (a preview
  // prints to no file of its own: the printer's file name is the user's earlier choice).
  const auto end_job = [&] {
    if (printed < pages) printer.abort();
    painter.end();
    OnEndPrinting();
    if (printed < pages && !preview && !printer.outputFileName().isEmpty()) QFile::remove(printer.outputFileName());
  };
  try {
    PROGRESS_DIALOG_SCOPE progress("Printing", true);
    for (int page = 1; page <= pages; ++page) {
      if (page > 1) printer.newPage();
      if (!OnPrint(painter, printer, page, preview)) break;
      ++printed;
    }
  } catch (const USER_CANCEL_EXCEPTION&) {
    cancelled = true;
  } catch (...) {
    end_job();
    throw;
  }
  end_job();
  if (cancelled) set_status_text("Printing cancelled.");
  return printed == pages;
}

const char* print_sides(QPrinter::DuplexMode duplex, QPageLayout::Orientation orientation) {
  switch (duplex) {
    case QPrinter::DuplexNone: return "one-sided";
    case QPrinter::DuplexAuto:
      return orientation == QPageLayout::Portrait ? "two-sided-long-edge" : "two-sided-short-edge";
    case QPrinter::DuplexLongSide: return "two-sided-long-edge";
    case QPrinter::DuplexShortSide: return "two-sided-short-edge";
  }
  return "one-sided";
}

PRINT_DESTINATION print_destination_of(const QPrinter& printer) {
  PRINT_DESTINATION destination;
  destination.printer = printer.printerName().toStdString();
  destination.copies = std::max(printer.copyCount(), 1);
  destination.collate = printer.collateCopies();
  destination.sides = print_sides(printer.duplex(), printer.pageLayout().orientation());
  const QPageSize size = printer.pageLayout().pageSize();
  if (size.id() != QPageSize::Custom) destination.media = size.key().toStdString();
  return destination;
}

QStringList print_system_arguments(const PRINT_DESTINATION& destination, const std::string& title,
                                   const QString& file) {
  QStringList arguments;
  if (!destination.printer.empty()) arguments << "-d" << QString::fromStdString(destination.printer);
  if (destination.copies > 1) {
    arguments << "-n" << QString::number(destination.copies);
    if (destination.collate)
      arguments << "-o"
                << "collate=true";
  }
  arguments << "-o" << QString::fromStdString("sides=" + destination.sides);
  if (!destination.media.empty()) arguments << "-o" << QString::fromStdString("media=" + destination.media);
  if (!title.empty()) arguments << "-t" << QString::fromStdString(title);
  // Whatever the file's name, it is never read as an option.
  arguments << "--" << file;
  return arguments;
}

bool hand_to_print_system(const PRINT_DESTINATION& destination, const std::string& title, const QString& file) {
  QProcess lp;
  lp.setProcessChannelMode(QProcess::MergedChannels);
  lp.start("lp", print_system_arguments(destination, title, file));
  // lp only copies the file to the spooler: it ends in moments unless the print system is stuck.
  const bool finished = lp.waitForStarted() && lp.waitForFinished(120000);
  if (!finished) {
    lp.kill();
    lp.waitForFinished();
  }
  if (finished && lp.exitStatus() == QProcess::NormalExit && lp.exitCode() == 0) return true;
  show_error_number(25, "print", file.toLocal8Bit().constData());
  return false;
}

bool print_pages_through_file(const QPrinter& printer, const PRINT_DESTINATION& destination,
                              const PRINT_OPTIONS& options, const std::string& job_name) {
  // Readable by the user only; removed when the object goes unless the print system refused it.
  QTemporaryFile file(QDir::tempPath() + "/print-XXXXXX.pdf");
  if (!file.open()) {
    show_error_number(25, "write", file.fileName().toLocal8Bit().constData());
    return false;
  }
  const QString path = QFileInfo(file.fileName()).absoluteFilePath();
  file.close();
  QPrinter pdf(QPrinter::HighResolution);
  pdf.setOutputFormat(QPrinter::PdfFormat);
  pdf.setOutputFileName(path);
  pdf.setResolution(printer.resolution());
  pdf.setFullPage(printer.fullPage());
  pdf.setPageLayout(printer.pageLayout());
  pdf.setColorMode(printer.colorMode());
  pdf.setDocName(printer.docName());
  pdf.setCreator(printer.creator());
  // A job that stops removes its file itself; only a complete one is handed over.
  if (!print_pages(pdf, options, job_name, false)) return false;
  if (hand_to_print_system(destination, job_name, path)) return true;
  file.setAutoRemove(false);
  return false;
}

QFont print_header_font(const PRINT_OPTIONS& options, const QPrinter&) {
  QFont font;
  if (!options.header_face.empty()) font.setFamily(QString::fromStdString(options.header_face));
  if (options.header_tenths_pt > 0) font.setPointSizeF(options.header_tenths_pt / 10.0);
  return font;
}
