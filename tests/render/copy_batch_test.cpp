// Copies drawn together: copies of one mesh that sit next to each other in a camera's list and draw
// alike go to the driver in one call. What they show must be what each would show drawn alone, so
// every test builds one scene twice, once of copies (which may be drawn together) and once of
// separate meshes with the same geometry (each drawn alone), shows each through its own camera in
// one half of the window, and compares the halves pixel by pixel over several frames, with the 2D
// layer and Flip in between.
#include <gtest/gtest.h>
#include <tessel.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/window.h"
#include "support/gl_fixture.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace tessel {
namespace {

void EndFrame() {
  BeginVex2D();
  Text(0, 0, "x");
  EndVex2D();
  platform::Flip(false);
}

// The two halves of the window compared: pixels of the left half differing from the right half's
// by more than one level, the largest difference, and the pixels that are not the clear colour.
struct Halves {
  int differing = 0;
  int largest = 0;
  int lit_left = 0;
  int lit_right = 0;
};

class CopyBatchTest : public testing::GLTest {
 protected:
  static constexpr int kHalf = kWidth / 2;

  void SetUp() override {
    GLTest::SetUp();
    ClearTextureFilters();
    AmbientLight(60, 60, 60);
    for (int side = 0; side < 2; ++side) {
      CameraRef cam = CreateCamera();
      CameraClsColor(cam, 0, 0, 0);
      CameraViewport(cam, side * kHalf, 0, kHalf, kHeight);
      PositionEntity(cam, Offset(side), 0, 0);
      cams_.push_back(cam);
    }
  }

  // Where the scene of a side stands: the copies' scene left, the separate meshes' right.
  static float Offset(int side) { return side == 0 ? 0.0f : 1000.0f; }

  static Halves Compare() {
    Halves h;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kHalf; ++x) {
        const uint32_t a = Pixel(x, y), b = Pixel(x + kHalf, y);
        const int most = testing::LargestChannelDifference(a, b);
        if (most > 1) ++h.differing;
        h.largest = std::max(h.largest, most);
        if (a != 0) ++h.lit_left;
        if (b != 0) ++h.lit_right;
      }
    }
    return h;
  }

  // Draws `frames` frames, calling move(frame) before each, and expects the two halves alike: at
  // most a few pixels apart by more than a level (where corners placed by different rounding
  // cover a pixel's centre or not), and a good part of each half drawn.
  void ExpectHalvesAlike(int frames, const std::function<void(int)>& move) {
    for (int f = 0; f < frames; ++f) {
      move(f);
      RenderWorld();
      const Halves h = Compare();
      const int pixels = kHalf * kHeight;
      EXPECT_LE(h.differing, pixels / 200) << "frame " << f << ": largest difference " << h.largest;
      EXPECT_GT(h.lit_left, pixels / 10) << "frame " << f;
      EXPECT_GT(h.lit_right, pixels / 10) << "frame " << f;
      EndFrame();
    }
  }

  std::string TwoColourFile(uint32_t left, uint32_t right) {
    testing::TestImage image;
    image.width = image.height = 8;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) image.argb.push_back(x < 4 ? left : right);
    }
    const std::string path = dir_.File("two" + std::to_string(++files_) + ".tga");
    testing::WriteBytes(path, testing::EncodeTga(image, testing::TgaKind::kRgba32, false, false));
    return path;
  }

  std::vector<CameraRef> cams_;
  testing::TempDir dir_;
  int files_ = 0;
};

