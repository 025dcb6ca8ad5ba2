// Material switches seen on screen: specular highlights, flat shading and texture clamping, each
// drawn through RenderWorld from two cameras sharing the window, over several frames with the 2D
// layer and a Flip between them. The whole back buffer is read after each RenderWorld and the
// regions are compared against each other: a highlight against a sphere without shine, a flat
// sphere against a smooth one, a texel seen in a far tile against the same texel in the first tile.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <tessel.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/window.h"
#include "support/gl_fixture.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace tessel {
namespace {

using testing::Blue;
using testing::Channel;
using testing::Green;
using testing::LargestChannelDifference;
using testing::Red;

std::string Hex(uint32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", c);
  return text;
}

// A point of the window, in pixels from the top-left.
struct Spot {
  double x, y;
};

double Distance(Spot a, Spot b) { return std::hypot(a.x - b.x, a.y - b.y); }

class MaterialPathsTest : public testing::GLTest {
 protected:
  // A camera with its viewport, x and y counted from the window's top-left.
  struct View {
    CameraRef cam;
    int x, y, width, height;
  };

  // A sphere as one camera sees it: its centre on the window and its radius in pixels.
  struct Disc {
    Spot centre;
    double radius;
  };

  static View AddView(int x, int y, int width, int height) {
    View v{CreateCamera(), x, y, width, height};
    CameraViewport(v.cam, x, y, width, height);
    CameraClsColor(v.cam, 0, 0, 0);
    return v;
  }

  // The 2D layer and a Flip of the previous frame, then the new frame, read back whole.
  void Frame(const std::string& caption) {
    BeginVex2D();
    Text(0, 0, caption);
    EndVex2D();
    platform::Flip(false);
    RenderWorld();
    screen_.assign(static_cast<size_t>(kWidth) * kHeight, 0);
    std::vector<uint8_t> rgba(screen_.size() * 4);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glPopClientAttrib();
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* p = &rgba[4 * (static_cast<size_t>(kHeight - 1 - y) * kWidth + x)];
        screen_[static_cast<size_t>(y) * kWidth + x] =
            (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
      }
    }
  }

  // The pixel at (x, y) of the last frame, y from the top.
  uint32_t At(int x, int y) const { return screen_[static_cast<size_t>(y) * kWidth + x]; }

  // Where a world point lands on the window, through the camera of `v`.
  static Spot Project(const View& v, float x, float y, float z) {
    CameraProject(v.cam, x, y, z);
    return {v.x + ProjectedX(), v.y + ProjectedY()};
  }

  // The disc a unit sphere covers seen through `v` (near the view's axis, where it is round).
  static Disc SphereDisc(const View& v, const EntityRef& sphere) {
    const float cx = EntityX(sphere, 1), cy = EntityY(sphere, 1), cz = EntityZ(sphere, 1);
    const Spot c = Project(v, cx, cy, cz);
    const double d =
        std::sqrt(std::pow(cx - EntityX(v.cam, 1), 2) + std::pow(cy - EntityY(v.cam, 1), 2) +
                  std::pow(cz - EntityZ(v.cam, 1), 2));
    // Zoom 1: half the viewport's width spans 45 degrees.
    const double radius = v.width / 2.0 * std::tan(std::asin(1.0 / d));
    return {c, radius};
  }

  // Calls `f(x, y)` for every pixel strictly inside `scale` times the disc, within the viewport.
  template <typename F>
  static void ForDisc(const View& v, const Disc& d, double scale, F f) {
    const double r = d.radius * scale;
    for (int y = std::max(v.y, static_cast<int>(d.centre.y - r));
         y <= std::min(v.y + v.height - 1, static_cast<int>(d.centre.y + r) + 1); ++y) {
      for (int x = std::max(v.x, static_cast<int>(d.centre.x - r));
           x <= std::min(v.x + v.width - 1, static_cast<int>(d.centre.x + r) + 1); ++x) {
        if (std::hypot(x + 0.5 - d.centre.x, y + 0.5 - d.centre.y) < r) f(x, y);
      }
    }
  }

