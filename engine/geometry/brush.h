// TBrush: the engine's material — colour, opacity, shininess, blend mode, FX bits and up to eight
// texture layers. Every entity and every surface owns one; painting copies values into the
// target's own brush, it never shares the caller's brush object.
//
// Brushes hold references to their textures and never free them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace tessel {

class TTexture;
class TEntity;
class TSurface;
class TBrush;
using BrushRef = std::shared_ptr<TBrush>;

// Blend modes (brush and entity `blend`).
inline constexpr int kBlendNone = 0;      // not set: the surface's mode, else alpha blending
inline constexpr int kBlendAlpha = 1;     // source over the frame by source alpha
inline constexpr int kBlendMultiply = 2;  // frame colour times source colour
inline constexpr int kBlendAdd = 3;       // source times source alpha, added to the frame

// FX bits (brush and entity `fx`; entity and surface bits are OR-ed when drawn).
inline constexpr int kFxFullBright = 1;    // lit by full white ambient light
inline constexpr int kFxVertexColors = 2;  // vertex colours replace the brush colour
inline constexpr int kFxFlatShaded = 4;
inline constexpr int kFxNoFog = 8;
inline constexpr int kFxDoubleSided = 16;  // back faces drawn too
inline constexpr int kFxForceAlpha = 32;   // drawn in the blended pass even when opaque

class TBrush {
 public:
  inline static constexpr int kLayers = 8;

  int32_t no_texs = 0;  // layers in use: one more than the highest slot ever assigned; never lowered
  std::string name;
  float red = 1.0f, green = 1.0f, blue = 1.0f;  // 0-1
  float alpha = 1.0f;                           // 0 invisible .. 1 opaque
  float shine = 0.0f;                           // specular strength 0-1
  int32_t blend = 0;                            // kBlend*
  int32_t fx = 0;                               // kFx* bits
  int32_t tex_frame = 0;                        // frame of animated textures, for every layer
  std::array<std::shared_ptr<TTexture>, kLayers> tex{};  // layers 0-7; Null = empty

  // Every field copied; the textures are shared.
  BrushRef Copy() const;
  int FreeBrush() { return 0; }  // a brush goes when nothing refers to it any more

  static BrushRef CreateBrush(float red = 255, float green = 255, float blue = 255);  // 0-255
  // Layer 0 is LoadTexture(file, flags) and no_texs is 1, also when the load failed. The two
  // scale arguments are accepted for compatibility and have no effect.
  static BrushRef LoadBrush(const std::string& file, int flags = 1, float u_scale = 1.0f,
                            float v_scale = 1.0f);

  int BrushColor(float r, float g, float b);  // 0-255
  int BrushAlpha(float a);                    // 0-1
  int BrushShininess(float s);                // 0-1
  // Layer `index` (0-7) := texture; tex_frame := frame clamped to the texture's frames. A Null
  // texture empties the layer and sets tex_frame 0. An index outside 0-7 is ignored (and logged).
  int BrushTexture(const std::shared_ptr<TTexture>& texture, int frame = 0, int index = 0);
  int BrushBlend(int mode);
  int BrushFX(int fx_bits);

  static BrushRef GetEntityBrush(const TEntity& entity);     // a copy, never the brush; freed: Null
  static BrushRef GetSurfaceBrush(const TSurface& surface);  // a copy
  // 1 when two surfaces painted with these brushes may share one surface (exact float equality,
  // textures by their GL name array, blend and coordinate set); both Null match.
  static int CompareBrushes(const TBrush* a, const TBrush* b);
};

}  // namespace tessel
