// TModel's glTF 2.0 reader.
//
// The glTF library parses the JSON (and the binary container); everything it hands over is
// checked again here before use: every index, accessor, buffer view, stride, node, joint and
// texture reference against its table, the node graph for cycles and shared children, counts and
// allocations against budgets that grow with the file's size, buffer and image files against the
// model's folder. What does not fit is refused with ModelError("Invalid gltf file: <why>").
//
// Frames: glTF is right-handed with +y up; the engine's public frame is left-handed. z is negated
// on the way in, which makes the file's frame the engine's stored frame: the file's positions and
// matrices are stored as they are and rotations take the B3D reader's form. A viewer of the file
// looking from +z and the default camera here see the model alike (x to the right, y up), so the
// corners of each triangle are reversed: glTF's fronts are counter-clockwise on screen, the
// engine's clockwise.
//
// Animation: seconds become frames at kFramesPerSecond. Animation n (from 0, in file order) is
// sequence n + 1 and follows the one before it on the timeline, one frame after its end; sequence
// 0 is the whole timeline. LINEAR keys land on the nearest frame and the engine interpolates
// between them; a STEP key also holds its value on the frame before the next key; CUBICSPLINE is
// sampled on every frame.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "engine/anim/bone.h"
#include "engine/anim/gltf_library.h"
#include "engine/anim/model.h"
#include "engine/anim/model_build.h"
#include "engine/geometry/brush.h"
#include "engine/geometry/surface.h"
#include "engine/geometry/texture.h"
#include "engine/math/quaternion.h"
#include "engine/scene/pivot.h"
#include "platform/console.h"
#include "platform/files.h"

namespace tessel {
namespace {

constexpr double kFramesPerSecond = 30.0;
// Deeper hierarchies are refused: the entities are made by recursion.
constexpr int kMaxNodeLevels = 1000;

[[noreturn]] void Invalid(const std::string& why) { throw ModelError("Invalid gltf file: " + why); }

std::string Num(size_t n) { return std::to_string(n); }
std::string Num(int n) { return std::to_string(n); }

using model_build::Placement;

// From glTF: z negated. A model file's rotation (w, x, y, z) turns the stored frame as the
// quaternion (w, x, y, -z) does in glTF's convention; the file's own rotation is taken over with z
// negated.
Placement FromGltf(const double t[3], const double q[4], const double s[3]) {
  Placement p;
  p.px = static_cast<float>(t[0]);
  p.py = static_cast<float>(t[1]);
  p.pz = static_cast<float>(-t[2]);
  p.qx = static_cast<float>(q[0]);
  p.qy = static_cast<float>(q[1]);
  p.qz = static_cast<float>(-q[2]);
  p.qw = static_cast<float>(q[3]);
  p.sx = static_cast<float>(s[0]);
  p.sy = static_cast<float>(s[1]);
  p.sz = static_cast<float>(s[2]);
  return p;
}

// Translation, rotation (x, y, z, w) and scale of a column-major matrix without shear.
void Decompose(const std::vector<double>& m, double t[3], double q[4], double s[3]) {
  t[0] = m[12];
  t[1] = m[13];
  t[2] = m[14];
  double c[3][3];
  for (int i = 0; i < 3; ++i) {
    s[i] =
        std::sqrt(m[4 * i] * m[4 * i] + m[4 * i + 1] * m[4 * i + 1] + m[4 * i + 2] * m[4 * i + 2]);
    for (int r = 0; r < 3; ++r) c[i][r] = s[i] > 0 ? m[4 * i + r] / s[i] : (i == r ? 1 : 0);
  }
  const double det = c[0][0] * (c[1][1] * c[2][2] - c[2][1] * c[1][2]) -
                     c[1][0] * (c[0][1] * c[2][2] - c[2][1] * c[0][2]) +
                     c[2][0] * (c[0][1] * c[1][2] - c[1][1] * c[0][2]);
  if (det < 0) {
    s[0] = -s[0];
    for (int r = 0; r < 3; ++r) c[0][r] = -c[0][r];
  }
  // Element (row r, column k) is c[k][r].
  const double trace = c[0][0] + c[1][1] + c[2][2];
  if (trace > 0) {
    const double k = 0.5 / std::sqrt(trace + 1.0);
    q[3] = 0.25 / k;
    q[0] = (c[1][2] - c[2][1]) * k;
    q[1] = (c[2][0] - c[0][2]) * k;
    q[2] = (c[0][1] - c[1][0]) * k;
  } else if (c[0][0] > c[1][1] && c[0][0] > c[2][2]) {
    const double k = 2.0 * std::sqrt(1.0 + c[0][0] - c[1][1] - c[2][2]);
    q[3] = (c[1][2] - c[2][1]) / k;
    q[0] = 0.25 * k;
    q[1] = (c[1][0] + c[0][1]) / k;
    q[2] = (c[2][0] + c[0][2]) / k;
  } else if (c[1][1] > c[2][2]) {
    const double k = 2.0 * std::sqrt(1.0 + c[1][1] - c[0][0] - c[2][2]);
    q[3] = (c[2][0] - c[0][2]) / k;
    q[0] = (c[1][0] + c[0][1]) / k;
    q[1] = 0.25 * k;
    q[2] = (c[2][1] + c[1][2]) / k;
  } else {
    const double k = 2.0 * std::sqrt(1.0 + c[2][2] - c[0][0] - c[1][1]);
    q[3] = (c[0][1] - c[1][0]) / k;
    q[0] = (c[2][0] + c[0][2]) / k;
    q[1] = (c[2][1] + c[1][2]) / k;
    q[2] = 0.25 * k;
  }
}

int Components(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR:
      return 1;
    case TINYGLTF_TYPE_VEC2:
      return 2;
    case TINYGLTF_TYPE_VEC3:
      return 3;
    case TINYGLTF_TYPE_VEC4:
      return 4;
    case TINYGLTF_TYPE_MAT2:
      return 4;
    case TINYGLTF_TYPE_MAT3:
      return 9;
    case TINYGLTF_TYPE_MAT4:
      return 16;
    default:
      return 0;
  }
}

int ComponentSize(int type) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
      return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
      return 4;
    default:
      return 0;
  }
}

double ReadComponent(const unsigned char* p, int type, bool normalized) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
      const double v = static_cast<int8_t>(*p);
      return normalized ? std::max(v / 127.0, -1.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return normalized ? *p / 255.0 : *p;
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return normalized ? std::max(v / 32767.0, -1.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return normalized ? v / 65535.0 : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return normalized ? v / 4294967295.0 : v;
    }
    default: {
      float v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
}

// A URI with its %XX escapes decoded, as the library decodes it before opening the file.
std::string Unescaped(const std::string& uri) {
  std::string out;
  for (size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size() &&
        std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(uri[i]);
    }
  }
  return out;
}

