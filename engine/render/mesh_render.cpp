// Drawing a mesh's surfaces with the fixed-function pipeline, and keeping a surface's buffer
// objects in step with its arrays.
//
// [SECTION] work state and helpers
// [SECTION] context objects
// [SECTION] TSurface::UpdateVBO
// [SECTION] TMesh::Update: per-surface steps
// [SECTION] TMesh::Update
//
// The render pipeline calls TMesh::Update once per visible mesh after the camera has loaded the
// projection and view and the lights are placed. The OpenGL state a surface needs is set by that
// surface itself; what it leaves behind (blend function, cull face, shade model, active texture
// unit, GL_TEXTURE as the matrix mode after a textured surface) is only ever relied on through what
// the next surface sets again.
//
// Texture layers are the exception that is cleaned up: a surface drawn without a layer on some unit
// must not sample what an earlier surface left there. Outside a camera's list each surface switches
// its layer units off again when it is done. Inside a camera's list (render_detail::SetDrawView)
// the units stay set up until a surface that draws no layer on them comes, or the list ends:
// switching texturing off after each of thousands of textured sprites and on again for the next
// made the driver check its whole texture state again on every draw, several times the cost of
// the draw itself. For the same reason a unit whose texture matrix is known to be the identity is
// not loaded with it again.
#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/geometry/brush.h"
#include "engine/geometry/mesh.h"
#include "engine/geometry/surface.h"
#include "engine/geometry/texture.h"
#include "engine/render/hardware_info.h"
#include "engine/render/render_local.h"
#include "engine/render/sprite.h"
#include "engine/scene/global.h"
#include "platform/console.h"
#include "platform/window.h"

