#include "engine/anim/sequence_names.h"

#include <algorithm>
#include <map>

namespace tessel::sequence_names {
namespace {

// Keyed by ownership: an expired key still holds its place, so a new entity at the same address
// never meets it. Expired entries are dropped whenever names are set.
std::map<std::weak_ptr<TEntity>, std::vector<std::string>, std::owner_less<std::weak_ptr<TEntity>>>&
Table() {
  static std::map<std::weak_ptr<TEntity>, std::vector<std::string>,
                  std::owner_less<std::weak_ptr<TEntity>>>
      table;
  return table;
}

}  // namespace

void Set(const EntityRef& ent, std::vector<std::string> names) {
  auto& table = Table();
  for (auto it = table.begin(); it != table.end();)
    it = it->first.expired() ? table.erase(it) : std::next(it);
  if (ent) table[ent] = std::move(names);
}

std::string Get(const EntityRef& ent, int seq) {
  const auto& table = Table();
  const auto it = table.find(ent);
  if (it == table.end() || seq < 0 || static_cast<size_t>(seq) >= it->second.size()) return "";
  return seq > ent->no_seqs ? "" : it->second[static_cast<size_t>(seq)];
}

int Find(const EntityRef& ent, const std::string& name) {
  if (name.empty()) return -1;
  const auto& table = Table();
  const auto it = table.find(ent);
  if (it == table.end()) return -1;
  const auto& names = it->second;
  const int count = std::min(static_cast<int>(names.size()), ent->no_seqs + 1);
  for (int i = 0; i < count; ++i) {
    if (names[static_cast<size_t>(i)] == name) return i;
  }
  return -1;
}

}  // namespace tessel::sequence_names
