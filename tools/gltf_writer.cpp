// Writing glTF 2.0 model files (see gltf_writer.h).
#include "tools/gltf_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "engine/anim/gltf_library.h"

namespace tessel::gltf {
namespace {

using Mat4 = std::array<double, 16>;  // column-major, as glTF stores matrices

Mat4 Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Returns a times b: element (row, c) sits at c * 4 + row, so the result applies b first to a
// column vector.
Mat4 Multiply(const Mat4& a, const Mat4& b) {
  Mat4 r{};
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      double s = 0;
      for (int k = 0; k < 4; ++k)
        s += a[static_cast<size_t>(k * 4 + row)] * b[static_cast<size_t>(c * 4 + k)];
      r[static_cast<size_t>(c * 4 + row)] = s;
    }
  }
  return r;
}

// Translation, rotation (x, y, z, w) and scale as one matrix.
Mat4 Compose(const std::array<double, 3>& t, const std::array<double, 4>& q,
             const std::array<double, 3>& s) {
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  // The first three columns are the x, y and z axes turned by a unit quaternion, and translation
  // fills the last; scaling each of those columns makes the result T R S, with scale applied
  // first.
  Mat4 m = {1 - 2 * (y * y + z * z),
            2 * (x * y + z * w),
            2 * (x * z - y * w),
            0,
            2 * (x * y - z * w),
            1 - 2 * (x * x + z * z),
            2 * (y * z + x * w),
            0,
            2 * (x * z + y * w),
            2 * (y * z - x * w),
            1 - 2 * (x * x + y * y),
            0,
            t[0],
            t[1],
            t[2],
            1};
  for (int c = 0; c < 3; ++c) {
    for (int row = 0; row < 3; ++row)
      m[static_cast<size_t>(c * 4 + row)] *= s[static_cast<size_t>(c)];
  }
  return m;
}

// The inverse of a matrix made of rotation, scale and translation (general 4x4 inverse).
Mat4 Inverse(const Mat4& m) {
  Mat4 inv{};
  // The sixteen terms are the adjugate of m (its cofactors, transposed); dividing by the
  // determinant gives the inverse.
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
           m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
            m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
           m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // The determinant is expanded along the first column with the cofactors already computed; a
  // singular matrix yields the identity instead of a division by zero.
  const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (det == 0) return Identity();
  for (double& v : inv) v /= det;
  return inv;
}

// A node's placement in glTF's frame: z negated. A B3D rotation (w, x, y, z) turns the engine's
// stored frame (which is glTF's) as the glTF rotation (x, y, -z, w) does.
std::array<double, 3> Translation(float x, float y, float z) { return {x, y, -z}; }
std::array<double, 4> Rotation(float w, float x, float y, float z) { return {x, y, -z, w}; }

