// Many meshes in one camera's list, drawn through the commands and read back: the order blended
// sprites are drawn in, and what a sprite's texture layers leave for the sprites drawn after it in
// the same list. Every test draws several frames with the 2D layer and Flip in between, from more
// than one camera.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <tessel.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/window.h"
#include "support/gl_fixture.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace tessel {
namespace {

using testing::Near;

using testing::Channel;
using testing::LargestChannelDifference;

void EndFrame() {
  BeginVex2D();
  Text(0, 0, "x");
  EndVex2D();
  platform::Flip(false);
}

class DrawListTest : public testing::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    ClearTextureFilters();
  }

  static CameraRef Camera(int x, int y, int w, int h, float world_x) {
    CameraRef cam = CreateCamera();
    CameraClsColor(cam, 0, 0, 0);
    CameraViewport(cam, x, y, w, h);
    PositionEntity(cam, world_x, 0, 0);
    return cam;
  }

  // An 8 x 8 image file: `left` on the left half, `right` on the right half (0xAARRGGBB).
  std::string HalvesFile(uint32_t left, uint32_t right) {
    testing::TestImage image;
    image.width = image.height = 8;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) image.argb.push_back(x < 4 ? left : right);
    }
    const std::string path = dir_.File("halves" + std::to_string(++files_) + ".tga");
    testing::WriteBytes(path, testing::EncodeTga(image, testing::TgaKind::kRgba32, false, false));
    return path;
  }

  testing::TempDir dir_;
  int files_ = 0;
};

// One blended sprite of a stack: its colour, and where it comes in the order it must be drawn in.
struct Layer {
  uint32_t rgb;
  int drawn;  // 0 is drawn first
};

// Seven half-transparent sprites, every other one textured, are piled up along each of four
// cameras' view axes (the cameras 1,000 units apart, each in a quarter of the window). The first
// pile is order 0 at distances that put it in the intended sequence far to near, two of them at
// the same distance (the earlier one is drawn first), created in a scrambled order. The second pile
// forces the same sequence by positive orders (a later sprite goes in front of its equals), the
// third by negative orders (a later one behind its equals), the fourth forces the sequence
// reversed. Blending half over half makes the pixel depend on the order, so the first three must
// match and the fourth must not. The piles move away a little every frame.
TEST_F(DrawListTest, BlendedSpritesAreDrawnFarToNearAsTheOrderedPilesAre) {
  const std::string white = HalvesFile(0xFFFFFFFF, 0xFFFFFFFF);
  CameraRef by_distance = Camera(0, 0, 80, 60, 0);
  CameraRef by_positive = Camera(80, 0, 80, 60, 1000);
  CameraRef by_negative = Camera(0, 60, 80, 60, 2000);
  CameraRef reversed = Camera(80, 60, 80, 60, 3000);

  // Creation order; `drawn` gives the intended sequence. Yellow and magenta share a distance.
  const std::vector<Layer> layers = {
      {0x0000FF, 2}, {0xFF0000, 0}, {0x00FFFF, 5}, {0xFFFF00, 3},
      {0xFFFFFF, 6}, {0x00FF00, 1}, {0xFF00FF, 4},
  };
  const int n = static_cast<int>(layers.size());
  // The distance of each place in the sequence: far to near, places 3 and 4 level.
  const float distance[] = {16, 15, 14, 13, 13, 12, 11};
  // Orders for the forced piles: equal orders where the two level sprites are, so the tie rule of
  // each side is what puts them in sequence.
  const int positive_order[] = {7, 6, 5, 4, 4, 2, 1};  // drawn: highest first, newcomer in front
  const int negative_order[] = {-1, -2, -3, -4, -4, -6, -7};  // closest to 0 first, newcomer behind

  auto make = [&](int i, float x) {
    SpriteRef s = (i % 2 == 0) ? LoadSprite(white, 2) : CreateSprite();
    EntityColor(s, Channel(layers[i].rgb, 16), Channel(layers[i].rgb, 8),
                Channel(layers[i].rgb, 0));
    EntityAlpha(s, 0.5f);
    PositionEntity(s, x, 0, 10);
    return s;
  };
  std::vector<SpriteRef> pile;
  for (int i = 0; i < n; ++i) pile.push_back(make(i, 0));
  // A positive pile's equals: the later one goes in front, so of the level pair the one drawn
  // second (place 4) is created first. A negative pile's equals: the later one goes behind; but a
  // sprite is created at order 0, which puts it in the entity list ahead of the sprites already
  // given negative orders, so there too the one drawn first (place 3) is created second.
  std::vector<SpriteRef> positive(n), negative(n), backwards(n);
  for (int place : {4, 3, 0, 6, 2, 5, 1}) {
    for (int i = 0; i < n; ++i) {
      if (layers[i].drawn != place) continue;
      positive[i] = make(i, 1000);
      EntityOrder(positive[i], positive_order[place]);
    }
  }
  for (int place : {4, 3, 6, 0, 5, 1, 2}) {
    for (int i = 0; i < n; ++i) {
      if (layers[i].drawn != place) continue;
      negative[i] = make(i, 2000);
      EntityOrder(negative[i], negative_order[place]);
    }
  }
  for (int i = 0; i < n; ++i) {
    backwards[i] = make(i, 3000);
    EntityOrder(backwards[i], 1 + layers[i].drawn);  // the first of the sequence is drawn last
  }

  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    for (int i = 0; i < n; ++i) PositionEntity(pile[i], 0, 0, distance[layers[i].drawn] + frame);
    RenderWorld();
    const uint32_t sorted = Pixel(40, 30);
    const uint32_t forced = Pixel(120, 30);
    const uint32_t forced_behind = Pixel(40, 90);
    const uint32_t reverse = Pixel(120, 90);
    EXPECT_TRUE(Near(sorted, forced)) << std::hex << sorted << " " << forced;
    EXPECT_TRUE(Near(sorted, forced_behind)) << std::hex << sorted << " " << forced_behind;
    EXPECT_GT(LargestChannelDifference(sorted, reverse), 40)
        << std::hex << sorted << " " << reverse;
    EXPECT_GT(LargestChannelDifference(sorted, 0), 100)
        << std::hex << sorted;  // the pile is there at all
    EndFrame();
  }
}

