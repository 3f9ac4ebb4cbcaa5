// Printing and bitmap files, on a board of 26 x 20 inches (6 layers, pads, traces and polygons):
//   BM_RasterPrint/300, /1000: one page of 26 x 20 inches to a PDF printer at 300 or 1000 dpi by the
//     raster method (7800 x 6000 and 26000 x 20000 pixels): the render into the plane, the one-bit
//     image and its lossless copy to the page. Expected growth: linear in the pixels (x 11 from 300 to
//     1000 dpi).
//   BM_ScreenColourA4Page/300, /600: one A4 page of the same board fitted to the page in screen colours
//     on white by the raster method, as File > Print makes each page of "All board layers": rendered
//     band by band into the PDF. Expected growth: linear in the pixels (x 4 from 300 to 600 dpi);
//     memory stays that of one band.
//   BM_AllBoardLayersA4/300, /600: File > Print of "All board layers" in screen colours on white by
//     the raster method: every board layer of the same board on its own fitted A4 page (six pages an
//     iteration; items are pages, so items_per_second is pages a second). Expected growth: linear in
//     the pixels (x 4 from 300 to 600 dpi); memory stays that of one band.
//   BM_FrameBmp/300, /1000: Print Frame of the same frame as a one-bit bitmap file at that resolution:
//     render and file. Expected growth: linear in the pixels.
//   BM_WriteBmpBits/1000..26000: the bitmap writer alone, a square plane of that many pixels a side.
//     Expected growth: linear in the pixels (quadratic in the side).
//   BM_VectorPrint/1000..100000: one page at 300 dpi by the vector method with N elements (pads and
//     traces), each outline filled as a path. Expected growth: linear in N.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPageSize>
#include <QPrinter>
#include <cmath>
#include <vector>

#include "bench/bench_folder.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "model/poly_ops.h"
#include "view/bmp_print.h"
#include "view/bmp_writer.h"
#include "view/qt/printing.h"
#include "view/raster_planes.h"
#include "view/render_pass.h"
#include "view/transform.h"

