// Writing B3D model files (see b3d_writer.h).
#include "tools/b3d_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace tessel::b3d {

// ---- chunks ----

void ChunkWriter::Begin(const char* tag) {
  // Every chunk is a 4-byte tag, a 4-byte little-endian length, then the body; the length slot is
  // written as zero here and its offset is kept for End.
  Raw(tag, 4);
  open_.push_back(bytes_.size());
  Int(0);
}

void ChunkWriter::End() {
  if (open_.empty()) return;
  const size_t at = open_.back();
  open_.pop_back();
  // The length counts only the bytes after the length field: Begin("ANIM"), two Ints and a Float
  // leave 12 bytes, so 12 is patched in. open_ is a stack, so nested chunks close innermost first.
  const int32_t length = static_cast<int32_t>(bytes_.size() - at - 4);
  for (int i = 0; i < 4; ++i) {
    bytes_[at + static_cast<size_t>(i)] =
        static_cast<uint8_t>(static_cast<uint32_t>(length) >> (8 * i));
  }
}

void ChunkWriter::Int(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void ChunkWriter::Float(float v) {
  uint32_t u = 0;
  // The float's bit pattern goes out through Int, so it is little-endian like the integers.
  std::memcpy(&u, &v, 4);
  Int(static_cast<int32_t>(u));
}

void ChunkWriter::String(const std::string& s) {
  Raw(s.data(), s.size());
  bytes_.push_back(0);
}

void ChunkWriter::Raw(const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + n);
}

bool ChunkWriter::Save(const std::string& path) const { return SaveBytes(bytes_, path); }

