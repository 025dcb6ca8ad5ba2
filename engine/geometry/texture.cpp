// TTexture and TTextureFilter.
//
// [SECTION] upload helpers: the unpack/binding guard, one glTexImage2D, GL name clean-up
// [SECTION] image preparation: decoding, alpha from colour, masking
// [SECTION] creating and loading: CreateTexture, LoadTexture, LoadAnimTexture, cube maps
// [SECTION] methods: FreeTexture, the texture-matrix setters, BackBufferToTex, mipmap sizes
// [SECTION] helpers: brush layers, filters, file search, power-of-two sizes
//
// Uploads never leave a trace in the drawing state: the pixel-store state is pushed and popped
// around them and the binding they replace is put back, so a texture can be loaded between two
// draws without the second one seeing a different bound texture or unpack row length.
#include "engine/geometry/texture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/geometry/brush.h"
#include "engine/scene/global.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/pixmap.h"
#include "platform/window.h"

namespace tessel {

namespace texture_detail {
namespace {

using platform::PixelFormat;
using platform::Pixmap;
using PixmapRef = std::shared_ptr<Pixmap>;

// ---- [SECTION] upload helpers ----

// The GL face that holds cube face i (the i-th image of a strip, the face BackBufferToTex writes
// with cube_face i): the view toward -X, +Z, +X, -Z, +Y, -Y. Drawing turns cube-map lookups from
// the engine's stored frame back into these directions with a flip of y and z (SetTextureMatrix),
// so the views up and down lie in the GL faces named the other way round.
constexpr GLenum kCubeFaces[6] = {
    GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_POSITIVE_X,
    GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
};

// Saves the pixel-store state and the texture bound to `target` for its lifetime. Inside, rows are
// byte-aligned and start at the window's first pixel; the row length is set per image.
class ScopedTextureUpload {
 public:
  explicit ScopedTextureUpload(GLenum target) : target_(target) {
    glGetIntegerv(
        target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_BINDING_CUBE_MAP : GL_TEXTURE_BINDING_2D,
        &previous_);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  }
  ~ScopedTextureUpload() {
    glPopClientAttrib();
    glBindTexture(target_, static_cast<GLuint>(previous_));
  }
  ScopedTextureUpload(const ScopedTextureUpload&) = delete;
  ScopedTextureUpload& operator=(const ScopedTextureUpload&) = delete;

