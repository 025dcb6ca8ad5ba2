// Every command that takes an entity or a texture, handed one that has been freed: the command
// does nothing, answers 0 (or Null, or the empty text), and writes exactly one line to the debug
// log. The table has a row for every such parameter of every command the headers declare; a
// command added later without its row fails here, and so does a row whose command is gone.
//
// Each row runs once for every kind of object its parameter can hold (an entity parameter: a
// pivot, a mesh, a sprite, a camera, a light and a bone), each time in a fresh world. Nothing may
// change: neither the freed object, nor any live entity, texture or brush, nor the engine's lists
// and result registers.
#include <gtest/gtest.h>
#include <tessel.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/anim/bone.h"
#include "engine/collision/collision_pair.h"
#include "engine/collision/pick.h"
#include "engine/debug/debug.h"
#include "support/command_headers.h"
#include "support/gl_fixture.h"
#include "support/image_fixtures.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tools/b3d_writer.h"

namespace tessel {
namespace {

using testing::GLTest;
using testing::LogCapture;

// ---- the kinds of freed object ----

enum class Kind { kPivot, kMesh, kSprite, kCamera, kLight, kBone, kTexture };

// Gives the text used in the SCOPED_TRACE message, so a failure names the kind of freed object the
// row was handed.
const char* Name(Kind kind) {
  switch (kind) {
    case Kind::kPivot:
      return "pivot";
    case Kind::kMesh:
      return "mesh";
    case Kind::kSprite:
      return "sprite";
    case Kind::kCamera:
      return "camera";
    case Kind::kLight:
      return "light";
    case Kind::kBone:
      return "bone";
    case Kind::kTexture:
      return "texture";
  }
  // Every enumerator returns inside the switch, so this line is reached only for a value cast into
  // Kind from outside its list.
  return "?";
}

// What a parameter of that handle type can be given; empty for handles that cannot be freed
// (surfaces and brushes).
std::vector<Kind> KindsOf(const std::string& handle) {
  // An EntityRef parameter is tried with all six entity kinds, so each such row runs six times,
  // each in a fresh world; kTexture is never paired with it.
  if (handle == "EntityRef") {
    return {Kind::kPivot, Kind::kMesh, Kind::kSprite, Kind::kCamera, Kind::kLight, Kind::kBone};
  }
  // MeshRef parameters run twice: once with a freed cube and once with a freed sprite.
  if (handle == "MeshRef") return {Kind::kMesh, Kind::kSprite};
  if (handle == "SpriteRef") return {Kind::kSprite};
  if (handle == "CameraRef") return {Kind::kCamera};
  if (handle == "LightRef") return {Kind::kLight};
  if (handle == "TextureRef") return {Kind::kTexture};
  // Any other handle name, SurfaceRef and BrushRef among them, gives an empty list.
  // FreeableParameters drops such parameters, and the run test would loop over it zero times.
  return {};
}

// "Command(parameter)" for every parameter of a declared command that can be given a freed
// object, with the handle type it takes.
std::map<std::string, std::string> FreeableParameters() {
  // Both \b anchors require "Ref" to end a whole word with at least one character before it, so
  // "EntityRef" and "const EntityRef&" match while "RefCount" or "EntityRefs" do not; only the
  // first match in the type text is used.
  static const std::regex handle(R"(\b(\w+Ref)\b)");
  // The map keeps keys sorted, and a key produced twice (the same command and parameter name in
  // two overloads) is stored once.
  std::map<std::string, std::string> out;
  for (const auto& command : testing::DeclaredCommands()) {
    for (const auto& parameter : command.parameters) {
      std::smatch match;
      // Parameters whose type names no handle (numbers, text) are skipped here.
      if (!std::regex_search(parameter.type, match, handle)) continue;
      if (KindsOf(match[1].str()).empty()) continue;
      // For example, LoadMesh's parameter parent of type EntityRef gives "LoadMesh(parent)" ->
      // "EntityRef"; Row::key has to spell the same text exactly for the two to pair.
      out[command.name + "(" + parameter.name + ")"] = match[1].str();
    }
  }
  return out;
}

// ---- everything a command could change, as text ----

std::string Ptr(const void* p) {
  // Object identity as text: two snapshots compare equal only if the same objects sit at the same
  // addresses, so a replaced object shows even when its fields match.
  std::ostringstream out;
  out << p;
  return out.str();
}

// Builds one line of "label=value " pairs. Each call returns the Dump itself, so the Describe
// functions chain calls.
class Dump {
 public:
  // Nine significant digits are enough for a float to round-trip through text, so any change to a
  // float field also changes the dumped line.
  Dump() { out_.precision(9); }
  template <typename T>
  Dump& operator()(const char* label, const T& value) {
    // The value needs an operator<< for ostream; Ptr turns pointers into text first.
    out_ << label << '=' << value << ' ';
    return *this;
  }
  template <typename T>
  Dump& operator()(const char* label, const std::vector<T>& values) {
    out_ << label << "=[";
    for (const T& v : values) out_ << v << ',';
    out_ << "] ";
    return *this;
  }
  std::string str() const { return out_.str(); }