namespace tessel {
namespace mesh_render_detail {

// ---- [SECTION] work state and helpers ----

// Surfaces with fewer triangles are drawn from client memory: uploading costs more than it saves.
constexpr int kVboMinTriangles = 250;
constexpr GLfloat kShininessExponent = 100.0f;

// One surface to draw with its animated copy (null when the mesh is not animated).
struct DrawItem {
  TSurface* surf;
  TSurface* anim;
};

// Reused by every call, so drawing a mesh allocates nothing once the largest mesh has been seen.
std::vector<DrawItem> draw_items;

// The vertices of several copies drawn by one call (see DrawList): positions (and normals where a
// light may use them) already carried into the world, the other arrays as the surface holds them,
// repeated once per copy. A null normal array means no light reads normals; the array is then
// switched off for the call, as is the colour array when the colours are not the material. A null
// coordinate set is one no layer of the draw reads.
struct Streamed {
  const float* coords = nullptr;
  const float* norm = nullptr;
  const float* col = nullptr;
  const float* uv0 = nullptr;
  const float* uv1 = nullptr;
  const uint16_t* tris = nullptr;
  int32_t no_verts = 0;
  int32_t no_tris = 0;
};

// Buffers the streamed arrays of the calls of one frame are uploaded into, taken in turn: a buffer
// written again while the driver may still read it for an earlier call would make it wait. Handing
// the driver client memory instead made it allocate and free room of that size for every call.
struct StreamBuffer {
  GLuint vertices = 0, indices = 0;
  int64_t vertex_bytes = 0, index_bytes = 0;
};
constexpr size_t kStreamBuffers = 8;
std::array<StreamBuffer, kStreamBuffers> stream_buffers{};
size_t next_stream_buffer = 0;

// The 1x1 white texture of the alpha stage (below), in the current context; 0 until first needed.
GLuint white_texture = 0;

// The brushes of entity and surface merged into what one surface is drawn with.
struct Material {
  float red, green, blue, alpha, shine;
  int blend, fx;
};

// A brush-less entity or surface paints as a new brush would (white, opaque, no layers).
const TBrush& BrushOrPlain(const BrushRef& brush) {
  static const TBrush kPlainBrush;
  return brush ? *brush : kPlainBrush;
}

Material MergeBrushes(const TBrush& be, const TBrush& bs, float fade_alpha) {
  Material m{};
  m.red = be.red * bs.red;
  m.green = be.green * bs.green;
  m.blue = be.blue * bs.blue;
  m.alpha = be.alpha * bs.alpha - fade_alpha;
  // The entity's shine scales the surface's; with no entity shine the surface's own value goes
  // through the same product, so it is squared.
  m.shine = be.shine;
  if (m.shine == 0.0f) m.shine = bs.shine;
  if (m.shine != 0.0f && bs.shine != 0.0f) m.shine *= bs.shine;
  m.blend = be.blend != 0 ? be.blend : bs.blend;
  m.fx = be.fx | bs.fx;
  return m;
}

// Texture units are selectable only through the buffer-object generation of the driver's entry
// points; without them every layer lands on the current unit.
bool CanSelectUnits() {
  return THardwareInfo::VBOSupport != 0 && glActiveTextureARB != nullptr &&
         glClientActiveTextureARB != nullptr;
}

void SelectUnit(int i) {
  if (!CanSelectUnits()) return;
  glActiveTextureARB(static_cast<GLenum>(GL_TEXTURE0 + i));
  glClientActiveTextureARB(static_cast<GLenum>(GL_TEXTURE0 + i));
}

// True when a vector holds at least `count` elements.
template <typename V>
bool Holds(const V& v, int64_t count) {
  return static_cast<int64_t>(v.size()) >= count;
}

// True when every index the draw call will read stays inside the surface's arrays (and those of
// the animated copy that supplies the positions). The triangle list survives ClearSurface(1, 0) and
// can be written directly, so a mesh may carry corners past its vertices; handing such a list to
// OpenGL would read past the arrays.
bool DrawableGeometry(TSurface& surf, const TSurface& coords_from) {
  const int64_t n_idx = 3 * static_cast<int64_t>(surf.no_tris);
  if (surf.no_tris < 0 || !Holds(surf.tris, n_idx)) return false;
  // Scanning every corner of every copy each frame would cost more than drawing small meshes; the
  // highest index is kept until the triangles change. The surface's triangle operations drop it;
  // a count that moved shows a list written directly. (Change bit 16 cannot say it: only an upload
  // clears it, so from client memory it would stay raised and every draw would scan again.)
  if (surf.checked_tris != surf.no_tris) {
    int top = -1;
    const uint16_t* idx = surf.tris.data();
    for (int64_t k = 0; k < n_idx; ++k) top = std::max(top, static_cast<int>(idx[k]));
    surf.checked_top = top;
    surf.checked_tris = surf.no_tris;
    ++surf.tri_scans;
  }
  const int64_t used = static_cast<int64_t>(surf.checked_top) + 1;
  if (used > surf.no_verts) return false;
  return Holds(coords_from.vert_coords, 3 * used) && Holds(surf.vert_norm, 3 * used) &&
         Holds(surf.vert_col, 4 * used) && Holds(surf.vert_tex_coords0, 2 * used) &&
         Holds(surf.vert_tex_coords1, 2 * used);
}

// The texture of layer i with its frame: the entity's layer when it has one, else the surface's.
// Null when neither has one, or when the chosen texture was freed or the frame lies past its
// frames; such a layer is not drawn.
const TTexture* LayerTexture(const TBrush& be, const TBrush& bs, int i, GLuint& name) {
  TTexture* tex = be.tex[static_cast<size_t>(i)].get();
  int frame = be.tex_frame;
  if (tex == nullptr) {
    tex = bs.tex[static_cast<size_t>(i)].get();
    frame = bs.tex_frame;
  }
  if (tex == nullptr || !tex->gltex) return nullptr;
  tex->ReviveImages();  // images made under an earlier window are uploaded again into this one
  if (frame < 0 || static_cast<size_t>(frame) >= tex->gltex->size()) return nullptr;
  name = (*tex->gltex)[static_cast<size_t>(frame)];
  if (name == 0) return nullptr;
  return tex;
}

// The matrix a mesh is drawn with. Sprites are drawn with their billboard matrix mat_sp instead of
// the entity matrix; the choice is made here and nowhere else.
const TMatrix& DrawMatrix(const TMesh& mesh) {
  return dynamic_cast<const TSprite*>(&mesh) != nullptr ? mesh.mat_sp : mesh.mat;
}

bool BuffersUsable() {
  // Client arrays unbind the buffer targets only where the driver has buffer objects at all, so
  // buffers are used only there too.
  return TGlobal::vbo_enabled != 0 && THardwareInfo::VBOSupport != 0 &&
         glGenBuffersARB != nullptr && glBindBufferARB != nullptr && glBufferDataARB != nullptr &&
         glDeleteBuffersARB != nullptr;
}

// Uploads one block, never reading past the array that backs it.
template <typename V>
void Upload(GLenum target, GLuint name, const V& data, int64_t count) {
  const int64_t avail = static_cast<int64_t>(data.size());
  const int64_t n = std::max<int64_t>(0, std::min(count, avail));
  glBindBufferARB(target, name);
  glBufferDataARB(target, static_cast<GLsizeiptrARB>(n * static_cast<int64_t>(sizeof(data[0]))),
                  n > 0 ? data.data() : nullptr, GL_STATIC_DRAW_ARB);
}

// What the camera being drawn tells its meshes (see render_detail::SetDrawView).
render_detail::DrawView draw_view;

// Inside a camera's list: the units whose layer the last drawn surface left set up, and the units
// whose texture matrix is known to be the identity (one bit per unit). Both start empty with each
// list; a unit not in `units_set_up` is switched off, as the clean-up leaves it.
struct ListUnits {
  bool active = false;
  uint32_t units_set_up = 0;
  uint32_t identity_matrix = 0;
};
ListUnits list_units;

// Switches off the units in `units` (one bit per unit), lowest first.
void CleanUpUnits(uint32_t units);

// Bounds of every run of TDrawRuns::kTriangles triangles over the corners it uses, from the
// positions and triangles just uploaded. A surface that one call draws as cheaply gets no runs, nor
// does one whose triangles use a corner past its positions (DrawableGeometry refuses to draw it).
// A run with a corner that is not a finite number gets unbounded limits, so it is always drawn.
void BuildDrawRuns(TSurface& surf) {
  TDrawRuns& runs = surf.draw_runs;
  runs.tris = 0;
  constexpr int64_t kRun = TDrawRuns::kTriangles;
  const int64_t n_tris = surf.no_tris;
  if (n_tris < 2 * kRun || !Holds(surf.tris, 3 * n_tris)) return;
  const int64_t n_verts =
      std::min<int64_t>(surf.no_verts, static_cast<int64_t>(surf.vert_coords.size()) / 3);
  const int64_t n_runs = (n_tris + kRun - 1) / kRun;
  runs.bounds.resize(static_cast<size_t>(6 * n_runs));
  runs.corners.resize(static_cast<size_t>(2 * n_runs));
  constexpr float kInf = std::numeric_limits<float>::infinity();
  std::array<float, 6> whole = {kInf, kInf, kInf, -kInf, -kInf, -kInf};
  const uint16_t* idx = surf.tris.data();
  const float* xyz = surf.vert_coords.data();
  for (int64_t r = 0; r < n_runs; ++r) {
    float lo[3] = {kInf, kInf, kInf}, hi[3] = {-kInf, -kInf, -kInf};
    bool finite = true;
    uint16_t first = UINT16_MAX, last = 0;
    const int64_t end = 3 * std::min(n_tris, (r + 1) * kRun);
    for (int64_t k = 3 * r * kRun; k < end; ++k) {
      const int64_t v = idx[k];
      if (v >= n_verts) return;
      first = std::min(first, idx[k]);
      last = std::max(last, idx[k]);
      const float* p = xyz + 3 * v;
      for (int c = 0; c < 3; ++c) {
        finite = finite && std::isfinite(p[c]);
        lo[c] = p[c] < lo[c] ? p[c] : lo[c];
        hi[c] = p[c] > hi[c] ? p[c] : hi[c];
      }
    }
    runs.corners[static_cast<size_t>(2 * r)] = first;
    runs.corners[static_cast<size_t>(2 * r + 1)] = last;
    float* box = runs.bounds.data() + 6 * r;
    for (int c = 0; c < 3; ++c) {
      box[c] = finite ? lo[c] : -kInf;
      box[3 + c] = finite ? hi[c] : kInf;
      whole[c] = std::min(whole[c], box[c]);
      whole[3 + c] = std::max(whole[3 + c], box[3 + c]);
    }
  }
  runs.whole = whole;
  runs.tris = surf.no_tris;
}

// The camera's planes in the frame of a mesh drawn with matrix m (m maps that frame into the
// planes' frame): a plane (a, b, c, d) becomes the transpose of m times it.
void PlanesInto(const TMatrix& m, const float (*planes)[4], float (*local)[4]) {
  for (int p = 0; p < 6; ++p) {
    for (int col = 0; col < 4; ++col) {
      double sum = 0.0;
      for (int row = 0; row < 4; ++row) {
        sum += static_cast<double>(m.grid[col][row]) * static_cast<double>(planes[p][row]);
      }
      local[p][col] = static_cast<float>(sum);
    }
  }
}

// Where a box lies against one plane: -1 wholly on the outside, 1 wholly on the inside, 0 across it
// or too close to tell. The margin, relative to the terms summed, keeps rounding in the planes
// (extracted in single precision) from ever leaving out a box that the clipper would keep a sliver
// of.
int BoxSide(const float* box, const float* plane) {
  float far_side = plane[3], near_side = plane[3], scale = std::fabs(plane[3]);
  for (int c = 0; c < 3; ++c) {
    const float a = plane[c] * box[c], b = plane[c] * box[3 + c];
    far_side += std::max(a, b);
    near_side += std::min(a, b);
    scale += std::max(std::fabs(a), std::fabs(b));
  }
  const float margin = 1e-4f * scale;
  if (far_side < -margin) return -1;
  if (near_side > margin) return 1;
  return 0;
}

// Draws `count` indices that use only the vertices first..last; the range lets the driver shade
// just those vertices, where it takes one.
void DrawRange(GLuint first, GLuint last, GLsizei count, const void* indices) {
  if (glDrawRangeElements != nullptr) {
    glDrawRangeElements(GL_TRIANGLES, first, last, count, GL_UNSIGNED_SHORT, indices);
  } else {
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, indices);
  }
}

// Draws the triangles of a buffered surface whose runs may lie outside the view: a surface wholly
// inside is drawn in one call, one wholly outside not at all, otherwise the runs that may be seen,
// neighbours merged, in their order in the list (blending adds them up in the same order as a
// whole draw would).
void DrawVisibleRuns(const TSurface& surf, const TMatrix& m) {
  float planes[6][4];
  PlanesInto(m, draw_view.planes, planes);
  const TDrawRuns& runs = surf.draw_runs;
  bool inside = true;
  for (const auto& plane : planes) {
    const int side = BoxSide(runs.whole.data(), plane);
    if (side < 0) return;
    inside = inside && side > 0;
  }
  if (inside) {
    glDrawElements(GL_TRIANGLES, surf.no_tris * 3, GL_UNSIGNED_SHORT, nullptr);
    TGlobal::tris_rendered += surf.no_tris;
    return;
  }
  constexpr int64_t kRun = TDrawRuns::kTriangles;
  const int64_t n_runs = (static_cast<int64_t>(runs.tris) + kRun - 1) / kRun;
  int64_t open = -1;             // first run of the stretch being merged
  uint16_t first = 0, last = 0;  // the vertices the stretch uses
  for (int64_t r = 0; r <= n_runs; ++r) {
    bool seen = false;
    if (r < n_runs) {
      seen = true;
      for (const auto& plane : planes) {
        if (BoxSide(runs.bounds.data() + 6 * r, plane) < 0) {
          seen = false;
          break;
        }
      }
    }
    if (seen) {
      const uint16_t lo = runs.corners[static_cast<size_t>(2 * r)];
      const uint16_t hi = runs.corners[static_cast<size_t>(2 * r + 1)];
      if (open < 0) {
        open = r;
        first = lo;
        last = hi;
      } else {
        first = std::min(first, lo);
        last = std::max(last, hi);
      }
    } else if (open >= 0) {
      const int64_t first_tri = open * kRun;
      const int64_t end_tri = std::min<int64_t>(r * kRun, runs.tris);
      const auto count = static_cast<GLsizei>(3 * (end_tri - first_tri));
      const auto* offset =
          reinterpret_cast<const void*>(static_cast<uintptr_t>(3 * first_tri * sizeof(uint16_t)));
      DrawRange(first, last, count, offset);
      TGlobal::tris_rendered += end_tri - first_tri;
      open = -1;
    }
  }
}

}  // namespace mesh_render_detail

