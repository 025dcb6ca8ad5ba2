// TDebug: the on-screen inspector.
//
// [SECTION] text and numbers
// [SECTION] world counts
// [SECTION] selection
// [SECTION] overlays
// [SECTION] information pages
#include "engine/debug/debug.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/anim/bone.h"
#include "engine/geometry/mesh.h"
#include "engine/geometry/surface.h"
#include "engine/geometry/texture.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/quill2d.h"
#include "engine/render/sprite.h"
#include "engine/scene/entity.h"
#include "engine/scene/pivot.h"
#include "platform/console.h"
#include "platform/input.h"

namespace tessel {

namespace {

using EntityRef = std::shared_ptr<TEntity>;

// ---- [SECTION] text and numbers ----

std::string Float(float v) {
  char text[64];
  std::snprintf(text, sizeof text, "%#.9g", static_cast<double>(v));
  return text;
}

std::string Int(int64_t v) { return std::to_string(v); }

// Page 1 shows rounding noise of a rotation as 0. The bounds are compared in float, so an entry
// of exactly -0.0001 (as stored) stays as it is.
float Tidy(float v) { return (v > -0.0001f && v < 0.0001f) ? 0.0f : v; }

// The entity the inspector may work on: a Null or freed one is refused with one log line.
bool Usable(const EntityRef& entity, const char* operation) {
  if (!entity) {
    platform::DebugLog(std::string(operation) + ": no entity (Null); nothing done");
    return false;
  }
  if (entity->Freed()) {
    platform::DebugLog(std::string(operation) + ": the entity has been freed; nothing done");
    return false;
  }
  return true;
}

TMesh* AsMesh(const EntityRef& entity) { return dynamic_cast<TMesh*>(entity.get()); }

// The world centre of the entity's bounding sphere and its radius, as the cameras cull with it:
// for a mesh the middle of its (refreshed) local box and its cull radius under the largest world
// scale; for any other entity its origin.
void WorldSphere(TEntity& entity, float& x, float& y, float& z, float& r) {
  entity.RefreshCullBounds();
  entity.CullSphere(x, y, z, r);
}

// A held overlay that is missing or was freed (by the program, or by ClearWorld) is made again.
template <typename T>
bool NeedsMaking(const std::shared_ptr<T>& overlay) {
  return !overlay || overlay->Freed();
}

// Presses since the last query of that key; a key counts once per call however often it went
// down in between.
bool Pressed(int vk) { return platform::KeyHit(vk) > 0; }

// The inspector places its surface copy with TFormPoint and its marks with CameraProject, whose
// results stay in class-wide registers the program reads after its own calls. While one of these
// is alive the inspector may use those operations freely: the program's results are put back when
// it goes.
class ProgramResults {
 public:
  ProgramResults()
      : tformed_{TEntity::tformed_x, TEntity::tformed_y, TEntity::tformed_z},
        projected_{TCamera::projected_x, TCamera::projected_y, TCamera::projected_z} {}
  ~ProgramResults() {
    TEntity::tformed_x = tformed_[0];
    TEntity::tformed_y = tformed_[1];
    TEntity::tformed_z = tformed_[2];
    TCamera::projected_x = projected_[0];
    TCamera::projected_y = projected_[1];
    TCamera::projected_z = projected_[2];
  }
  ProgramResults(const ProgramResults&) = delete;
  ProgramResults& operator=(const ProgramResults&) = delete;

