// Printing to PDF: raster pages in the four colour modes against the view's own picture, the vector
// page against the raster page, pages by board layer with their headers, the job's state after
// printing and a printer that cannot be opened.

#include "view/qt/printing.h"

#include <QImage>
#include <QPageSize>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/headless/headless_cancel.h"
#include "platform/headless/headless_ui.h"
#include "platform/qt/qt_cancel.h"
#include "utility/progress_dialog.h"
#include "utility/qt/progress_dialog_qt.h"
#include "utility/qt/tests/qt_test_helpers.h"
#include "view/tests/render_fixture.h"

namespace {

constexpr uint32_t WHITE = 0xFFFFFFFFu, BLACK = 0xFF000000u;

bool has_poppler() {
  return std::system("command -v pdftoppm >/dev/null 2>&1 && command -v pdftotext >/dev/null 2>&1") == 0;
}

class Printing : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    folder_ =
        std::filesystem::temp_directory_path() / ("printing_" + std::to_string(::getpid()) + "_" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    platform::headless_ui().reset();
    job_display.colours[0] = 0x400000;  // a dark blue background, so that the colour modes differ
    // Board layers 1, 2 and 4; the job's box is centred on (0, 0), as the view is.
    layer_setup(1, LAYER_VISIBLE, 1, 9);
    layer_setup(2, LAYER_VISIBLE, 2, 10);
    layer_setup(3, LAYER_VISIBLE, 4, 12);
    square(0, 1, 1, 21);
    square(0, 2, 1, 5, -8000, 8000);
    square(0, 3, 1, 7, 8000, -8000);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    platform::headless_ui().reset();
    RenderFixture::TearDown();
  }

  // A 4 x 3 inch page at 100 dpi, no margins: 400 x 300 device pixels.
  std::unique_ptr<QPrinter> pdf_printer(const std::string& name) const {
    auto printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString((folder_ / name).string()));
    printer->setResolution(100);
    printer->setFullPage(true);
    printer->setPageSize(QPageSize(QSizeF(4, 3), QPageSize::Inch));
    printer->setPageMargins(QMarginsF(0, 0, 0, 0));
    return printer;
  }

  // Page `page` of the PDF at 100 dpi, without smoothing.
  QImage page_picture(const std::string& name, int page = 1) const {
    const std::string prefix = (folder_ / "page").string();
    const std::string command = "pdftoppm -r 100 -aa no -aaVector no -png -f " + std::to_string(page) + " -l " +
                                std::to_string(page) + " '" + (folder_ / name).string() + "' '" + prefix + "'";
    if (std::system(command.c_str()) != 0) return {};
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      if (entry.path().extension() == ".png") {
        QImage image(QString::fromStdString(entry.path().string()));
        std::filesystem::remove(entry.path());
        return image.convertToFormat(QImage::Format_RGB32);
      }
    return {};
  }

  std::string page_texts(const std::string& name) const {
    const std::string out = (folder_ / "texts.txt").string();
    if (std::system(("pdftotext '" + (folder_ / name).string() + "' '" + out + "'").c_str()) != 0) return {};
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The view's own 41 x 41 picture in a colour mode, as the page should show it.
  static RGB32_IMAGE view_picture(uint32_t colour_mode) {
    if (colour_mode <= COLOURS_WHITE_ON_BLACK) {
      EXPECT_TRUE(render_all_layers(false, true));
      const bool white_paper = colour_mode == COLOURS_BLACK_ON_WHITE;
      RGB32_IMAGE out(41, 41);
      for (int32_t y = 0; y < 41; ++y)
        for (int32_t x = 0; x < 41; ++x)
          out.at(x, y) = element_plane.pixel(uint32_t(x), uint32_t(y)) == white_paper ? BLACK : WHITE;
      return out;
    }
    const uint32_t background = job_display.colours[0];
    if (colour_mode == SCREEN_ON_WHITE) job_display.colours[0] = 0;
    RGB32_IMAGE out = colour_pass();
    reset_render_target();
    job_display.colours[0] = background;
    if (colour_mode == SCREEN_ON_WHITE)
      for (uint32_t& p : out.pixels)
        if (p == BLACK) p = WHITE;
    return out;
  }

  std::filesystem::path folder_;
};

