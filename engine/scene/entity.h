// TEntity: the abstract base of everything placed in the scene graph — pivots, meshes, sprites,
// cameras, lights and bones.
//
// Placement. The public frame is left-handed (x right, y up, +z forward; pitch positive looks down,
// yaw positive turns left, roll positive leans left). The entity stores its transform right-handed:
// position (x, y, -z) in px/py/pz, rotation rx = -pitch, ry = yaw, rz = roll. The world matrix is
//   mat = parent.mat * T(px, py, pz) * Ry(ry) * Rx(rx) * Rz(rz) * S(sx, sy, sz)
// and every transform setter rebuilds it at once, then the matrices of the whole subtree, so
// drawing, picking and collision read `mat` directly.
//
// Ownership. A parent owns its children through child_list; `parent` is a weak back reference.
// Engine lists own the entities they hold.
//
// Appearance. Every entity owns a private brush; the material setters write it and nothing else,
// except EntityBlend, which a mesh passes on to its surface brushes.
//
// Lifecycle. CopyEntity is one procedure for every class: it copies the subtree depth-first, then
// asks the class, through the hooks below, for a fresh object of its kind, for the fields and
// shared data the class carries, and for its class lists. FreeEntity removes the entity and its
// whole subtree from every engine list (entities, child lists, cameras, pick and collision lists).
// A freed entity a caller still holds is inert: it has no brush, no parent, no children and is in
// no list; calls on it do nothing harmful.
//
// Misuse. A Null entity where one is required, parenting an entity to itself or to one of its
// descendants, a freed entity where a live one is required, a texture layer outside 0..7 and matrix
// indices outside 0..3 do nothing (getters give 0 or Null) and write one line to the debug log.
// A freed entity answers every placement, distance, angle, name, hierarchy and visibility query
// with 0 (or Null, or the empty text), not with the values it had when it was freed.
//
// Depth. Every walk of a hierarchy (matrix rebuilds, copying, freeing, searching, counting, and
// finally the destruction of a subtree nobody holds any more) keeps its own explicit stack, so a
// chain of any depth is handled without one nested call per level.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/collision/collision_impact.h"
#include "engine/geometry/brush.h"
#include "engine/math/math.h"
#include "engine/scene/object_list.h"

namespace tessel {

class TEntity;
using EntityRef = std::shared_ptr<TEntity>;

class TEntity : public std::enable_shared_from_this<TEntity> {
 public:
  // ---- hierarchy and placement ----
  TList<TEntity> child_list;             // direct children, in the order they were attached
  std::weak_ptr<TEntity> parent;         // empty for a root
  TMatrix mat;                           // world transform (zero until the creator builds it)
  float px = 0, py = 0, pz = 0;          // local position, stored frame (pz = -z)
  float sx = 1, sy = 1, sz = 1;          // local scale
  float rx = 0, ry = 0, rz = 0;          // local rotation in degrees, stored frame (rx = -pitch)
  float qw = 0, qx = 0, qy = 0, qz = 0;  // node rotation as read from a model file

  // ---- identity and appearance ----
  std::string name;
  std::string class_name;  // "Pivot", "Mesh", "Sprite", "Camera", "Light", "Bone"
  int32_t hide = 0;        // 1 = hidden
  int32_t order = 0;       // ordering key of EntityListAdd
  float alpha_order = 0;   // depth key of blended drawing, set while rendering
  int32_t blended = 0;     // 1 when gathered into the blended pass, set while rendering
  int32_t auto_fade = 0;
  float fade_near = 0, fade_far = 0, fade_alpha = 0;
  std::shared_ptr<TBrush> brush = std::make_shared<TBrush>();
  float cull_radius = 0;  // view-culling radius; negative when set by the user

  // ---- collision ----
  float radius_x = 1, radius_y = 1;
  float box_x = -1, box_y = -1, box_z = -1, box_w = 2, box_h = 2, box_d = 2;
  int32_t collision_type = 0;
  int32_t no_collisions = 0;
  std::vector<TCollisionImpact> collision;

  // ---- picking ----
  int32_t pick_mode = 0;
  int32_t obscurer = 0;

  // ---- animation ----
  int32_t anim = 0, anim_render = 0, anim_mode = 0;
  float anim_time = 0, anim_speed = 0;
  int32_t anim_seq = 0, anim_trans = 0;
  int32_t anim_dir = 1;
  std::vector<int32_t> anim_seqs_first{0}, anim_seqs_last{0};
  std::vector<std::string> anim_seq_names;  // by sequence number; missing or "": no name
  int32_t no_seqs = 0, anim_update = 0;

  float old_x = 0, old_y = 0,
        old_z = 0;             // world position (public frame) where the next sweep starts
  std::shared_ptr<void> link;  // link of the most recent EntityListAdd