 private:
  GLenum target_;
  GLint previous_ = 0;
};

// One level of one image. The pixmap may be a window into a wider image: the row length tells GL
// how far apart its rows lie, so the window is uploaded in place.
void TexImage(GLenum target, int level, const Pixmap& image) {
  glPixelStorei(GL_UNPACK_ROW_LENGTH, image.pitch() / platform::BytesPerPixel(image.format()));
  glTexImage2D(target, level, GL_RGBA8, image.width(), image.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
               image.pixels());
}

// Uploads `frame` (RGBA, perhaps a window into a wider image) as frame `index` of `texture`, with its mipmap chain
// when the texture is mipmapped. False when the power-of-two copy cannot be made; the GL name is
// stored in gltex as soon as it exists, so a failed texture can still be cleaned up from there.
bool UploadFrame(TTexture& texture, const PixmapRef& frame, int index) {
  PixmapRef image = TTexture::AdjustPixmap(frame);
  if (!image) return false;
  texture.width = image->width();
  texture.height = image->height();

  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  (*texture.gltex)[static_cast<size_t>(index)] = name;

  if (!(texture.flags & kTexMipmapped)) {
    TexImage(GL_TEXTURE_2D, 0, *image);
    texture.no_mipmaps = 0;
    return true;
  }
  int level = 0;
  for (;;) {
    TexImage(GL_TEXTURE_2D, level, *image);
    const int w = image->width(), h = image->height();
    if (w == 1 && h == 1) break;
    image = image->Resize(w > 1 ? w / 2 : 1, h > 1 ? h / 2 : 1);
    if (!image) return false;
    ++level;
  }
  texture.no_mipmaps = level;
  return true;
}

// Uploads the texture's no_frames frames, cut from its pixmap as its frame fields say: row by row
// from the top-left, starting at first_frame. False as soon as one frame cannot be made.
bool UploadFrames(TTexture& texture) {
  const PixmapRef& image = texture.pixmap;
  const int per_row = image->width() / texture.frame_width;
  int column = texture.first_frame % per_row;
  int row = texture.first_frame / per_row;
  for (int i = 0; i < texture.no_frames; ++i) {
    PixmapRef window = image->Window(column * texture.frame_width, row * texture.frame_height,
                                     texture.frame_width, texture.frame_height);
    if (!UploadFrame(texture, window, i)) return false;
    if (++column == per_row) {
      column = 0;
      ++row;
    }
  }
  return true;
}

// Uploads the six faces of `image` (side by side, each face_width wide) to one new cube-map name.
// A face is uploaded bottom row first, as BackBufferToTex copies the screen: the flip that turns
// lookups into the engine's frame also turns each face's rows over, so a picture uploaded top row
// first would be drawn upside down (and the cube as a whole upside down, up and down exchanged).
bool UploadCubeFaces(TTexture& texture, const PixmapRef& image, int face_width) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_CUBE_MAP, name);
  (*texture.gltex)[0] = name;
  texture.no_mipmaps = 0;  // cube maps never carry a mipmap chain
  for (int face = 0; face < 6; ++face) {
    PixmapRef window = image->Window(face * face_width, 0, face_width, image->height());
    PixmapRef adjusted = TTexture::AdjustPixmap(window);
    if (!adjusted) return false;
    PixmapRef turned = Pixmap::Create(adjusted->width(), adjusted->height(), adjusted->format(), 1);
    if (!turned) return false;
    const size_t row_bytes = static_cast<size_t>(adjusted->width()) *
                             static_cast<size_t>(platform::BytesPerPixel(adjusted->format()));
    for (int y = 0; y < adjusted->height(); ++y) {
      std::memcpy(turned->Row(adjusted->height() - 1 - y), adjusted->Row(y), row_bytes);
    }
    texture.width = turned->width();
    texture.height = turned->height();
    TexImage(kCubeFaces[face], 0, *turned);
  }
  return true;
}

// Names are deleted only in the context that made them: with it closed they went with it, and in
// a newer context the same numbers may name other textures.
void DeleteNames(TTexture& texture) {
  if (!texture.gltex || !platform::GraphicsOpen()) return;
  if (texture.gl_context != platform::GraphicsContextId()) return;
  for (uint32_t& name : *texture.gltex) {
    if (name != 0) {
      const GLuint gl_name = name;
      glDeleteTextures(1, &gl_name);
      name = 0;
    }
  }
}

// ---- [SECTION] image preparation ----

// The decoded file as the RGBA image a texture is made from, or Null (the decoder has said why).
PixmapRef PrepareImage(const std::string& file, int flags) {
  PixmapRef image = platform::LoadPixmap(file);
  if (!image) return nullptr;
  if (platform::HasAlpha(image->format())) {
    // The file's own alpha wins over alpha from colour.
    if (image->format() != PixelFormat::kRGBA8888) image = image->Convert(PixelFormat::kRGBA8888);
  } else if (flags & kTexAlpha) {
    image = TTexture::ApplyAlpha(image);
  } else {
    image = image->Convert(PixelFormat::kRGBA8888);
  }
  if (image && (flags & kTexMasked)) image = image->Mask(0, 0, 0);
  if (!image) platform::DebugLog("ERROR: Cannot prepare texture image: " + file);
  return image;
}

// Pulls a texture that could not be made back out of the engine: its GL names go and it leaves
// tex_list when this load put it there.
void Abandon(const TextureRef& texture, bool listed_here) {
  DeleteNames(*texture);
  texture->gltex = std::make_shared<std::vector<uint32_t>>();
  texture->pixmap = nullptr;
  if (listed_here) TTexture::tex_list.Remove(texture);
}

std::string Size(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// Uploading needs the window's OpenGL context; without it the calls would go nowhere (or worse).
bool GraphicsReady(const char* operation) {
  if (platform::GraphicsOpen()) return true;
  platform::DebugLog(std::string(operation) + ": no graphics open; call Graphics3D first");
  return false;
}

// A texture about to receive `count` images gets a new name array: names it held before are
// deleted, and an array another texture object may share is never rewritten in place.
void NewImageSet(TTexture& texture, size_t count) {
  texture.freed = false;  // filled again: a texture like any other
  DeleteNames(texture);
  texture.gltex = std::make_shared<std::vector<uint32_t>>(count, 0u);
  texture.gl_context = platform::GraphicsContextId();
}

}  // namespace
}  // namespace texture_detail

