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
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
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

// `count` elements of `n` components each, `stride` bytes apart from `from`, as floats into `to`
// (normalized integers scaled to 0…1 or −1…1): one loop per component type, the type chosen once.
template <typename T>
void ConvertElements(const unsigned char* from, uint64_t stride, uint64_t count, size_t n,
                     bool normalized, float* to) {
  if constexpr (std::is_same_v<T, float>) {
    if (stride == n * sizeof(float)) {
      std::memcpy(to, from, count * stride);
      return;
    }
  }
  for (uint64_t i = 0; i < count; ++i) {
    const unsigned char* p = from + i * stride;
    for (size_t c = 0; c < n; ++c) {
      T v;
      std::memcpy(&v, p + c * sizeof(T), sizeof(T));
      if constexpr (std::is_same_v<T, float>) {
        to[i * n + c] = v;
      } else if constexpr (std::is_signed_v<T>) {
        constexpr double top = std::numeric_limits<T>::max();
        to[i * n + c] =
            static_cast<float>(normalized ? std::max(v / top, -1.0) : static_cast<double>(v));
      } else {
        constexpr double top = std::numeric_limits<T>::max();
        to[i * n + c] = static_cast<float>(normalized ? v / top : static_cast<double>(v));
      }
    }
  }
}

void ReadElements(int type, const unsigned char* from, uint64_t stride, uint64_t count, size_t n,
                  bool normalized, float* to) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
      return ConvertElements<int8_t>(from, stride, count, n, normalized, to);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return ConvertElements<uint8_t>(from, stride, count, n, normalized, to);
    case TINYGLTF_COMPONENT_TYPE_SHORT:
      return ConvertElements<int16_t>(from, stride, count, n, normalized, to);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
      return ConvertElements<uint16_t>(from, stride, count, n, normalized, to);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
      return ConvertElements<uint32_t>(from, stride, count, n, normalized, to);
    default:
      return ConvertElements<float>(from, stride, count, n, normalized, to);
  }
}

// Whether the `count` floats at `from` are all finite numbers. On the bits, so the loop vectorises.
bool AllFinite(const unsigned char* from, uint64_t count) {
  uint32_t bad = 0;
  for (uint64_t i = 0; i < count; ++i) {
    uint32_t bits;
    std::memcpy(&bits, from + 4 * i, 4);
    bad |= (bits & 0x7f800000u) == 0x7f800000u ? 1u : 0u;
  }
  return bad == 0;
}

// Values that are not finite numbers become 0. On the bits, so the loop vectorises.
void ZeroNonFinite(std::vector<float>& values) {
  for (float& f : values) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    f = (bits & 0x7f800000u) == 0x7f800000u ? 0.0f : f;
  }
}

// What an animation channel moves: 0 translation, 1 rotation, 2 scale; -1 anything else (morph
// target weights).
int TargetPath(const std::string& path) {
  return path == "translation" ? 0 : path == "rotation" ? 1 : path == "scale" ? 2 : -1;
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
  // A binary container's file, and where its binary chunk lies in it.
  std::string container;
  uint64_t chunk_at = 0, chunk_length = 0;
  std::vector<uint64_t> chunk_buffers;  // by buffer: its length when it is the chunk, else 0
};

// The name the reader gives a binary container's buffers that are its binary chunk: the library
// then reads them as files, through FsRead, straight into the buffers it keeps. A name with a ':'
// is never a file of the model's (those are refused), so it cannot be mistaken for one.
constexpr std::string_view kChunkName = "glb-chunk:";