  std::vector<uint32_t> screen_;
};

// ---- specular highlights ----

// A blue sphere lit by a white light: its red channel comes from the specular term alone.
struct Highlight {
  int peak = 0;       // largest red value on the disc
  int pixels = 0;     // pixels of the disc
  int bright = 0;     // pixels at half the peak or more
  Spot centre{0, 0};  // where the pixels near the peak lie, from the disc's centre
};

// How a sphere is given its shine.
enum class ShineBy { kEntity, kEntityBrush, kSurfaceBrush };

class SpecularTest : public MaterialPathsTest, public ::testing::WithParamInterface<ShineBy> {
 protected:
  Highlight Measure(const View& v, const EntityRef& sphere) const {
    const Disc d = SphereDisc(v, sphere);
    Highlight h;
    ForDisc(v, d, 0.95, [&](int x, int y) {
      ++h.pixels;
      h.peak = std::max(h.peak, Red(At(x, y)));
    });
    if (h.peak == 0) return h;
    double sx = 0, sy = 0;
    int near_peak = 0;
    ForDisc(v, d, 0.95, [&](int x, int y) {
      const int red = Red(At(x, y));
      if (2 * red >= h.peak) ++h.bright;
      if (5 * red >= 4 * h.peak) {
        sx += x + 0.5 - d.centre.x;
        sy += y + 0.5 - d.centre.y;
        ++near_peak;
      }
    });
    h.centre = {sx / near_peak, sy / near_peak};
    return h;
  }
};

// The shiny sphere shows a small white spot on its blue; the sphere beside it without shine shows
// none. The spot moves over the sphere when the light turns, and again when the eye moves round
// the sphere while the light stays; the other camera, which stayed, sees it where it was.
TEST_P(SpecularTest, HighlightFollowsLightAndEyeAndNeedsShine) {
  // Two cameras one above the other, 160x60 each: the upper at the origin looking down +z, the
  // lower above it looking down at the pair.
  View upper = AddView(0, 0, 160, 60);
  View lower = AddView(0, 60, 160, 60);
  EntityRef middle = CreatePivot();
  PositionEntity(middle, 0, 0, 4);
  PositionEntity(lower.cam, 0, 3, 0);
  PointEntity(lower.cam, middle);
  AmbientLight(30, 30, 30);

  MeshRef shiny = CreateSphere(24);
  PositionEntity(shiny, -1.5f, 0, 4);
  EntityColor(shiny, 0, 0, 255);
  switch (GetParam()) {
    case ShineBy::kEntity:
      EntityShininess(shiny, 1);
      break;
    case ShineBy::kEntityBrush: {
      BrushRef brush = CreateBrush(0, 0, 255);
      BrushShininess(brush, 1);
      PaintEntity(shiny, brush);
      break;
    }
    case ShineBy::kSurfaceBrush: {
      BrushRef brush = CreateBrush(255, 255, 255);
      BrushShininess(brush, 1);
      PaintSurface(GetSurface(shiny, 1), brush);
      break;
    }
  }
  MeshRef matte = CreateSphere(24);
  PositionEntity(matte, 1.5f, 0, 4);
  EntityColor(matte, 0, 0, 255);

  // A directional light behind the cameras, shining forward and a little to one side.
  LightRef light = CreateLight(1);
  RotateEntity(light, 10, 30, 0);

  struct Seen {
    Highlight upper, lower;
  };
  auto look = [&](const std::string& caption) {
    SCOPED_TRACE(caption);
    Frame(caption);
    Seen seen{Measure(upper, shiny), Measure(lower, shiny)};
    for (const auto& [name, view, h] :
         {std::tuple{"upper", &upper, seen.upper}, std::tuple{"lower", &lower, seen.lower}}) {
      SCOPED_TRACE(name);
      const Highlight dull = Measure(*view, matte);
      EXPECT_GT(h.pixels, 500);
      EXPECT_GT(dull.pixels, 500);
      // A highlight, and a small one: a specular exponent of 100 falls to half within a few
      // degrees of the mirror direction.
      EXPECT_GE(h.peak, 128);
      EXPECT_LT(h.bright * 12, h.pixels) << h.bright << " of " << h.pixels << " pixels bright";
      EXPECT_LE(dull.peak * 8, h.peak) << "the sphere without shine shows a highlight";
    }
    return seen;
  };

  const Seen first = look("light from one side");
  RotateEntity(light, -10, -30, 0);
  const Seen turned = look("light from the other side");
  EXPECT_GE(Distance(first.upper.centre, turned.upper.centre), 4.0);
  EXPECT_GE(Distance(first.lower.centre, turned.lower.centre), 4.0);

  // The upper camera climbs 50 degrees round the shiny sphere and turns to it.
  const double climb = 50 * kDegToRad;
  PositionEntity(upper.cam, -1.5f, static_cast<float>(4.5 * std::sin(climb)),
                 static_cast<float>(4 - 4.5 * std::cos(climb)));
  PointEntity(upper.cam, shiny);
  const Seen climbed = look("the upper eye moved");
  EXPECT_GE(Distance(turned.upper.centre, climbed.upper.centre), 4.0);
  EXPECT_LE(Distance(turned.lower.centre, climbed.lower.centre), 1.0);
}

