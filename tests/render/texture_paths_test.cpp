// Texture layers whose coordinates do not come from texture-coordinate set 0: sphere maps and cube
// maps, whose coordinates OpenGL generates from the view, and layers reading set 1.
//
// Every scene is drawn through RenderWorld by two cameras side by side (two 80 x 120 viewports),
// over several frames with the 2D layer and a Flip in between, and judged by the pixels under
// chosen world points. Surfaces are full-bright and white, so a pixel shows the texture's colour;
// colours are told apart by which channels are lit (and, for cube faces, how brightly), not by
// exact values.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <tessel.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/geometry/brush.h"
#include "engine/geometry/texture.h"
#include "engine/render/camera.h"
#include "platform/pixmap.h"
#include "platform/window.h"
#include "support/gl_fixture.h"
#include "support/temp_dir.h"

namespace tessel {
namespace {

using platform::PixelFormat;
using platform::Pixmap;

struct V3 {
  float x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(float s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Unit(V3 a) { return (1.0f / std::sqrt(Dot(a, a))) * a; }

std::string Hex(uint32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", c);
  return text;
}

using testing::Channel;

// Which channels are lit: 4 red, 2 green, 1 blue (so 7 white, 6 yellow, 3 cyan, 5 magenta).
int Lit(uint32_t rgb, int threshold) {
  return (Channel(rgb, 16) > threshold ? 4 : 0) | (Channel(rgb, 8) > threshold ? 2 : 0) |
         (Channel(rgb, 0) > threshold ? 1 : 0);
}

constexpr int kRed = 4, kGreen = 2, kBlue = 1, kWhite = 7;

class TexturePathsTest : public testing::GLTest {
 protected:
  static constexpr int kHalf = kWidth / 2;

  void SetUp() override {
    GLTest::SetUp();
    ClearTextureFilters();  // no mipmaps: every pixel samples the top level
  }

  // A camera drawing into the left (0) or right (1) half of the window, at `at`, looking at the
  // origin; zoom 4 makes a unit sphere five units away about 60 pixels across.
  static CameraRef ViewCamera(int half, V3 at) {
    CameraRef cam = CreateCamera();
    CameraViewport(cam, half * kHalf, 0, kHalf, kHeight);
    CameraClsColor(cam, 0, 0, 0);
    CameraZoom(cam, 4);
    Aim(cam, at);
    return cam;
  }

  static void Aim(const CameraRef& cam, V3 at, float roll = 0) {
    PositionEntity(cam, at.x, at.y, at.z);
    auto target = CreatePivot();
    PointEntity(cam, target, roll);
    FreeEntity(target);
  }

  // The camera's right, up and forward directions in the world.
  static V3 Axis(const CameraRef& cam, float x, float y, float z) {
    TFormVector(x, y, z, cam, nullptr);
    return Unit({TFormedX(), TFormedY(), TFormedZ()});
  }

  static V3 Where(const CameraRef& cam) {
    return {EntityX(cam, 1), EntityY(cam, 1), EntityZ(cam, 1)};
  }

  // The pixel under world point p as `cam` last drew it.
  static uint32_t PixelAt(const CameraRef& cam, V3 p) {
    CameraProject(cam, p.x, p.y, p.z);
    const int x = static_cast<int>(ProjectedX()), y = static_cast<int>(ProjectedY());
    EXPECT_TRUE(x >= 0 && x < cam->vwidth && y >= 0 && y < cam->vheight)
        << "(" << p.x << ", " << p.y << ", " << p.z << ") projects outside the viewport";
    return Pixel(cam->vx + x, (kHeight - cam->vy - cam->vheight) + y);
  }

  // The 2D layer over the frame just checked, and the Flip that ends it.
  static void EndFrame() {
    BeginVex2D();
    Text(0, kHeight - 16, "#");
    EndVex2D();
    platform::Flip(false);
  }

  // A w x h image painted by `paint(x, y)` (0xAARRGGBB), written as a PNG file; its path.
  std::string Png(int w, int h, const std::function<uint32_t(int, int)>& paint) {
    auto pixmap = Pixmap::Create(w, h, PixelFormat::kRGBA8888);
    if (!pixmap) throw std::runtime_error("cannot make the image");
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) pixmap->WritePixel(x, y, paint(x, y));
    }
    const std::string path = dir_.File("image" + std::to_string(++images_) + ".png");
    if (!platform::SavePixmapPNG(*pixmap, path)) throw std::runtime_error("cannot write " + path);
    return path;
  }