// The buffer a path names by kChunkName, or -1.
int ChunkBuffer(const std::string& path, const FolderFiles& files) {
  const size_t at = path.rfind(kChunkName);
  if (at == std::string::npos || (at > 0 && path[at - 1] != '/')) return -1;
  const std::string number = path.substr(at + kChunkName.size());
  if (number.empty() || number.size() > 9 ||
      number.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  const size_t index = std::stoul(number);
  return index < files.chunk_buffers.size() && files.chunk_buffers[index] > 0
             ? static_cast<int>(index)
             : -1;
}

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
  if (ChunkBuffer(path, *files) >= 0) return true;
  std::error_code error;
  return InFolder(path, files->folder) && std::filesystem::is_regular_file(path, error);
}
std::string FsExpand(const std::string& path, void*) { return path; }
bool FsRead(std::vector<unsigned char>* out, std::string* err, const std::string& path,
            void* user) {
  auto* files = static_cast<FolderFiles*>(user);
  std::string from = path;
  uint64_t at = 0, size = 0;
  if (const int buffer = ChunkBuffer(path, *files); buffer >= 0) {
    from = files->container;
    at = files->chunk_at;
    size = files->chunk_buffers[static_cast<size_t>(buffer)];
  } else {
    std::error_code error;
    size = std::filesystem::file_size(path, error);
    if (error || !InFolder(path, files->folder) ||
        static_cast<int64_t>(size) > files->byte_budget) {
      if (err) *err += "file " + path + " cannot be read or is too large\n";
      return false;
    }
    files->byte_budget -= static_cast<int64_t>(size);
  }
  std::ifstream in(from, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(at));
  out->resize(size);
  in.read(reinterpret_cast<char*>(out->data()), static_cast<std::streamsize>(size));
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

// A binary container's header and chunk lengths, checked against the file's size: `head` holds its
// first bytes (the 12-byte header and the JSON chunk's 8-byte header at least). Gives the JSON
// chunk's length.
uint32_t CheckGlb(std::span<const unsigned char> head, uint64_t file_size) {
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, head.data() + at, 4);
    return v;
  };
  if (file_size < 20 || head.size() < 20)
    Invalid("the binary container is shorter than its header");
  if (u32(4) != 2) Invalid("binary container version " + std::to_string(u32(4)) + " is not 2");
  if (u32(8) != file_size) Invalid("the binary container's length does not match the file");
  if (u32(16) != 0x4E4F534Au) Invalid("the binary container's first chunk is not JSON");
  if (20 + uint64_t{u32(12)} > file_size) Invalid("the JSON chunk runs past the end of the file");
  return u32(12);
}

struct SurfaceSource {
  SurfaceRef surf;
  int skin = -1;
  std::vector<uint32_t> source;            // surface vertex -> accessor element
  std::span<const float> joints, weights;  // 4 per accessor element; empty: not skinned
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
  // share their attributes, and the value budget is spent once per accessor. Finite floats stored
  // next to each other are used where they lie in the buffer; other values are converted.
  std::span<const float> Read(int index, const std::string& use, int* components = nullptr);
  std::span<const float> ReadOnce(int index);
  // Where accessor `index`'s elements of `elem` bytes start in their buffer, checked to lie inside
  // its buffer view, and their stride; null when the accessor has no buffer view.
  const unsigned char* Elements(int index, uint64_t elem, uint64_t* stride);
  std::vector<uint32_t> Indices(const tinygltf::Primitive& prim, size_t vertex_count, int mesh);
  void CheckGraph(const std::vector<int>& roots);
  EntityRef MakeNode(int index, const EntityRef& parent);
  void AddMesh(TMesh& mesh, int mesh_index, int skin);
  BrushRef Brush(int material, bool colours);
  TextureRef Texture(int index, int flags, int coords);
  std::shared_ptr<TMesh> HolderOf(int skin, const std::shared_ptr<TMesh>& node_mesh);
  void AddSkins();
  void AddAnimations();
  void AddSequences(TMesh& mesh);

  tinygltf::Model& m_;
  EntityRef caller_parent_;
  std::string model_file_;
  bool done_ = false;
  EntityRef root_;
  std::vector<EntityRef> ents_;  // by node
  std::vector<int> joint_skin_;  // by node: the skin it is a joint of, or -1
  std::vector<bool> animated_;   // by node: moved by an animation
  // Skinned meshes, made once every node's entity is: node, the entity that shows its mesh.
  std::vector<std::pair<int, std::shared_ptr<TMesh>>> skinned_nodes_;
  // A mesh that holds skinned surfaces: the skins that skin them, in the order met.
  struct Holder {
    std::shared_ptr<TMesh> mesh;
    std::vector<int> skins;
    std::vector<SurfaceSource> surfaces;
  };
  std::vector<Holder> holders_;
  std::vector<BoneRef> rigid_;  // animated nodes that are no joints: bones the model's root poses
  std::vector<int32_t> seq_firsts_, seq_lasts_;  // the animations' frames on the timeline
  std::map<int, std::span<const float>> read_;   // accessor -> its values
  std::deque<std::vector<float>> owned_;  // values converted or made here, which spans point at
  int64_t vertex_budget_, key_budget_, value_budget_;
  int32_t total_frames_ = 0;
};

std::span<const float> GltfReader::Read(int index, const std::string& use, int* components) {
  if (index < 0 || index >= static_cast<int>(m_.accessors.size())) {
    Invalid(use + " names accessor " + Num(index) + ", which does not exist");
  }
  if (components) *components = Components(m_.accessors[static_cast<size_t>(index)].type);
  auto at = read_.find(index);
  if (at == read_.end()) at = read_.emplace(index, ReadOnce(index)).first;
  return at->second;
}