 private:
  std::ostringstream out_;
};

std::string Describe(const TBrush* b) {
  // A missing brush gets a fixed text, so surfaces and entities without one still compare line for
  // line.
  if (!b) return "brush none";
  Dump d;
  d("brush", Ptr(b))("name", b->name)("no_texs", b->no_texs)("red", b->red)("green", b->green);
  d("blue", b->blue)("alpha", b->alpha)("shine", b->shine)("blend", b->blend)("fx", b->fx);
  d("tex_frame", b->tex_frame);
  // Textures appear here by address only; World dumps their contents from the texture list.
  for (const auto& t : b->tex) d("tex", Ptr(t.get()));
  return d.str();
}

std::string Describe(const TSurface& s) {
  Dump d;
  // The triangle list and every vertex array are dumped in full, so a command that edited geometry
  // on a live surface shows in the comparison.
  d("surface", Ptr(&s))("no_verts", s.no_verts)("no_tris", s.no_tris)("tris", s.tris);
  d("coords", s.vert_coords)("normals", s.vert_norm)("colours", s.vert_col);
  d("uv0", s.vert_tex_coords0)("uv1", s.vert_tex_coords1);
  // The surface's brush is appended, so a repaint of the surface also shows.
  return d.str() + Describe(s.brush.get());
}

std::string Describe(const TTexture& t) {
  Dump d;
  d("texture", Ptr(&t))("file", t.file)("flags", t.flags)("blend", t.blend)("coords", t.coords);
  d("u_scale", t.u_scale)("v_scale", t.v_scale)("u_pos", t.u_pos)("v_pos", t.v_pos);
  d("angle", t.angle)("file_abs", t.file_abs)("width", t.width)("height", t.height);
  d("pixmap", Ptr(t.pixmap.get()))("gltex", Ptr(t.gltex.get()));
  // The GL names are read only when gltex is set; otherwise an empty list is printed.
  d("names", t.gltex ? *t.gltex : std::vector<uint32_t>{})("no_frames", t.no_frames);
  d("no_mipmaps", t.no_mipmaps)("cube_face", t.cube_face)("cube_mode", t.cube_mode);
  // The freed flag is part of the text, so a texture that changes between freed and live shows as
  // a change.
  d("freed", t.freed);
  return d.str();
}

std::string Describe(const TEntity& e) {
  Dump d;
  // Freed() is recorded, so a call that changed an entity's freed state differs from the snapshot.
  d("entity", Ptr(&e))("class", e.class_name)("name", e.name)("freed", e.Freed());
  // The parent is held weakly; once it is gone, lock() yields null and the line prints a null
  // address.
  d("parent", Ptr(e.parent.lock().get()));
  // Children are recorded by address and in list order, so a child added, removed or reordered
  // changes the line.
  for (const EntityRef& child : e.child_list) d("child", Ptr(child.get()));
  d("p", std::vector<float>{e.px, e.py, e.pz})("s", std::vector<float>{e.sx, e.sy, e.sz});
  d("r", std::vector<float>{e.rx, e.ry, e.rz})("q", std::vector<float>{e.qw, e.qx, e.qy, e.qz});
  // Reads the 4x4 matrix as 16 consecutive floats from grid[0][0], which relies on the grid being
  // one contiguous float array.
  d("mat", std::vector<float>(&e.mat.grid[0][0], &e.mat.grid[0][0] + 16));
  d("hide", e.hide)("order", e.order)("auto_fade", e.auto_fade)("fade_near", e.fade_near);
  d("fade_far", e.fade_far)("cull_radius", e.cull_radius)("radius_x", e.radius_x);
  d("radius_y", e.radius_y);
  d("box", std::vector<float>{e.box_x, e.box_y, e.box_z, e.box_w, e.box_h, e.box_d});
  d("collision_type", e.collision_type)("no_collisions", e.no_collisions);
  // Only the count of collision impacts is dumped, not their contents.
  d("impacts", e.collision.size())("pick_mode", e.pick_mode)("obscurer", e.obscurer);
  d("anim", e.anim)("anim_mode", e.anim_mode)("anim_time", e.anim_time);
  d("anim_speed", e.anim_speed)("anim_seq", e.anim_seq)("anim_trans", e.anim_trans);
  d("anim_dir", e.anim_dir)("seqs_first", e.anim_seqs_first)("seqs_last", e.anim_seqs_last);
  d("no_seqs", e.no_seqs)("anim_update", e.anim_update);
  d("old", std::vector<float>{e.old_x, e.old_y, e.old_z});
  // Each subclass cast is tried on its own, so a class deriving from more than one of these gets
  // every matching section.
  if (const auto* cam = dynamic_cast<const TCamera*>(&e)) {
    d("viewport", std::vector<int>{cam->vx, cam->vy, cam->vwidth, cam->vheight});
    d("cls", std::vector<float>{cam->cls_r, cam->cls_g, cam->cls_b});
    d("cls_mode", std::vector<int>{cam->cls_color, cam->cls_zbuffer});
    d("range", std::vector<float>{cam->range_near, cam->range_far})("zoom", cam->zoom);
    d("proj_mode", cam->proj_mode)("fog_mode", cam->fog_mode);
    d("fog", std::vector<float>{cam->fog_r, cam->fog_g, cam->fog_b});
    d("fog_range", std::vector<float>{cam->fog_range_near, cam->fog_range_far});
  }
  if (const auto* light = dynamic_cast<const TLight*>(&e)) {
    d("light_type", light->light_type)("range", light->range);
    d("colour", std::vector<float>{light->red, light->green, light->blue});
    d("cone", std::vector<float>{light->inner_ang, light->outer_ang});
  }
  if (const auto* sprite = dynamic_cast<const TSprite*>(&e)) {
    d("sprite_angle", sprite->angle)("sprite_scale",
                                     std::vector<float>{sprite->scale_x, sprite->scale_y});
    d("handle", std::vector<float>{sprite->handle_x, sprite->handle_y});
    d("view_mode", sprite->view_mode);
  }
  if (const auto* bone = dynamic_cast<const TBone*>(&e)) {
    d("rest",
      std::vector<float>{bone->n_px, bone->n_py, bone->n_pz, bone->n_rx, bone->n_ry, bone->n_rz});
    // The keys are recorded by address only.
    d("keys", Ptr(bone->keys.get()));
  }
  // The entity's brush text follows its own fields; the mesh section and its surfaces come after.
  std::string text = d.str() + Describe(e.brush.get());
  if (const auto* mesh = dynamic_cast<const TMesh*>(&e)) {
    Dump m;
    // surf_list and anim_surf_list are dereferenced directly, so every mesh that reaches here must
    // have both lists.
    m("surfaces", Ptr(mesh->surf_list.get()))("revision", mesh->surf_list->revision);
    m("anim_surfaces", mesh->anim_surf_list->Count())("bones", mesh->bones.size());
    m("col_tree", Ptr(mesh->col_tree.get()));
    text += " " + m.str();
    // Each surface gets its own indented line inside the same string, so one entity is still one
    // element of World's vector.
    for (const SurfaceRef& s : *mesh->surf_list) text += "\n    " + Describe(*s);
  }
  return text;
}

// ---- the world a row runs in ----

struct Scene {
  std::string model_file;  // a mesh with a bone, for the loaders and LoadAnimSeq
  std::string image_file;  // a small image, for LoadSprite

  // Live: a pivot with a child, a cube, a camera, a brush and a texture.
  std::shared_ptr<TPivot> pivot;
  // The live pivot's child, named "kid", which FindChild and GetChildFromAll rows would report if
  // they read through.
  EntityRef kid;
  // The live cube at z=5; Build's LinePick hits it to fill the picked registers.
  MeshRef mesh;
  // The cube's first surface, passed as the live surface argument to UpdateSurface and
  // EntityInfo2/3.
  SurfaceRef surf;
  // The live camera given to rows whose freed argument is the entity rather than the camera.
  CameraRef cam;
  BrushRef brush;
  // The live 8x8 texture passed where a row's texture argument is not the freed one.
  TextureRef texture;

  // Freed: the entity of the row's kind (Null for a texture), or the texture.
  EntityRef freed;
  // Set only for the kTexture kind; in every other run it stays null.
  TextureRef freed_tex;

