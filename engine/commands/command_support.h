// What every command file shares: the checks that the objects a command is given can be used.
//
// Entities (FreeEntity) and textures (FreeTexture) can be freed while a program still holds them;
// surfaces and brushes cannot. Every command refuses a freed object wherever it takes one, as the
// receiver or as any other argument: it does nothing, answers 0 (or Null, or the empty text) and
// writes one line to the debug log. The checks stand here, before the operation is reached, so
// that no operation of a freed object runs on behalf of a program.
#pragma once

#include <string>
#include <type_traits>

#include "engine/geometry/texture.h"
#include "engine/scene/entity.h"
#include "platform/console.h"

namespace tessel::commands {

// True when the object has been freed; objects of kinds that cannot be freed never are.
template <typename Object>
bool IsFreed(const Object& object) {
  if constexpr (std::is_base_of_v<TEntity, Object>) {
    return object.Freed();
  } else if constexpr (std::is_same_v<Object, TTexture>) {
    return object.freed;
  } else {
    return false;
  }
}

// A freed object given to a command does nothing and says so once in the debug log. Null passes:
// where Null is not allowed, Missing is the check.
template <typename Ref>
bool Freed(const Ref& object, const char* command) {
  if (!object || !IsFreed(*object)) return false;
  const char* kind = std::is_same_v<typename Ref::element_type, TTexture> ? "texture" : "entity";
  platform::DebugLog(std::string(command) + ": the " + kind +
                     " given has been freed; nothing done");
  return true;
}

// A command given no receiver, or a freed one, does nothing and says so once in the debug log.
template <typename Ref>
bool Missing(const Ref& receiver, const char* command) {
  if (!receiver) {
    platform::DebugLog(std::string(command) + ": the object given is Null; nothing done");
    return true;
  }
  return Freed(receiver, command);
}

}  // namespace tessel::commands