using texture_detail::PixmapRef;

// ---- [SECTION] creating and loading ----

TextureRef TTexture::CreateTexture(int width, int height, int flags, int frames,
                                   TextureRef texture) {
  if (flags & kTexCubeMap) return CreateCubeMapTexture(width, height, flags, std::move(texture));
  if (width < 0 || height < 0 || frames < 0 || (frames > 0 && (width == 0 || height == 0))) {
    platform::DebugLog("CreateTexture: size " + texture_detail::Size(width, height) + " with " +
                       std::to_string(frames) + " frames holds no image; nothing created");
    return nullptr;
  }
  PixmapRef image;
  if (frames > 0) {
    const int64_t strip_width = int64_t{frames} * width;
    if (strip_width <= platform::kMaxPixmapSide) {
      image = platform::Pixmap::Create(static_cast<int>(strip_width), height,
                                       platform::PixelFormat::kRGBA8888, 4);
    }
    if (!image) {
      platform::DebugLog("CreateTexture: " + std::to_string(frames) + " frames of " +
                         texture_detail::Size(width, height) + " are too large; nothing created");
      return nullptr;
    }
  }
  if (frames > 0 && !texture_detail::GraphicsReady("CreateTexture")) return nullptr;
  const bool listed_here = texture == nullptr;
  if (listed_here) {
    texture = std::make_shared<TTexture>();
    tex_list.AddLast(texture);
  }
  texture->pixmap = image;
  texture->flags = flags;
  texture->no_frames = frames;
  // The frames stand side by side in one row of the blank image.
  texture->cube_images = false;
  texture->frame_width = width;
  texture->frame_height = height;
  texture->first_frame = 0;
  texture_detail::NewImageSet(*texture, static_cast<size_t>(frames));
  if (frames == 0) return texture;

  texture_detail::ScopedTextureUpload upload(GL_TEXTURE_2D);
  if (!texture_detail::UploadFrames(*texture)) {
    platform::DebugLog("CreateTexture: the power-of-two copy of a " +
                       texture_detail::Size(width, height) + " frame is too large");
    texture_detail::Abandon(texture, listed_here);
    return nullptr;
  }
  return texture;
}

TextureRef TTexture::LoadTexture(const std::string& file, int flags, TextureRef texture) {
  return LoadAnimTexture(file, flags, 0, 0, 0, 1, std::move(texture));
}