const unsigned char* GltfReader::Elements(int index, uint64_t elem, uint64_t* stride) {
  const tinygltf::Accessor& a = m_.accessors[static_cast<size_t>(index)];
  if (a.bufferView < 0) return nullptr;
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
  *stride = v.byteStride ? v.byteStride : elem;
  if (*stride < elem || *stride > 252)
    Invalid("buffer view " + Num(a.bufferView) + " has a byte stride that does not fit accessor " +
            Num(index));
  const uint64_t count = a.count;
  if (count > 0 &&
      (a.byteOffset > v.byteLength || (count - 1) > (v.byteLength - a.byteOffset) / *stride ||
       a.byteOffset + (count - 1) * *stride + elem > v.byteLength)) {
    Invalid("accessor " + Num(index) + " reads past buffer view " + Num(a.bufferView));
  }
  return data.data() + v.byteOffset + a.byteOffset;
}

std::span<const float> GltfReader::ReadOnce(int index) {
  const tinygltf::Accessor& a = m_.accessors[static_cast<size_t>(index)];
  const int comps = Components(a.type);
  const int csize = ComponentSize(a.componentType);
  if (comps == 0 || csize == 0) Invalid("accessor " + Num(index) + " has an unknown type");
  const uint64_t elem = static_cast<uint64_t>(comps) * static_cast<uint64_t>(csize);
  const uint64_t count = a.count;
  value_budget_ -= static_cast<int64_t>(std::min<uint64_t>(count, uint64_t{1} << 40) * comps);
  if (value_budget_ < 0)
    Invalid("accessor " + Num(index) + " holds more values than the file could");
  const size_t n = static_cast<size_t>(comps);
  uint64_t stride = elem;
  const unsigned char* from = Elements(index, elem, &stride);
  if (from && !a.sparse.isSparse && a.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT &&
      stride == elem && reinterpret_cast<uintptr_t>(from) % alignof(float) == 0 &&
      AllFinite(from, count * n)) {
    return {reinterpret_cast<const float*>(from), count * n};
  }
  std::vector<float>& out = owned_.emplace_back(count * n, 0.0f);
  if (from) ReadElements(a.componentType, from, stride, count, n, a.normalized, out.data());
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
      ReadElements(a.componentType, val + i * elem, elem, 1, n, a.normalized, &out[at * n]);
    }
  }
  if (a.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT) ZeroNonFinite(out);
  return out;
}

