// Star quads and the star field: corner placement, batching into capped surfaces, the grid fade,
// and the per-frame re-facing against the per-quad rule.
#include "app/starfield.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>

#include "engine/geometry/mesh.h"
#include "engine/geometry/surface.h"
#include "support/log_capture.h"

namespace tessel::app {
namespace {

class StarFieldTest : public ::testing::Test {
 protected:
  void SetUp() override { RestoreStartValues(); }
  void TearDown() override { RestoreStartValues(); }

  // A quad on a fresh mesh's only surface.
  static std::shared_ptr<TQuad> NewQuad(const MeshRef& mesh, const SurfaceRef& surf, float x, float y,
                                        float z, float sx, float sy) {
    auto q = std::make_shared<TQuad>();
    q->mesh = mesh;
    q->surf = surf;
    q->x = x;
    q->y = y;
    q->z = z;
    q->scalex = sx;
    q->scaley = sy;
    return q;
  }
};

struct Corner {
  float x, y, z;
};

// Camera at the origin looking down +z: right is +x, up is +y.
TEST_F(StarFieldTest, QuadCornersSpanItsHalfSizesAroundTheCentre) {
  struct Case {
    float sx, sy;
    Corner c[4];  // v, v+1, v+2, v+3
  };
  const Case cases[] = {
      {1, 1, {{9, 19, 30}, {9, 21, 30}, {11, 21, 30}, {11, 19, 30}}},
      {3, 1, {{7, 19, 30}, {7, 21, 30}, {13, 21, 30}, {13, 19, 30}}},  // 6 wide, 2 high
      {0.5f, 2, {{9.5f, 18, 30}, {9.5f, 22, 30}, {10.5f, 22, 30}, {10.5f, 18, 30}}},
  };
  for (const Case& c : cases) {
    RestoreStartValues();
    EntityRef cam = CreatePivot();
    MeshRef mesh = CreateMesh();
    SurfaceRef surf = CreateSurface(mesh);
    auto q = NewQuad(mesh, surf, 10, 20, 30, c.sx, c.sy);
    q->Add(0, 0);
    q->Update(cam);
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(VertexX(surf, q->v + i), c.c[i].x) << c.sx << " corner " << i;
      EXPECT_FLOAT_EQ(VertexY(surf, q->v + i), c.c[i].y) << c.sx << " corner " << i;
      EXPECT_FLOAT_EQ(VertexZ(surf, q->v + i), c.c[i].z) << c.sx << " corner " << i;
    }
  }
}

TEST_F(StarFieldTest, QuadAddWritesColourTrianglesAndTextureCell) {
  EntityRef cam = CreatePivot();
  MeshRef mesh = CreateMesh();
  SurfaceRef surf = CreateSurface(mesh);
  auto a = NewQuad(mesh, surf, 0, 0, 0, 1, 1);
  auto b = NewQuad(mesh, surf, 0, 0, 0, 1, 1);
  b->RGB = {128, 192, 255};
  b->Alpha = 0.5f;
  a->Add(0, 0);
  b->Add(0, 0);
  EXPECT_EQ(a->v, 0);
  EXPECT_EQ(b->v, 4);
  EXPECT_EQ(CountVertices(surf), 8);
  EXPECT_EQ(surf->CountTriangles(), 4);
  // Second quad: triangles (4, 5, 6) and (4, 6, 7).
  const int tris[2][3] = {{4, 5, 6}, {4, 6, 7}};
  for (int t = 0; t < 2; ++t) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(surf->TriangleVertex(2 + t, k), tris[t][k]);
  }
  // u runs 1 -> 0 from the left edge to the right, v 0 -> 1 from bottom to top.
  const float uv[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(surf->VertexU(4 + i), uv[i][0]);
    EXPECT_FLOAT_EQ(surf->VertexV(4 + i), uv[i][1]);
    EXPECT_NEAR(surf->VertexRed(4 + i), 128, 0.01);
    EXPECT_NEAR(surf->VertexGreen(4 + i), 192, 0.01);
    EXPECT_NEAR(surf->VertexBlue(4 + i), 255, 0.01);
    EXPECT_FLOAT_EQ(surf->VertexAlpha(4 + i), 0.5f);
  }
}