TextureRef TTexture::LoadAnimTexture(const std::string& file, int flags, int frame_width,
                                     int frame_height, int first_frame, int frame_count,
                                     TextureRef texture) {
  if (flags & kTexCubeMap) return LoadCubeMapTexture(file, flags, std::move(texture));
  if (!texture) texture = std::make_shared<TTexture>();
  std::string found = file;
  if (!FileFind(found)) return nullptr;

  texture->file = found;
  texture->flags = flags;
  texture->file_abs = FileAbs(found);
  texture->FilterFlags();
  // A texture handed in that is already listed (a reload into it) keeps its one place in the list.
  const bool listed_here = !tex_list.Contains(texture);
  if (listed_here) tex_list.AddLast(texture);

  PixmapRef image = texture_detail::PrepareImage(found, texture->flags);
  if (!image) {
    texture_detail::Abandon(texture, listed_here);
    return nullptr;
  }
  texture->pixmap = image;

  if (frame_count == 0) {
    // Asked for no frames: a texture without images, as CreateTexture makes for 0 frames.
    texture->no_frames = 0;
    texture_detail::NewImageSet(*texture, 0);
    return texture;
  }
  if (!texture_detail::GraphicsReady("LoadAnimTexture")) {
    texture_detail::Abandon(texture, listed_here);
    return nullptr;
  }
  if (frame_width == 0 && frame_height == 0) {
    frame_width = image->width();
    frame_height = image->height();
  }
  // Only frames that lie wholly inside the image are made: the run from first_frame is cut where
  // the grid ends, and a frame of no size or larger than the image leaves no frame at all.
  const int per_row = frame_width > 0 ? image->width() / frame_width : 0;
  const int rows = frame_height > 0 ? image->height() / frame_height : 0;
  const int64_t in_grid = int64_t{per_row} * rows;
  const int64_t available = first_frame >= 0 && first_frame < in_grid ? in_grid - first_frame : 0;
  const int count = static_cast<int>(std::min<int64_t>(std::max(frame_count, 0), available));
  if (count == 0) {
    platform::DebugLog("LoadAnimTexture: no " + texture_detail::Size(frame_width, frame_height) +
                       " frame from frame " + std::to_string(first_frame) + " fits the " +
                       texture_detail::Size(image->width(), image->height()) + " image " + found +
                       "; nothing loaded");
    texture_detail::Abandon(texture, listed_here);
    return nullptr;
  }
  if (count < frame_count) {
    platform::DebugLog("LoadAnimTexture: " + std::to_string(frame_count) + " frames asked from " +
                       found + ", " + std::to_string(count) + " fit the image; kept those");
  }

  texture->no_frames = count;
  texture->cube_images = false;
  texture->frame_width = frame_width;
  texture->frame_height = frame_height;
  texture->first_frame = first_frame;
  texture_detail::NewImageSet(*texture, static_cast<size_t>(count));
  texture_detail::ScopedTextureUpload upload(GL_TEXTURE_2D);
  if (!texture_detail::UploadFrames(*texture)) {
    platform::DebugLog("LoadAnimTexture: the power-of-two copy of a frame of " + found +
                       " is too large; nothing loaded");
    texture_detail::Abandon(texture, listed_here);
    return nullptr;
  }
  return texture;
}

TextureRef TTexture::CreateCubeMapTexture(int width, int height, int flags, TextureRef texture) {
  PixmapRef image;
  if (width > 0 && height > 0 && int64_t{width} * 6 <= platform::kMaxPixmapSide) {
    image = platform::Pixmap::Create(width * 6, height, platform::PixelFormat::kRGBA8888, 4);
  }
  if (!image) {
    platform::DebugLog("CreateCubeMapTexture: faces of " + texture_detail::Size(width, height) +
                       " cannot be made; nothing created");
    return nullptr;
  }
  if (!texture_detail::GraphicsReady("CreateCubeMapTexture")) return nullptr;
  const bool listed_here = texture == nullptr;
  if (listed_here) {
    texture = std::make_shared<TTexture>();
    tex_list.AddLast(texture);
  }
  texture->pixmap = image;
  texture->flags = flags;
  texture->no_frames = 1;
  texture->cube_images = true;
  texture_detail::NewImageSet(*texture, 1);

  texture_detail::ScopedTextureUpload upload(GL_TEXTURE_CUBE_MAP);
  if (!texture_detail::UploadCubeFaces(*texture, image, width)) {
    platform::DebugLog("CreateCubeMapTexture: the power-of-two copy of a " +
                       texture_detail::Size(width, height) + " face is too large");
    texture_detail::Abandon(texture, listed_here);
    return nullptr;
  }
  return texture;
}

