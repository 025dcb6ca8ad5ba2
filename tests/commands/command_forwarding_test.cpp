// Every command reaches the operation of its receiver's class, with its arguments in place and the
// operation's result handed back.
//
// Each row of the tables runs twice on freshly built twin scenes: once through the command, once
// through the class operation it stands for. Both runs must return the same result and leave the
// same world behind: every field of every object in the scene, the engine lists and registers,
// the debug log, and the picture (what the back buffer shows, and what the next RenderWorld
// draws). A row that should change something must change it, a query must change nothing, and the
// queries of one family read values the scene keeps distinct, so a command that reaches the wrong
// operation, swaps two arguments, drops the global flag or returns something else shows up.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <GL/glew.h>
#include <tessel.h>

#include "engine/anim/animation.h"
#include "engine/anim/model.h"
#include "engine/collision/collision_pair.h"
#include "engine/collision/pick.h"
#include "engine/geometry/texture.h"
#include "engine/render/quill2d.h"
#include "support/gl_fixture.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tools/b3d_writer.h"

namespace tessel {
namespace {

// Prints a float with nine significant digits, which is enough to tell any two floats apart. Two
// dumps therefore match only when the values are identical. For example 0.1f prints as
// "0.100000001", and 0 and -0 print as "0" and "-0".
std::string F(float v) {
  // 32 characters hold the longest %.9g output of a float, such as "-1.17549435e-38" at 15
  // characters.
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
  return text;
}

// Scans the global texture list for this exact object by address. Dump uses it to mark a texture "
// listed", so a load that registers a texture or a free that unregisters it shows up in the world
// text.
bool Listed(const TTexture& texture) {
  for (const TextureRef& t : TTexture::tex_list) {
    if (t.get() == &texture) return true;
  }
  return false;
}

// The objects of one scene, each under the role the rows name it by.
struct Scene {
  // Each role holds a distinct object, so Role can name any result that is one of them. The pivots
  // form root > pivot > leaf and root > sibling. target, mover and behind stand alone.
  std::shared_ptr<TPivot> root, pivot, leaf, sibling, target, mover, behind;
  MeshRef mesh, wall, model;
  EntityRef lower, upper;  // the model's bones
  SurfaceRef surf, surf2, wall_surf;
  CameraRef cam, cam2;
  LightRef light;
  SpriteRef sprite;
  BrushRef brush, paint2;
  TextureRef texture, blank;
  TMatrix matrix;  // a rotation, scale and move for TransformMesh

  // Returns the roles in a fixed order, so DumpWorld always writes them in that order. A role
  // whose member is null still appears, paired with a null pointer.
  std::vector<std::pair<std::string, const void*>> Roles() const {
    return {{"root", root.get()},       {"pivot", pivot.get()},     {"leaf", leaf.get()},
            {"sibling", sibling.get()}, {"target", target.get()},   {"mover", mover.get()},
            {"behind", behind.get()},
            {"mesh", mesh.get()},       {"wall", wall.get()},       {"model", model.get()},
            {"lower", lower.get()},     {"upper", upper.get()},     {"surf", surf.get()},
            {"surf2", surf2.get()},     {"wall_surf", wall_surf.get()}, {"cam", cam.get()},
            {"cam2", cam2.get()},       {"light", light.get()},     {"sprite", sprite.get()},
            {"brush", brush.get()},     {"paint2", paint2.get()},   {"texture", texture.get()},
            {"blank", blank.get()}};
  }
  // The role of an object of this scene, "" for any other.
  std::string Role(const void* object) const {
    // The null check comes first so that a null result reads "null". Without it, a null result
    // would take the name of whichever role happens to hold a null member.
    if (!object) return "null";
    for (const auto& [name, p] : Roles()) {
      if (p == object) return name;
    }
    // An empty answer means the object is not one of the scene's own. Callers then fall back to a
    // full dump or to a list position.
    return "";
  }

  // An entity by its role, else by its place in the entity list.
  std::string Name(const TEntity* e) const {
    // A role name wins. Otherwise the entity is named by its place in the entity list, counted
    // from 0, so the third listed entity reads "entity#2".
    const std::string role = Role(e);
    if (!role.empty()) return role;
    int place = 0;
    for (const EntityRef& listed : TEntity::entity_list) {
      if (listed.get() == e) return "entity#" + std::to_string(place);
      ++place;
    }
    // Reached only when the entity is neither a role nor in the entity list.
    return "unlisted " + e->class_name;
  }

  // Every Show overload tags the value with its type. So "int 1" and "float 1" differ, and a
  // command that returns the right number in the wrong type fails the result comparison.
  std::string Show(int v) const { return "int " + std::to_string(v); }
  std::string Show(float v) const { return "float " + F(v); }
  std::string Show(const std::string& v) const { return "text '" + v + "'"; }
  std::string Show(const TVector& v) const {
    return "vector " + F(v.x) + " " + F(v.y) + " " + F(v.z);
  }
  // A scene object shows as its role name, and a null pointer shows as "null" through Role, so it
  // is never dereferenced. Any other object is dumped in full behind "new ". That way, two new
  // objects made by the two runs compare by content, not by address.
  template <typename T>
  std::string Show(const std::shared_ptr<T>& p) const {
    const std::string role = Role(p.get());
    if (!role.empty()) return role;
    std::ostringstream o;
    // if constexpr picks DumpEntity for every TEntity subclass. Brushes, textures and surfaces go
    // to the Dump overloads, which have no entity fields to print.
    if constexpr (std::is_base_of_v<TEntity, T>) {
      DumpEntity(*p, o);
    } else {
      Dump(*p, o);
    }
    return "new " + o.str();
  }