bool Inside(const std::string& raw) {
  const std::string uri = Unescaped(raw);
  if (uri.empty() || uri[0] == '/' || uri[0] == '\\' || uri.find(':') != std::string::npos)
    return false;
  const std::filesystem::path path(uri);
  for (const auto& part : path) {
    if (part == "..") return false;
  }
  return uri.find("..\\") == std::string::npos;
}

// The file system the glTF library reads buffer files through: only regular files in the model's
// folder, no bigger than the budget.
struct FolderFiles {
  std::string folder;
  int64_t byte_budget = 0;
};

// Whether a path, links and ".." resolved, lies in the folder.
bool InFolder(const std::string& path, const std::string& folder) {
  std::error_code error;
  const auto dir = std::filesystem::weakly_canonical(folder, error);
  const auto full = std::filesystem::weakly_canonical(path, error);
  if (error) return false;
  const auto rel = full.lexically_relative(dir);
  return !rel.empty() && *rel.begin() != "..";
}

bool FsExists(const std::string& path, void* user) {
  auto* files = static_cast<FolderFiles*>(user);
  std::error_code error;
  return InFolder(path, files->folder) && std::filesystem::is_regular_file(path, error);
}
std::string FsExpand(const std::string& path, void*) { return path; }
bool FsRead(std::vector<unsigned char>* out, std::string* err, const std::string& path,
            void* user) {
  auto* files = static_cast<FolderFiles*>(user);
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error || !InFolder(path, files->folder) || static_cast<int64_t>(size) > files->byte_budget) {
    if (err) *err += "file " + path + " cannot be read or is too large\n";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  out->resize(size);
  in.read(reinterpret_cast<char*>(out->data()), static_cast<std::streamsize>(size));
  files->byte_budget -= static_cast<int64_t>(size);
  return static_cast<bool>(in);
}
bool FsWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*) {
  return false;
}

// Images are kept as their bytes: the engine decodes them.
bool KeepImageBytes(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                    const unsigned char* bytes, int size, void*) {
  image->image.assign(bytes, bytes + std::max(size, 0));
  image->as_is = true;
  return true;
}

// The binary container's header and chunk lengths, checked before the library reads it.
void CheckGlb(const std::vector<unsigned char>& b) {
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
  };
  if (b.size() < 20) Invalid("the binary container is shorter than its header");
  if (u32(4) != 2) Invalid("binary container version " + std::to_string(u32(4)) + " is not 2");
  if (u32(8) != b.size()) Invalid("the binary container's length does not match the file");
  const uint64_t json_length = u32(12);
  if (u32(16) != 0x4E4F534Au) Invalid("the binary container's first chunk is not JSON");
  if (20 + json_length > b.size()) Invalid("the JSON chunk runs past the end of the file");
  const uint64_t next = 20 + ((json_length + 3) & ~uint64_t{3});
  if (next + 8 <= b.size()) {
    const uint64_t bin_length = u32(static_cast<size_t>(next));
    if (next + 8 + bin_length > b.size()) Invalid("the binary chunk runs past the end of the file");
  }
}

struct SurfaceSource {
  SurfaceRef surf;
  std::vector<uint32_t> source;  // surface vertex -> accessor element
  const std::vector<float>* joints = nullptr;
  const std::vector<float>* weights = nullptr;
};

class GltfReader {
 public:
  GltfReader(tinygltf::Model& model, int64_t file_size, EntityRef parent, std::string model_file)
      : m_(model), caller_parent_(std::move(parent)), model_file_(std::move(model_file)) {
    const model_build::Budgets budgets = model_build::BudgetsFor(file_size);
    vertex_budget_ = budgets.vertices;
    key_budget_ = budgets.keys;
    value_budget_ = budgets.values;
  }
  ~GltfReader() {
    if (!done_ && root_) root_->FreeEntity();
  }

  MeshRef Run();

 private:
  // An accessor's values as floats (normalized integers scaled), read once: primitives commonly
  // share their attributes, and the value budget is spent once per accessor.
  const std::vector<float>& Read(int index, const std::string& use, int* components = nullptr);
  std::vector<float> ReadOnce(int index);
  std::vector<uint32_t> Indices(const tinygltf::Primitive& prim, size_t vertex_count, int mesh);
  void CheckGraph(const std::vector<int>& roots);
  EntityRef MakeNode(int index, const EntityRef& parent);
  void AddMesh(TMesh& mesh, int mesh_index, int skin);
  BrushRef Brush(int material, bool colours);
  TextureRef Texture(int index, int flags, int coords);
  void AddSkins();
  void AddAnimations();

  tinygltf::Model& m_;
  EntityRef caller_parent_;
  std::string model_file_;
  bool done_ = false;
  EntityRef root_;
  std::vector<EntityRef> ents_;  // by node
  std::vector<int> joint_skin_;  // by node: the skin it is a joint of, or -1
  std::vector<std::pair<std::shared_ptr<TMesh>, int>> skinned_;  // mesh, skin
  std::vector<std::vector<SurfaceSource>> skinned_surfaces_;
  std::deque<std::vector<float>> attribute_store_;
  std::map<int, std::vector<float>>
      read_;  // accessor -> its values  // joints and weights the surfaces point at
  int64_t vertex_budget_, key_budget_, value_budget_;
  int32_t total_frames_ = 0;
};

const std::vector<float>& GltfReader::Read(int index, const std::string& use, int* components) {
  if (index < 0 || index >= static_cast<int>(m_.accessors.size())) {
    Invalid(use + " names accessor " + Num(index) + ", which does not exist");
  }
  if (components) *components = Components(m_.accessors[static_cast<size_t>(index)].type);
  auto at = read_.find(index);
  if (at == read_.end()) at = read_.emplace(index, ReadOnce(index)).first;
  return at->second;
}