  // Each cast yields null when freed is not of that class, and always null in a texture run, where
  // freed is null.
  MeshRef Mesh() const { return std::dynamic_pointer_cast<TMesh>(freed); }
  SpriteRef Sprite() const { return std::dynamic_pointer_cast<TSprite>(freed); }
  CameraRef Cam() const { return std::dynamic_pointer_cast<TCamera>(freed); }
  LightRef Light() const { return std::dynamic_pointer_cast<TLight>(freed); }
};

// What a command answered, as a number that is 0 for 0, Null and the empty text.
double A(int v) { return v; }
double A(float v) { return v; }
// Text length, so the empty text gives 0 and any name, for example "gone", gives 4.
double A(const std::string& v) { return static_cast<double>(v.size()); }
// The sum of absolute components is 0 only for the zero vector; (1,-2,0), for example, gives 3.
double A(const TVector& v) { return std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z); }
template <typename T>
double A(const std::shared_ptr<T>& v) {
  // Any non-null handle counts as 1, so a command that handed back a new or existing object fails
  // the check for 0.
  return v ? 1.0 : 0.0;
}

struct Row {
  std::string key;  // "Command(parameter)": the parameter that is given the freed object
  // Runs the command on the Scene built for the current kind and returns its folded answer.
  std::function<double(Scene&)> call;
};

TMatrix Shift() {
  // An identity matrix with one off-diagonal entry set to 5, so a TransformMesh that went through
  // would move vertices and show in the dump.
  TMatrix m;
  m.LoadIdentity();
  m.grid[3][0] = 5;
  return m;
}

// One row per parameter that can be given a freed object. In each call that parameter gets it;
// every other argument is live, so a setter that went through would show in the world it changed.
std::vector<Row> Rows() {
  // The arguments are chosen to differ from what Build set: for example, PositionEntity's 7,8,9
  // against the 1,2,3 given before the free. A setter that went through therefore leaves a visible
  // difference.
  return {
      // ---- models and animation ----
      {"LoadMesh(parent)", [](Scene& s) { return A(LoadMesh(s.model_file, s.freed)); }},
      {"LoadAnimMesh(parent)", [](Scene& s) { return A(LoadAnimMesh(s.model_file, s.freed)); }},
      {"Animate(ent)", [](Scene& s) { return A(Animate(s.freed, 1, 2, 0, 3)); }},
      {"SetAnimTime(ent)", [](Scene& s) { return A(SetAnimTime(s.freed, 1.5f)); }},
      {"AnimSeq(ent)", [](Scene& s) { return A(AnimSeq(s.freed)); }},
      {"AnimLength(ent)", [](Scene& s) { return A(AnimLength(s.freed)); }},
      {"AnimTime(ent)", [](Scene& s) { return A(AnimTime(s.freed)); }},
      {"Animating(ent)", [](Scene& s) { return A(Animating(s.freed)); }},
      {"ExtractAnimSeq(ent)", [](Scene& s) { return A(ExtractAnimSeq(s.freed, 1, 2)); }},
      {"LoadAnimSeq(ent)", [](Scene& s) { return A(LoadAnimSeq(s.freed, s.model_file)); }},
      {"AnimSeqName(ent)", [](Scene& s) { return A(AnimSeqName(s.freed, 0)); }},
      // -1 is FindAnimSeq's "none" (0 is a sequence): shifted to the table's 0.
      {"FindAnimSeq(ent)", [](Scene& s) { return A(FindAnimSeq(s.freed, "Take") + 1); }},

      // ---- picking and collisions ----
      {"EntityPickMode(ent)", [](Scene& s) { return A(EntityPickMode(s.freed, 3)); }},
      {"CameraPick(cam)", [](Scene& s) { return A(CameraPick(s.Cam(), 80, 60)); }},
      {"EntityPick(ent)", [](Scene& s) { return A(EntityPick(s.freed, 100)); }},
      {"EntityVisible(src)", [](Scene& s) { return A(EntityVisible(s.freed, s.pivot)); }},
      {"EntityVisible(dest)", [](Scene& s) { return A(EntityVisible(s.pivot, s.freed)); }},
      {"EntityType(ent)", [](Scene& s) { return A(EntityType(s.freed, 5, 1)); }},
      {"GetEntityType(ent)", [](Scene& s) { return A(GetEntityType(s.freed)); }},
      {"EntityRadius(ent)", [](Scene& s) { return A(EntityRadius(s.freed, 2, 3)); }},
      {"EntityBox(ent)", [](Scene& s) { return A(EntityBox(s.freed, 1, 2, 3, 4, 5, 6)); }},
      {"ResetEntity(ent)", [](Scene& s) { return A(ResetEntity(s.freed)); }},
      {"CountCollisions(ent)", [](Scene& s) { return A(CountCollisions(s.freed)); }},
      {"CollisionX(ent)", [](Scene& s) { return A(CollisionX(s.freed, 1)); }},
      {"CollisionY(ent)", [](Scene& s) { return A(CollisionY(s.freed, 1)); }},
      {"CollisionZ(ent)", [](Scene& s) { return A(CollisionZ(s.freed, 1)); }},
      {"CollisionNX(ent)", [](Scene& s) { return A(CollisionNX(s.freed, 1)); }},
      {"CollisionNY(ent)", [](Scene& s) { return A(CollisionNY(s.freed, 1)); }},
      {"CollisionNZ(ent)", [](Scene& s) { return A(CollisionNZ(s.freed, 1)); }},
      {"CollisionTime(ent)", [](Scene& s) { return A(CollisionTime(s.freed, 1)); }},
      {"CollisionEntity(ent)", [](Scene& s) { return A(CollisionEntity(s.freed, 1)); }},
      {"CollisionSurface(ent)", [](Scene& s) { return A(CollisionSurface(s.freed, 1)); }},
      {"CollisionTriangle(ent)", [](Scene& s) { return A(CollisionTriangle(s.freed, 1)); }},
      {"EntityCollided(ent)", [](Scene& s) { return A(EntityCollided(s.freed, 1)); }},

      // ---- debug inspector: refused, DebugEntity hands back the entity it was given ----
      {"DebugEntity(ent)",
       [](Scene& s) { return A(DebugEntity(s.freed, s.cam) != s.freed ? 1 : 0); }},
      {"DebugEntity(cam)",
       [](Scene& s) { return A(DebugEntity(s.mesh, s.Cam()) != s.mesh ? 1 : 0); }},
      {"UpdateBoundingSphere(ent)", [](Scene& s) { return A(UpdateBoundingSphere(s.freed)); }},
      {"UpdateSurface(ent)", [](Scene& s) { return A(UpdateSurface(s.freed, s.surf)); }},
      {"UpdateMarker(ent)", [](Scene& s) { return A(UpdateMarker(s.freed, s.cam)); }},
      {"UpdateMarker(cam)", [](Scene& s) { return A(UpdateMarker(s.mesh, s.Cam())); }},
      {"EntityInfo1(ent)", [](Scene& s) { return A(EntityInfo1(s.freed)); }},
      {"EntityInfo2(ent)", [](Scene& s) { return A(EntityInfo2(s.freed, s.surf)); }},
      {"EntityInfo3(ent)", [](Scene& s) { return A(EntityInfo3(s.freed, s.surf)); }},
      {"EntityInfo4(ent)", [](Scene& s) { return A(EntityInfo4(s.freed, s.cam)); }},
      {"EntityInfo4(cam)", [](Scene& s) { return A(EntityInfo4(s.mesh, s.Cam())); }},

      // ---- brushes and textures ----
      {"BrushTexture(texture)",
       [](Scene& s) { return A(BrushTexture(s.brush, s.freed_tex, 0, 1)); }},
      {"GetEntityBrush(ent)", [](Scene& s) { return A(GetEntityBrush(s.freed)); }},
      {"FreeTexture(texture)", [](Scene& s) { return A(FreeTexture(s.freed_tex)); }},
      {"TextureBlend(texture)", [](Scene& s) { return A(TextureBlend(s.freed_tex, 3)); }},
      {"TextureCoords(texture)", [](Scene& s) { return A(TextureCoords(s.freed_tex, 1)); }},
      {"ScaleTexture(texture)", [](Scene& s) { return A(ScaleTexture(s.freed_tex, 2, 4)); }},
      {"PositionTexture(texture)",
       [](Scene& s) { return A(PositionTexture(s.freed_tex, 0.25f, 0.5f)); }},
      {"RotateTexture(texture)", [](Scene& s) { return A(RotateTexture(s.freed_tex, 30)); }},
      {"TextureWidth(texture)", [](Scene& s) { return A(TextureWidth(s.freed_tex)); }},
      {"TextureHeight(texture)", [](Scene& s) { return A(TextureHeight(s.freed_tex)); }},
      {"TextureName(texture)", [](Scene& s) { return A(TextureName(s.freed_tex)); }},
      {"SetCubeFace(texture)", [](Scene& s) { return A(SetCubeFace(s.freed_tex, 2)); }},
      {"SetCubeMode(texture)", [](Scene& s) { return A(SetCubeMode(s.freed_tex, 2)); }},
      {"BackBufferToTex(texture)", [](Scene& s) { return A(BackBufferToTex(s.freed_tex)); }},
      {"CountMipmaps(texture)", [](Scene& s) { return A(CountMipmaps(s.freed_tex)); }},
      {"MipmapWidth(texture)", [](Scene& s) { return A(MipmapWidth(s.freed_tex, 0)); }},
      {"MipmapHeight(texture)", [](Scene& s) { return A(MipmapHeight(s.freed_tex, 0)); }},

      // ---- meshes ----
      {"CreateMesh(parent)", [](Scene& s) { return A(CreateMesh(s.freed)); }},
      {"CopyMesh(mesh)", [](Scene& s) { return A(CopyMesh(s.Mesh())); }},
      {"CopyMesh(parent)", [](Scene& s) { return A(CopyMesh(s.mesh, s.freed)); }},
      {"AddMesh(source)", [](Scene& s) { return A(AddMesh(s.Mesh(), s.mesh)); }},
      {"AddMesh(dest)", [](Scene& s) { return A(AddMesh(s.mesh, s.Mesh())); }},
      {"FlipMesh(mesh)", [](Scene& s) { return A(FlipMesh(s.Mesh())); }},
      {"PaintMesh(mesh)", [](Scene& s) { return A(PaintMesh(s.Mesh(), s.brush)); }},
      {"FitMesh(mesh)", [](Scene& s) { return A(FitMesh(s.Mesh(), 0, 0, 0, 1, 2, 3)); }},
      {"ScaleMesh(mesh)", [](Scene& s) { return A(ScaleMesh(s.Mesh(), 2, 3, 4)); }},
      {"RotateMesh(mesh)", [](Scene& s) { return A(RotateMesh(s.Mesh(), 10, 20, 30)); }},
      {"PositionMesh(mesh)", [](Scene& s) { return A(PositionMesh(s.Mesh(), 1, 2, 3)); }},
      {"UpdateNormals(mesh)", [](Scene& s) { return A(UpdateNormals(s.Mesh())); }},
      {"CreateSurface(mesh)", [](Scene& s) { return A(CreateSurface(s.Mesh(), s.brush)); }},
      {"CountSurfaces(mesh)", [](Scene& s) { return A(CountSurfaces(s.Mesh())); }},
      {"GetSurface(mesh)", [](Scene& s) { return A(GetSurface(s.Mesh(), 1)); }},
      {"FindSurface(mesh)", [](Scene& s) { return A(FindSurface(s.Mesh(), s.brush)); }},
      {"CountVertices(mesh)", [](Scene& s) { return A(CountVertices(s.Mesh())); }},
      {"CountTriangles(mesh)", [](Scene& s) { return A(CountTriangles(s.Mesh())); }},
      {"MeshWidth(mesh)", [](Scene& s) { return A(MeshWidth(s.Mesh())); }},
      {"MeshHeight(mesh)", [](Scene& s) { return A(MeshHeight(s.Mesh())); }},
      {"MeshDepth(mesh)", [](Scene& s) { return A(MeshDepth(s.Mesh())); }},
      {"TransformMesh(mesh)", [](Scene& s) { return A(TransformMesh(s.Mesh(), Shift())); }},
      {"CollapseAnimMesh(mesh)", [](Scene& s) { return A(CollapseAnimMesh(s.Mesh())); }},
      {"CollapseAnimMesh(target)", [](Scene& s) { return A(CollapseAnimMesh(s.mesh, s.Mesh())); }},
      {"CollapseChildren(ent)", [](Scene& s) { return A(CollapseChildren(s.freed, s.mesh)); }},
      {"CollapseChildren(mesh)", [](Scene& s) { return A(CollapseChildren(s.pivot, s.Mesh())); }},
      {"CreateCube(parent)", [](Scene& s) { return A(CreateCube(s.freed)); }},
      {"CreateSphere(parent)", [](Scene& s) { return A(CreateSphere(8, s.freed)); }},
      {"CreateCylinder(parent)", [](Scene& s) { return A(CreateCylinder(8, 1, s.freed)); }},
      {"CreateCone(parent)", [](Scene& s) { return A(CreateCone(8, 1, s.freed)); }},

      // ---- cameras, lights and sprites ----
      {"CreateCamera(parent)", [](Scene& s) { return A(CreateCamera(s.freed)); }},
      {"CameraViewport(cam)", [](Scene& s) { return A(CameraViewport(s.Cam(), 1, 2, 30, 40)); }},
      {"CameraClsColor(cam)", [](Scene& s) { return A(CameraClsColor(s.Cam(), 10, 20, 30)); }},
      {"CameraClsMode(cam)", [](Scene& s) { return A(CameraClsMode(s.Cam(), 0, 0)); }},
      {"CameraRange(cam)", [](Scene& s) { return A(CameraRange(s.Cam(), 2, 300)); }},
      {"CameraZoom(cam)", [](Scene& s) { return A(CameraZoom(s.Cam(), 2)); }},
      {"CameraProjMode(cam)", [](Scene& s) { return A(CameraProjMode(s.Cam(), 2)); }},
      {"CameraFogMode(cam)", [](Scene& s) { return A(CameraFogMode(s.Cam(), 1)); }},
      {"CameraFogColor(cam)", [](Scene& s) { return A(CameraFogColor(s.Cam(), 10, 20, 30)); }},
      {"CameraFogRange(cam)", [](Scene& s) { return A(CameraFogRange(s.Cam(), 5, 50)); }},
      {"CameraProject(cam)", [](Scene& s) { return A(CameraProject(s.Cam(), 1, 2, 3)); }},
      {"EntityInView(ent)", [](Scene& s) { return A(EntityInView(s.freed, s.cam)); }},
      {"EntityInView(cam)", [](Scene& s) { return A(EntityInView(s.mesh, s.Cam())); }},
      {"EntityInFrustum(ent)", [](Scene& s) { return A(EntityInFrustum(s.freed, s.cam)); }},
      {"EntityInFrustum(cam)", [](Scene& s) { return A(EntityInFrustum(s.mesh, s.Cam())); }},
      {"CreateLight(parent)", [](Scene& s) { return A(CreateLight(2, s.freed)); }},
      {"LightRange(light)", [](Scene& s) { return A(LightRange(s.Light(), 50)); }},
      {"LightColor(light)", [](Scene& s) { return A(LightColor(s.Light(), 10, 20, 30)); }},
      {"LightConeAngles(light)", [](Scene& s) { return A(LightConeAngles(s.Light(), 10, 40)); }},
      {"CreateSprite(parent)", [](Scene& s) { return A(CreateSprite(s.freed)); }},
      {"LoadSprite(parent)", [](Scene& s) { return A(LoadSprite(s.image_file, 1, s.freed)); }},
      {"RotateSprite(sprite)", [](Scene& s) { return A(RotateSprite(s.Sprite(), 30)); }},
      {"ScaleSprite(sprite)", [](Scene& s) { return A(ScaleSprite(s.Sprite(), 2, 3)); }},
      {"HandleSprite(sprite)", [](Scene& s) { return A(HandleSprite(s.Sprite(), 0.5f, 0.5f)); }},
      {"SpriteViewMode(sprite)", [](Scene& s) { return A(SpriteViewMode(s.Sprite(), 2)); }},

      // ---- hierarchy ----
      {"CreatePivot(parent)", [](Scene& s) { return A(CreatePivot(s.freed)); }},
      {"EntityParent(ent)", [](Scene& s) { return A(EntityParent(s.freed, s.pivot)); }},
      {"EntityParent(parent)", [](Scene& s) { return A(EntityParent(s.mesh, s.freed, 0)); }},
      {"GetParent(ent)", [](Scene& s) { return A(GetParent(s.freed)); }},
      {"CountChildren(ent)", [](Scene& s) { return A(CountChildren(s.freed)); }},
      {"GetChild(ent)", [](Scene& s) { return A(GetChild(s.freed, 1)); }},
      {"FindChild(ent)", [](Scene& s) { return A(FindChild(s.freed, "kid")); }},
      {"CountAllChildren(ent)", [](Scene& s) { return A(CountAllChildren(s.freed, 3)); }},
      {"GetChildFromAll(ent)", [](Scene& s) { return A(GetChildFromAll(s.freed, 1)); }},
      {"GetChildFromAll(ent)",
       [](Scene& s) {
         // The counter starts at 5, so a call that counted even one child moves it.
         int counter = 5;
         const EntityRef found = GetChildFromAll(s.freed, 1, counter, s.pivot);
         // A changed counter adds 1: a null result with the counter still at 5 sums to 0, while a
         // counter of 6 gives 1 and fails.
         return A(found) + (counter != 5 ? 1 : 0);
       }},
      {"GetChildFromAll(from)",
       [](Scene& s) {
         int counter = 5;
         // Here the freed object is the last argument and the live pivot the first, so this is the
         // run for the "from" parameter.
         const EntityRef found = GetChildFromAll(s.pivot, 1, counter, s.freed);
         return A(found) + (counter != 5 ? 1 : 0);
       }},

      // ---- appearance, naming, lifecycle ----
      {"EntityColor(ent)", [](Scene& s) { return A(EntityColor(s.freed, 10, 20, 30)); }},
      {"EntityAlpha(ent)", [](Scene& s) { return A(EntityAlpha(s.freed, 0.5f)); }},
      {"EntityShininess(ent)", [](Scene& s) { return A(EntityShininess(s.freed, 0.5f)); }},
      {"EntityTexture(ent)", [](Scene& s) { return A(EntityTexture(s.freed, s.texture, 0, 1)); }},
      {"EntityTexture(texture)",
       [](Scene& s) { return A(EntityTexture(s.mesh, s.freed_tex, 0, 1)); }},
      {"EntityBlend(ent)", [](Scene& s) { return A(EntityBlend(s.freed, 3)); }},
      {"EntityFX(ent)", [](Scene& s) { return A(EntityFX(s.freed, 1)); }},
      {"EntityAutoFade(ent)", [](Scene& s) { return A(EntityAutoFade(s.freed, 5, 10)); }},
      {"PaintEntity(ent)", [](Scene& s) { return A(PaintEntity(s.freed, s.brush)); }},
      {"ShowEntity(ent)", [](Scene& s) { return A(ShowEntity(s.freed)); }},
      {"HideEntity(ent)", [](Scene& s) { return A(HideEntity(s.freed)); }},
      {"Hidden(ent)", [](Scene& s) { return A(Hidden(s.freed)); }},
      {"NameEntity(ent)", [](Scene& s) { return A(NameEntity(s.freed, "other")); }},
      {"EntityName(ent)", [](Scene& s) { return A(EntityName(s.freed)); }},
      {"EntityClass(ent)", [](Scene& s) { return A(EntityClass(s.freed)); }},
      {"EntityOrder(ent)", [](Scene& s) { return A(EntityOrder(s.freed, 2)); }},
      {"MeshCullRadius(ent)", [](Scene& s) { return A(MeshCullRadius(s.freed, 5)); }},
      {"BoundingSphereNew(ent)",
       [](Scene& s) {
         // Every output starts at 0, so any value written through the references makes the sum
         // non-zero.
         float x = 0, y = 0, z = 0, r = 0;
         const int result = BoundingSphereNew(s.freed, x, y, z, r);
         // Each written output adds its magnitude: a sphere centre with x=3 written back gives at
         // least 3, even if the call returned 0.
         return A(result) + std::fabs(x) + std::fabs(y) + std::fabs(z) + std::fabs(r);
       }},
      {"CopyEntity(ent)", [](Scene& s) { return A(CopyEntity(s.freed)); }},
      {"CopyEntity(parent)", [](Scene& s) { return A(CopyEntity(s.mesh, s.freed)); }},
      {"FreeEntity(ent)", [](Scene& s) { return A(FreeEntity(s.freed)); }},

      // ---- placement ----
      {"PositionEntity(ent)", [](Scene& s) { return A(PositionEntity(s.freed, 7, 8, 9)); }},
      {"MoveEntity(ent)", [](Scene& s) { return A(MoveEntity(s.freed, 1, 2, 3)); }},
      {"TranslateEntity(ent)", [](Scene& s) { return A(TranslateEntity(s.freed, 1, 2, 3)); }},
      {"ScaleEntity(ent)", [](Scene& s) { return A(ScaleEntity(s.freed, 2, 3, 4)); }},
      {"RotateEntity(ent)", [](Scene& s) { return A(RotateEntity(s.freed, 10, 20, 30)); }},
      {"TurnEntity(ent)", [](Scene& s) { return A(TurnEntity(s.freed, 10, 20, 30)); }},
      {"PointEntity(ent)", [](Scene& s) { return A(PointEntity(s.freed, s.pivot)); }},
      {"PointEntity(target)", [](Scene& s) { return A(PointEntity(s.mesh, s.freed)); }},
      {"EntityX(ent)", [](Scene& s) { return A(EntityX(s.freed, 1)); }},
      {"EntityY(ent)", [](Scene& s) { return A(EntityY(s.freed, 1)); }},
      {"EntityZ(ent)", [](Scene& s) { return A(EntityZ(s.freed, 1)); }},
      {"EntityPitch(ent)", [](Scene& s) { return A(EntityPitch(s.freed, 1)); }},
      {"EntityYaw(ent)", [](Scene& s) { return A(EntityYaw(s.freed, 1)); }},
      {"EntityRoll(ent)", [](Scene& s) { return A(EntityRoll(s.freed, 1)); }},
      {"EntityScaleX(ent)", [](Scene& s) { return A(EntityScaleX(s.freed, 1)); }},
      {"EntityScaleY(ent)", [](Scene& s) { return A(EntityScaleY(s.freed, 1)); }},
      {"EntityScaleZ(ent)", [](Scene& s) { return A(EntityScaleZ(s.freed, 1)); }},
      {"GetMatElement(ent)", [](Scene& s) { return A(GetMatElement(s.freed, 3, 3)); }},
      {"EntityDistance(ent)", [](Scene& s) { return A(EntityDistance(s.freed, s.pivot)); }},
      {"EntityDistance(other)", [](Scene& s) { return A(EntityDistance(s.pivot, s.freed)); }},
      {"EntityDistanceSquared(ent)",
       [](Scene& s) { return A(EntityDistanceSquared(s.freed, s.pivot)); }},
      {"EntityDistanceSquared(other)",
       [](Scene& s) { return A(EntityDistanceSquared(s.pivot, s.freed)); }},
      {"DeltaYaw(ent)", [](Scene& s) { return A(DeltaYaw(s.freed, s.pivot)); }},
      {"DeltaYaw(target)", [](Scene& s) { return A(DeltaYaw(s.pivot, s.freed)); }},
      {"DeltaPitch(ent)", [](Scene& s) { return A(DeltaPitch(s.freed, s.pivot)); }},
      {"DeltaPitch(target)", [](Scene& s) { return A(DeltaPitch(s.pivot, s.freed)); }},

      // ---- space transforms: the TFormed registers answer the same 0 ----
      {"TFormPoint(src)", [](Scene& s) { return A(TFormPoint(1, 2, 3, s.freed, s.pivot)); }},
      {"TFormPoint(dest)", [](Scene& s) { return A(TFormPoint(1, 2, 3, s.pivot, s.freed)); }},
      {"TFormVector(src)", [](Scene& s) { return A(TFormVector(1, 2, 3, s.freed, s.pivot)); }},
      {"TFormVector(dest)", [](Scene& s) { return A(TFormVector(1, 2, 3, s.pivot, s.freed)); }},
      {"TFormNormal(src)", [](Scene& s) { return A(TFormNormal(1, 2, 3, s.freed, s.pivot)); }},
      {"TFormNormal(dest)", [](Scene& s) { return A(TFormNormal(1, 2, 3, s.pivot, s.freed)); }},
  };
}

// A mesh "Body" of one triangle with a bone "Arm" weighted to all three corners, keyed from frame
// 1 on, as exporters write them.
b3d::Model ArmModel() {
  b3d::Model model;
  model.root.name = "Body";
  model.root.is_mesh = true;
  // The three corners come out as (0,0), (1,0) and (0,1): x is 1 only for i=1 and y is 1 only for
  // i=2.
  for (int i = 0; i < 3; ++i) {
    b3d::Vertex v;
    v.x = i == 1 ? 1.0f : 0.0f;
    v.y = i == 2 ? 1.0f : 0.0f;
    model.root.vertices.push_back(v);
  }
  // One triangle over vertices 0, 1 and 2.
  model.root.tris = {{-1, {0, 1, 2}}};
  model.root.has_anim = true;
  // Two frames, matching the two keys written below at frames 1 and 2.
  model.root.frames = 2;
  b3d::Node arm;
  arm.name = "Arm";
  arm.is_bone = true;
  // Each pair is a vertex index and its weight, all three at 1.0.
  arm.weights = {{0, 1.0f}, {1, 1.0f}, {2, 1.0f}};
  // The key at frame 1 has px 0 and the key at frame 2 has px 2, so the bone moves 2 along x
  // across the sequence.
  for (int frame : {1, 2}) {
    b3d::Key key;
    key.frame = frame;
    key.has_pos = true;
    key.px = frame == 1 ? 0.0f : 2.0f;
    arm.keys.push_back(key);
  }
  // As the root's child, the bone is what Build's FindChild(root, "Arm") finds after LoadAnimMesh.
  model.root.children.push_back(arm);
  return model;
}

class FreedObjectTest : public GLTest {
 protected:
  // Writes the model and the image once per test into the temporary directory; every Build in the
  // test reuses both files.
  void SetUp() override {
    GLTest::SetUp();
    scene.model_file = dir.File("arm.b3d");
    // An ASSERT in SetUp ends the test before any row runs when the file cannot be written.
    ASSERT_TRUE(b3d::Save(ArmModel(), scene.model_file));
    scene.image_file = dir.File("spot.bmp");
    // A flat 4x4 image, encoded as a 24-bit BMP for LoadSprite.
    ASSERT_TRUE(b3d::SaveBytes(testing::EncodeBmp24(testing::FlatImage(4, 4, 0xFF808080)),
                               scene.image_file));
  }