// Pixels of the 400 x 300 page that differ from the view's picture placed with world (0, 0) on the
// page's centre pixel (199, 149), on paper of the mode's colour.
int64_t pixels_off_the_view(const QImage& page, const RGB32_IMAGE& view, uint32_t paper) {
  int64_t differ = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      const int vx = x - 199 + 20, vy = y - 149 + 20;
      const bool inside = vx >= 0 && vx < 41 && vy >= 0 && vy < 41;
      const uint32_t expected = inside ? view.at(vx, vy) : paper;
      differ += (page.pixel(x, y) | 0xFF000000u) != (expected | 0xFF000000u);
    }
  return differ;
}

}  // namespace

TEST_F(Printing, RasterPagesShowTheViewInEachColourMode) {
  if (!has_poppler()) GTEST_SKIP() << "pdftoppm and pdftotext are not installed";
  const uint32_t blue = colorref_to_rgb32(job_display.colours[0]);
  const uint32_t papers[4] = {WHITE, BLACK, WHITE, blue};
  for (const int8_t content : {PRINT_SCREEN, PRINT_VISIBLE_LAYERS}) {
    for (uint32_t mode = 0; mode < 4; ++mode) {
      // Factor 10 at 100 dpi is the view's scale: one pixel per 1000 units.
      PRINT_OPTIONS options;
      options.content = content;
      options.factor = 10;
      options.option_byte = static_cast<uint8_t>(PRINT_RASTER | mode);
      const RGB32_IMAGE view = view_picture(mode);
      const std::unique_ptr<QPrinter> printer = pdf_printer("raster.pdf");
      ASSERT_TRUE(print_pages(*printer, options, "job", false)) << platform::headless_ui().boxes().size();
      const QImage page = page_picture("raster.pdf");
      ASSERT_EQ(page.size(), QSize(400, 300));
      // At most 0.1 % of the pixels may differ.
      EXPECT_LE(pixels_off_the_view(page, view, papers[mode]), 120) << "content " << int(content) << " mode " << mode;
      // Screen colors on white keeps the layers' colours.
      if (mode == SCREEN_ON_WHITE) {
        EXPECT_EQ(page.pixel(199, 149) | 0xFF000000u, view.at(20, 20));
      }
    }
  }
}

// Over the whole page, Screen colors on white is the page in screen colours on a black background
// with every black pixel turned white (the background, a layer drawn in black, the paper around
// the picture) and every other colour as it was.
TEST_F(Printing, ScreenColoursOnWhiteTurnsOnlyBlackWhiteOverTheWholePage) {
  if (!has_poppler()) GTEST_SKIP() << "pdftoppm and pdftotext are not installed";
  layer_setup(4, LAYER_VISIBLE, 5, 13);
  job_display.colours[13] = 0;  // a layer drawn in black
  square(0, 4, 1, 9, -8000, -8000);
  PRINT_OPTIONS options;
  options.content = PRINT_SCREEN;
  options.factor = 10;
  QImage pages[2];
  for (const uint32_t mode : {SCREEN_ON_WHITE, SCREEN_ON_BLACK}) {
    job_display.colours[0] = 0;
    options.option_byte = static_cast<uint8_t>(PRINT_RASTER | mode);
    ASSERT_TRUE(print_pages(*pdf_printer("colours.pdf"), options, "job", false));
    pages[mode == SCREEN_ON_WHITE] = page_picture("colours.pdf");
    ASSERT_EQ(pages[mode == SCREEN_ON_WHITE].size(), QSize(400, 300));
  }
  int64_t differ = 0, coloured = 0, black_left = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      const uint32_t on_black = pages[0].pixel(x, y) | 0xFF000000u;
      const uint32_t on_white = pages[1].pixel(x, y) | 0xFF000000u;
      coloured += on_black != BLACK;
      black_left += on_white == BLACK;
      differ += on_white != (on_black == BLACK ? WHITE : on_black);
    }
  EXPECT_EQ(black_left, 0);
  // The PDF rasteriser blends a few edge pixels with their neighbours, which differ on the two
  // papers: at most 0.1 % of the page.
  EXPECT_LE(differ, 120);
  // The coloured squares are on the page: more than the largest one alone.
  EXPECT_GT(coloured, 21 * 21);
}

