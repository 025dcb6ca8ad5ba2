// TEntity: the abstract base of everything placed in the scene graph.
//
// Class-wide state: the list of every live entity and the result registers of the space transforms.
#pragma once

#include <memory>

#include "engine/scene/object_list.h"

namespace tessel {

class TEntity : public std::enable_shared_from_this<TEntity> {
 public:
  virtual ~TEntity() = default;

  // Every live entity, sorted by descending order (see EntityListAdd).
  inline static TList<TEntity> entity_list;
  // The result of the last TFormPoint, TFormVector or TFormNormal.
  inline static float tformed_x = 0.0f;
  inline static float tformed_y = 0.0f;
  inline static float tformed_z = 0.0f;

  static void ResetClassState();

 protected:
  TEntity() = default;
};

}  // namespace tessel
