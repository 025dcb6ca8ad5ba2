// The render pipeline: every visible camera gathers, orders and draws its meshes; the world-wide
// render switches (ambient light, wireframe, anti-aliasing) and the blended/opaque classification
// of a mesh live here too.
//
// Per camera the work is split as gather -> order -> draw: the camera and the lights are set, the
// meshes that survive hiding and culling are gathered into four classes (positive order, opaque,
// blended, negative order), each class is put in its draw order by one sort, and the classes go
// into one draw order that is drawn front to back (render_detail::DrawList, which draws copies
// that look alike together). The order and the class arrays are reused for every camera and every
// frame (clear() keeps their storage), so a frame in steady state does not allocate per mesh.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/mesh.h"
#include "engine/geometry/texture.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/render_local.h"
#include "engine/scene/global.h"
#include "platform/console.h"
#include "platform/window.h"

namespace tessel {

namespace {

// Sub-pixel offsets of the accumulation passes, x then y, one table per supported pass count.
constexpr float kJitter2[2][2] = {{0.25f, 0.75f}, {0.75f, 0.25f}};
constexpr float kJitter3[3][2] = {{0.5033922791481018f, 0.8317967057228088f},
                                  {0.7806016206741333f, 0.2504380941390991f},
                                  {0.22618289291858673f, 0.41315534710884094f}};
constexpr float kJitter4[4][2] = {
    {0.375f, 0.25f}, {0.125f, 0.75f}, {0.875f, 0.25f}, {0.625f, 0.75f}};
constexpr float kJitter5[5][2] = {
    {0.5f, 0.5f}, {0.3f, 0.1f}, {0.7f, 0.9f}, {0.9f, 0.3f}, {0.1f, 0.7f}};
constexpr float kJitter6[6][2] = {{0.4646464646f, 0.4646464646f}, {0.1313131313f, 0.7979797979f},
                                  {0.5353535353f, 0.8686868686f}, {0.8686868686f, 0.5353535353f},
                                  {0.7979797979f, 0.1313131313f}, {0.2020202020f, 0.2020202020f}};
constexpr float kJitter8[8][2] = {{0.5625f, 0.4375f}, {0.0625f, 0.9375f}, {0.3125f, 0.6875f},
                                  {0.6875f, 0.8125f}, {0.8125f, 0.1875f}, {0.9375f, 0.5625f},
                                  {0.4375f, 0.0625f}, {0.1875f, 0.3125f}};
constexpr float kJitter9[9][2] = {
    {0.5f, 0.5f},           {1.0f / 6, 17.0f / 18}, {0.5f, 1.0f / 6},
    {0.5f, 5.0f / 6},       {1.0f / 6, 5.0f / 18},  {5.0f / 6, 7.0f / 18},
    {1.0f / 6, 11.0f / 18}, {5.0f / 6, 13.0f / 18}, {5.0f / 6, 1.0f / 18}};
constexpr float kJitter12[12][2] = {
    {5.0f / 12, 0.625f}, {11.0f / 12, 0.875f}, {0.25f, 0.375f},     {5.0f / 12, 0.125f},
    {0.75f, 0.125f},     {1.0f / 12, 0.125f},  {0.75f, 0.625f},     {0.25f, 0.875f},
    {7.0f / 12, 0.375f}, {11.0f / 12, 0.375f}, {1.0f / 12, 0.625f}, {7.0f / 12, 0.875f}};
constexpr float kJitter16[16][2] = {
    {0.375f, 0.4375f}, {0.625f, 0.0625f}, {0.875f, 0.1875f}, {0.125f, 0.0625f},
    {0.375f, 0.6875f}, {0.875f, 0.4375f}, {0.625f, 0.5625f}, {0.375f, 0.9375f},
    {0.625f, 0.3125f}, {0.125f, 0.5625f}, {0.125f, 0.8125f}, {0.375f, 0.1875f},
    {0.875f, 0.9375f}, {0.875f, 0.6875f}, {0.125f, 0.3125f}, {0.625f, 0.8125f}};

// The table for a requested sample count, or null (with passes 0) for a count without one.
const float (*JitterTable(int samples, int& passes))[2] {
  switch (samples) {
    case 1:
    case 2:
      passes = 2;
      return kJitter2;
    case 3:
      passes = 3;
      return kJitter3;
    case 4:
      passes = 4;
      return kJitter4;
    case 5:
      passes = 5;
      return kJitter5;
    case 6:
      passes = 6;
      return kJitter6;
    case 8:
      passes = 8;
      return kJitter8;
    case 9:
      passes = 9;
      return kJitter9;
    case 12:
      passes = 12;
      return kJitter12;
    case 16:
      passes = 16;
      return kJitter16;
    default:
      passes = 0;
      return nullptr;
  }
}

// Drawing needs the window's context; without it the call is a no-op that says so once.
bool GraphicsReady(const char* command) {
  if (platform::GraphicsOpen()) return true;
  platform::DebugLog(std::string(command) + ": no graphics open; call Graphics3D first");
  return false;
}

// Whether a mesh in a render list belongs to the blended pass: marked so while gathering, or handed
// in with a non-zero depth key.
bool InBlendedPass(const TMesh& m) { return m.blended != 0 || m.alpha_order != 0.0f; }

// The four classes of a camera's list, in the order they are drawn.
enum class DrawClass { kPositive, kOpaque, kBlended, kNegative };

DrawClass ClassOf(const TMesh& m) {
  if (m.order > 0) return DrawClass::kPositive;
  if (m.order < 0) return DrawClass::kNegative;
  return InBlendedPass(m) ? DrawClass::kBlended : DrawClass::kOpaque;
}

// A brush asks for the blended pass when it is translucent, multiplies or adds, forces alpha, or
// its first texture carries alpha.
bool NeedsBlending(const TBrush& b) {
  if (b.alpha < 1.0f) return true;
  if (b.blend == kBlendMultiply || b.blend == kBlendAdd) return true;
  if (b.fx & kFxForceAlpha) return true;
  return b.tex[0] && (b.tex[0]->flags & kTexAlpha);
}

// ---- the draw order of one camera's meshes ----
//
// The order is the one RenderListAdd builds by inserting the meshes one at a time as they are
// gathered: positive orders highest first (a later mesh in front of its equals), opaque order-0
// meshes in reverse gathering order, blended order-0 meshes far to near (a later mesh behind its
// equals), negative orders closest to zero first (a later mesh behind its equals). Inserting walks
// the list, which costs a walk over every blended mesh already in it for each blended mesh: with
// thousands of particles that walk was most of the frame. Here each class is gathered into an
// array and sorted once, with the arrival number breaking every tie, so the sort is n log n, needs
// no extra storage, and gives exactly the insertion order.
//
// A blended mesh whose depth key is not a number compares neither nearer nor farther than any
// other: inserted, it stops the walk of every later blended mesh and lands at the end of the
// blended ones. So such a mesh closes a run: the blended meshes gathered before it are ordered
// among themselves and come before it, those gathered after it come after it.

// Meshes are held by plain pointers while a camera is drawn: the entity list keeps every one of
// them alive, and nothing between gathering and drawing frees an entity.
struct Gathered {
  TMesh* mesh;
  float depth;       // alpha_order of a blended mesh
  int32_t order;     // the mesh's order
  uint32_t arrival;  // gathering position, for ties
  uint32_t run;      // blended: keys that were not numbers gathered before this mesh
  bool unordered;    // blended: this mesh's own key is not a number (it ends its run)
};

struct GatheredClasses {
  std::vector<Gathered> positive, opaque, blended, negative;
  void Clear() {
    positive.clear();
    opaque.clear();
    blended.clear();
    negative.clear();
  }
};

GatheredClasses& Classes() {
  static GatheredClasses classes;
  return classes;
}

// A camera's meshes in draw order; reused like the classes.
std::vector<TMesh*>& DrawOrder() {
  static std::vector<TMesh*> order;
  return order;
}

bool PositiveFirst(const Gathered& a, const Gathered& b) {
  if (a.order != b.order) return a.order > b.order;
  return a.arrival > b.arrival;
}

bool NegativeFirst(const Gathered& a, const Gathered& b) {
  if (a.order != b.order) return a.order > b.order;
  return a.arrival < b.arrival;
}

bool BlendedFirst(const Gathered& a, const Gathered& b) {
  if (a.run != b.run) return a.run < b.run;
  if (a.unordered != b.unordered) return b.unordered;  // at most one per run, and it ends the run
  if (a.depth != b.depth) return a.depth > b.depth;
  return a.arrival < b.arrival;
}

void OrderInto(GatheredClasses& classes, std::vector<TMesh*>& list) {
  std::sort(classes.positive.begin(), classes.positive.end(), PositiveFirst);
  std::sort(classes.blended.begin(), classes.blended.end(), BlendedFirst);
  std::sort(classes.negative.begin(), classes.negative.end(), NegativeFirst);
  list.clear();
  for (const Gathered& g : classes.positive) list.push_back(g.mesh);
  for (auto it = classes.opaque.rbegin(); it != classes.opaque.rend(); ++it) {
    list.push_back(it->mesh);
  }
  for (const Gathered& g : classes.blended) list.push_back(g.mesh);
  for (const Gathered& g : classes.negative) list.push_back(g.mesh);
  classes.Clear();
}

void DrawCamera(TCamera& camera) {
  camera.Update();
  for (const auto& light : TLight::light_list) light->Update();

  GatheredClasses& classes = Classes();
  classes.Clear();
  uint32_t arrival = 0;
  uint32_t blended_run = 0;
  TEntity::entity_list.ForEachRaw([&](TEntity* ent) {
    // Only meshes are drawn; pivots, cameras, lights and bones fall out here.
    auto* mesh = dynamic_cast<TMesh*>(ent);
    if (mesh == nullptr) return;
    if (mesh->Hidden()) return;
    // Exactly 0: anything above is still drawn (blended), and must touch the depth buffer.
    if (mesh->brush && mesh->brush->alpha == 0.0f) return;
    mesh->GetBounds();
    if (camera.EntityInFrustum(*mesh) == 0.0f) return;
    if (mesh->auto_fade == 1) TGlobal::AutoFade(camera, *mesh);
    // The pass is its own mark: a blended mesh centred on the camera has the depth key 0 too.
    mesh->blended = mesh->Alpha();
    mesh->alpha_order = mesh->blended != 0 ? camera.EntityDistanceSquared(*mesh) : 0.0f;
    Gathered g{mesh, mesh->alpha_order, mesh->order, arrival++, 0, false};
    switch (ClassOf(*mesh)) {
      case DrawClass::kPositive:
        classes.positive.push_back(g);
        break;
      case DrawClass::kNegative:
        classes.negative.push_back(g);
        break;
      case DrawClass::kOpaque:
        classes.opaque.push_back(g);
        break;
      case DrawClass::kBlended:
        g.run = blended_run;
        g.unordered = std::isnan(g.depth);
        if (g.unordered) ++blended_run;
        classes.blended.push_back(g);
        break;
    }
  });
  std::vector<TMesh*>& list = DrawOrder();
  OrderInto(classes, list);

  // Sprite facing: sprites in the list take their billboard matrices for this camera, between
  // ordering and drawing.
  TGlobal::UpdateSprites(camera, list);

  // An empty view culled every mesh above, so the planes are those of a real view.
  render_detail::DrawView view;
  view.planes = camera.frustum;
  view.lights_on = false;
  for (GLenum i = 0; i < 8; ++i) view.lights_on = view.lights_on || glIsEnabled(GL_LIGHT0 + i);
  render_detail::SetDrawView(view);
  render_detail::DrawList(list);
  render_detail::SetDrawView({});
  list.clear();
}

// The accumulation buffer obeys the scissor test like the other buffers, and the cameras leave the
// box on the last viewport drawn; every other view would be neither cleared, summed nor returned.
// Accumulation therefore works on the whole window with the test off. Outside every viewport the
// colour buffer is the same in each pass, so the return gives it back unchanged.
class WholeWindow {
 public:
  WholeWindow() : scissor_(glIsEnabled(GL_SCISSOR_TEST)) { glDisable(GL_SCISSOR_TEST); }
  ~WholeWindow() {
    if (scissor_) glEnable(GL_SCISSOR_TEST);
  }
  WholeWindow(const WholeWindow&) = delete;
  WholeWindow& operator=(const WholeWindow&) = delete;

