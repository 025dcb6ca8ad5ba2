/*
 * Model and animation commands check their entity receiver with the shared command helpers, then
 * forward to TModel, TAnimation or the entity itself. A refused receiver makes the command return
 * 0, Null, "" or -1 without calling through.
 */
#include "engine/commands/anim_commands.h"

#include "engine/anim/animation.h"
#include "engine/collision/collision_pair.h"
#include "engine/commands/command_support.h"

namespace tessel {

using commands::Freed;
using commands::Missing;

// ---- models ----

MeshRef LoadMesh(const std::string& file, const EntityRef& parent) {
  // The parent defaults to Null, so it is checked with Freed rather than Missing: only a freed
  // parent is refused, and a Null one reaches TModel unchanged.
  return Freed(parent, "LoadMesh") ? nullptr : TModel::LoadMesh(file, parent);
}
MeshRef LoadAnimMesh(const std::string& file, const EntityRef& parent) {
  return Freed(parent, "LoadAnimMesh") ? nullptr : TModel::LoadAnimMesh(file, parent);
}

// ---- world update and animation ----

int UpdateWorld(float anim_speed) {
  // Entities are moved to where their collisions leave them before the animations are posed.
  TCollisionPair::UpdateCollisions();
  TAnimation::UpdateAnimations(anim_speed);
  // Always 0: the result carries no status from either pass.
  return 0;
}
int Animate(const EntityRef& ent, int mode, float speed, int seq, int trans) {
  return Missing(ent, "Animate") ? 0 : ent->Animate(mode, speed, seq, trans);
}
int SetAnimTime(const EntityRef& ent, float time, int seq) {
  return Missing(ent, "SetAnimTime") ? 0 : ent->SetAnimTime(time, seq);
}
int AnimSeq(const EntityRef& ent) { return Missing(ent, "AnimSeq") ? 0 : ent->AnimSeq(); }
int AnimLength(const EntityRef& ent) { return Missing(ent, "AnimLength") ? 0 : ent->AnimLength(); }
float AnimTime(const EntityRef& ent) { return Missing(ent, "AnimTime") ? 0 : ent->AnimTime(); }
int Animating(const EntityRef& ent) { return Missing(ent, "Animating") ? 0 : ent->Animating(); }
int ExtractAnimSeq(const EntityRef& ent, int first, int last, int seq) {
  return Missing(ent, "ExtractAnimSeq") ? 0 : ent->ExtractAnimSeq(first, last, seq);
}
int LoadAnimSeq(const EntityRef& ent, const std::string& file) {
  return Missing(ent, "LoadAnimSeq") ? 0 : ent->LoadAnimSeq(file);
}

std::string AnimSeqName(const EntityRef& ent, int seq) {
  return Missing(ent, "AnimSeqName") ? "" : ent->AnimSeqName(seq);
}
int FindAnimSeq(const EntityRef& ent, const std::string& name) {
  // -1 rather than the 0 used elsewhere, because 0 is itself a sequence number (Animate's default
  // seq) and would read as a match.
  return Missing(ent, "FindAnimSeq") ? -1 : ent->FindAnimSeq(name);
}

}  // namespace tessel