std::vector<float> GltfReader::ReadOnce(int index) {
  const tinygltf::Accessor& a = m_.accessors[static_cast<size_t>(index)];
  const int comps = Components(a.type);
  const int csize = ComponentSize(a.componentType);
  if (comps == 0 || csize == 0) Invalid("accessor " + Num(index) + " has an unknown type");
  const uint64_t elem = static_cast<uint64_t>(comps) * static_cast<uint64_t>(csize);
  const uint64_t count = a.count;
  value_budget_ -= static_cast<int64_t>(std::min<uint64_t>(count, uint64_t{1} << 40) * comps);
  if (value_budget_ < 0)
    Invalid("accessor " + Num(index) + " holds more values than the file could");
  std::vector<float> out(count * static_cast<uint64_t>(comps), 0.0f);
  const size_t n = static_cast<size_t>(comps);
  if (a.bufferView >= 0) {
    if (a.bufferView >= static_cast<int>(m_.bufferViews.size())) {
      Invalid("accessor " + Num(index) + " names buffer view " + Num(a.bufferView) +
              ", which does not exist");
    }
    const tinygltf::BufferView& v = m_.bufferViews[static_cast<size_t>(a.bufferView)];
    if (v.buffer < 0 || v.buffer >= static_cast<int>(m_.buffers.size())) {
      Invalid("buffer view " + Num(a.bufferView) + " names buffer " + Num(v.buffer) +
              ", which does not exist");
    }
    const std::vector<unsigned char>& data = m_.buffers[static_cast<size_t>(v.buffer)].data;
    if (v.byteOffset > data.size() || v.byteLength > data.size() - v.byteOffset) {
      Invalid("buffer view " + Num(a.bufferView) + " reads past buffer " + Num(v.buffer));
    }
    const uint64_t stride = v.byteStride ? v.byteStride : elem;
    if (stride < elem || stride > 252)
      Invalid("buffer view " + Num(a.bufferView) +
              " has a byte stride that does not fit accessor " + Num(index));
    if (count > 0 &&
        (a.byteOffset > v.byteLength || (count - 1) > (v.byteLength - a.byteOffset) / stride ||
         a.byteOffset + (count - 1) * stride + elem > v.byteLength)) {
      Invalid("accessor " + Num(index) + " reads past buffer view " + Num(a.bufferView));
    }
    const unsigned char* base = data.data() + v.byteOffset + a.byteOffset;
    for (uint64_t i = 0; i < count; ++i) {
      for (size_t c = 0; c < n; ++c) {
        out[i * n + c] = static_cast<float>(ReadComponent(
            base + i * stride + c * static_cast<size_t>(csize), a.componentType, a.normalized));
      }
    }
  }
  if (a.sparse.isSparse) {
    const uint64_t sc = static_cast<uint64_t>(std::max(a.sparse.count, 0));
    if (sc > count) Invalid("accessor " + Num(index) + " replaces more values than it holds");
    auto span = [&](int view_index, uint64_t offset, uint64_t bytes) -> const unsigned char* {
      if (view_index < 0 || view_index >= static_cast<int>(m_.bufferViews.size())) {
        Invalid("sparse accessor " + Num(index) + " names buffer view " + Num(view_index) +
                ", which does not exist");
      }
      const tinygltf::BufferView& v = m_.bufferViews[static_cast<size_t>(view_index)];
      if (v.buffer < 0 || v.buffer >= static_cast<int>(m_.buffers.size()))
        Invalid("buffer view " + Num(view_index) + " names a buffer that does not exist");
      const auto& data = m_.buffers[static_cast<size_t>(v.buffer)].data;
      if (v.byteOffset > data.size() || v.byteLength > data.size() - v.byteOffset ||
          offset > v.byteLength || bytes > v.byteLength - offset) {
        Invalid("sparse accessor " + Num(index) + " reads past buffer view " + Num(view_index));
      }
      return data.data() + v.byteOffset + offset;
    };
    const int isize = ComponentSize(a.sparse.indices.componentType);
    if (isize == 0 || a.sparse.indices.componentType == TINYGLTF_COMPONENT_TYPE_BYTE ||
        a.sparse.indices.componentType == TINYGLTF_COMPONENT_TYPE_SHORT ||
        a.sparse.indices.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT) {
      Invalid("sparse accessor " + Num(index) + " has indices of an unknown type");
    }
    const unsigned char* ind =
        span(a.sparse.indices.bufferView, static_cast<uint64_t>(a.sparse.indices.byteOffset),
             sc * static_cast<uint64_t>(isize));
    const unsigned char* val = span(a.sparse.values.bufferView,
                                    static_cast<uint64_t>(a.sparse.values.byteOffset), sc * elem);
    for (uint64_t i = 0; i < sc; ++i) {
      const uint64_t at = static_cast<uint64_t>(ReadComponent(
          ind + i * static_cast<uint64_t>(isize), a.sparse.indices.componentType, false));
      if (at >= count)
        Invalid("sparse accessor " + Num(index) + " replaces element " + std::to_string(at) +
                " of " + std::to_string(count));
      for (size_t c = 0; c < n; ++c) {
        out[at * n + c] = static_cast<float>(ReadComponent(
            val + i * elem + c * static_cast<size_t>(csize), a.componentType, a.normalized));
      }
    }
  }
  for (float& f : out) {
    if (!std::isfinite(f)) f = 0;
  }
  return out;
}

std::vector<uint32_t> GltfReader::Indices(const tinygltf::Primitive& prim, size_t vertex_count,
                                          int mesh) {
  std::vector<uint32_t> corners;
  if (prim.indices >= 0) {
    int comps = 0;
    const std::vector<float> raw = Read(prim.indices, "mesh " + Num(mesh) + "'s indices", &comps);
    const tinygltf::Accessor& a = m_.accessors[static_cast<size_t>(prim.indices)];
    if (comps != 1 || a.normalized || a.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT ||
        a.componentType == TINYGLTF_COMPONENT_TYPE_BYTE ||
        a.componentType == TINYGLTF_COMPONENT_TYPE_SHORT) {
      Invalid("index accessor " + Num(prim.indices) + " is not of unsigned integers");
    }
    corners.reserve(raw.size());
    for (float f : raw) {
      // Unsigned int indices beyond 2^24 lose precision as float: they are beyond any vertex
      // count the budget allows anyway.
      const double i = f;
      if (i < 0 || i >= static_cast<double>(vertex_count))
        Invalid("mesh " + Num(mesh) + " has an index past its " + Num(vertex_count) + " vertices");
      corners.push_back(static_cast<uint32_t>(i));
    }
  } else {
    for (size_t i = 0; i < vertex_count; ++i) corners.push_back(static_cast<uint32_t>(i));
  }
  std::vector<uint32_t> tris;
  if (prim.mode == TINYGLTF_MODE_TRIANGLES || prim.mode == -1) {
    tris.assign(corners.begin(),
                corners.begin() + static_cast<std::ptrdiff_t>(corners.size() / 3 * 3));
  } else if (prim.mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
    for (size_t i = 2; i < corners.size(); ++i) {
      // Every other triangle of a strip runs the other way round: swapped back to the front.
      if (i % 2 == 0) {
        tris.insert(tris.end(), {corners[i - 2], corners[i - 1], corners[i]});
      } else {
        tris.insert(tris.end(), {corners[i - 1], corners[i - 2], corners[i]});
      }
    }
  } else if (prim.mode == TINYGLTF_MODE_TRIANGLE_FAN) {
    for (size_t i = 2; i < corners.size(); ++i)
      tris.insert(tris.end(), {corners[0], corners[i - 1], corners[i]});
  }
  return tris;
}

