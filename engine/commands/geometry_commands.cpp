/*
 * Turns the brush, texture, surface and mesh commands into calls on TBrush, TTexture, TSurface and
 * TMesh. Each command first screens its receiver, and any other object it dereferences, with
 * Missing, giving the command's name. Arguments the header lets default to Null, such as a parent
 * or a collapse target, go through Freed instead. On refusal a command returns a neutral value for
 * its result type (0, 0.0f, -1, Null, an empty string or an empty span) and does not call the
 * engine. Index, count and range arguments are not checked here and are forwarded in the command's
 * order.
 */
#include "engine/commands/geometry_commands.h"

#include "engine/commands/command_support.h"

namespace tessel {

using commands::Freed;
using commands::Missing;

// ---- brushes ----

BrushRef CreateBrush(float red, float green, float blue) { return TBrush::CreateBrush(red, green, blue); }
// Brush creation and loading have no receiver to screen, so colour, file, flags and scales go
// straight to TBrush.
BrushRef LoadBrush(const std::string& file, int flags, float u_scale, float v_scale) {
  return TBrush::LoadBrush(file, flags, u_scale, v_scale);
}
// Only the handle is screened; the result is whatever the brush's own FreeBrush returns.
int FreeBrush(const BrushRef& brush) { return Missing(brush, "FreeBrush") ? 0 : brush->FreeBrush(); }
int BrushColor(const BrushRef& brush, float red, float green, float blue) {
  return Missing(brush, "BrushColor") ? 0 : brush->BrushColor(red, green, blue);
}
int BrushAlpha(const BrushRef& brush, float alpha) {
  return Missing(brush, "BrushAlpha") ? 0 : brush->BrushAlpha(alpha);
}
int BrushShininess(const BrushRef& brush, float shininess) {
  return Missing(brush, "BrushShininess") ? 0 : brush->BrushShininess(shininess);
}
// The brush must pass Missing, but the texture only has to pass Freed, the check given elsewhere
// to optional arguments; frame and layer index are forwarded unchecked.
int BrushTexture(const BrushRef& brush, const TextureRef& texture, int frame, int index) {
  if (Missing(brush, "BrushTexture") || Freed(texture, "BrushTexture")) return 0;
  return brush->BrushTexture(texture, frame, index);
}
int BrushBlend(const BrushRef& brush, int blend) {
  return Missing(brush, "BrushBlend") ? 0 : brush->BrushBlend(blend);
}
int BrushFX(const BrushRef& brush, int fx) { return Missing(brush, "BrushFX") ? 0 : brush->BrushFX(fx); }
// Null on refusal; otherwise the entity is passed to TBrush by reference rather than as a handle.
BrushRef GetEntityBrush(const EntityRef& ent) {
  return Missing(ent, "GetEntityBrush") ? nullptr : TBrush::GetEntityBrush(*ent);
}
BrushRef GetSurfaceBrush(const SurfaceRef& surf) {
  return Missing(surf, "GetSurfaceBrush") ? nullptr : TBrush::GetSurfaceBrush(*surf);
}

// Neither brush is screened: both raw pointers go to TBrush::CompareBrushes, and the header gives
// 1 when both are Null, so a Null here is a value to compare, not a refusal.
int CompareBrushes(const BrushRef& a, const BrushRef& b) {
  return TBrush::CompareBrushes(a.get(), b.get());
}

// ---- textures ----

TextureRef CreateTexture(int width, int height, int flags, int frames) {
  // The trailing nullptr is fixed by every texture creation command, so a program cannot supply
  // that argument.
  return TTexture::CreateTexture(width, height, flags, frames, nullptr);
}
TextureRef LoadTexture(const std::string& file, int flags) {
  // LoadTexture reuses the animated loader with frame width and height 0, first frame 0 and a
  // frame count of 1, so plain and animated loading share one path.
  return TTexture::LoadAnimTexture(file, flags, 0, 0, 0, 1, nullptr);
}
TextureRef LoadAnimTexture(const std::string& file, int flags, int frame_width, int frame_height,
                           int first_frame, int frame_count) {
  return TTexture::LoadAnimTexture(file, flags, frame_width, frame_height, first_frame,
                                   frame_count, nullptr);
}
// Every texture command below screens its handle with Missing and returns 0 when refused.
int FreeTexture(const TextureRef& texture) {
  return Missing(texture, "FreeTexture") ? 0 : texture->FreeTexture();
}
int TextureBlend(const TextureRef& texture, int blend) {
  return Missing(texture, "TextureBlend") ? 0 : texture->TextureBlend(blend);
}
int TextureCoords(const TextureRef& texture, int coords) {
  return Missing(texture, "TextureCoords") ? 0 : texture->TextureCoords(coords);
}
int ScaleTexture(const TextureRef& texture, float u, float v) {
  return Missing(texture, "ScaleTexture") ? 0 : texture->ScaleTexture(u, v);
}
int PositionTexture(const TextureRef& texture, float u, float v) {
  return Missing(texture, "PositionTexture") ? 0 : texture->PositionTexture(u, v);
}
int RotateTexture(const TextureRef& texture, float angle) {
  return Missing(texture, "RotateTexture") ? 0 : texture->RotateTexture(angle);
}
int TextureWidth(const TextureRef& texture) {
  return Missing(texture, "TextureWidth") ? 0 : texture->TextureWidth();
}
int TextureHeight(const TextureRef& texture) {
  return Missing(texture, "TextureHeight") ? 0 : texture->TextureHeight();
}
// The string result needs its own neutral value, so a refusal yields std::string().
std::string TextureName(const TextureRef& texture) {
  return Missing(texture, "TextureName") ? std::string() : texture->TextureName();
}
int SetCubeFace(const TextureRef& texture, int face) {
  return Missing(texture, "SetCubeFace") ? 0 : texture->SetCubeFace(face);
}
int SetCubeMode(const TextureRef& texture, int mode) {
  return Missing(texture, "SetCubeMode") ? 0 : texture->SetCubeMode(mode);
}
int BackBufferToTex(const TextureRef& texture, int level, int frame) {
  return Missing(texture, "BackBufferToTex") ? 0 : texture->BackBufferToTex(level, frame);
}
int CountMipmaps(const TextureRef& texture) {
  return Missing(texture, "CountMipmaps") ? 0 : texture->CountMipmaps();
}
int MipmapWidth(const TextureRef& texture, int level) {
  return Missing(texture, "MipmapWidth") ? 0 : texture->MipmapWidth(level);
}
int MipmapHeight(const TextureRef& texture, int level) {
  return Missing(texture, "MipmapHeight") ? 0 : texture->MipmapHeight(level);
}
// Null on refusal; since the header also gives Null for an empty layer, a Null result alone does
// not show which case happened.
TextureRef GetBrushTexture(const BrushRef& brush, int index) {
  return Missing(brush, "GetBrushTexture") ? nullptr : TTexture::GetBrushTexture(*brush, index);
}
// Filters belong to no texture, so these two commands take no receiver and are never refused here.
int ClearTextureFilters() { return TTexture::ClearTextureFilters(); }
int TextureFilter(const std::string& text, int flags) { return TTexture::TextureFilter(text, flags); }

// ---- surfaces ----

int ClearSurface(const SurfaceRef& surf, int vertices, int triangles) {
  return Missing(surf, "ClearSurface") ? 0 : surf->ClearSurface(vertices, triangles);
}
int PaintSurface(const SurfaceRef& surf, const BrushRef& brush) {
  // Both the surface and the brush are required, because the brush is dereferenced and handed over
  // by reference.
  if (Missing(surf, "PaintSurface") || Missing(brush, "PaintSurface")) return 0;
  return surf->PaintSurface(*brush);
}
int AddVertex(const SurfaceRef& surf, float x, float y, float z, float u, float v, float w) {
  // A refusal returns -1, not 0, because 0 is the index of a surface's first vertex; returning 0
  // would look like a successful add.
  return Missing(surf, "AddVertex") ? -1 : surf->AddVertex(x, y, z, u, v, w);
}
// Here 0 does mark a refusal: the header gives the new triangle count, which is at least 1 after
// any successful add.
int AddTriangle(const SurfaceRef& surf, int v0, int v1, int v2) {
  return Missing(surf, "AddTriangle") ? 0 : surf->AddTriangle(v0, v1, v2);
}
int CountVertices(const SurfaceRef& surf) {
  return Missing(surf, "CountVertices") ? 0 : surf->CountVertices();
}
int CountTriangles(const SurfaceRef& surf) {
  return Missing(surf, "CountTriangles") ? 0 : surf->CountTriangles();
}
int VertexCoords(const SurfaceRef& surf, int vertex, float x, float y, float z) {
  return Missing(surf, "VertexCoords") ? 0 : surf->VertexCoords(vertex, x, y, z);
}
// first and the xyz span are forwarded as given.
int VertexCoordsArray(const SurfaceRef& surf, int first, std::span<const float> xyz) {
  return Missing(surf, "VertexCoordsArray") ? 0 : surf->VertexCoordsArray(first, xyz);
}
// A refused request returns an empty span, so a loop over the result runs zero times.
std::span<float> VertexCoordsSpan(const SurfaceRef& surf, int first, int count) {
  if (Missing(surf, "VertexCoordsSpan")) return {};
  return surf->VertexCoordsSpan(first, count);
}
int VertexColor(const SurfaceRef& surf, int vertex, float red, float green, float blue, float alpha) {
  return Missing(surf, "VertexColor") ? 0 : surf->VertexColor(vertex, red, green, blue, alpha);
}
int VertexNormal(const SurfaceRef& surf, int vertex, float nx, float ny, float nz) {
  return Missing(surf, "VertexNormal") ? 0 : surf->VertexNormal(vertex, nx, ny, nz);
}
int VertexTexCoords(const SurfaceRef& surf, int vertex, float u, float v, float w, int coord_set) {
  return Missing(surf, "VertexTexCoords") ? 0 : surf->VertexTexCoords(vertex, u, v, w, coord_set);
}
// Each vertex getter returns 0.0f when refused, which is also an ordinary coordinate, colour,
// normal or texture value, so the result alone does not reveal a refusal.
float VertexX(const SurfaceRef& surf, int vertex) {
  return Missing(surf, "VertexX") ? 0.0f : surf->VertexX(vertex);
}
float VertexY(const SurfaceRef& surf, int vertex) {
  return Missing(surf, "VertexY") ? 0.0f : surf->VertexY(vertex);
}
float VertexZ(const SurfaceRef& surf, int vertex) {
  return Missing(surf, "VertexZ") ? 0.0f : surf->VertexZ(vertex);
}
float VertexRed(const SurfaceRef& surf, int vertex) {
  return Missing(surf, "VertexRed") ? 0.0f : surf->VertexRed(vertex);
}
float VertexGreen(const SurfaceRef& surf, int vertex) {
  return Missing(surf, "VertexGreen") ? 0.0f : surf->VertexGreen(vertex);
}
float VertexBlue(const SurfaceRef& surf, int vertex) {
  return Missing(surf, "VertexBlue") ? 0.0f : surf->VertexBlue(vertex);
}
float VertexAlpha(const SurfaceRef& surf, int vertex) {
  return Missing(surf, "VertexAlpha") ? 0.0f : surf->VertexAlpha(vertex);
}
float VertexNX(const SurfaceRef& surf, int vertex) {
  return Missing(surf, "VertexNX") ? 0.0f : surf->VertexNX(vertex);
}
float VertexNY(const SurfaceRef& surf, int vertex) {
  return Missing(surf, "VertexNY") ? 0.0f : surf->VertexNY(vertex);
}
float VertexNZ(const SurfaceRef& surf, int vertex) {
  return Missing(surf, "VertexNZ") ? 0.0f : surf->VertexNZ(vertex);
}
float VertexU(const SurfaceRef& surf, int vertex, int coord_set) {
  return Missing(surf, "VertexU") ? 0.0f : surf->VertexU(vertex, coord_set);
}
float VertexV(const SurfaceRef& surf, int vertex, int coord_set) {
  return Missing(surf, "VertexV") ? 0.0f : surf->VertexV(vertex, coord_set);
}
float VertexW(const SurfaceRef& surf, int vertex, int coord_set) {
  return Missing(surf, "VertexW") ? 0.0f : surf->VertexW(vertex, coord_set);
}
// A refusal gives 0, which is also a valid vertex index.
int TriangleVertex(const SurfaceRef& surf, int triangle, int corner) {
  return Missing(surf, "TriangleVertex") ? 0 : surf->TriangleVertex(triangle, corner);
}
float TriangleNX(const SurfaceRef& surf, int triangle) {
  return Missing(surf, "TriangleNX") ? 0.0f : surf->TriangleNX(triangle);
}
float TriangleNY(const SurfaceRef& surf, int triangle) {
  return Missing(surf, "TriangleNY") ? 0.0f : surf->TriangleNY(triangle);
}
float TriangleNZ(const SurfaceRef& surf, int triangle) {
  return Missing(surf, "TriangleNZ") ? 0.0f : surf->TriangleNZ(triangle);
}

// Removal goes through static TSurface functions that take the surface by reference, unlike the
// member calls above.
int RemoveTri(const SurfaceRef& surf, int triangle) {
  return Missing(surf, "RemoveTri") ? 0 : TSurface::RemoveTri(*surf, triangle);
}
int RemoveVerts(const SurfaceRef& surf) {
  return Missing(surf, "RemoveVerts") ? 0 : TSurface::RemoveVerts(*surf);
}

// ---- meshes ----

MeshRef CreateMesh(const EntityRef& parent) {
  // Freed lets a Null parent through, which the header makes a root mesh; a parent the check
  // rejects gives Null and no mesh is created.
  return Freed(parent, "CreateMesh") ? nullptr : TMesh::CreateMesh(parent);
}
MeshRef CopyMesh(const MeshRef& mesh, const EntityRef& parent) {
  if (Missing(mesh, "CopyMesh") || Freed(parent, "CopyMesh")) return nullptr;
  return mesh->CopyMesh(parent);
}
int AddMesh(const MeshRef& source, const MeshRef& dest) {
  if (Missing(source, "AddMesh") || Missing(dest, "AddMesh")) return 0;
  // The call keeps the command's order: source's geometry is appended to dest, which is passed by
  // reference.
  return source->AddMesh(*dest);
}
int FlipMesh(const MeshRef& mesh) { return Missing(mesh, "FlipMesh") ? 0 : mesh->FlipMesh(); }
int PaintMesh(const MeshRef& mesh, const BrushRef& brush) {
  if (Missing(mesh, "PaintMesh") || Missing(brush, "PaintMesh")) return 0;
  // The brush is required here, unlike CreateSurface, because it is dereferenced before PaintMesh
  // sees it.
  return mesh->PaintMesh(*brush);
}
int FitMesh(const MeshRef& mesh, float x, float y, float z, float width, float height, float depth,
            int uniform) {
  return Missing(mesh, "FitMesh") ? 0 : mesh->FitMesh(x, y, z, width, height, depth, uniform);
}
int ScaleMesh(const MeshRef& mesh, float x, float y, float z) {
  return Missing(mesh, "ScaleMesh") ? 0 : mesh->ScaleMesh(x, y, z);
}
int RotateMesh(const MeshRef& mesh, float pitch, float yaw, float roll) {
  return Missing(mesh, "RotateMesh") ? 0 : mesh->RotateMesh(pitch, yaw, roll);
}
int PositionMesh(const MeshRef& mesh, float x, float y, float z) {
  return Missing(mesh, "PositionMesh") ? 0 : mesh->PositionMesh(x, y, z);
}
int UpdateNormals(const MeshRef& mesh) {
  return Missing(mesh, "UpdateNormals") ? 0 : mesh->UpdateNormals();
}
SurfaceRef CreateSurface(const MeshRef& mesh, const BrushRef& brush) {
  // The brush is not screened and may be Null; the mesh receives the handle itself, so the Null
  // default reaches CreateSurface unchanged.
  return Missing(mesh, "CreateSurface") ? nullptr : mesh->CreateSurface(brush);
}
int CountSurfaces(const MeshRef& mesh) {
  return Missing(mesh, "CountSurfaces") ? 0 : mesh->CountSurfaces();
}
SurfaceRef GetSurface(const MeshRef& mesh, int index) {
  return Missing(mesh, "GetSurface") ? nullptr : mesh->GetSurface(index);
}
SurfaceRef FindSurface(const MeshRef& mesh, const BrushRef& brush) {
  // The brush is forwarded without a check, as in CreateSurface.
  return Missing(mesh, "FindSurface") ? nullptr : mesh->FindSurface(brush);
}
// CountVertices and CountTriangles are overloaded on SurfaceRef and MeshRef, so the argument's
// type chooses between one surface's count and the total over every surface.
int CountVertices(const MeshRef& mesh) {
  return Missing(mesh, "CountVertices") ? 0 : mesh->CountVertices();
}
int CountTriangles(const MeshRef& mesh) {
  return Missing(mesh, "CountTriangles") ? 0 : mesh->CountTriangles();
}
// A refusal gives 0.0f, the same size an empty or flat mesh reports on that axis.
float MeshWidth(const MeshRef& mesh) { return Missing(mesh, "MeshWidth") ? 0.0f : mesh->MeshWidth(); }
float MeshHeight(const MeshRef& mesh) {
  return Missing(mesh, "MeshHeight") ? 0.0f : mesh->MeshHeight();
}
float MeshDepth(const MeshRef& mesh) { return Missing(mesh, "MeshDepth") ? 0.0f : mesh->MeshDepth(); }

int TransformMesh(const MeshRef& mesh, const TMatrix& matrix) {
  return Missing(mesh, "TransformMesh") ? 0 : mesh->TransformMesh(matrix);
}
MeshRef CollapseAnimMesh(const MeshRef& mesh, const MeshRef& target) {
  // The target is optional: Freed admits Null, and the mesh's own CollapseAnimMesh returns the
  // merged result.
  if (Missing(mesh, "CollapseAnimMesh") || Freed(target, "CollapseAnimMesh")) return nullptr;
  return mesh->CollapseAnimMesh(target);
}
MeshRef CollapseChildren(const EntityRef& ent, const MeshRef& mesh) {
  // Both handles are required; the entity goes to TMesh by reference and the mesh as a handle.
  if (Missing(ent, "CollapseChildren") || Missing(mesh, "CollapseChildren")) return nullptr;
  return TMesh::CollapseChildren(*ent, mesh);
}

// ---- ready-made meshes ----

MeshRef CreateCube(const EntityRef& parent) {
  // The parent passes Freed as in CreateMesh; a Null parent makes the cube a root.
  return Freed(parent, "CreateCube") ? nullptr : TMesh::CreateCube(parent);
}
// The builders refuse a segment count outside their range themselves: Null, nothing created.
MeshRef CreateSphere(int segments, const EntityRef& parent) {
  return Freed(parent, "CreateSphere") ? nullptr : TMesh::CreateSphere(segments, parent);
}
MeshRef CreateCylinder(int segments, int solid, const EntityRef& parent) {
  // solid is forwarded as given, together with the segment count.
  return Freed(parent, "CreateCylinder") ? nullptr : TMesh::CreateCylinder(segments, solid, parent);
}
MeshRef CreateCone(int segments, int solid, const EntityRef& parent) {
  return Freed(parent, "CreateCone") ? nullptr : TMesh::CreateCone(segments, solid, parent);
}

}  // namespace tessel
