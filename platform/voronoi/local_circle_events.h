#pragma once
// The builder's circle events computed in a frame moved to the sites that form them.
//
// Boost.Polygon forms a circle event (the Voronoi vertex of three sites) in doubles, tracks the
// relative error of every step, and redoes the event in multi-precision arithmetic when the centre
// or its lowest point may be more than 64 ulps off. Its formulas take the sites' absolute
// coordinates: the constant of a segment's line, cross(p0, p1), is as large as the coordinates times
// the segment's length, and the centre of three segments that turn by a few degrees (consecutive
// edges of a traced outline, chords of an arc) comes out of the difference of such terms, a hundred
// or more ulps off. On outlines nearly every such event went to multi-precision: three quarters of
// the diagram's build, most of an offset.
//
// Here the event is formed by the same formulas from the sites moved so that a point they share (or
// the first one's start) is the origin: the terms are then as large as the sites' distances from
// each other, and the error bound of a coordinate, taken in absolute terms, is set against the ulps
// of the coordinate moved back. Where that bound holds the builder's 64 ulps, the event is kept.
// Two frequent cases the formulas still miss (a point at a segment's end, three segments two of
// which meet) come in closed forms without cancelling terms, kept where they agree with the
// formulas' own answer; the rest is formed again in long doubles, then in double-doubles, and
// what still misses exactly (of the moved sites), as before. Events of three points keep the
// builder's own path. The formulas and error bookkeeping are Boost.Polygon's
// (boost/polygon/detail/voronoi_predicates.hpp, Copyright Andrii Sydorchuk 2010-2012). Use,
// modification and distribution is subject to the Boost Software License, Version 1.0 (see
// http://www.boost.org/LICENSE_1_0.txt).

#include <boost/polygon/voronoi.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace platform::vk {

using BOOST_CTYPES = boost::polygon::detail::voronoi_ctype_traits<int32_t>;
using BOOST_PREDICATES = boost::polygon::detail::voronoi_predicates<BOOST_CTYPES>;

// How many circle events the builder formed and how many of them needed exact arithmetic (of those
// formed in the moved frame); the counts of the build running on this thread.
struct CIRCLE_EVENT_COUNTS {
  uint64_t formed = 0;
  uint64_t exact = 0;
};
inline thread_local CIRCLE_EVENT_COUNTS circle_event_counts;

// A double-double: an unevaluated sum hi + lo with |lo| <= ulp(hi) / 2, about 106 bits. Each
// operation below errs by at most a few units of 2^-106 of its result, so the bookkeeping takes
// 2^-100 as its unit (EPSILON) and gets a margin beside it.
struct DD {
  double hi = 0, lo = 0;

  DD() = default;
  DD(double v) : hi(v) {}  // NOLINT: doubles and integers take part in the formulas as they are
  DD(int v) : hi(v) {}     // NOLINT
  DD(double h, double l) : hi(h), lo(l) {}
  // An integer of up to 106 bits, exactly.
  static DD of(__int128 v) {
    const double h = static_cast<double>(v);
    return quick(h, static_cast<double>(v - static_cast<__int128>(h)));
  }
  explicit operator double() const { return hi + lo; }
  static constexpr double EPSILON = 0x1p-100;

  static DD quick(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
  }
  static DD sum(double a, double b) {
    const double s = a + b, bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
  }
  static void split(double a, double& h, double& l) {
    const double t = 134217729.0 * a;  // 2^27 + 1
    h = t - (t - a);
    l = a - h;
  }
  static DD product(double a, double b) {
    const double p = a * b;
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
  }
  friend DD operator+(const DD& a, const DD& b) {
    DD s = sum(a.hi, b.hi);
    const DD t = sum(a.lo, b.lo);
    s = quick(s.hi, s.lo + t.hi);
    return quick(s.hi, s.lo + t.lo);
  }
  friend DD operator-(const DD& a) { return {-a.hi, -a.lo}; }
  friend DD operator-(const DD& a, const DD& b) { return a + -b; }
  friend DD operator*(const DD& a, const DD& b) {
    const DD p = product(a.hi, b.hi);
    return quick(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
  }
  friend DD operator/(const DD& a, const DD& b) {
    const double q1 = a.hi / b.hi;
    DD r = a - b * DD(q1);
    const double q2 = r.hi / b.hi;
    r = r - b * DD(q2);
    const double q3 = r.hi / b.hi;
    return quick(q1, q2) + DD(q3);
  }
  DD& operator+=(const DD& b) { return *this = *this + b; }
  DD& operator-=(const DD& b) { return *this = *this - b; }
  DD& operator*=(const DD& b) { return *this = *this * b; }
  DD& operator/=(const DD& b) { return *this = *this / b; }
  friend bool operator<(const DD& a, const DD& b) { return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo); }
  friend bool operator>(const DD& a, const DD& b) { return b < a; }
  friend bool operator<=(const DD& a, const DD& b) { return !(b < a); }
  friend bool operator==(const DD& a, const DD& b) { return a.hi == b.hi && a.lo == b.lo; }
};
// Found by the robust arithmetic's unqualified calls.
inline DD get_sqrt(const DD& a) {
  if (!(a.hi > 0)) return DD(a.hi < 0 ? std::nan("") : 0.0);
  const double q = std::sqrt(a.hi);
  const DD r = a - DD::product(q, q);
  return DD::quick(q, r.hi / (2 * q));
}