// Escape during a page's pass ends the job as a cancel: no partial page is left, the status line
// says so (no error box) and the job is back as it was.
TEST_F(Printing, EscapeEndsThePrintJobWithoutAPartialPage) {
  if (!has_poppler()) GTEST_SKIP() << "pdftoppm and pdftotext are not installed";
  layer_attrs[1].set_name("top");
  // Enough apertures on the first page for the pass to look for Escape.
  for (int i = 0; i < 8; ++i) square(0, 1, 1, 2 + i, -15000 + i * 4000, 12000);
  PRINT_OPTIONS options;
  options.content = PRINT_ALL_BOARD_LAYERS;
  options.factor = 2;
  options.option_byte = PRINT_HEADER | PRINT_RASTER;
  platform::headless_cancel().queue_key(platform::KEY_ESCAPE);
  EXPECT_FALSE(print_pages(*pdf_printer("stopped.pdf"), options, "job", false));
  platform::headless_cancel().reset();
  EXPECT_TRUE(platform::headless_ui().boxes().empty());
  EXPECT_EQ(platform::headless_ui().pane(1), "Printing cancelled.");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "stopped.pdf"));
  EXPECT_EQ(current_print_job, nullptr);
  EXPECT_FALSE(painting_suspended());
  for (int layer = 1; layer <= 3; ++layer) EXPECT_EQ(layer_attrs[layer].cfg.state, LAYER_VISIBLE) << layer;
  // The same job without Escape prints every page.
  EXPECT_TRUE(print_pages(*pdf_printer("stopped.pdf"), options, "job", false));
  EXPECT_NE(page_texts("stopped.pdf").find("top (Board layer 1) Scale=2.00"), std::string::npos);
}

namespace {

// The program's progress dialog that clicks its own Cancel, as a user would, when it shows a text.
class CLICKED_PROGRESS_DIALOG : public QT_PROGRESS_DIALOG {
 public:
  explicit CLICKED_PROGRESS_DIALOG(std::string cancel_at) : cancel_at_(std::move(cancel_at)) {}
  void set_text(const std::string& text) override {
    QT_PROGRESS_DIALOG::set_text(text);
    texts.push_back(text);
    if (text == cancel_at_ && dialog()) post_click(dialog()->cancel_button());
  }
  std::vector<std::string> texts;

 private:
  std::string cancel_at_;
};

}  // namespace