  // ---- class-wide ----
  inline static TList<TEntity> entity_list;  // every live entity, ordered by `order`
  inline static float tformed_x = 0.0f;      // result of the last space transform
  inline static float tformed_y = 0.0f;
  inline static float tformed_z = 0.0f;

  // Takes the subtree apart level by level when this entity is the last owner of its children.
  virtual ~TEntity();
  TEntity(const TEntity&) = delete;
  TEntity& operator=(const TEntity&) = delete;

  // The per-frame render hook of each concrete class.
  virtual int Update() = 0;

  // ---- hierarchy ----
  int AddParent(const EntityRef& new_parent);  // low-level attach; no detach, no rebuild
  int EntityParent(const EntityRef& new_parent, int world = 1);
  // A freed entity has no parent and no children: these answer Null (or 0) with one log line.
  EntityRef GetParent() const;
  int CountChildren() const;
  EntityRef GetChild(int n) const;                           // 1-based; Null outside
  EntityRef FindChild(const std::string& child_name) const;  // depth-first pre-order
  static int CountAllChildren(const EntityRef& ent, int counter = 0);
  EntityRef GetChildFromAll(int number, int& counter, const TEntity* ent = nullptr) const;
  static int UpdateChildren(const TEntity& ent);
  int UpdateMat(int from_identity = 0);
  template <typename T>
  int EntityListAdd(TList<T>& list);

  // Calls visit(child) for every descendant of `root` in depth-first pre-order (a child before its
  // own children, children in child-list order); visit returns true to end the walk early, and the
  // walk then returns true. The hierarchy must not change during the walk.
  template <typename Visit>
  static bool WalkDescendants(const TEntity& root, Visit&& visit);

  // ---- transform setters (each rebuilds mat and the subtree) ----
  //
  // World placement under an ancestor scaled 0 on an axis: that axis cannot be divided out. The
  // world flag of PositionEntity (and so EntityParent with world 1) then sets 0 on that axis of
  // the local position, which puts the entity on the flattened parent's plane; ScaleEntity leaves
  // such an ancestor out of the division, so the local scale keeps the asked value on that axis.
  int PositionEntity(float x, float y, float z, int world = 0);
  int MoveEntity(float x, float y, float z);
  int TranslateEntity(float x, float y, float z, int world = 0);
  int ScaleEntity(float x, float y, float z, int world = 0);
  int RotateEntity(float pitch, float yaw, float roll, int world = 0);
  int TurnEntity(float pitch, float yaw, float roll, int world = 0);
  int PointEntity(const EntityRef& target, float roll = 0);

  // ---- transform queries (a freed entity: 0 and one log line) ----
  float EntityX(int world = 0) const;
  float EntityY(int world = 0) const;
  float EntityZ(int world = 0) const;
  float EntityPitch(int world = 0) const;
  float EntityYaw(int world = 0) const;
  float EntityRoll(int world = 0) const;
  float EntityScaleX(int world = 0) const;
  float EntityScaleY(int world = 0) const;
  float EntityScaleZ(int world = 0) const;
  // EntityScaleX/Y/Z(1) at once, in one walk up the parents.
  void WorldScale(float& x, float& y, float& z) const;
  float GetMatElement(int i, int j) const;  // 0 (and a log line) outside 0..3
  float EntityDistanceSquared(const TEntity& other) const;
  float EntityDistanceSquared0(const TEntity& other) const;
  float EntityDistance(const TEntity& other) const;
  float DeltaYaw(const TEntity& target) const;
  float DeltaPitch(const TEntity& target) const;

  // ---- space transforms: Null stands for world space; results also in tformed_x/y/z ----
  //
  // Into an entity scaled 0 on an axis (itself or an ancestor), that axis is undone with 0 instead
  // of an infinite reciprocal: the result has 0 on the flattened axis and its true value on the
  // others. A freed src or dest is refused: the result is (0, 0, 0) and one log line is written.
  // TFormNormal of a direction that has no length once transformed (a zero input, or one carried
  // through a zero scale or an all-zero matrix such as that of a mesh CollapseAnimMesh made) gives
  // (0, 0, 0) and one log line; any other direction, however tiny or huge, comes out at unit
  // length.
  static TVector TFormPoint(float x, float y, float z, const TEntity* src, const TEntity* dest);
  static TVector TFormVector(float x, float y, float z, const TEntity* src, const TEntity* dest);
  static TVector TFormNormal(float x, float y, float z, const TEntity* src, const TEntity* dest);
  static float TFormedX() { return tformed_x; }
  static float TFormedY() { return tformed_y; }
  static float TFormedZ() { return tformed_z; }

