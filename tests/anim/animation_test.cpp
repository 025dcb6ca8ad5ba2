// Animation: playback timing through UpdateWorld, posing from keys, blending into a sequence,
// skinning, sequences, copies of animated meshes and what is drawn.
//
// The meshes are built in code (anim_rig.h). Most timing cases read the posed time back from a
// bone whose x position key equals the frame number, so its interpolated x is the time the mesh
// was posed at.
#include "engine/anim/animation.h"

#include <gtest/gtest.h>
#include <tessel.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "anim/anim_rig.h"
#include "engine/anim/bone.h"
#include "engine/geometry/mesh.h"
#include "engine/render/camera.h"
#include "support/gl_fixture.h"
#include "support/log_capture.h"

namespace tessel {
namespace {

using anim_test::AboutZ;
using anim_test::FileQuat;
using anim_test::Rig;
using anim_test::Stored;

constexpr float kTol = 1e-4f;

class AnimationTest : public ::testing::Test {
 protected:
  void SetUp() override { RestoreStartValues(); }
  void TearDown() override { RestoreStartValues(); }
};

// A 10-frame mesh whose bone "clock" has an x position key equal to the frame at every frame.
struct ClockRig {
  Rig rig{10};
  BoneRef clock = rig.AddBone("clock", 0, 0, 0);
  ClockRig() {
    for (int f = 0; f <= 10; ++f) Rig::PositionKey(*clock, f, static_cast<float>(f), 0, 0);
  }
  float Posed() const { return clock->kx; }
};

void ExpectMatrixNear(const TMatrix& m, const TMatrix& expected, const std::string& what) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      EXPECT_NEAR(m.grid[i][j], expected.grid[i][j], kTol) << what << " [" << i << "][" << j << "]";
    }
  }
}

TMatrix Identity() {
  TMatrix m;
  m.LoadIdentity();
  return m;
}

// ---- playback timing ----