std::string ShineName(ShineBy by) {
  switch (by) {
    case ShineBy::kEntity:
      return "EntityShininess";
    case ShineBy::kEntityBrush:
      return "BrushOnEntity";
    case ShineBy::kSurfaceBrush:
      return "BrushOnSurface";
  }
  return "unknown";
}

void PrintTo(ShineBy by, std::ostream* out) { *out << ShineName(by); }

INSTANTIATE_TEST_SUITE_P(Shine, SpecularTest,
                         ::testing::Values(ShineBy::kEntity, ShineBy::kEntityBrush,
                                           ShineBy::kSurfaceBrush),
                         [](const ::testing::TestParamInfo<ShineBy>& info) {
                           return ShineName(info.param);
                         });

// ---- flat shading ----

// How neighbouring pixels inside a sphere's disc compare, across and down.
struct Shading {
  int pairs = 0;     // neighbouring pairs both inside the disc
  int equal = 0;     // pairs of the very same colour
  int max_step = 0;  // the largest difference of a pair
  int levels = 0;    // distinct colours on the disc
};

class FlatShadingTest : public MaterialPathsTest {
 protected:
  Shading Measure(const View& v, const EntityRef& sphere) const {
    const Disc d = SphereDisc(v, sphere);
    std::vector<char> inside(screen_.size(), 0);
    ForDisc(v, d, 0.85, [&](int x, int y) { inside[static_cast<size_t>(y) * kWidth + x] = 1; });
    Shading s;
    std::set<uint32_t> colours;
    auto in = [&](int x, int y) {
      return x < kWidth && y < kHeight && inside[static_cast<size_t>(y) * kWidth + x] != 0;
    };
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (!in(x, y)) continue;
        colours.insert(At(x, y));
        for (const auto& [nx, ny] : {std::pair{x + 1, y}, std::pair{x, y + 1}}) {
          if (!in(nx, ny)) continue;
          ++s.pairs;
          const int step = LargestChannelDifference(At(x, y), At(nx, ny));
          if (step == 0) ++s.equal;
          s.max_step = std::max(s.max_step, step);
        }
      }
    }
    s.levels = static_cast<int>(colours.size());
    return s;
  }
};

