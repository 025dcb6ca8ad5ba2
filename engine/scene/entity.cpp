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
#include <utility>
#include <vector>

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
  std::vector<std::pair<TEntity*, const TEntity*>>().swap(update_stack);
}

// Children are released one level at a time: each child this entity alone keeps alive hands its
// own children to the work list before it goes, so its destructor finds none and no destructor
// ever runs inside another.
TEntity::~TEntity() {
  if (child_list.IsEmpty()) return;
  std::vector<EntityRef> pending;
  for (const EntityRef& child : child_list) pending.push_back(child);
  child_list.Clear();
  while (!pending.empty()) {
    EntityRef e = std::move(pending.back());
    pending.pop_back();
    if (e.use_count() == 1) {
      for (const EntityRef& child : e->child_list) pending.push_back(child);
      e->child_list.Clear();
    }
  }
}

bool TEntity::FreedQuery(const char* operation) const {
  if (!freed) return false;
  platform::DebugLog(std::string(operation) + ": the entity has been freed; returning 0");
  return true;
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
  // Only an entity with children can be an ancestor of another: a fresh one needs no walk up the
  // new parent's chain.
  if (new_parent &&
      (new_parent.get() == this || (!child_list.IsEmpty() && new_parent->IsSelfOrAncestor(this)))) {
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
    platform::DebugLog(
        "EntityParent: a freed entity cannot take part in a hierarchy; nothing done");
    return 0;
  }
  if (new_parent && new_parent->IsSelfOrAncestor(this)) {
    platform::DebugLog(
        "EntityParent: an entity cannot become a child of itself or its "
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
  if (FreedQuery("Hidden")) return 0;
  for (const TEntity* e = this; e; e = e->parent.lock().get()) {
    if (e->hide == 1) return 1;
  }
  return 0;
}

EntityRef TEntity::GetParent() const { return FreedQuery("GetParent") ? nullptr : parent.lock(); }

int TEntity::CountChildren() const {
  return FreedQuery("CountChildren") ? 0 : static_cast<int>(child_list.Count());
}

EntityRef TEntity::GetChild(int n) const {
  if (FreedQuery("GetChild")) return nullptr;
  int i = 0;
  for (const EntityRef& child : child_list) {
    if (++i == n) return child;
  }
  return nullptr;
}

EntityRef TEntity::FindChild(const std::string& child_name) const {
  if (FreedQuery("FindChild")) return nullptr;
  EntityRef found;
  WalkDescendants(*this, [&](const EntityRef& child) {
    if (child->name != child_name) return false;
    found = child;
    return true;
  });
  return found;
}

int TEntity::CountAllChildren(const EntityRef& ent, int counter) {
  if (!ent) return counter;
  WalkDescendants(*ent, [&counter](const EntityRef&) {
    ++counter;
    return false;
  });
  return counter;
}

// Numbers the descendants in pre-order. Once the wanted one is found, every level above the one
// that found it still counts its remaining children (without looking into them), so `counter` ends
// where the level-by-level definition leaves it.
EntityRef TEntity::GetChildFromAll(int number, int& counter, const TEntity* ent) const {
  if (!ent) ent = this;
  std::vector<TList<TEntity>::Iterator> levels;
  levels.push_back(ent->child_list.begin());
  const TList<TEntity>::Iterator end = ent->child_list.end();
  while (!levels.empty()) {
    TList<TEntity>::Iterator& next = levels.back();
    if (next == end) {
      levels.pop_back();
      continue;
    }
    EntityRef child = *next;
    ++next;
    if (++counter == number) {
      levels.pop_back();
      for (TList<TEntity>::Iterator& rest : levels) {
        for (; rest != end; ++rest) ++counter;
      }
      return child;
    }
    levels.push_back(child->child_list.begin());
  }
  return nullptr;
}

// ---- [SECTION] rebuilding matrices ----

int TEntity::UpdateMat(int from_identity) {
  if (from_identity == 1) mat.LoadIdentity();
  mat.Translate(px, py, pz);
  mat.Rotate(rx, ry, rz);
  mat.Scale(sx, sy, sz);
  return 0;
}

// Every entity is rebuilt after its parent, which is all a rebuild needs; siblings may come in any
// order. The stack grows from where it stood on entry, and keeps its memory for the next call.
int TEntity::UpdateChildren(const TEntity& ent) {
  const size_t base = update_stack.size();
  ent.child_list.ForEachRaw([&](TEntity* child) { update_stack.emplace_back(child, &ent); });
  while (update_stack.size() > base) {
    TEntity* const e = update_stack.back().first;
    const TEntity* const p = update_stack.back().second;
    update_stack.pop_back();
    e->mat.Overwrite(p->mat);
    e->UpdateMat(0);
    e->child_list.ForEachRaw([&](TEntity* child) { update_stack.emplace_back(child, e); });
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
      m.Scale(ReciprocalOrZero(p->EntityScaleX(1)), ReciprocalOrZero(p->EntityScaleY(1)),
              ReciprocalOrZero(p->EntityScaleZ(1)));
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
    // An ancestor scale that cannot be divided out (0, or so small the quotient overflows) is
    // left out: while it lasts the world scale on that axis is 0 whatever the local one is.
    const auto divide = [](float& s, float by) {
      const float q = s / (by == 0.0f ? 1.0f : by);
      if (std::isfinite(q)) s = q;
    };
    for (EntityRef a = parent.lock(); a; a = a->parent.lock()) {
      divide(sx, a->sx);
      divide(sy, a->sy);
      divide(sz, a->sz);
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
  if (freed || target->freed) {
    platform::DebugLog(
        "PointEntity: a freed entity has no place to point from or to; nothing done");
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

float TEntity::EntityX(int world) const {
  if (FreedQuery("EntityX")) return 0.0f;
  return world ? mat.grid[3][0] : px;
}
float TEntity::EntityY(int world) const {
  if (FreedQuery("EntityY")) return 0.0f;
  return world ? mat.grid[3][1] : py;
}
float TEntity::EntityZ(int world) const {
  if (FreedQuery("EntityZ")) return 0.0f;
  return world ? -mat.grid[3][2] : -pz;
}

float TEntity::EntityPitch(int world) const {
  if (FreedQuery("EntityPitch")) return 0.0f;
  if (!world) return -rx;
  const auto& g = mat.grid;
  const double flat =
      std::sqrt(static_cast<double>(g[2][0]) * g[2][0] + static_cast<double>(g[2][2]) * g[2][2]);
  return Snap(Degrees(std::atan2(static_cast<double>(g[2][1]), flat)));
}

float TEntity::EntityYaw(int world) const {
  if (FreedQuery("EntityYaw")) return 0.0f;
  if (!world) return ry;
  const auto& g = mat.grid;
  return Degrees(
      std::atan2(static_cast<double>(Snap(g[2][0])), static_cast<double>(Snap(g[2][2]))));
}

float TEntity::EntityRoll(int world) const {
  if (FreedQuery("EntityRoll")) return 0.0f;
  if (!world) return rz;
  const auto& g = mat.grid;
  return Degrees(
      std::atan2(static_cast<double>(Snap(g[0][1])), static_cast<double>(Snap(g[1][1]))));
}

// The scale on every axis: the local one, times that of every ancestor.
void TEntity::WorldScale(float& x, float& y, float& z) const {
  x = sx;
  y = sy;
  z = sz;
  for (EntityRef a = parent.lock(); a; a = a->parent.lock()) {
    x *= a->sx;
    y *= a->sy;
    z *= a->sz;
  }
}

// One axis of the local scale, or of the world scale when asked for (axis 0 x, 1 y, 2 z).
static float ScaleOn(const TEntity& e, int axis, int world) {
  float scale[3] = {e.sx, e.sy, e.sz};
  if (world == 1) e.WorldScale(scale[0], scale[1], scale[2]);
  return scale[axis];
}

float TEntity::EntityScaleX(int world) const {
  return FreedQuery("EntityScaleX") ? 0.0f : ScaleOn(*this, 0, world);
}
float TEntity::EntityScaleY(int world) const {
  return FreedQuery("EntityScaleY") ? 0.0f : ScaleOn(*this, 1, world);
}
float TEntity::EntityScaleZ(int world) const {
  return FreedQuery("EntityScaleZ") ? 0.0f : ScaleOn(*this, 2, world);
}

float TEntity::GetMatElement(int i, int j) const {
  if (FreedQuery("GetMatElement")) return 0.0f;
  if (i < 0 || i > 3 || j < 0 || j > 3) {
    platform::DebugLog("GetMatElement: indices (" + std::to_string(i) + ", " + std::to_string(j) +
                       ") are outside 0..3; returning 0");
    return 0.0f;
  }
  return mat.grid[i][j];
}

namespace {

// Between the translations of two world matrices; no freed check.
float SquaredDistance(const TMatrix& a, const TMatrix& b) {
  const float dx = a.grid[3][0] - b.grid[3][0];
  const float dy = a.grid[3][1] - b.grid[3][1];
  const float dz = a.grid[3][2] - b.grid[3][2];
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

float TEntity::EntityDistanceSquared(const TEntity& other) const {
  if (FreedQuery("EntityDistanceSquared") || other.FreedQuery("EntityDistanceSquared")) return 0.0f;
  return SquaredDistance(mat, other.mat);
}

float TEntity::EntityDistanceSquared0(const TEntity& other) const {
  if (FreedQuery("EntityDistanceSquared0") || other.FreedQuery("EntityDistanceSquared0")) {
    return 0.0f;
  }
  const float dx = EntityX(1) - other.EntityX(1);
  const float dy = EntityY(1) - other.EntityY(1);
  const float dz = EntityZ(1) - other.EntityZ(1);
  return dx * dx + dy * dy + dz * dz;
}

float TEntity::EntityDistance(const TEntity& other) const {
  if (FreedQuery("EntityDistance") || other.FreedQuery("EntityDistance")) return 0.0f;
  return static_cast<float>(std::sqrt(static_cast<double>(SquaredDistance(mat, other.mat))));
}

float TEntity::DeltaYaw(const TEntity& target) const {
  if (FreedQuery("DeltaYaw") || target.FreedQuery("DeltaYaw")) return 0.0f;
  const double dx = target.EntityX(1) - EntityX(1);
  const double dz = target.EntityZ(1) - EntityZ(1);
  return Degrees(-std::atan2(dx, dz));
}

float TEntity::DeltaPitch(const TEntity& target) const {
  if (FreedQuery("DeltaPitch") || target.FreedQuery("DeltaPitch")) return 0.0f;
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
// entity and its ancestors, undoing scale, roll, pitch, yaw and translation level by level. A scale
// of 0 is undone with 0 (ReciprocalOrZero): the flattened axis has no position to give back.

namespace {

TVector SetFormed(float x, float y, float z) {
  TEntity::tformed_x = x;
  TEntity::tformed_y = y;
  TEntity::tformed_z = z;
  return {x, y, z};
}

// From src's space (Null: world) to world, then into dest's space (Null: stay in world). A point
// carries the translations along; a direction only the rotations and scales. False (the result
// registers at 0, one log line) when src or dest has been freed.
bool TransformBetween(TMatrix& w, float x, float y, float z, const TEntity* src,
                      const TEntity* dest, bool point, const char* operation) {
  if ((src && src->Freed()) || (dest && dest->Freed())) {
    platform::DebugLog(std::string(operation) +
                       ": a freed entity has no space to transform from or into; result (0, 0, 0)");
    SetFormed(0.0f, 0.0f, 0.0f);
    return false;
  }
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
      w.Scale(ReciprocalOrZero(e->sx), ReciprocalOrZero(e->sy), ReciprocalOrZero(e->sz));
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
  SetFormed(x, y, z);
  return true;
}

}  // namespace

TVector TEntity::TFormPoint(float x, float y, float z, const TEntity* src, const TEntity* dest) {
  TransformBetween(tform_point_mat, x, y, z, src, dest, true, "TFormPoint");
  return {tformed_x, tformed_y, tformed_z};
}

TVector TEntity::TFormVector(float x, float y, float z, const TEntity* src, const TEntity* dest) {
  TransformBetween(tform_vector_mat, x, y, z, src, dest, false, "TFormVector");
  return {tformed_x, tformed_y, tformed_z};
}

TVector TEntity::TFormNormal(float x, float y, float z, const TEntity* src, const TEntity* dest) {
  if (!TransformBetween(tform_vector_mat, x, y, z, src, dest, false, "TFormNormal")) {
    return {0.0f, 0.0f, 0.0f};
  }
  const float vx = tformed_x, vy = tformed_y, vz = tformed_z;
  const float squared = vx * vx + vy * vy + vz * vz;
  if (std::isnormal(squared)) {
    const float inv = static_cast<float>(1.0 / std::sqrt(static_cast<double>(squared)));
    return SetFormed(vx * inv, vy * inv, vz * inv);
  }
  // The float squares left the float range (or there is no length at all): measure in double.
  const double dx = vx, dy = vy, dz = vz;
  const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (!(length > 0.0) || !std::isfinite(length)) {
    platform::DebugLog("TFormNormal: the transformed direction has no length; result (0, 0, 0)");
    return SetFormed(0.0f, 0.0f, 0.0f);
  }
  return SetFormed(static_cast<float>(dx / length), static_cast<float>(dy / length),
                   static_cast<float>(dz / length));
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

std::string TEntity::EntityName() const { return FreedQuery("EntityName") ? std::string() : name; }

std::string TEntity::EntityClass() const {
  return FreedQuery("EntityClass") ? std::string() : class_name;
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
  if (FreedQuery("BoundingSphereNew")) {
    x = y = z = radius = 0.0f;
    return 0;
  }
  CullSphere(x, y, z, radius);
  return 0;
}

// ---- [SECTION] copying ----
//
// The subtree is walked with an explicit stack. An entity's copy is made when the walk reaches it
// and finished (attached, listed, filled in) once its whole subtree is copied, so the entity list
// receives every copy after its descendants, depth-first in child order.

EntityRef TEntity::CopyEntity(const EntityRef& new_parent) {
  if (freed || (new_parent && new_parent->freed)) {
    platform::DebugLog(
        "CopyEntity: a freed entity can neither be copied nor be a parent; "
        "nothing done");
    return nullptr;
  }
  const auto start = [](const EntityRef& source) {
    EntityRef copy = source->NewOfSameClass();
    if (!copy) {
      platform::DebugLog("CopyEntity: entities of class \"" + source->class_name +
                         "\" cannot be copied; nothing done");
    }
    return copy;
  };
  struct Level {
    EntityRef source;
    EntityRef copy;
    EntityRef copy_parent;
    TList<TEntity>::Iterator next;  // the next child of source to copy
  };
  EntityRef self = shared_from_this();
  EntityRef top = start(self);
  if (!top) return nullptr;

  std::vector<Level> levels;
  levels.push_back({self, top, new_parent, child_list.begin()});
  while (!levels.empty()) {
    Level& at = levels.back();
    if (at.next != at.source->child_list.end()) {
      EntityRef child = *at.next;
      ++at.next;
      EntityRef child_copy = start(child);
      if (!child_copy) continue;
      EntityRef copy_parent = at.copy;
      TList<TEntity>::Iterator first = child->child_list.begin();
      levels.push_back({std::move(child), std::move(child_copy), std::move(copy_parent), first});
      continue;
    }
    const Level done = std::move(at);
    levels.pop_back();
    done.source->FinishCopy(done.copy, done.copy_parent);
  }

  // The copied descendants were attached while their parents' matrices were still unset; rebuild
  // them from the top copy now so the whole new subtree can be drawn, picked and collided with at
  // once.
  if (!top->child_list.IsEmpty()) UpdateChildren(*top);

  // Like an entity given its collision type, every copy starts its path where it stands: its first
  // sweep runs from there, not from wherever its fields' start values would put it.
  top->StartPathHere();
  WalkDescendants(*top, [](const EntityRef& copy) {
    copy->StartPathHere();
    return false;
  });
  return top;
}

void TEntity::FinishCopy(const EntityRef& copy, const EntityRef& new_parent) const {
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
}

// ---- [SECTION] freeing ----
//
// The subtree is walked with an explicit stack: each entity leaves the engine lists when the walk
// reaches it, and runs its class's own steps once its whole subtree is freed.

void TEntity::LeaveEngineLists() {
  EntityRef self = shared_from_this();
  freed = true;

  // Through the link it joined with while that still holds it (no search of a long list), else by
  // value.
  bool unlisted = false;
  if (auto joined = entity_link.lock()) {
    if (!joined->Removed() && joined->Value().get() == this) {
      unlisted = entity_list.RemoveLink(joined);
    }
  }
  if (!unlisted) entity_list.Remove(self);
  entity_link.reset();
  if (TList<TEntity>* list = CollisionList(collision_type)) list->Remove(self);
  // By value whatever pick_mode says now: a stale entry would hand a freed entity to picking.
  TPick::ent_list.Remove(self);
  if (EntityRef p = parent.lock()) p->child_list.Remove(self);

  parent.reset();
  mat = TMatrix();
  brush.reset();
  link.reset();
}

int TEntity::FreeEntity() {
  if (freed) {
    platform::DebugLog("FreeEntity: the entity has already been freed; nothing done");
    return 0;
  }
  struct Level {
    EntityRef ent;                  // keeps the entity alive while it leaves the lists that own it
    TList<TEntity>::Iterator next;  // the next child to free; each removes itself from child_list
  };
  std::vector<Level> levels;
  const auto enter = [&levels](EntityRef ent) {
    ent->LeaveEngineLists();
    TList<TEntity>::Iterator first = ent->child_list.begin();
    levels.push_back({std::move(ent), first});
  };
  enter(shared_from_this());
  while (!levels.empty()) {
    Level& at = levels.back();
    if (at.next != at.ent->child_list.end()) {
      EntityRef child = *at.next;
      ++at.next;
      if (!child->freed) enter(std::move(child));
      continue;
    }
    EntityRef done = std::move(at.ent);
    levels.pop_back();
    done->child_list.Clear();
    done->FreeClassData();
  }
  return 0;
}

}  // namespace tessel