std::vector<uint32_t> GltfReader::Indices(const tinygltf::Primitive& prim, size_t vertex_count,
                                          int mesh) {
  std::vector<uint32_t> corners;
  if (prim.indices >= 0) {
    if (prim.indices >= static_cast<int>(m_.accessors.size()))
      Invalid("mesh " + Num(mesh) + "'s indices names accessor " + Num(prim.indices) +
              ", which does not exist");
    const tinygltf::Accessor& a = m_.accessors[static_cast<size_t>(prim.indices)];
    const int size = ComponentSize(a.componentType);
    if (Components(a.type) != 1 || a.normalized ||
        (a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
         a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
         a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)) {
      Invalid("index accessor " + Num(prim.indices) + " is not of unsigned integers");
    }
    auto past = [&] {
      Invalid("mesh " + Num(mesh) + " has an index past its " + Num(vertex_count) + " vertices");
    };
    uint64_t stride = 0;
    const unsigned char* from =
        a.sparse.isSparse ? nullptr : Elements(prim.indices, static_cast<uint64_t>(size), &stride);
    if (from) {
      // Read straight from the buffer: indices are most of a file's numbers.
      value_budget_ -= static_cast<int64_t>(a.count);
      if (value_budget_ < 0)
        Invalid("accessor " + Num(prim.indices) + " holds more values than the file could");
      corners.resize(a.count);
      auto take = [&](auto type) {
        using T = decltype(type);
        for (size_t i = 0; i < corners.size(); ++i) {
          T v;
          std::memcpy(&v, from + i * stride, sizeof(T));
          corners[i] = v;
        }
      };
      if (size == 1) take(uint8_t{});
      if (size == 2) take(uint16_t{});
      if (size == 4) take(uint32_t{});
      for (uint32_t i : corners) {
        if (i >= vertex_count) past();
      }
    } else {
      const std::span<const float> raw = Read(prim.indices, "mesh " + Num(mesh) + "'s indices");
      corners.reserve(raw.size());
      for (float f : raw) {
        // Unsigned int indices beyond 2^24 lose precision as float: they are beyond any vertex
        // count the budget allows anyway.
        const double i = f;
        if (i < 0 || i >= static_cast<double>(vertex_count)) past();
        corners.push_back(static_cast<uint32_t>(i));
      }
    }
  } else {
    corners.resize(vertex_count);
    for (size_t i = 0; i < vertex_count; ++i) corners[i] = static_cast<uint32_t>(i);
  }
  std::vector<uint32_t> tris;
  if (prim.mode == TINYGLTF_MODE_TRIANGLES || prim.mode == -1) {
    corners.resize(corners.size() / 3 * 3);
    tris = std::move(corners);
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
  // An animated node that is no joint is a bone as well, posed by the model's root; what it shows
  // and holds hangs below it on an entity of its own, which keeps its scale (bones have none).
  const bool rigid = !is_joint && animated_[static_cast<size_t>(index)];
  const bool is_camera_or_light =
      node.camera >= 0 || node.extensions.count("KHR_lights_punctual") > 0;
  auto make = [&](const Placement& at, const EntityRef& above) -> EntityRef {
    if (is_camera_or_light) {
      auto pivot = TPivot::CreatePivot(nullptr);
      pivot->name = node.name;
      model_build::Place(*pivot, at, false, above);
      return pivot;
    }
    MeshRef mesh = TMesh::NewBare();
    mesh->EntityListAdd(TEntity::entity_list);
    mesh->name = node.name;
    mesh->class_name = "Mesh";
    model_build::Place(*mesh, at, false, above);
    return mesh;
  };
  EntityRef ent, content;
  if (is_joint || rigid) {
    auto bone = TBone::NewBone();
    bone->name = node.name;
    bone->class_name = "Bone";
    model_build::Place(*bone, p, true, parent);
    model_build::RestPose(*bone);
    bone->EntityListAdd(TEntity::entity_list);
    ent = content = bone;
    if (rigid) {
      rigid_.push_back(bone);
      if (node.mesh >= 0 || is_camera_or_light || p.sx != 1 || p.sy != 1 || p.sz != 1) {
        Placement scaled;
        scaled.sx = p.sx;
        scaled.sy = p.sy;
        scaled.sz = p.sz;
        content = make(scaled, bone);
      }
    }
  } else {
    ent = content = make(p, parent);
  }
  if (!root_) root_ = ent;
  ents_[static_cast<size_t>(index)] = ent;
  if (node.mesh >= 0) {
    if (node.mesh >= static_cast<int>(m_.meshes.size()))
      Invalid("node " + Num(index) + " names mesh " + Num(node.mesh) + ", which does not exist");
    if (auto mesh = std::dynamic_pointer_cast<TMesh>(content); mesh && !is_joint) {
      if (node.skin >= static_cast<int>(m_.skins.size()))
        Invalid("node " + Num(index) + " names skin " + Num(node.skin) + ", which does not exist");
      if (node.skin >= 0) {
        skinned_nodes_.emplace_back(index, mesh);  // made once the joints are
      } else {
        AddMesh(*mesh, node.mesh, -1);
      }
    } else {
      platform::DebugLog("LoadAnimMesh: node " + Num(index) +
                         " is a joint, camera or light and a mesh; its mesh skipped");
    }
  }
  for (int child : node.children) MakeNode(child, content);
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
    const std::span<const float> pos =
        Read(pos_index, "mesh " + Num(mesh_index) + "'s positions", &comps);
    if (comps != 3) Invalid("mesh " + Num(mesh_index) + "'s positions are not 3-vectors");
    const size_t count = pos.size() / 3;
    // Each primitive works over its whole vertex attributes, which primitives may share (a map of
    // every element, normals or colours made for all of them): that work is charged to the file's
    // budget, so many primitives over one large buffer cannot make a small file take long.
    value_budget_ -= 24 * static_cast<int64_t>(count);
    if (value_budget_ < 0) Invalid("the primitives read more vertices than the file could hold");
    // The attributes as read (shared with other primitives); only converted ones are copied.
    using Attribute = std::optional<std::span<const float>>;
    auto optional = [&](const char* name, int want, const char* what) -> Attribute {
      const int i = attr(name);
      if (i < 0) return std::nullopt;
      int c = 0;
      const std::span<const float> values = Read(i, "mesh " + Num(mesh_index) + "'s " + what, &c);
      if ((c != want && !(want == 4 && c == 3 && std::strcmp(name, "COLOR_0") == 0)) ||
          values.size() / static_cast<size_t>(c) != count) {
        Invalid("mesh " + Num(mesh_index) + "'s " + what + " do not match its positions");
      }
      if (c == 3 && want == 4) {  // RGB colours: alpha 1
        std::vector<float>& rgba = owned_.emplace_back(4 * count, 1.0f);
        for (size_t k = 0; k < count; ++k) std::copy_n(&values[3 * k], 3, &rgba[4 * k]);
        return rgba;
      }
      return values;
    };
    Attribute nrm = optional("NORMAL", 3, "normals");
    const Attribute col = optional("COLOR_0", 4, "colours");
    const Attribute uv0 = optional("TEXCOORD_0", 2, "texture coordinates");
    const Attribute uv1 = optional("TEXCOORD_1", 2, "second texture coordinates");
    Attribute joints = skin >= 0 ? optional("JOINTS_0", 4, "joints") : std::nullopt;
    Attribute weights = joints ? optional("WEIGHTS_0", 4, "weights") : std::nullopt;
    const Attribute joints1 = weights ? optional("JOINTS_1", 4, "second joints") : std::nullopt;
    const Attribute weights1 = joints1 ? optional("WEIGHTS_1", 4, "second weights") : std::nullopt;
    if (weights1) {
      // Eight influences: the four largest are kept (renormalised with the others later).
      std::vector<float>& four_joints = owned_.emplace_back(4 * count);
      std::vector<float>& four_weights = owned_.emplace_back(4 * count);
      for (size_t v = 0; v < count; ++v) {
        std::array<std::pair<float, float>, 8> all;
        for (size_t k = 0; k < 4; ++k) {
          all[k] = {(*weights)[4 * v + k], (*joints)[4 * v + k]};
          all[4 + k] = {(*weights1)[4 * v + k], (*joints1)[4 * v + k]};
        }
        std::stable_sort(all.begin(), all.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        for (size_t k = 0; k < 4; ++k) {
          four_weights[4 * v + k] = all[k].first;
          four_joints[4 * v + k] = all[k].second;
        }
      }
      joints = four_joints;
      weights = four_weights;
    }
    const std::vector<uint32_t> tris = Indices(prim, count, mesh_index);
    if (!nrm) {
      // Smooth normals of the primitive's own triangles, by index, in the file's frame (fronts
      // counter-clockwise): other primitives of the mesh keep the normals they were given.
      std::vector<float>& made_normals = owned_.emplace_back(3 * count, 0.0f);
      for (size_t t = 0; t + 2 < tris.size(); t += 3) {
        const float* a = &pos[3 * tris[t]];
        const float* b = &pos[3 * tris[t + 1]];
        const float* c = &pos[3 * tris[t + 2]];
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                            u[0] * w[1] - u[1] * w[0]};
        for (size_t k = 0; k < 3; ++k) {
          for (size_t d = 0; d < 3; ++d) made_normals[3 * tris[t + k] + d] += n[d];
        }
      }
      for (size_t i = 0; i < count; ++i) {
        float* n = &made_normals[3 * i];
        const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (l > 0) {
          for (size_t d = 0; d < 3; ++d) n[d] /= l;
        }
      }
      nrm = made_normals;
    }
    const BrushRef brush = Brush(prim.material, col.has_value());

    // The triangles in pieces of at most a surface's vertices: each piece's vertices numbered in
    // the order its triangles first use them, its triangles stored as AddTriangle stores them.
    struct Piece {
      std::vector<uint32_t> source;  // piece vertex -> accessor element
      std::vector<uint16_t> tris;
    };
    std::vector<Piece> pieces(1);
    std::vector<int32_t> local(count, -1);
    for (size_t t = 0; t + 2 < tris.size(); t += 3) {
      size_t fresh = 0;
      for (size_t k = 0; k < 3; ++k) fresh += local[tris[t + k]] < 0 ? 1 : 0;
      if (pieces.back().source.size() + fresh > static_cast<size_t>(TSurface::kMaxVertices)) {
        // The surface cannot address more vertices: the triangles go on in a new one painted alike.
        pieces.emplace_back();
        std::fill(local.begin(), local.end(), -1);
      }
      Piece& piece = pieces.back();
      if (piece.tris.empty()) {
        piece.source.reserve(std::min(count, static_cast<size_t>(TSurface::kMaxVertices)));
        // Room for the surface's whole triangle list, which it takes over.
        const auto rest = static_cast<int32_t>((tris.size() - t) / 3);
        piece.tris.reserve(3 * static_cast<size_t>(model_build::Capacity(rest)));
      }
      uint16_t corner[3];
      for (size_t k = 0; k < 3; ++k) {
        int32_t& l = local[tris[t + k]];
        if (l < 0) {
          l = static_cast<int32_t>(piece.source.size());
          piece.source.push_back(tris[t + k]);
        }
        corner[k] = static_cast<uint16_t>(l);
      }
      // A front is counter-clockwise on screen in glTF and clockwise here: stored reversed twice,
      // the file's order is kept.
      piece.tris.push_back(corner[1]);
      piece.tris.push_back(corner[2]);
      piece.tris.push_back(corner[0]);
    }
    for (Piece& piece : pieces) {
      const auto verts = static_cast<int32_t>(piece.source.size());
      vertex_budget_ -= verts;
      if (vertex_budget_ < 0) Invalid("the meshes hold more vertices than the file could");
      SurfaceRef surf = mesh.CreateSurface(nullptr);
      surf->PaintSurface(*brush);
      // The file's frame is the stored frame: positions and normals are taken as they are.
      const auto capacity = static_cast<size_t>(model_build::Capacity(verts));
      auto gather = [&](const Attribute& from, std::vector<float>& to, auto per) {
        if (!from) return;
        to.reserve(per * capacity);
        to.resize(per * piece.source.size());
        const float* in = from->data();
        float* out = to.data();
        for (const uint32_t i : piece.source) {
          for (size_t c = 0; c < per; ++c) out[c] = in[per * i + c];
          out += per;
        }
      };
      gather(pos, surf->vert_coords, std::integral_constant<size_t, 3>());
      gather(nrm, surf->vert_norm, std::integral_constant<size_t, 3>());
      gather(col, surf->vert_col, std::integral_constant<size_t, 4>());
      gather(uv0, surf->vert_tex_coords0, std::integral_constant<size_t, 2>());
      gather(uv1, surf->vert_tex_coords1, std::integral_constant<size_t, 2>());
      const auto triangles = static_cast<int32_t>(piece.tris.size() / 3);
      surf->tris = std::move(piece.tris);
      model_build::SizeSurface(mesh, *surf, verts, triangles);
      made.push_back(SurfaceSource{surf, skin, std::move(piece.source),
                                   weights ? *joints : std::span<const float>(),
                                   weights ? *weights : std::span<const float>()});
    }
  }
  if (skin < 0) return;
  auto holder = std::find_if(holders_.begin(), holders_.end(),
                             [&](const Holder& h) { return h.mesh.get() == &mesh; });
  if (holder == holders_.end()) {
    holders_.push_back({std::static_pointer_cast<TMesh>(mesh.shared_from_this()), {}, {}});
    holder = holders_.end() - 1;
  }
  if (std::find(holder->skins.begin(), holder->skins.end(), skin) == holder->skins.end())
    holder->skins.push_back(skin);
  for (SurfaceSource& made_surface : made) holder->surfaces.push_back(std::move(made_surface));
}