  TextureRef Load(const std::string& path, int flags) {
    TextureRef tex = LoadTexture(path, flags);
    if (!tex) throw std::runtime_error("cannot load " + path);
    return tex;
  }

  testing::TempDir dir_;
  int images_ = 0;
};

// ---- sphere maps ----

// 64 x 64 in four quadrants: red top-left, green top-right, blue bottom-left, white bottom-right.
uint32_t Quadrants(int x, int y) {
  if (y < 32) return x < 32 ? 0xFFFF0000u : 0xFF00FF00u;
  return x < 32 ? 0xFF0000FFu : 0xFFFFFFFFu;
}

// A sphere-mapped picture is looked up by the direction a surface reflects the view into, so on a
// sphere it stands upright facing each camera, the same from every side and however the sphere is
// turned; it turns when the camera turns. The same picture mapped by the sphere's own coordinates
// turns with the sphere.
TEST_F(TexturePathsTest, SphereMapFollowsTheViewNotTheSurface) {
  const std::string picture = Png(64, 64, Quadrants);
  TextureRef sphere_map = Load(picture, kTexColor | kTexSphereMap);
  TextureRef plain = Load(picture, kTexColor);
  MeshRef sphere = CreateSphere(16);
  EntityFX(sphere, kFxFullBright);
  EntityTexture(sphere, sphere_map);

  CameraRef front = ViewCamera(0, {0, 0, -5});
  CameraRef side = ViewCamera(1, {5, 0, 0});
  struct Spot {
    float right, up;
    int lit;  // the quadrant's colour
  };
  const Spot spots[] = {
      {-0.5f, 0.5f, kRed}, {0.5f, 0.5f, kGreen}, {-0.5f, -0.5f, kBlue}, {0.5f, -0.5f, kWhite}};
  // The sphere point seen up and to the right of the middle of the camera's view.
  const auto point = [](const CameraRef& cam, const Spot& s) {
    const float toward = std::sqrt(1 - s.right * s.right - s.up * s.up);
    return s.right * Axis(cam, 1, 0, 0) + s.up * Axis(cam, 0, 1, 0) - toward * Axis(cam, 0, 0, 1);
  };
  const CameraRef cams[2] = {front, side};
  const char* names[2] = {"front camera", "side camera"};

  // Frame 1: the picture upright in both views.
  RenderWorld();
  uint32_t first[2][4];
  V3 first_points[2][4];
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < 4; ++i) {
      first_points[c][i] = point(cams[c], spots[i]);
      first[c][i] = PixelAt(cams[c], first_points[c][i]);
      EXPECT_EQ(Lit(first[c][i], 128), spots[i].lit)
          << names[c] << ", quadrant " << i << ": " << Hex(first[c][i]);
    }
  }
  EndFrame();

  // Frame 2: the sphere half-way round; the same pixels.
  TurnEntity(sphere, 0, 180, 0);
  RenderWorld();
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < 4; ++i) {
      const uint32_t now = PixelAt(cams[c], first_points[c][i]);
      EXPECT_TRUE(testing::Near(now, first[c][i], 8))
          << names[c] << ", quadrant " << i << ": " << Hex(now) << " after the turn, "
          << Hex(first[c][i]) << " before";
    }
  }
  EndFrame();

  // Frame 3: the sphere tipped over, and the front camera rolled a quarter turn: the picture stays
  // upright in the rolled view, so the world points of frame 1 now show other quadrants.
  TurnEntity(sphere, 30, 0, 45);
  Aim(front, {0, 0, -5}, 90);
  RenderWorld();
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < 4; ++i) {
      const uint32_t now = PixelAt(cams[c], point(cams[c], spots[i]));
      EXPECT_EQ(Lit(now, 128), spots[i].lit) << names[c] << ", quadrant " << i << ": " << Hex(now);
    }
  }
  for (int i = 0; i < 4; ++i) {
    const uint32_t now = PixelAt(front, first_points[0][i]);
    EXPECT_NE(Lit(now, 128), spots[i].lit)
        << "front camera rolled, frame-1 point of quadrant " << i << ": " << Hex(now);
  }
  EndFrame();

  // Frames 4 and 5: the same picture by the sphere's own coordinates turns with the sphere: half
  // a turn puts the other half of the picture under every point (red for green, blue for white).
  EntityTexture(sphere, plain);
  RotateEntity(sphere, 0, 0, 0);
  Aim(front, {0, 0, -5});
  RenderWorld();
  int before[2][4];
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < 4; ++i) before[c][i] = Lit(PixelAt(cams[c], point(cams[c], spots[i])), 128);
  }
  EndFrame();
  TurnEntity(sphere, 0, 180, 0);
  RenderWorld();
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < 4; ++i) {
      const int after = Lit(PixelAt(cams[c], point(cams[c], spots[i])), 128);
      const int swapped = before[c][i] == kRed     ? kGreen
                          : before[c][i] == kGreen ? kRed
                          : before[c][i] == kBlue  ? kWhite
                                                   : kBlue;
      EXPECT_EQ(after, swapped) << names[c] << ", coordinates of the sphere, spot " << i << ": lit "
                                << before[c][i] << " before the turn";
    }
  }
  EndFrame();
}

