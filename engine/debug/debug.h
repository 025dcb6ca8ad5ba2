// TDebug: the on-screen inspector. A program calls it once per frame after RenderWorld.
//
// DebugWorld prints how many entities of each kind exist. DebugEntity walks an entity and all its
// descendants with the numeric keypad (+ and - select the descendant, * and / the surface, 0
// toggles the overlays, 1-5 pick the information page), shows the selection's bounding sphere and
// one of its surfaces as translucent red overlay meshes, marks its centre ("X") and origin ("O")
// on screen when a camera is given, and prints the chosen information page.
//
// Text is white, in window pixels from the top-left of the current viewport, drawn like
// TQuill2D::Text in the engine's 3D state. Floats are printed with "%#.9g", integers in decimal.
//
// The overlay meshes are ordinary entities: the next RenderWorld draws them, DebugWorld counts
// them, and they can be picked or freed like any other. Each is made on first use, and made again
// on the next use after it was freed (FreeEntity, ClearWorld): the inspector never works on a freed
// overlay.
//
// The selected descendant is shown white while it stays selected (from the second call that finds
// it selected on). Its own colour is given back as soon as the selection moves on (another
// descendant, the entity itself, or another entity inspected), when the program stops calling the
// inspector (a RenderWorld that follows another with no DebugEntity in between), and by
// ResetClassState. A colour the program gives it while it is shown white is the one given back.
// Only the colour is touched; a descendant freed meanwhile is simply forgotten.
//
// The inspector's own transforms and projections leave the program's TFormed* and Projected*
// results as the program left them. Its overlays are full-bright.
//
// All state is class-wide; the selection and the page persist between frames and between calls
// for different entities.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tessel {

class TCamera;
class TEntity;
class TMesh;
class TSurface;

namespace debug_detail {

// The descendant the inspector shows white, the colour to give back, and the white it was given
// (to tell whether the program has painted it since).
struct Highlighted {
  std::weak_ptr<TEntity> entity;
  float red = 1.0f, green = 1.0f, blue = 1.0f;
  float shown_red = 1.0f, shown_green = 1.0f, shown_blue = 1.0f;
};

}  // namespace debug_detail

class TDebug {
 public:
  inline static int32_t cno = 0;        // selected descendant, depth-first; 0 = the entity itself
  inline static int32_t surf_no = 0;    // selected surface, 1-based; 0 when not a mesh
  inline static int32_t info = 1;       // information page, 1..5
  inline static int32_t show_ents = 1;  // 1: show the overlays
  inline static std::shared_ptr<TMesh> bounding_sphere;  // overlay meshes, made on first use
  inline static std::shared_ptr<TMesh> debug_mesh;
  inline static std::shared_ptr<TSurface> debug_surf;   // the one surface of debug_mesh
  inline static std::shared_ptr<TEntity> marker;        // kept for completeness; nothing uses it

  // Sees every line the inspector draws, (x, y, text), before it is drawn; empty by default.
  // Lets a program (or a test) log what the overlay shows.
  inline static std::function<void(int x, int y, const std::string& text)> text_listener;

  TDebug() = default;

  // Entity counts by kind, at x = 0 from y = 120 down.
  static int DebugWorld();
  // Applies the keypad to the selection below `entity`, updates the overlays, prints the header
  // and the current page; returns the selected entity (`entity` itself when nothing else is
  // selected, Null for Null). The camera may be Null: no marker, and page 4 says so.
  static std::shared_ptr<TEntity> DebugEntity(const std::shared_ptr<TEntity>& entity,
                                              const std::shared_ptr<TCamera>& camera = nullptr);
  // The translucent sphere around a mesh's bounding sphere; hidden for other entities.
  static int UpdateBoundingSphere(const std::shared_ptr<TEntity>& entity);
  // A world-space copy of `surface` of `entity`, drawn last without depth test; hidden without one.
  static int UpdateSurface(const std::shared_ptr<TEntity>& entity,
                           const std::shared_ptr<TSurface>& surface);
  // "X" at the projected centre and "O" at the projected origin; nothing without a camera.
  static int UpdateMarker(const std::shared_ptr<TEntity>& entity,
                          const std::shared_ptr<TCamera>& camera);
  // The information pages: position and matrix; surface; brushes; camera visibility.
  static int EntityInfo1(const std::shared_ptr<TEntity>& entity);
  static int EntityInfo2(const std::shared_ptr<TEntity>& entity,
                         const std::shared_ptr<TSurface>& surface);
  static int EntityInfo3(const std::shared_ptr<TEntity>& entity,
                         const std::shared_ptr<TSurface>& surface);
  static int EntityInfo4(const std::shared_ptr<TEntity>& entity,
                         const std::shared_ptr<TCamera>& camera);

  // Called by the RenderWorld command before it draws: when no DebugEntity call came since the
  // previous RenderWorld, the program has stopped inspecting and the white descendant gets its
  // own colour back before it is drawn again.
  static void WorldRenderStarts();

  // Gives the highlighted descendant its colour back, then restores every start value.
  static void ResetClassState();

 private:
  // Every line of the overlay goes through here: to text_listener, then to the screen.
  static void DrawLine(int x, int y, const std::string& text);
  // Shows `entity` white, first giving back whatever else was white; keeps its own colour.
  static void Highlight(const std::shared_ptr<TEntity>& entity);
  // Gives the descendant shown white its own colour back now (unless the program has painted it
  // since); nothing when there is none or it has been freed.
  static void EndHighlight();

  inline static debug_detail::Highlighted highlighted;
  // True when DebugEntity has been called since the last RenderWorld.
  inline static bool inspected_since_render = false;
};

}  // namespace tessel