TEST_F(AnimationTest, PlaybackModesPoseThenAdvance) {
  struct Case {
    const char* what;
    int mode;
    float speed;
    float start;  // anim_time set after Animate; negative: as Animate left it
    std::vector<float> posed;
  };
  const Case cases[] = {
      {"loop wraps past the last frame", 1, 1, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2}},
      {"loop at half speed from the end", 1, 0.5f, 10, {10, 0.5f, 1}},
      {"play once stops on the last frame", 3, 2, -1, {0, 2, 4, 6, 8, 10, 10, 10}},
      {"ping-pong turns at both ends", 2, 4, 8, {8, 4, 0, 0, 4, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RestoreStartValues();
    ClockRig r;
    EXPECT_EQ(Animate(r.rig.mesh, c.mode, c.speed), 0);
    if (c.start >= 0) r.rig.mesh->anim_time = c.start;
    for (size_t i = 0; i < c.posed.size(); ++i) {
      UpdateWorld(1);
      EXPECT_NEAR(r.Posed(), c.posed[i], kTol) << "update " << i + 1;
    }
  }
}

TEST_F(AnimationTest, PlayOnceEndsInModeZeroAndStopsUpdating) {
  ClockRig r;
  const MeshRef& mesh = r.rig.mesh;
  Animate(mesh, 3, 2);
  EXPECT_EQ(Animating(mesh), 1);
  for (int i = 0; i < 5; ++i) UpdateWorld();  // posed 0 .. 8
  EXPECT_EQ(Animating(mesh), 1);
  EXPECT_NEAR(AnimTime(mesh), 10, kTol);
  UpdateWorld();  // posed 10, and the time cannot go further
  EXPECT_EQ(mesh->anim_mode, 0);
  EXPECT_EQ(Animating(mesh), 0);
  EXPECT_EQ(mesh->anim_update, 1);
  UpdateWorld();  // one more pose at the final time, then no more updates
  EXPECT_EQ(mesh->anim_update, 0);
  EXPECT_NEAR(r.Posed(), 10, kTol);
  EXPECT_NEAR(mesh->anim_time, 10, kTol);
}

TEST_F(AnimationTest, UpdateWorldArgumentScalesEverySpeed) {
  ClockRig frozen;
  ClockRig fast;
  Animate(frozen.rig.mesh, 1, 1);
  Animate(fast.rig.mesh, 1, 1.5f);
  for (int i = 0; i < 3; ++i) UpdateWorld(0);
  EXPECT_NEAR(frozen.Posed(), 0, kTol);
  EXPECT_NEAR(fast.Posed(), 0, kTol);
  EXPECT_NEAR(AnimTime(frozen.rig.mesh), 0, kTol);

  const float posed_at_two[] = {0, 2, 4, 6};
  for (float expected : posed_at_two) {
    UpdateWorld(2);
    EXPECT_NEAR(frozen.Posed(), expected, kTol);
    EXPECT_NEAR(fast.Posed(), expected * 1.5f, kTol);
  }
}

TEST_F(AnimationTest, TransitionsCountDownEvenWhenFrozen) {
  ClockRig r;
  Animate(r.rig.mesh, 1, 1, 0, 3);
  UpdateWorld(0);
  UpdateWorld(0);
  EXPECT_EQ(r.rig.mesh->anim_trans, 1);
  UpdateWorld(0);
  EXPECT_EQ(r.rig.mesh->anim_trans, 0);
  EXPECT_NEAR(AnimTime(r.rig.mesh), 0, kTol);
}

TEST_F(AnimationTest, OnlyMeshesWithAnimationThatWereStartedArePosed) {
  ClockRig started;
  ClockRig idle;
  ClockRig no_data;
  Animate(started.rig.mesh, 1, 1);
  Animate(no_data.rig.mesh, 1, 1);
  started.rig.mesh->anim_time = 5;
  no_data.rig.mesh->anim_time = 5;
  no_data.rig.mesh->anim = 0;
  UpdateWorld();
  EXPECT_NEAR(started.Posed(), 5, kTol);
  EXPECT_EQ(started.rig.mesh->anim_render, 1);
  EXPECT_EQ(idle.rig.mesh->anim_render, 0);
  EXPECT_EQ(no_data.rig.mesh->anim_render, 0);
  EXPECT_NEAR(no_data.rig.mesh->anim_time, 5, kTol);  // not advanced either
}

// ---- direct posing and sequences ----

TEST_F(AnimationTest, SetAnimTimeWrapsIntoTheSequenceAndStopsPlaying) {
  struct Case {
    float time;
    float posed;
  };
  const Case cases[] = {{12.5f, 2.5f}, {2.5f, 2.5f}, {-2.5f, 7.5f}, {30, 10}, {10, 10}, {-10, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("time " + std::to_string(c.time));
    RestoreStartValues();
    ClockRig r;
    Animate(r.rig.mesh, 1, 1);
    EXPECT_EQ(SetAnimTime(r.rig.mesh, c.time), 0);
    EXPECT_NEAR(r.Posed(), c.posed, kTol);
    EXPECT_NEAR(AnimTime(r.rig.mesh), c.posed, kTol);
    EXPECT_EQ(Animating(r.rig.mesh), 0);
    EXPECT_EQ(r.rig.mesh->anim_mode, -1);
    UpdateWorld();  // posing by time does not play on
    EXPECT_NEAR(r.Posed(), c.posed, kTol);
  }
}

TEST_F(AnimationTest, SetAnimTimeFarOutsideOrNotANumberEndsInsideTheSequence) {
  const float times[] = {1e30f, -1e30f, 3e9f, std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
  for (float time : times) {
    SCOPED_TRACE("time " + std::to_string(time));
    RestoreStartValues();
    ClockRig r;
    SetAnimTime(r.rig.mesh, time);
    EXPECT_GE(r.Posed(), 0.0f);
    EXPECT_LE(r.Posed(), 10.0f);
  }
}

TEST_F(AnimationTest, ExtractedSequencesCountFromTheirSourceSequence) {
  ClockRig r;
  const MeshRef& mesh = r.rig.mesh;
  EXPECT_EQ(ExtractAnimSeq(mesh, 5, 9, 0), 1);
  EXPECT_EQ(mesh->anim_seqs_first[1], 5);
  EXPECT_EQ(mesh->anim_seqs_last[1], 9);
  EXPECT_EQ(ExtractAnimSeq(mesh, 1, 2, 1), 2);
  EXPECT_EQ(mesh->anim_seqs_first[2], 6);
  EXPECT_EQ(mesh->anim_seqs_last[2], 7);
  EXPECT_EQ(mesh->no_seqs, 2);

  SetAnimTime(mesh, 0.5f, 2);
  EXPECT_EQ(AnimSeq(mesh), 2);
  EXPECT_EQ(AnimLength(mesh), 1);
  EXPECT_NEAR(r.Posed(), 6.5f, kTol);
  EXPECT_NEAR(AnimTime(mesh), 0.5f, kTol);

  // Playing sequence 1 starts at its first frame and loops within it.
  Animate(mesh, 1, 2, 1);
  const float posed[] = {5, 7, 9, 7};
  for (float expected : posed) {
    UpdateWorld();
    EXPECT_NEAR(r.Posed(), expected, kTol);
  }
  EXPECT_EQ(AnimLength(mesh), 4);
}

TEST_F(AnimationTest, SequenceNumbersOutsideTheTableAreRefused) {
  ClockRig r;
  const MeshRef& mesh = r.rig.mesh;
  ExtractAnimSeq(mesh, 2, 4);
  Animate(mesh, 1, 1, 1);
  UpdateWorld();
  const float time = mesh->anim_time;

  struct Case {
    const char* what;
    std::function<int()> call;
  };
  const Case cases[] = {
      {"Animate beyond", [&] { return Animate(mesh, 2, 3, 2); }},
      {"Animate negative", [&] { return Animate(mesh, 2, 3, -1); }},
      {"SetAnimTime beyond", [&] { return SetAnimTime(mesh, 1, 5); }},
      {"ExtractAnimSeq beyond", [&] { return ExtractAnimSeq(mesh, 0, 1, 2); }},
      {"ExtractAnimSeq negative", [&] { return ExtractAnimSeq(mesh, 0, 1, -7); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::LogCapture log;
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
    EXPECT_EQ(mesh->anim_mode, 1);
    EXPECT_EQ(mesh->anim_seq, 1);
    EXPECT_EQ(mesh->no_seqs, 1);
    EXPECT_EQ(mesh->anim_seqs_first.size(), 2u);
    EXPECT_FLOAT_EQ(mesh->anim_time, time);
  }

  // A sequence number the table lost (set from outside) is reported, not read past.
  mesh->anim_seq = 9;
  testing::LogCapture log;
  EXPECT_EQ(AnimLength(mesh), 0);
  UpdateWorld();
  EXPECT_EQ(log.lines().size(), 2u) << log.Joined();
}

TEST_F(AnimationTest, TransitionBlendsTwiceThenPlaysFromTheFirstFrame) {
  ClockRig r;
  const MeshRef& mesh = r.rig.mesh;
  ExtractAnimSeq(mesh, 4, 8);
  SetAnimTime(mesh, 10);  // the current pose: x = 10
  ASSERT_NEAR(r.Posed(), 10, kTol);

  Animate(mesh, 1, 1, 1, 3);
  EXPECT_EQ(Animating(mesh), 1);
  EXPECT_NEAR(AnimTime(mesh), 0, kTol);
  // Sequence 1's first position key is frame 4 (x = 4): blends of 0.5 and 1.0 from x = 10.
  UpdateWorld();
  EXPECT_NEAR(r.clock->px, 7, kTol);
  EXPECT_NEAR(mesh->anim_time, 0.5f, kTol);
  EXPECT_NEAR(AnimTime(mesh), 0, kTol);
  UpdateWorld();
  EXPECT_NEAR(r.clock->px, 4, kTol);
  EXPECT_NEAR(mesh->anim_time, 4, kTol);
  EXPECT_NEAR(r.clock->kx, 10, kTol);  // a blend leaves the last keyed pose alone
  UpdateWorld();
  EXPECT_NEAR(r.Posed(), 4, kTol);
  EXPECT_EQ(mesh->anim_trans, 0);
  UpdateWorld();
  EXPECT_NEAR(r.Posed(), 5, kTol);
}

TEST_F(AnimationTest, ATransitionOfOneUpdatePlaysFromTheFirstFrameAtOnce) {
  // No blending update at all: playback starts from the sequence's first frame, not from the
  // blend factor Animate starts a transition with.
  ClockRig r;
  ExtractAnimSeq(r.rig.mesh, 4, 8);
  Animate(r.rig.mesh, 1, 1, 1, 1);
  const float posed[] = {4, 5, 6};
  for (float expected : posed) {
    UpdateWorld();
    EXPECT_NEAR(r.Posed(), expected, kTol);
  }
  EXPECT_NEAR(AnimTime(r.rig.mesh), 3, kTol);
}

TEST_F(AnimationTest, TransitionBlendsRotationsAlongTheShorterArc) {
  Rig rig(10);
  BoneRef bone = rig.AddBone("b", 0, 0, 0);
  Rig::RotationKey(*bone, 0, AboutZ(0));
  Rig::RotationKey(*bone, 10, AboutZ(80));
  ExtractAnimSeq(rig.mesh, 10, 10);
  SetAnimTime(rig.mesh, 0);
  Animate(rig.mesh, 1, 1, 1, 3);
  UpdateWorld();
  EXPECT_NEAR(std::fabs(bone->rz), 40, 0.01);
  UpdateWorld();
  EXPECT_NEAR(std::fabs(bone->rz), 80, 0.01);
}

// ---- posing ----

// Two bones in a column: "root" at the origin, "tip" one unit up; the lower quad (y 0..1) follows
// root, the upper quad's top corners (y = 2) follow tip.
//
// `padding` adds that many unbound quads far behind the column (out of any view here), so a
// surface can be made big enough to be drawn from buffer objects.
struct Column {
  Rig rig{10};
  BoneRef root = rig.AddBone("root", 0, 0, 0);
  BoneRef tip = rig.AddBone("tip", 0, 1, 0, root);
  SurfaceRef anim;
  explicit Column(int padding = 0) {
    std::vector<TVector> positions{{-0.25f, 0, 0}, {0.25f, 0, 0}, {0.25f, 1, 0},
                                   {-0.25f, 1, 0}, {0.25f, 2, 0}, {-0.25f, 2, 0}};
    std::vector<std::array<int, 3>> triangles{{3, 2, 1}, {3, 1, 0}, {5, 4, 2}, {5, 2, 3}};
    for (int q = 0; q < padding; ++q) {
      const int v = static_cast<int>(positions.size());
      const float x = static_cast<float>(q % 10), y = static_cast<float>(q / 10);
      positions.insert(positions.end(),
                       {{x, y + 1, -20}, {x + 1, y + 1, -20}, {x + 1, y, -20}, {x, y, -20}});
      triangles.push_back({v, v + 1, v + 2});
      triangles.push_back({v, v + 2, v + 3});
    }
    anim = rig.AddSurface(positions, triangles);
    for (int v = 0; v < 4; ++v) Rig::Bind(*anim, v, {1}, {1});
    Rig::Bind(*anim, 4, {2}, {1});
    Rig::Bind(*anim, 5, {2}, {1});
    Rig::RotationKey(*tip, 0, AboutZ(0));
    Rig::RotationKey(*tip, 10, AboutZ(90));
  }
};

TEST_F(AnimationTest, PosingRotatesTheBoneAndItsVerticesAboutTheJoint) {
  Column c;
  SetAnimTime(c.rig.mesh, 10);
  // The tip's key turns (0, 1) relative to the joint into (1, 0).
  const TVector top_right = Stored(*c.anim, 4);
  const TVector top_left = Stored(*c.anim, 5);
  EXPECT_NEAR(top_right.x, 1, kTol);
  EXPECT_NEAR(top_right.y, 0.75f, kTol);
  EXPECT_NEAR(top_left.x, 1, kTol);
  EXPECT_NEAR(top_left.y, 1.25f, kTol);
  EXPECT_NEAR(Stored(*c.anim, 0).x, -0.25f, kTol);  // the root's vertices stay
  EXPECT_EQ(c.rig.mesh->anim_render, 1);
  EXPECT_NE(c.anim->reset_vbo & kChangedCoords, 0);
  // The bind-pose surface is untouched.
  EXPECT_NEAR(c.rig.mesh->GetSurface(1)->VertexY(4), 2, kTol);

  // Halfway: 45 degrees.
  SetAnimTime(c.rig.mesh, 5);
  const double r = std::sqrt(0.5);
  EXPECT_NEAR(Stored(*c.anim, 4).x, r * 1 + r * 0.25, 1e-3);
  EXPECT_NEAR(Stored(*c.anim, 4).y, 1 + r * 1 - r * 0.25, 1e-3);
}

TEST_F(AnimationTest, EntitiesAttachedBelowABoneFollowItsPose) {
  Column c;
  // Keys only on the root: a quarter turn carries the tip, and a pivot hanging off the tip, round.
  Rig::RotationKey(*c.root, 0, AboutZ(0));
  Rig::RotationKey(*c.root, 10, AboutZ(90));
  c.tip->keys->flags.assign(c.tip->keys->flags.size(), 0);
  auto pivot = CreatePivot(c.tip);
  PositionEntity(pivot, 0, 1, 0);
  // A bone the mesh does not list is placed like any other attached entity.
  BoneRef stray = TBone::NewBone();
  stray->AddParent(c.root);
  stray->px = 0.5f;
  PositionEntity(c.rig.mesh, 3, 0, 0);
  SetAnimTime(c.rig.mesh, 10);
  EXPECT_NEAR(EntityX(stray, 1), 3, kTol);
  EXPECT_NEAR(EntityY(stray, 1), -0.5f, kTol);
  EXPECT_NEAR(EntityX(c.tip, 1), 4, kTol);
  EXPECT_NEAR(EntityY(c.tip, 1), 0, kTol);
  EXPECT_NEAR(EntityX(pivot, 1), 5, kTol);
  EXPECT_NEAR(EntityY(pivot, 1), 0, kTol);
  // Skinning is relative to the mesh: the tip's vertices end two units along +x.
  EXPECT_NEAR(Stored(*c.anim, 4).x, 2, kTol);
}

TEST_F(AnimationTest, KeylessBonesStayAtTheirBindPose) {
  Rig rig(10);
  // Rest poses that are neither at the origin nor unrotated, and no keys anywhere in the chain.
  BoneRef upper = rig.AddBone("upper", 0.5f, 1, 0, nullptr, AboutZ(30));
  BoneRef lower = rig.AddBone("lower", 0, 2, 0, upper, AboutZ(-75));
  BoneRef keyed = rig.AddBone("keyed", 0, 0, 0);
  Rig::PositionKey(*keyed, 0, 0, 0, 0);
  Rig::PositionKey(*keyed, 10, 0, 5, 0);
  SurfaceRef anim = rig.AddSurface({{0, 0, 0}, {1, 2, 0}, {-1, 3, 0}, {2, 2, 0}}, {{0, 1, 2}});
  Rig::Bind(*anim, 0, {1}, {1});
  Rig::Bind(*anim, 1, {2}, {1});
  Rig::Bind(*anim, 2, {1, 2}, {0.5f, 0.5f});
  Rig::Bind(*anim, 3, {3}, {1});

  SetAnimTime(rig.mesh, 6);
  ExpectMatrixNear(upper->tform_mat, Identity(), "upper");
  ExpectMatrixNear(lower->tform_mat, Identity(), "lower");
  const TSurface& bind = *rig.mesh->GetSurface(1);
  for (int v = 0; v < 3; ++v) {
    EXPECT_NEAR(Stored(*anim, v).x, Stored(bind, v).x, kTol) << "vertex " << v;
    EXPECT_NEAR(Stored(*anim, v).y, Stored(bind, v).y, kTol) << "vertex " << v;
  }
  EXPECT_NEAR(Stored(*anim, 3).y, 2 + 3, kTol);  // while the keyed bone moves its vertex
}

TEST_F(AnimationTest, WeightsAreUsedAsStoredUntilNormalised) {
  Rig rig(10);
  rig.AddBone("a", 0, 0, 0);
  rig.AddBone("b", 0, 0, 0);
  SurfaceRef anim = rig.AddSurface({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 1, 1}}, {{0, 1, 2}});
  Rig::Bind(*anim, 0, {1, 2}, {0.6f, 0.3f});
  Rig::Bind(*anim, 1, {1, 2}, {0.5f, 0.505f});  // within 0.99-1.01: left alone
  Rig::Bind(*anim, 2, {1, 2}, {2, 2});
  anim->vert_coords[9] = 42;  // vertex 3 has no bone: keeps whatever it holds

  SetAnimTime(rig.mesh, 0);
  const TVector v0 = Stored(*anim, 0);
  EXPECT_NEAR(v0.x, 0.9f * 1, kTol);
  EXPECT_NEAR(v0.y, 0.9f * 2, kTol);
  EXPECT_NEAR(v0.z, 0.9f * -3, kTol);
  EXPECT_NEAR(Stored(*anim, 2).x, 4 * 7, kTol);
  EXPECT_EQ(anim->vert_coords[9], 42);

  TAnimation::NormaliseWeights(*rig.mesh);
  EXPECT_NEAR(anim->Skin()[0].weight[0], 0.6667f, 1e-4);
  EXPECT_NEAR(anim->Skin()[0].weight[1], 0.3333f, 1e-4);
  EXPECT_FLOAT_EQ(anim->Skin()[1].weight[0], 0.5f);
  EXPECT_FLOAT_EQ(anim->Skin()[1].weight[1], 0.505f);
  EXPECT_NEAR(anim->Skin()[2].weight[0], 0.5f, 1e-6);
  EXPECT_FLOAT_EQ(anim->Skin()[3].weight[0], 0.0f);  // no weights at all: nothing to scale
  SetAnimTime(rig.mesh, 0);
  EXPECT_NEAR(Stored(*anim, 0).x, 1, kTol);
  EXPECT_NEAR(Stored(*anim, 0).y, 2, kTol);
  EXPECT_NEAR(Stored(*anim, 0).z, -3, kTol);
}

TEST_F(AnimationTest, SkinningSumsTheSlotsInOrderUpToTheFirstEmptyOne) {
  Rig rig(10);
  BoneRef up = rig.AddBone("up", 0, 0, 0);
  BoneRef right = rig.AddBone("right", 0, 0, 0);
  Rig::PositionKey(*up, 0, 0, 1, 0);
  Rig::PositionKey(*right, 0, 1, 0, 0);
  SurfaceRef anim = rig.AddSurface({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{0, 1, 2}});
  Rig::Bind(*anim, 0, {1, 2, 1, 2}, {0.25f, 0.25f, 0.25f, 0.25f});
  Rig::Bind(*anim, 1, {1, 0, 2}, {0.5f, 0.5f, 0.5f});  // slot 3 is past the empty slot 2
  Rig::Bind(*anim, 2, {2}, {1});
  SetAnimTime(rig.mesh, 0);
  EXPECT_NEAR(Stored(*anim, 0).x, 0.5f, kTol);
  EXPECT_NEAR(Stored(*anim, 0).y, 0.5f, kTol);
  EXPECT_NEAR(Stored(*anim, 1).x, 0, kTol);
  EXPECT_NEAR(Stored(*anim, 1).y, 0.5f, kTol);
  EXPECT_NEAR(Stored(*anim, 2).x, 1, kTol);
}

TEST_F(AnimationTest, DataOutsideTheArraysIsSkippedNotRead) {
  Rig rig(10);
  BoneRef a = rig.AddBone("a", 0, 0, 0);
  BoneRef b = rig.AddBone("b", 0, 0, 0);
  Rig::PositionKey(*a, 0, 0, 1, 0);
  Rig::PositionKey(*a, 10, 0, 3, 0);
  Rig::PositionKey(*b, 10, 2, 0, 0);
  SurfaceRef anim = rig.AddSurface({{0, 0, 0}, {0, 0, 0}, {5, 5, 5}, {0, 0, 0}}, {{0, 1, 2}});
  Rig::Bind(*anim, 0, {1, 9}, {1, 1});   // bone 9 does not exist
  Rig::Bind(*anim, 1, {-3, 2}, {1, 1});  // nor does bone -3
  Rig::Bind(*anim, 2, {7}, {1});         // every slot names a missing bone: stays
  Rig::Bind(*anim, 3, {3}, {1});         // bone 3 is a Null entry (below)
  rig.mesh->bones.push_back(nullptr);

  // A sequence running past the tracks' 11 frames, and one wholly beyond them.
  rig.mesh->anim_seqs_first = {0, 8, 40, -5};
  rig.mesh->anim_seqs_last = {10, 25, 60, 2};
  rig.mesh->no_seqs = 3;
  SetAnimTime(rig.mesh, 9, 1);  // frame 17: beyond the keys, the last key (frame 10) holds
  EXPECT_NEAR(a->py, 3, kTol);
  EXPECT_NEAR(Stored(*anim, 0).y, 3, kTol);
  EXPECT_NEAR(Stored(*anim, 1).x, 2, kTol);
  EXPECT_NEAR(Stored(*anim, 2).x, 5, kTol);
  SetAnimTime(rig.mesh, 5, 2);  // frame 45, wholly beyond the track: its last key holds
  EXPECT_NEAR(a->py, 3, kTol);
  SetAnimTime(rig.mesh, 1, 3);  // frame -4, before any key: the first key holds
  EXPECT_NEAR(a->py, 1, kTol);

  // Tracks shorter than the frame count, and surfaces whose weights stop short of the vertices.
  a->keys->px.resize(3);
  anim->ResizeSkin(2);
  Animate(rig.mesh, 1, 3);
  for (int i = 0; i < 5; ++i) UpdateWorld();
  EXPECT_NEAR(Stored(*anim, 2).x, 5, kTol);
}

// ---- copies ----

TEST_F(AnimationTest, ACopyAnimatesWithItsOwnBonesAndSequences) {
  Column c;
  const MeshRef& original = c.rig.mesh;
  ExtractAnimSeq(original, 0, 5);
  EntityRef copy_entity = CopyEntity(original);
  auto copy = std::dynamic_pointer_cast<TMesh>(copy_entity);
  ASSERT_TRUE(copy);

  ASSERT_EQ(copy->bones.size(), 2u);
  EXPECT_EQ(copy->no_bones, 2);
  EXPECT_EQ(copy->bones[0]->GetParent(), copy_entity);
  EXPECT_EQ(copy->bones[1]->GetParent(), EntityRef(copy->bones[0]));
  EXPECT_EQ(copy->bones[1]->name, "tip");
  EXPECT_NE(copy->bones[0], c.root);
  EXPECT_NE(copy->bones[1]->keys, c.tip->keys);

  ExtractAnimSeq(copy, 6, 10);
  EXPECT_EQ(copy->no_seqs, 2);
  EXPECT_EQ(original->no_seqs, 1);

  Animate(copy, 3, 5);
  for (int i = 0; i < 3; ++i) UpdateWorld();
  SurfaceRef copy_anim = *copy->anim_surf_list->begin();
  EXPECT_NE(copy_anim, c.anim);
  EXPECT_NEAR(Stored(*copy_anim, 4).x, 1, kTol);   // the copy bent its tip
  EXPECT_NEAR(Stored(*c.anim, 4).x, 0.25f, kTol);  // the original did not move
  EXPECT_NEAR(c.tip->rz, 0, kTol);

  // Posing the original leaves the copy where it is.
  SetAnimTime(original, 5);
  EXPECT_NEAR(Stored(*copy_anim, 4).x, 1, kTol);
}

TEST_F(AnimationTest, RebindingAVertexOfOneCopyLeavesTheSourceAndTheOtherCopies) {
  Column c;
  auto first = std::dynamic_pointer_cast<TMesh>(CopyEntity(c.rig.mesh));
  auto second = std::dynamic_pointer_cast<TMesh>(CopyEntity(c.rig.mesh));
  ASSERT_TRUE(first && second);
  TSurface& first_anim = **first->anim_surf_list->begin();
  // The first copy's top right vertex follows the root instead of the tip.
  Rig::Bind(first_anim, 4, {1}, {1});
  for (const MeshRef& mesh : {c.rig.mesh, first, second}) SetAnimTime(mesh, 10);
  // The tip turned a quarter about the joint; only the rebound vertex stayed upright.
  EXPECT_NEAR(Stored(first_anim, 4).x, 0.25f, kTol);
  EXPECT_NEAR(Stored(first_anim, 4).y, 2, kTol);
  EXPECT_NEAR(Stored(first_anim, 5).x, 1, kTol);
  for (const MeshRef& mesh : {c.rig.mesh, second}) {
    SCOPED_TRACE(mesh == c.rig.mesh ? "source" : "second copy");
    const TSurface& anim = **mesh->anim_surf_list->begin();
    EXPECT_NEAR(Stored(anim, 4).x, 1, kTol);
    EXPECT_NEAR(Stored(anim, 4).y, 0.75f, kTol);
  }
  // Weighed again on the source, half to either bone: the copies keep the weights they had.
  Rig::Bind(*c.anim, 5, {2, 1}, {0.5f, 0.5f});
  for (const MeshRef& mesh : {c.rig.mesh, first, second}) SetAnimTime(mesh, 10);
  EXPECT_NEAR(Stored(*c.anim, 5).x, 0.375f, kTol);
  EXPECT_NEAR(Stored(**second->anim_surf_list->begin(), 5).x, 1, kTol);
  EXPECT_NEAR(Stored(first_anim, 5).x, 1, kTol);
}

TEST_F(AnimationTest, ACopyKeepsTheBoneNumbersOfItsSource) {
  // Bones listed in another order than the hierarchy's: the copy's array follows the source's, so
  // the vertices' bone numbers name the same bones.
  Rig rig(10);
  BoneRef left = rig.AddBone("left", 0, 0, 0);
  BoneRef right = rig.AddBone("right", 0, 0, 0);
  std::swap(rig.mesh->bones[0], rig.mesh->bones[1]);
  Rig::PositionKey(*right, 0, 1, 0, 0);
  Rig::PositionKey(*left, 0, -1, 0, 0);
  SurfaceRef anim = rig.AddSurface({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 1, 2}});
  Rig::Bind(*anim, 0, {1}, {1});
  auto copy = std::dynamic_pointer_cast<TMesh>(CopyEntity(rig.mesh));
  ASSERT_EQ(copy->bones.size(), 2u);
  EXPECT_EQ(copy->bones[0]->name, "right");
  EXPECT_EQ(copy->bones[1]->name, "left");
  EXPECT_EQ(copy->bones[0]->GetParent(), EntityRef(copy));
  SetAnimTime(copy, 0);
  EXPECT_NEAR(Stored(**copy->anim_surf_list->begin(), 0).x, 1, kTol);

  // A copy of a copy under a parent.
  auto pivot = CreatePivot();
  auto again = std::dynamic_pointer_cast<TMesh>(CopyEntity(copy, pivot));
  ASSERT_EQ(again->bones.size(), 2u);
  EXPECT_EQ(again->bones[1]->GetParent(), EntityRef(again));
  EXPECT_EQ(again->bones[0]->name, "right");
}

TEST_F(AnimationTest, CopyBonesListWalksDepthFirstEachBoneBeforeItsChildren) {
  Rig rig(1);
  BoneRef a = rig.AddBone("a", 0, 0, 0);
  BoneRef a1 = rig.AddBone("a1", 0, 0, 0, a);
  BoneRef b = rig.AddBone("b", 0, 0, 0);
  auto pivot = CreatePivot(a1);
  BoneRef deep = TBone::NewBone();
  deep->AddParent(pivot);
  BoneRef a2 = rig.AddBone("a2", 0, 0, 0, a);

  std::vector<BoneRef> found{b};
  int count = 1;
  TAnimation::CopyBonesList(*rig.mesh, found, count);
  const std::vector<BoneRef> expected{b, a, a1, deep, a2, b};
  EXPECT_EQ(found, expected);
  EXPECT_EQ(count, 6);
}

TEST_F(AnimationTest, AFreedCopyLeavesTheOriginalAnimating) {
  Column c;
  EntityRef copy = CopyEntity(c.rig.mesh);
  Animate(copy, 1, 1);
  Animate(c.rig.mesh, 1, 1);
  FreeEntity(copy);
  for (int i = 0; i < 3; ++i) UpdateWorld();
  EXPECT_NEAR(c.rig.mesh->anim_time, 3, kTol);
}

// ---- commands on missing receivers ----

TEST_F(AnimationTest, NullAndFreedReceiversDoNothing) {
  ClockRig r;
  EntityRef freed = CreatePivot();
  FreeEntity(freed);
  for (const EntityRef& ent : {EntityRef(), freed}) {
    SCOPED_TRACE(ent ? "freed" : "Null");
    const std::function<double()> calls[] = {
        [&] { return Animate(ent); },
        [&] { return SetAnimTime(ent, 3); },
        [&] { return AnimSeq(ent); },
        [&] { return AnimLength(ent); },
        [&] { return AnimTime(ent); },
        [&] { return Animating(ent); },
        [&] { return ExtractAnimSeq(ent, 1, 2); },
        [&] { return LoadAnimSeq(ent, "whatever.b3d"); },
    };
    for (const auto& call : calls) {
      testing::LogCapture log;
      EXPECT_EQ(call(), 0);
      EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
    }
  }
  EXPECT_EQ(freed->anim_update, 0);
  EXPECT_EQ(freed->no_seqs, 0);
}

TEST_F(AnimationTest, LoadAnimSeqOfAMissingFileAddsNothing) {
  ClockRig r;
  EXPECT_EQ(LoadAnimSeq(r.rig.mesh, "/no/such/folder/walk.b3d"), 0);
  EXPECT_EQ(LoadAnimSeq(r.rig.mesh, ""), 0);
  EXPECT_EQ(r.rig.mesh->no_seqs, 0);
  EXPECT_EQ(r.rig.mesh->anim_seqs_first.size(), 1u);
}

// ---- drawing ----

constexpr uint32_t kBackground = 0x204060;
constexpr uint32_t kRed = 0xFF0000;

using testing::Near;

std::string Hex(uint32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", c);
  return text;
}

class AnimationDrawTest : public testing::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    camera_ = CreateCamera();
    CameraClsColor(camera_, 0x20, 0x40, 0x60);
  }

  // The pixel showing world point (x, y, z) through `cam` (default: the first camera), whose
  // viewport starts `left` pixels from the window's left edge.
  uint32_t At(float x, float y, float z, const CameraRef& cam = nullptr, int left = 0) {
    CameraProject(cam ? cam : camera_, x, y, z);
    return Pixel(left + static_cast<int>(ProjectedX()), static_cast<int>(ProjectedY()));
  }

  // Renders one frame with the 2D layer over it, hands the back buffer to `check` and flips.
  template <typename Check>
  void Frame(Check&& check) {
    UpdateWorld();
    RenderWorld();
    BeginVex2D();
    Text(2, 2, "anim");
    EndVex2D();
    check();
    platform::Flip(false);
  }

  // A full-bright red column (see Column) standing on world point (x, -1, 3).
  static void Paint(Column& c, float x) {
    SurfaceRef surf = c.rig.mesh->GetSurface(1);
    surf->brush->BrushColor(255, 0, 0);
    surf->brush->BrushFX(kFxFullBright);
    PositionEntity(c.rig.mesh, x, -1, 3);
  }

  CameraRef camera_;
};

#define EXPECT_PIXEL(actual, expected, what) \
  EXPECT_TRUE(Near(actual, expected))        \
      << what << ": got " << Hex(actual) << ", expected " << Hex(expected)

TEST_F(AnimationDrawTest, APosedMeshIsDrawnBentWhereItsBoneTurnedIt) {
  Column c;
  Paint(c, 0);
  Animate(c.rig.mesh, 3, 5);
  const float posed_times[] = {0, 5, 10, 10};
  for (float time : posed_times) {
    SCOPED_TRACE("posed at " + std::to_string(time));
    Frame([&] {
      const uint32_t upright_tip = At(0, 0.6f, 3);  // (0, 1.6) of the column
      const uint32_t bent_tip = At(0.8f, 0, 3);     // (0.8, 1.0) of the column
      const uint32_t foot = At(0, -0.5f, 3);        // (0, 0.5): the root's quad never moves
      EXPECT_PIXEL(foot, kRed, "foot");
      if (time == 0) {
        EXPECT_PIXEL(upright_tip, kRed, "upright tip");
        EXPECT_PIXEL(bent_tip, kBackground, "right of the tip");
      } else if (time == 10) {
        EXPECT_PIXEL(upright_tip, kBackground, "above the joint");
        EXPECT_PIXEL(bent_tip, kRed, "bent tip");
      }
    });
  }
}

TEST_F(AnimationDrawTest, ABufferedSurfaceIsDrawnWithEachNewPoseByEveryCamera) {
  // 256 triangles: drawn from buffer objects, which every pose must refill. Two cameras side by
  // side, each over half the window, both see the same pose.
  Column c(126);
  ASSERT_GE(c.rig.mesh->CountTriangles(), 250);
  Paint(c, 0);
  PositionEntity(c.rig.mesh, 0, -1, 2);
  CameraRef right = CreateCamera();
  CameraClsColor(right, 0x20, 0x40, 0x60);
  CameraViewport(camera_, 0, 0, kWidth / 2, kHeight);
  CameraViewport(right, kWidth / 2, 0, kWidth / 2, kHeight);
  Animate(c.rig.mesh, 2, 5);  // ping-pong: posed 0, 5, 10, 5, 0
  const float posed[] = {0, 5, 10, 5, 0};
  for (int frame = 0; frame < 5; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    Frame([&] {
      if (posed[frame] == 5) return;  // halfway: neither upright nor flat
      const bool bent = posed[frame] == 10;
      for (const auto& [cam, left] : {std::pair{camera_, 0}, std::pair{right, kWidth / 2}}) {
        SCOPED_TRACE(left == 0 ? "left camera" : "right camera");
        EXPECT_PIXEL(At(0, 0.6f, 2, cam, left), bent ? kBackground : kRed, "above the joint");
        EXPECT_PIXEL(At(0.8f, 0, 2, cam, left), bent ? kRed : kBackground, "right of the joint");
        EXPECT_PIXEL(At(0, -0.5f, 2, cam, left), kRed, "foot");
      }
    });
  }
  EXPECT_NE((*c.rig.mesh->anim_surf_list->begin())->vbo_id[0], 0u);
}

TEST_F(AnimationDrawTest, ACopyIsDrawnWithItsOwnPose) {
  Column c;
  Paint(c, -1.5f);
  EntityRef copy = CopyEntity(c.rig.mesh);
  PositionEntity(copy, 1, -1, 3);
  Animate(copy, 3, 5);
  Animate(c.rig.mesh, 1, 0);  // the original is posed every frame, at frame 0
  for (int frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    Frame([&] {
      EXPECT_PIXEL(At(-1.5f, 0.6f, 3), kRed, "original upright");
      EXPECT_PIXEL(At(-0.7f, 0, 3), kBackground, "right of the original");
      EXPECT_PIXEL(At(1, -0.5f, 3), kRed, "copy's foot");
      if (frame >= 2) {
        EXPECT_PIXEL(At(1, 0.6f, 3), kBackground, "above the copy's joint");
        EXPECT_PIXEL(At(1.8f, 0, 3), kRed, "copy's bent tip");
      } else if (frame == 0) {
        EXPECT_PIXEL(At(1, 0.6f, 3), kRed, "copy upright");
      }
    });
  }
}

}  // namespace
}  // namespace tessel
