#pragma once
// Writing ODB++ features as Gerber text of our converter dialect: millimetres with 1 nm steps,
// apertures (standard ones where the symbol allows, macros for the rest) made per symbol and
// orientation, surfaces as G36 regions closed by a ":---QTR:S" record, texts as ":---QTR:T" records
// with the text in Base64, and child steps placed by "XFM_PUSH" and its pop where the placement is
// a quarter turn, or turned here before writing where it is not.

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/converter/odb_features.h"

// User symbols that place user symbols, as deep as this.
constexpr int ODB_USER_SYMBOL_DEPTH = 8;

// Where features go: p' = R(angle) * M * p + (tx, ty) in millimetres, M negating x when mirrored,
// the angle counter-clockwise.
struct ODB_PLACE {
  double angle = 0;
  bool mirror = false;
  double tx = 0, ty = 0;

  void apply(double x, double y, double& ox, double& oy) const;
  // This placement inside `outer`.
  ODB_PLACE within(const ODB_PLACE& outer) const;
  bool identity() const { return angle == 0 && !mirror && tx == 0 && ty == 0; }
};

class ODB_GERBER_WRITER {
 public:
  // user_symbol(name, out): the parsed features of a user symbol; false when there is none.
  using USER_SYMBOLS = std::function<const ODB_FEATURES*(const std::string& name)>;

  ODB_GERBER_WRITER(std::string layer_name, USER_SYMBOLS user_symbols);

  // The features under the placement; false with error set for an unknown symbol.
  bool write_features(const ODB_FEATURES& features, const ODB_PLACE& place, bool invert, std::string& error);
  // A surface's contours as lines of a thin pen (the step profile as a board outline).
  void write_outline(const ODB_FEATURES& profile, const ODB_PLACE& place);
  // A layer of negative polarity in the matrix: its image is inverted as a whole, as the Gerber reader
  // marks a layer negative for an inverted image.
  void set_negative_image(bool negative) { negative_image_ = negative; }
  void push_transform(const ODB_PLACE& local);
  void pop_transform();

  // The whole file: header, aperture definitions, body and end.
  std::string finish() const;

 private:
  // symbol name, metric sizes, resize factor, mirror, angle, frame
  using PAD_KEY = std::tuple<std::string, bool, double, bool, double, int>;
  // The reader turns an aperture by the transform pushed where it is defined: one made inside a
  // child step is defined there, in the child's frame, and serves only that frame.
  int frame_code() const;
  int define_aperture(const std::string& definition, bool any_frame);
  int aperture_for_pad(const ODB_SYMBOL_REF& symbol, double resize, bool mirror, double angle, std::string& error);
  int make_pad_aperture(const ODB_SYMBOL_REF& symbol, double resize, bool mirror, double angle, std::string& error);
  int aperture_for_pen(const ODB_SYMBOL_REF& symbol, std::string& error);
  int make_pen_aperture(const ODB_SYMBOL_REF& symbol, std::string& error);
  int round_aperture(double diameter);
  void set_polarity(bool dark);
  void select(int dcode);
  void move(const char* code, double x, double y);
  std::string coordinate(double mm) const;
  bool write_user_symbol(const ODB_FEATURES& symbol, const ODB_FEATURE& pad, const ODB_PLACE& place, double unit,
                         bool invert, int depth, std::string& error);
  bool write_features_at_depth(const ODB_FEATURES& features, const ODB_PLACE& place, bool invert, int depth,
                               std::string& error);

  std::string layer_name_;
  USER_SYMBOLS user_symbols_;
  std::map<std::pair<int, std::string>, int> apertures_;  // frame, definition text -> D code
  std::vector<ODB_PLACE> frames_;                         // the turn and mirror of each pushed transform
  std::map<PAD_KEY, int> pad_apertures_;
  std::string definitions_, body_;
  int next_dcode_ = 10, current_dcode_ = 0;
  bool dark_ = true;
  bool negative_image_ = false;
  double last_x_ = 1e300, last_y_ = 1e300;
};
