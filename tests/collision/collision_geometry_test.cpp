// The collision geometry library: its value types, the hit gate every test reports through, the
// sphere / triangle / edge / box sweeps, the destination methods, picking's copy into LastHit, the
// mesh builder and box tree, and the tree walk checked against testing every triangle one by one.
//
// Expected times and normals are worked out by hand from the geometry (sphere centre paths and
// the points they must touch), not taken from the library.
#include "engine/collision/collision_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tessel::colgeo_test {
namespace {

constexpr float kTol = 1e-5f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

std::string Str(Vec3 v) {
  std::ostringstream s;
  s.precision(9);
  s << "(" << v.x << ", " << v.y << ", " << v.z << ")";
  return s.str();
}

testing::AssertionResult Near(Vec3 actual, Vec3 expected, float tol = kTol) {
  if (std::fabs(actual.x - expected.x) <= tol && std::fabs(actual.y - expected.y) <= tol &&
      std::fabs(actual.z - expected.z) <= tol) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << Str(actual) << " is not within " << tol << " of " << Str(expected);
}

testing::AssertionResult Same(Vec3 actual, Vec3 expected) {
  if (actual.x == expected.x && actual.y == expected.y && actual.z == expected.z) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << Str(actual) << " != " << Str(expected);
}

// A record nothing has touched: every miss must leave it like this.
testing::AssertionResult Untouched(const CollisionRecord& r) {
  if (r.time == 1.0f && r.normal.x == 0 && r.normal.y == 0 && r.normal.z == 0 && r.surface == 0 &&
      r.triangle == 0) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "record changed: time " << r.time << ", normal " << Str(r.normal) << ", surface "
         << r.surface << ", triangle " << r.triangle;
}

bool AllFinite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Expected hit of one table row: hit == false means the call returns false and leaves the record.
struct Outcome {
  bool hit;
  float t;
  Vec3 n;
};

void ExpectOutcome(bool returned, const CollisionRecord& rec, const Outcome& want) {
  EXPECT_EQ(returned, want.hit);
  if (want.hit) {
    EXPECT_NEAR(rec.time, want.t, kTol);
    EXPECT_TRUE(Near(rec.normal, want.n));
  } else {
    EXPECT_TRUE(Untouched(rec));
  }
}

// ---- mesh helpers ----

using Tri = std::array<Vec3, 3>;

// Adds the triangles as one surface the way a caller does: corner indices offset into the
// combined vertex list, 16-bit unless asked otherwise.
void AddTriangles(CollisionMeshBuilder& builder, const std::vector<Tri>& tris, uint32_t surface,
                  bool wide = false) {
  const uint32_t base = static_cast<uint32_t>(builder.verts.size());
  std::vector<float> coords;
  std::vector<uint16_t> narrow;
  std::vector<uint32_t> wide_idx;
  for (size_t i = 0; i < tris.size(); ++i) {
    for (int c = 0; c < 3; ++c) {
      coords.insert(coords.end(), {tris[i][c].x, tris[i][c].y, tris[i][c].z});
      const uint32_t index = base + static_cast<uint32_t>(3 * i + c);
      narrow.push_back(static_cast<uint16_t>(index));
      wide_idx.push_back(index);
    }
  }
  const int n = static_cast<int>(tris.size());
  if (wide) {
    builder.AddSurface(n, 3 * n, wide_idx.data(), coords.data(), surface);
  } else {
    builder.AddSurface(n, 3 * n, narrow.data(), coords.data(), surface);
  }
}

void CollectLeaves(const TreeNode& node, std::vector<const TreeNode*>& out) {
  if (!node.tris.empty()) {
    out.push_back(&node);
    return;
  }
  if (node.left) CollectLeaves(*node.left, out);
  if (node.right) CollectLeaves(*node.right, out);
}

std::vector<int32_t> LeafTriangles(const CollisionMesh& mesh) {
  std::vector<const TreeNode*> leaves;
  if (mesh.root) CollectLeaves(*mesh.root, leaves);
  std::vector<int32_t> all;
  for (const TreeNode* leaf : leaves) all.insert(all.end(), leaf->tris.begin(), leaf->tris.end());
  return all;
}

std::vector<int32_t> Range(int32_t first, int32_t last) {  // first .. last inclusive
  std::vector<int32_t> v;
  for (int32_t i = first; i <= last; ++i) v.push_back(i);
  return v;
}

// A triangle shrunk to one point: its centre is that point and it adds just that point to a box.
Tri PointTri(Vec3 p) { return {p, p, p}; }

// The destination used by the method tests: the local axes go x -> world y, y -> world z,
// z -> world x (a proper rotation that is not its own transpose), scaled by 2, 3 and 4, placed at
// (10, 20, 30). Local (x, y, z) lands on world (10 + 4z, 20 + 2x, 30 + 3y).
Transform3 PlacedDestination() {
  Transform3 t;
  t.m.i = {0, 2, 0};
  t.m.j = {0, 0, 3};
  t.m.k = {4, 0, 0};
  t.v = {10, 20, 30};
  return t;
}

// ================================ value types ================================

TEST(CollisionValueTypes, PlaneThroughThreePointsIsNormalisedAndSigned) {
  struct Case {
    Vec3 a, b, c;
    Vec3 n;
    float d;
    Vec3 probe;
    float probe_distance;
  };
  const float s = 1.0f / std::sqrt(3.0f);
  const Case cases[] = {
      // the cross product is (0, 0, 12): only its direction survives
      {{0, 0, 2}, {3, 0, 2}, {0, 4, 2}, {0, 0, 1}, -2, {5, -7, 5}, 3},
      // the same points in the other winding face the other way
      {{0, 0, 2}, {0, 4, 2}, {3, 0, 2}, {0, 0, -1}, 2, {5, -7, 5}, -3},
      // a tilted plane not through the origin: the origin lies behind it
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {s, s, s}, -s, {0, 0, 0}, -s},
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {s, s, s}, -s, {1, 1, 1}, 2 * s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Str(c.a) + Str(c.b) + Str(c.c));
    const Plane3 p(c.a, c.b, c.c);
    EXPECT_TRUE(Near(p.n, c.n, 1e-6f));
    EXPECT_NEAR(p.d, c.d, 1e-6f);
    EXPECT_NEAR(p.Distance(c.probe), c.probe_distance, 1e-5f);
    EXPECT_NEAR(p.Distance(c.a), 0.0f, 1e-6f);
  }
}

TEST(CollisionValueTypes, EmptyBoxGrowsPointByPoint) {
  Box3 box;
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_TRUE(Same(box.a, {inf, inf, inf}));
  EXPECT_TRUE(Same(box.b, {-inf, -inf, -inf}));

  box.Add({1, -2, 3});
  EXPECT_TRUE(Same(box.a, {1, -2, 3}));  // the first point is the whole box
  EXPECT_TRUE(Same(box.b, {1, -2, 3}));

  box.Add({-4, 5, 3});
  box.Add({0, 0, 7});
  box.Add({0.5f, 1, 4});  // inside: changes nothing
  EXPECT_TRUE(Same(box.a, {-4, -2, 3}));
  EXPECT_TRUE(Same(box.b, {1, 5, 7}));
}

TEST(CollisionValueTypes, BoxCornerBitsPickMaximumPerAxis) {
  const Box3 box({1, 2, 3}, {4, 5, 6});
  const Vec3 corners[8] = {{1, 2, 3}, {4, 2, 3}, {1, 5, 3}, {4, 5, 3},
                           {1, 2, 6}, {4, 2, 6}, {1, 5, 6}, {4, 5, 6}};
  for (int c = 0; c < 8; ++c) {
    SCOPED_TRACE(c);
    EXPECT_TRUE(Same(box.Corner(c), corners[c]));
  }
}

TEST(CollisionValueTypes, BoxOverlapCountsTouchingAndNeverAnEmptyBox) {
  const Box3 unit({0, 0, 0}, {1, 1, 1});
  Box3 point;
  point.Add({0.5f, 0.5f, 0.5f});
  const float inf = std::numeric_limits<float>::infinity();
  const Box3 everything({-inf, -inf, -inf}, {inf, inf, inf});
  struct Case {
    const char* what;
    Box3 first, second;
    bool overlap;
  };
  const Case cases[] = {
      {"same box", unit, unit, true},
      {"contained", unit, Box3({0.2f, 0.2f, 0.2f}, {0.4f, 0.4f, 0.4f}), true},
      {"partly", unit, Box3({0.5f, -1, 0.5f}, {2, 0.5f, 3}), true},
      {"touching on a face", unit, Box3({1, 0, 0}, {2, 1, 1}), true},
      {"touching on an edge", unit, Box3({1, 1, -5}, {2, 2, 5}), true},
      {"touching at a corner", unit, Box3({1, 1, 1}, {2, 2, 2}), true},
      {"a point inside", unit, point, true},
      {"apart on x", unit, Box3({1.001f, 0, 0}, {2, 1, 1}), false},
      {"apart on y", unit, Box3({0, -2, 0}, {1, -0.001f, 1}), false},
      {"apart on z", unit, Box3({0, 0, 1.5f}, {1, 1, 2}), false},
      {"apart on z only, overlapping x and y", Box3({0, 0, 0}, {5, 5, 1}),
       Box3({1, 1, 2}, {2, 2, 3}), false},
      {"empty and a box", Box3(), unit, false},
      {"empty and all of space", Box3(), everything, false},
      {"empty and empty", Box3(), Box3(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.first.Overlaps(c.second), c.overlap);
    EXPECT_EQ(c.second.Overlaps(c.first), c.overlap);
  }
}

TEST(CollisionValueTypes, InverseUndoesAScaledRotatedShearedMap) {
  // Columns that are neither orthogonal nor of equal length: scale, rotation and shear at once.
  Transform3 t;
  t.m.i = {1.6f, 1.2f, -0.3f};
  t.m.j = {-0.45f, 0.6f, 0.8f};
  t.m.k = {0.9f, -0.2f, 2.5f};
  t.v = {7, -3, 11};
  const Transform3 inv = t.Inverse();
  const Vec3 points[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-5, 2.5f, 9}, {7, -3, 11}};
  for (const Vec3& p : points) {
    SCOPED_TRACE(Str(p));
    EXPECT_TRUE(Near(t * (inv * p), p, 1e-4f));
    EXPECT_TRUE(Near(inv * (t * p), p, 1e-4f));
  }
  // m·m⁻¹ = identity, column by column.
  EXPECT_TRUE(Near(t.m * inv.m.i, {1, 0, 0}, 1e-5f));
  EXPECT_TRUE(Near(t.m * inv.m.j, {0, 1, 0}, 1e-5f));
  EXPECT_TRUE(Near(t.m * inv.m.k, {0, 0, 1}, 1e-5f));
}

TEST(CollisionValueTypes, InverseOfTheRotatedScaledDestinationIsExplicit) {
  // World (10 + 4z, 20 + 2x, 30 + 3y) back to (x, y, z): world x feeds local z / 4 and so on.
  const Transform3 inv = PlacedDestination().Inverse();
  EXPECT_TRUE(Near(inv.m.i, {0, 0, 0.25f}, 1e-6f));
  EXPECT_TRUE(Near(inv.m.j, {0.5f, 0, 0}, 1e-6f));
  EXPECT_TRUE(Near(inv.m.k, {0, 1.0f / 3, 0}, 1e-6f));
  EXPECT_TRUE(Near(inv.v, {-10, -10, -2.5f}, 1e-5f));
}

