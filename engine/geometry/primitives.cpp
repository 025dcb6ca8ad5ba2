// TMesh: the ready-made meshes — cube, sphere, cylinder and cone.
//
// Every builder fills its surfaces through the public surface operations, so positions, normals
// and triangles arrive in the public frame and are converted to the stored frame in one place.
// Triangles are handed over so that (b - a) x (c - a) points out of the solid.
//
// Rim points: step s of `steps` around lies at (sin sA, y, cos sA) with A = 360 / steps degrees
// (step 0 at +Z, turning towards +X); its u is 1 - s / steps. The last step of a closed ring sits
// exactly on step 0, so vertices doubled at a seam share their position bit for bit and the smooth
// normals treat them as one point.
#include <cmath>
#include <string>

#include "engine/geometry/mesh.h"
#include "engine/math/math.h"
#include "platform/console.h"

namespace tessel {
namespace {

// A point on a unit circle, `step` of `steps` around from +Z towards +X.
struct RimPoint {
  float x = 0, z = 0;
};

RimPoint Rim(int step, int steps) {
  const int wrapped = step % steps;
  const double angle = static_cast<double>(wrapped) * (360.0 / steps) * kDegToRad;
  return {static_cast<float>(std::sin(angle)), static_cast<float>(std::cos(angle))};
}

// Adds a vertex with the same (u, v) in both coordinate sets.
int AddVertexBothSets(TSurface& s, float x, float y, float z, float u, float v) {
  const int vid = s.AddVertex(x, y, z, u, v);
  s.VertexTexCoords(vid, u, v, 0, 1);
  return vid;
}

bool InRange(int segments, int low, const char* builder) {
  if (segments >= low && segments <= 100) return true;
  platform::DebugLog(std::string(builder) + ": segments " + std::to_string(segments) +
                     " is outside " + std::to_string(low) + "..100; nothing created");
  return false;
}

}  // namespace

MeshRef TMesh::CreateCube(const EntityRef& parent) {
  struct CubeVertex {
    float x, y, z, nx, ny, nz, u, v;
  };
  // Six faces of four vertices, each face with its own normals and texture coordinates.
  static constexpr CubeVertex kVertices[24] = {
      {-1, -1, -1, 0, 0, -1, 0, 1}, {-1, 1, -1, 0, 0, -1, 0, 0},
      {1, 1, -1, 0, 0, -1, 1, 0},   {1, -1, -1, 0, 0, -1, 1, 1},
      {-1, -1, 1, 0, 0, 1, 1, 1},   {-1, 1, 1, 0, 0, 1, 1, 0},
      {1, 1, 1, 0, 0, 1, 0, 0},     {1, -1, 1, 0, 0, 1, 0, 1},
      {-1, -1, 1, 0, -1, 0, 0, 1},  {-1, 1, 1, 0, 1, 0, 0, 0},
      {1, 1, 1, 0, 1, 0, 1, 0},     {1, -1, 1, 0, -1, 0, 1, 1},
      {-1, -1, -1, 0, -1, 0, 0, 0}, {-1, 1, -1, 0, 1, 0, 0, 1},
      {1, 1, -1, 0, 1, 0, 1, 1},    {1, -1, -1, 0, -1, 0, 1, 0},
      {-1, -1, 1, -1, 0, 0, 0, 1},  {-1, 1, 1, -1, 0, 0, 0, 0},
      {1, 1, 1, 1, 0, 0, 1, 0},     {1, -1, 1, 1, 0, 0, 1, 1},
      {-1, -1, -1, -1, 0, 0, 1, 1}, {-1, 1, -1, -1, 0, 0, 1, 0},
      {1, 1, -1, 1, 0, 0, 0, 0},    {1, -1, -1, 1, 0, 0, 0, 1},
  };
  static constexpr int kTriangles[12][3] = {
      {0, 1, 2},    {0, 2, 3},    // -Z
      {6, 5, 4},    {7, 6, 4},    // +Z
      {14, 13, 9},  {10, 14, 9},  // +Y
      {8, 12, 15},  {8, 15, 11},  // -Y
      {22, 18, 19}, {23, 22, 19},  // +X
      {16, 17, 21}, {16, 21, 20},  // -X
  };

  MeshRef mesh = CreateMesh(parent);
  SurfaceRef surf = mesh->CreateSurface(nullptr);
  for (const CubeVertex& c : kVertices) {
    const int vid = AddVertexBothSets(*surf, c.x, c.y, c.z, c.u, c.v);
    surf->VertexNormal(vid, c.nx, c.ny, c.nz);
  }
  for (const auto& t : kTriangles) surf->AddTriangle(t[0], t[1], t[2]);
  return mesh;
}

MeshRef TMesh::CreateSphere(int segments, const EntityRef& parent) {
  if (!InRange(segments, 2, "CreateSphere")) return nullptr;
  MeshRef mesh = CreateMesh(parent);
  SurfaceRef surf = mesh->CreateSurface(nullptr);

  if (segments == 2) {
    // Four slices of two triangles each, meeting at the equator; set 1 stays unfilled.
    for (int s = 0; s < 4; ++s) {
      const float pole_u = 1.0f - (static_cast<float>(s) + 0.5f) / 4.0f;
      const RimPoint e0 = Rim(s, 4);
      const RimPoint e1 = Rim(s + 1, 4);
      const int north = surf->AddVertex(0, 1, 0, pole_u, 0);
      const int south = surf->AddVertex(0, -1, 0, pole_u, 1);
      const int eq0 = surf->AddVertex(e0.x, 0, e0.z, 1.0f - s / 4.0f, 0.5f);
      const int eq1 = surf->AddVertex(e1.x, 0, e1.z, 1.0f - (s + 1) / 4.0f, 0.5f);
      surf->AddTriangle(north, eq0, eq1);
      surf->AddTriangle(eq1, eq0, south);
    }
    mesh->UpdateNormals();
    return mesh;
  }

  const int n = segments;
  const int slices = 2 * n;
  // Ring k at polar angle k * 180 / n from +Y; its point on slice edge s.
  struct Ring {
    float y, r;
  };
  auto ring = [n](int k) {
    const double polar = static_cast<double>(k) * (180.0 / n) * kDegToRad;
    return Ring{static_cast<float>(std::cos(polar)), static_cast<float>(std::sin(polar))};
  };
  auto add_ring_vertex = [&](TSurface& s, int k, int step, bool both_sets) {
    const Ring rk = ring(k);
    const RimPoint p = Rim(step, slices);
    const float u = 1.0f - static_cast<float>(step) / static_cast<float>(slices);
    const float v = static_cast<float>(k) / static_cast<float>(n);
    return both_sets ? AddVertexBothSets(s, rk.r * p.x, rk.y, rk.r * p.z, u, v)
                     : s.AddVertex(rk.r * p.x, rk.y, rk.r * p.z, u, v);
  };

  // Caps: one triangle at each pole per slice; set 1 stays unfilled.
  for (int s = 0; s < slices; ++s) {
    const float pole_u = 1.0f - (static_cast<float>(s) + 0.5f) / static_cast<float>(slices);
    const int north = surf->AddVertex(0, 1, 0, pole_u, 0);
    const int south = surf->AddVertex(0, -1, 0, pole_u, 1);
    const int top0 = add_ring_vertex(*surf, 1, s, false);
    const int bottom0 = add_ring_vertex(*surf, n - 1, s, false);
    const int top1 = add_ring_vertex(*surf, 1, s + 1, false);
    const int bottom1 = add_ring_vertex(*surf, n - 1, s + 1, false);
    surf->AddTriangle(north, top0, top1);
    surf->AddTriangle(bottom1, bottom0, south);
  }

  // Bands between the caps, slice by slice. A surface addresses at most 65,536 vertices: up to
  // 90 segments the whole sphere fits one surface; above that, a slice whose band would not fit
  // starts a new surface, so every slice stays whole on one surface and no index wraps.
  const int band_vertices = 4 * (n - 2);
  for (int s = 0; s < slices; ++s) {
    if (surf->CountVertices() + band_vertices > TSurface::kMaxVertices) {
      surf = mesh->CreateSurface(nullptr);
    }
    for (int k = 1; k <= n - 2; ++k) {
      const int a = add_ring_vertex(*surf, k, s, true);
      const int b = add_ring_vertex(*surf, k + 1, s, true);
      const int c = add_ring_vertex(*surf, k, s + 1, true);
      const int d = add_ring_vertex(*surf, k + 1, s + 1, true);
      surf->AddTriangle(c, a, b);
      surf->AddTriangle(d, c, b);
    }
  }
  mesh->UpdateNormals();
  return mesh;
}

MeshRef TMesh::CreateCylinder(int segments, int solid, const EntityRef& parent) {
  if (!InRange(segments, 3, "CreateCylinder")) return nullptr;
  const int n = segments;
  MeshRef mesh = CreateMesh(parent);
  SurfaceRef side = mesh->CreateSurface(nullptr);

  if (solid != 0) {
    // Top and bottom rim points alternate (2s on top, 2s + 1 below); each cap is a fan from rim
    // vertex 0, with no centre vertex.
    SurfaceRef caps = mesh->CreateSurface(nullptr);
    for (int s = 0; s < n; ++s) {
      const RimPoint p = Rim(s, n);
      const float u = 0.5f + 0.5f * p.x;
      const float v = 0.5f + 0.5f * p.z;
      AddVertexBothSets(*caps, p.x, 1, p.z, u, v);
      AddVertexBothSets(*caps, p.x, -1, p.z, u, v);
      if (s >= 2) {
        caps->AddTriangle(0, 2 * (s - 1), 2 * s);
        caps->AddTriangle(2 * s + 1, 2 * (s - 1) + 1, 1);
      }
    }
  }

  // Top ring t_s = s, then bottom ring b_s = n + 1 + s, each with the seam doubled at s = n.
  for (int y = 1; y >= -1; y -= 2) {
    for (int s = 0; s <= n; ++s) {
      const RimPoint p = Rim(s, n);
      AddVertexBothSets(*side, p.x, static_cast<float>(y), p.z,
                        1.0f - static_cast<float>(s) / static_cast<float>(n), y > 0 ? 0.0f : 1.0f);
    }
  }
  for (int s = 0; s < n; ++s) {
    const int t0 = s, t1 = s + 1;
    const int b0 = n + 1 + s, b1 = n + 2 + s;
    side->AddTriangle(t1, t0, b0);
    side->AddTriangle(b1, t1, b0);
  }
  mesh->UpdateNormals();
  return mesh;
}

MeshRef TMesh::CreateCone(int segments, int solid, const EntityRef& parent) {
  if (!InRange(segments, 3, "CreateCone")) return nullptr;
  const int n = segments;
  MeshRef mesh = CreateMesh(parent);
  SurfaceRef side = mesh->CreateSurface(nullptr);
  SurfaceRef base = solid != 0 ? mesh->CreateSurface(nullptr) : nullptr;

  // One apex vertex per segment, u in the middle of its segment.
  auto add_apex = [&](int s) {
    return AddVertexBothSets(*side, 0, 1, 0,
                             1.0f - (static_cast<float>(s) + 0.5f) / static_cast<float>(n), 0);
  };
  auto add_rim = [&](int s) {
    const RimPoint p = Rim(s, n);
    return AddVertexBothSets(*side, p.x, -1, p.z, 1.0f - static_cast<float>(s) / n, 1);
  };
  // The base closes its circle with c_n on c_0: its last triangle has zero area.
  auto add_base = [&](int s) {
    const RimPoint p = Rim(s, n);
    return AddVertexBothSets(*base, p.x, -1, p.z, 0.5f + 0.5f * p.x, 0.5f + 0.5f * p.z);
  };

  int apex = add_apex(0);
  int rim_prev = add_rim(0);
  const int base0 = base ? add_base(0) : 0;
  int base_prev = base0;
  for (int s = 1; s <= n; ++s) {
    if (s >= 2) apex = add_apex(s - 1);
    const int rim = add_rim(s);
    const int base_s = base ? add_base(s) : 0;
    side->AddTriangle(rim, apex, rim_prev);
    if (base && s >= 2) base->AddTriangle(base_s, base_prev, base0);
    rim_prev = rim;
    base_prev = base_s;
  }
  mesh->UpdateNormals();
  return mesh;
}

}  // namespace tessel