// Cancel in the progress dialog stops the job before the next band: after the first band of page 1,
// and as page 2 begins with page 1 complete. Either way the job is aborted and its file removed (no
// half-printed document), the status line says it was cancelled, nothing is shown as an error, and
// the dialog, the cancel port and the job's state are back as they were.
TEST_F(Printing, CancelInTheProgressDialogStopsBetweenBandsAndAbortsTheJob) {
  // A column of apertures over page 1 fitted to the page: every band's pass looks for the cancel.
  for (int i = 0; i < 12; ++i) square(0, 1, 1, 2 + i, 0, -15000 + i * 2700);
  PRINT_OPTIONS options;
  options.content = PRINT_ALL_BOARD_LAYERS;
  options.option_byte = PRINT_HEADER | PRINT_RASTER | PRINT_FIT_PAGE | SCREEN_ON_WHITE;
  // 20 x 10 inches at 300 dpi: 6000 x 3000 pixels, five bands a page.
  const auto printer = [this] {
    std::unique_ptr<QPrinter> p = pdf_printer("cancelled.pdf");
    p->setResolution(300);
    p->setPageSize(QPageSize(QSizeF(20, 10), QPageSize::Inch));
    p->setPageMargins(QMarginsF(0, 0, 0, 0));
    return p;
  };
  PRINT_PAGE page;
  page.width = 6000;
  page.height = 3000;
  ASSERT_GT(page.height, print_band_rows(page));
  const int32_t first_band_percent = print_band_rows(page) * 100 / page.height;
  const struct {
    std::string cancel_at;
    const char* not_reached;
  } cases[] = {
      {"Page 1 of 3: " + std::to_string(first_band_percent) + "%...", "Page 1 of 3: 100%..."},
      {"Page 2 of 3: 0%...", "Page 2 of 3: 100%..."},
  };
  LAYER_CFG before[255];
  save_layer_cfgs(before);
  platform::QT_CANCEL cancel;
  platform::set_cancel_port(&cancel);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cancel_at);
    CLICKED_PROGRESS_DIALOG dialog(c.cancel_at);
    platform::set_progress_dialog_port(&dialog);
    EXPECT_FALSE(print_pages(*printer(), options, "job", false));
    platform::set_progress_dialog_port(nullptr);
    const auto at = std::find(dialog.texts.begin(), dialog.texts.end(), c.cancel_at);
    ASSERT_NE(at, dialog.texts.end());
    for (auto later = at + 1; later != dialog.texts.end(); ++later)
      EXPECT_EQ(later->rfind("Page", 0), std::string::npos) << *later;
    EXPECT_EQ(std::find(dialog.texts.begin(), dialog.texts.end(), c.not_reached), dialog.texts.end());
    EXPECT_EQ(dialog.dialog(), nullptr);
    EXPECT_EQ(progress_dialog, nullptr);
    EXPECT_EQ(platform::headless_ui().pane(1), "Printing cancelled.");
    EXPECT_TRUE(platform::headless_ui().boxes().empty());
    EXPECT_FALSE(std::filesystem::exists(folder_ / "cancelled.pdf"));
    EXPECT_EQ(&platform::cancel_port(), &cancel);
    EXPECT_EQ(current_print_job, nullptr);
    EXPECT_FALSE(painting_suspended());
    LAYER_CFG after[255];
    save_layer_cfgs(after);
    for (int i = 0; i < 255; ++i) EXPECT_EQ(after[i].state, before[i].state) << i + 1;
  }
  platform::set_cancel_port(nullptr);
}

TEST_F(Printing, VectorPageDiffersFromTheRasterPageOnlyAtEdges) {
  if (!has_poppler()) GTEST_SKIP() << "pdftoppm and pdftotext are not installed";
  // A round flash and a round trace besides the squares, so that arcs and sweeps are drawn too.
  set_dcode_shape(300, APERTURE_SHAPE(SHAPE_ROUND, 9000));
  add_pad(0, 1, 1, dcode_index(300), -12000, -12000);
  set_dcode_shape(301, APERTURE_SHAPE(SHAPE_ROUND, 3000));
  add_trace(0, 2, 1, dcode_index(301), -15000, 14000, 6000, 3000);
  PRINT_OPTIONS options;
  options.factor = 10;
  options.option_byte = COLOURS_BLACK_ON_WHITE;
  QImage pages[2];
  for (const bool raster : {true, false}) {
    options.option_byte = static_cast<uint8_t>(raster ? PRINT_RASTER : 0);
    const std::unique_ptr<QPrinter> printer = pdf_printer("page.pdf");
    ASSERT_TRUE(print_pages(*printer, options, "job", false));
    pages[raster] = page_picture("page.pdf");
    ASSERT_EQ(pages[raster].size(), QSize(400, 300));
  }
  const QImage& raster = pages[1];
  const QImage& vector = pages[0];
  int64_t dark = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      const bool r = qGray(raster.pixel(x, y)) < 128, v = qGray(vector.pixel(x, y)) < 128;
      dark += v;
      if (r == v) continue;
      // A difference must have a pixel of the vector's value in the raster page next to it.
      bool near_edge = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = std::clamp(x + dx, 0, 399), ny = std::clamp(y + dy, 0, 299);
          near_edge = near_edge || (qGray(raster.pixel(nx, ny)) < 128) == v;
        }
      EXPECT_TRUE(near_edge) << x << "," << y;
    }
  EXPECT_GT(dark, 21 * 21);
}

