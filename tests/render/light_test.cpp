// Lights on a real context: white lit quads (not full-bright) with no ambient light, pixels read
// back after RenderWorld. The camera sits at the origin looking along +z with zoom 1 (90 degrees
// across the 160-pixel width). Each frame is preceded by the 2D layer and a Flip, as in a program's
// frame loop. Lighting is worked out per vertex, so the quads are small where the light varies
// across them.
#include <gtest/gtest.h>
#include <tessel.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/window.h"
#include "support/gl_fixture.h"
#include "support/log_capture.h"

namespace tessel {
namespace {

using testing::Blue;
using testing::Channel;
using testing::Green;
using testing::Red;

std::string Hex(uint32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", c);
  return text;
}

// Grey level of a pixel whose three channels agree within 3, else -1.
int Grey(uint32_t c) {
  const int r = Red(c), g = Green(c), b = Blue(c);
  if (std::abs(r - g) > 3 || std::abs(r - b) > 3) return -1;
  return r;
}

class LightTest : public testing::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    AmbientLight(0, 0, 0);
    camera_ = CreateCamera();
    CameraClsColor(camera_, 0, 0, 0);
  }

  // A white lit quad facing the camera, centred on (x, y, z), half-size h.
  static MeshRef Quad(float x, float y, float z, float h) {
    MeshRef mesh = CreateMesh();
    SurfaceRef surf = CreateSurface(mesh);
    const int v0 = AddVertex(surf, -h, h, 0);
    const int v1 = AddVertex(surf, h, h, 0);
    const int v2 = AddVertex(surf, h, -h, 0);
    const int v3 = AddVertex(surf, -h, -h, 0);
    AddTriangle(surf, v0, v1, v2);
    AddTriangle(surf, v0, v2, v3);
    UpdateNormals(mesh);
    PositionEntity(mesh, x, y, z);
    return mesh;
  }

  // The 2D layer and a Flip of the previous frame, then the new frame.
  static void Frame() {
    BeginVex2D();
    Text(0, 0, "*");
    EndVex2D();
    platform::Flip(false);
    RenderWorld();
  }

  // The pixel under a world point, as camera `cam` last rendered it.
  uint32_t PixelAt(float x, float y, float z, const CameraRef& cam = nullptr) {
    const CameraRef& c = cam ? cam : camera_;
    CameraProject(c, x, y, z);
    return Pixel(c->vx + static_cast<int>(ProjectedX()),
                 (kHeight - c->vy - c->vheight) + static_cast<int>(ProjectedY()));
  }

  CameraRef camera_;
};

// The OpenGL lights: eight lights at 20 grey each add up on a quad; a ninth is refused, and the
// OpenGL light of a light freed with its parent serves the next one.
TEST_F(LightTest, EightLightsAddUpTheNinthIsNullAndAFreeMakesRoom) {
  MeshRef quad = Quad(0, 0, 5, 1);
  std::vector<LightRef> lights;
  EntityRef holder = CreatePivot();  // the fourth light's parent
  for (int i = 0; i < 8; ++i) {
    lights.push_back(CreateLight(1, i == 3 ? holder : nullptr));
    ASSERT_NE(lights.back(), nullptr) << "light " << i + 1;
    LightColor(lights.back(), 20, 20, 20);
    EXPECT_EQ(EntityClass(lights.back()), "Light");
  }
  {
    testing::LogCapture log;
    EXPECT_EQ(CreateLight(2), nullptr);
    EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
  }
  EXPECT_EQ(TLight::light_list.Count(), 8u);
  Frame();
  EXPECT_NEAR(Grey(PixelAt(0, 0, 5)), 160, 3) << Hex(PixelAt(0, 0, 5));

  FreeEntity(holder);  // frees the light with it
  EXPECT_EQ(TLight::no_lights, 7);
  Frame();
  EXPECT_NEAR(Grey(PixelAt(0, 0, 5)), 140, 3) << Hex(PixelAt(0, 0, 5));

  LightRef again = CreateLight();
  ASSERT_NE(again, nullptr);
  LightColor(again, 40, 40, 40);
  {
    testing::LogCapture log;
    EXPECT_EQ(CreateLight(), nullptr);
    EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
  }
  Frame();
  EXPECT_NEAR(Grey(PixelAt(0, 0, 5)), 180, 3) << Hex(PixelAt(0, 0, 5));
}

