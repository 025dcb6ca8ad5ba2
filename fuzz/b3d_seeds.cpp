// Writes the B3D loader fuzz target's seed files into the directory given: the seed models
// (fuzz/seed_models.h: the project's sample model and a few shapes of file the loader treats
// specially) written by the B3D writer.
#include <cstdio>
#include <string>

#include "fuzz/seed_models.h"
#include "tools/b3d_writer.h"

namespace b3d = tessel::b3d;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed directory>\n", argv[0]);
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  for (const auto& [name, model] : tessel::fuzz::SeedModels()) {
    if (!b3d::Save(model, dir + name + ".b3d")) {
      std::fprintf(stderr, "cannot write %s%s.b3d\n", dir.c_str(), name.c_str());
      return 1;
    }
  }
  return 0;
}