TEST_F(Printing, BoardLayerPagesWithHeadersAndTheJobAsBefore) {
  if (!has_poppler()) GTEST_SKIP() << "pdftoppm and pdftotext are not installed";
  layer_attrs[1].set_name("top");
  layer_attrs[2].set_name("inner");
  layer_attrs[3].set_name("bottom");
  LAYER_CFG before[255];
  save_layer_cfgs(before);
  const lRECT visible_before = screen_transform.visible;
  const double scale_before = screen_transform.scale_x;
  PRINT_OPTIONS options;
  options.content = PRINT_ALL_BOARD_LAYERS;
  options.factor = 2;
  options.option_byte = PRINT_HEADER;
  for (const bool raster : {true, false}) {
    options.option_byte = static_cast<uint8_t>(PRINT_HEADER | (raster ? PRINT_RASTER : 0));
    const std::unique_ptr<QPrinter> printer = pdf_printer("layers.pdf");
    ASSERT_TRUE(print_pages(*printer, options, "job", false));
    const std::string texts = page_texts("layers.pdf");
    const size_t one = texts.find("top (Board layer 1) Scale=2.00"),
                 two = texts.find("inner (Board layer 2) Scale=2.00"),
                 four = texts.find("bottom (Board layer 4) Scale=2.00");
    EXPECT_TRUE(one != std::string::npos && two != std::string::npos && four != std::string::npos && one < two &&
                two < four)
        << texts;
    // Three pages: form feeds separate them.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), '\f'), 3) << texts;
    LAYER_CFG after[255];
    save_layer_cfgs(after);
    for (int i = 0; i < 255; ++i) EXPECT_EQ(after[i].state, before[i].state) << i + 1;
    EXPECT_EQ(screen_transform.visible, visible_before);
    EXPECT_EQ(screen_transform.scale_x, scale_before);
    EXPECT_FALSE(painting_suspended());
    EXPECT_EQ(current_print_job, nullptr);
  }
}

// A page rendered in bands is the page rendered whole, pixel for pixel, in both kinds of picture:
// bands of one row, of a few rows (the last one short) and of the whole page.
TEST_F(Printing, BandsOfAnyHeightMakeThePicturePixelForPixel) {
  PRINT_PAGE page;
  page.scale_x = page.scale_y = 0.0025;
  page.width = 157;
  page.height = 101;
  page.window = {-31400, -20200, 31400, 20200};
  const TRANSFORM_SNAPSHOT before = [] {
    TRANSFORM_SNAPSHOT snapshot;
    save_transform(snapshot);
    return snapshot;
  }();
  for (const uint32_t mode : {COLOURS_BLACK_ON_WHITE, SCREEN_ON_BLACK}) {
    SCOPED_TRACE(mode);
    QImage whole;
    ASSERT_TRUE(render_page_in_bands(page, mode, page.height, [&](int32_t first, const QImage& band) {
      EXPECT_EQ(first, 0);
      // The band shows the renderer's own pixels, which go with the call: keep a copy.
      whole = band.convertToFormat(QImage::Format_RGB32).copy();
    }));
    ASSERT_EQ(whole.size(), QSize(page.width, page.height));
    for (const int32_t rows : {1, 7, 50}) {
      SCOPED_TRACE(rows);
      QImage joined(page.width, page.height, QImage::Format_RGB32);
      joined.fill(Qt::red);
      int32_t next_row = 0;
      ASSERT_TRUE(render_page_in_bands(page, mode, rows, [&](int32_t first, const QImage& band) {
        EXPECT_EQ(first, next_row);
        EXPECT_LE(band.height(), rows);
        const QImage pixels = band.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < pixels.height(); ++y)
          for (int x = 0; x < pixels.width(); ++x) joined.setPixel(x, first + y, pixels.pixel(x, y));
        next_row = first + band.height();
      }));
      EXPECT_EQ(next_row, page.height);
      EXPECT_TRUE(joined == whole);
    }
  }
  restore_transform(before);
}

