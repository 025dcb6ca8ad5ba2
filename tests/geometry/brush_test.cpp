// Brushes: initial values, colours told apart, texture layers and the frame clamp, copying, the
// entity and surface brush getters, CompareBrushes field by field and layer by layer, LoadBrush of
// a missing file, and what misuse does. Textures are plain objects built here; no OpenGL needed.
#include "engine/geometry/brush.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <tessel.h>
#include "engine/geometry/surface.h"
#include "engine/geometry/texture.h"
#include "engine/scene/pivot.h"
#include "support/log_capture.h"

namespace tessel {
namespace {

using testing::LogCapture;

// Restoring the start values both before and after each case keeps engine state from one case
// reaching the next, so the check on TTexture::tex_list at the end starts from an empty list.
class BrushTest : public ::testing::Test {
 protected:
  void SetUp() override { RestoreStartValues(); }
  void TearDown() override { RestoreStartValues(); }
};

// Only no_frames is set, since that is all the frame clamp in BrushTexture reads; the texture is
// never loaded, so no OpenGL context is needed.
TextureRef Texture(int frames = 1) {
  auto t = std::make_shared<TTexture>();
  t->no_frames = frames;
  return t;
}

// ---- initial values and setters ----

TEST_F(BrushTest, ANewBrushIsWhiteOpaqueNotShinyWithoutLayers) {
  // A default-constructed brush and one from CreateBrush() must start alike; tex always has 8
  // slots, whatever no_texs says.
  for (const BrushRef& b : {std::make_shared<TBrush>(), TBrush::CreateBrush()}) {
    EXPECT_EQ(b->no_texs, 0);
    EXPECT_EQ(b->name, "");
    EXPECT_EQ(b->red, 1.0f);
    EXPECT_EQ(b->green, 1.0f);
    EXPECT_EQ(b->blue, 1.0f);
    EXPECT_EQ(b->alpha, 1.0f);
    EXPECT_EQ(b->shine, 0.0f);
    EXPECT_EQ(b->blend, 0);
    EXPECT_EQ(b->fx, 0);
    EXPECT_EQ(b->tex_frame, 0);
    EXPECT_EQ(b->tex.size(), 8u);
    for (const auto& t : b->tex) EXPECT_EQ(t, nullptr);
  }
}

TEST_F(BrushTest, ColoursAreKeptAsGivenNeitherClampedNorRounded) {
  // What the colour shows on screen is tested where it is drawn; here, what painting with two
  // brushes tells apart: the colour a brush is created with matches the same colour set later,
  // one step of 0-255 makes a difference, and values outside 0-255 are kept as they are.
  struct Case {
    float r, g, b;
    float other_r, other_g, other_b;
    int match;
  };
  // Colours are given on a 0-255 scale. {0, 0, 1} against {0, 0, 0} shows that one step of 255
  // still tells two brushes apart, and the last case shows that out-of-range values match when
  // they are equal.
  const Case cases[] = {
      {255, 128, 0, 255, 128, 0, 1},   {51, 102, 204, 51, 102, 204, 1},
      {255, 128, 0, 255, 129, 0, 0},   {0, 0, 1, 0, 0, 0, 0},
      {510, 0, 0, 255, 0, 0, 0},  // not clamped to 255
      {0, -255, 0, 0, 0, 0, 0},   // nor to 0
      {510, -255, 1, 510, -255, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.r << ", " << c.g << ", " << c.b << " against "
                                      << c.other_r << ", " << c.other_g << ", " << c.other_b);
    BrushRef created = TBrush::CreateBrush(c.r, c.g, c.b);
    BrushRef set = TBrush::CreateBrush();
    // Setting the colour after creation must give the same stored values as passing it to
    // CreateBrush; BrushColor reports 0.
    EXPECT_EQ(set->BrushColor(c.other_r, c.other_g, c.other_b), 0);
    EXPECT_EQ(TBrush::CompareBrushes(created.get(), set.get()), c.match);
    EXPECT_EQ(created->alpha, 1.0f);
    EXPECT_EQ(created->no_texs, 0);
  }
}

// ---- texture layers ----

TEST_F(BrushTest, BrushTextureSetsTheLayerGrowsNoTexsAndClampsTheFrame) {
  struct Case {
    int frames, frame, index;
    int no_texs, tex_frame;
  };
  // The frame is clamped to 0..frames-1 and no_texs becomes index+1. For example, frames 3, frame
  // 5, index 2 gives tex_frame 2 and no_texs 3, while {10, 9, 3} keeps frame 9 because it is the
  // last valid one.
  const Case cases[] = {
      {3, 5, 2, 3, 2},   // frame beyond the count gives the last
      {3, -1, 2, 3, 0},  // negative gives 0
      {3, 1, 0, 1, 1},  {3, 3, 7, 8, 2},    {3, 2, 4, 5, 2},
      {1, 9, 0, 1, 0},  {1, -100, 1, 2, 0}, {10, 9, 3, 4, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("frames " + std::to_string(c.frames) + ", BrushTexture(t, " +
                 std::to_string(c.frame) + ", " + std::to_string(c.index) + ")");
    TextureRef t = Texture(c.frames);
    TBrush b;
    EXPECT_EQ(b.BrushTexture(t, c.frame, c.index), 0);
    EXPECT_EQ(b.tex[c.index], t);
    EXPECT_EQ(b.no_texs, c.no_texs);
    EXPECT_EQ(b.tex_frame, c.tex_frame);
    // Only the named layer may change; every other slot of a fresh brush stays null.
    for (int i = 0; i < TBrush::kLayers; ++i) {
      if (i != c.index) {
        EXPECT_EQ(b.tex[i], nullptr) << "layer " << i;
      }
    }
  }
}

// no_texs ends as the greater of its old value and index+1: after layer 3 it is 4, and filling or
// refilling a lower or equal layer leaves it at 4.
TEST_F(BrushTest, NoTexsNeverShrinks) {
  TBrush b;
  TextureRef a = Texture(), c = Texture();
  b.BrushTexture(a, 0, 3);
  EXPECT_EQ(b.no_texs, 4);
  b.BrushTexture(c, 0, 0);
  EXPECT_EQ(b.no_texs, 4);
  EXPECT_EQ(b.tex[0], c);
  EXPECT_EQ(b.tex[3], a);
  b.BrushTexture(c, 0, 3);
  EXPECT_EQ(b.no_texs, 4);
  EXPECT_EQ(b.tex[3], c);
}

TEST_F(BrushTest, ANullTextureEmptiesTheLayerAndResetsTheFrame) {
  struct Case {
    int index;
    int no_texs;
  };
  // Before each case, layers 2 and 1 are filled, so no_texs is 3. Emptying layer 5 still raises it
  // to 6, so a null texture counts towards no_texs the same way a real one does.
  const Case cases[] = {{1, 3}, {2, 3}, {5, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE("layer " + std::to_string(c.index));
    TBrush b;
    b.BrushTexture(Texture(5), 4, 2);
    b.BrushTexture(Texture(5), 4, 1);
    ASSERT_EQ(b.tex_frame, 4);
    EXPECT_EQ(b.BrushTexture(nullptr, 3, c.index), 0);
    EXPECT_EQ(b.tex[c.index], nullptr);
    EXPECT_EQ(b.no_texs, c.no_texs);
    // tex_frame returns to 0 even though the call passed frame 3; a null texture has no frames to
    // clamp against.
    EXPECT_EQ(b.tex_frame, 0);
  }
}

TEST_F(BrushTest, ALayerIndexOutside0To7IsIgnoredWithOneLogLine) {
  // Indices below 0 and above 7 are both checked, down to a large negative value. The brush must
  // keep what the first call set (one layer, frame 1), and exactly one log line must be written.
  for (int index : {-1, 8, 100, -2147483647}) {
    SCOPED_TRACE("index " + std::to_string(index));
    TBrush b;
    b.BrushTexture(Texture(3), 1, 0);
    LogCapture log;
    EXPECT_EQ(b.BrushTexture(Texture(3), 2, index), 0);
    EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
    EXPECT_EQ(b.no_texs, 1);
    EXPECT_EQ(b.tex_frame, 1);
    for (int i = 1; i < TBrush::kLayers; ++i) EXPECT_EQ(b.tex[i], nullptr);
  }
}

// ---- copying and the getters ----

TEST_F(BrushTest, CopyCopiesEveryFieldAndSharesTheTextures) {
  TextureRef t = Texture(4);
  BrushRef b = TBrush::CreateBrush(10, 20, 30);
  b->name = "stone";
  b->BrushAlpha(0.5f);
  b->BrushShininess(0.125f);
  b->BrushBlend(kBlendAdd);
  b->BrushFX(kFxFlatShaded);
  b->BrushTexture(t, 3, 6);

  // Copy returns a separate brush object, but its texture slots point at the same TTexture objects
  // as the original.
  BrushRef c = b->Copy();
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c, b);
  EXPECT_EQ(c->no_texs, 7);
  EXPECT_EQ(c->name, "stone");
  EXPECT_EQ(c->red, b->red);
  EXPECT_EQ(c->green, b->green);
  EXPECT_EQ(c->blue, b->blue);
  EXPECT_EQ(c->alpha, 0.5f);
  EXPECT_EQ(c->shine, 0.125f);
  EXPECT_EQ(c->blend, kBlendAdd);
  EXPECT_EQ(c->fx, kFxFlatShaded);
  EXPECT_EQ(c->tex_frame, 3);
  EXPECT_EQ(c->tex, b->tex);
  EXPECT_EQ(c->tex[6].get(), t.get()) << "the same texture object, not a copy";

  // After the copy, changing its colour or emptying its layer 6 must leave the original's colour
  // and texture as they were.
  const float red = b->red;
  c->BrushColor(0, 0, 0);
  c->BrushTexture(nullptr, 0, 6);
  EXPECT_EQ(b->red, red);
  EXPECT_NE(b->red, 0.0f);
  EXPECT_EQ(b->tex[6], t);
}

TEST_F(BrushTest, GetEntityBrushReturnsANewCopyEachCall) {
  auto pivot = TPivot::CreatePivot();
  // BrushColor takes 0-255 and stores 0-1, so (255, 0, 0) becomes red 1.0 and green 0.0; the
  // checks further down rely on this.
  pivot->brush->BrushColor(255, 0, 0);
  pivot->brush->name = "entity";
  // Each call returns a fresh copy of the entity's brush. That is why editing first changes
  // neither the pivot's brush nor second, which was taken before the edit.
  BrushRef first = TBrush::GetEntityBrush(*pivot);
  BrushRef second = TBrush::GetEntityBrush(*pivot);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, pivot->brush);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->name, "entity");
  EXPECT_EQ(TBrush::CompareBrushes(first.get(), pivot->brush.get()), 1);