  // ---- appearance: the entity's own brush; colours 0-255, alpha and shininess 0-1 ----
  int EntityColor(float r, float g, float b);
  int EntityAlpha(float a);
  int EntityShininess(float s);
  // Layer `index` (0-7) := texture, with the frame clamped to the texture's frames.
  int EntityTexture(const std::shared_ptr<TTexture>& texture, int frame = 0, int index = 0);
  virtual int EntityBlend(int blend);  // meshes also set it on every surface brush
  int EntityFX(int fx);
  int EntityAutoFade(float near_distance, float far_distance);
  // Copies the paint of `paint` (textures shared, tex_frame kept) into the entity's brush.
  int PaintEntity(const BrushRef& paint);

  // ---- visibility, naming, order, bounds ----
  int ShowEntity();
  int HideEntity();
  // 1 when this entity or any ancestor is hidden.
  int Hidden() const;
  int NameEntity(const std::string& new_name);
  std::string EntityName() const;    // "" for a freed entity
  std::string EntityClass() const;   // "" for a freed entity
  int EntityOrder(int new_order);    // cameras also take their new place in the camera list
  int MeshCullRadius(float radius);  // stored negated: the bounds computation keeps it
  // The world bounding sphere: the world position and |cull_radius|; for meshes the centre of the
  // cached box and the radius scaled by the largest world scale. A freed entity: all four 0.
  int BoundingSphereNew(float& x, float& y, float& z, float& radius) const;

  // ---- picking (defined beside TPick; results in its registers) ----
  // 0 not pickable, 1 sphere, 2 polygon, 3 box; a non-zero mode puts the entity in the pick list,
  // 0 takes it out. The obscurer flag is kept and copied. A freed entity: nothing, one log line.
  int EntityPickMode(int mode, int obscurer = 0);
  EntityRef EntityPick(float range) const;  // TPick::EntityPick from this entity
  // TPick::LinePick and TPick::EntityVisible; the receiving entity plays no part.
  EntityRef LinePick(float x, float y, float z, float dx, float dy, float dz,
                     float radius = 0.0f) const;
  int EntityVisible(const TEntity* src, const TEntity* dest) const;

  // ---- collisions (defined beside TCollisionPair, engine/collision) ----
  // Joins the list of `type` (0: leaves every list; outside 0..99: refused with one log line) and
  // takes the current world position as the old position; recursive 1 does the same for every
  // descendant, depth-first. A freed entity: nothing, one log line.
  int EntityType(int type, int recursive = 0);
  int GetEntityType() const;
  // Radii are sizes: a negative one is taken by its magnitude (one log line). ry 0: the same as rx.
  int EntityRadius(float rx, float ry = 0);
  // Minimum corner and size; a negative size counts from the other corner, so the stored box is
  // ordered (one log line).
  int EntityBox(float x, float y, float z, float w, float h, float d);
  // Forgets the impacts and the path: the next update sweeps from where the entity is now.
  int ResetEntity();
  // The next collision sweep starts where the entity stands now (old_x .. old_z := its world
  // position).
  void StartPathHere();
  // The impacts of the last update, 1-based; 0 (or Null) outside 1..CountCollisions.
  int CountCollisions() const;
  float CollisionX(int index) const;
  float CollisionY(int index) const;
  float CollisionZ(int index) const;
  float CollisionNX(int index) const;
  float CollisionNY(int index) const;
  float CollisionNZ(int index) const;
  float CollisionTime(int index) const;
  EntityRef CollisionEntity(int index) const;
  std::shared_ptr<TSurface> CollisionSurface(int index) const;
  int CollisionTriangle(int index) const;
  // The first entity this one hit whose type is `type`, else the first entity of that type that
  // hit this one; Null when there is none.
  EntityRef EntityCollided(int type) const;

  // ---- animation (defined beside TAnimation, engine/anim) ----
  // Starts playing: mode 0 stop, 1 loop, 2 ping-pong, 3 once; speed in frames per UpdateWorld unit;
  // transition > 0 blends from the current pose over that many updates.
  int Animate(int mode = 1, float speed = 1, int seq = 0, int trans = 0);
  int SetAnimTime(float time, int seq = 0);  // poses at once and stops playing
  int AnimSeq() const;
  int AnimLength() const;
  float AnimTime() const;
  int Animating() const;
  int ExtractAnimSeq(int first, int last, int seq = 0);  // a new sequence; returns its number
  int LoadAnimSeq(const std::string& file);              // another file's keys as a new sequence
  std::string AnimSeqName(int seq) const;                // "" for an unnamed or missing sequence
  int FindAnimSeq(const std::string& name) const;        // the first sequence of that name, or -1

