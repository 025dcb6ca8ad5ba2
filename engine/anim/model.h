// TModel: loading B3D and glTF 2.0 model files into meshes, bones and their animation. Which
// reader a file goes to is decided by its content, not its name.
//
// The file is outside input and never trusted: entries that do not fit what was read before
// (indices beyond their tables, counts beyond the chunk or the file, key frames further beyond the
// frame count than the file holds keys for, nesting beyond 100 levels) are skipped, nothing is read
// or written outside a buffer and nothing is allocated by an unchecked count. The file is closed
// and the current directory restored on every path, errors included.
//
// Errors are exceptions whose what() is exactly "File not found", "Invalid b3d file" or
// "Invalid b3d file version", or for glTF "Invalid gltf file: " and what was wrong.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "engine/geometry/mesh.h"

namespace tessel {

namespace platform {
class ReadStream;
}

class TSurface;

// A model file could not be loaded; what() is the message for the user.
class ModelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TModel {
 public:
  // The hierarchy of the file under `parent` (Null: a root), with its bones and animation. A name
  // ending in ".3ds" is read as ".b3d". When no file or folder of that name exists, a cube (no
  // parent) instead. Raises ModelError.
  static MeshRef LoadAnimMesh(const std::string& file, const EntityRef& parent = nullptr);
  // The file's meshes collapsed into one static mesh under `parent`: no bones, no animation.
  // Same name rules, cube and errors.
  static MeshRef LoadMesh(const std::string& file, const EntityRef& parent = nullptr);
  // The loader: the root entity when it is a mesh, else Null (a hierarchy without a mesh at its
  // root is freed again). Only regular files are read. Texture files are looked for relative to
  // the model's folder, which is the current directory during the load. Raises ModelError.
  static MeshRef LoadAnimB3D(const std::string& file, const EntityRef& parent = nullptr);
  // The glTF 2.0 reader (.gltf with its buffer and image files or data: URIs, or .glb): the
  // file's default scene under `parent` as the B3D reader would make it. Raises ModelError
  // ("File not found", "Invalid gltf file: " and what was wrong).
  static MeshRef LoadAnimGltf(const std::string& file, const EntityRef& parent = nullptr);
  // Whether a file's content is glTF: the binary container's "glTF" or JSON's '{' after blanks.
  static bool IsGltf(const std::string& file);
  // The loader on a file already in memory; texture names are relative to the current directory.
  static MeshRef ReadB3D(platform::ReadStream& stream, const EntityRef& parent = nullptr);
  // LoadMesh's second half: `loaded` hidden, collapsed into one new mesh under `parent`, and freed.
  // Null for a Null `loaded`.
  static MeshRef CollapseModel(const MeshRef& loaded, const EntityRef& parent = nullptr);

  // 1 for the nine chunk tags the loader knows, else 0.
  static int NewTag(const std::string& tag);
  // The next (up to) four bytes as characters; the read position does not move.
  static std::string ReadTag(platform::ReadStream& stream);
  // Bytes up to a zero byte (read and dropped) or the end of the stream, one character each.
  static std::string b3dReadString(platform::ReadStream& stream);
  // Cuts a surface's vertex arrays down to the range its triangles use (vmin..vmax) and renumbers
  // its triangles; vmin and vmax keep the file's numbering.
  static void TrimVerts(TSurface& surf);
};

}  // namespace tessel