template <typename SITE, typename CIRCLE>
class LOCAL_CIRCLE_FORMATION {
 public:
  void ppp(const SITE& s1, const SITE& s2, const SITE& s3, CIRCLE& c) {
    ++circle_event_counts.formed;
    lazy_.ppp(s1, s2, s3, c);
  }

  void pps(const SITE& s1, const SITE& s2, const SITE& s3, int segment_index, CIRCLE& c) {
    ++circle_event_counts.formed;
    FRAME f;
    if (!f.set(s1, s2, s3)) return lazy_.pps(s1, s2, s3, segment_index, c);
    const SITE a = f.moved(s1), b = f.moved(s2), s = f.moved(s3);
    form(
        c, f, [&](auto zero, CIRCLE& out, bool redo[3]) { local_pps(zero, a, b, s, segment_index, out, f, redo); },
        [&](CIRCLE& out, const bool redo[3]) {
          exact_.pps(s1, s2, s3, segment_index, out, redo[0], redo[1], redo[2]);
        });
  }

  void pss(const SITE& s1, const SITE& s2, const SITE& s3, int point_index, CIRCLE& c) {
    ++circle_event_counts.formed;
    FRAME f;
    if (!f.set(s1, s2, s3)) return lazy_.pss(s1, s2, s3, point_index, c);
    const SITE p = f.moved(s1), a = f.moved(s2), b = f.moved(s3);
    form(
        c, f, [&](auto zero, CIRCLE& out, bool redo[3]) { local_pss(zero, p, a, b, point_index, out, f, redo); },
        [&](CIRCLE& out, const bool redo[3]) { exact_.pss(s1, s2, s3, point_index, out, redo[0], redo[1], redo[2]); });
  }

  void sss(const SITE& s1, const SITE& s2, const SITE& s3, CIRCLE& c) {
    ++circle_event_counts.formed;
    FRAME f;
    if (!f.set(s1, s2, s3)) return lazy_.sss(s1, s2, s3, c);
    const SITE a = f.moved(s1), b = f.moved(s2), d = f.moved(s3);
    form(
        c, f, [&](auto zero, CIRCLE& out, bool redo[3]) { local_sss(zero, a, b, d, out, f, redo); },
        [&](CIRCLE& out, const bool redo[3]) { exact_.sss(s1, s2, s3, out, redo[0], redo[1], redo[2]); });
  }

 private:
  using int_x2 = int64_t;
  using ot = BOOST_PREDICATES::ot;

  // The moved frame: its origin, on the builder's grid.
  struct FRAME {
    int64_t ox = 0, oy = 0;

    static bool shared(const SITE& s, const SITE& t, int64_t& x, int64_t& y) {
      if (!s.is_segment() || !t.is_segment()) return false;
      for (const auto* p : {&s.point0(), &s.point1()})
        if (*p == t.point0() || *p == t.point1()) {
          x = p->x();
          y = p->y();
          return true;
        }
      return false;
    }
    static bool fits(const SITE& s, int64_t x, int64_t y) {
      auto in = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
      return in(s.x0() - x) && in(s.y0() - y) && in(s.x1() - x) && in(s.y1() - y);
    }
    // A point two sites share (where their lines meet), else the first site's start; false when a
    // moved coordinate would leave the builder's integers.
    bool set(const SITE& a, const SITE& b, const SITE& c) {
      if (!shared(b, c, ox, oy) && !shared(a, b, ox, oy) && !shared(a, c, ox, oy)) {
        ox = a.x0();
        oy = a.y0();
      }
      return fits(a, ox, oy) && fits(b, ox, oy) && fits(c, ox, oy);
    }
    SITE moved(const SITE& s) const {
      return SITE(static_cast<int32_t>(s.x0() - ox), static_cast<int32_t>(s.y0() - oy),
                  static_cast<int32_t>(s.x1() - ox), static_cast<int32_t>(s.y1() - oy));
    }
  };

