// libFuzzer target: arbitrary bytes through the model loader, as LoadAnimMesh and LoadMesh would
// read a model file. Needs no display: textures named by an input are looked for and, without a
// window, not uploaded. After each load the result is checked for what every consumer relies on
// (fuzz/model_checks.h), then collapsed as LoadMesh does.
#include <tessel.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/anim/model.h"
#include "fuzz/model_checks.h"
#include "platform/console.h"
#include "platform/files.h"

using namespace tessel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every skipped entry writes a line to the debug log; thousands a second only slow the search.
  platform::SetDebugLogSink([](std::string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto stream = platform::ReadStream::FromBytes(std::vector<uint8_t>(data, data + size));
  try {
    fuzz::CheckModel(TModel::ReadB3D(*stream));
  } catch (const ModelError&) {
  }
  // Nothing of the input outlives it: every entity, texture and list is released.
  RestoreStartValues();
  return 0;
}
