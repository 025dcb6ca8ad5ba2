// The model viewer's controls driven by scripted keys and mouse, in a small window: each frame as
// the viewer runs it (controls, camera, world update, RenderWorld), pixels read back.
#include "examples/viewer_controls.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <tessel.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/gl_fixture.h"
#include "support/temp_dir.h"
#include "tools/b3d_writer.h"
#include "tools/gltf_writer.h"

namespace {

using namespace tessel;

class ViewerControls : public tessel::testing::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    platform::ResetInput();
    ASSERT_TRUE(b3d::SaveSample(dir_.File("sample.b3d")));
    model_ = LoadAnimMesh(dir_.File("sample.b3d"));
    ASSERT_TRUE(model_);
    scene_ = viewer::CreateScene(viewer::CentreModel(model_), kWidth, kHeight, controls_);
    controls_.seq_count = viewer::SplitSampleSequences(model_);
    viewer::PlaySequence(model_, controls_, 0, 0);
  }
  void TearDown() override {
    platform::ResetInput();
    GLTest::TearDown();
  }

  static void Press(int key) {
    platform::InjectKey(key, true);
    platform::InjectKey(key, false);
  }

  // One frame of the viewer; returns the sequence time of the pose shown.
  float Frame() {
    viewer::ReadControls(model_, controls_);
    viewer::PlaceCamera(controls_, scene_);
    const float shown = viewer::AdvanceAnimation(model_, controls_);
    RenderWorld();
    return shown;
  }

  static std::vector<uint32_t> Picture() {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) pixels.push_back(Pixel(x, y));
    }
    return pixels;
  }
  static int Changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int changed = 0;
    for (size_t i = 0; i < a.size(); ++i) changed += a[i] != b[i];
    return changed;
  }
  static int ModelPixels(const std::vector<uint32_t>& picture) {
    constexpr uint32_t clear =
        (viewer::kClsRed << 16) | (viewer::kClsGreen << 8) | viewer::kClsBlue;
    int count = 0;
    for (const uint32_t p : picture) count += p != clear;
    return count;
  }

  tessel::testing::TempDir dir_;
  MeshRef model_;
  viewer::Scene scene_;
  viewer::Controls controls_;
};

// Digits pick a sequence that exists, N and P step through them with wrap-around; each switch
// blends in and then plays the new sequence from its start.
TEST_F(ViewerControls, SequenceKeysSwitchTheSequencePlayed) {
  ASSERT_EQ(controls_.seq_count, 3);
  struct Step {
    int key, seq;
  };
  const Step steps[] = {{'2', 2}, {'N', 0}, {'P', 2}, {'9', 2}, {'1', 1}, {'P', 0}, {'0', 0}};
  for (const Step& step : steps) {
    Press(step.key);
    Frame();
    EXPECT_EQ(controls_.seq, step.seq) << "key " << char(step.key);
    EXPECT_EQ(AnimSeq(model_), step.seq) << "key " << char(step.key);
    EXPECT_EQ(Animating(model_), 1);
  }
  // Presses between two frames all count.
  Press('N');
  Press('N');
  Frame();
  EXPECT_EQ(AnimSeq(model_), 2);
  Press('P');
  Press('P');
  Press('P');
  Frame();
  EXPECT_EQ(AnimSeq(model_), 2);

  // The blend takes the transition's updates; the last of them poses the sequence's first frame,
  // and from there it plays one frame an update.
  Press('2');
  for (int i = 0; i < viewer::kTransitionFrames; ++i) Frame();
  EXPECT_FLOAT_EQ(Frame(), 1.0f);
  EXPECT_FLOAT_EQ(Frame(), 2.0f);
  EXPECT_EQ(AnimLength(model_), 30);
}

// + and - step the speed (main keyboard and keypad alike) within 1/8 to 8; space pauses and
// resumes; the time shown advances by the speed, not at all while paused.
TEST_F(ViewerControls, SpeedAndPauseKeysChangeHowFastTheTimeAdvances) {
  struct Step {
    int key;
    float speed;
    bool paused;
  };
  const Step steps[] = {{187, 2, false},
                        {107, 4, false},
                        {187, 8, false},
                        {187, 8, false},
                        {platform::kVkSpace, 8, true},
                        {189, 4, true},
                        {platform::kVkSpace, 4, false},
                        {109, 2, false},
                        {189, 1, false},
                        {189, 0.5f, false}};
  float shown = Frame();
  for (const Step& step : steps) {
    Press(step.key);
    const float before = Frame();
    const float after = Frame();
    EXPECT_FLOAT_EQ(controls_.speed, step.speed) << "key " << step.key;
    EXPECT_EQ(controls_.paused, step.paused) << "key " << step.key;
    // The sequence (0: 60 frames) wraps; these steps stay far from its end.
    EXPECT_NEAR(after - before, step.paused ? 0.0f : step.speed, 1e-4f) << "key " << step.key;
    EXPECT_GE(before, shown);
    shown = after;
  }
  for (int i = 0; i < 6; ++i) Press(189);
  Frame();
  EXPECT_FLOAT_EQ(controls_.speed, 0.125f);
}

