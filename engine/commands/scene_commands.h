// Scene commands: the world, entities in their hierarchy, placement, appearance, copying and freeing, and space transforms.
//
// A command takes its receiver first, then the operation's own arguments in the operation's order,
// and returns the operation's result. One line per command; docs/COMMANDS.md is the reference.
#pragma once

#include <memory>
#include <string>

#include "engine/geometry/brush.h"
#include "engine/geometry/texture.h"
#include "engine/math/math.h"
#include "engine/scene/entity.h"
#include "engine/scene/pivot.h"

namespace tessel {

// ---- engine state ----
void RestoreStartValues();  // every class-wide variable back to its start value, every engine list emptied
int ClearWorld(int entities = 1, int brushes = 1, int textures = 1);  // free every entity and/or every texture; collision rules and filters stay

// ---- entity: creation and hierarchy ----
std::shared_ptr<TPivot> CreatePivot(const EntityRef& parent = nullptr);  // new pivot, a child of parent (Null: a root)
int EntityParent(const EntityRef& ent, const EntityRef& parent, int global = 1);  // re-parent (Null: root); global 1 keeps the world placement
EntityRef GetParent(const EntityRef& ent);                           // the parent, or Null
int CountChildren(const EntityRef& ent);                             // number of direct children
EntityRef GetChild(const EntityRef& ent, int index);                 // direct child 1..CountChildren, else Null
EntityRef FindChild(const EntityRef& ent, const std::string& name);  // first descendant of that name, depth-first
int CountAllChildren(const EntityRef& ent, int counter = 0);          // counter plus the number of every descendant
EntityRef GetChildFromAll(const EntityRef& ent, int number);          // descendant 1..CountAllChildren, numbered depth-first, else Null
EntityRef GetChildFromAll(const EntityRef& ent, int number, int& counter, const EntityRef& from = nullptr);  // the same, numbering on from counter below from (Null: ent)

// ---- entity: appearance, naming, lifecycle ----
int EntityColor(const EntityRef& ent, float red, float green, float blue);  // entity brush colour, 0-255
int EntityAlpha(const EntityRef& ent, float alpha);                         // entity brush alpha, 0-1 (0: not drawn)
int EntityShininess(const EntityRef& ent, float shininess);                 // entity brush shininess, 0-1
int EntityTexture(const EntityRef& ent, const TextureRef& texture, int frame = 0, int index = 0);  // entity texture layer 0-7
int EntityBlend(const EntityRef& ent, int blend);                           // 1 alpha, 2 multiply, 3 add (meshes: every surface too)
int EntityFX(const EntityRef& ent, int fx);                                 // FX bits
int EntityAutoFade(const EntityRef& ent, float near_distance, float far_distance);  // fade out between the two distances
int PaintEntity(const EntityRef& ent, const BrushRef& brush);               // copy the brush's settings into the entity brush
int ShowEntity(const EntityRef& ent);                                       // show again
int HideEntity(const EntityRef& ent);                                       // hide it and its descendants
int Hidden(const EntityRef& ent);                                           // 1 when it or an ancestor is hidden
int NameEntity(const EntityRef& ent, const std::string& name);              // set the name
std::string EntityName(const EntityRef& ent);                               // the name
std::string EntityClass(const EntityRef& ent);                              // "Pivot", "Mesh", "Camera" ...
int EntityOrder(const EntityRef& ent, int order);                           // draw order: >0 first without depth test, <0 last
int MeshCullRadius(const EntityRef& ent, float radius);                     // fixed culling radius
int BoundingSphereNew(const EntityRef& ent, float& x, float& y, float& z, float& radius);  // world bounding sphere
EntityRef CopyEntity(const EntityRef& ent, const EntityRef& parent = nullptr);  // copy with its subtree (meshes share surfaces)
int FreeEntity(const EntityRef& ent);                                       // remove it and its subtree from the world

// ---- entity: placement ----
int PositionEntity(const EntityRef& ent, float x, float y, float z, int global = 0);   // set local or world position
int MoveEntity(const EntityRef& ent, float x, float y, float z);                      // move along the entity's own axes
int TranslateEntity(const EntityRef& ent, float x, float y, float z, int global = 0);  // move along the parent's (or world) axes
int ScaleEntity(const EntityRef& ent, float x, float y, float z, int global = 0);      // set local or world scale
int RotateEntity(const EntityRef& ent, float pitch, float yaw, float roll, int global = 0);  // set local or world angles
int TurnEntity(const EntityRef& ent, float pitch, float yaw, float roll, int global = 0);    // add to the local angles
int PointEntity(const EntityRef& ent, const EntityRef& target, float roll = 0);             // face another entity

// ---- entity: placement queries ----
float EntityX(const EntityRef& ent, int global = 0);       // local or world x
float EntityY(const EntityRef& ent, int global = 0);       // local or world y
float EntityZ(const EntityRef& ent, int global = 0);       // local or world z
float EntityPitch(const EntityRef& ent, int global = 0);   // local or world pitch (positive looks down)
float EntityYaw(const EntityRef& ent, int global = 0);     // local or world yaw (positive turns left)
float EntityRoll(const EntityRef& ent, int global = 0);    // local or world roll
float EntityScaleX(const EntityRef& ent, int global = 0);  // local or world scale on x
float EntityScaleY(const EntityRef& ent, int global = 0);  // local or world scale on y
float EntityScaleZ(const EntityRef& ent, int global = 0);  // local or world scale on z
float GetMatElement(const EntityRef& ent, int column, int row);  // world matrix element, 0..3 each
float EntityDistance(const EntityRef& ent, const EntityRef& other);  // distance between world positions
float EntityDistanceSquared(const EntityRef& ent, const EntityRef& other);  // its square, without the root
float DeltaYaw(const EntityRef& ent, const EntityRef& target);      // world yaw of the direction to target
float DeltaPitch(const EntityRef& ent, const EntityRef& target);    // world pitch of the direction to target

// ---- space transforms (Null = world space) ----
TVector TFormPoint(float x, float y, float z, const EntityRef& src, const EntityRef& dest);   // point from src space to dest space
TVector TFormVector(float x, float y, float z, const EntityRef& src, const EntityRef& dest);  // direction, translation ignored
TVector TFormNormal(float x, float y, float z, const EntityRef& src, const EntityRef& dest);  // direction, then unit length
float TFormedX();  // x of the last space transform
float TFormedY();  // y of the last space transform
float TFormedZ();  // z of the last space transform

}  // namespace tessel