// Within one list: a textured sprite drawn just before an untextured one, and a sprite whose
// texture is moved by half its width just before one whose texture is not moved. The untextured
// sprite must show its plain colour and the unmoved texture its own left and right halves, frame
// after frame, exactly as when the sprites before them are hidden (frame 0). Drawn order: opaque
// meshes come in reverse creation order, so each pair is created second first.
TEST_F(DrawListTest, ASpriteTakesNothingFromTheTextureOfTheSpriteDrawnBeforeIt) {
  CameraRef near_cam = Camera(0, 0, 80, 120, 0);
  CameraRef far_cam = Camera(80, 0, 80, 120, 0);
  PositionEntity(far_cam, 0, 0, -10);

  const TextureRef red = LoadTexture(HalvesFile(0xFFFF0000, 0xFFFF0000), 1);
  const TextureRef moved = LoadTexture(HalvesFile(0xFFFF0000, 0xFF00FF00), 1);
  const TextureRef unmoved = LoadTexture(HalvesFile(0xFFFF0000, 0xFF00FF00), 1);
  PositionTexture(moved, 0.5f, 0);  // green on the left, red on the right

  SpriteRef plain_halves = CreateSprite();  // drawn last
  EntityTexture(plain_halves, unmoved);
  SpriteRef moved_halves = CreateSprite();
  EntityTexture(moved_halves, moved);
  SpriteRef untextured = CreateSprite();
  EntityColor(untextured, 255, 255, 255);
  SpriteRef textured = CreateSprite();  // drawn first
  EntityTexture(textured, red);
  PositionEntity(textured, -6, 0, 10);
  PositionEntity(untextured, -2, 0, 10);
  PositionEntity(moved_halves, 2, 0, 10);
  PositionEntity(plain_halves, 6, 0, 10);

  // 4 pixels per unit for the near camera (centre 40, 60), 2 for the far one (centre 120, 60);
  // each sprite's centre, and the middle of its left and right halves.
  struct Spot {
    int x, y;
  };
  auto spot = [](int camera, float x) {
    const int centre = camera == 0 ? 40 : 120;
    const float per_unit = camera == 0 ? 4.0f : 2.0f;
    return Spot{centre + static_cast<int>(x * per_unit), 60};
  };
  struct Seen {
    uint32_t untextured, plain_left, plain_right, textured, moved_left;
  };
  auto look = [&](int camera) {
    const Spot u = spot(camera, -2), pl = spot(camera, 5.5f), pr = spot(camera, 6.5f);
    const Spot t = spot(camera, -6), ml = spot(camera, 1.5f);
    return Seen{Pixel(u.x, u.y), Pixel(pl.x, pl.y), Pixel(pr.x, pr.y), Pixel(t.x, t.y),
                Pixel(ml.x, ml.y)};
  };

  HideEntity(textured);
  HideEntity(moved_halves);
  RenderWorld();
  const Seen alone[2] = {look(0), look(1)};
  EndFrame();
  ShowEntity(textured);
  ShowEntity(moved_halves);
  for (int frame = 1; frame < 4; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    RenderWorld();
    for (int camera = 0; camera < 2; ++camera) {
      SCOPED_TRACE("camera " + std::to_string(camera));
      const Seen now = look(camera);
      EXPECT_TRUE(Near(now.untextured, alone[camera].untextured)) << std::hex << now.untextured;
      EXPECT_TRUE(Near(now.plain_left, alone[camera].plain_left)) << std::hex << now.plain_left;
      EXPECT_TRUE(Near(now.plain_right, alone[camera].plain_right)) << std::hex << now.plain_right;
      // The pixels mean something: the untextured sprite is not black, the halves differ, and the
      // sprites before them show their own textures.
      EXPECT_GT(LargestChannelDifference(now.untextured, 0), 100) << std::hex << now.untextured;
      EXPECT_GT(LargestChannelDifference(now.plain_left, now.plain_right), 100);
      EXPECT_GT(LargestChannelDifference(now.textured, now.untextured), 100)
          << std::hex << now.textured;
      EXPECT_GT(LargestChannelDifference(now.moved_left, now.plain_left), 100)
          << std::hex << now.moved_left;
    }
    EndFrame();
  }
}

}  // namespace
}  // namespace tessel
