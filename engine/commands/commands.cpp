#include "engine/commands/commands.h"

#include "engine/collision/collision_pair.h"
#include "engine/collision/pick.h"
#include "engine/debug/debug.h"
#include "engine/geometry/texture.h"
#include "engine/render/camera.h"
#include "engine/render/hardware_info.h"
#include "engine/render/light.h"
#include "engine/render/quill2d.h"
#include "engine/scene/entity.h"
#include "engine/scene/global.h"
#include "platform/console.h"

namespace tessel {
namespace {

// A command given no receiver does nothing and says so once in the debug log.
template <typename Ref>
bool Missing(const Ref& receiver, const char* command) {
  if (receiver) return false;
  platform::DebugLog(std::string(command) + ": no entity (Null); nothing done");
  return true;
}

}  // namespace

void RestoreStartValues() {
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

int Graphics3D(int width, int height, int depth, int mode, int rate, int flags) {
  return TGlobal::Graphics3D(width, height, depth, mode, rate, flags);
}
int DisplayInfo(int log) { return THardwareInfo::DisplayInfo(log); }

int BeginVex2D() { return TQuill2D::BeginVex2D(); }
int EndVex2D() { return TQuill2D::EndVex2D(); }
int Text(int x, int y, std::string_view text) { return TQuill2D::Text(x, y, text); }

// ---- entity: creation and hierarchy ----

std::shared_ptr<TPivot> CreatePivot(const EntityRef& parent) { return TPivot::CreatePivot(parent); }

int EntityParent(const EntityRef& ent, const EntityRef& parent, int global) {
  return Missing(ent, "EntityParent") ? 0 : ent->EntityParent(parent, global);
}
EntityRef GetParent(const EntityRef& ent) {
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

// ---- entity: placement ----

int PositionEntity(const EntityRef& ent, float x, float y, float z, int global) {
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
  return Missing(ent, "PointEntity") ? 0 : ent->PointEntity(target, roll);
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
float GetMatElement(const EntityRef& ent, int column, int row) {
  return Missing(ent, "GetMatElement") ? 0.0f : ent->GetMatElement(column, row);
}
float EntityDistance(const EntityRef& ent, const EntityRef& other) {
  if (Missing(ent, "EntityDistance") || Missing(other, "EntityDistance")) return 0.0f;
  return ent->EntityDistance(*other);
}
float DeltaYaw(const EntityRef& ent, const EntityRef& target) {
  if (Missing(ent, "DeltaYaw") || Missing(target, "DeltaYaw")) return 0.0f;
  return ent->DeltaYaw(*target);
}
float DeltaPitch(const EntityRef& ent, const EntityRef& target) {
  if (Missing(ent, "DeltaPitch") || Missing(target, "DeltaPitch")) return 0.0f;
  return ent->DeltaPitch(*target);
}

// ---- space transforms ----

TVector TFormPoint(float x, float y, float z, const EntityRef& src, const EntityRef& dest) {
  return TEntity::TFormPoint(x, y, z, src.get(), dest.get());
}
TVector TFormVector(float x, float y, float z, const EntityRef& src, const EntityRef& dest) {
  return TEntity::TFormVector(x, y, z, src.get(), dest.get());
}
TVector TFormNormal(float x, float y, float z, const EntityRef& src, const EntityRef& dest) {
  return TEntity::TFormNormal(x, y, z, src.get(), dest.get());
}
float TFormedX() { return TEntity::TFormedX(); }
float TFormedY() { return TEntity::TFormedY(); }
float TFormedZ() { return TEntity::TFormedZ(); }

// ---- cameras ----

CameraRef CreateCamera(const EntityRef& parent) { return TCamera::CreateCamera(parent); }

int CameraViewport(const CameraRef& cam, int x, int y, int width, int height) {
  return Missing(cam, "CameraViewport") ? 0 : cam->CameraViewport(x, y, width, height);
}
int CameraClsColor(const CameraRef& cam, float red, float green, float blue) {
  return Missing(cam, "CameraClsColor") ? 0 : cam->CameraClsColor(red, green, blue);
}
int CameraClsMode(const CameraRef& cam, int color, int zbuffer) {
  return Missing(cam, "CameraClsMode") ? 0 : cam->CameraClsMode(color, zbuffer);
}
int CameraRange(const CameraRef& cam, float near_distance, float far_distance) {
  return Missing(cam, "CameraRange") ? 0 : cam->CameraRange(near_distance, far_distance);
}
int CameraZoom(const CameraRef& cam, float zoom) {
  return Missing(cam, "CameraZoom") ? 0 : cam->CameraZoom(zoom);
}
int CameraProjMode(const CameraRef& cam, int mode) {
  return Missing(cam, "CameraProjMode") ? 0 : cam->CameraProjMode(mode);
}
int CameraFogMode(const CameraRef& cam, int mode) {
  return Missing(cam, "CameraFogMode") ? 0 : cam->CameraFogMode(mode);
}
int CameraFogColor(const CameraRef& cam, float red, float green, float blue) {
  return Missing(cam, "CameraFogColor") ? 0 : cam->CameraFogColor(red, green, blue);
}
int CameraFogRange(const CameraRef& cam, float near_distance, float far_distance) {
  return Missing(cam, "CameraFogRange") ? 0 : cam->CameraFogRange(near_distance, far_distance);
}
int CameraProject(const CameraRef& cam, float x, float y, float z) {
  return Missing(cam, "CameraProject") ? 0 : cam->CameraProject(x, y, z);
}
float ProjectedX() { return TCamera::ProjectedX(); }
float ProjectedY() { return TCamera::ProjectedY(); }
float ProjectedZ() { return TCamera::ProjectedZ(); }
float EntityInView(const EntityRef& ent, const CameraRef& cam) {
  if (Missing(ent, "EntityInView") || Missing(cam, "EntityInView")) return 0.0f;
  return cam->EntityInView(*ent);
}

float VectorYaw(float x, float y, float z) { return TVector::VectorYaw(x, y, z); }
float VectorPitch(float x, float y, float z) { return TVector::VectorPitch(x, y, z); }

}  // namespace tessel