void GltfReader::CheckGraph(const std::vector<int>& roots) {
  const size_t count = m_.nodes.size();
  std::vector<int> parent_of(count, -1);
  for (size_t i = 0; i < count; ++i) {
    for (int c : m_.nodes[i].children) {
      if (c < 0 || static_cast<size_t>(c) >= count)
        Invalid("node " + Num(i) + " names child " + Num(c) + ", which does not exist");
      if (parent_of[static_cast<size_t>(c)] != -1)
        Invalid("node " + Num(c) + " is the child of more than one node");
      parent_of[static_cast<size_t>(c)] = static_cast<int>(i);
    }
  }
  // With one parent each, a chain of parents that comes back to a node on it is a cycle. Each
  // node is walked once: the walk stops at a node whose depth is known.
  std::vector<int> depth(count, -1);  // -2: on the walk in progress
  std::vector<size_t> walk;
  for (size_t i = 0; i < count; ++i) {
    walk.clear();
    int at = static_cast<int>(i);
    while (at != -1 && depth[static_cast<size_t>(at)] == -1) {
      depth[static_cast<size_t>(at)] = -2;
      walk.push_back(static_cast<size_t>(at));
      at = parent_of[static_cast<size_t>(at)];
    }
    if (at != -1 && depth[static_cast<size_t>(at)] == -2)
      Invalid("node " + Num(at) + " is its own ancestor");
    int d = at == -1 ? 0 : depth[static_cast<size_t>(at)] + 1;
    for (size_t k = walk.size(); k-- > 0;) {
      if (d > kMaxNodeLevels) Invalid("nodes nest deeper than " + Num(kMaxNodeLevels) + " levels");
      depth[walk[k]] = d++;
    }
  }
  for (int r : roots) {
    if (r < 0 || static_cast<size_t>(r) >= count)
      Invalid("the scene names node " + Num(r) + ", which does not exist");
    if (parent_of[static_cast<size_t>(r)] != -1)
      Invalid("the scene's node " + Num(r) + " is also a child");
  }
  if (std::set<int>(roots.begin(), roots.end()).size() != roots.size())
    Invalid("the scene names a node twice");
}

EntityRef GltfReader::MakeNode(int index, const EntityRef& parent) {
  const tinygltf::Node& node = m_.nodes[static_cast<size_t>(index)];
  double t[3] = {0, 0, 0}, q[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1};
  if (node.matrix.size() == 16) {
    Decompose(node.matrix, t, q, s);
  } else {
    if (node.translation.size() == 3)
      std::copy(node.translation.begin(), node.translation.end(), t);
    if (node.rotation.size() == 4) std::copy(node.rotation.begin(), node.rotation.end(), q);
    if (node.scale.size() == 3) std::copy(node.scale.begin(), node.scale.end(), s);
  }
  const double ql = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (!(ql > 0) || !std::isfinite(ql)) {
    q[0] = q[1] = q[2] = 0;
    q[3] = 1;
  } else {
    for (double& v : q) v /= ql;
  }
  const Placement p = FromGltf(t, q, s);
  const bool is_joint = joint_skin_[static_cast<size_t>(index)] >= 0;
  const bool is_camera_or_light =
      node.camera >= 0 || node.extensions.count("KHR_lights_punctual") > 0;
  EntityRef ent;
  if (is_joint) {
    auto bone = TBone::NewBone();
    bone->name = node.name;
    bone->class_name = "Bone";
    model_build::Place(*bone, p, true, parent);
    model_build::RestPose(*bone);
    bone->EntityListAdd(TEntity::entity_list);
    ent = bone;
  } else if (is_camera_or_light) {
    auto pivot = TPivot::CreatePivot(nullptr);
    pivot->name = node.name;
    model_build::Place(*pivot, p, false, parent);
    ent = pivot;
  } else {
    MeshRef mesh = TMesh::NewBare();
    mesh->EntityListAdd(TEntity::entity_list);
    mesh->name = node.name;
    mesh->class_name = "Mesh";
    model_build::Place(*mesh, p, false, parent);
    ent = mesh;
  }
  if (!root_) root_ = ent;
  ents_[static_cast<size_t>(index)] = ent;
  if (node.mesh >= 0) {
    if (node.mesh >= static_cast<int>(m_.meshes.size()))
      Invalid("node " + Num(index) + " names mesh " + Num(node.mesh) + ", which does not exist");
    if (auto mesh = std::dynamic_pointer_cast<TMesh>(ent); mesh && !is_joint) {
      if (node.skin >= static_cast<int>(m_.skins.size()))
        Invalid("node " + Num(index) + " names skin " + Num(node.skin) + ", which does not exist");
      AddMesh(*mesh, node.mesh, node.skin);
    } else {
      platform::DebugLog("LoadAnimMesh: node " + Num(index) +
                         " is a joint, camera or light and a mesh; its mesh skipped");
    }
  }
  for (int child : node.children) MakeNode(child, ent);
  return ent;
}

TextureRef GltfReader::Texture(int index, int flags, int coords) {
  if (index < 0 || index >= static_cast<int>(m_.textures.size()))
    Invalid("a material names texture " + Num(index) + ", which does not exist");
  const tinygltf::Texture& t = m_.textures[static_cast<size_t>(index)];
  if (t.source < 0 || t.source >= static_cast<int>(m_.images.size())) {
    if (t.source == -1) return nullptr;
    Invalid("texture " + Num(index) + " names image " + Num(t.source) + ", which does not exist");
  }
  if (t.sampler >= static_cast<int>(m_.samplers.size()))
    Invalid("texture " + Num(index) + " names sampler " + Num(t.sampler) +
            ", which does not exist");
  if (t.sampler >= 0) {
    const tinygltf::Sampler& s = m_.samplers[static_cast<size_t>(t.sampler)];
    if (s.wrapS == TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE) flags |= kTexClampU;
    if (s.wrapT == TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE) flags |= kTexClampV;
  }
  const tinygltf::Image& image = m_.images[static_cast<size_t>(t.source)];
  TextureRef tex;
  if (!image.image.empty()) {
    // Embedded bytes go through the engine's decoders by way of a file of their own, named after
    // the model and the image, which is removed again once loaded.
    std::error_code error;
    const auto dir = std::filesystem::temp_directory_path(error);
    static int counter = 0;
    const std::string path = (dir / ("tessel_gltf_" + std::to_string(::getpid()) + "_" +
                                     std::to_string(++counter) + ".img"))
                                 .string();
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(image.image.data()),
                static_cast<std::streamsize>(image.image.size()));
    }
    tex = TTexture::LoadTexture(path, flags);
    std::filesystem::remove(path, error);
    if (tex) tex->file = model_file_ + "#image" + Num(t.source);
  } else if (!image.uri.empty()) {
    if (!Inside(image.uri))
      Invalid("image " + Num(t.source) + "'s file lies outside the model's folder");
    tex = TTexture::LoadTexture(image.uri, flags);
  }
  if (tex) tex->coords = coords;
  return tex;
}