// A band goes on the page as its background in one fill and its content cut out: the page shows
// the band exactly, in every colour mode, whether the content touches the band's edges, sits
// inside it on a column that is not a whole byte of a one-bit band, or is missing.
TEST(PrintBands, ABandOnThePageIsItsPicturePixelForPixel) {
  job_display.colours[0] = 0x400000;
  const uint32_t view_background = colorref_to_rgb32(job_display.colours[0]);
  const std::vector<std::vector<QPoint>> drawn = {
      {}, {{0, 0}}, {{36, 4}}, {{9, 2}, {23, 3}}, {{35, 0}, {1, 4}}, {{0, 2}, {36, 2}}};
  PRINT_PAGE page;
  page.left = 3;
  page.top = 2;
  page.width = 37;
  for (uint32_t mode = 0; mode < 4; ++mode) {
    const bool mono = mode == COLOURS_BLACK_ON_WHITE || mode == COLOURS_WHITE_ON_BLACK;
    for (const auto& pixels : drawn) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << pixels.size() << " pixels");
      QImage band(37, 5, mono ? QImage::Format_Mono : QImage::Format_RGB32);
      if (mono) {
        band.setColorTable(mode == COLOURS_BLACK_ON_WHITE ? QList<QRgb>{WHITE, BLACK} : QList<QRgb>{BLACK, WHITE});
        band.fill(0);
      } else {
        band.fill(mode == SCREEN_ON_WHITE ? WHITE : view_background);
      }
      for (const QPoint& p : pixels) band.setPixel(p, mono ? 1 : 0xFF00FF00u);
      QImage sheet(50, 20, QImage::Format_RGB32);
      sheet.fill(Qt::white);
      {
        QPainter painter(&sheet);
        draw_band(painter, page, mode, 4, band);
      }
      const QImage expected = band.convertToFormat(QImage::Format_RGB32);
      for (int y = 0; y < sheet.height(); ++y)
        for (int x = 0; x < sheet.width(); ++x) {
          const int bx = x - 3, by = y - 6;
          const bool inside = bx >= 0 && bx < 37 && by >= 0 && by < 5;
          ASSERT_EQ(sheet.pixel(x, y), inside ? expected.pixel(bx, by) : WHITE) << x << "," << y;
        }
    }
  }
  job_display = JOB_DISPLAY_STATE{};
}

// The bands of a large page stay small: their rows shrink as the page widens.
TEST(PrintBands, ABandsPictureStaysWithinItsBudgetWhateverThePage) {
  for (const int32_t width : {1, 4961, 20000, 100000}) {
    PRINT_PAGE page;
    page.width = width;
    page.height = 7016;
    const int32_t rows = print_band_rows(page);
    EXPECT_GE(rows, 1);
    EXPECT_LE(rows, page.height);
    EXPECT_LE(int64_t{rows} * width * 4, int64_t{16} << 20) << width;
  }
}

TEST_F(Printing, NothingToPrintOrNoPrinterIsSaid) {
  // Content 1 without any board layer holding elements: printing does not start.
  PRINT_OPTIONS options;
  options.content = PRINT_ALL_BOARD_LAYERS;
  for (int layer = 1; layer <= 3; ++layer) layer_attrs[layer].cfg.state = 0;
  EXPECT_FALSE(print_pages(*pdf_printer("none.pdf"), options, "job", false));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "none.pdf"));
  for (int layer = 1; layer <= 3; ++layer) layer_attrs[layer].cfg.state = LAYER_VISIBLE;
  // A printer that cannot be opened is reported, never passed over in silence.
  options.content = PRINT_SCREEN;
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString((folder_ / "no" / "such" / "x.pdf").string()));
  EXPECT_FALSE(print_pages(printer, options, "job", false));
  ASSERT_FALSE(platform::headless_ui().boxes().empty());
  EXPECT_EQ(platform::headless_ui().boxes().back().text, "The printer cannot be opened for printing.");
  EXPECT_EQ(current_print_job, nullptr);
  EXPECT_FALSE(painting_suspended());
}