// ---- [SECTION] context objects ----

namespace render_detail {

void ForgetContextObjects() {
  mesh_render_detail::white_texture = 0;
  mesh_render_detail::stream_buffers = {};
}

void SetDrawView(const DrawView& view) {
  using namespace mesh_render_detail;
  // The layers the last list left set up are switched off before anything else draws.
  if (list_units.active) CleanUpUnits(list_units.units_set_up);
  list_units = ListUnits{};
  list_units.active = view.planes != nullptr;
  draw_view = view;
}

}  // namespace render_detail

// ---- [SECTION] TSurface::UpdateVBO ----

int TSurface::UpdateVBO() {
  using namespace mesh_render_detail;
  if (!BuffersUsable() || !platform::GraphicsOpen()) {
    platform::DebugLog(
        "UpdateVBO: buffer objects are not enabled; the surface stays in client memory");
    return 0;
  }
  ++vbo_uploads;
  ForgetStaleBuffers();
  if (vbo_id[0] == 0) {
    glGenBuffersARB(6, vbo_id.data());
    vbo_id.context = platform::GraphicsContextId();
  }

  const int bits = reset_vbo;
  const bool all = bits == kChangedAll;
  // A buffer shorter than the vertex count being drawn would be read past its end, so a changed
  // count refreshes every vertex block whatever the change bits say.
  const bool count_changed = no_verts != vbo_verts;
  const int64_t nv = no_verts;
  if (all || count_changed || (bits & kChangedCoords)) {
    Upload(GL_ARRAY_BUFFER_ARB, vbo_id[0], vert_coords, 3 * nv);
  }
  if (all || count_changed || (bits & kChangedTexCoords)) {
    Upload(GL_ARRAY_BUFFER_ARB, vbo_id[1], vert_tex_coords0, 2 * nv);
    Upload(GL_ARRAY_BUFFER_ARB, vbo_id[2], vert_tex_coords1, 2 * nv);
  }
  if (all || count_changed || (bits & kChangedNormals)) {
    Upload(GL_ARRAY_BUFFER_ARB, vbo_id[3], vert_norm, 3 * nv);
  }
  if (all || count_changed || (bits & kChangedColors)) {
    Upload(GL_ARRAY_BUFFER_ARB, vbo_id[4], vert_col, 4 * nv);
  }
  // Likewise the element buffer follows a changed triangle count, so a draw never reads past it.
  const bool tris_moved = all || (bits & kChangedTriangles) || no_tris != vbo_tris;
  if (tris_moved) {
    Upload(GL_ELEMENT_ARRAY_BUFFER_ARB, vbo_id[5], tris, 3 * static_cast<int64_t>(no_tris));
  }
  if (all || count_changed || tris_moved || (bits & kChangedCoords)) BuildDrawRuns(*this);
  vbo_verts = no_verts;
  vbo_tris = no_tris;
  reset_vbo = 0;
  return 0;
}

// ---- [SECTION] TMesh::Update: per-surface steps ----