// The mesh a skin's surfaces belong to: the entity its joints' poses are relative to (the nearest
// ancestor of theirs that is no bone), where glTF places skinned vertices whatever the skinned
// node's own placement. Commonly the model's root (an exporter's armature, or the holder of a
// scene's several nodes). When the joints do not share one such mesh, the skinned node's own.
std::shared_ptr<TMesh> GltfReader::HolderOf(int skin, const std::shared_ptr<TMesh>& node_mesh) {
  EntityRef common;
  bool first = true;
  for (int j : m_.skins[static_cast<size_t>(skin)].joints) {
    const EntityRef& joint = ents_[static_cast<size_t>(j)];
    if (!joint) return node_mesh;  // a joint outside the scene
    EntityRef above = joint->parent.lock();
    while (above && dynamic_cast<TBone*>(above.get())) above = above->parent.lock();
    if (first) common = above;
    if (above != common) return node_mesh;
    first = false;
  }
  auto mesh = std::dynamic_pointer_cast<TMesh>(common);
  return mesh ? mesh : node_mesh;
}

void GltfReader::AddSkins() {
  // The root poses the animated nodes that are no joints: first in its bones, as they are commonly
  // above the joints (an exporter's animated armature), whose poses follow theirs.
  if (!rigid_.empty()) {
    auto root = std::static_pointer_cast<TMesh>(root_);
    if (std::none_of(holders_.begin(), holders_.end(),
                     [&](const Holder& h) { return h.mesh == root; }))
      holders_.insert(holders_.begin(), Holder{root, {}, {}});
  }
  for (Holder& holder : holders_) {
    TMesh& mesh = *holder.mesh;
    mesh.bones.clear();
    if (holder.mesh == root_) mesh.bones.assign(rigid_.begin(), rigid_.end());
    // Each skin's joints follow the bones before them: its vertices' joint numbers are offset.
    std::map<int, int32_t> first_bone;
    for (const int s : holder.skins) {
      first_bone[s] = static_cast<int32_t>(mesh.bones.size());
      const tinygltf::Skin& skin = m_.skins[static_cast<size_t>(s)];
      std::span<const float> inverse_binds;
      if (skin.inverseBindMatrices >= 0) {
        int comps = 0;
        inverse_binds =
            Read(skin.inverseBindMatrices, "skin " + Num(s) + "'s inverse bind matrices", &comps);
        if (comps != 16 || inverse_binds.size() / 16 < skin.joints.size())
          Invalid("skin " + Num(s) + " has fewer inverse bind matrices than joints");
      }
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
        mesh.bones.push_back(bone);
      }
    }
    for (const BoneRef& bone : mesh.bones) {
      if (!bone) continue;
      if (bone->skin.expired()) bone->skin = holder.mesh;
      if (!bone->keys) {
        key_budget_ -= int64_t{total_frames_} + 1;
        if (key_budget_ < 0) Invalid("the animation needs more keys than the file could hold");
        bone->keys = std::make_shared<TAnimationKeys>();
        bone->keys->Resize(total_frames_);
      }
    }
    mesh.no_bones = static_cast<int32_t>(mesh.bones.size());
    mesh.anim = 1;
    // One animation surface a surface, in the same order: surfaces from skinned primitives carry
    // their weights, the mesh's others none (they keep their place).
    for (const SurfaceRef& surf : *mesh.surf_list) {
      auto anim = model_build::AnimSurfaceFor(*surf);
      anim->vmin = 0;
      anim->vmax = surf->no_verts - 1;
      const auto src = std::find_if(holder.surfaces.begin(), holder.surfaces.end(),
                                    [&](const SurfaceSource& s) { return s.surf == surf; });
      if (src != holder.surfaces.end()) {
        const size_t joints = m_.skins[static_cast<size_t>(src->skin)].joints.size();
        const int32_t offset = first_bone[src->skin];
        const std::span<TSkinVertex> binding = anim->EditSkin();
        for (size_t v = 0; v < src->source.size() && !src->weights.empty(); ++v) {
          const size_t i = src->source[v];
          float sum = 0;
          for (size_t c = 0; c < 4; ++c) sum += std::max(0.0f, src->weights[4 * i + c]);
          // The influences that weigh something fill the slots from the first: skinning stops at
          // the first empty slot.
          size_t slot = 0;
          for (size_t c = 0; c < 4; ++c) {
            const float weight = std::max(0.0f, src->weights[4 * i + c]);
            const float joint = src->joints[4 * i + c];
            if (weight <= 0) continue;
            if (!(joint >= 0) || joint >= static_cast<float>(joints))
              Invalid("a vertex names joint " + std::to_string(joint) + " of a skin of " +
                      Num(joints));
            binding[v].bone[slot] = static_cast<int32_t>(joint) + offset + 1;
            binding[v].weight[slot] = weight / sum;
            ++slot;
          }
        }
      }
      mesh.anim_surf_list->AddLast(anim);
    }
    AddSequences(mesh);
  }
}