 private:
  std::array<float, 3> tformed_;
  std::array<float, 3> projected_;
};

}  // namespace

void TDebug::ResetClassState() {
  EndHighlight();
  inspected_since_render = false;
  cno = 0;
  surf_no = 0;
  info = 1;
  show_ents = 1;
  bounding_sphere.reset();
  debug_mesh.reset();
  debug_surf.reset();
  marker.reset();
  text_listener = nullptr;
}

void TDebug::DrawLine(int x, int y, const std::string& text) {
  if (text_listener) text_listener(x, y, text);
  TQuill2D::Text(x, y, text);
}

// ---- [SECTION] world counts ----

int TDebug::DebugWorld() {
  int64_t entities = 0, cameras = 0, lights = 0, pivots = 0, meshes = 0, sprites = 0, bones = 0;
  for (const EntityRef& e : TEntity::entity_list) {
    TEntity* p = e.get();
    ++entities;
    if (dynamic_cast<TCamera*>(p)) ++cameras;
    if (dynamic_cast<TLight*>(p)) ++lights;
    if (dynamic_cast<TPivot*>(p)) ++pivots;
    if (dynamic_cast<TMesh*>(p)) ++meshes;  // sprites are meshes too
    if (dynamic_cast<TSprite*>(p)) ++sprites;
    if (dynamic_cast<TBone*>(p)) ++bones;
  }
  DrawLine(0, 120, "Entities: " + Int(entities));
  DrawLine(0, 140, "Cameras: " + Int(cameras));
  DrawLine(0, 160, "Lights: " + Int(lights));
  DrawLine(0, 180, "Pivots: " + Int(pivots));
  DrawLine(0, 200, "Meshes: " + Int(meshes));
  DrawLine(0, 220, "Sprites: " + Int(sprites));
  DrawLine(0, 240, "Bones: " + Int(bones));
  return 0;
}

// ---- [SECTION] selection ----

EntityRef TDebug::DebugEntity(const EntityRef& entity, const std::shared_ptr<TCamera>& camera) {
  if (!entity) return entity;
  if (entity->Freed()) {
    platform::DebugLog("DebugEntity: the entity has been freed; nothing done");
    return entity;
  }

  inspected_since_render = true;
  // The descendant selected last time, as found below this entity.
  EntityRef previous;
  if (cno > 0) {
    int counter = 0;
    previous = entity->GetChildFromAll(cno, counter);
  }

  if (Pressed(platform::kVkAdd)) ++cno;
  if (Pressed(platform::kVkSubtract)) --cno;
  const int n = TEntity::CountAllChildren(entity);
  if (cno < 0) cno = 0;
  if (cno > n) cno = n;

  EntityRef selected = entity;
  if (cno > 0) {
    int counter = 0;
    if (EntityRef child = entity->GetChildFromAll(cno, counter)) selected = child;
  }
  // A descendant that stays selected is shown white; one the selection has left has its own
  // colour again.
  if (previous && previous == selected) {
    Highlight(selected);
  } else {
    EndHighlight();
  }

  std::shared_ptr<TSurface> surface;
  if (TMesh* mesh = AsMesh(selected)) {
    if (Pressed(platform::kVkDivide)) --surf_no;
    if (Pressed(platform::kVkMultiply)) ++surf_no;
    if (surf_no < 1) surf_no = 1;
    const int count = mesh->CountSurfaces();
    if (surf_no > count) surf_no = count;
    surface = mesh->GetSurface(surf_no);
  } else {
    surf_no = 0;
  }

  if (Pressed(platform::kVkNumpad0)) show_ents = show_ents ? 0 : 1;

  UpdateBoundingSphere(selected);
  UpdateSurface(selected, surface);
  if (camera) UpdateMarker(selected, camera);

  const int pages[] = {platform::kVkNumpad1, platform::kVkNumpad2, platform::kVkNumpad3,
                       platform::kVkNumpad4, platform::kVkNumpad5};
  for (int page = 1; page <= 5; ++page) {
    if (Pressed(pages[page - 1])) info = page;
  }

  DrawLine(0, 0, "Entity: " + Int(cno) + "/" + Int(n) + ". Name: " + selected->EntityName() +
                     ". Class: " + selected->EntityClass());

  switch (info) {
    case 1: EntityInfo1(selected); break;
    case 2: EntityInfo2(selected, surface); break;
    case 3: EntityInfo3(selected, surface); break;
    case 4:
    case 5: EntityInfo4(selected, camera); break;
    default: break;
  }
  return selected;
}

void TDebug::Highlight(const EntityRef& entity) {
  TBrush* brush = entity->brush.get();
  if (!brush) return;
  if (highlighted.entity.lock() != entity) {
    EndHighlight();
    highlighted.entity = entity;
    highlighted.red = brush->red;
    highlighted.green = brush->green;
    highlighted.blue = brush->blue;
  } else if (brush->red != highlighted.shown_red || brush->green != highlighted.shown_green ||
             brush->blue != highlighted.shown_blue) {
    // The program has painted it since: that is its colour now.
    highlighted.red = brush->red;
    highlighted.green = brush->green;
    highlighted.blue = brush->blue;
  }
  entity->EntityColor(255, 255, 255);
  highlighted.shown_red = brush->red;
  highlighted.shown_green = brush->green;
  highlighted.shown_blue = brush->blue;
}

void TDebug::EndHighlight() {
  const EntityRef entity = highlighted.entity.lock();
  highlighted.entity.reset();
  if (!entity || entity->Freed() || !entity->brush) return;
  TBrush& brush = *entity->brush;
  // A colour the program gave after the inspector's last call stands.
  if (brush.red != highlighted.shown_red || brush.green != highlighted.shown_green ||
      brush.blue != highlighted.shown_blue) {
    return;
  }
  brush.red = highlighted.red;
  brush.green = highlighted.green;
  brush.blue = highlighted.blue;
}

void TDebug::WorldRenderStarts() {
  if (!inspected_since_render) EndHighlight();
  inspected_since_render = false;
}

// ---- [SECTION] overlays ----

int TDebug::UpdateBoundingSphere(const EntityRef& entity) {
  if (!Usable(entity, "UpdateBoundingSphere")) return 0;
  if (NeedsMaking(bounding_sphere)) {
    bounding_sphere = TMesh::CreateSphere(16);
    bounding_sphere->EntityAlpha(0.25f);
    bounding_sphere->EntityColor(255, 0, 0);
    // Unlit: the overlay is the same red in a dark scene as in a bright one.
    bounding_sphere->EntityFX(kFxFullBright);
  }
  if (show_ents == 0 || !AsMesh(entity)) {
    bounding_sphere->HideEntity();
    return 0;
  }
  bounding_sphere->ShowEntity();
  float x, y, z, radius;
  WorldSphere(*entity, x, y, z, radius);
  bounding_sphere->PositionEntity(x, y, z, 1);
  bounding_sphere->ScaleEntity(radius, radius, radius);
  return 0;
}

int TDebug::UpdateSurface(const EntityRef& entity, const std::shared_ptr<TSurface>& surface) {
  if (!Usable(entity, "UpdateSurface")) return 0;
  const ProgramResults keep;
  if (NeedsMaking(debug_mesh)) {
    debug_mesh = TMesh::CreateMesh();
    debug_surf = debug_mesh->CreateSurface();
    debug_mesh->EntityColor(255, 0, 0);
    debug_mesh->EntityAlpha(0.5f);
    debug_mesh->EntityFX(kFxFullBright);
    debug_mesh->EntityOrder(-99);
  } else {
    debug_surf->ClearSurface(1, 1);
  }
  if (show_ents == 0 || !surface) {
    debug_mesh->HideEntity();
    return 0;
  }
  debug_mesh->ShowEntity();
  const TEntity* space = entity.get();
  for (int t = 0; t < surface->CountTriangles(); ++t) {
    int corners[3];
    for (int c = 0; c < 3; ++c) {
      const int v = surface->TriangleVertex(t, c);
      const TVector world = TEntity::TFormPoint(surface->VertexX(v), surface->VertexY(v),
                                                surface->VertexZ(v), space, nullptr);
      corners[c] = debug_surf->AddVertex(world.x, world.y, world.z, 0, 0);
    }
    // The copy is full (AddVertex has said so): the triangles that fit are shown.
    if (corners[0] < 0 || corners[1] < 0 || corners[2] < 0) break;
    debug_surf->AddTriangle(corners[0], corners[1], corners[2]);
  }
  // Moves nothing, but tells the mesh its geometry changed, so its bounds are measured afresh.
  debug_mesh->PositionMesh(0, 0, 0);
  return 0;
}

int TDebug::UpdateMarker(const EntityRef& entity, const std::shared_ptr<TCamera>& camera) {
  if (!camera) return 0;
  if (!Usable(entity, "UpdateMarker")) return 0;
  const ProgramResults keep;
  float x, y, z, radius;
  WorldSphere(*entity, x, y, z, radius);
  camera->CameraProject(x, y, z);
  DrawLine(static_cast<int>(TCamera::ProjectedX()), static_cast<int>(TCamera::ProjectedY()), "X");
  camera->CameraProject(entity->EntityX(1), entity->EntityY(1), entity->EntityZ(1));
  DrawLine(static_cast<int>(TCamera::ProjectedX()), static_cast<int>(TCamera::ProjectedY()), "O");
  return 0;
}

// ---- [SECTION] information pages ----

int TDebug::EntityInfo1(const EntityRef& entity) {
  if (!Usable(entity, "EntityInfo1")) return 0;
  const TEntity& e = *entity;
  DrawLine(0, 40, "1. Entity Position Info");
  const char* labels[] = {"X: ", "Y: ", "Z: ", "Pitch: ", "Yaw: ", "Roll: "};
  const auto values = [&e](int world) {
    return std::array<float, 6>{e.EntityX(world),     e.EntityY(world),   e.EntityZ(world),
                                e.EntityPitch(world), e.EntityYaw(world), e.EntityRoll(world)};
  };
  const struct {
    const char* heading;
    int y;
    int world;
  } blocks[] = {{"Global:", 80, 1}, {"Local:", 240, 0}};
  for (const auto& block : blocks) {
    DrawLine(0, block.y, block.heading);
    const std::array<float, 6> v = values(block.world);
    for (int i = 0; i < 6; ++i) DrawLine(0, block.y + 20 + 20 * i, labels[i] + Float(Tidy(v[i])));
  }
  for (int i = 0; i < 4; ++i) {
    for (int r = 0; r < 4; ++r) DrawLine(100 * i, 400 + 20 * r, Float(Tidy(e.mat.grid[i][r])));
  }
  return 0;
}

int TDebug::EntityInfo2(const EntityRef& entity, const std::shared_ptr<TSurface>& surface) {
  if (!Usable(entity, "EntityInfo2")) return 0;
  TMesh* mesh = AsMesh(entity);
  if (!mesh) {
    DrawLine(0, 80, "Entity is not a mesh!");
    return 0;
  }
  DrawLine(0, 40, "2. Surface Info");
  if (!surface) {
    DrawLine(0, 80, "No surface");
    return 0;
  }
  DrawLine(0, 80, "Surface " + Int(surf_no) + "/" + Int(mesh->CountSurfaces()));
  DrawLine(0, 100, "Vertices: " + Int(surface->CountVertices()) + "/" + Int(mesh->CountVertices()));
  DrawLine(0, 120,
           "Triangles: " + Int(surface->CountTriangles()) + "/" + Int(mesh->CountTriangles()));
  DrawLine(0, 160, "Alpha Enabled: " + Int(surface->alpha_enable));
  DrawLine(0, 200, "Surf Vmin: " + Int(surface->vmin));
  DrawLine(0, 220, "Surf Vmax: " + Int(surface->vmax));
  return 0;
}

namespace {

// One column of the brush page: the brush's values and its first four texture layers.
template <typename Draw>
void BrushColumn(const TBrush* brush, int x, Draw&& draw) {
  if (!brush) {
    draw(x, 100, "No brush");
    return;
  }
  draw(x, 100, "Name: " + brush->name);
  draw(x, 120, "Red: " + Float(brush->red));
  draw(x, 140, "Green: " + Float(brush->green));
  draw(x, 160, "Blue: " + Float(brush->blue));
  draw(x, 180, "Alpha: " + Float(brush->alpha));
  draw(x, 200, "Blend: " + Int(brush->blend));
  draw(x, 220, "FX: " + Int(brush->fx));
  for (int layer = 0; layer < 4; ++layer) {
    const TTexture* texture = brush->tex[layer].get();
    if (!texture) continue;
    const std::string tex = "Tex" + Int(layer);
    const int y = 240 + 60 * layer;
    draw(x, y, tex + " Name: " + texture->file);
    draw(x, y + 20, tex + " Flags: " + Int(texture->flags));
    draw(x, y + 40, tex + " Blend: " + Int(texture->blend));
  }
}

}  // namespace

int TDebug::EntityInfo3(const EntityRef& entity, const std::shared_ptr<TSurface>& surface) {
  if (!Usable(entity, "EntityInfo3")) return 0;
  const auto draw = [](int x, int y, const std::string& text) { DrawLine(x, y, text); };
  DrawLine(0, 40, "3. Brush Info");
  if (!surface) {
    DrawLine(0, 100, "No surface");
  } else {
    const TMesh* mesh = AsMesh(entity);
    DrawLine(0, 80, "Surface " + Int(surf_no) + "/" + Int(mesh ? mesh->CountSurfaces() : 0) +
                        " Brush:");
    BrushColumn(surface->brush.get(), 0, draw);
  }
  DrawLine(200, 80, "Entity Brush:");
  BrushColumn(entity->brush.get(), 200, draw);
  return 0;
}

int TDebug::EntityInfo4(const EntityRef& entity, const std::shared_ptr<TCamera>& camera) {
  if (!Usable(entity, "EntityInfo4")) return 0;
  DrawLine(0, 40, "3. Camera Info");
  if (!camera) {
    DrawLine(0, 80, "Camera entity not specified!");
    return 0;
  }
  DrawLine(0, 80, "EntityInView: " + Float(camera->EntityInView(*entity)));
  return 0;
}

}  // namespace tessel
