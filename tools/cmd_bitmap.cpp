// camtool import --kind bitmap: bitmap files imported as copper polygons, as File > Import > Bitmap
// does, with the "Import Bitmap Options".

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "formats/bitmap_import.h"
#include "formats/import_commands.h"
#include "formats/report_file.h"
#include "model/dump.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "platform/bitmap/image_decoder_port.h"
#include "tools/arg_reader.h"
#include "tools/camtool.h"
#include "tools/status_transcript.h"
#include "utility/layer_set.h"
#include "utility/numbered_messages.h"

namespace camtool {

namespace {

#ifdef LUMORA_IMAGE_DECODER_MODULE
// Every bitmap camtool reads, named or guessed, is decoded through QImage, in a module loaded only
// when the first one is read.
const bool decoder_named = (platform::set_image_decoder_module(LUMORA_IMAGE_DECODER_MODULE), true);
#endif

void bitmap_help(std::ostream& os) {
  os << "usage: camtool import --kind bitmap FILE... [--bitmap-darker|--bitmap-lighter]\n"
        "                      [--bitmap-threshold N] [--save JOB] [--dump]\n\n"
        "Imports each bitmap (BMP: 1, 8, 16, 24 or 32 bits a pixel) as copper polygons centred on the\n"
        "origin, on consecutive layers.\n\n"
        "  --bitmap-darker       copper where the pixels are dark\n"
        "  --bitmap-lighter      copper where the pixels are light (the default)\n"
        "  --bitmap-threshold N  \"White starts at\" N percent of full intensity (0..100; 20)\n"
        "  --save JOB            save the job afterwards\n"
        "  --dump                print the canonical listing of the job\n";
}

struct BITMAP_ARGS {
  std::vector<std::string> files;
  std::string save_path;
  bool dump = false;
  // Starts from the options in force when the command begins, so a switch that is not given keeps
  // its present value.
  BITMAP_IMPORT_OPTIONS options = bitmap_import_options;
};

// What cannot be read is refused.
void parse_bitmap_args(const ARGS& args, BITMAP_ARGS& a) {
  ARG_READER in(args);
  while (in.next()) {
    if (in.is("--kind")) {
      in.value();  // "bitmap", or this command would not run
    } else if (in.is("--dump")) {
      a.dump = true;
    } else if (in.is("--save")) {
      a.save_path = in.value();
    } else if (in.is("--bitmap-darker")) {
      a.options.flags |= BITMAP_DARKER;
    } else if (in.is("--bitmap-lighter")) {
      // Clears just the BITMAP_DARKER bit and leaves the other flags alone. When both switches are
      // given, the later one wins.
      a.options.flags &= static_cast<uint8_t>(~BITMAP_DARKER);
    } else if (in.is("--bitmap-threshold")) {
      char* end = nullptr;
      const std::string& value = in.value();
      const double t = std::strtod(value.c_str(), &end);
      // strtod leaves end at the first character it could not read, so "20%" is refused at the
      // '%'. The empty text needs its own test because there end already stands on the terminator.
      // The range is written negated so that "nan", which fails both comparisons, is refused too;
      // 0 and 100 are accepted.
      if (value.empty() || *end != '\0' || !(t >= 0 && t <= 100)) in.refuse("a percentage from 0 to 100");
      a.options.threshold = t;
    } else if (in.is_option()) {
      in.refuse("unknown option");
    } else {
      a.files.push_back(in.arg());
    }
  }
  if (a.files.empty()) refuse_missing("FILE");
}

}  // namespace

int cmd_import_bitmap(const ARGS& args, std::ostream& out, std::ostream& err) {
  // Looks for help before anything is parsed, so help is printed even beside arguments that would
  // be refused.
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") {
      bitmap_help(out);
      return 0;
    }
  BITMAP_ARGS a;
  // Parsing comes before clear_database, so arguments that do not read are refused before the job
  // is emptied.
  parse_bitmap_args(args, a);
  install_report_file_hooks();
  STATUS_TRANSCRIPT transcript;
  clear_database(true, false);
  // The job lives for this command only, and the options return to what they were.
  struct RESTORE_AFTER {
    // The two members copy the globals when restore_after is declared, so that declaration must
    // stay above the assignments to bitmap_import_options and import_kind.
    BITMAP_IMPORT_OPTIONS options = bitmap_import_options;
    int32_t kind = import_kind;
    ~RESTORE_AFTER() {
      // Runs when the function returns, after the save and the dump have read the job.
      clear_database(true, false);
      bitmap_import_options = options;
      import_kind = kind;
    }
  } restore_after;
  bitmap_import_options = a.options;
  import_kind = IMPORT_BITMAP;
  last_error_number = 0;
  bool ok = import_selected_files(a.files);

  const std::vector<std::string> shown = transcript.messages();
  // After a good import the last message is the answer and goes to out; the ones before it go to
  // err. With three messages, the first two go to err and the third to out. After a failed import
  // they all go to err.
  for (size_t i = 0; i < shown.size(); ++i) (ok && i + 1 == shown.size() ? out : err) << shown[i] << "\n";
  if (ok && !a.save_path.empty()) {
    // Remembers how many messages were already printed, so that just those of the save follow, on
    // err.
    const size_t before = transcript.size();
    // The result replaces ok, so a good import whose save fails still ends with status 1.
    ok = save_job_file(a.save_path, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1);
    for (const std::string& t : transcript.messages(before)) err << t << "\n";
  }
  // Not tied to ok: after a failure the listing shows the job as it stands.
  if (a.dump) out << dump_job();
  return ok ? 0 : 1;
}

}  // namespace camtool