  // Prints every brush field, then each texture layer by role. A null layer reads "null", and an
  // unlisted texture is printed in full through TextureRole.
  void Dump(const TBrush& b, std::ostream& o) const {
    o << "brush{" << b.no_texs << " '" << b.name << "' " << F(b.red) << " " << F(b.green) << " "
      << F(b.blue) << " a" << F(b.alpha) << " s" << F(b.shine) << " b" << b.blend << " fx" << b.fx
      << " f" << b.tex_frame << " tex";
    for (const auto& t : b.tex) o << " " << TextureRole(t);
    o << "}";
  }
  // The texture's role name if it has one, else its complete dump. Brush layers and the texture
  // list use this, so a texture made by a row is compared by content.
  std::string TextureRole(const TextureRef& t) const {
    const std::string role = Role(t.get());
    if (!role.empty()) return role;
    std::ostringstream o;
    Dump(*t, o);
    return o.str();
  }
  void Dump(const TTexture& t, std::ostream& o) const {
    // Keeps only the part after the last '/'. When there is no slash, find_last_of returns npos
    // and npos + 1 wraps to 0, so the whole name is kept.
    const std::string file = t.file.substr(t.file.find_last_of('/') + 1);
    o << "texture{'" << file << "' fl" << t.flags << " b" << t.blend << " c" << t.coords << " "
      << F(t.u_scale) << " " << F(t.v_scale) << " " << F(t.u_pos) << " " << F(t.v_pos) << " "
      << F(t.angle) << " " << t.width << "x" << t.height << " frames " << t.no_frames
      << " mip " << t.no_mipmaps << " cube " << t.cube_face << "/" << t.cube_mode << " cut "
      << t.frame_width << "x" << t.frame_height << "+" << t.first_frame
      << (t.freed ? " freed" : "") << (Listed(t) ? " listed" : "")
      << "}";
  }
  // Prints counts, then each vertex array and the triangle indices, then the surface's brush, if
  // it has one.
  void Dump(const TSurface& s, std::ostream& o) const {
    o << "surface{" << s.no_verts << "v " << s.no_tris << "t";
    // Each array is cut at the used count and also at its real size. Spare capacity beyond the
    // vertex count is therefore never printed, and a shorter array is not overrun.
    auto list = [&o](const char* what, const auto& values, size_t count) {
      o << " " << what;
      for (size_t i = 0; i < count && i < values.size(); ++i) o << " " << F(values[i]);
    };
    // Per-vertex widths differ. With 5 vertices this prints 15 coordinates, 15 normal values, 20
    // colour values and 10 of each uv set.
    list("xyz", s.vert_coords, 3u * s.no_verts);
    list("n", s.vert_norm, 3u * s.no_verts);
    list("rgba", s.vert_col, 4u * s.no_verts);
    list("uv0", s.vert_tex_coords0, 2u * s.no_verts);
    list("uv1", s.vert_tex_coords1, 2u * s.no_verts);
    o << " tris";
    for (int i = 0; i < 3 * s.no_tris; ++i) o << " " << s.tris[i];
    o << " ";
    if (s.brush) Dump(*s.brush, o);
    o << "}";
  }
  // Prints every common entity field, including the full matrix, so a change to local values that
  // fails to update the matrix, or the reverse, is still seen. The dynamic_cast blocks then add
  // the fields of each subclass the entity turns out to be.
  void DumpEntity(const TEntity& e, std::ostream& o) const {
    o << e.class_name << "{'" << e.name << "'" << (e.Freed() ? " freed" : "") << " hide " << e.hide
      << " order " << e.order << " p " << F(e.px) << " " << F(e.py) << " " << F(e.pz) << " r "
      << F(e.rx) << " " << F(e.ry) << " " << F(e.rz) << " s " << F(e.sx) << " " << F(e.sy) << " "
      << F(e.sz) << " mat";
    for (const auto& column : e.mat.grid) {
      for (float v : column) o << " " << F(v);
    }
    // The parent is held weakly. An expired or unset parent prints "none", and a live one prints
    // by role or by list place.
    const EntityRef parent = e.parent.lock();
    o << " parent " << (parent ? Name(parent.get()) : "none") << " children";
    for (const EntityRef& child : e.child_list) o << " " << Name(child.get());
    o << " ";
    if (e.brush) Dump(*e.brush, o);
    o << " fade " << e.auto_fade << " " << F(e.fade_near) << " " << F(e.fade_far) << " cull "
      << F(e.cull_radius) << " radius " << F(e.radius_x) << " " << F(e.radius_y) << " box "
      << F(e.box_x) << " " << F(e.box_y) << " " << F(e.box_z) << " " << F(e.box_w) << " "
      << F(e.box_h) << " " << F(e.box_d) << " type " << e.collision_type << " impacts "
      << e.no_collisions << " old " << F(e.old_x) << " " << F(e.old_y) << " " << F(e.old_z)
      << " pick " << e.pick_mode << "/" << e.obscurer << " anim " << e.anim << " mode "
      << e.anim_mode << " time " << F(e.anim_time) << " speed " << F(e.anim_speed) << " seq "
      << e.anim_seq << " trans " << e.anim_trans << " dir " << e.anim_dir << " seqs " << e.no_seqs;
    // Sequence bounds print in pairs up to the shorter of the two vectors. Unequal lengths cannot
    // read past either one.
    for (size_t i = 0; i < e.anim_seqs_first.size() && i < e.anim_seqs_last.size(); ++i) {
      o << " " << e.anim_seqs_first[i] << ".." << e.anim_seqs_last[i];
    }
    // Each surface prints under its role. A surface the row created has no role, so it appears as
    // a bare ":" followed by its full dump.
    if (const auto* mesh = dynamic_cast<const TMesh*>(&e)) {
      o << " surfaces";
      for (const SurfaceRef& s : *mesh->surf_list) {
        o << " " << Role(s.get()) << ":";
        Dump(*s, o);
      }
    }
    if (const auto* c = dynamic_cast<const TCamera*>(&e)) {
      o << " view " << c->vx << " " << c->vy << " " << c->vwidth << " " << c->vheight << " cls "
        << F(c->cls_r) << " " << F(c->cls_g) << " " << F(c->cls_b) << " " << c->cls_color << " "
        << c->cls_zbuffer << " range " << F(c->range_near) << " " << F(c->range_far) << " zoom "
        << F(c->zoom) << " proj " << c->proj_mode << " fog " << c->fog_mode << " " << F(c->fog_r)
        << " " << F(c->fog_g) << " " << F(c->fog_b) << " " << F(c->fog_range_near) << " "
        << F(c->fog_range_far);
    }
    if (const auto* l = dynamic_cast<const TLight*>(&e)) {
      o << " light " << l->light_type << " " << F(l->range) << " " << F(l->red) << " "
        << F(l->green) << " " << F(l->blue) << " cone " << F(l->inner_ang) << " "
        << F(l->outer_ang);
    }
    if (const auto* s = dynamic_cast<const TSprite*>(&e)) {
      o << " sprite " << F(s->angle) << " " << F(s->scale_x) << " " << F(s->scale_y) << " "
        << F(s->handle_x) << " " << F(s->handle_y) << " " << s->view_mode;
    }
    o << "}";
  }
};

// One row: a call through the command and the same call through the class operation.
struct Row {
  // The stringized command text. It labels the SCOPED_TRACE and names earlier rows in family
  // messages.
  std::string name;
  // Both callables receive their own freshly built scene and return the Show text of their result.
  std::function<std::string(Scene&)> command, operation;
  bool changes;        // the call changes the world (a query changes nothing)
  std::string family;  // queries of one family read values the scene keeps apart
};

// #command turns the command expression into the row name. Both lambdas are captureless and take
// the scene as s, so table expressions must reach scene objects through s. Commas inside the
// calls' parentheses stay inside one macro argument.
#define CHANGE(command, operation)                                            \
  Row {                                                                       \
    #command, [](Scene& s) { return s.Show(command); },                       \
        [](Scene& s) { return s.Show(operation); }, true, ""                  \
  }
// Same shape as CHANGE, but the row is marked as a query and carries a family name for the
// distinctness check in Run.
#define QUERY(family, command, operation)                                     \
  Row {                                                                       \
    #command, [](Scene& s) { return s.Show(command); },                       \
        [](Scene& s) { return s.Show(operation); }, false, family             \
  }

// Every test of this fixture runs in the GL window that GLTest provides. Rows read back the back
// buffer, so drawing must reach it.
class CommandForwarding : public testing::GLTest {
 protected:
  // One temporary directory serves the whole suite. The sample model is written once, and it names
  // the texture file beside it, so loading the model and loading the texture both resolve inside
  // that directory.
  static void SetUpTestSuite() {
    dir_ = new testing::TempDir;
    model_file_ = dir_->File("column.b3d");
    texture_file_ = dir_->File("chequer.tga");
    ASSERT_TRUE(b3d::SaveSample(model_file_, "chequer.tga"));
  }
  // The pointer is reset after deleting, so no later suite setup can see a dangling directory.
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // Records the texture filters as (text, flags) values before any row runs. ResetRegisters can
  // then rebuild the same list after a row clears it or adds to it.
  void SetUp() override {
    GLTest::SetUp();
    for (const auto& f : TTextureFilter::filter_list) filters_.emplace_back(f->text, f->flags);
  }

  // The class-wide registers and settings a row may change, back to what the window began with.
  void ResetRegisters() {
    // Runs before every build. Otherwise the command run's changes to class-wide state, such as
    // AmbientLight(10, 200, 30), would carry into the operation run, and the two after-dumps would
    // differ for the wrong reason.
    TPick::ResetClassState();
    TCollisionPair::ResetClassState();
    // tformed and projected are zeroed here. The build's closing TFormPoint and CameraProject then
    // fill them with values that come only from the scene.
    TEntity::tformed_x = TEntity::tformed_y = TEntity::tformed_z = 0;
    TCamera::projected_x = TCamera::projected_y = TCamera::projected_z = 0;
    TGlobal::AmbientLight(127.5f, 127.5f, 127.5f);
    TGlobal::AntiAlias(0);
    TGlobal::Wireframe(0);
    // The filter list is emptied and refilled in the recorded order, so the "filters:" line of the
    // dump matches in text and in order.
    TTextureFilter::filter_list.Clear();
    for (const auto& [text, flags] : filters_) TTexture::TextureFilter(text, flags);
  }