// A directional light shines along its +z axis: it lights faces turned against that axis, wherever
// the light stands.
TEST_F(LightTest, DirectionalLightFollowsItsAxisNotItsPosition) {
  MeshRef quad = Quad(0, 0, 5, 1);  // faces -z, towards the camera
  LightRef light = CreateLight(1);
  struct Case {
    float x, y, z, pitch, yaw;
    int grey;
  } const cases[] = {
      {0, 0, 0, 0, 0, 255},     // shining along +z onto the quad's face
      {0, 0, 50, 0, 0, 255},    // behind the quad: still shining along +z
      {-30, 8, -4, 0, 0, 255},  // anywhere else
      {0, 0, 0, 0, 180, 0},     // turned round: the quad's back faces it
      {0, 0, 0, 0, 60, 128},    // 60 degrees off the face's normal: cos 60 = 1/2
      {0, 0, 0, 90, 0, 0},      // shining down along the face
  };
  for (const Case& c : cases) {
    PositionEntity(light, c.x, c.y, c.z);
    RotateEntity(light, c.pitch, c.yaw, 0);
    Frame();
    EXPECT_NEAR(Grey(PixelAt(0, 0, 5)), c.grey, 3)
        << "light at " << c.x << "," << c.y << "," << c.z << " pitch " << c.pitch << " yaw "
        << c.yaw << ": " << Hex(PixelAt(0, 0, 5));
  }
}

// Strength of a point light is range / distance: full colour at its range, half at twice it.
TEST_F(LightTest, PointLightIsFullAtItsRangeAndHalfAtTwice) {
  MeshRef near_quad = Quad(-5, 0, 10, 0.3f);
  MeshRef far_quad = Quad(10, 0, 20, 0.3f);
  LightRef light = CreateLight(2);
  LightRange(light, 10);
  LightColor(light, 200, 200, 200);
  // The light stands straight in front of each quad in turn.
  PositionEntity(light, -5, 0, 0);
  Frame();
  EXPECT_NEAR(Grey(PixelAt(-5, 0, 10)), 200, 4) << Hex(PixelAt(-5, 0, 10));
  PositionEntity(light, 10, 0, 0);
  Frame();
  EXPECT_NEAR(Grey(PixelAt(10, 0, 20)), 100, 4) << Hex(PixelAt(10, 0, 20));

  // A range of 0 or below is refused and the range stays.
  testing::LogCapture log;
  LightRange(light, 0);
  LightRange(light, -3);
  EXPECT_EQ(log.lines().size(), 2u) << log.Joined();
  Frame();
  EXPECT_NEAR(Grey(PixelAt(10, 0, 20)), 100, 4) << Hex(PixelAt(10, 0, 20));
}

// LightConeAngles(30, 60): a spot light reaches 30 degrees from its axis and no further.
TEST_F(LightTest, SpotLightStopsAtHalfItsOuterAngle) {
  LightRef spot = CreateLight(3);
  LightRange(spot, 1000);
  LightConeAngles(spot, 30, 60);
  struct Case {
    float degrees;
    bool lit;
  } const cases[] = {{0, true}, {25, true}, {35, false}, {42, false}};
  std::vector<MeshRef> quads;
  for (const Case& c : cases) {
    const float x = 10.0f * static_cast<float>(std::tan(c.degrees * 0.017453292519943295));
    quads.push_back(Quad(x, 0, 10, 0.2f));
  }
  for (int frame = 0; frame < 2; ++frame) {
    Frame();
    for (const Case& c : cases) {
      const float x = 10.0f * static_cast<float>(std::tan(c.degrees * 0.017453292519943295));
      const int grey = Grey(PixelAt(x, 0, 10));
      if (c.lit) {
        EXPECT_EQ(grey, 255) << c.degrees << " degrees: " << Hex(PixelAt(x, 0, 10));
      } else {
        EXPECT_EQ(grey, 0) << c.degrees << " degrees: " << Hex(PixelAt(x, 0, 10));
      }
    }
  }
  // Wider than a half space: everything in front is lit.
  LightConeAngles(spot, 0, 200);
  Frame();
  EXPECT_EQ(Grey(PixelAt(10.0f * std::tan(0.733f), 0, 10)), 255);
}

