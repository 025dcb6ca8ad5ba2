// TModel: the B3D loader.
//
// The file is read as a run of chunks found by their tags: the loader peeks at the next four bytes
// and starts a chunk when they spell a known tag, otherwise it moves on by one byte. List-like
// chunk contents run until the next known tag or the end of the file. Only NODE lengths are used,
// to decide how nodes nest.
//
// Everything read is checked against what it refers to before it is used: indices against their
// tables, vertex ids against the vertex chunk, key frames against the keys the file could hold (a
// key past the frame count lengthens its track), counts against the bytes left in the file. What
// does not fit is skipped. The memory a file may make the loader allocate is bounded by the file's
// size; a file asking for more is refused as invalid.
//
// Triangles are gathered in the file's vertex numbering and each surface receives only the vertex
// range its triangles use (what the trimming step would leave), so a vertex chunk of any size costs
// one copy of the used range per surface. A surface addresses at most 65,536 vertices: when a
// triangle would stretch the range beyond that, the surface is closed and the triangles go on in a
// new surface painted alike; a triangle spanning more than 65,536 vertices on its own cannot be
// addressed by any surface and is skipped.
#include "engine/anim/model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/bone.h"
#include "engine/anim/model_build.h"
#include "engine/geometry/brush.h"
#include "engine/geometry/surface.h"
#include "engine/geometry/texture.h"
#include "engine/math/math.h"
#include "engine/math/quaternion.h"
#include "platform/console.h"
#include "platform/files.h"

namespace tessel {
namespace {

using platform::ReadStream;

constexpr int kMaxNodeLevels = 100;
constexpr int kTextureCoordsFlag = 65536;
constexpr double kRadiansToDegrees = 57.29577951308232;

std::string PeekTag(ReadStream& stream) {
  const int64_t at = stream.Pos();
  std::string tag;
  while (tag.size() < 4 && stream.Pos() < stream.Size()) {
    tag.push_back(static_cast<char>(stream.ReadByte()));
  }
  stream.Seek(at);
  return tag;
}

// A tag's four characters as the little-endian number ReadInt reads them as.
constexpr uint32_t TagCode(const char (&tag)[5]) {
  return uint32_t{static_cast<uint8_t>(tag[0])} | uint32_t{static_cast<uint8_t>(tag[1])} << 8 |
         uint32_t{static_cast<uint8_t>(tag[2])} << 16 |
         uint32_t{static_cast<uint8_t>(tag[3])} << 24;
}

// Whether the next four bytes spell a known tag, the read position left where it was. List
// contents ask this before every element, so it compares numbers rather than building a string.
bool KnownTagAt(ReadStream& stream) {
  if (stream.Size() - stream.Pos() < 4) return false;
  const int64_t at = stream.Pos();
  const uint32_t code = static_cast<uint32_t>(stream.ReadInt());
  stream.Seek(at);
  switch (code) {
    case TagCode("TEXS"):
    case TagCode("BRUS"):
    case TagCode("NODE"):
    case TagCode("ANIM"):
    case TagCode("MESH"):
    case TagCode("VRTS"):
    case TagCode("TRIS"):
    case TagCode("BONE"):
    case TagCode("KEYS"):
      return true;
    default:
      return false;
  }
}

std::string ReadZeroEnded(ReadStream& stream) {
  std::string text;
  while (stream.Pos() < stream.Size()) {
    const uint8_t c = stream.ReadByte();
    if (c == 0) break;
    text.push_back(static_cast<char>(c));
  }
  return text;
}

// Appends a vertex's few values one by one: cheaper per vertex than a range insert.
template <size_t N>
void Append(std::vector<float>& to, const float (&values)[N]) {
  for (const float v : values) to.push_back(v);
}

// The vertices of the last VRTS chunk, stored as the surface operations would store them.
struct VertexBuffer {
  int flags = 0;
  int32_t count = 0;
  std::vector<float> coords, norm, col, tex0, tex1;