BrushRef GltfReader::Brush(int material, bool colours) {
  auto brush = std::make_shared<TBrush>();
  brush->blend = kBlendAlpha;
  if (colours) brush->fx |= kFxVertexColors;
  if (material < 0) return brush;
  if (material >= static_cast<int>(m_.materials.size()))
    Invalid("a primitive names material " + Num(material) + ", which does not exist");
  const tinygltf::Material& mat = m_.materials[static_cast<size_t>(material)];
  brush->name = mat.name;
  const auto& f = mat.pbrMetallicRoughness.baseColorFactor;
  if (f.size() == 4) {
    brush->red = static_cast<float>(f[0]);
    brush->green = static_cast<float>(f[1]);
    brush->blue = static_cast<float>(f[2]);
    brush->alpha = static_cast<float>(f[3]);
  }
  int flags = kTexColor | kTexMipmapped;
  if (mat.alphaMode == "MASK") flags |= kTexMasked;
  if (mat.alphaMode == "BLEND") {
    flags |= kTexAlpha;
    brush->fx |= kFxForceAlpha;
  }
  if (mat.doubleSided) brush->fx |= kFxDoubleSided;
  if (mat.extensions.count("KHR_materials_unlit")) brush->fx |= kFxFullBright;
  const auto& info = mat.pbrMetallicRoughness.baseColorTexture;
  if (info.index >= 0) {
    if (info.texCoord < 0 || info.texCoord > 1) {
      platform::DebugLog("LoadAnimMesh: material " + Num(material) +
                         " reads texture coordinate set " + Num(info.texCoord) +
                         "; its texture skipped");
    } else if (TextureRef tex = Texture(info.index, flags, info.texCoord)) {
      brush->tex[0] = tex;
      brush->no_texs = 1;
    }
  }
  return brush;
}

void GltfReader::AddMesh(TMesh& mesh, int mesh_index, int skin) {
  const tinygltf::Mesh& gm = m_.meshes[static_cast<size_t>(mesh_index)];
  std::vector<SurfaceSource> made;
  for (const tinygltf::Primitive& prim : gm.primitives) {
    if (prim.mode != -1 && prim.mode != TINYGLTF_MODE_TRIANGLES &&
        prim.mode != TINYGLTF_MODE_TRIANGLE_STRIP && prim.mode != TINYGLTF_MODE_TRIANGLE_FAN) {
      platform::DebugLog("LoadAnimMesh: mesh " + Num(mesh_index) + " has points or lines; skipped");
      continue;
    }
    if (!prim.targets.empty())
      platform::DebugLog("LoadAnimMesh: mesh " + Num(mesh_index) + "'s morph targets skipped");
    auto attr = [&](const char* name) {
      auto it = prim.attributes.find(name);
      return it == prim.attributes.end() ? -1 : it->second;
    };
    const int pos_index = attr("POSITION");
    if (pos_index < 0) Invalid("mesh " + Num(mesh_index) + " has a primitive without positions");
    int comps = 0;
    const std::vector<float> pos =
        Read(pos_index, "mesh " + Num(mesh_index) + "'s positions", &comps);
    if (comps != 3) Invalid("mesh " + Num(mesh_index) + "'s positions are not 3-vectors");
    const size_t count = pos.size() / 3;
    // Each primitive works over (and copies) its whole vertex attributes, which primitives may
    // share: that work is charged to the file's budget, so many primitives over one large buffer
    // cannot make a small file take long.
    value_budget_ -= 24 * static_cast<int64_t>(count);
    if (value_budget_ < 0) Invalid("the primitives read more vertices than the file could hold");
    auto optional = [&](const char* name, int want, std::vector<float>& to, const char* what) {
      const int i = attr(name);
      if (i < 0) return false;
      int c = 0;
      to = Read(i, "mesh " + Num(mesh_index) + "'s " + what, &c);
      if ((c != want && !(want == 4 && c == 3 && std::strcmp(name, "COLOR_0") == 0)) ||
          to.size() / static_cast<size_t>(c) != count) {
        Invalid("mesh " + Num(mesh_index) + "'s " + what + " do not match its positions");
      }
      if (c == 3 && want == 4) {  // RGB colours: alpha 1
        std::vector<float> rgba;
        for (size_t k = 0; k < count; ++k)
          rgba.insert(rgba.end(), {to[3 * k], to[3 * k + 1], to[3 * k + 2], 1.0f});
        to.swap(rgba);
      }
      return true;
    };
    std::vector<float> nrm, col, uv0, uv1, joints, weights;
    const bool file_normals = optional("NORMAL", 3, nrm, "normals");
    const bool has_col = optional("COLOR_0", 4, col, "colours");
    const bool has_uv0 = optional("TEXCOORD_0", 2, uv0, "texture coordinates");
    const bool has_uv1 = optional("TEXCOORD_1", 2, uv1, "second texture coordinates");
    const bool skinned = skin >= 0 && optional("JOINTS_0", 4, joints, "joints") &&
                         optional("WEIGHTS_0", 4, weights, "weights");
    std::vector<float> joints1, weights1;
    if (skinned && optional("JOINTS_1", 4, joints1, "second joints") &&
        optional("WEIGHTS_1", 4, weights1, "second weights")) {
      // Eight influences: the four largest are kept (renormalised with the others below).
      for (size_t v = 0; v < count; ++v) {
        std::array<std::pair<float, float>, 8> all;
        for (size_t k = 0; k < 4; ++k) {
          all[k] = {weights[4 * v + k], joints[4 * v + k]};
          all[4 + k] = {weights1[4 * v + k], joints1[4 * v + k]};
        }
        std::stable_sort(all.begin(), all.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        for (size_t k = 0; k < 4; ++k) {
          weights[4 * v + k] = all[k].first;
          joints[4 * v + k] = all[k].second;
        }
      }
    }
    const std::vector<uint32_t> tris = Indices(prim, count, mesh_index);
    if (!file_normals) {
      // Smooth normals of the primitive's own triangles, by index, in the file's frame (fronts
      // counter-clockwise): other primitives of the mesh keep the normals they were given.
      nrm.assign(3 * count, 0.0f);
      for (size_t t = 0; t + 2 < tris.size(); t += 3) {
        const float* a = &pos[3 * tris[t]];
        const float* b = &pos[3 * tris[t + 1]];
        const float* c = &pos[3 * tris[t + 2]];
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                            u[0] * w[1] - u[1] * w[0]};
        for (size_t k = 0; k < 3; ++k) {
          for (size_t d = 0; d < 3; ++d) nrm[3 * tris[t + k] + d] += n[d];
        }
      }
      for (size_t i = 0; i < count; ++i) {
        float* n = &nrm[3 * i];
        const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (l > 0) {
          for (size_t d = 0; d < 3; ++d) n[d] /= l;
        }
      }
    }
    const BrushRef brush = Brush(prim.material, has_col);

    attribute_store_.push_back(std::move(joints));
    const std::vector<float>* joint_ptr = &attribute_store_.back();
    attribute_store_.push_back(std::move(weights));
    const std::vector<float>* weight_ptr = &attribute_store_.back();
    const size_t first_made = made.size();

    std::vector<int32_t> local(count, -1);
    SurfaceSource open;
    auto start = [&] {
      if (open.surf) made.push_back(std::move(open));
      open = SurfaceSource{};
      open.surf = mesh.CreateSurface(nullptr);
      open.surf->PaintSurface(*brush);
      std::fill(local.begin(), local.end(), -1);
    };
    auto vertex = [&](uint32_t i) {
      int32_t& l = local[i];
      if (l >= 0) return l;
      if (--vertex_budget_ < 0) Invalid("the meshes hold more vertices than the file could");
      TSurface& s = *open.surf;
      l = s.AddVertex(pos[3 * i], pos[3 * i + 1], -pos[3 * i + 2], has_uv0 ? uv0[2 * i] : 0,
                      has_uv0 ? uv0[2 * i + 1] : 0);
      s.VertexNormal(l, nrm[3 * i], nrm[3 * i + 1], -nrm[3 * i + 2]);
      if (has_col)
        s.VertexColor(l, col[4 * i] * 255.0f, col[4 * i + 1] * 255.0f, col[4 * i + 2] * 255.0f,
                      col[4 * i + 3]);
      if (has_uv1) s.VertexTexCoords(l, uv1[2 * i], uv1[2 * i + 1], 0, 1);
      open.source.push_back(i);
      return l;
    };
    start();
    size_t new_in_surface = 0;
    for (size_t t = 0; t + 2 < tris.size(); t += 3) {
      size_t fresh = 0;
      for (size_t k = 0; k < 3; ++k) fresh += local[tris[t + k]] < 0 ? 1 : 0;
      if (new_in_surface + fresh > static_cast<size_t>(TSurface::kMaxVertices)) {
        // The surface cannot address more vertices: the triangles go on in a new one painted alike.
        start();
        new_in_surface = 0;
        fresh = 3;
      }
      new_in_surface += fresh;
      const int32_t a = vertex(tris[t]), b = vertex(tris[t + 1]), c = vertex(tris[t + 2]);
      // A front is counter-clockwise on screen in glTF and clockwise here.
      open.surf->AddTriangle(a, c, b);
    }
    if (open.surf) made.push_back(std::move(open));
    for (size_t k = first_made; skinned && k < made.size(); ++k) {
      made[k].joints = joint_ptr;
      made[k].weights = weight_ptr;
    }
  }
  if (skin >= 0) {
    skinned_.emplace_back(std::static_pointer_cast<TMesh>(mesh.shared_from_this()), skin);
    skinned_surfaces_.push_back(std::move(made));
  }
}