namespace mesh_render_detail {

// Buffers for surfaces big enough to gain from them, none for the rest. True when the surface is
// drawn from its buffers.
bool PrepareBuffers(TSurface& surf, TSurface* anim) {
  if (surf.no_tris < kVboMinTriangles) {
    if (surf.vbo_id[0] != 0) surf.FreeVBO();
    return false;
  }
  if (!BuffersUsable()) return false;
  auto refresh = [](TSurface& s) {
    s.ForgetStaleBuffers();  // names of an earlier window's context are made again here
    const bool counts_moved =
        s.vbo_id[0] != 0 && (s.no_verts != s.vbo_verts || s.no_tris != s.vbo_tris);
    if (s.reset_vbo != 0 || counts_moved) {
      s.UpdateVBO();
    } else if (s.vbo_id[0] == 0) {
      s.reset_vbo = kChangedAll;
      s.UpdateVBO();
    }
  };
  refresh(surf);
  if (anim != nullptr) refresh(*anim);
  return true;
}

void SetBlending(const TSurface& surf, int blend) {
  if (surf.alpha_enable == 1) {
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
  } else {
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
  }
  switch (blend) {
    case kBlendNone:
    case kBlendAlpha:
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case kBlendMultiply:
      glBlendFunc(GL_DST_COLOR, GL_ZERO);
      break;
    case kBlendAdd:
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      break;
    default:
      break;  // an unknown mode keeps the previous surface's function
  }
}

// Sets the FX switches and returns the ambient light the surface is lit with.
std::array<GLfloat, 4> SetFx(int fx) {
  std::array<GLfloat, 4> ambient{TGlobal::ambient_red, TGlobal::ambient_green,
                                 TGlobal::ambient_blue, 1.0f};
  if (fx & kFxFullBright) ambient = {1.0f, 1.0f, 1.0f, 1.0f};
  if (fx & kFxVertexColors) {
    glEnable(GL_COLOR_MATERIAL);
  } else {
    glDisable(GL_COLOR_MATERIAL);
  }
  glShadeModel((fx & kFxFlatShaded) ? GL_FLAT : GL_SMOOTH);
  if (fx & kFxNoFog) glDisable(GL_FOG);
  if (fx & kFxDoubleSided) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
  }
  return ambient;
}

// Positions from the animated copy when the mesh renders its animation; normals and colours always
// from the surface.
void SetVertexArrays(const TSurface& surf, const TSurface& coords_from, bool buffered) {
  if (buffered) {
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, coords_from.vbo_id[0]);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, surf.vbo_id[5]);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, surf.vbo_id[3]);
    glNormalPointer(GL_FLOAT, 0, nullptr);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, surf.vbo_id[4]);
    glColorPointer(4, GL_FLOAT, 0, nullptr);
    return;
  }
  // Whatever the probe says now (RestoreStartValues forgets it while the window stays open), a
  // buffer bound by an earlier draw would turn these pointers into offsets into it.
  if (glBindBufferARB != nullptr) {
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  }
  glVertexPointer(3, GL_FLOAT, 0, coords_from.vert_coords.data());
  glColorPointer(4, GL_FLOAT, 0, surf.vert_col.data());
  glNormalPointer(GL_FLOAT, 0, surf.vert_norm.data());
}

// Copies `bytes` from `data` into the bound buffer at `at`, moves `at` on, and turns the array's
// pointer into its offset in the buffer. A null array stays null.
template <typename T>
void Place(const T*& array, int64_t bytes, int64_t& at) {
  if (array == nullptr) return;
  glBufferSubDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLintptrARB>(at),
                     static_cast<GLsizeiptrARB>(bytes), array);
  array = reinterpret_cast<const T*>(static_cast<uintptr_t>(at));
  at += bytes;
}

// Sets the vertex arrays of a streamed draw and returns where they are: in one of the stream
// buffers (as offsets, the buffers left bound for the draw) when buffer objects are usable, else in
// client memory as given.
Streamed SetStreamedArrays(const Streamed& given, bool& in_buffers) {
  Streamed placed = given;
  in_buffers = BuffersUsable() && glBufferSubDataARB != nullptr;
  if (in_buffers) {
    StreamBuffer& b = stream_buffers[next_stream_buffer];
    next_stream_buffer = (next_stream_buffer + 1) % kStreamBuffers;
    if (b.vertices == 0) {
      glGenBuffersARB(1, &b.vertices);
      glGenBuffersARB(1, &b.indices);
    }
    const int64_t nv = given.no_verts;
    const int64_t bytes = static_cast<int64_t>(sizeof(float)) * nv *
                          (3 + (given.norm ? 3 : 0) + (given.col ? 4 : 0) + (given.uv0 ? 2 : 0) +
                           (given.uv1 ? 2 : 0));
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, b.vertices);
    if (bytes > b.vertex_bytes) {
      glBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(bytes), nullptr,
                      GL_STREAM_DRAW_ARB);
      b.vertex_bytes = bytes;
    }
    int64_t at = 0;
    const int64_t per_float = static_cast<int64_t>(sizeof(float)) * nv;
    Place(placed.coords, 3 * per_float, at);
    Place(placed.norm, 3 * per_float, at);
    Place(placed.col, 4 * per_float, at);
    Place(placed.uv0, 2 * per_float, at);
    Place(placed.uv1, 2 * per_float, at);
    const int64_t index_bytes =
        static_cast<int64_t>(sizeof(uint16_t)) * 3 * static_cast<int64_t>(given.no_tris);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, b.indices);
    if (index_bytes > b.index_bytes) {
      glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(index_bytes), nullptr,
                      GL_STREAM_DRAW_ARB);
      b.index_bytes = index_bytes;
    }
    glBufferSubDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0, static_cast<GLsizeiptrARB>(index_bytes),
                       given.tris);
    placed.tris = nullptr;
  } else if (glBindBufferARB != nullptr) {
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  }
  glVertexPointer(3, GL_FLOAT, 0, placed.coords);
  if (placed.col != nullptr || given.col != nullptr) {
    glColorPointer(4, GL_FLOAT, 0, placed.col);
  } else {
    glDisableClientState(GL_COLOR_ARRAY);
  }
  if (given.norm != nullptr) {
    glNormalPointer(GL_FLOAT, 0, placed.norm);
  } else {
    glDisableClientState(GL_NORMAL_ARRAY);
  }
  return placed;
}

void SetMaterial(const Material& m, const std::array<GLfloat, 4>& ambient) {
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient.data());
  const GLfloat colour[4] = {m.red, m.green, m.blue, m.alpha};
  const GLfloat specular[4] = {m.shine, m.shine, m.shine, m.shine};
  glMaterialfv(GL_FRONT, GL_AMBIENT, colour);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, colour);
  glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
  glMaterialf(GL_FRONT, GL_SHININESS, kShininessExponent);
}

void SetTextureEnvironment(int blend) {
  switch (blend) {
    case 0:
    case kTexBlendReplace:
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      break;
    case kTexBlendAdd:
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD);
      break;
    case kTexBlendDot3:
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_DOT3_RGB_EXT);
      break;
    case kTexBlendMultiply2:
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
      glTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, 2);
      break;
    default:  // 2 and every unknown mode
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      break;
  }
}

// True when the layer's texture matrix is exactly the identity (a scale of 1 leaves it so).
bool PlainTextureMatrix(const TTexture& tex) {
  const bool unscaled =
      (tex.u_scale == 1.0f && tex.v_scale == 1.0f) || (tex.u_scale == 0.0f && tex.v_scale == 0.0f);
  return unscaled && tex.u_pos == 0.0f && tex.v_pos == 0.0f && tex.angle == 0.0f &&
         !(tex.flags & (kTexSphereMap | kTexCubeMap));
}

