// Animation of loaded models: the project's sample column (tools/b3d_writer.h) posed at its bind
// pose and bent by its keys, sequences appended from a second file, and copies of a loaded model.
#include <gtest/gtest.h>
#include <tessel.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/anim/bone.h"
#include "engine/anim/model.h"
#include "anim/sample_rings.h"
#include "engine/geometry/mesh.h"
#include "support/gl_fixture.h"
#include "support/temp_dir.h"
#include "tools/b3d_writer.h"

namespace tessel {
namespace {

constexpr float kTol = 1e-4f;
using anim_test::kPerRing;
using anim_test::RingCentre;

class AnimationFileTest : public ::testing::Test {
 protected:
  void SetUp() override { RestoreStartValues(); }
  void TearDown() override { RestoreStartValues(); }

  MeshRef LoadSample() {
    const std::string path = dir_.File("column.b3d");
    if (!b3d::SaveSample(path)) return nullptr;
    return LoadAnimMesh(path);
  }

  // The sample with only its upper bone keyed, over 20 frames: upright at 0, a quarter turn about
  // z at 20. `lower_name` renames the lower bone.
  std::string SaveTurn(const std::string& name, const std::string& lower_name) {
    b3d::Model m = b3d::SampleModel("sample.tga");
    m.root.frames = 20;
    b3d::Node& lower = m.root.children.at(0);
    lower.name = lower_name;
    lower.keys.clear();
    b3d::Node& upper = lower.children.at(0);
    upper.keys.clear();
    const float s = static_cast<float>(std::sqrt(0.5));
    for (int frame : {0, 20}) {
      b3d::Key k;
      k.frame = frame;
      k.has_pos = k.has_rot = true;
      k.py = 2;
      if (frame == 20) {
        k.qw = s;
        k.qz = s;
      }
      upper.keys.push_back(k);
    }
    const std::string path = dir_.File(name);
    b3d::SaveSampleTexture(dir_.File("sample.tga"));
    b3d::Save(m, path);
    return path;
  }

  testing::TempDir dir_;
};

TEST_F(AnimationFileTest, TheSampleRestsAtItsBindPoseAndBendsAtItsJoint) {
  MeshRef mesh = LoadSample();
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->anim, 1);
  ASSERT_EQ(mesh->bones.size(), 2u);
  ASSERT_EQ(mesh->anim_surf_list->Count(), 1u);
  const TSurface& anim = **mesh->anim_surf_list->begin();
  const TSurface& bind = *mesh->GetSurface(1);
  EXPECT_EQ(AnimLength(mesh), 60);

  SetAnimTime(mesh, 0);
  for (const BoneRef& bone : mesh->bones) {
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        EXPECT_NEAR(bone->tform_mat.grid[i][j], i == j ? 1.0f : 0.0f, kTol)
            << bone->name << " [" << i << "][" << j << "]";
      }
    }
  }
  for (int v = 0; v < bind.no_verts * 3; ++v) {
    EXPECT_NEAR(anim.vert_coords[static_cast<size_t>(v)], bind.vert_coords[static_cast<size_t>(v)],
                kTol)
        << "coordinate " << v;
  }

  // Frame 15: the upper bone turned 60 degrees about z at the joint (y = 2): the top ring's centre
  // swings 2 sin 60 sideways and ends 2 cos 60 above the joint; the bottom ring stays.
  SetAnimTime(mesh, 15);
  const TVector top = RingCentre(anim, 4);
  EXPECT_NEAR(std::fabs(top.x), 2 * std::sin(kDegToRad * 60), 1e-3);
  EXPECT_NEAR(top.y, 3, 1e-3);
  EXPECT_NEAR(top.z, 0, 1e-3);
  const TVector foot = RingCentre(anim, 0);
  EXPECT_NEAR(foot.x, 0, kTol);
  EXPECT_NEAR(foot.y, 0, kTol);
  // The skin follows the bone entity: a point 2 above the upper bone, in the mesh's space.
  const BoneRef& upper = mesh->bones[1];
  ASSERT_EQ(upper->name, "Upper");
  const TVector tip = TEntity::TFormPoint(0, 2, 0, upper.get(), mesh.get());
  EXPECT_NEAR(tip.x, top.x, 1e-3);
  EXPECT_NEAR(tip.y, top.y, 1e-3);

  // Frame 45: the same turn about x swings it along z instead.
  SetAnimTime(mesh, 45);
  const TVector front = RingCentre(anim, 4);
  EXPECT_NEAR(front.x, 0, 1e-3);
  EXPECT_NEAR(std::fabs(front.z), 2 * std::sin(kDegToRad * 60), 1e-3);
  EXPECT_NEAR(front.y, 3, 1e-3);
}