TEST(CollisionValueTypes, SingularMapInvertsToNonFiniteValues) {
  Transform3 flat;
  flat.m.i = flat.m.j = flat.m.k = {0, 0, 0};
  const Transform3 inv = flat.Inverse();
  EXPECT_FALSE(AllFinite(inv.m.i) && AllFinite(inv.m.j) && AllFinite(inv.m.k));
}

// ================================ AcceptHit ================================

TEST(CollisionAcceptHit, LaterHitsAreRejectedAndEqualTimesReplaceTheNormal) {
  const Line3 line{{1, 2, 3}, {0, 0, -10}};
  CollisionRecord rec;
  EXPECT_TRUE(rec.AcceptHit(line, 1.0f, {0, 0, 1}));  // a new record takes t = 1
  EXPECT_EQ(rec.time, 1.0f);

  EXPECT_TRUE(rec.AcceptHit(line, 0.5f, {0, 0.6f, 0.8f}));
  EXPECT_FALSE(rec.AcceptHit(line, 0.50001f, {0, 0, 1}));
  EXPECT_EQ(rec.time, 0.5f);
  EXPECT_TRUE(Same(rec.normal, {0, 0.6f, 0.8f}));

  EXPECT_TRUE(rec.AcceptHit(line, 0.5f, {0.6f, 0, 0.8f}));  // same time: the later one wins
  EXPECT_EQ(rec.time, 0.5f);
  EXPECT_TRUE(Same(rec.normal, {0.6f, 0, 0.8f}));

  EXPECT_TRUE(rec.AcceptHit(line, 0.25f, {0, 0, 1}));
  EXPECT_EQ(rec.time, 0.25f);
  EXPECT_TRUE(Same(rec.normal, {0, 0, 1}));
  EXPECT_EQ(rec.surface, 0u);  // the gate never touches the mesh numbers
  EXPECT_EQ(rec.triangle, 0u);
}

TEST(CollisionAcceptHit, GatesOnDirectionStartDepthAndNaN) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    Vec3 d, n;
    float t;
    bool accepted;
  };
  // The start lies at distance −t·(n·d) from the contact plane, so rows with |n·d| ≠ 1 tell a
  // depth tolerance from a time tolerance.
  const Case cases[] = {
      {"moving into the plane", {0, 0, -2}, {0, 0, 1}, 0.3f, true},
      {"moving away", {0, 0, 2}, {0, 0, 1}, 0.3f, false},
      {"moving along the plane", {2, 0, 0}, {0, 0, 1}, 0.3f, false},
      {"start 0.0009 behind, n.d = -2", {0, 0, -2}, {0, 0, 1}, -0.00045f, true},
      {"start 0.0011 behind, n.d = -2", {0, 0, -2}, {0, 0, 1}, -0.00055f, false},
      {"start 0.0009 behind, oblique sweep", {3, 0, -4}, {0, 0, 1}, -0.000225f, true},
      {"start 0.0011 behind, oblique sweep", {3, 0, -4}, {0, 0, 1}, -0.000275f, false},
      {"start 0.0009 behind, tilted normal", {0, 0, -1}, {0.6f, 0, 0.8f}, -0.001125f, true},
      {"start 0.0011 behind, tilted normal", {0, 0, -1}, {0.6f, 0, 0.8f}, -0.001375f, false},
      {"far behind", {0, 0, -1}, {0, 0, 1}, -10, false},
      {"later than any record", {0, 0, -1}, {0, 0, 1}, inf, false},
      {"NaN time", {0, 0, -1}, {0, 0, 1}, kNaN, false},
      {"NaN normal", {0, 0, -1}, {kNaN, kNaN, kNaN}, 0.3f, false},
      {"NaN only where the sweep does not move", {0, 0, -1}, {kNaN, 0, 1}, 0.3f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CollisionRecord rec;
    const Line3 line{{1, 2, 3}, c.d};
    EXPECT_EQ(rec.AcceptHit(line, c.t, c.n), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(rec.time, c.t);
      EXPECT_TRUE(Same(rec.normal, c.n));
    } else {
      EXPECT_TRUE(Untouched(rec));
    }
  }
}

// ================================ SweepSphere ================================