  // A fresh world: the live objects, and a freed object of `kind` that had a name, a place, a
  // collision type, a pick mode and a child, and (a mesh) a live copy sharing its geometry, or (a
  // texture) a live mesh still painted with it.
  void Build(Kind kind) {
    // Clears everything the previous row's world left, so each row and kind starts from the same
    // objects.
    ClearWorld(1, 1, 1);
    Scene& s = scene;
    s.pivot = CreatePivot();
    // The names "live", "kid" and "gone" differ, so a name a command reads or writes shows which
    // object it touched.
    NameEntity(s.pivot, "live");
    // The pivot sits at (3,0,10); LiveObjectsStillAnswerQuietly's BoundingSphereNew check expects
    // x=3 and z=10 from this.
    PositionEntity(s.pivot, 3, 0, 10);
    s.kid = CreatePivot(s.pivot);
    NameEntity(s.kid, "kid");
    s.mesh = CreateCube();
    // At z=5 the cube lies on the segment from the origin to (0,0,10) that the LinePick at the end
    // of Build casts.
    PositionEntity(s.mesh, 0, 0, 5);
    s.surf = GetSurface(s.mesh, 1);
    s.cam = CreateCamera();
    s.brush = CreateBrush(255, 0, 0);
    s.texture = CreateTexture(8, 8);
    // An ASSERT inside this void helper returns only from Build; the caller checks HasFatalFailure
    // to stop.
    ASSERT_NE(s.texture, nullptr);
    // Both freed handles are reset, so World never dumps an object left over from the previous
    // kind.
    s.freed = nullptr;
    s.freed_tex = nullptr;

    EntityRef root;  // what is freed: the object itself, or the model a bone belongs to
    switch (kind) {
      case Kind::kPivot:
        s.freed = CreatePivot();
        break;
      case Kind::kMesh:
        s.freed = CreateCube();
        // The copy stays in the world after the cube is freed, so a command that reached shared
        // state through the freed mesh would show on the live copy.
        ASSERT_NE(CopyEntity(s.freed), nullptr);
        break;
      case Kind::kSprite:
        s.freed = CreateSprite();
        break;
      case Kind::kCamera:
        s.freed = CreateCamera();
        break;
      case Kind::kLight:
        s.freed = CreateLight(3);
        break;
      case Kind::kBone:
        // A bone is freed through its whole model: the root is freed below and the bone is found
        // by name here.
        root = LoadAnimMesh(s.model_file);
        ASSERT_NE(root, nullptr);
        s.freed = FindChild(root, "Arm");
        // Confirms the named child really is the bone, not another node of the model.
        ASSERT_EQ(EntityClass(s.freed), "Bone");
        break;
      case Kind::kTexture:
        s.freed_tex = CreateTexture(16, 16);
        ASSERT_NE(s.freed_tex, nullptr);
        // Painting the live cube first leaves the texture still referenced by its brush after
        // FreeTexture, so a command reaching through the freed texture could alter what the cube
        // shows.
        EntityTexture(s.mesh, s.freed_tex);
        FreeTexture(s.freed_tex);
        break;
    }
    // Only entity kinds get here; a texture run leaves freed null.
    if (s.freed) {
      // Before it is freed, the entity gets a name, a place, a collision type and a pick mode, so
      // a command that read through would answer non-zero.
      NameEntity(s.freed, "gone");
      PositionEntity(s.freed, 1, 2, 3);
      EntityType(s.freed, 4);
      EntityPickMode(s.freed, 1);
      // The freed entity's child shares the name "kid" with the live one, so FindChild on the
      // freed entity would find a match if it looked.
      NameEntity(CreatePivot(s.freed), "kid");
      // A bone is freed with the model it belongs to; any other kind is freed directly.
      FreeEntity(root ? root : s.freed);
      // Checks that freeing the root also marked the bone as freed.
      ASSERT_TRUE(s.freed->Freed());
    }
    // The result registers start at values a refused command must leave alone.
    EntityPickMode(s.mesh, 2);
    ASSERT_EQ(LinePick(0, 0, 0, 0, 0, 10), s.mesh);
    // Fills the Projected registers, which the CameraProject row must leave alone.
    CameraProject(s.cam, 0, 0, 5);
    // Fills the TFormed registers from a point at the origin, so the TForm rows have set values
    // they must not overwrite.
    TFormPoint(0, 0, 0, nullptr, nullptr);
  }

