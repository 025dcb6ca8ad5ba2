// Writing B3D model files: the project's own models for tests, fuzz seeds, benchmarks and examples.
//
// ChunkWriter is the low level: chunks whose lengths are patched in when they end, and raw values,
// so hand-made and deliberately broken files can be put together. Write/Save turn a whole Model
// description into a file. Nothing here depends on the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tessel::b3d {

class ChunkWriter {
 public:
  void Begin(const char* tag);  // 4-character tag; the length is filled in by End
  void End();                   // ends the innermost open chunk
  void Int(int32_t v);
  void Float(float v);
  void String(const std::string& s);  // the characters and a zero byte
  void Raw(const void* data, size_t n);
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  bool Save(const std::string& path) const;

 private:
  std::vector<uint8_t> bytes_;
  std::vector<size_t> open_;  // offsets of the length fields of the open chunks
};

// Writes `bytes` to `path`; false when the file cannot be written.
bool SaveBytes(const std::vector<uint8_t>& bytes, const std::string& path);

struct Vertex {
  float x = 0, y = 0, z = 0;
  float nx = 0, ny = 0, nz = 0;
  float r = 1, g = 1, b = 1, a = 1;
  float u = 0, v = 0;  // every texture-coordinate set gets these; components beyond 2 are 0
};
struct Texture {
  std::string file;
  int flags = 1;
  int blend = 2;
  float u_pos = 0, v_pos = 0, u_scale = 1, v_scale = 1, rotation = 0;  // rotation in radians
};
struct Brush {
  std::string name;
  float r = 1, g = 1, b = 1, a = 1, shininess = 0;
  int blend = 1, fx = 0;
  std::vector<int> textures;  // texture ids; padded with -1 to the chunk's texture count
};
struct TriangleSet {
  int brush = -1;
  std::vector<int> indices;  // 3 per triangle
};
struct Key {
  int frame = 0;
  bool has_pos = false, has_scale = false, has_rot = false;
  float px = 0, py = 0, pz = 0, sx = 1, sy = 1, sz = 1, qw = 1, qx = 0, qy = 0, qz = 0;
};
struct Node {
  std::string name;
  float px = 0, py = 0, pz = 0, sx = 1, sy = 1, sz = 1, qw = 1, qx = 0, qy = 0, qz = 0;
  // At most one kind of content: a mesh or a bone (or neither: an empty node).
  bool is_mesh = false;
  int mesh_brush = -1;
  int vertex_flags = 0;  // 1 normals, 2 colours
  int tex_sets = 1, tex_components = 2;
  std::vector<Vertex> vertices;
  std::vector<TriangleSet> tris;  // one TRIS chunk each, in order
  bool is_bone = false;
  std::vector<std::pair<int, float>> weights;  // vertex id, weight
  std::vector<Key> keys;  // one KEYS chunk per distinct set of parts, in order of first use
  bool has_anim = false;  // ANIM chunk, written after the content and keys, before the children
  int frames = 0;
  float fps = 30;
  std::vector<Node> children;
};
struct Model {
  int version = 1;
  std::vector<Texture> textures;  // a TEXS chunk when not empty
  std::vector<Brush> brushes;     // a BRUS chunk when not empty
  int brush_texture_count = -1;   // BRUS texture count; -1: the longest texture list
  Node root;
};

std::vector<uint8_t> Write(const Model& model);
bool Save(const Model& model, const std::string& path);

// A small skinned, animated, textured model of the project's own making: a column of five rings
// along y (0 to 4) on a root mesh "Column", two bones "Lower" (at the origin) and "Upper" (its
// child, 2 up) with the middle ring weighted half to each, and 60 frames: frames 0-30 bend the
// upper half 60 degrees about z and back, frames 30-60 about x and back. Its one texture is
// `texture_file`, named relative to the model's folder.
Model SampleModel(const std::string& texture_file = "sample.tga");
// The sample's texture: a 32 x 32 chequer of two colours as an uncompressed 24-bit TGA.
bool SaveSampleTexture(const std::string& path);
// The sample model at `model_path` and its texture `texture_name` in the same folder.
bool SaveSample(const std::string& model_path, const std::string& texture_name = "sample.tga");

}  // namespace tessel::b3d
