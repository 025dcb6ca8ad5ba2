// Sprites drawn through the commands, pixels read back. A camera at zoom 1 across the 160-pixel
// window sees 8 pixels per unit at distance 10, so a plain sprite 10 units ahead covers a 16 x 16
// square around the window's centre (80, 60). Every test draws a few frames with the 2D layer and
// Flip in between, changing something each frame.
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
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tessel {
namespace {

constexpr uint32_t kBackground = 0x643200;  // clear colour (100, 50, 0)
constexpr float kPixelsPerUnit = 8.0f;      // at distance 10, zoom 1, 160 pixels across

using testing::Near;

// The whole back buffer, rows from the top, as 0xRRGGBB.
class Frame {
 public:
  Frame(int width, int height) : width_(width), height_(height) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    pixels_.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint8_t* p = &rgba[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
        pixels_[static_cast<size_t>(y) * width + x] =
            (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
      }
    }
  }
  uint32_t At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

  // The smallest box (x0, y0, x1, y1 inclusive) of pixels in columns [left, right) that are not
  // the background, and how many there are.
  struct Box {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    int count = 0;
  };
  Box Covered(int left, int right) const {
    Box b;
    for (int y = 0; y < height_; ++y) {
      for (int x = left; x < right; ++x) {
        if (Near(At(x, y), kBackground)) continue;
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
        ++b.count;
      }
    }
    return b;
  }

 private:
  int width_, height_;
  std::vector<uint32_t> pixels_;
};

// A rectangle in units on the screen plane at distance 10, x right and y up from the view centre.
struct Rect {
  float x0, x1, y0, y1;
};

// Expects the covered pixels of columns [left, right) to fill exactly `r` as seen around the view
// centre (cx, cy), to within a pixel at each edge.
void ExpectCovers(const Frame& frame, int left, int right, int cx, int cy, const Rect& r) {
  const Frame::Box b = frame.Covered(left, right);
  const float px0 = cx + r.x0 * kPixelsPerUnit, px1 = cx + r.x1 * kPixelsPerUnit;
  const float py0 = cy - r.y1 * kPixelsPerUnit, py1 = cy - r.y0 * kPixelsPerUnit;
  EXPECT_NEAR(b.x0, px0, 1.0);
  EXPECT_NEAR(b.x1 + 1, px1, 1.0);
  EXPECT_NEAR(b.y0, py0, 1.0);
  EXPECT_NEAR(b.y1 + 1, py1, 1.0);
  // Filled, not a turned outline of the same box.
  const float area = (px1 - px0) * (py1 - py0);
  EXPECT_NEAR(b.count, area, (px1 - px0 + py1 - py0) * 2 + 4);
}

// The 2D layer and Flip between frames, as a program's loop has them.
void EndFrame() {
  BeginVex2D();
  Text(0, 0, "x");
  EndVex2D();
  platform::Flip(false);
}

class SpriteTest : public testing::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    ClearTextureFilters();
  }

  static CameraRef Camera() {
    CameraRef cam = CreateCamera();
    CameraClsColor(cam, 100, 50, 0);
    return cam;
  }

  // An image of one colour everywhere (0xAARRGGBB), with its alpha channel.
  std::string FlatImageFile(uint32_t argb) {
    const std::string path = dir_.File("flat" + std::to_string(++files_) + ".tga");
    testing::WriteBytes(path, testing::EncodeTga(testing::FlatImage(8, 8, argb),
                                                 testing::TgaKind::kRgba32, false, false));
    return path;
  }

  testing::TempDir dir_;
  int files_ = 0;
};