void GltfReader::AddSkins() {
  for (size_t k = 0; k < skinned_.size(); ++k) {
    TMesh& mesh = *skinned_[k].first;
    const tinygltf::Skin& skin = m_.skins[static_cast<size_t>(skinned_[k].second)];
    std::vector<float> inverse_binds;
    if (skin.inverseBindMatrices >= 0) {
      int comps = 0;
      inverse_binds = Read(skin.inverseBindMatrices,
                           "skin " + Num(skinned_[k].second) + "'s inverse bind matrices", &comps);
      if (comps != 16 || inverse_binds.size() / 16 < skin.joints.size()) {
        Invalid("skin " + Num(skinned_[k].second) + " has fewer inverse bind matrices than joints");
      }
    }
    mesh.bones.clear();
    for (size_t j = 0; j < skin.joints.size(); ++j) {
      auto bone = std::dynamic_pointer_cast<TBone>(ents_[static_cast<size_t>(skin.joints[j])]);
      if (bone && !inverse_binds.empty()) {
        // The file's frame is the stored frame: the matrix is taken as it is.
        TMatrix inv;
        for (int c = 0; c < 4; ++c) {
          for (int r = 0; r < 4; ++r)
            inv.grid[c][r] = inverse_binds[16 * j + static_cast<size_t>(4 * c + r)];
        }
        bone->inv_mat = std::make_shared<TMatrix>(inv);
      }
      if (bone && bone->skin.expired()) bone->skin = skinned_[k].first;
      if (bone && !bone->keys) {
        key_budget_ -= int64_t{total_frames_} + 1;
        if (key_budget_ < 0) Invalid("the animation needs more keys than the file could hold");
        bone->keys = std::make_shared<TAnimationKeys>();
        bone->keys->Resize(total_frames_);
      }
      mesh.bones.push_back(bone);
    }
    mesh.no_bones = static_cast<int32_t>(mesh.bones.size());
    mesh.anim = 1;
    mesh.anim_seqs_first[0] = 0;
    mesh.anim_seqs_last[0] = total_frames_;
    for (const SurfaceSource& src : skinned_surfaces_[k]) {
      const TSurface& surf = *src.surf;
      auto anim = model_build::AnimSurfaceFor(surf);
      anim->vmin = 0;
      anim->vmax = surf.no_verts - 1;
      int32_t* const no[4] = {anim->vert_bone1_no.data(), anim->vert_bone2_no.data(),
                              anim->vert_bone3_no.data(), anim->vert_bone4_no.data()};
      float* const w[4] = {anim->vert_weight1.data(), anim->vert_weight2.data(),
                           anim->vert_weight3.data(), anim->vert_weight4.data()};
      for (size_t v = 0; v < src.source.size() && src.joints; ++v) {
        const size_t i = src.source[v];
        float sum = 0;
        for (size_t c = 0; c < 4; ++c) sum += std::max(0.0f, (*src.weights)[4 * i + c]);
        for (size_t c = 0; c < 4; ++c) {
          const float weight = std::max(0.0f, (*src.weights)[4 * i + c]);
          const float joint = (*src.joints)[4 * i + c];
          if (weight <= 0) continue;
          if (!(joint >= 0) || joint >= static_cast<float>(skin.joints.size()))
            Invalid("a vertex names joint " + std::to_string(joint) + " of a skin of " +
                    Num(skin.joints.size()));
          no[c][v] = static_cast<int32_t>(joint) + 1;
          w[c][v] = weight / sum;
        }
      }
      mesh.anim_surf_list->AddLast(anim);
    }
  }
}

