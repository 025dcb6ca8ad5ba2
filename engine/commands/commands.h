// Tessel commands: the flat functions a program drives the engine with.
//
// One line per command, grouped by subsystem. A command takes its receiver first, then the
// operation's own arguments in the operation's order, and returns the operation's result.
#pragma once

#include <string>
#include <string_view>

#include "engine/math/math.h"
#include "engine/render/camera.h"
#include "engine/scene/entity.h"
#include "engine/scene/pivot.h"

namespace tessel {

// ---- engine state ----
void RestoreStartValues();  // every class-wide variable back to its start value, every engine list emptied

// ---- graphics ----
int Graphics3D(int width, int height, int depth = 0, int mode = 2, int rate = 60, int flags = -1);  // open the 3D window (mode 0/1 full screen, 2+ window); exits with a message when impossible
int DisplayInfo(int log = 0);  // hardware report: 0 to the console, else to "TesselLog.txt"

// ---- 2D overlay ----
int BeginVex2D();                                   // enter the 2D layer's state
int EndVex2D();                                     // back to the engine's 3D state
int Text(int x, int y, std::string_view text);      // white 8x16 text at viewport pixels, in the 3D state

// ---- entity: creation and hierarchy ----
std::shared_ptr<TPivot> CreatePivot(const EntityRef& parent = nullptr);  // new pivot, a child of parent (Null: a root)
int EntityParent(const EntityRef& ent, const EntityRef& parent, int global = 1);  // re-parent (Null: root); global 1 keeps the world placement
EntityRef GetParent(const EntityRef& ent);                           // the parent, or Null
int CountChildren(const EntityRef& ent);                             // number of direct children
EntityRef GetChild(const EntityRef& ent, int index);                 // direct child 1..CountChildren, else Null
EntityRef FindChild(const EntityRef& ent, const std::string& name);  // first descendant of that name, depth-first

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
float DeltaYaw(const EntityRef& ent, const EntityRef& target);      // world yaw of the direction to target
float DeltaPitch(const EntityRef& ent, const EntityRef& target);    // world pitch of the direction to target

// ---- space transforms (Null = world space) ----
TVector TFormPoint(float x, float y, float z, const EntityRef& src, const EntityRef& dest);   // point from src space to dest space
TVector TFormVector(float x, float y, float z, const EntityRef& src, const EntityRef& dest);  // direction, translation ignored
TVector TFormNormal(float x, float y, float z, const EntityRef& src, const EntityRef& dest);  // direction, then unit length
float TFormedX();  // x of the last space transform
float TFormedY();  // y of the last space transform
float TFormedZ();  // z of the last space transform

// ---- cameras ----
CameraRef CreateCamera(const EntityRef& parent = nullptr);  // new camera over the whole window
int CameraViewport(const CameraRef& cam, int x, int y, int width, int height);  // viewport, x and y from the window's top-left
int CameraClsColor(const CameraRef& cam, float red, float green, float blue);    // clear colour, 0-255
int CameraClsMode(const CameraRef& cam, int color, int zbuffer);                 // 1 clears that buffer
int CameraRange(const CameraRef& cam, float near_distance, float far_distance);  // near and far clipping distances
int CameraZoom(const CameraRef& cam, float zoom);                                // 1 = 90-degree horizontal view
int CameraProjMode(const CameraRef& cam, int mode);                              // 0 none, 1 perspective, 2 orthographic
int CameraFogMode(const CameraRef& cam, int mode);                               // 0 off, 1 linear fog
int CameraFogColor(const CameraRef& cam, float red, float green, float blue);    // fog colour, 0-255
int CameraFogRange(const CameraRef& cam, float near_distance, float far_distance);  // where fog starts and is total
int CameraProject(const CameraRef& cam, float x, float y, float z);  // world point to viewport pixels (ProjectedX/Y/Z)
float ProjectedX();  // viewport x of the last CameraProject
float ProjectedY();  // viewport y (downwards) of the last CameraProject
float ProjectedZ();  // depth 0-1 of the last CameraProject
float EntityInView(const EntityRef& ent, const CameraRef& cam);  // 0 when outside the camera's last view, else a depth key

// ---- math ----
float VectorYaw(float x, float y, float z);    // yaw in degrees of a direction
float VectorPitch(float x, float y, float z);  // pitch in degrees of a direction

}  // namespace tessel