  // The event in doubles; the coordinates that miss the bound again in long doubles (eleven bits
  // more), then in double-doubles (about 106 bits, still a fraction of the cost of the builder's
  // exact arithmetic). Moved back; what still misses is formed exactly of the sites as they are (of
  // the moved sites, a centre far from them rounded to a double would keep its error when moved
  // back near zero).
  template <typename LOCAL, typename EXACT>
  void form(CIRCLE& c, const FRAME& f, LOCAL local, EXACT exact) {
    bool redo[3];
    local(0.0, c, redo);
    auto again = [&](auto zero) {
      if (!redo[0] && !redo[1] && !redo[2]) return;
      CIRCLE wide;
      bool still[3];
      local(zero, wide, still);
      if (redo[0] && !still[0]) c.x(wide.x());
      if (redo[1] && !still[1]) c.y(wide.y());
      if (redo[2] && !still[2]) c.lower_x(wide.lower_x());
      for (int i = 0; i < 3; ++i) redo[i] = redo[i] && still[i];
    };
    again(0.0L);
    again(DD());
    const double x = static_cast<double>(f.ox), y = static_cast<double>(f.oy);
    c.x(c.x() + x);
    c.y(c.y() + y);
    c.lower_x(c.lower_x() + x);
    if (redo[0] || redo[1] || redo[2]) {
      ++circle_event_counts.exact;
      exact(c, redo);
    }
  }

  template <typename F>
  static F magnitude(const F& v) {
    return v < F(0.0) ? -v : v;
  }
  template <typename F>
  static F root(const F& v) {
    using boost::polygon::detail::get_sqrt;
    return get_sqrt(v);
  }
  // The unit of the robust arithmetic's bookkeeping in F.
  template <typename F>
  static F unit() {
    if constexpr (std::is_same_v<F, DD>) return DD(DD::EPSILON);
    else return std::numeric_limits<F>::epsilon();
  }

  // The absolute error of a difference of sums, in ulps of F times its value (the final
  // subtraction's rounding included).
  template <typename F>
  static F error_of(const boost::polygon::detail::robust_dif<boost::polygon::detail::robust_fpt<F>>& d) {
    return d.pos().fpv() * d.pos().re() + d.neg().fpv() * d.neg().re() + magnitude(d.dif().fpv());
  }
  // Whether a coordinate computed in F with the given error (ulps of F times the value), rounded to a
  // double (half an ulp of the value in the frame) and moved back by origin (half an ulp of the
  // answer), stays within the builder's 64 ulps of a double.
  template <typename F>
  static bool misses(const F& value, const F& error, int64_t origin) {
    // An infinite value (sites whose lines meet nowhere) has an infinite bound too.
    if constexpr (std::is_same_v<F, DD>) {
      if (!std::isfinite(value.hi)) return true;
    } else if (!std::isfinite(value)) {
      return true;
    }
    const F ratio = unit<F>() / F(std::numeric_limits<double>::epsilon());
    return !(error * ratio + magnitude(value) <= F(63.0) * magnitude(value + F(static_cast<double>(origin))));
  }
  // a1 * b2 - b1 * a2 of the moved sites' differences (each within 2^32), rounded once.
  template <typename F>
  static F cross(int_x2 a1, int_x2 b1, int_x2 a2, int_x2 b2) {
    const __int128 v = static_cast<__int128>(a1) * b2 - static_cast<__int128>(b1) * a2;
    if constexpr (std::is_same_v<F, DD>) return DD::of(v);
    else return static_cast<F>(v);
  }