// Two cameras side by side look at one sprite from different places, turned and rolled; the sprite
// is turned itself. Each camera must see the full square upright in its own view: the sprite is
// turned to each camera in turn, and its own rotation is ignored.
TEST_F(SpriteTest, ASpriteFacesEachCameraWhateverItsOwnRotation) {
  CameraRef left = Camera();
  CameraRef right = Camera();
  CameraViewport(left, 0, 0, 80, 120);
  CameraViewport(right, 80, 0, 80, 120);
  // Zoom 2 across 80 pixels is 8 pixels per unit at distance 10 again.
  CameraZoom(left, 2);
  CameraZoom(right, 2);
  SpriteRef sprite = CreateSprite();
  EntityColor(sprite, 255, 255, 255);
  PositionEntity(sprite, 3, -2, 5);

  struct Views {
    float left_x, left_y, left_z, left_roll;
    float right_x, right_y, right_z, right_roll;
    float pitch, yaw, roll;  // the sprite's own rotation
  };
  const Views views[] = {
      {3, -2, -5, 0, 3, -2, 15, 0, 0, 0, 0},      // in front and behind
      {13, -2, 5, 30, 3, 8, 5, -70, 20, 45, 60},  // from the side and from above, rolled
      {-4.07f, -9.07f, 5, 0, 3 + 5.77f, -2 + 5.77f, 5 + 5.77f, 135, 90, 0, 180},
  };
  int n = 0;
  for (const Views& v : views) {
    SCOPED_TRACE(::testing::Message() << "views " << n++);
    PositionEntity(left, v.left_x, v.left_y, v.left_z);
    PositionEntity(right, v.right_x, v.right_y, v.right_z);
    PointEntity(left, sprite, v.left_roll);
    PointEntity(right, sprite, v.right_roll);
    RotateEntity(sprite, v.pitch, v.yaw, v.roll);
    RenderWorld();
    const Frame frame(kWidth, kHeight);
    ExpectCovers(frame, 0, 80, 40, 60, {-1, 1, -1, 1});
    ExpectCovers(frame, 80, 160, 120, 60, {-1, 1, -1, 1});
    EndFrame();
  }
}

