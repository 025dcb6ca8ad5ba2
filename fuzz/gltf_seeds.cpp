// Writes the glTF loader fuzz target's seed files into the directory given: the seed models
// (fuzz/seed_models.h: the project's sample model and a few small shapes) written by the glTF
// writer in each of its layouts: binary (.glb), text with its data embedded (data: URIs) and
// text with the data in a .bin beside it. The fuzz target copies the .bin files of the seed
// folder beside its input, so the external seeds find their buffers there.
#include <cstdio>
#include <string>

#include "fuzz/seed_models.h"
#include "tools/gltf_writer.h"

namespace gltf = tessel::gltf;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed directory>\n", argv[0]);
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  struct Layout {
    gltf::Layout layout;
    const char* suffix;
  };
  const Layout layouts[] = {{gltf::Layout::kBinary, ".glb"},
                            {gltf::Layout::kEmbedded, "_embedded.gltf"},
                            {gltf::Layout::kExternal, "_external.gltf"}};
  for (const auto& [name, model] : tessel::fuzz::SeedModels()) {
    for (const Layout& l : layouts) {
      const std::string path = dir + name + l.suffix;
      if (!gltf::Save(model, path, l.layout)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
      }
    }
  }
  return 0;
}