// Scale, offset and rotation of the layer; sphere and cube maps flip into the engine's stored
// frame, and cube-map lookups are turned back from eye space into world orientation. Inside a
// camera's list a unit whose matrix is already the identity keeps it when the layer needs no other.
void SetTextureMatrix(const TTexture& tex, int unit) {
  const uint32_t bit = 1u << unit;
  const bool plain = PlainTextureMatrix(tex);
  if (list_units.active) {
    if (plain && (list_units.identity_matrix & bit)) return;
    if (plain) {
      list_units.identity_matrix |= bit;
    } else {
      list_units.identity_matrix &= ~bit;
    }
  }
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  if (tex.u_pos != 0.0f || tex.v_pos != 0.0f) glTranslatef(tex.u_pos, tex.v_pos, 0.0f);
  if (tex.angle != 0.0f) glRotatef(tex.angle, 0.0f, 0.0f, 1.0f);
  if (tex.u_scale != 0.0f || tex.v_scale != 0.0f) glScalef(tex.u_scale, tex.v_scale, 1.0f);
  if (tex.flags & kTexSphereMap) glScalef(1.0f, -1.0f, -1.0f);
  if (tex.flags & kTexCubeMap) {
    glScalef(1.0f, -1.0f, -1.0f);
    GLdouble view[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, view);
    GLfloat world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int c = 0; c < 3; ++c) {
      for (int r = 0; r < 3; ++r) world[4 * c + r] = static_cast<GLfloat>(view[4 * r + c]);
    }
    glMultMatrixf(world);
  }
}

void SetLayer(const TSurface& surf, const TTexture& tex, GLuint name, bool buffered, int unit,
              const Streamed* streamed) {
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, name);

  if (tex.flags & kTexMasked) {
    glEnable(GL_ALPHA_TEST);
  } else {
    glDisable(GL_ALPHA_TEST);
  }

  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                  (tex.flags & kTexMipmapped) ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S,
                  (tex.flags & kTexClampU) ? GL_CLAMP_TO_EDGE : GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T,
                  (tex.flags & kTexClampV) ? GL_CLAMP_TO_EDGE : GL_REPEAT);

  if (tex.flags & kTexSphereMap) {
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
  } else {
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
  }

  if (tex.flags & kTexCubeMap) {
    glEnable(GL_TEXTURE_CUBE_MAP);
    glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_GEN_R);
    GLint mode = 0;
    if (tex.cube_mode == 1) mode = GL_REFLECTION_MAP;
    if (tex.cube_mode == 2) mode = GL_NORMAL_MAP;
    if (mode != 0) {
      glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, mode);
      glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, mode);
      glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, mode);
    }
  } else {
    glDisable(GL_TEXTURE_CUBE_MAP);
    glDisable(GL_TEXTURE_GEN_R);
  }

  SetTextureEnvironment(tex.blend);

  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  const bool set0 = tex.coords == 0;
  if (streamed != nullptr) {
    glTexCoordPointer(2, GL_FLOAT, 0, set0 ? streamed->uv0 : streamed->uv1);
  } else if (buffered) {
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, set0 ? surf.vbo_id[1] : surf.vbo_id[2]);
    glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
  } else {
    glTexCoordPointer(2, GL_FLOAT, 0,
                      set0 ? surf.vert_tex_coords0.data() : surf.vert_tex_coords1.data());
  }

  SetTextureMatrix(tex, unit);
}

// ---- the brush alpha over vertex colours ----
//
// With vertex colours driving the material, the lit alpha is the vertex alpha: the merged brush
// alpha (entity, surface, fade) never reaches it, and the vertex colours cannot be scaled instead,
// since the copies of a mesh share them. One more texture stage after the layers multiplies the
// alpha by the brush alpha as its constant colour and passes the colour through. A stage acts
// only while its unit samples a complete texture, so it samples a 1x1 white one.

GLuint WhiteTexture() {
  if (white_texture != 0) return white_texture;
  const GLubyte white[4] = {255, 255, 255, 255};
  glGenTextures(1, &white_texture);
  glBindTexture(GL_TEXTURE_2D, white_texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  return white_texture;
}

// The unit of the alpha stage for a surface with `layers` layer units, or -1 when it needs none
// or none is free. Without selectable units the stage can only take the one current unit, which a
// drawn layer already holds.
int AlphaStageUnit(const Material& m, int layers, bool any_layer_drawn) {
  if (!(m.fx & kFxVertexColors) || m.alpha >= 1.0f) return -1;
  if (!CanSelectUnits()) return any_layer_drawn ? -1 : 0;
  const int units = std::max(THardwareInfo::MaxTextures, 1);
  return layers < units ? layers : -1;
}

void SetAlphaStage(int unit, float alpha) {
  SelectUnit(unit);
  glDisable(GL_TEXTURE_CUBE_MAP);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, WhiteTexture());
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PREVIOUS);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_CONSTANT);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
  // A combining layer drawn earlier on this unit may have left its scale.
  glTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, 1);
  glTexEnvi(GL_TEXTURE_ENV, GL_ALPHA_SCALE, 1);
  // The constant is clamped to 0-1, as the material alpha it stands in for would be.
  const GLfloat constant[4] = {1.0f, 1.0f, 1.0f, alpha};
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
}

// Back to the environment a layer expects on this unit: layers set their mode and combine
// function, but take the sources and the constant as they find them.
void CleanUpAlphaStage(int unit) {
  SelectUnit(unit);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PREVIOUS);
  const GLfloat none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, none);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDisable(GL_TEXTURE_2D);
}

void CleanUpUnit(int unit) {
  SelectUnit(unit);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_TEXTURE_CUBE_MAP);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glDisable(GL_TEXTURE_GEN_R);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  if (list_units.active) list_units.identity_matrix |= 1u << unit;
}

void CleanUpLayers(int layers) {
  for (int i = 0; i < layers; ++i) CleanUpUnit(i);
}

void CleanUpUnits(uint32_t units) {
  for (int i = 0; units != 0; ++i, units >>= 1) {
    if (units & 1u) CleanUpUnit(i);
  }
}

// Whether this surface's layers may stay set up after it is drawn: only inside a camera's list, and
// only where every layer has a unit of its own (otherwise they all land on the current one).
bool KeepLayersSetUp() { return list_units.active && CanSelectUnits(); }

