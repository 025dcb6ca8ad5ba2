// ClearWorld tears the world down between frames: every entity, every texture or both, with the
// pick registers; the window, the texture filters and the collision rules stay, and the world can
// be filled again at once.
#include <gtest/gtest.h>

#include <tessel.h>

#include <string>
#include <vector>

#include "engine/collision/collision_pair.h"
#include "engine/collision/pick.h"
#include "support/gl_fixture.h"
#include "support/image_fixtures.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tools/b3d_writer.h"

namespace tessel {
namespace {

using testing::GLTest;
using testing::LogCapture;
using testing::TempDir;

class ClearWorldTest : public GLTest {
 protected:
  // A camera looking at a white full-bright cube textured plain green; a parent whose first child
  // was made before it (so it comes earlier in the entity list) and whose second child has a child
  // of its own; all eight lights; a polygon pick that hit the textured cube; one collision rule and
  // one texture filter beside the default one.
  void BuildWorld() {
    const std::string file = dir.File("green.bmp");
    ASSERT_TRUE(b3d::SaveBytes(testing::EncodeBmp24(testing::FlatImage(4, 4, 0xFF00FF00)), file));
    texture = LoadTexture(file);
    ASSERT_NE(texture, nullptr);

    cam = CreateCamera();
    const auto early = CreatePivot();
    const MeshRef parent = CreateCube();
    PositionEntity(parent, 0, 50, 0);  // out of view
    EntityParent(early, parent);
    const MeshRef child = CreateCube(parent);
    const auto grandchild = CreatePivot(child);
    entities = {cam, early, parent, child, grandchild};
    for (int i = 0; i < 8; ++i) {
      const LightRef light = CreateLight();
      ASSERT_NE(light, nullptr);
      entities.push_back(light);
    }
    textured = CreateCube();
    EntityTexture(textured, texture);
    EntityFX(textured, 1);
    PositionEntity(textured, 0, 0, 5);
    entities.push_back(textured);

    EntityPickMode(textured, 2);
    ASSERT_EQ(LinePick(0, 0, 0, 0, 0, 10), textured);
    ASSERT_NE(PickedSurface(), nullptr);
    Collisions(1, 2, 1, 1);
    TextureFilter("nothing-matches", 4);
  }

  TempDir dir;
  CameraRef cam;
  MeshRef textured;
  TextureRef texture;
  std::vector<EntityRef> entities;
};

struct Flags {
  int entities, brushes, textures;
};

void PrintTo(const Flags& f, std::ostream* os) {
  *os << "ClearWorld(" << f.entities << ", " << f.brushes << ", " << f.textures << ")";
}

class ClearWorldFlagsTest : public ClearWorldTest, public ::testing::WithParamInterface<Flags> {};

TEST_P(ClearWorldFlagsTest, FreesWhatItIsAskedToAndKeepsRulesAndFilters) {
  const Flags f = GetParam();
  BuildWorld();
  const size_t entity_count = TEntity::entity_list.Count();
  const size_t texture_count = TTexture::tex_list.Count();
  const size_t filter_count = TTextureFilter::filter_list.Count();
  {
    LogCapture log;  // every entity freed once: freeing one twice would say so here
    EXPECT_EQ(ClearWorld(f.entities, f.brushes, f.textures), 0);
    EXPECT_TRUE(log.lines().empty()) << log.Joined();
  }

  const bool gone = f.entities != 0;
  EXPECT_EQ(TEntity::entity_list.Count(), gone ? 0u : entity_count);
  EXPECT_EQ(TCamera::cam_list.IsEmpty(), gone);
  EXPECT_EQ(TLight::light_list.IsEmpty(), gone);
  EXPECT_EQ(TPick::ent_list.IsEmpty(), gone);
  EXPECT_EQ(PickedEntity() == nullptr, gone);
  EXPECT_EQ(PickedSurface() == nullptr, gone);
  for (const EntityRef& e : entities) EXPECT_EQ(e->Freed(), gone) << EntityClass(e);

  EXPECT_EQ(TTexture::tex_list.Count(), f.textures ? 0u : texture_count);
  EXPECT_EQ(TCollisionPair::list.Count(), 1u);
  EXPECT_EQ(TTextureFilter::filter_list.Count(), filter_count);
}

INSTANTIATE_TEST_SUITE_P(Flags, ClearWorldFlagsTest,
                         ::testing::Values(Flags{0, 0, 0}, Flags{1, 0, 0}, Flags{0, 1, 0},
                                           Flags{0, 0, 1}, Flags{1, 1, 1}, Flags{-1, 7, 2}),
                         [](const ::testing::TestParamInfo<Flags>& info) {
                           const auto flag = [](int v) {
                             return v < 0 ? "m" + std::to_string(-v) : std::to_string(v);
                           };
                           return "E" + flag(info.param.entities) + "B" + flag(info.param.brushes) +
                                  "T" + flag(info.param.textures);
                         });

TEST_F(ClearWorldTest, AfterClearingEntitiesTheWorldFillsAgainWithTexturesRulesAndLights) {
  BuildWorld();
  RenderWorld();
  ASSERT_EQ(Pixel(80, 60), 0x00FF00u);
  ClearWorld(1, 0, 0);

  // The kept texture still draws on a new mesh seen by a new camera.
  const CameraRef eye = CreateCamera();
  const MeshRef cube = CreateCube();
  EntityTexture(cube, texture);
  EntityFX(cube, 1);
  PositionEntity(cube, 0, 0, 5);
  RenderWorld();
  EXPECT_EQ(Pixel(80, 60), 0x00FF00u);
  platform::Flip(false);

  // The freed lights gave their OpenGL lights back.
  for (int i = 0; i < 8; ++i) EXPECT_NE(CreateLight(), nullptr) << i;

  // The rule made before still stops a type-1 mover at a type-2 entity.
  const auto mover = CreatePivot();
  EntityType(mover, 1);
  const auto post = CreatePivot();
  PositionEntity(post, 0, 0, 5);
  EntityType(post, 2);
  PositionEntity(mover, 0, 0, 10);
  UpdateWorld();
  EXPECT_EQ(CountCollisions(mover), 1);
  EXPECT_LT(EntityZ(mover), 5.0f);

  // Picking starts from an empty pick list.
  EXPECT_EQ(LinePick(0, 0, 0, 0, 0, 10), nullptr);
}

TEST_F(ClearWorldTest, AfterClearingTexturesABrushKeepsItsTextureButDrawsWithoutIt) {
  BuildWorld();
  RenderWorld();
  ASSERT_EQ(Pixel(80, 60), 0x00FF00u);
  platform::Flip(false);

  ClearWorld(0, 0, 1);
  EXPECT_EQ(GetBrushTexture(GetEntityBrush(textured), 0), texture);
  RenderWorld();
  EXPECT_EQ(Pixel(80, 60), 0xFFFFFFu);
  platform::Flip(false);

  // A texture loaded afterwards draws as usual.
  const std::string file = dir.File("blue.bmp");
  ASSERT_TRUE(b3d::SaveBytes(testing::EncodeBmp24(testing::FlatImage(4, 4, 0xFF0000FF)), file));
  EntityTexture(textured, LoadTexture(file));
  RenderWorld();
  EXPECT_EQ(Pixel(80, 60), 0x0000FFu);
}

}  // namespace
}  // namespace tessel