TEST_F(StarFieldTest, QuadTurnsWithARollingCamera) {
  EntityRef cam = CreatePivot();
  RotateEntity(cam, 0, 0, 90);
  const TVector up = TFormVector(0, 1, 0, cam, nullptr);
  ASSERT_NEAR(std::fabs(up.x), 1.0f, 1e-6f);  // after a quarter roll the camera's up is along x
  MeshRef mesh = CreateMesh();
  SurfaceRef surf = CreateSurface(mesh);
  auto q = NewQuad(mesh, surf, 5, 5, 5, 1, 1);
  q->Add(0, 0);
  q->Update(cam);
  for (int i = 0; i < 4; ++i) {
    const float side = (VertexX(surf, i) - 5) * up.x + (VertexY(surf, i) - 5) * up.y +
                       (VertexZ(surf, i) - 5) * up.z;
    if (i == 1 || i == 2) {
      EXPECT_NEAR(side, 1.0f, 1e-5f) << "corner " << i;
    } else {
      EXPECT_NEAR(side, -1.0f, 1e-5f) << "corner " << i;
    }
  }
}

TEST_F(StarFieldTest, AFullSurfaceHandsTheNextQuadToAFreshOne) {
  MeshRef mesh = CreateMesh();
  SurfaceRef first = CreateSurface(mesh);
  for (int i = 0; i < TSurface::kMaxVertices - 4; ++i) AddVertex(first, 0, 0, 0);
  auto last_fit = NewQuad(mesh, first, 0, 0, 0, 1, 1);
  last_fit->Add(0, 0);
  EXPECT_EQ(last_fit->v, 65532);
  EXPECT_EQ(last_fit->surf, first);
  EXPECT_EQ(CountVertices(first), 65536);

  auto next = NewQuad(mesh, first, 0, 0, 0, 1, 1);
  next->Add(0, 0);
  EXPECT_EQ(next->v, 0);
  ASSERT_NE(next->surf, first);
  EXPECT_EQ(next->surf, GetSurface(mesh, 2));
  EXPECT_EQ(CountSurfaces(mesh), 2);
  EXPECT_EQ(CountVertices(first), 65536);
  EXPECT_EQ(CountVertices(next->surf), 4);
  EXPECT_EQ(next->surf->TriangleVertex(1, 2), 3);  // indices start again at 0, nothing wrapped
}

TEST_F(StarFieldTest, GridCopiesFadeWithDistanceUnclamped) {
  struct Case {
    float distance, alpha;
  };
  const Case cases[] = {{1000, 1.0f}, {3500, 0.5f}, {6000, 0.0f}, {8500, -0.5f}, {0, 1.2f}};
  EntityRef cam = CreatePivot();
  TurnEntity(cam, 20, 30, 0);  // the fade depends on distance only
  StarField field;
  for (const Case& c : cases) {
    MeshRef copy = CreateMesh();
    PositionEntity(copy, 0, c.distance * 0.6f, c.distance * 0.8f);
    field.grid_list.push_back(copy);
  }
  UpdateStarField(field, cam);
  for (size_t i = 0; i < field.grid_list.size(); ++i) {
    EXPECT_NEAR(GetEntityBrush(field.grid_list[i])->alpha, cases[i].alpha, 1e-4f)
        << cases[i].distance;
  }
}

TEST_F(StarFieldTest, FrameUpdateMatchesThePerQuadRule) {
  EntityRef cam = CreatePivot();
  PositionEntity(cam, 100, -50, 300);
  RotateEntity(cam, 33, -71, 118);  // pitched, turned and rolled
  MeshRef mesh = CreateMesh();
  SurfaceRef surf = CreateSurface(mesh);
  SurfaceRef other = CreateSurface(mesh);
  StarField field;
  // The frame hands each run of consecutive quads on one surface over at once: runs end where
  // the surface changes, and a surface may be come back to.
  const float quads[][5] = {
      {0, 0, 0, 1, 1}, {-321.5f, 77.25f, 990, 3, 1}, {12.5f, 1000, -640, 0.75f, 23.9f},
      {-999, -999, -999, 17.3f, 17.3f}, {0.001f, -0.002f, 5e3f, 2, 0.5f}, {7, 8, 9, 4, 4},
  };
  const SurfaceRef owner[] = {surf, surf, surf, other, other, surf};
  for (size_t i = 0; i < std::size(quads); ++i) {
    const auto& d = quads[i];
    auto q = NewQuad(mesh, owner[i], d[0], d[1], d[2], d[3], d[4]);
    q->Add(0, 0);
    field.star_list.push_back(q);
  }
  surf->reset_vbo = other->reset_vbo = 0;
  UpdateStarField(field, cam);
  EXPECT_EQ(surf->reset_vbo & kChangedCoords, kChangedCoords);
  EXPECT_EQ(other->reset_vbo & kChangedCoords, kChangedCoords);
  const std::vector<float> fast = surf->vert_coords, fast_other = other->vert_coords;
  for (const auto& q : field.star_list) q->Update(cam);
  for (int i = 0; i < 3 * CountVertices(surf); ++i) {
    EXPECT_EQ(fast[i], surf->vert_coords[i]) << "component " << i;
  }
  for (int i = 0; i < 3 * CountVertices(other); ++i) {
    EXPECT_EQ(fast_other[i], other->vert_coords[i]) << "second surface, component " << i;
  }
  // Each corner sits half a size along the camera's right and up axes from the centre.
  const TVector right = TFormVector(1, 0, 0, cam, nullptr);
  const float dx = VertexX(surf, 6) - VertexX(surf, 5);  // quad 1: v+2 - v+1 = 2 r
  EXPECT_NEAR(dx, 2 * 3 * right.x, 1e-3f);
}