std::string Base64(const std::vector<uint8_t>& bytes) {
  static const char* const kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each three bytes become four six-bit digits; a last group of one or two bytes is padded with
  // '='. The single byte 0x4D gives 'T', 'Q' and two '=': "TQ==".
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t v = uint32_t{bytes[i]} << 16;
    if (i + 1 < bytes.size()) v |= uint32_t{bytes[i + 1]} << 8;
    if (i + 2 < bytes.size()) v |= bytes[i + 2];
    out.push_back(kDigits[(v >> 18) & 63]);
    out.push_back(kDigits[(v >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=');
    out.push_back(i + 2 < bytes.size() ? kDigits[v & 63] : '=');
  }
  return out;
}

// The type is sniffed from the first bytes, not the name: the PNG signature, the JPEG
// start-of-image marker, or else generic binary.
std::string MimeType(const std::vector<uint8_t>& bytes) {
  if (bytes.size() >= 4 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' &&
      bytes[3] == 'G') {
    return "image/png";
  }
  if (bytes.size() >= 2 && bytes[0] == 0xff && bytes[1] == 0xd8) return "image/jpeg";
  return "application/octet-stream";
}

// Builds one tinygltf model from a B3D description. Run moves the result out, so a Writer serves
// one model, and the description must outlive it because in_ is a reference.
class Writer {
 public:
  Writer(const b3d::Model& model, std::string folder, Layout layout)
      : in_(model), folder_(std::move(folder)), layout_(layout) {
    out_.asset.version = "2.0";
    out_.asset.generator = "tessel gltf_writer";
    // All binary data goes into this one buffer, index 0, which every view names.
    out_.buffers.emplace_back();
  }

  tinygltf::Model Run();

 private:
  int AddView(const void* data, size_t bytes, int target);
  template <typename T>
  int AddAccessor(const std::vector<T>& values, int type, int component, int count, int target,
                  bool min_max = false);
  int AddNode(const b3d::Node& node, const Mat4& in_mesh, int mesh_node);
  void AddMesh(const b3d::Node& node, int node_index);
  void AddMaterials();
  void AddAnimation();
  void CollectBones(const b3d::Node& node, std::vector<const b3d::Node*>& bones);

  const b3d::Model& in_;
  std::string folder_;
  Layout layout_;
  tinygltf::Model out_;
  std::vector<const b3d::Node*> nodes_;  // glTF node index -> description node
  std::vector<Mat4> in_mesh_;            // glTF node index -> matrix relative to its mesh node
  std::vector<int> mesh_of_;             // glTF node index -> the mesh node above it (-1 none)
  // Turns key frames into seconds: the last animated node with a positive rate met in AddNode,
  // else 30.
  float fps_ = 30;
};

int Writer::AddView(const void* data, size_t bytes, int target) {
  std::vector<unsigned char>& buf = out_.buffers[0].data;
  while (buf.size() % 4 != 0) buf.push_back(0);
  tinygltf::BufferView view;
  view.buffer = 0;
  view.byteOffset = buf.size();
  view.byteLength = bytes;
  view.target = target;
  const auto* p = static_cast<const unsigned char*>(data);
  buf.insert(buf.end(), p, p + bytes);
  out_.bufferViews.push_back(view);
  // Returns the view's index; a target of 0 leaves it untargeted, as for images, skin matrices and
  // animation data.
  return static_cast<int>(out_.bufferViews.size()) - 1;
}

template <typename T>
int Writer::AddAccessor(const std::vector<T>& values, int type, int component, int count,
                        int target, bool min_max) {
  tinygltf::Accessor a;
  a.bufferView = AddView(values.data(), values.size() * sizeof(T), target);
  a.componentType = component;
  a.type = type;
  a.count = static_cast<size_t>(count);
  if (min_max && !values.empty()) {
    // n is the number of components per element: 3 vertices with 9 floats give n = 3, and value i
    // updates component i % n. glTF requires these bounds on POSITION and on animation inputs.
    const size_t n = values.size() / static_cast<size_t>(count);
    a.minValues.assign(n, 1e30);
    a.maxValues.assign(n, -1e30);
    for (size_t i = 0; i < values.size(); ++i) {
      a.minValues[i % n] = std::min(a.minValues[i % n], static_cast<double>(values[i]));
      a.maxValues[i % n] = std::max(a.maxValues[i % n], static_cast<double>(values[i]));
    }
  }
  out_.accessors.push_back(a);
  return static_cast<int>(out_.accessors.size()) - 1;
}

void Writer::AddMaterials() {
  for (const b3d::Texture& t : in_.textures) {
    tinygltf::Sampler sampler;
    // Texture flag 16 clamps u and flag 32 clamps v; otherwise both repeat.
    sampler.wrapS =
        (t.flags & 16) ? TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE : TINYGLTF_TEXTURE_WRAP_REPEAT;
    sampler.wrapT =
        (t.flags & 32) ? TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE : TINYGLTF_TEXTURE_WRAP_REPEAT;
    out_.samplers.push_back(sampler);
    tinygltf::Image image;
    image.name = t.file;
    image.uri = t.file;
    // The external layout keeps the bare file name as URI. Other layouts read the file beside the
    // model, and an unreadable or empty file falls back to the name too.
    if (layout_ != Layout::kExternal) {
      std::ifstream file(folder_ + t.file, std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                 std::istreambuf_iterator<char>());
      if (file && !bytes.empty()) {
        image.mimeType = MimeType(bytes);
        if (layout_ == Layout::kEmbedded) {
          image.uri = "data:" + image.mimeType + ";base64," + Base64(bytes);
        } else {
          // Otherwise the image bytes go into the shared buffer and the URI is cleared.
          image.uri.clear();
          image.bufferView = AddView(bytes.data(), bytes.size(), 0);
        }
      }
    }
    out_.images.push_back(image);
    tinygltf::Texture texture;
    // One image and one sampler per texture, so texture, image and sampler indices all equal the
    // B3D texture id; the materials below rely on this.
    texture.source = static_cast<int>(out_.images.size()) - 1;
    texture.sampler = static_cast<int>(out_.samplers.size()) - 1;
    out_.textures.push_back(texture);
  }
  for (const b3d::Brush& b : in_.brushes) {
    tinygltf::Material m;
    m.name = b.name;
    m.pbrMetallicRoughness.baseColorFactor = {b.r, b.g, b.b, b.a};
    m.pbrMetallicRoughness.metallicFactor = 0;
    m.pbrMetallicRoughness.roughnessFactor = 1;
    // Only a brush's first texture is used, and only when it names an existing texture.
    if (!b.textures.empty() && b.textures[0] >= 0 &&
        b.textures[0] < static_cast<int>(in_.textures.size())) {
      const b3d::Texture& t = in_.textures[static_cast<size_t>(b.textures[0])];
      m.pbrMetallicRoughness.baseColorTexture.index = b.textures[0];
      // Texture flag 65536 picks the second coordinate set; flag 4 masks alpha and flag 2 blends
      // it, and blend wins when both are set.
      m.pbrMetallicRoughness.baseColorTexture.texCoord = (t.flags & 65536) ? 1 : 0;
      if (t.flags & 4) m.alphaMode = "MASK";
      if (t.flags & 2) m.alphaMode = "BLEND";
    }
    // A brush alpha below 1 always blends, whatever the texture's mode.
    if (b.a < 1) m.alphaMode = "BLEND";
    // Brush fx 16 makes the material double-sided and fx 1 unlit; the extension is listed in
    // extensionsUsed only once however many brushes use it.
    m.doubleSided = (b.fx & 16) != 0;
    if (b.fx & 1) {
      m.extensions["KHR_materials_unlit"] = tinygltf::Value(tinygltf::Value::Object());
      if (std::find(out_.extensionsUsed.begin(), out_.extensionsUsed.end(),
                    "KHR_materials_unlit") == out_.extensionsUsed.end()) {
        out_.extensionsUsed.push_back("KHR_materials_unlit");
      }
    }
    // Materials are pushed in brush order, so a material index equals the brush id.
    out_.materials.push_back(m);
  }
}

// Gathers bones depth-first in file order; it stops at nested mesh nodes, whose bones go to their
// own skin.
void Writer::CollectBones(const b3d::Node& node, std::vector<const b3d::Node*>& bones) {
  for (const b3d::Node& child : node.children) {
    if (child.is_bone) bones.push_back(&child);
    if (!child.is_mesh) CollectBones(child, bones);
  }
}

int Writer::AddNode(const b3d::Node& node, const Mat4& in_mesh, int mesh_node) {
  tinygltf::Node n;
  n.name = node.name;
  const auto t = Translation(node.px, node.py, node.pz);
  const auto r = Rotation(node.qw, node.qx, node.qy, node.qz);
  const std::array<double, 3> s = {node.sx, node.sy, node.sz};
  n.translation.assign(t.begin(), t.end());
  n.rotation.assign(r.begin(), r.end());
  n.scale.assign(s.begin(), s.end());
  // The node is pushed before its children, so indices follow file order depth-first and the root
  // gets 0.
  const int index = static_cast<int>(out_.nodes.size());
  out_.nodes.push_back(n);
  nodes_.push_back(&node);
  // A mesh node starts a fresh frame of reference; below it matrices multiply down, giving each
  // node's placement relative to its nearest mesh above. In the sample, Lower is the identity and
  // Upper a move of 2 along y.
  const Mat4 here = node.is_mesh ? Identity() : Multiply(in_mesh, Compose(t, r, s));
  in_mesh_.push_back(here);
  mesh_of_.push_back(mesh_node);
  if (node.has_anim && node.fps > 0) fps_ = node.fps;
  const int child_mesh = node.is_mesh ? index : mesh_node;
  for (const b3d::Node& child : node.children) {
    const int c = AddNode(child, here, child_mesh);
    // out_.nodes is indexed again instead of held by reference, because the recursive call grows
    // the vector and may move its elements.
    out_.nodes[static_cast<size_t>(index)].children.push_back(c);
  }
  // The mesh is added after the children, so all its bones are already in nodes_ and in_mesh_ when
  // AddMesh looks them up.
  if (node.is_mesh) AddMesh(node, index);
  return index;
}

void Writer::AddMesh(const b3d::Node& node, int node_index) {
  const int count = static_cast<int>(node.vertices.size());
  // A mesh without vertices gets no glTF mesh; the node stays a plain node.
  if (count == 0) return;
  std::vector<float> pos, nrm, col, uv;
  for (const b3d::Vertex& v : node.vertices) {
    // z is negated on positions and normals, as in Translation.
    pos.insert(pos.end(), {v.x, v.y, -v.z});
    nrm.insert(nrm.end(), {v.nx, v.ny, -v.nz});
    col.insert(col.end(), {v.r, v.g, v.b, v.a});
    uv.insert(uv.end(), {v.u, v.v});
  }
  std::map<std::string, int> attributes;
  attributes["POSITION"] = AddAccessor(pos, TINYGLTF_TYPE_VEC3, TINYGLTF_COMPONENT_TYPE_FLOAT,
                                       count, TINYGLTF_TARGET_ARRAY_BUFFER, true);
  if (node.vertex_flags & 1) {
    attributes["NORMAL"] = AddAccessor(nrm, TINYGLTF_TYPE_VEC3, TINYGLTF_COMPONENT_TYPE_FLOAT,
                                       count, TINYGLTF_TARGET_ARRAY_BUFFER);
  }
  if (node.vertex_flags & 2) {
    attributes["COLOR_0"] = AddAccessor(col, TINYGLTF_TYPE_VEC4, TINYGLTF_COMPONENT_TYPE_FLOAT,
                                        count, TINYGLTF_TARGET_ARRAY_BUFFER);
  }
  if (node.tex_sets > 0) {
    const int set0 = AddAccessor(uv, TINYGLTF_TYPE_VEC2, TINYGLTF_COMPONENT_TYPE_FLOAT, count,
                                 TINYGLTF_TARGET_ARRAY_BUFFER);
    attributes["TEXCOORD_0"] = set0;
    // A second set reuses the first accessor, since a vertex holds only one u and v.
    if (node.tex_sets > 1) attributes["TEXCOORD_1"] = set0;
  }

  // Bones below this mesh, numbered in file order; each vertex keeps its four largest weights.
  std::vector<const b3d::Node*> bones;
  CollectBones(node, bones);
  if (!bones.empty()) {
    // influences[v] lists (weight, bone number) pairs; ids outside 0..count-1 are dropped.
    std::vector<std::vector<std::pair<float, int>>> influences(static_cast<size_t>(count));
    for (size_t b = 0; b < bones.size(); ++b) {
      for (const auto& [id, weight] : bones[b]->weights) {
        if (id >= 0 && id < count)
          influences[static_cast<size_t>(id)].emplace_back(weight, static_cast<int>(b));
      }
    }
    std::vector<uint16_t> joints;
    std::vector<float> weights;
    for (auto& list : influences) {
      // Heaviest first, and stable_sort keeps bone order among equal weights; empty slots get
      // joint 0 and weight 0. Sample vertex 18 (ring 2) gets joints 0, 1, 0, 0 and weights 0.5,
      // 0.5, 0, 0.
      std::stable_sort(list.begin(), list.end(),
                       [](const auto& a, const auto& b) { return a.first > b.first; });
      for (size_t k = 0; k < 4; ++k) {
        joints.push_back(k < list.size() ? static_cast<uint16_t>(list[k].second) : 0);
        weights.push_back(k < list.size() ? list[k].first : 0.0f);
      }
    }
    attributes["JOINTS_0"] =
        AddAccessor(joints, TINYGLTF_TYPE_VEC4, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, count,
                    TINYGLTF_TARGET_ARRAY_BUFFER);
    attributes["WEIGHTS_0"] =
        AddAccessor(weights, TINYGLTF_TYPE_VEC4, TINYGLTF_COMPONENT_TYPE_FLOAT, count,
                    TINYGLTF_TARGET_ARRAY_BUFFER);
    tinygltf::Skin skin;
    std::vector<float> inverse_binds;
    for (const b3d::Node* bone : bones) {
      // The joint is the bone's glTF node index, found by address in nodes_; AddNode added the
      // bone under this mesh before AddMesh ran.
      const auto at = std::find(nodes_.begin(), nodes_.end(), bone);
      const size_t joint = static_cast<size_t>(at - nodes_.begin());
      skin.joints.push_back(static_cast<int>(joint));
      // The inverse bind matrix undoes the bone's rest placement relative to the mesh: for Upper,
      // a move of -2 along y.
      for (double v : Inverse(in_mesh_[joint])) inverse_binds.push_back(static_cast<float>(v));
    }
    skin.inverseBindMatrices =
        AddAccessor(inverse_binds, TINYGLTF_TYPE_MAT4, TINYGLTF_COMPONENT_TYPE_FLOAT,
                    static_cast<int>(bones.size()), 0);
    out_.skins.push_back(skin);
    out_.nodes[static_cast<size_t>(node_index)].skin = static_cast<int>(out_.skins.size()) - 1;
  }

  tinygltf::Mesh mesh;
  mesh.name = node.name;
  for (const b3d::TriangleSet& set : node.tris) {
    std::vector<uint32_t> indices;
    // Corners reversed: fronts are clockwise on screen in the description, counter-clockwise in
    // glTF.
    for (size_t t = 0; t + 2 < set.indices.size(); t += 3) {
      // A trailing group of fewer than three indices is ignored, and (a, b, c) becomes (a, c, b).
      for (size_t k : {0, 2, 1}) indices.push_back(static_cast<uint32_t>(set.indices[t + k]));
    }
    if (indices.empty()) continue;
    tinygltf::Primitive p;
    p.attributes = attributes;
    p.indices = AddAccessor(indices, TINYGLTF_TYPE_SCALAR, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                            static_cast<int>(indices.size()), TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    // The set's brush wins over the mesh's; an id outside the brush list leaves the primitive
    // without a material.
    const int brush = set.brush >= 0 ? set.brush : node.mesh_brush;
    p.material = brush >= 0 && brush < static_cast<int>(in_.brushes.size()) ? brush : -1;
    p.mode = TINYGLTF_MODE_TRIANGLES;
    mesh.primitives.push_back(p);
  }
  out_.meshes.push_back(mesh);
  out_.nodes[static_cast<size_t>(node_index)].mesh = static_cast<int>(out_.meshes.size()) - 1;
}

void Writer::AddAnimation() {
  tinygltf::Animation anim;
  anim.name = "Take";
  // Each node gets up to three channels, one per part that any of its keys carries; a key adds to
  // a part only if it has that part.
  for (size_t i = 0; i < nodes_.size(); ++i) {
    const b3d::Node& node = *nodes_[i];
    for (int part = 0; part < 3; ++part) {
      std::vector<float> times, values;
      for (const b3d::Key& k : node.keys) {
        const bool has = part == 0 ? k.has_pos : part == 1 ? k.has_rot : k.has_scale;
        if (!has) continue;
        // At 30 frames a second, the sample's Upper keys at 0, 15, 30, 45 and 60 land at 0, 0.5,
        // 1, 1.5 and 2 seconds.
        times.push_back(static_cast<float>(k.frame) / fps_);
        if (part == 0) {
          for (double v : Translation(k.px, k.py, k.pz)) values.push_back(static_cast<float>(v));
        } else if (part == 1) {
          for (double v : Rotation(k.qw, k.qx, k.qy, k.qz)) values.push_back(static_cast<float>(v));
        } else {
          values.insert(values.end(), {k.sx, k.sy, k.sz});
        }
      }
      if (times.empty()) continue;
      const int n = static_cast<int>(times.size());
      tinygltf::AnimationSampler sampler;
      sampler.input =
          AddAccessor(times, TINYGLTF_TYPE_SCALAR, TINYGLTF_COMPONENT_TYPE_FLOAT, n, 0, true);
      sampler.output = AddAccessor(values, part == 1 ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3,
                                   TINYGLTF_COMPONENT_TYPE_FLOAT, n, 0);
      sampler.interpolation = "LINEAR";
      anim.samplers.push_back(sampler);
      tinygltf::AnimationChannel channel;
      channel.sampler = static_cast<int>(anim.samplers.size()) - 1;
      channel.target_node = static_cast<int>(i);
      channel.target_path = part == 0 ? "translation" : part == 1 ? "rotation" : "scale";
      anim.channels.push_back(channel);
    }
  }
  // A model with no keys gets no animation.
  if (!anim.channels.empty()) out_.animations.push_back(anim);
}

tinygltf::Model Writer::Run() {
  // Materials come first, so any image bytes lead the buffer; the animation comes after the nodes
  // because it needs nodes_ and the final fps_.
  AddMaterials();
  const int root = AddNode(in_.root, Identity(), -1);
  AddAnimation();
  tinygltf::Scene scene;
  scene.name = "Scene";
  scene.nodes.push_back(root);
  out_.scenes.push_back(scene);
  out_.defaultScene = 0;
  // An empty buffer is removed, and any views are then detached from it.
  if (out_.buffers[0].data.empty()) out_.buffers.clear();
  for (tinygltf::BufferView& view : out_.bufferViews) {
    if (out_.buffers.empty()) view.buffer = -1;
  }
  return std::move(out_);
}

}  // namespace

bool Save(const b3d::Model& model, const std::string& path, Layout layout) {
  const size_t slash = path.find_last_of("/\\");
  // The folder keeps its trailing separator, so folder plus a texture file finds images next to
  // the model.
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  tinygltf::Model out = Writer(model, folder, layout).Run();
  if (layout == Layout::kExternal && !out.buffers.empty()) {
    // The buffer file is named after the model: "name.gltf" beside "name.bin".
    const std::string base = path.substr(folder.size());
    const size_t dot = base.rfind('.');
    out.buffers[0].uri = (dot == std::string::npos ? base : base.substr(0, dot)) + ".bin";
  }
  tinygltf::TinyGLTF writer;
  // Images are written as they are described: by name, data: URI or buffer view.
  writer.SetImageWriter(nullptr, nullptr);
  // The flags ask tinygltf for images not embedded, buffers embedded only for kEmbedded,
  // pretty-printed JSON, and a binary file for kBinary.
  return writer.WriteGltfSceneToFile(&out, path, false, layout == Layout::kEmbedded, true,
                                     layout == Layout::kBinary);
}

}  // namespace tessel::gltf