  first->BrushColor(0, 255, 0);
  first->BrushAlpha(0);
  EXPECT_EQ(pivot->brush->red, 1.0f);
  EXPECT_EQ(pivot->brush->green, 0.0f);
  EXPECT_EQ(pivot->brush->alpha, 1.0f);
  EXPECT_EQ(second->green, 0.0f);
}

TEST_F(BrushTest, GetSurfaceBrushReturnsACopyOfTheSurfacesBrush) {
  TSurface s;
  TextureRef t = Texture(2);
  s.brush->BrushTexture(t, 1, 0);
  s.brush->BrushFX(kFxFullBright);
  // The surface brush comes back as a copy with its fx, texture and frame; changing that copy's fx
  // leaves the surface's own brush untouched.
  BrushRef b = TBrush::GetSurfaceBrush(s);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b, s.brush);
  EXPECT_EQ(b->fx, kFxFullBright);
  EXPECT_EQ(b->tex[0], t);
  EXPECT_EQ(b->tex_frame, 1);
  b->BrushFX(0);
  EXPECT_EQ(s.brush->fx, kFxFullBright);

  // A surface with no brush gives a null result rather than a default brush.
  s.brush = nullptr;
  EXPECT_EQ(TBrush::GetSurfaceBrush(s), nullptr);
}