  void Clear() {
    count = 0;
    coords.clear();
    norm.clear();
    col.clear();
    tex0.clear();
    tex1.clear();
  }
};

// The node data of the last NODE chunk.
struct NodeData {
  std::string name;
  float px = 0, py = 0, pz = 0, sx = 1, sy = 1, sz = 1, qw = 1, qx = 0, qy = 0, qz = 0;
};

// A surface still receiving triangles, in the file's vertex numbering.
struct OpenSurface {
  std::shared_ptr<TMesh> mesh;
  SurfaceRef surf;
  std::vector<int32_t> corners;  // 3 per triangle, file numbering
  int32_t vmin = 1000000, vmax = 0;
};

class B3DReader {
 public:
  B3DReader(ReadStream& stream, EntityRef parent) : s_(stream), caller_parent_(std::move(parent)) {
    const model_build::Budgets budgets = model_build::BudgetsFor(stream.Size());
    vertex_budget_ = budgets.vertices;
    key_budget_ = budgets.keys;
    weight_budget_ = budgets.values;
  }

  // Frees whatever was made when the load does not complete.
  ~B3DReader() {
    if (!done_ && root_) root_->FreeEntity();
  }

  MeshRef Run();

 private:
  [[noreturn]] static void Invalid() { throw ModelError("Invalid b3d file"); }

  int64_t Left() const { return s_.Size() - s_.Pos(); }
  bool AtListEnd() { return s_.Eof() || KnownTagAt(s_); }

  void NodeHeader(int32_t length);
  void ReadNode();
  void ReadTexs();
  void ReadBrus();
  void ReadMesh();
  void ReadVrts();
  void ReadTris();
  void ReadAnim();
  void ReadBone();
  void ReadKeys();

  void PlaceEntity(TEntity& ent, bool is_bone);
  std::shared_ptr<TMesh> NewNodeMesh();
  void FinishBone();
  bool GrowTrack(TAnimationKeys& keys, int32_t frame);
  void CloseSurface();
  void StartSurface(int brush_id);
  void AddAnimSurfaces(TMesh& mesh);
  BrushRef BrushAt(int id) const {
    return id >= 0 && id < static_cast<int>(brushes_.size()) ? brushes_[static_cast<size_t>(id)]
                                                             : nullptr;
  }

  ReadStream& s_;
  EntityRef caller_parent_;
  bool done_ = false;

  std::vector<TextureRef> textures_;
  std::vector<BrushRef> brushes_;
  std::array<int64_t, kMaxNodeLevels> node_end_{};
  int node_level_ = -1;
  EntityRef node_parent_;
  EntityRef last_entity_;
  EntityRef root_;
  NodeData node_;
  std::shared_ptr<TMesh> mesh_;
  int mesh_brush_ = 0;
  VertexBuffer verts_;
  std::string prev_tag_, tag_;
  int last_tris_brush_ = 0;
  OpenSurface open_;
  bool vertex_normals_ = false;  // the last VRTS chunk had normals
  int32_t frames_ = 0;
  std::shared_ptr<TBone> bone_;
  bool bone_finished_ = true;
  int32_t bone_count_ = 0;
  int32_t bone_number_ = 0;  // of the current bone
  float nx_ = 0, ny_ = 0, nz_ = 0;
  float red_ = 0, green_ = 0, blue_ = 0, alpha_ = 0;