  // A hierarchy turned, scaled and moved at every level, a hand-made mesh of two surfaces, a
  // slanted wall a mover has run into and a pick has crossed, two cameras, a point light, a
  // sprite, an animated model playing its second sequence, a brush and two textures.
  Scene BuildScene() {
    // Building order matters. Textures and brushes exist before the entities that use them, the
    // collision rule exists before the mover is moved, and the first frame is drawn before the
    // pick and projection registers are filled.
    Scene s;
    s.texture = LoadTexture(texture_file_, 1 + 8);
    s.blank = CreateTexture(16, 8, 1 + 8, 3);
    s.brush = CreateBrush(30, 60, 90);
    // Gives the brush an alpha and two texture layers, so its dump differs from a default brush in
    // colour, alpha and layers.
    BrushAlpha(s.brush, 0.75f);
    // The two BrushTexture calls differ only in their last argument. blank and texture land in
    // different places of the brush, which the two "layer" rows read apart.
    BrushTexture(s.brush, s.blank, 0, 0);
    BrushTexture(s.brush, s.texture, 0, 1);
    // paint2 is used only by surf2, so FindSurface(mesh, paint2) and GetSurfaceBrush(surf2) have
    // exactly one surface to find.
    s.paint2 = CreateBrush(250, 120, 10);

    // Every level gets its own position, rotation and non-uniform scale. Local and global values
    // of leaf then differ, so a command that drops the global flag reads something else.
    s.root = CreatePivot();
    PositionEntity(s.root, 1, 2, 3);
    RotateEntity(s.root, 10, 20, 30);
    ScaleEntity(s.root, 2, 3, 4);
    s.pivot = CreatePivot(s.root);
    NameEntity(s.pivot, "pivot");
    PositionEntity(s.pivot, 4, 5, 6);
    RotateEntity(s.pivot, 5, 15, 25);
    ScaleEntity(s.pivot, 0.6f, 0.75f, 1.25f);
    s.leaf = CreatePivot(s.pivot);
    NameEntity(s.leaf, "leaf");
    // leaf's nine local values (0.5, 1.5, 2.5, 12, 22, 32, 1.75, 2.25, 3.25) are all distinct, as
    // the "placement" family needs.
    PositionEntity(s.leaf, 0.5f, 1.5f, 2.5f);
    RotateEntity(s.leaf, 12, 22, 32);
    ScaleEntity(s.leaf, 1.75f, 2.25f, 3.25f);
    // sibling is root's second child, so GetChild(root, 1) and GetChild(root, 2) name two
    // different pivots.
    s.sibling = CreatePivot(s.root);
    NameEntity(s.sibling, "sibling");
    s.target = CreatePivot();
    PositionEntity(s.target, -3, 4, 7);
    // target starts hidden. ShowEntity then has something to change, and Hidden(leaf) and
    // Hidden(target) read different values.
    HideEntity(s.target);

    s.mesh = CreateMesh();
    PositionEntity(s.mesh, -3, 0.5f, 0);
    s.surf = CreateSurface(s.mesh);
    // Vertices 0, 2 and 3 get their own uv, and vertex 1 does not. Vertex 1 gets its colour,
    // normal and both uv sets set below.
    AddVertex(s.surf, -1, -1, 0, 0.1f, 0.9f);
    AddVertex(s.surf, 0.25f, 1.5f, -0.75f);
    AddVertex(s.surf, 1.2f, -0.8f, 0.3f, 0.9f, 0.8f);
    AddVertex(s.surf, -0.9f, 0.7f, 0.1f, 0.2f, 0.1f);
    AddVertex(s.surf, 2, 2, 2);  // used by no triangle
    // Vertex 1's readable values (0.25, 1.5, -0.75, 40, 80, 120, 0.55, normal 0.48, 0.6, 0.64, uvs
    // 0.125, 0.375, 0.625, 0.875) are all different, so each "vertex" reader has its own answer.
    // The normal has unit length: 0.2304 + 0.36 + 0.4096 = 1.
    VertexColor(s.surf, 1, 40, 80, 120, 0.55f);
    VertexNormal(s.surf, 1, 0.48f, 0.6f, 0.64f);
    VertexTexCoords(s.surf, 1, 0.125f, 0.375f);
    VertexTexCoords(s.surf, 1, 0.625f, 0.875f, 0, 1);
    // Three triangles on five vertices, plus one on surf2. The "count" family then reads 8 and 4
    // for the mesh and 5 and 3 for surf, four distinct numbers.
    AddTriangle(s.surf, 0, 1, 2);
    AddTriangle(s.surf, 0, 3, 1);
    AddTriangle(s.surf, 3, 2, 0);
    s.surf2 = CreateSurface(s.mesh, s.paint2);
    AddVertex(s.surf2, 0.5f, -1.5f, 0);
    AddVertex(s.surf2, 1.5f, -1.2f, 0.2f);
    AddVertex(s.surf2, 1.0f, -0.4f, -0.1f);
    AddTriangle(s.surf2, 0, 2, 1);

    s.wall = CreateMesh();
    s.wall_surf = CreateSurface(s.wall);
    // A 6 by 6 square of two triangles. Its uvs run 0 to 1 across it.
    AddVertex(s.wall_surf, -3, -3, 0, 0, 1);
    AddVertex(s.wall_surf, -3, 3, 0, 0, 0);
    AddVertex(s.wall_surf, 3, 3, 0, 1, 0);
    AddVertex(s.wall_surf, 3, -3, 0, 1, 1);
    AddTriangle(s.wall_surf, 0, 1, 2);
    AddTriangle(s.wall_surf, 0, 2, 3);
    // Tilted and placed across the mover's path. Type 2 and pick mode 2 let it be hit by the 1 > 2
    // collision rule and by the line pick.
    PositionEntity(s.wall, 0.5f, 0.25f, 5);
    RotateEntity(s.wall, 20, 35, 10);
    EntityColor(s.wall, 90, 200, 90);
    EntityTexture(s.wall, s.blank, 1);
    EntityType(s.wall, 2);
    EntityPickMode(s.wall, 2);

    s.mover = CreatePivot();
    // The mover first stands at z -2 with type 1 and the 1 > 2 rule in place. It is then moved to
    // z 9, past the wall near z 5, so the later UpdateWorld records an impact.
    // SceneHoldsWhatTheRowsRead checks this with CountCollisions.
    PositionEntity(s.mover, 0.3f, 0.7f, -2);
    EntityRadius(s.mover, 0.5f);
    EntityType(s.mover, 1);
    Collisions(1, 2, 2, 1);
    PositionEntity(s.mover, 0.3f, 0.7f, 9);
    s.behind = CreatePivot();
    PositionEntity(s.behind, 0.5f, 0.3f, 12);  // out of the camera's sight behind the wall

    // The bones are found under the names the sample writer gives them.
    s.model = LoadAnimMesh(model_file_);
    PositionEntity(s.model, 5, -6, 2);
    s.lower = FindChild(s.model, "Lower");
    s.upper = FindChild(s.model, "Upper");
    // A second sequence is cut from the model's frames, and the model plays it. The first test
    // checks that AnimSeq reads 1, so the anim fields hold non-default values.
    ExtractAnimSeq(s.model, 30, 60);
    Animate(s.model, 1, 0.5f, 1);
    // Advances the animation and runs the collision pass, which records the mover's impact with
    // the wall.
    UpdateWorld(3);

    s.cam = CreateCamera();
    PositionEntity(s.cam, 0, 0, -10);
    // The two cameras clear to different colours. 60, 20, 20 is 0x3C1414 and 20, 40, 60 is
    // 0x14283C, so the first test can see which camera drew at each corner.
    CameraClsColor(s.cam, 20, 40, 60);
    s.cam2 = CreateCamera();
    // cam2 has a small viewport and stands on the far side, turned round. EntityInView can then
    // answer differently for the same mesh through the two cameras.
    CameraViewport(s.cam2, 0, 0, 48, 36);
    PositionEntity(s.cam2, 0, 0, 20);
    RotateEntity(s.cam2, 0, 180, 0);
    CameraClsColor(s.cam2, 60, 20, 20);
    s.light = CreateLight(2);
    PositionEntity(s.light, 2, 3, -4);
    LightColor(s.light, 200, 150, 100);
    LightRange(s.light, 8);
    // The sprite carries the loaded texture, so its brush dump names "texture".
    s.sprite = CreateSprite();
    PositionEntity(s.sprite, 3, 3, 0);
    EntityTexture(s.sprite, s.texture);

    // Translation, rotation and scale are all non-trivial, so TransformMesh moves, turns and
    // stretches the vertices at once.
    s.matrix.LoadIdentity();
    s.matrix.Translate(1, -2, 3);
    s.matrix.Rotate(10, 20, 30);
    s.matrix.Scale(1.5f, 0.5f, 2);

    // Draws the first frame, so the before-dump's "shown" hash is of a real picture.
    RenderWorld();
    // The three calls fill the pick, projection and transform registers with scene values.
    // ResetRegisters leaves projected and tformed at 0, and without these calls every reader in a
    // family would read "float 0" and fail the distinctness check.
    LinePick(-0.2f, 0.4f, -3, 1.1f, 0.3f, 14);
    CameraProject(s.cam, 1.25f, -0.75f, 2.5f);
    TFormPoint(0.5f, 1.5f, 2.5f, s.leaf, s.target);
    return s;
  }

  // An FNV-1a hash of the whole back buffer.
  static std::string FrameHash() {
    // Four bytes per pixel, for the whole window.
    std::vector<uint8_t> rgba(4u * kWidth * kHeight);
    // Packs rows with no padding, so the buffer holds exactly width * height * 4 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // RenderWorld draws into the back buffer, so that is the buffer read.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // These are the 64-bit FNV-1a offset basis and prime. Each byte is xored in, then multiplied.
    uint64_t hash = 1469598103934665603ull;
    for (uint8_t byte : rgba) hash = (hash ^ byte) * 1099511628211ull;
    return std::to_string(hash);
  }

  // Everything a row could change, in text.
  static std::string DumpWorld(const Scene& s) {
    std::ostringstream o;
    for (const auto& [role, object] : s.Roles()) {
      o << role << ": ";
      if (!object) {
        o << "null\n";
        continue;
      }
      // The role name decides the cast. Adding a surface, brush or texture role means adding its
      // name here, or it would be cast to TEntity.
      if (role == "surf" || role == "surf2" || role == "wall_surf") {
        s.Dump(*static_cast<const TSurface*>(object), o);
      } else if (role == "brush" || role == "paint2") {
        s.Dump(*static_cast<const TBrush*>(object), o);
      } else if (role == "texture" || role == "blank") {
        s.Dump(*static_cast<const TTexture*>(object), o);
      } else {
        s.DumpEntity(*static_cast<const TEntity*>(object), o);
      }
      o << "\n";
    }
    // Entities that a row creates or copies have no role. They are dumped in full here, so a copy
    // with a wrong parent or missing surfaces shows.
    o << "entities not in the scene:";
    for (const EntityRef& e : TEntity::entity_list) {
      if (s.Role(e.get()).empty()) o << "\n  " << s.Show(e);
    }
    // Camera order is printed, so an EntityOrder that re-sorts the camera list changes this line.
    o << "\ncameras:";
    for (const auto& c : TCamera::cam_list) o << " " << s.Show(c);
    o << "\nlights " << TLight::light_list.Count() << "\ntextures:";
    for (const TextureRef& t : TTexture::tex_list) o << " " << s.TextureRole(t);
    o << "\nfilters:";
    for (const auto& f : TTextureFilter::filter_list) o << " '" << f->text << "' " << f->flags;
    o << "\nrules:";
    for (const auto& r : TCollisionPair::list) {
      o << " " << r->src_type << ">" << r->des_type << " " << r->col_method << " " << r->response;
    }
    o << "\ntype lists:";
    // Empty or unset type lists are skipped. Only types that hold entities print.
    for (int type = 0; type < TCollisionPair::kTypeCount; ++type) {
      const auto& list = TCollisionPair::ent_lists[type];
      if (!list || list->IsEmpty()) continue;
      o << " " << type << ":";
      for (const EntityRef& e : *list) o << " " << s.Show(e);
    }
    o << "\npickable:";
    for (const EntityRef& e : TPick::ent_list) o << " " << s.Show(e);
    // The picked entity and surface are weak references. Show prints an expired or unset one as
    // "null".
    o << "\npicked " << F(TPick::picked_x) << " " << F(TPick::picked_y) << " "
      << F(TPick::picked_z) << " n " << F(TPick::picked_nx) << " " << F(TPick::picked_ny) << " "
      << F(TPick::picked_nz) << " t " << F(TPick::picked_time) << " "
      << s.Show(TPick::picked_ent.lock()) << " " << s.Show(TPick::picked_surface.lock()) << " "
      << TPick::picked_triangle;
    o << "\nprojected " << F(TCamera::projected_x) << " " << F(TCamera::projected_y) << " "
      << F(TCamera::projected_z) << "\ntformed " << F(TEntity::tformed_x) << " "
      << F(TEntity::tformed_y) << " " << F(TEntity::tformed_z);
    o << "\nambient " << F(TGlobal::ambient_red) << " " << F(TGlobal::ambient_green) << " "
      << F(TGlobal::ambient_blue) << " aa " << TGlobal::aa << " " << TGlobal::ACSIZE
      << " wireframe " << TGlobal::wireframe;
    // "shown" is the frame already in the back buffer, so a row that draws, such as Text, changes
    // it. "drawn" comes from a new RenderWorld, so a row that changes only what the next frame
    // draws changes it.
    o << "\nshown " << FrameHash();
    RenderWorld();
    o << "\ndrawn " << FrameHash() << "\n";
    return o.str();
  }

  // Frees everything the scene and the row made.
  static void ClearScene() {
    // Frees the first entity each time instead of walking the list, because freeing changes the
    // list. The guard ends the loop after 10000 rounds if the list never empties.
    for (int guard = 0; guard < 10000 && !TEntity::entity_list.IsEmpty(); ++guard) {
      TEntity::entity_list.First()->FreeEntity();
    }
    // The same pattern clears the texture list, so no texture made by the scene or the row reaches
    // the next build.
    for (int guard = 0; guard < 10000 && !TTexture::tex_list.IsEmpty(); ++guard) {
      TTexture::tex_list.First()->FreeTexture();
    }
  }

