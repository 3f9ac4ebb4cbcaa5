#pragma once
// The Gerber files of the public test sets, by path below the test data folder (FORMATS_TEST_DATA),
// in name order, and those of them that gerbv draws wrongly.

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

inline std::vector<std::string> public_gerber_files() {
  std::vector<std::string> names;
  for (const char* set : {"gerber-features", "gerber-format-examples", "gerber-regions"}) {
    const std::filesystem::path root = std::filesystem::path(FORMATS_TEST_DATA) / set;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
      if (entry.is_regular_file() && entry.path().extension() == ".gbr")
        names.push_back(std::filesystem::relative(entry.path(), FORMATS_TEST_DATA).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Public files gerbv itself draws wrongly (or not at all), with the reason: a comparison with its
// picture would say nothing of ours.
inline std::map<std::string, std::string> files_gerbv_draws_wrongly() {
  return {
      {"gerber-features/arc-strokes/single-quadrant-I-to-II.gbr",
       "gerbv picks another centre for single-quadrant arcs"},
      {"gerber-features/arc-strokes/single-quadrant-II-to-III.gbr",
       "gerbv picks another centre for single-quadrant arcs"},
      {"gerber-features/arc-strokes/single-quadrant-III-to-IV.gbr",
       "gerbv picks another centre for single-quadrant arcs"},
      {"gerber-features/arc-strokes/single-quadrant-IV-to-I.gbr",
       "gerbv picks another centre for single-quadrant arcs"},
      {"gerber-features/arc-strokes/zero-length.gbr",
       "gerbv draws a full circle for a single-quadrant arc whose ends meet"},
      {"gerber-features/macro-primitives/rotated-moire-primitive.gbr",
       "gerbv draws the rings of a turned moire about a pixel off their exact radii"},
      {"gerber-features/macros/clear-with-moire.gbr", "gerbv does not clear the cross hairs of a moire flashed clear"},
      {"gerber-format-examples/SMD_prim_20.gbr", "gerbv draws no circle primitive that carries a rotation"},
      {"gerber-format-examples/SMD_prim_20_X1.gbr", "gerbv draws no circle primitive that carries a rotation"},
      {"gerber-format-examples/SMD_prim_21.gbr", "gerbv draws no circle primitive that carries a rotation"},
      {"gerber-format-examples/SMD_prim_21_X1.gbr", "gerbv draws no circle primitive that carries a rotation"},
      {"gerber-format-examples/sample_macro.gbr", "gerbv stops on the file"},
      {"gerber-format-examples/sample_macro_X1.gbr", "gerbv stops on the file"},
  };
}
