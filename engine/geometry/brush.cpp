// TBrush: creating, setting, copying and comparing materials.
#include "engine/geometry/brush.h"

#include <algorithm>
#include <string>

#include "engine/geometry/surface.h"
#include "engine/geometry/texture.h"
#include "engine/math/math.h"
#include "engine/scene/entity.h"
#include "platform/console.h"

namespace tessel {

// The array copy shares each layer's texture pointer, so changes to a copied brush's fields never
// reach the original.
BrushRef TBrush::Copy() const { return std::make_shared<TBrush>(*this); }

BrushRef TBrush::CreateBrush(float r, float g, float b) {
  auto brush = std::make_shared<TBrush>();
  brush->BrushColor(r, g, b);
  return brush;
}

BrushRef TBrush::LoadBrush(const std::string& file, int flags, float /*u_scale*/,
                           float /*v_scale*/) {
  auto brush = std::make_shared<TBrush>();
  brush->tex[0] = TTexture::LoadTexture(file, flags);
  brush->no_texs = 1;  // also when the load failed and layer 0 is empty
  return brush;
}

int TBrush::BrushColor(float r, float g, float b) {
  // Inputs are on the 0-255 scale and are multiplied by kInv255, so the fields hold the 0-1 range
  // the renderer reads.
  red = r * kInv255;
  green = g * kInv255;
  blue = b * kInv255;
  return 0;
}

int TBrush::BrushAlpha(float a) {
  alpha = a;
  return 0;
}

int TBrush::BrushShininess(float s) {
  shine = s;
  return 0;
}

int TBrush::BrushTexture(const std::shared_ptr<TTexture>& texture, int frame, int index) {
  if (index < 0 || index >= kLayers) {
    platform::DebugLog("BrushTexture: layer index " + std::to_string(index) +
                       " outside 0..7; nothing done");
    return 0;
  }
  tex[index] = texture;
  // The count only grows: assigning layer 3 to a brush with no_texs 1 makes it 4, and emptying a
  // layer later leaves it as it is.
  if (index >= no_texs) no_texs = index + 1;
  if (texture) {
    // The max keeps the clamp range valid when no_frames is 0. Example: with 4 frames, frame 9
    // becomes 3 and frame -2 becomes 0.
    const int last = std::max(texture->no_frames - 1, 0);
    tex_frame = std::clamp(frame, 0, last);
  } else {
    tex_frame = 0;  // stays a valid frame for whatever the other layers hold
  }
  return 0;
}

int TBrush::BrushBlend(int mode) {
  blend = mode;
  return 0;
}

int TBrush::BrushFX(int fx_bits) {
  fx = fx_bits;
  return 0;
}

BrushRef TBrush::GetEntityBrush(const TEntity& entity) {
  if (entity.Freed()) {
    platform::DebugLog("GetEntityBrush: the entity has been freed; returning Null");
    return nullptr;
  }
  // The caller gets a copy, so editing it leaves the entity's own brush unchanged.
  return entity.brush ? entity.brush->Copy() : nullptr;
}

BrushRef TBrush::GetSurfaceBrush(const TSurface& surface) {
  return surface.brush ? surface.brush->Copy() : nullptr;
}

int TBrush::CompareBrushes(const TBrush* a, const TBrush* b) {
  if (a == nullptr && b == nullptr) return 1;
  if (a == nullptr || b == nullptr) return 0;
  // Floats by exact equality: brushes that differ in the last bit paint differently.
  if (a->no_texs != b->no_texs || a->red != b->red || a->green != b->green || a->blue != b->blue ||
      a->alpha != b->alpha || a->shine != b->shine || a->blend != b->blend || a->fx != b->fx) {
    return 0;
  }
  // All eight slots are checked, not just the first no_texs. Textures match by GL name, blend and
  // coordinate set rather than by object identity. name and tex_frame are never compared.
  for (int i = 0; i < kLayers; ++i) {
    const TTexture* ta = a->tex[i].get();
    const TTexture* tb = b->tex[i].get();
    if (ta == nullptr && tb == nullptr) continue;
    if (ta == nullptr || tb == nullptr) return 0;
    if (ta->gltex != tb->gltex || ta->blend != tb->blend || ta->coords != tb->coords) return 0;
  }
  return 1;
}

}  // namespace tessel