// The print system's arguments carry the destination, and the file comes after "--" whatever its
// name.
TEST(PrintSystem, ArgumentsCarryTheDestinationAndEndWithTheFile) {
  struct CASE {
    PRINT_DESTINATION destination;
    std::string title;
    QStringList expected;
  };
  const QString file = "-odd name.pdf";
  const CASE cases[] = {
      {{"", 1, false, "one-sided", "A4"}, "job", {"-o", "sides=one-sided", "-o", "media=A4", "-t", "job", "--", file}},
      {{"office", 3, true, "two-sided-long-edge", ""},
       "",
       {"-d", "office", "-n", "3", "-o", "collate=true", "-o", "sides=two-sided-long-edge", "--", file}},
      {{"lab/duplex", 2, false, "two-sided-short-edge", "Letter"},
       "a b",
       {"-d", "lab/duplex", "-n", "2", "-o", "sides=two-sided-short-edge", "-o", "media=Letter", "-t", "a b", "--",
        file}},
  };
  for (const CASE& c : cases)
    EXPECT_EQ(print_system_arguments(c.destination, c.title, file), c.expected) << c.destination.printer;
}

// The destination takes the chosen printer's copies and paper; automatic duplex binds on the long
// edge of the paper as it is turned.
TEST(PrintSystem, TheDestinationIsThePrintersChoice) {
  struct CASE {
    QPrinter::DuplexMode duplex;
    QPageLayout::Orientation orientation;
    std::string sides;
  };
  const CASE cases[] = {
      {QPrinter::DuplexNone, QPageLayout::Landscape, "one-sided"},
      {QPrinter::DuplexAuto, QPageLayout::Portrait, "two-sided-long-edge"},
      {QPrinter::DuplexAuto, QPageLayout::Landscape, "two-sided-short-edge"},
      {QPrinter::DuplexLongSide, QPageLayout::Landscape, "two-sided-long-edge"},
      {QPrinter::DuplexShortSide, QPageLayout::Portrait, "two-sided-short-edge"},
  };
  for (const CASE& c : cases)
    EXPECT_EQ(print_sides(c.duplex, c.orientation), c.sides) << int(c.duplex) << " " << int(c.orientation);

  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setCopyCount(3);
  printer.setCollateCopies(true);
  const PRINT_DESTINATION destination = print_destination_of(printer);
  EXPECT_EQ(destination.copies, 3);
  EXPECT_TRUE(destination.collate);
  EXPECT_EQ(destination.media, "A4");
  printer.setPageSize(QPageSize(QSizeF(4, 3), QPageSize::Inch));
  EXPECT_EQ(print_destination_of(printer).media, "");
}

namespace {

// A print system of its own for the test: an lp first in PATH that records each call's arguments
// (one a line, a blank line after the call), keeps a copy of the file it was given and exits with
// the given code; temporary files go to a folder of the test's.
class PrintSystemFixture : public Printing {
 protected:
  void SetUp() override {
    Printing::SetUp();
    std::filesystem::create_directories(folder_ / "bin");
    std::filesystem::create_directories(temp());
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    saved_temp_ = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("PATH", ((folder_ / "bin").string() + ":" + saved_path_).c_str(), 1);
    ::setenv("TMPDIR", temp().c_str(), 1);
    set_lp_exit(0);
  }
  void TearDown() override {
    ::setenv("PATH", saved_path_.c_str(), 1);
    if (saved_temp_.empty()) ::unsetenv("TMPDIR");
    else ::setenv("TMPDIR", saved_temp_.c_str(), 1);
    Printing::TearDown();
  }

  std::string temp() const { return (folder_ / "tmp").string(); }

  void set_lp_exit(int code) {
    const std::filesystem::path lp = folder_ / "bin" / "lp";
    std::ofstream(lp) << "#!/bin/sh\nfor a; do printf '%s\\n' \"$a\" >> '" << (folder_ / "calls").string()
                      << "'; last=$a; done\necho >> '" << (folder_ / "calls").string() << "'\ncp \"$last\" '"
                      << (folder_ / "handed.pdf").string() << "'\nexit " << code << "\n";
    std::filesystem::permissions(lp, std::filesystem::perms::owner_all);
  }