  template <typename F>
  void local_pps(F, const SITE& site1, const SITE& site2, const SITE& site3, int segment_index, CIRCLE& c_event,
                 const FRAME& f, bool redo[3]) {
    using rfpt = boost::polygon::detail::robust_fpt<F>;
    using rdif = boost::polygon::detail::robust_dif<rfpt>;
    F line_a = F(site3.y1()) - F(site3.y0());
    F line_b = F(site3.x0()) - F(site3.x1());
    F vec_x = F(site2.y()) - F(site1.y());
    F vec_y = F(site1.x()) - F(site2.x());
    rfpt teta(cross<F>(int_x2(site3.y1()) - site3.y0(), int_x2(site3.x0()) - site3.x1(), int_x2(site2.x()) - site1.x(),
                       int_x2(site2.y()) - site1.y()),
              F(1));
    rfpt A(cross<F>(int_x2(site3.y0()) - site3.y1(), int_x2(site3.x0()) - site3.x1(), int_x2(site3.y1()) - site1.y(),
                    int_x2(site3.x1()) - site1.x()),
           F(1));
    rfpt B(cross<F>(int_x2(site3.y0()) - site3.y1(), int_x2(site3.x0()) - site3.x1(), int_x2(site3.y1()) - site2.y(),
                    int_x2(site3.x1()) - site2.x()),
           F(1));
    rfpt denom(cross<F>(int_x2(site1.y()) - site2.y(), int_x2(site1.x()) - site2.x(), int_x2(site3.y1()) - site3.y0(),
                        int_x2(site3.x1()) - site3.x0()),
               F(1));
    rfpt inv_segm_len(F(1) / root(line_a * line_a + line_b * line_b), F(3));
    rdif t;
    if (ot::eval(denom) == ot::COLLINEAR) {
      t += teta / (rfpt(F(8)) * A);
      t -= A / (rfpt(F(2)) * teta);
    } else {
      rfpt det = ((teta * teta + denom * denom) * A * B).sqrt();
      if (segment_index == 2) t -= det / (denom * denom);
      else t += det / (denom * denom);
      t += teta * (A + B) / (rfpt(F(2)) * denom * denom);
    }
    rdif c_x, c_y;
    c_x += rfpt(F(0.5) * (F(site1.x()) + F(site2.x())));
    c_x += rfpt(vec_x) * t;
    c_y += rfpt(F(0.5) * (F(site1.y()) + F(site2.y())));
    c_y += rfpt(vec_y) * t;
    rdif r, lower_x(c_x);
    r -= rfpt(line_a) * rfpt(F(site3.x0()));
    r -= rfpt(line_b) * rfpt(F(site3.y0()));
    r += rfpt(line_a) * c_x;
    r += rfpt(line_b) * c_y;
    if (r.pos().fpv() < r.neg().fpv()) r = -r;
    lower_x += r * inv_segm_len;
    c_event = CIRCLE(static_cast<double>(c_x.dif().fpv()), static_cast<double>(c_y.dif().fpv()),
                     static_cast<double>(lower_x.dif().fpv()));
    redo[0] = misses(c_x.dif().fpv(), error_of(c_x), f.ox);
    redo[1] = misses(c_y.dif().fpv(), error_of(c_y), f.oy);
    redo[2] = misses(lower_x.dif().fpv(), error_of(lower_x), f.ox);
  }