TEST_F(AnimationFileTest, LoadAnimSeqAppendsTheTracksOfBonesOfTheSameName) {
  MeshRef mesh = LoadSample();
  ASSERT_TRUE(mesh);
  const std::string turn = SaveTurn("turn.b3d", "Elsewhere");
  const size_t entities = TEntity::entity_list.Count();

  EXPECT_EQ(LoadAnimSeq(mesh, turn), 1);
  EXPECT_EQ(TEntity::entity_list.Count(), entities);  // the second model is gone again
  EXPECT_EQ(mesh->no_seqs, 1);
  EXPECT_EQ(mesh->anim_seqs_first[1], 60);
  EXPECT_EQ(mesh->anim_seqs_last[1], 80);
  EXPECT_EQ(mesh->anim_seqs_last[0], 80);

  const BoneRef& lower = mesh->bones[0];
  const BoneRef& upper = mesh->bones[1];
  EXPECT_EQ(upper->keys->frames, 80);
  for (const auto* track : {&upper->keys->px, &upper->keys->qw, &upper->keys->sz}) {
    EXPECT_EQ(track->size(), 81u);
  }
  EXPECT_EQ(upper->keys->flags.size(), 81u);
  EXPECT_EQ(upper->keys->flags[60], 5);  // the new frame 0 in place of the old last frame
  EXPECT_EQ(upper->keys->flags[80], 5);
  EXPECT_EQ(upper->keys->flags[45], 5);  // the old keys stay
  EXPECT_EQ(lower->keys->frames, 60);    // no namesake: unchanged
  EXPECT_EQ(lower->keys->flags.size(), 61u);

  // The new sequence plays the second file's keys; the lower bone's short track is read no
  // further than it goes.
  SetAnimTime(mesh, 20, 1);
  const TVector top = RingCentre(**mesh->anim_surf_list->begin(), 4);
  EXPECT_NEAR(std::fabs(top.x), 2, 1e-3);
  EXPECT_NEAR(top.y, 2, 1e-3);
  Animate(mesh, 1, 3, 1);
  for (int i = 0; i < 10; ++i) UpdateWorld();
  EXPECT_GE(AnimTime(mesh), 0.0f);
  EXPECT_LE(AnimTime(mesh), 20.0f);

  // Twice: the sequences follow one another.
  EXPECT_EQ(LoadAnimSeq(mesh, turn), 2);
  EXPECT_EQ(mesh->anim_seqs_first[2], 80);
  EXPECT_EQ(mesh->anim_seqs_last[2], 100);
  EXPECT_EQ(upper->keys->flags.size(), 101u);
}

TEST_F(AnimationFileTest, LoadAnimSeqNeedsTwoAnimatedModels) {
  MeshRef mesh = LoadSample();
  ASSERT_TRUE(mesh);
  b3d::Model still = b3d::SampleModel("sample.tga");
  still.root.has_anim = false;
  const std::string still_path = dir_.File("still.b3d");
  ASSERT_TRUE(b3d::Save(still, still_path));
  const std::string turn = SaveTurn("turn.b3d", "Lower");
  const size_t entities = TEntity::entity_list.Count();

  EXPECT_EQ(LoadAnimSeq(mesh, still_path), 0);
  auto pivot = CreatePivot();
  EXPECT_EQ(LoadAnimSeq(pivot, turn), 0);
  EXPECT_EQ(TEntity::entity_list.Count(), entities + 1);  // the pivot; no loaded model stays
  EXPECT_EQ(mesh->no_seqs, 0);
  EXPECT_EQ(pivot->no_seqs, 0);
  EXPECT_EQ(LoadAnimSeq(mesh, dir_.File("missing.b3d")), 0);
  // A folder exists but is no model: the loader's own error.
  EXPECT_THROW(LoadAnimSeq(mesh, dir_.path().string()), ModelError);
  EXPECT_EQ(mesh->no_seqs, 0);
}

TEST_F(AnimationFileTest, ACopyOfALoadedModelBendsOnItsOwn) {
  MeshRef mesh = LoadSample();
  ASSERT_TRUE(mesh);
  auto copy = std::dynamic_pointer_cast<TMesh>(CopyEntity(mesh));
  ASSERT_TRUE(copy);
  ASSERT_EQ(copy->bones.size(), 2u);
  EXPECT_EQ(copy->bones[0]->name, "Lower");
  EXPECT_EQ(copy->bones[0]->GetParent(), EntityRef(copy));
  EXPECT_EQ(copy->bones[1]->GetParent(), EntityRef(copy->bones[0]));

  SetAnimTime(mesh, 0);
  SetAnimTime(copy, 15);
  EXPECT_NEAR(std::fabs(RingCentre(**copy->anim_surf_list->begin(), 4).x),
              2 * std::sin(kDegToRad * 60), 1e-3);
  EXPECT_NEAR(RingCentre(**mesh->anim_surf_list->begin(), 4).x, 0, kTol);
}