// True when every fragment of the surface would leave the colour buffer as it is, so drawing it
// can be skipped: it is blended (so it writes no depth) with a function that weighs the incoming
// colour by its alpha and keeps the buffer at alpha 0, and its merged alpha of 0 or less reaches
// every fragment. Lit without vertex colours, the material alpha is the fragment's alpha, clamped
// to 0, unless a layer replaces it with the texture's; with vertex colours only the alpha stage
// after the layers brings the brush alpha in, so it must have a unit. A faded-out copy of a mesh is
// the usual case.
bool AddsNothing(const TSurface& surf, const Material& m, const TBrush& be, const TBrush& bs,
                 int layers) {
  if (surf.alpha_enable != 1 || !(m.alpha <= 0.0f)) return false;
  if (m.blend != kBlendNone && m.blend != kBlendAlpha && m.blend != kBlendAdd) return false;
  bool any_layer = false, replaced = false;
  for (int i = 0; i < layers; ++i) {
    GLuint name = 0;
    const TTexture* tex = LayerTexture(be, bs, i, name);
    if (tex == nullptr) continue;
    any_layer = true;
    replaced = replaced || tex->blend == 0 || tex->blend == kTexBlendReplace;
  }
  if (m.fx & kFxVertexColors) return AlphaStageUnit(m, layers, any_layer) >= 0;
  return !replaced;
}

// Lighting gives exactly the vertex colour when the surface is full-bright (ambient 1) with vertex
// colours as its material and no light is on: no emission, no diffuse or specular term. Unlit, the
// pipeline passes the colour through without working out the lighting for every vertex.
bool LightingIsVertexColour(int fx) {
  return (fx & kFxFullBright) && (fx & kFxVertexColors) && !draw_view.lights_on;
}

// Draws one surface of a mesh with the mesh's matrix, or, given streamed vertices, the copies those
// were gathered from (placed already, so no matrix of a mesh applies).
void DrawSurface(const TMesh& mesh, TSurface& surf, TSurface* anim, bool fog_was_on,
                 const Streamed* streamed = nullptr) {
  // The animated copy supplies positions only while the mesh renders its animation.
  TSurface& coords_from = (mesh.anim_render != 0 && anim != nullptr) ? *anim : surf;
  if (!DrawableGeometry(surf, coords_from)) {
    platform::DebugLog("TMesh::Update: a surface's triangles use vertices past its " +
                       std::to_string(surf.no_verts) + " vertices; the surface is not drawn");
    return;
  }

  const bool buffered = streamed == nullptr && PrepareBuffers(surf, anim);
  const TBrush& be = BrushOrPlain(mesh.brush);
  const TBrush& bs = BrushOrPlain(surf.brush);
  const Material m = MergeBrushes(be, bs, mesh.fade_alpha);
  const int layers = std::min(std::max(be.no_texs, bs.no_texs), TBrush::kLayers);
  if (AddsNothing(surf, m, be, bs, layers)) return;

  SetBlending(surf, m.blend);
  const std::array<GLfloat, 4> ambient = SetFx(m.fx);
  // Streamed arrays as the draw finds them: in a stream buffer or in client memory.
  Streamed placed;
  bool placed_in_buffers = false;
  if (streamed != nullptr) {
    placed = SetStreamedArrays(*streamed, placed_in_buffers);
    streamed = &placed;
  } else {
    SetVertexArrays(surf, coords_from, buffered);
  }
  SetMaterial(m, ambient);
  const bool unlit = LightingIsVertexColour(m.fx) && glIsEnabled(GL_LIGHTING) == GL_TRUE;
  if (unlit) glDisable(GL_LIGHTING);

  std::array<const TTexture*, TBrush::kLayers> layer_tex{};
  std::array<GLuint, TBrush::kLayers> layer_name{};
  uint32_t drawn_units = 0;
  for (int i = 0; i < layers; ++i) {
    layer_tex[static_cast<size_t>(i)] = LayerTexture(be, bs, i, layer_name[static_cast<size_t>(i)]);
    if (layer_tex[static_cast<size_t>(i)] != nullptr) drawn_units |= 1u << i;
  }
  // Units an earlier surface of the list left set up and this one draws no layer on; the others
  // are set up again in full below.
  const bool keep = KeepLayersSetUp();
  if (keep) CleanUpUnits(list_units.units_set_up & ~drawn_units);
  const bool any_layer_drawn = drawn_units != 0;
  for (int i = 0; i < layers; ++i) {
    const TTexture* tex = layer_tex[static_cast<size_t>(i)];
    if (tex == nullptr) continue;
    SelectUnit(i);
    SetLayer(surf, *tex, layer_name[static_cast<size_t>(i)], buffered, i, streamed);
  }
  const int alpha_unit = AlphaStageUnit(m, layers, any_layer_drawn);
  if (alpha_unit >= 0) SetAlphaStage(alpha_unit, m.alpha);

  glMatrixMode(GL_MODELVIEW);
  if (streamed != nullptr) {
    DrawRange(0, static_cast<GLuint>(streamed->no_verts - 1),
              static_cast<GLsizei>(3 * streamed->no_tris), streamed->tris);
    TGlobal::tris_rendered += streamed->no_tris;
    if (placed_in_buffers) {
      // Later client-memory pointers must not be taken for offsets into the stream buffers.
      glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
      glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    if (streamed->norm == nullptr) glEnableClientState(GL_NORMAL_ARRAY);
    if (streamed->col == nullptr) glEnableClientState(GL_COLOR_ARRAY);
  } else {
    glPushMatrix();
    glMultMatrixf(&DrawMatrix(mesh).grid[0][0]);
    if (surf.no_tris > 0) {
      // Runs are bounds of the surface's own positions: an animated copy's are not covered.
      if (buffered && &coords_from == &surf && draw_view.planes != nullptr &&
          surf.draw_runs.tris == surf.no_tris) {
        DrawVisibleRuns(surf, DrawMatrix(mesh));
      } else {
        glDrawElements(GL_TRIANGLES, surf.no_tris * 3, GL_UNSIGNED_SHORT,
                       buffered ? nullptr : surf.tris.data());
        TGlobal::tris_rendered += surf.no_tris;
      }
    }
    glPopMatrix();
  }
  if (unlit) glEnable(GL_LIGHTING);

  if (alpha_unit >= 0) CleanUpAlphaStage(alpha_unit);
  if (keep) {
    list_units.units_set_up = drawn_units;
  } else {
    CleanUpLayers(layers);
  }
  if (fog_was_on) glEnable(GL_FOG);
}

}  // namespace mesh_render_detail

// ---- [SECTION] TMesh::Update ----

namespace mesh_render_detail {

// What every mesh sets before its surfaces: no alpha test, the depth test by its order, and its
// own classification of the surfaces it shares with its copies (every mesh of the render list was
// classified before the first was drawn, so the surfaces hold that of whichever copy came last).
// False when there is nothing to draw.
bool BeginMesh(TMesh& mesh) {
  glDisable(GL_ALPHA_TEST);
  if (mesh.order != 0) {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
  } else {
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
  }
  if (!mesh.surf_list || mesh.surf_list->IsEmpty()) return false;
  mesh.Alpha();
  return true;
}

}  // namespace mesh_render_detail