// ---- comparing ----

TEST_F(BrushTest, CompareBrushesWithNull) {
  TBrush b;
  // Two nulls count as equal, but null never equals a real brush; a brush always equals itself.
  EXPECT_EQ(TBrush::CompareBrushes(nullptr, nullptr), 1);
  EXPECT_EQ(TBrush::CompareBrushes(&b, nullptr), 0);
  EXPECT_EQ(TBrush::CompareBrushes(nullptr, &b), 0);
  EXPECT_EQ(TBrush::CompareBrushes(&b, &b), 1);
}

TEST_F(BrushTest, CompareBrushesLooksAtTheFieldsThatChangeHowASurfacePaints) {
  TextureRef t = Texture(3);
  BrushRef base = TBrush::CreateBrush(200, 100, 50);
  base->BrushTexture(t, 1, 1);
  base->name = "base";

  struct Case {
    const char* change;
    std::function<void(TBrush&)> edit;
    int same;
  };
  // name and tex_frame are ignored when comparing; every other field changes the result. Colour is
  // compared exactly, so red += 1e-7f, which moves the float by a couple of its smallest steps,
  // already makes the brushes differ. Layers are compared slot by slot, so the same texture moved
  // to another slot also differs.
  const Case cases[] = {
      {"nothing (the copy itself)", [](TBrush&) {}, 1},
      {"name", [](TBrush& b) { b.name = "other"; }, 1},
      {"tex_frame", [](TBrush& b) { b.tex_frame = 2; }, 1},
      {"alpha 1.0 to 0.999", [](TBrush& b) { b.alpha = 0.999f; }, 0},
      {"no_texs", [](TBrush& b) { b.no_texs = 3; }, 0},
      {"red", [](TBrush& b) { b.red += 1e-7f; }, 0},
      {"green", [](TBrush& b) { b.green = 0; }, 0},
      {"blue", [](TBrush& b) { b.blue = 1; }, 0},
      {"shine", [](TBrush& b) { b.shine = 0.5f; }, 0},
      {"blend", [](TBrush& b) { b.blend = kBlendAlpha; }, 0},
      {"fx", [](TBrush& b) { b.fx = kFxNoFog; }, 0},
      {"layer emptied", [](TBrush& b) { b.tex[1] = nullptr; }, 0},
      {"another layer filled", [](TBrush& b) { b.tex[0] = Texture(); }, 0},
      {"same texture in another slot",
       [](TBrush& b) {
         b.tex[0] = b.tex[1];
         b.tex[1] = nullptr;
       },
       0},
  };
  // Each case edits a fresh copy of base, and both argument orders must give the same answer.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    BrushRef copy = base->Copy();
    c.edit(*copy);
    EXPECT_EQ(TBrush::CompareBrushes(base.get(), copy.get()), c.same);
    EXPECT_EQ(TBrush::CompareBrushes(copy.get(), base.get()), c.same);
  }
}

