// The glTF library's header with the options every file of the project compiles it with: images
// are not decoded by the library (the engine's own decoders do that) and not read from files.
#pragma once

#ifndef TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE
#endif
#ifndef TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#endif
#ifndef TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#endif
#ifndef TINYGLTF_USE_CPP14
#define TINYGLTF_USE_CPP14
#endif
#include <tiny_gltf.h>
