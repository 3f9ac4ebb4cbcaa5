#pragma once
// The current point transform: a process-wide point callback that lPOINT::transform applies, and a
// rotation state (class, angle, forward and inverse routine, sine and cosine). One transforming
// operation at a time, on the user-interface thread. Whoever installs a temporary transform holds an
// XFORM_SCOPE (or saves and restores an XFORM_STATE), so nothing stays installed behind a caller.

#include <cstdint>

#include "geometry/point.h"

using POINT_FN = void (*)(dPOINT*);

// Rotation classes.
enum : uint8_t { ROT_NONE = 0, ROT_QUARTER = 1, ROT_HALF_OR_MIRROR = 2, ROT_THREE_QUARTERS = 3, ROT_OTHER = 4 };

// The routines; positive angles turn counter-clockwise. The general ones read the rotation state.
namespace xform {
void identity(dPOINT*);
void rotate_p90(dPOINT*);
void rotate_180(dPOINT*);
void rotate_m90(dPOINT*);
void rotate_45(dPOINT*);
void rotate_135(dPOINT*);
void rotate_225(dPOINT*);
void rotate_315(dPOINT*);
void general_forward(dPOINT*);
void general_inverse(dPOINT*);
void mirror_x(dPOINT*);
void mirror_y(dPOINT*);
}  // namespace xform

// A rotation with its own sine and cosine: the rotation state's routines plus their parameters.
struct ROTATION {
  POINT_FN forward = nullptr;
  POINT_FN inverse = nullptr;
  double sin = 0, cos = 0, degrees = 0, radians = 0;

  void apply(dPOINT& p, bool inverse_direction) const;
  // The rotation that turns +x onto (dx, dy); returns the rounded length of the vector.
  int64_t set_from_vector(int64_t dx, int64_t dy);
};

struct ROTATION_STATE : ROTATION {
  uint8_t cls = ROT_NONE;
  int32_t angle = 0;
};

// Read-only view of the rotation state (class, angle and the rest).
const ROTATION_STATE& rotation_state();
POINT_FN current_point_transform();

void set_point_transform(POINT_FN callback);
bool is_identity_transform();
uint8_t set_rotation_angle(double degrees);
uint8_t set_rotation_transform(double degrees);
int64_t set_rotation_from_vector(int64_t dx, int64_t dy);
void set_mirror(bool mirror_x);
void set_mirror_transform(bool mirror_x);
void install_inverse_transform();
void apply_forward(dPOINT* p);
void apply_inverse(dPOINT* p);
void apply_quarter_class(dPOINT* p, bool inverse);
// Back to the initial state: identity callback, rotation state zeroed.
void reset_transform_state();

// A saved copy of the whole transform state, class and angle included.
struct XFORM_STATE {
  POINT_FN callback = nullptr;
  ROTATION_STATE rotation;

  void save();
  void save_and_set(POINT_FN cb);
  void restore() const;
};

// Saves the transform state on entry and restores it on exit, also on exceptions.
class XFORM_SCOPE {
 public:
  XFORM_SCOPE() { saved_.save(); }
  explicit XFORM_SCOPE(POINT_FN cb) { saved_.save_and_set(cb); }
  ~XFORM_SCOPE() { saved_.restore(); }
  XFORM_SCOPE(const XFORM_SCOPE&) = delete;
  XFORM_SCOPE& operator=(const XFORM_SCOPE&) = delete;

 private:
  XFORM_STATE saved_;
};

// {sin, cos} of an integer vector's direction; (0, 1) for the zero vector.
void unit_direction(double out[2], const lPOINT& v);
void rotate_into_direction(dPOINT& out, double x, double y, int32_t dx, int32_t dy);
// p - start turned by minus the segment's angle: x along the segment, y the signed distance to its left.
void to_segment_coords(dPOINT& out, double px, double py, const POINT_PAIR& seg);

struct FRAME_XY {
  int32_t ox = 0, oy = 0;
  double sin = 0, cos = 1;
  void to_world(dPOINT& out, double x, double y) const;
};
