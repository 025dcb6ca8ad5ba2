/*
 * Turns the render commands into calls on the engine's global renderer, the hardware report, the
 * 2D layer, and camera, light and sprite objects, and returns their results. A command on an
 * existing object first hands it to Missing and returns 0 without calling the object when Missing
 * reports it. A creator hands its parent to Freed and returns nullptr instead of creating when
 * Freed reports it. SaveScreenshot is the one command with work of its own: it grabs the back
 * buffer, makes it opaque and writes it out.
 */
#include "engine/commands/render_commands.h"

#include "engine/commands/command_support.h"
#include "engine/debug/debug.h"
#include "engine/render/hardware_info.h"
#include "engine/render/quill2d.h"
#include "engine/scene/global.h"
#include "platform/pixmap.h"
#include "platform/window.h"

namespace tessel {

using commands::Freed;
using commands::Missing;

// ---- graphics, rendering and the 2D overlay ----

int Graphics3D(int width, int height, int depth, int mode, int rate, int flags) {
  return TGlobal::Graphics3D(width, height, depth, mode, rate, flags);
}
int DisplayInfo(int log) { return THardwareInfo::DisplayInfo(log); }

int RenderWorld() {
  // A frame drawn with no inspector call since the last one ends the inspector's white highlight.
  TDebug::WorldRenderStarts();
  return TGlobal::RenderWorld();
}
// Reads TGlobal's counter field directly, so the result is whatever the last RenderWorld stored
// there; before any render it is the field's initial value.
int64_t TrisRendered() { return TGlobal::tris_rendered; }
int AmbientLight(float red, float green, float blue) { return TGlobal::AmbientLight(red, green, blue); }
int AntiAlias(int samples) { return TGlobal::AntiAlias(samples); }
int Wireframe(int enable) { return TGlobal::Wireframe(enable); }

int SaveScreenshot(const std::string& file) {
  // An empty result means there is no window to read from, so the file is never created or
  // touched.
  const auto shot = platform::GrabBackBuffer();
  if (!shot) {
    platform::DebugLog("SaveScreenshot: no graphics window is open; nothing saved to " + file);
    return 0;
  }
  // A screenshot is what the window shows: where the window has destination alpha, what was
  // left in it must not make the picture transparent.
  const int width = shot->width(), height = shot->height();
  // Pixels take four bytes with alpha at offset 3, so pixel 2 of a row has its alpha at byte 11;
  // rows are fetched one at a time through Row rather than assumed contiguous.
  for (int y = 0; y < height; ++y) {
    uint8_t* row = shot->Row(y);
    for (int x = 0; x < width; ++x) row[x * 4 + 3] = 255;
  }
  // SavePixmapPNG reports its own failure in the debug log.
  return platform::SavePixmapPNG(*shot, file) ? 1 : 0;
}

int BeginVex2D() { return TQuill2D::BeginVex2D(); }
int EndVex2D() { return TQuill2D::EndVex2D(); }
int Text(int x, int y, std::string_view text) { return TQuill2D::Text(x, y, text); }

// ---- cameras ----

CameraRef CreateCamera(const EntityRef& parent) {
  // The default null parent is passed to Freed like any other; when Freed does not report it, the
  // parent goes on to TCamera unchanged.
  return Freed(parent, "CreateCamera") ? nullptr : TCamera::CreateCamera(parent);
}

int CameraViewport(const CameraRef& cam, int x, int y, int width, int height) {
  // Every camera setter follows this shape: a reported camera yields 0 and no call, otherwise the
  // camera's own result is returned.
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
// These read state left by the most recent CameraProject on any camera, so call CameraProject
// first; a CameraProject that Missing stopped leaves the earlier values in place.
float ProjectedX() { return TCamera::ProjectedX(); }
float ProjectedY() { return TCamera::ProjectedY(); }
float ProjectedZ() { return TCamera::ProjectedZ(); }
float EntityInView(const EntityRef& ent, const CameraRef& cam) {
  // The checks short-circuit, so a missing entity returns before the camera is checked or
  // reported; the 0.0f result is the same value a real entity outside the view gives.
  if (Missing(ent, "EntityInView") || Missing(cam, "EntityInView")) return 0.0f;
  return cam->EntityInView(*ent);
}
float EntityInFrustum(const EntityRef& ent, const CameraRef& cam) {
  if (Missing(ent, "EntityInFrustum") || Missing(cam, "EntityInFrustum")) return 0.0f;
  return cam->EntityInFrustum(*ent);
}

// ---- lights ----

LightRef CreateLight(int type, const EntityRef& parent) {
  // A light is created only when the parent passes Freed; the header notes that CreateLight also
  // gives Null once eight lights are in use.
  return Freed(parent, "CreateLight") ? nullptr : TLight::CreateLight(type, parent);
}

int LightRange(const LightRef& light, float range) {
  return Missing(light, "LightRange") ? 0 : light->LightRange(range);
}

int LightColor(const LightRef& light, float red, float green, float blue) {
  return Missing(light, "LightColor") ? 0 : light->LightColor(red, green, blue);
}

int LightConeAngles(const LightRef& light, float inner, float outer) {
  return Missing(light, "LightConeAngles") ? 0 : light->LightConeAngles(inner, outer);
}

// ---- sprites ----

SpriteRef CreateSprite(const EntityRef& parent) {
  return Freed(parent, "CreateSprite") ? nullptr : TSprite::CreateSprite(parent);
}
SpriteRef LoadSprite(const std::string& file, int flags, const EntityRef& parent) {
  // The parent is checked before the file is loaded, so a reported parent means no image is read.
  return Freed(parent, "LoadSprite") ? nullptr : TSprite::LoadSprite(file, flags, parent);
}
int RotateSprite(const SpriteRef& sprite, float angle) {
  // Sprite setters return 0 for a reported sprite, otherwise the sprite's own result.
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

}  // namespace tessel
