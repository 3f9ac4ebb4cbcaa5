// The page of a print: scale and window by factor and to fit page, devices with unequal
// resolutions, the empty job, and the title and header texts.

#include "view/print_layout.h"

#include <gtest/gtest.h>

namespace {

PRINT_OPTIONS options_of(bool fit, double factor) {
  PRINT_OPTIONS o;
  o.option_byte = fit ? PRINT_FIT_PAGE : 0;
  o.factor = factor;
  return o;
}

}  // namespace

TEST(PrintLayout, ScaleAndWindowOfThePage) {
  constexpr double per_inch = 1e6;
  // A 2 x 1 inch window centred at (1, 0.5) inch on a 400 x 300 pixel area at 100 dpi.
  const lRECT window{0, 0, 2000000, 1000000};
  struct CASE {
    const char* name;
    PRINT_OPTIONS options;
    PRINT_DEVICE device;
    double scale_x, scale_y, job_factor;
    lRECT page_window;
  } cases[] = {
      // True size: the window grows to the printable area around its centre.
      {"factor 1",
       options_of(false, 1),
       {100, 100, 400, 300, 0},
       1e-4,
       1e-4,
       1.0,
       {-1000000, -1000000, 3000000, 2000000}},
      {"factor 2", options_of(false, 2), {100, 100, 400, 300, 0}, 2e-4, 2e-4, 2.0, {0, -250000, 2000000, 1250000}},
      // The header's rows are not part of the picture.
      {"factor 1 with header",
       options_of(false, 1),
       {100, 100, 400, 300, 100},
       1e-4,
       1e-4,
       1.0,
       {-1000000, -500000, 3000000, 1500000}},
      // Fit: 400 - 2 x 32 pixels across 2 inches (the height leaves more room).
      {"fit", options_of(true, 1), {100, 100, 400, 300, 0}, 168e-6, 168e-6, 1.68, {-190476, -392857, 2190476, 1392857}},
      // 600 x 300 dpi: fitted in pixels (708 rows less the margins across 1 inch), then the y scale
      // is halved so that the paper shows the window's shape.
      {"fit 600 x 300",
       options_of(true, 1),
       {600, 300, 2400, 900, 0},
       708e-6,
       354e-6,
       1.18,
       {-694915, -771186, 2694915, 1771186}},
  };
  for (const CASE& c : cases) {
    const PRINT_PAGE page = layout_print_page(c.options, c.device, window, per_inch);
    EXPECT_NEAR(page.scale_x, c.scale_x, 1e-12) << c.name;
    EXPECT_NEAR(page.scale_y, c.scale_y, 1e-12) << c.name;
    EXPECT_NEAR(page.job_factor, c.job_factor, 1e-9) << c.name;
    EXPECT_EQ(page.window, c.page_window) << c.name;
    EXPECT_EQ(page.top, c.device.header_height) << c.name;
    EXPECT_EQ(page.height, c.device.printable_height - c.device.header_height) << c.name;
  }
  // Fit to page of an empty job prints at true size.
  const PRINT_PAGE empty = layout_print_page(options_of(true, 1), {300, 300, 2400, 3000, 0}, {0, 0, 0, 0}, per_inch);
  EXPECT_DOUBLE_EQ(empty.job_factor, 1.0);
  EXPECT_DOUBLE_EQ(empty.scale_x, 300 / per_inch);
}

TEST(PrintLayout, TitlesAndHeader) {
  EXPECT_EQ(print_page_title(PRINT_SCREEN, "job", "", 0), "job (Current screen)");
  EXPECT_EQ(print_page_title(PRINT_VISIBLE_LAYERS, "job", "", 0), "job (Visible layers)");
  EXPECT_EQ(print_page_title(PRINT_ALL_BOARD_LAYERS, "job", "top.gbr", 4), "top.gbr (Board layer 4)");
  EXPECT_EQ(print_page_title(PRINT_CURRENT_BOARD_LAYER, "job", "bottom", 2), "bottom (Board layer 2)");
  // 3 June 1993, 21:49:08 local time: the day is padded to two places as the C library writes it.
  std::tm when{};
  when.tm_year = 93, when.tm_mon = 5, when.tm_mday = 3, when.tm_hour = 21, when.tm_min = 49, when.tm_sec = 8;
  when.tm_isdst = -1;
  EXPECT_EQ(print_header_text("job (Visible layers)", 2, std::mktime(&when)),
            "job (Visible layers) Scale=2.00  Thu Jun  3 21:49:08 1993");
}