// Hiding a light (or its parent) switches it off for the frames rendered while it is hidden.
TEST_F(LightTest, HiddenLightIsOffUntilShownAgain) {
  MeshRef quad = Quad(0, 0, 5, 1);
  EntityRef holder = CreatePivot();
  LightRef light = CreateLight(1, holder);
  LightColor(light, 0, 255, 0);
  const struct {
    EntityRef hide;
    int green;
  } steps[] = {{nullptr, 255}, {light, 0}, {nullptr, 255}, {holder, 0}, {nullptr, 255}};
  for (const auto& step : steps) {
    ShowEntity(light);
    ShowEntity(holder);
    if (step.hide) HideEntity(step.hide);
    Frame();
    const uint32_t c = PixelAt(0, 0, 5);
    EXPECT_NEAR(Green(c), step.green, 3) << Hex(c);
    EXPECT_EQ(Red(c), 0);
  }
}

// Freeing a light switches off its own light only; the others keep lighting from the same frame.
TEST_F(LightTest, FreeingTheFirstOfTwoLightsLeavesTheSecondLit) {
  MeshRef quad = Quad(0, 0, 5, 1);
  LightRef red = CreateLight();
  LightColor(red, 255, 0, 0);
  LightRef green = CreateLight();
  LightColor(green, 0, 255, 0);
  Frame();
  EXPECT_EQ(PixelAt(0, 0, 5), 0xFFFF00u) << Hex(PixelAt(0, 0, 5));
  FreeEntity(red);
  // Drawing straight after the free, before any light is placed again.
  CameraClsMode(camera_, 1, 1);
  camera_->Update();
  quad->Update();
  EXPECT_EQ(PixelAt(0, 0, 5), 0x00FF00u) << Hex(PixelAt(0, 0, 5));
  for (int frame = 0; frame < 2; ++frame) {
    Frame();
    EXPECT_EQ(PixelAt(0, 0, 5), 0x00FF00u) << Hex(PixelAt(0, 0, 5));
  }
  {
    testing::LogCapture log;
    FreeEntity(red);  // already freed: inert
    EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
  }
  Frame();
  EXPECT_EQ(PixelAt(0, 0, 5), 0x00FF00u) << Hex(PixelAt(0, 0, 5));
}

// A copy lights like its source, next to it, through its own OpenGL light; it outlives its source;
// when every OpenGL light is taken a copy gives no light and says so.
TEST_F(LightTest, CopiedLightLightsLikeItsSource) {
  MeshRef left = Quad(-3, 0, 6, 0.3f);
  MeshRef right = Quad(3, 0, 6, 0.3f);
  LightRef source = CreateLight(2);
  LightRange(source, 5);
  LightColor(source, 255, 128, 0);
  PositionEntity(source, -3, 0, 1);  // 5 units in front of the left quad
  auto copy = std::static_pointer_cast<TLight>(CopyEntity(source));
  ASSERT_NE(copy, nullptr);
  PositionEntity(copy, 3, 0, -4);  // 10 units in front of the right quad
  EXPECT_EQ(TLight::no_lights, 2);
  // What the copy gives the left quad and the source the right one: range / distance times the
  // cosine of the slant.
  const double from_copy = 255.0 * (5.0 / std::sqrt(136.0)) * (10.0 / std::sqrt(136.0));
  const double from_source = 255.0 * (5.0 / std::sqrt(61.0)) * (5.0 / std::sqrt(61.0));
  for (int frame = 0; frame < 2; ++frame) {
    Frame();
    const uint32_t l = PixelAt(-3, 0, 6), r = PixelAt(3, 0, 6);
    EXPECT_NEAR(Red(l), 255, 3) << Hex(l);
    EXPECT_NEAR(Red(r), 127.5 + from_source, 4) << Hex(r);
    EXPECT_NEAR(Green(r), (127.5 + from_source) / 2, 4) << Hex(r);
  }
  FreeEntity(source);
  Frame();
  EXPECT_NEAR(Red(PixelAt(-3, 0, 6)), from_copy, 4) << Hex(PixelAt(-3, 0, 6));
  EXPECT_NEAR(Red(PixelAt(3, 0, 6)), 128, 3) << Hex(PixelAt(3, 0, 6));

  // Seven more lights fill the eight; a copy now gives no light.
  std::vector<LightRef> more;
  for (int i = 0; i < 7; ++i) {
    more.push_back(CreateLight(1));
    ASSERT_NE(more.back(), nullptr);
    LightColor(more.back(), 0, 0, 10);
  }
  testing::LogCapture log;
  auto unlit = std::static_pointer_cast<TLight>(CopyEntity(copy));
  ASSERT_NE(unlit, nullptr);
  EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
  EXPECT_EQ(TLight::no_lights, 8);
  PositionEntity(unlit, -3, 0, 1);
  Frame();
  EXPECT_NEAR(Red(PixelAt(-3, 0, 6)), from_copy, 4) << Hex(PixelAt(-3, 0, 6));
  EXPECT_NEAR(Blue(PixelAt(-3, 0, 6)), 70, 3) << Hex(PixelAt(-3, 0, 6));
  EXPECT_NEAR(Red(PixelAt(3, 0, 6)), 128, 3) << Hex(PixelAt(3, 0, 6));
  // Freeing the unlit copy leaves every OpenGL light in use.
  FreeEntity(unlit);
  EXPECT_EQ(TLight::no_lights, 8);
  log.Clear();
  EXPECT_EQ(CreateLight(), nullptr);
  EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
}

