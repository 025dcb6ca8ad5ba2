// TTexture and TTextureFilter: images uploaded to OpenGL, and flags added by file name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/scene/object_list.h"

namespace tessel {

class TTexture {
 public:
  inline static TList<TTexture> tex_list;  // every loaded or created texture

  static void ResetClassState();
};

// Adds `flags` to every texture whose file name contains `text`; the empty text matches all.
class TTextureFilter {
 public:
  std::string text;
  int32_t flags = 0;

  inline static TList<TTextureFilter> filter_list;

  static void ResetClassState();
};

}  // namespace tessel
