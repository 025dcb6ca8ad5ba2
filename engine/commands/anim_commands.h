// Model and animation commands: loading B3D models, stepping the world, and playing sequences.
//
// A command takes its receiver first, then the operation's own arguments in the operation's order,
// and returns the operation's result. One line per command; docs/COMMANDS.md is the reference.
#pragma once

#include <string>

#include "engine/anim/model.h"
#include "engine/geometry/mesh.h"
#include "engine/scene/entity.h"

namespace tessel {

// ---- models: B3D and glTF 2.0 files; errors raise ModelError ("File not found", "Invalid b3d file", "Invalid b3d file version", "Invalid gltf file: ...") ----
MeshRef LoadMesh(const std::string& file, const EntityRef& parent = nullptr);      // the file's meshes collapsed into one static mesh; a cube when the file is missing
MeshRef LoadAnimMesh(const std::string& file, const EntityRef& parent = nullptr);  // the file's hierarchy with bones and animation; a cube (no parent) when the file is missing

// ---- world update and animation ----
int UpdateWorld(float anim_speed = 1);  // one step of the world: collisions resolved, then every running animation advances by its speed times anim_speed
int Animate(const EntityRef& ent, int mode = 1, float speed = 1, int seq = 0, int trans = 0);  // play a sequence: mode 0 stop, 1 loop, 2 ping-pong, 3 once; trans: blending updates
int SetAnimTime(const EntityRef& ent, float time, int seq = 0);  // pose at a frame of a sequence at once, and stop playing
int AnimSeq(const EntityRef& ent);                                // the sequence being played or posed
int AnimLength(const EntityRef& ent);                             // frames of that sequence: last minus first
float AnimTime(const EntityRef& ent);                             // frame within that sequence (0 while blending or stopped)
int Animating(const EntityRef& ent);                              // 1 while playing or blending
int ExtractAnimSeq(const EntityRef& ent, int first, int last, int seq = 0);  // frames first..last of sequence seq as a new sequence; its number
int LoadAnimSeq(const EntityRef& ent, const std::string& file);  // another model file's animation as a new sequence; its number, or 0
std::string AnimSeqName(const EntityRef& ent, int seq);           // a sequence's name (a glTF animation's), "" for none
int FindAnimSeq(const EntityRef& ent, const std::string& name);   // the sequence of that name, or -1 when none has it

}  // namespace tessel