namespace {

constexpr int bench_layers = 6;
constexpr int32_t board_width = 26000000, board_height = 20000000;

BENCH_FOLDER folder;

void build_board(int64_t elements) {
  clear_database(true, false);
  for (int d = 0; d < 16; ++d)
    set_dcode_shape(10 + d, APERTURE_SHAPE(d % 2 ? SHAPE_SQUARE : SHAPE_ROUND, 20000 + 2000 * d));
  const int64_t per_row = static_cast<int64_t>(std::sqrt(static_cast<double>(elements))) + 1;
  const int32_t pitch_x = static_cast<int32_t>(board_width / per_row),
                pitch_y = static_cast<int32_t>(board_height / per_row);
  for (int64_t i = 0; i < elements; ++i) {
    const int layer = 1 + static_cast<int>(i % bench_layers);
    const int32_t x = static_cast<int32_t>((i % per_row) * pitch_x), y = static_cast<int32_t>((i / per_row) * pitch_y);
    if (i % 2 == 0) {
      find_or_create_bucket({0, layer, 1}, EL_PAD, dcode_index(10 + static_cast<int>((i / per_row) % 16)));
      add_pad_record(x, y);
    } else {
      find_or_create_bucket({0, layer, 1}, EL_TRACE, dcode_index(10));
      add_trace_record(x, y, x + pitch_x / 2, y + pitch_y / 3);
    }
  }
  for (int layer = 1; layer <= bench_layers; ++layer) {
    layer_attrs[layer].colour = static_cast<int8_t>(9 + layer);
    layer_attrs[layer].cfg.bnum = static_cast<uint8_t>(layer);
  }
  job_display.frame = {0, 0, board_width, board_height};
}

std::unique_ptr<QPrinter> a4_printer(int dpi) {
  auto printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(QString::fromStdString(folder.path + "/a4.pdf"));
  printer->setResolution(dpi);
  printer->setPageSize(QPageSize(QPageSize::A4));
  return printer;
}

std::unique_ptr<QPrinter> board_printer(int dpi) {
  auto printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(QString::fromStdString(folder.path + "/page.pdf"));
  printer->setResolution(dpi);
  printer->setFullPage(true);
  printer->setPageSize(QPageSize(QSizeF(26, 20), QPageSize::Inch));
  printer->setPageMargins(QMarginsF(0, 0, 0, 0));
  return printer;
}

void print_board(benchmark::State& state, int dpi, uint8_t option_byte) {
  PRINT_OPTIONS options;
  options.content = PRINT_VISIBLE_LAYERS;
  options.option_byte = option_byte;
  options.option_byte |= PRINT_FIT_PAGE;
  for (auto _ : state) {
    const std::unique_ptr<QPrinter> printer = board_printer(dpi);
    if (!print_pages(*printer, options, "bench", false)) state.SkipWithError("the page was not printed");
  }
}

void BM_RasterPrint(benchmark::State& state) {
  build_board(100000);
  const int dpi = static_cast<int>(state.range(0));
  print_board(state, dpi, PRINT_RASTER);
  state.SetItemsProcessed(state.iterations() * int64_t{26} * dpi * 20 * dpi);
  clear_database(true, false);
}
BENCHMARK(BM_RasterPrint)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ScreenColourA4Page(benchmark::State& state) {
  build_board(100000);
  const int dpi = static_cast<int>(state.range(0));
  PRINT_OPTIONS options;
  options.content = PRINT_VISIBLE_LAYERS;
  options.option_byte = PRINT_FIT_PAGE | PRINT_HEADER | PRINT_RASTER | SCREEN_ON_WHITE;
  for (auto _ : state) {
    const std::unique_ptr<QPrinter> printer = a4_printer(dpi);
    if (!print_pages(*printer, options, "bench", false)) state.SkipWithError("the page was not printed");
  }
  state.SetItemsProcessed(state.iterations());
  clear_database(true, false);
}
BENCHMARK(BM_ScreenColourA4Page)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AllBoardLayersA4(benchmark::State& state) {
  build_board(100000);
  const int dpi = static_cast<int>(state.range(0));
  PRINT_OPTIONS options;
  options.content = PRINT_ALL_BOARD_LAYERS;
  options.option_byte = PRINT_FIT_PAGE | PRINT_HEADER | PRINT_RASTER | SCREEN_ON_WHITE;
  for (auto _ : state) {
    const std::unique_ptr<QPrinter> printer = a4_printer(dpi);
    if (!print_pages(*printer, options, "bench", false)) state.SkipWithError("the pages were not printed");
  }
  state.SetItemsProcessed(state.iterations() * bench_layers);
  clear_database(true, false);
}
BENCHMARK(BM_AllBoardLayersA4)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_FrameBmp(benchmark::State& state) {
  build_board(100000);
  BMP_PRINT_OPTIONS options;
  options.flags = BMP_FRAME;
  options.resolution = static_cast<double>(state.range(0));
  for (auto _ : state)
    if (!print_to_bmp(options, folder.path + "/frame.bmp")) state.SkipWithError("the frame was not written");
  state.SetItemsProcessed(state.iterations() * int64_t{26} * state.range(0) * 20 * state.range(0));
  clear_database(true, false);
}
BENCHMARK(BM_FrameBmp)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_WriteBmpBits(benchmark::State& state) {
  const uint32_t side = static_cast<uint32_t>(state.range(0));
  const size_t stride = (side + 31) / 32 * 4 + 4;
  std::vector<uint8_t> bits(stride * side, 0x5A);
  for (auto _ : state)
    if (!write_bmp_bits(folder.path + "/bits.bmp", bits.data(), side, side, stride, 1000, false))
      state.SkipWithError("the file was not written");
  state.SetBytesProcessed(state.iterations() * int64_t(stride) * side);
}
BENCHMARK(BM_WriteBmpBits)->Arg(1000)->Arg(4000)->Arg(10000)->Arg(26000)->Unit(benchmark::kMillisecond);

void BM_VectorPrint(benchmark::State& state) {
  build_board(state.range(0));
  print_board(state, 300, COLOURS_BLACK_ON_WHITE);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  clear_database(true, false);
}
BENCHMARK(BM_VectorPrint)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