  // The arguments of each call of lp.
  std::vector<QStringList> calls() const {
    std::vector<QStringList> out;
    std::ifstream in(folder_ / "calls");
    QStringList call;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) {
        call << QString::fromStdString(line);
        continue;
      }
      out.push_back(call);
      call.clear();
    }
    return out;
  }

  bool temp_is_empty() const { return std::filesystem::is_empty(temp()); }

  static PRINT_OPTIONS board_layer_pages() {
    PRINT_OPTIONS options;
    options.content = PRINT_ALL_BOARD_LAYERS;
    options.option_byte = PRINT_HEADER | PRINT_RASTER;
    return options;
  }

  const PRINT_DESTINATION office_{"office", 2, true, "two-sided-long-edge", "Letter"};

 private:
  std::string saved_path_, saved_temp_;
};

}  // namespace

// A complete job is handed over once, as a finished file with every page, and its temporary file is
// gone afterwards; a cancelled one is never handed over and leaves no file behind.
TEST_F(PrintSystemFixture, OnlyACompleteJobIsHandedOver) {
  if (!has_poppler()) GTEST_SKIP() << "pdftoppm and pdftotext are not installed";
  layer_attrs[1].set_name("top");
  for (int i = 0; i < 8; ++i) square(0, 1, 1, 2 + i, -15000 + i * 4000, 12000);
  ASSERT_TRUE(print_pages_through_file(*pdf_printer("layout.pdf"), office_, board_layer_pages(), "job"));
  const std::vector<QStringList> handed = calls();
  ASSERT_EQ(handed.size(), 1u);
  const QString file = handed[0].back();
  EXPECT_TRUE(file.startsWith(QString::fromStdString(temp()) + "/")) << file.toStdString();
  EXPECT_EQ(handed[0], print_system_arguments(office_, "job", file));
  EXPECT_TRUE(temp_is_empty());
  EXPECT_FALSE(std::filesystem::exists(folder_ / "layout.pdf"));
  const std::string texts = page_texts("handed.pdf");
  EXPECT_NE(texts.find("top (Board layer 1)"), std::string::npos);
  EXPECT_NE(texts.find("(Board layer 4)"), std::string::npos);
  EXPECT_TRUE(platform::headless_ui().boxes().empty());

  std::filesystem::remove(folder_ / "calls");
  platform::headless_cancel().queue_key(platform::KEY_ESCAPE);
  EXPECT_FALSE(print_pages_through_file(*pdf_printer("layout.pdf"), office_, board_layer_pages(), "job"));
  platform::headless_cancel().reset();
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(temp_is_empty());
  EXPECT_EQ(platform::headless_ui().pane(1), "Printing cancelled.");
  EXPECT_TRUE(platform::headless_ui().boxes().empty());
}

// A print system that refuses the file (or is not there) is an error naming the file, which is kept
// with every page so that the work is not lost.
TEST_F(PrintSystemFixture, ARefusedHandOverIsAnErrorThatKeepsTheFile) {
  set_lp_exit(1);
  EXPECT_FALSE(print_pages_through_file(*pdf_printer("layout.pdf"), office_, board_layer_pages(), "job"));
  ASSERT_EQ(calls().size(), 1u);
  const std::string file = calls()[0].back().toStdString();
  EXPECT_TRUE(std::filesystem::exists(file));
  ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
  EXPECT_EQ(platform::headless_ui().boxes()[0].text, "Error 25:\nCan't print file '" + file + "'");
  std::filesystem::remove(file);

  std::filesystem::remove(folder_ / "bin" / "lp");
  ::setenv("PATH", (folder_ / "bin").string().c_str(), 1);
  EXPECT_FALSE(hand_to_print_system(office_, "job", "/nowhere/job.pdf"));
  EXPECT_EQ(platform::headless_ui().boxes().back().text, "Error 25:\nCan't print file '/nowhere/job.pdf'");
}
