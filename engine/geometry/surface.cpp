// TSurface: vertex and triangle editing, queries, face normals, copying and painting.
//
// [SECTION] capacity
// [SECTION] copying, painting, clearing
// [SECTION] adding vertices and triangles
// [SECTION] vertex setters and getters
// [SECTION] triangles and face normals
// [SECTION] rebuilding (RemoveTri, RemoveVerts)
#include "engine/geometry/surface.h"

#include <string>
#include <vector>

#include "engine/math/math.h"
#include "platform/console.h"

namespace tessel {
namespace {

// ---- [SECTION] capacity ----

// The capacity doubled (from at least 1) until it exceeds `count`: the smallest power of two above
// `count` when it starts as a power of two.
int32_t GrownCapacity(int32_t capacity, int count) {
  int64_t c = capacity < 1 ? 1 : capacity;
  while (c <= count) c *= 2;
  return static_cast<int32_t>(c);
}

// Sizes the position, texture, normal and colour arrays for vert_array_size vertices, keeping
// their contents and zero-filling the rest.
void SizeVertexArrays(TSurface& s) {
  const size_t cap = static_cast<size_t>(s.vert_array_size);
  s.vert_coords.resize(3 * cap, 0.0f);
  s.vert_tex_coords0.resize(2 * cap, 0.0f);
  s.vert_tex_coords1.resize(2 * cap, 0.0f);
  s.vert_norm.resize(3 * cap, 0.0f);
  s.vert_col.resize(4 * cap, 0.0f);
}

// True when every vertex array can take vertex index `n`. False only right after clearing or for
// arrays that were trimmed from outside (the model loader).
bool VertexArraysHold(const TSurface& s, int n) {
  const size_t count = static_cast<size_t>(n) + 1;
  return s.vert_coords.size() >= 3 * count && s.vert_tex_coords0.size() >= 2 * count &&
         s.vert_tex_coords1.size() >= 2 * count && s.vert_norm.size() >= 3 * count &&
         s.vert_col.size() >= 4 * count;
}

// Grows tri_array_size (when triangle index n reaches it) and sizes `tris` to it. Out of line: it
// runs once per doubling, and keeping it apart keeps the adding functions small.
[[gnu::noinline]] void GrowTriangles(TSurface& s, int n) {
  if (n + 1 >= s.tri_array_size) s.tri_array_size = GrownCapacity(s.tri_array_size, n + 1);
  s.tris.resize(3 * static_cast<size_t>(s.tri_array_size), 0);
}

// The same for the vertex arrays and vertex index n.
[[gnu::noinline]] void GrowVertices(TSurface& s, int n) {
  if (n + 1 >= s.vert_array_size) s.vert_array_size = GrownCapacity(s.vert_array_size, n + 1);
  SizeVertexArrays(s);
}

[[gnu::noinline, gnu::cold]] void LogFullSurface() {
  platform::DebugLog("AddVertex: the surface already holds " +
                     std::to_string(TSurface::kMaxVertices) +
                     " vertices, the most 16-bit triangle corners can address; refused");
}

[[gnu::noinline, gnu::cold]] void LogBadCorner(int corner, int vid, int no_verts) {
  platform::DebugLog("AddTriangle: corner " + std::to_string(corner) + " (vertex " +
                     std::to_string(vid) + ") is outside the surface's " +
                     std::to_string(no_verts) + " vertices; triangle refused");
}

// Appends the stored (already reversed) corners of one triangle, growing `tris` by doubling. The
// caller has checked the corners.
int AppendStoredTriangle(TSurface& s, uint16_t stored0, uint16_t stored1, uint16_t stored2) {
  const int n = s.no_tris;
  s.no_tris = n + 1;
  if (n + 1 >= s.tri_array_size || s.tris.size() < 3 * (static_cast<size_t>(n) + 1)) {
    GrowTriangles(s, n);
  }
  uint16_t* t = s.tris.data() + 3 * static_cast<size_t>(n);
  t[0] = stored0;
  t[1] = stored1;
  t[2] = stored2;
  s.reset_vbo |= kChangedCoords | kChangedTexCoords | kChangedTriangles;
  s.checked_tris = -1;
  return n + 1;
}

// The vertex index at `corner` (0-2, in the order the triangle was added) of a valid triangle.
int StoredCorner(const TSurface& s, int tri, int corner) {
  return s.tris[3 * static_cast<size_t>(tri) + static_cast<size_t>(2 - corner)];
}

struct Vec3 {
  float x, y, z;
};

// Public position of a valid vertex.
Vec3 PublicPosition(const TSurface& s, int vid) {
  const float* p = s.vert_coords.data() + 3 * static_cast<size_t>(vid);
  return {p[0], p[1], -p[2]};
}

}  // namespace

bool TSurface::ValidVertex(int vid, const char* operation) const {
  if (vid >= 0 && vid < no_verts) return true;
  platform::DebugLog(std::string(operation) + ": vertex index " + std::to_string(vid) +
                     " is outside the surface's " + std::to_string(no_verts) +
                     " vertices; ignored");
  return false;
}

bool TSurface::ValidTriangle(int tri, const char* operation) const {
  if (tri >= 0 && tri < no_tris) return true;
  platform::DebugLog(std::string(operation) + ": triangle index " + std::to_string(tri) +
                     " is outside the surface's " + std::to_string(no_tris) +
                     " triangles; ignored");
  return false;
}

// ---- [SECTION] copying, painting, clearing ----

SurfaceRef TSurface::Copy() const {
  auto s = std::make_shared<TSurface>();
  s->no_verts = no_verts;
  s->no_tris = no_tris;
  s->tris = tris;
  s->vert_coords = vert_coords;
  s->vert_tex_coords0 = vert_tex_coords0;
  s->vert_tex_coords1 = vert_tex_coords1;
  s->vert_norm = vert_norm;
  s->vert_col = vert_col;
  s->skin_ = skin_;
  s->brush = brush ? brush->Copy() : nullptr;
  s->vert_array_size = vert_array_size;
  s->tri_array_size = tri_array_size;
  s->vmin = vmin;
  s->vmax = vmax;
  // vbo_id all 0, reset_vbo -1 and alpha_enable 0 are the new surface's defaults.
  return s;
}

int TSurface::PaintSurface(const TBrush& paint) {
  if (!brush) brush = std::make_shared<TBrush>();
  TBrush& own = *brush;
  if (&own == &paint) return 0;
  own.no_texs = paint.no_texs;
  own.name = paint.name;
  own.red = paint.red;
  own.green = paint.green;
  own.blue = paint.blue;
  own.alpha = paint.alpha;
  own.shine = paint.shine;
  own.blend = paint.blend;
  own.fx = paint.fx;
  own.tex = paint.tex;  // the textures are shared; tex_frame is not copied
  return 0;
}

std::span<const TSkinVertex> TSurface::Skin() const {
  if (!skin_) return {};
  return *skin_;
}

std::span<TSkinVertex> TSurface::EditSkin() {
  if (!skin_) return {};
  // Another surface still reads this block: edit a copy of it instead.
  if (skin_.use_count() > 1) skin_ = std::make_shared<std::vector<TSkinVertex>>(*skin_);
  return *skin_;
}

void TSurface::ResizeSkin(size_t count) {
  if (!skin_) {
    if (count == 0) return;
    skin_ = std::make_shared<std::vector<TSkinVertex>>();
  } else if (skin_.use_count() > 1) {
    skin_ = std::make_shared<std::vector<TSkinVertex>>(*skin_);
  }
  skin_->resize(count);
}

void TSurface::ShareSkin(const TSurface& from) { skin_ = from.skin_; }

bool TSurface::SharesSkinWith(const TSurface& other) const {
  return skin_ != nullptr && skin_ == other.skin_;
}

int TSurface::ClearSurface(int vertices, int triangles) {
  if (vertices != 0) {
    no_verts = 0;
    vert_coords.clear();
    vert_tex_coords0.clear();
    vert_tex_coords1.clear();
    vert_norm.clear();
    vert_col.clear();
    vert_array_size = 1;
  }
  if (triangles != 0) {
    no_tris = 0;
    tris.clear();
    tri_array_size = 1;
    checked_tris = -1;
  }
  reset_vbo = kChangedAll;
  return 0;
}

// ---- [SECTION] adding vertices and triangles ----

int TSurface::AddVertex(float x, float y, float z, float u, float v, float /*w*/) {
  if (no_verts >= kMaxVertices) {
    LogFullSurface();
    return -1;
  }
  const int n = no_verts;
  no_verts = n + 1;
  if (n + 1 >= vert_array_size || !VertexArraysHold(*this, n)) GrowVertices(*this, n);

  const size_t i = static_cast<size_t>(n);
  float* p = vert_coords.data() + 3 * i;
  p[0] = x;
  p[1] = y;
  p[2] = -z;
  float* t0 = vert_tex_coords0.data() + 2 * i;
  t0[0] = u;
  t0[1] = v;
  float* t1 = vert_tex_coords1.data() + 2 * i;
  t1[0] = 0.0f;
  t1[1] = 0.0f;
  float* nrm = vert_norm.data() + 3 * i;
  nrm[0] = nrm[1] = nrm[2] = 0.0f;
  float* c = vert_col.data() + 4 * i;
  c[0] = c[1] = c[2] = c[3] = 1.0f;
  return n;
}

int TSurface::AddTriangle(int v0, int v1, int v2) {
  const int corners[3] = {v0, v1, v2};
  for (int k = 0; k < 3; ++k) {
    if (corners[k] < 0 || corners[k] >= no_verts) {
      LogBadCorner(k, corners[k], no_verts);
      return no_tris;
    }
  }
  // Corners are below no_verts <= 65536, so they fit 16 bits without wrapping.
  return AppendStoredTriangle(*this, static_cast<uint16_t>(v2), static_cast<uint16_t>(v1),
                              static_cast<uint16_t>(v0));
}

// ---- [SECTION] vertex setters and getters ----

int TSurface::VertexCoords(int vid, float x, float y, float z) {
  if (!ValidVertex(vid, "VertexCoords")) return 0;
  float* p = vert_coords.data() + 3 * static_cast<size_t>(vid);
  p[0] = x;
  p[1] = y;
  p[2] = -z;
  reset_vbo |= kChangedCoords;
  return 0;
}

int TSurface::VertexCoordsArray(int first, std::span<const float> xyz) {
  const size_t count = xyz.size() / 3;
  if (xyz.size() % 3 != 0 || first < 0 || first > no_verts ||
      count > static_cast<size_t>(no_verts - first)) {
    platform::DebugLog("VertexCoordsArray: " + std::to_string(xyz.size()) +
                       " coordinates from vertex " + std::to_string(first) +
                       " do not fit the surface's " + std::to_string(no_verts) +
                       " vertices as x, y, z triples; ignored");
    return 0;
  }
  // Stored z is negated. Four vertices (12 floats) per step keep the sign pattern at the same
  // place in every step, so the compiler turns the step into a few vector operations.
  float* dst = vert_coords.data() + 3 * static_cast<size_t>(first);
  const float* src = xyz.data();
  const size_t floats = 3 * count;
  size_t i = 0;
  for (; i + 12 <= floats; i += 12) {
    for (size_t k = 0; k < 12; ++k) dst[i + k] = k % 3 == 2 ? -src[i + k] : src[i + k];
  }
  for (; i < floats; ++i) dst[i] = i % 3 == 2 ? -src[i] : src[i];
  if (count > 0) reset_vbo |= kChangedCoords;
  return static_cast<int>(count);
}

std::span<float> TSurface::VertexCoordsSpan(int first, int count) {
  if (first < 0 || count < 0 || first > no_verts || count > no_verts - first) {
    platform::DebugLog("VertexCoordsSpan: " + std::to_string(count) + " vertices from vertex " +
                       std::to_string(first) + " do not lie inside the surface's " +
                       std::to_string(no_verts) + " vertices; no view");
    return {};
  }
  if (count == 0) return {};
  reset_vbo |= kChangedCoords;
  return {vert_coords.data() + 3 * static_cast<size_t>(first), 3 * static_cast<size_t>(count)};
}

int TSurface::VertexColor(int vid, float r, float g, float b, float a) {
  if (!ValidVertex(vid, "VertexColor")) return 0;
  float* c = vert_col.data() + 4 * static_cast<size_t>(vid);
  c[0] = r * kInv255;
  c[1] = g * kInv255;
  c[2] = b * kInv255;
  c[3] = a;
  reset_vbo |= kChangedColors;
  return 0;
}

int TSurface::VertexNormal(int vid, float nx, float ny, float nz) {
  if (!ValidVertex(vid, "VertexNormal")) return 0;
  float* n = vert_norm.data() + 3 * static_cast<size_t>(vid);
  n[0] = nx;
  n[1] = ny;
  n[2] = -nz;
  reset_vbo |= kChangedNormals;
  return 0;
}

int TSurface::VertexTexCoords(int vid, float u, float v, float /*w*/, int coord_set) {
  if (!ValidVertex(vid, "VertexTexCoords")) return 0;
  const size_t i = 2 * static_cast<size_t>(vid);
  if (coord_set == 0) {
    vert_tex_coords0[i] = u;
    vert_tex_coords0[i + 1] = v;
  } else if (coord_set == 1) {
    vert_tex_coords1[i] = u;
    vert_tex_coords1[i + 1] = v;
  }
  reset_vbo |= kChangedTexCoords;  // also for a set other than 0 and 1
  return 0;
}

float TSurface::VertexX(int vid) const {
  return ValidVertex(vid, "VertexX") ? vert_coords[3 * static_cast<size_t>(vid)] : 0.0f;
}
float TSurface::VertexY(int vid) const {
  return ValidVertex(vid, "VertexY") ? vert_coords[3 * static_cast<size_t>(vid) + 1] : 0.0f;
}
float TSurface::VertexZ(int vid) const {
  return ValidVertex(vid, "VertexZ") ? -vert_coords[3 * static_cast<size_t>(vid) + 2] : 0.0f;
}

float TSurface::VertexRed(int vid) const {
  return ValidVertex(vid, "VertexRed") ? vert_col[4 * static_cast<size_t>(vid)] * 255.0f : 0.0f;
}
float TSurface::VertexGreen(int vid) const {
  return ValidVertex(vid, "VertexGreen") ? vert_col[4 * static_cast<size_t>(vid) + 1] * 255.0f
                                         : 0.0f;
}
float TSurface::VertexBlue(int vid) const {
  return ValidVertex(vid, "VertexBlue") ? vert_col[4 * static_cast<size_t>(vid) + 2] * 255.0f
                                        : 0.0f;
}
float TSurface::VertexAlpha(int vid) const {
  return ValidVertex(vid, "VertexAlpha") ? vert_col[4 * static_cast<size_t>(vid) + 3] : 0.0f;
}

float TSurface::VertexNX(int vid) const {
  return ValidVertex(vid, "VertexNX") ? vert_norm[3 * static_cast<size_t>(vid)] : 0.0f;
}
float TSurface::VertexNY(int vid) const {
  return ValidVertex(vid, "VertexNY") ? vert_norm[3 * static_cast<size_t>(vid) + 1] : 0.0f;
}
float TSurface::VertexNZ(int vid) const {
  return ValidVertex(vid, "VertexNZ") ? -vert_norm[3 * static_cast<size_t>(vid) + 2] : 0.0f;
}

float TSurface::VertexU(int vid, int coord_set) const {
  if (!ValidVertex(vid, "VertexU")) return 0.0f;
  const size_t i = 2 * static_cast<size_t>(vid);
  if (coord_set == 0) return vert_tex_coords0[i];
  if (coord_set == 1) return vert_tex_coords1[i];
  return 0.0f;
}
float TSurface::VertexV(int vid, int coord_set) const {
  if (!ValidVertex(vid, "VertexV")) return 0.0f;
  const size_t i = 2 * static_cast<size_t>(vid) + 1;
  if (coord_set == 0) return vert_tex_coords0[i];
  if (coord_set == 1) return vert_tex_coords1[i];
  return 0.0f;
}
float TSurface::VertexW(int vid, int /*coord_set*/) const {
  ValidVertex(vid, "VertexW");  // only to report misuse; w is always 0
  return 0.0f;
}

// ---- [SECTION] triangles and face normals ----

int TSurface::TriangleVertex(int tri, int corner) const {
  if (!ValidTriangle(tri, "TriangleVertex")) return 0;
  if (corner < 0 || corner > 2) {
    platform::DebugLog("TriangleVertex: corner " + std::to_string(corner) +
                       " is outside 0..2; ignored");
    return 0;
  }
  return StoredCorner(*this, tri, corner);
}

namespace {

// e1 x e2 with e1 = P1 - P0 and e2 = P2 - P1 in public coordinates; false (after one log line)
// when the triangle or one of its vertices is not on the surface.
bool FaceNormal(const TSurface& s, int tri, const char* operation, bool valid_tri, Vec3& out) {
  if (!valid_tri) return false;
  int c[3];
  for (int k = 0; k < 3; ++k) {
    c[k] = StoredCorner(s, tri, k);
    if (c[k] >= s.no_verts) {
      platform::DebugLog(std::string(operation) + ": triangle " + std::to_string(tri) +
                         " uses vertex " + std::to_string(c[k]) + " but the surface has " +
                         std::to_string(s.no_verts) + " vertices; ignored");
      return false;
    }
  }
  const Vec3 p0 = PublicPosition(s, c[0]);
  const Vec3 p1 = PublicPosition(s, c[1]);
  const Vec3 p2 = PublicPosition(s, c[2]);
  const Vec3 e1{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
  const Vec3 e2{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
  out = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
  return true;
}

}  // namespace

float TSurface::TriangleNX(int tri) const {
  Vec3 n{};
  return FaceNormal(*this, tri, "TriangleNX", ValidTriangle(tri, "TriangleNX"), n) ? n.x : 0.0f;
}
float TSurface::TriangleNY(int tri) const {
  Vec3 n{};
  return FaceNormal(*this, tri, "TriangleNY", ValidTriangle(tri, "TriangleNY"), n) ? n.y : 0.0f;
}
float TSurface::TriangleNZ(int tri) const {
  Vec3 n{};
  return FaceNormal(*this, tri, "TriangleNZ", ValidTriangle(tri, "TriangleNZ"), n) ? n.z : 0.0f;
}

int TSurface::Compare(const TSurface& other) const {
  if (other.alpha_enable < alpha_enable) return 1;
  if (other.alpha_enable > alpha_enable) return -1;
  return 0;
}

// ---- [SECTION] rebuilding (RemoveTri, RemoveVerts) ----

int TSurface::RemoveTri(TSurface& surf, int tri) {
  if (!surf.ValidTriangle(tri, "RemoveTri")) return 0;
  // The stored corners are re-added as they are: the same triangles as AddTriangle would make
  // from TriangleVertex, also for a triangle whose vertices were cleared away.
  const int count = surf.no_tris;
  std::vector<uint16_t> kept;
  kept.reserve(3 * static_cast<size_t>(count - 1));
  for (int t = 0; t < count; ++t) {
    if (t == tri) continue;
    const uint16_t* c = surf.tris.data() + 3 * static_cast<size_t>(t);
    kept.insert(kept.end(), c, c + 3);
  }
  surf.ClearSurface(0, 1);
  for (size_t i = 0; i < kept.size(); i += 3) {
    AppendStoredTriangle(surf, kept[i], kept[i + 1], kept[i + 2]);
  }
  return 0;
}

int TSurface::RemoveVerts(TSurface& surf) {
  const int c = surf.no_tris;
  const int n = surf.no_verts;

  // 1. Corners, which vertices they use, and the 15 public values of each used vertex.
  struct Saved {
    float x, y, z, nx, ny, nz, r, g, b, u0, v0, w0, u1, v1, w1;
  };
  std::vector<int> corners(3 * static_cast<size_t>(c));
  std::vector<char> used(static_cast<size_t>(n), 0);
  std::vector<Saved> saved(static_cast<size_t>(n));
  int dangling =
      0;  // triangles using a vertex the surface no longer has (after ClearSurface(1, 0))
  for (int t = 0; t < c; ++t) {
    bool whole = true;
    for (int k = 0; k < 3; ++k) {
      const int v = StoredCorner(surf, t, k);
      corners[3 * static_cast<size_t>(t) + k] = v;
      if (v >= n) {
        whole = false;
        continue;
      }
      if (used[v]) continue;
      used[v] = 1;
      saved[v] = {surf.VertexX(v),    surf.VertexY(v),    surf.VertexZ(v),    surf.VertexNX(v),
                  surf.VertexNY(v),   surf.VertexNZ(v),   surf.VertexRed(v),  surf.VertexGreen(v),
                  surf.VertexBlue(v), surf.VertexU(v, 0), surf.VertexV(v, 0), surf.VertexW(v, 0),
                  surf.VertexU(v, 1), surf.VertexV(v, 1), surf.VertexW(v, 1)};
    }
    if (!whole) ++dangling;
  }

  // 2.-3. Rebuild the vertices that are used, in ascending old order.
  surf.ClearSurface(1, 1);
  std::vector<int> new_index(static_cast<size_t>(n), -1);
  for (int i = 0; i < n; ++i) {
    if (!used[i]) continue;
    const Saved& s = saved[i];
    const int v = surf.AddVertex(s.x, s.y, s.z, 0, 0, 0);
    surf.VertexNormal(v, s.nx, s.ny, s.nz);
    surf.VertexColor(v, s.r, s.g, s.b, 1.0f);
    surf.VertexTexCoords(v, s.u0, s.v0, s.w0, 0);
    surf.VertexTexCoords(v, s.u1, s.v1, s.w1, 1);
    new_index[i] = v;
  }

  // 4. The triangles, in order, with their corners renumbered.
  for (int t = 0; t < c; ++t) {
    const int* k = corners.data() + 3 * static_cast<size_t>(t);
    if (k[0] >= n || k[1] >= n || k[2] >= n) continue;
    surf.AddTriangle(new_index[k[0]], new_index[k[1]], new_index[k[2]]);
  }
  if (dangling > 0) {
    platform::DebugLog("RemoveVerts: " + std::to_string(dangling) +
                       " triangle(s) used vertices the surface no longer has; dropped");
  }
  return 0;
}

}  // namespace tessel
