// TBrush: the engine's material — colour, opacity, shininess, blend mode, FX bits and up to eight
// texture layers. Every entity and every surface owns one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace tessel {

class TTexture;

class TBrush {
 public:
  int32_t no_texs = 0;  // texture layers in use: one more than the highest slot ever assigned
  std::string name;
  float red = 1.0f, green = 1.0f, blue = 1.0f;  // 0-1
  float alpha = 1.0f;                           // 0 invisible .. 1 opaque
  float shine = 0.0f;                           // specular strength 0-1
  int32_t blend = 0;                            // blend mode
  int32_t fx = 0;                               // FX bits
  int32_t tex_frame = 0;                        // frame of animated textures, for every layer
  std::array<std::shared_ptr<TTexture>, 8> tex{};  // layers 0-7; the brush shares, never owns
};

}  // namespace tessel