// Two textures match when they share the same gltex array object and have equal blend and coords.
// Frame count, flags, scale, position, angle and file do not matter.
TEST_F(BrushTest, CompareBrushesMatchesTexturesByTheirGlNameArrayBlendAndCoords) {
  TextureRef original = Texture(2);
  (*original->gltex)[0] = 7;

  struct Case {
    const char* other;
    std::function<TextureRef()> make;
    int same;
  };
  const Case cases[] = {
      {"the same texture", [&] { return original; }, 1},
      {"another texture sharing the gltex array",
       [&] {
         auto t = Texture(2);
         t->gltex = original->gltex;
         return t;
       },
       1},
      {"sharing the array, other flags, scale, position, rotation and file",
       [&] {
         auto t = Texture(5);
         t->gltex = original->gltex;
         t->flags = kTexMasked | kTexMipmapped;
         t->u_scale = 2;
         t->v_pos = -1;
         t->angle = 45;
         t->file = "elsewhere.png";
         return t;
       },
       1},
      {"an equal but separate gltex array (loaded separately)",
       [&] {
         auto t = Texture(2);
         // This array has the same contents but is a different object, so the brushes compare
         // unequal.
         t->gltex = std::make_shared<std::vector<uint32_t>>(*original->gltex);
         return t;
       },
       0},
      {"sharing the array, other blend",
       [&] {
         auto t = Texture(2);
         t->gltex = original->gltex;
         t->blend = kTexBlendAdd;
         return t;
       },
       0},
      {"sharing the array, other coords",
       [&] {
         auto t = Texture(2);
         t->gltex = original->gltex;
         t->coords = 1;
         return t;
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.other);
    TBrush a, b;
    // Both brushes hold the texture in layer 4, so no_texs and the empty layers 0-3 are equal, and
    // only the texture comparison decides the result.
    a.BrushTexture(original, 0, 4);
    b.BrushTexture(c.make(), 0, 4);
    EXPECT_EQ(TBrush::CompareBrushes(&a, &b), c.same);
    EXPECT_EQ(TBrush::CompareBrushes(&b, &a), c.same);
  }
}

// ---- loading ----

TEST_F(BrushTest, LoadBrushOfAMissingFileHasOneEmptyLayer) {
  LogCapture log;
  // When the file is missing, a brush is still returned: it has one empty layer, its frame is 0
  // and red stays at its default 1.0. A "Cannot find" line is logged, and no texture is added to
  // TTexture::tex_list.
  BrushRef b = TBrush::LoadBrush("no_such_dir/tessel_brush_test_missing_texture.png", 1, 2, 3);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->no_texs, 1);
  EXPECT_EQ(b->tex[0], nullptr);
  EXPECT_EQ(b->tex_frame, 0);
  EXPECT_EQ(b->red, 1.0f);
  EXPECT_TRUE(log.Contains("Cannot find")) << log.Joined();
  EXPECT_TRUE(TTexture::tex_list.IsEmpty());
}

}  // namespace
}  // namespace tessel
