// RestoreStartValues puts every class-wide variable back and empties every engine list.
#include <gtest/gtest.h>

#include <tessel.h>

#include "engine/collision/collision_pair.h"
#include "engine/collision/pick.h"
#include "engine/debug/debug.h"
#include "engine/geometry/texture.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/scene/entity.h"

namespace tessel {
namespace {

// Every variable is first moved off its start value, or its list filled, so one that
// RestoreStartValues left alone would fail its check below.
TEST(StartValues, RestoreStartValuesResetsEveryClassWideVariable) {
  std::shared_ptr<TEntity> entity = CreatePivot();
  TGlobal::width = 5;
  TGlobal::ambient_red = 0.1f;
  TGlobal::aa = 1;
  TGlobal::ACSIZE = 4;
  TGlobal::j[15][1] = 3.0f;
  TGlobal::wireframe = 1;
  TEntity::tformed_z = 2.0f;
  // CreateCamera adds to cam_list, which must be empty afterwards.
  CreateCamera();
  TCamera::projected_x = 1.0f;
  TLight::no_lights = 3;
  TLight::max_lights = 2;
  TLight::gl_light[7] = 0;
  TTexture::tex_list.AddLast(std::make_shared<TTexture>());
  TTextureFilter::filter_list.AddLast(std::make_shared<TTextureFilter>());
  TPick::ent_list.AddLast(entity);
  TPick::picked_ent = entity;
  TPick::picked_time = 0.5f;
  // Even an entry at a high index such as 99 must be cleared, not just the low ones.
  TCollisionPair::ent_lists[99] = std::make_shared<TList<TEntity>>();
  THardwareInfo::Vendor = "x";
  THardwareInfo::MaxLights = 8;
  TDebug::info = 4;
  TDebug::show_ents = 0;

  RestoreStartValues();

  EXPECT_EQ(TGlobal::width, 0);
  // Start values are not all zero: ambient red 0.5, max_lights 8, the debug info and show_ents 1,
  // and each gl_light entry 0x4000 plus its index, as entries 0 and 7 show.
  EXPECT_FLOAT_EQ(TGlobal::ambient_red, 0.5f);
  EXPECT_EQ(TGlobal::aa, 0);
  EXPECT_EQ(TGlobal::ACSIZE, 0);
  EXPECT_EQ(TGlobal::j[15][1], 0.0f);
  EXPECT_EQ(TGlobal::wireframe, 0);
  EXPECT_TRUE(TEntity::entity_list.IsEmpty());
  EXPECT_EQ(TEntity::tformed_z, 0.0f);
  EXPECT_EQ(TCamera::projected_x, 0.0f);
  EXPECT_TRUE(TCamera::cam_list.IsEmpty());
  EXPECT_EQ(TLight::no_lights, 0);
  EXPECT_EQ(TLight::max_lights, 8);
  EXPECT_EQ(TLight::gl_light[0], 0x4000u);
  EXPECT_EQ(TLight::gl_light[7], 0x4007u);
  EXPECT_TRUE(TTexture::tex_list.IsEmpty());
  EXPECT_TRUE(TTextureFilter::filter_list.IsEmpty());
  EXPECT_TRUE(TPick::ent_list.IsEmpty());
  // picked_ent is a weak reference; a null lock means nothing stays picked.
  EXPECT_EQ(TPick::picked_ent.lock(), nullptr);
  EXPECT_EQ(TPick::picked_time, 0.0f);
  EXPECT_EQ(TCollisionPair::ent_lists[99], nullptr);
  EXPECT_TRUE(THardwareInfo::Vendor.empty());
  EXPECT_EQ(THardwareInfo::MaxLights, 0);
  EXPECT_EQ(TDebug::info, 1);
  EXPECT_EQ(TDebug::show_ents, 1);
  // The engine lists no longer hold the entity: only this test does.
  EXPECT_EQ(entity.use_count(), 1);
}

}  // namespace
}  // namespace tessel