  // ---- lifecycle ----
  // A deep copy of this entity and its subtree, attached to `parent` (Null: a root). The copy is
  // always shown; its descendants have valid world matrices at once.
  virtual EntityRef CopyEntity(const EntityRef& parent = nullptr);
  // Removes this entity and its subtree from the engine; 0.
  virtual int FreeEntity();
  bool Freed() const { return freed; }

  // ---- view culling ----
  // The sphere a camera tests: the world position and |cull_radius|. Meshes test their bounding
  // box centre with a radius scaled by their world scale instead.
  virtual void CullSphere(float& x, float& y, float& z, float& r) const;
  // Brings cached bounds up to date before a visibility test (meshes recompute theirs).
  virtual void RefreshCullBounds() {}

  // True when `candidate` is this entity or one of its ancestors.
  bool IsSelfOrAncestor(const TEntity* candidate) const;

  static void ResetClassState();

 protected:
  TEntity() = default;
  // The common tail of every setter: rebuild mat from the parent's, then the subtree.
  void PlaceEntity();
  // The creation sequence every create function ends with: attach to `parent` (Null: a root), join
  // the entity list, build the world matrix.
  void RegisterEntity(const EntityRef& parent);
  // The parent's world angles and scale, used by the world-flag branches.
  void ParentWorldAngles(float& pitch, float& yaw, float& roll) const;

  // ---- per-class hooks of CopyEntity, FreeEntity and EntityOrder ----
  // A fresh object of this entity's own class, with its constructor's defaults; Null for a class
  // that cannot be copied.
  virtual EntityRef NewOfSameClass() const { return nullptr; }
  // False for classes without cull, collision and pick data (bones): their copies take none of it
  // and join no collision or pick list.
  virtual bool CarriesSceneData() const { return true; }
  // Copies the class's own fields into `copy` (same class), sets up what copies share, and puts
  // the copy into the lists of its class.
  virtual void CopyClassFields(TEntity& /*copy*/) const {}
  // The class's own steps of FreeEntity, after the entity has left the common lists.
  virtual void FreeClassData() {}
  // Lets a class re-sort the lists that are ordered by `order`.
  virtual void OrderChanged() {}

  bool freed = false;  // set by FreeEntity

  // True, with one log line naming `operation`, when this entity has been freed.
  bool FreedQuery(const char* operation) const;

 private:
  // The common steps of freeing one entity: out of every engine list, detached from its parent,
  // matrix, brush and link dropped.
  void LeaveEngineLists();
  // The steps of CopyEntity for one entity once its subtree has been copied into `copy`.
  void FinishCopy(const EntityRef& copy, const EntityRef& new_parent) const;

  // The entity_list link made when this entity joined it, so freeing finds it without a search.
  std::weak_ptr<TList<TEntity>::Link> entity_link;
  // Work stack of UpdateChildren (entity, parent), kept between calls so rebuilds allocate nothing.
  inline static std::vector<std::pair<TEntity*, const TEntity*>> update_stack;

 protected:
  // Work matrices of the space transforms, reused by every call.
  inline static TMatrix tform_point_mat;
  inline static TMatrix tform_vector_mat;
};

// Keeps ordered entity lists sorted by descending `order`: a newcomer with a positive order goes in
// front of equal orders, one with order 0 or below behind them.
template <typename T>
int TEntity::EntityListAdd(TList<T>& list) {
  auto self = std::static_pointer_cast<T>(shared_from_this());
  typename TList<T>::LinkRef placed;
  if (order > 0) {
    auto at = list.FirstLink();
    while (at && at->Value()->order > order && at->Value()->order > 0) at = at->NextLink();
    placed = at ? list.InsertBeforeLink(self, at) : list.AddLast(self);
  } else {
    auto at = list.LastLink();
    while (at && at->Value()->order < order && at->Value()->order < 0) at = at->PrevLink();
    placed = at ? list.InsertAfterLink(self, at) : list.AddFirst(self);
  }
  link = placed;
  if constexpr (std::is_same_v<T, TEntity>) {
    if (&list == &entity_list) entity_link = placed;
  }
  return 0;
}

template <typename Visit>
bool TEntity::WalkDescendants(const TEntity& root, Visit&& visit) {
  std::vector<TList<TEntity>::Iterator> levels;  // the next child to visit on each open level
  levels.push_back(root.child_list.begin());
  while (!levels.empty()) {
    TList<TEntity>::Iterator& next = levels.back();
    if (next == root.child_list.end()) {
      levels.pop_back();
      continue;
    }
    EntityRef child = *next;
    ++next;
    if (visit(child)) return true;
    levels.push_back(child->child_list.begin());
  }
  return false;
}

}  // namespace tessel