// ---- cube maps ----
//
// Face i of a cube map is what a camera at the centre looking toward the i-th direction sees:
// 0 -X (left), 1 +Z (forward), 2 +X (right), 3 -Z (back), 4 +Y (up), 5 -Y (down). The faces of
// the six directions are told apart by colour; the upper half of each picture is bright and the
// lower half dim, so a face drawn upside down shows too.

constexpr int kFace = 32;
constexpr int kFaceLit[6] = {kRed, kGreen, kBlue, 6 /* yellow */, 3 /* cyan */, 5 /* magenta */};

uint32_t FaceColour(int face, bool upper) {
  const uint32_t level = upper ? 0xFFu : 0x80u;
  const int lit = kFaceLit[face];
  return 0xFF000000u | ((lit & 4) ? level << 16 : 0) | ((lit & 2) ? level << 8 : 0) |
         ((lit & 1) ? level : 0);
}

// The face and half of it that a lookup in world direction d should show, or nothing when d lies
// too close to an edge between faces or between the halves for a pixel to tell reliably. The
// pictures of the up and down faces join the forward face's picture along the forward edge, as a
// camera pitched from looking forward sees them: the up face's lower half is toward +Z, the down
// face's upper half is.
struct FaceHalf {
  int face;
  bool upper;
};
std::optional<FaceHalf> Expected(V3 d) {
  d = Unit(d);
  const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
  float largest = ax, second = std::max(ay, az);
  FaceHalf seen{};
  float half = 0;
  if (ay > ax && ay > az) {
    largest = ay;
    second = std::max(ax, az);
    seen.face = d.y > 0 ? 4 : 5;
    half = d.y > 0 ? -d.z : d.z;
  } else if (az > ax) {
    largest = az;
    second = std::max(ax, ay);
    seen.face = d.z > 0 ? 1 : 3;
    half = d.y;
  } else {
    seen.face = d.x > 0 ? 2 : 0;
    half = d.y;
  }
  if (largest - second < 0.15f || std::fabs(half) < 0.15f) return std::nullopt;
  seen.upper = half > 0;
  return seen;
}

// The face and half a pixel shows, or -1 for a colour of no face.
int FaceOfPixel(uint32_t rgb, bool& upper) {
  const int lit = Lit(rgb, 0x40);
  const int level = std::max({Channel(rgb, 16), Channel(rgb, 8), Channel(rgb, 0)});
  upper = level >= 0xC0;
  if (!upper && (level < 0x60 || level > 0xA0)) return -1;
  for (int face = 0; face < 6; ++face) {
    if (kFaceLit[face] == lit) return face;
  }
  return -1;
}

std::string Describe(int face, bool upper) {
  static const char* const kNames[6] = {"-X", "+Z", "+X", "-Z", "+Y", "-Y"};
  if (face < 0) return "no face";
  return std::string(kNames[face]) + (upper ? " upper half" : " lower half");
}

// Directions spread evenly over the sphere.
std::vector<V3> SpreadDirections(int count) {
  std::vector<V3> out;
  const float golden = 2.39996323f;
  for (int i = 0; i < count; ++i) {
    const float y = 1 - 2 * (static_cast<float>(i) + 0.5f) / static_cast<float>(count);
    const float r = std::sqrt(1 - y * y);
    const float a = golden * static_cast<float>(i);
    out.push_back({r * std::cos(a), y, r * std::sin(a)});
  }
  return out;
}

enum class CubeSource { kStrip, kBackBuffer };