  // Everything in the engine a command could change, one line per object.
  std::vector<std::string> World() const {
    // Elements are compared by index, so the order of the engine's lists has to stay the same
    // between two calls for an unchanged world.
    std::vector<std::string> out;
    for (const EntityRef& e : TEntity::entity_list) out.push_back(Describe(*e));
    // The freed entity is dumped on its own line with a prefix, so changes to it are caught
    // whatever the entity list holds.
    if (scene.freed) out.push_back("freed " + Describe(*scene.freed));
    for (const TextureRef& t : TTexture::tex_list) out.push_back(Describe(*t));
    if (scene.freed_tex) out.push_back("freed " + Describe(*scene.freed_tex));
    // The live brush is dumped separately, so a BrushTexture or PaintMesh that went through shows.
    out.push_back(Describe(scene.brush.get()));
    Dump lists;
    for (const CameraRef& c : TCamera::cam_list) lists("camera", Ptr(c.get()));
    for (const LightRef& l : TLight::light_list) lists("light", Ptr(l.get()));
    lists("no_lights", TLight::no_lights);
    for (const EntityRef& e : TPick::ent_list) lists("pickable", Ptr(e.get()));
    for (int type = 0; type < TCollisionPair::kTypeCount; ++type) {
      // Collision types that have no list are skipped.
      if (!TCollisionPair::ent_lists[type]) continue;
      for (const EntityRef& e : *TCollisionPair::ent_lists[type])
        lists("type", type)("of", Ptr(e.get()));
    }
    lists("rules", TCollisionPair::list.Count());
    out.push_back(lists.str());
    Dump registers;
    // The picked registers are read through the public commands, the same way a program would see
    // them.
    registers("picked", std::vector<float>{PickedX(), PickedY(), PickedZ(), PickedNX(), PickedNY(),
                                           PickedNZ(), PickedTime()});
    registers("picked_entity", Ptr(TPick::picked_ent.lock().get()));
    registers("picked_surface", Ptr(TPick::picked_surface.lock().get()));
    registers("picked_triangle", TPick::picked_triangle);
    registers("projected", std::vector<float>{ProjectedX(), ProjectedY(), ProjectedZ()});
    registers("tformed", std::vector<float>{TFormedX(), TFormedY(), TFormedZ()});
    registers("inspector", std::vector<int>{TDebug::cno, TDebug::surf_no, TDebug::info});
    // The empty label prints as "=address" after the bounding sphere overlay, so both overlays
    // stay in one line.
    registers("overlays", Ptr(TDebug::bounding_sphere.get()))("", Ptr(TDebug::debug_mesh.get()));
    out.push_back(registers.str());
    return out;
  }