// Sequences: 0 the whole timeline, then one per animation, named after it.
void GltfReader::AddSequences(TMesh& mesh) {
  mesh.anim_seqs_first.assign(1, 0);
  mesh.anim_seqs_last.assign(1, total_frames_);
  std::vector<std::string> names(1, "");
  for (size_t a = 0; a < seq_firsts_.size(); ++a) {
    mesh.anim_seqs_first.push_back(seq_firsts_[a]);
    mesh.anim_seqs_last.push_back(seq_lasts_[a]);
    names.push_back(m_.animations[a].name);
  }
  mesh.no_seqs = static_cast<int32_t>(seq_firsts_.size());
  mesh.anim_seq_names = std::move(names);
}

void GltfReader::AddAnimations() {
  // First the frames each animation spans, so every track is sized once.
  struct Channel {
    std::shared_ptr<TBone> bone;
    int path;  // 0 translation, 1 rotation, 2 scale
    std::string interpolation;
    std::span<const float> times, values;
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
      const int path = TargetPath(ch.target_path);
      if (path < 0) {
        platform::DebugLog("LoadAnimMesh: animation " + Num(a) +
                           " moves morph target weights; skipped");
        continue;
      }
      auto bone = std::dynamic_pointer_cast<TBone>(ents_[static_cast<size_t>(ch.target_node)]);
      if (!bone) {
        platform::DebugLog("LoadAnimMesh: animation " + Num(a) + " moves node " +
                           Num(ch.target_node) + ", which is not in the scene; skipped");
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
  seq_firsts_ = std::move(firsts);
  seq_lasts_ = std::move(lasts);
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
  animated_.assign(count, false);
  for (const tinygltf::Animation& anim : m_.animations) {
    for (const tinygltf::AnimationChannel& ch : anim.channels) {
      const bool moves = TargetPath(ch.target_path) >= 0;
      if (moves && ch.target_node >= 0 && static_cast<size_t>(ch.target_node) < count)
        animated_[static_cast<size_t>(ch.target_node)] = true;
    }
  }

  // One root holds the model: the scene's one node when it is a plain node, else a new one.
  const bool one_root =
      roots.size() == 1 && joint_skin_[static_cast<size_t>(roots[0])] < 0 &&
      !animated_[static_cast<size_t>(roots[0])] &&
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
  for (const auto& [index, node_mesh] : skinned_nodes_) {
    const tinygltf::Node& node = m_.nodes[static_cast<size_t>(index)];
    AddMesh(*HolderOf(node.skin, node_mesh), node.mesh, node.skin);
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
  std::ifstream in(file, std::ios::binary);
  auto read = [&](std::string& to, uint64_t at, uint64_t length) {
    to.resize(static_cast<size_t>(length));
    in.seekg(static_cast<std::streamoff>(at));
    in.read(to.data(), static_cast<std::streamsize>(length));
    if (!in) throw ModelError("File not found");
  };
  std::string folder;
  const size_t slash = file.find_last_of("\\/");
  if (slash != std::string::npos) folder = slash == 0 ? file.substr(0, 1) : file.substr(0, slash);
  FolderFiles files{folder.empty() ? "." : folder,
                    (int64_t{1} << 28) + 64 * static_cast<int64_t>(size),
                    file,
                    0,
                    0,
                    {}};

  std::string json_text;
  read(json_text, 0, std::min<uint64_t>(size, 20));
  const bool binary = json_text.size() >= 4 && json_text.compare(0, 4, "glTF") == 0;
  if (binary) {
    // The JSON chunk is read here; the binary chunk only by the library, into its buffers.
    const uint32_t json_length = CheckGlb(
        {reinterpret_cast<const unsigned char*>(json_text.data()), json_text.size()}, size);
    const uint64_t next = 20 + ((uint64_t{json_length} + 3) & ~uint64_t{3});
    if (next + 8 <= size) {
      std::string chunk;
      read(chunk, next, 8);
      uint32_t length = 0, type = 0;
      std::memcpy(&length, chunk.data(), 4);
      std::memcpy(&type, chunk.data() + 4, 4);
      if (next + 8 + length > size) Invalid("the binary chunk runs past the end of the file");
      if (type == 0x004E4942u) {
        files.chunk_at = next + 8;
        files.chunk_length = length;
      }
    }
    read(json_text, 20, json_length);
  } else {
    read(json_text, 0, size);
  }
  in.close();

  // The names the file gives its buffers and images, refused when they leave the folder. A key can
  // only read "uri" when the text holds it as such or writes a letter as an escape: without either
  // there is nothing to check in a text file. A binary container's buffers without a name are its
  // binary chunk, named here for the library to read (see kChunkName).
  if (binary || json_text.find("\"uri\"") != std::string::npos ||
      json_text.find("\\u") != std::string::npos) {
    auto doc = nlohmann::json::parse(json_text, nullptr, false);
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
    if (binary && doc.contains("buffers") && doc["buffers"].is_array()) {
      auto& buffers = doc["buffers"];
      files.chunk_buffers.assign(buffers.size(), 0);
      for (size_t b = 0; b < buffers.size(); ++b) {
        auto& buffer = buffers[b];
        if (!buffer.is_object() || buffer.contains("uri")) continue;
        const auto length = buffer.value("byteLength", nlohmann::json());
        if (!length.is_number_unsigned() || length.get<uint64_t>() > files.chunk_length ||
            length.get<uint64_t>() == 0) {
          Invalid("buffer " + Num(b) + " is not a part of the binary chunk");
        }
        files.chunk_buffers[b] = length.get<uint64_t>();
        buffer["uri"] = std::string(kChunkName) + Num(b);
      }
      json_text = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
  }

  tinygltf::TinyGLTF gltf;
  gltf.SetFsCallbacks({&FsExists, &FsExpand, &FsRead, &FsWrite, &files});
  gltf.SetImageLoader(&KeepImageBytes, nullptr);
  tinygltf::Model model;
  std::string err, warn;
  const std::string base = folder.empty() ? "." : folder;
  if (!gltf.LoadASCIIFromString(&model, &err, &warn, json_text.data(),
                                static_cast<unsigned int>(json_text.size()), base)) {
    if (!nlohmann::json::accept(json_text)) Invalid("the JSON cannot be parsed");
    while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
    Invalid(err.empty() ? "the file cannot be parsed" : err);
  }
  std::unique_ptr<platform::ScopedCurrentDir> in_folder;
  if (!folder.empty()) in_folder = std::make_unique<platform::ScopedCurrentDir>(folder);
  GltfReader reader(model, static_cast<int64_t>(size), parent, file);
  return reader.Run();
}

}  // namespace tessel