// Every camera places the lights in its own view: a point light lights a quad alike in two
// cameras standing at different places.
TEST_F(LightTest, EachCameraPlacesTheLightsInItsOwnView) {
  CameraViewport(camera_, 0, 0, kWidth / 2, kHeight);
  CameraRef back = CreateCamera();
  CameraClsColor(back, 0, 0, 0);
  CameraViewport(back, kWidth / 2, 0, kWidth / 2, kHeight);
  PositionEntity(back, 0, 0, -10);
  MeshRef quad = Quad(0, 0, 5, 0.3f);
  LightRef light = CreateLight(2);
  LightRange(light, 5);
  for (int frame = 0; frame < 2; ++frame) {
    Frame();
    EXPECT_NEAR(Grey(PixelAt(0, 0, 5, camera_)), 255, 3) << Hex(PixelAt(0, 0, 5, camera_));
    EXPECT_NEAR(Grey(PixelAt(0, 0, 5, back)), 255, 3) << Hex(PixelAt(0, 0, 5, back));
    LightRange(light, 2.5f);  // half strength from the next frame on
    Frame();
    EXPECT_NEAR(Grey(PixelAt(0, 0, 5, camera_)), 128, 3) << Hex(PixelAt(0, 0, 5, camera_));
    EXPECT_NEAR(Grey(PixelAt(0, 0, 5, back)), 128, 3) << Hex(PixelAt(0, 0, 5, back));
    LightRange(light, 5);
  }
}