  // Declared before scene, so it is destroyed after it, and the files stay in place while the
  // scene is destroyed.
  testing::TempDir dir;
  Scene scene;
};

// The rows and the headers agree: every parameter that can be given a freed object has a row,
// and every row names such a parameter.
TEST(FreedObjectTable, EveryCommandParameterThatTakesAFreeableObjectHasARow) {
  const std::map<std::string, std::string> declared = FreeableParameters();
  // Fewer than 100 entries is taken as a failed header read, so an empty parse cannot pass with
  // nothing to check.
  ASSERT_GE(declared.size(), 100u) << "the command headers could not be read";
  std::set<std::string> rows;
  // The set keeps one key for rows that share a key, such as two GetChildFromAll(ent) rows.
  for (const Row& row : Rows()) rows.insert(row.key);
  for (const auto& [key, handle] : declared) {
    // A declared parameter without a row fails here by name.
    EXPECT_TRUE(rows.count(key)) << key << " takes a " << handle
                                 << " but has no row: a freed one must be refused";
  }
  for (const std::string& key : rows) {
    // A row whose command or parameter no longer exists fails here.
    EXPECT_TRUE(declared.count(key)) << key << " names no declared command parameter";
  }
}

TEST_F(FreedObjectTest, EveryCommandRefusesAFreedObjectWithOneLogLineAndNoChange) {
  const std::map<std::string, std::string> declared = FreeableParameters();
  ASSERT_FALSE(declared.empty()) << "the command headers could not be read";
  for (const Row& row : Rows()) {
    const auto found = declared.find(row.key);
    // Rows whose key is not declared are skipped here; the table test reports them.
    if (found == declared.end()) continue;  // reported by the table test
    // One run for each kind the parameter can hold: for example, "CameraRange(cam)" takes a
    // CameraRef and runs once, while an EntityRef row runs six times.
    for (const Kind kind : KindsOf(found->second)) {
      SCOPED_TRACE(row.key + " given a freed " + Name(kind));
      // A fresh world for each run, so one row's changes never carry into the next.
      Build(kind);
      // A fatal failure inside Build does not end the test by itself, so this return stops further
      // runs on a broken world.
      if (HasFatalFailure()) return;
      // The snapshot is taken after Build, so setup's own changes and log lines are outside the
      // comparison.
      const std::vector<std::string> before = World();
      double answer = 0;
      std::vector<std::string> lines;
      {
        // The capture covers only the command, and it ends before World is read again.
        LogCapture log;
        answer = row.call(scene);
        // The lines are read while the capture is still alive.
        lines = log.lines();
      }
      // The answer must be exactly 0, since A folds Null and the empty text to 0.
      EXPECT_EQ(answer, 0.0) << "the command answered as if the object were live";
      // Exactly one line: none means the refusal went unlogged, two or more means the command
      // logged more than once.
      EXPECT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
      const std::vector<std::string> after = World();
      EXPECT_EQ(after.size(), before.size()) << "objects appeared or went";
      // The loop stops at the shorter snapshot, so a size difference is reported once above and
      // never indexed past either vector.
      for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
        EXPECT_EQ(after[i], before[i]) << "changed";
      }
    }
  }
}