void GltfReader::AddAnimations() {
  // First the frames each animation spans, so every track is sized once.
  struct Channel {
    std::shared_ptr<TBone> bone;
    int path;  // 0 translation, 1 rotation, 2 scale
    std::string interpolation;
    std::vector<float> times, values;
  };
  std::vector<std::vector<Channel>> channels(m_.animations.size());
  std::vector<int32_t> firsts, lasts;
  int64_t at = 0;
  for (size_t a = 0; a < m_.animations.size(); ++a) {
    const tinygltf::Animation& anim = m_.animations[a];
    double end = 0;
    for (const tinygltf::AnimationChannel& ch : anim.channels) {
      if (ch.sampler < 0 || ch.sampler >= static_cast<int>(anim.samplers.size()))
        Invalid("animation " + Num(a) + " names sampler " + Num(ch.sampler) +
                ", which does not exist");
      if (ch.target_node < 0 || ch.target_node >= static_cast<int>(m_.nodes.size()))
        Invalid("animation " + Num(a) + " targets node " + Num(ch.target_node) +
                ", which does not exist");
      const int path = ch.target_path == "translation" ? 0
                       : ch.target_path == "rotation"  ? 1
                       : ch.target_path == "scale"     ? 2
                                                       : -1;
      if (path < 0) {
        platform::DebugLog("LoadAnimMesh: animation " + Num(a) +
                           " moves morph target weights; skipped");
        continue;
      }
      auto bone = std::dynamic_pointer_cast<TBone>(ents_[static_cast<size_t>(ch.target_node)]);
      if (!bone) {
        platform::DebugLog("LoadAnimMesh: animation " + Num(a) + " moves node " +
                           Num(ch.target_node) + ", which is not a joint; skipped");
        continue;
      }
      const tinygltf::AnimationSampler& s = anim.samplers[static_cast<size_t>(ch.sampler)];
      Channel c{bone, path, s.interpolation, {}, {}};
      int comps = 0;
      c.times = Read(s.input, "animation " + Num(a) + "'s times", &comps);
      if (comps != 1) Invalid("animation " + Num(a) + "'s times are not scalars");
      c.values = Read(s.output, "animation " + Num(a) + "'s values", &comps);
      const size_t want = path == 1 ? 4 : 3;
      const size_t per_key = c.interpolation == "CUBICSPLINE" ? 3 : 1;
      if (static_cast<size_t>(comps) != want || c.values.size() != c.times.size() * want * per_key)
        Invalid("animation " + Num(a) + "'s values do not match its times");
      for (size_t i = 0; i < c.times.size(); ++i) {
        if (c.times[i] < 0 || (i > 0 && c.times[i] < c.times[i - 1]))
          Invalid("animation " + Num(a) + "'s times run backwards");
        end = std::max(end, static_cast<double>(c.times[i]));
      }
      channels[a].push_back(std::move(c));
    }
    const double frames = std::round(end * kFramesPerSecond);
    if (frames > static_cast<double>(key_budget_))
      Invalid("animation " + Num(a) + " lasts longer than the file could hold keys for");
    firsts.push_back(static_cast<int32_t>(at));
    lasts.push_back(static_cast<int32_t>(at + static_cast<int64_t>(frames)));
    at += static_cast<int64_t>(frames) + 1;
    if (at > key_budget_) Invalid("the animations last longer than the file could hold keys for");
  }
  total_frames_ = lasts.empty() ? 0 : lasts.back();

  // Tracks for every joint.
  for (const EntityRef& ent : ents_) {
    auto bone = std::dynamic_pointer_cast<TBone>(ent);
    if (!bone) continue;
    key_budget_ -= int64_t{total_frames_} + 1;
    if (key_budget_ < 0) Invalid("the animation needs more keys than the file could hold");
    bone->keys = std::make_shared<TAnimationKeys>();
    bone->keys->Resize(total_frames_);
  }
  for (size_t a = 0; a < channels.size(); ++a) {
    for (const Channel& c : channels[a]) {
      TAnimationKeys& keys = *c.bone->keys;
      const size_t want = c.path == 1 ? 4 : 3;
      auto put = [&](int32_t frame, const float* v) {
        const size_t f = static_cast<size_t>(frame);
        const int flag = c.path == 0 ? 1 : c.path == 1 ? 4 : 2;
        if ((keys.flags[f] & flag) == 0) keys.flags[f] += flag;
        if (c.path == 0) {
          keys.px[f] = v[0];
          keys.py[f] = v[1];
          keys.pz[f] = v[2];
        } else if (c.path == 1) {
          // The key form (-w, x, y, -z) of the model file's rotation, which is the glTF
          // rotation with z negated: (-w, x, y, z) of the glTF one.
          const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
          const float k = l > 0 ? 1.0f / l : 0.0f;
          keys.qw[f] = -v[3] * k;
          keys.qx[f] = v[0] * k;
          keys.qy[f] = v[1] * k;
          keys.qz[f] = v[2] * k;
          if (l == 0) keys.qw[f] = -1;
        } else {
          keys.sx[f] = v[0];
          keys.sy[f] = v[1];
          keys.sz[f] = v[2];
        }
      };
      auto frame_of = [&](float t) {
        return firsts[a] + static_cast<int32_t>(std::lround(t * kFramesPerSecond));
      };
      const size_t n = c.times.size();
      if (c.interpolation == "CUBICSPLINE") {
        for (size_t i = 0; i < n; ++i) {
          put(frame_of(c.times[i]), &c.values[(3 * i + 1) * want]);
          if (i + 1 == n) break;
          const int32_t f0 = frame_of(c.times[i]), f1 = frame_of(c.times[i + 1]);
          const float dt = c.times[i + 1] - c.times[i];
          // Sampled frames cost keys too: many tracks over a long time cannot make a small file
          // take long.
          key_budget_ -= int64_t{f1} - f0;
          if (key_budget_ < 0) Invalid("the animation needs more keys than the file could hold");
          for (int32_t f = f0 + 1; f < f1; ++f) {
            const float s = static_cast<float>((f - f0)) / static_cast<float>(f1 - f0);
            const float h00 = 2 * s * s * s - 3 * s * s + 1, h10 = s * s * s - 2 * s * s + s;
            const float h01 = -2 * s * s * s + 3 * s * s, h11 = s * s * s - s * s;
            float v[4];
            for (size_t k = 0; k < want; ++k) {
              const float p0 = c.values[(3 * i + 1) * want + k],
                          m0 = c.values[(3 * i + 2) * want + k];
              const float p1 = c.values[(3 * i + 4) * want + k],
                          m1 = c.values[(3 * i + 3) * want + k];
              v[k] = h00 * p0 + h10 * dt * m0 + h01 * p1 + h11 * dt * m1;
            }
            put(f, v);
          }
        }
      } else {
        for (size_t i = 0; i < n; ++i) {
          put(frame_of(c.times[i]), &c.values[i * want]);
          if (c.interpolation == "STEP" && i + 1 < n) {
            const int32_t hold = frame_of(c.times[i + 1]) - 1;
            if (hold > frame_of(c.times[i])) put(hold, &c.values[i * want]);
          }
        }
      }
    }
  }
  // Sequences: 0 the whole timeline, then one per animation, named after it.
  for (const auto& [mesh, skin] : skinned_) {
    (void)skin;
    mesh->anim_seqs_first.assign(1, 0);
    mesh->anim_seqs_last.assign(1, total_frames_);
    std::vector<std::string> names(1, "");
    for (size_t a = 0; a < firsts.size(); ++a) {
      mesh->anim_seqs_first.push_back(firsts[a]);
      mesh->anim_seqs_last.push_back(lasts[a]);
      names.push_back(m_.animations[a].name);
    }
    mesh->no_seqs = static_cast<int32_t>(firsts.size());
    mesh->anim_seq_names = std::move(names);
  }
}

