// Writing glTF 2.0 model files: the project's own models for tests, fuzz seeds and benchmarks.
//
// Save turns the model description of the B3D writer (tools/b3d_writer.h) into a glTF file that
// the engine loads as the same model as the B3D file of that description. Nothing here depends
// on the engine; the files are written through the glTF library the engine compiles in.
//
// Frames: the description is in the engine's left-handed frame, glTF is right-handed with the
// same +y up; z is negated (positions, normals, rotations, matrices) and the corners of every
// triangle are reversed (fronts are clockwise on screen in the engine, counter-clockwise in glTF),
// which keeps fronts as fronts. Texture coordinates are written as they are.
#pragma once

#include <string>

#include "tools/b3d_writer.h"

namespace tessel::gltf {

enum class Layout {
  kExternal,
  kEmbedded,
  kBinary
};  // .gltf + .bin (+ image files), .gltf with data: URIs, .glb

// Writes the project's model description (tools/b3d_writer.h) as glTF 2.0: same nodes, meshes,
// brushes as materials, textures by file name, bones as a skin with inverse bind matrices, weights
// as JOINTS_0/WEIGHTS_0, keys as one animation (times = frame / fps). Coordinates converted so the
// engine loads the same model as from the B3D file. False when it cannot be written.
//
// Textures are named by file name relative to the model's folder. With kEmbedded and kBinary a
// texture file found there when saving is embedded (a data: URI, a buffer view of the .glb)
// instead; one not found stays named. Every mesh node holds one primitive per triangle set, all
// reading the node's whole vertex list; a mesh node with bones below it is skinned by those bones
// in file order (the B3D loader's bone numbering).
bool Save(const b3d::Model& model, const std::string& path, Layout layout = Layout::kBinary);

}  // namespace tessel::gltf