// Colours given 0-255 reach the pixels as those bytes: the ambient light alone on a white quad,
// then a directional light alone, seen by two cameras side by side over three frames.
TEST_F(LightTest, AmbientAndLightColoursFrom0To255ShowAsThoseBytes) {
  CameraViewport(camera_, 0, 0, kWidth / 2, kHeight);
  CameraRef right = CreateCamera();
  CameraClsColor(right, 0, 0, 0);
  CameraViewport(right, kWidth / 2, 0, kWidth / 2, kHeight);
  MeshRef quad = Quad(0, 0, 5, 1);
  struct Case {
    const char* what;
    float ambient[3];
    float light[3];  // {-1}: no light
    uint32_t seen;
  } const cases[] = {
      {"ambient 255, 0, 51", {255, 0, 51}, {-1, 0, 0}, 0xFF0033},
      {"ambient 128, 64, 1", {128, 64, 1}, {-1, 0, 0}, 0x804001},
      {"light 255, 128, 0", {0, 0, 0}, {255, 128, 0}, 0xFF8000},
      {"light 51, 102, 204", {0, 0, 0}, {51, 102, 204}, 0x3366CC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AmbientLight(c.ambient[0], c.ambient[1], c.ambient[2]);
    LightRef light;
    if (c.light[0] >= 0) {
      light = CreateLight(1);
      LightColor(light, c.light[0], c.light[1], c.light[2]);
    }
    for (int frame = 0; frame < 3; ++frame) {
      Frame();
      for (const CameraRef& cam : {camera_, right}) {
        const uint32_t p = PixelAt(0, 0, 5, cam);
        EXPECT_TRUE(testing::Near(p, c.seen, 1)) << "frame " << frame << ": " << Hex(p);
      }
    }
    if (light) FreeEntity(light);
  }
}

// Shininess is the strength of the white highlight a light leaves where it is mirrored towards the
// eye: a small red quad straight ahead, lit by a directional light shining along the view, turns
// towards white by the shininess. The entity's shininess scales the surface's, and a surface's own
// shininess alone goes through the same product.
TEST_F(LightTest, ShininessAddsAWhiteHighlightOfThatStrength) {
  CameraViewport(camera_, 0, 0, kWidth / 2, kHeight);
  CameraRef right = CreateCamera();
  CameraClsColor(right, 0, 0, 0);
  CameraViewport(right, kWidth / 2, 0, kWidth / 2, kHeight);
  LightRef light = CreateLight(1);
  struct Case {
    const char* what;
    void (*shine)(const MeshRef& quad);
    int highlight;  // green and blue of the quad's centre; red stays full
  } const cases[] = {
      {"not shiny", [](const MeshRef&) {}, 0},
      {"EntityShininess 1", [](const MeshRef& q) { EntityShininess(q, 1); }, 250},
      {"EntityShininess 0.5", [](const MeshRef& q) { EntityShininess(q, 0.5f); }, 125},
      {"EntityShininess 0", [](const MeshRef& q) { EntityShininess(q, 0); }, 0},
      {"BrushShininess 1 painted on the entity",
       [](const MeshRef& q) {
         BrushRef b = CreateBrush(255, 0, 0);
         BrushShininess(b, 1);
         PaintEntity(q, b);
       },
       250},
      {"BrushShininess 0.5 painted on the surface",
       [](const MeshRef& q) {
         BrushRef b = CreateBrush();
         BrushShininess(b, 0.5f);
         PaintSurface(GetSurface(q, 1), b);
       },
       62},
      {"entity 0.5 over surface 0.5",
       [](const MeshRef& q) {
         BrushRef b = CreateBrush();
         BrushShininess(b, 0.5f);
         PaintSurface(GetSurface(q, 1), b);
         EntityShininess(q, 0.5f);
       },
       62},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeshRef quad = Quad(0, 0, 10, 0.3f);
    EntityColor(quad, 255, 0, 0);
    c.shine(quad);
    for (int frame = 0; frame < 3; ++frame) {
      Frame();
      for (const CameraRef& cam : {camera_, right}) {
        const uint32_t p = PixelAt(0, 0, 10, cam);
        EXPECT_GE(Red(p), 252) << "frame " << frame << ": " << Hex(p);
        EXPECT_NEAR(Green(p), c.highlight, 8) << "frame " << frame << ": " << Hex(p);
        EXPECT_NEAR(Blue(p), c.highlight, 8) << "frame " << frame << ": " << Hex(p);
      }
    }
    FreeEntity(quad);
  }
}

// Start values, and a light kept by the program across RestoreStartValues owns nothing afterwards.
TEST_F(LightTest, StartValuesAndRestore) {
  LightRef light = CreateLight(7);
  EXPECT_EQ(light->light_type, 7);
  EXPECT_FLOAT_EQ(light->range, 0.001f);
  EXPECT_FLOAT_EQ(light->red, 1.0f);
  EXPECT_FLOAT_EQ(light->inner_ang, 0.0f);
  EXPECT_FLOAT_EQ(light->outer_ang, 45.0f);
  LightConeAngles(light, 10, 70);
  EXPECT_FLOAT_EQ(light->inner_ang, 5.0f);
  EXPECT_FLOAT_EQ(light->outer_ang, 35.0f);
  EXPECT_EQ(TLight::no_lights, 1);
  RestoreStartValues();
  EXPECT_EQ(TLight::no_lights, 0);
  EXPECT_EQ(light->GLIndex(), -1);
  FreeEntity(light);
  EXPECT_EQ(TLight::no_lights, 0);
  EXPECT_EQ(TLight::light_list.Count(), 0u);
  testing::LogCapture log;
  EXPECT_EQ(LightRange(nullptr, 5), 0);
  EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace
}  // namespace tessel
