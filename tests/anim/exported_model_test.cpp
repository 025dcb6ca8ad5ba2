// Playing models shaped as common exporters write them: keys from frame 1 while playback starts at
// frame 0, a key one frame past the ANIM chunk's frame count, sparse keys, and the settings a
// program may pass (long steps, negative speeds, times that are no number). The models are written
// by the project's own writer (tools/b3d_writer.h) and loaded through the commands.
#include <gtest/gtest.h>
#include <tessel.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/anim/bone.h"
#include "engine/geometry/mesh.h"
#include "engine/geometry/surface.h"
#include "anim/sample_rings.h"
#include "support/gl_fixture.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tools/b3d_writer.h"

namespace tessel {
namespace {

constexpr float kTol = 1e-3f;
using anim_test::kPerRing;
using anim_test::RingCentre;
constexpr double kPi = 3.14159265358979323846;

// How the figure's bones move from one key to the next.
struct Motion {
  float body_step_x = 0;    // the lower bone slides along x
  float body_turn = 0;      // degrees about z
  float head_turn = 0;      // degrees about z, the upper bone about its joint
  bool sparse = false;      // keys only at the first and the last key frame
  int key_frames_past = 1;  // the last key is at frames + this (1: as exporters write them)
};

b3d::Key TurnKey(int frame, float x, float y, float degrees) {
  b3d::Key k;
  k.frame = frame;
  k.has_pos = k.has_rot = true;
  k.px = x;
  k.py = y;
  const double half = degrees * kPi / 360.0;
  k.qw = static_cast<float>(std::cos(half));
  k.qz = static_cast<float>(std::sin(half));
  return k;
}

// The project's sample column (rings at y 0 to 4, bone "Lower" at the origin with the lower rings,
// its child "Upper" 2 up with the upper ones, the middle ring half to each) with an animation of
// `frames` frames keyed the exporters' way: keys at frames 1 ... frames + 1, the first key being
// the rest pose.
b3d::Model Figure(int frames, const Motion& m) {
  b3d::Model model = b3d::SampleModel("sample.tga");
  model.root.frames = frames;
  b3d::Node& lower = model.root.children.at(0);
  b3d::Node& upper = lower.children.at(0);
  lower.keys.clear();
  upper.keys.clear();
  const int last = frames + m.key_frames_past;
  for (int frame = 1; frame <= last; ++frame) {
    if (m.sparse && frame != 1 && frame != last) continue;
    const float i = static_cast<float>(frame - 1);
    lower.keys.push_back(TurnKey(frame, m.body_step_x * i, 0, m.body_turn * i));
    upper.keys.push_back(TurnKey(frame, 0, 2, m.head_turn * i));
  }
  return model;
}

class ExportedModelTest : public ::testing::Test {
 protected:
  void SetUp() override { RestoreStartValues(); }
  void TearDown() override { RestoreStartValues(); }

  MeshRef Load(const b3d::Model& model) {
    const std::string path = dir_.File("figure.b3d");
    if (!b3d::SaveSampleTexture(dir_.File("sample.tga")) || !b3d::Save(model, path)) {
      return nullptr;
    }
    testing::LogCapture log;  // without a window the texture is named but not loaded
    return LoadAnimMesh(path);
  }

