/*
 * Forwards each scene command to the matching engine operation after checking its entity arguments
 * with Missing or Freed. A refused call does nothing else and answers 0, 0.0f, an empty string or
 * Null, by the command's return type. Missing guards arguments the operation cannot do without.
 * Freed guards arguments where Null has a meaning of its own, such as a root parent or the
 * receiver itself. RestoreStartValues and ClearWorld act on class-wide state rather than on one
 * entity. The space transforms pass raw pointers, with Null meaning world space.
 */
#include "engine/commands/scene_commands.h"

#include "engine/anim/animation.h"
#include "engine/collision/collision_pair.h"
#include "engine/collision/pick.h"
#include "engine/commands/command_support.h"
#include "engine/debug/debug.h"
#include "engine/geometry/texture.h"
#include "engine/render/camera.h"
#include "engine/render/hardware_info.h"
#include "engine/render/light.h"
#include "engine/scene/global.h"

namespace tessel {

using commands::Freed;
using commands::Missing;

// ---- engine state ----

void RestoreStartValues() {
  // Each engine class puts its own class-wide variables and lists back to their start values,
  // including the inspector's held overlays and highlight in TDebug.
  TGlobal::ResetClassState();
  TEntity::ResetClassState();
  TCamera::ResetClassState();
  TLight::ResetClassState();
  TTexture::ResetClassState();
  TTextureFilter::ResetClassState();
  TPick::ResetClassState();
  TCollisionPair::ResetClassState();
  THardwareInfo::ResetClassState();
  TDebug::ResetClassState();
}

int ClearWorld(int entities, int brushes, int textures) {
  // The three flags go through unchanged; the header's defaults of 1 make ClearWorld() clear
  // entities, brushes and textures together.
  return TGlobal::ClearWorld(entities, brushes, textures);
}

// ---- entity: creation and hierarchy ----

std::shared_ptr<TPivot> CreatePivot(const EntityRef& parent) {
  // Only a freed parent refuses creation; with Null the new pivot becomes a root.
  return Freed(parent, "CreatePivot") ? nullptr : TPivot::CreatePivot(parent);
}

int EntityParent(const EntityRef& ent, const EntityRef& parent, int global) {
  // The receiver must exist, while parent may be Null for a root as long as it is not freed;
  // global is handed on as given.
  if (Missing(ent, "EntityParent") || Freed(parent, "EntityParent")) return 0;
  return ent->EntityParent(parent, global);
}
EntityRef GetParent(const EntityRef& ent) {
  // Null stands both for a refused call and for an entity that has no parent.
  return Missing(ent, "GetParent") ? nullptr : ent->GetParent();
}
int CountChildren(const EntityRef& ent) {
  return Missing(ent, "CountChildren") ? 0 : ent->CountChildren();
}
EntityRef GetChild(const EntityRef& ent, int index) {
  return Missing(ent, "GetChild") ? nullptr : ent->GetChild(index);
}
EntityRef FindChild(const EntityRef& ent, const std::string& name) {
  return Missing(ent, "FindChild") ? nullptr : ent->FindChild(name);
}
int CountAllChildren(const EntityRef& ent, int counter) {
  // counter is a starting total, so for example counter 2 on an entity with 3 descendants answers
  // 5.
  return Missing(ent, "CountAllChildren") ? 0 : TEntity::CountAllChildren(ent, counter);
}
EntityRef GetChildFromAll(const EntityRef& ent, int number) {
  // Starts the numbering at zero with from left Null, so number 1 is the first descendant of ent
  // in depth-first order.
  int counter = 0;
  return GetChildFromAll(ent, number, counter);
}
EntityRef GetChildFromAll(const EntityRef& ent, int number, int& counter, const EntityRef& from) {
  if (Missing(ent, "GetChildFromAll") || Freed(from, "GetChildFromAll")) return nullptr;
  // counter is passed by reference and advances as descendants are numbered, so a caller can carry
  // one count across calls; from.get() hands on a raw pointer, where Null means ent.
  return ent->GetChildFromAll(number, counter, from.get());
}

// ---- entity: appearance, naming, lifecycle ----

int EntityColor(const EntityRef& ent, float red, float green, float blue) {
  return Missing(ent, "EntityColor") ? 0 : ent->EntityColor(red, green, blue);
}
int EntityAlpha(const EntityRef& ent, float alpha) {
  return Missing(ent, "EntityAlpha") ? 0 : ent->EntityAlpha(alpha);
}
int EntityShininess(const EntityRef& ent, float shininess) {
  return Missing(ent, "EntityShininess") ? 0 : ent->EntityShininess(shininess);
}
// EntityTexture and PaintEntity are operations of every entity: they write the entity's own brush.
// A mesh or sprite draws that brush over its surfaces; a pivot, camera, light or bone keeps it
// (GetEntityBrush reads it back) and draws nothing, and its children are not painted with it.
int EntityTexture(const EntityRef& ent, const TextureRef& texture, int frame, int index) {
  // Only a freed texture is refused here; a Null one is passed on to the operation.
  if (Missing(ent, "EntityTexture") || Freed(texture, "EntityTexture")) return 0;
  return ent->EntityTexture(texture, frame, index);
}
int EntityBlend(const EntityRef& ent, int blend) {
  return Missing(ent, "EntityBlend") ? 0 : ent->EntityBlend(blend);
}
int EntityFX(const EntityRef& ent, int fx) { return Missing(ent, "EntityFX") ? 0 : ent->EntityFX(fx); }
int EntityAutoFade(const EntityRef& ent, float near_distance, float far_distance) {
  return Missing(ent, "EntityAutoFade") ? 0 : ent->EntityAutoFade(near_distance, far_distance);
}
int PaintEntity(const EntityRef& ent, const BrushRef& brush) {
  return Missing(ent, "PaintEntity") ? 0 : ent->PaintEntity(brush);
}
int ShowEntity(const EntityRef& ent) { return Missing(ent, "ShowEntity") ? 0 : ent->ShowEntity(); }
int HideEntity(const EntityRef& ent) { return Missing(ent, "HideEntity") ? 0 : ent->HideEntity(); }
int Hidden(const EntityRef& ent) { return Missing(ent, "Hidden") ? 0 : ent->Hidden(); }
int NameEntity(const EntityRef& ent, const std::string& name) {
  return Missing(ent, "NameEntity") ? 0 : ent->NameEntity(name);
}
std::string EntityName(const EntityRef& ent) {
  // A refused call answers an empty name, the same as a present entity that was never named.
  return Missing(ent, "EntityName") ? std::string() : ent->EntityName();
}
std::string EntityClass(const EntityRef& ent) {
  return Missing(ent, "EntityClass") ? std::string() : ent->EntityClass();
}
int EntityOrder(const EntityRef& ent, int order) {
  return Missing(ent, "EntityOrder") ? 0 : ent->EntityOrder(order);
}
int MeshCullRadius(const EntityRef& ent, float radius) {
  return Missing(ent, "MeshCullRadius") ? 0 : ent->MeshCullRadius(radius);
}
int BoundingSphereNew(const EntityRef& ent, float& x, float& y, float& z, float& radius) {
  if (Missing(ent, "BoundingSphereNew")) {
    x = y = z = radius = 0.0f;  // no sphere: the variables do not keep an older one
    return 0;
  }
  // On success the operation fills the four outputs with the world centre and radius.
  return ent->BoundingSphereNew(x, y, z, radius);
}
EntityRef CopyEntity(const EntityRef& ent, const EntityRef& parent) {
  // The copy's parent follows the same rule as CreatePivot: Null makes it a root, freed refuses
  // the copy.
  if (Missing(ent, "CopyEntity") || Freed(parent, "CopyEntity")) return nullptr;
  return ent->CopyEntity(parent);
}
// A refused call frees nothing and answers 0.
int FreeEntity(const EntityRef& ent) { return Missing(ent, "FreeEntity") ? 0 : ent->FreeEntity(); }

// ---- entity: placement ----

int PositionEntity(const EntityRef& ent, float x, float y, float z, int global) {
  // global picks parent-local placement (0, the header's default) or world placement (1).
  return Missing(ent, "PositionEntity") ? 0 : ent->PositionEntity(x, y, z, global);
}
int MoveEntity(const EntityRef& ent, float x, float y, float z) {
  return Missing(ent, "MoveEntity") ? 0 : ent->MoveEntity(x, y, z);
}
int TranslateEntity(const EntityRef& ent, float x, float y, float z, int global) {
  return Missing(ent, "TranslateEntity") ? 0 : ent->TranslateEntity(x, y, z, global);
}
int ScaleEntity(const EntityRef& ent, float x, float y, float z, int global) {
  return Missing(ent, "ScaleEntity") ? 0 : ent->ScaleEntity(x, y, z, global);
}
int RotateEntity(const EntityRef& ent, float pitch, float yaw, float roll, int global) {
  return Missing(ent, "RotateEntity") ? 0 : ent->RotateEntity(pitch, yaw, roll, global);
}
int TurnEntity(const EntityRef& ent, float pitch, float yaw, float roll, int global) {
  return Missing(ent, "TurnEntity") ? 0 : ent->TurnEntity(pitch, yaw, roll, global);
}
int PointEntity(const EntityRef& ent, const EntityRef& target, float roll) {
  // Both entities are required here because there is no direction to face without a target; roll
  // is applied after facing it.
  if (Missing(ent, "PointEntity") || Missing(target, "PointEntity")) return 0;
  return ent->PointEntity(target, roll);
}

// ---- entity: placement queries ----

float EntityX(const EntityRef& ent, int global) {
  return Missing(ent, "EntityX") ? 0.0f : ent->EntityX(global);
}
float EntityY(const EntityRef& ent, int global) {
  return Missing(ent, "EntityY") ? 0.0f : ent->EntityY(global);
}
float EntityZ(const EntityRef& ent, int global) {
  return Missing(ent, "EntityZ") ? 0.0f : ent->EntityZ(global);
}
float EntityPitch(const EntityRef& ent, int global) {
  return Missing(ent, "EntityPitch") ? 0.0f : ent->EntityPitch(global);
}
float EntityYaw(const EntityRef& ent, int global) {
  return Missing(ent, "EntityYaw") ? 0.0f : ent->EntityYaw(global);
}
float EntityRoll(const EntityRef& ent, int global) {
  return Missing(ent, "EntityRoll") ? 0.0f : ent->EntityRoll(global);
}
float EntityScaleX(const EntityRef& ent, int global) {
  return Missing(ent, "EntityScaleX") ? 0.0f : ent->EntityScaleX(global);
}
float EntityScaleY(const EntityRef& ent, int global) {
  return Missing(ent, "EntityScaleY") ? 0.0f : ent->EntityScaleY(global);
}
float EntityScaleZ(const EntityRef& ent, int global) {
  return Missing(ent, "EntityScaleZ") ? 0.0f : ent->EntityScaleZ(global);
}
// column and row are handed on unchanged; the header gives 0..3 for each.
float GetMatElement(const EntityRef& ent, int column, int row) {
  return Missing(ent, "GetMatElement") ? 0.0f : ent->GetMatElement(column, row);
}
float EntityDistance(const EntityRef& ent, const EntityRef& other) {
  if (Missing(ent, "EntityDistance") || Missing(other, "EntityDistance")) return 0.0f;
  // The other entity is passed by reference, so it must be present as well as ent; a refused pair
  // answers a distance of 0.
  return ent->EntityDistance(*other);
}
float EntityDistanceSquared(const EntityRef& ent, const EntityRef& other) {
  if (Missing(ent, "EntityDistanceSquared") || Missing(other, "EntityDistanceSquared")) return 0.0f;
  // Skipping the square root makes this the cheaper form for comparing distances, since the order
  // of two squared distances is the same as that of the distances.
  return ent->EntityDistanceSquared(*other);
}
float DeltaYaw(const EntityRef& ent, const EntityRef& target) {
  if (Missing(ent, "DeltaYaw") || Missing(target, "DeltaYaw")) return 0.0f;
  // Answers 0.0f when either entity is missing, which is also a genuine angle, so a caller cannot
  // tell refusal from alignment by the value alone.
  return ent->DeltaYaw(*target);
}
float DeltaPitch(const EntityRef& ent, const EntityRef& target) {
  if (Missing(ent, "DeltaPitch") || Missing(target, "DeltaPitch")) return 0.0f;
  return ent->DeltaPitch(*target);
}

// ---- space transforms ----
//
// Null stands for world space here. A freed src or dest is refused by the transform itself, which
// also sets the TFormed registers to the (0, 0, 0) it answers.

TVector TFormPoint(float x, float y, float z, const EntityRef& src, const EntityRef& dest) {
  // No Missing or Freed check happens here because Null is a valid space; src.get() and dest.get()
  // hand on raw pointers.
  return TEntity::TFormPoint(x, y, z, src.get(), dest.get());
}
TVector TFormVector(float x, float y, float z, const EntityRef& src, const EntityRef& dest) {
  // Same as TFormPoint but the entity's translation is not applied, only rotation and scale.
  return TEntity::TFormVector(x, y, z, src.get(), dest.get());
}
TVector TFormNormal(float x, float y, float z, const EntityRef& src, const EntityRef& dest) {
  // Same path as TFormVector, with the result then brought to unit length.
  return TEntity::TFormNormal(x, y, z, src.get(), dest.get());
}
// Reads the class-wide register written by the last TFormPoint, TFormVector or TFormNormal. The
// inspector's own transforms put the program's values back when they finish, so this still
// reflects the program's last call.
float TFormedX() { return TEntity::TFormedX(); }
float TFormedY() { return TEntity::TFormedY(); }
float TFormedZ() { return TEntity::TFormedZ(); }

}  // namespace tessel
