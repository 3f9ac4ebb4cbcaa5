// libFuzzer target of the ODB++ features parser: each input is parsed as a features file in inch and
// in mm, and what parses is written as Gerber text under a plain and a turned, mirrored placement
// (every symbol name of the input goes through the standard-symbol reader on the way).

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/converter/odb_features.h"
#include "platform/converter/odb_gerber.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (bool metric : {false, true}) {
    ODB_FEATURES features;
    std::string error;
    if (!parse_odb_features(text, metric, features, error)) continue;
    for (const ODB_PLACE& place : {ODB_PLACE(), ODB_PLACE{30, true, 1, -2}}) {
      ODB_GERBER_WRITER writer("fuzz", nullptr);
      if (writer.write_features(features, place, false, error)) (void)writer.finish();
    }
  }
  return 0;
}
