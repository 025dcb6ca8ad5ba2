// The glTF library, compiled into the engine (and into the project's glTF writer) from its header.
#define TINYGLTF_IMPLEMENTATION
#include "engine/anim/gltf_library.h"
