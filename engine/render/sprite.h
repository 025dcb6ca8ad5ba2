// TSprite: a textured 2 x 2 square that turns to face the camera drawing it.
//
// A sprite is an ordinary mesh of one surface, drawn by the mesh drawing; what makes it a sprite is
// its billboard matrix mat_sp, which UpdateSprites rebuilds for every camera just before that
// camera draws, and which the drawing uses instead of the entity matrix. The sprite's own roll
// angle, scale and handle (pivot offset) are applied only in mat_sp, never in the entity matrix
// that its children, picking and collisions read.
//
// Facing (view_mode other than 2): mat_sp is the camera's world matrix (orientation and scale) at
// the sprite's world position, then rolled by `angle`, scaled by (scale_x, scale_y, 1) and moved by
// (-handle_x, -handle_y, 0) — in that order, so the handle is measured in scaled sprite units along
// the rolled axes. The sprite's entity matrix takes the camera's orientation too, and keeps it
// until the sprite is next placed. View mode 2: the entity's own matrix, scaled by (scale_x,
// scale_y, 1); angle and handle are not used.
//
// With several cameras each one turns the sprite to itself before drawing; a camera that culls the
// sprite leaves it with the matrix of the last camera that drew it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/geometry/mesh.h"

namespace tessel {

class TCamera;
class TSprite;
using SpriteRef = std::shared_ptr<TSprite>;

class TSprite : public TMesh {
 public:
  float angle = 0.0f;     // roll in the sprite's own plane, degrees
  float scale_x = 1.0f;   // horizontal scale of the 2 x 2 square
  float scale_y = 1.0f;   // vertical scale
  float handle_x = 0.0f;  // pivot offset in sprite units (the square spans -1 .. 1)
  float handle_y = 0.0f;
  int32_t view_mode = 1;  // 2: keep the entity's own orientation; anything else: face the camera

  // A full-bright square under `parent` (Null: a root): class "Sprite", one surface of four
  // vertices (-1..1 on x and y, z 0) and two triangles, FX 1.
  static SpriteRef CreateSprite(const EntityRef& parent = nullptr);
  // CreateSprite, textured from the image file. Without the alpha (2) or masked (4) flag the sprite
  // is additive, so a plain image is drawn as light on the scene. A file that cannot be loaded
  // leaves an untextured sprite (and the loader's log line).
  static SpriteRef LoadSprite(const std::string& file, int flags = 1,
                              const EntityRef& parent = nullptr);

  int RotateSprite(float new_angle);
  int ScaleSprite(float x, float y);
  int HandleSprite(float x, float y);
  int SpriteViewMode(int mode);

  // Rebuilds mat_sp for `camera` (see the header comment).
  void FaceCamera(const TCamera& camera);

  // The sphere a camera culls with: the world position, with a radius that covers the square as
  // it is drawn whatever way it faces — grown by the sprite scale and the handle offset.
  void CullSphere(float& x, float& y, float& z, float& r) const override;

 protected:
  TSprite() = default;
  EntityRef NewOfSameClass() const override;
  // The mesh fields without the animation state; surf_list shared, box and collision tree the
  // copy's own; mat_sp and the sprite fields copied.
  void CopyClassFields(TEntity& copy) const override;
};

}  // namespace tessel
