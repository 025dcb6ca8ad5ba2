// TEntity: hierarchy, placement, queries and space transforms.
//
// [SECTION] hierarchy
// [SECTION] rebuilding matrices
// [SECTION] transform setters
// [SECTION] transform queries
// [SECTION] space transforms
// [SECTION] appearance
// [SECTION] visibility, naming, order, bounds
// [SECTION] copying
// [SECTION] freeing
#include "engine/scene/entity.h"

#include <cmath>
#include <string>

#include "engine/collision/collision_pair.h"
#include "engine/collision/pick.h"
#include "platform/console.h"

namespace tessel {
namespace {

// Matrix elements this close to zero are rounding noise of a rotation; angles read from them would
// flip between 0 and 180 degrees.
float Snap(float v) { return (v >= -0.0001f && v <= 0.0001f) ? 0.0f : v; }

float Degrees(double radians) { return static_cast<float>(radians * kRadToDeg); }

}  // namespace

void TEntity::ResetClassState() {
  entity_list.Clear();
  tformed_x = tformed_y = tformed_z = 0.0f;
  tform_point_mat = TMatrix();
  tform_vector_mat = TMatrix();
}

// ---- [SECTION] hierarchy ----

bool TEntity::IsSelfOrAncestor(const TEntity* candidate) const {
  for (const TEntity* e = this; e; e = e->parent.lock().get()) {
    if (e == candidate) return true;
  }
  return false;
}

int TEntity::AddParent(const EntityRef& new_parent) {
  if (freed || (new_parent && new_parent->freed)) {
    platform::DebugLog("AddParent: a freed entity cannot take part in a hierarchy; nothing done");
    return 0;
  }
  if (new_parent && new_parent->IsSelfOrAncestor(this)) {
    platform::DebugLog("AddParent: an entity cannot become a child of itself or its descendant");
    return 0;
  }
  parent = new_parent;
  if (new_parent) {
    mat.Overwrite(new_parent->mat);
    new_parent->child_list.AddLast(shared_from_this());
  }
  return 0;
}

int TEntity::EntityParent(const EntityRef& new_parent, int world) {
  if (freed || (new_parent && new_parent->freed)) {
    platform::DebugLog("EntityParent: a freed entity cannot take part in a hierarchy; nothing done");
    return 0;
  }
  if (new_parent && new_parent->IsSelfOrAncestor(this)) {
    platform::DebugLog("EntityParent: an entity cannot become a child of itself or its "
                       "descendant; the hierarchy is unchanged");
    return 0;
  }
  const float x = EntityX(1), y = EntityY(1), z = EntityZ(1);
  const float pitch = EntityPitch(1), yaw = EntityYaw(1), roll = EntityRoll(1);
  const float scale_x = EntityScaleX(1), scale_y = EntityScaleY(1), scale_z = EntityScaleZ(1);

  if (EntityRef old_parent = parent.lock()) old_parent->child_list.Remove(shared_from_this());
  parent.reset();

  px = x;
  py = y;
  pz = -z;
  rx = -pitch;
  ry = yaw;
  rz = roll;
  sx = scale_x;
  sy = scale_y;
  sz = scale_z;

  if (!new_parent) {
    UpdateMat(1);
  } else {
    AddParent(new_parent);
    if (world == 1) {
      PositionEntity(x, y, z, 1);
      RotateEntity(pitch, yaw, roll, 1);
      ScaleEntity(scale_x, scale_y, scale_z, 1);
      return 0;
    }
    UpdateMat(0);
  }
  // The subtree moves with this entity at once, rather than at its next transform change.
  if (!child_list.IsEmpty()) UpdateChildren(*this);
  return 0;
}

int TEntity::Hidden() const {
  for (const TEntity* e = this; e; e = e->parent.lock().get()) {
    if (e->hide == 1) return 1;
  }
  return 0;
}

EntityRef TEntity::GetChild(int n) const {
  int i = 0;
  for (const EntityRef& child : child_list) {
    if (++i == n) return child;
  }
  return nullptr;
}

EntityRef TEntity::FindChild(const std::string& child_name) const {
  for (const EntityRef& child : child_list) {
    if (child->name == child_name) return child;
    if (EntityRef found = child->FindChild(child_name)) return found;
  }
  return nullptr;
}

int TEntity::CountAllChildren(const EntityRef& ent, int counter) {
  if (!ent) return counter;
  for (const EntityRef& child : ent->child_list) counter = CountAllChildren(child, counter + 1);
  return counter;
}

EntityRef TEntity::GetChildFromAll(int number, int& counter, const TEntity* ent) const {
  if (!ent) ent = this;
  EntityRef result;
  for (const EntityRef& child : ent->child_list) {
    if (++counter == number) return child;
    if (!result) result = GetChildFromAll(number, counter, child.get());
  }
  return result;
}

// ---- [SECTION] rebuilding matrices ----

int TEntity::UpdateMat(int from_identity) {
  if (from_identity == 1) mat.LoadIdentity();
  mat.Translate(px, py, pz);
  mat.Rotate(rx, ry, rz);
  mat.Scale(sx, sy, sz);
  return 0;
}

int TEntity::UpdateChildren(const TEntity& ent) {
  for (const EntityRef& child : ent.child_list) {
    child->mat.Overwrite(ent.mat);
    child->UpdateMat(0);
    if (!child->child_list.IsEmpty()) UpdateChildren(*child);
  }
  return 0;
}

void TEntity::RegisterEntity(const EntityRef& new_parent) {
  AddParent(new_parent);
  EntityListAdd(entity_list);
  PlaceEntity();
}

void TEntity::PlaceEntity() {
  if (EntityRef p = parent.lock()) {
    mat.Overwrite(p->mat);
    UpdateMat(0);
  } else {
    UpdateMat(1);
  }
  if (!child_list.IsEmpty()) UpdateChildren(*this);
}

// ---- [SECTION] transform setters ----

void TEntity::ParentWorldAngles(float& pitch, float& yaw, float& roll) const {
  EntityRef p = parent.lock();
  pitch = p->EntityPitch(1);
  yaw = p->EntityYaw(1);
  roll = p->EntityRoll(1);
}

int TEntity::PositionEntity(float x, float y, float z, int world) {
  px = x;
  py = y;
  pz = -z;
  if (world == 1) {
    if (EntityRef p = parent.lock()) {
      // The world offset from the parent, taken back through the parent's world rotation and scale.
      const float ox = x - p->EntityX(1), oy = y - p->EntityY(1), oz = -(z - p->EntityZ(1));
      float pitch, yaw, roll;
      ParentWorldAngles(pitch, yaw, roll);
      TMatrix m;
      m.LoadIdentity();
      m.Scale(1.0f / p->EntityScaleX(1), 1.0f / p->EntityScaleY(1), 1.0f / p->EntityScaleZ(1));
      m.RotateRoll(-roll);
      m.RotatePitch(pitch);
      m.RotateYaw(-yaw);
      m.Translate(ox, oy, oz);
      px = m.grid[3][0];
      py = m.grid[3][1];
      pz = m.grid[3][2];
    }
  }
  PlaceEntity();
  return 0;
}

int TEntity::MoveEntity(float x, float y, float z) {
  // Only the rotation steers the step: the entity's scale must not lengthen it.
  TMatrix m;
  m.LoadIdentity();
  m.RotateYaw(ry);
  m.RotatePitch(rx);
  m.RotateRoll(rz);
  m.Translate(x, y, -z);
  px += m.grid[3][0];
  py += m.grid[3][1];
  pz += m.grid[3][2];
  PlaceEntity();
  return 0;
}

int TEntity::TranslateEntity(float x, float y, float z, int world) {
  float dx = x, dy = y, dz = -z;
  if (world == 1 && !parent.expired()) {
    float pitch, yaw, roll;
    ParentWorldAngles(pitch, yaw, roll);
    TMatrix m;
    m.LoadIdentity();
    m.RotateRoll(-roll);
    m.RotatePitch(pitch);
    m.RotateYaw(-yaw);
    m.Translate(dx, dy, dz);
    dx = m.grid[3][0];
    dy = m.grid[3][1];
    dz = m.grid[3][2];
  }
  px += dx;
  py += dy;
  pz += dz;
  PlaceEntity();
  return 0;
}

int TEntity::ScaleEntity(float x, float y, float z, int world) {
  sx = x;
  sy = y;
  sz = z;
  if (world == 1) {
    for (EntityRef a = parent.lock(); a; a = a->parent.lock()) {
      sx /= a->sx;
      sy /= a->sy;
      sz /= a->sz;
    }
  }
  PlaceEntity();
  return 0;
}

int TEntity::RotateEntity(float pitch, float yaw, float roll, int world) {
  rx = -pitch;
  ry = yaw;
  rz = roll;
  if (world == 1 && !parent.expired()) {
    float parent_pitch, parent_yaw, parent_roll;
    ParentWorldAngles(parent_pitch, parent_yaw, parent_roll);
    rx = parent_pitch - pitch;
    ry = yaw - parent_yaw;
    rz = roll - parent_roll;
  }
  PlaceEntity();
  return 0;
}

int TEntity::TurnEntity(float pitch, float yaw, float roll, int /*world*/) {
  rx -= pitch;
  ry += yaw;
  rz += roll;
  PlaceEntity();
  return 0;
}

int TEntity::PointEntity(const EntityRef& target, float roll) {
  if (!target) {
    platform::DebugLog("PointEntity: no target entity (Null); nothing done");
    return 0;
  }
  const float ex = EntityX(1), ey = EntityY(1), ez = EntityZ(1);
  const float tx = target->EntityX(1), ty = target->EntityY(1), tz = target->EntityZ(1);
  const float flat = static_cast<float>(
      std::sqrt(static_cast<double>((ex - tx) * (ex - tx) + (ez - tz) * (ez - tz))));
  const float pitch = Degrees(std::atan2(static_cast<double>(ey - ty), static_cast<double>(flat)));
  const float yaw = Degrees(std::atan2(static_cast<double>(ex - tx), static_cast<double>(tz - ez)));
  RotateEntity(pitch, yaw, roll, 1);
  return 0;
}

// ---- [SECTION] transform queries ----

float TEntity::EntityX(int world) const { return world ? mat.grid[3][0] : px; }
float TEntity::EntityY(int world) const { return world ? mat.grid[3][1] : py; }
float TEntity::EntityZ(int world) const { return world ? -mat.grid[3][2] : -pz; }

float TEntity::EntityPitch(int world) const {
  if (!world) return -rx;
  const auto& g = mat.grid;
  const double flat = std::sqrt(static_cast<double>(g[2][0]) * g[2][0] +
                                static_cast<double>(g[2][2]) * g[2][2]);
  return Snap(Degrees(std::atan2(static_cast<double>(g[2][1]), flat)));
}

float TEntity::EntityYaw(int world) const {
  if (!world) return ry;
  const auto& g = mat.grid;
  return Degrees(std::atan2(static_cast<double>(Snap(g[2][0])), static_cast<double>(Snap(g[2][2]))));
}

float TEntity::EntityRoll(int world) const {
  if (!world) return rz;
  const auto& g = mat.grid;
  return Degrees(std::atan2(static_cast<double>(Snap(g[0][1])), static_cast<double>(Snap(g[1][1]))));
}

// The local scale on one axis, times that of every ancestor when the world scale is asked for.
static float ScaleProduct(const TEntity& e, float TEntity::*axis, int world) {
  float s = e.*axis;
  if (world == 1) {
    for (EntityRef a = e.parent.lock(); a; a = a->parent.lock()) s *= (*a).*axis;
  }
  return s;
}

float TEntity::EntityScaleX(int world) const { return ScaleProduct(*this, &TEntity::sx, world); }
float TEntity::EntityScaleY(int world) const { return ScaleProduct(*this, &TEntity::sy, world); }
float TEntity::EntityScaleZ(int world) const { return ScaleProduct(*this, &TEntity::sz, world); }

float TEntity::GetMatElement(int i, int j) const {
  if (i < 0 || i > 3 || j < 0 || j > 3) {
    platform::DebugLog("GetMatElement: indices (" + std::to_string(i) + ", " + std::to_string(j) +
                       ") are outside 0..3; returning 0");
    return 0.0f;
  }
  return mat.grid[i][j];
}

float TEntity::EntityDistanceSquared(const TEntity& other) const {
  const float dx = mat.grid[3][0] - other.mat.grid[3][0];
  const float dy = mat.grid[3][1] - other.mat.grid[3][1];
  const float dz = mat.grid[3][2] - other.mat.grid[3][2];
  return dx * dx + dy * dy + dz * dz;
}

float TEntity::EntityDistanceSquared0(const TEntity& other) const {
  const float dx = EntityX(1) - other.EntityX(1);
  const float dy = EntityY(1) - other.EntityY(1);
  const float dz = EntityZ(1) - other.EntityZ(1);
  return dx * dx + dy * dy + dz * dz;
}

float TEntity::EntityDistance(const TEntity& other) const {
  return static_cast<float>(std::sqrt(static_cast<double>(EntityDistanceSquared(other))));
}

float TEntity::DeltaYaw(const TEntity& target) const {
  const double dx = target.EntityX(1) - EntityX(1);
  const double dz = target.EntityZ(1) - EntityZ(1);
  return Degrees(-std::atan2(dx, dz));
}

float TEntity::DeltaPitch(const TEntity& target) const {
  const float dx = target.EntityX(1) - EntityX(1);
  const float dy = target.EntityY(1) - EntityY(1);
  const float dz = target.EntityZ(1) - EntityZ(1);
  const double flat = std::sqrt(static_cast<double>(dz * dz + dx * dx));
  return Degrees(-std::atan2(static_cast<double>(dy), flat));
}

void TEntity::CullSphere(float& x, float& y, float& z, float& r) const {
  x = EntityX(1);
  y = EntityY(1);
  z = EntityZ(1);
  r = std::fabs(cull_radius);
}

// ---- [SECTION] space transforms ----
//
// Into an entity's space the inverse of its world matrix is built from the local fields of the
// entity and its ancestors, undoing scale, roll, pitch, yaw and translation level by level.

namespace {

// From src's space (Null: world) to world, then into dest's space (Null: stay in world). A point
// carries the translations along; a direction only the rotations and scales.
TVector TransformBetween(TMatrix& w, float x, float y, float z, const TEntity* src,
                         const TEntity* dest, bool point) {
  if (src) {
    w.Overwrite(src->mat);
    if (!point) {
      w.grid[3][0] = w.grid[3][1] = w.grid[3][2] = 0.0f;
      w.grid[0][3] = w.grid[1][3] = w.grid[2][3] = 0.0f;
      w.grid[3][3] = 1.0f;
    }
    w.Translate(x, y, -z);
    x = w.grid[3][0];
    y = w.grid[3][1];
    z = -w.grid[3][2];
  }
  if (dest) {
    w.LoadIdentity();
    for (const TEntity* e = dest; e; e = e->parent.lock().get()) {
      w.Scale(1.0f / e->sx, 1.0f / e->sy, 1.0f / e->sz);
      w.RotateRoll(-e->rz);
      w.RotatePitch(-e->rx);
      w.RotateYaw(-e->ry);
      if (point) w.Translate(-e->px, -e->py, -e->pz);
    }
    w.Translate(x, y, -z);
    x = w.grid[3][0];
    y = w.grid[3][1];
    z = -w.grid[3][2];
  }
  TEntity::tformed_x = x;
  TEntity::tformed_y = y;
  TEntity::tformed_z = z;
  return {x, y, z};
}

}  // namespace

TVector TEntity::TFormPoint(float x, float y, float z, const TEntity* src, const TEntity* dest) {
  return TransformBetween(tform_point_mat, x, y, z, src, dest, true);
}

TVector TEntity::TFormVector(float x, float y, float z, const TEntity* src, const TEntity* dest) {
  return TransformBetween(tform_vector_mat, x, y, z, src, dest, false);
}

TVector TEntity::TFormNormal(float x, float y, float z, const TEntity* src, const TEntity* dest) {
  TVector v = TFormVector(x, y, z, src, dest);
  const float inv = static_cast<float>(
      1.0 / std::sqrt(static_cast<double>(v.x * v.x + v.y * v.y + v.z * v.z)));
  tformed_x = v.x * inv;
  tformed_y = v.y * inv;
  tformed_z = v.z * inv;
  return {tformed_x, tformed_y, tformed_z};
}

// ---- [SECTION] appearance ----
//
// A freed entity has no brush: the setters then do nothing but say so.

namespace {

TBrush* LiveBrush(const TEntity& ent, const char* operation) {
  if (!ent.brush) {
    platform::DebugLog(std::string(operation) + ": the entity has been freed; nothing done");
  }
  return ent.brush.get();
}

// The collision list of a type, or null for type 0, a type outside 0..99 or an empty slot.
TList<TEntity>* CollisionList(int type) {
  if (type <= 0 || type >= TCollisionPair::kTypeCount) return nullptr;
  return TCollisionPair::ent_lists[type].get();
}

}  // namespace

int TEntity::EntityColor(float r, float g, float b) {
  if (TBrush* paint = LiveBrush(*this, "EntityColor")) paint->BrushColor(r, g, b);
  return 0;
}

int TEntity::EntityAlpha(float a) {
  if (TBrush* b = LiveBrush(*this, "EntityAlpha")) b->alpha = a;
  return 0;
}

int TEntity::EntityShininess(float s) {
  if (TBrush* b = LiveBrush(*this, "EntityShininess")) b->shine = s;
  return 0;
}

int TEntity::EntityTexture(const std::shared_ptr<TTexture>& texture, int frame, int index) {
  if (index < 0 || index >= TBrush::kLayers) {
    platform::DebugLog("EntityTexture: layer index " + std::to_string(index) +
                       " outside 0..7; nothing done");
    return 0;
  }
  if (TBrush* b = LiveBrush(*this, "EntityTexture")) b->BrushTexture(texture, frame, index);
  return 0;
}

int TEntity::EntityBlend(int blend) {
  if (TBrush* b = LiveBrush(*this, "EntityBlend")) b->blend = blend;
  return 0;
}

int TEntity::EntityFX(int fx) {
  if (TBrush* b = LiveBrush(*this, "EntityFX")) b->fx = fx;
  return 0;
}

int TEntity::EntityAutoFade(float near_distance, float far_distance) {
  auto_fade = 1;
  fade_near = near_distance;
  fade_far = far_distance;
  return 0;
}

int TEntity::PaintEntity(const BrushRef& paint) {
  if (!paint) {
    platform::DebugLog("PaintEntity: no brush (Null); nothing done");
    return 0;
  }
  TBrush* b = LiveBrush(*this, "PaintEntity");
  if (!b) return 0;
  // The frame stays the entity's own: it belongs to the textures already animated on it.
  b->no_texs = paint->no_texs;
  b->name = paint->name;
  b->red = paint->red;
  b->green = paint->green;
  b->blue = paint->blue;
  b->alpha = paint->alpha;
  b->shine = paint->shine;
  b->blend = paint->blend;
  b->fx = paint->fx;
  b->tex = paint->tex;
  return 0;
}

// ---- [SECTION] visibility, naming, order, bounds ----

int TEntity::ShowEntity() {
  hide = 0;
  return 0;
}

int TEntity::HideEntity() {
  hide = 1;
  return 0;
}

int TEntity::NameEntity(const std::string& new_name) {
  name = new_name;
  return 0;
}

int TEntity::EntityOrder(int new_order) {
  order = new_order;
  if (!freed) OrderChanged();
  return 0;
}

int TEntity::MeshCullRadius(float radius) {
  cull_radius = -radius;
  return 0;
}

// The sphere the cameras cull with is exactly this one; meshes read their cached box without
// refreshing it.
int TEntity::BoundingSphereNew(float& x, float& y, float& z, float& radius) const {
  CullSphere(x, y, z, radius);
  return 0;
}

// ---- [SECTION] copying ----

EntityRef TEntity::CopyEntity(const EntityRef& new_parent) {
  if (freed || (new_parent && new_parent->freed)) {
    platform::DebugLog("CopyEntity: a freed entity can neither be copied nor be a parent; "
                       "nothing done");
    return nullptr;
  }
  EntityRef copy = NewOfSameClass();
  if (!copy) {
    platform::DebugLog("CopyEntity: entities of class \"" + class_name +
                       "\" cannot be copied; nothing done");
    return nullptr;
  }

  // The subtree first, depth-first in child order, so the copy is complete before it joins the
  // scene.
  for (const EntityRef& child : child_list) child->CopyEntity(copy);

  copy->AddParent(new_parent);
  copy->EntityListAdd(entity_list);

  if (CarriesSceneData()) {
    if (collision_type > 0 && collision_type < TCollisionPair::kTypeCount) {
      auto& slot = TCollisionPair::ent_lists[collision_type];
      if (!slot) slot = std::make_shared<TList<TEntity>>();
      slot->AddLast(copy);
    }
    if (pick_mode != 0) TPick::ent_list.AddLast(copy);
  }

  // The new parent's matrix times the source's world matrix.
  if (new_parent) {
    copy->mat.Overwrite(new_parent->mat);
  } else {
    copy->mat.LoadIdentity();
  }
  copy->mat.Multiply(mat);

  copy->px = px;
  copy->py = py;
  copy->pz = pz;
  copy->sx = sx;
  copy->sy = sy;
  copy->sz = sz;
  copy->rx = rx;
  copy->ry = ry;
  copy->rz = rz;
  copy->qw = qw;
  copy->qx = qx;
  copy->qy = qy;
  copy->qz = qz;
  copy->name = name;
  copy->class_name = class_name;
  copy->order = order;
  copy->hide = 0;  // a copy is always shown, also the copy of a hidden entity

  if (CarriesSceneData()) {
    copy->cull_radius = cull_radius;
    copy->radius_x = radius_x;
    copy->radius_y = radius_y;
    copy->box_x = box_x;
    copy->box_y = box_y;
    copy->box_z = box_z;
    copy->box_w = box_w;
    copy->box_h = box_h;
    copy->box_d = box_d;
    copy->collision_type = collision_type;
    copy->pick_mode = pick_mode;
    copy->obscurer = obscurer;
  }

  CopyClassFields(*copy);

  // The copied descendants were attached while the copy's matrix was still unset; rebuild them
  // from it now so the whole new subtree can be drawn, picked and collided with at once.
  if (!copy->child_list.IsEmpty()) UpdateChildren(*copy);
  return copy;
}

// ---- [SECTION] freeing ----

int TEntity::FreeEntity() {
  if (freed) {
    platform::DebugLog("FreeEntity: the entity has already been freed; nothing done");
    return 0;
  }
  // Keeps this object alive while it leaves the lists that own it.
  EntityRef self = shared_from_this();
  freed = true;

  entity_list.Remove(self);
  if (TList<TEntity>* list = CollisionList(collision_type)) list->Remove(self);
  // By value whatever pick_mode says now: a stale entry would hand a freed entity to picking.
  TPick::ent_list.Remove(self);
  if (EntityRef p = parent.lock()) p->child_list.Remove(self);

  parent.reset();
  mat = TMatrix();
  brush.reset();
  link.reset();

  // Each child removes itself from child_list while the walk goes on.
  for (const EntityRef& child : child_list) child->FreeEntity();
  child_list.Clear();

  FreeClassData();
  return 0;
}

}  // namespace tessel