  template <typename F>
  void local_pss(F, const SITE& site1, const SITE& site2, const SITE& site3, int point_index, CIRCLE& c_event,
                 const FRAME& f, bool redo[3]) {
    using rfpt = boost::polygon::detail::robust_fpt<F>;
    using rdif = boost::polygon::detail::robust_dif<rfpt>;
    using boost::polygon::detail::is_neg;
    const auto& segm_start1 = site2.point1();
    const auto& segm_end1 = site2.point0();
    const auto& segm_start2 = site3.point0();
    const auto& segm_end2 = site3.point1();
    F a1 = F(segm_end1.x()) - F(segm_start1.x());
    F b1 = F(segm_end1.y()) - F(segm_start1.y());
    F a2 = F(segm_end2.x()) - F(segm_start2.x());
    F b2 = F(segm_end2.y()) - F(segm_start2.y());
    rfpt orientation(cross<F>(int_x2(segm_end1.y()) - segm_start1.y(), int_x2(segm_end1.x()) - segm_start1.x(),
                              int_x2(segm_end2.y()) - segm_start2.y(), int_x2(segm_end2.x()) - segm_start2.x()),
                     F(1));
    rdif c_x, c_y, lower_x;
    if (ot::eval(orientation) == ot::COLLINEAR) {
      rfpt a(a1 * a1 + b1 * b1, F(2));
      rfpt c(cross<F>(int_x2(segm_end1.y()) - segm_start1.y(), int_x2(segm_end1.x()) - segm_start1.x(),
                      int_x2(segm_start2.y()) - segm_start1.y(), int_x2(segm_start2.x()) - segm_start1.x()),
             F(1));
      rfpt det(cross<F>(int_x2(segm_end1.x()) - segm_start1.x(), int_x2(segm_end1.y()) - segm_start1.y(),
                        int_x2(site1.x()) - segm_start1.x(), int_x2(site1.y()) - segm_start1.y()) *
                   cross<F>(int_x2(segm_end1.y()) - segm_start1.y(), int_x2(segm_end1.x()) - segm_start1.x(),
                            int_x2(site1.y()) - segm_start2.y(), int_x2(site1.x()) - segm_start2.x()),
               F(3));
      rdif t;
      t -= rfpt(a1) * rfpt((F(segm_start1.x()) + F(segm_start2.x())) * F(0.5) - F(site1.x()));
      t -= rfpt(b1) * rfpt((F(segm_start1.y()) + F(segm_start2.y())) * F(0.5) - F(site1.y()));
      if (point_index == 2) t += det.sqrt();
      else t -= det.sqrt();
      t /= a;
      c_x += rfpt(F(0.5) * (F(segm_start1.x()) + F(segm_start2.x())));
      c_x += rfpt(a1) * t;
      c_y += rfpt(F(0.5) * (F(segm_start1.y()) + F(segm_start2.y())));
      c_y += rfpt(b1) * t;
      lower_x = c_x;
      if (is_neg(c)) lower_x -= rfpt(F(0.5)) * c / a.sqrt();
      else lower_x += rfpt(F(0.5)) * c / a.sqrt();
    } else {
      rfpt sqr_sum1(root(a1 * a1 + b1 * b1), F(2));
      rfpt sqr_sum2(root(a2 * a2 + b2 * b2), F(2));
      rfpt a(cross<F>(int_x2(segm_end1.x()) - segm_start1.x(), int_x2(segm_end1.y()) - segm_start1.y(),
                      int_x2(segm_start2.y()) - segm_end2.y(), int_x2(segm_end2.x()) - segm_start2.x()),
             F(1));
      if (!is_neg(a)) a += sqr_sum1 * sqr_sum2;
      else a = (orientation * orientation) / (sqr_sum1 * sqr_sum2 - a);
      rfpt or1(cross<F>(int_x2(segm_end1.y()) - segm_start1.y(), int_x2(segm_end1.x()) - segm_start1.x(),
                        int_x2(segm_end1.y()) - site1.y(), int_x2(segm_end1.x()) - site1.x()),
               F(1));
      rfpt or2(cross<F>(int_x2(segm_end2.x()) - segm_start2.x(), int_x2(segm_end2.y()) - segm_start2.y(),
                        int_x2(segm_end2.x()) - site1.x(), int_x2(segm_end2.y()) - site1.y()),
               F(1));
      rfpt det = rfpt(F(2)) * a * or1 * or2;
      rfpt c1(cross<F>(int_x2(segm_end1.y()) - segm_start1.y(), int_x2(segm_end1.x()) - segm_start1.x(),
                       int_x2(segm_end1.y()), int_x2(segm_end1.x())),
              F(1));
      rfpt c2(cross<F>(int_x2(segm_end2.x()) - segm_start2.x(), int_x2(segm_end2.y()) - segm_start2.y(),
                       int_x2(segm_end2.x()), int_x2(segm_end2.y())),
              F(1));
      rfpt inv_orientation = rfpt(F(1)) / orientation;
      rdif t, b, ix, iy;
      ix += rfpt(a2) * c1 * inv_orientation;
      ix += rfpt(a1) * c2 * inv_orientation;
      iy += rfpt(b1) * c2 * inv_orientation;
      iy += rfpt(b2) * c1 * inv_orientation;
      b += ix * (rfpt(a1) * sqr_sum2);
      b += ix * (rfpt(a2) * sqr_sum1);
      b += iy * (rfpt(b1) * sqr_sum2);
      b += iy * (rfpt(b2) * sqr_sum1);
      b -= sqr_sum1 * rfpt(cross<F>(int_x2(segm_end2.x()) - segm_start2.x(), int_x2(segm_end2.y()) - segm_start2.y(),
                                    -int_x2(site1.y()), int_x2(site1.x())),
                           F(1));
      b -= sqr_sum2 * rfpt(cross<F>(int_x2(segm_end1.x()) - segm_start1.x(), int_x2(segm_end1.y()) - segm_start1.y(),
                                    -int_x2(site1.y()), int_x2(site1.x())),
                           F(1));
      t -= b;
      if (point_index == 2) t += det.sqrt();
      else t -= det.sqrt();
      t /= (a * a);
      c_x = ix;
      c_y = iy;
      c_x += t * (rfpt(a1) * sqr_sum2);
      c_x += t * (rfpt(a2) * sqr_sum1);
      c_y += t * (rfpt(b1) * sqr_sum2);
      c_y += t * (rfpt(b2) * sqr_sum1);
      if (t.pos().fpv() < t.neg().fpv()) t = -t;
      lower_x = c_x;
      if (is_neg(orientation)) lower_x -= t * orientation;
      else lower_x += t * orientation;
    }
    c_event = CIRCLE(static_cast<double>(c_x.dif().fpv()), static_cast<double>(c_y.dif().fpv()),
                     static_cast<double>(lower_x.dif().fpv()));
    redo[0] = misses(c_x.dif().fpv(), error_of(c_x), f.ox);
    redo[1] = misses(c_y.dif().fpv(), error_of(c_y), f.oy);
    redo[2] = misses(lower_x.dif().fpv(), error_of(lower_x), f.ox);
    if constexpr (std::is_same_v<F, double>) {
      if (redo[0] || redo[1] || redo[2]) {
        const fpt_guide g{c_x.dif().fpv(), c_y.dif().fpv(), lower_x.dif().fpv(),
                          error_of(c_x),   error_of(c_y),   error_of(lower_x)};
        if (site1.point0() == site2.point0() || site1.point0() == site2.point1())
          at_segment_end(site1, site2, site3, g, c_event, f, redo);
        else if (site1.point0() == site3.point0() || site1.point0() == site3.point1())
          at_segment_end(site1, site3, site2, g, c_event, f, redo);
      }
    }
  }