  int64_t vertex_budget_, key_budget_, weight_budget_;
};

MeshRef B3DReader::Run() {
  // Header.
  const std::string tag = PeekTag(s_);
  s_.Seek(8);
  const int32_t version = s_.ReadInt();
  if (tag != "BB3D") Invalid();
  if (version > 99) throw ModelError("Invalid b3d file version");

  while (!s_.Eof()) {
    const std::string next = PeekTag(s_);
    if (!TModel::NewTag(next)) {
      s_.Seek(s_.Pos() + 1);
      continue;
    }
    s_.ReadInt();  // the tag
    const int32_t length = s_.ReadInt();
    if (next == "NODE") NodeHeader(length);
    prev_tag_ = tag_;
    tag_ = next;
    if (next == "TEXS") {
      ReadTexs();
    } else if (next == "BRUS") {
      ReadBrus();
    } else if (next == "NODE") {
      ReadNode();
    } else if (next == "MESH") {
      ReadMesh();
    } else if (next == "VRTS") {
      ReadVrts();
    } else if (next == "TRIS") {
      ReadTris();
    } else if (next == "ANIM") {
      ReadAnim();
    } else if (next == "BONE") {
      ReadBone();
    } else if (next == "KEYS") {
      ReadKeys();
    }
  }
  if (open_.surf) CloseSurface();
  if (bone_ && !bone_finished_) FinishBone();

  done_ = true;
  if (root_ && root_->class_name == "Mesh") return std::static_pointer_cast<TMesh>(root_);
  if (root_) {
    // A skeleton without a mesh at its root: nothing the caller could hold it by.
    platform::DebugLog("LoadAnimB3D: the model's root is not a mesh; nothing loaded");
    root_->FreeEntity();
  }
  return nullptr;
}

// ---- nodes ----

void B3DReader::NodeHeader(int32_t length) {
  const int64_t pos = s_.Pos();
  const int previous = node_level_;
  int level = 0;
  if (previous >= 0) {
    level = std::min(previous + 1, kMaxNodeLevels - 1);  // deeper nesting is flattened
    while (level > 0 && pos > node_end_[static_cast<size_t>(level - 1)] + 7) --level;
    // Further top-level nodes go under the first one's entity: one root holds the whole model.
    if (level == 0 && root_) level = 1;
  }
  node_end_[static_cast<size_t>(level)] = pos + length;
  if (level > previous) {
    node_parent_ = last_entity_;
  } else if (level < previous) {
    if (level == 0) {
      node_parent_ = nullptr;
    } else {
      EntityRef at = root_;
      for (int i = 1; i < level && at && !at->child_list.IsEmpty(); ++i) {
        at = at->child_list.Last();
      }
      node_parent_ = at;
    }
  }
  node_level_ = level;
  // Keys after this header belong to this node: an earlier node's bone takes no more of them.
  if (bone_ && !bone_finished_) FinishBone();
  bone_.reset();
}

void B3DReader::ReadNode() {
  node_.name = ReadZeroEnded(s_);
  float* fields[] = {&node_.px, &node_.py, &node_.pz, &node_.sx, &node_.sy,
                     &node_.sz, &node_.qw, &node_.qx, &node_.qy, &node_.qz};
  for (float* f : fields) *f = s_.ReadFloat();
  const std::string next = PeekTag(s_);
  if (next == "NODE" || next == "ANIM") NewNodeMesh();
}

// Registration, parent and placement of a node entity from the current node data.
void B3DReader::PlaceEntity(TEntity& ent, bool is_bone) {
  const NodeData& n = node_;
  ent.name = n.name;
  ent.class_name = is_bone ? "Bone" : "Mesh";

  EntityRef self = ent.shared_from_this();
  EntityRef parent;
  const bool becomes_root = !root_;
  if (becomes_root) root_ = self;
  if (becomes_root) {
    if (!is_bone) parent = caller_parent_;
  } else if (node_level_ >= 1 && node_parent_) {
    parent = node_parent_;
  } else {
    // A node the levels give no parent (a file whose first node made no entity, or content
    // before any node): it goes under the root, so that everything made is reachable from the
    // result and freed with it.
    parent = root_;
  }
  model_build::Place(ent, {n.px, n.py, n.pz, n.sx, n.sy, n.sz, n.qw, n.qx, n.qy, n.qz}, is_bone,
                     parent);
}

std::shared_ptr<TMesh> B3DReader::NewNodeMesh() {
  MeshRef mesh = TMesh::NewBare();
  mesh->EntityListAdd(TEntity::entity_list);
  PlaceEntity(*mesh, false);
  last_entity_ = mesh;
  return mesh;
}

// ---- textures and brushes ----

void B3DReader::ReadTexs() {
  while (!AtListEnd()) {
    const std::string file = ReadZeroEnded(s_);
    if (Left() < 28) break;  // cut off by the end of the file
    int32_t flags = s_.ReadInt();
    const int32_t blend = s_.ReadInt();
    const float u_pos = s_.ReadFloat(), v_pos = s_.ReadFloat();
    const float u_scale = s_.ReadFloat(), v_scale = s_.ReadFloat();
    const float rotation = s_.ReadFloat();
    int coords = 0;
    if (flags & kTextureCoordsFlag) {
      flags &= ~kTextureCoordsFlag;
      coords = 1;
    }
    auto tex = std::make_shared<TTexture>();
    tex->blend = blend;
    tex->coords = coords;
    tex->u_pos = u_pos;
    tex->v_pos = v_pos;
    tex->u_scale = u_scale;
    tex->v_scale = v_scale;
    tex->angle = static_cast<float>(static_cast<double>(rotation) * kRadiansToDegrees);
    textures_.push_back(TTexture::LoadAnimTexture(file, flags, 0, 0, 0, 1, tex));
  }
}

void B3DReader::ReadBrus() {
  const int32_t count = s_.ReadInt();
  // Each brush holds `count` ids of 4 bytes; a count the rest of the file cannot hold is no count.
  if (count < 0 || int64_t{count} * 4 > Left()) {
    platform::DebugLog("LoadAnimB3D: brush texture count " + std::to_string(count) +
                       " does not fit the file; brushes skipped");
    return;
  }
  if (count > TBrush::kLayers) {
    platform::DebugLog("LoadAnimB3D: brushes name " + std::to_string(count) +
                       " textures; the first 8 are kept");
  }
  while (!AtListEnd()) {
    auto brush = std::make_shared<TBrush>();
    brush->name = ReadZeroEnded(s_);
    if (Left() < 28 + int64_t{count} * 4) break;  // cut off by the end of the file
    brush->red = s_.ReadFloat();
    brush->green = s_.ReadFloat();
    brush->blue = s_.ReadFloat();
    brush->alpha = s_.ReadFloat();
    brush->shine = s_.ReadFloat();
    brush->blend = s_.ReadInt();
    brush->fx = s_.ReadInt();
    brush->no_texs = std::min(count, TBrush::kLayers);
    for (int32_t i = 0; i < count && !s_.Eof(); ++i) {
      const int32_t id = s_.ReadInt();
      if (i >= TBrush::kLayers || id < 0) continue;
      if (id < static_cast<int32_t>(textures_.size())) {
        brush->tex[static_cast<size_t>(i)] = textures_[static_cast<size_t>(id)];
      }
    }
    brushes_.push_back(brush);
  }
}

// ---- meshes ----

void B3DReader::ReadMesh() {
  if (open_.surf) CloseSurface();
  mesh_brush_ = s_.ReadInt();
  mesh_ = NewNodeMesh();
}

void B3DReader::ReadVrts() {
  if (open_.surf) CloseSurface();
  verts_.Clear();
  verts_.flags = s_.ReadInt();
  const int32_t sets = s_.ReadInt();
  const int32_t components = s_.ReadInt();
  vertex_normals_ = (verts_.flags & 1) != 0;
  const bool colours = (verts_.flags & 2) != 0;
  // At most 2^62, and capped to what the file could hold, so the byte count cannot overflow.
  const int64_t tex_floats = std::min<int64_t>(
      sets > 0 && components > 0 ? int64_t{sets} * int64_t{components} : 0, Left());
  const int64_t vertex_bytes =
      12 + (vertex_normals_ ? 12 : 0) + (colours ? 16 : 0) + 4 * tex_floats;
  if (vertex_bytes > Left()) {
    // Not one vertex fits in what is left: the counts are not counts.
    if (!AtListEnd()) {
      platform::DebugLog("LoadAnimB3D: vertex layout does not fit the file; vertices skipped");
    }
    return;
  }
  const size_t expected = static_cast<size_t>(Left() / vertex_bytes);
  verts_.coords.reserve(3 * expected);
  verts_.norm.reserve(3 * expected);
  verts_.col.reserve(4 * expected);
  verts_.tex0.reserve(2 * expected);
  verts_.tex1.reserve(2 * expected);
  while (!AtListEnd() && Left() >= vertex_bytes) {
    const float x = s_.ReadFloat(), y = s_.ReadFloat(), z = s_.ReadFloat();
    if (vertex_normals_) {
      nx_ = s_.ReadFloat();
      ny_ = s_.ReadFloat();
      nz_ = s_.ReadFloat();
    }
    if (colours) {
      red_ = s_.ReadFloat() * 255.0f;
      green_ = s_.ReadFloat() * 255.0f;
      blue_ = s_.ReadFloat() * 255.0f;
      alpha_ = s_.ReadFloat();
    }
    Append(verts_.coords, {x, y, -z});
    Append(verts_.norm, {nx_, ny_, -nz_});
    Append(verts_.col, {red_ * kInv255, green_ * kInv255, blue_ * kInv255, alpha_});
    float uv[2][2] = {{0, 0}, {0, 0}};
    // Runs tex_floats times: a set count without components reads nothing and costs nothing.
    for (int32_t set = 0; tex_floats > 0 && set < sets; ++set) {
      for (int32_t c = 0; c < components; ++c) {
        const float value = s_.ReadFloat();  // the third and later components are not kept
        if (set < 2 && c < 2) uv[set][c] = value;
      }
    }
    Append(verts_.tex0, {uv[0][0], uv[0][1]});
    Append(verts_.tex1, {uv[1][0], uv[1][1]});
    ++verts_.count;
  }
}

void B3DReader::StartSurface(int brush_id) {
  open_.mesh = mesh_;
  open_.surf = mesh_->CreateSurface(nullptr);
  open_.corners.clear();
  open_.vmin = 1000000;
  open_.vmax = 0;
  if (BrushRef brush = BrushAt(brush_id)) open_.surf->PaintSurface(*brush);
}

// Gives the open surface the vertex range its triangles use, renumbered from vmin; a surface
// without triangles keeps every vertex of the chunk (as many as a surface can address).
void B3DReader::CloseSurface() {
  OpenSurface open = std::move(open_);
  open_ = OpenSurface{};
  TSurface& surf = *open.surf;
  const bool has_tris = !open.corners.empty();
  const int32_t first = has_tris ? open.vmin : 0;
  int32_t count = has_tris ? open.vmax - open.vmin + 1 : verts_.count;
  if (count > TSurface::kMaxVertices) {
    platform::DebugLog("LoadAnimB3D: a surface without triangles keeps the first " +
                       std::to_string(TSurface::kMaxVertices) + " of " + std::to_string(count) +
                       " vertices");
    count = TSurface::kMaxVertices;
  }
  vertex_budget_ -= count;
  if (vertex_budget_ < 0) Invalid();

  const size_t tris = open.corners.size() / 3;
  const auto from = static_cast<std::ptrdiff_t>(first), n = static_cast<std::ptrdiff_t>(count);
  auto take = [&](const std::vector<float>& src, std::vector<float>& dst, std::ptrdiff_t per) {
    dst.reserve(static_cast<size_t>(per * model_build::Capacity(count)));
    dst.assign(src.begin() + per * from, src.begin() + per * (from + n));
  };
  take(verts_.coords, surf.vert_coords, 3);
  take(verts_.norm, surf.vert_norm, 3);
  take(verts_.col, surf.vert_col, 4);
  take(verts_.tex0, surf.vert_tex_coords0, 2);
  take(verts_.tex1, surf.vert_tex_coords1, 2);
  surf.tris.reserve(3 * static_cast<size_t>(model_build::Capacity(static_cast<int32_t>(tris))));
  surf.tris.resize(3 * tris);
  for (size_t t = 0; t < tris; ++t) {
    // Stored with the corners reversed, as AddTriangle stores them.
    for (size_t k = 0; k < 3; ++k) {
      surf.tris[3 * t + k] = static_cast<uint16_t>(open.corners[3 * t + 2 - k] - first);
    }
  }
  model_build::SizeSurface(*open.mesh, surf, count, static_cast<int32_t>(tris));
  surf.vmin = open.vmin;
  surf.vmax = open.vmax;
}

void B3DReader::ReadTris() {
  const int32_t brush_id = s_.ReadInt();
  const bool continues =
      prev_tag_ == "TRIS" && brush_id == last_tris_brush_ && open_.surf && open_.mesh == mesh_;
  if (!continues && open_.surf) CloseSurface();
  if (mesh_ && !continues) StartSurface(brush_id);

  int64_t skipped = 0, too_wide = 0;
  while (!AtListEnd()) {
    const int32_t a = s_.ReadInt(), b = s_.ReadInt(), c = s_.ReadInt();
    if (!mesh_) continue;
    const int32_t lo = std::min({a, b, c}), hi = std::max({a, b, c});
    if (lo < 0 || hi >= verts_.count) {
      ++skipped;
      continue;
    }
    if (hi - lo >= TSurface::kMaxVertices) {
      ++too_wide;
      continue;
    }
    const int32_t vmin = std::min(open_.vmin, lo), vmax = std::max(open_.vmax, hi);
    if (!open_.corners.empty() && vmax - vmin >= TSurface::kMaxVertices) {
      // The surface cannot address this triangle's corners: go on in a new one painted alike.
      CloseSurface();
      StartSurface(brush_id);
      open_.vmin = lo;
      open_.vmax = hi;
    } else {
      open_.vmin = vmin;
      open_.vmax = vmax;
    }
    open_.corners.insert(open_.corners.end(), {a, b, c});
  }
  if (skipped > 0) {
    platform::DebugLog("LoadAnimB3D: " + std::to_string(skipped) +
                       " triangles name vertices outside the vertex chunk; skipped");
  }
  if (too_wide > 0) {
    platform::DebugLog("LoadAnimB3D: " + std::to_string(too_wide) +
                       " triangles span more vertices than a surface can address; skipped");
  }
  if (!mesh_) return;

  if (mesh_brush_ != -1) {
    if (BrushRef brush = BrushAt(mesh_brush_)) mesh_->PaintEntity(brush);
  }
  last_tris_brush_ = brush_id;
  if (PeekTag(s_) == "TRIS") return;
  CloseSurface();
  if (!vertex_normals_) mesh_->UpdateNormals();
}

// ---- animation ----

void B3DReader::AddAnimSurfaces(TMesh& mesh) {
  // One animation surface per surface, in the same order; a second ANIM chunk adds none again.
  size_t have = mesh.anim_surf_list->Count();
  size_t index = 0;
  for (const SurfaceRef& surf : *mesh.surf_list) {
    if (index++ < have) continue;
    auto anim = model_build::AnimSurfaceFor(*surf);
    vertex_budget_ -= surf->no_verts;
    if (vertex_budget_ < 0) Invalid();
    mesh.anim_surf_list->AddLast(anim);
    ++have;
  }
}

void B3DReader::ReadAnim() {
  if (open_.surf) CloseSurface();
  s_.ReadInt();  // flags
  frames_ = std::max<int32_t>(s_.ReadInt(), 0);
  s_.ReadFloat();  // frames per second
  if (!mesh_) return;
  mesh_->anim = 1;
  mesh_->anim_seqs_first[0] = 0;
  mesh_->anim_seqs_last[0] = frames_;
  AddAnimSurfaces(*mesh_);
}

void B3DReader::ReadBone() {
  if (open_.surf) CloseSurface();
  auto bone = TBone::NewBone();
  const int32_t number = bone_count_ + 1;

  int64_t outside = 0;
  while (!AtListEnd()) {
    const int32_t id = s_.ReadInt();
    const float weight = s_.ReadFloat();
    if (!mesh_) continue;
    bool placed = false;
    for (const SurfaceRef& anim : *mesh_->anim_surf_list) {
      if (id < anim->vmin || id > anim->vmax) continue;
      const size_t i = static_cast<size_t>(id - anim->vmin);
      if (i >= anim->Skin().size()) continue;
      if (--weight_budget_ < 0) Invalid();
      placed = true;
      TSkinVertex& v = anim->EditSkin()[i];
      for (int slot = 0; slot < 4; ++slot) {
        if (!(weight > v.weight[slot])) continue;
        for (int k = 3; k > slot; --k) {
          v.bone[k] = v.bone[k - 1];
          v.weight[k] = v.weight[k - 1];
        }
        v.bone[slot] = number;
        v.weight[slot] = weight;
        break;
      }
    }
    if (!placed) ++outside;
  }
  if (outside > 0 && mesh_) {
    platform::DebugLog("LoadAnimB3D: bone \"" + node_.name + "\" weights " +
                       std::to_string(outside) + " vertices outside the mesh; skipped");
  }

  PlaceEntity(*bone, true);
  model_build::RestPose(*bone);
  key_budget_ -= int64_t{frames_} + 1;
  if (key_budget_ < 0) Invalid();
  bone->keys = std::make_shared<TAnimationKeys>();
  bone->keys->Resize(frames_);

  bone_ = bone;
  bone_number_ = number;
  bone_finished_ = false;
  if (PeekTag(s_) == "KEYS") {
    bone_count_ = number;
    return;
  }
  FinishBone();
}

void B3DReader::FinishBone() {
  bone_finished_ = true;
  bone_->EntityListAdd(TEntity::entity_list);
  if (mesh_) {
    // Bone numbers count every bone of the file: the array is as long as the newest number.
    mesh_->bones.resize(static_cast<size_t>(bone_number_));
    mesh_->bones.back() = bone_;
    mesh_->no_bones = bone_number_;
    bone_->skin = mesh_;
  }
  bone_count_ = bone_number_;
  last_entity_ = bone_;
}

void B3DReader::ReadKeys() {
  const int32_t flags = s_.ReadInt();
  TAnimationKeys* keys = bone_ && !bone_finished_ ? bone_->keys.get() : nullptr;
  const int64_t key_bytes =
      4 + ((flags & 1) ? 12 : 0) + ((flags & 2) ? 12 : 0) + ((flags & 4) ? 16 : 0);
  // Exporters commonly key one frame past the ANIM frame count (frames 1 to N + 1 of N): a key
  // beyond the track grows it. How far is bounded by the keys the rest of the file could hold, so
  // a hostile frame number cannot make the loader allocate without bound.
  const int64_t top_frame = int64_t{frames_} + Left() / key_bytes;
  int64_t outside = 0;
  while (!AtListEnd() && Left() >= key_bytes) {
    const int32_t frame = s_.ReadInt();
    float p[3] = {0, 0, 0}, sc[3] = {0, 0, 0}, q[4] = {0, 0, 0, 0};
    if (flags & 1) {
      for (float& v : p) v = s_.ReadFloat();
      p[2] = -p[2];
    }
    if (flags & 2) {
      for (float& v : sc) v = s_.ReadFloat();
    }
    if (flags & 4) {
      for (float& v : q) v = s_.ReadFloat();
      q[0] = -q[0];
      q[3] = -q[3];
    }
    if (!keys) continue;
    if (frame < 0 || frame > top_frame) {
      ++outside;
      continue;
    }
    if (frame >= static_cast<int32_t>(keys->flags.size()) && !GrowTrack(*keys, frame)) {
      ++outside;
      continue;
    }
    const size_t f = static_cast<size_t>(frame);
    // Several chunks for one frame add up; added as unsigned so hostile flags cannot overflow.
    keys->flags[f] =
        static_cast<int32_t>(static_cast<uint32_t>(keys->flags[f]) + static_cast<uint32_t>(flags));
    if (flags & 1) {
      keys->px[f] = p[0];
      keys->py[f] = p[1];
      keys->pz[f] = p[2];
    }
    if (flags & 2) {
      keys->sx[f] = sc[0];
      keys->sy[f] = sc[1];
      keys->sz[f] = sc[2];
    }
    if (flags & 4) {
      keys->qw[f] = q[0];
      keys->qx[f] = q[1];
      keys->qy[f] = q[2];
      keys->qz[f] = q[3];
    }
  }
  if (outside > 0) {
    platform::DebugLog("LoadAnimB3D: " + std::to_string(outside) + " keys of bone \"" +
                       bone_->name + "\" lie before frame 0 or far beyond its " +
                       std::to_string(frames_) + " frames; skipped");
  }
  if (PeekTag(s_) == "KEYS") return;
  if (bone_ && !bone_finished_) FinishBone();
}

// Lengthens a bone's track to end at `frame`, and sequence 0 of the mesh with it, so the whole
// animation plays, its last key included. False when the file's key budget is spent.
bool B3DReader::GrowTrack(TAnimationKeys& keys, int32_t frame) {
  const int64_t added = int64_t{frame} + 1 - static_cast<int64_t>(keys.flags.size());
  if (added > key_budget_) return false;
  key_budget_ -= added;
  const size_t size = static_cast<size_t>(frame) + 1;
  keys.flags.resize(size, 0);
  for (std::vector<float>* track : {&keys.px, &keys.py, &keys.pz, &keys.sx, &keys.sy, &keys.sz,
                                    &keys.qw, &keys.qx, &keys.qy, &keys.qz}) {
    track->resize(size, 0.0f);
  }
  keys.frames = frame;
  if (mesh_ && mesh_->anim != 0 && !mesh_->anim_seqs_last.empty() &&
      mesh_->anim_seqs_last[0] < frame) {
    mesh_->anim_seqs_last[0] = frame;
  }
  return true;
}

// The name with every ".3ds" made ".b3d" when it ends in ".3ds".
std::string B3DName(std::string file) {
  const std::string from = ".3ds", to = ".b3d";
  if (file.size() < from.size() ||
      file.compare(file.size() - from.size(), from.size(), from) != 0) {
    return file;
  }
  for (size_t at = file.find(from); at != std::string::npos; at = file.find(from, at + to.size())) {
    file.replace(at, from.size(), to);
  }
  return file;
}

}  // namespace

// ---- TModel ----

int TModel::NewTag(const std::string& tag) {
  static const char* const kTags[] = {"TEXS", "BRUS", "NODE", "ANIM", "MESH",
                                      "VRTS", "TRIS", "BONE", "KEYS"};
  for (const char* t : kTags) {
    if (tag == t) return 1;
  }
  return 0;
}

std::string TModel::ReadTag(platform::ReadStream& stream) { return PeekTag(stream); }

std::string TModel::b3dReadString(platform::ReadStream& stream) { return ReadZeroEnded(stream); }

void TModel::TrimVerts(TSurface& surf) {
  if (surf.no_tris <= 0) return;
  const int32_t first = surf.vmin, last = surf.vmax;
  if (first < 0 || last < first || last >= surf.no_verts) {
    platform::DebugLog("TrimVerts: the vertex range " + std::to_string(first) + ".." +
                       std::to_string(last) + " is outside the surface's " +
                       std::to_string(surf.no_verts) + " vertices; nothing done");
    return;
  }
  const int32_t count = last - first + 1;
  int32_t capacity = 1;
  while (capacity <= count) capacity *= 2;
  const size_t cap = static_cast<size_t>(capacity), from = static_cast<size_t>(first),
               n = static_cast<size_t>(count);
  auto cut = [&](std::vector<float>& a, size_t per) {
    std::vector<float> kept(per * cap, 0.0f);
    const size_t have = std::min(a.size(), per * (from + n));
    if (have > per * from) {
      std::copy(a.begin() + static_cast<std::ptrdiff_t>(per * from),
                a.begin() + static_cast<std::ptrdiff_t>(have), kept.begin());
    }
    a.swap(kept);
  };
  cut(surf.vert_coords, 3);
  cut(surf.vert_col, 4);
  cut(surf.vert_norm, 3);
  cut(surf.vert_tex_coords0, 2);
  cut(surf.vert_tex_coords1, 2);
  const size_t corners = 3 * static_cast<size_t>(surf.no_tris);
  for (size_t i = 0; i < corners && i < surf.tris.size(); ++i) {
    surf.tris[i] = static_cast<uint16_t>(std::max(0, surf.tris[i] - first));
  }
  surf.no_verts = count;
  surf.vert_array_size = capacity;
  surf.checked_tris = -1;
  surf.reset_vbo = kChangedAll;
}

MeshRef TModel::LoadAnimB3D(const std::string& file, const EntityRef& parent) {
  // Only a regular file is read: a device or pipe could be endless.
  std::error_code error;
  std::unique_ptr<platform::ReadStream> stream;
  if (std::filesystem::is_regular_file(file, error)) stream = platform::ReadStream::Open(file);
  if (!stream) throw ModelError("File not found");

  // Texture files are named relative to the model's folder.
  std::string folder;
  const size_t slash = file.find_last_of("\\/");
  if (slash != std::string::npos) folder = slash == 0 ? file.substr(0, 1) : file.substr(0, slash);
  std::unique_ptr<platform::ScopedCurrentDir> in_folder;
  if (!folder.empty()) in_folder = std::make_unique<platform::ScopedCurrentDir>(folder);
  return ReadB3D(*stream, parent);
}

MeshRef TModel::ReadB3D(platform::ReadStream& stream, const EntityRef& parent) {
  B3DReader reader(stream, parent);
  return reader.Run();
}

MeshRef TModel::LoadAnimMesh(const std::string& file, const EntityRef& parent) {
  const std::string name = B3DName(file);
  if (platform::FileType(name) == platform::FileKind::kNone) return TMesh::CreateCube(nullptr);
  return IsGltf(name) ? LoadAnimGltf(name, parent) : LoadAnimB3D(name, parent);
}

MeshRef TModel::LoadMesh(const std::string& file, const EntityRef& parent) {
  const std::string name = B3DName(file);
  MeshRef loaded = platform::FileType(name) == platform::FileKind::kNone
                       ? TMesh::CreateCube(nullptr)
                   : IsGltf(name) ? LoadAnimGltf(name, nullptr)
                                  : LoadAnimB3D(name, nullptr);
  return CollapseModel(loaded, parent);
}

MeshRef TModel::CollapseModel(const MeshRef& loaded, const EntityRef& parent) {
  if (!loaded) return nullptr;
  loaded->HideEntity();
  MeshRef mesh = loaded->CollapseAnimMesh(nullptr);
  loaded->FreeEntity();
  if (!mesh) return nullptr;
  mesh->class_name = "Mesh";
  mesh->AddParent(parent);
  mesh->EntityListAdd(TEntity::entity_list);
  if (EntityRef p = mesh->parent.lock()) {
    mesh->mat.Overwrite(p->mat);
    mesh->UpdateMat(0);
  } else {
    mesh->UpdateMat(1);
  }
  return mesh;
}

}  // namespace tessel