int TMesh::Update() {
  using namespace mesh_render_detail;
  const bool fog_was_on = glIsEnabled(GL_FOG) == GL_TRUE;
  if (!BeginMesh(*this)) return 0;

  draw_items.clear();
  auto anim_it = anim_surf_list ? anim_surf_list->begin() : TList<TSurface>::Iterator(nullptr);
  const auto anim_end = anim_surf_list ? anim_surf_list->end() : TList<TSurface>::Iterator(nullptr);
  for (const SurfaceRef& surf : *surf_list) {
    TSurface* anim_copy = nullptr;
    if (anim_it != anim_end) {
      if (anim != 0) anim_copy = (*anim_it).get();
      ++anim_it;
    }
    if (surf) draw_items.push_back({surf.get(), anim_copy});
  }
  // Opaque surfaces first, so the blended ones of the same mesh are drawn over them.
  std::sort(draw_items.begin(), draw_items.end(), [](const DrawItem& a, const DrawItem& b) {
    return a.surf->alpha_enable < b.surf->alpha_enable;
  });

  for (const DrawItem& item : draw_items) DrawSurface(*this, *item.surf, item.anim, fog_was_on);
  return 0;
}

// ---- [SECTION] drawing a camera's list: copies drawn together ----
//
// Every draw call costs the driver the same checks of the whole state, whatever it draws: for
// thousands of small copies (a crowd, debris, particles) those checks were most of the frame.
// Copies next to each other in the list that would be drawn with exactly the same state (the same
// shared surface, brushes alike, the same fade and pass) are drawn by one call instead: their
// vertices are carried into the world on the CPU, one copy after the other, into reused arrays,
// and the call draws them with the camera's view alone. The triangles reach the driver in the
// list's order, so blending adds them up in the order single draws would.

