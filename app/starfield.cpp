// The star field: quads, building the field, and the per-frame re-facing.
#include "app/starfield.h"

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
  field.corners.resize(3 * static_cast<size_t>(kMaxSurfaceVertices));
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

void UpdateStarField(StarField& field, const EntityRef& cam) {
  // The camera's axes are the same for every quad of the frame; only the scale differs. Scaling
  // the once-transformed axis gives the same float as transforming the scaled vector, since the
  // transform multiplies each column by the vector's single non-zero component.
  const TVector right = TFormVector(1, 0, 0, cam, nullptr);
  const TVector up = TFormVector(0, 1, 0, cam, nullptr);
  // Quads of one surface are consecutive (its vertices in creation order), so each run of quads
  // on one surface writes its corners into `corners` and hands them over in one call. A surface
  // holds at most kMaxSurfaceVertices, so a run always fits. BuildStarField sizes the buffer, so
  // frames allocate nothing.
  const size_t capacity = 3 * static_cast<size_t>(kMaxSurfaceVertices);
  if (field.corners.size() < capacity) field.corners.resize(capacity);
  float* const corners = field.corners.data();
  size_t used = 0;  // floats of the current run
  SurfaceRef run_surf;
  int run_first = 0;
  const auto flush = [&] {
    if (run_surf && used > 0) VertexCoordsArray(run_surf, run_first, {corners, used});
    used = 0;
  };
  for (const auto& quad_ref : field.star_list) {
    const TQuad& q = *quad_ref;
    if (q.surf != run_surf || q.v != run_first + static_cast<int>(used / 3) ||
        used + 12 > capacity) {
      flush();
      run_surf = q.surf;
      run_first = q.v;
    }
    const float rx = right.x * q.scalex, ry = right.y * q.scalex, rz = right.z * q.scalex;
    const float ux = up.x * q.scaley, uy = up.y * q.scaley, uz = up.z * q.scaley;
    float* c = corners + used;
    c[0] = q.x - rx - ux;
    c[1] = q.y - ry - uy;
    c[2] = q.z - rz - uz;
    c[3] = q.x - rx + ux;
    c[4] = q.y - ry + uy;
    c[5] = q.z - rz + uz;
    c[6] = q.x + rx + ux;
    c[7] = q.y + ry + uy;
    c[8] = q.z + rz + uz;
    c[9] = q.x + rx - ux;
    c[10] = q.y + ry - uy;
    c[11] = q.z + rz - uz;
    used += 12;
  }
  flush();
  for (const EntityRef& copy : field.grid_list) {
    EntityAlpha(copy, GridAlpha(EntityDistance(cam, copy)));
  }
}

}  // namespace tessel::app