  // A circle event in doubles with the absolute errors of its three coordinates (ulps times value).
  struct fpt_guide {
    double x, y, lower_x, ex, ey, elower_x;
  };

  // The point site at an end of segment b, and segment a: the circle passes through p tangent to b
  // there (its centre on b's normal through p) and touches a's line. Its two candidates come in
  // closed form from exact integer terms without cancellation; the one the doubles' own answer
  // admits, within both errors, is taken for the coordinates it keeps within the bound. Where the
  // formulas above difference far larger terms (the lines nearly parallel), this settles most of
  // what they miss.
  void at_segment_end(const SITE& point, const SITE& b, const SITE& a, const fpt_guide& g, CIRCLE& c_event,
                      const FRAME& f, bool redo[3]) {
    const int_x2 px = point.x0(), py = point.y0();
    const SITE& far = b;  // b's direction, away from p or towards it alike: only its line matters
    const int_x2 bx = int_x2(far.x1()) - far.x0(), by = int_x2(far.y1()) - far.y0();
    const int_x2 ax = int_x2(a.x1()) - a.x0(), ay = int_x2(a.y1()) - a.y0();
    const __int128 k = static_cast<__int128>(ax) * (py - a.y0()) - static_cast<__int128>(ay) * (px - a.x0());
    const __int128 dot = static_cast<__int128>(ax) * bx + static_cast<__int128>(ay) * by;
    const __int128 crs = static_cast<__int128>(ax) * by - static_cast<__int128>(ay) * bx;
    const double la = std::sqrt(static_cast<double>(static_cast<__int128>(ax) * ax + static_cast<__int128>(ay) * ay));
    const double lb = std::sqrt(static_cast<double>(static_cast<__int128>(bx) * bx + static_cast<__int128>(by) * by));
    const double kd = static_cast<double>(k), dd = static_cast<double>(dot), xd = static_cast<double>(crs);
    const double prod = la * lb;
    // The centre is p + w (-by, bx) with w = k / (prod - dot) or -k / (prod + dot); of the two
    // denominators the one that would cancel is crs^2 over the other.
    const double safe = dd >= 0 ? prod + dd : prod - dd;
    const double w_plus = dd >= 0 ? kd * safe / (xd * xd) : kd / safe;     // k / (prod - dot)
    const double w_minus = dd >= 0 ? -kd / safe : -kd * safe / (xd * xd);  // -k / (prod + dot)
    int found = -1;
    double cx[2], cy[2], lx[2], ex[2], ey[2], el[2];
    for (int i = 0; i < 2; ++i) {
      const double w = i == 0 ? w_plus : w_minus;
      if (!std::isfinite(w)) continue;
      const double tx = -w * double(by), ty = w * double(bx), r = std::fabs(w) * lb;
      cx[i] = double(px) + tx;
      cy[i] = double(py) + ty;
      lx[i] = cx[i] + r;
      // Sixteen units of rounding for w and r (each a few roundings of exact integers), one for
      // each sum.
      ex[i] = 16 * std::fabs(tx) + std::fabs(cx[i]);
      ey[i] = 16 * std::fabs(ty) + std::fabs(cy[i]);
      el[i] = 16 * (std::fabs(tx) + r) + std::fabs(cx[i]) + std::fabs(lx[i]);
      constexpr double EPS = std::numeric_limits<double>::epsilon();
      const bool fits = std::fabs(cx[i] - g.x) <= 2 * EPS * (ex[i] + g.ex) &&
                        std::fabs(cy[i] - g.y) <= 2 * EPS * (ey[i] + g.ey) &&
                        std::fabs(lx[i] - g.lower_x) <= 2 * EPS * (el[i] + g.elower_x);
      if (!fits) continue;
      if (found >= 0) return;  // both admitted: the doubles cannot tell
      found = i;
    }
    if (found < 0) return;
    if (redo[0] && !misses(cx[found], ex[found], f.ox)) {
      c_event.x(cx[found]);
      redo[0] = false;
    }
    if (redo[1] && !misses(cy[found], ey[found], f.oy)) {
      c_event.y(cy[found]);
      redo[1] = false;
    }
    if (redo[2] && !misses(lx[found], el[found], f.ox)) {
      c_event.lower_x(lx[found]);
      redo[2] = false;
    }
  }