  testing::TempDir dir_;
};

// ---- loading ----

// Ten frames keyed at 1 ... 11: every key is kept, sequence 0 grows to frame 11 so the last key
// plays too, and loading such an ordinary file says nothing.
TEST_F(ExportedModelTest, AKeyPastTheFrameCountIsKeptAndPlayedWithoutAWord) {
  b3d::Model model = Figure(10, {0.5f, 0, 9});
  model.textures.clear();  // nothing else to report
  model.brushes.clear();
  const std::string path = dir_.File("figure.b3d");
  ASSERT_TRUE(b3d::Save(model, path));
  MeshRef mesh;
  {
    testing::LogCapture log;
    mesh = LoadAnimMesh(path);
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(log.lines().empty()) << log.Joined();
  }
  ASSERT_EQ(mesh->bones.size(), 2u);
  EXPECT_EQ(AnimLength(mesh), 11);
  const BoneRef& lower = mesh->bones[0];
  ASSERT_TRUE(lower->keys);
  EXPECT_EQ(lower->keys->frames, 11);
  ASSERT_EQ(lower->keys->flags.size(), 12u);
  ASSERT_EQ(lower->keys->px.size(), 12u);
  EXPECT_EQ(lower->keys->flags[11], 5);
  EXPECT_FLOAT_EQ(lower->keys->px[11], 5.0f);

  // The last key's pose: the lower bone 5 along, the upper one turned 90 degrees.
  SetAnimTime(mesh, 11);
  EXPECT_NEAR(EntityX(lower), 5, kTol);
  const TVector top = RingCentre(*mesh, 4);
  EXPECT_NEAR(std::fabs(top.x - 5), 2, kTol);
  EXPECT_NEAR(top.y, 2, kTol);
  // Played to the end and round again.
  Animate(mesh, 1, 1);
  float highest = 0;
  for (int i = 0; i < 12; ++i) {
    UpdateWorld();
    highest = std::max(highest, EntityX(lower));
  }
  EXPECT_NEAR(highest, 5, kTol);
  UpdateWorld();
  EXPECT_NEAR(EntityX(lower), 0, kTol);  // frame 1 after the wrap: the first key
}

// A key frame far beyond what the file could hold keys for is skipped (and reported) without
// growing the track to it; the key at frames + 1 is kept.
TEST_F(ExportedModelTest, AnAbsurdKeyFrameIsSkippedNotAllocated) {
  b3d::Model model = Figure(10, {0.5f, 0, 0});
  b3d::Node& lower = model.root.children.at(0);
  for (int frame : {200000000, 5000}) lower.keys.push_back(TurnKey(frame, 9, 9, 0));
  model.textures.clear();
  model.brushes.clear();
  const std::string path = dir_.File("absurd.b3d");
  ASSERT_TRUE(b3d::Save(model, path));
  testing::LogCapture log;
  MeshRef mesh = LoadAnimMesh(path);
  ASSERT_TRUE(mesh);
  const BoneRef& bone = mesh->bones[0];
  ASSERT_EQ(bone->keys->flags.size(), 12u);
  EXPECT_EQ(bone->keys->flags[11], 5);
  EXPECT_EQ(AnimLength(mesh), 11);
  EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
  EXPECT_TRUE(log.Contains("Lower")) << log.Joined();
}

// ---- frames outside the keys ----

// Playback starts at frame 0, before the first key: the first key's pose holds there; it is not
// made up from the last key and the first.
TEST_F(ExportedModelTest, FramesBeforeTheFirstKeyHoldIt) {
  MeshRef mesh = Load(Figure(10, {0.5f, 9, 0}));
  ASSERT_TRUE(mesh);
  const BoneRef& lower = mesh->bones[0];
  for (float time : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE("time " + std::to_string(time));
    SetAnimTime(mesh, time);
    EXPECT_NEAR(EntityX(lower), 0, kTol);
    EXPECT_NEAR(EntityRoll(lower), 0, kTol);
    const TVector foot = RingCentre(*mesh, 0);
    EXPECT_NEAR(foot.x, 0, kTol);
    EXPECT_NEAR(foot.y, 0, kTol);
  }
  Animate(mesh, 1, 1);
  UpdateWorld();  // poses frame 0
  EXPECT_NEAR(EntityX(lower), 0, kTol);
  UpdateWorld();  // frame 1
  EXPECT_NEAR(EntityX(lower), 0, kTol);
  UpdateWorld();  // frame 2: one key on
  EXPECT_NEAR(EntityX(lower), 0.5f, kTol);
}

// A sequence cut between two keys far apart plays the motion between them, and a frame beyond the
// last key holds it.
TEST_F(ExportedModelTest, ASequenceCutBetweenSparseKeysPlaysTheirMotion) {
  Motion sparse;
  sparse.body_step_x = 1;  // x 0 at frame 1, 10 at frame 11
  sparse.sparse = true;
  MeshRef mesh = Load(Figure(10, sparse));
  ASSERT_TRUE(mesh);
  const BoneRef& lower = mesh->bones[0];
  ASSERT_EQ(ExtractAnimSeq(mesh, 4, 8), 1);
  struct Case {
    float time;
    float x;
  };
  for (const Case& c : {Case{0, 3}, Case{2, 5}, Case{2.5f, 5.5f}, Case{4, 7}}) {
    SCOPED_TRACE("time " + std::to_string(c.time));
    SetAnimTime(mesh, c.time, 1);
    EXPECT_NEAR(EntityX(lower), c.x, kTol);
    EXPECT_NEAR(RingCentre(*mesh, 0).x, c.x, kTol);
  }
  // Blending into the cut sequence heads for its first frame's pose.
  SetAnimTime(mesh, 0);
  Animate(mesh, 1, 1, 1, 3);
  UpdateWorld();
  EXPECT_NEAR(EntityX(lower), 1.5f, kTol);
  UpdateWorld();
  EXPECT_NEAR(EntityX(lower), 3, kTol);
  UpdateWorld();
  EXPECT_NEAR(EntityX(lower), 3, kTol);
  UpdateWorld();
  EXPECT_NEAR(EntityX(lower), 4, kTol);

  // Keys that end before the sequence does: the last key holds.
  Motion short_keys = sparse;
  short_keys.key_frames_past = -4;  // keys at 1 and 6 of 10 frames
  mesh = Load(Figure(10, short_keys));
  ASSERT_TRUE(mesh);
  for (float time : {6.0f, 8.0f, 10.0f}) {
    SetAnimTime(mesh, time);
    EXPECT_NEAR(EntityX(mesh->bones[0]), 5, kTol) << "time " << time;
  }
}

// ---- playback settings ----

// A clock: the lower bone's x is its frame less 1 at every key (1 ... 11), so the pose shows the
// time. Sequence 1 is frames 1 to 4 (3 long), sequence 2 frames 0 to 10.
TEST_F(ExportedModelTest, LongStepsAndNegativeSpeedsStayInsideTheSequence) {
  MeshRef mesh = Load(Figure(10, {1, 0, 0}));
  ASSERT_TRUE(mesh);
  ASSERT_EQ(ExtractAnimSeq(mesh, 1, 4), 1);
  ASSERT_EQ(ExtractAnimSeq(mesh, 0, 10), 2);
  struct Case {
    const char* what;
    int mode;
    float speed;
    int seq;
    std::vector<float> times;  // AnimTime after each update
  };
  const Case cases[] = {
      {"loop, 5 a step over 3 frames", 1, 5, 1, {2, 1, 3, 2, 1, 3}},
      {"loop backwards, 40 a step over 3 frames", 1, -40, 1, {2, 1, 0, 2, 1, 0}},
      {"ping-pong backwards turns at the first frame", 2, -4, 2, {0, 4, 8, 4, 0, 0, 4}},
      {"ping-pong, 15 a step over 10 frames", 2, 15, 2, {5, 10, 5, 0, 5, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Animate(mesh, c.mode, c.speed, c.seq);
    for (size_t i = 0; i < c.times.size(); ++i) {
      UpdateWorld();
      EXPECT_NEAR(AnimTime(mesh), c.times[i], kTol) << "update " << i + 1;
      EXPECT_EQ(Animating(mesh), 1);
    }
    // The next update poses the time read last.
    const float first = c.seq == 1 ? 1.0f : 0.0f;
    UpdateWorld();
    EXPECT_NEAR(EntityX(mesh->bones[0]), std::max(0.0f, first + c.times.back() - 1), kTol);
  }

  // Playing once backwards ends on the sequence's first frame, stopped.
  for (const int seq : {1, 2}) {
    SCOPED_TRACE("play once backwards, sequence " + std::to_string(seq));
    Animate(mesh, 3, -40, seq);
    UpdateWorld();
    EXPECT_EQ(Animating(mesh), 0);
    EXPECT_EQ(mesh->anim_mode, 0);
    EXPECT_NEAR(mesh->anim_time, static_cast<float>(mesh->anim_seqs_first[size_t(seq)]), kTol);
    UpdateWorld();
    EXPECT_NEAR(EntityX(mesh->bones[0]), 0, kTol);  // frame 1 or 0: the first key
    EXPECT_EQ(mesh->anim_update, 0);
  }
}

TEST_F(ExportedModelTest, SetAnimTimeWithNoNumberStoresTheFramePosed) {
  MeshRef mesh = Load(Figure(10, {1, 0, 0}));
  ASSERT_TRUE(mesh);
  for (float time :
       {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE("time " + std::to_string(time));
    SetAnimTime(mesh, 7);
    SetAnimTime(mesh, time);
    EXPECT_FLOAT_EQ(AnimTime(mesh), 0.0f);
    EXPECT_NEAR(EntityX(mesh->bones[0]), 0, kTol);  // the first frame, which holds the first key
    EXPECT_FLOAT_EQ(mesh->anim_time, 0.0f);
  }
}

// ---- refused settings ----

TEST_F(ExportedModelTest, AnimateWithoutAnimationAndBadRangesAreRefused) {
  b3d::Model still = Figure(10, {});
  still.root.has_anim = false;
  MeshRef plain = Load(still);
  ASSERT_TRUE(plain);
  ASSERT_EQ(plain->anim, 0);
  {
    testing::LogCapture log;
    EXPECT_EQ(Animate(plain, 1, 1), 0);
    EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
  }
  EXPECT_EQ(Animating(plain), 0);
  UpdateWorld();
  EXPECT_EQ(Animating(plain), 0);

  MeshRef mesh = Load(Figure(10, {1, 0, 0}));  // sequence 0: frames 0 to 11
  ASSERT_TRUE(mesh);
  ASSERT_EQ(ExtractAnimSeq(mesh, 2, 6), 1);
  struct Case {
    const char* what;
    const EntityRef ent;
    int first, last, seq;
  };
  const Case cases[] = {
      {"first after last", mesh, 10, 5, 0},    {"negative first", mesh, -1, 4, 0},
      {"past the last frame", mesh, 2, 12, 0}, {"past the source sequence", mesh, 1, 5, 1},
      {"no animation", plain, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::LogCapture log;
    EXPECT_EQ(ExtractAnimSeq(c.ent, c.first, c.last, c.seq), 0);
    EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
    EXPECT_EQ(mesh->no_seqs, 1);
    EXPECT_EQ(mesh->anim_seqs_first.size(), 2u);
    EXPECT_EQ(plain->no_seqs, 0);
  }
  // The whole of a sequence, and a single frame at its end, are ranges like any other.
  EXPECT_EQ(ExtractAnimSeq(mesh, 0, 11), 2);
  EXPECT_EQ(ExtractAnimSeq(mesh, 4, 4, 1), 3);
  EXPECT_EQ(mesh->anim_seqs_first[3], 6);
  Animate(mesh, 1, 1, 2);
  EXPECT_EQ(AnimLength(mesh), 11);
}

// ---- freeing a bone ----

// The lower bone leans the figure over; freeing the upper bone takes it out of the mesh's bones
// (its number stays taken) and its vertices keep the last pose it gave them, in the original and
// in a copy made afterwards, while the rest of the figure goes on moving.
TEST_F(ExportedModelTest, VerticesOfAFreedBoneKeepItsLastPose) {
  Motion lean;
  lean.body_turn = 10;
  lean.key_frames_past = 0;  // keys 1 to 10: at frame 10 the figure lies along x
  MeshRef mesh = Load(Figure(10, lean));
  ASSERT_TRUE(mesh);
  SetAnimTime(mesh, 10);
  const TVector top = RingCentre(*mesh, 4);
  ASSERT_NEAR(std::fabs(top.x), 4, kTol);
  ASSERT_NEAR(top.y, 0, kTol);

  EntityRef upper = FindChild(mesh, "Upper");
  ASSERT_TRUE(upper);
  FreeEntity(upper);
  ASSERT_EQ(mesh->bones.size(), 2u);
  EXPECT_EQ(mesh->bones[1], nullptr);
  ASSERT_NE(mesh->bones[0], nullptr);
  EXPECT_EQ(mesh->bones[0]->name, "Lower");

  SetAnimTime(mesh, 10);
  EXPECT_NEAR(RingCentre(*mesh, 4).x, top.x, kTol);
  EXPECT_NEAR(RingCentre(*mesh, 4).y, top.y, kTol);
  EXPECT_NEAR(RingCentre(*mesh, 3).x, top.x * 3 / 4, kTol);

  auto copy = std::dynamic_pointer_cast<TMesh>(CopyEntity(mesh));
  ASSERT_TRUE(copy);
  ASSERT_EQ(copy->bones.size(), 2u);
  EXPECT_EQ(copy->bones[1], nullptr);

  // Upright again: the lower rings stand, the freed bone's rings stay where they were.
  for (const MeshRef& m : {mesh, copy}) {
    SCOPED_TRACE(m == mesh ? "original" : "copy");
    SetAnimTime(m, 1);
    EXPECT_NEAR(RingCentre(*m, 1).x, 0, kTol);
    EXPECT_NEAR(RingCentre(*m, 1).y, 1, kTol);
    EXPECT_NEAR(RingCentre(*m, 4).x, top.x, kTol);
    EXPECT_NEAR(RingCentre(*m, 4).y, top.y, kTol);
    // The ring bound half to each: halfway between the upright joint and the held pose.
    EXPECT_NEAR(RingCentre(*m, 2).x, top.x / 4, kTol);
    EXPECT_NEAR(RingCentre(*m, 2).y, 1, kTol);
  }

  // Freeing the lower bone as well holds the whole figure.
  SetAnimTime(mesh, 6);
  const TVector foot = RingCentre(*mesh, 1);
  FreeEntity(FindChild(mesh, "Lower"));
  EXPECT_EQ(mesh->bones[0], nullptr);
  SetAnimTime(mesh, 10);
  EXPECT_NEAR(RingCentre(*mesh, 1).x, foot.x, kTol);
  EXPECT_NEAR(RingCentre(*mesh, 1).y, foot.y, kTol);
  EXPECT_NEAR(RingCentre(*mesh, 4).x, top.x, kTol);
}

// ---- what is drawn ----

class ExportedModelDrawTest : public testing::GLTest {
 protected:
  static constexpr uint32_t kBackground = 0x204060;

  static bool IsBackground(uint32_t c) { return testing::Near(c, kBackground); }

  // The pixel showing world point (x, y, z) through `cam`, whose viewport starts `left` pixels
  // from the window's left edge.
  static uint32_t At(const CameraRef& cam, int left, float x, float y, float z) {
    CameraProject(cam, x, y, z);
    return Pixel(left + static_cast<int>(ProjectedX()), static_cast<int>(ProjectedY()));
  }

  testing::TempDir dir_;
};

// A blend started right after loading begins at the pose on screen: over the blend and the first
// frames of playback the figure stands where it stood, seen by two cameras side by side, frame
// after frame with the 2D layer drawn over it.
TEST_F(ExportedModelDrawTest, ABlendStartedAfterLoadingStartsFromThePoseShown) {
  const std::string path = dir_.File("figure.b3d");
  ASSERT_TRUE(b3d::SaveSampleTexture(dir_.File("sample.tga")));
  ASSERT_TRUE(b3d::Save(Figure(10, {0, 0, 9}), path));
  MeshRef mesh = LoadAnimMesh(path);
  ASSERT_TRUE(mesh);
  EntityFX(mesh, kFxFullBright);
  PositionEntity(mesh, 0, -2, 5);

  CameraRef left = CreateCamera();
  CameraRef right = CreateCamera();
  for (const CameraRef& cam : {left, right}) CameraClsColor(cam, 0x20, 0x40, 0x60);
  CameraViewport(left, 0, 0, kWidth / 2, kHeight);
  CameraViewport(right, kWidth / 2, 0, kWidth / 2, kHeight);
  PositionEntity(right, 0, 0, 1);

  Animate(mesh, 1, 1, 0, 5);  // four blending updates, then frames 0, 1, 2 ...
  for (int frame = 0; frame < 7; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    UpdateWorld();
    RenderWorld();
    BeginVex2D();
    Text(2, 2, "blend");
    EndVex2D();
    for (const auto& [cam, x0] : {std::pair{left, 0}, std::pair{right, kWidth / 2}}) {
      SCOPED_TRACE(x0 == 0 ? "left camera" : "right camera");
      // The figure's axis from near its foot to near its top (y 0.2 to 3.8 of the model).
      for (float y : {-1.8f, -0.5f, 0.5f, 1.4f, 1.8f}) {
        EXPECT_FALSE(IsBackground(At(cam, x0, 0, y, 5))) << "y " << y;
      }
      EXPECT_TRUE(IsBackground(At(cam, x0, 0, 2.6f, 5))) << "above the figure";
      EXPECT_TRUE(IsBackground(At(cam, x0, 1.2f, 1, 5))) << "beside the figure";
    }
    platform::Flip(false);
  }
  EXPECT_EQ(mesh->anim_trans, 0);
}

}  // namespace
}  // namespace tessel
