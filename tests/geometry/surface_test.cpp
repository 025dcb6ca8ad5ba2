// Surfaces: the new record, capacity doubling, storage conventions (z negated, corners reversed,
// colours 0-1), the change bits of every edit, face normals, clearing, copying, painting, the
// rebuilding functions RemoveTri and RemoveVerts, ordering, and what misuse does. No OpenGL needed.
#include "engine/geometry/surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/commands/geometry_commands.h"
#include "engine/geometry/brush.h"
#include "engine/geometry/texture.h"
#include "support/log_capture.h"

namespace tessel {
namespace {

using testing::LogCapture;

// The smallest power of two above n.
int32_t PowerAbove(int n) {
  // Starts at 1 and doubles while p is not yet above n, so an exact power moves on to the next
  // one. For example, n = 4 goes 1, 2, 4, 8 and returns 8, and n = 0 returns 1, the capacity of a
  // new surface.
  int32_t p = 1;
  while (p <= n) p *= 2;
  return p;
}

// A surface with `n` vertices at (i, 2i, 3i), u = i/10, v = -i/10.
std::shared_ptr<TSurface> WithVertices(int n) {
  auto s = std::make_shared<TSurface>();
  for (int i = 0; i < n; ++i) {
    // Vertex i gets x = i, so after RemoveVerts a survivor's VertexX still names the index it had
    // before the rebuild. The scattered-survivors test reads old indices 2, 4, 6 and 7 back this
    // way.
    s->AddVertex(static_cast<float>(i), 2.0f * i, 3.0f * i, i / 10.0f, -i / 10.0f);
  }
  return s;
}

std::vector<int> Corners(const TSurface& s, int tri) {
  // Reads the corners through TriangleVertex, which gives them in the order AddTriangle received
  // them, not the reversed order kept in tris.
  return {s.TriangleVertex(tri, 0), s.TriangleVertex(tri, 1), s.TriangleVertex(tri, 2)};
}

// Sets slot `slot` of each vertex's skinning entry: bone numbers and weights side by side.
void SetSkinSlot(TSurface& s, int slot, const std::vector<int32_t>& bones,
                 const std::vector<float>& weights) {
  // Sizes the skinning data to the longer of the two lists, so either list may be empty. The copy
  // test relies on this when it gives slot 1 only bones and slot 2 only weights. Entries beyond a
  // shorter list keep whatever the slot held before.
  s.ResizeSkin(std::max(bones.size(), weights.size()));
  // EditSkin gives the writable view. As the sharing test shows, asking for it gives the surface
  // its own block first if a copy still shares the data.
  const std::span<TSkinVertex> skin = s.EditSkin();
  for (size_t i = 0; i < bones.size(); ++i) skin[i].bone[slot] = bones[i];
  for (size_t i = 0; i < weights.size(); ++i) skin[i].weight[slot] = weights[i];
}

std::vector<int32_t> SkinBones(const TSurface& s, int slot) {
  std::vector<int32_t> bones;
  // Skin() is the read-only view, so these helpers can inspect a copy without detaching it from
  // the block it shares.
  for (const TSkinVertex& v : s.Skin()) bones.push_back(v.bone[slot]);
  return bones;
}

std::vector<float> SkinWeights(const TSurface& s, int slot) {
  std::vector<float> weights;
  for (const TSkinVertex& v : s.Skin()) weights.push_back(v.weight[slot]);
  return weights;
}

// ---- the new surface ----

TEST(SurfaceTest, ANewSurfaceIsEmptyWithCapacityOneAndEveryChangeBitSet) {
  const TSurface s;
  struct Case {
    const char* field;
    int64_t actual;
    int64_t expected;
  };
  // A reset_vbo of -1 has every bit set, so a new surface counts as changed in every respect.
  // Capacity starts at 1 while each array is still empty, and the first AddVertex doubles it to 2.
  const Case cases[] = {
      {"no_verts", s.no_verts, 0},
      {"no_tris", s.no_tris, 0},
      {"CountVertices", s.CountVertices(), 0},
      {"CountTriangles", s.CountTriangles(), 0},
      {"vert_array_size", s.vert_array_size, 1},
      {"tri_array_size", s.tri_array_size, 1},
      {"vmin", s.vmin, 1000000},
      {"vmax", s.vmax, 0},
      {"reset_vbo", s.reset_vbo, -1},
      {"alpha_enable", s.alpha_enable, 0},
      {"tris entries", static_cast<int64_t>(s.tris.size()), 0},
      {"vert_coords entries", static_cast<int64_t>(s.vert_coords.size()), 0},
      {"vert_tex_coords0 entries", static_cast<int64_t>(s.vert_tex_coords0.size()), 0},
      {"vert_tex_coords1 entries", static_cast<int64_t>(s.vert_tex_coords1.size()), 0},
      {"vert_norm entries", static_cast<int64_t>(s.vert_norm.size()), 0},
      {"vert_col entries", static_cast<int64_t>(s.vert_col.size()), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.field;
  // Zero in every buffer slot: a new surface holds no buffer names yet.
  for (uint32_t id : s.vbo_id) EXPECT_EQ(id, 0u);
  ASSERT_NE(s.brush, nullptr);
  // CompareBrushes gives 1 for matching settings, as the copy and paint tests also use it. The
  // check shows a new surface starts with its own brush equal to a default one.
  EXPECT_EQ(TBrush::CompareBrushes(s.brush.get(), TBrush().Copy().get()), 1);
}

// ---- capacity ----

TEST(SurfaceTest, AddVertexReturnsSuccessiveIndicesAndDoublesTheCapacity) {
  // The documented figures first, then every count up to 33 against the rule.
  struct Case {
    int vertices;
    int32_t capacity;
  };
  // Capacity doubles once the count reaches it: 1 vertex needs 2 slots, and 4 vertices fill 4 and
  // so need 8. Each row is checked only after all its vertices have been added.
  const Case table[] = {{1, 2}, {2, 4}, {3, 4}, {4, 8}, {5, 8}};
  TSurface s;
  int added = 0;
  for (const Case& c : table) {
    while (added < c.vertices) {
      // AddVertex returns the index of the new vertex, which is the count before the call.
      // AddTriangle differs: it returns the count after the call.
      EXPECT_EQ(s.AddVertex(0, 0, 0), added);
      ++added;
    }
    EXPECT_EQ(s.vert_array_size, c.capacity) << "after " << c.vertices << " vertices";
  }
  // Carrying on to 33 vertices takes the capacity past 32, to 64, with each return value still the
  // next index.
  for (; added < 33; ++added) EXPECT_EQ(s.AddVertex(0, 0, 0), added);

  TSurface t;
  for (int n = 1; n <= 33; ++n) {
    t.AddVertex(1, 1, 1);
    const size_t cap = static_cast<size_t>(PowerAbove(n));
    SCOPED_TRACE("vertices " + std::to_string(n));
    EXPECT_EQ(t.no_verts, n);
    EXPECT_EQ(t.vert_array_size, static_cast<int32_t>(cap));
    // Every per-vertex array grows with the capacity, not with the count. Each slot holds 3 floats
    // of position, 2 per texture set, 3 of normal and 4 of colour. For n = 5 (capacity 8) that is
    // 24, 16, 16, 24 and 32 floats.
    EXPECT_EQ(t.vert_coords.size(), 3 * cap);
    EXPECT_EQ(t.vert_tex_coords0.size(), 2 * cap);
    EXPECT_EQ(t.vert_tex_coords1.size(), 2 * cap);
    EXPECT_EQ(t.vert_norm.size(), 3 * cap);
    EXPECT_EQ(t.vert_col.size(), 4 * cap);
    // The slack beyond the count is zero.
    for (size_t i = 3 * static_cast<size_t>(n); i < t.vert_coords.size(); ++i) {
      ASSERT_EQ(t.vert_coords[i], 0.0f) << "slack entry " << i;
    }
    for (size_t i = 4 * static_cast<size_t>(n); i < t.vert_col.size(); ++i) {
      ASSERT_EQ(t.vert_col[i], 0.0f) << "slack colour entry " << i;
    }
  }
  // Vertex editing never extends the skinning data.
  EXPECT_TRUE(t.Skin().empty());
}

TEST(SurfaceTest, AddTriangleReturnsTheNewCountAndDoublesTheTriangleCapacity) {
  auto s = WithVertices(3);
  for (int n = 1; n <= 33; ++n) {
    SCOPED_TRACE("triangles " + std::to_string(n));
    EXPECT_EQ(s->AddTriangle(0, 1, 2), n);
    EXPECT_EQ(s->CountTriangles(), n);
    // Triangles follow the same power-of-two rule as vertices, with three ints per slot. For
    // example, 3 triangles give a capacity of 4 and 12 entries in tris.
    EXPECT_EQ(s->tri_array_size, PowerAbove(n));
    EXPECT_EQ(s->tris.size(), 3 * static_cast<size_t>(PowerAbove(n)));
  }
}

// ---- storage conventions ----

TEST(SurfaceTest, AddVertexStoresZNegatedAndDefaultsToWhiteOpaqueWithoutNormal) {
  TSurface s;
  // The sixth argument, 9, turns up in no getter below: VertexW reads 0 in both sets.
  ASSERT_EQ(s.AddVertex(1, 2, 3, 0.5f, 0.25f, 9), 0);
  // The stored frame has z negated; VertexZ negates it back, so callers see the 3 they passed.
  EXPECT_EQ(s.vert_coords[2], -3.0f) << "stored z";
  struct Case {
    const char* getter;
    float actual;
    float expected;
  };
  const Case cases[] = {
      {"VertexX", s.VertexX(0), 1.0f},           {"VertexY", s.VertexY(0), 2.0f},
      {"VertexZ", s.VertexZ(0), 3.0f},           {"VertexU set 0", s.VertexU(0, 0), 0.5f},
      {"VertexV set 0", s.VertexV(0, 0), 0.25f}, {"VertexW set 0", s.VertexW(0, 0), 0.0f},
      {"VertexU set 1", s.VertexU(0, 1), 0.0f},  {"VertexV set 1", s.VertexV(0, 1), 0.0f},
      {"VertexW set 1", s.VertexW(0, 1), 0.0f},  {"VertexRed", s.VertexRed(0), 255.0f},
      {"VertexGreen", s.VertexGreen(0), 255.0f}, {"VertexBlue", s.VertexBlue(0), 255.0f},
      {"VertexAlpha", s.VertexAlpha(0), 1.0f},   {"VertexNX", s.VertexNX(0), 0.0f},
      {"VertexNY", s.VertexNY(0), 0.0f},         {"VertexNZ", s.VertexNZ(0), 0.0f},
  };
  // Red, green and blue read back on a 0-255 scale while alpha reads 0-1. The stored colour is 0-1
  // throughout, as the check that follows shows.
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.getter;
  EXPECT_EQ(s.vert_col[0], 1.0f) << "colours are stored 0-1";
}

TEST(SurfaceTest, VertexSettersConvertToTheStoredFormAndGettersBack) {
  TSurface s;
  s.AddVertex(0, 0, 0);
  EXPECT_EQ(s.VertexCoords(0, -4, 5, 6), 0);
  EXPECT_EQ(s.VertexNormal(0, 2, -3, 7), 0);  // stored unchanged, not normalised
  EXPECT_EQ(s.VertexColor(0, 255, 128, 0, 0.5f), 0);
  // The third coordinate passed, 3, is not kept: VertexW of set 1 still reads 0 below.
  EXPECT_EQ(s.VertexTexCoords(0, 0.75f, 0.125f, 3, 1), 0);

  struct Case {
    const char* what;
    float actual;
    float expected;
  };
  // Normals follow the same z convention as positions: nz 7 is stored as -7, while x and y are
  // stored as given.
  const Case cases[] = {
      {"stored x", s.vert_coords[0], -4.0f},
      {"stored z", s.vert_coords[2], -6.0f},
      {"VertexZ", s.VertexZ(0), 6.0f},
      {"stored nz", s.vert_norm[2], -7.0f},
      {"VertexNX", s.VertexNX(0), 2.0f},
      {"VertexNY", s.VertexNY(0), -3.0f},
      {"VertexNZ", s.VertexNZ(0), 7.0f},
      {"VertexRed", s.VertexRed(0), 255.0f},  // 255 x 0.003921569 rounds to exactly 1 in float
      {"VertexBlue", s.VertexBlue(0), 0.0f},
      {"VertexAlpha", s.VertexAlpha(0), 0.5f},
      {"VertexU set 1", s.VertexU(0, 1), 0.75f},
      {"VertexV set 1", s.VertexV(0, 1), 0.125f},
      {"VertexW set 1", s.VertexW(0, 1), 0.0f},
      {"VertexU set 0 untouched", s.VertexU(0, 0), 0.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
  // Unlike 255, a value of 128 need not come back exactly after scaling to 0-1 and back, so green
  // gets a tolerance instead of equality.
  EXPECT_NEAR(s.VertexGreen(0), 128.0f, 1e-4f);
}

TEST(SurfaceTest, ACoordinateSetOtherThanZeroOrOneChangesNothingButSetsTheFlag) {
  TSurface s;
  s.AddVertex(0, 0, 0, 0.25f, 0.5f);
  s.VertexTexCoords(0, 0.125f, 0.375f, 0, 1);
  const std::vector<float> set0 = s.vert_tex_coords0, set1 = s.vert_tex_coords1;
  // Clearing the bits first lets the check below see that even the ignored set-2 call marks
  // texture coordinates as changed.
  s.reset_vbo = 0;
  EXPECT_EQ(s.VertexTexCoords(0, 1, 1, 0, 2), 0);
  EXPECT_EQ(s.vert_tex_coords0, set0);
  EXPECT_EQ(s.vert_tex_coords1, set1);
  EXPECT_EQ(s.reset_vbo, kChangedTexCoords);
  // Reading a set other than 0 or 1 returns 0, even though set 0 holds 0.25 and 0.5 here.
  for (int set : {-1, 2, 7}) {
    EXPECT_EQ(s.VertexU(0, set), 0.0f) << "set " << set;
    EXPECT_EQ(s.VertexV(0, set), 0.0f) << "set " << set;
    EXPECT_EQ(s.VertexW(0, set), 0.0f) << "set " << set;
  }
}

TEST(SurfaceTest, TrianglesAreStoredReversedAndReadBackInTheOrderGiven) {
  auto s = WithVertices(4);
  EXPECT_EQ(s->AddTriangle(0, 1, 2), 1);
  // Storage reverses the corners, so (0, 1, 2) is kept as 2, 1, 0. Code that reads tris directly,
  // like the outward-facing check in the primitives tests, sees this reversed order.
  EXPECT_EQ(s->tris[0], 2);
  EXPECT_EQ(s->tris[1], 1);
  EXPECT_EQ(s->tris[2], 0);
  EXPECT_EQ(Corners(*s, 0), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(s->AddTriangle(3, 0, 2), 2);
  EXPECT_EQ(Corners(*s, 1), (std::vector<int>{3, 0, 2}));
  // The second triangle doubles the triangle capacity from 2 to 4, and the first still reads back
  // as given, so growing keeps the stored corners.
  EXPECT_EQ(Corners(*s, 0), (std::vector<int>{0, 1, 2}));
}

// ---- change bits ----

TEST(SurfaceTest, EachEditSetsExactlyItsChangeBits) {
  struct Case {
    const char* operation;
    std::function<void(TSurface&)> edit;
    int32_t bits;
  };
  // AddVertex sets no bit, and AddTriangle sets coords, texture coordinates and triangles but not
  // normals or colours. Each ClearSurface form sets kChangedAll. The queries and UpdateNormals
  // leave the bits at 0.
  const Case cases[] = {
      {"AddVertex", [](TSurface& s) { s.AddVertex(1, 2, 3); }, 0},
      {"AddTriangle", [](TSurface& s) { s.AddTriangle(0, 1, 2); },
       kChangedCoords | kChangedTexCoords | kChangedTriangles},
      {"VertexCoords", [](TSurface& s) { s.VertexCoords(1, 1, 1, 1); }, kChangedCoords},
      {"VertexCoordsSpan", [](TSurface& s) { s.VertexCoordsSpan(1, 2); }, kChangedCoords},
      {"VertexCoordsSpan, empty", [](TSurface& s) { s.VertexCoordsSpan(1, 0); }, 0},
      {"VertexTexCoords set 0", [](TSurface& s) { s.VertexTexCoords(1, 1, 1, 0, 0); },
       kChangedTexCoords},
      {"VertexTexCoords set 1", [](TSurface& s) { s.VertexTexCoords(1, 1, 1, 0, 1); },
       kChangedTexCoords},
      {"VertexTexCoords set 2", [](TSurface& s) { s.VertexTexCoords(1, 1, 1, 0, 2); },
       kChangedTexCoords},
      {"VertexNormal", [](TSurface& s) { s.VertexNormal(1, 0, 1, 0); }, kChangedNormals},
      {"VertexColor", [](TSurface& s) { s.VertexColor(1, 10, 20, 30, 0.5f); }, kChangedColors},
      {"ClearSurface(0, 0)", [](TSurface& s) { s.ClearSurface(0, 0); }, kChangedAll},
      {"ClearSurface(1, 0)", [](TSurface& s) { s.ClearSurface(1, 0); }, kChangedAll},
      {"ClearSurface(0, 1)", [](TSurface& s) { s.ClearSurface(0, 1); }, kChangedAll},
      {"UpdateNormals", [](TSurface& s) { s.UpdateNormals(); }, 0},
      {"PaintSurface", [](TSurface& s) { s.PaintSurface(*TBrush::CreateBrush(1, 2, 3)); }, 0},
      {"queries",
       [](TSurface& s) {
         s.VertexX(0);
         s.TriangleNX(0);
         s.TriangleVertex(0, 1);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    auto s = WithVertices(3);
    s->AddTriangle(0, 1, 2);
    // The setup's own AddTriangle has already set bits, so they are cleared here; what remains
    // after the edit is that edit's alone.
    s->reset_vbo = 0;
    c.edit(*s);
    EXPECT_EQ(s->reset_vbo, c.bits);
  }
}

TEST(SurfaceTest, ChangeBitsAccumulate) {
  auto s = WithVertices(3);
  s->reset_vbo = 0;
  s->VertexNormal(0, 0, 0, 1);
  s->VertexColor(2, 1, 1, 1);
  EXPECT_EQ(s->reset_vbo, kChangedNormals | kChangedColors);
  s->AddTriangle(0, 1, 2);
  // The normal and colour bits from before, plus the three AddTriangle sets, make 31. The bits
  // only add up, and the total differs from the -1 that clearing leaves.
  EXPECT_EQ(s->reset_vbo, 31);
}

// ---- face normals ----

TEST(SurfaceTest, FaceNormalIsTheCrossProductOfTheFirstTwoEdges) {
  struct Case {
    const char* name;
    float p[3][3];
    float normal[3];
  };
  // The normal is (p1 - p0) x (p2 - p0). For the first case, e1 = (0, 1, 0) and e2 = (1, 0, 0),
  // giving (0, 0, -1); swapping the last two corners flips the sign.
  const Case cases[] = {
      // Clockwise seen from -z, so the normal points at that viewer.
      {"clockwise from -z", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {0, 0, -1}},
      {"reversed winding", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1}},
      // Floor facing up, clockwise seen from above: length = twice the area (2 x 2 / 2 x 2 = 4).
      {"floor", {{0, 0, 0}, {0, 0, 2}, {2, 0, 0}}, {0, 4, 0}},
      {"wall facing +x", {{1, 0, 0}, {1, 3, 0}, {1, 0, 3}}, {9, 0, 0}},
      {"degenerate", {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSurface s;
    for (const auto& p : c.p) s.AddVertex(p[0], p[1], p[2]);
    s.AddTriangle(0, 1, 2);
    // The normal is not normalised: its length is twice the triangle's area. Exact equality holds
    // because every input is a small integer.
    EXPECT_EQ(s.TriangleNX(0), c.normal[0]);
    EXPECT_EQ(s.TriangleNY(0), c.normal[1]);
    EXPECT_EQ(s.TriangleNZ(0), c.normal[2]);
  }
}

TEST(SurfaceTest, UpdateNormalsDoesNothingAtSurfaceLevel) {
  auto s = WithVertices(3);
  s->AddTriangle(0, 1, 2);
  // WithVertices sets no normals, so every entry is 0. An unchanged array shows UpdateNormals
  // computes nothing on a lone surface, and the change-bits test shows it sets no bit either.
  const auto before = s->vert_norm;
  EXPECT_EQ(s->UpdateNormals(), 0);
  EXPECT_EQ(s->vert_norm, before);
}

// ---- clearing ----

TEST(SurfaceTest, ClearSurfaceEmptiesTheChosenListsAndKeepsTheBoneArrays) {
  struct Case {
    int vertices, triangles;
    int no_verts, no_tris;
  };
  // Each row is (clear vertices, clear triangles, vertices left, triangles left). Any nonzero
  // argument counts as yes, so (7, -1) clears both lists.
  const Case cases[] = {{1, 0, 0, 2}, {0, 1, 5, 0}, {1, 1, 0, 0}, {0, 0, 5, 2}, {7, -1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("ClearSurface(" + std::to_string(c.vertices) + ", " + std::to_string(c.triangles) +
                 ")");
    auto s = WithVertices(5);
    s->AddTriangle(0, 1, 2);
    s->AddTriangle(2, 3, 4);
    SetSkinSlot(*s, 0, {1, 2, 3, 4, 5}, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
    s->reset_vbo = 0;
    EXPECT_EQ(s->ClearSurface(c.vertices, c.triangles), 0);
    EXPECT_EQ(s->reset_vbo, -1);
    EXPECT_EQ(s->CountVertices(), c.no_verts);
    EXPECT_EQ(s->CountTriangles(), c.no_tris);
    if (c.no_verts == 0) {
      EXPECT_EQ(s->vert_array_size, 1);
      EXPECT_TRUE(s->vert_coords.empty());
      EXPECT_TRUE(s->vert_tex_coords0.empty());
      EXPECT_TRUE(s->vert_tex_coords1.empty());
      EXPECT_TRUE(s->vert_norm.empty());
      EXPECT_TRUE(s->vert_col.empty());
    } else {
      // A surviving list keeps its capacity: 8 slots for 5 vertices and 4 for 2 triangles. Its
      // contents stay readable too.
      EXPECT_EQ(s->vert_array_size, 8);
      EXPECT_EQ(s->VertexX(4), 4.0f);
    }
    if (c.no_tris == 0) {
      EXPECT_EQ(s->tri_array_size, 1);
      EXPECT_TRUE(s->tris.empty());
    } else {
      EXPECT_EQ(s->tri_array_size, 4);
      EXPECT_EQ(Corners(*s, 1), (std::vector<int>{2, 3, 4}));
    }
    // Clearing never touches the skinning data. After clearing the vertices, all 5 entries remain
    // while the count is 0.
    EXPECT_EQ(SkinBones(*s, 0), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(s->Skin().size(), 5u);
  }
}

TEST(SurfaceTest, ASurfaceFillsAgainAfterClearing) {
  auto s = WithVertices(9);
  s->ClearSurface();
  EXPECT_EQ(s->AddVertex(7, 8, 9, 0.5f, 0.5f), 0);
  // The capacity restarts from 1, so one vertex makes it 2 with 6 coordinate floats. The zero
  // normal, set-1 coordinates and slack show nothing of the nine old vertices survives.
  EXPECT_EQ(s->vert_array_size, 2);
  EXPECT_EQ(s->vert_coords.size(), 6u);
  EXPECT_EQ(s->VertexZ(0), 9.0f);
  EXPECT_EQ(s->VertexNX(0), 0.0f);
  EXPECT_EQ(s->VertexU(0, 1), 0.0f);
  EXPECT_EQ(s->vert_coords[3], 0.0f) << "slack";
}

// ---- copying ----

TEST(SurfaceTest, CopyIsDeepWithFreshBufferNamesAndAllChangeBits) {
  auto tex = std::make_shared<TTexture>();
  auto s = WithVertices(5);
  s->AddTriangle(0, 1, 2);
  s->AddTriangle(2, 3, 4);
  SetSkinSlot(*s, 1, {0, 1, 2, 3, 4}, {});
  SetSkinSlot(*s, 2, {}, {1, 1, 1, 1, 1});
  s->vmin = 0;
  s->vmax = 4;
  // Seven buffer names, all nonzero, let the check on the copy tell fresh zeros apart from names
  // carried over.
  for (uint32_t i = 0; i < 7; ++i) s->vbo_id[i] = i + 1;  // names the copy must not take over
  s->reset_vbo = 0;
  s->alpha_enable = 1;
  s->brush->BrushColor(10, 20, 30);
  s->brush->name = "painted";
  s->brush->BrushTexture(tex, 0, 1);

  SurfaceRef c = s->Copy();
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c.get(), s.get());
  EXPECT_EQ(c->no_verts, 5);
  EXPECT_EQ(c->no_tris, 2);
  EXPECT_EQ(c->tris, s->tris);
  EXPECT_EQ(c->vert_coords, s->vert_coords);  // slack included
  EXPECT_EQ(c->vert_tex_coords0, s->vert_tex_coords0);
  EXPECT_EQ(c->vert_tex_coords1, s->vert_tex_coords1);
  EXPECT_EQ(c->vert_norm, s->vert_norm);
  EXPECT_EQ(c->vert_col, s->vert_col);
  EXPECT_EQ(SkinBones(*c, 1), SkinBones(*s, 1));
  EXPECT_EQ(SkinWeights(*c, 2), SkinWeights(*s, 2));
  EXPECT_EQ(c->vert_array_size, 8);
  EXPECT_EQ(c->tri_array_size, 4);
  EXPECT_EQ(c->vmin, 0);
  EXPECT_EQ(c->vmax, 4);
  for (uint32_t id : c->vbo_id) EXPECT_EQ(id, 0u);
  // The copy starts with every change bit set and alpha_enable at 0, whatever the source had. The
  // bounds vmin and vmax are carried over.
  EXPECT_EQ(c->reset_vbo, -1);
  EXPECT_EQ(c->alpha_enable, 0);
  EXPECT_EQ(s->reset_vbo, 0) << "the source is untouched";

  ASSERT_NE(c->brush, nullptr);
  EXPECT_NE(c->brush.get(), s->brush.get());
  EXPECT_EQ(TBrush::CompareBrushes(c->brush.get(), s->brush.get()), 1);
  EXPECT_EQ(c->brush->name, "painted");
  // The brush is a new object with equal settings, while the texture it points to is the same
  // object.
  EXPECT_EQ(c->brush->tex[1], tex) << "textures are shared";

  // The copy is independent.
  c->VertexCoords(0, 9, 9, 9);
  c->AddVertex(1, 1, 1);
  c->brush->BrushAlpha(0.5f);
  c->EditSkin()[1].bone[1] = 9;
  EXPECT_EQ(s->VertexX(0), 0.0f);
  EXPECT_EQ(s->CountVertices(), 5);
  EXPECT_EQ(s->brush->alpha, 1.0f);
  EXPECT_EQ(SkinBones(*s, 1), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(SkinBones(*c, 1), (std::vector<int32_t>{0, 9, 2, 3, 4}));
}

// Skinning data is only read while surfaces are posed, so a copy shares its source's block; an edit
// on either side, of an entry or of the length, gives that side its own block first.
TEST(SurfaceTest, CopiesShareTheSkinningDataUntilOneEditsIt) {
  auto s = WithVertices(3);
  SetSkinSlot(*s, 0, {1, 2, 3}, {1, 0.5f, 0.25f});
  SurfaceRef a = s->Copy();
  SurfaceRef b = s->Copy();
  // A and b share one block through their common source, though neither was copied from the other.
  EXPECT_TRUE(a->SharesSkinWith(*s));
  EXPECT_TRUE(b->SharesSkinWith(*a));

  s->EditSkin()[0].weight[0] = 0.75f;  // the source edits: the copies keep what they had
  EXPECT_FALSE(s->SharesSkinWith(*a));
  // Only the surface that edited leaves the shared block; the two copies still share theirs.
  EXPECT_TRUE(a->SharesSkinWith(*b));
  EXPECT_EQ(SkinWeights(*a, 0), (std::vector<float>{1, 0.5f, 0.25f}));
  EXPECT_EQ(SkinWeights(*s, 0), (std::vector<float>{0.75f, 0.5f, 0.25f}));

  b->ResizeSkin(2);  // a copy shortens its data: the other copy keeps all three entries
  EXPECT_EQ(SkinBones(*b, 0), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(SkinBones(*a, 0), (std::vector<int32_t>{1, 2, 3}));

  s.reset();  // the source gone, its copies' data stays
  EXPECT_EQ(SkinWeights(*a, 0), (std::vector<float>{1, 0.5f, 0.25f}));

  const TSurface plain;
  EXPECT_FALSE(plain.SharesSkinWith(*plain.Copy())) << "no data: nothing shared";
}

TEST(SurfaceTest, CopyOfASurfaceWithoutBrushHasNone) {
  TSurface s;
  s.brush = nullptr;
  // A missing brush stays missing: Copy makes no default brush for the copy.
  EXPECT_EQ(s.Copy()->brush, nullptr);
}

// ---- painting ----

TEST(SurfaceTest, PaintSurfaceCopiesTheSettingsIntoTheSurfacesOwnBrush) {
  auto tex = std::make_shared<TTexture>();
  tex->no_frames = 4;
  BrushRef paint = TBrush::CreateBrush(255, 0, 51);
  paint->name = "paint";
  paint->BrushAlpha(0.25f);
  paint->BrushShininess(0.75f);
  paint->BrushBlend(kBlendAdd);
  paint->BrushFX(kFxFullBright | kFxNoFog);
  paint->BrushTexture(tex, 3, 2);

  TSurface s;
  // Kept so the check below can tell that painting writes into the existing brush instead of
  // swapping in another.
  const TBrush* own = s.brush.get();
  s.brush->tex_frame = 1;
  EXPECT_EQ(s.PaintSurface(*paint), 0);
  EXPECT_EQ(s.brush.get(), own) << "the surface keeps its own brush object";
  EXPECT_EQ(TBrush::CompareBrushes(s.brush.get(), paint.get()), 1);
  EXPECT_EQ(s.brush->name, "paint");
  EXPECT_EQ(s.brush->no_texs, 3);
  EXPECT_EQ(s.brush->tex[2], tex);
  EXPECT_EQ(s.brush->tex_frame, 1) << "tex_frame is not copied";

  paint->BrushColor(0, 0, 0);
  // CreateBrush(255, 0, 51) stores red as 1.0 on the 0-1 scale. The surface keeps that after the
  // paint turns black, since painting copied the values.
  EXPECT_EQ(s.brush->red, 1.0f) << "later changes to the paint do not reach the surface";

  TSurface bare;
  bare.brush = nullptr;
  bare.PaintSurface(*paint);
  // With no brush of its own, the surface gets a new one with the paint's settings, never the
  // paint object itself.
  ASSERT_NE(bare.brush, nullptr);
  EXPECT_NE(bare.brush, paint);
  EXPECT_EQ(TBrush::CompareBrushes(bare.brush.get(), paint.get()), 1);
}

// ---- rebuilding ----

TEST(SurfaceTest, RemoveTriKeepsTheOtherTrianglesInOrder) {
  struct Case {
    int remove;
    std::vector<std::vector<int>> left;
  };
  const std::vector<std::vector<int>> abc = {{0, 1, 2}, {1, 2, 3}, {3, 0, 2}};
  const Case cases[] = {
      {1, {abc[0], abc[2]}},
      {0, {abc[1], abc[2]}},
      {2, {abc[0], abc[1]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("RemoveTri " + std::to_string(c.remove));
    auto s = WithVertices(4);
    for (const auto& t : abc) s->AddTriangle(t[0], t[1], t[2]);
    const auto coords = s->vert_coords;
    s->reset_vbo = 0;
    // RemoveTri is static and takes the surface. It closes the gap, so the triangles after the
    // removed one move down one place in their order.
    EXPECT_EQ(TSurface::RemoveTri(*s, c.remove), 0);
    ASSERT_EQ(s->CountTriangles(), 2);
    for (int t = 0; t < 2; ++t) EXPECT_EQ(Corners(*s, t), c.left[t]) << "triangle " << t;
    // Removing one of three triangles leaves the capacity at 4 and every vertex in place, yet all
    // change bits come back set.
    EXPECT_EQ(s->tri_array_size, 4);
    EXPECT_EQ(s->CountVertices(), 4);
    EXPECT_EQ(s->vert_coords, coords) << "vertices are untouched";
    EXPECT_EQ(s->reset_vbo, -1);
  }
  auto single = WithVertices(3);
  single->AddTriangle(0, 1, 2);
  TSurface::RemoveTri(*single, 0);
  EXPECT_EQ(single->CountTriangles(), 0);
  // Removing the only triangle drops the triangle capacity back to 1, as ClearSurface does.
  EXPECT_EQ(single->tri_array_size, 1);
}

TEST(SurfaceTest, RemoveVertsDropsUnusedVerticesAndRenumbersTheTriangles) {
  TSurface s;
  for (int i = 0; i < 4; ++i) {
    const float f = static_cast<float>(i);
    s.AddVertex(f, f + 10, f + 20, f / 8, f / 16);
    s.VertexNormal(i, 0, f, 1);
    s.VertexColor(i, 10 * f, 20 * f, 30 * f, 0.25f);
    s.VertexTexCoords(i, f / 4, f / 2, 0, 1);
  }
  s.AddTriangle(1, 2, 3);
  s.AddTriangle(3, 2, 1);
  SetSkinSlot(s, 0, {7, 8, 9, 10}, {});

  // Vertex 0 is in no triangle, so it is dropped and vertices 1 to 3 become 0 to 2. The capacity
  // is then 4 for the three left.
  EXPECT_EQ(TSurface::RemoveVerts(s), 0);
  ASSERT_EQ(s.CountVertices(), 3);
  EXPECT_EQ(s.vert_array_size, 4);
  for (int n = 0; n < 3; ++n) {
    const int old = n + 1;
    const float f = static_cast<float>(old);
    SCOPED_TRACE("new vertex " + std::to_string(n));
    struct Case {
      const char* what;
      float actual;
      float expected;
    };
    const Case cases[] = {
        {"x", s.VertexX(n), f},
        {"y", s.VertexY(n), f + 10},
        {"z", s.VertexZ(n), f + 20},
        {"nx", s.VertexNX(n), 0},
        {"ny", s.VertexNY(n), f},
        {"nz", s.VertexNZ(n), 1},
        {"u0", s.VertexU(n, 0), f / 8},
        {"v0", s.VertexV(n, 0), f / 16},
        {"u1", s.VertexU(n, 1), f / 4},
        {"v1", s.VertexV(n, 1), f / 2},
        {"alpha", s.VertexAlpha(n), 1.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
    EXPECT_NEAR(s.VertexRed(n), 10 * f, 1e-3);
    EXPECT_NEAR(s.VertexGreen(n), 20 * f, 1e-3);
    EXPECT_NEAR(s.VertexBlue(n), 30 * f, 1e-3);
  }
  ASSERT_EQ(s.CountTriangles(), 2);
  EXPECT_EQ(Corners(s, 0), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Corners(s, 1), (std::vector<int>{2, 1, 0}));
  // The skinning entries are not renumbered: bone 7 still sits on entry 0 although old vertex 0 is
  // gone, and four entries remain for three vertices.
  EXPECT_EQ(SkinBones(s, 0), (std::vector<int32_t>{7, 8, 9, 10})) << "bones are not carried";
}

TEST(SurfaceTest, RemoveVertsKeepsTheRelativeOrderOfScatteredSurvivors) {
  auto s = WithVertices(8);
  s->AddTriangle(6, 2, 4);
  s->AddTriangle(4, 7, 2);
  TSurface::RemoveVerts(*s);
  ASSERT_EQ(s->CountVertices(), 4);
  const float old_x[] = {2, 4, 6, 7};
  for (int n = 0; n < 4; ++n) EXPECT_EQ(s->VertexX(n), old_x[n]) << "new vertex " << n;
  // Survivors 2, 4, 6 and 7 become 0 to 3 in their old order, so triangle (6, 2, 4) turns into (2,
  // 0, 1).
  EXPECT_EQ(Corners(*s, 0), (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(Corners(*s, 1), (std::vector<int>{1, 3, 0}));

  auto none = WithVertices(5);
  TSurface::RemoveVerts(*none);
  EXPECT_EQ(none->CountVertices(), 0);
  // With no triangles, no vertex is used, so all of them go and the capacity returns to 1.
  EXPECT_EQ(none->vert_array_size, 1);
  EXPECT_TRUE(none->vert_coords.empty());
}

// ---- ordering ----

TEST(SurfaceTest, CompareOrdersByAlphaEnable) {
  struct Case {
    int mine, other, result;
  };
  // Compare gives 1 when only this surface has alpha_enable set, -1 when only the other does, and
  // 0 when they match. Sorting by it ascending puts opaque surfaces first.
  const Case cases[] = {{1, 0, 1}, {0, 1, -1}, {0, 0, 0}, {1, 1, 0}};
  for (const Case& c : cases) {
    TSurface a, b;
    a.alpha_enable = c.mine;
    b.alpha_enable = c.other;
    EXPECT_EQ(a.Compare(b), c.result) << c.mine << " against " << c.other;
  }

  std::vector<SurfaceRef> list;
  for (int flag : {1, 0, 1, 0, 0, 1}) {
    list.push_back(std::make_shared<TSurface>());
    list.back()->alpha_enable = flag;
    // vmax is used here only as a tag of each surface's place in the input.
    list.back()->vmax = static_cast<int32_t>(list.size());  // identity for the stability check
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const SurfaceRef& a, const SurfaceRef& b) { return a->Compare(*b) < 0; });
  std::vector<int> flags, ids;
  for (const auto& s : list) {
    flags.push_back(s->alpha_enable);
    ids.push_back(s->vmax);
  }
  EXPECT_EQ(flags, (std::vector<int>{0, 0, 0, 1, 1, 1}));
  // The stable sort keeps ties in input order: opaque 2, 4 and 5 come first, then alpha 1, 3 and
  // 6.
  EXPECT_EQ(ids, (std::vector<int>{2, 4, 5, 1, 3, 6}));
}

// ---- misuse ----

// Moving a range at once gives what moving each vertex gives; a range that does not fit moves
// nothing at all (never a part of it) and says so once.
TEST(SurfaceTest, VertexCoordsArrayMovesARangeAsVertexCoordsDoesAndNothingThatDoesNotFit) {
  // Five vertices: a whole group of four and one more.
  const std::vector<float> xyz = {1.5f, -2, 3, 4, 5.25f, -6, 7, 8, 9, -10, 11, 12, 13, 14, -15.5f};
  auto bulk = WithVertices(7);
  auto single = WithVertices(7);
  bulk->reset_vbo = single->reset_vbo = 0;
  // VertexCoordsArray moves floats.size() / 3 vertices starting at first and returns how many it
  // moved. Here 15 floats move vertices 1 to 5 of 7.
  EXPECT_EQ(bulk->VertexCoordsArray(1, xyz), 5);
  for (int i = 0; i < 5; ++i) single->VertexCoords(1 + i, xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]);
  EXPECT_EQ(bulk->vert_coords, single->vert_coords);
  EXPECT_EQ(bulk->reset_vbo, single->reset_vbo);

  struct Case {
    int first;
    size_t floats;
  };
  // Each case is refused for a different reason. These are: a negative start; vertices 3 to 5 of
  // 5; a start at vertex 5; 4 floats, not a whole number of vertices; and an empty range starting
  // past the end.
  for (const Case c : {Case{-1, 3}, Case{3, 9}, Case{5, 3}, Case{0, 4}, Case{6, 0}}) {
    auto s = WithVertices(5);
    const std::vector<float> before = s->vert_coords;
    s->reset_vbo = 0;
    LogCapture log;
    const std::vector<float> values(c.floats, 42.0f);
    EXPECT_EQ(s->VertexCoordsArray(c.first, values), 0) << c.first << ", " << c.floats;
    EXPECT_EQ(s->vert_coords, before) << c.first << ", " << c.floats;
    EXPECT_EQ(s->reset_vbo, 0) << c.first << ", " << c.floats;
    EXPECT_EQ(log.lines().size(), 1u) << c.first << ", " << c.floats;
  }
  auto s = WithVertices(5);
  s->reset_vbo = 0;
  // A start equal to the vertex count with no floats fits. It returns 0 as a refusal does, but
  // with no log line and no change bit.
  EXPECT_EQ(s->VertexCoordsArray(5, {}), 0);  // an empty range at the end fits and moves nothing
  EXPECT_EQ(s->reset_vbo, 0);
}

// Writing through the view is moving the vertices one by one, in the stored frame (z negated);
// a range that does not fit gives no view at all (never a part of one) and says so once.
TEST(SurfaceTest, VertexCoordsSpanWritesTheStoredPositionsOfExactlyItsRange) {
  const std::vector<float> xyz = {1.5f, -2, 3, 4, 5.25f, -6, 7, 8, 9, -10, 11, 12, 13, 14, -15.5f};
  auto direct = WithVertices(7);
  auto single = WithVertices(7);
  direct->reset_vbo = single->reset_vbo = 0;
  // Merely getting a non-empty view sets kChangedCoords, as the change-bits test shows, so writes
  // through it need no further call to be noticed.
  const std::span<float> view = direct->VertexCoordsSpan(1, 5);
  ASSERT_EQ(view.size(), 15u);
  EXPECT_EQ(view.data(), direct->vert_coords.data() + 3);
  // The view exposes the stored frame, so z is negated by hand to match what VertexCoords stores.
  for (size_t i = 0; i < xyz.size(); ++i) view[i] = i % 3 == 2 ? -xyz[i] : xyz[i];
  for (int i = 0; i < 5; ++i) single->VertexCoords(1 + i, xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]);
  EXPECT_EQ(direct->vert_coords, single->vert_coords);
  EXPECT_EQ(direct->reset_vbo, single->reset_vbo);
  EXPECT_FLOAT_EQ(direct->VertexZ(5), -15.5f);
  EXPECT_FLOAT_EQ(direct->VertexX(0), 0.0f);  // the vertices either side are untouched
  EXPECT_FLOAT_EQ(direct->VertexX(6), 6.0f);

  struct Case {
    int first, count;
  };
  // These cases are refused for different reasons. They are a negative start, a range running past
  // vertex 4, a start at the end, a count of 6, an empty range past the end, and a negative count.
  // The last, a count whose 3 x count exceeds int, must be refused too.
  for (const Case c : {Case{-1, 1}, Case{3, 3}, Case{5, 1}, Case{0, 6}, Case{6, 0}, Case{2, -1},
                       Case{1, 2147483647}}) {
    auto s = WithVertices(5);
    s->reset_vbo = 0;
    LogCapture log;
    EXPECT_TRUE(s->VertexCoordsSpan(c.first, c.count).empty()) << c.first << ", " << c.count;
    EXPECT_EQ(s->reset_vbo, 0) << c.first << ", " << c.count;
    EXPECT_EQ(log.lines().size(), 1u) << c.first << ", " << c.count;
  }
  // A whole surface fits; an empty range at the end fits and marks nothing.
  auto s = WithVertices(5);
  s->reset_vbo = 0;
  EXPECT_EQ(s->VertexCoordsSpan(0, 5).size(), 15u);
  s->reset_vbo = 0;
  LogCapture log;
  EXPECT_TRUE(s->VertexCoordsSpan(5, 0).empty());
  EXPECT_EQ(s->reset_vbo, 0);
  EXPECT_TRUE(log.lines().empty());
  // Through the command, a Null surface gives no view and a log line.
  EXPECT_TRUE(VertexCoordsSpan(nullptr, 0, 1).empty());
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(SurfaceTest, OutOfRangeIndicesAreIgnoredWithOneLogLinePerCall) {
  struct Case {
    std::string call;
    std::function<float(TSurface&)> op;
  };
  std::vector<Case> cases;
  for (int v : {-1, 3, 1000}) {
    const std::string n = std::to_string(v);
    cases.push_back({"VertexX(" + n + ")", [v](TSurface& s) { return s.VertexX(v); }});
    cases.push_back({"VertexY(" + n + ")", [v](TSurface& s) { return s.VertexY(v); }});
    cases.push_back({"VertexZ(" + n + ")", [v](TSurface& s) { return s.VertexZ(v); }});
    cases.push_back({"VertexRed(" + n + ")", [v](TSurface& s) { return s.VertexRed(v); }});
    cases.push_back({"VertexGreen(" + n + ")", [v](TSurface& s) { return s.VertexGreen(v); }});
    cases.push_back({"VertexBlue(" + n + ")", [v](TSurface& s) { return s.VertexBlue(v); }});
    cases.push_back({"VertexAlpha(" + n + ")", [v](TSurface& s) { return s.VertexAlpha(v); }});
    cases.push_back({"VertexNX(" + n + ")", [v](TSurface& s) { return s.VertexNX(v); }});
    cases.push_back({"VertexNY(" + n + ")", [v](TSurface& s) { return s.VertexNY(v); }});
    cases.push_back({"VertexNZ(" + n + ")", [v](TSurface& s) { return s.VertexNZ(v); }});
    cases.push_back({"VertexU(" + n + ")", [v](TSurface& s) { return s.VertexU(v, 0); }});
    cases.push_back({"VertexV(" + n + ", 1)", [v](TSurface& s) { return s.VertexV(v, 1); }});
    cases.push_back({"VertexW(" + n + ")", [v](TSurface& s) { return s.VertexW(v, 0); }});
    cases.push_back({"VertexCoords(" + n + ")",
                     [v](TSurface& s) { return static_cast<float>(s.VertexCoords(v, 5, 5, 5)); }});
    cases.push_back({"VertexNormal(" + n + ")",
                     [v](TSurface& s) { return static_cast<float>(s.VertexNormal(v, 5, 5, 5)); }});
    cases.push_back({"VertexColor(" + n + ")", [v](TSurface& s) {
                       return static_cast<float>(s.VertexColor(v, 5, 5, 5, 5));
                     }});
    cases.push_back({"VertexTexCoords(" + n + ")", [v](TSurface& s) {
                       return static_cast<float>(s.VertexTexCoords(v, 5, 5, 0, 0));
                     }});
  }
  for (int t : {-1, 1, 50}) {
    const std::string n = std::to_string(t);
    cases.push_back({"TriangleVertex(" + n + ", 0)",
                     [t](TSurface& s) { return static_cast<float>(s.TriangleVertex(t, 0)); }});
    cases.push_back({"TriangleNX(" + n + ")", [t](TSurface& s) { return s.TriangleNX(t); }});
    cases.push_back({"TriangleNY(" + n + ")", [t](TSurface& s) { return s.TriangleNY(t); }});
    cases.push_back({"TriangleNZ(" + n + ")", [t](TSurface& s) { return s.TriangleNZ(t); }});
    cases.push_back({"RemoveTri(" + n + ")",
                     [t](TSurface& s) { return static_cast<float>(TSurface::RemoveTri(s, t)); }});
  }
  for (int corner : {-1, 3}) {
    cases.push_back({"TriangleVertex(0, " + std::to_string(corner) + ")", [corner](TSurface& s) {
                       return static_cast<float>(s.TriangleVertex(0, corner));
                     }});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    TSurface s;
    s.AddVertex(1, 2, 3, 0.5f, 0.5f);
    s.AddVertex(4, 5, 6, 0.5f, 0.5f);
    s.AddVertex(7, 8, 9, 0.5f, 0.5f);
    s.AddTriangle(0, 1, 2);
    s.reset_vbo = 0;
    // A full copy of the surface taken after the reset, so each array can be compared after the
    // refused call.
    const TSurface before = s;
    LogCapture log;
    // Setters return 0 on success too, as in the setter test, so only the log line shows that a
    // call was refused.
    EXPECT_EQ(c.op(s), 0.0f);
    EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
    EXPECT_EQ(s.reset_vbo, 0) << "no change bit";
    EXPECT_EQ(s.vert_coords, before.vert_coords);
    EXPECT_EQ(s.vert_norm, before.vert_norm);
    EXPECT_EQ(s.vert_col, before.vert_col);
    EXPECT_EQ(s.vert_tex_coords0, before.vert_tex_coords0);
    EXPECT_EQ(s.tris, before.tris);
    EXPECT_EQ(s.no_tris, 1);
  }
}

TEST(SurfaceTest, ATriangleWithACornerOutsideTheVerticesIsRefused) {
  // If cut to 16 bits, 65536 and -65536 would become 0 and 65537 would become 1. Each must still
  // be refused, so the check runs on the full int value.
  const std::vector<std::vector<int>> cases = {{-1, 0, 1},    {0, 3, 1},     {0, 1, 3},
                                               {65536, 0, 1}, {0, 1, 65537}, {0, 1, -65536}};
  for (const auto& c : cases) {
    SCOPED_TRACE("AddTriangle(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " +
                 std::to_string(c[2]) + ")");
    auto s = WithVertices(3);
    s->AddTriangle(0, 1, 2);
    s->reset_vbo = 0;
    LogCapture log;
    EXPECT_EQ(s->AddTriangle(c[0], c[1], c[2]), 1) << "the unchanged triangle count";
    EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
    EXPECT_EQ(s->CountTriangles(), 1);
    // A refused triangle grows nothing: the capacity stays at 2 for the one triangle kept.
    EXPECT_EQ(s->tri_array_size, 2);
    EXPECT_EQ(s->reset_vbo, 0);
  }
  TSurface empty;
  LogCapture log;
  // On an empty surface even (0, 0, 0) has no corner to name. The return is the count, 0, and tris
  // is never allocated.
  EXPECT_EQ(empty.AddTriangle(0, 0, 0), 0);
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(empty.tris.empty());
}

TEST(SurfaceTest, ASurfaceHoldsExactly65536VerticesAndNoIndexWraps) {
  TSurface s;
  for (int i = 0; i < TSurface::kMaxVertices; ++i) {
    // Vertex i sits at (i % 256, i / 256), so the last one, 65535, is at (255, 255). Reading it
    // back checks the top index addresses its own slot.
    ASSERT_EQ(s.AddVertex(static_cast<float>(i % 256), static_cast<float>(i / 256), 0), i);
  }
  EXPECT_EQ(s.CountVertices(), 65536);
  // PowerAbove(65536) is 131072, so the last vertex doubles the capacity once more, past
  // kMaxVertices.
  EXPECT_EQ(s.vert_array_size, 131072);

  EXPECT_EQ(s.AddTriangle(65533, 65534, 65535), 1);
  EXPECT_EQ(s.AddTriangle(65535, 0, 256), 2);
  EXPECT_EQ(Corners(s, 0), (std::vector<int>{65533, 65534, 65535}));
  EXPECT_EQ(Corners(s, 1), (std::vector<int>{65535, 0, 256}));
  EXPECT_EQ(s.VertexX(65535), 255.0f);
  EXPECT_EQ(s.VertexY(65535), 255.0f);

  {
    LogCapture log;
    // A full surface refuses the 65537th vertex with -1 and one log line. The capacity is not
    // doubled again, to 262144.
    EXPECT_EQ(s.AddVertex(1, 2, 3), -1);
    EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
  }
  EXPECT_EQ(s.CountVertices(), 65536);
  EXPECT_EQ(s.vert_array_size, 131072);
  EXPECT_EQ(s.vert_coords.size(), 3u * 131072u);
  {
    LogCapture log;
    EXPECT_EQ(s.AddTriangle(0, 1, 65536), 2) << "vertex 65,536 does not exist";
    EXPECT_EQ(log.lines().size(), 1u);
  }
  EXPECT_EQ(s.CountTriangles(), 2);
  // Vertex 0 keeping x = 0 shows the refused vertex did not land on index 0.
  EXPECT_EQ(s.VertexX(0), 0.0f) << "vertex 0 was not overwritten";
}

TEST(SurfaceTest, TrianglesLeftBehindByClearingTheVerticesFailSoftly) {
  // ClearSurface(1, 0) keeps triangles whose corners no longer exist.
  auto s = WithVertices(4);
  s->AddTriangle(0, 1, 2);
  s->AddTriangle(1, 2, 3);
  s->ClearSurface(1, 0);
  {
    LogCapture log;
    EXPECT_EQ(s->TriangleNX(0), 0.0f);
    EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
  }
  // TriangleVertex returns the stored corner without checking it against the vertex count, while
  // TriangleNX, which needs the positions, logs and gives 0.
  EXPECT_EQ(s->TriangleVertex(1, 2), 3) << "the stored corners are still readable";

  // RemoveTri keeps such triangles as they are.
  TSurface::RemoveTri(*s, 0);
  ASSERT_EQ(s->CountTriangles(), 1);
  EXPECT_EQ(Corners(*s, 0), (std::vector<int>{1, 2, 3}));

  // RemoveVerts keeps the triangles it can renumber and drops the rest with one log line.
  s->AddVertex(0, 0, 0);
  s->AddVertex(1, 0, 0);
  s->AddVertex(0, 1, 0);
  // Triangle (1, 2, 3) left over from before names vertex 3, which does not exist among these
  // three. RemoveVerts therefore drops it and keeps only this new triangle.
  s->AddTriangle(2, 1, 0);
  LogCapture log;
  TSurface::RemoveVerts(*s);
  EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
  EXPECT_EQ(s->CountVertices(), 3);
  ASSERT_EQ(s->CountTriangles(), 1);
  EXPECT_EQ(Corners(*s, 0), (std::vector<int>{2, 1, 0}));
}

}  // namespace
}  // namespace tessel