// The arrow keys and a drag with the left button move the camera round the model, the mouse
// alone does not; R brings the first view back. Z brings the camera closer (the model grows),
// X takes it away.
TEST_F(ViewerControls, OrbitAndZoomMoveTheCameraAndResetBringsItBack) {
  controls_.paused = true;  // only the camera changes the picture
  platform::InjectMouse(80, 60);
  Frame();
  const std::vector<uint32_t> start = Picture();
  const int start_model = ModelPixels(start);
  EXPECT_GT(start_model, 300);

  platform::InjectMouse(120, 90);  // no button: no orbit
  Frame();
  EXPECT_EQ(Changed(start, Picture()), 0) << "moving the mouse alone moved the camera";

  for (const int key : {37, 38, 39, 40}) {
    platform::InjectKey(key, true);
    for (int i = 0; i < 10; ++i) Frame();
    platform::InjectKey(key, false);
    EXPECT_GT(Changed(start, Picture()), 200) << "arrow key " << key;
    Press('R');
    Frame();
    EXPECT_EQ(Changed(start, Picture()), 0) << "R after arrow key " << key;
  }

  platform::InjectKey(platform::kVkLeftButton, true);
  platform::InjectMouse(60, 90);
  Frame();
  platform::InjectMouse(60, 40);
  Frame();
  platform::InjectKey(platform::kVkLeftButton, false);
  EXPECT_GT(Changed(start, Picture()), 200) << "a drag did not orbit";
  Press('R');
  Frame();
  EXPECT_EQ(Changed(start, Picture()), 0);

  platform::InjectKey('Z', true);
  for (int i = 0; i < 15; ++i) Frame();
  platform::InjectKey('Z', false);
  const int near = ModelPixels(Picture());
  EXPECT_GT(near, start_model * 3 / 2) << "Z did not bring the camera closer";
  platform::InjectKey('X', true);
  for (int i = 0; i < 40; ++i) Frame();
  platform::InjectKey('X', false);
  const int far = ModelPixels(Picture());
  EXPECT_LT(far, start_model * 2 / 3) << "X did not take the camera away";
  EXPECT_GT(far, 0) << "the model left the view";

  Press(platform::kVkEscape);
  Frame();
  EXPECT_TRUE(controls_.quit);
}

// Each notch of the wheel turned away from the user brings the camera closer by the zoom step (the
// model grows), each notch towards takes it away; only the turns since the last frame count, so
// the view then holds. Notches arriving from the window system count alike, a wheel reported
// reversed by which way it really turned. R brings the first view back.
TEST_F(ViewerControls, TheWheelZoomsNotchByNotch) {
  controls_.paused = true;  // only the camera changes the picture
  Frame();
  const std::vector<uint32_t> start = Picture();
  const int start_model = ModelPixels(start);
  const float fit = controls_.fit_distance;
  ASSERT_FLOAT_EQ(controls_.distance, fit);

  struct Step {
    int notches;
    int position;  // notches away from the user since the start
  };
  const Step steps[] = {{3, 3}, {0, 3}, {-1, 2}, {-6, -4}, {0, -4}, {4, 0}};
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << step.notches << " notches");
    platform::InjectMouseWheel(step.notches);
    Frame();
    EXPECT_NEAR(controls_.distance, fit / std::pow(viewer::kWheelZoom, step.position), fit * 1e-4f);
    const int model = ModelPixels(Picture());
    if (step.position > 0) {
      EXPECT_GT(model, start_model * 6 / 5) << "not closer";
    } else if (step.position < 0) {
      EXPECT_LT(model, start_model * 5 / 6) << "not further away";
    } else {
      EXPECT_NEAR(model, start_model, start_model / 50);
    }
  }

  SDL_Window* window = SDL_GL_GetCurrentWindow();
  ASSERT_NE(window, nullptr);
  for (const bool flipped : {false, true}) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = SDL_GetWindowID(window);
    event.wheel.y = flipped ? -1 : 1;
    event.wheel.preciseY = static_cast<float>(event.wheel.y);
    event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }
  platform::Flip(false);
  Frame();
  EXPECT_NEAR(controls_.distance, fit / (viewer::kWheelZoom * viewer::kWheelZoom), fit * 1e-4f);
  EXPECT_GT(ModelPixels(Picture()), start_model * 5 / 4);

  Press('R');
  Frame();
  EXPECT_EQ(Changed(start, Picture()), 0);
}