// Roll, scale and handle act in that order: the handle is measured in scaled units along the
// rolled axes. View mode 2 keeps the entity's orientation and uses the scale only.
TEST_F(SpriteTest, RotateScaleHandleAndViewModeShapeTheSquare) {
  CameraRef cam = Camera();
  SpriteRef sprite = CreateSprite();
  EntityColor(sprite, 0, 255, 0);
  PositionEntity(sprite, 0, 0, 10);

  struct Case {
    const char* what;
    int mode;
    float angle, scale_x, scale_y, handle_x, handle_y;
    float entity_roll, camera_roll;
    Rect expected;
  };
  const Case cases[] = {
      {"plain", 1, 0, 1, 1, 0, 0, 0, 0, {-1, 1, -1, 1}},
      {"scaled", 1, 0, 2, 1, 0, 0, 0, 0, {-2, 2, -1, 1}},
      {"scaled, turned a quarter", 1, 90, 2, 1, 0, 0, 0, 0, {-1, 1, -2, 2}},
      {"corner (1, 1) on the position", 1, 0, 1, 1, 1, 1, 0, 0, {-2, 0, -2, 0}},
      {"handle along the rolled axis", 1, 90, 1, 1, 1, 0, 0, 0, {-1, 1, -2, 0}},
      {"handle in scaled units", 1, 0, 2, 1, 1, 0, 0, 0, {-4, 0, -1, 1}},
      {"roll, scale, handle", 1, 90, 2, 1, 1, 0, 0, 0, {-1, 1, -4, 0}},
      {"rolled camera: still facing", 1, 0, 2, 1, 0, 0, 0, 90, {-2, 2, -1, 1}},
      {"sprite's own roll ignored", 1, 0, 2, 1, 0, 0, 90, 0, {-2, 2, -1, 1}},
      {"mode 2: angle and handle ignored", 2, 45, 2, 1, 1, 1, 0, 0, {-2, 2, -1, 1}},
      {"mode 2: entity roll kept", 2, 0, 2, 1, 0, 0, 90, 0, {-1, 1, -2, 2}},
      {"mode 2: camera roll shows", 2, 0, 2, 1, 0, 0, 0, 90, {-1, 1, -2, 2}},
      {"back to mode 1", 1, 0, 1, 3, 0, 0, 90, 0, {-1, 1, -3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpriteViewMode(sprite, c.mode);
    RotateSprite(sprite, c.angle);
    ScaleSprite(sprite, c.scale_x, c.scale_y);
    HandleSprite(sprite, c.handle_x, c.handle_y);
    RotateEntity(sprite, 0, 0, c.entity_roll);
    RotateEntity(cam, 0, 0, c.camera_roll);
    RenderWorld();
    const Frame frame(kWidth, kHeight);
    ExpectCovers(frame, 0, kWidth, 80, 60, c.expected);
    EndFrame();
  }
}

// A loaded sprite is additive unless its flags ask for alpha or masking: over a coloured background
// the plain image adds to it, the others cover it.
TEST_F(SpriteTest, LoadSpriteAddsUnlessAlphaOrMasked) {
  CameraRef cam = Camera();
  const std::string file = FlatImageFile(0xFF0064C8);  // (0, 100, 200)
  struct Case {
    int flags;
    uint32_t expected;
  };
  const Case cases[] = {
      {1, 0x6496C8},  // background (100, 50, 0) + (0, 100, 200)
      {1 + 8, 0x6496C8},
      {2, 0x0064C8},
      {4, 0x0064C8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "flags " << c.flags);
    SpriteRef sprite = LoadSprite(file, c.flags);
    PositionEntity(sprite, 0, 0, 10);
    for (int frame = 0; frame < 2; ++frame) {
      TurnEntity(cam, 0, 0, 30);  // facing keeps the square on the centre
      RenderWorld();
      const Frame pixels(kWidth, kHeight);
      EXPECT_TRUE(Near(pixels.At(80, 60), c.expected)) << std::hex << pixels.At(80, 60);
      EXPECT_TRUE(Near(pixels.At(80, 40), kBackground)) << std::hex << pixels.At(80, 40);
      EndFrame();
    }
    FreeEntity(sprite);
  }
}

// A copy next to its original draws with the same square, settings and texture; freeing the
// original leaves the copy drawing from the shared geometry.
TEST_F(SpriteTest, ACopyDrawsNextToItsOriginal) {
  CameraRef left = Camera();
  CameraRef right = Camera();
  CameraViewport(left, 0, 0, 80, 120);
  CameraViewport(right, 80, 0, 80, 120);
  CameraZoom(left, 2);
  CameraZoom(right, 2);
  PositionEntity(right, 0, 0, 20);
  RotateEntity(right, 0, 180, 0);  // looks back at the same spot from the other side

  SpriteRef original = LoadSprite(FlatImageFile(0xFF0064C8), 1);
  ScaleSprite(original, 1, 2);
  HandleSprite(original, 0, -1);  // the middle of the bottom edge sits on the position
  PositionEntity(original, -3, 0, 10);
  auto copy = std::static_pointer_cast<TSprite>(CopyEntity(original));
  ASSERT_TRUE(copy);
  PositionEntity(copy, 3, 0, 10);
  EXPECT_EQ(EntityClass(copy), "Sprite");

  // Each camera sees two rectangles 6 units apart, 2 wide and 4 high, standing on the view's
  // horizontal centre line.
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame);
    RenderWorld();
    const Frame pixels(kWidth, kHeight);
    const Rect left_square = {-4, -2, 0, 4};
    const Rect right_square = {2, 4, 0, 4};
    ExpectCovers(pixels, 0, 40, 40, 60, left_square);
    ExpectCovers(pixels, 40, 80, 40, 60, right_square);
    // From behind, the copy is on the left and the original on the right.
    ExpectCovers(pixels, 80, 120, 120, 60, left_square);
    ExpectCovers(pixels, 120, 160, 120, 60, right_square);
    EXPECT_TRUE(Near(pixels.At(40 + 24, 60 - 16), 0x6496C8)) << std::hex << pixels.At(64, 44);
    EndFrame();
  }

  FreeEntity(original);
  for (int frame = 0; frame < 2; ++frame) {
    RenderWorld();
    const Frame pixels(kWidth, kHeight);
    EXPECT_EQ(pixels.Covered(0, 40).count, 0);
    ExpectCovers(pixels, 40, 80, 40, 60, {2, 4, 0, 4});
    EXPECT_TRUE(Near(pixels.At(40 + 24, 60 - 16), 0x6496C8)) << std::hex << pixels.At(64, 44);
    EndFrame();
  }
}

