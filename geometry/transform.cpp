#include "geometry/transform.h"

#include <cmath>

#include "utility/process_state.h"

namespace {
constexpr double K = 0.7071067811865476;
constexpr double DEG = 0.017453292519943295;

POINT_FN g_callback = xform::identity;
ROTATION_STATE g_rotation;

bool is_default_state() {
  const ROTATION_STATE& r = g_rotation;
  return g_callback == xform::identity && r.cls == 0 && r.angle == 0 && !r.forward && !r.inverse && r.sin == 0 &&
         r.cos == 0 && r.degrees == 0 && r.radians == 0;
}

const bool registered =
    register_process_state("geometry: current point transform", is_default_state, reset_transform_state);
}  // namespace

namespace xform {
void identity(dPOINT*) {}
void rotate_p90(dPOINT* p) { *p = {-p->y, p->x}; }
void rotate_180(dPOINT* p) { *p = {-p->x, -p->y}; }
void rotate_m90(dPOINT* p) { *p = {p->y, -p->x}; }
void rotate_45(dPOINT* p) { *p = {(p->x - p->y) * K, (p->x + p->y) * K}; }
void rotate_135(dPOINT* p) { *p = {(-p->x - p->y) * K, (p->x - p->y) * K}; }
void rotate_225(dPOINT* p) { *p = {(p->y - p->x) * K, (-p->x - p->y) * K}; }
void rotate_315(dPOINT* p) { *p = {(p->x + p->y) * K, (p->y - p->x) * K}; }
void general_forward(dPOINT* p) {
  const double s = g_rotation.sin, c = g_rotation.cos;
  *p = {p->x * c - p->y * s, p->x * s + p->y * c};
}
void general_inverse(dPOINT* p) {
  const double s = g_rotation.sin, c = g_rotation.cos;
  *p = {p->x * c + p->y * s, p->y * c - p->x * s};
}
void mirror_x(dPOINT* p) { p->x = -p->x; }
void mirror_y(dPOINT* p) { p->y = -p->y; }
}  // namespace xform

void ROTATION::apply(dPOINT& p, bool inv) const {
  const POINT_FN fn = inv ? inverse : forward;
  if (!fn) return;
  // The general routines of a rotation held outside the state use its own sine and cosine.
  if (fn == xform::general_forward) p = {p.x * cos - p.y * sin, p.x * sin + p.y * cos};
  else if (fn == xform::general_inverse) p = {p.x * cos + p.y * sin, p.y * cos - p.x * sin};
  else fn(&p);
}

int64_t ROTATION::set_from_vector(int64_t dx, int64_t dy) {
  auto exact = [this](POINT_FN f, POINT_FN i, double deg) {
    forward = f;
    inverse = i;
    degrees = deg;
    radians = deg * DEG;
    sin = std::sin(radians);
    cos = std::cos(radians);
  };
  const int64_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
  if (dy == 0) {
    if (dx < 0) exact(xform::rotate_180, xform::rotate_180, 180);
    else exact(xform::identity, xform::identity, 0);
    return ax;
  }
  if (dx == 0) {
    if (dy < 0) exact(xform::rotate_m90, xform::rotate_p90, 270);
    else exact(xform::rotate_p90, xform::rotate_m90, 90);
    return ay;
  }
  const double len = vector_length(static_cast<double>(dx), static_cast<double>(dy));
  if (ax == ay) {
    if (dx < 0 && dy < 0) exact(xform::rotate_225, xform::rotate_135, 225);
    else if (dx < 0) exact(xform::rotate_135, xform::rotate_225, 135);
    else if (dy < 0) exact(xform::rotate_315, xform::rotate_45, 315);
    else exact(xform::rotate_45, xform::rotate_315, 45);
  } else {
    forward = xform::general_forward;
    inverse = xform::general_inverse;
    sin = dy / len;
    cos = dx / len;
    radians = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
    degrees = radians / DEG;
  }
  return static_cast<int64_t>(std::nearbyint(len));
}

const ROTATION_STATE& rotation_state() { return g_rotation; }
POINT_FN current_point_transform() { return g_callback; }

void set_point_transform(POINT_FN cb) { g_callback = cb ? cb : xform::identity; }
bool is_identity_transform() { return g_callback == xform::identity; }