 private:
  GLboolean scissor_;
};

void DrawVisibleCameras() {
  for (const auto& cam : TCamera::cam_list) {
    if (!cam->Hidden()) DrawCamera(*cam);
  }
}

}  // namespace

int TGlobal::RenderWorld() {
  if (!GraphicsReady("RenderWorld")) return 0;
  tris_rendered = 0;
  if (aa != 0) return RenderWorldAA();
  DrawVisibleCameras();
  return 0;
}

int TGlobal::RenderWorldAA() {
  if (!GraphicsReady("RenderWorldAA")) return 0;
  tris_rendered = 0;
  {
    WholeWindow whole;
    glClear(GL_ACCUM_BUFFER_BIT);
  }
  jitter = 0;
  const int passes = ACSIZE;
  for (int pass = 0; pass < passes; ++pass) {
    DrawVisibleCameras();
    WholeWindow whole;
    glAccum(GL_ACCUM, 1.0f / static_cast<float>(ACSIZE));
    ++jitter;
  }
  jitter = 0;
  {
    WholeWindow whole;
    glAccum(GL_RETURN, 1.0f);
  }
  glFlush();
  return 0;
}

int TGlobal::RenderCamera(TCamera& camera) {
  if (!GraphicsReady("RenderCamera")) return 0;
  DrawCamera(camera);
  return 0;
}

int TGlobal::RenderListAdd(const std::shared_ptr<TMesh>& mesh, TList<TMesh>& list) {
  if (!mesh) {
    platform::DebugLog("RenderListAdd: the mesh is Null; nothing added");
    return 0;
  }
  const int32_t order = mesh->order;
  const DrawClass draw_class = ClassOf(*mesh);
  if (draw_class == DrawClass::kPositive) {
    // Highest first; a newcomer goes in front of its equals.
    auto at = list.FirstLink();
    while (at && at->Value()->order > order) at = at->NextLink();
    if (at)
      list.InsertBeforeLink(mesh, at);
    else
      list.AddLast(mesh);
  } else if (draw_class == DrawClass::kNegative) {
    // Most negative last; a newcomer goes behind its equals.
    auto at = list.LastLink();
    while (at && at->Value()->order < order) at = at->PrevLink();
    if (at)
      list.InsertAfterLink(mesh, at);
    else
      list.AddFirst(mesh);
  } else if (draw_class == DrawClass::kOpaque) {
    // Opaque: ahead of every other order-0 mesh, so they come out in reverse gathering order.
    auto at = list.FirstLink();
    while (at && at->Value()->order > 0) at = at->NextLink();
    if (at)
      list.InsertBeforeLink(mesh, at);
    else
      list.AddLast(mesh);
  } else {
    // Blended: far to near after the opaque meshes; a newcomer at an equal distance goes behind.
    // The walk also stops at a positive order, whose meshes stay ahead of every order-0 mesh even
    // when they are blended and nearer.
    auto at = list.LastLink();
    while (at) {
      const TMesh& m = *at->Value();
      const bool pass_over =
          m.order < 0 || (m.order == 0 && InBlendedPass(m) && m.alpha_order < mesh->alpha_order);
      if (!pass_over) break;
      at = at->PrevLink();
    }
    if (at)
      list.InsertAfterLink(mesh, at);
    else
      list.AddFirst(mesh);
  }
  return 0;
}

int TGlobal::AutoFade(const TCamera& camera, TMesh& mesh) {
  const float d = camera.EntityDistance(mesh);
  if (mesh.fade_near < d && d < mesh.fade_far) {
    mesh.fade_alpha = (d - mesh.fade_near) / (mesh.fade_far - mesh.fade_near);
  } else if (d <= mesh.fade_near) {
    mesh.fade_alpha = 0.0f;
  } else {
    mesh.fade_alpha = 1.0f;
  }
  return 0;
}

int TMesh::Alpha() {
  bool blended = brush && NeedsBlending(*brush);
  // The flag carries over: once one surface (or the entity) needs blending, every later surface
  // is drawn blended too, while the earlier ones stay opaque.
  surf_list->ForEachRaw([&](TSurface* surf) {
    if (!surf) return;
    surf->alpha_enable = 0;
    if (surf->brush && NeedsBlending(*surf->brush)) blended = true;
    if (fade_alpha != 0.0f) blended = true;
    if (blended) surf->alpha_enable = 1;
  });
  return blended ? 1 : 0;
}

int TGlobal::AmbientLight(float red, float green, float blue) {
  ambient_red = red * kInv255;
  ambient_green = green * kInv255;
  ambient_blue = blue * kInv255;
  return 0;
}

int TGlobal::Wireframe(int enable) {
  if (!GraphicsReady("Wireframe")) return 0;
  wireframe = enable != 0 ? 1 : 0;
  // Front faces only: back faces keep whatever mode they have.
  glPolygonMode(GL_FRONT, wireframe ? GL_LINE : GL_FILL);
  return 0;
}

int TGlobal::AntiAlias(int samples) {
  aa = 1;
  if (samples == 0) {
    aa = 0;
    return 0;
  }
  int passes = 0;
  const float(*table)[2] = JitterTable(samples, passes);
  if (!table) {
    aa = 0;
    ACSIZE = 0;
    return 0;
  }
  ACSIZE = passes;
  for (int row = 0; row < passes; ++row) {
    j[row][0] = table[row][0];
    j[row][1] = table[row][1];
  }
  return 0;
}

}  // namespace tessel
