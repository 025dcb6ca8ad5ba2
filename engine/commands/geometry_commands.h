// Geometry commands: brushes, textures, surfaces, meshes and the ready-made meshes.
//
// A command takes its receiver first, then the operation's own arguments in the operation's order,
// and returns the operation's result. One line per command; docs/COMMANDS.md is the reference.
#pragma once

#include <span>
#include <string>

#include "engine/geometry/brush.h"
#include "engine/geometry/mesh.h"
#include "engine/geometry/surface.h"
#include "engine/geometry/texture.h"
#include "engine/math/math.h"
#include "engine/scene/entity.h"

namespace tessel {

inline constexpr int kMaxSurfaceVertices = TSurface::kMaxVertices;  // vertices one surface can hold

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
int VertexCoordsArray(const SurfaceRef& surf, int first, std::span<const float> xyz);  // move vertices first.. to consecutive x, y, z triples at once; the number moved
std::span<float> VertexCoordsSpan(const SurfaceRef& surf, int first, int count);  // writable stored positions (x, y, -z) of vertices first.., marked changed; empty when out of range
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
MeshRef CollapseChildren(const EntityRef& ent, const MeshRef& mesh);   // every mesh below ent merged into mesh, world coordinates

// ---- ready-made meshes: radius 1, y from -1 to +1; Null outside the segment range ----
MeshRef CreateCube(const EntityRef& parent = nullptr);                   // cube of 24 vertices
MeshRef CreateSphere(int segments = 8, const EntityRef& parent = nullptr);  // sphere, segments 2..100
MeshRef CreateCylinder(int segments = 8, int solid = 1, const EntityRef& parent = nullptr);  // cylinder, segments 3..100
MeshRef CreateCone(int segments = 8, int solid = 1, const EntityRef& parent = nullptr);  // cone, segments 3..100

}  // namespace tessel
