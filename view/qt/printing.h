#pragma once
// File > Print and Print Preview on a QPrinter: the print job that holds the view's transform, the
// layer states and the redraw suspension for its life, and the pages drawn by the raster method
// (the view's renderer into its planes or an RGB32 image, copied with drawImage) or the vector
// method (element outlines filled as painter paths).

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/layers.h"
#include "view/print_layout.h"
#include "view/transform.h"

namespace platform {
class CANCEL_WATCH;
}

class PRINT_JOB {
 public:
  PRINT_JOB(const PRINT_OPTIONS& options, std::string job_name);
  ~PRINT_JOB();
  PRINT_JOB(const PRINT_JOB&) = delete;
  PRINT_JOB& operator=(const PRINT_JOB&) = delete;

  const PRINT_OPTIONS options;
  const std::string job_name;
  std::vector<int> board_layer_pages;  // content 1: one board layer per page
  int page_count = 1;
  bool page_set = false;
  PRINT_PAGE page;
  int32_t header_height = 0;

  // The layer states the job found.
  void restore_layer_states() const { restore_layer_cfgs(saved_layers_); }
  // Whether the user asked to stop (Escape, Ctrl+Break or Cancel) while the job ran, also when the
  // render pass took the request and ended its band.
  bool cancel_seen() const;

 private:
  std::unique_ptr<platform::CANCEL_WATCH> cancel_watch_;
  TRANSFORM_SNAPSHOT saved_transform_;
  LAYER_CFG saved_layers_[255];
};

// The print job running now, or null.
extern PRINT_JOB* current_print_job;

// Creates the print job; the page count, 0 when there is nothing to print (no board layer for
// content 1: the job is destroyed then).
int OnPreparePrinting(const PRINT_OPTIONS& options, const std::string& job_name);
// One page (numbered from 1) on the painter of the printer, its progress ("Page n of m: p%") and
// the cancel poll between its bands; false when it cannot be drawn (the reason shown). Throws
// USER_CANCEL_EXCEPTION when the user stops it.
bool OnPrint(QPainter& painter, const QPrinter& printer, int page_number, bool preview);
// Destroys the print job: transform, layer states and redraws back as they were.
void OnEndPrinting();

// Every page of the options on the printer: prepare, pages, end, under the progress dialog with
// Cancel. A painter that cannot begin on the printer is reported. A page that fails or is cancelled
// abandons the job: the printer's job is aborted and the file being printed to is removed, so that
// no half-printed document is left as if complete; a cancel is said in the status line. False when
// nothing or not every page was printed. A native printer (not a preview) prints through a file
// (print_pages_through_file).
bool print_pages(QPrinter& printer, const PRINT_OPTIONS& options, const std::string& job_name, bool preview);

// A native printer's job goes to the print system only once every page is drawn: the printer's
// own engine ends an aborted job by submitting what it has, so pages are drawn into a temporary PDF
// with the printer's layout, resolution and colour mode, and that file is handed over when
// complete. Where the file goes and how: the printer (empty for the print system's default), copies,
// sides and paper.
struct PRINT_DESTINATION {
  std::string printer;
  int copies = 1;
  bool collate = false;
  std::string sides = "one-sided";  // or "two-sided-long-edge", "two-sided-short-edge"
  std::string media;                // the paper's name; empty for a custom size
};
PRINT_DESTINATION print_destination_of(const QPrinter& printer);
// The sides of a duplex choice: automatic duplex binds on the paper's long edge as it is turned.
const char* print_sides(QPrinter::DuplexMode duplex, QPageLayout::Orientation orientation);
// The print system's command (lp) arguments that print file at destination under title.
QStringList print_system_arguments(const PRINT_DESTINATION& destination, const std::string& title, const QString& file);
// Runs lp (no shell) on the file; false when it cannot run or refuses the file (error 25 with the
// file's path shown).
bool hand_to_print_system(const PRINT_DESTINATION& destination, const std::string& title, const QString& file);
// print_pages for a native printer: the pages into a temporary PDF set up as printer, handed to the
// destination when every page is drawn. A cancelled or failed job submits nothing and leaves no
// file; a file the print system refuses is kept for the user, its path in the error.
bool print_pages_through_file(const QPrinter& printer, const PRINT_DESTINATION& destination,
                              const PRINT_OPTIONS& options, const std::string& job_name);

// The raster method renders a page in bands of rows, so that its memory is one band's whatever the
// page's size: the rows of a band for the page.
int32_t print_band_rows(const PRINT_PAGE& page);
// The page's picture in the colour mode, band by band from the top, each band of at most rows rows
// handed to draw with its first row (the band's image shares the renderer's buffers: it is good
// during the call only); false when a band's pass did not complete (that band is not drawn).
bool render_page_in_bands(const PRINT_PAGE& page, uint32_t colour_mode, int32_t rows,
                          const std::function<void(int32_t first_row, const QImage& band)>& draw);

// A band of the page's picture in the colour mode on the painter at its first row: the background
// painted in one fill (white paper needs none) and only the band's content as an image, so that the
// printer is not sent pictures of empty paper.
void draw_band(QPainter& painter, const PRINT_PAGE& page, uint32_t colour_mode, int32_t first_row, const QImage& band);

// The header font: the options' face and size, else the application's font.
QFont print_header_font(const PRINT_OPTIONS& options, const QPrinter& printer);