// Copies read their source's bone numbers and weights instead of holding their own; the data
// lives as long as any copy does, so a copy whose source is freed poses exactly like a model
// freshly loaded from the file.
TEST_F(AnimationFileTest, CopiesShareTheirSourcesSkinningDataAndOutliveTheSource) {
  MeshRef mesh = LoadSample();
  ASSERT_TRUE(mesh);
  auto a = std::dynamic_pointer_cast<TMesh>(CopyEntity(mesh));
  auto b = std::dynamic_pointer_cast<TMesh>(CopyEntity(a));  // a copy of a copy
  ASSERT_TRUE(a && b);
  const TSurface& source_anim = **mesh->anim_surf_list->begin();
  ASSERT_FALSE(source_anim.Skin().empty());
  for (const MeshRef& copy : {a, b}) {
    ASSERT_EQ(copy->anim_surf_list->Count(), mesh->anim_surf_list->Count());
    EXPECT_TRUE((*copy->anim_surf_list->begin())->SharesSkinWith(source_anim));
  }

  FreeEntity(mesh);
  mesh.reset();
  MeshRef reference = LoadAnimMesh(dir_.File("column.b3d"));
  ASSERT_TRUE(reference);
  Animate(a, 1, 2);
  Animate(b, 1, 3);
  Animate(reference, 1, 2);
  for (int frame = 0; frame < 8; ++frame) {
    SCOPED_TRACE("update " + std::to_string(frame));
    UpdateWorld();
    const TSurface& want = **reference->anim_surf_list->begin();
    const TSurface& got = **a->anim_surf_list->begin();
    ASSERT_EQ(got.no_verts, want.no_verts);
    for (int v = 0; v < want.no_verts * 3; ++v) {
      ASSERT_EQ(got.vert_coords[static_cast<size_t>(v)], want.vert_coords[static_cast<size_t>(v)])
          << "coordinate " << v;
    }
  }
  // The other copy, three frames an update, is 24 frames in: bent, unlike the first at 16.
  EXPECT_NE(RingCentre(**b->anim_surf_list->begin(), 4).x,
            RingCentre(**a->anim_surf_list->begin(), 4).x);
  SetAnimTime(reference, 21);
  SetAnimTime(b, 21);
  EXPECT_NEAR(RingCentre(**b->anim_surf_list->begin(), 4).x,
              RingCentre(**reference->anim_surf_list->begin(), 4).x, 1e-6);
  EXPECT_GT(std::fabs(RingCentre(**b->anim_surf_list->begin(), 4).x), 0.5f);
}

// ---- drawing ----

class AnimationFileDrawTest : public testing::GLTest {
 protected:
  static constexpr uint32_t kBackground = 0x204060;

  static bool IsBackground(uint32_t c) { return testing::Near(c, kBackground); }

  uint32_t At(float x, float y, float z) {
    CameraProject(camera_, x, y, z);
    return Pixel(static_cast<int>(ProjectedX()), static_cast<int>(ProjectedY()));
  }

  CameraRef camera_;
  testing::TempDir dir_;
};

// The sample and a copy stand side by side; only the copy plays, and it bends over its joint while
// the original stays upright, frame after frame with the 2D layer drawn over them.
TEST_F(AnimationFileDrawTest, ALoadedModelAndItsCopyAreDrawnInTheirOwnPoses) {
  camera_ = CreateCamera();
  CameraClsColor(camera_, 0x20, 0x40, 0x60);
  const std::string path = dir_.File("column.b3d");
  ASSERT_TRUE(b3d::SaveSample(path));
  MeshRef original = LoadAnimMesh(path);
  ASSERT_TRUE(original);
  EntityFX(original, kFxFullBright);
  PositionEntity(original, -2.5f, -2, 8);
  auto copy = std::dynamic_pointer_cast<TMesh>(CopyEntity(original));
  ASSERT_TRUE(copy);
  PositionEntity(copy, 1.5f, -2, 8);
  Animate(copy, 3, 5);  // posed 0, 5, 10, 15, 20 ...: the bend peaks at frame 15

  for (int frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    UpdateWorld();
    RenderWorld();
    BeginVex2D();
    Text(2, 2, "frame");
    EndVex2D();
    EXPECT_FALSE(IsBackground(At(-2.5f, 1.5f, 8))) << "the original's top stays upright";
    EXPECT_FALSE(IsBackground(At(1.5f, -1.5f, 8))) << "the copy's foot";
    if (frame == 0) {
      EXPECT_FALSE(IsBackground(At(1.5f, 1.5f, 8))) << "the copy's top, upright";
    }
    if (frame == 3) {
      // Bent 60 degrees: the top ring's centre is 1.73 to one side of the axis, at y 3 of the
      // model. Where the skin says it is, the picture shows it; above the joint on the axis,
      // nothing is left.
      const float side = RingCentre(**copy->anim_surf_list->begin(), 4).x;
      ASSERT_NEAR(std::fabs(side), 1.732f, 1e-2);
      EXPECT_TRUE(IsBackground(At(1.5f, 1.7f, 8))) << "above the copy's joint";
      EXPECT_FALSE(IsBackground(At(1.5f + side, 1, 8))) << "the copy's bent top";
      EXPECT_TRUE(IsBackground(At(-2.5f + side, 1, 8))) << "nothing beside the original";
    }
    platform::Flip(false);
  }
}

}  // namespace
}  // namespace tessel