  // result is the call's Show text. before and after are world dumps, and after also carries the
  // captured log lines.
  struct Outcome {
    std::string result, before, after;
  };
  // Each run gets reset registers and its own scene, so the command run and the operation run
  // cannot see each other's changes.
  Outcome Once(const std::function<std::string(Scene&)>& call) {
    ResetRegisters();
    Scene s = BuildScene();
    Outcome out;
    out.before = DumpWorld(s);
    std::vector<std::string> log;
    {
      // Logging is captured only around the call. Messages from building and dumping are left out,
      // and a row whose two calls log differently fails the after comparison.
      testing::LogCapture capture;
      out.result = call(s);
      log = capture.lines();
    }
    out.after = DumpWorld(s);
    for (const std::string& line : log) out.after += "log: " + line + "\n";
    // Frees everything before the next Once builds a new scene, so list places such as "entity#3"
    // line up between runs.
    ClearScene();
    return out;
  }

  void Run(const std::vector<Row>& rows) {
    // Maps each family to the results already seen, each with the row that produced it.
    std::map<std::string, std::map<std::string, std::string>> families;  // family: result: row
    for (const Row& row : rows) {
      // Failures inside the loop are labelled with the row's command text.
      SCOPED_TRACE(row.name);
      const Outcome by_command = Once(row.command);
      const Outcome by_operation = Once(row.operation);
      EXPECT_EQ(by_command.result, by_operation.result);
      // The whole world after the call, with log lines, must be the same for both paths.
      EXPECT_EQ(by_command.after, by_operation.after);
      if (row.changes) {
        // Only the operation's run is checked for a change. The command's after-dump already
        // equals it.
        EXPECT_NE(by_operation.after, by_operation.before) << "the operation changed nothing";
      } else {
        // A query must leave the world exactly as built, including both frame hashes.
        EXPECT_EQ(by_command.after, by_command.before);
      }
      if (!row.family.empty()) {
        // emplace keeps the first row that gave a result. When a later row reads the same text, at
        // points to the earlier row. For example, if EntityX(s.leaf) and EntityY(s.leaf) both read
        // "float 3", the second row fails and names the first.
        auto [at, fresh] = families[row.family].emplace(by_operation.result, row.name);
        EXPECT_TRUE(fresh) << row.family << ": " << row.name << " reads " << by_operation.result
                           << " like " << at->second;
      }
    }
  }

