// TDebug: the on-screen inspector's class-wide state.
#pragma once

#include <cstdint>
#include <memory>

namespace tessel {

class TEntity;
class TSurface;

class TDebug {
 public:
  inline static int32_t cno = 0;        // selected descendant, depth-first; 0 = the entity itself
  inline static int32_t surf_no = 0;    // selected surface, 1-based; 0 when not a mesh
  inline static int32_t info = 1;       // information page, 1..5
  inline static int32_t show_ents = 1;  // 1: show the overlays
  inline static std::shared_ptr<TEntity> bounding_sphere;  // overlay meshes, made on first use
  inline static std::shared_ptr<TEntity> debug_mesh;
  inline static std::shared_ptr<TSurface> debug_surf;
  inline static std::shared_ptr<TEntity> marker;

  static void ResetClassState();
};

}  // namespace tessel