TextureRef TTexture::LoadCubeMapTexture(const std::string& file, int flags, TextureRef texture) {
  if (!texture) texture = std::make_shared<TTexture>();
  std::string found = file;
  if (!FileFind(found)) return nullptr;

  texture->file = found;
  texture->flags = flags;
  texture->file_abs = FileAbs(found);
  texture->FilterFlags();
  // Cube maps are large and usually shared by many meshes: an equal one already loaded is reused.
  TextureRef listed = texture->TexInList();
  if (listed && listed != texture) return listed;
  const bool listed_here = listed == nullptr;
  if (listed_here) tex_list.AddLast(texture);

  PixmapRef image = texture_detail::PrepareImage(found, texture->flags);
  if (!image) {
    texture_detail::Abandon(texture, listed_here);
    return nullptr;
  }
  const int face_width = image->width() / 6;
  if (face_width == 0) {
    platform::DebugLog("LoadCubeMapTexture: " + found + " (" +
                       texture_detail::Size(image->width(), image->height()) +
                       ") is too narrow for six faces; nothing loaded");
    texture_detail::Abandon(texture, listed_here);
    return nullptr;
  }
  if (!texture_detail::GraphicsReady("LoadCubeMapTexture")) {
    texture_detail::Abandon(texture, listed_here);
    return nullptr;
  }
  texture->pixmap = image;
  texture->no_frames = 1;
  texture->cube_images = true;
  texture_detail::NewImageSet(*texture, 1);

  texture_detail::ScopedTextureUpload upload(GL_TEXTURE_CUBE_MAP);
  if (!texture_detail::UploadCubeFaces(*texture, image, face_width)) {
    platform::DebugLog("LoadCubeMapTexture: the power-of-two copy of a face of " + found +
                       " is too large; nothing loaded");
    texture_detail::Abandon(texture, listed_here);
    return nullptr;
  }
  return texture;
}

// ---- [SECTION] methods ----

int TTexture::FreeTexture() {
  for (auto it = tex_list.begin(); it != tex_list.end(); ++it) {
    if ((*it).get() == this) {
      tex_list.RemoveLink(it.link());
      break;
    }
  }
  pixmap = nullptr;
  freed = true;
  texture_detail::DeleteNames(*this);
  // A new array, not a cleared one: brushes still holding the old array no longer match this
  // texture's (empty) image set.
  gltex = std::make_shared<std::vector<uint32_t>>();
  return 0;
}

int TTexture::TextureBlend(int mode) {
  blend = mode;
  return 0;
}

int TTexture::TextureCoords(int set) {
  coords = set;
  return 0;
}

int TTexture::ScaleTexture(float u, float v) {
  u_scale = 1.0f / u;
  v_scale = 1.0f / v;
  return 0;
}

int TTexture::PositionTexture(float u, float v) {
  u_pos = -u;
  v_pos = -v;
  return 0;
}

int TTexture::RotateTexture(float degrees) {
  angle = degrees;
  return 0;
}

int TTexture::SetCubeFace(int face) {
  cube_face = face;
  return 0;
}

int TTexture::SetCubeMode(int mode) {
  cube_mode = mode;
  return 0;
}