  // Suite-wide paths set by SetUpTestSuite and read by rows, through model_file_ and
  // texture_file_.
  inline static testing::TempDir* dir_ = nullptr;
  inline static std::string model_file_, texture_file_;
  // Per test, filled in SetUp and read by ResetRegisters.
  std::vector<std::pair<std::string, int>> filters_;
};

// Checks the scene facts the rows rely on: every role exists, the mover hit the wall, the pick
// found the wall, the model plays sequence 1, the mesh is in view, and both cameras drew.
TEST_F(CommandForwarding, SceneHoldsWhatTheRowsRead) {
  // Resets the registers as Once does, so the scene here matches the scene the rows see.
  ResetRegisters();
  Scene s = BuildScene();
  for (const auto& [role, object] : s.Roles()) EXPECT_NE(object, nullptr) << role;
  EXPECT_GT(CountCollisions(s.mover), 0) << "the mover ran into the wall";
  EXPECT_EQ(PickedEntity(), s.wall) << "the pick crossed the wall";
  EXPECT_EQ(Animating(s.model), 1);
  EXPECT_EQ(AnimSeq(s.model), 1);
  EXPECT_GT(EntityInView(s.mesh, s.cam), 0.0f);
  // Both cameras draw: the clear colours of both are on screen.
  EXPECT_EQ(Pixel(2, 2), 0x3C1414u);
  EXPECT_EQ(Pixel(kWidth - 2, kHeight - 2), 0x14283Cu);
  // This test builds outside Once, so it must free the scene itself.
  ClearScene();
}

TEST_F(CommandForwarding, EntityHierarchyAndPlacement) {
  // Flagged variants sit beside the default ones with identical numbers. A command that drops its
  // last argument leaves the world of the default call, which differs from the operation's world.
  // Delta rows run in both directions to catch swapped arguments.
  Run({
      CHANGE(EntityParent(s.pivot, s.target), s.pivot->EntityParent(s.target)),
      CHANGE(EntityParent(s.pivot, s.target, 0), s.pivot->EntityParent(s.target, 0)),
      CHANGE(EntityParent(s.leaf, nullptr), s.leaf->EntityParent(nullptr)),
      QUERY("", GetParent(s.leaf), s.leaf->GetParent()),
      QUERY("", CountChildren(s.root), s.root->CountChildren()),
      QUERY("child", GetChild(s.root, 1), s.root->GetChild(1)),
      QUERY("child", GetChild(s.root, 2), s.root->GetChild(2)),
      QUERY("child", FindChild(s.root, "leaf"), s.root->FindChild("leaf")),
      CHANGE(PositionEntity(s.pivot, 1, -2, 3), s.pivot->PositionEntity(1, -2, 3)),
      CHANGE(PositionEntity(s.pivot, 1, -2, 3, 1), s.pivot->PositionEntity(1, -2, 3, 1)),
      CHANGE(MoveEntity(s.pivot, 1, -2, 3), s.pivot->MoveEntity(1, -2, 3)),
      CHANGE(TranslateEntity(s.pivot, 1, -2, 3), s.pivot->TranslateEntity(1, -2, 3)),
      CHANGE(TranslateEntity(s.pivot, 1, -2, 3, 1), s.pivot->TranslateEntity(1, -2, 3, 1)),
      CHANGE(ScaleEntity(s.pivot, 2, 3, 5), s.pivot->ScaleEntity(2, 3, 5)),
      CHANGE(ScaleEntity(s.pivot, 2, 3, 5, 1), s.pivot->ScaleEntity(2, 3, 5, 1)),
      CHANGE(RotateEntity(s.pivot, 15, 40, 65), s.pivot->RotateEntity(15, 40, 65)),
      CHANGE(RotateEntity(s.pivot, 15, 40, 65, 1), s.pivot->RotateEntity(15, 40, 65, 1)),
      CHANGE(TurnEntity(s.pivot, 15, 40, 65), s.pivot->TurnEntity(15, 40, 65)),
      CHANGE(TurnEntity(s.pivot, 15, 40, 65, 1), s.pivot->TurnEntity(15, 40, 65, 1)),
      CHANGE(PointEntity(s.pivot, s.target), s.pivot->PointEntity(s.target)),
      CHANGE(PointEntity(s.pivot, s.target, 30), s.pivot->PointEntity(s.target, 30)),
      QUERY("placement", EntityX(s.leaf), s.leaf->EntityX()),
      QUERY("placement", EntityY(s.leaf), s.leaf->EntityY()),
      QUERY("placement", EntityZ(s.leaf), s.leaf->EntityZ()),
      QUERY("placement", EntityPitch(s.leaf), s.leaf->EntityPitch()),
      QUERY("placement", EntityYaw(s.leaf), s.leaf->EntityYaw()),
      QUERY("placement", EntityRoll(s.leaf), s.leaf->EntityRoll()),
      QUERY("placement", EntityScaleX(s.leaf), s.leaf->EntityScaleX()),
      QUERY("placement", EntityScaleY(s.leaf), s.leaf->EntityScaleY()),
      QUERY("placement", EntityScaleZ(s.leaf), s.leaf->EntityScaleZ()),
      QUERY("placement", EntityX(s.leaf, 1), s.leaf->EntityX(1)),
      QUERY("placement", EntityY(s.leaf, 1), s.leaf->EntityY(1)),
      QUERY("placement", EntityZ(s.leaf, 1), s.leaf->EntityZ(1)),
      QUERY("placement", EntityPitch(s.leaf, 1), s.leaf->EntityPitch(1)),
      QUERY("placement", EntityYaw(s.leaf, 1), s.leaf->EntityYaw(1)),
      QUERY("placement", EntityRoll(s.leaf, 1), s.leaf->EntityRoll(1)),
      QUERY("placement", EntityScaleX(s.leaf, 1), s.leaf->EntityScaleX(1)),
      QUERY("placement", EntityScaleY(s.leaf, 1), s.leaf->EntityScaleY(1)),
      QUERY("placement", EntityScaleZ(s.leaf, 1), s.leaf->EntityScaleZ(1)),
      QUERY("placement", GetMatElement(s.leaf, 2, 1), s.leaf->GetMatElement(2, 1)),
      QUERY("placement", GetMatElement(s.leaf, 1, 2), s.leaf->GetMatElement(1, 2)),
      QUERY("", GetMatElement(s.leaf, 3, 0), s.leaf->GetMatElement(3, 0)),  // world x
      QUERY("relation", EntityDistance(s.leaf, s.target), s.leaf->EntityDistance(*s.target)),
      QUERY("relation", DeltaYaw(s.leaf, s.target), s.leaf->DeltaYaw(*s.target)),
      QUERY("relation", DeltaYaw(s.target, s.leaf), s.target->DeltaYaw(*s.leaf)),
      QUERY("relation", DeltaPitch(s.leaf, s.target), s.leaf->DeltaPitch(*s.target)),
      QUERY("relation", DeltaPitch(s.target, s.leaf), s.target->DeltaPitch(*s.leaf)),
  });
}

TEST_F(CommandForwarding, EntityAppearanceAndLifecycle) {
  // Copy and free rows end with entities added or removed. The dump lists added ones in full and
  // shows removed ones through parents' child lists and the camera list.
  Run({
      CHANGE(EntityColor(s.mesh, 200, 100, 50), s.mesh->EntityColor(200, 100, 50)),
      CHANGE(EntityAlpha(s.mesh, 0.5f), s.mesh->EntityAlpha(0.5f)),
      CHANGE(EntityShininess(s.mesh, 0.7f), s.mesh->EntityShininess(0.7f)),
      CHANGE(EntityTexture(s.mesh, s.texture), s.mesh->EntityTexture(s.texture)),
      CHANGE(EntityTexture(s.mesh, s.blank, 2, 1), s.mesh->EntityTexture(s.blank, 2, 1)),
      CHANGE(EntityBlend(s.mesh, 3), s.mesh->EntityBlend(3)),  // the mesh's own: surfaces too
      CHANGE(EntityFX(s.mesh, 1 + 16), s.mesh->EntityFX(1 + 16)),
      CHANGE(EntityAutoFade(s.mesh, 5, 50), s.mesh->EntityAutoFade(5, 50)),
      CHANGE(PaintEntity(s.mesh, s.brush), s.mesh->PaintEntity(s.brush)),
      CHANGE(ShowEntity(s.target), s.target->ShowEntity()),
      CHANGE(HideEntity(s.mesh), s.mesh->HideEntity()),
      QUERY("hidden", Hidden(s.leaf), s.leaf->Hidden()),
      QUERY("hidden", Hidden(s.target), s.target->Hidden()),
      CHANGE(NameEntity(s.mesh, "renamed"), s.mesh->NameEntity("renamed")),
      QUERY("name", EntityName(s.leaf), s.leaf->EntityName()),
      QUERY("name", EntityClass(s.leaf), s.leaf->EntityClass()),
      QUERY("name", EntityClass(s.cam), s.cam->EntityClass()),
      QUERY("name", EntityClass(s.sprite), s.sprite->EntityClass()),
      CHANGE(EntityOrder(s.mesh, 3), s.mesh->EntityOrder(3)),
      CHANGE(EntityOrder(s.cam, -2), s.cam->EntityOrder(-2)),  // the camera list re-sorts
      CHANGE(MeshCullRadius(s.mesh, 7), s.mesh->MeshCullRadius(7)),
      Row{"BoundingSphereNew(s.mesh, ...)",
          [](Scene& s) {
            // The outputs start at 0 in both runs, so an output the call never writes still
            // compares equal.
            float x = 0, y = 0, z = 0, r = 0;
            const int result = BoundingSphereNew(s.mesh, x, y, z, r);
            // The returned int and all four outputs are joined in order, so two swapped outputs
            // change the text.
            return s.Show(result) + " " + F(x) + " " + F(y) + " " + F(z) + " " + F(r);
          },
          [](Scene& s) {
            // Same starting values and joining as the command side, so only the call separates the
            // two texts.
            float x = 0, y = 0, z = 0, r = 0;
            const int result = s.mesh->BoundingSphereNew(x, y, z, r);
            return s.Show(result) + " " + F(x) + " " + F(y) + " " + F(z) + " " + F(r);
          },
          false, ""},
      CHANGE(CopyEntity(s.pivot), s.pivot->CopyEntity()),
      CHANGE(CopyEntity(s.pivot, s.target), s.pivot->CopyEntity(s.target)),
      CHANGE(CopyEntity(s.mesh), s.mesh->CopyEntity()),
      CHANGE(CopyEntity(s.cam, s.root), s.cam->CopyEntity(s.root)),
      CHANGE(CopyEntity(s.light), s.light->CopyEntity()),
      CHANGE(CopyEntity(s.sprite), s.sprite->CopyEntity()),
      CHANGE(FreeEntity(s.pivot), s.pivot->FreeEntity()),
      CHANGE(FreeEntity(s.cam2), s.cam2->FreeEntity()),
  });
}

TEST_F(CommandForwarding, AnimationCollisionAndPicking) {
  // The impact readers all read the mover's first recorded impact, which the build produced.
  // EntityCollided is asked from both sides of the 1 > 2 rule.
  Run({
      CHANGE(Animate(s.model), s.model->Animate()),
      CHANGE(Animate(s.model, 2, 0.25f, 0, 4), s.model->Animate(2, 0.25f, 0, 4)),
      CHANGE(Animate(s.model, 0), s.model->Animate(0)),
      CHANGE(SetAnimTime(s.model, 12.5f), s.model->SetAnimTime(12.5f)),
      CHANGE(SetAnimTime(s.model, 7, 1), s.model->SetAnimTime(7, 1)),
      QUERY("", AnimSeq(s.model), s.model->AnimSeq()),
      QUERY("", AnimLength(s.model), s.model->AnimLength()),
      QUERY("", AnimTime(s.model), s.model->AnimTime()),
      QUERY("", Animating(s.model), s.model->Animating()),
      CHANGE(ExtractAnimSeq(s.model, 10, 20), s.model->ExtractAnimSeq(10, 20)),
      CHANGE(ExtractAnimSeq(s.model, 5, 25, 1), s.model->ExtractAnimSeq(5, 25, 1)),
      CHANGE(LoadAnimSeq(s.model, model_file_), s.model->LoadAnimSeq(model_file_)),
      CHANGE(EntityType(s.pivot, 3), s.pivot->EntityType(3)),
      CHANGE(EntityType(s.root, 4, 1), s.root->EntityType(4, 1)),
      QUERY("", GetEntityType(s.mover), s.mover->GetEntityType()),
      CHANGE(EntityRadius(s.mover, 0.25f), s.mover->EntityRadius(0.25f)),
      CHANGE(EntityRadius(s.mover, 0.25f, 0.75f), s.mover->EntityRadius(0.25f, 0.75f)),
      CHANGE(EntityBox(s.pivot, 1, 2, 3, 4, 5, 6), s.pivot->EntityBox(1, 2, 3, 4, 5, 6)),
      CHANGE(ResetEntity(s.mover), s.mover->ResetEntity()),
      QUERY("", CountCollisions(s.mover), s.mover->CountCollisions()),
      QUERY("impact", CollisionX(s.mover, 1), s.mover->CollisionX(1)),
      QUERY("impact", CollisionY(s.mover, 1), s.mover->CollisionY(1)),
      QUERY("impact", CollisionZ(s.mover, 1), s.mover->CollisionZ(1)),
      QUERY("impact", CollisionNX(s.mover, 1), s.mover->CollisionNX(1)),
      QUERY("impact", CollisionNY(s.mover, 1), s.mover->CollisionNY(1)),
      QUERY("impact", CollisionNZ(s.mover, 1), s.mover->CollisionNZ(1)),
      QUERY("impact", CollisionTime(s.mover, 1), s.mover->CollisionTime(1)),
      QUERY("", CollisionEntity(s.mover, 1), s.mover->CollisionEntity(1)),
      QUERY("", CollisionSurface(s.mover, 1), s.mover->CollisionSurface(1)),
      QUERY("", CollisionTriangle(s.mover, 1), s.mover->CollisionTriangle(1)),
      QUERY("collided", EntityCollided(s.mover, 2), s.mover->EntityCollided(2)),
      QUERY("collided", EntityCollided(s.wall, 1), s.wall->EntityCollided(1)),
      // The command's obscurer defaults to 1.
      CHANGE(EntityPickMode(s.mesh, 2, 0), s.mesh->EntityPickMode(2, 0)),
      CHANGE(EntityPickMode(s.pivot, 1), s.pivot->EntityPickMode(1, 1)),
      CHANGE(EntityPickMode(s.wall, 0), s.wall->EntityPickMode(0, 1)),
  });
}

TEST_F(CommandForwarding, MeshAndSurface) {
  // Mesh rows act on s.mesh, whose two surfaces differ in size and brush. Surface rows act on
  // surf, whose vertex 1 carries the distinct values set in BuildScene.
  Run({
      CHANGE(CopyMesh(s.mesh), s.mesh->CopyMesh()),
      CHANGE(CopyMesh(s.mesh, s.target), s.mesh->CopyMesh(s.target)),
      CHANGE(AddMesh(s.mesh, s.wall), s.mesh->AddMesh(*s.wall)),
      CHANGE(FlipMesh(s.mesh), s.mesh->FlipMesh()),
      CHANGE(PaintMesh(s.mesh, s.brush), s.mesh->PaintMesh(*s.brush)),
      CHANGE(FitMesh(s.mesh, 1, 2, 3, 4, 5, 6), s.mesh->FitMesh(1, 2, 3, 4, 5, 6)),
      CHANGE(FitMesh(s.mesh, 1, 2, 3, 4, 5, 6, 1), s.mesh->FitMesh(1, 2, 3, 4, 5, 6, 1)),
      CHANGE(ScaleMesh(s.mesh, 1.5f, 2, 3), s.mesh->ScaleMesh(1.5f, 2, 3)),
      CHANGE(RotateMesh(s.mesh, 10, 20, 30), s.mesh->RotateMesh(10, 20, 30)),
      CHANGE(PositionMesh(s.mesh, 1, 2, 3), s.mesh->PositionMesh(1, 2, 3)),
      CHANGE(UpdateNormals(s.mesh), s.mesh->UpdateNormals()),
      CHANGE(TransformMesh(s.mesh, s.matrix), s.mesh->TransformMesh(s.matrix)),
      CHANGE(CreateSurface(s.mesh), s.mesh->CreateSurface()),
      CHANGE(CreateSurface(s.mesh, s.brush), s.mesh->CreateSurface(s.brush)),
      QUERY("", CountSurfaces(s.mesh), s.mesh->CountSurfaces()),
      QUERY("surface", GetSurface(s.mesh, 2), s.mesh->GetSurface(2)),
      QUERY("surface", GetSurface(s.mesh, 3), s.mesh->GetSurface(3)),
      QUERY("", FindSurface(s.mesh, s.paint2), s.mesh->FindSurface(s.paint2)),
      QUERY("count", CountVertices(s.mesh), s.mesh->CountVertices()),
      QUERY("count", CountTriangles(s.mesh), s.mesh->CountTriangles()),
      QUERY("count", CountVertices(s.surf), s.surf->CountVertices()),
      QUERY("count", CountTriangles(s.surf), s.surf->CountTriangles()),
      QUERY("size", MeshWidth(s.mesh), s.mesh->MeshWidth()),
      QUERY("size", MeshHeight(s.mesh), s.mesh->MeshHeight()),
      QUERY("size", MeshDepth(s.mesh), s.mesh->MeshDepth()),
      CHANGE(CollapseAnimMesh(s.model), s.model->CollapseAnimMesh()),
      CHANGE(CollapseAnimMesh(s.model, s.wall), s.model->CollapseAnimMesh(s.wall)),
      CHANGE(ClearSurface(s.surf), s.surf->ClearSurface()),
      CHANGE(ClearSurface(s.surf, 1, 0), s.surf->ClearSurface(1, 0)),
      CHANGE(ClearSurface(s.surf, 0, 1), s.surf->ClearSurface(0, 1)),
      CHANGE(PaintSurface(s.surf, s.brush), s.surf->PaintSurface(*s.brush)),
      CHANGE(AddVertex(s.surf, 1, 2, 3), s.surf->AddVertex(1, 2, 3)),
      CHANGE(AddVertex(s.surf, 1, 2, 3, 4, 5, 6), s.surf->AddVertex(1, 2, 3, 4, 5, 6)),
      CHANGE(AddTriangle(s.surf, 2, 0, 4), s.surf->AddTriangle(2, 0, 4)),
      CHANGE(VertexCoords(s.surf, 1, 7, 8, 9), s.surf->VertexCoords(1, 7, 8, 9)),
      CHANGE(VertexColor(s.surf, 2, 10, 20, 30), s.surf->VertexColor(2, 10, 20, 30)),
      CHANGE(VertexColor(s.surf, 2, 10, 20, 30, 0.4f), s.surf->VertexColor(2, 10, 20, 30, 0.4f)),
      CHANGE(VertexNormal(s.surf, 2, 0.2f, 0.3f, 0.9f), s.surf->VertexNormal(2, 0.2f, 0.3f, 0.9f)),
      CHANGE(VertexTexCoords(s.surf, 2, 0.3f, 0.7f), s.surf->VertexTexCoords(2, 0.3f, 0.7f)),
      CHANGE(VertexTexCoords(s.surf, 2, 0.3f, 0.7f, 0, 1),
             s.surf->VertexTexCoords(2, 0.3f, 0.7f, 0, 1)),
      QUERY("vertex", VertexX(s.surf, 1), s.surf->VertexX(1)),
      QUERY("vertex", VertexY(s.surf, 1), s.surf->VertexY(1)),
      QUERY("vertex", VertexZ(s.surf, 1), s.surf->VertexZ(1)),
      QUERY("vertex", VertexRed(s.surf, 1), s.surf->VertexRed(1)),
      QUERY("vertex", VertexGreen(s.surf, 1), s.surf->VertexGreen(1)),
      QUERY("vertex", VertexBlue(s.surf, 1), s.surf->VertexBlue(1)),
      QUERY("vertex", VertexAlpha(s.surf, 1), s.surf->VertexAlpha(1)),
      QUERY("vertex", VertexNX(s.surf, 1), s.surf->VertexNX(1)),
      QUERY("vertex", VertexNY(s.surf, 1), s.surf->VertexNY(1)),
      QUERY("vertex", VertexNZ(s.surf, 1), s.surf->VertexNZ(1)),
      QUERY("vertex", VertexU(s.surf, 1), s.surf->VertexU(1)),
      QUERY("vertex", VertexV(s.surf, 1), s.surf->VertexV(1)),
      QUERY("vertex", VertexU(s.surf, 1, 1), s.surf->VertexU(1, 1)),
      QUERY("vertex", VertexV(s.surf, 1, 1), s.surf->VertexV(1, 1)),
      QUERY("", VertexW(s.surf, 1, 1), s.surf->VertexW(1, 1)),
      QUERY("corner", TriangleVertex(s.surf, 1, 0), s.surf->TriangleVertex(1, 0)),
      QUERY("corner", TriangleVertex(s.surf, 1, 2), s.surf->TriangleVertex(1, 2)),
      QUERY("corner", TriangleVertex(s.surf, 2, 1), s.surf->TriangleVertex(2, 1)),
      QUERY("face", TriangleNX(s.surf, 1), s.surf->TriangleNX(1)),
      QUERY("face", TriangleNY(s.surf, 1), s.surf->TriangleNY(1)),
      QUERY("face", TriangleNZ(s.surf, 1), s.surf->TriangleNZ(1)),
      CHANGE(RemoveTri(s.surf, 1), TSurface::RemoveTri(*s.surf, 1)),
      CHANGE(RemoveVerts(s.surf), TSurface::RemoveVerts(*s.surf)),
  });
}

TEST_F(CommandForwarding, BrushAndTexture) {
  // The LoadTexture row with flags is held to LoadAnimTexture with the same flags and one frame.
  // Brush layer rows read the two layers BuildScene set.
  Run({
      // A new brush is held by nothing in the world: only the result shows it.
      QUERY("", CreateBrush(), TBrush::CreateBrush()),
      QUERY("", CreateBrush(10, 20, 30), TBrush::CreateBrush(10, 20, 30)),
      CHANGE(LoadBrush(texture_file_), TBrush::LoadBrush(texture_file_)),
      CHANGE(LoadBrush(texture_file_, 1 + 2, 2, 3), TBrush::LoadBrush(texture_file_, 1 + 2, 2, 3)),
      QUERY("", FreeBrush(s.brush), s.brush->FreeBrush()),
      CHANGE(BrushColor(s.brush, 1, 2, 3), s.brush->BrushColor(1, 2, 3)),
      CHANGE(BrushAlpha(s.brush, 0.25f), s.brush->BrushAlpha(0.25f)),
      CHANGE(BrushShininess(s.brush, 0.5f), s.brush->BrushShininess(0.5f)),
      CHANGE(BrushTexture(s.brush, s.texture), s.brush->BrushTexture(s.texture)),
      CHANGE(BrushTexture(s.brush, s.blank, 2, 3), s.brush->BrushTexture(s.blank, 2, 3)),
      CHANGE(BrushBlend(s.brush, 3), s.brush->BrushBlend(3)),
      CHANGE(BrushFX(s.brush, 5), s.brush->BrushFX(5)),
      QUERY("brush", GetEntityBrush(s.wall), TBrush::GetEntityBrush(*s.wall)),
      QUERY("brush", GetSurfaceBrush(s.surf2), TBrush::GetSurfaceBrush(*s.surf2)),
      QUERY("", CompareBrushes(s.paint2, GetSurfaceBrush(s.surf2)),
            TBrush::CompareBrushes(s.paint2.get(), TBrush::GetSurfaceBrush(*s.surf2).get())),
      CHANGE(CreateTexture(16, 8), TTexture::CreateTexture(16, 8)),
      CHANGE(CreateTexture(16, 8, 1 + 8, 2), TTexture::CreateTexture(16, 8, 1 + 8, 2)),
      CHANGE(LoadTexture(texture_file_), TTexture::LoadTexture(texture_file_)),
      CHANGE(LoadTexture(texture_file_, 1 + 2),
             TTexture::LoadAnimTexture(texture_file_, 1 + 2, 0, 0, 0, 1)),
      CHANGE(LoadAnimTexture(texture_file_, 1, 16, 8, 1, 3),
             TTexture::LoadAnimTexture(texture_file_, 1, 16, 8, 1, 3)),
      CHANGE(FreeTexture(s.texture), s.texture->FreeTexture()),
      CHANGE(TextureBlend(s.texture, 3), s.texture->TextureBlend(3)),
      CHANGE(TextureCoords(s.texture, 1), s.texture->TextureCoords(1)),
      CHANGE(ScaleTexture(s.texture, 2, 4), s.texture->ScaleTexture(2, 4)),
      CHANGE(PositionTexture(s.texture, 0.25f, 0.5f), s.texture->PositionTexture(0.25f, 0.5f)),
      CHANGE(RotateTexture(s.texture, 30), s.texture->RotateTexture(30)),
      QUERY("texture size", TextureWidth(s.blank), s.blank->TextureWidth()),
      QUERY("texture size", TextureHeight(s.blank), s.blank->TextureHeight()),
      QUERY("texture size", CountMipmaps(s.blank), s.blank->CountMipmaps()),
      QUERY("mipmap", MipmapWidth(s.blank, 1), s.blank->MipmapWidth(1)),
      QUERY("mipmap", MipmapHeight(s.blank, 1), s.blank->MipmapHeight(1)),
      QUERY("", TextureName(s.texture), s.texture->TextureName()),
      CHANGE(SetCubeFace(s.blank, 4), s.blank->SetCubeFace(4)),
      CHANGE(SetCubeMode(s.blank, 2), s.blank->SetCubeMode(2)),
      CHANGE(BackBufferToTex(s.blank, 0, 1), s.blank->BackBufferToTex(0, 1)),
      QUERY("layer", GetBrushTexture(s.brush), TTexture::GetBrushTexture(*s.brush)),
      QUERY("layer", GetBrushTexture(s.brush, 1), TTexture::GetBrushTexture(*s.brush, 1)),
      CHANGE(ClearTextureFilters(), TTexture::ClearTextureFilters()),
      CHANGE(TextureFilter("chequer", 4), TTexture::TextureFilter("chequer", 4)),
  });
}

TEST_F(CommandForwarding, CameraLightAndSprite) {
  // Creating rows add entities that the dump lists in full. Setting rows change fields shown by
  // the camera, light and sprite sections of DumpEntity.
  Run({
      CHANGE(CreateCamera(), TCamera::CreateCamera()),
      CHANGE(CreateCamera(s.pivot), TCamera::CreateCamera(s.pivot)),
      CHANGE(CameraViewport(s.cam2, 10, 20, 30, 40), s.cam2->CameraViewport(10, 20, 30, 40)),
      CHANGE(CameraClsColor(s.cam, 200, 100, 50), s.cam->CameraClsColor(200, 100, 50)),
      CHANGE(CameraClsMode(s.cam2, 0, 1), s.cam2->CameraClsMode(0, 1)),
      CHANGE(CameraClsMode(s.cam2, 1, 0), s.cam2->CameraClsMode(1, 0)),
      CHANGE(CameraRange(s.cam, 2, 50), s.cam->CameraRange(2, 50)),
      CHANGE(CameraZoom(s.cam, 1.5f), s.cam->CameraZoom(1.5f)),
      CHANGE(CameraProjMode(s.cam, 2), s.cam->CameraProjMode(2)),
      CHANGE(CameraFogMode(s.cam, 1), s.cam->CameraFogMode(1)),
      CHANGE(CameraFogColor(s.cam, 255, 0, 128), s.cam->CameraFogColor(255, 0, 128)),
      CHANGE(CameraFogRange(s.cam, 3, 30), s.cam->CameraFogRange(3, 30)),
      CHANGE(CameraProject(s.cam2, 1, 2, 3), s.cam2->CameraProject(1, 2, 3)),
      QUERY("in view", EntityInView(s.mesh, s.cam), s.cam->EntityInView(*s.mesh)),
      QUERY("in view", EntityInView(s.mesh, s.cam2), s.cam2->EntityInView(*s.mesh)),
      QUERY("in view", EntityInView(s.wall, s.cam), s.cam->EntityInView(*s.wall)),
      CHANGE(CreateLight(), TLight::CreateLight()),
      CHANGE(CreateLight(3, s.pivot), TLight::CreateLight(3, s.pivot)),
      CHANGE(LightRange(s.light, 3), s.light->LightRange(3)),
      CHANGE(LightColor(s.light, 10, 20, 250), s.light->LightColor(10, 20, 250)),
      CHANGE(LightConeAngles(s.light, 20, 60), s.light->LightConeAngles(20, 60)),
      CHANGE(CreateSprite(), TSprite::CreateSprite()),
      CHANGE(CreateSprite(s.root), TSprite::CreateSprite(s.root)),
      CHANGE(LoadSprite(texture_file_), TSprite::LoadSprite(texture_file_)),
      CHANGE(LoadSprite(texture_file_, 4, s.root), TSprite::LoadSprite(texture_file_, 4, s.root)),
      CHANGE(RotateSprite(s.sprite, 30), s.sprite->RotateSprite(30)),
      CHANGE(ScaleSprite(s.sprite, 2, 0.5f), s.sprite->ScaleSprite(2, 0.5f)),
      CHANGE(HandleSprite(s.sprite, 0.5f, -0.25f), s.sprite->HandleSprite(0.5f, -0.25f)),
      CHANGE(SpriteViewMode(s.sprite, 2), s.sprite->SpriteViewMode(2)),
  });
}

// Class functions: the world, the ready-made objects, picking, the space transforms; and the
// readers of the registers the build's last pick, projection and transform filled.
TEST_F(CommandForwarding, ClassFunctionsAndResultReaders) {
  // Rows that only read registers rely on the LinePick, CameraProject and TFormPoint at the end of
  // BuildScene. The pick and TForm rows rewrite those same registers.
  Run({
      CHANGE(CreatePivot(), TPivot::CreatePivot()),
      CHANGE(CreatePivot(s.leaf), TPivot::CreatePivot(s.leaf)),
      CHANGE(CreateMesh(s.root), TMesh::CreateMesh(s.root)),
      CHANGE(CreateCube(), TMesh::CreateCube()),
      CHANGE(CreateCube(s.pivot), TMesh::CreateCube(s.pivot)),
      CHANGE(LoadMesh(model_file_), TModel::LoadMesh(model_file_)),
      CHANGE(LoadMesh(model_file_, s.root), TModel::LoadMesh(model_file_, s.root)),
      CHANGE(LoadAnimMesh(model_file_, s.root), TModel::LoadAnimMesh(model_file_, s.root)),
      Row{"UpdateWorld(2)", [](Scene& s) { return s.Show(UpdateWorld(2)); },
          [](Scene& s) {
            // The row holds UpdateWorld to exactly these two steps, collisions first, then
            // animations. Its result is the one from UpdateAnimations. Running them the other way
            // round, or dropping one, would change the after-dump.
            TCollisionPair::UpdateCollisions();
            return s.Show(TAnimation::UpdateAnimations(2));
          },
          true, ""},
      CHANGE(Collisions(2, 3, 1, 2), TCollisionPair::Collisions(2, 3, 1, 2)),
      CHANGE(Collisions(1, 2, 3, 2), TCollisionPair::Collisions(1, 2, 3, 2)),
      CHANGE(ClearCollisions(), TCollisionPair::ClearCollisions()),
      // Drawn over a back buffer wiped white, the world comes back as the last frame showed it.
      Row{"RenderWorld()",
          [](Scene& s) {
            // Both runs wipe the buffer the same way, so only RenderWorld's own drawing separates
            // them.
            glClearColor(1, 1, 1, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            // Marked as a query, so the after-dump must equal the before-dump. The redrawn frame
            // must hash as the one the before-dump drew.
            return s.Show(RenderWorld());
          },
          [](Scene& s) {
            // glClearColor stays white after this row, in both runs alike.
            glClearColor(1, 1, 1, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            return s.Show(TGlobal::RenderWorld());
          },
          false, ""},
      CHANGE(AmbientLight(10, 200, 30), TGlobal::AmbientLight(10, 200, 30)),
      CHANGE(AntiAlias(4), TGlobal::AntiAlias(4)),
      CHANGE(Wireframe(1), TGlobal::Wireframe(1)),
      Row{"Text in the 2D layer",
          [](Scene& s) {
            // The three results are joined in call order, so a command that returns another step's
            // value changes the text.
            std::string results = s.Show(BeginVex2D());
            results += s.Show(Text(3, 5, "Forward"));
            // Marked as a change because the text is drawn on the back buffer, which alters the
            // "shown" hash.
            return results + s.Show(EndVex2D());
          },
          [](Scene& s) {
            // Same three steps through TQuill2D, in the same order.
            std::string results = s.Show(TQuill2D::BeginVex2D());
            results += s.Show(TQuill2D::Text(3, 5, "Forward"));
            return results + s.Show(TQuill2D::EndVex2D());
          },
          true, ""},
      CHANGE(CameraPick(s.cam, 81, 62), s.cam->CameraPick(81, 62)),
      CHANGE(LinePick(0.4f, -0.3f, -2, -0.5f, 0.8f, 12, 0.25f),
             TPick::LinePick(0.4f, -0.3f, -2, -0.5f, 0.8f, 12, 0.25f)),
      CHANGE(EntityPick(s.mover, 20), TPick::EntityPick(s.mover.get(), 20)),
      CHANGE(EntityPick(nullptr, 20), TPick::EntityPick(nullptr, 20)),
      QUERY("visible", EntityVisible(s.mover, s.cam),
            TPick::EntityVisible(s.mover.get(), s.cam.get())),
      QUERY("visible", EntityVisible(s.cam, s.behind),
            TPick::EntityVisible(s.cam.get(), s.behind.get())),
      QUERY("picked", PickedX(), TPick::PickedX()),
      QUERY("picked", PickedY(), TPick::PickedY()),
      QUERY("picked", PickedZ(), TPick::PickedZ()),
      QUERY("picked", PickedNX(), TPick::PickedNX()),
      QUERY("picked", PickedNY(), TPick::PickedNY()),
      QUERY("picked", PickedNZ(), TPick::PickedNZ()),
      QUERY("picked", PickedTime(), TPick::PickedTime()),
      QUERY("", PickedEntity(), TPick::PickedEntity()),
      QUERY("", PickedSurface(), TPick::PickedSurface()),
      QUERY("", PickedTriangle(), TPick::PickedTriangle()),
      QUERY("projected", ProjectedX(), TCamera::ProjectedX()),
      QUERY("projected", ProjectedY(), TCamera::ProjectedY()),
      QUERY("projected", ProjectedZ(), TCamera::ProjectedZ()),
      CHANGE(TFormPoint(1, 2, 3, s.leaf, s.target),
             TEntity::TFormPoint(1, 2, 3, s.leaf.get(), s.target.get())),
      CHANGE(TFormPoint(1, 2, 3, s.target, s.leaf),
             TEntity::TFormPoint(1, 2, 3, s.target.get(), s.leaf.get())),
      CHANGE(TFormVector(1, 2, 3, s.leaf, nullptr),
             TEntity::TFormVector(1, 2, 3, s.leaf.get(), nullptr)),
      CHANGE(TFormNormal(1, 2, 3, nullptr, s.leaf),
             TEntity::TFormNormal(1, 2, 3, nullptr, s.leaf.get())),
      QUERY("tformed", TFormedX(), TEntity::TFormedX()),
      QUERY("tformed", TFormedY(), TEntity::TFormedY()),
      QUERY("tformed", TFormedZ(), TEntity::TFormedZ()),
      QUERY("angle", VectorYaw(1, 2, 3), TVector::VectorYaw(1, 2, 3)),
      QUERY("angle", VectorPitch(1, 2, 3), TVector::VectorPitch(1, 2, 3)),
  });
}

// The ready-made meshes: the commands hand their segment counts and solid flags to the builders
// unchanged, so a command builds exactly what its builder builds, and nothing outside the range.
class ReadyMadeMeshCommands : public ::testing::Test {
 protected:
  // Runs before and after each test, so meshes and settings from one test do not reach the next.
  void SetUp() override { RestoreStartValues(); }
  void TearDown() override { RestoreStartValues(); }

  // Null, or the parent, the surfaces' sizes and a hash of every position and triangle.
  static std::string Describe(const MeshRef& mesh) {
    if (!mesh) return "null";
    std::ostringstream o;
    // The parent prints as an address. Both calls in a case get the same parent, or none, so the
    // text matches only when the parents are the same.
    o << "parent " << GetParent(mesh).get() << " surfaces " << CountSurfaces(mesh);
    // Surfaces are fetched from 1 up to the count.
    for (int i = 1; i <= CountSurfaces(mesh); ++i) {
      const SurfaceRef surf = GetSurface(mesh, i);
      // The same 64-bit FNV-1a as FrameHash, run over raw bytes.
      uint64_t hash = 1469598103934665603ull;
      auto mix = [&hash](const void* data, size_t bytes) {
        for (size_t b = 0; b < bytes; ++b) {
          hash = (hash ^ static_cast<const uint8_t*>(data)[b]) * 1099511628211ull;
        }
      };
      // Three floats per vertex, and below, three 16-bit indices per triangle.
      mix(surf->vert_coords.data(), sizeof(float) * 3 * surf->no_verts);
      mix(surf->tris.data(), sizeof(uint16_t) * 3 * surf->no_tris);
      o << " [" << CountVertices(surf) << "v " << CountTriangles(surf) << "t " << hash << "]";
    }
    return o.str();
  }
};

TEST_F(ReadyMadeMeshCommands, BuildWhatTheBuildersBuildWithinTheSegmentRange) {
  // One shared parent for the cases that pass one, so Describe's parent address is the same for
  // command and builder.
  const EntityRef parent = CreatePivot();
  struct Case {
    std::string name;
    std::function<MeshRef()> command, builder;
    int surfaces;  // 0: refused
  };
  // Each shape is tried just below, at, and just above the ends of its segment range, with and
  // without the solid flag, and with and without a parent.
  const std::vector<Case> cases = {
      {"sphere 1", [] { return CreateSphere(1); }, [] { return TMesh::CreateSphere(1); }, 0},
      {"sphere 2", [&] { return CreateSphere(2, parent); },
       [&] { return TMesh::CreateSphere(2, parent); }, 1},
      {"sphere default", [] { return CreateSphere(); }, [] { return TMesh::CreateSphere(); }, 1},
      {"sphere 100", [] { return CreateSphere(100); }, [] { return TMesh::CreateSphere(100); }, 2},
      {"sphere 101", [] { return CreateSphere(101); }, [] { return TMesh::CreateSphere(101); }, 0},
      {"cylinder 2", [] { return CreateCylinder(2, 1); },
       [] { return TMesh::CreateCylinder(2, 1); }, 0},
      {"cylinder 3 open", [&] { return CreateCylinder(3, 0, parent); },
       [&] { return TMesh::CreateCylinder(3, 0, parent); }, 1},
      {"cylinder 3 solid", [] { return CreateCylinder(3, 1); },
       [] { return TMesh::CreateCylinder(3, 1); }, 2},
      {"cylinder default", [] { return CreateCylinder(); },
       [] { return TMesh::CreateCylinder(); }, 2},
      {"cylinder 100 open", [] { return CreateCylinder(100, 0); },
       [] { return TMesh::CreateCylinder(100, 0); }, 1},
      {"cylinder 100 solid", [] { return CreateCylinder(100, 1); },
       [] { return TMesh::CreateCylinder(100, 1); }, 2},
      {"cylinder 101", [] { return CreateCylinder(101, 1); },
       [] { return TMesh::CreateCylinder(101, 1); }, 0},
      {"cone 2", [] { return CreateCone(2, 0); }, [] { return TMesh::CreateCone(2, 0); }, 0},
      {"cone 3 open", [] { return CreateCone(3, 0); }, [] { return TMesh::CreateCone(3, 0); }, 1},
      {"cone 3 solid", [&] { return CreateCone(3, 1, parent); },
       [&] { return TMesh::CreateCone(3, 1, parent); }, 2},
      {"cone default", [] { return CreateCone(); }, [] { return TMesh::CreateCone(); }, 2},
      {"cone 100 open", [] { return CreateCone(100, 0); },
       [] { return TMesh::CreateCone(100, 0); }, 1},
      {"cone 100 solid", [] { return CreateCone(100, 1); },
       [] { return TMesh::CreateCone(100, 1); }, 2},
      {"cone 101", [] { return CreateCone(101, 0); }, [] { return TMesh::CreateCone(101, 0); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counts the entities each call adds. With 10 listed before, 11 after the command and 12 after
    // the builder, made_by_command is 1 and made_by_builder is 12 - 10 - 1 = 1.
    const size_t before = TEntity::entity_list.Count();
    const MeshRef by_command = c.command();
    const size_t made_by_command = TEntity::entity_list.Count() - before;
    const MeshRef by_builder = c.builder();
    const size_t made_by_builder = TEntity::entity_list.Count() - before - made_by_command;
    // A refused count gives null on both sides, which Describe prints as "null".
    EXPECT_EQ(Describe(by_command), Describe(by_builder));
    EXPECT_EQ(made_by_command, made_by_builder);
    // A refused count must give null and add no entity.
    if (c.surfaces == 0) {
      EXPECT_EQ(by_command, nullptr);
      EXPECT_EQ(made_by_command, 0u) << "a refused count adds no entity";
    } else {
      // ASSERT stops this case here, so the CountSurfaces below never gets a null mesh.
      ASSERT_NE(by_command, nullptr);
      EXPECT_EQ(made_by_command, 1u);
      EXPECT_EQ(CountSurfaces(by_command), c.surfaces);
    }
  }
  // The open cone is its side alone: one triangle per segment, no base.
  EXPECT_EQ(CountTriangles(CreateCone(3, 0)), 3);
}

// EntityInView takes the camera second and asks that camera, whichever other cameras there are:
// over frames in which two squares change places in front of two cameras looking opposite ways,
// it answers what each camera's own EntityInView answers, and the squares a camera is said to see
// are the ones it draws.
class InViewCommand : public testing::GLTest {};

TEST_F(InViewCommand, AsksTheCameraGivenSecondOverSeveralFrames) {
  // The first camera draws the left half and the second the right half, both clearing to black.
  // The second is turned to face the other way.
  const CameraRef ahead = CreateCamera();
  CameraViewport(ahead, 0, 0, kWidth / 2, kHeight);
  CameraClsColor(ahead, 0, 0, 0);
  const CameraRef back = CreateCamera();
  CameraViewport(back, kWidth / 2, 0, kWidth / 2, kHeight);
  CameraClsColor(back, 0, 0, 0);
  RotateEntity(back, 0, 180, 0);

  // Builds a 2 by 2 square around its own origin with two triangles and a flat colour.
  auto square = [](float red, float green, float blue) {
    const MeshRef mesh = CreateMesh();
    const SurfaceRef surf = CreateSurface(mesh);
    AddVertex(surf, -1, 1, 0);
    AddVertex(surf, 1, 1, 0);
    AddVertex(surf, 1, -1, 0);
    AddVertex(surf, -1, -1, 0);
    AddTriangle(surf, 0, 1, 2);
    AddTriangle(surf, 0, 2, 3);
    EntityColor(mesh, red, green, blue);
    EntityFX(mesh, 1 + 16);  // full-bright, both faces
    return mesh;
  };
  const MeshRef red = square(255, 0, 0);
  const MeshRef blue = square(0, 0, 255);
  // The copy moves with red but 3 units to the side. It checks that a copied mesh is answered for
  // as well.
  const EntityRef red_copy = CopyEntity(red);

  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    // Frame 0: red ahead of the first camera, blue behind it; frame 1 the other way round.
    const float red_z = frame == 0 ? 5.0f : -5.0f;
    PositionEntity(red, 0, 0, red_z);
    PositionEntity(red_copy, 3, 0, red_z);
    PositionEntity(blue, 0, 0, -red_z);
    // The screen checks below read this frame.
    RenderWorld();

    const MeshRef seen_ahead = frame == 0 ? red : blue;
    const MeshRef seen_back = frame == 0 ? blue : red;
    // The centre of the left half shows the first camera's square, and the centre of the right
    // half shows the second's. That is red then blue in frame 0, and the reverse in frame 1.
    EXPECT_EQ(Pixel(kWidth / 4, kHeight / 2), frame == 0 ? 0xFF0000u : 0x0000FFu);
    EXPECT_EQ(Pixel(3 * kWidth / 4, kHeight / 2), frame == 0 ? 0x0000FFu : 0xFF0000u);
    // Each of the six entity-camera pairs must get the same answer from the command and from that
    // camera's own EntityInView.
    for (const EntityRef& ent : {EntityRef(red), EntityRef(blue), red_copy}) {
      for (const CameraRef& cam : {ahead, back}) {
        EXPECT_EQ(EntityInView(ent, cam), cam->EntityInView(*ent));
      }
    }
    EXPECT_GT(EntityInView(seen_ahead, ahead), 0.0f);
    EXPECT_EQ(EntityInView(seen_ahead, back), 0.0f) << "behind the second camera";
    EXPECT_GT(EntityInView(seen_back, back), 0.0f);
    EXPECT_EQ(EntityInView(seen_back, ahead), 0.0f) << "behind the first camera";
    // The copy sits beside red, so it is in view of whichever camera faces red in that frame.
    EXPECT_GT(EntityInView(red_copy, frame == 0 ? ahead : back), 0.0f);

    // Draws a frame label and swaps buffers, so the second pass runs as a later frame after a
    // flip.
    BeginVex2D();
    Text(0, 0, "frame " + std::to_string(frame));
    EndVex2D();
    platform::Flip(false);
  }
}

// A texture file that is not there: LoadTexture answers as LoadAnimTexture does and lists nothing;
// LoadBrush still gives a brush with one texture layer, empty.
class MissingFileCommands : public testing::GLTest {};

TEST_F(MissingFileCommands, LoadTextureAndLoadBrushOfAMissingFile) {
  // The folder does not exist, so the load must fail whatever the working directory holds.
  const std::string missing = "no_such_folder/tessel_forwarding_missing.png";
  // The texture count before any load, checked again after each failed load.
  const size_t listed = TTexture::tex_list.Count();
  // Same arguments the BrushAndTexture rows hold LoadTexture to: one frame, no cutting.
  const TextureRef by_anim = LoadAnimTexture(missing, 1, 0, 0, 0, 1);
  const TextureRef by_load = LoadTexture(missing);
  EXPECT_EQ(by_load, by_anim);
  EXPECT_EQ(by_load, nullptr);
  EXPECT_EQ(TTexture::tex_list.Count(), listed);

  // The brush is made even though its texture failed, and no texture joins the list.
  const BrushRef brush = LoadBrush(missing, 1 + 8, 2, 3);
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(brush->no_texs, 1);
  // Layer 0 exists but holds no texture.
  EXPECT_EQ(GetBrushTexture(brush, 0), nullptr);
  EXPECT_EQ(TTexture::tex_list.Count(), listed);
}

}  // namespace
}  // namespace tessel