// The stored positions of a surface, compared bit for bit: a zero must keep its sign too.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b, size_t floats) {
  return a.size() >= floats && b.size() >= floats &&
         std::memcmp(a.data(), b.data(), floats * sizeof(float)) == 0;
}

// The frame's runs follow the quads across a full surface into the fresh one, and every stored
// corner, signed zeros included, is the per-quad rule's.
TEST_F(StarFieldTest, FrameUpdateIsBitForBitThePerQuadRuleAcrossAFullSurface) {
  MeshRef mesh = CreateMesh();
  SurfaceRef first = CreateSurface(mesh);
  for (int i = 0; i < TSurface::kMaxVertices - 8; ++i) AddVertex(first, 0, 0, 0);
  StarField field;
  // The first frame's camera is turned a quarter about y, so its right axis runs along z. The
  // first quad sits on it at the axis' own length, so corner 0's z is r.z - r.z - u.z, a zero
  // whose stored negation is -0.
  EntityRef cam = CreatePivot();
  RotateEntity(cam, 0, 90, 0);
  const TVector right = TFormVector(1, 0, 0, cam, nullptr);
  ASSERT_NEAR(std::fabs(right.z), 1.0f, 1e-6f);
  const float quads[][5] = {
      {1, 1, right.z, 1, 1}, {-5.5f, 2.25f, 7, 3, 0.5f}, {0.1f, 0.2f, 0.3f, 9, 9}, {40, -40, 1, 2, 2},
  };  // the first run has an oblong quad, the second only squares
  SurfaceRef surf = first;
  for (const auto& d : quads) {
    auto q = NewQuad(mesh, surf, d[0], d[1], d[2], d[3], d[4]);
    q->Add(0, 0);
    surf = q->surf;
    field.star_list.push_back(q);
  }
  ASSERT_EQ(CountSurfaces(mesh), 2);
  const SurfaceRef second = GetSurface(mesh, 2);
  LayOutStars(field);
  ASSERT_EQ(field.layout.runs.size(), 2u);
  EXPECT_EQ(field.layout.runs[0].surf, first);
  EXPECT_EQ(field.layout.runs[0].first_vertex, TSurface::kMaxVertices - 8);
  EXPECT_EQ(field.layout.runs[0].quads, 2u);
  EXPECT_EQ(field.layout.runs[1].surf, second);
  EXPECT_EQ(field.layout.runs[1].first_vertex, 0);
  EXPECT_EQ(field.layout.runs[1].first_quad, 2u);
  EXPECT_EQ(field.layout.runs[1].quads, 2u);
  EXPECT_FALSE(field.layout.runs[0].square);
  EXPECT_TRUE(field.layout.runs[1].square);

  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    // Scribble first, so that a corner the frame misses shows.
    for (const SurfaceRef& s : {first, second}) {
      for (int i = 0; i < CountVertices(s); ++i) VertexCoords(s, i, 1e9f, 1e9f, 1e9f);
    }
    UpdateStarField(field, cam);
    const std::vector<float> fast_first = first->vert_coords, fast_second = second->vert_coords;
    if (frame == 0) {  // the zero really is stored negative
      const float stored_z = fast_first[3 * (TSurface::kMaxVertices - 8) + 2];
      EXPECT_EQ(stored_z, 0.0f);
      EXPECT_TRUE(std::signbit(stored_z));
    }
    for (const auto& q : field.star_list) q->Update(cam);
    EXPECT_TRUE(SameBits(fast_first, first->vert_coords, 3 * TSurface::kMaxVertices));
    EXPECT_TRUE(SameBits(fast_second, second->vert_coords, 3 * 8));
    TurnEntity(cam, 17, -41, 73);
    MoveEntity(cam, 3, 4, 5);
  }
}