TEST(CollisionSweepSphere, HitTimeAndNormalFromTheDestinationCentre) {
  // Destination radius 1 at c; with the moving radius the centres meet at distance R.
  const Vec3 c{2, 0, 4};
  struct Case {
    const char* what;
    Vec3 from;  // start relative to c
    Vec3 d;
    float radius;
    Outcome want;
  };
  const Case cases[] = {
      {"head on, R = 1.5", {0, 0, -5}, {0, 0, 10}, 0.5f, {true, 0.35f, {0, 0, -1}}},
      {"a ray, R = 1", {0, 0, -5}, {0, 0, 10}, 0, {true, 0.4f, {0, 0, -1}}},
      // 0.9² + 1.2² = 1.5²: contact 1.2 short of the centre plane
      {"off centre", {0.9f, 0, -5}, {0, 0, 10}, 0.5f, {true, 0.38f, {0.6f, 0, -0.8f}}},
      {"passing beside", {1.6f, 0, -5}, {0, 0, 10}, 0.5f, {false, 0, {}}},
      {"stopping short", {0, 0, -3}, {0, 0, 1.4f}, 0.5f, {false, 0, {}}},
      {"zero-length sweep outside", {0, 0, -1.6f}, {0, 0, 0}, 0.5f, {false, 0, {}}},
      {"zero-length sweep inside", {0, 0, 0}, {0, 0, 0}, 0.5f, {false, 0, {}}},
      {"starting at the centre", {0, 0, 0}, {0, 0, 10}, 0.5f, {false, 0, {}}},
      {"starting inside, moving out", {0, 0, 1.4f}, {0, 0, 1}, 0.5f, {false, 0, {}}},
      {"starting 0.1 deep, moving in", {0, 0, 1.4f}, {0, 0, -1}, 0.5f, {false, 0, {}}},
      {"starting 0.0015 deep, moving in", {0, 0, 1.4985f}, {0, 0, -1}, 0.5f, {false, 0, {}}},
      {"starting 0.0005 deep, moving in",
       {0, 0, 1.4995f},
       {0, 0, -1},
       0.5f,
       {true, -0.0005f, {0, 0, 1}}},
      {"moving away from it", {0, 0, 3}, {0, 0, 1}, 0.5f, {false, 0, {}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CollisionRecord rec;
    const bool hit = SweepSphere(rec, {c + k.from, k.d}, k.radius, c, 1.0f);
    ExpectOutcome(hit, rec, k.want);
  }
}

TEST(CollisionSweepSphere, SweepEndingExactlyTouchingIsAccepted) {
  // Start 3 from the centre, move 1.5, touch at R = 1.5: the roots are exactly 1 and 3.
  const Vec3 c{2, 0, 4};
  CollisionRecord rec;
  EXPECT_TRUE(SweepSphere(rec, {c + Vec3{0, 0, -3}, {0, 0, 1.5f}}, 0.5f, c, 1.0f));
  EXPECT_NEAR(rec.time, 1.0f, 1e-6f);
  EXPECT_TRUE(Near(rec.normal, {0, 0, -1}));
}

TEST(CollisionSweepSphere, OnlyHitsNoLaterThanTheRecordAndEqualTimesGoToTheLastTested) {
  const Line3 line{{0, 0, 0}, {0, 0, 10}};
  CollisionRecord rec;
  rec.time = 0.3f;
  EXPECT_FALSE(SweepSphere(rec, line, 0.5f, {0, 0, 5}, 1.0f));  // would hit at 0.35
  EXPECT_EQ(rec.time, 0.3f);

  // Two spheres mirrored about the path are touched at the same time.
  const Vec3 left{-1, 0, 5}, right{1, 0, 5};
  CollisionRecord a;
  ASSERT_TRUE(SweepSphere(a, line, 0.5f, left, 1.0f));
  ASSERT_TRUE(SweepSphere(a, line, 0.5f, right, 1.0f));
  EXPECT_LT(a.normal.x, -0.5f);  // from the right sphere toward the path

  CollisionRecord b;
  ASSERT_TRUE(SweepSphere(b, line, 0.5f, right, 1.0f));
  ASSERT_TRUE(SweepSphere(b, line, 0.5f, left, 1.0f));
  EXPECT_GT(b.normal.x, 0.5f);
  EXPECT_EQ(a.time, b.time);
}

// ================================ SweepSpheroid ================================

// The distance from p (relative to the centre) to the spheroid of horizontal radius a and vertical
// radius b, and the unit direction from its nearest point to p — worked out apart from the library
// by walking the outline in the plane through the axis and p: the angle sampled densely, then
// narrowed by a golden-section search.
struct Nearest {
  double dist;
  Vec3 n;
};
Nearest SpheroidNearest(Vec3 p, double a, double b) {
  const double u = std::hypot(double{p.x}, double{p.z}), v = p.y;
  const auto dist2 = [&](double th) {
    const double x = a * std::cos(th) - u, y = b * std::sin(th) - v;
    return x * x + y * y;
  };
  const double pi = std::acos(-1.0);
  constexpr int kSamples = 720;
  const double step = 2 * pi / kSamples;
  double best = -pi;
  for (int i = 0; i < kSamples; ++i) {
    if (dist2(-pi + i * step) < dist2(best)) best = -pi + i * step;
  }
  double lo = best - step, hi = best + step;
  const double g = (std::sqrt(5.0) - 1) / 2;
  for (int i = 0; i < 100; ++i) {
    const double m1 = hi - g * (hi - lo), m2 = lo + g * (hi - lo);
    (dist2(m1) < dist2(m2) ? hi : lo) = (dist2(m1) < dist2(m2) ? m2 : m1);
  }
  const double th = (lo + hi) / 2;
  const double qr = a * std::cos(th), qy = b * std::sin(th);
  const double qx = u > 0 ? qr * p.x / u : 0, qz = u > 0 ? qr * p.z / u : 0;
  const double dx = p.x - qx, dy = p.y - qy, dz = p.z - qz;
  const double dist = std::sqrt(dx * dx + dy * dy + dz * dz);
  return {dist, Vec3{float(dx / dist), float(dy / dist), float(dz / dist)}};
}

// Sweeps from all around at spheroids tall and flat: where the library reports a hit, the
// sphere's centre is the radius away from the spheroid (so the surfaces touch), the normal is the
// direction from the spheroid's nearest point to the centre, and the sweep moves into it; where it
// reports a miss, no point of the sweep comes closer than the radius.
TEST(CollisionSweepSpheroid, TouchesWhereTheSurfacesMeetAndMissesOnlyWhatItPassesBy) {
  struct Shape {
    float a, stretch, radius;
  };
  const Shape shapes[] = {{1.5f, 0.5f, 0.5f}, {1.5f, 2, 1}, {1, 0.3f, 0.5f}, {0.4f, 2.5f, 1}};
  const Vec3 centre{1, -2, 3};
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(-1, 1);
  for (const Shape& shape : shapes) {
    const float b = shape.a * shape.stretch;
    int hits = 0, misses = 0;
    for (int i = 0; i < 100; ++i) {
      Vec3 from{unit(rng), unit(rng), unit(rng)};
      from = Normalize(from) * 8.0f;
      const Vec3 aim{unit(rng) * (shape.a + shape.radius), unit(rng) * (b + shape.radius),
                     unit(rng) * (shape.a + shape.radius)};
      const Line3 line{centre + from, (aim - from) * 1.2f};
      SCOPED_TRACE(Str(line.o) + " along " + Str(line.d));
      CollisionRecord rec;
      const bool hit = SweepSpheroid(rec, line, shape.radius, centre, shape.a, shape.stretch);
      if (hit) {
        ++hits;
        const Nearest near = SpheroidNearest(line.At(rec.time) - centre, shape.a, b);
        EXPECT_NEAR(near.dist, shape.radius, 1e-4);
        EXPECT_TRUE(Near(rec.normal, near.n, 1e-3f));
        EXPECT_LT(Dot(rec.normal, line.d), 0.0f);
        EXPECT_GE(rec.time, 0.0f);
        EXPECT_LE(rec.time, 1.0f);
      } else {
        ++misses;
        EXPECT_TRUE(Untouched(rec));
        for (int j = 0; j <= 100; ++j) {
          const Vec3 p = line.At(j / 100.0f) - centre;
          ASSERT_GT(SpheroidNearest(p, shape.a, b).dist, shape.radius - 1e-4) << "at " << j;
        }
      }
    }
    EXPECT_GT(hits, 15);
    EXPECT_GT(misses, 15);
  }
}

// Straight down onto the top, straight in at the side, and the record's rules: a later hit than the
// record's time, a start more than 0.001 inside, no motion, all miss; a stretch of 1 is the sphere.
TEST(CollisionSweepSpheroid, MeetsTopAndSideAtTheirRadiiAndKeepsTheRecordsRules) {
  const Vec3 c{0, 0, 0};
  struct Case {
    const char* what;
    Vec3 o, d;
    float stretch;
    Outcome want;
  };
  const Case cases[] = {
      // Radius 0.5 on a spheroid 2 wide and 1 (or 4) tall: the top at 0.5 (or 2).
      {"onto the top, flat", {0, 5, 0}, {0, -10, 0}, 0.5f, {true, 0.4f, {0, 1, 0}}},
      {"onto the top, tall", {0, 5, 0}, {0, -10, 0}, 2, {true, 0.25f, {0, 1, 0}}},
      {"into the side, flat", {-6.5f, 0, 0}, {10, 0, 0}, 0.5f, {true, 0.5f, {-1, 0, 0}}},
      {"into the side, tall", {0, 0, 6.5f}, {0, 0, -10}, 2, {true, 0.5f, {0, 0, 1}}},
      {"a sphere", {0, 5, 0}, {0, -10, 0}, 1, {true, 0.35f, {0, 1, 0}}},
      {"passing over the flat top", {-5, 1.1f, 0}, {10, 0, 0}, 0.5f, {false, 0, {}}},
      {"stopping short of the top", {0, 5, 0}, {0, -2, 0}, 2, {false, 0, {}}},
      {"moving away", {0, 5, 0}, {0, 10, 0}, 0.5f, {false, 0, {}}},
      {"starting inside", {0, 0.9f, 0}, {0, -10, 0}, 0.5f, {false, 0, {}}},
      {"not moving", {0, 5, 0}, {0, 0, 0}, 0.5f, {false, 0, {}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CollisionRecord rec;
    const bool hit = SweepSpheroid(rec, {k.o, k.d}, 0.5f, c, 1, k.stretch);
    ExpectOutcome(hit, rec, k.want);
  }
  CollisionRecord early;
  early.time = 0.3f;
  EXPECT_FALSE(SweepSpheroid(early, {{0, 5, 0}, {0, -10, 0}}, 0.5f, c, 1, 0.5f));
  EXPECT_EQ(early.time, 0.3f);
}

// ================================ SweepTriangle ================================

// The triangle of these tests lies in z = 0 with corners p0 = (0,0,0), p1 = (4,0,0), p2 = (0,4,0);
// its front faces +z. A sphere of radius 1 coming straight down at horizontal distance 0.6 from an
// edge or corner touches it when its centre is 0.8 above the plane: t = 0.42 for a drop from 5.
TEST(CollisionSweepTriangle, FaceEdgeAndVertexHits) {
  const Vec3 p0{0, 0, 0}, p1{4, 0, 0}, p2{0, 4, 0};
  const Vec3 down{0, 0, -10};
  const float h = 0.6f / std::sqrt(2.0f);
  struct Case {
    const char* what;
    Vec3 o, d;
    float radius;
    Outcome want;
  };
  const Case cases[] = {
      {"face, ray", {1, 1, 5}, down, 0, {true, 0.5f, {0, 0, 1}}},
      {"face, sphere: the plane moved out", {1, 1, 5}, down, 1, {true, 0.4f, {0, 0, 1}}},
      {"face, oblique ray", {1, 1, 5}, {1, 0.5f, -10}, 0, {true, 0.5f, {0, 0, 1}}},
      {"ending exactly on the face", {1, 1, 5}, {0, 0, -5}, 0, {true, 1.0f, {0, 0, 1}}},
      {"plane beyond the end", {1, 1, 5}, {0, 0, -4}, 0, {false, 0, {}}},
      {"back face, ray", {1, 1, -5}, {0, 0, 10}, 0, {false, 0, {}}},
      {"back face, sphere", {1, 1, -5}, {0, 0, 10}, 1, {false, 0, {}}},
      {"moving along the plane", {-3, 1, 0.5f}, {10, 0, 0}, 1, {false, 0, {}}},
      {"ray exactly on edge p0-p1", {2, 0, 5}, down, 0, {true, 0.5f, {0, 0, 1}}},
      {"ray exactly on edge p2-p0", {0, 2, 5}, down, 0, {true, 0.5f, {0, 0, 1}}},
      {"ray exactly on corner p0", {0, 0, 5}, down, 0, {true, 0.5f, {0, 0, 1}}},
      {"ray just outside edge p0-p1", {2, -0.01f, 5}, down, 0, {false, 0, {}}},
      {"sphere on edge p0-p1", {2, -0.6f, 5}, down, 1, {true, 0.42f, {0, -0.6f, 0.8f}}},
      {"sphere on edge p1-p2", {2 + h, 2 + h, 5}, down, 1, {true, 0.42f, {h, h, 0.8f}}},
      {"sphere on edge p2-p0", {-0.6f, 2, 5}, down, 1, {true, 0.42f, {-0.6f, 0, 0.8f}}},
      {"sphere on corner p0", {-0.48f, -0.36f, 5}, down, 1, {true, 0.42f, {-0.48f, -0.36f, 0.8f}}},
      {"sphere on corner p1", {4.48f, -0.36f, 5}, down, 1, {true, 0.42f, {0.48f, -0.36f, 0.8f}}},
      {"sphere on corner p2", {-0.36f, 4.48f, 5}, down, 1, {true, 0.42f, {-0.36f, 0.48f, 0.8f}}},
      {"sphere passing outside an edge", {2, -1.2f, 5}, down, 1, {false, 0, {}}},
      {"sphere passing outside a corner", {-0.8f, -0.8f, 5}, down, 1, {false, 0, {}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CollisionRecord rec;
    const bool hit = SweepTriangle(rec, {k.o, k.d}, k.radius, p0, p1, p2);
    ExpectOutcome(hit, rec, k.want);
  }
}

TEST(CollisionSweepTriangle, ZeroAreaTrianglesNeverHit) {
  struct Case {
    const char* what;
    Vec3 p0, p1, p2;
  };
  const Case cases[] = {
      {"collinear", {0, 0, 0}, {2, 0, 0}, {4, 0, 0}},
      {"two corners equal", {0, 0, 0}, {4, 0, 0}, {4, 0, 0}},
      {"one point", {1, 0, 0}, {1, 0, 0}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    for (float radius : {0.0f, 1.0f}) {
      SCOPED_TRACE(std::string(c.what) + ", radius " + std::to_string(radius));
      // Straight down through the segment, and past it close enough to touch it as a cylinder.
      for (Vec3 o : {Vec3{1, 0, 5}, Vec3{2, -0.5f, 5}, Vec3{1, 0, -5}}) {
        CollisionRecord rec;
        const Vec3 d{0, 0, o.z > 0 ? -10.0f : 10.0f};
        EXPECT_FALSE(SweepTriangle(rec, {o, d}, radius, c.p0, c.p1, c.p2)) << Str(o);
        EXPECT_TRUE(Untouched(rec));
      }
    }
  }
}

// ================================ SweepEdge ================================

TEST(CollisionSweepEdge, CylinderThenVertexAtTheStartAndNothingBeyondTheEnd) {
  // The edge (0,0,0)-(4,0,0) of a face lying at y >= 0, z = 0.
  const Vec3 va{0, 0, 0}, vb{4, 0, 0}, face_n{0, 0, 1}, edge_n{0, 1, 0};
  const Vec3 down{0, 0, -10};
  struct Case {
    const char* what;
    Vec3 o, d;
    Outcome want;
  };
  const Case cases[] = {
      {"onto the cylinder", {2, -0.6f, 5}, down, {true, 0.42f, {0, -0.6f, 0.8f}}},
      {"onto the cylinder from the side",
       {2, -5, 0.6f},
       {0, 10, 0},
       {true, 0.42f, {0, -0.8f, 0.6f}}},
      {"before the start: the sphere at va",
       {-0.48f, -0.36f, 5},
       down,
       {true, 0.42f, {-0.48f, -0.36f, 0.8f}}},
      // Past vb the far vertex belongs to the next edge.
      {"beyond the end", {4.3f, -0.3f, 5}, down, {false, 0, {}}},
      // No motion across the edge: neither its cylinder nor the sphere at va is tested, even
      // though this path runs into that sphere.
      {"parallel to the edge into va", {-3, -0.3f, 0.2f}, {10, 0, 0}, {false, 0, {}}},
      {"parallel to the edge, backwards", {7, -0.3f, 0.2f}, {-10, 0, 0}, {false, 0, {}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CollisionRecord rec;
    const bool hit = SweepEdge(rec, va, vb, face_n, edge_n, {k.o, k.d}, 1.0f);
    ExpectOutcome(hit, rec, k.want);
  }
}

// ================================ SweepBox ================================

TEST(CollisionSweepBox, EachFaceFromOutsideGivesItsOutwardNormal) {
  // Half sizes 1, 2, 3 and radius 0.5: each moved-out face is met 3.5 into a sweep of 10.
  const Box3 box({-1, -2, -3}, {1, 2, 3});
  struct Case {
    const char* what;
    Vec3 o, d;
    float radius;
    Outcome want;
  };
  const Case cases[] = {
      {"x maximum", {5, 0.7f, -1.2f}, {-10, 0, 0}, 0.5f, {true, 0.35f, {1, 0, 0}}},
      {"x minimum", {-5, 0.7f, -1.2f}, {10, 0, 0}, 0.5f, {true, 0.35f, {-1, 0, 0}}},
      {"y maximum", {0.3f, 6, -1.2f}, {0, -10, 0}, 0.5f, {true, 0.35f, {0, 1, 0}}},
      {"y minimum", {0.3f, -6, -1.2f}, {0, 10, 0}, 0.5f, {true, 0.35f, {0, -1, 0}}},
      {"z maximum", {0.3f, 0.7f, 7}, {0, 0, -10}, 0.5f, {true, 0.35f, {0, 0, 1}}},
      {"z minimum", {0.3f, 0.7f, -7}, {0, 0, 10}, 0.5f, {true, 0.35f, {0, 0, -1}}},
      {"x maximum, oblique", {5, 0.7f, -1.2f}, {-10, 1, 2}, 0.5f, {true, 0.35f, {1, 0, 0}}},
      {"x maximum, ray", {5, 0.7f, -1.2f}, {-10, 0, 0}, 0, {true, 0.4f, {1, 0, 0}}},
      {"y minimum, ray", {0.3f, -6, -1.2f}, {0, 10, 0}, 0, {true, 0.4f, {0, -1, 0}}},
      {"passing by", {5, 2.6f, 0}, {-10, 0, 0}, 0.5f, {false, 0, {}}},
      {"stopping short", {5, 0, 0}, {-3, 0, 0}, 0.5f, {false, 0, {}}},
      {"moving away", {5, 0, 0}, {10, 0, 0}, 0.5f, {false, 0, {}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CollisionRecord rec;
    const bool hit = SweepBox(rec, {k.o, k.d}, k.radius, box);
    ExpectOutcome(hit, rec, k.want);
  }
}

TEST(CollisionSweepBox, CornerAndEdgeHitsPointFromTheBoxToTheSphereCentre) {
  const Box3 box({-1, -2, -3}, {1, 2, 3});
  const float r = 0.5f;
  struct Case {
    const char* what;
    Vec3 o, d;
    float t;       // where |o + d·t − closest box point| first equals r (solved in double)
    Vec3 closest;  // a point of the corner or edge the sphere touches
    Vec3 mask;     // 1 on the axes that count for the closest point
  };
  const Case cases[] = {
      {"corner (1, 2, 3)", {4, 5.3f, 5.9f}, {-6, -6.2f, -5.8f}, 0.46592483f, {1, 2, 3}, {1, 1, 1}},
      {"edge x = 1, y = 2", {4, 5.2f, 0.4f}, {-6, -5.6f, 0}, 0.48383813f, {1, 2, 0}, {1, 1, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CollisionRecord rec;
    const Line3 line{k.o, k.d};
    ASSERT_TRUE(SweepBox(rec, line, r, box));
    EXPECT_NEAR(rec.time, k.t, kTol);
    const Vec3 centre = line.At(rec.time);
    const Vec3 to_centre{(centre.x - k.closest.x) * k.mask.x, (centre.y - k.closest.y) * k.mask.y,
                         (centre.z - k.closest.z) * k.mask.z};
    EXPECT_NEAR(Length(to_centre), r, 1e-4f);
    EXPECT_TRUE(Near(rec.normal, to_centre * (1.0f / r), 1e-4f));
    EXPECT_NEAR(Length(rec.normal), 1.0f, 1e-5f);
  }
}

TEST(CollisionSweepBox, StartingInsideMisses) {
  const Box3 box({-1, -2, -3}, {1, 2, 3});
  const Vec3 starts[] = {{0, 0, 0}, {0.9f, 0, 0}, {-0.5f, 1.9f, 2.9f}};
  const Vec3 dirs[] = {{10, 0, 0}, {-10, 0, 0}, {0, 10, 0}, {0, -10, 0},
                       {0, 0, 10}, {0, 0, -10}, {3, -4, 5}};
  for (const Vec3& o : starts) {
    for (const Vec3& d : dirs) {
      for (float radius : {0.0f, 0.5f}) {
        SCOPED_TRACE(Str(o) + " along " + Str(d) + " radius " + std::to_string(radius));
        CollisionRecord rec;
        EXPECT_FALSE(SweepBox(rec, {o, d}, radius, box));
        EXPECT_TRUE(Untouched(rec));
      }
    }
  }
}

TEST(CollisionSweepBox, LaterFrontFacePlaneBeyondTheRecordEndsTheTestButKeepsTheUpdate) {
  // A sphere of radius >= 0 that touches a face has already passed every other front face's
  // moved-out plane, so a negative radius (the box shrunk by 0.5) is what puts a later face's plane
  // beyond the hit. The sweep rises steeply and drifts toward −x: the z minimum face (tested
  // first) is hit at 0.5 at x = 0.8; the x maximum face (tested second) faces the sweep but its
  // plane x = 0.5 is reached only at t = 2.
  const Box3 box({-1, -1, -1}, {1, 1, 1});
  const Line3 line{{0.9f, 0, -2.5f}, {-0.2f, 0, 4}};
  CollisionRecord rec;
  EXPECT_FALSE(SweepBox(rec, line, -0.5f, box));
  EXPECT_NEAR(rec.time, 0.5f, kTol);
  EXPECT_TRUE(Near(rec.normal, {0, 0, -1}));

  // The same face hit without the stop reports its update.
  CollisionRecord straight;
  EXPECT_TRUE(SweepBox(straight, {{0.2f, 0, -2.5f}, {0, 0, 4}}, -0.5f, box));
  EXPECT_NEAR(straight.time, 0.5f, kTol);
}

// A box carried through a turn and a vertical squash (a parallelepiped) is met exactly where its
// twelve triangles are: the earliest of the triangle tests and the box test agree on hit, time
// and normal, for sweeps from all around.
TEST(CollisionSweepBox, PlacedCornersAreMetWhereTheirTrianglesAre) {
  const Box3 box({-1, -0.5f, -2}, {1.5f, 0.5f, 2});
  // The faces by corner (as the box test lists them), each split into two triangles.
  constexpr int kFaces[6][4] = {{2, 3, 1, 0}, {3, 7, 5, 1}, {7, 6, 4, 5},
                                {6, 2, 0, 4}, {6, 7, 3, 2}, {0, 1, 5, 4}};
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(-1, 1);
  int hits = 0, misses = 0;
  for (int placement = 0; placement < 12; ++placement) {
    // A random turn (from a unit quaternion), then y squashed or stretched, then moved.
    float qw = unit(rng), qx = unit(rng), qy = unit(rng), qz = unit(rng);
    const float ql = std::sqrt(qw * qw + qx * qx + qy * qy + qz * qz);
    qw /= ql, qx /= ql, qy /= ql, qz /= ql;
    const Basis3 turn{
        {1 - 2 * (qy * qy + qz * qz), 2 * (qx * qy + qw * qz), 2 * (qx * qz - qw * qy)},
        {2 * (qx * qy - qw * qz), 1 - 2 * (qx * qx + qz * qz), 2 * (qy * qz + qw * qx)},
        {2 * (qx * qz + qw * qy), 2 * (qy * qz - qw * qx), 1 - 2 * (qx * qx + qy * qy)}};
    const float squash = placement % 2 ? 0.5f : 2.0f;
    const Vec3 at{unit(rng) * 3, unit(rng) * 3, unit(rng) * 3};
    Vec3 corners[8];
    for (int c = 0; c < 8; ++c) {
      const Vec3 p = turn * box.Corner(c);
      corners[c] = Vec3{p.x, p.y * squash, p.z} + at;
    }
    for (int i = 0; i < 40; ++i) {
      const Vec3 from = Normalize({unit(rng), unit(rng), unit(rng)}) * 8.0f;
      const Vec3 aim{unit(rng) * 3, unit(rng) * 3, unit(rng) * 3};
      const Line3 line{at + from, (aim - from) * 1.2f};
      const float radius = i % 3 == 0 ? 0.0f : 0.7f;
      SCOPED_TRACE("placement " + std::to_string(placement) + ", " + Str(line.o) + " along " +
                   Str(line.d) + " radius " + std::to_string(radius));
      CollisionRecord by_tris;
      bool tri_hit = false;
      for (const auto& f : kFaces) {
        tri_hit |=
            SweepTriangle(by_tris, line, radius, corners[f[0]], corners[f[1]], corners[f[2]]);
        tri_hit |=
            SweepTriangle(by_tris, line, radius, corners[f[0]], corners[f[2]], corners[f[3]]);
      }
      CollisionRecord by_box;
      const bool box_hit = SweepBoxCorners(by_box, line, radius, corners);
      ASSERT_EQ(box_hit, tri_hit);
      if (!box_hit) {
        ++misses;
        continue;
      }
      ++hits;
      EXPECT_NEAR(by_box.time, by_tris.time, 1e-5f);
      EXPECT_TRUE(Near(by_box.normal, by_tris.normal, 1e-4f));
    }
  }
  EXPECT_GT(hits, 100);
  EXPECT_GT(misses, 50);
}

// ================================ SweepShape / PickSweep ================================

// A quad in the local plane z = 1 over x, y in [−1, 1], front toward local +z, as two triangles:
// index 0 below the diagonal (y < x), index 1 above it. Placed by PlacedDestination it lies in
// world x = 14 over y in [18, 22], z in [27, 33], facing +x.
std::vector<Tri> LocalQuad() {
  return {Tri{Vec3{-1, -1, 1}, Vec3{1, -1, 1}, Vec3{1, 1, 1}},
          Tri{Vec3{-1, -1, 1}, Vec3{1, 1, 1}, Vec3{-1, 1, 1}}};
}

std::unique_ptr<CollisionMesh> QuadMesh(uint32_t surface) {
  CollisionMeshBuilder builder;
  AddTriangles(builder, LocalQuad(), surface);
  return std::make_unique<CollisionMesh>(builder);
}

ShapeParams DestinationParams() {
  ShapeParams p;
  p.radius = 1;
  p.box = Box3({-1, -2, -3}, {1, 2, 3});
  return p;
}

struct ShapeCase {
  const char* what;
  Vec3 o, d;
  float radius;
  Outcome want;
  uint32_t triangle;  // method 2 only
};

TEST(CollisionSweepShape, SphereMethodUsesThePositionOnly) {
  // Radius 1 around (10, 20, 30); scaled, the sphere would reach 2 to 4 units out.
  const ShapeCase cases[] = {
      {"along +z", {10, 20, 25}, {0, 0, 10}, 0.5f, {true, 0.35f, {0, 0, -1}}, 0},
      {"along +x", {4, 20, 30}, {10, 0, 0}, 0.5f, {true, 0.45f, {-1, 0, 0}}, 0},
      {"along -y", {10, 26, 30}, {0, -10, 0}, 0.5f, {true, 0.45f, {0, 1, 0}}, 0},
      {"passing 1.6 away", {11.6f, 20, 25}, {0, 0, 10}, 0.5f, {false, 0, {}}, 0},
  };
  const auto mesh = QuadMesh(7);
  for (const ShapeCase& k : cases) {
    SCOPED_TRACE(k.what);
    CollisionRecord rec;
    const bool hit = SweepShape({k.o, k.d}, k.radius, PlacedDestination(), mesh.get(),
                                kMethodSphere, DestinationParams(), rec);
    ExpectOutcome(hit, rec, k.want);
  }
}

TEST(CollisionSweepShape, MeshMethodIsScaledRotatedAndPlaced) {
  // Both paths cross the world quad outside the area an unscaled quad (y in [19, 21], z in
  // [29, 31], at x = 11) would cover.
  const ShapeCase cases[] = {
      {"sphere, upper triangle",
       {20, 21.5f, 32.5f},
       {-10, 0, 0},
       0.5f,
       {true, 0.55f, {1, 0, 0}},
       1},
      {"ray, lower triangle", {20, 18.5f, 27.5f}, {-10, 0, 0}, 0, {true, 0.6f, {1, 0, 0}}, 0},
      {"ray from behind", {0, 18.5f, 27.5f}, {20, 0, 0}, 0, {false, 0, {}}, 0},
      {"ray past the scaled quad", {20, 22.5f, 30}, {-10, 0, 0}, 0, {false, 0, {}}, 0},
  };
  const auto mesh = QuadMesh(7);
  for (const ShapeCase& k : cases) {
    SCOPED_TRACE(k.what);
    CollisionRecord rec;
    const bool hit = SweepShape({k.o, k.d}, k.radius, PlacedDestination(), mesh.get(), kMethodMesh,
                                DestinationParams(), rec);
    ExpectOutcome(hit, rec, k.want);
    if (k.want.hit) {
      EXPECT_EQ(rec.surface, 7u);
      EXPECT_EQ(rec.triangle, k.triangle);
    }
  }
}

TEST(CollisionSweepShape, BoxMethodFollowsPositionAndRotationButNotScale) {
  // The local box [−1,1]×[−2,2]×[−3,3] rotated and moved but not scaled covers world
  // x in [7, 13], y in [19, 21], z in [28, 32]; the normals are the world faces'.
  const ShapeCase cases[] = {
      {"world x minimum (local z minimum)",
       {0, 20.4f, 30.9f},
       {10, 0, 0},
       0.5f,
       {true, 0.65f, {-1, 0, 0}},
       0},
      {"world y maximum (local x maximum)",
       {8, 25, 31},
       {0, -10, 0},
       0.5f,
       {true, 0.35f, {0, 1, 0}},
       0},
      {"world z maximum (local y maximum)",
       {12, 19.5f, 40},
       {0, 0, -10},
       0.5f,
       {true, 0.75f, {0, 0, 1}},
       0},
      {"world z minimum, ray", {10.5f, 20.3f, 24}, {0, 0, 10}, 0, {true, 0.4f, {0, 0, -1}}, 0},
      // Through the box scaled by 2, 3, 4 (world z in [24, 36]) but clear of the unscaled one.
      {"beside the unscaled box", {-10, 20, 34}, {40, 0, 0}, 0.5f, {false, 0, {}}, 0},
  };
  const auto mesh = QuadMesh(7);
  for (const ShapeCase& k : cases) {
    SCOPED_TRACE(k.what);
    CollisionRecord rec;
    const bool hit = SweepShape({k.o, k.d}, k.radius, PlacedDestination(), mesh.get(), kMethodBox,
                                DestinationParams(), rec);
    ExpectOutcome(hit, rec, k.want);
  }
}

TEST(CollisionSweepShape, BoxMethodLeavesAWorldNormalAlsoWhenTheBoxTestEndsEarly) {
  // The box sweep that ends early after an earlier face took the record, carried to the world
  // through the rotated destination: local line o = (0.9, 0, −2.5), d = (−0.2, 0, 4)
  // against the cube of half size 1 with radius −0.5. The call reports no hit, yet the record
  // took the local z minimum face at 0.5; the record is shared with other destinations, so the
  // normal it keeps must be the world one, (−1, 0, 0), not the local (0, 0, −1).
  ShapeParams params;
  params.box = Box3({-1, -1, -1}, {1, 1, 1});
  const Line3 line{{7.5f, 20.9f, 30}, {4, -0.2f, 0}};
  CollisionRecord rec;
  EXPECT_FALSE(SweepShape(line, -0.5f, PlacedDestination(), nullptr, kMethodBox, params, rec));
  EXPECT_NEAR(rec.time, 0.5f, kTol);
  EXPECT_TRUE(Near(rec.normal, {-1, 0, 0}));
}

TEST(CollisionSweepShape, OtherMethodsAndAMissingMeshDetectNothing) {
  // This sweep hits the destination as a sphere, as a box and as a mesh.
  const Line3 line{{20, 20.5f, 30.5f}, {-20, 0, 0}};
  const auto mesh = QuadMesh(7);
  for (int method : {kMethodSphere, kMethodMesh, kMethodBox}) {
    CollisionRecord rec;
    EXPECT_TRUE(
        SweepShape(line, 0.5f, PlacedDestination(), mesh.get(), method, DestinationParams(), rec))
        << "method " << method;
  }
  for (int method : {0, 4, -1, 99}) {
    CollisionRecord rec;
    EXPECT_FALSE(
        SweepShape(line, 0.5f, PlacedDestination(), mesh.get(), method, DestinationParams(), rec))
        << "method " << method;
    EXPECT_TRUE(Untouched(rec));
  }
  CollisionRecord rec;
  EXPECT_FALSE(
      SweepShape(line, 0.5f, PlacedDestination(), nullptr, kMethodMesh, DestinationParams(), rec));
  EXPECT_TRUE(Untouched(rec));
}

TEST(CollisionSweepShape, SphereAndBoxHitsKeepTheRecordsMeshNumbers) {
  const auto mesh = QuadMesh(7);
  for (int method : {kMethodSphere, kMethodBox}) {
    CollisionRecord rec;
    rec.surface = 5;
    rec.triangle = 9;
    ASSERT_TRUE(SweepShape({{0, 20.4f, 30.9f}, {20, 0, 0}}, 0.5f, PlacedDestination(), mesh.get(),
                           method, DestinationParams(), rec));
    EXPECT_EQ(rec.surface, 5u) << "method " << method;
    EXPECT_EQ(rec.triangle, 9u) << "method " << method;
  }
}

void SetLastHit(Vec3 point, Vec3 normal, float time, uint32_t surface, uint32_t triangle) {
  LastHit::point = point;
  LastHit::normal = normal;
  LastHit::time = time;
  LastHit::surface = surface;
  LastHit::triangle = triangle;
}

TEST(CollisionPickSweep, ResetClearsTheRegisters) {
  SetLastHit({1, 2, 3}, {0, 1, 0}, 0.5f, 4, 5);
  LastHit::Reset();
  EXPECT_TRUE(Same(LastHit::point, {0, 0, 0}));
  EXPECT_TRUE(Same(LastHit::normal, {0, 0, 0}));
  EXPECT_EQ(LastHit::time, 0.0f);
  EXPECT_EQ(LastHit::surface, 0u);
  EXPECT_EQ(LastHit::triangle, 0u);
}

TEST(CollisionPickSweep, AHitFillsLastHitWithTheContactOnTheDestination) {
  const auto mesh = QuadMesh(7);
  struct Case {
    const char* what;
    int method;
    Vec3 o, d;
    Vec3 point;  // where the moving sphere touches the destination's surface
    uint32_t surface, triangle;
  };
  const Case cases[] = {
      // off-centre onto the sphere of radius 1 at (10, 20, 30): normal (0.6, 0, −0.8)
      {"sphere", kMethodSphere, {10.9f, 20, 25}, {0, 0, 10}, {10.6f, 20, 29.2f}, 5, 9},
      {"mesh", kMethodMesh, {20, 21.5f, 32.5f}, {-10, 0, 0}, {14, 21.5f, 32.5f}, 7, 1},
      {"box", kMethodBox, {0, 20.4f, 30.9f}, {10, 0, 0}, {7, 20.4f, 30.9f}, 5, 9},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetLastHit({-9, -9, -9}, {-9, -9, -9}, -9, 99, 99);
    CollisionRecord rec;
    rec.surface = 5;  // sphere and box hits leave these, and LastHit copies the record
    rec.triangle = 9;
    const Line3 line{k.o, k.d};
    ASSERT_TRUE(
        PickSweep(DestinationParams(), line, 0.5f, rec, PlacedDestination(), mesh.get(), k.method));
    EXPECT_TRUE(Near(LastHit::point, k.point, 1e-4f));
    EXPECT_TRUE(Same(LastHit::normal, rec.normal));
    EXPECT_EQ(LastHit::time, rec.time);
    EXPECT_EQ(LastHit::surface, k.surface);
    EXPECT_EQ(LastHit::triangle, k.triangle);
  }
}

TEST(CollisionPickSweep, AMissLeavesLastHitAlone) {
  const auto mesh = QuadMesh(7);
  for (int method : {0, int{kMethodSphere}, int{kMethodMesh}, int{kMethodBox}}) {
    SCOPED_TRACE(method);
    SetLastHit({-9, -9, -9}, {-9, -9, -9}, -9, 99, 99);
    CollisionRecord rec;
    EXPECT_FALSE(PickSweep(DestinationParams(), {{0, 50, 30}, {20, 0, 0}}, 0.5f, rec,
                           PlacedDestination(), mesh.get(), method));
    EXPECT_TRUE(Same(LastHit::point, {-9, -9, -9}));
    EXPECT_TRUE(Same(LastHit::normal, {-9, -9, -9}));
    EXPECT_EQ(LastHit::time, -9.0f);
    EXPECT_EQ(LastHit::surface, 99u);
    EXPECT_EQ(LastHit::triangle, 99u);
  }
  // A hit no earlier than the record's best so far is no hit either.
  SetLastHit({-9, -9, -9}, {-9, -9, -9}, -9, 99, 99);
  CollisionRecord rec;
  rec.time = 0.5f;
  EXPECT_FALSE(PickSweep(DestinationParams(), {{20, 21.5f, 32.5f}, {-10, 0, 0}}, 0.5f, rec,
                         PlacedDestination(), mesh.get(), kMethodMesh));
  EXPECT_EQ(LastHit::time, -9.0f);
}

// ================================ builder ================================

TEST(CollisionMeshBuilder, AddSurfaceAppendsTrianglesAndPoints) {
  CollisionMeshBuilder builder;
  const float coords_a[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  const uint16_t tris_a[] = {0, 1, 2, 2, 1, 65535};  // corners read as unsigned
  builder.AddSurface(2, 3, tris_a, coords_a, 4);
  const float coords_b[] = {-1, -2, -3};
  const uint16_t tris_b[] = {3, 3, 3};
  builder.AddSurface(1, 1, tris_b, coords_b, 9);
  const float coords_c[] = {9, 9, 9};
  const uint32_t tris_c[] = {70000, 3, 0};
  builder.AddSurface(1, 1, tris_c, coords_c, 2);

  struct Want {
    uint32_t surface;
    int32_t i0, i1, i2, index;
  };
  const Want want[] = {{4, 0, 1, 2, 0}, {4, 2, 1, 65535, 1}, {9, 3, 3, 3, 0}, {2, 70000, 3, 0, 0}};
  ASSERT_EQ(builder.tris.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    const TreeTriangle& t = builder.tris[i];
    EXPECT_EQ(t.surface, want[i].surface);
    EXPECT_EQ(t.i0, want[i].i0);
    EXPECT_EQ(t.i1, want[i].i1);
    EXPECT_EQ(t.i2, want[i].i2);
    EXPECT_EQ(t.index, want[i].index);
  }
  const Vec3 verts[] = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {-1, -2, -3}, {9, 9, 9}};
  ASSERT_EQ(builder.verts.size(), std::size(verts));
  for (size_t v = 0; v < std::size(verts); ++v) EXPECT_TRUE(Same(builder.verts[v], verts[v])) << v;
}

TEST(CollisionMeshBuilder, NegativeAndZeroCountsAddNothing) {
  CollisionMeshBuilder builder;
  const float coords[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  const uint16_t tris16[] = {0, 1, 2};
  const uint32_t tris32[] = {0, 1, 2};
  builder.AddSurface(-1, -3, tris16, coords, 1);
  builder.AddSurface(0, 0, tris16, coords, 1);
  builder.AddSurface(-5, -1, tris32, coords, 1);
  builder.AddSurface(0, 0, tris32, coords, 1);
  EXPECT_TRUE(builder.tris.empty());
  EXPECT_TRUE(builder.verts.empty());
}

// ================================ tree construction ================================

TEST(CollisionMeshTree, SixteenTrianglesAreOneLeafInTheirOrder) {
  CollisionMeshBuilder builder;
  std::vector<Tri> tris;
  for (int k = 0; k < 16; ++k) {
    const float x = static_cast<float>(15 - k);  // listed against any centre order
    tris.push_back({Vec3{x, 0, 0}, Vec3{x, 1, 0}, Vec3{x, 0, 1}});
  }
  AddTriangles(builder, tris, 1);
  const CollisionMesh mesh(builder);
  ASSERT_TRUE(mesh.root);
  EXPECT_FALSE(mesh.root->left);
  EXPECT_FALSE(mesh.root->right);
  EXPECT_EQ(mesh.root->tris, Range(0, 15));
  EXPECT_TRUE(Same(mesh.root->box.a, {0, 0, 0}));
  EXPECT_TRUE(Same(mesh.root->box.b, {15, 1, 1}));
  EXPECT_EQ(mesh.verts.size(), 48u);
  EXPECT_EQ(mesh.tris.size(), 16u);
}

TEST(CollisionMeshTree, SeventeenTrianglesSplitIntoEightAndNine) {
  CollisionMeshBuilder builder;
  std::vector<Tri> tris;
  for (int k = 0; k < 17; ++k) {
    const float x = static_cast<float>(16 - k);  // descending, so the split must sort
    tris.push_back({Vec3{x, 0, 0}, Vec3{x, 1, 0}, Vec3{x, 0, 1}});
  }
  AddTriangles(builder, tris, 1);
  const CollisionMesh mesh(builder);
  ASSERT_TRUE(mesh.root && mesh.root->left && mesh.root->right);
  EXPECT_TRUE(mesh.root->tris.empty());
  EXPECT_TRUE(Same(mesh.root->box.a, {0, 0, 0}));
  EXPECT_TRUE(Same(mesh.root->box.b, {16, 1, 1}));
  const std::vector<int32_t> left = {16, 15, 14, 13, 12, 11, 10, 9};
  const std::vector<int32_t> right = {8, 7, 6, 5, 4, 3, 2, 1, 0};
  EXPECT_EQ(mesh.root->left->tris, left);
  EXPECT_EQ(mesh.root->right->tris, right);
  EXPECT_FALSE(mesh.root->left->left || mesh.root->left->right);
  EXPECT_FALSE(mesh.root->right->left || mesh.root->right->right);
  EXPECT_TRUE(Same(mesh.root->left->box.a, {0, 0, 0}));
  EXPECT_TRUE(Same(mesh.root->left->box.b, {7, 1, 1}));
  EXPECT_TRUE(Same(mesh.root->right->box.a, {8, 0, 0}));
  EXPECT_TRUE(Same(mesh.root->right->box.b, {16, 1, 1}));
}

TEST(CollisionMeshTree, SplitAxisIsTheLongestWithTiesGoingToYThenZThenX) {
  // 17 point triangles whose order along x, y and z differ, so the halves show the axis.
  struct Case {
    float sx, sy, sz;  // extents are 16 times these
    int axis;          // 0 x, 1 y, 2 z
  };
  const Case cases[] = {
      {1, 1, 1, 1},       {1, 0.5f, 1, 2},    {2, 1, 1, 0},       {1, 1, 0.5f, 1},
      {0.5f, 0.5f, 1, 2}, {1, 0.5f, 0.5f, 0}, {0.5f, 1, 0.5f, 1}, {0.5f, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("extents " + std::to_string(c.sx) + " " + std::to_string(c.sy) + " " +
                 std::to_string(c.sz));
    std::vector<Tri> tris;
    std::vector<std::array<float, 3>> keys;
    for (int k = 0; k < 17; ++k) {
      const std::array<float, 3> p = {c.sx * static_cast<float>(k),
                                      c.sy * static_cast<float>((5 * k) % 17),
                                      c.sz * static_cast<float>((7 * k) % 17)};
      keys.push_back(p);
      tris.push_back(PointTri({p[0], p[1], p[2]}));
    }
    CollisionMeshBuilder builder;
    AddTriangles(builder, tris, 1);
    const CollisionMesh mesh(builder);
    std::vector<int32_t> order = Range(0, 16);
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return keys[a][c.axis] < keys[b][c.axis]; });
    ASSERT_TRUE(mesh.root && mesh.root->left && mesh.root->right);
    EXPECT_EQ(mesh.root->left->tris, std::vector<int32_t>(order.begin(), order.begin() + 8));
    EXPECT_EQ(mesh.root->right->tris, std::vector<int32_t>(order.begin() + 8, order.end()));
  }
}

TEST(CollisionMeshTree, EqualCentresKeepTheirListOrder) {
  // 40 triangles on the y axis with only five distinct centres, listed in a scrambled order:
  // every leaf must hold its triangles in list order within each centre value.
  std::vector<Tri> tris;
  std::vector<float> key;
  for (int k = 0; k < 40; ++k) {
    const float y = static_cast<float>((k * 13) % 5);
    key.push_back(y);
    tris.push_back(PointTri({0, y, 0}));
  }
  CollisionMeshBuilder builder;
  AddTriangles(builder, tris, 1);
  const CollisionMesh mesh(builder);
  std::vector<int32_t> order = Range(0, 39);
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t a, int32_t b) { return key[a] < key[b]; });
  // 40 -> 20 + 20 -> (10 + 10) + (10 + 10), all on y: the leaves in tree order are the sorted
  // list cut in four.
  std::vector<const TreeNode*> leaves;
  ASSERT_TRUE(mesh.root);
  CollectLeaves(*mesh.root, leaves);
  ASSERT_EQ(leaves.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(leaves[i]->tris,
              std::vector<int32_t>(order.begin() + 10 * i, order.begin() + 10 * (i + 1)));
  }
}

TEST(CollisionMeshTree, EmptyBuilderGivesAMeshThatNeverCollides) {
  CollisionMeshBuilder builder;
  const CollisionMesh mesh(builder);
  EXPECT_TRUE(LeafTriangles(mesh).empty());
  const Line3 lines[] = {
      {{0, 0, 10}, {0, 0, -20}}, {{-1e6f, 0, 0}, {2e6f, 0, 0}}, {{0, 0, 0}, {1, 1, 1}}};
  for (const Line3& line : lines) {
    for (float radius : {0.0f, 1.0f, 1e6f}) {
      CollisionRecord rec;
      EXPECT_FALSE(mesh.SweepMesh(line, radius, Transform3{}, rec));
      EXPECT_TRUE(Untouched(rec));
    }
  }
}

TEST(CollisionMeshTree, TrianglesWithCornersOutsideTheVertexListAreLeftOut) {
  CollisionMeshBuilder builder;
  const float coords[] = {0, 0, 0, 4, 0, 0, 0, 4, 0};
  const uint16_t tris16[] = {0, 1, 2, 0, 1, 3, 65535, 0, 1};
  builder.AddSurface(3, 3, tris16, coords, 1);
  const uint32_t tris32[] = {0, 1, 0xFFFFFFFFu, 2, 0, 1};
  builder.AddSurface(2, 0, tris32, coords, 2);
  const CollisionMesh mesh(builder);
  EXPECT_EQ(LeafTriangles(mesh), (std::vector<int32_t>{0, 4}));
  CollisionRecord rec;
  EXPECT_TRUE(mesh.SweepMesh({{1, 1, 5}, {0, 0, -10}}, 0, Transform3{}, rec));
  EXPECT_EQ(rec.time, 0.5f);
}

// Corners addressed past 65,535: 16-bit indices read as unsigned, 32-bit indices unwrapped. The
// vertices the indices would wrap to (or that a signed read would miss) hold a decoy triangle
// higher up, so a wrong read shows as an earlier hit or none.
TEST(CollisionMeshTree, CornerIndicesBeyondSixteenBitsAreNotWrapped) {
  struct Case {
    const char* what;
    uint32_t first;  // corners first .. first + 2
    bool wide;
  };
  const Case cases[] = {{"16-bit up to 65535", 65533, false}, {"32-bit past 65535", 70000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t count = c.first + 3;
    std::vector<float> coords(3 * count, 1000.0f);
    auto put = [&](uint32_t v, Vec3 p) {
      coords[3 * v] = p.x;
      coords[3 * v + 1] = p.y;
      coords[3 * v + 2] = p.z;
    };
    put(c.first, {-1, -1, 0});
    put(c.first + 1, {3, -1, 0});
    put(c.first + 2, {-1, 3, 0});
    const uint32_t wrapped = c.first & 0xFFFFu;
    if (wrapped != c.first) {
      put(wrapped, {-1, -1, 5});
      put(wrapped + 1, {3, -1, 5});
      put(wrapped + 2, {-1, 3, 5});
    }
    CollisionMeshBuilder builder;
    if (c.wide) {
      const uint32_t tris[] = {c.first, c.first + 1, c.first + 2};
      builder.AddSurface(1, static_cast<int>(count), tris, coords.data(), 3);
    } else {
      const uint16_t tris[] = {static_cast<uint16_t>(c.first), static_cast<uint16_t>(c.first + 1),
                               static_cast<uint16_t>(c.first + 2)};
      builder.AddSurface(1, static_cast<int>(count), tris, coords.data(), 3);
    }
    const CollisionMesh mesh(builder);
    ASSERT_EQ(mesh.tris.size(), 1u);
    EXPECT_EQ(mesh.tris[0].i2, static_cast<int32_t>(c.first + 2));
    CollisionRecord rec;
    EXPECT_TRUE(mesh.SweepMesh({{0, 0, 10}, {0, 0, -20}}, 0, Transform3{}, rec));
    EXPECT_EQ(rec.time, 0.5f);
    EXPECT_EQ(rec.surface, 3u);
    EXPECT_EQ(rec.triangle, 0u);
  }
}

// ---- a random mesh: structure of the tree, and every sweep against all triangles one by one ----

struct RandomMesh {
  std::vector<Tri> tris;  // builder order
  std::vector<uint32_t> surface, index;
  std::unique_ptr<CollisionMesh> mesh;
};

// Small triangles of random shape and facing in the cube [−10, 10]³, over five surfaces.
RandomMesh MakeRandomMesh(int count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> pos(-10, 10), off(-1, 1);
  RandomMesh r;
  CollisionMeshBuilder builder;
  const int surfaces = 5;
  for (int s = 0; s < surfaces; ++s) {
    std::vector<Tri> tris;
    for (int i = 0; i < count / surfaces; ++i) {
      const Vec3 c{pos(rng), pos(rng), pos(rng)};
      tris.push_back({c + Vec3{off(rng), off(rng), off(rng)},
                      c + Vec3{off(rng), off(rng), off(rng)},
                      c + Vec3{off(rng), off(rng), off(rng)}});
      r.surface.push_back(static_cast<uint32_t>(s + 1));
      r.index.push_back(static_cast<uint32_t>(i));
    }
    AddTriangles(builder, tris, static_cast<uint32_t>(s + 1), /*wide=*/true);
    r.tris.insert(r.tris.end(), tris.begin(), tris.end());
  }
  r.mesh = std::make_unique<CollisionMesh>(builder);
  return r;
}

Vec3 Centre(const Tri& t) { return (t[0] + t[1] + t[2]) * 0.33333334f; }

float Axis(Vec3 v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// Checks the subtree and returns the number of triangles under it.
size_t CheckNode(const TreeNode& node, const RandomMesh& r, std::vector<int>& seen,
                 std::vector<int32_t>& under) {
  under.clear();
  if (!node.tris.empty()) {
    EXPECT_FALSE(node.left || node.right);
    EXPECT_LE(node.tris.size(), static_cast<size_t>(CollisionMesh::kLeafSize));
    Box3 box;
    for (int32_t t : node.tris) {
      ++seen.at(t);
      for (const Vec3& p : r.tris[t]) box.Add(p);
    }
    EXPECT_TRUE(Same(node.box.a, box.a));
    EXPECT_TRUE(Same(node.box.b, box.b));
    under = node.tris;
    return under.size();
  }
  if (!node.left || !node.right) {
    ADD_FAILURE() << "inner node without two children";
    return 0;
  }
  std::vector<int32_t> left, right;
  CheckNode(*node.left, r, seen, left);
  CheckNode(*node.right, r, seen, right);
  const size_t n = left.size() + right.size();
  EXPECT_GT(n, static_cast<size_t>(CollisionMesh::kLeafSize));
  EXPECT_EQ(left.size(), n / 2);
  // The box is the union of the children's, and the halves are ordered along its longest axis.
  Box3 box = node.left->box;
  box.Add(node.right->box.a);
  box.Add(node.right->box.b);
  EXPECT_TRUE(Same(node.box.a, box.a));
  EXPECT_TRUE(Same(node.box.b, box.b));
  const Vec3 ext = node.box.b - node.box.a;
  const float longest = std::max({ext.x, ext.y, ext.z});
  const int axis = ext.y == longest ? 1 : ext.z == longest ? 2 : 0;
  float left_max = -Box3::kInf, right_min = Box3::kInf;
  for (int32_t t : left) left_max = std::max(left_max, Axis(Centre(r.tris[t]), axis));
  for (int32_t t : right) right_min = std::min(right_min, Axis(Centre(r.tris[t]), axis));
  EXPECT_LE(left_max, right_min) << "axis " << axis;
  under = left;
  under.insert(under.end(), right.begin(), right.end());
  return n;
}

TEST(CollisionMeshTree, RandomMeshTreeHoldsEveryTriangleOnceUnderTrueBoxes) {
  const RandomMesh r = MakeRandomMesh(3000, 1234);
  ASSERT_TRUE(r.mesh->root);
  std::vector<int> seen(r.tris.size(), 0);
  std::vector<int32_t> under;
  EXPECT_EQ(CheckNode(*r.mesh->root, r, seen, under), r.tris.size());
  for (size_t t = 0; t < seen.size(); ++t) EXPECT_EQ(seen[t], 1) << "triangle " << t;
}

// ---- the whole tree against a direct reading of the build rules ----

struct RefNode {
  Box3 box;
  std::vector<int32_t> tris;
  std::unique_ptr<RefNode> left, right;
};

// The box tree built the plain way: every inner node stable-sorts its own list.
std::unique_ptr<RefNode> RefTree(const std::vector<Tri>& tris, std::vector<int32_t> list) {
  auto node = std::make_unique<RefNode>();
  for (int32_t t : list) {
    for (const Vec3& p : tris[t]) node->box.Add(p);
  }
  if (list.size() <= static_cast<size_t>(CollisionMesh::kLeafSize)) {
    node->tris = std::move(list);
    return node;
  }
  const Vec3 ext = node->box.b - node->box.a;
  const float longest = std::max({ext.x, ext.y, ext.z});
  const int axis = ext.y == longest ? 1 : ext.z == longest ? 2 : 0;
  std::stable_sort(list.begin(), list.end(), [&](int32_t a, int32_t b) {
    return Axis(Centre(tris[a]), axis) < Axis(Centre(tris[b]), axis);
  });
  const auto mid = list.begin() + static_cast<std::ptrdiff_t>(list.size() / 2);
  node->left = RefTree(tris, std::vector<int32_t>(list.begin(), mid));
  node->right = RefTree(tris, std::vector<int32_t>(mid, list.end()));
  return node;
}

// Empty when the trees are the same, else where they first differ ("root.left.right ...").
std::string TreeDifference(const TreeNode& got, const RefNode& want, const std::string& path) {
  if (!Same(got.box.a, want.box.a) || !Same(got.box.b, want.box.b)) return path + ": box";
  if (got.tris != want.tris) return path + ": triangle list";
  if (bool(got.left) != bool(want.left) || bool(got.right) != bool(want.right)) {
    return path + ": children";
  }
  if (got.left) {
    const std::string d = TreeDifference(*got.left, *want.left, path + ".left");
    if (!d.empty()) return d;
  }
  if (got.right) return TreeDifference(*got.right, *want.right, path + ".right");
  return "";
}

// A height field of cells x cells unit squares, two triangles each, front faces up; centres
// repeat along every grid line, so most sorts meet long runs of equal coordinates.
std::vector<Tri> GridTris(int cells, float x0, float z0) {
  std::vector<Tri> tris;
  auto at = [&](int x, int z) {
    return Vec3{x0 + static_cast<float>(x), std::sin(0.3f * static_cast<float>(x * z)),
                z0 + static_cast<float>(z)};
  };
  for (int z = 0; z < cells; ++z) {
    for (int x = 0; x < cells; ++x) {
      tris.push_back({at(x, z), at(x, z + 1), at(x + 1, z + 1)});
      tris.push_back({at(x, z), at(x + 1, z + 1), at(x + 1, z)});
    }
  }
  return tris;
}

TEST(CollisionMeshTree, WholeTreeMatchesStableSortsNodeByNode) {
  struct Case {
    const char* what;
    std::vector<Tri> tris;
  };
  std::vector<Case> cases;
  cases.push_back({"height field, 2,888 triangles", GridTris(38, 0, 0)});
  cases.push_back({"height field across the origin", GridTris(30, -15, -15)});
  {
    // Points on a few values of each axis, zero written both as +0 and -0: the two zeros are
    // equal centres and must keep their list order like any other tie.
    std::vector<Tri> tris;
    for (int k = 0; k < 700; ++k) {
      const float zero = (k % 2) ? -0.0f : 0.0f;
      const float x = (k % 3 == 0) ? zero : static_cast<float>(k % 3) - 1.5f;
      const float y = (k % 7 == 0) ? zero : static_cast<float>((k * 5) % 7);
      const float z = (k % 5 == 0) ? zero : 0.25f * static_cast<float>((k * 3) % 11);
      tris.push_back(PointTri({x, y, z}));
    }
    cases.push_back({"few distinct values, both zeros", std::move(tris)});
  }
  {
    // Coordinates over many orders of magnitude, so the sorts need every bit of their keys.
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> mant(-1, 1);
    std::uniform_int_distribution<int> expo(-20, 20);
    std::vector<Tri> tris;
    for (int k = 0; k < 2500; ++k) {
      const Vec3 c{std::ldexp(mant(rng), expo(rng)), std::ldexp(mant(rng), expo(rng)),
                   std::ldexp(mant(rng), expo(rng))};
      tris.push_back({c, c + Vec3{0.5f, 0, 0}, c + Vec3{0, 0.5f, 0}});
    }
    cases.push_back({"scattered over 40 binary orders", std::move(tris)});
  }
  cases.push_back({"random mesh", MakeRandomMesh(3000, 4321).tris});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CollisionMeshBuilder builder;
    AddTriangles(builder, c.tris, 1, /*wide=*/true);
    const CollisionMesh mesh(builder);
    const auto want = RefTree(c.tris, Range(0, static_cast<int32_t>(c.tris.size()) - 1));
    ASSERT_TRUE(mesh.root);
    EXPECT_EQ(TreeDifference(*mesh.root, *want, "root"), "");
  }
}

TEST(CollisionMeshTree, ABuilderReusingAnOldMeshBuildsWhatAFreshOneDoes) {
  // The old mesh is bigger than the new one, so anything left over from it would show.
  CollisionMeshBuilder first;
  AddTriangles(first, GridTris(30, 0, 0), 1, /*wide=*/true);
  CollisionMesh old(std::move(first));
  ASSERT_EQ(old.tris.size(), 1800u);

  const std::vector<Tri> tris = GridTris(12, 4, -3);
  CollisionMeshBuilder reusing;
  reusing.Reuse(old);
  EXPECT_TRUE(old.tris.empty() && old.verts.empty() && old.tri_boxes.empty() && !old.root);
  CollisionRecord none;
  EXPECT_FALSE(old.SweepMesh({{9.3f, 10, 2.6f}, {0, -20, 0}}, 0, Transform3{}, none));
  EXPECT_TRUE(reusing.tris.empty() && reusing.verts.empty());
  AddTriangles(reusing, tris, 2, /*wide=*/true);
  const CollisionMesh rebuilt(std::move(reusing));

  CollisionMeshBuilder fresh_builder;
  AddTriangles(fresh_builder, tris, 2, /*wide=*/true);
  const CollisionMesh fresh(fresh_builder);
  ASSERT_EQ(rebuilt.tris.size(), fresh.tris.size());
  ASSERT_EQ(rebuilt.verts.size(), fresh.verts.size());
  ASSERT_EQ(rebuilt.tri_boxes.size(), fresh.tri_boxes.size());
  for (size_t t = 0; t < fresh.tris.size(); ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(rebuilt.tris[t].i0, fresh.tris[t].i0);
    EXPECT_EQ(rebuilt.tris[t].i2, fresh.tris[t].i2);
    EXPECT_EQ(rebuilt.tris[t].surface, 2u);
    EXPECT_TRUE(Same(rebuilt.tri_boxes[t].a, fresh.tri_boxes[t].a));
    EXPECT_TRUE(Same(rebuilt.tri_boxes[t].b, fresh.tri_boxes[t].b));
  }
  const auto want = RefTree(tris, Range(0, static_cast<int32_t>(tris.size()) - 1));
  ASSERT_TRUE(rebuilt.root);
  EXPECT_EQ(TreeDifference(*rebuilt.root, *want, "root"), "");
  // A sweep down onto cell (5, 5) hits the same triangle of both.
  CollisionRecord rec, fresh_rec;
  const Line3 down{{9.3f, 10, 2.6f}, {0, -20, 0}};
  ASSERT_TRUE(fresh.SweepMesh(down, 0, Transform3{}, fresh_rec));
  ASSERT_TRUE(rebuilt.SweepMesh(down, 0, Transform3{}, rec));
  EXPECT_EQ(rec.time, fresh_rec.time);
  EXPECT_EQ(rec.triangle, fresh_rec.triangle);
  EXPECT_EQ(rec.surface, 2u);
}

TEST(CollisionMeshTree, RebuildsReusingOldNodesMatchStableSortsWhateverTheOldSize) {
  // Each mesh is built from a builder that took over the previous mesh: the same number of
  // triangles (every old node filled again), more (the old leaves turned inner nodes), fewer
  // (old subtrees dropped) and a single leaf after a big tree.
  struct Step {
    const char* what;
    std::vector<Tri> tris;
  };
  std::vector<Step> steps;
  steps.push_back({"first build, 722 triangles", GridTris(19, 0, 0)});
  steps.push_back({"same count, moved", GridTris(19, -7, 3)});
  steps.push_back({"more, 1,800", GridTris(30, 2, 2)});
  steps.push_back({"fewer, 338", GridTris(13, -20, 5)});
  {
    std::vector<Tri> tris = GridTris(13, 0, 0);
    tris.resize(17);
    steps.push_back({"17, a root over two leaves", std::move(tris)});
  }
  {
    std::vector<Tri> tris = GridTris(13, 0, 0);
    tris.resize(16);
    steps.push_back({"16, a single leaf", std::move(tris)});
  }
  steps.push_back({"many again, 2,888", GridTris(38, 1, -1)});
  std::unique_ptr<CollisionMesh> mesh;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    CollisionMeshBuilder builder;
    if (mesh) builder.Reuse(*mesh);
    AddTriangles(builder, step.tris, 1, /*wide=*/true);
    mesh = std::make_unique<CollisionMesh>(std::move(builder));
    const auto want = RefTree(step.tris, Range(0, static_cast<int32_t>(step.tris.size()) - 1));
    ASSERT_TRUE(mesh->root);
    EXPECT_EQ(TreeDifference(*mesh->root, *want, "root"), "");
  }
}

// ================================ SweepMesh ================================

// 17 triangles in the planes x = 0, 2, .. 32, all facing +x: the root splits on x into k = 0..7
// (left) and k = 8..16 (right). "Lower" triangles cover y + z <= 2 of [−1, 3]², "upper" ones
// y + z >= 2; the children's boxes are the same in y and z either way.
std::unique_ptr<CollisionMesh> Stack(bool left_upper, bool right_upper) {
  std::vector<Tri> tris;
  for (int k = 0; k < 17; ++k) {
    const float x = 2.0f * static_cast<float>(k);
    const bool upper = k < 8 ? left_upper : right_upper;
    if (upper) {
      tris.push_back({Vec3{x, 3, 3}, Vec3{x, -1, 3}, Vec3{x, 3, -1}});
    } else {
      tris.push_back({Vec3{x, -1, -1}, Vec3{x, 3, -1}, Vec3{x, -1, 3}});
    }
  }
  CollisionMeshBuilder builder;
  AddTriangles(builder, tris, 1);
  return std::make_unique<CollisionMesh>(builder);
}

TEST(CollisionSweepMesh, BothChildrenAreVisitedWhenBothOverlap) {
  struct Case {
    const char* what;
    bool left_upper, right_upper;
    float y, z;  // where the sweep from x = 40 to x = −40 crosses the planes
    Outcome want;
    uint32_t triangle;
  };
  const Case cases[] = {
      // Both children hold hits; the right child's is earlier (x = 32 against x = 14).
      {"hits in both, right earlier", false, false, 0, 0, {true, 0.1f, {1, 0, 0}}, 16},
      {"left overlaps without a hit", false, true, 2.5f, 2.5f, {true, 0.1f, {1, 0, 0}}, 16},
      {"right overlaps without a hit", false, true, -0.5f, -0.5f, {true, 0.325f, {1, 0, 0}}, 7},
      {"neither child hit", false, false, 2.5f, 2.5f, {false, 0, {}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto mesh = Stack(c.left_upper, c.right_upper);
    ASSERT_TRUE(mesh->root && mesh->root->left && mesh->root->right);
    ASSERT_EQ(mesh->root->left->tris, Range(0, 7));
    CollisionRecord rec;
    const bool hit = mesh->SweepMesh({{40, c.y, c.z}, {-80, 0, 0}}, 0, Transform3{}, rec);
    ExpectOutcome(hit, rec, c.want);
    if (c.want.hit) {
      EXPECT_EQ(rec.surface, 1u);
      EXPECT_EQ(rec.triangle, c.triangle);
    }
  }
}

TEST(CollisionSweepMesh, QueryBoxIsGrownByTheRadiusAndCarriedIntoMeshSpace) {
  // The local triangle (0,0,0), (1,0,0), (0,1,0) under a map that rotates local x to world y,
  // y to z, z to x, doubles it and moves it to x = 100: the world triangle lies in the plane
  // x = 100 over y, z in [0, 2], facing +x. The sweeps run near world x = 100, far from where the
  // triangle sits in its own frame.
  Transform3 t;
  t.m.i = {0, 2, 0};
  t.m.j = {0, 0, 2};
  t.m.k = {2, 0, 0};
  t.v = {100, 0, 0};
  CollisionMeshBuilder builder;
  AddTriangles(builder, {Tri{Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}}}, 6);
  const CollisionMesh mesh(builder);
  struct Case {
    const char* what;
    Vec3 o;
    float radius;
    Outcome want;
  };
  const Case cases[] = {
      {"ray onto the face", {110, 0.5f, 0.5f}, 0, {true, 0.5f, {1, 0, 0}}},
      // The path runs 0.3 beside the edge along world z at y = 0: only the grown box reaches it;
      // the sphere touches the edge with its centre 0.4 in front of the plane.
      {"sphere onto an edge", {110, -0.3f, 0.5f}, 0.5f, {true, 0.48f, {0.8f, -0.6f, 0}}},
      {"sphere passing the edge", {110, -0.6f, 0.5f}, 0.5f, {false, 0, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Line3 line{c.o, {-20, 0, 0}};
    CollisionRecord rec;
    const bool hit = mesh.SweepMesh(line, c.radius, t, rec);
    ExpectOutcome(hit, rec, c.want);
    if (c.want.hit) {
      EXPECT_EQ(rec.surface, 6u);
      EXPECT_EQ(rec.triangle, 0u);
    }
  }
}

TEST(CollisionSweepMesh, RecordTakesSurfaceAndIndexOfTheTriangleHit) {
  // Horizontal triangles over the origin at different heights, facing up; the highest one is
  // triangle 1 of surface 8.
  auto flat = [](float z) { return Tri{Vec3{-1, -1, z}, Vec3{3, -1, z}, Vec3{-1, 3, z}}; };
  CollisionMeshBuilder builder;
  AddTriangles(builder, {flat(1), flat(2)}, 3);
  AddTriangles(builder, {flat(3), flat(5), flat(4)}, 8);
  const CollisionMesh mesh(builder);

  CollisionRecord rec;
  EXPECT_TRUE(mesh.SweepMesh({{0, 0, 10}, {0, 0, -20}}, 0, Transform3{}, rec));
  EXPECT_EQ(rec.time, 0.25f);
  EXPECT_EQ(rec.surface, 8u);
  EXPECT_EQ(rec.triangle, 1u);

  // Starting between heights 2 and 3, the first triangle below is surface 3's triangle 1.
  CollisionRecord mid;
  EXPECT_TRUE(mesh.SweepMesh({{0, 0, 2.5f}, {0, 0, -2}}, 0, Transform3{}, mid));
  EXPECT_EQ(mid.time, 0.25f);
  EXPECT_EQ(mid.surface, 3u);
  EXPECT_EQ(mid.triangle, 1u);

  // A miss leaves the numbers of an earlier destination's hit.
  CollisionRecord kept;
  kept.time = 0.2f;
  kept.surface = 42;
  kept.triangle = 43;
  EXPECT_FALSE(mesh.SweepMesh({{0, 0, 10}, {0, 0, -20}}, 0, Transform3{}, kept));
  EXPECT_EQ(kept.surface, 42u);
  EXPECT_EQ(kept.triangle, 43u);
}

// Every sweep through the tree gives what testing every triangle in list order gives. Times must
// agree exactly; where two triangles are hit at the same time the winner depends on the testing
// order, so the normal and the numbers are compared only where the earliest time is unique.
TEST(CollisionSweepMesh, AgreesWithTestingEveryTriangle) {
  const RandomMesh r = MakeRandomMesh(3000, 99);
  Transform3 placed;  // scaled, rotated, sheared and moved
  placed.m.i = {1.2f, 0.9f, 0};
  placed.m.j = {-0.6f, 0.8f, 0.3f};
  placed.m.k = {0.1f, 0, 2.0f};
  placed.v = {40, -15, 7};
  // Shrunk to under a third and turned: a world radius covers more than three mesh units, which a
  // walk that grows its boxes by the radius unscaled would cut short.
  Transform3 shrunk;
  shrunk.m.i = {0, 0.3f, 0};
  shrunk.m.j = {-0.24f, 0, 0.18f};
  shrunk.m.k = {0.18f, 0, 0.24f};
  shrunk.v = {-5, 2, 9};
  const Transform3 transforms[] = {Transform3{}, placed, shrunk};

  std::mt19937 rng(4321);
  std::uniform_real_distribution<float> pos(-14, 14), unit(0, 1);
  for (const Transform3& t : transforms) {
    int hits = 0, misses = 0, unique = 0;
    for (int s = 0; s < 300; ++s) {
      // Ends inside and around the cloud, in the mesh frame, carried to the world.
      const Vec3 a = t * Vec3{pos(rng), pos(rng), pos(rng)};
      Vec3 b = t * Vec3{pos(rng), pos(rng), pos(rng)};
      if (s % 3 == 0) b = a + (b - a) * 0.15f;  // some short sweeps, which miss more often
      const Line3 line{a, b - a};
      const float radius = s % 2 == 0 ? 0.0f : 0.05f + unit(rng);
      SCOPED_TRACE("sweep " + std::to_string(s) + " from " + Str(a) + " to " + Str(b) + " radius " +
                   std::to_string(radius));

      CollisionRecord tree;
      const bool tree_hit = r.mesh->SweepMesh(line, radius, t, tree);

      CollisionRecord all;
      bool all_hit = false;
      std::vector<float> own_time(r.tris.size(), Box3::kInf);
      for (size_t i = 0; i < r.tris.size(); ++i) {
        const Vec3 p0 = t * r.tris[i][0], p1 = t * r.tris[i][1], p2 = t * r.tris[i][2];
        if (SweepTriangle(all, line, radius, p0, p1, p2)) {
          all_hit = true;
          all.surface = r.surface[i];
          all.triangle = r.index[i];
        }
        CollisionRecord own;
        if (SweepTriangle(own, line, radius, p0, p1, p2)) own_time[i] = own.time;
      }
      ASSERT_EQ(tree_hit, all_hit);
      if (!all_hit) {
        ++misses;
        EXPECT_TRUE(Untouched(tree));
        continue;
      }
      ++hits;
      EXPECT_EQ(tree.time, all.time);
      std::vector<size_t> earliest;
      for (size_t i = 0; i < own_time.size(); ++i) {
        if (own_time[i] == all.time) earliest.push_back(i);
      }
      ASSERT_FALSE(earliest.empty());
      if (earliest.size() == 1) {
        ++unique;
        EXPECT_TRUE(Same(tree.normal, all.normal));
        EXPECT_EQ(tree.surface, all.surface);
        EXPECT_EQ(tree.triangle, all.triangle);
      } else {
        const bool among = std::any_of(earliest.begin(), earliest.end(), [&](size_t i) {
          return r.surface[i] == tree.surface && r.index[i] == tree.triangle;
        });
        EXPECT_TRUE(among) << "surface " << tree.surface << " triangle " << tree.triangle;
      }
    }
    // The data must exercise both outcomes for the comparison to mean something.
    EXPECT_GE(hits, 100);
    EXPECT_GE(misses, 30);
    EXPECT_GE(unique, 100);
  }
}

}  // namespace
}  // namespace tessel::colgeo_test
