// TTexture and TTextureFilter: images uploaded to OpenGL, and flags added by file name.
//
// A texture is one image made into OpenGL textures: a single picture, an animation strip or grid
// cut into frames (one GL texture per frame), or a cube map of six faces. Images are prepared as
// 32-bit RGBA (alpha from colour with flag 2, black masked out with flag 4), resized to powers of
// two, and uploaded with or without a mipmap chain. The texture also carries how a brush layer
// applies it: blend mode, coordinate set, and the scale, offset and rotation of the texture matrix.
//
// The `gltex` array object is the texture's identity for brush comparison: textures compare alike
// only when they share that very array.
//
// The GL names belong to the context they were made in. When a later Graphics3D opens a new one,
// a texture is uploaded again from its pixmap the next time it is drawn (what BackBufferToTex had
// copied into it is not in the pixmap and is lost); freeing it never touches the new context.
//
// Loading needs the OpenGL context of Graphics3D. A missing file gives Null and the debug-log line
// "ERROR: Cannot find texture: <bare name>"; a file that is found but cannot be decoded gives Null
// and one log line, and the texture is not left in tex_list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/object_list.h"

namespace tessel {

namespace platform {
class Pixmap;
}
class TBrush;
class TTexture;
using TextureRef = std::shared_ptr<TTexture>;

// Texture flags.
inline constexpr int kTexColor = 1;
inline constexpr int kTexAlpha = 2;       // alpha from colour for images without alpha
inline constexpr int kTexMasked = 4;      // pure black transparent, everything else opaque
inline constexpr int kTexMipmapped = 8;
inline constexpr int kTexClampU = 16;
inline constexpr int kTexClampV = 32;
inline constexpr int kTexSphereMap = 64;
inline constexpr int kTexCubeMap = 128;

// Texture blend modes.
inline constexpr int kTexBlendReplace = 1;  // 0 and 1
inline constexpr int kTexBlendMultiply = 2;
inline constexpr int kTexBlendAdd = 3;
inline constexpr int kTexBlendDot3 = 4;
inline constexpr int kTexBlendMultiply2 = 5;

// Cube faces, in the order they stand side by side in a cube-map image; face i is the view from the
// centre toward that world direction (left, forward, right, back, up, down), upright as a camera
// turned that way sees it, and cube_face i makes BackBufferToTex write the same face.
inline constexpr int kCubeNegativeX = 0;
inline constexpr int kCubePositiveZ = 1;
inline constexpr int kCubePositiveX = 2;
inline constexpr int kCubeNegativeZ = 3;
inline constexpr int kCubePositiveY = 4;
inline constexpr int kCubeNegativeY = 5;

class TTexture {
 public:
  std::string file;      // file name as loaded (reduced to the bare name when found only that way)
  int32_t flags = 0;
  int32_t blend = 2;     // texture blend mode
  int32_t coords = 0;    // 0: coordinate set 0, else set 1
  float u_scale = 1.0f, v_scale = 1.0f;  // texture-matrix scale (reciprocals of ScaleTexture's)
  float u_pos = 0.0f, v_pos = 0.0f;      // texture-matrix offset (negated PositionTexture values)
  float angle = 0.0f;                    // texture-matrix rotation in degrees
  std::string file_abs;                  // absolute path with "/" separators
  int32_t width = 0, height = 0;         // texels of one frame or face, after resizing
  std::shared_ptr<platform::Pixmap> pixmap;  // the prepared RGBA image, whole
  std::shared_ptr<std::vector<uint32_t>> gltex = std::make_shared<std::vector<uint32_t>>(1, 0u);
  int32_t no_frames = 1;
  int32_t no_mipmaps = 0;  // last mipmap level uploaded
  int32_t cube_face = 0;   // face BackBufferToTex writes, 0-5
  int32_t cube_mode = 1;   // 1 reflection, 2 normal
  // Where the uploaded images lie in pixmap, so that they can be made again in a new context: six
  // cube faces side by side, or frames of frame_width x frame_height from first_frame on, row by
  // row from the top-left.
  bool cube_images = false;
  int32_t frame_width = 0, frame_height = 0, first_frame = 0;
  uint32_t gl_context = 0;  // platform::GraphicsContextId() when the gltex names were made

  inline static TList<TTexture> tex_list;  // every loaded or created texture

  // ---- creating and loading (the trailing texture is an object to fill, or Null) ----
  static TextureRef CreateTexture(int width, int height, int flags = 1, int frames = 1,
                                  TextureRef texture = nullptr);
  static TextureRef LoadTexture(const std::string& file, int flags = 1, TextureRef texture = nullptr);
  static TextureRef LoadAnimTexture(const std::string& file, int flags, int frame_width,
                                    int frame_height, int first_frame, int frame_count,
                                    TextureRef texture = nullptr);
  static TextureRef CreateCubeMapTexture(int width, int height, int flags,
                                         TextureRef texture = nullptr);
  static TextureRef LoadCubeMapTexture(const std::string& file, int flags,
                                       TextureRef texture = nullptr);

  // Removes the texture from tex_list, drops its pixmap and deletes its GL textures. Brushes that
  // still refer to it keep the (now empty) texture; drawing skips it. Until it is filled again
  // (a create or load handed this object), its size, mipmap and name getters answer 0 (or "")
  // with one log line each.
  int FreeTexture();

  int TextureBlend(int mode);
  int TextureCoords(int set);
  int ScaleTexture(float u, float v);     // u_scale = 1/u, v_scale = 1/v
  int PositionTexture(float u, float v);  // u_pos = -u, v_pos = -v
  int RotateTexture(float degrees);
  int TextureWidth() const;
  int TextureHeight() const;
  std::string TextureName() const;
  int SetCubeFace(int face);
  int SetCubeMode(int mode);
  // Copies the top-left width x height pixels of the back buffer into mipmap `level` of `frame`
  // (or of the cube face chosen by cube_face).
  int BackBufferToTex(int level = 0, int frame = 0);
  int CountMipmaps() const;
  int MipmapWidth(int level) const;
  int MipmapHeight(int level) const;
  // Makes the gltex names usable in the open context: names made in a context that has since
  // closed are forgotten and the images uploaded again from pixmap. False when there is no window,
  // or the images cannot be made again (then the names are 0 and drawing skips the texture).
  bool ReviveImages();

  // ---- helpers ----
  static TextureRef GetBrushTexture(const TBrush& brush, int index = 0);  // Null if empty
  static int ClearTextureFilters();
  static int TextureFilter(const std::string& text, int flags);
  // 1 when the file can be opened, trying the bare name in the current directory second (and then
  // rewriting `file` to it); else 0 and the log line.
  static int FileFind(std::string& file);
  static std::string FileAbs(const std::string& file);
  TextureRef TexInList() const;  // an equal texture already listed, or Null
  int FilterFlags();
  static std::shared_ptr<platform::Pixmap> AdjustPixmap(const std::shared_ptr<platform::Pixmap>& pixmap);
  static int Pow2Size(int n);
  static std::shared_ptr<platform::Pixmap> ApplyAlpha(const std::shared_ptr<platform::Pixmap>& pixmap);

  static void ResetClassState();

  bool freed = false;  // set by FreeTexture, cleared when the object is filled again

 private:
  // True, with one log line naming `operation`, when the texture has been freed.
  bool FreedQuery(const char* operation) const;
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
