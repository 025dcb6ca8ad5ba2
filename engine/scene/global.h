// TGlobal: engine-wide settings and the world-level set-up.
//
// All state is class-wide. Graphics3D opens the window and puts OpenGL into the engine's standing
// state; GraphicsInit and EnableStates are the two halves of that state (see graphics.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/scene/object_list.h"

namespace tessel {

class TCamera;
class TMesh;

class TGlobal {
 public:
  inline static int32_t width = 0;         // window width in pixels, as passed to Graphics3D
  inline static int32_t height = 0;        // window height in pixels
  inline static int32_t mode = 0;          // 0 or 1: full screen; 2 or more (or negative): window
  inline static int32_t depth = 0;         // colour depth handed to the platform; 0 means a window
  inline static int32_t rate = 0;          // refresh rate in Hz
  inline static float ambient_red = 0.5f;  // ambient light colour, 0-1
  inline static float ambient_green = 0.5f;
  inline static float ambient_blue = 0.5f;
  inline static int32_t vbo_enabled = 0;  // 1 when surfaces are drawn from buffer objects
  inline static int32_t aa = 0;           // 1 while full-scene anti-aliasing is on
  inline static int32_t ACSIZE = 0;       // accumulation passes per frame
  inline static int32_t jitter = 0;       // accumulation pass being rendered
  inline static float j[16][2] = {};      // per-pass sub-pixel jitter (x, y)
  inline static int32_t wireframe = 0;    // 1 while Wireframe draws front faces as lines
  // Triangles handed to OpenGL by the last RenderWorld (every camera and pass), after surfaces and
  // runs of triangles that could not show were left out; RenderCamera adds to it.
  inline static int64_t tris_rendered = 0;

  TGlobal() = default;

  // Opens the 3D window: flags -1 means back, depth and accumulation buffers (42); modes 0 and 1
  // open a full screen (depth 0 becomes 16), any other mode a window (depth stored as 0). Where no
  // display or OpenGL context can be had, says why on standard error and ends the process with
  // status 1. A second call replaces the window and its context; surfaces and textures made under
  // the old one are uploaded again into the new one when they are next drawn.
  static int Graphics3D(int width, int height, int depth = 0, int mode = 2, int rate = 60,
                        int flags = -1);
  // Puts a freshly opened context into the engine's OpenGL state; called by Graphics3D.
  static int GraphicsInit();
  // Re-enables the engine's standing capabilities and client arrays.
  static int EnableStates();

  // ---- rendering (engine/render) ----
  // Every visible camera in camera-list order; through RenderWorldAA while anti-aliasing is on.
  static int RenderWorld();
  // Renders every visible camera ACSIZE times with sub-pixel jitter into the accumulation buffer.
  static int RenderWorldAA();
  static int RenderCamera(TCamera& camera);
  // Inserts a mesh into a render list at its draw position (order, then opaque, then blended far
  // to near, then negative orders).
  static int RenderListAdd(const std::shared_ptr<TMesh>& mesh, TList<TMesh>& list);
  static int AutoFade(const TCamera& camera, TMesh& mesh);  // fade_alpha from the distance
  // Every sprite in `list` takes its billboard matrix for `camera`; other meshes are skipped
  // (engine/render/sprite.cpp).
  static int UpdateSprites(const TCamera& camera, const std::vector<TMesh*>& list);
  static int AmbientLight(float red, float green, float blue);  // 0-255
  // Front faces as lines (non-zero) or filled, in the 3D state; EndVex2D re-applies it, so it
  // stays in force through the 2D layer until changed.
  static int Wireframe(int enable);
  static int AntiAlias(int samples);  // 0 off; 1-6, 8, 9, 12, 16 passes; anything else off

  // ---- world clearing (clear_world.cpp) ----
  // Tears the scene down between frames: entities non-zero frees every entity front to back and
  // empties the pick list and the picked entity and surface; textures non-zero frees every
  // texture. brushes has no effect (brushes go with what uses them). The window, the OpenGL state,
  // the texture filters and the collision rules stay. Returns 0.
  static int ClearWorld(int entities = 1, int brushes = 1, int textures = 1);

  static void ResetClassState();
};

}  // namespace tessel
