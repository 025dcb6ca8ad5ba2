/*
 * Exposes the engine's commands as free functions, most of which hand their arguments straight to
 * a method or static function of an engine class. Each command that takes a receiver first runs it
 * through the local Missing check. On Null it logs one line naming the command and answers a
 * neutral value (0, 0.0f, nullptr, an empty string, or -1 for AddVertex) without reaching the
 * engine. Commands with no receiver, such as creation, loading, transforms and pick or projection
 * queries, call static functions directly, and the no-argument queries read values held by a class
 * rather than by any object. RestoreStartValues resets the class-level state of ten engine classes
 * in one call.
 */
#include "engine/commands/commands.h"

#include "engine/anim/animation.h"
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
#include "platform/pixmap.h"
#include "platform/window.h"

namespace tessel {
namespace {

// A command given no receiver does nothing and says so once in the debug log.
template <typename Ref>
bool Missing(const Ref& receiver, const char* command) {
  // Only whether the reference is empty is tested. A true answer means the caller must stop, which
  // is why every use reads Missing(...) ? neutral : call.
  if (receiver) return false;
  // The command name is passed in by each caller, so a log line such as "EntityX: the object given
  // is Null; nothing done" says which command was refused.
  platform::DebugLog(std::string(command) + ": the object given is Null; nothing done");
  return true;
}

}  // namespace

// Each ResetClassState call below resets the class-level state of one engine class. After this
// function returns, all ten classes are back to their start values, with no object needed.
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

// Forwards all six arguments unchanged to TGlobal::Graphics3D and returns its answer.
int Graphics3D(int width, int height, int depth, int mode, int rate, int flags) {
  return TGlobal::Graphics3D(width, height, depth, mode, rate, flags);
}
// The log flag is passed through as an int, so the meaning of its values rests with
// THardwareInfo::DisplayInfo.
int DisplayInfo(int log) { return THardwareInfo::DisplayInfo(log); }

// RenderWorld, AmbientLight, AntiAlias and Wireframe act on TGlobal's class-level state, so none
// of them takes or checks an object.
int RenderWorld() { return TGlobal::RenderWorld(); }
int AmbientLight(float red, float green, float blue) { return TGlobal::AmbientLight(red, green, blue); }
int AntiAlias(int samples) { return TGlobal::AntiAlias(samples); }
int Wireframe(int enable) { return TGlobal::Wireframe(enable); }

// Answers 1 when the PNG was written and 0 when there was no window to grab or the save failed. In
// both failure cases the debug log holds the reason.
int SaveScreenshot(const std::string& file) {
  // The grabbed back buffer is tested before use, because an empty result means no graphics window
  // is open.
  const auto shot = platform::GrabBackBuffer();
  // Returning here keeps the alpha loop below from dereferencing an empty grab.
  if (!shot) {
    platform::DebugLog("SaveScreenshot: no graphics window is open; nothing saved to " + file);
    return 0;
  }
  // A screenshot is what the window shows: where the window has destination alpha, what was
  // left in it must not make the picture transparent.
  const int width = shot->width(), height = shot->height();
  // Treats each row as 4 bytes per pixel with alpha in the last byte. For a width of 2 the bytes
  // set are 3 and 7, and the colour bytes are left as they were.
  for (int y = 0; y < height; ++y) {
    // Rows are fetched one at a time through Row(y), so any padding between rows in the pixmap is
    // never written.
    uint8_t* row = shot->Row(y);
    // Only the alpha byte changes; 255 makes every pixel fully opaque in the saved file.
    for (int x = 0; x < width; ++x) row[x * 4 + 3] = 255;
  }
  // SavePixmapPNG reports its own failure in the debug log.
  return platform::SavePixmapPNG(*shot, file) ? 1 : 0;
}

// BeginVex2D, EndVex2D and Text forward to static functions of TQuill2D, so they carry no receiver
// to check.
int BeginVex2D() { return TQuill2D::BeginVex2D(); }
int EndVex2D() { return TQuill2D::EndVex2D(); }
// The text is passed as a string_view, so the caller's characters must stay alive until
// TQuill2D::Text returns.
int Text(int x, int y, std::string_view text) { return TQuill2D::Text(x, y, text); }

// ---- entity: creation and hierarchy ----

std::shared_ptr<TPivot> CreatePivot(const EntityRef& parent) { return TPivot::CreatePivot(parent); }

// Only the child is checked. The parent is forwarded as given, so a Null parent reaches
// EntityParent unchanged.
int EntityParent(const EntityRef& ent, const EntityRef& parent, int global) {
  return Missing(ent, "EntityParent") ? 0 : ent->EntityParent(parent, global);
}
// A Null receiver answers nullptr, the same value a parentless entity may give, so the log line is
// the only way to tell the two apart.
EntityRef GetParent(const EntityRef& ent) {
  return Missing(ent, "GetParent") ? nullptr : ent->GetParent();
}
// CountChildren and GetChild answer 0 and nullptr for a Null entity, so a loop from 0 to
// CountChildren() makes no GetChild calls in that case.
int CountChildren(const EntityRef& ent) {
  return Missing(ent, "CountChildren") ? 0 : ent->CountChildren();
}
EntityRef GetChild(const EntityRef& ent, int index) {
  return Missing(ent, "GetChild") ? nullptr : ent->GetChild(index);
}
// The name is handed on unchanged; any matching rules belong to TEntity::FindChild.
EntityRef FindChild(const EntityRef& ent, const std::string& name) {
  return Missing(ent, "FindChild") ? nullptr : ent->FindChild(name);
}

// ---- entity: appearance, naming, lifecycle ----

int EntityColor(const EntityRef& ent, float red, float green, float blue) {
  // This and the other appearance setters answer 0 on a Null entity; otherwise they return
  // whatever the entity method answers.
  return Missing(ent, "EntityColor") ? 0 : ent->EntityColor(red, green, blue);
}
int EntityAlpha(const EntityRef& ent, float alpha) {
  return Missing(ent, "EntityAlpha") ? 0 : ent->EntityAlpha(alpha);
}
int EntityShininess(const EntityRef& ent, float shininess) {
  return Missing(ent, "EntityShininess") ? 0 : ent->EntityShininess(shininess);
}
// Only the entity is checked. The texture is forwarded as given, so a Null texture reaches
// EntityTexture together with frame and index.
int EntityTexture(const EntityRef& ent, const TextureRef& texture, int frame, int index) {
  return Missing(ent, "EntityTexture") ? 0 : ent->EntityTexture(texture, frame, index);
}
int EntityBlend(const EntityRef& ent, int blend) {
  return Missing(ent, "EntityBlend") ? 0 : ent->EntityBlend(blend);
}
int EntityFX(const EntityRef& ent, int fx) { return Missing(ent, "EntityFX") ? 0 : ent->EntityFX(fx); }
int EntityAutoFade(const EntityRef& ent, float near_distance, float far_distance) {
  return Missing(ent, "EntityAutoFade") ? 0 : ent->EntityAutoFade(near_distance, far_distance);
}
// Only the entity is checked. A Null brush reaches PaintEntity as given, unlike PaintSurface and
// PaintMesh, which refuse it.
int PaintEntity(const EntityRef& ent, const BrushRef& brush) {
  return Missing(ent, "PaintEntity") ? 0 : ent->PaintEntity(brush);
}
int ShowEntity(const EntityRef& ent) { return Missing(ent, "ShowEntity") ? 0 : ent->ShowEntity(); }
int HideEntity(const EntityRef& ent) { return Missing(ent, "HideEntity") ? 0 : ent->HideEntity(); }
// A Null entity answers 0 here, the same value that can also come from the entity itself.
int Hidden(const EntityRef& ent) { return Missing(ent, "Hidden") ? 0 : ent->Hidden(); }
int NameEntity(const EntityRef& ent, const std::string& name) {
  return Missing(ent, "NameEntity") ? 0 : ent->NameEntity(name);
}
// A Null entity answers an empty string from EntityName and EntityClass, so an empty answer does
// not by itself show that the call was refused.
std::string EntityName(const EntityRef& ent) {
  return Missing(ent, "EntityName") ? std::string() : ent->EntityName();
}
std::string EntityClass(const EntityRef& ent) {
  return Missing(ent, "EntityClass") ? std::string() : ent->EntityClass();
}
int EntityOrder(const EntityRef& ent, int order) {
  return Missing(ent, "EntityOrder") ? 0 : ent->EntityOrder(order);
}
// The radius goes to the entity's own MeshCullRadius method. The receiver is an EntityRef, not a
// MeshRef.
int MeshCullRadius(const EntityRef& ent, float radius) {
  return Missing(ent, "MeshCullRadius") ? 0 : ent->MeshCullRadius(radius);
}
// Results come back through the four float references. On a Null entity they are left as the
// caller set them and 0 is answered.
int BoundingSphereNew(const EntityRef& ent, float& x, float& y, float& z, float& radius) {
  return Missing(ent, "BoundingSphereNew") ? 0 : ent->BoundingSphereNew(x, y, z, radius);
}
// The parent is forwarded unchecked, so a Null parent goes to CopyEntity unchanged. A Null source
// answers nullptr.
EntityRef CopyEntity(const EntityRef& ent, const EntityRef& parent) {
  return Missing(ent, "CopyEntity") ? nullptr : ent->CopyEntity(parent);
}
// Only a Null reference is refused here; every non-Null entity goes to its own FreeEntity method.
int FreeEntity(const EntityRef& ent) { return Missing(ent, "FreeEntity") ? 0 : ent->FreeEntity(); }

// ---- entity: placement ----

int PositionEntity(const EntityRef& ent, float x, float y, float z, int global) {
  // The global flag is forwarded as an int in every placement command that takes one; MoveEntity
  // takes none.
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
// Only the pointing entity is checked. The target goes on unchecked, unlike DeltaYaw and
// DeltaPitch, which refuse a Null target.
int PointEntity(const EntityRef& ent, const EntityRef& target, float roll) {
  return Missing(ent, "PointEntity") ? 0 : ent->PointEntity(target, roll);
}

// ---- entity: placement queries ----

float EntityX(const EntityRef& ent, int global) {
  // All placement queries answer 0.0f on a Null entity, which is also a real coordinate, angle or
  // scale value; only the debug log tells the two apart.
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
// Column and row go on unchecked, so any range rule belongs to GetMatElement.
float GetMatElement(const EntityRef& ent, int column, int row) {
  return Missing(ent, "GetMatElement") ? 0.0f : ent->GetMatElement(column, row);
}
float EntityDistance(const EntityRef& ent, const EntityRef& other) {
  // Both entities are checked in order. If the first is Null, the || short-circuits, so only one
  // log line is written even when both are Null.
  if (Missing(ent, "EntityDistance") || Missing(other, "EntityDistance")) return 0.0f;
  // The other entity is passed by reference, which is why it had to be checked before the
  // dereference.
  return ent->EntityDistance(*other);
}
float DeltaYaw(const EntityRef& ent, const EntityRef& target) {
  // The receiver is checked before the target, and only the first refusal is logged.
  if (Missing(ent, "DeltaYaw") || Missing(target, "DeltaYaw")) return 0.0f;
  return ent->DeltaYaw(*target);
}
float DeltaPitch(const EntityRef& ent, const EntityRef& target) {
  // Like DeltaYaw, the target is dereferenced only after both checks pass.
  if (Missing(ent, "DeltaPitch") || Missing(target, "DeltaPitch")) return 0.0f;
  return ent->DeltaPitch(*target);
}

// ---- space transforms ----

TVector TFormPoint(float x, float y, float z, const EntityRef& src, const EntityRef& dest) {
  // Nothing is checked here. Both entities go on as raw pointers, so Null for src or dest reaches
  // TEntity::TFormPoint as nullptr.
  return TEntity::TFormPoint(x, y, z, src.get(), dest.get());
}
TVector TFormVector(float x, float y, float z, const EntityRef& src, const EntityRef& dest) {
  // Same pattern as TFormPoint: Null source or destination entities arrive at TFormVector as
  // nullptr.
  return TEntity::TFormVector(x, y, z, src.get(), dest.get());
}
TVector TFormNormal(float x, float y, float z, const EntityRef& src, const EntityRef& dest) {
  // Same pattern as TFormPoint, forwarding to TEntity::TFormNormal.
  return TEntity::TFormNormal(x, y, z, src.get(), dest.get());
}
// TFormedX, TFormedY and TFormedZ take no arguments, so what they answer is held by TEntity as a
// class rather than by any entity.
float TFormedX() { return TEntity::TFormedX(); }
float TFormedY() { return TEntity::TFormedY(); }
float TFormedZ() { return TEntity::TFormedZ(); }

// ---- cameras ----

CameraRef CreateCamera(const EntityRef& parent) { return TCamera::CreateCamera(parent); }

// Camera setters check only the camera and answer 0 when it is Null; the numbers go on unchanged.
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
// CameraProject answers only an int. The coordinates are read through the argument-free
// ProjectedX, ProjectedY and ProjectedZ.
int CameraProject(const CameraRef& cam, float x, float y, float z) {
  return Missing(cam, "CameraProject") ? 0 : cam->CameraProject(x, y, z);
}
// These three read values held by TCamera as a class, not by the camera given to CameraProject.
float ProjectedX() { return TCamera::ProjectedX(); }
float ProjectedY() { return TCamera::ProjectedY(); }
float ProjectedZ() { return TCamera::ProjectedZ(); }
// Answers a float although the other checks answer int. 0.0f is given when the entity or camera is
// Null.
float EntityInView(const EntityRef& ent, const CameraRef& cam) {
  // The entity is checked before the camera, and only the first Null is logged.
  if (Missing(ent, "EntityInView") || Missing(cam, "EntityInView")) return 0.0f;
  // The camera is the receiver here even though the entity is the first parameter.
  return cam->EntityInView(*ent);
}

// ---- lights ----

LightRef CreateLight(int type, const EntityRef& parent) { return TLight::CreateLight(type, parent); }

// LightRange, LightColor and LightConeAngles check only the light and forward their numbers
// unchanged.
int LightRange(const LightRef& light, float range) {
  return Missing(light, "LightRange") ? 0 : light->LightRange(range);
}

int LightColor(const LightRef& light, float red, float green, float blue) {
  return Missing(light, "LightColor") ? 0 : light->LightColor(red, green, blue);
}

int LightConeAngles(const LightRef& light, float inner, float outer) {
  return Missing(light, "LightConeAngles") ? 0 : light->LightConeAngles(inner, outer);
}

// ---- brushes ----

BrushRef CreateBrush(float red, float green, float blue) { return TBrush::CreateBrush(red, green, blue); }
// The file, flags and both scales go straight to TBrush::LoadBrush, with no receiver to check.
BrushRef LoadBrush(const std::string& file, int flags, float u_scale, float v_scale) {
  return TBrush::LoadBrush(file, flags, u_scale, v_scale);
}
// FreeBrush refuses only a Null brush and otherwise returns what the brush's FreeBrush answers.
int FreeBrush(const BrushRef& brush) { return Missing(brush, "FreeBrush") ? 0 : brush->FreeBrush(); }
int BrushColor(const BrushRef& brush, float red, float green, float blue) {
  return Missing(brush, "BrushColor") ? 0 : brush->BrushColor(red, green, blue);
}
int BrushAlpha(const BrushRef& brush, float alpha) {
  return Missing(brush, "BrushAlpha") ? 0 : brush->BrushAlpha(alpha);
}
int BrushShininess(const BrushRef& brush, float shininess) {
  return Missing(brush, "BrushShininess") ? 0 : brush->BrushShininess(shininess);
}
// Only the brush is checked. The texture, frame and index go on unchanged, as in EntityTexture.
int BrushTexture(const BrushRef& brush, const TextureRef& texture, int frame, int index) {
  return Missing(brush, "BrushTexture") ? 0 : brush->BrushTexture(texture, frame, index);
}
int BrushBlend(const BrushRef& brush, int blend) {
  return Missing(brush, "BrushBlend") ? 0 : brush->BrushBlend(blend);
}
int BrushFX(const BrushRef& brush, int fx) { return Missing(brush, "BrushFX") ? 0 : brush->BrushFX(fx); }
// TBrush::GetEntityBrush takes the entity by reference, so the Null check must come first.
BrushRef GetEntityBrush(const EntityRef& ent) {
  return Missing(ent, "GetEntityBrush") ? nullptr : TBrush::GetEntityBrush(*ent);
}
// Same order as GetEntityBrush: check the surface, then pass it by reference.
BrushRef GetSurfaceBrush(const SurfaceRef& surf) {
  return Missing(surf, "GetSurfaceBrush") ? nullptr : TBrush::GetSurfaceBrush(*surf);
}

// Neither brush is checked. Both go on as raw pointers, so a Null brush reaches CompareBrushes as
// nullptr with nothing logged.
int CompareBrushes(const BrushRef& a, const BrushRef& b) {
  return TBrush::CompareBrushes(a.get(), b.get());
}

// ---- sprites ----

SpriteRef CreateSprite(const EntityRef& parent) { return TSprite::CreateSprite(parent); }
// The parent is forwarded unchecked, as in every creation and loading command here.
SpriteRef LoadSprite(const std::string& file, int flags, const EntityRef& parent) {
  return TSprite::LoadSprite(file, flags, parent);
}
// Sprite commands check only the sprite; angles, scales, handle offsets and the view mode go on
// unchanged.
int RotateSprite(const SpriteRef& sprite, float angle) {
  return Missing(sprite, "RotateSprite") ? 0 : sprite->RotateSprite(angle);
}
int ScaleSprite(const SpriteRef& sprite, float x, float y) {
  return Missing(sprite, "ScaleSprite") ? 0 : sprite->ScaleSprite(x, y);
}
int HandleSprite(const SpriteRef& sprite, float x, float y) {
  return Missing(sprite, "HandleSprite") ? 0 : sprite->HandleSprite(x, y);
}
int SpriteViewMode(const SpriteRef& sprite, int mode) {
  return Missing(sprite, "SpriteViewMode") ? 0 : sprite->SpriteViewMode(mode);
}

// ---- textures ----

TextureRef CreateTexture(int width, int height, int flags, int frames) {
  // The last argument of TTexture::CreateTexture is always nullptr from this command.
  return TTexture::CreateTexture(width, height, flags, frames, nullptr);
}
TextureRef LoadTexture(const std::string& file, int flags) {
  // A plain load is LoadAnimTexture with frame width 0, frame height 0, first frame 0, a count of
  // 1 and nullptr as the last argument.
  return TTexture::LoadAnimTexture(file, flags, 0, 0, 0, 1, nullptr);
}
// Same static function as LoadTexture, but the frame layout comes from the caller; the last
// argument is still nullptr.
TextureRef LoadAnimTexture(const std::string& file, int flags, int frame_width, int frame_height,
                           int first_frame, int frame_count) {
  return TTexture::LoadAnimTexture(file, flags, frame_width, frame_height, first_frame,
                                   frame_count, nullptr);
}
// Only a Null reference is refused; any non-Null texture goes to its own FreeTexture method.
int FreeTexture(const TextureRef& texture) {
  return Missing(texture, "FreeTexture") ? 0 : texture->FreeTexture();
}
int TextureBlend(const TextureRef& texture, int blend) {
  return Missing(texture, "TextureBlend") ? 0 : texture->TextureBlend(blend);
}
int TextureCoords(const TextureRef& texture, int coords) {
  return Missing(texture, "TextureCoords") ? 0 : texture->TextureCoords(coords);
}
int ScaleTexture(const TextureRef& texture, float u, float v) {
  return Missing(texture, "ScaleTexture") ? 0 : texture->ScaleTexture(u, v);
}
int PositionTexture(const TextureRef& texture, float u, float v) {
  return Missing(texture, "PositionTexture") ? 0 : texture->PositionTexture(u, v);
}
int RotateTexture(const TextureRef& texture, float angle) {
  return Missing(texture, "RotateTexture") ? 0 : texture->RotateTexture(angle);
}
// TextureWidth and TextureHeight answer 0 for a Null texture, the same value a zero-sized answer
// would give.
int TextureWidth(const TextureRef& texture) {
  return Missing(texture, "TextureWidth") ? 0 : texture->TextureWidth();
}
int TextureHeight(const TextureRef& texture) {
  return Missing(texture, "TextureHeight") ? 0 : texture->TextureHeight();
}
// A Null texture answers an empty string, so an empty name alone does not show a refusal.
std::string TextureName(const TextureRef& texture) {
  return Missing(texture, "TextureName") ? std::string() : texture->TextureName();
}
int SetCubeFace(const TextureRef& texture, int face) {
  return Missing(texture, "SetCubeFace") ? 0 : texture->SetCubeFace(face);
}
int SetCubeMode(const TextureRef& texture, int mode) {
  return Missing(texture, "SetCubeMode") ? 0 : texture->SetCubeMode(mode);
}
// Level and frame go on unchecked; their ranges belong to TTexture::BackBufferToTex.
int BackBufferToTex(const TextureRef& texture, int level, int frame) {
  return Missing(texture, "BackBufferToTex") ? 0 : texture->BackBufferToTex(level, frame);
}
int CountMipmaps(const TextureRef& texture) {
  return Missing(texture, "CountMipmaps") ? 0 : texture->CountMipmaps();
}
// The mipmap level is forwarded as given, in MipmapWidth and MipmapHeight alike.
int MipmapWidth(const TextureRef& texture, int level) {
  return Missing(texture, "MipmapWidth") ? 0 : texture->MipmapWidth(level);
}
int MipmapHeight(const TextureRef& texture, int level) {
  return Missing(texture, "MipmapHeight") ? 0 : texture->MipmapHeight(level);
}
// The brush is dereferenced for TTexture::GetBrushTexture only after the Null check; the index
// goes on unchecked.
TextureRef GetBrushTexture(const BrushRef& brush, int index) {
  return Missing(brush, "GetBrushTexture") ? nullptr : TTexture::GetBrushTexture(*brush, index);
}
// Neither filter command takes a texture. Both act on TTexture at class level.
int ClearTextureFilters() { return TTexture::ClearTextureFilters(); }
int TextureFilter(const std::string& text, int flags) { return TTexture::TextureFilter(text, flags); }

// ---- surfaces ----

int ClearSurface(const SurfaceRef& surf, int vertices, int triangles) {
  return Missing(surf, "ClearSurface") ? 0 : surf->ClearSurface(vertices, triangles);
}
int PaintSurface(const SurfaceRef& surf, const BrushRef& brush) {
  // Unlike PaintEntity, the brush is checked too, because it is dereferenced on the next line. The
  // surface is checked first.
  if (Missing(surf, "PaintSurface") || Missing(brush, "PaintSurface")) return 0;
  return surf->PaintSurface(*brush);
}
// Unlike every other command here, this one answers -1 when refused, so a refusal can be told
// apart from an answer of 0.
int AddVertex(const SurfaceRef& surf, float x, float y, float z, float u, float v, float w) {
  return Missing(surf, "AddVertex") ? -1 : surf->AddVertex(x, y, z, u, v, w);
}
// The three vertex indices go on unchecked, so whether they exist is settled by the surface's
// AddTriangle.
int AddTriangle(const SurfaceRef& surf, int v0, int v1, int v2) {
  return Missing(surf, "AddTriangle") ? 0 : surf->AddTriangle(v0, v1, v2);
}
// Overloaded with the MeshRef version further down; the argument's type picks which one runs, and
// both log the same command name.
int CountVertices(const SurfaceRef& surf) {
  return Missing(surf, "CountVertices") ? 0 : surf->CountVertices();
}
int CountTriangles(const SurfaceRef& surf) {
  return Missing(surf, "CountTriangles") ? 0 : surf->CountTriangles();
}
// The vertex index and values go on as given; a Null surface answers 0 and changes nothing.
int VertexCoords(const SurfaceRef& surf, int vertex, float x, float y, float z) {
  return Missing(surf, "VertexCoords") ? 0 : surf->VertexCoords(vertex, x, y, z);
}
int VertexColor(const SurfaceRef& surf, int vertex, float red, float green, float blue, float alpha) {
  return Missing(surf, "VertexColor") ? 0 : surf->VertexColor(vertex, red, green, blue, alpha);
}
int VertexNormal(const SurfaceRef& surf, int vertex, float nx, float ny, float nz) {
  return Missing(surf, "VertexNormal") ? 0 : surf->VertexNormal(vertex, nx, ny, nz);
}
// coord_set picks which set of texture coordinates is written, and the vertex getters take the
// same parameter.
int VertexTexCoords(const SurfaceRef& surf, int vertex, float u, float v, float w, int coord_set) {
  return Missing(surf, "VertexTexCoords") ? 0 : surf->VertexTexCoords(vertex, u, v, w, coord_set);
}
// Every vertex getter answers 0.0f for a Null surface, which is also a valid coordinate, colour or
// normal component.
float VertexX(const SurfaceRef& surf, int vertex) {
  return Missing(surf, "VertexX") ? 0.0f : surf->VertexX(vertex);
}
float VertexY(const SurfaceRef& surf, int vertex) {
  return Missing(surf, "VertexY") ? 0.0f : surf->VertexY(vertex);
}
float VertexZ(const SurfaceRef& surf, int vertex) {
  return Missing(surf, "VertexZ") ? 0.0f : surf->VertexZ(vertex);
}
float VertexRed(const SurfaceRef& surf, int vertex) {
  return Missing(surf, "VertexRed") ? 0.0f : surf->VertexRed(vertex);
}
float VertexGreen(const SurfaceRef& surf, int vertex) {
  return Missing(surf, "VertexGreen") ? 0.0f : surf->VertexGreen(vertex);
}
float VertexBlue(const SurfaceRef& surf, int vertex) {
  return Missing(surf, "VertexBlue") ? 0.0f : surf->VertexBlue(vertex);
}
float VertexAlpha(const SurfaceRef& surf, int vertex) {
  return Missing(surf, "VertexAlpha") ? 0.0f : surf->VertexAlpha(vertex);
}
float VertexNX(const SurfaceRef& surf, int vertex) {
  return Missing(surf, "VertexNX") ? 0.0f : surf->VertexNX(vertex);
}
float VertexNY(const SurfaceRef& surf, int vertex) {
  return Missing(surf, "VertexNY") ? 0.0f : surf->VertexNY(vertex);
}
float VertexNZ(const SurfaceRef& surf, int vertex) {
  return Missing(surf, "VertexNZ") ? 0.0f : surf->VertexNZ(vertex);
}
// VertexU, VertexV and VertexW take the same coord_set as VertexTexCoords.
float VertexU(const SurfaceRef& surf, int vertex, int coord_set) {
  return Missing(surf, "VertexU") ? 0.0f : surf->VertexU(vertex, coord_set);
}
float VertexV(const SurfaceRef& surf, int vertex, int coord_set) {
  return Missing(surf, "VertexV") ? 0.0f : surf->VertexV(vertex, coord_set);
}
float VertexW(const SurfaceRef& surf, int vertex, int coord_set) {
  return Missing(surf, "VertexW") ? 0.0f : surf->VertexW(vertex, coord_set);
}
// A Null surface answers 0, which is also a possible vertex index, so only the log marks the
// refusal.
int TriangleVertex(const SurfaceRef& surf, int triangle, int corner) {
  return Missing(surf, "TriangleVertex") ? 0 : surf->TriangleVertex(triangle, corner);
}
// TriangleNX, TriangleNY and TriangleNZ each answer one component and 0.0f on a Null surface.
float TriangleNX(const SurfaceRef& surf, int triangle) {
  return Missing(surf, "TriangleNX") ? 0.0f : surf->TriangleNX(triangle);
}
float TriangleNY(const SurfaceRef& surf, int triangle) {
  return Missing(surf, "TriangleNY") ? 0.0f : surf->TriangleNY(triangle);
}
float TriangleNZ(const SurfaceRef& surf, int triangle) {
  return Missing(surf, "TriangleNZ") ? 0.0f : surf->TriangleNZ(triangle);
}

// Calls a static function of TSurface that takes the surface by reference, so the check must come
// first.
int RemoveTri(const SurfaceRef& surf, int triangle) {
  return Missing(surf, "RemoveTri") ? 0 : TSurface::RemoveTri(*surf, triangle);
}
// Same pattern as RemoveTri: Null check, then TSurface::RemoveVerts with a reference.
int RemoveVerts(const SurfaceRef& surf) {
  return Missing(surf, "RemoveVerts") ? 0 : TSurface::RemoveVerts(*surf);
}

// ---- meshes ----

MeshRef CreateMesh(const EntityRef& parent) { return TMesh::CreateMesh(parent); }
// Only the source mesh is checked; the parent is forwarded unchecked.
MeshRef CopyMesh(const MeshRef& mesh, const EntityRef& parent) {
  return Missing(mesh, "CopyMesh") ? nullptr : mesh->CopyMesh(parent);
}
// Both meshes are checked, source first; the destination is then passed by reference to the
// source's AddMesh.
int AddMesh(const MeshRef& source, const MeshRef& dest) {
  if (Missing(source, "AddMesh") || Missing(dest, "AddMesh")) return 0;
  return source->AddMesh(*dest);
}
int FlipMesh(const MeshRef& mesh) { return Missing(mesh, "FlipMesh") ? 0 : mesh->FlipMesh(); }
// The brush is checked as well as the mesh, because the brush is dereferenced for PaintMesh.
int PaintMesh(const MeshRef& mesh, const BrushRef& brush) {
  if (Missing(mesh, "PaintMesh") || Missing(brush, "PaintMesh")) return 0;
  return mesh->PaintMesh(*brush);
}
// All seven values go on unchanged to FitMesh; uniform is forwarded as an int.
int FitMesh(const MeshRef& mesh, float x, float y, float z, float width, float height, float depth,
            int uniform) {
  return Missing(mesh, "FitMesh") ? 0 : mesh->FitMesh(x, y, z, width, height, depth, uniform);
}
int ScaleMesh(const MeshRef& mesh, float x, float y, float z) {
  return Missing(mesh, "ScaleMesh") ? 0 : mesh->ScaleMesh(x, y, z);
}
int RotateMesh(const MeshRef& mesh, float pitch, float yaw, float roll) {
  return Missing(mesh, "RotateMesh") ? 0 : mesh->RotateMesh(pitch, yaw, roll);
}
int PositionMesh(const MeshRef& mesh, float x, float y, float z) {
  return Missing(mesh, "PositionMesh") ? 0 : mesh->PositionMesh(x, y, z);
}
int UpdateNormals(const MeshRef& mesh) {
  return Missing(mesh, "UpdateNormals") ? 0 : mesh->UpdateNormals();
}
// Only the mesh is checked; a Null brush is forwarded to CreateSurface as given.
SurfaceRef CreateSurface(const MeshRef& mesh, const BrushRef& brush) {
  return Missing(mesh, "CreateSurface") ? nullptr : mesh->CreateSurface(brush);
}
int CountSurfaces(const MeshRef& mesh) {
  return Missing(mesh, "CountSurfaces") ? 0 : mesh->CountSurfaces();
}
SurfaceRef GetSurface(const MeshRef& mesh, int index) {
  return Missing(mesh, "GetSurface") ? nullptr : mesh->GetSurface(index);
}
// The brush is the lookup key and is not checked, so a Null brush reaches FindSurface.
SurfaceRef FindSurface(const MeshRef& mesh, const BrushRef& brush) {
  return Missing(mesh, "FindSurface") ? nullptr : mesh->FindSurface(brush);
}
// MeshRef overload of the surface version above. The same command name is logged for both.
int CountVertices(const MeshRef& mesh) {
  return Missing(mesh, "CountVertices") ? 0 : mesh->CountVertices();
}
int CountTriangles(const MeshRef& mesh) {
  return Missing(mesh, "CountTriangles") ? 0 : mesh->CountTriangles();
}
// MeshWidth, MeshHeight and MeshDepth answer 0.0f on a Null mesh.
float MeshWidth(const MeshRef& mesh) { return Missing(mesh, "MeshWidth") ? 0.0f : mesh->MeshWidth(); }
float MeshHeight(const MeshRef& mesh) {
  return Missing(mesh, "MeshHeight") ? 0.0f : mesh->MeshHeight();
}
float MeshDepth(const MeshRef& mesh) { return Missing(mesh, "MeshDepth") ? 0.0f : mesh->MeshDepth(); }

// The matrix is taken by const reference and passed on to the mesh's TransformMesh.
int TransformMesh(const MeshRef& mesh, const TMatrix& matrix) {
  return Missing(mesh, "TransformMesh") ? 0 : mesh->TransformMesh(matrix);
}
// Only the mesh is checked. The target may be Null when it reaches CollapseAnimMesh.
MeshRef CollapseAnimMesh(const MeshRef& mesh, const MeshRef& target) {
  return Missing(mesh, "CollapseAnimMesh") ? nullptr : mesh->CollapseAnimMesh(target);
}

// ---- ready-made meshes ----

MeshRef CreateCube(const EntityRef& parent) { return TMesh::CreateCube(parent); }

// ---- models ----

MeshRef LoadMesh(const std::string& file, const EntityRef& parent) {
  // Loading goes through TModel; a Null parent is forwarded as given.
  return TModel::LoadMesh(file, parent);
}
MeshRef LoadAnimMesh(const std::string& file, const EntityRef& parent) {
  return TModel::LoadAnimMesh(file, parent);
}
// Segment counts go on unchecked to TMesh's static builders, as in CreateCylinder and CreateCone.
MeshRef CreateSphere(int segments, const EntityRef& parent) {
  return TMesh::CreateSphere(segments, parent);
}
MeshRef CreateCylinder(int segments, int solid, const EntityRef& parent) {
  return TMesh::CreateCylinder(segments, solid, parent);
}
MeshRef CreateCone(int segments, int solid, const EntityRef& parent) {
  return TMesh::CreateCone(segments, solid, parent);
}

// ---- picking ----

int EntityPickMode(const EntityRef& ent, int mode, int obscurer) {
  // Mode and obscurer go on as ints to the entity's EntityPickMode.
  return Missing(ent, "EntityPickMode") ? 0 : ent->EntityPickMode(mode, obscurer);
}
// A Null camera answers nullptr, the same value as a pick that hits nothing.
EntityRef CameraPick(const CameraRef& cam, float x, float y) {
  return Missing(cam, "CameraPick") ? nullptr : cam->CameraPick(x, y);
}
// Takes no receiver: start point, direction and radius go straight to TPick::LinePick.
EntityRef LinePick(float x, float y, float z, float dx, float dy, float dz, float radius) {
  return TPick::LinePick(x, y, z, dx, dy, dz, radius);
}
// A Null entity is allowed here: the pick runs from the origin along +z.
EntityRef EntityPick(const EntityRef& ent, float range) {
  // No Missing check here; a Null entity goes on to TPick::EntityPick as nullptr.
  return TPick::EntityPick(ent.get(), range);
}
int EntityVisible(const EntityRef& src, const EntityRef& dest) {
  // Both entities must be non-Null, source checked first; they are then passed as raw pointers.
  if (Missing(src, "EntityVisible") || Missing(dest, "EntityVisible")) return 0;
  return TPick::EntityVisible(src.get(), dest.get());
}
// The Picked queries take no arguments, so what they answer is held by TPick as a class.
float PickedX() { return TPick::PickedX(); }
float PickedY() { return TPick::PickedY(); }
float PickedZ() { return TPick::PickedZ(); }
float PickedNX() { return TPick::PickedNX(); }
float PickedNY() { return TPick::PickedNY(); }
float PickedNZ() { return TPick::PickedNZ(); }
float PickedTime() { return TPick::PickedTime(); }
EntityRef PickedEntity() { return TPick::PickedEntity(); }
SurfaceRef PickedSurface() { return TPick::PickedSurface(); }
// Answers an int triangle index read from TPick, like the other Picked queries.
int PickedTriangle() { return TPick::PickedTriangle(); }

// ---- collisions ----

int Collisions(int src_type, int dest_type, int method, int response) {
  // The four ints go straight to TCollisionPair::Collisions; nothing is checked.
  return TCollisionPair::Collisions(src_type, dest_type, method, response);
}
// Acts on TCollisionPair at class level; no object is involved.
int ClearCollisions() { return TCollisionPair::ClearCollisions(); }
// The recursive flag is forwarded as an int; what it covers is decided by EntityType.
int EntityType(const EntityRef& ent, int type, int recursive) {
  return Missing(ent, "EntityType") ? 0 : ent->EntityType(type, recursive);
}
int GetEntityType(const EntityRef& ent) {
  return Missing(ent, "GetEntityType") ? 0 : ent->GetEntityType();
}
// The second radius is forwarded unchanged to EntityRadius.
int EntityRadius(const EntityRef& ent, float rx, float ry) {
  return Missing(ent, "EntityRadius") ? 0 : ent->EntityRadius(rx, ry);
}
int EntityBox(const EntityRef& ent, float x, float y, float z, float w, float h, float d) {
  return Missing(ent, "EntityBox") ? 0 : ent->EntityBox(x, y, z, w, h, d);
}
int ResetEntity(const EntityRef& ent) {
  return Missing(ent, "ResetEntity") ? 0 : ent->ResetEntity();
}
// CountCollisions answers 0 for a Null entity, so a loop over the collision index makes no
// per-index calls.
int CountCollisions(const EntityRef& ent) {
  return Missing(ent, "CountCollisions") ? 0 : ent->CountCollisions();
}
// Each per-collision query forwards the index unchecked and answers 0.0f, 0 or nullptr on a Null
// entity.
float CollisionX(const EntityRef& ent, int index) {
  return Missing(ent, "CollisionX") ? 0.0f : ent->CollisionX(index);
}
float CollisionY(const EntityRef& ent, int index) {
  return Missing(ent, "CollisionY") ? 0.0f : ent->CollisionY(index);
}
float CollisionZ(const EntityRef& ent, int index) {
  return Missing(ent, "CollisionZ") ? 0.0f : ent->CollisionZ(index);
}
float CollisionNX(const EntityRef& ent, int index) {
  return Missing(ent, "CollisionNX") ? 0.0f : ent->CollisionNX(index);
}
float CollisionNY(const EntityRef& ent, int index) {
  return Missing(ent, "CollisionNY") ? 0.0f : ent->CollisionNY(index);
}
float CollisionNZ(const EntityRef& ent, int index) {
  return Missing(ent, "CollisionNZ") ? 0.0f : ent->CollisionNZ(index);
}
float CollisionTime(const EntityRef& ent, int index) {
  return Missing(ent, "CollisionTime") ? 0.0f : ent->CollisionTime(index);
}
EntityRef CollisionEntity(const EntityRef& ent, int index) {
  return Missing(ent, "CollisionEntity") ? nullptr : ent->CollisionEntity(index);
}
SurfaceRef CollisionSurface(const EntityRef& ent, int index) {
  return Missing(ent, "CollisionSurface") ? nullptr : ent->CollisionSurface(index);
}
int CollisionTriangle(const EntityRef& ent, int index) {
  return Missing(ent, "CollisionTriangle") ? 0 : ent->CollisionTriangle(index);
}
// The type is forwarded unchanged; a Null entity answers nullptr, the same value as no collision
// found.
EntityRef EntityCollided(const EntityRef& ent, int type) {
  return Missing(ent, "EntityCollided") ? nullptr : ent->EntityCollided(type);
}

// ---- world update and animation ----

int UpdateWorld(float anim_speed) {
  // Entities are moved to where their collisions leave them before the animations are posed.
  TCollisionPair::UpdateCollisions();
  // Runs after the collision pass, so the animation update starts from positions already moved by
  // collisions.
  TAnimation::UpdateAnimations(anim_speed);
  // The answer is always 0, whatever the two updates did.
  return 0;
}
// Mode, speed, sequence and transition go on unchanged to the entity's Animate.
int Animate(const EntityRef& ent, int mode, float speed, int seq, int trans) {
  return Missing(ent, "Animate") ? 0 : ent->Animate(mode, speed, seq, trans);
}
int SetAnimTime(const EntityRef& ent, float time, int seq) {
  return Missing(ent, "SetAnimTime") ? 0 : ent->SetAnimTime(time, seq);
}
int AnimSeq(const EntityRef& ent) { return Missing(ent, "AnimSeq") ? 0 : ent->AnimSeq(); }
int AnimLength(const EntityRef& ent) { return Missing(ent, "AnimLength") ? 0 : ent->AnimLength(); }
// The 0 is an int literal converted to the float return type, giving 0.0f.
float AnimTime(const EntityRef& ent) { return Missing(ent, "AnimTime") ? 0 : ent->AnimTime(); }
int Animating(const EntityRef& ent) { return Missing(ent, "Animating") ? 0 : ent->Animating(); }
// The frame range and sequence number go on unchanged to ExtractAnimSeq.
int ExtractAnimSeq(const EntityRef& ent, int first, int last, int seq) {
  return Missing(ent, "ExtractAnimSeq") ? 0 : ent->ExtractAnimSeq(first, last, seq);
}
// The file name goes on to the entity's LoadAnimSeq, and only the entity is checked.
int LoadAnimSeq(const EntityRef& ent, const std::string& file) {
  return Missing(ent, "LoadAnimSeq") ? 0 : ent->LoadAnimSeq(file);
}

// ---- math ----

float VectorYaw(float x, float y, float z) { return TVector::VectorYaw(x, y, z); }
// Like VectorYaw, this is a static function of TVector with no object to check.
float VectorPitch(float x, float y, float z) { return TVector::VectorPitch(x, y, z); }

}  // namespace tessel