  template <typename F>
  void local_sss(F, const SITE& site1, const SITE& site2, const SITE& site3, CIRCLE& c_event, const FRAME& f,
                 bool redo[3]) {
    using rfpt = boost::polygon::detail::robust_fpt<F>;
    using rdif = boost::polygon::detail::robust_dif<rfpt>;
    rfpt a1(F(site1.x1()) - F(site1.x0()));
    rfpt b1(F(site1.y1()) - F(site1.y0()));
    rfpt c1(cross<F>(site1.x0(), site1.y0(), site1.x1(), site1.y1()), F(1));
    rfpt a2(F(site2.x1()) - F(site2.x0()));
    rfpt b2(F(site2.y1()) - F(site2.y0()));
    rfpt c2(cross<F>(site2.x0(), site2.y0(), site2.x1(), site2.y1()), F(1));
    rfpt a3(F(site3.x1()) - F(site3.x0()));
    rfpt b3(F(site3.y1()) - F(site3.y0()));
    rfpt c3(cross<F>(site3.x0(), site3.y0(), site3.x1(), site3.y1()), F(1));
    rfpt len1 = (a1 * a1 + b1 * b1).sqrt();
    rfpt len2 = (a2 * a2 + b2 * b2).sqrt();
    rfpt len3 = (a3 * a3 + b3 * b3).sqrt();
    rfpt cross_12(cross<F>(int_x2(site1.x1()) - site1.x0(), int_x2(site1.y1()) - site1.y0(),
                           int_x2(site2.x1()) - site2.x0(), int_x2(site2.y1()) - site2.y0()),
                  F(1));
    rfpt cross_23(cross<F>(int_x2(site2.x1()) - site2.x0(), int_x2(site2.y1()) - site2.y0(),
                           int_x2(site3.x1()) - site3.x0(), int_x2(site3.y1()) - site3.y0()),
                  F(1));
    rfpt cross_31(cross<F>(int_x2(site3.x1()) - site3.x0(), int_x2(site3.y1()) - site3.y0(),
                           int_x2(site1.x1()) - site1.x0(), int_x2(site1.y1()) - site1.y0()),
                  F(1));
    rdif denom;
    denom += cross_12 * len3;
    denom += cross_23 * len1;
    denom += cross_31 * len2;
    rdif r;
    r -= cross_12 * c3;
    r -= cross_23 * c1;
    r -= cross_31 * c2;
    rdif c_x;
    c_x += a1 * c2 * len3;
    c_x -= a2 * c1 * len3;
    c_x += a2 * c3 * len1;
    c_x -= a3 * c2 * len1;
    c_x += a3 * c1 * len2;
    c_x -= a1 * c3 * len2;
    rdif c_y;
    c_y += b1 * c2 * len3;
    c_y -= b2 * c1 * len3;
    c_y += b2 * c3 * len1;
    c_y -= b3 * c2 * len1;
    c_y += b3 * c1 * len2;
    c_y -= b1 * c3 * len2;
    rdif lower_x = c_x + r;
    const rfpt denom_dif = denom.dif();
    const F d = denom_dif.fpv();
    const F x = c_x.dif().fpv() / d, y = c_y.dif().fpv() / d, lx = lower_x.dif().fpv() / d;
    c_event = CIRCLE(static_cast<double>(x), static_cast<double>(y), static_cast<double>(lx));
    // A quotient's error: the numerator's over the denominator, and the denominator's own relative
    // error (with the division's rounding) of the quotient.
    auto error = [&](const rdif& n, F q) {
      return error_of(n) / magnitude(d) + magnitude(q) * (denom_dif.re() + F(1));
    };
    redo[0] = misses(x, error(c_x, x), f.ox);
    redo[1] = misses(y, error(c_y, y), f.oy);
    redo[2] = misses(lx, error(lower_x, lx), f.ox);
    if constexpr (std::is_same_v<F, double>) {
      if (redo[0] || redo[1] || redo[2]) {
        const fpt_guide g{x, y, lx, error(c_x, x), error(c_y, y), error(lower_x, lx)};
        const SITE* s[3] = {&site1, &site2, &site3};
        for (int k = 0; k < 3; ++k)
          if (through_origin(*s[(k + 1) % 3]) && through_origin(*s[(k + 2) % 3])) {
            two_through_origin(*s[k], *s[(k + 1) % 3], *s[(k + 2) % 3], g, c_event, f, redo);
            break;
          }
      }
    }
  }

  static bool through_origin(const SITE& s) { return (s.x0() == 0 && s.y0() == 0) || (s.x1() == 0 && s.y1() == 0); }