// Normal mode shows the face the surface faces; reflection mode the face the view bounces to. In
// both the faces keep their world directions whichever way the cameras look and the sphere turns.
TEST_F(TexturePathsTest, CubeMapFacesShowWhereTheirDirectionsPoint) {
  for (const CubeSource source : {CubeSource::kStrip, CubeSource::kBackBuffer}) {
    SCOPED_TRACE(source == CubeSource::kStrip ? "faces from a strip image"
                                              : "faces from the back buffer");
    TextureRef cube;
    if (source == CubeSource::kStrip) {
      // The six faces side by side, in index order.
      cube = Load(
          Png(6 * kFace, kFace, [](int x, int y) { return FaceColour(x / kFace, y < kFace / 2); }),
          kTexColor | kTexCubeMap);
    } else {
      // Each face rendered by two cameras clearing the upper and lower half of the window's
      // top-left square, then copied in.
      cube = CreateTexture(kFace, kFace, kTexColor | kTexCubeMap);
      ASSERT_NE(cube, nullptr);
      CameraRef upper = CreateCamera();
      CameraViewport(upper, 0, 0, kFace, kFace / 2);
      CameraRef lower = CreateCamera();
      CameraViewport(lower, 0, kFace / 2, kFace, kFace / 2);
      for (int face = 0; face < 6; ++face) {
        const uint32_t u = FaceColour(face, true), l = FaceColour(face, false);
        CameraClsColor(upper, Channel(u, 16), Channel(u, 8), Channel(u, 0));
        CameraClsColor(lower, Channel(l, 16), Channel(l, 8), Channel(l, 0));
        RenderWorld();
        SetCubeFace(cube, face);
        BackBufferToTex(cube);
      }
      FreeEntity(upper);
      FreeEntity(lower);
    }

    MeshRef sphere = CreateSphere(16);
    EntityFX(sphere, kFxFullBright);
    EntityTexture(sphere, cube);
    CameraRef cams[2] = {ViewCamera(0, {-3, -2.5f, -3.5f}), ViewCamera(1, {3, 2.5f, 3.5f})};

    struct Frame {
      int mode;  // 1 reflection, 2 normal
      V3 at[2];  // where the two cameras stand
      V3 turn;   // pitch, yaw, roll of the sphere
    };
    const Frame frames[] = {
        {2, {{-3, -2.5f, -3.5f}, {3, 2.5f, 3.5f}}, {0, 0, 0}},
        {1, {{-3, -2.5f, -3.5f}, {3, 2.5f, 3.5f}}, {0, 0, 0}},
        {2, {{3.5f, -2.5f, -3}, {-3.5f, 2.5f, 3}}, {20, 70, 0}},
        {1, {{3.5f, -2.5f, -3}, {-3.5f, 2.5f, 3}}, {20, 70, 0}},
    };
    const std::vector<V3> normals = SpreadDirections(400);
    std::set<int> faces_seen[3];  // by mode
    int frame_number = 0;
    for (const Frame& f : frames) {
      ++frame_number;
      SetCubeMode(cube, f.mode);
      RotateEntity(sphere, f.turn.x, f.turn.y, f.turn.z);
      for (int c = 0; c < 2; ++c) Aim(cams[c], f.at[c]);
      RenderWorld();
      for (int c = 0; c < 2; ++c) {
        const V3 eye = Where(cams[c]);
        int checked = 0, wrong = 0;
        std::string first_wrong;
        for (const V3& n : normals) {
          const V3 to_eye = Unit(eye - n);
          if (Dot(n, to_eye) < 0.4f) continue;  // hidden, or too near the outline
          const V3 view = -1.0f * to_eye;
          const V3 lookup = f.mode == 2 ? n : view - (2 * Dot(view, n)) * n;
          const std::optional<FaceHalf> want = Expected(lookup);
          if (!want) continue;
          bool upper = false;
          const uint32_t pixel = PixelAt(cams[c], n);
          const int face = FaceOfPixel(pixel, upper);
          ++checked;
          faces_seen[f.mode].insert(want->face);
          if (face != want->face || upper != want->upper) {
            if (++wrong == 1) {
              char where[96];
              std::snprintf(where, sizeof where, "normal (%.2f, %.2f, %.2f): ", n.x, n.y, n.z);
              first_wrong = where + Describe(face, upper) + " (" + Hex(pixel) + "), expected " +
                            Describe(want->face, want->upper);
            }
          }
        }
        EXPECT_GE(checked, 20) << "frame " << frame_number << ", camera " << c;
        EXPECT_EQ(wrong, 0) << "frame " << frame_number << " (mode " << f.mode << "), camera " << c
                            << ": " << wrong << " of " << checked << " points wrong; first "
                            << first_wrong;
      }
      EndFrame();
    }
    for (int mode : {1, 2}) {
      EXPECT_EQ(faces_seen[mode].size(), 6u) << "mode " << mode << " looked at too few faces";
    }
    FreeEntity(sphere);
    FreeEntity(cams[0]);
    FreeEntity(cams[1]);
  }
}