int TTexture::BackBufferToTex(int level, int frame) {
  if (!texture_detail::GraphicsReady("BackBufferToTex")) return 0;
  ReviveImages();
  const bool cube = (flags & kTexCubeMap) != 0;
  const size_t names = gltex ? gltex->size() : 0;
  if (level < 0) {
    platform::DebugLog("BackBufferToTex: mipmap level " + std::to_string(level) +
                       " is negative; nothing copied");
    return 0;
  }
  if (cube && (cube_face < 0 || cube_face > 5 || names == 0)) {
    platform::DebugLog("BackBufferToTex: cube face " + std::to_string(cube_face) +
                       (names == 0 ? " of a texture without images" : " is not 0-5") +
                       "; nothing copied");
    return 0;
  }
  if (!cube && (frame < 0 || static_cast<size_t>(frame) >= names)) {
    platform::DebugLog("BackBufferToTex: frame " + std::to_string(frame) + " outside the " +
                       std::to_string(names) + " frames of the texture; nothing copied");
    return 0;
  }
  const GLenum bind_target = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
  const GLenum target = cube ? texture_detail::kCubeFaces[cube_face] : GL_TEXTURE_2D;
  const GLuint name = (*gltex)[cube ? 0 : static_cast<size_t>(frame)];

  GLint previous = 0;
  glGetIntegerv(cube ? GL_TEXTURE_BINDING_CUBE_MAP : GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(bind_target, name);
  // GL window rows count from the bottom: the top-left width x height pixels start at this row.
  glCopyTexImage2D(target, level, GL_RGBA8, 0, TGlobal::height - height, width, height, 0);
  glBindTexture(bind_target, static_cast<GLuint>(previous));
  return 0;
}

bool TTexture::FreedQuery(const char* operation) const {
  if (!freed) return false;
  platform::DebugLog(std::string(operation) + ": the texture has been freed; returning 0");
  return true;
}

int TTexture::TextureWidth() const { return FreedQuery("TextureWidth") ? 0 : width; }

int TTexture::TextureHeight() const { return FreedQuery("TextureHeight") ? 0 : height; }

std::string TTexture::TextureName() const {
  return FreedQuery("TextureName") ? std::string() : file_abs;
}

int TTexture::CountMipmaps() const { return FreedQuery("CountMipmaps") ? 0 : no_mipmaps; }

int TTexture::MipmapWidth(int level) const {
  if (FreedQuery("MipmapWidth")) return 0;
  if (level < 0 || level > no_mipmaps) return 0;
  return std::max(1, width >> std::min(level, 31));
}

int TTexture::MipmapHeight(int level) const {
  if (FreedQuery("MipmapHeight")) return 0;
  if (level < 0 || level > no_mipmaps) return 0;
  return std::max(1, height >> std::min(level, 31));
}

bool TTexture::ReviveImages() {
  const uint32_t context = platform::GraphicsContextId();
  if (context == 0 || !gltex) return false;
  if (gl_context == context) return true;
  const bool named = std::any_of(gltex->begin(), gltex->end(), [](uint32_t n) { return n != 0; });
  gl_context = context;
  if (!named) return true;

  // In this context the old names name nothing, or another texture. The array is refilled in
  // place: it stays the identity brushes compare this texture by.
  std::fill(gltex->begin(), gltex->end(), 0u);
  const bool layout_known =
      pixmap && (cube_images ? gltex->size() == 1 && pixmap->width() >= 6
                             : gltex->size() == static_cast<size_t>(std::max(no_frames, 0)) &&
                                   frame_width > 0 && frame_height > 0 &&
                                   frame_width <= pixmap->width() &&
                                   frame_height <= pixmap->height());
  bool made = false;
  if (layout_known) {
    texture_detail::ScopedTextureUpload upload(cube_images ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D);
    made = cube_images ? texture_detail::UploadCubeFaces(*this, pixmap, pixmap->width() / 6)
                       : texture_detail::UploadFrames(*this);
  }
  if (!made) {
    texture_detail::DeleteNames(*this);
    platform::DebugLog("Texture " + (file.empty() ? std::string("(created)") : file) +
                       ": its images cannot be made again for the new graphics window; it is "
                       "not drawn");
    return false;
  }
  return true;
}

// ---- [SECTION] helpers ----

TextureRef TTexture::GetBrushTexture(const TBrush& brush, int index) {
  if (index < 0 || index >= TBrush::kLayers) {
    platform::DebugLog("GetBrushTexture: layer index " + std::to_string(index) +
                       " is outside 0-7; no texture");
    return nullptr;
  }
  return brush.tex[static_cast<size_t>(index)];
}

int TTexture::ClearTextureFilters() {
  TTextureFilter::filter_list.Clear();
  return 0;
}

int TTexture::TextureFilter(const std::string& text, int flags) {
  auto filter = std::make_shared<TTextureFilter>();
  filter->text = text;
  filter->flags = flags;
  TTextureFilter::filter_list.AddLast(filter);
  return 0;
}

int TTexture::FileFind(std::string& file) {
  // A directory opens for reading here but holds no image, so it does not count as found.
  const auto can_open = [](const std::string& name) {
    std::FILE* handle = std::fopen(name.c_str(), "rb");
    if (handle == nullptr) return false;
    std::fclose(handle);
    return platform::FileType(name) != platform::FileKind::kDirectory;
  };
  if (can_open(file)) return 1;

  // Model files name their textures by the path they had where they were made; the texture is
  // usually found beside the program instead.
  for (const char separator : {'\\', '/'}) {
    const size_t last = file.rfind(separator);
    if (last != std::string::npos) file.erase(0, last + 1);
  }
  if (can_open(file)) return 1;
  platform::DebugLog("ERROR: Cannot find texture: " + file);
  return 0;
}

std::string TTexture::FileAbs(const std::string& file) {
  // A name with a drive letter or starting at the root is absolute already; prefixing the current
  // directory to "/tmp/a.png" would make a path that does not exist.
  const bool absolute = file.find(':') != std::string::npos ||
                        (!file.empty() && (file[0] == '/' || file[0] == '\\'));
  std::string path = absolute ? file : platform::CurrentDir() + "/" + file;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

TextureRef TTexture::TexInList() const {
  for (const TextureRef& other : tex_list) {
    if (other->file == file && other->flags == flags && other->u_scale == u_scale &&
        other->v_scale == v_scale && other->u_pos == u_pos && other->v_pos == v_pos &&
        other->angle == angle) {
      return other;
    }
  }
  return nullptr;
}

int TTexture::FilterFlags() {
  for (const std::shared_ptr<TTextureFilter>& filter : TTextureFilter::filter_list) {
    if (file.find(filter->text) != std::string::npos) flags |= filter->flags;
  }
  return 0;
}

std::shared_ptr<platform::Pixmap> TTexture::AdjustPixmap(
    const std::shared_ptr<platform::Pixmap>& pixmap) {
  if (!pixmap) {
    platform::DebugLog("AdjustPixmap: no pixmap given");
    return nullptr;
  }
  const int w = Pow2Size(pixmap->width()), h = Pow2Size(pixmap->height());
  if (w == pixmap->width() && h == pixmap->height()) return pixmap;
  return pixmap->Resize(w, h);
}

int TTexture::Pow2Size(int n) {
  if (n > (1 << 30)) {
    platform::DebugLog("Pow2Size: " + std::to_string(n) + " has no power of two above it in range");
    return 0;
  }
  int size = 1;
  while (size < n) size <<= 1;
  return size;
}

std::shared_ptr<platform::Pixmap> TTexture::ApplyAlpha(
    const std::shared_ptr<platform::Pixmap>& pixmap) {
  if (!pixmap) {
    platform::DebugLog("ApplyAlpha: no pixmap given");
    return nullptr;
  }
  // Convert always copies, so the alpha can be written straight into its result.
  PixmapRef out = pixmap->Convert(platform::PixelFormat::kRGBA8888);
  if (!out) return nullptr;
  for (int y = 0; y < out->height(); ++y) {
    uint8_t* p = out->Row(y);
    for (int x = 0; x < out->width(); ++x, p += 4) {
      const float sum = static_cast<float>(p[0] + p[1] + p[2]);
      p[3] = static_cast<uint8_t>(sum * 0.33333334f);
    }
  }
  return out;
}

void TTexture::ResetClassState() { tex_list.Clear(); }

void TTextureFilter::ResetClassState() { filter_list.Clear(); }

}  // namespace tessel
