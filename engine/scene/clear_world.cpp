// TGlobal::ClearWorld: the world torn down through the engine-wide lists and the freeing
// operations of entities and textures.
#include <memory>

#include "engine/collision/pick.h"
#include "engine/geometry/texture.h"
#include "engine/scene/entity.h"
#include "engine/scene/global.h"

namespace tessel {

int TGlobal::ClearWorld(int entities, int brushes, int textures) {
  // Brushes live in no engine list: they go with the surfaces and entities that use them.
  (void)brushes;
  if (entities != 0) {
    // Freeing a parent takes its subtree out of entity_list while the walk runs; the list's
    // iterator steps over removed links, so every entity is freed exactly once.
    for (const EntityRef& ent : TEntity::entity_list) ent->FreeEntity();
    TPick::ent_list.Clear();
    TPick::picked_ent.reset();
    TPick::picked_surface.reset();
  }
  if (textures != 0) {
    for (const TextureRef& texture : TTexture::tex_list) texture->FreeTexture();
  }
  return 0;
}

}  // namespace tessel
