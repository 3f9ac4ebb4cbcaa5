#pragma once
// Where the edit tool draws its preview: XOR lines, arcs, dashed outlines and text on the view's
// overlay, in world coordinates. The view implements it over its screen image; the recorder keeps
// the primitives for tests, with XOR's rule that drawing the same primitive twice removes it.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "geometry/point.h"

struct lPOLYGROUP;

class OVERLAY_PORT {
 public:
  virtual ~OVERLAY_PORT() = default;
  // Makes the overlay ready for a series of XOR primitives (pen, raster operation, clip).
  virtual void prepare() = 0;
  virtual void xor_line(const lPOINT& a, const lPOINT& b) = 0;
  // An arc from start to end about centre; a full circle when start equals end.
  virtual void xor_arc(const lPOINT& centre, const lPOINT& start, const lPOINT& end, bool clockwise) = 0;
  // Every outline of the group chain translated by offset; dashed: with a thin dashed pen.
  virtual void xor_outline(const lPOLYGROUP* chain, const lPOINT& offset, bool dashed) = 0;
  // Live text of the tool (lengths, radius); drawn near the crosshair in XOR as well.
  virtual void xor_text(const lPOINT& at, const std::string& text) = 0;
  // The distance gauge's length and angle from one point to the other, beside the second.
  virtual void xor_dimension_text(const lPOINT& /*from*/, const lPOINT& /*to*/) {}
};

// Records what is on the overlay: each primitive with its parity. Two equal draws cancel, as on
// screen.
class OVERLAY_RECORDER : public OVERLAY_PORT {
 public:
  void prepare() override { ++prepared_; }
  void xor_line(const lPOINT& a, const lPOINT& b) override;
  void xor_arc(const lPOINT& centre, const lPOINT& start, const lPOINT& end, bool clockwise) override;
  void xor_outline(const lPOLYGROUP* chain, const lPOINT& offset, bool dashed) override;
  void xor_text(const lPOINT& at, const std::string& text) override;

  // The primitives now visible, one line each ("line x1,y1 x2,y2"), in a stable order.
  std::string visible() const;
  bool empty() const { return shown_.empty(); }
  int prepared() const { return prepared_; }

 private:
  void toggle(const std::string& primitive);
  std::map<std::string, int> shown_;
  int prepared_ = 0;
};
