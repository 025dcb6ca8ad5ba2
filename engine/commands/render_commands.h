// Render commands: the window, drawing the world, the 2D layer, cameras, lights and sprites.
//
// A command takes its receiver first, then the operation's own arguments in the operation's order,
// and returns the operation's result. One line per command; docs/COMMANDS.md is the reference.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/sprite.h"
#include "engine/scene/entity.h"

namespace tessel {

// ---- graphics ----
int Graphics3D(int width, int height, int depth = 0, int mode = 2, int rate = 60, int flags = -1);  // open the 3D window (mode 0/1 full screen, 2+ window); exits with a message when impossible
int DisplayInfo(int log = 0);  // hardware report: 0 to the console, else to "TesselLog.txt"

// ---- rendering ----
int RenderWorld();                                     // draw every visible camera's view into the back buffer
int64_t TrisRendered();                                // triangles the last RenderWorld handed to OpenGL
int AmbientLight(float red, float green, float blue);  // ambient light colour, 0-255 (default 127.5 each)
int AntiAlias(int samples);                            // full-scene anti-aliasing passes: 0 off; 1-6, 8, 9, 12, 16
int Wireframe(int enable);                             // 1 draws front faces as lines
int SaveScreenshot(const std::string& file);           // the back buffer as a PNG file (before Flip): 1 written, 0 not

// ---- 2D overlay ----
int BeginVex2D();                                   // enter the 2D layer's state
int EndVex2D();                                     // back to the engine's 3D state
int Text(int x, int y, std::string_view text);      // white 8x16 text at viewport pixels, in the 3D state

// ---- cameras ----
CameraRef CreateCamera(const EntityRef& parent = nullptr);  // new camera over the whole window
int CameraViewport(const CameraRef& cam, int x, int y, int width, int height);  // viewport, x and y from the window's top-left
int CameraClsColor(const CameraRef& cam, float red, float green, float blue);    // clear colour, 0-255
int CameraClsMode(const CameraRef& cam, int color, int zbuffer);                 // 1 clears that buffer
int CameraRange(const CameraRef& cam, float near_distance, float far_distance);  // near and far clipping distances
int CameraZoom(const CameraRef& cam, float zoom);                                // 1 = 90-degree horizontal view
int CameraProjMode(const CameraRef& cam, int mode);                              // 0 none, 1 perspective, 2 orthographic
int CameraFogMode(const CameraRef& cam, int mode);                               // 0 off, 1 linear fog
int CameraFogColor(const CameraRef& cam, float red, float green, float blue);    // fog colour, 0-255
int CameraFogRange(const CameraRef& cam, float near_distance, float far_distance);  // where fog starts and is total
int CameraProject(const CameraRef& cam, float x, float y, float z);  // world point to viewport pixels (ProjectedX/Y/Z)
float ProjectedX();  // viewport x of the last CameraProject
float ProjectedY();  // viewport y (downwards) of the last CameraProject
float ProjectedZ();  // depth 0-1 of the last CameraProject
float EntityInView(const EntityRef& ent, const CameraRef& cam);  // 0 when outside the camera's last view, else a depth key
float EntityInFrustum(const EntityRef& ent, const CameraRef& cam);  // as EntityInView, with a mesh's bounds as last measured

// ---- lights ----
LightRef CreateLight(int type = 1, const EntityRef& parent = nullptr);  // 1 directional, 2 point, 3 spot; Null when eight lights are in use
int LightRange(const LightRef& light, float range);                    // distance at which a point or spot light has its full colour
int LightColor(const LightRef& light, float red, float green, float blue);  // light colour, 0-255
int LightConeAngles(const LightRef& light, float inner, float outer);  // spot cone, full angles in degrees (outer: the cut-off)
// ---- sprites ----
SpriteRef CreateSprite(const EntityRef& parent = nullptr);  // full-bright 2 x 2 square facing every camera
SpriteRef LoadSprite(const std::string& file, int flags = 1, const EntityRef& parent = nullptr);  // sprite textured from an image; additive unless flags has 2 or 4
int RotateSprite(const SpriteRef& sprite, float angle);     // roll in the screen plane, degrees
int ScaleSprite(const SpriteRef& sprite, float x, float y);  // width and height factors of the square
int HandleSprite(const SpriteRef& sprite, float x, float y);  // the point (-1..1 each) placed on the position
int SpriteViewMode(const SpriteRef& sprite, int mode);      // 1 face the camera, 2 keep the entity's orientation

}  // namespace tessel