bool SaveBytes(const std::vector<uint8_t>& bytes, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// ---- whole models ----

namespace {

// The bits match the KEYS chunk flags: 1 position, 2 scale, 4 rotation.
int KeyFlags(const Key& k) {
  return (k.has_pos ? 1 : 0) | (k.has_scale ? 2 : 0) | (k.has_rot ? 4 : 0);
}

void WriteMesh(ChunkWriter& w, const Node& node) {
  w.Begin("MESH");
  w.Int(node.mesh_brush);
  w.Begin("VRTS");
  // Each vertex takes 3 floats, 3 more for normals with bit 1, 4 for colour with bit 2, and
  // tex_sets times tex_components for coordinates; flags 1 with the defaults gives 3 + 3 + 2 = 8.
  w.Int(node.vertex_flags);
  w.Int(node.tex_sets);
  w.Int(node.tex_components);
  for (const Vertex& v : node.vertices) {
    w.Float(v.x);
    w.Float(v.y);
    w.Float(v.z);
    if (node.vertex_flags & 1) {
      w.Float(v.nx);
      w.Float(v.ny);
      w.Float(v.nz);
    }
    if (node.vertex_flags & 2) {
      w.Float(v.r);
      w.Float(v.g);
      w.Float(v.b);
      w.Float(v.a);
    }
    for (int set = 0; set < node.tex_sets; ++set) {
      for (int c = 0; c < node.tex_components; ++c) w.Float(c == 0 ? v.u : c == 1 ? v.v : 0.0f);
    }
  }
  w.End();
  for (const TriangleSet& set : node.tris) {
    w.Begin("TRIS");
    w.Int(set.brush);
    for (int i : set.indices) w.Int(i);
    w.End();
  }
  w.End();
}

void WriteKeys(ChunkWriter& w, const std::vector<Key>& keys) {
  std::vector<int> order;  // distinct flag sets in order of first use
  for (const Key& k : keys) {
    const int f = KeyFlags(k);
    // One KEYS chunk holds a single flag set. Keys flagged 5, 1, 5 give order {5, 1}: the first
    // chunk holds the first and third key, the second chunk the middle one.
    if (std::find(order.begin(), order.end(), f) == order.end()) order.push_back(f);
  }
  for (int flags : order) {
    w.Begin("KEYS");
    w.Int(flags);
    for (const Key& k : keys) {
      if (KeyFlags(k) != flags) continue;
      // Per key: the frame, then position, scale and rotation in that order, each only when
      // present.
      w.Int(k.frame);
      if (k.has_pos) {
        w.Float(k.px);
        w.Float(k.py);
        w.Float(k.pz);
      }
      if (k.has_scale) {
        w.Float(k.sx);
        w.Float(k.sy);
        w.Float(k.sz);
      }
      if (k.has_rot) {
        w.Float(k.qw);
        w.Float(k.qx);
        w.Float(k.qy);
        w.Float(k.qz);
      }
    }
    w.End();
  }
}

void WriteNode(ChunkWriter& w, const Node& node) {
  w.Begin("NODE");
  w.String(node.name);
  for (float f :
       {node.px, node.py, node.pz, node.sx, node.sy, node.sz, node.qw, node.qx, node.qy, node.qz}) {
    w.Float(f);
  }
  // A node marked both mesh and bone is written as a mesh only.
  if (node.is_mesh) {
    WriteMesh(w, node);
  } else if (node.is_bone) {
    w.Begin("BONE");
    for (const auto& [vertex, weight] : node.weights) {
      w.Int(vertex);
      w.Float(weight);
    }
    w.End();
  }
  WriteKeys(w, node.keys);
  if (node.has_anim) {
    w.Begin("ANIM");
    w.Int(0);
    w.Int(node.frames);
    w.Float(node.fps);
    w.End();
  }
  // Children go inside this NODE chunk, so the End below closes the parent after all of them.
  for (const Node& child : node.children) WriteNode(w, child);
  w.End();
}

}  // namespace

std::vector<uint8_t> Write(const Model& model) {
  ChunkWriter w;
  w.Begin("BB3D");
  // The whole file is one BB3D chunk holding the version, an optional TEXS and BRUS, then the root
  // NODE.
  w.Int(model.version);
  if (!model.textures.empty()) {
    w.Begin("TEXS");
    for (const Texture& t : model.textures) {
      w.String(t.file);
      w.Int(t.flags);
      w.Int(t.blend);
      for (float f : {t.u_pos, t.v_pos, t.u_scale, t.v_scale, t.rotation}) w.Float(f);
    }
    w.End();
  }
  if (!model.brushes.empty()) {
    int count = model.brush_texture_count;
    // With a negative count the longest list decides: brushes with 1 and 3 textures give 3, and
    // the first brush's id is followed by two -1s. A smaller given count cuts longer lists short.
    if (count < 0) {
      count = 0;
      for (const Brush& b : model.brushes)
        count = std::max(count, static_cast<int>(b.textures.size()));
    }
    w.Begin("BRUS");
    w.Int(count);
    for (const Brush& b : model.brushes) {
      w.String(b.name);
      for (float f : {b.r, b.g, b.b, b.a, b.shininess}) w.Float(f);
      w.Int(b.blend);
      w.Int(b.fx);
      for (int i = 0; i < count; ++i) {
        w.Int(i < static_cast<int>(b.textures.size()) ? b.textures[static_cast<size_t>(i)] : -1);
      }
    }
    w.End();
  }
  WriteNode(w, model.root);
  w.End();
  return w.Bytes();
}

bool Save(const Model& model, const std::string& path) { return SaveBytes(Write(model), path); }

// ---- the sample model ----

Model SampleModel(const std::string& texture_file) {
  constexpr int kRings = 5;
  constexpr int kSegments = 8;
  constexpr int kPerRing = kSegments + 1;  // the seam vertex twice, for the texture's wrap
  constexpr double kPi = 3.14159265358979323846;

  Model m;
  m.textures.push_back(Texture{texture_file, 1, 2});
  Brush brush;
  brush.name = "Skin";
  brush.textures = {0};
  m.brushes.push_back(brush);

  Node& column = m.root;
  column.name = "Column";
  column.is_mesh = true;
  column.vertex_flags = 1;
  for (int r = 0; r < kRings; ++r) {
    for (int k = 0; k < kPerRing; ++k) {
      // k = 0 and k = 8 share a place but get u of 0 and 1; 5 rings of 9 give 45 vertices.
      const double a = 2.0 * kPi * k / kSegments;
      Vertex v;
      v.x = static_cast<float>(0.5 * std::cos(a));
      v.y = static_cast<float>(r);
      v.z = static_cast<float>(0.5 * std::sin(a));
      v.nx = static_cast<float>(std::cos(a));
      v.nz = static_cast<float>(std::sin(a));
      v.u = static_cast<float>(k) / kSegments;
      // v runs from 1 on the bottom ring to 0 on the top ring.
      v.v = 1.0f - static_cast<float>(r) / (kRings - 1);
      column.vertices.push_back(v);
    }
  }
  TriangleSet sides;
  sides.brush = 0;
  for (int r = 0; r + 1 < kRings; ++r) {
    for (int k = 0; k < kSegments; ++k) {
      // The 4 x 8 quads give two triangles each, 64 in all; for r = 0, k = 0 the corners are b0 =
      // 0, b1 = 1, t0 = 9, t1 = 10.
      const int b0 = r * kPerRing + k, b1 = b0 + 1, t0 = b0 + kPerRing, t1 = t0 + 1;
      // Clockwise seen from outside: the front side faces out.
      sides.indices.insert(sides.indices.end(), {t0, t1, b1, t0, b1, b0});
    }
  }
  column.tris.push_back(sides);
  column.has_anim = true;
  column.frames = 60;

  auto ring_weights = [&](int ring, float weight, Node& bone) {
    // Ring r holds vertex ids r * 9 to r * 9 + 8, the order they were pushed in.
    for (int k = 0; k < kPerRing; ++k) bone.weights.emplace_back(ring * kPerRing + k, weight);
  };
  Node lower;
  lower.name = "Lower";
  lower.is_bone = true;
  ring_weights(0, 1.0f, lower);
  ring_weights(1, 1.0f, lower);
  // Ring 2 takes 0.5 from each bone, so its weights add up to 1.
  ring_weights(2, 0.5f, lower);
  for (int frame : {0, 60}) {
    Key k;
    k.frame = frame;
    k.has_pos = k.has_rot = true;
    lower.keys.push_back(k);
  }
  Node upper;
  upper.name = "Upper";
  upper.is_bone = true;
  upper.py = 2;
  ring_weights(2, 0.5f, upper);
  ring_weights(3, 1.0f, upper);
  ring_weights(4, 1.0f, upper);
  const float half = static_cast<float>(std::sin(kPi / 6.0));  // 60 degrees: sin and cos of 30
  const float cosh = static_cast<float>(std::cos(kPi / 6.0));
  for (int frame : {0, 15, 30, 45, 60}) {
    Key k;
    k.frame = frame;
    k.has_pos = k.has_rot = true;
    k.py = 2;
    // Frames 0, 30 and 60 keep the identity rotation, so the turn rises to its peak at 15 (about
    // z) or 45 (about x) and returns.
    if (frame == 15) {
      k.qw = cosh;
      k.qz = half;
    } else if (frame == 45) {
      k.qw = cosh;
      k.qx = half;
    }
    upper.keys.push_back(k);
  }
  // Children are copied into their parents, so upper must be complete before lower, and lower
  // before the column.
  lower.children.push_back(upper);
  column.children.push_back(lower);
  return m;
}

bool SaveSampleTexture(const std::string& path) {
  constexpr int kSize = 32;
  std::vector<uint8_t> tga(18, 0);
  tga[2] = 2;  // uncompressed true colour
  // Width and height are little-endian 16-bit fields at bytes 12 and 14; 32 fits in the low byte.
  // Byte 16 is the bit depth.
  tga[12] = kSize;
  tga[14] = kSize;
  tga[16] = 24;
  tga[17] = 0x20;  // rows from the top
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // Squares of 8 x 8 pixels alternate: (0,0) is light, (8,0) dark.
      const bool light = ((x / 8) + (y / 8)) % 2 == 0;
      // blue, green, red
      tga.push_back(light ? 40 : 30);
      tga.push_back(light ? 200 : 60);
      tga.push_back(light ? 240 : 160);
    }
  }
  return SaveBytes(tga, path);
}

bool SaveSample(const std::string& model_path, const std::string& texture_name) {
  const size_t slash = model_path.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "" : model_path.substr(0, slash + 1);
  // The texture is written first, and the model only if that succeeds; the model names the texture
  // without the folder.
  return SaveSampleTexture(folder + texture_name) && Save(SampleModel(texture_name), model_path);
}

}  // namespace tessel::b3d
