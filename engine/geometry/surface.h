// TSurface: one batch of geometry inside a mesh — a growable vertex buffer and triangle list painted
// with one brush.
//
// Storage. Positions and normals are stored right-handed: the public z is negated on the way in and
// out. Triangles are stored with their corners reversed, (i0, i1, i2) as (i2, i1, i0), so a
// triangle wound clockwise in public coordinates (the front side) is counter-clockwise as stored.
// Colours are stored 0-1; the public colour operations take 0-255 for red, green and blue.
//
// Capacity. The position, texture, normal and colour arrays hold vert_array_size vertices, the
// smallest power of two above no_verts (tris likewise for triangles); growth doubles, so adding is
// amortised constant time and editing never allocates. Triangle corners are 16-bit: one surface
// addresses at most 65,536 vertices, and a vertex past that is refused, never wrapped.
//
// Change bits in reset_vbo tell drawing what to upload: 1 positions, 2 texture coordinates,
// 4 normals, 8 colours, 16 triangles; -1 all.
//
// Misuse. Vertex, triangle and corner indices outside the surface are ignored (getters give 0) and
// logged once per call.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/geometry/brush.h"

namespace tessel {

class TSurface;
using SurfaceRef = std::shared_ptr<TSurface>;

// Change bits of reset_vbo.
inline constexpr int kChangedCoords = 1;
inline constexpr int kChangedTexCoords = 2;
inline constexpr int kChangedNormals = 4;
inline constexpr int kChangedColors = 8;
inline constexpr int kChangedTriangles = 16;
inline constexpr int kChangedAll = -1;

// OpenGL buffer names of a surface, with the context they were made in. A copied surface never
// shares its source's buffers: copies start with none, and assigning keeps the target's own names.
struct TBufferNames : std::array<uint32_t, 7> {
  TBufferNames() : std::array<uint32_t, 7>{} {}
  TBufferNames(const TBufferNames&) : TBufferNames() {}
  TBufferNames& operator=(const TBufferNames&) { return *this; }

  uint32_t context = 0;  // platform::GraphicsContextId() when the names were made
};

// Bounds of consecutive runs of a surface's triangles, for drawing: kept in step with what the
// buffer objects hold (made when positions or triangles are uploaded), so that a camera can leave
// out of its draw call every run that lies wholly outside its view. A copy starts without any.
struct TDrawRuns {
  inline static constexpr int kTriangles = 64;  // triangles per run; the last run may be shorter

  TDrawRuns() = default;
  TDrawRuns(const TDrawRuns&) : TDrawRuns() {}
  TDrawRuns& operator=(const TDrawRuns&) { return *this; }

  std::vector<float> bounds;           // 6 per run: lowest x, y, z, highest x, y, z (stored frame)
  std::vector<uint16_t> corners;       // 2 per run: the lowest and highest vertex index it uses
  std::array<float, 6> whole{};        // the same over every run
  int32_t tris = 0;                    // triangles covered; 0 when there are no runs
};

// How one vertex of an animation surface follows the bones: up to four bone numbers (1-based
// places in the mesh's bone array; the slots are used from the first up to the first 0), each with
// its weight. Kept together so that skinning reads one vertex's data in one place.
struct TSkinVertex {
  int32_t bone[4] = {0, 0, 0, 0};
  float weight[4] = {0, 0, 0, 0};
};

class TSurface {
 public:
  inline static constexpr int kMaxVertices = 65536;

  TSurface() = default;
  TSurface(const TSurface&) = default;
  TSurface& operator=(const TSurface&) = default;
  ~TSurface();  // releases the buffer objects

  int32_t no_verts = 0;
  int32_t no_tris = 0;
  std::vector<uint16_t> tris;          // 3 per triangle, corners reversed
  std::vector<float> vert_coords;      // 3 per vertex: x, y, -z
  std::vector<float> vert_tex_coords0;  // 2 per vertex: u, v of set 0
  std::vector<float> vert_tex_coords1;  // 2 per vertex: u, v of set 1
  std::vector<float> vert_norm;        // 3 per vertex: nx, ny, -nz
  std::vector<float> vert_col;         // 4 per vertex: r, g, b, a in 0-1
  BrushRef brush = std::make_shared<TBrush>();
  TBufferNames vbo_id;               // OpenGL buffer names, 0 = not created
  int32_t vbo_verts = 0;             // vertex count the buffers were last filled with
  int32_t vbo_tris = 0;              // triangle count the element buffer was last filled with
  // Highest vertex index the triangles use, as last measured for drawing, and the triangle count it
  // was measured at (-1: not measured). Every operation that writes the triangle list drops the
  // measurement; drawing measures again when it was dropped or the count moved. Code that writes
  // `tris` in place without changing the count sets checked_tris to -1 itself.
  int32_t checked_tris = -1;
  int32_t checked_top = -1;
  int64_t tri_scans = 0;             // measurements made so far (each reads the whole list)
  int32_t vert_array_size = 1;       // capacity in vertices
  int32_t tri_array_size = 1;        // capacity in triangles
  int32_t vmin = 1000000;            // lowest vertex index the triangles use (model loader)
  int32_t vmax = 0;                  // highest
  int32_t reset_vbo = -1;            // change bits
  int32_t alpha_enable = 0;          // 1 when drawn blended; the sort key of Compare
  TDrawRuns draw_runs;               // run bounds of the uploaded geometry (engine/render)

