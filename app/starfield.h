// The fly-through's scenery: 25,000 camera-facing star quads in random-walk clusters around the
// origin, repeated as a 5 x 5 x 5 grid of mesh copies 2,000 units apart so that the program's
// 2,000-unit origin shift cannot be seen.
//
// Every star writes its four vertices into a surface shared by all stars, so each grid copy draws
// the field as a handful of surfaces. A surface addresses at most 65,536 vertices: when the current
// one cannot take four more, the next quad starts a fresh surface on the same mesh and every later
// quad follows it (the grid copies share the mesh's surface list, so they draw every surface).
//
// Not here: input, camera motion, the origin shift (app/flight.*).
#pragma once

#include <tessel.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessel::app {

// One star: a square of four consecutive vertices (v .. v + 3) and two triangles in `surf`, kept
// facing a camera by rewriting its corners.
class TQuad {
 public:
  TQuad() = default;
  TQuad(const TQuad&) = default;
  TQuad& operator=(const TQuad&) = default;
  virtual ~TQuad() = default;

  float x = 0.0f, y = 0.0f, z = 0.0f;  // centre in the mesh's local space
  int32_t row = 0, col = 0;
  float scalex = 1.0f, scaley = 1.0f;  // half-width and half-height in world units
  std::array<int32_t, 3> RGB = {255, 255, 255};  // vertex colour, 0-255
  float Alpha = 1.0f;                             // vertex alpha, 0-1
  int32_t v = 0;                                  // first vertex in surf once added
  MeshRef mesh;                                   // owner of surf; fresh surfaces go on it
  SurfaceRef surf;

  // Appends the four vertices (at the origin, coloured, with texture cell row/col) and the
  // triangles (v, v+1, v+2), (v, v+2, v+3). A surface that cannot take four more vertices is left
  // for a new one on `mesh`, which becomes `surf`.
  virtual void Add(int32_t row, int32_t col);
  // Places the corners v .. v+3 at p - r - u, p - r + u, p + r + u, p + r - u, where r and u are
  // the camera's right and up axes scaled by scalex and scaley.
  virtual void Update(const EntityRef& camera);
};

// Quads star_list[first_quad .. first_quad + quads - 1], whose vertices follow each other in
// `surf` from `first_vertex` on. `square` when every one of them has scaley equal to scalex.
struct StarRun {
  SurfaceRef surf;
  int32_t first_vertex = 0;
  size_t first_quad = 0;
  size_t quads = 0;
  bool square = true;
};

// The quads as the frame reads them, in star_list order: x, y, z and scalex of each quad side by
// side (one stream of 16 bytes a quad), scaley apart (read only for runs that are not square), and
// the runs of quads that lie one after another on one surface. A copy of star_list's fields, made
// by LayOutStars.
struct StarLayout {
  std::vector<float> quads;  // 4 per quad: x, y, z, scalex
  std::vector<float> scaley;
  std::vector<StarRun> runs;
  size_t Count() const { return scaley.size(); }
};

struct StarField {
  MeshRef star_mesh;   // the source mesh, under `world`, hidden once the grid is built
  SurfaceRef star_surf;  // the surface the next star would be added to
  TextureRef star_tex;   // Null when the sprite could not be loaded (stars draw untextured)
  std::vector<std::shared_ptr<TQuad>> star_list;  // creation order
  std::vector<EntityRef> grid_list;               // the 125 copies, i outermost, k innermost
  StarLayout layout;  // star_list laid out for the frame's re-facing
};

inline constexpr int kStarCount = 25000;
inline constexpr int kGridSide = 5;
inline constexpr float kGridSpacing = 2000.0f;

// Builds the field under `world` with the sprite `texture_file`, faces every star to `cam` and
// makes the grid. Star positions come from platform::RandomRange: seed it for a fixed field.
StarField BuildStarField(const EntityRef& cam, const EntityRef& world, const std::string& texture_file);

// Copies the centres, half-sizes and places of star_list's quads into field.layout. BuildStarField
// calls it; call it again after changing the quads' fields or surfaces. UpdateStarField calls it
// itself when star_list's length no longer matches the layout.
void LayOutStars(StarField& field);

// Per frame: re-faces every star to `cam` (to the bit the corners TQuad::Update gives, written
// straight into each surface run's stored positions) and fades each grid copy with its distance:
// alpha 1 at 1,000 units, 0 at 6,000, unclamped. Allocates nothing while the layout stands.
void UpdateStarField(StarField& field, const EntityRef& cam);

// The distance fade of one grid copy.
// The colour table of the stars by colour key: sets rgb and returns true, or returns false where the
// key leaves a star white (0.8 up to 0.9, above 1, negative).
bool StarColour(float key, std::array<int32_t, 3>& rgb);

inline float GridAlpha(float distance) { return 1.0f - (distance - 1000.0f) * 0.0002f; }

}  // namespace tessel::app
