// Tessel commands: the flat functions a program drives the engine with.
//
// One line per command, grouped by subsystem. A command takes its receiver first, then the
// operation's own arguments in the operation's order, and returns the operation's result.
#pragma once

#include <string>
#include <string_view>

#include "engine/anim/model.h"
#include "engine/geometry/brush.h"
#include "engine/geometry/mesh.h"
#include "engine/geometry/surface.h"
#include "engine/geometry/texture.h"
#include "engine/math/math.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/sprite.h"
#include "engine/scene/entity.h"
#include "engine/scene/pivot.h"

namespace tessel {

// ---- engine state ----
void RestoreStartValues();  // every class-wide variable back to its start value, every engine list emptied

// ---- graphics ----
int Graphics3D(int width, int height, int depth = 0, int mode = 2, int rate = 60, int flags = -1);  // open the 3D window (mode 0/1 full screen, 2+ window); exits with a message when impossible
int DisplayInfo(int log = 0);  // hardware report: 0 to the console, else to "TesselLog.txt"

// ---- rendering ----
int RenderWorld();                                     // draw every visible camera's view into the back buffer
int AmbientLight(float red, float green, float blue);  // ambient light colour, 0-255 (default 127.5 each)
int AntiAlias(int samples);                            // full-scene anti-aliasing passes: 0 off; 1-6, 8, 9, 12, 16
int Wireframe(int enable);                             // 1 draws front faces as lines
int SaveScreenshot(const std::string& file);           // the back buffer as a PNG file (before Flip): 1 written, 0 not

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

// ---- lights ----
LightRef CreateLight(int type = 1, const EntityRef& parent = nullptr);  // 1 directional, 2 point, 3 spot; Null when eight lights are in use
int LightRange(const LightRef& light, float range);                    // distance at which a point or spot light has its full colour
int LightColor(const LightRef& light, float red, float green, float blue);  // light colour, 0-255
int LightConeAngles(const LightRef& light, float inner, float outer);  // spot cone, full angles in degrees (outer: the cut-off)
// ---- sprites ----
SpriteRef CreateSprite(const EntityRef& parent = nullptr);  // full-bright 2 x 2 square facing every camera
SpriteRef LoadSprite(const std::string& file, int flags = 1, const EntityRef& parent = nullptr);  // sprite textured from an image; additive unless flags has 2 or 4
int RotateSprite(const SpriteRef& sprite, float angle);     // roll in the screen plane, degrees
int ScaleSprite(const SpriteRef& sprite, float x, float y);  // width and height factors of the square
int HandleSprite(const SpriteRef& sprite, float x, float y);  // the point (-1..1 each) placed on the position
int SpriteViewMode(const SpriteRef& sprite, int mode);      // 1 face the camera, 2 keep the entity's orientation

// ---- brushes ----
BrushRef CreateBrush(float red = 255, float green = 255, float blue = 255);  // new brush of that colour (0-255)
BrushRef LoadBrush(const std::string& file, int flags = 1, float u_scale = 1, float v_scale = 1);  // brush whose layer 0 is the loaded texture
int FreeBrush(const BrushRef& brush);                                     // nothing: a brush goes when unused
int BrushColor(const BrushRef& brush, float red, float green, float blue);  // colour, 0-255
int BrushAlpha(const BrushRef& brush, float alpha);                       // opacity, 0-1
int BrushShininess(const BrushRef& brush, float shininess);               // specular strength, 0-1
int BrushTexture(const BrushRef& brush, const TextureRef& texture, int frame = 0, int index = 0);  // texture layer 0-7
int BrushBlend(const BrushRef& brush, int blend);                         // 1 alpha, 2 multiply, 3 add
int BrushFX(const BrushRef& brush, int fx);                               // FX bits
BrushRef GetEntityBrush(const EntityRef& ent);                            // a copy of the entity's brush
BrushRef GetSurfaceBrush(const SurfaceRef& surf);                         // a copy of the surface's brush
int CompareBrushes(const BrushRef& a, const BrushRef& b);                 // 1 when both paint alike (both Null: 1)

// ---- textures ----
TextureRef CreateTexture(int width, int height, int flags = 1, int frames = 1);  // blank texture
TextureRef LoadTexture(const std::string& file, int flags = 1);                  // texture from an image file
TextureRef LoadAnimTexture(const std::string& file, int flags, int frame_width, int frame_height, int first_frame, int frame_count);  // frames cut from a strip or grid
int FreeTexture(const TextureRef& texture);                      // out of the texture list, GL textures deleted
int TextureBlend(const TextureRef& texture, int blend);          // 0/1 replace, 2 multiply, 3 add, 4 dot3, 5 multiply x2
int TextureCoords(const TextureRef& texture, int coords);        // texture-coordinate set 0 or 1
int ScaleTexture(const TextureRef& texture, float u, float v);   // repeat size in coordinate units
int PositionTexture(const TextureRef& texture, float u, float v);  // offset of the texture
int RotateTexture(const TextureRef& texture, float angle);       // rotation in degrees
int TextureWidth(const TextureRef& texture);                     // texels of a frame, after resizing
int TextureHeight(const TextureRef& texture);                    // texels of a frame, after resizing
std::string TextureName(const TextureRef& texture);              // absolute path with "/" separators
int SetCubeFace(const TextureRef& texture, int face);            // face BackBufferToTex writes, 0-5
int SetCubeMode(const TextureRef& texture, int mode);            // 1 reflection, 2 normal
int BackBufferToTex(const TextureRef& texture, int level = 0, int frame = 0);  // copy the back buffer's top-left into it
int CountMipmaps(const TextureRef& texture);                     // last mipmap level (0: none)
int MipmapWidth(const TextureRef& texture, int level);           // width of a mipmap level
int MipmapHeight(const TextureRef& texture, int level);          // height of a mipmap level
TextureRef GetBrushTexture(const BrushRef& brush, int index = 0);  // the texture of a brush layer, or Null
int ClearTextureFilters();                                       // remove every filter, the default one too
int TextureFilter(const std::string& text, int flags);           // add flags to textures whose file name contains text

// ---- surfaces ----
int ClearSurface(const SurfaceRef& surf, int vertices = 1, int triangles = 1);  // empty vertices and/or triangles
int PaintSurface(const SurfaceRef& surf, const BrushRef& brush);  // copy the brush's settings into the surface
int AddVertex(const SurfaceRef& surf, float x, float y, float z, float u = 0, float v = 0, float w = 0);  // index of the new vertex
int AddTriangle(const SurfaceRef& surf, int v0, int v1, int v2);  // new triangle count (front: clockwise)
int CountVertices(const SurfaceRef& surf);                        // vertices of the surface
int CountTriangles(const SurfaceRef& surf);                       // triangles of the surface
int VertexCoords(const SurfaceRef& surf, int vertex, float x, float y, float z);  // move a vertex
int VertexColor(const SurfaceRef& surf, int vertex, float red, float green, float blue, float alpha = 1);  // 0-255, alpha 0-1
int VertexNormal(const SurfaceRef& surf, int vertex, float nx, float ny, float nz);  // set a normal
int VertexTexCoords(const SurfaceRef& surf, int vertex, float u, float v, float w = 0, int coord_set = 0);  // texture coordinates of set 0 or 1
float VertexX(const SurfaceRef& surf, int vertex);      // position x
float VertexY(const SurfaceRef& surf, int vertex);      // position y
float VertexZ(const SurfaceRef& surf, int vertex);      // position z
float VertexRed(const SurfaceRef& surf, int vertex);    // red 0-255
float VertexGreen(const SurfaceRef& surf, int vertex);  // green 0-255
float VertexBlue(const SurfaceRef& surf, int vertex);   // blue 0-255
float VertexAlpha(const SurfaceRef& surf, int vertex);  // alpha 0-1
float VertexNX(const SurfaceRef& surf, int vertex);     // normal x
float VertexNY(const SurfaceRef& surf, int vertex);     // normal y
float VertexNZ(const SurfaceRef& surf, int vertex);     // normal z
float VertexU(const SurfaceRef& surf, int vertex, int coord_set = 0);  // texture u
float VertexV(const SurfaceRef& surf, int vertex, int coord_set = 0);  // texture v
float VertexW(const SurfaceRef& surf, int vertex, int coord_set = 0);  // always 0
int TriangleVertex(const SurfaceRef& surf, int triangle, int corner);  // vertex at corner 0-2
float TriangleNX(const SurfaceRef& surf, int triangle);  // face normal x (not unit length)
float TriangleNY(const SurfaceRef& surf, int triangle);  // face normal y
float TriangleNZ(const SurfaceRef& surf, int triangle);  // face normal z
int RemoveTri(const SurfaceRef& surf, int triangle);     // remove one triangle, vertices kept
int RemoveVerts(const SurfaceRef& surf);                 // remove the vertices no triangle uses

// ---- meshes ----
MeshRef CreateMesh(const EntityRef& parent = nullptr);                   // new empty mesh
MeshRef CopyMesh(const MeshRef& mesh, const EntityRef& parent = nullptr);  // new mesh with this geometry, surfaces merged
int AddMesh(const MeshRef& source, const MeshRef& dest);                 // append source's geometry to dest
int FlipMesh(const MeshRef& mesh);                                       // turn every triangle around
int PaintMesh(const MeshRef& mesh, const BrushRef& brush);               // paint every surface
int FitMesh(const MeshRef& mesh, float x, float y, float z, float width, float height, float depth, int uniform = 0);  // scale and move the geometry into a box
int ScaleMesh(const MeshRef& mesh, float x, float y, float z);           // scale the geometry
int RotateMesh(const MeshRef& mesh, float pitch, float yaw, float roll);  // rotate the geometry
int PositionMesh(const MeshRef& mesh, float x, float y, float z);        // move the geometry
int UpdateNormals(const MeshRef& mesh);                                  // smooth normals
SurfaceRef CreateSurface(const MeshRef& mesh, const BrushRef& brush = nullptr);  // new surface, painted with a copy of brush
int CountSurfaces(const MeshRef& mesh);                                  // number of surfaces
SurfaceRef GetSurface(const MeshRef& mesh, int index);                   // surface 1..CountSurfaces, else Null
SurfaceRef FindSurface(const MeshRef& mesh, const BrushRef& brush);      // first surface painted alike, else Null
int CountVertices(const MeshRef& mesh);                                  // vertices of every surface
int CountTriangles(const MeshRef& mesh);                                 // triangles of every surface
float MeshWidth(const MeshRef& mesh);                                    // size of the geometry on x
float MeshHeight(const MeshRef& mesh);                                   // size on y
float MeshDepth(const MeshRef& mesh);                                    // size on z
int TransformMesh(const MeshRef& mesh, const TMatrix& matrix);           // apply a matrix to the stored geometry
MeshRef CollapseAnimMesh(const MeshRef& mesh, const MeshRef& target = nullptr);  // mesh and descendant meshes merged, world coordinates

// ---- ready-made meshes: radius 1, y from -1 to +1; Null outside the segment range ----
MeshRef CreateCube(const EntityRef& parent = nullptr);                   // cube of 24 vertices
MeshRef CreateSphere(int segments = 8, const EntityRef& parent = nullptr);  // sphere, segments 2..100
MeshRef CreateCylinder(int segments = 8, int solid = 1, const EntityRef& parent = nullptr);  // cylinder, segments 3..100
MeshRef CreateCone(int segments = 8, int solid = 1, const EntityRef& parent = nullptr);  // cone, segments 3..100

// ---- models: B3D files; errors raise ModelError ("File not found", "Invalid b3d file", "Invalid b3d file version") ----
MeshRef LoadMesh(const std::string& file, const EntityRef& parent = nullptr);      // the file's meshes collapsed into one static mesh; a cube when the file is missing
MeshRef LoadAnimMesh(const std::string& file, const EntityRef& parent = nullptr);  // the file's hierarchy with bones and animation; a cube (no parent) when the file is missing

// ---- picking: results in the Picked* registers; a miss sets PickedTime 1 and PickedEntity Null ----
int EntityPickMode(const EntityRef& ent, int mode, int obscurer = 0);  // 0 not pickable, 1 sphere (radius), 2 polygon (meshes), 3 box
EntityRef CameraPick(const CameraRef& cam, float x, float y);  // first pickable entity under window pixel (x, y), or Null
EntityRef LinePick(float x, float y, float z, float dx, float dy, float dz, float radius = 0);  // first entity along the line, or Null
EntityRef EntityPick(const EntityRef& ent, float range);  // first entity straight ahead of ent within range (Null ent: from the origin)
int EntityVisible(const EntityRef& src, const EntityRef& dest);  // 1 when nothing pickable blocks the view; registers kept
float PickedX();                 // world x of the last pick's contact point
float PickedY();                 // world y of the contact point
float PickedZ();                 // world z of the contact point
float PickedNX();                // x of the surface normal at the contact
float PickedNY();                // y of the surface normal
float PickedNZ();                // z of the surface normal
float PickedTime();              // 0-1 along the pick's segment; 1 after a miss
EntityRef PickedEntity();        // the entity the last pick hit, or Null
SurfaceRef PickedSurface();      // the surface hit (polygon picks), or Null
int PickedTriangle();            // the triangle hit within PickedSurface (polygon picks), else 0

// ---- collisions: types 0-99 (0 takes no part); impacts numbered 1..CountCollisions ----
int Collisions(int src_type, int dest_type, int method, int response);  // rule: src_type movers hit dest_type by method 1 sphere, 2 polygon, 3 box; response 1 stop, 2 slide, 3 slide without sliding down slopes
int ClearCollisions();                                   // remove every rule (entity types stay)
int EntityType(const EntityRef& ent, int type, int recursive = 0);  // collision type (recursive 1: the whole subtree); the next sweep starts here
int GetEntityType(const EntityRef& ent);                 // the collision type
int EntityRadius(const EntityRef& ent, float rx, float ry = 0);  // ellipsoid radii (ry 0: a sphere of rx); rx is also the sphere a mover hits
int EntityBox(const EntityRef& ent, float x, float y, float z, float w, float h, float d);  // box a mover hits: minimum corner and size, local
int ResetEntity(const EntityRef& ent);                   // forget impacts and path: the next sweep starts where it is now
int CountCollisions(const EntityRef& ent);               // impacts of the last UpdateWorld
float CollisionX(const EntityRef& ent, int index);       // world x of impact index's contact point (0 out of range)
float CollisionY(const EntityRef& ent, int index);       // world y of the contact point
float CollisionZ(const EntityRef& ent, int index);       // world z of the contact point
float CollisionNX(const EntityRef& ent, int index);      // x of the unit surface normal at the contact
float CollisionNY(const EntityRef& ent, int index);      // y of the surface normal
float CollisionNZ(const EntityRef& ent, int index);      // z of the surface normal
float CollisionTime(const EntityRef& ent, int index);    // 0-1 along the sweep step the contact ended
EntityRef CollisionEntity(const EntityRef& ent, int index);    // the entity hit, or Null
SurfaceRef CollisionSurface(const EntityRef& ent, int index);  // the surface hit (polygon rules), or Null
int CollisionTriangle(const EntityRef& ent, int index);  // the triangle hit within CollisionSurface, else 0
EntityRef EntityCollided(const EntityRef& ent, int type);  // an entity of that type it hit or that hit it in the last update, or Null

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

// ---- math ----
float VectorYaw(float x, float y, float z);    // yaw in degrees of a direction
float VectorPitch(float x, float y, float z);  // pitch in degrees of a direction

}  // namespace tessel