// Two pairs of spheres under one light, each pair before a camera of its own: in each pair the
// left sphere is flat-shaded, through the entity's FX in one pair and through its surface's brush
// in the other. A flat sphere shows facets: runs of one colour broken by steps where triangles
// meet. A smooth sphere shows a gradient: neighbours mostly differ, and only a little.
TEST_F(FlatShadingTest, FlatSphereShowsFacetsBesideASmoothGradient) {
  View upper = AddView(0, 0, 160, 60);
  View lower = AddView(0, 60, 160, 60);
  PositionEntity(lower.cam, 100, 0, 0);
  AmbientLight(40, 40, 40);

  MeshRef flat_by_entity = CreateSphere(8);
  PositionEntity(flat_by_entity, -1.5f, 0, 4);
  EntityFX(flat_by_entity, kFxFlatShaded);
  MeshRef smooth_upper = CreateSphere(8);
  PositionEntity(smooth_upper, 1.5f, 0, 4);

  MeshRef flat_by_surface = CreateSphere(8);
  PositionEntity(flat_by_surface, 98.5f, 0, 4);
  BrushRef flat_brush = CreateBrush();
  BrushFX(flat_brush, kFxFlatShaded);
  PaintSurface(GetSurface(flat_by_surface, 1), flat_brush);
  MeshRef smooth_lower = CreateSphere(8);
  PositionEntity(smooth_lower, 101.5f, 0, 4);

  LightRef light = CreateLight(1);
  struct Pose {
    float pitch, yaw, turn;
  } const poses[] = {{30, 35, 0}, {-25, 20, 17}, {40, -30, 41}};
  for (const Pose& pose : poses) {
    RotateEntity(light, pose.pitch, pose.yaw, 0);
    for (const MeshRef& m : {flat_by_entity, smooth_upper, flat_by_surface, smooth_lower}) {
      RotateEntity(m, pose.turn * 0.5f, pose.turn, 0);
    }
    const std::string caption = "light " + std::to_string(static_cast<int>(pose.pitch)) + "," +
                                std::to_string(static_cast<int>(pose.yaw));
    SCOPED_TRACE(caption);
    Frame(caption);
    for (const auto& [name, view, flat, smooth] :
         {std::tuple{"entity FX", &upper, flat_by_entity, smooth_upper},
          std::tuple{"surface brush FX", &lower, flat_by_surface, smooth_lower}}) {
      SCOPED_TRACE(name);
      const Shading f = Measure(*view, flat);
      const Shading g = Measure(*view, smooth);
      ASSERT_GT(f.pairs, 1000);
      ASSERT_GT(g.pairs, 1000);
      // Facets: most neighbours equal, a few colours, and steps between them larger than any
      // the gradient makes.
      EXPECT_GT(f.equal * 10, f.pairs * 7) << f.equal << " of " << f.pairs << " pairs equal";
      EXPECT_GE(f.levels, 6);
      EXPECT_LT(f.levels * 4, g.levels) << f.levels << " colours flat, " << g.levels << " smooth";
      EXPECT_GT(f.max_step, 2 * g.max_step) << "steps " << f.max_step << " and " << g.max_step;
      // A gradient: most neighbours differ.
      EXPECT_LT(g.equal * 2, g.pairs) << g.equal << " of " << g.pairs << " pairs equal";
    }
  }
}

// ---- clamping against repeating ----

class TextureWrapTest : public MaterialPathsTest {
 protected:
  // An 8x8 image in four quadrants of distinct colours, loaded with `flags`.
  TextureRef QuadrantTexture(int flags) {
    if (path_.empty()) {
      testing::TestImage image{8, 8, {}};
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          if (y < 4) {
            image.argb.push_back(x < 4 ? 0xFFE01010u : 0xFF10E010u);
          } else {
            image.argb.push_back(x < 4 ? 0xFF1010E0u : 0xFFE0E0E0u);
          }
        }
      }
      path_ = dir_.File("quadrants.bmp");
      testing::WriteBytes(path_, testing::EncodeBmp24(image));
    }
    return LoadTexture(path_, kTexColor | flags);
  }

  testing::TempDir dir_;
  std::string path_;
};

