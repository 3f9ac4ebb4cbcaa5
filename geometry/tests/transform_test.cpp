#include <gtest/gtest.h>

#include "geometry/transform.h"
#include "utility/process_state.h"

TEST(Transform, RotationAngleClasses) {
  XFORM_SCOPE scope;
  const struct {
    double deg;
    int angle, cls;
  } cases[] = {{-90, 270, 3}, {450, 90, 1}, {30.5, 30, 4}, {0, 0, 0}, {180, 180, 2}, {-45, 315, 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(set_rotation_angle(c.deg), c.cls) << c.deg;
    EXPECT_EQ(rotation_state().angle, c.angle) << c.deg;
    EXPECT_EQ(rotation_state().degrees, c.deg);
  }
  set_rotation_angle(30.5);
  EXPECT_EQ(rotation_state().forward, xform::general_forward);
  set_rotation_angle(135);
  dPOINT p{1, 0};
  apply_forward(&p);
  EXPECT_EQ(p.x, -0.7071067811865476);
  EXPECT_EQ(p.y, 0.7071067811865476);
  EXPECT_TRUE(is_identity_transform());  // setting a rotation installs nothing
}

TEST(Transform, PointTransformRoundsAndMarksOverflow) {
  XFORM_SCOPE scope;
  set_rotation_transform(90);
  lPOINT p{3, 4};
  p.transform();
  EXPECT_EQ(p, (lPOINT{-4, 3}));
  set_point_transform([](dPOINT* d) { d->x *= 3; });
  lPOINT big{1000000000, 7};
  big.transform();
  EXPECT_EQ(big.x, NO_POINT);
  EXPECT_EQ(big.y, 7);
  set_point_transform(nullptr);
  EXPECT_TRUE(is_identity_transform());
}

TEST(Transform, MirrorAndQuarterClass) {
  XFORM_SCOPE scope;
  set_mirror(true);
  EXPECT_EQ(rotation_state().cls, 2);
  EXPECT_EQ(rotation_state().angle, -180);
  set_mirror(false);
  EXPECT_EQ(rotation_state().angle, 0);
  set_rotation_angle(90);
  dPOINT p{1, 2};
  apply_quarter_class(&p, false);
  EXPECT_EQ(p.x, -2);
  apply_quarter_class(&p, true);
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.y, 2);
}

TEST(Transform, FromVectorUsesExactTurnsOnAxesAndDiagonals) {
  ROTATION r;
  const struct { int64_t dx, dy, len; } cases[] = {{-7, 0, 7}, {0, -9, 9}, {5, 5, 7}, {-5, -5, 7}, {3, 4, 5}};
  for (const auto& c : cases) {
    EXPECT_EQ(r.set_from_vector(c.dx, c.dy), c.len);
    dPOINT p{static_cast<double>(c.len), 0};
    r.apply(p, false);
    EXPECT_NEAR(p.x, c.len * c.dx / std::hypot(c.dx, c.dy), 1e-9);
    r.apply(p, true);
    EXPECT_NEAR(p.x, c.len, 1e-9);
    EXPECT_NEAR(p.y, 0, 1e-9);
  }
}

TEST(Transform, SavedStateRestoresClassAndAngleToo) {
  XFORM_STATE saved;
  saved.save();
  set_rotation_transform(90);
  EXPECT_EQ(rotation_state().cls, 1);
  saved.restore();
  EXPECT_EQ(rotation_state().cls, 0);
  EXPECT_EQ(rotation_state().angle, 0);
  EXPECT_TRUE(is_identity_transform());
}

TEST(Transform, ScopeRestoresOnException) {
  try {
    XFORM_SCOPE scope;
    set_rotation_transform(33);
    throw 1;
  } catch (int) {}
  EXPECT_TRUE(is_identity_transform());
  EXPECT_EQ(rotation_state().cls, 0);
}

// The shared test main fails a test that leaves the transform installed; this is its check.
TEST(Transform, LeftInstalledTransformIsReported) {
  set_rotation_transform(45);
  const auto changed = check_and_reset_process_states();
  EXPECT_NE(std::find(changed.begin(), changed.end(), "geometry: current point transform"), changed.end());
  EXPECT_TRUE(is_identity_transform());
  EXPECT_TRUE(check_and_reset_process_states().empty());
}

TEST(Transform, SmallRotations) {
  lPOINT p{10, 0};
  p.rotate_degrees(90);
  EXPECT_EQ(p, (lPOINT{0, 10}));
  double sc[2];
  unit_direction(sc, {0, 0});
  EXPECT_EQ(sc[0], 0);
  EXPECT_EQ(sc[1], 1);
  dPOINT d;
  to_segment_coords(d, 5, 5, {0, 0, 0, 10});
  EXPECT_NEAR(d.x, 5, 1e-12);
  EXPECT_NEAR(d.y, -5, 1e-12);
  FRAME_XY f{10, 20, 1, 0};
  f.to_world(d, 1, 0);
  EXPECT_NEAR(d.x, 10, 1e-12);
  EXPECT_NEAR(d.y, 21, 1e-12);
}