MeshRef GltfReader::Run() {
  const size_t count = m_.nodes.size();
  if (static_cast<int64_t>(count) > vertex_budget_) Invalid("more nodes than the file could hold");
  std::vector<int> roots;
  if (!m_.scenes.empty()) {
    const int scene = m_.defaultScene >= 0 ? m_.defaultScene : 0;
    if (scene >= static_cast<int>(m_.scenes.size()))
      Invalid("the default scene " + Num(scene) + " does not exist");
    roots = m_.scenes[static_cast<size_t>(scene)].nodes;
  } else {
    // No scene: every node without a parent.
    std::vector<bool> child(count, false);
    for (const auto& n : m_.nodes) {
      for (int c : n.children) {
        if (c >= 0 && static_cast<size_t>(c) < count) child[static_cast<size_t>(c)] = true;
      }
    }
    for (size_t i = 0; i < count; ++i) {
      if (!child[i]) roots.push_back(static_cast<int>(i));
    }
  }
  CheckGraph(roots);
  joint_skin_.assign(count, -1);
  for (size_t s = 0; s < m_.skins.size(); ++s) {
    for (int j : m_.skins[s].joints) {
      if (j < 0 || static_cast<size_t>(j) >= count)
        Invalid("skin " + Num(s) + " names joint " + Num(j) + ", which does not exist");
      joint_skin_[static_cast<size_t>(j)] = static_cast<int>(s);
    }
  }
  ents_.assign(count, nullptr);

  // One root holds the model: the scene's one node when it is a plain node, else a new one.
  const bool one_root =
      roots.size() == 1 && joint_skin_[static_cast<size_t>(roots[0])] < 0 &&
      m_.nodes[static_cast<size_t>(roots[0])].camera < 0 &&
      m_.nodes[static_cast<size_t>(roots[0])].extensions.count("KHR_lights_punctual") == 0;
  if (one_root) {
    MakeNode(roots[0], caller_parent_);
  } else {
    MeshRef holder = TMesh::NewBare();
    holder->EntityListAdd(TEntity::entity_list);
    holder->class_name = "Mesh";
    holder->name =
        m_.scenes.empty() ? "" : m_.scenes[static_cast<size_t>(std::max(m_.defaultScene, 0))].name;
    root_ = holder;
    model_build::Place(*holder, Placement{}, false, caller_parent_);
    for (int r : roots) MakeNode(r, holder);
  }
  AddAnimations();
  AddSkins();
  done_ = true;
  return std::static_pointer_cast<TMesh>(root_);
}

}  // namespace

bool TModel::IsGltf(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  char head[64] = {};
  in.read(head, sizeof head);
  const std::streamsize got = in.gcount();
  if (got >= 4 && std::memcmp(head, "glTF", 4) == 0) return true;
  for (std::streamsize i = 0; i < got; ++i) {
    const char c = head[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    return c == '{';
  }
  return false;
}

MeshRef TModel::LoadAnimGltf(const std::string& file, const EntityRef& parent) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) throw ModelError("File not found");
  const auto size = std::filesystem::file_size(file, error);
  if (error) throw ModelError("File not found");
  // The library addresses a file with 32-bit sizes.
  if (size > 0x7fffffffu) Invalid("the file is larger than 2 GiB");
  std::vector<unsigned char> bytes(static_cast<size_t>(size));
  {
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    if (!in) throw ModelError("File not found");
  }
  std::string folder;
  const size_t slash = file.find_last_of("\\/");
  if (slash != std::string::npos) folder = slash == 0 ? file.substr(0, 1) : file.substr(0, slash);

  const bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
  if (binary) CheckGlb(bytes);

  // Buffer files must lie in the model's folder: checked on the names before the library reads.
  FolderFiles files{folder.empty() ? "." : folder,
                    (int64_t{1} << 28) + 64 * static_cast<int64_t>(size)};
  tinygltf::TinyGLTF gltf;
  gltf.SetFsCallbacks({&FsExists, &FsExpand, &FsRead, &FsWrite, &files});
  gltf.SetImageLoader(&KeepImageBytes, nullptr);
  tinygltf::Model model;
  std::string err, warn;
  {
    // The names the file gives its buffers and images, refused when they leave the folder.
    std::string json_text;
    if (binary) {
      uint32_t length;
      std::memcpy(&length, bytes.data() + 12, 4);
      json_text.assign(reinterpret_cast<const char*>(bytes.data()) + 20, length);
    } else {
      json_text.assign(bytes.begin(), bytes.end());
    }
    const auto doc = nlohmann::json::parse(json_text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) Invalid("the JSON cannot be parsed");
    for (const char* list : {"buffers", "images"}) {
      if (!doc.contains(list) || !doc[list].is_array()) continue;
      for (const auto& item : doc[list]) {
        if (!item.is_object() || !item.contains("uri") || !item["uri"].is_string()) continue;
        const std::string uri = item["uri"].get<std::string>();
        if (uri.rfind("data:", 0) == 0) continue;
        if (!Inside(uri))
          Invalid(std::string(list, std::strlen(list) - 1) + " file \"" + uri +
                  "\" lies outside the model's folder");
      }
    }
  }
  const std::string base = folder.empty() ? "." : folder;
  const bool ok = binary ? gltf.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(),
                                                     static_cast<unsigned int>(bytes.size()), base)
                         : gltf.LoadASCIIFromString(&model, &err, &warn,
                                                    reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<unsigned int>(bytes.size()), base);
  if (!ok) {
    while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
    Invalid(err.empty() ? "the file cannot be parsed" : err);
  }
  std::unique_ptr<platform::ScopedCurrentDir> in_folder;
  if (!folder.empty()) in_folder = std::make_unique<platform::ScopedCurrentDir>(folder);
  GltfReader reader(model, static_cast<int64_t>(size), parent, file);
  return reader.Run();
}

}  // namespace tessel