// A model of 3 frames, keyed from frame 1 as exporters write it, played at 5 frames a displayed
// frame (as --speed 5 sets it): every frame shows a time within the model's 3 frames, the status
// line says so, and the picture goes on changing.
TEST_F(ViewerControls, AShortModelPlayedFastStaysWithinItsFrames) {
  b3d::Model model = b3d::SampleModel("sample.tga");
  model.root.frames = 3;
  b3d::Node& upper = model.root.children.at(0).children.at(0);
  upper.keys.clear();
  for (int frame = 1; frame <= 3; ++frame) {
    b3d::Key k;
    k.frame = frame;
    k.has_pos = k.has_rot = true;
    k.py = 2;
    const double half = (frame - 1) * 30 * 3.14159265358979 / 360;  // 0, 30, 60 degrees about z
    k.qw = static_cast<float>(std::cos(half));
    k.qz = static_cast<float>(std::sin(half));
    upper.keys.push_back(k);
  }
  ASSERT_TRUE(b3d::Save(model, dir_.File("short.b3d")));
  FreeEntity(model_);
  model_ = LoadAnimMesh(dir_.File("short.b3d"));
  ASSERT_TRUE(model_);
  viewer::CentreModel(model_);
  controls_.seq_count = 1;
  controls_.speed = 5;
  viewer::PlaySequence(model_, controls_, 0, 0);
  ASSERT_EQ(AnimLength(model_), 3);

  std::vector<uint32_t> previous;
  int changes = 0;
  for (int frame = 0; frame < 12; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const float shown = Frame();
    EXPECT_GE(shown, 0.0f);
    EXPECT_LE(shown, 3.0f);
    EXPECT_GE(AnimTime(model_), 0.0f);
    EXPECT_LE(AnimTime(model_), 3.0f);
    EXPECT_EQ(Animating(model_), 1);
    const std::string status = viewer::StatusLine(model_, controls_, AnimTime(model_), "short");
    const size_t at = status.find("frame ");
    ASSERT_NE(at, std::string::npos) << status;
    const float readout = std::strtof(status.c_str() + at + 6, nullptr);
    EXPECT_GE(readout, 0.0f) << status;
    EXPECT_LE(readout, 3.0f) << status;
    EXPECT_NE(status.find("/ 3"), std::string::npos) << status;
    const std::vector<uint32_t> picture = Picture();
    if (!previous.empty() && Changed(previous, picture) > 20) ++changes;
    previous = picture;
  }
  EXPECT_GE(changes, 6) << "the model stood still";
}

// The sample as a binary glTF file: its sequences are the whole animation and the file's one
// animation, by name; N steps to it, and the status line names it while it plays.
TEST_F(ViewerControls, AGlbModelsSequencesAreCountedAndNamed) {
  ASSERT_TRUE(gltf::Save(b3d::SampleModel("sample.tga"), dir_.File("sample.glb")));
  FreeEntity(model_);
  model_ = LoadAnimMesh(dir_.File("sample.glb"));
  ASSERT_TRUE(model_);
  viewer::CentreModel(model_);
  controls_.seq_count = viewer::SequenceCount(model_);
  EXPECT_EQ(controls_.seq_count, 2);
  EXPECT_EQ(viewer::SequenceList(model_, controls_.seq_count), "0 all, 1 Take");
  viewer::PlaySequence(model_, controls_, 0, 0);
  Frame();
  const std::string whole = viewer::StatusLine(model_, controls_, AnimTime(model_), "sample.glb");
  EXPECT_EQ(whole.rfind("sample.glb   seq 0 [0-1]   frame ", 0), 0u) << whole;

  Press('N');
  Frame();
  EXPECT_EQ(controls_.seq, 1);
  EXPECT_EQ(AnimSeq(model_), 1);
  const std::string take = viewer::StatusLine(model_, controls_, AnimTime(model_), "sample.glb");
  EXPECT_EQ(take.rfind("sample.glb   seq 1 Take [0-1]   frame ", 0), 0u) << take;
}

}  // namespace
