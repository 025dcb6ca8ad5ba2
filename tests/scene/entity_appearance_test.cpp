// Entity appearance: the material setters on the entity brush, blend reaching mesh surfaces,
// visibility through ancestors, names, camera order, the cull radius and the bounding sphere.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/brush.h"
#include "engine/geometry/mesh.h"
#include "engine/geometry/texture.h"
#include "engine/render/camera.h"
#include "tests/scene/entity_fixture.h"
#include "tests/support/log_capture.h"

namespace tessel::scene_test {
namespace {

using AppearanceTest = EntityFixture;

// Checks the appearance setters of pivots, meshes and cameras against the brush fields they write,
// the camera list order and the bounding spheres they report, through hand-built entities with no
// rendering. TextureWithFrames makes a bare texture with only its frame count set, which is all
// the layer tests need for frame clamping. Camera order is read back from TCamera::cam_list, so
// those tests rely on each CreateCamera adding to that list. The bounding-sphere tests set a
// mesh's box directly and trace the centre and radius by hand.
TextureRef TextureWithFrames(int frames) {
  auto t = std::make_shared<TTexture>();
  t->no_frames = frames;
  return t;
}

TEST_F(AppearanceTest, ColourPaintsTheEntityBrushAndLeavesSurfacesAlone) {
  MeshRef mesh = TMesh::CreateMesh();
  SurfaceRef surf = mesh->CreateSurface();
  surf->brush->red = 0.5f;
  surf->brush->green = 0.25f;
  surf->brush->blue = 0.75f;

  // EntityColor returns 0 and writes only the entity's own brush; the surface brush values set
  // above are the check that nothing reaches the surfaces.
  EXPECT_EQ(mesh->EntityColor(255, 0, 128), 0);

  // The entity now paints like a brush created with that colour (how it looks is tested where it
  // is drawn); the surface brushes keep theirs.
  EXPECT_EQ(TBrush::CompareBrushes(mesh->brush.get(), TBrush::CreateBrush(255, 0, 128).get()), 1);
  // 128 and 127 must compare unequal, so the byte colour is kept exactly enough that neighbouring
  // values never merge into one brush.
  EXPECT_EQ(TBrush::CompareBrushes(mesh->brush.get(), TBrush::CreateBrush(255, 0, 127).get()), 0);
  EXPECT_EQ(surf->brush->red, 0.5f);
  EXPECT_EQ(surf->brush->green, 0.25f);
  EXPECT_EQ(surf->brush->blue, 0.75f);
}

TEST_F(AppearanceTest, BlendReachesEverySurfaceOfAMeshButPivotsHaveOnlyTheirOwn) {
  MeshRef mesh = TMesh::CreateMesh();
  SurfaceRef a = mesh->CreateSurface();
  SurfaceRef b = mesh->CreateSurface();
  SurfaceRef bare = mesh->CreateSurface();
  bare->brush = nullptr;  // a surface without a brush is passed over, not dereferenced

  // One call sets the entity brush and then each surface brush that exists; the bare surface must
  // not stop a and b from being reached.
  mesh->EntityBlend(kBlendAdd);

  EXPECT_EQ(mesh->brush->blend, kBlendAdd);
  EXPECT_EQ(a->brush->blend, kBlendAdd);
  EXPECT_EQ(b->brush->blend, kBlendAdd);

  // A pivot has no surfaces, so only its own brush can change.
  auto pivot = TPivot::CreatePivot();
  pivot->EntityBlend(kBlendMultiply);
  EXPECT_EQ(pivot->brush->blend, kBlendMultiply);
}

TEST_F(AppearanceTest, TextureLayerTakesAClampedFrame) {
  struct Case {
    int frames, frame, index;
    int expect_no_texs, expect_frame;
  };
  // Fields are layer count, requested frame and layer index, then the expected count and frame. On
  // a fresh brush the count becomes index + 1, and the frame is clamped into 0..frames-1: 5 with 3
  // frames gives 2, and 7 with 1 frame gives 0.
  const Case cases[] = {
      {3, 5, 2, 3, 2},   // frame past the last: the last frame
      {3, -4, 2, 3, 0},  // negative frame: the first
      {3, 1, 0, 1, 1},
      {1, 7, 7, 8, 0},  // the highest layer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("frames " + std::to_string(c.frames) + ", EntityTexture(t, " +
                 std::to_string(c.frame) + ", " + std::to_string(c.index) + ")");
    auto pivot = TPivot::CreatePivot();
    TextureRef t = TextureWithFrames(c.frames);
    EXPECT_EQ(pivot->EntityTexture(t, c.frame, c.index), 0);
    EXPECT_EQ(pivot->brush->tex[c.index], t);
    EXPECT_EQ(pivot->brush->no_texs, c.expect_no_texs);
    EXPECT_EQ(pivot->brush->tex_frame, c.expect_frame);
  }
}

TEST_F(AppearanceTest, TextureLayerOutsideTheEightIsIgnoredWithOneLogLine) {
  // -1 and 8 lie on each side of layers 0..7; both still return 0, but must log once and leave the
  // brush as created.
  for (int index : {-1, 8}) {
    SCOPED_TRACE("index " + std::to_string(index));
    auto pivot = TPivot::CreatePivot();
    testing::LogCapture log;
    EXPECT_EQ(pivot->EntityTexture(TextureWithFrames(2), 1, index), 0);
    EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
    EXPECT_EQ(pivot->brush->no_texs, 0);
    EXPECT_EQ(pivot->brush->tex_frame, 0);
    for (const auto& layer : pivot->brush->tex) EXPECT_EQ(layer, nullptr);
  }
}

TEST_F(AppearanceTest, PaintCopiesEverythingButTheFrameAndSharesTextures) {
  auto pivot = TPivot::CreatePivot();
  TextureRef own = TextureWithFrames(4);
  // Frame 3 of a four-frame texture sets tex_frame to 3, the value that must survive the paint
  // below.
  pivot->EntityTexture(own, 3, 0);

  auto paint = std::make_shared<TBrush>();
  TextureRef t = TextureWithFrames(2);
  paint->name = "hull";
  paint->red = 0.1f;
  paint->green = 0.2f;
  paint->blue = 0.3f;
  paint->alpha = 0.4f;
  paint->shine = 0.6f;
  paint->blend = kBlendMultiply;
  paint->fx = kFxNoFog;
  paint->tex[1] = t;
  paint->no_texs = 2;
  paint->tex_frame = 1;

  // The paint's tex_frame of 1 is not copied, so the brush keeps 3 from the earlier EntityTexture.
  EXPECT_EQ(pivot->PaintEntity(paint), 0);

  const TBrush& b = *pivot->brush;
  // The entity gets its own brush rather than the paint's pointer, while texture pointers are
  // shared (tex[1] is t itself).
  EXPECT_NE(pivot->brush, paint);
  EXPECT_EQ(b.name, "hull");
  EXPECT_EQ(b.red, 0.1f);
  EXPECT_EQ(b.green, 0.2f);
  EXPECT_EQ(b.blue, 0.3f);
  EXPECT_EQ(b.alpha, 0.4f);
  EXPECT_EQ(b.shine, 0.6f);
  EXPECT_EQ(b.blend, kBlendMultiply);
  EXPECT_EQ(b.fx, kFxNoFog);
  EXPECT_EQ(b.no_texs, 2);
  EXPECT_EQ(b.tex[0], nullptr);  // all eight layers come from the paint
  EXPECT_EQ(b.tex[1], t);
  EXPECT_EQ(b.tex_frame, 3);

  testing::LogCapture log;
  // A null paint logs one line and leaves the brush as it was, name included.
  EXPECT_EQ(pivot->PaintEntity(nullptr), 0);
  EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
  EXPECT_EQ(b.name, "hull");
}

TEST_F(AppearanceTest, HiddenLooksThroughEveryAncestor) {
  auto grandparent = TPivot::CreatePivot();
  auto parent = TPivot::CreatePivot(grandparent);
  auto child = TPivot::CreatePivot(parent);

  EXPECT_EQ(child->Hidden(), 0);
  // HideEntity sets only the parent's own hide flag; Hidden on the child reports 1 by walking up
  // the ancestors.
  parent->HideEntity();
  EXPECT_EQ(parent->hide, 1);
  EXPECT_EQ(child->Hidden(), 1);
  EXPECT_EQ(child->hide, 0);
  EXPECT_EQ(grandparent->Hidden(), 0);

  parent->ShowEntity();
  grandparent->HideEntity();
  // Hiding two levels up hides the child as well; showing the grandparent again clears it.
  EXPECT_EQ(child->Hidden(), 1);
  grandparent->ShowEntity();
  EXPECT_EQ(child->Hidden(), 0);
}

TEST_F(AppearanceTest, NameAndClass) {
  struct Case {
    EntityRef ent;
    const char* cls;
  };
  const Case cases[] = {{TPivot::CreatePivot(), "Pivot"},
                        {TMesh::CreateMesh(), "Mesh"},
                        {TCamera::CreateCamera(), "Camera"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    // A new entity's name is empty, and NameEntity stores the text as given.
    EXPECT_EQ(c.ent->EntityName(), "");
    EXPECT_EQ(c.ent->NameEntity("node 7"), 0);
    EXPECT_EQ(c.ent->EntityName(), "node 7");
    EXPECT_EQ(c.ent->EntityClass(), c.cls);
  }
}

std::vector<CameraRef> CameraOrder() {
  std::vector<CameraRef> out;
  // Copies the list in its current order, so comparing two snapshots shows any reordering.
  for (const CameraRef& c : TCamera::cam_list) out.push_back(c);
  return out;
}

TEST_F(AppearanceTest, RaisingACamerasOrderMovesItToTheFront) {
  CameraRef first = TCamera::CreateCamera();
  CameraRef second = TCamera::CreateCamera();
  ASSERT_EQ(CameraOrder(), (std::vector<CameraRef>{first, second}));

  // Order 1 sorts ahead of the default 0, so second moves in front of first.
  EXPECT_EQ(second->EntityOrder(1), 0);
  EXPECT_EQ(second->order, 1);
  EXPECT_EQ(CameraOrder(), (std::vector<CameraRef>{second, first}));

  // A negative order goes behind every camera of order 0.
  second->EntityOrder(-1);
  // A new camera of order 0 lands after first and ahead of second at -1.
  CameraRef third = TCamera::CreateCamera();
  EXPECT_EQ(CameraOrder(), (std::vector<CameraRef>{first, third, second}));
}

TEST_F(AppearanceTest, OrderOfAPivotTouchesNoCameraList) {
  CameraRef cam = TCamera::CreateCamera();
  auto pivot = TPivot::CreatePivot();
  // The order field is set on any entity, but only cameras are kept in cam_list.
  pivot->EntityOrder(5);
  EXPECT_EQ(pivot->order, 5);
  EXPECT_EQ(CameraOrder(), (std::vector<CameraRef>{cam}));
}

TEST_F(AppearanceTest, CullRadiusBoundsAPivot) {
  auto parent = TPivot::CreatePivot();
  parent->PositionEntity(0, 0, 5);
  auto pivot = TPivot::CreatePivot(parent);
  pivot->PositionEntity(1, 2, 3);

  // The pivot sits at local (1,2,3) under a parent at (0,0,5), so its world position is (1,2,8);
  // with no geometry the sphere is centred there with the cull radius 5.
  EXPECT_EQ(pivot->MeshCullRadius(5), 0);

  float x = 0, y = 0, z = 0, r = 0;
  EXPECT_EQ(pivot->BoundingSphereNew(x, y, z, r), 0);
  EXPECT_NEAR(x, 1, kTol);
  EXPECT_NEAR(y, 2, kTol);
  EXPECT_NEAR(z, 8, kTol);
  EXPECT_NEAR(r, 5, kTol);
}

TEST_F(AppearanceTest, BoundingSphereOfAMeshUsesItsCachedBoxAndLargestScale) {
  // Box (0,0,0)-(2,4,6): local centre (1,2,3).
  struct Case {
    const char* what;
    float px, py, pz, sx, sy, sz;
    float x, y, z, r;
  };
  const Case cases[] = {
      // centre (1,2,3) -> (10+1, 0+2, 0+3); radius 3.
      {"moved", 10, 0, 0, 1, 1, 1, 11, 2, 3, 3},
      // y scaled 2: centre (1, 4, 3) + (10, 0, 5); radius 3 x 2.
      {"moved and stretched", 10, 0, 5, 1, 2, 1, 11, 4, 8, 6},
      // x and z tie at 0.5 and lose to y's 1: radius 3 x 1.
      {"shrunk", 0, 0, 0, 0.5f, 1, 0.5f, 0.5f, 2, 1.5f, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeshRef mesh = TMesh::CreateMesh();
    mesh->min_x = mesh->min_y = mesh->min_z = 0;
    mesh->max_x = 2;
    mesh->max_y = 4;
    mesh->max_z = 6;
    // With reset_bounds cleared, the box written above is the one the sphere is built from.
    mesh->reset_bounds = 0;
    // The radius is this 3 times the largest scale component: 3, 2 x 3 = 6, and 3 again when y's 1
    // beats 0.5.
    mesh->MeshCullRadius(3);
    mesh->PositionEntity(c.px, c.py, c.pz);
    mesh->ScaleEntity(c.sx, c.sy, c.sz);

    float x = 0, y = 0, z = 0, r = 0;
    // The centre is the local box centre scaled per axis, then moved: shrunk gives (1 x 0.5, 2 x
    // 1, 3 x 0.5) = (0.5, 2, 1.5).
    mesh->BoundingSphereNew(x, y, z, r);
    EXPECT_NEAR(x, c.x, kTol);
    EXPECT_NEAR(y, c.y, kTol);
    EXPECT_NEAR(z, c.z, kTol);
    EXPECT_NEAR(r, c.r, kTol);
  }
}

}  // namespace
}  // namespace tessel::scene_test