// A sprite whose position is outside the view but whose scaled or offset square reaches into it
// is drawn: culling measures the square as it is drawn, not the plain 2 x 2 one.
TEST_F(SpriteTest, CullingCoversTheScaledAndOffsetSquare) {
  CameraRef cam = Camera();
  // At distance 10 the view spans x -10 .. 10; a plain square at x 13 lies wholly outside.
  struct Case {
    const char* what;
    float scale_x, handle_x;
    Rect expected;  // the visible part, relative to the view centre
  };
  const Case cases[] = {
      {"scaled to reach in", 6, 0, {7, 10, -1, 1}},
      {"moved in by its handle", 1, 4, {8, 10, -1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpriteRef sprite = CreateSprite();
    PositionEntity(sprite, 13, 0, 10);
    for (int frame = 0; frame < 2; ++frame) {
      RenderWorld();
      EXPECT_EQ(Frame(kWidth, kHeight).Covered(0, kWidth).count, 0) << "plain: outside";
      EndFrame();
    }
    ScaleSprite(sprite, c.scale_x, 1);
    HandleSprite(sprite, c.handle_x, 0);
    for (int frame = 0; frame < 2; ++frame) {
      RenderWorld();
      ExpectCovers(Frame(kWidth, kHeight), 0, kWidth, 80, 60, c.expected);
      EndFrame();
    }
    FreeEntity(sprite);
  }
}

// A sprite under a parent follows the parent's position but faces the camera, not the parent's
// orientation; the sprite commands given no sprite do nothing and say so once each.
TEST_F(SpriteTest, AChildSpriteFollowsItsParentAndNullSpritesAreRefused) {
  CameraRef cam = Camera();
  auto parent = CreatePivot();
  SpriteRef sprite = CreateSprite(parent);
  EntityColor(sprite, 255, 0, 255);
  PositionEntity(sprite, 0, 0, 4);
  const float parent_moves[][4] = {{0, 0, 6, 0}, {2, 1, 6, 0}, {0, 0, 14, 180}};
  for (const auto& m : parent_moves) {
    SCOPED_TRACE(::testing::Message()
                 << "parent at (" << m[0] << ", " << m[1] << ", " << m[2] << "), yaw " << m[3]);
    PositionEntity(parent, m[0], m[1], m[2]);
    RotateEntity(parent, 0, m[3], 0);  // turned round, the child is at z 10 again
    RenderWorld();
    ExpectCovers(Frame(kWidth, kHeight), 0, kWidth, 80, 60,
                 {m[0] - 1, m[0] + 1, m[1] - 1, m[1] + 1});
    EndFrame();
  }

  testing::LogCapture log;
  EXPECT_EQ(RotateSprite(nullptr, 10), 0);
  EXPECT_EQ(ScaleSprite(nullptr, 2, 2), 0);
  EXPECT_EQ(HandleSprite(nullptr, 1, 1), 0);
  EXPECT_EQ(SpriteViewMode(nullptr, 2), 0);
  EXPECT_EQ(log.lines().size(), 4u) << log.Joined();
  EXPECT_TRUE(log.Contains("HandleSprite")) << log.Joined();
}

}  // namespace
}  // namespace tessel
