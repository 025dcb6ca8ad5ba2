// TCamera: an entity that renders the world into a viewport.
#pragma once

#include "engine/scene/entity.h"

namespace tessel {

class TCamera : public TEntity {
 public:
  // Every live camera, in the same order rule as the entity list; rendered front to back.
  inline static TList<TCamera> cam_list;
  // The result of the last CameraProject: viewport pixels from the top-left, and the 0-1 depth.
  inline static float projected_x = 0.0f;
  inline static float projected_y = 0.0f;
  inline static float projected_z = 0.0f;

  static void ResetClassState();
};

}  // namespace tessel
