/*
 * Checks the in-place TMatrix operations against matrices written by hand with FromRows and read
 * back through Apply, which treats grid as column-major. Busy gives a start whose 3x3 part and
 * translation are all non-zero, and each operation's result is compared with Busy post-multiplied
 * by that operation's textbook matrix. Further tests pin the sign of each rotation with quarter
 * turns of basis vectors, the order in which Rotate composes its three angles, that row 3 is never
 * written, and what Inverse gives for rigid and for scaled transforms.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/math/math.h"
#include "math_test_helpers.h"

namespace tessel {
namespace {

using test::Apply;
using test::ExpectMatrixNear;
using test::ExpectVectorNear;
using test::FromRows;
using test::Identity;
using test::MaxDifference;

// The textbook right-handed rotations for column vectors, angle in degrees.
TMatrix PaperRx(double degrees) {
  // The trig runs in double and FromRows rounds each element to float once, so the reference
  // carries almost no error of its own.
  const double c = std::cos(degrees * kDegToRad), s = std::sin(degrees * kDegToRad);
  return FromRows({{{1, 0, 0, 0}, {0, c, -s, 0}, {0, s, c, 0}, {0, 0, 0, 1}}});
}
TMatrix PaperRy(double degrees) {
  const double c = std::cos(degrees * kDegToRad), s = std::sin(degrees * kDegToRad);
  // Unlike Rx and Rz, the negative sine sits below the diagonal here; at 90 degrees the rows are
  // (0,0,1), (0,1,0), (-1,0,0), which turns +z to +x.
  return FromRows({{{c, 0, s, 0}, {0, 1, 0, 0}, {-s, 0, c, 0}, {0, 0, 0, 1}}});
}
TMatrix PaperRz(double degrees) {
  const double c = std::cos(degrees * kDegToRad), s = std::sin(degrees * kDegToRad);
  return FromRows({{{c, -s, 0, 0}, {s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}});
}

// A transform with a translation, all three rotations and a non-uniform scale, so that every
// element of the 3x3 part and the translation is non-zero.
TMatrix Busy() {
  // Each call post-multiplies, so a point is scaled first, then rotated, then translated: Busy
  // maps p to T * R * S * p.
  TMatrix m = Identity();
  m.Translate(1.0f, -2.0f, 3.0f);
  m.Rotate(15.0f, -40.0f, 70.0f);
  m.Scale(1.5f, 0.5f, 2.0f);
  return m;
}

// Only a default-constructed matrix is zeroed; the other tests call LoadIdentity through Identity
// before any operation.
TEST(MatrixTest, NewMatrixIsAllZeros) {
  const TMatrix m;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(m.grid[i][j], 0.0f) << "grid[" << i << "][" << j << "]";
    }
  }
}

TEST(MatrixTest, StorageIsColumnMajorAsOpenGLReadsIt) {
  TMatrix m = Identity();
  m.Translate(7.0f, 8.0f, 9.0f);
  // Reading grid as 16 consecutive floats, column 3 (the translation) occupies offsets 12 to 15.
  const float* gl = &m.grid[0][0];
  EXPECT_EQ(gl[12], 7.0f);
  EXPECT_EQ(gl[13], 8.0f);
  EXPECT_EQ(gl[14], 9.0f);
  EXPECT_EQ(gl[15], 1.0f);
  // The point (1,1,1) plus the translation (7,8,9) is (8,9,10), exact in float, so the tolerance
  // is zero.
  ExpectVectorNear(Apply(m, 1.0f, 1.0f, 1.0f, 1.0f), {8.0f, 9.0f, 10.0f}, 0.0);
}

TEST(MatrixTest, MultiplyMatchesAHandWorkedProduct) {
  TMatrix a = FromRows({{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {0, 0, 0, 1}}});
  const TMatrix b = FromRows({{{2, 0, 1, 3}, {1, 1, 0, -1}, {0, 2, 1, 2}, {0, 0, 0, 1}}});
  // Multiply stores a * b back into a and returns 0.
  EXPECT_EQ(a.Multiply(b), 0);
  // Row 0 times column 0 of b is 1*2 + 2*1 + 3*0 + 4*0 = 4, and times column 3 is 1*3 + 2*(-1) +
  // 3*2 + 4*1 = 11.
  const TMatrix expected = FromRows({{{4, 8, 4, 11}, {16, 20, 12, 31}, {28, 32, 20, 51}, {0, 0, 0, 1}}});
  ExpectMatrixNear(a, expected, 0.0);
}

TEST(MatrixTest, MultiplyByItselfUsesTheOldValues) {
  TMatrix squared = Busy();
  const TMatrix original = squared.Copy();
  // The argument aliases the target; the result must still equal the product of two separate
  // copies, to the last bit.
  squared.Multiply(squared);
  TMatrix expected = original.Copy();
  expected.Multiply(original);
  ExpectMatrixNear(squared, expected, 0.0);
}

// Every in-place operation must equal a post-multiplication by its textbook matrix. Starting from a
// busy matrix catches operations that read an element they have already overwritten.
TEST(MatrixTest, EachOperationPostMultipliesByItsMatrix) {
  struct Case {
    std::string name;
    std::function<void(TMatrix&)> op;
    TMatrix paper;
  };
  // Angles are uneven and include 250 degrees so that no element of the rotation is 0 or 1 and a
  // wrong sign or swapped element shows.
  const std::vector<Case> cases = {
      {"Translate", [](TMatrix& m) { m.Translate(4.0f, -5.0f, 0.5f); },
       FromRows({{{1, 0, 0, 4}, {0, 1, 0, -5}, {0, 0, 1, 0.5}, {0, 0, 0, 1}}})},
      {"Scale", [](TMatrix& m) { m.Scale(2.0f, -3.0f, 0.25f); },
       FromRows({{{2, 0, 0, 0}, {0, -3, 0, 0}, {0, 0, 0.25, 0}, {0, 0, 0, 1}}})},
      {"RotatePitch", [](TMatrix& m) { m.RotatePitch(33.0f); }, PaperRx(33.0)},
      {"RotateYaw", [](TMatrix& m) { m.RotateYaw(-121.0f); }, PaperRy(-121.0)},
      {"RotateRoll", [](TMatrix& m) { m.RotateRoll(250.0f); }, PaperRz(250.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMatrix actual = Busy();
    c.op(actual);
    TMatrix expected = Busy();
    // The reference is Busy * paper, the same post-multiplication order Busy itself is built with.
    expected.Multiply(c.paper);
    ExpectMatrixNear(actual, expected, 2e-6);
  }
}

// Quarter turns of the basis vectors pin down the sign of each rotation: positive angles turn
// counter-clockwise seen from the positive end of the axis.
TEST(MatrixTest, PositiveRotationsAreRightHanded) {
  struct Case {
    const char* name;
    std::function<void(TMatrix&)> op;
    TVector in;
    TVector out;
  };
  const Case cases[] = {
      {"pitch turns +y to +z", [](TMatrix& m) { m.RotatePitch(90.0f); }, {0, 1, 0}, {0, 0, 1}},
      {"pitch turns +z to -y", [](TMatrix& m) { m.RotatePitch(90.0f); }, {0, 0, 1}, {0, -1, 0}},
      {"yaw turns +z to +x", [](TMatrix& m) { m.RotateYaw(90.0f); }, {0, 0, 1}, {1, 0, 0}},
      {"yaw turns +x to -z", [](TMatrix& m) { m.RotateYaw(90.0f); }, {1, 0, 0}, {0, 0, -1}},
      {"roll turns +x to +y", [](TMatrix& m) { m.RotateRoll(90.0f); }, {1, 0, 0}, {0, 1, 0}},
      {"roll turns +y to -x", [](TMatrix& m) { m.RotateRoll(90.0f); }, {0, 1, 0}, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMatrix m = Identity();
    c.op(m);
    ExpectVectorNear(Apply(m, c.in.x, c.in.y, c.in.z, 0.0f), c.out, 1e-7);
  }
}

TEST(MatrixTest, RotateIsYawThenPitchThenRollAndNoOtherOrder) {
  TMatrix combined = Busy();
  combined.Rotate(10.0f, 20.0f, 30.0f);

  const std::array<std::function<void(TMatrix&)>, 3> steps = {
      [](TMatrix& m) { m.RotateYaw(20.0f); },
      [](TMatrix& m) { m.RotatePitch(10.0f); },
      [](TMatrix& m) { m.RotateRoll(30.0f); },
  };
  // next_permutation walks all six orders starting from this sorted one and returns false after
  // 2,1,0.
  std::array<int, 3> order = {0, 1, 2};  // yaw, pitch, roll
  do {
    TMatrix stepwise = Busy();
    for (int k : order) steps[k](stepwise);
    SCOPED_TRACE("order " + std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]));
    // Only yaw, then pitch, then roll must match Rotate exactly; each of the other five orders
    // must differ by more than 0.01, so the angles are large enough for order to matter.
    if (order == std::array<int, 3>{0, 1, 2}) {
      ExpectMatrixNear(combined, stepwise, 0.0);
    } else {
      EXPECT_GT(MaxDifference(combined, stepwise), 0.01);
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(MatrixTest, TranslateAfterScaleMovesByScaledDistances) {
  struct Case {
    TVector scale;
    TVector move;
    TVector expected_origin;
  };
  const Case cases[] = {
      {{2, 2, 2}, {1, -2, 3}, {2, -4, 6}},
      {{1, 2, 3}, {1, 1, 1}, {1, 2, 3}},
      {{-1, 0.5f, 4}, {3, 3, 3}, {-3, 1.5f, 12}},
  };
  // Scaling first makes the later translation scaled: (1,2,3) times (1,1,1) gives (1,2,3), and
  // (-1,0.5,4) times (3,3,3) gives (-3,1.5,12).
  for (const Case& c : cases) {
    TMatrix m = Identity();
    m.Scale(c.scale.x, c.scale.y, c.scale.z);
    m.Translate(c.move.x, c.move.y, c.move.z);
    ExpectVectorNear(Apply(m, 0, 0, 0, 1), c.expected_origin, 0.0);
  }
  // The other way round the translation is applied last and is not scaled.
  TMatrix m = Identity();
  m.Translate(1.0f, -2.0f, 3.0f);
  m.Scale(2.0f, 2.0f, 2.0f);
  ExpectVectorNear(Apply(m, 0, 0, 0, 1), {1.0f, -2.0f, 3.0f}, 0.0);
}

// Row 3 holds values no affine matrix has, so any write to it shows.
TEST(MatrixTest, OperationsNeverWriteRowThree) {
  // Its row 3 is (13,14,15,16), so a Multiply that used the full 4x4 product would change the
  // target's row 3.
  const TMatrix other = FromRows({{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}});
  const std::vector<std::pair<const char*, std::function<void(TMatrix&)>>> ops = {
      {"Multiply", [&](TMatrix& m) { m.Multiply(other); }},
      {"Multiply self", [](TMatrix& m) { m.Multiply(m); }},
      {"Translate", [](TMatrix& m) { m.Translate(1.0f, 2.0f, 3.0f); }},
      {"Scale", [](TMatrix& m) { m.Scale(2.0f, 3.0f, 4.0f); }},
      {"Rotate", [](TMatrix& m) { m.Rotate(10.0f, 20.0f, 30.0f); }},
      {"RotatePitch", [](TMatrix& m) { m.RotatePitch(45.0f); }},
      {"RotateYaw", [](TMatrix& m) { m.RotateYaw(45.0f); }},
      {"RotateRoll", [](TMatrix& m) { m.RotateRoll(45.0f); }},
  };
  const float row3[4] = {0.25f, -0.5f, 0.75f, 3.0f};
  for (const auto& [name, op] : ops) {
    SCOPED_TRACE(name);
    TMatrix m = Busy();
    // grid[i][3] is row 3 of column i in column-major storage.
    for (int i = 0; i < 4; ++i) m.grid[i][3] = row3[i];
    op(m);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(m.grid[i][3], row3[i]) << "grid[" << i << "][3]";
    }
  }
}

TEST(MatrixTest, InverseUndoesARigidTransform) {
  TMatrix m = Identity();
  m.Translate(3.0f, -4.0f, 5.0f);
  m.Rotate(10.0f, 20.0f, 30.0f);
  m.Translate(-1.0f, 2.0f, 0.5f);
  m.RotatePitch(-70.0f);
  const TMatrix inv = m.Inverse();

  // Inverse must leave row 3 exactly (0,0,0,1), not merely close to it.
  EXPECT_EQ(inv.grid[0][3], 0.0f);
  EXPECT_EQ(inv.grid[1][3], 0.0f);
  EXPECT_EQ(inv.grid[2][3], 0.0f);
  EXPECT_EQ(inv.grid[3][3], 1.0f);

  TMatrix forward_back = m.Copy();
  forward_back.Multiply(inv);
  // Both orders must give identity within 2e-6, since the transform mixes translations and
  // rotations in between.
  ExpectMatrixNear(forward_back, Identity(), 2e-6);
  TMatrix back_forward = inv.Copy();
  back_forward.Multiply(m);
  ExpectMatrixNear(back_forward, Identity(), 2e-6);
}

TEST(MatrixTest, InverseIgnoresScale) {
  for (const TVector scale : {TVector{2, 2, 2}, TVector{1, 1, 0.5f}}) {
    TMatrix m = Identity();
    m.Translate(3.0f, -4.0f, 5.0f);
    m.Rotate(10.0f, 20.0f, 30.0f);
    m.Scale(scale.x, scale.y, scale.z);
    TMatrix product = m.Copy();
    product.Multiply(m.Inverse());
    // The test requires the product to stay more than 0.1 from identity for uniform and
    // non-uniform scale alike, so Inverse undoes only rigid transforms.
    EXPECT_GT(MaxDifference(product, Identity()), 0.1) << "scale " << scale.x << " " << scale.y << " " << scale.z;
  }
}

TEST(MatrixTest, CopyAndOverwriteTakeAllSixteenElements) {
  const TMatrix source = FromRows({{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}});
  TMatrix target = Busy();
  // Overwrite returns 0 and, unlike the operations above, copies row 3 as well, here
  // (13,14,15,16).
  EXPECT_EQ(target.Overwrite(source), 0);
  ExpectMatrixNear(target, source, 0.0);
  ExpectMatrixNear(source.Copy(), source, 0.0);
}

}  // namespace
}  // namespace tessel