  // Three segments of which two (i and j, in the builder's cyclic order after k) pass through the
  // origin, as two consecutive edges do at the vertex the frame is moved to: the constants of their
  // lines vanish, and the centre is c_k (a_j len_i - a_i len_j, b_j len_i - b_i len_j) / denom with
  // lower x c_k (a_j len_i - a_i len_j - cross_ij) / denom. The differences of a_j len_i and a_i len_j,
  // which cancel where the two edges nearly run on, come from exact products instead:
  // a_j^2 len_i^2 - a_i^2 len_j^2 = (a_j b_i - a_i b_j)(a_j b_i + a_i b_j). As above, the answer must
  // agree with the doubles' own within both errors.
  void two_through_origin(const SITE& sk, const SITE& si, const SITE& sj, const fpt_guide& g, CIRCLE& c_event,
                          const FRAME& f, bool redo[3]) {
    using i128 = __int128;
    const int_x2 ai = int_x2(si.x1()) - si.x0(), bi = int_x2(si.y1()) - si.y0();
    const int_x2 aj = int_x2(sj.x1()) - sj.x0(), bj = int_x2(sj.y1()) - sj.y0();
    const int_x2 ak = int_x2(sk.x1()) - sk.x0(), bk = int_x2(sk.y1()) - sk.y0();
    const double li = std::sqrt(static_cast<double>(i128(ai) * ai + i128(bi) * bi));
    const double lj = std::sqrt(static_cast<double>(i128(aj) * aj + i128(bj) * bj));
    const double lk = std::sqrt(static_cast<double>(i128(ak) * ak + i128(bk) * bk));
    const double ck = static_cast<double>(i128(sk.x0()) * sk.y1() - i128(sk.y0()) * sk.x1());
    const double cij = static_cast<double>(i128(ai) * bj - i128(bi) * aj);
    // u_q len_p - u_p len_q without cancellation (u a coordinate of the directions, v the other).
    auto spread = [](int_x2 uq, int_x2 up, int_x2 vq, int_x2 vp, double lp, double lq) {
      if ((uq > 0) != (up > 0) || uq == 0 || up == 0) return double(uq) * lp - double(up) * lq;
      const double m = static_cast<double>(i128(uq) * vp - i128(up) * vq);
      const double p = static_cast<double>(i128(uq) * vp + i128(up) * vq);
      return m * p / (double(uq) * lp + double(up) * lq);
    };
    const double ex = spread(aj, ai, bj, bi, li, lj), ey = spread(bj, bi, aj, ai, li, lj);
    // denom = cross_ij len_k + cross_jk len_i + cross_ki len_j, whose terms cancel where the three
    // turn little, is len_i len_j len_k cross(u_i - u_k, u_j - u_k) of the unit directions u:
    // cross(s_i, s_j) / len_k with s_p = d_p len_k - d_k len_p, each from spreads.
    const double six = spread(ai, ak, bi, bk, lk, li), siy = spread(bi, bk, ai, ak, lk, li);
    const double sjx = spread(aj, ak, bj, bk, lk, lj), sjy = spread(bj, bk, aj, ak, lk, lj);
    const double p1 = six * sjy, p2 = siy * sjx;
    const double denom = (p1 - p2) / lk;
    if (!(std::fabs(denom) > 0) || !std::isfinite(denom)) return;
    // Units of rounding: eight for a spread; seventeen for a product of two and one for their
    // difference, two and a half for the length and the quotient; one for each product and quotient
    // after.
    const double rd = 17 * (std::fabs(p1) + std::fabs(p2)) / std::fabs(p1 - p2) + 4;
    const double x = ck * ex / denom, y = ck * ey / denom, rr = -cij * ck / denom, lx = x + rr;
    const double errx = std::fabs(x) * (11 + rd), erry = std::fabs(y) * (11 + rd);
    const double errl = errx + std::fabs(rr) * (4 + rd) + std::fabs(lx);
    constexpr double EPS = std::numeric_limits<double>::epsilon();
    if (!(std::fabs(x - g.x) <= 2 * EPS * (errx + g.ex) && std::fabs(y - g.y) <= 2 * EPS * (erry + g.ey) &&
          std::fabs(lx - g.lower_x) <= 2 * EPS * (errl + g.elower_x)))
      return;
    if (redo[0] && !misses(x, errx, f.ox)) {
      c_event.x(x);
      redo[0] = false;
    }
    if (redo[1] && !misses(y, erry, f.oy)) {
      c_event.y(y);
      redo[1] = false;
    }
    if (redo[2] && !misses(lx, errl, f.ox)) {
      c_event.lower_x(lx);
      redo[2] = false;
    }
  }

  BOOST_PREDICATES::lazy_circle_formation_functor<SITE, CIRCLE> lazy_;
  BOOST_PREDICATES::mp_circle_formation_functor<SITE, CIRCLE> exact_;
};

// Boost.Polygon's predicates with the circle events formed as above.
struct KIT_PREDICATES : BOOST_PREDICATES {
  template <typename SITE, typename CIRCLE>
  using circle_formation_predicate =
      BOOST_PREDICATES::circle_formation_predicate<SITE, CIRCLE, BOOST_PREDICATES::circle_existence_predicate<SITE>,
                                                   LOCAL_CIRCLE_FORMATION<SITE, CIRCLE>>;
};

}  // namespace platform::vk
