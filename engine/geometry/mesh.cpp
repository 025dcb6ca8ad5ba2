// TMesh: creating meshes and surfaces, merging, whole-mesh vertex operations, smooth normals, the
// bounding box and collapsing a hierarchy into one mesh.
//
// [SECTION] creation
// [SECTION] surfaces
// [SECTION] merging and copying
// [SECTION] whole-mesh vertex operations
// [SECTION] smooth normals
// [SECTION] bounds and view culling
// [SECTION] collapsing a hierarchy
//
// The bulk operations work on the surfaces' stored arrays directly (x, y, -z; corners reversed)
// and set the surfaces' change bits themselves. Every loop is bounded by both the surface's count
// and the length of the array it reads, so arrays trimmed from outside (the model loader) are never
// read past their end.
#include "engine/geometry/mesh.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <memory_resource>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"

namespace tessel {
namespace {

// Vertices whose positions can be read, normals rewritten, triangles reordered.
size_t PositionCount(const TSurface& s) {
  return std::min(static_cast<size_t>(std::max(s.no_verts, 0)), s.vert_coords.size() / 3);
}
size_t NormalCount(const TSurface& s) {
  return std::min(static_cast<size_t>(std::max(s.no_verts, 0)), s.vert_norm.size() / 3);
}
size_t TriangleCount(const TSurface& s) {
  return std::min(static_cast<size_t>(std::max(s.no_tris, 0)), s.tris.size() / 3);
}

// Rows 0-2 of m applied in place to a stored point (translated) or direction (not translated).
void ApplyToPoint(const TMatrix& m, float* v) {
  const float x = v[0], y = v[1], z = v[2];
  for (int j = 0; j < 3; ++j) {
    v[j] = m.grid[0][j] * x + m.grid[1][j] * y + m.grid[2][j] * z + m.grid[3][j];
  }
}
void ApplyToDirection(const TMatrix& m, float* v) {
  const float x = v[0], y = v[1], z = v[2];
  for (int j = 0; j < 3; ++j) v[j] = m.grid[0][j] * x + m.grid[1][j] * y + m.grid[2][j] * z;
}

}  // namespace

// A freed mesh still holds the surface list it shared with its copies; refusing every change made
// through it keeps the copies' geometry theirs alone.
bool TMesh::FreedChange(const char* operation) const {
  if (!freed) return false;
  platform::DebugLog(std::string(operation) + ": the mesh has been freed; nothing done");
  return true;
}

// ---- [SECTION] creation ----

MeshRef TMesh::CreateMesh(const EntityRef& parent) {
  MeshRef mesh(new TMesh());
  mesh->class_name = "Mesh";
  mesh->RegisterEntity(parent);
  return mesh;
}

MeshRef TMesh::NewBare() { return MeshRef(new TMesh()); }

void TMesh::MarkBoundsChanged() {
  reset_bounds = 1;
  ++surf_list->revision;
}

void TMesh::MarkGeometryChanged(int surface_bits) {
  for (const SurfaceRef& surf : *surf_list) surf->reset_vbo |= surface_bits;
  MarkBoundsChanged();
  if (col_tree) col_tree->reset_col_tree = 1;
}

// ---- [SECTION] surfaces ----

SurfaceRef TMesh::CreateSurface(const BrushRef& paint) {
  if (FreedChange("CreateSurface")) return nullptr;
  auto surf = std::make_shared<TSurface>();
  surf_list->AddLast(surf);
  if (paint) {
    surf->brush = paint->Copy();
    brush = paint->Copy();
  }
  MarkBoundsChanged();
  if (col_tree) col_tree->reset_col_tree = 1;
  return surf;
}

int TMesh::CountSurfaces() const {
  return FreedQuery("CountSurfaces") ? 0 : static_cast<int>(surf_list->Count());
}

SurfaceRef TMesh::GetSurface(int n) const {
  if (FreedQuery("GetSurface")) return nullptr;
  if (n < 1) return nullptr;
  int i = 0;
  for (const SurfaceRef& surf : *surf_list) {
    if (++i == n) return surf;
  }
  return nullptr;
}

SurfaceRef TMesh::FindSurface(const BrushRef& paint) const {
  if (FreedQuery("FindSurface")) return nullptr;
  for (const SurfaceRef& surf : *surf_list) {
    if (TBrush::CompareBrushes(surf->brush.get(), paint.get()) == 1) return surf;
  }
  return nullptr;
}

int TMesh::CountVertices() const {
  if (FreedQuery("CountVertices")) return 0;
  int total = 0;
  for (const SurfaceRef& surf : *surf_list) total += surf->CountVertices();
  return total;
}

int TMesh::CountTriangles() const {
  if (FreedQuery("CountTriangles")) return 0;
  int total = 0;
  for (const SurfaceRef& surf : *surf_list) total += surf->CountTriangles();
  return total;
}

// ---- [SECTION] merging and copying ----

int TMesh::AddMesh(TMesh& dest) const {
  if (FreedChange("AddMesh") || dest.FreedChange("AddMesh")) return 0;
  // The counts are taken up front: merging a mesh into itself appends to the very surfaces (and
  // list) being read, and must copy each of them once.
  const int surf_count = CountSurfaces();
  int number = 0;
  for (const SurfaceRef& src_ref : *surf_list) {
    if (++number > surf_count) break;
    const TSurface& src = *src_ref;
    const int verts = src.CountVertices();
    const int tris = src.CountTriangles();
    if (verts == 0 && tris == 0) continue;

    // A matching surface without room for all of this surface's vertices is passed over, so the
    // 16-bit corners of the merged surface never wrap; the geometry then gets a surface of its own.
    SurfaceRef target;
    for (const SurfaceRef& candidate : *dest.surf_list) {
      if (TBrush::CompareBrushes(candidate->brush.get(), src.brush.get()) != 1) continue;
      if (candidate->CountVertices() + verts > TSurface::kMaxVertices) continue;
      target = candidate;
      break;
    }
    const bool created = !target;
    if (created) target = dest.CreateSurface(nullptr);
    TSurface& d = *target;
    const int base = d.CountVertices();

    for (int i = 0; i < verts; ++i) {
      const int v = d.AddVertex(src.VertexX(i), src.VertexY(i), src.VertexZ(i), 0, 0, 0);
      if (v < 0) break;  // cannot happen after the room check; the surface has logged it
      d.VertexColor(v, src.VertexRed(i), src.VertexGreen(i), src.VertexBlue(i), src.VertexAlpha(i));
      d.VertexNormal(v, src.VertexNX(i), src.VertexNY(i), src.VertexNZ(i));
      d.VertexTexCoords(v, src.VertexU(i, 0), src.VertexV(i, 0), src.VertexW(i, 0), 0);
      d.VertexTexCoords(v, src.VertexU(i, 1), src.VertexV(i, 1), src.VertexW(i, 1), 1);
    }
    for (int t = 0; t < tris; ++t) {
      d.AddTriangle(base + src.TriangleVertex(t, 0), base + src.TriangleVertex(t, 1),
                    base + src.TriangleVertex(t, 2));
    }
    if (created && src.brush) d.brush = src.brush->Copy();
    d.reset_vbo = kChangedAll;
  }
  dest.MarkBoundsChanged();
  if (dest.col_tree) dest.col_tree->reset_col_tree = 1;
  return 0;
}

MeshRef TMesh::CopyMesh(const EntityRef& parent) const {
  if (FreedChange("CopyMesh")) return nullptr;
  MeshRef copy = CreateMesh(parent);
  AddMesh(*copy);
  return copy;
}

int TMesh::PaintMesh(const TBrush& paint) {
  if (FreedChange("PaintMesh")) return 0;
  for (const SurfaceRef& surf : *surf_list) surf->PaintSurface(paint);
  return 0;
}

// ---- [SECTION] whole-mesh vertex operations ----

int TMesh::FlipMesh() {
  if (FreedChange("FlipMesh")) return 0;
  for (const SurfaceRef& surf : *surf_list) {
    TSurface& s = *surf;
    const size_t tris = TriangleCount(s);
    for (size_t t = 0; t < tris; ++t) std::swap(s.tris[3 * t], s.tris[3 * t + 2]);
    const size_t norms = 3 * NormalCount(s);
    for (size_t k = 0; k < norms; ++k) s.vert_norm[k] = -s.vert_norm[k];
    s.reset_vbo |= kChangedNormals | kChangedTriangles;
    s.checked_tris = -1;
  }
  // The box is unchanged: only the winding and the normals turned.
  if (col_tree) col_tree->reset_col_tree = 1;
  return 0;
}

// Zero sizes. No NaN or infinity is ever stored, because no division by zero reaches a vertex:
//  * a flat mesh axis (extent within 0.0001 of 0) puts every vertex on the box's lower face, so a
//    zero-size box axis or a flat mesh axis gives finite positions;
//  * a normal factor whose divisor (the box size after the uniform step) is 0, or so small that
//    the division overflows, is 1, so that normal component is left as it was;
//  * in uniform mode a ratio with a zero box size is infinite when the mesh has size along that
//    axis (it then decides, and the mesh shrinks to nothing along every axis) and 0 when it has
//    none; when the deciding ratio is 0 the mesh has no size at all, there are no proportions to
//    keep, and the box is filled as in the non-uniform mapping.
int TMesh::FitMesh(float x, float y, float z, float width, float height, float depth, int uniform) {
  if (FreedChange("FitMesh")) return 0;
  const float w0 = MeshWidth();
  const float h0 = MeshHeight();
  const float d0 = MeshDepth();

  if (uniform == 1) {
    auto ratio = [](float size, float box) {
      if (box != 0.0f) return size / box;
      if (size == 0.0f) return 0.0f;
      return size > 0.0f ? std::numeric_limits<float>::infinity()
                         : -std::numeric_limits<float>::infinity();
    };
    const float rw = ratio(w0, width);
    const float rh = ratio(h0, height);
    const float rd = ratio(d0, depth);
    if (rw >= rh && rw >= rd) {
      if (rw != 0.0f) {
        const float k = 1.0f / rw;
        y += (height - h0 * k) * 0.5f;
        z += (depth - d0 * k) * 0.5f;
        height = h0 * k;
        depth = d0 * k;
      }
    } else if (rh > rd) {
      if (rh != 0.0f) {
        const float k = 1.0f / rh;
        x += (width - w0 * k) * 0.5f;
        z += (depth - d0 * k) * 0.5f;
        width = w0 * k;
        depth = d0 * k;
      }
    } else if (rd != 0.0f) {
      const float k = 1.0f / rd;
      x += (width - w0 * k) * 0.5f;
      y += (height - h0 * k) * 0.5f;
      width = w0 * k;
      height = h0 * k;
    }
  }

  auto factor = [](float size, float box) {
    const float f = box != 0.0f ? size / box : 1.0f;
    return std::isfinite(f) ? f : 1.0f;  // a box of subnormal size would overflow the division
  };
  const float fw = factor(w0, width);
  const float fh = factor(h0, height);
  const float fd = factor(d0, depth);

  // The vertices are measured afresh (public frame), independent of the cached box.
  float min_px = 1e10f, min_py = 1e10f, min_pz = 1e10f;
  float max_px = -1e10f, max_py = -1e10f, max_pz = -1e10f;
  for (const SurfaceRef& surf : *surf_list) {
    const TSurface& s = *surf;
    const size_t n = PositionCount(s);
    for (size_t i = 0; i < n; ++i) {
      const float* p = &s.vert_coords[3 * i];
      const float pz_public = -p[2];
      min_px = std::min(min_px, p[0]);
      max_px = std::max(max_px, p[0]);
      min_py = std::min(min_py, p[1]);
      max_py = std::max(max_py, p[1]);
      min_pz = std::min(min_pz, pz_public);
      max_pz = std::max(max_pz, pz_public);
    }
  }
  const float ex = max_px - min_px;
  const float ey = max_py - min_py;
  const float ez = max_pz - min_pz;
  const bool span_x = ex >= 0.0001f || ex <= -0.0001f;
  const bool span_y = ey >= 0.0001f || ey <= -0.0001f;
  const bool span_z = ez >= 0.0001f || ez <= -0.0001f;

  for (const SurfaceRef& surf : *surf_list) {
    TSurface& s = *surf;
    const size_t n = PositionCount(s);
    for (size_t i = 0; i < n; ++i) {
      float* p = &s.vert_coords[3 * i];
      const float pz_public = -p[2];
      p[0] = span_x ? x + (p[0] - min_px) / ex * width : x;
      p[1] = span_y ? y + (p[1] - min_py) / ey * height : y;
      p[2] = -(span_z ? z + (pz_public - min_pz) / ez * depth : z);
    }
    const size_t m = NormalCount(s);
    for (size_t i = 0; i < m; ++i) {
      float* nrm = &s.vert_norm[3 * i];
      nrm[0] *= fw;
      nrm[1] *= fh;
      nrm[2] *= fd;  // the stored z is the public one negated; the factor applies the same
    }
  }
  MarkGeometryChanged(kChangedCoords | kChangedNormals);
  return 0;
}

int TMesh::ScaleMesh(float x, float y, float z) {
  if (FreedChange("ScaleMesh")) return 0;
  for (const SurfaceRef& surf : *surf_list) {
    TSurface& s = *surf;
    const size_t n = PositionCount(s);
    for (size_t i = 0; i < n; ++i) {
      float* p = &s.vert_coords[3 * i];
      p[0] *= x;
      p[1] *= y;
      p[2] *= z;
    }
  }
  MarkGeometryChanged(kChangedCoords);
  return 0;
}

int TMesh::PositionMesh(float x, float y, float z) {
  if (FreedChange("PositionMesh")) return 0;
  const TVector move = ToStored(x, y, z);
  for (const SurfaceRef& surf : *surf_list) {
    TSurface& s = *surf;
    const size_t n = PositionCount(s);
    for (size_t i = 0; i < n; ++i) {
      float* p = &s.vert_coords[3 * i];
      p[0] += move.x;
      p[1] += move.y;
      p[2] += move.z;
    }
  }
  MarkGeometryChanged(kChangedCoords);
  return 0;
}

int TMesh::RotateMesh(float pitch, float yaw, float roll) {
  if (FreedChange("RotateMesh")) return 0;
  // The rotation an entity turned to these public angles gets.
  TMatrix m;
  m.LoadIdentity();
  m.Rotate(PitchToStored(pitch), yaw, roll);
  TransformMesh(m);
  MarkGeometryChanged(kChangedCoords | kChangedNormals);
  return 0;
}

// Works on stored coordinates, so an entity's world matrix maps the geometry exactly as drawing
// does. Callers (collapsing) mark what they need themselves.
int TMesh::TransformMesh(const TMatrix& m) {
  if (FreedChange("TransformMesh")) return 0;
  for (const SurfaceRef& surf : *surf_list) {
    TSurface& s = *surf;
    const size_t n = PositionCount(s);
    for (size_t i = 0; i < n; ++i) ApplyToPoint(m, &s.vert_coords[3 * i]);
    const size_t k = NormalCount(s);
    for (size_t i = 0; i < k; ++i) ApplyToDirection(m, &s.vert_norm[3 * i]);
  }
  return 0;
}

// ---- [SECTION] smooth normals ----
//
// One normal per position, whatever the vertex index: vertices split only for their texture
// coordinates or colours still shade as one smooth surface. Positions within 0.000001 on every
// axis are one key of an ordered map, so the work is O(n log n) per surface.
//
// Each vertex looks its position up once, on its first corner; later corners of the same vertex
// add straight into the node it found. Triangles are still summed in their own order, so the sums
// are the ones a lookup per corner would give.
//
// Degenerate input: a zero-area triangle has no direction and adds nothing; a vertex whose position
// no triangle touches, or whose sum has zero length (opposite faces cancelling), keeps the normal
// it had. No NaN is ever stored.

namespace {

constexpr double kSamePosition = 0.000001;

struct PositionKey {
  float x, y, z;
};

struct PositionOrder {
  // x decides, then y, then z; values within kSamePosition count as equal on each axis.
  bool operator()(const PositionKey& a, const PositionKey& b) const {
    if (std::fabs(a.x - b.x) > kSamePosition) return a.x < b.x;
    if (std::fabs(a.y - b.y) > kSamePosition) return a.y < b.y;
    if (std::fabs(a.z - b.z) > kSamePosition) return a.z < b.z;
    return false;
  }
};

struct NormalSum {
  float x = 0, y = 0, z = 0;
};

using PositionMap = std::pmr::map<PositionKey, NormalSum, PositionOrder>;

void SmoothSurface(TSurface& s, std::vector<NormalSum*>& slot) {
  const size_t positions = PositionCount(s);
  const size_t normals = NormalCount(s);
  const size_t tris = TriangleCount(s);
  const float* p = s.vert_coords.data();

  // The map's nodes come from one arena, released in one go with the map.
  std::pmr::monotonic_buffer_resource arena;
  PositionMap sums(&arena);
  slot.assign(positions, nullptr);
  auto sum_of = [&](size_t v) -> NormalSum& {
    NormalSum*& at = slot[v];
    if (!at) at = &sums[PositionKey{p[3 * v], p[3 * v + 1], p[3 * v + 2]}];
    return *at;
  };

  for (size_t t = 0; t < tris; ++t) {
    const size_t a = s.tris[3 * t], b = s.tris[3 * t + 1], c = s.tris[3 * t + 2];
    if (a >= positions || b >= positions || c >= positions) continue;
    const float* pa = p + 3 * a;
    const float* pb = p + 3 * b;
    const float* pc = p + 3 * c;
    const TVector e1{pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
    const TVector e2{pc[0] - pb[0], pc[1] - pb[1], pc[2] - pb[2]};
    const TVector n = e1.Cross(e2);
    const float len = n.Length();
    if (!(len > 0.0f) || !std::isfinite(len)) continue;
    const TVector unit = n.Divide(len);
    for (size_t v : {a, b, c}) {
      NormalSum& sum = sum_of(v);
      sum.x += unit.x;
      sum.y += unit.y;
      sum.z += unit.z;
    }
  }

  const size_t verts = std::min(positions, normals);
  for (size_t v = 0; v < verts; ++v) {
    const NormalSum* sum = slot[v];
    if (!sum) {
      // Not a corner itself, but another vertex at this position may be.
      auto found = sums.find(PositionKey{p[3 * v], p[3 * v + 1], p[3 * v + 2]});
      if (found == sums.end()) continue;
      sum = &found->second;
    }
    const TVector total{sum->x, sum->y, sum->z};
    const float len = total.Length();
    if (!(len > 0.0f) || !std::isfinite(len)) continue;
    const TVector unit = total.Divide(len);
    float* out = &s.vert_norm[3 * v];
    out[0] = unit.x;
    out[1] = unit.y;
    out[2] = unit.z;
  }
}

}  // namespace

int TMesh::UpdateNormals() {
  if (FreedChange("UpdateNormals")) return 0;
  std::vector<NormalSum*> slot;  // reused by every surface
  for (const SurfaceRef& surf : *surf_list) {
    SmoothSurface(*surf, slot);
    surf->reset_vbo |= kChangedNormals;
  }
  return 0;
}

// ---- [SECTION] bounds and view culling ----

int TMesh::GetBounds() {
  if (reset_bounds != 1 && bounds_revision == surf_list->revision) return 0;
  reset_bounds = 0;
  bounds_revision = surf_list->revision;
  min_x = min_y = min_z = 1e9f;
  max_x = max_y = max_z = -1e9f;
  for (const SurfaceRef& surf : *surf_list) {
    const TSurface& s = *surf;
    const size_t n = PositionCount(s);
    for (size_t i = 0; i < n; ++i) {
      const float* p = &s.vert_coords[3 * i];
      const float pz_public = -p[2];
      if (p[0] < min_x) min_x = p[0];
      if (p[0] > max_x) max_x = p[0];
      if (p[1] < min_y) min_y = p[1];
      if (p[1] > max_y) max_y = p[1];
      if (pz_public < min_z) min_z = pz_public;
      if (pz_public > max_z) max_z = pz_public;
    }
  }
  if (cull_radius < 0.0f) return 0;  // chosen by the user: kept
  // The sphere around a cube as large as the box's largest side; an empty mesh (extents -2e9)
  // gets a huge radius and is never culled.
  const float r = std::max({max_x - min_x, max_y - min_y, max_z - min_z}) * 0.5f;
  cull_radius =
      static_cast<float>(std::sqrt(3.0 * static_cast<double>(r) * static_cast<double>(r)));
  return 0;
}

float TMesh::MeshWidth() {
  if (FreedQuery("MeshWidth")) return 0.0f;
  GetBounds();
  return max_x - min_x;
}

float TMesh::MeshHeight() {
  if (FreedQuery("MeshHeight")) return 0.0f;
  GetBounds();
  return max_y - min_y;
}

float TMesh::MeshDepth() {
  if (FreedQuery("MeshDepth")) return 0.0f;
  GetBounds();
  return max_z - min_z;
}

// Reads the cached box as it is: the camera's EntityInView refreshes it first. The centre goes to
// world space like a point transform, but without touching the transformed-point registers, which
// the program may be about to read.
void TMesh::CullSphere(float& x, float& y, float& z, float& r) const {
  const float cx = min_x + (max_x - min_x) * 0.5f;
  const float cy = min_y + (max_y - min_y) * 0.5f;
  const float cz = min_z + (max_z - min_z) * 0.5f;
  const float(&g)[4][4] = mat.grid;
  const TVector c = ToStored(cx, cy, cz);
  x = g[0][0] * c.x + g[1][0] * c.y + g[2][0] * c.z + g[3][0];
  y = g[0][1] * c.x + g[1][1] * c.y + g[2][1] * c.z + g[3][1];
  z = -(g[0][2] * c.x + g[1][2] * c.y + g[2][2] * c.z + g[3][2]);

  // The radius grows with the largest world scale (compared signed, used as a size).
  const float radius = std::fabs(cull_radius);
  float scale_x, scale_y, scale_z;
  WorldScale(scale_x, scale_y, scale_z);
  const float rx = scale_x * radius;
  const float ry = scale_y * radius;
  const float rz = scale_z * radius;
  if (rx >= ry && rx >= rz) {
    r = std::fabs(rx);
  } else if (ry >= rx && ry >= rz) {
    r = std::fabs(ry);
  } else {
    r = std::fabs(rz);
  }
}

// ---- [SECTION] collapsing a hierarchy ----

MeshRef TMesh::CollapseChildren(const TEntity& ent, MeshRef mesh) {
  if (!mesh) {
    platform::DebugLog("CollapseChildren: no mesh to collapse into (Null); nothing done");
    return nullptr;
  }
  if (mesh->FreedChange("CollapseChildren")) return nullptr;
  // Every descendant in pre-order, however deep the hierarchy.
  WalkDescendants(ent, [&mesh](const EntityRef& child) {
    if (auto child_mesh = std::dynamic_pointer_cast<TMesh>(child)) {
      // The child's own vertices go to world space in place, then join the target.
      child_mesh->TransformMesh(child_mesh->mat);
      child_mesh->AddMesh(*mesh);
    }
    return false;
  });
  return mesh;
}

MeshRef TMesh::CollapseAnimMesh(MeshRef mesh) {
  // Collapsing moves this mesh's own vertices to world space in place, and a freed mesh has no
  // world placement: refused, like a freed target.
  if (FreedChange("CollapseAnimMesh") || (mesh && mesh->FreedChange("CollapseAnimMesh"))) {
    return nullptr;
  }
  if (!mesh) mesh = NewBare();
  TransformMesh(mat);
  AddMesh(*mesh);
  return CollapseChildren(*this, mesh);
}

}  // namespace tessel