// A lit field of cubes in front of each camera: runs of copies painted alike broken by copies
// painted otherwise (colour, texture, vertex colours, translucency), copies turned, scaled unevenly
// and mirrored (their normals must turn with them under the light), a hidden one, and some hung
// below a turning pivot. Every cube turns every frame.
TEST_F(CopyBatchTest, LitCopiesShowWhatSeparateMeshesShow) {
  LightRef light = CreateLight(1);
  RotateEntity(light, 30, -40, 0);
  LightColor(light, 255, 230, 200);
  const TextureRef texture = LoadTexture(TwoColourFile(0xFFFFFFFF, 0xFF3050FF));
  const TextureRef other_texture = LoadTexture(TwoColourFile(0xFF20FF20, 0xFFFFFF00));
  ASSERT_TRUE(texture && other_texture);

  MeshRef source = CreateCube();
  SurfaceRef surf = GetSurface(source, 1);
  for (int v = 0; v < CountVertices(surf); ++v) {
    VertexColor(surf, v, (v * 40) % 256, 255 - (v * 25) % 256, (v * 90) % 256);
  }
  HideEntity(source);

  constexpr int kColumns = 6, kRows = 4;
  std::vector<std::vector<EntityRef>> cubes(2);
  std::vector<EntityRef> pivots;
  for (int side = 0; side < 2; ++side) {
    EntityRef pivot = CreatePivot();
    PositionEntity(pivot, Offset(side), -2, 8);
    pivots.push_back(pivot);
    for (int i = 0; i < kColumns * kRows; ++i) {
      // Every eighth cube hangs below the pivot; the rest stand at the root.
      const bool hung = i % 8 == 7;
      EntityRef parent = hung ? pivot : nullptr;
      MeshRef cube = side == 0 ? std::static_pointer_cast<TMesh>(CopyEntity(source, parent))
                               : CopyMesh(source, parent);
      ShowEntity(cube);
      const float x = Offset(side) + (i % kColumns - 2.5f) * 2.4f;
      const float y = (i / kColumns - 1.5f) * 2.4f;
      PositionEntity(cube, x, y, 8, 1);
      if (i % 5 == 4) EntityColor(cube, 255, 80, 80);
      if (i == 9 || i == 10) EntityTexture(cube, texture);
      if (i == 11) EntityTexture(cube, other_texture);
      if (i == 13) EntityAlpha(cube, 0.5f);
      if (i == 14 || i == 15) EntityFX(cube, 2);
      if (i == 17) ScaleEntity(cube, 1.2f, 0.6f, 0.9f);
      if (i == 18) ScaleEntity(cube, -1, 1, 1);
      if (i == 20) HideEntity(cube);
      cubes[side].push_back(cube);
    }
  }
  ExpectHalvesAlike(3, [&](int f) {
    for (int side = 0; side < 2; ++side) {
      TurnEntity(pivots[side], 0, 0, 7);
      for (size_t i = 0; i < cubes[side].size(); ++i) {
        RotateEntity(cubes[side][i], 20.0f * f + 11.0f * i, 33.0f * f + 17.0f * i, 5.0f * i);
      }
    }
  });
}

// With no light, no texture and no vertex colours only positions reach the driver, so copies are
// drawn from their corners alone (a cube's 24 vertices are 8 corners): full-bright cubes, runs of
// them painted alike, turned, scaled unevenly and mirrored, every one turning every frame.
TEST_F(CopyBatchTest, UnlitCopiesShowWhatSeparateMeshesShow) {
  MeshRef source = CreateCube();
  EntityFX(source, 1);
  HideEntity(source);
  constexpr int kColumns = 6, kRows = 4;
  std::vector<std::vector<MeshRef>> cubes(2);
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; i < kColumns * kRows; ++i) {
      MeshRef cube =
          side == 0 ? std::static_pointer_cast<TMesh>(CopyEntity(source)) : CopyMesh(source);
      EntityFX(cube, 1);
      ShowEntity(cube);
      PositionEntity(cube, Offset(side) + (i % kColumns - 2.5f) * 2.4f,
                     (i / kColumns - 1.5f) * 2.4f, 8);
      EntityColor(cube, 60 + 30 * (i / 4), 255 - 40 * (i / 4), 40 * (i / 8));
      if (i == 7) ScaleEntity(cube, 1.2f, 0.5f, 0.8f);
      if (i == 8) ScaleEntity(cube, 1, -1, 1);
      cubes[side].push_back(cube);
    }
  }
  ExpectHalvesAlike(3, [&](int f) {
    for (int side = 0; side < 2; ++side) {
      for (size_t i = 0; i < cubes[side].size(); ++i) {
        RotateEntity(cubes[side][i], 23.0f * f + 13.0f * i, 31.0f * f + 19.0f * i, 7.0f * i);
      }
    }
  });
}

// Blended sprites overlapping each other, half one colour and half another, so the picture
// depends on which is drawn over which: copies of one textured sprite (drawn together) against
// sprites each with its own square. A run of copies is broken by one coloured otherwise.
TEST_F(CopyBatchTest, OverlappingBlendedSpritesKeepTheirOrder) {
  const std::string file = TwoColourFile(0xC0FF2020, 0xC020FF20);
  SpriteRef source = LoadSprite(file, 2);
  ASSERT_TRUE(source);
  HideEntity(source);
  std::vector<std::vector<SpriteRef>> sprites(2);
  constexpr int kCount = 40;
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; i < kCount; ++i) {
      SpriteRef s =
          side == 0 ? std::static_pointer_cast<TSprite>(CopyEntity(source)) : LoadSprite(file, 2);
      ShowEntity(s);
      if (i == 17) EntityColor(s, 80, 80, 255);
      sprites[side].push_back(s);
    }
  }
  ExpectHalvesAlike(3, [&](int f) {
    for (int side = 0; side < 2; ++side) {
      for (int i = 0; i < kCount; ++i) {
        // A spiral coming nearer: each sprite overlaps its neighbours, at its own distance.
        const float a = 0.5f * i + 0.2f * f;
        PositionEntity(sprites[side][i], Offset(side) + 2.0f * std::cos(a), 2.0f * std::sin(a),
                       9.0f - 0.12f * i + 0.1f * f);
        RotateSprite(sprites[side][i], 9.0f * i + 5.0f * f);
      }
    }
  });
}

}  // namespace
}  // namespace tessel
