// Names of animation sequences (a glTF file's animations), kept beside the entities they belong
// to. An entity's names go with the entity: a freed entity's are never answered for another.
// Copies of an entity do not carry them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/entity.h"

namespace tessel::sequence_names {

void Set(const EntityRef& ent, std::vector<std::string> names);  // by sequence number
std::string Get(const EntityRef& ent, int seq);                  // "" for none
int Find(const EntityRef& ent, const std::string& name);         // -1 for none

}  // namespace tessel::sequence_names