  inline static int64_t vbo_uploads = 0;  // buffer uploads (UpdateVBO calls) so far, all surfaces

  // ---- skinning data (animation surfaces) ----
  // One entry per vertex (with slack, as the loaders size it); empty on ordinary surfaces. A copy
  // of a surface shares the block with its source, since skinning only reads it; EditSkin and
  // ResizeSkin first give this surface a block of its own when another surface still holds the
  // same one, so an edit never reaches the other copies. A span from EditSkin lasts until the
  // next ResizeSkin.
  std::span<const TSkinVertex> Skin() const;
  std::span<TSkinVertex> EditSkin();
  void ResizeSkin(size_t count);         // new entries name no bone
  void ShareSkin(const TSurface& from);  // takes over from's block, shared
  bool SharesSkinWith(const TSurface& other) const;

  // Deep copy: every array with its slack, capacities, vmin/vmax and a copy of the brush; fresh
  // buffer names, reset_vbo -1, alpha_enable 0. The skinning data is shared until either side
  // edits it (see EditSkin).
  SurfaceRef Copy() const;
  int PaintSurface(const TBrush& paint);  // copies the brush's settings into this surface's brush
  int ClearSurface(int vertices = 1, int triangles = 1);
  // Appends a vertex at public (x, y, z), set-0 coordinates (u, v), white opaque, normal 0; w is
  // ignored. Returns its index, or -1 (and a log line) when the surface already holds 65,536.
  int AddVertex(float x, float y, float z, float u = 0, float v = 0, float w = 0);
  // Appends a triangle; returns the new triangle count. Corners outside the vertices are refused.
  int AddTriangle(int v0, int v1, int v2);
  int CountVertices() const { return no_verts; }
  int CountTriangles() const { return no_tris; }
  int VertexCoords(int vid, float x, float y, float z);
  // Moves the vertices first, first + 1, ... to the public (x, y, z) triples of `xyz` in one call,
  // for programs that rewrite many vertices each frame. Returns the number moved; a range that
  // does not lie inside the vertices (or a length not a multiple of 3) moves none and logs a line.
  int VertexCoordsArray(int first, std::span<const float> xyz);
  // A writable view of the stored positions of vertices first .. first + count - 1, for programs
  // that compute many positions each frame straight into the surface: 3 * count floats, x, y and
  // the negated z of each vertex in turn. Marks the positions changed as VertexCoordsArray does,
  // so take the view afresh for each round of writes before drawing; it lasts until vertices are
  // added or cleared. A range that does not lie inside the vertices gives an empty view, marks
  // nothing and logs a line; an empty range inside them gives an empty view and marks nothing.
  std::span<float> VertexCoordsSpan(int first, int count);
  int VertexColor(int vid, float r, float g, float b, float a = 1.0f);  // r, g, b 0-255
  int VertexNormal(int vid, float nx, float ny, float nz);
  int VertexTexCoords(int vid, float u, float v, float w = 0, int coord_set = 0);
  float VertexX(int vid) const;
  float VertexY(int vid) const;
  float VertexZ(int vid) const;
  float VertexRed(int vid) const;    // 0-255
  float VertexGreen(int vid) const;  // 0-255
  float VertexBlue(int vid) const;   // 0-255
  float VertexAlpha(int vid) const;  // 0-1
  float VertexNX(int vid) const;
  float VertexNY(int vid) const;
  float VertexNZ(int vid) const;
  float VertexU(int vid, int coord_set = 0) const;
  float VertexV(int vid, int coord_set = 0) const;
  float VertexW(int vid, int coord_set = 0) const;  // always 0
  int TriangleVertex(int tri, int corner) const;   // corner 0-2 in the order the triangle was added
  int UpdateNormals() { return 0; }                 // smooth normals are a mesh operation
  float TriangleNX(int tri) const;  // face normal e1 x e2 (not normalised), public frame
  float TriangleNY(int tri) const;
  float TriangleNZ(int tri) const;
  static int RemoveTri(TSurface& surf, int tri);  // rebuilds the triangle list without `tri`
  static int RemoveVerts(TSurface& surf);         // drops vertices no triangle uses
  // Ordering by alpha_enable: 1 if other's is smaller, -1 if larger, else 0.
  int Compare(const TSurface& other) const;

  // ---- buffer objects (engine/render) ----
  // Creates the six buffers when there are none, uploads the stale blocks, clears reset_vbo.
  int UpdateVBO();
  // Deletes the buffers, if any; the surface then has none.
  int FreeVBO();
  // Forgets buffer names made in a context that has since closed (in the open one they name
  // nothing, or another surface's buffers) and marks every block for upload. True when it did.
  bool ForgetStaleBuffers();

 private:
  bool ValidVertex(int vid, const char* operation) const;
  bool ValidTriangle(int tri, const char* operation) const;

  std::shared_ptr<std::vector<TSkinVertex>> skin_;  // shared between copies; see EditSkin
};

}  // namespace tessel
