// Loading glTF 2.0 models through LoadAnimMesh and LoadMesh. The files are written by the
// project's own glTF writer (tools/gltf_writer.h) from the same descriptions the B3D writer
// writes, or by hand where a file must be broken; the glTF model must become what the B3D file
// becomes.
#include <gtest/gtest.h>
#include <tessel.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/anim/gltf_library.h"
#include "engine/geometry/brush.h"
#include "engine/geometry/surface.h"
#include "engine/geometry/texture.h"
#include "support/gl_fixture.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"
#include "tools/b3d_writer.h"
#include "tools/gltf_writer.h"

namespace tessel {
namespace {

using Point = std::array<float, 6>;  // a position and its normal

// Every vertex position of a mesh's surfaces with its normal, sorted: the two readers may order
// vertices apart. An animated mesh's positions are those it is drawn with, as last posed.
std::vector<Point> Positions(const MeshRef& mesh) {
  std::vector<Point> out;
  auto posed = mesh->anim_surf_list->begin();
  for (int s = 1; s <= CountSurfaces(mesh); ++s) {
    const SurfaceRef surf = GetSurface(mesh, s);
    SurfaceRef drawn = surf;
    if (posed != mesh->anim_surf_list->end()) {
      drawn = *posed;
      ++posed;
    }
    for (int v = 0; v < CountVertices(surf); ++v) {
      out.push_back({VertexX(drawn, v), VertexY(drawn, v), VertexZ(drawn, v), VertexNX(surf, v),
                     VertexNY(surf, v), VertexNZ(surf, v)});
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

void ExpectSame(const std::vector<Point>& a, const std::vector<Point>& b, const std::string& what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (size_t i = 0; i < a.size(); ++i) {
    for (int k = 0; k < 6; ++k) ASSERT_NEAR(a[i][k], b[i][k], 2e-3f) << what << " vertex " << i;
  }
}

class GltfLoaderTest : public testing::GLTest {};

// The sample column written as B3D and as glTF (each layout) has the same normals, deforms alike
// at every frame and draws the same lit pixels from two cameras.
TEST_F(GltfLoaderTest, TheSampleColumnMatchesItsB3DFileFrameByFrame) {
  testing::TempDir dir;
  ASSERT_TRUE(b3d::SaveSample(dir.File("column.b3d")));
  const b3d::Model model = b3d::SampleModel("sample.tga");
  const std::pair<gltf::Layout, const char*> layouts[] = {
      {gltf::Layout::kExternal, "column.gltf"},
      {gltf::Layout::kEmbedded, "embedded.gltf"},
      {gltf::Layout::kBinary, "column.glb"}};
  MeshRef b3d = LoadAnimMesh(dir.File("column.b3d"));
  ASSERT_TRUE(b3d);
  PositionEntity(b3d, 0, -2, 8);
  CameraRef front = CreateCamera();
  CameraRef side = CreateCamera();
  PositionEntity(side, 6, 0, 8);
  TurnEntity(side, 0, 90, 0);
  CameraViewport(side, 0, 0, kWidth / 2, kHeight);
  // A light from the side, so the shading shows the normals.
  const LightRef light = CreateLight();
  TurnEntity(light, 30, -60, 0);
  for (const auto& [layout, name] : layouts) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(gltf::Save(model, dir.File(name), layout));
    MeshRef mesh = LoadAnimMesh(dir.File(name));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(EntityName(mesh), "Column");
    EXPECT_EQ(AnimLength(mesh), AnimLength(b3d));
    EXPECT_EQ(AnimSeqName(mesh, 1), "Take");
    EXPECT_EQ(FindAnimSeq(mesh, "Take"), 1);
    EXPECT_EQ(FindAnimSeq(mesh, "None"), -1);
    {
      // A copy plays the same sequences under the same names; a sequence cut from it has none.
      const EntityRef copy = CopyEntity(mesh);
      EXPECT_EQ(AnimSeqName(copy, 1), "Take");
      EXPECT_EQ(FindAnimSeq(copy, "Take"), 1);
      EXPECT_EQ(ExtractAnimSeq(copy, 0, 10, 1), 2);
      EXPECT_EQ(AnimSeqName(copy, 2), "");
      FreeEntity(copy);
    }
    PositionEntity(mesh, 0, -2, 8);
    for (int frame = 0; frame <= 60; frame += 5) {
      SetAnimTime(b3d, static_cast<float>(frame));
      SetAnimTime(mesh, static_cast<float>(frame));
      ExpectSame(Positions(b3d), Positions(mesh),
                 std::string(name) + " frame " + std::to_string(frame));
      if (frame % 15 != 0) continue;
      std::vector<uint32_t> shots[2];
      for (int which = 0; which < 2; ++which) {
        HideEntity(which == 0 ? mesh : b3d);
        ShowEntity(which == 0 ? b3d : mesh);
        RenderWorld();

        for (int y = 0; y < kHeight; y += 2) {
          for (int x = 0; x < kWidth; x += 2) shots[which].push_back(Pixel(x, y));
        }
        platform::Flip(false);
      }
      size_t differ = 0, lit = 0;
      for (size_t i = 0; i < shots[0].size(); ++i) {
        if (!testing::Near(shots[0][i], shots[1][i], 8)) ++differ;
        if (shots[0][i] != shots[0][0]) ++lit;
      }
      EXPECT_GT(lit, 40u) << "frame " << frame;
      EXPECT_LE(differ, shots[0].size() / 200) << "frame " << frame;
    }
    ShowEntity(b3d);
    FreeEntity(mesh);
  }
}

// Appends floats to buffer 0 of a glTF model as a new accessor of `type`; its index.
int AddFloats(tinygltf::Model& m, const std::vector<float>& values, int type, size_t count) {
  if (m.buffers.empty()) m.buffers.emplace_back();
  std::vector<unsigned char>& data = m.buffers[0].data;
  tinygltf::BufferView view;
  view.buffer = 0;
  view.byteOffset = data.size();
  view.byteLength = values.size() * 4;
  const auto* bytes = reinterpret_cast<const unsigned char*>(values.data());
  data.insert(data.end(), bytes, bytes + view.byteLength);
  m.buffers[0].uri.clear();
  m.bufferViews.push_back(view);
  tinygltf::Accessor acc;
  acc.bufferView = static_cast<int>(m.bufferViews.size()) - 1;
  acc.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
  acc.type = type;
  acc.count = count;
  m.accessors.push_back(acc);
  return static_cast<int>(m.accessors.size()) - 1;
}

// The layout common exporters write: an armature node at the top holding the skinned mesh's node
// (placed apart, which glTF ignores for skinned vertices) beside the joints, and a node that is no
// joint turned by the animation (a rigid part: a copy of the column standing at x 4, tipped 90
// degrees about z over the 60 frames). Animating the model's root plays both: the column deforms
// as the project's own layout of it does, and the rigid part tips over, on screen from two cameras.
TEST_F(GltfLoaderTest, AnExportersArmatureLayoutAnimatesFromTheRoot) {
  testing::TempDir dir;
  ASSERT_TRUE(b3d::SaveSampleTexture(dir.File("sample.tga")));
  ASSERT_TRUE(
      gltf::Save(b3d::SampleModel("sample.tga"), dir.File("column.gltf"), gltf::Layout::kExternal));
  tinygltf::TinyGLTF io;
  // The image stays a file the model names.
  io.SetImageLoader([](tinygltf::Image*, const int, std::string*, std::string*, int, int,
                       const unsigned char*, int, void*) { return true; },
                    nullptr);
  tinygltf::Model m;
  std::string err, warn;
  ASSERT_TRUE(io.LoadASCIIFromFile(&m, &err, &warn, dir.File("column.gltf"))) << err;
  ASSERT_EQ(m.scenes.size(), 1u);
  const int column = m.scenes[0].nodes.at(0);
  ASSERT_GE(m.nodes[static_cast<size_t>(column)].skin, 0);
  tinygltf::Node armature;
  armature.name = "Armature";
  armature.children = m.nodes[static_cast<size_t>(column)].children;
  armature.children.push_back(column);
  m.nodes[static_cast<size_t>(column)].children.clear();
  m.nodes[static_cast<size_t>(column)].translation = {5, 1, 0};
  tinygltf::Node vane;
  vane.name = "Vane";
  vane.mesh = m.nodes[static_cast<size_t>(column)].mesh;
  vane.translation = {4, 0, 0};
  m.nodes.push_back(vane);
  armature.children.push_back(static_cast<int>(m.nodes.size()) - 1);
  const int vane_node = static_cast<int>(m.nodes.size()) - 1;
  m.nodes.push_back(armature);
  m.scenes[0].nodes = {static_cast<int>(m.nodes.size()) - 1};
  // Keys at 0 and 2 seconds (frames 0 and 60): no turn, then 90 degrees about z.
  const float half = std::sqrt(0.5f);
  tinygltf::AnimationSampler sampler;
  sampler.input = AddFloats(m, {0, 2}, TINYGLTF_TYPE_SCALAR, 2);
  sampler.output = AddFloats(m, {0, 0, 0, 1, 0, 0, half, half}, TINYGLTF_TYPE_VEC4, 2);
  sampler.interpolation = "LINEAR";
  ASSERT_EQ(m.animations.size(), 1u);
  m.animations[0].samplers.push_back(sampler);
  tinygltf::AnimationChannel channel;
  channel.sampler = static_cast<int>(m.animations[0].samplers.size()) - 1;
  channel.target_node = vane_node;
  channel.target_path = "rotation";
  m.animations[0].channels.push_back(channel);
  ASSERT_TRUE(io.WriteGltfSceneToFile(&m, dir.File("exported.gltf"), false, true, false, false));

  MeshRef reference = LoadAnimMesh(dir.File("column.gltf"));
  MeshRef model = LoadAnimMesh(dir.File("exported.gltf"));
  ASSERT_TRUE(reference);
  ASSERT_TRUE(model);
  EXPECT_EQ(EntityName(model), "Armature");
  EXPECT_EQ(AnimLength(model), 60);
  EXPECT_EQ(AnimSeqName(model, 1), AnimSeqName(reference, 1));
  // The skinned surfaces are the armature's: the column's node keeps its name and nothing to draw.
  EXPECT_EQ(CountSurfaces(model), CountSurfaces(reference));
  const EntityRef column_node = FindChild(model, "Column");
  ASSERT_TRUE(column_node);
  EXPECT_EQ(CountSurfaces(std::static_pointer_cast<TMesh>(column_node)), 0);
  const EntityRef vane_bone = FindChild(model, "Vane");
  ASSERT_TRUE(vane_bone);
  EXPECT_EQ(EntityClass(vane_bone), "Bone");
  const EntityRef vane_mesh = FindChild(vane_bone, "Vane");
  ASSERT_TRUE(vane_mesh);
  ASSERT_EQ(CountSurfaces(std::static_pointer_cast<TMesh>(vane_mesh)), 1);
  const SurfaceRef vane_surface = GetSurface(std::static_pointer_cast<TMesh>(vane_mesh), 1);

  PositionEntity(reference, 0, -2, 8);
  PositionEntity(model, 0, -2, 8);
  // The second camera looks back from behind, into the left half.
  CameraRef front = CreateCamera();
  CameraRef back = CreateCamera();
  PositionEntity(back, 2, -1, 20);
  TurnEntity(back, 0, 180, 0);
  CameraViewport(back, 0, 0, kWidth / 2, kHeight);
  CameraClsColor(front, 0, 0, 60);
  CameraClsColor(back, 0, 0, 60);
  std::vector<Point> at_rest;
  for (int frame = 0; frame <= 60; frame += 6) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    SetAnimTime(reference, static_cast<float>(frame));
    SetAnimTime(model, static_cast<float>(frame));
    ExpectSame(Positions(reference), Positions(model), "frame " + std::to_string(frame));
    if (frame == 0) at_rest = Positions(model);
    if (frame == 12) {
      EXPECT_NE(Positions(model), at_rest) << "the column bends";
    }
    // The rigid part: glTF turns (x, y, -z) about z by the key's angle and moves it by (4, 0, 0).
    const double angle = 3.14159265358979 / 2 * frame / 60;
    const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
    for (int v = 0; v < CountVertices(vane_surface); v += 7) {
      const float x = VertexX(vane_surface, v), y = VertexY(vane_surface, v),
                  z = VertexZ(vane_surface, v);
      TFormPoint(x, y, z, vane_mesh, model);
      EXPECT_NEAR(TFormedX(), 4 + x * c - y * s, 1e-3f) << "vertex " << v;
      EXPECT_NEAR(TFormedY(), x * s + y * c, 1e-3f) << "vertex " << v;
      EXPECT_NEAR(TFormedZ(), z, 1e-3f) << "vertex " << v;
    }
    if (frame % 30 != 0) {
      RenderWorld();
      Text(0, 0, "frame " + std::to_string(frame));
      platform::Flip(false);
      continue;
    }
    // On screen: the column's pixels are the reference's (the rigid part hidden for that), and
    // the rigid part covers its top while standing and its middle once tipped over.
    std::vector<uint32_t> shots[2];
    for (int which = 0; which < 2; ++which) {
      ShowEntity(which == 0 ? reference : model);
      HideEntity(which == 0 ? model : reference);
      if (which == 1) HideEntity(vane_bone);
      RenderWorld();
      for (int y = 0; y < kHeight; y += 2) {
        for (int x = 0; x < kWidth; x += 2) shots[which].push_back(Pixel(x, y));
      }
      Text(0, 0, "frame " + std::to_string(frame));
      platform::Flip(false);
    }
    size_t differ = 0;
    for (size_t i = 0; i < shots[0].size(); ++i)
      differ += testing::Near(shots[0][i], shots[1][i], 8) ? 0 : 1;
    EXPECT_LE(differ, shots[0].size() / 200);
    ShowEntity(vane_bone);
    HideEntity(reference);
    if (frame == 30) continue;
    RenderWorld();
    const uint32_t background = 0x00003c;
    // Points in the model's frame: the standing part's top, and where the tipped part lies.
    const float top[3] = {4, 3.5f, 0}, lying[3] = {2, 0, 0};
    for (const CameraRef& cam : {front, back}) {
      for (const auto* at : {top, lying}) {
        TFormPoint(at[0], at[1], at[2], model, nullptr);
        CameraProject(cam, TFormedX(), TFormedY(), TFormedZ());
        const int px = static_cast<int>(ProjectedX()), py = static_cast<int>(ProjectedY());
        ASSERT_TRUE(px >= 0 && px < kWidth && py >= 0 && py < kHeight) << px << " " << py;
        const bool covered = !testing::Near(Pixel(px, py), background, 8);
        EXPECT_EQ(covered, (at == top) == (frame == 0))
            << (cam == front ? "front" : "back") << (at == top ? " top" : " middle");
      }
    }
    Text(0, 0, "frame " + std::to_string(frame));
    platform::Flip(false);
    ShowEntity(reference);
  }
}

// A red, unlit triangle right of the origin (x 0.2 to 1.5) whose front faces +z in glTF's frame
// (counter-clockwise seen from +z), written straight through the glTF library: a glTF viewer
// looking from +z sees it on the right. The default camera here sees the same, drawn, and the
// normals computed for it point at the camera. The same triangle as a B3D file (clockwise fronts,
// z negated) shows the same pixels.
TEST_F(GltfLoaderTest, AModelFacingTheViewerFacesTheDefaultCamera) {
  testing::TempDir dir;
  tinygltf::Model g;
  g.asset.version = "2.0";
  tinygltf::Material red;
  red.pbrMetallicRoughness.baseColorFactor = {1, 0, 0, 1};
  red.extensions["KHR_materials_unlit"] = tinygltf::Value(tinygltf::Value::Object());
  g.materials.push_back(red);
  g.extensionsUsed.push_back("KHR_materials_unlit");
  tinygltf::Primitive tri;
  tri.attributes["POSITION"] =
      AddFloats(g, {0.2f, -1, 0, 1.5f, -1, 0, 0.2f, 1, 0}, TINYGLTF_TYPE_VEC3, 3);
  g.accessors.back().minValues = {0.2, -1, 0};
  g.accessors.back().maxValues = {1.5, 1, 0};
  tri.material = 0;
  tri.mode = TINYGLTF_MODE_TRIANGLES;
  g.meshes.emplace_back();
  g.meshes[0].primitives.push_back(tri);
  tinygltf::Node node;
  node.name = "Tri";
  node.mesh = 0;
  g.nodes.push_back(node);
  g.scenes.emplace_back();
  g.scenes[0].nodes = {0};
  tinygltf::TinyGLTF io;
  ASSERT_TRUE(io.WriteGltfSceneToFile(&g, dir.File("tri.glb"), false, false, false, true));

  b3d::Model m;
  m.brushes.push_back(b3d::Brush{"Red", 1, 0, 0, 1, 0, 1, 1, {}});
  m.root.name = "Tri";
  m.root.is_mesh = true;
  b3d::Vertex a, b, c;
  a.x = 0.2f;
  a.y = -1;
  b.x = 0.2f;
  b.y = 1;
  c.x = 1.5f;
  c.y = -1;
  m.root.vertices = {a, b, c};
  m.root.tris.push_back(b3d::TriangleSet{0, {0, 1, 2}});  // clockwise seen from -z
  ASSERT_TRUE(b3d::Save(m, dir.File("tri.b3d")));

  CameraRef cam = CreateCamera();
  for (const char* name : {"tri.b3d", "tri.glb"}) {
    SCOPED_TRACE(name);
    MeshRef mesh = LoadMesh(dir.File(name));
    ASSERT_TRUE(mesh);
    PositionEntity(mesh, 0, 0, 3);
    RenderWorld();
    const uint32_t right = Pixel(kWidth * 5 / 8, kHeight * 5 / 8),
                   left = Pixel(kWidth * 3 / 8, kHeight * 5 / 8);
    platform::Flip(false);
    EXPECT_TRUE(testing::Near(right, 0xff0000, 40)) << std::hex << right;
    EXPECT_FALSE(testing::Near(left, 0xff0000, 40)) << std::hex << left;
    EXPECT_NEAR(VertexNZ(GetSurface(mesh, 1), 0), -1, 1e-4);
    FreeEntity(mesh);
  }
}

// A parent and a child, one placed by a matrix and the other by translation, rotation and scale:
// the parent turned 90 degrees about y (z goes to x in glTF's frame) at (1, 2, 3), the child 1
// along z and twice the size. The child is at (2, 2, 3) in glTF's frame: (2, 2, -3) here.
TEST_F(GltfLoaderTest, NodeMatricesAndTransformsPlaceTheHierarchy) {
  testing::TempDir dir;
  const double s = std::sqrt(0.5);
  const std::vector<double> turn_matrix = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 2, 3, 1};
  const std::vector<double> child_matrix = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 1, 1};
  for (const bool parent_by_matrix : {true, false}) {
    SCOPED_TRACE(parent_by_matrix ? "parent by matrix" : "child by matrix");
    tinygltf::Model m;
    m.asset.version = "2.0";
    tinygltf::Node parent, child;
    parent.name = "Parent";
    child.name = "Child";
    if (parent_by_matrix) {
      parent.matrix = turn_matrix;
      child.translation = {0, 0, 1};
      child.scale = {2, 2, 2};
    } else {
      parent.translation = {1, 2, 3};
      parent.rotation = {0, s, 0, s};
      child.matrix = child_matrix;
    }
    tinygltf::Node eye;
    eye.name = "Eye";
    eye.camera = 0;
    m.cameras.emplace_back();
    m.cameras[0].type = "perspective";
    m.cameras[0].perspective.yfov = 0.8;
    m.cameras[0].perspective.znear = 0.1;
    parent.children = {1, 2};
    m.nodes = {parent, child, eye};
    m.scenes.push_back(tinygltf::Scene{});
    m.scenes[0].nodes = {0};
    m.defaultScene = 0;
    const std::string file = dir.File("nodes.gltf");
    tinygltf::TinyGLTF writer;
    ASSERT_TRUE(writer.WriteGltfSceneToFile(&m, file, false, true, true, false));
    MeshRef root = LoadAnimMesh(file);
    ASSERT_TRUE(root);
    EXPECT_EQ(EntityName(root), "Parent");
    ASSERT_EQ(CountChildren(root), 2);
    EntityRef c = GetChild(root, 1);
    EXPECT_EQ(EntityName(c), "Child");
    // A camera (as a light would) becomes a pivot named after its node.
    EXPECT_EQ(EntityName(GetChild(root, 2)), "Eye");
    EXPECT_EQ(EntityClass(GetChild(root, 2)), "Pivot");
    EXPECT_NEAR(EntityX(root, 1), 1, 1e-4);
    EXPECT_NEAR(EntityZ(root, 1), -3, 1e-4);
    EXPECT_NEAR(EntityX(c, 1), 2, 1e-4);
    EXPECT_NEAR(EntityY(c, 1), 2, 1e-4);
    EXPECT_NEAR(EntityZ(c, 1), -3, 1e-4);
    // The parent's own z axis (public) turned to point along -x.
    TFormVector(0, 0, 1, root, nullptr);
    EXPECT_NEAR(TFormedX(), -1, 1e-4);
    EXPECT_NEAR(TFormedZ(), 0, 1e-4);
    FreeEntity(root);
  }
}

// A quad whose left corners are red and right corners blue, unlit: the colours reach the pixels.
TEST_F(GltfLoaderTest, VertexColoursAndUnlitMaterialsReachThePixels) {
  testing::TempDir dir;
  b3d::Model m;
  m.brushes.push_back(b3d::Brush{"Painted", 1, 1, 1, 1, 0, 1, 1 | 2, {}});
  m.root.name = "Quad";
  m.root.is_mesh = true;
  m.root.vertex_flags = 2;
  for (const auto& [x, y] :
       std::vector<std::pair<float, float>>{{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}) {
    b3d::Vertex v;
    v.x = x;
    v.y = y;
    v.r = x < 0 ? 1.0f : 0.0f;
    v.g = 0;
    v.b = x < 0 ? 0.0f : 1.0f;
    m.root.vertices.push_back(v);
  }
  m.root.tris.push_back(b3d::TriangleSet{0, {0, 1, 2, 0, 2, 3}});
  ASSERT_TRUE(gltf::Save(m, dir.File("quad.gltf"), gltf::Layout::kEmbedded));
  CameraRef cam = CreateCamera();
  MeshRef mesh = LoadMesh(dir.File("quad.gltf"));
  ASSERT_TRUE(mesh);
  PositionEntity(mesh, 0, 0, 2.5f);
  RenderWorld();
  const uint32_t left = Pixel(kWidth / 2 - 25, kHeight / 2),
                 right = Pixel(kWidth / 2 + 25, kHeight / 2);
  platform::Flip(false);
  EXPECT_GT((left >> 16) & 0xff, 150u) << std::hex << left;
  EXPECT_LT(left & 0xff, 100u) << std::hex << left;
  EXPECT_GT(right & 0xff, 150u) << std::hex << right;
  EXPECT_LT((right >> 16) & 0xff, 100u) << std::hex << right;
}

// A bone sliding 3 along x over one second, keyed at 0 and 1 seconds, played as each kind of
// track; and a second animation that follows the first on the timeline as sequence 2.
TEST_F(GltfLoaderTest, KeysLandOnFramesAndAnimationsBecomeNamedSequences) {
  testing::TempDir dir;
  b3d::Model base;
  base.root.name = "M";
  base.root.is_mesh = true;
  base.root.has_anim = true;
  base.root.frames = 30;
  b3d::Vertex a, b, c;
  b.y = 1;
  c.x = 1;
  base.root.vertices = {a, b, c};
  base.root.tris.push_back(b3d::TriangleSet{-1, {0, 1, 2}});
  b3d::Node bone;
  bone.name = "B";
  bone.is_bone = true;
  bone.weights = {{0, 1.0f}, {1, 1.0f}, {2, 1.0f}};
  for (int frame : {0, 30}) {
    b3d::Key k;
    k.frame = frame;
    k.has_pos = true;
    k.px = frame == 0 ? 0.0f : 3.0f;
    bone.keys.push_back(k);
  }
  base.root.children.push_back(bone);
  ASSERT_TRUE(gltf::Save(base, dir.File("base.gltf"), gltf::Layout::kEmbedded));

  struct Case {
    const char* interpolation;
    std::vector<std::pair<int, float>> frame_x;
  };
  // Cubic with flat tangents eases: a fifth of the way in time is 0.104 of the way.
  const Case cases[] = {
      {"LINEAR", {{0, 0}, {15, 1.5f}, {29, 2.9f}, {30, 3}}},
      {"STEP", {{0, 0}, {15, 0}, {29, 0}, {30, 3}}},
      {"CUBICSPLINE", {{0, 0}, {6, 0.312f}, {15, 1.5f}, {30, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interpolation);
    tinygltf::Model m;
    tinygltf::TinyGLTF io;
    std::string err, warn;
    ASSERT_TRUE(io.LoadASCIIFromFile(&m, &err, &warn, dir.File("base.gltf"))) << err;
    ASSERT_EQ(m.animations.size(), 1u);
    tinygltf::AnimationSampler& sampler = m.animations[0].samplers[0];
    sampler.interpolation = c.interpolation;
    if (std::string(c.interpolation) == "CUBICSPLINE") {
      // In-tangent, value, out-tangent per key; tangents flat.
      sampler.output = AddFloats(m, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0},
                                 TINYGLTF_TYPE_VEC3, 6);
    }
    tinygltf::Animation second = m.animations[0];
    second.name = "Second";
    m.animations.push_back(second);
    const std::string file = dir.File("keys.gltf");
    ASSERT_TRUE(io.WriteGltfSceneToFile(&m, file, false, true, true, false));
    MeshRef mesh = LoadAnimMesh(file);
    ASSERT_TRUE(mesh);
    EntityRef b = FindChild(mesh, "B");
    ASSERT_TRUE(b);
    EXPECT_EQ(AnimSeqName(mesh, 0), "");
    EXPECT_EQ(AnimSeqName(mesh, 2), "Second");
    EXPECT_EQ(FindAnimSeq(mesh, "Second"), 2);
    for (int seq : {1, 2}) {
      SetAnimTime(mesh, 0, seq);
      EXPECT_EQ(AnimLength(mesh), 30);
      for (const auto& [frame, x] : c.frame_x) {
        SetAnimTime(mesh, static_cast<float>(frame), seq);
        EXPECT_NEAR(EntityX(b), x, 1e-3) << "sequence " << seq << " frame " << frame;
      }
    }
    // Sequence 0 is the whole timeline: the second animation starts one frame after the first.
    SetAnimTime(mesh, 0, 0);
    EXPECT_EQ(AnimLength(mesh), 61);
    SetAnimTime(mesh, 31 + 15, 0);
    const auto at15 = std::find_if(c.frame_x.begin(), c.frame_x.end(),
                                   [](const auto& fx) { return fx.first == 15; });
    ASSERT_NE(at15, c.frame_x.end());
    EXPECT_NEAR(EntityX(b), at15->second, 1e-3);
    // Another glTF file's animation appended as a sequence of its own, after the whole timeline.
    EXPECT_EQ(LoadAnimSeq(mesh, file), 3);
    SetAnimTime(mesh, 15, 3);
    EXPECT_EQ(AnimLength(mesh), 61);
    EXPECT_NEAR(EntityX(b), at15->second, 1e-3);
    FreeEntity(mesh);
  }
}

// Appends raw bytes to buffer 0 as a new buffer view; its index.
int AddView(tinygltf::Model& m, const std::vector<uint8_t>& bytes, int stride = 0) {
  if (m.buffers.empty()) m.buffers.emplace_back();
  std::vector<unsigned char>& data = m.buffers[0].data;
  while (data.size() % 4 != 0) data.push_back(0);
  tinygltf::BufferView view;
  view.buffer = 0;
  view.byteOffset = data.size();
  view.byteLength = bytes.size();
  view.byteStride = static_cast<size_t>(stride);
  data.insert(data.end(), bytes.begin(), bytes.end());
  m.bufferViews.push_back(view);
  return static_cast<int>(m.bufferViews.size()) - 1;
}

int AddAccessor(tinygltf::Model& m, int view, int component, int type, size_t count,
                bool normalized = false) {
  tinygltf::Accessor a;
  a.bufferView = view;
  a.componentType = component;
  a.type = type;
  a.count = count;
  a.normalized = normalized;
  m.accessors.push_back(a);
  return static_cast<int>(m.accessors.size()) - 1;
}

std::vector<uint8_t> Bytes(const std::vector<float>& v) {
  std::vector<uint8_t> out(v.size() * 4);
  std::memcpy(out.data(), v.data(), out.size());
  return out;
}

std::string SaveScene(tinygltf::Model& m, const std::string& file) {
  m.asset.version = "2.0";
  tinygltf::Node node;
  node.name = "Mesh";
  node.mesh = 0;
  m.nodes = {node};
  m.scenes.assign(1, tinygltf::Scene{});
  m.scenes[0].nodes = {0};
  tinygltf::TinyGLTF io;
  return io.WriteGltfSceneToFile(&m, file, false, true, false, false) ? file : "";
}

// Attributes in normalized integers with a byte stride, positions partly replaced by a sparse
// accessor, indices of bytes: each value arrives where the file puts it.
TEST_F(GltfLoaderTest, AccessorsOfEveryKindAreRead) {
  testing::TempDir dir;
  tinygltf::Model m;
  tinygltf::Primitive p;
  const int pos_view = AddView(m, Bytes({0, 0, 0, 0, 1, 0, 1, 0, 0}));
  const int pos = AddAccessor(m, pos_view, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, 3);
  // Vertex 2 moved to (5, 6, 7) by a sparse replacement with a byte index.
  m.accessors[static_cast<size_t>(pos)].sparse.isSparse = true;
  m.accessors[static_cast<size_t>(pos)].sparse.count = 1;
  m.accessors[static_cast<size_t>(pos)].sparse.indices.bufferView = AddView(m, {2});
  m.accessors[static_cast<size_t>(pos)].sparse.indices.componentType =
      TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
  m.accessors[static_cast<size_t>(pos)].sparse.values.bufferView = AddView(m, Bytes({5, 6, 7}));
  m.accessors[static_cast<size_t>(pos)].sparse.indices.byteOffset = 0;
  m.accessors[static_cast<size_t>(pos)].sparse.values.byteOffset = 0;
  p.attributes["POSITION"] = pos;
  // Set 0: normalized bytes, two to a vertex, four bytes apart.
  p.attributes["TEXCOORD_0"] =
      AddAccessor(m, AddView(m, {255, 0, 9, 9, 0, 255, 9, 9, 51, 102, 9, 9}, 4),
                  TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_TYPE_VEC2, 3, true);
  // Set 1: normalized unsigned shorts.
  const std::vector<uint16_t> shorts = {65535, 0, 0, 65535, 13107, 26214};
  std::vector<uint8_t> short_bytes(shorts.size() * 2);
  std::memcpy(short_bytes.data(), shorts.data(), short_bytes.size());
  p.attributes["TEXCOORD_1"] =
      AddAccessor(m, AddView(m, short_bytes), TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                  TINYGLTF_TYPE_VEC2, 3, true);
  // Colours: normalized bytes, red, green and half-transparent blue.
  p.attributes["COLOR_0"] =
      AddAccessor(m, AddView(m, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128}),
                  TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_TYPE_VEC4, 3, true);
  p.indices = AddAccessor(m, AddView(m, {0, 1, 2}), TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                          TINYGLTF_TYPE_SCALAR, 3);
  p.mode = TINYGLTF_MODE_TRIANGLES;
  m.meshes.emplace_back();
  m.meshes[0].primitives.push_back(p);
  const std::string file = SaveScene(m, dir.File("kinds.gltf"));
  ASSERT_FALSE(file.empty());
  MeshRef mesh = LoadAnimMesh(file);
  ASSERT_TRUE(mesh);
  ASSERT_EQ(CountSurfaces(mesh), 1);
  const SurfaceRef surf = GetSurface(mesh, 1);
  ASSERT_EQ(CountVertices(surf), 3);
  EXPECT_FLOAT_EQ(VertexY(surf, 1), 1);
  EXPECT_FLOAT_EQ(VertexX(surf, 2), 5);
  EXPECT_FLOAT_EQ(VertexY(surf, 2), 6);
  EXPECT_FLOAT_EQ(VertexZ(surf, 2), -7);
  EXPECT_FLOAT_EQ(VertexU(surf, 0), 1);
  EXPECT_FLOAT_EQ(VertexV(surf, 1), 1);
  EXPECT_NEAR(VertexU(surf, 2), 0.2f, 1e-6);
  EXPECT_NEAR(VertexV(surf, 2), 0.4f, 1e-6);
  EXPECT_FLOAT_EQ(VertexU(surf, 0, 1), 1);
  EXPECT_NEAR(VertexV(surf, 2, 1), 0.4f, 1e-6);
  EXPECT_NEAR(VertexRed(surf, 0), 255, 1e-3);
  EXPECT_NEAR(VertexGreen(surf, 1), 255, 1e-3);
  EXPECT_NEAR(VertexBlue(surf, 2), 255, 1e-3);
  EXPECT_NEAR(VertexAlpha(surf, 2), 128.0f / 255, 1e-6);
}

// A primitive of more vertices than a surface can address goes on in a second surface painted
// alike, every triangle kept.
TEST_F(GltfLoaderTest, APrimitiveBeyondASurfacesVerticesIsSplit) {
  testing::TempDir dir;
  constexpr int kTriangles = 21846;  // 65,538 vertices, unindexed
  std::vector<float> positions;
  for (int t = 0; t < kTriangles; ++t) {
    const float x = static_cast<float>(t % 100), y = static_cast<float>(t / 100);
    positions.insert(positions.end(), {x, y, 0, x + 1, y, 0, x, y + 1, 0});
  }
  tinygltf::Model m;
  tinygltf::Primitive p;
  p.attributes["POSITION"] =
      AddAccessor(m, AddView(m, Bytes(positions)), TINYGLTF_COMPONENT_TYPE_FLOAT,
                  TINYGLTF_TYPE_VEC3, 3 * kTriangles);
  p.mode = TINYGLTF_MODE_TRIANGLES;
  m.meshes.emplace_back();
  m.meshes[0].primitives.push_back(p);
  const std::string file = SaveScene(m, dir.File("big.gltf"));
  ASSERT_FALSE(file.empty());
  MeshRef mesh = LoadAnimMesh(file);
  ASSERT_TRUE(mesh);
  ASSERT_EQ(CountSurfaces(mesh), 2);
  EXPECT_EQ(CountVertices(GetSurface(mesh, 1)), 65535);
  EXPECT_EQ(CountVertices(GetSurface(mesh, 2)), 3);
  EXPECT_EQ(CountTriangles(mesh), kTriangles);
}

// A vertex of more than four influences keeps the four largest, renormalised.
TEST_F(GltfLoaderTest, EightInfluencesKeepTheFourLargest) {
  testing::TempDir dir;
  tinygltf::Model m;
  tinygltf::Primitive p;
  p.attributes["POSITION"] = AddAccessor(m, AddView(m, Bytes({0, 0, 0, 0, 1, 0, 1, 0, 0})),
                                         TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, 3);
  auto joints = [&](const std::vector<uint8_t>& j) {
    return AddAccessor(m, AddView(m, j), TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_TYPE_VEC4,
                       3);
  };
  auto weights = [&](const std::vector<float>& w) {
    return AddAccessor(m, AddView(m, Bytes(w)), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4,
                       3);
  };
  p.attributes["JOINTS_0"] = joints({0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3});
  // Vertex 2 weighs only its second slot, as some exporters leave the first empty.
  p.attributes["WEIGHTS_0"] = weights({0.1f, 0.1f, 0.05f, 0.1f, 1, 0, 0, 0, 0, 1, 0, 0});
  p.attributes["JOINTS_1"] = joints({4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  p.attributes["WEIGHTS_1"] = weights({0.6f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  p.mode = TINYGLTF_MODE_TRIANGLES;
  m.meshes.emplace_back();
  m.meshes[0].primitives.push_back(p);
  m.skins.emplace_back();
  m.skins[0].joints = {1, 2, 3, 4, 5};
  const std::string file = SaveScene(m, dir.File("eight.gltf"));
  ASSERT_FALSE(file.empty());
  // SaveScene wrote the mesh node alone: add its five joints below it and skin it.
  m.nodes[0].skin = 0;
  m.nodes[0].children = {1, 2, 3, 4, 5};
  for (int j = 1; j <= 5; ++j) {
    tinygltf::Node joint;
    joint.name = "J" + std::to_string(j);
    m.nodes.push_back(joint);
  }
  tinygltf::TinyGLTF io;
  ASSERT_TRUE(io.WriteGltfSceneToFile(&m, file, false, true, false, false));
  MeshRef mesh = LoadAnimMesh(file);
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->anim_surf_list->Count(), 1u);
  const SurfaceRef anim = mesh->anim_surf_list->First();
  // 0.6 (joint 4, bone 5) and three of 0.1: the 0.05 is dropped, the rest sum to 0.9.
  const TSkinVertex& first = anim->Skin()[0];
  EXPECT_EQ(first.bone[0], 5);
  EXPECT_NEAR(first.weight[0], 0.6f / 0.9f, 1e-5);
  EXPECT_NEAR(first.weight[1] + first.weight[2] + first.weight[3], 0.3f / 0.9f, 1e-5);
  for (int no : {first.bone[1], first.bone[2], first.bone[3]}) {
    EXPECT_NE(no, 3) << "joint 2, weighted 0.05, is not among the four largest";
  }
  // Skinning reads the slots up to the first empty one: the influence moves to the first.
  EXPECT_EQ(anim->Skin()[2].bone[0], 2);
  EXPECT_FLOAT_EQ(anim->Skin()[2].weight[0], 1);
  EXPECT_EQ(anim->Skin()[2].bone[1], 0);
}

// A textured quad facing +z in glTF's frame (its image in the binary container): red above, blue
// below on the left, green below on the right. The default camera sees it as a glTF viewer looking
// from +z does: the image upright and not mirrored.
TEST_F(GltfLoaderTest, ATexturedModelSeenFromTheFrontIsUprightAndNotMirrored) {
  testing::TempDir dir;
  testing::TestImage image{8, 8, {}};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      image.argb.push_back(y < 4 ? 0xffff0000u : x < 4 ? 0xff0000ffu : 0xff00ff00u);
    }
  }
  tinygltf::Model m;
  tinygltf::Image img;
  img.bufferView = AddView(m, testing::EncodePngPalette(image));
  img.mimeType = "image/png";
  m.images.push_back(img);
  tinygltf::Texture tex;
  tex.source = 0;
  m.textures.push_back(tex);
  tinygltf::Material mat;
  mat.pbrMetallicRoughness.baseColorTexture.index = 0;
  mat.extensions["KHR_materials_unlit"] = tinygltf::Value(tinygltf::Value::Object());
  m.materials.push_back(mat);
  tinygltf::Primitive p;
  // Top-left, bottom-left, bottom-right, top-right; texture (0, 0) is the image's top-left.
  p.attributes["POSITION"] =
      AddAccessor(m, AddView(m, Bytes({-1, 1, 0, -1, -1, 0, 1, -1, 0, 1, 1, 0})),
                  TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, 4);
  m.accessors.back().minValues = {-1, -1, 0};
  m.accessors.back().maxValues = {1, 1, 0};
  p.attributes["TEXCOORD_0"] = AddAccessor(m, AddView(m, Bytes({0, 0, 0, 1, 1, 1, 1, 0})),
                                           TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, 4);
  // Counter-clockwise seen from +z.
  p.indices = AddAccessor(m, AddView(m, {0, 1, 2, 0, 2, 3}), TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                          TINYGLTF_TYPE_SCALAR, 6);
  p.material = 0;
  p.mode = TINYGLTF_MODE_TRIANGLES;
  m.meshes.emplace_back();
  m.meshes[0].primitives.push_back(p);
  m.asset.version = "2.0";
  tinygltf::Node node;
  node.mesh = 0;
  m.nodes = {node};
  m.scenes.assign(1, tinygltf::Scene{});
  m.scenes[0].nodes = {0};
  tinygltf::TinyGLTF io;
  io.SetImageWriter(nullptr, nullptr);
  ASSERT_TRUE(io.WriteGltfSceneToFile(&m, dir.File("quad.glb"), false, false, false, true));

  CameraRef front = CreateCamera();
  MeshRef mesh = LoadMesh(dir.File("quad.glb"));
  ASSERT_TRUE(mesh);
  PositionEntity(mesh, 0, 0, 2.5f);
  for (int frame = 0; frame < 2; ++frame) {
    RenderWorld();
    const int cx = kWidth / 2, cy = kHeight / 2;
    const uint32_t top = Pixel(cx, cy - 16), low_left = Pixel(cx - 16, cy + 16),
                   low_right = Pixel(cx + 16, cy + 16);
    platform::Flip(false);
    EXPECT_TRUE(testing::Near(top, 0xff0000, 40)) << std::hex << top;
    EXPECT_TRUE(testing::Near(low_left, 0x0000ff, 40)) << std::hex << low_left;
    EXPECT_TRUE(testing::Near(low_right, 0x00ff00, 40)) << std::hex << low_right;
  }
}

// Materials become brushes: alpha modes, double-sided, unlit, sampler clamping and the texture's
// coordinate set, with the image embedded in the binary container.
TEST_F(GltfLoaderTest, MaterialsBecomeBrushes) {
  testing::TempDir dir;
  ASSERT_TRUE(b3d::SaveSampleTexture(dir.File("skin.tga")));
  struct Case {
    const char* name;
    float alpha;
    int brush_fx;
    int tex_flags;
    int want_fx;     // bits of kFxFullBright | kFxDoubleSided | kFxForceAlpha expected set
    int want_flags;  // bits of kTexAlpha | kTexMasked | kTexClampU | kTexClampV expected set
    int want_coords;
  };
  const Case cases[] = {
      {"opaque", 1, 0, 1, 0, 0, 0},
      {"mask", 1, 0, 1 | 4, 0, kTexMasked, 0},
      {"blend", 0.5f, 0, 1, kFxForceAlpha, kTexAlpha, 0},
      {"double-sided unlit", 1, 16 | 1, 1, kFxDoubleSided | kFxFullBright, 0, 0},
      {"clamped", 1, 0, 1 | 16 | 32, 0, kTexClampU | kTexClampV, 0},
      {"second set", 1, 0, 1 | 65536, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    b3d::Model m;
    m.textures.push_back(b3d::Texture{"skin.tga", c.tex_flags, 2});
    m.brushes.push_back(b3d::Brush{"Mat", 1, 0.5f, 0.25f, c.alpha, 0, 1, c.brush_fx, {0}});
    m.root.name = "Tri";
    m.root.is_mesh = true;
    m.root.tex_sets = 2;
    b3d::Vertex a, b, d;
    b.y = 1;
    d.x = 1;
    m.root.vertices = {a, b, d};
    m.root.tris.push_back(b3d::TriangleSet{0, {0, 1, 2}});
    ASSERT_TRUE(gltf::Save(m, dir.File("mat.glb")));
    MeshRef mesh = LoadAnimMesh(dir.File("mat.glb"));
    ASSERT_TRUE(mesh);
    ASSERT_EQ(CountSurfaces(mesh), 1);
    BrushRef brush = GetSurfaceBrush(GetSurface(mesh, 1));
    ASSERT_TRUE(brush);
    EXPECT_NEAR(brush->green, 0.5f, 1e-6);
    EXPECT_NEAR(brush->alpha, c.alpha, 1e-6);
    EXPECT_EQ(brush->fx & (kFxFullBright | kFxDoubleSided | kFxForceAlpha), c.want_fx);
    TextureRef tex = GetBrushTexture(brush);
    ASSERT_TRUE(tex);
    EXPECT_EQ(TextureWidth(tex), 32);
    EXPECT_EQ(tex->flags & (kTexAlpha | kTexMasked | kTexClampU | kTexClampV), c.want_flags);
    EXPECT_EQ(tex->coords, c.want_coords);
    FreeEntity(mesh);
  }
}

// Hostile files: each is refused with a message that says what was wrong.
TEST_F(GltfLoaderTest, HostileFilesAreRefusedWithWhatWasWrong) {
  testing::TempDir dir;
  const std::string buffer =
      R"("buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}],)";
  // Three vertices (accessor 0), indices 0, 1, 5 (accessor 2), and accessor 1 reading the
  // positions through a view whose stride is shorter than a position.
  const std::string kTriangle =
      R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":44,"uri":"data:application/octet-stream;base64,)"
      R"(AAAAAAAAAAAAAAAAAAAAAAAAgD8AAAAAAACAPwAAAAAAAAAAAAABAAUAAAA="}],)"
      R"("bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6},)"
      R"({"buffer":0,"byteLength":36,"byteStride":8}],)"
      R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},)"
      R"({"bufferView":2,"componentType":5126,"count":3,"type":"VEC3"},)"
      R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}],)"
      R"("nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}],"meshes":[{"primitives":[{)";
  struct Case {
    const char* name;
    std::string json;
    const char* message;
  };
  const Case cases[] = {
      {"accessor past view",
       "{\"asset\":{\"version\":\"2.0\"}," + buffer +
           R"("bufferViews":[{"buffer":0,"byteLength":36}],"accessors":[{"bufferView":0,"byteOffset":12,"componentType":5126,"count":3,"type":"VEC3"}],
            "meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],"nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}]})",
       "Invalid gltf file: accessor 0 reads past buffer view 0"},
      {"cycle",
       R"({"asset":{"version":"2.0"},"nodes":[{"children":[1]},{"children":[0]}],"scenes":[{"nodes":[]}]})",
       "Invalid gltf file: node 0 is its own ancestor"},
      {"shared child",
       R"({"asset":{"version":"2.0"},"nodes":[{"children":[2]},{"children":[2]},{}],"scenes":[{"nodes":[0,1]}]})",
       "Invalid gltf file: node 2 is the child of more than one node"},
      {"outside folder",
       R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":4,"uri":"../secret.bin"}]})",
       "Invalid gltf file: buffer file \"../secret.bin\" lies outside the model's folder"},
      {"absolute uri",
       R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":4,"uri":"/etc/passwd"}]})",
       "Invalid gltf file: buffer file \"/etc/passwd\" lies outside the model's folder"},
      {"bad joint",
       R"({"asset":{"version":"2.0"},"nodes":[{}],"skins":[{"joints":[5]}],"scenes":[{"nodes":[0]}]})",
       "Invalid gltf file: skin 0 names joint 5, which does not exist"},
      {"glb length", std::string("glTF\x02\0\0\0\x40\0\0\0\x04\0\0\0JSON{}  ", 24),
       "Invalid gltf file: the binary container's length does not match the file"},
      {"glb chunk", std::string("glTF\x02\0\0\0\x20\0\0\0\x04\0\0\0JSON{}  \x40\0\0\0BIN\0", 32),
       "Invalid gltf file: the binary chunk runs past the end of the file"},
      {"index past vertices", kTriangle + R"("indices":2,"attributes":{"POSITION":0}}]}]})",
       "Invalid gltf file: mesh 0 has an index past its 3 vertices"},
      {"stride", kTriangle + R"("attributes":{"POSITION":1}}]}]})",
       "Invalid gltf file: buffer view 2 has a byte stride that does not fit accessor 1"},
      {"texture",
       kTriangle + R"("material":0,"attributes":{"POSITION":0}}]}],)" +
           R"("materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":3}}}]})",
       "Invalid gltf file: a material names texture 3, which does not exist"},
  };
  // A binary container of `json` and, when given, a binary chunk of `bin_length` zero bytes.
  auto glb = [](std::string json, int bin_length) {
    while (json.size() % 4) json += ' ';
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    std::string chunks = u32(static_cast<uint32_t>(json.size())) + "JSON" + json;
    if (bin_length >= 0)
      chunks += u32(static_cast<uint32_t>(bin_length)) + std::string("BIN\0", 4) +
                std::string(static_cast<size_t>(bin_length), '\0');
    return "glTF" + u32(2) + u32(static_cast<uint32_t>(12 + chunks.size())) + chunks;
  };
  const std::string chunk_buffer = R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":64}]})";
  std::string deep = R"({"asset":{"version":"2.0"},"nodes":[)";
  for (int i = 0; i < 1200; ++i) deep += "{\"children\":[" + std::to_string(i + 1) + "]},";
  deep += R"({}],"scenes":[{"nodes":[0]}]})";
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back({"deep", deep, "Invalid gltf file: nodes nest deeper than 1000 levels"});
  // Two thousand primitives over one buffer of a thousand vertices: a small file asking for a
  // great deal of work.
  std::string shared =
      R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":12000,"uri":"data:application/octet-stream;base64,)" +
      std::string(16000, 'A') +
      R"("}],"bufferViews":[{"buffer":0,"byteLength":12000}],)"
      R"("accessors":[{"bufferView":0,"componentType":5126,"count":1000,"type":"VEC3"}],)"
      R"("nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}],"meshes":[{"primitives":[)";
  for (int i = 0; i < 2000; ++i)
    shared += std::string(i ? "," : "") + R"({"attributes":{"POSITION":0}})";
  shared += "]}]}";
  all.push_back({"shared buffer", shared,
                 "Invalid gltf file: the primitives read more vertices than the file could hold"});
  all.push_back(
      {"encoded dots",
       R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":4,"uri":"%2E%2E/secret.bin"}],"scenes":[{"nodes":[]}]})",
       "Invalid gltf file: buffer file \"%2E%2E/secret.bin\" lies outside the model's folder"});
  all.push_back({"buffer past the binary chunk", glb(chunk_buffer, 8),
                 "Invalid gltf file: buffer 0 is not a part of the binary chunk"});
  all.push_back({"buffer without a binary chunk", glb(chunk_buffer, -1),
                 "Invalid gltf file: buffer 0 is not a part of the binary chunk"});
  // The name the reader gives a container's binary chunk is no file a model can name.
  all.push_back({"chunk name",
                 R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":4,"uri":"glb-chunk:0"}]})",
                 "Invalid gltf file: buffer file \"glb-chunk:0\" lies outside the model's folder"});
  std::ofstream(dir.path().parent_path() / "secret.bin", std::ios::binary) << "four";
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.File("hostile.gltf");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.json;
    try {
      LoadAnimMesh(file);
      ADD_FAILURE() << "loaded";
    } catch (const ModelError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // A missing file behaves as a missing B3D file: a cube.
  MeshRef cube = LoadAnimMesh(dir.File("missing.glb"));
  ASSERT_TRUE(cube);
  EXPECT_EQ(CountSurfaces(cube), 1);
}

}  // namespace
}  // namespace tessel