// Live objects are untouched by the refusals: the same commands on live ones still work, and
// quietly.
TEST_F(FreedObjectTest, LiveObjectsStillAnswerQuietly) {
  // A mesh kind, so a freed cube and its live copy sit beside the live objects while their live
  // counterparts are exercised.
  Build(Kind::kMesh);
  // The capture covers every call below, and any line it receives fails the final check.
  LogCapture log;
  const EntityRef child = CreatePivot(scene.pivot);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(GetParent(child), scene.pivot);
  EntityParent(scene.mesh, scene.pivot, 0);
  EXPECT_EQ(GetParent(scene.mesh), scene.pivot);
  // On a live entity EntityTexture also answers 0, the same as a refusal, so the texture is read
  // back through the entity's brush on the next line.
  EXPECT_EQ(EntityTexture(scene.mesh, scene.texture, 0, 1), 0);
  EXPECT_EQ(GetBrushTexture(GetEntityBrush(scene.mesh), 1), scene.texture);
  // BrushTexture likewise answers 0, and the texture is read back from the brush below.
  EXPECT_EQ(BrushTexture(scene.brush, scene.texture, 0, 2), 0);
  EXPECT_EQ(GetBrushTexture(scene.brush, 2), scene.texture);
  int counter = 0;
  // Starting at 0, the counter reaches the pivot's first descendant, which is the kid made in
  // Build.
  EXPECT_EQ(GetChildFromAll(scene.pivot, 1, counter, scene.pivot), scene.kid);
  EXPECT_NE(CopyEntity(scene.mesh, scene.kid), nullptr);
  // The live kid works as a parent for a loaded model.
  EXPECT_NE(LoadMesh(scene.model_file, scene.kid), nullptr);
  EXPECT_NE(DebugEntity(scene.pivot, scene.cam), nullptr);
  PositionEntity(scene.mesh, 0, 0, 9, 1);
  PointEntity(scene.cam, scene.mesh);
  // The test expects the camera's pitch to be 0, within 1e-4, after pointing it at the mesh placed
  // at (0,0,9).
  EXPECT_NEAR(EntityPitch(scene.cam, 1), 0.0f, 1e-4f);
  // x, y and z start at 1, so a call that wrote nothing would fail the check x == 3.
  float x = 1, y = 1, z = 1, r = 0;
  BoundingSphereNew(scene.pivot, x, y, z, r);
  // The pivot was placed at (3,0,10) in Build; y is not checked.
  EXPECT_FLOAT_EQ(x, 3.0f);
  EXPECT_FLOAT_EQ(z, 10.0f);
  // Live calls must log nothing at all; the lines are printed when this fails.
  EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());
}

}  // namespace
}  // namespace tessel
