// TSprite: creation, the sprite settings, billboard matrices, culling and copying.
#include "engine/render/sprite.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/geometry/surface.h"
#include "engine/geometry/texture.h"
#include "engine/render/camera.h"
#include "engine/scene/global.h"
#include "platform/console.h"

namespace tessel {

SpriteRef TSprite::CreateSprite(const EntityRef& parent) {
  SpriteRef sprite(new TSprite());
  sprite->class_name = "Sprite";
  sprite->RegisterEntity(parent);
  const SurfaceRef surf = sprite->CreateSurface();
  // Wound clockwise as seen from the camera the square faces.
  surf->AddVertex(-1.0f, -1.0f, 0.0f, 0.0f, 1.0f);
  surf->AddVertex(-1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
  surf->AddVertex(1.0f, 1.0f, 0.0f, 1.0f, 0.0f);
  surf->AddVertex(1.0f, -1.0f, 0.0f, 1.0f, 1.0f);
  surf->AddTriangle(0, 1, 2);
  surf->AddTriangle(0, 2, 3);
  sprite->EntityFX(kFxFullBright);
  return sprite;
}

SpriteRef TSprite::LoadSprite(const std::string& file, int flags, const EntityRef& parent) {
  SpriteRef sprite = CreateSprite(parent);
  const TextureRef texture = TTexture::LoadTexture(file, flags);
  if (texture) {
    sprite->EntityTexture(texture, 0, 0);
  } else {
    platform::DebugLog("LoadSprite: no texture could be loaded from " + file +
                       "; the sprite stays untextured");
  }
  if ((flags & (kTexAlpha | kTexMasked)) == 0) sprite->EntityBlend(kBlendAdd);
  return sprite;
}

int TSprite::RotateSprite(float new_angle) {
  angle = new_angle;
  return 0;
}

int TSprite::ScaleSprite(float x, float y) {
  scale_x = x;
  scale_y = y;
  return 0;
}

int TSprite::HandleSprite(float x, float y) {
  handle_x = x;
  handle_y = y;
  return 0;
}

int TSprite::SpriteViewMode(int mode) {
  view_mode = mode;
  return 0;
}

void TSprite::FaceCamera(const TCamera& camera) {
  if (view_mode == 2) {
    mat_sp.Overwrite(mat);
    if (scale_x != 1.0f || scale_y != 1.0f) mat_sp.Scale(scale_x, scale_y, 1.0f);
    return;
  }
  const float x = mat.grid[3][0];
  const float y = mat.grid[3][1];
  const float z = mat.grid[3][2];
  mat.Overwrite(camera.mat);
  mat.grid[3][0] = x;
  mat.grid[3][1] = y;
  mat.grid[3][2] = z;
  mat_sp.Overwrite(mat);
  // Roll, then scale, then the handle: the handle is measured in scaled units along rolled axes.
  if (angle != 0.0f) mat_sp.RotateRoll(angle);
  if (scale_x != 1.0f || scale_y != 1.0f) mat_sp.Scale(scale_x, scale_y, 1.0f);
  if (handle_x != 0.0f || handle_y != 0.0f) mat_sp.Translate(-handle_x, -handle_y, 0.0f);
}

int TGlobal::UpdateSprites(const TCamera& camera, const std::vector<TMesh*>& list) {
  for (TMesh* mesh : list) {
    if (auto* sprite = dynamic_cast<TSprite*>(mesh)) sprite->FaceCamera(camera);
  }
  return 0;
}

void TSprite::CullSphere(float& x, float& y, float& z, float& r) const {
  const float(&g)[4][4] = mat.grid;
  x = g[3][0];
  y = g[3][1];
  z = -g[3][2];
  // The drawn size follows the matrix the sprite is drawn with: its own placement, or the
  // orientation and scale of the camera that last turned it. Its entity scale counts as well, so
  // a sprite not yet turned is never measured too small.
  float entity_x, entity_y, entity_z;
  WorldScale(entity_x, entity_y, entity_z);
  float world_scale = std::max({std::fabs(entity_x), std::fabs(entity_y), std::fabs(entity_z)});
  for (int row = 0; row < 3; ++row) {
    const float len =
        std::sqrt(g[row][0] * g[row][0] + g[row][1] * g[row][1] + g[row][2] * g[row][2]);
    world_scale = std::max(world_scale, len);
  }
  if (cull_radius < 0.0f) {  // chosen by the user
    r = -cull_radius * world_scale;
    return;
  }
  // The farthest corner of the box from the sprite's position once the handle and the sprite
  // scale are applied; the roll turns the square about that position and changes no distance.
  const float hx = view_mode == 2 ? 0.0f : handle_x;
  const float hy = view_mode == 2 ? 0.0f : handle_y;
  const float ex = std::max(std::fabs(min_x - hx), std::fabs(max_x - hx)) * std::fabs(scale_x);
  const float ey = std::max(std::fabs(min_y - hy), std::fabs(max_y - hy)) * std::fabs(scale_y);
  const float ez = std::max(std::fabs(min_z), std::fabs(max_z));
  r = std::sqrt(ex * ex + ey * ey + ez * ez) * world_scale;
}

EntityRef TSprite::NewOfSameClass() const { return SpriteRef(new TSprite()); }

void TSprite::CopyClassFields(TEntity& copy_entity) const {
  auto& copy = static_cast<TSprite&>(copy_entity);
  copy.auto_fade = auto_fade;
  copy.fade_near = fade_near;
  copy.fade_far = fade_far;
  if (brush) copy.brush = brush->Copy();
  // The square is shared; the copy measures its own box from it when it first needs one.
  copy.surf_list = surf_list;
  copy.mat_sp = mat_sp;
  copy.angle = angle;
  copy.scale_x = scale_x;
  copy.scale_y = scale_y;
  copy.handle_x = handle_x;
  copy.handle_y = handle_y;
  copy.view_mode = view_mode;
}

}  // namespace tessel