// The frame reads the layout, a copy of the quads: edits show once the stars are laid out again,
// and a run whose surface lost its vertices since is left alone with a log line while the other
// runs are re-faced.
TEST_F(StarFieldTest, TheFrameFollowsTheLayoutAndSkipsARunItsSurfaceNoLongerHolds) {
  EntityRef cam = CreatePivot();
  RotateEntity(cam, 10, 20, 30);
  MeshRef mesh = CreateMesh();
  SurfaceRef kept = CreateSurface(mesh);
  SurfaceRef cleared = CreateSurface(mesh);
  StarField field;
  for (const SurfaceRef& s : {kept, kept, cleared}) {
    auto q = NewQuad(mesh, s, 1, 2, 3, 1, 1);
    q->Add(0, 0);
    field.star_list.push_back(q);
  }
  UpdateStarField(field, cam);  // lays the stars out itself
  ASSERT_EQ(field.layout.runs.size(), 2u);

  field.star_list[1]->x = 50;
  field.star_list[1]->scaley = 4;
  LayOutStars(field);
  ClearSurface(cleared);
  kept->reset_vbo = 0;
  testing::LogCapture log;
  UpdateStarField(field, cam);
  EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
  EXPECT_EQ(CountVertices(cleared), 0);
  EXPECT_EQ(kept->reset_vbo & kChangedCoords, kChangedCoords);
  const std::vector<float> fast = kept->vert_coords;
  for (int i = 0; i < 2; ++i) field.star_list[i]->Update(cam);
  EXPECT_TRUE(SameBits(fast, kept->vert_coords, 3 * 8));
  EXPECT_NEAR(VertexX(kept, 4) + VertexX(kept, 6), 2 * 50.0f, 1e-3f);  // the moved centre
}

TEST_F(StarFieldTest, BuildMakesTheWholeFieldInCappedSurfaces) {
  platform::SeedRandom(7);
  EntityRef cam = CreatePivot();
  EntityRef world = CreatePivot();
  StarField field = BuildStarField(cam, world, "no such star.tga");
  EXPECT_FALSE(field.star_tex);
  ASSERT_EQ(field.star_list.size(), 25000u);
  EXPECT_EQ(field.star_mesh->parent.lock(), world);
  // 100,000 vertices at no more than 65,536 a surface: two surfaces, all of them used.
  ASSERT_EQ(CountSurfaces(field.star_mesh), 2);
  EXPECT_EQ(CountVertices(GetSurface(field.star_mesh, 1)), 65536);
  EXPECT_EQ(CountVertices(GetSurface(field.star_mesh, 2)), 100000 - 65536);
  EXPECT_EQ(field.star_surf, GetSurface(field.star_mesh, 2));
  EXPECT_EQ(field.star_list[16383]->v, 65532);
  EXPECT_EQ(field.star_list[16384]->v, 0);
  EXPECT_EQ(field.star_list[16384]->surf, field.star_surf);
  EXPECT_TRUE(field.star_mesh->hide);

  ASSERT_EQ(field.grid_list.size(), 125u);
  for (size_t n = 0; n < field.grid_list.size(); ++n) {
    auto copy = std::dynamic_pointer_cast<TMesh>(field.grid_list[n]);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->surf_list, field.star_mesh->surf_list);
    EXPECT_FALSE(copy->Hidden());
    const int i = static_cast<int>(n) / 25, j = static_cast<int>(n) / 5 % 5, k = static_cast<int>(n) % 5;
    EXPECT_FLOAT_EQ(EntityX(copy), i * 2000.0f - 4000.0f);
    EXPECT_FLOAT_EQ(EntityY(copy), j * 2000.0f - 4000.0f);
    EXPECT_FLOAT_EQ(EntityZ(copy), k * 2000.0f - 4000.0f);
  }
  // Every star within the sizes and colours the rules allow.
  for (const auto& q : field.star_list) {
    ASSERT_GE(q->scalex, 0.75f);
    ASSERT_LT(q->scalex, 24.0f);
    ASSERT_EQ(q->scalex, q->scaley);
  }
}

TEST(StarColourTable, KeysPickTheTableRowOrLeaveWhite) {
  using RGB = std::array<int32_t, 3>;
  struct Case {
    float key;
    bool coloured;
    RGB rgb;
  };
  const Case cases[] = {
      {0.0f, true, {255, 160, 128}},    {0.2999999f, true, {255, 160, 128}},
      {0.3f, true, {255, 192, 128}},    {0.5f, true, {255, 255, 128}},
      {0.6f, true, {255, 255, 255}},    {0.7f, true, {128, 192, 255}},
      {0.85f, false, {1, 2, 3}},        {0.9f, true, {128, 128, 255}},
      {1.0f, true, {128, 128, 255}},    {1.0000001f, false, {1, 2, 3}},
      {-0.01f, false, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    RGB rgb = {1, 2, 3};
    EXPECT_EQ(StarColour(c.key, rgb), c.coloured) << c.key;
    EXPECT_EQ(rgb, c.rgb) << c.key;
  }
}

}  // namespace
}  // namespace tessel::app
