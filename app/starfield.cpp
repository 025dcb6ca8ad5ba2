// The star field: quads, building the field, and the per-frame re-facing.
#include "app/starfield.h"

#include <bit>
#include <cstdint>
#include <span>
#include <string>

namespace tessel::app {

// Colour of a star by its colour key (single-precision bounds); false leaves the default white.
bool StarColour(float key, std::array<int32_t, 3>& rgb) {
  if (key >= 0.0f && key < 0.3f) {
    rgb = {255, 160, 128};
  } else if (key >= 0.3f && key < 0.5f) {
    rgb = {255, 192, 128};
  } else if (key >= 0.5f && key < 0.6f) {
    rgb = {255, 255, 128};
  } else if (key >= 0.6f && key < 0.7f) {
    rgb = {255, 255, 255};
  } else if (key >= 0.7f && key < 0.8f) {
    rgb = {128, 192, 255};
  } else if (key >= 0.9f && key <= 1.0f) {
    rgb = {128, 128, 255};
  } else {
    return false;
  }
  return true;
}

// ---- TQuad ----

void TQuad::Add(int32_t row_, int32_t col_) {
  if (!surf) return;
  if (CountVertices(surf) > kMaxSurfaceVertices - 4) {
    if (!mesh) return;  // nowhere to put a new surface; refusing beats wrapping
    surf = CreateSurface(mesh);
    platform::Print("New Surface");
  }
  const int i0 = AddVertex(surf, 0, 0, 0);
  const int i1 = AddVertex(surf, 0, 0, 0);
  const int i2 = AddVertex(surf, 0, 0, 0);
  const int i3 = AddVertex(surf, 0, 0, 0);
  for (const int i : {i0, i1, i2, i3}) {
    VertexColor(surf, i, static_cast<float>(RGB[0]), static_cast<float>(RGB[1]),
                static_cast<float>(RGB[2]), Alpha);
  }
  AddTriangle(surf, i0, i1, i2);
  AddTriangle(surf, i0, i2, i3);
  const float r = static_cast<float>(row_);
  const float c = static_cast<float>(col_);
  VertexTexCoords(surf, i0, r + 1.0f, c);
  VertexTexCoords(surf, i1, r + 1.0f, c + 1.0f);
  VertexTexCoords(surf, i2, r, c + 1.0f);
  VertexTexCoords(surf, i3, r, c);
  v = i0;
  if (v % 100000 == 0) platform::Print(std::to_string(v));
}

void TQuad::Update(const EntityRef& camera) {
  const TVector r = TFormVector(scalex, 0, 0, camera, nullptr);
  const TVector u = TFormVector(0, scaley, 0, camera, nullptr);
  VertexCoords(surf, v, x - r.x - u.x, y - r.y - u.y, z - r.z - u.z);
  VertexCoords(surf, v + 1, x - r.x + u.x, y - r.y + u.y, z - r.z + u.z);
  VertexCoords(surf, v + 2, x + r.x + u.x, y + r.y + u.y, z + r.z + u.z);
  VertexCoords(surf, v + 3, x + r.x - u.x, y + r.y - u.y, z + r.z - u.z);
}

// ---- building ----

StarField BuildStarField(const EntityRef& cam, const EntityRef& world, const std::string& texture_file) {
  using platform::RandomRange;
  StarField field;
  field.star_mesh = CreateMesh(world);
  field.star_surf = CreateSurface(field.star_mesh);
  EntityFX(field.star_mesh, 3);     // full-bright, vertex colours
  EntityBlend(field.star_mesh, 3);  // additive
  field.star_tex = LoadTexture(texture_file, 2);
  if (field.star_tex) {
    EntityTexture(field.star_mesh, field.star_tex, 0, 0);
    TextureBlend(field.star_tex, 5);
  }

  field.star_list.reserve(kStarCount);
  float prev_x = 0.0f, prev_y = 0.0f, prev_z = 0.0f;
  for (int n = 0; n < kStarCount; ++n) {
    auto quad = std::make_shared<TQuad>();
    quad->mesh = field.star_mesh;
    quad->surf = field.star_surf;
    quad->x = static_cast<float>(RandomRange(-1000, 1000));
    quad->y = static_cast<float>(RandomRange(-1000, 1000));
    quad->z = static_cast<float>(RandomRange(-1000, 1000));
    // Most stars step from the previous one, so the field is a random walk of clusters with a
    // fresh uniform start about once in a thousand stars.
    if (RandomRange(1, 0) > 0.001) {
      const double spread = static_cast<float>(RandomRange(0.001, 0.075)) * 2000.0f;
      quad->x = static_cast<float>(prev_x + RandomRange(-spread, spread));
      quad->y = static_cast<float>(prev_y + RandomRange(-spread, spread));
      quad->z = static_cast<float>(prev_z + RandomRange(-spread, spread));
    }
    // Nested draws skew the sizes heavily towards the small end.
    const double size =
        RandomRange(1, RandomRange(2, RandomRange(4, RandomRange(8, RandomRange(16, 32)))));
    quad->scalex = quad->scaley = static_cast<float>(size * 0.75);
    float key = quad->scalex * 0.0625f;
    if (RandomRange(1, 0) > 0.9) key = static_cast<float>(key + RandomRange(0.25, 0.75));
    StarColour(key, quad->RGB);

    quad->Add(0, 0);
    quad->Update(cam);
    field.star_surf = quad->surf;  // a full surface hands over to the fresh one for good
    prev_x = quad->x;
    prev_y = quad->y;
    prev_z = quad->z;
    field.star_list.push_back(std::move(quad));
  }
  LayOutStars(field);

  field.grid_list.reserve(kGridSide * kGridSide * kGridSide);
  for (int i = 0; i < kGridSide; ++i) {
    for (int j = 0; j < kGridSide; ++j) {
      for (int k = 0; k < kGridSide; ++k) {
        EntityRef copy = CopyEntity(field.star_mesh);
        PositionEntity(copy, i * kGridSpacing - 4000.0f, j * kGridSpacing - 4000.0f,
                       k * kGridSpacing - 4000.0f);
        EntityColor(copy, 255, 255, 255);
        field.grid_list.push_back(std::move(copy));
      }
    }
  }
  HideEntity(field.star_mesh);  // only the copies are drawn
  return field;
}

// ---- per frame ----

void LayOutStars(StarField& field) {
  StarLayout& out = field.layout;
  const size_t n = field.star_list.size();
  out.quads.resize(4 * n);
  out.scaley.resize(n);
  out.runs.clear();
  for (size_t i = 0; i < n; ++i) {
    const TQuad& q = *field.star_list[i];
    float* const d = out.quads.data() + 4 * i;
    d[0] = q.x;
    d[1] = q.y;
    d[2] = q.z;
    d[3] = q.scalex;
    out.scaley[i] = q.scaley;
    // A run goes on while the quads' vertices follow each other on one surface; anything else
    // (another surface, a gap, a surface come back to) starts the next.
    StarRun* run = out.runs.empty() ? nullptr : &out.runs.back();
    if (!run || q.surf != run->surf ||
        static_cast<int64_t>(q.v) != run->first_vertex + 4 * static_cast<int64_t>(run->quads)) {
      out.runs.push_back({q.surf, q.v, i, 0, true});
      run = &out.runs.back();
    }
    ++run->quads;
    // Equal bits, not equal values: 0 and -0 scale the axes to zeros of different signs.
    run->square = run->square && std::bit_cast<uint32_t>(q.scalex) == std::bit_cast<uint32_t>(q.scaley);
  }
}

namespace {

// The corners of quads 0 .. n - 1 into `out`, 12 floats a quad in the surface's stored frame
// (z negated). Each value is the same float sequence TQuad::Update computes, (p -/+ r) -/+ u with r
// and u the scaled axes, then the exact negation of z: the pictures do not change with the
// layout. The arrays do not overlap, so the loop vectorises; square quads read one stream only.
template <bool kSquare>
void FaceQuads(const float* __restrict quads, const float* __restrict scaley, size_t n,
               const TVector& right, const TVector& up, float* __restrict out) {
  const float ax = right.x, ay = right.y, az = right.z;
  const float bx = up.x, by = up.y, bz = up.z;
  for (size_t i = 0; i < n; ++i) {
    const float* const q = quads + 4 * i;
    const float px = q[0], py = q[1], pz = q[2], sx = q[3];
    const float sy = kSquare ? sx : scaley[i];
    const float rx = ax * sx, ry = ay * sx, rz = az * sx;
    const float ux = bx * sy, uy = by * sy, uz = bz * sy;
    float* const c = out + 12 * i;
    c[0] = px - rx - ux;
    c[1] = py - ry - uy;
    c[2] = -(pz - rz - uz);
    c[3] = px - rx + ux;
    c[4] = py - ry + uy;
    c[5] = -(pz - rz + uz);
    c[6] = px + rx + ux;
    c[7] = py + ry + uy;
    c[8] = -(pz + rz + uz);
    c[9] = px + rx - ux;
    c[10] = py + ry - uy;
    c[11] = -(pz + rz - uz);
  }
}

}  // namespace

void UpdateStarField(StarField& field, const EntityRef& cam) {
  StarLayout& layout = field.layout;
  if (layout.Count() != field.star_list.size()) LayOutStars(field);
  // The camera's axes are the same for every quad of the frame; only the scale differs. Scaling
  // the once-transformed axis gives the same float as transforming the scaled vector, since the
  // transform multiplies each column by the vector's single non-zero component.
  const TVector right = TFormVector(1, 0, 0, cam, nullptr);
  const TVector up = TFormVector(0, 1, 0, cam, nullptr);
  for (const StarRun& run : layout.runs) {
    // The view is checked against the surface's vertices: a run whose surface was cleared or cut
    // short since the layout was made gets none (and a log line) and is left alone.
    const std::span<float> coords =
        VertexCoordsSpan(run.surf, run.first_vertex, 4 * static_cast<int>(run.quads));
    if (coords.size() != 12 * run.quads) continue;
    const float* const quads = layout.quads.data() + 4 * run.first_quad;
    const float* const scaley = layout.scaley.data() + run.first_quad;
    if (run.square) {
      FaceQuads<true>(quads, scaley, run.quads, right, up, coords.data());
    } else {
      FaceQuads<false>(quads, scaley, run.quads, right, up, coords.data());
    }
  }
  for (const EntityRef& copy : field.grid_list) {
    EntityAlpha(copy, GridAlpha(EntityDistance(cam, copy)));
  }
}

}  // namespace tessel::app