namespace mesh_render_detail {

// Copies of surfaces up to this size are drawn together; a bigger one gains little from it.
constexpr int kBatchMaxVertices = 1024;
// One call addresses its vertices with 16-bit indices.
constexpr int kBatchVertexLimit = 65536;

// The only surface of a mesh that may be drawn together with its copies' surfaces, or null.
TSurface* BatchSurface(const TMesh& mesh) {
  if (mesh.order != 0 || mesh.anim != 0 || !mesh.surf_list || mesh.surf_list->Count() != 1) {
    return nullptr;
  }
  TSurface* surf = mesh.surf_list->FirstRaw();
  if (surf == nullptr || surf->no_tris <= 0 || surf->no_tris >= kVboMinTriangles ||
      surf->no_verts > kBatchMaxVertices) {
    return nullptr;
  }
  return surf;
}

bool BrushesAlike(const TBrush* a, const TBrush* b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  return a->no_texs == b->no_texs && a->red == b->red && a->green == b->green &&
         a->blue == b->blue && a->alpha == b->alpha && a->shine == b->shine &&
         a->blend == b->blend && a->fx == b->fx && a->tex_frame == b->tex_frame && a->tex == b->tex;
}

// True when `mesh` draws with exactly the state of `first`, the first mesh of a run.
bool DrawsAlike(const TMesh& first, const TMesh& mesh) {
  return mesh.surf_list == first.surf_list && mesh.fade_alpha == first.fade_alpha &&
         mesh.blended == first.blended && typeid(mesh) == typeid(first) &&
         BrushesAlike(mesh.brush.get(), first.brush.get());
}

// What the draw of a run reads besides positions, worked out once for the run from its first
// mesh (the others draw alike).
struct RunReads {
  bool normals = false, colours = false, set0 = false, set1 = false;
  bool PositionsOnly() const { return !normals && !colours && !set0 && !set1; }
};

// False when a layer is placed by texture generation: it reads positions and normals in the eye
// frame while it is set up, and the cube map's matrix follows the model-view, so such surfaces are
// drawn one by one.
bool ReadsOfRun(const TMesh& first, const TSurface& surf, RunReads& reads) {
  const TBrush& be = BrushOrPlain(first.brush);
  const TBrush& bs = BrushOrPlain(surf.brush);
  const int layers = std::min(std::max(be.no_texs, bs.no_texs), TBrush::kLayers);
  for (int i = 0; i < layers; ++i) {
    GLuint name = 0;
    const TTexture* tex = LayerTexture(be, bs, i, name);
    if (tex == nullptr) continue;
    if (tex->flags & (kTexSphereMap | kTexCubeMap)) return false;
    (tex->coords == 0 ? reads.set0 : reads.set1) = true;
  }
  reads.normals = draw_view.lights_on;
  reads.colours = ((be.fx | bs.fx) & kFxVertexColors) != 0;
  return true;
}

struct BatchArrays {
  std::vector<float> coords, norm, col, uv0, uv1;
  std::vector<uint16_t> tris;
  // When a draw reads nothing but positions, vertices at the same place are one corner (a cube's
  // 24 vertices are 8 corners): the corner of every vertex, and one vertex of every corner.
  std::vector<uint16_t> corner_of, corners, by_place;
};
BatchArrays batch_arrays;

// Fills corner_of and corners for the surface; places compare by their bits, so a corner stands
// for vertices whose positions are the same numbers.
void GatherCorners(const TSurface& surf, BatchArrays& a) {
  const int nv = surf.no_verts;
  const auto* bits = reinterpret_cast<const uint32_t*>(surf.vert_coords.data());
  auto place = [bits](uint16_t v) {
    return std::array<uint32_t, 3>{bits[3 * v], bits[3 * v + 1], bits[3 * v + 2]};
  };
  a.by_place.resize(static_cast<size_t>(nv));
  for (int v = 0; v < nv; ++v) a.by_place[static_cast<size_t>(v)] = static_cast<uint16_t>(v);
  std::sort(a.by_place.begin(), a.by_place.end(),
            [&](uint16_t l, uint16_t r) { return place(l) < place(r); });
  a.corner_of.resize(static_cast<size_t>(nv));
  a.corners.clear();
  for (size_t i = 0; i < a.by_place.size(); ++i) {
    const uint16_t v = a.by_place[i];
    if (i == 0 || place(v) != place(a.by_place[i - 1])) a.corners.push_back(v);
    a.corner_of[v] = static_cast<uint16_t>(a.corners.size() - 1);
  }
}

// Carries the surface's positions (and normals) by each mesh's draw matrix into the arrays, one
// copy after the other, and draws them as one call.
// The corners, when only positions are read, were gathered for the run beforehand.
void DrawTogether(TMesh* const* meshes, size_t count, TSurface& surf, const RunReads& reads,
                  bool fog_was_on) {
  const TMesh& first = *meshes[0];
  const bool normals = reads.normals, colours = reads.colours;
  const bool set0 = reads.set0, set1 = reads.set1;
  const bool positions_only = reads.PositionsOnly();
  BatchArrays& a = batch_arrays;
  // Vertices placed per copy: the corners when only positions are read, else every vertex.
  const int nv = positions_only ? static_cast<int>(a.corners.size()) : surf.no_verts;
  const int nt = surf.no_tris;
  a.coords.resize(static_cast<size_t>(3 * nv) * count);
  if (normals) a.norm.resize(static_cast<size_t>(3 * nv) * count);
  if (colours) a.col.resize(static_cast<size_t>(4 * nv) * count);
  if (set0) a.uv0.resize(static_cast<size_t>(2 * nv) * count);
  if (set1) a.uv1.resize(static_cast<size_t>(2 * nv) * count);
  a.tris.resize(static_cast<size_t>(3 * nt) * count);

  const float* src = surf.vert_coords.data();
  const float* src_norm = surf.vert_norm.data();
  for (size_t k = 0; k < count; ++k) {
    const float(&g)[4][4] = DrawMatrix(*meshes[k]).grid;
    float* out = a.coords.data() + static_cast<size_t>(3 * nv) * k;
    for (int v = 0; v < nv; ++v) {
      const int from = positions_only ? a.corners[static_cast<size_t>(v)] : v;
      const float x = src[3 * from], y = src[3 * from + 1], z = src[3 * from + 2];
      out[3 * v] = g[0][0] * x + g[1][0] * y + g[2][0] * z + g[3][0];
      out[3 * v + 1] = g[0][1] * x + g[1][1] * y + g[2][1] * z + g[3][1];
      out[3 * v + 2] = g[0][2] * x + g[1][2] * y + g[2][2] * z + g[3][2];
    }
    if (normals) {
      // Normals go by the inverse transpose of the matrix's turning part; the driver normalises
      // them, so the cofactors, signed by the determinant, do.
      const float c00 = g[1][1] * g[2][2] - g[2][1] * g[1][2];
      const float c01 = g[2][1] * g[0][2] - g[0][1] * g[2][2];
      const float c02 = g[0][1] * g[1][2] - g[1][1] * g[0][2];
      const float c10 = g[2][0] * g[1][2] - g[1][0] * g[2][2];
      const float c11 = g[0][0] * g[2][2] - g[2][0] * g[0][2];
      const float c12 = g[1][0] * g[0][2] - g[0][0] * g[1][2];
      const float c20 = g[1][0] * g[2][1] - g[2][0] * g[1][1];
      const float c21 = g[2][0] * g[0][1] - g[0][0] * g[2][1];
      const float c22 = g[0][0] * g[1][1] - g[1][0] * g[0][1];
      const float det = g[0][0] * c00 + g[1][0] * c01 + g[2][0] * c02;
      const float sign = det < 0.0f ? -1.0f : 1.0f;
      float* nout = a.norm.data() + static_cast<size_t>(3 * nv) * k;
      for (int v = 0; v < nv; ++v) {
        const float x = src_norm[3 * v], y = src_norm[3 * v + 1], z = src_norm[3 * v + 2];
        nout[3 * v] = sign * (c00 * x + c01 * y + c02 * z);
        nout[3 * v + 1] = sign * (c10 * x + c11 * y + c12 * z);
        nout[3 * v + 2] = sign * (c20 * x + c21 * y + c22 * z);
      }
    }
    const auto base = static_cast<uint16_t>(static_cast<size_t>(nv) * k);
    uint16_t* tout = a.tris.data() + static_cast<size_t>(3 * nt) * k;
    for (int i = 0; i < 3 * nt; ++i) {
      const uint16_t v = surf.tris[static_cast<size_t>(i)];
      tout[i] = static_cast<uint16_t>((positions_only ? a.corner_of[v] : v) + base);
    }
  }
  auto repeat = [count](std::vector<float>& to, const std::vector<float>& from, size_t per_copy) {
    for (size_t k = 0; k < count; ++k) {
      std::copy_n(from.data(), per_copy, to.data() + per_copy * k);
    }
  };
  if (colours) repeat(a.col, surf.vert_col, static_cast<size_t>(4 * nv));
  if (set0) repeat(a.uv0, surf.vert_tex_coords0, static_cast<size_t>(2 * nv));
  if (set1) repeat(a.uv1, surf.vert_tex_coords1, static_cast<size_t>(2 * nv));

  Streamed streamed;
  streamed.coords = a.coords.data();
  streamed.norm = normals ? a.norm.data() : nullptr;
  streamed.col = colours ? a.col.data() : nullptr;
  streamed.uv0 = set0 ? a.uv0.data() : nullptr;
  streamed.uv1 = set1 ? a.uv1.data() : nullptr;
  streamed.tris = a.tris.data();
  streamed.no_verts = static_cast<int32_t>(static_cast<size_t>(nv) * count);
  streamed.no_tris = static_cast<int32_t>(static_cast<size_t>(nt) * count);
  DrawSurface(first, surf, nullptr, fog_was_on, &streamed);
}

// Draws a run of meshes that draw alike: one mesh as always, more in calls of as many copies as
// 16-bit indices reach.
void DrawRun(TMesh* const* meshes, size_t count) {
  if (count == 0) return;
  TMesh& first = *meshes[0];
  TSurface* surf = BatchSurface(first);
  if (count == 1 || surf == nullptr) {
    for (size_t k = 0; k < count; ++k) meshes[k]->Update();
    return;
  }
  const bool fog_was_on = glIsEnabled(GL_FOG) == GL_TRUE;
  if (!BeginMesh(first)) return;
  RunReads reads;
  // Geometry that cannot be drawn is refused (and said so) by the single draws.
  if (!ReadsOfRun(first, *surf, reads) || !DrawableGeometry(*surf, *surf)) {
    for (size_t k = 0; k < count; ++k) meshes[k]->Update();
    return;
  }
  if (reads.PositionsOnly()) GatherCorners(*surf, batch_arrays);
  const size_t per_call = static_cast<size_t>(kBatchVertexLimit / surf->no_verts);
  for (size_t at = 0; at < count; at += per_call) {
    DrawTogether(meshes + at, std::min(per_call, count - at), *surf, reads, fog_was_on);
  }
}

std::vector<TMesh*> run;

}  // namespace mesh_render_detail

namespace render_detail {

void DrawList(const std::vector<TMesh*>& list) {
  using namespace mesh_render_detail;
  run.clear();
  bool run_together = false;  // the run's meshes may be drawn together
  for (TMesh* mesh : list) {
    const bool together = BatchSurface(*mesh) != nullptr;
    if (together && run_together && DrawsAlike(*run.front(), *mesh)) {
      run.push_back(mesh);
      continue;
    }
    DrawRun(run.data(), run.size());
    run.clear();
    run.push_back(mesh);
    run_together = together;
  }
  DrawRun(run.data(), run.size());
  run.clear();
}

}  // namespace render_detail

}  // namespace tessel