// ---- the second texture-coordinate set ----

// Layer 0 reads set 0, layer 1 (added on top) reads set 1, which runs the other way across the
// square: each layer's left-half colour lands where its own set puts it. From client memory and
// from buffer objects (a square of 288 triangles).
TEST_F(TexturePathsTest, EachLayerIsPlacedByItsOwnCoordinateSet) {
  // Left half coloured, right half black.
  TextureRef red =
      Load(Png(64, 64, [](int x, int) { return x < 32 ? 0xFFFF0000u : 0xFF000000u; }), kTexColor);
  TextureRef green =
      Load(Png(64, 64, [](int x, int) { return x < 32 ? 0xFF00FF00u : 0xFF000000u; }), kTexColor);
  TextureBlend(green, kTexBlendAdd);
  TextureCoords(green, 1);

  CameraRef cams[2] = {ViewCamera(0, {0, 0, -5}), ViewCamera(1, {-2, 1.5f, -4.5f})};
  for (const int cells : {1, 12}) {
    SCOPED_TRACE(cells == 1 ? "client arrays" : "buffer objects");
    // A square of half-size 1 facing the cameras. Set 0 runs left to right; set 1 right to left.
    MeshRef square = CreateMesh();
    SurfaceRef surf = CreateSurface(square);
    const float step = 2.0f / static_cast<float>(cells);
    for (int row = 0; row <= cells; ++row) {
      for (int col = 0; col <= cells; ++col) {
        const float u = static_cast<float>(col) / static_cast<float>(cells);
        const float v = static_cast<float>(row) / static_cast<float>(cells);
        const int vertex = AddVertex(surf, -1 + step * static_cast<float>(col),
                                     1 - step * static_cast<float>(row), 0, u, v);
        VertexTexCoords(surf, vertex, 1 - u, v, 0, 1);
      }
    }
    for (int row = 0; row < cells; ++row) {
      for (int col = 0; col < cells; ++col) {
        const int v = row * (cells + 1) + col;
        AddTriangle(surf, v, v + 1, v + cells + 2);
        AddTriangle(surf, v, v + cells + 2, v + cells + 1);
      }
    }
    EntityFX(square, kFxFullBright);
    EntityTexture(square, red, 0, 0);
    EntityTexture(square, green, 0, 1);

    struct Expect {
      const char* what;
      int left, right;  // lit channels at x = -0.5 and x = +0.5
    };
    // Frame 1 as built; frame 2 after set 1 is rewritten to run like set 0; frame 3 after it is
    // rewritten back and the green layer is told to read set 0.
    const Expect frames[] = {{"set 1 reversed", kRed, kGreen},
                             {"set 1 rewritten like set 0", kRed | kGreen, 0},
                             {"green layer on set 0", kRed | kGreen, 0}};
    for (int frame = 0; frame < 3; ++frame) {
      if (frame == 1) {
        for (int vertex = 0; vertex < CountVertices(surf); ++vertex) {
          VertexTexCoords(surf, vertex, VertexU(surf, vertex, 0), VertexV(surf, vertex, 0), 0, 1);
        }
      }
      if (frame == 2) {
        for (int vertex = 0; vertex < CountVertices(surf); ++vertex) {
          VertexTexCoords(surf, vertex, 1 - VertexU(surf, vertex, 0), VertexV(surf, vertex, 0), 0,
                          1);
        }
        TextureCoords(green, 0);
      }
      RenderWorld();
      for (int c = 0; c < 2; ++c) {
        for (const float y : {-0.5f, 0.5f}) {
          const uint32_t left = PixelAt(cams[c], {-0.5f, y, 0});
          const uint32_t right = PixelAt(cams[c], {0.5f, y, 0});
          EXPECT_EQ(Lit(left, 128), frames[frame].left)
              << frames[frame].what << ", camera " << c << ", left: " << Hex(left);
          EXPECT_EQ(Lit(right, 128), frames[frame].right)
              << frames[frame].what << ", camera " << c << ", right: " << Hex(right);
        }
      }
      EndFrame();
    }
    TextureCoords(green, 1);
    FreeEntity(square);
  }
}

}  // namespace
}  // namespace tessel