// A quad whose texture coordinates run from 0 to 3 both ways shows the texture three times across
// and down. Clamping U stretches the texture's last column over the tiles to the right, clamping V
// its last row over the tiles below; the other direction keeps repeating. Each texel seen in a far
// tile is compared with the texel it must show in the first tile, from two cameras.
TEST_F(TextureWrapTest, ClampFlagsStretchTheEdgeOnlyInTheirDirection) {
  View front = AddView(0, 0, 80, 120);
  View aside = AddView(80, 0, 80, 120);
  ClearTextureFilters();

  // The quad: 3 units square, 2 units before the front camera, texture coordinates (0, 0) at its
  // top-left to (3, 3) at its bottom-right.
  MeshRef quad = CreateMesh();
  SurfaceRef surf = CreateSurface(quad);
  const float corners[4][2] = {{-1.5f, 1.5f}, {1.5f, 1.5f}, {1.5f, -1.5f}, {-1.5f, -1.5f}};
  for (const auto& c : corners) {
    const int v = AddVertex(surf, c[0], c[1], 0);
    VertexTexCoords(surf, v, (c[0] + 1.5f), (1.5f - c[1]));
  }
  AddTriangle(surf, 0, 1, 2);
  AddTriangle(surf, 0, 2, 3);
  PositionEntity(quad, 0, 0, 2);
  EntityFX(quad, kFxFullBright);
  // The other camera looks at it from below and to the left.
  PositionEntity(aside.cam, -0.8f, -0.6f, -0.8f);
  PointEntity(aside.cam, quad);

  // The pixel showing texture coordinates (u, v) of the quad.
  auto texel = [&](const View& v, double u, double t) {
    const Spot s = Project(v, static_cast<float>(u - 1.5), static_cast<float>(1.5 - t), 2);
    return At(static_cast<int>(s.x), static_cast<int>(s.y));
  };
  // Where coordinate c lands inside the texture: wrapped, or held at the last quadrant.
  auto fold = [](double c, bool clamp) { return clamp ? std::min(c, 0.75) : c - std::floor(c); };

  struct Case {
    int flags;
    const char* name;
  } const cases[] = {{0, "repeat"},
                     {kTexClampU, "clamp U"},
                     {kTexClampV, "clamp V"},
                     {kTexClampU | kTexClampV, "clamp both"},
                     {0, "repeat again"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntityTexture(quad, QuadrantTexture(c.flags));
    Frame(c.name);
    for (const View* view : {&front, &aside}) {
      SCOPED_TRACE(view == &front ? "front camera" : "camera aside");
      // The first tile's quadrants differ, so a wrong fold cannot go unseen.
      const double quarters[] = {0.25, 0.75};
      std::vector<uint32_t> first;
      for (double t : quarters) {
        for (double u : quarters) first.push_back(texel(*view, u, t));
      }
      for (size_t i = 0; i < first.size(); ++i) {
        for (size_t j = i + 1; j < first.size(); ++j) {
          ASSERT_GE(LargestChannelDifference(first[i], first[j]), 100)
              << Hex(first[i]) << " and " << Hex(first[j]);
        }
      }
      for (int tile_v = 0; tile_v < 3; ++tile_v) {
        for (int tile_u = 0; tile_u < 3; ++tile_u) {
          for (double qt : quarters) {
            for (double qu : quarters) {
              const double u = tile_u + qu, t = tile_v + qt;
              const uint32_t seen = texel(*view, u, t);
              const uint32_t want =
                  texel(*view, fold(u, c.flags & kTexClampU), fold(t, c.flags & kTexClampV));
              EXPECT_LE(LargestChannelDifference(seen, want), 8)
                  << "at (" << u << ", " << t << "): " << Hex(seen) << ", the first tile shows "
                  << Hex(want);
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace tessel