uint8_t set_rotation_angle(double degrees) {
  ROTATION_STATE& r = g_rotation;
  int32_t a = static_cast<int32_t>(std::fmod(std::trunc(degrees), 360.0));
  if (a < 0) a += 360;
  r.angle = a;
  r.degrees = degrees;
  if (std::fmod(degrees, 90.0) == 0) {
    r.cls = static_cast<uint8_t>(a / 90);
    static const POINT_FN fwd[4] = {xform::identity, xform::rotate_p90, xform::rotate_180, xform::rotate_m90};
    static const POINT_FN inv[4] = {xform::identity, xform::rotate_m90, xform::rotate_180, xform::rotate_p90};
    r.forward = fwd[r.cls];
    r.inverse = inv[r.cls];
    return r.cls;
  }
  r.cls = ROT_OTHER;
  if (std::fmod(degrees, 45.0) == 0) {
    switch (a / 45) {
      case 3:
        r.forward = xform::rotate_135;
        r.inverse = xform::rotate_225;
        break;
      case 5:
        r.forward = xform::rotate_225;
        r.inverse = xform::rotate_135;
        break;
      case 7:
        r.forward = xform::rotate_315;
        r.inverse = xform::rotate_45;
        break;
      default:
        r.forward = xform::rotate_45;
        r.inverse = xform::rotate_315;
        break;
    }
    return r.cls;
  }
  r.forward = xform::general_forward;
  r.inverse = xform::general_inverse;
  r.radians = degrees * DEG;
  r.sin = std::sin(r.radians);
  r.cos = std::cos(r.radians);
  return r.cls;
}

uint8_t set_rotation_transform(double degrees) {
  const uint8_t c = set_rotation_angle(degrees);
  set_point_transform(g_rotation.forward);
  return c;
}

int64_t set_rotation_from_vector(int64_t dx, int64_t dy) {
  const int64_t len = g_rotation.set_from_vector(dx, dy);
  set_point_transform(g_rotation.forward);
  return len;
}

void set_mirror(bool mx) {
  g_rotation.cls = ROT_HALF_OR_MIRROR;
  g_rotation.angle = mx ? -180 : 0;
  g_rotation.forward = g_rotation.inverse = mx ? xform::mirror_x : xform::mirror_y;
}

void set_mirror_transform(bool mx) {
  set_mirror(mx);
  set_point_transform(g_rotation.forward);
}

void install_inverse_transform() { set_point_transform(g_rotation.inverse); }

void apply_forward(dPOINT* p) {
  if (g_rotation.forward) g_rotation.forward(p);
}
void apply_inverse(dPOINT* p) {
  if (g_rotation.inverse) g_rotation.inverse(p);
}

void apply_quarter_class(dPOINT* p, bool inverse) {
  const uint8_t c = g_rotation.cls;
  if (c < 1 || c > 3) return;
  const int v = inverse ? (c ^ 2) : c;
  if (v == 1) xform::rotate_p90(p);
  else if (v == 3) xform::rotate_m90(p);
  else xform::rotate_180(p);
}

void reset_transform_state() {
  g_callback = xform::identity;
  g_rotation = ROTATION_STATE{};
}

void XFORM_STATE::save() {
  callback = g_callback;
  rotation = g_rotation;
}

void XFORM_STATE::save_and_set(POINT_FN cb) {
  save();
  set_point_transform(cb);
}

void XFORM_STATE::restore() const {
  g_callback = callback;
  g_rotation = rotation;
}

void lPOINT::transform() {
  dPOINT d{static_cast<double>(x), static_cast<double>(y)};
  g_callback(&d);
  if (!(std::fabs(d.x) < 2147483647.0) || !(std::fabs(d.y) < 2147483647.0)) {
    x = NO_POINT;
    return;
  }
  set_rounded(d.x, d.y);
}

void lPOINT::rotate_forward() {
  dPOINT d{static_cast<double>(x), static_cast<double>(y)};
  apply_forward(&d);
  set_rounded(d.x, d.y);
}

void lPOINT::rotate_inverse() {
  dPOINT d{static_cast<double>(x), static_cast<double>(y)};
  apply_inverse(&d);
  set_rounded(d.x, d.y);
}

void unit_direction(double out[2], const lPOINT& v) {
  const double len = vector_length(v.x, v.y);
  if (len == 0) {
    out[0] = 0;
    out[1] = 1;
    return;
  }
  out[0] = v.y / len;
  out[1] = v.x / len;
}

void lPOINT::rotate_sc(const double sc[2]) {
  const double s = sc[0], c = sc[1];
  set_rounded(x * c - y * s, x * s + y * c);
}

void lPOINT::rotate_radians(double a) {
  if (a == 0) return;
  const double sc[2] = {std::sin(a), std::cos(a)};
  rotate_sc(sc);
}

void lPOINT::rotate_degrees(double d) { rotate_radians(d * DEG); }

void rotate_into_direction(dPOINT& out, double x, double y, int32_t dx, int32_t dy) {
  const double len = vector_length(dx, dy);
  const double c = len == 0 ? 1 : dx / len, s = len == 0 ? 0 : dy / len;
  out = {x * c - y * s, x * s + y * c};
}

void to_segment_coords(dPOINT& out, double px, double py, const POINT_PAIR& seg) {
  const double dx = static_cast<double>(seg.x2) - seg.x1, dy = static_cast<double>(seg.y2) - seg.y1;
  const double len = vector_length(dx, dy);
  const double c = len == 0 ? 1 : dx / len, s = len == 0 ? 0 : dy / len;
  const double vx = px - seg.x1, vy = py - seg.y1;
  out = {vx * c + vy * s, vy * c - vx * s};
}

void FRAME_XY::to_world(dPOINT& out, double x, double y) const {
  out = {x * cos - y * sin + ox, x * sin + y * cos + oy};
}
