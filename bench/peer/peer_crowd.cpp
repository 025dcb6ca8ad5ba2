// The crowd workloads (bench/workloads/crowd.h) drawn by the peer engine, Irrlicht 1.8, as the twin
// of tessel_crowd for bench/compare.sh --crowd. Built only when that engine's development package
// is present; nothing in Tessel depends on it.
//
//   peer_crowd a|b|c|d DIR [--frames N] [--size WxH] [--screenshot FILE]
//
// DIR holds the files tessel_crowd generate wrote. OpenGL driver, the window of the same size,
// vsync off, mipmaps off (Tessel's textures load without them); materials unlit.
// a: one 2 x 2 x 2 cube mesh shared by 10,000 mesh scene nodes.
// b: 10,000 billboard scene nodes of 2 x 2, textured with dot.png; material one-texture blend
//    (source alpha, one: additive), depth writes off.
// c: 1,000 cube scene nodes, each with its own mesh, the texture of its own file, and its mesh's
//    vertex colours set to its colour (unlit, the texture is multiplied by them).
// d: 1,000 chains of 10 mesh scene nodes sharing one cube mesh, each child 1.5 along its parent's x
//    axis and scaled 0.8.
// Per frame the nodes are placed and turned (setPosition, setRotation), then beginScene, drawAll,
// endScene (which shows the frame); "move", "draw" and "whole frame" are timed as tessel_crowd
// times them. Turning: the engines share the left-handed frame; Tessel's yaw-then-pitch turn
// Ry(-yaw) Rx(pitch) is this engine's rotation (pitch, -yaw, 0), applied x, then y, then z.
#include <GL/gl.h>
#include <irrlicht.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../workloads/crowd.h"
#include "../workloads/figures.h"

using namespace irr;
namespace crowd = workload::crowd;

namespace {

using workload::Clock;
using workload::Ms;
using workload::PrintFigure;

struct Scene {
  std::vector<scene::ISceneNode*> moved;
  std::vector<crowd::Place> places;
  int entities = 0;
  int triangles_each = 12;
};

void Unlit(scene::ISceneNode* node) { node->setMaterialFlag(video::EMF_LIGHTING, false); }

Scene Build(char workload, const std::string& dir, IrrlichtDevice* device) {
  video::IVideoDriver* driver = device->getVideoDriver();
  scene::ISceneManager* smgr = device->getSceneManager();
  Scene out;
  const core::vector3df cube_size(2, 2, 2);
  if (workload == 'a' || workload == 'd') {
    scene::IMesh* cube = smgr->getGeometryCreator()->createCubeMesh(cube_size);
    if (workload == 'a') {
      for (int i = 0; i < crowd::kGridCount; ++i) {
        scene::IMeshSceneNode* node = smgr->addMeshSceneNode(cube);
        Unlit(node);
        out.moved.push_back(node);
        out.places.push_back(crowd::GridPlace(i));
      }
      out.entities = crowd::kGridCount;
    } else {
      const core::vector3df step(crowd::kChainStep, 0, 0), none(0, 0, 0);
      const core::vector3df scale(crowd::kChainScale, crowd::kChainScale, crowd::kChainScale);
      for (int i = 0; i < crowd::kStateCount; ++i) {
        scene::IMeshSceneNode* root = smgr->addMeshSceneNode(cube);
        Unlit(root);
        scene::ISceneNode* link = root;
        for (int k = 1; k < crowd::kChainLength; ++k) {
          scene::IMeshSceneNode* child = smgr->addMeshSceneNode(cube, link, -1, step, none, scale);
          Unlit(child);
          link = child;
        }
        out.moved.push_back(root);
        out.places.push_back(crowd::StatePlace(i));
      }
      out.entities = crowd::kStateCount * crowd::kChainLength;
    }
    cube->drop();  // the nodes hold it
  } else if (workload == 'b') {
    video::ITexture* dot = driver->getTexture(crowd::DotFile(dir).c_str());
    if (!dot) std::fprintf(stderr, "peer_crowd: cannot load %s\n", crowd::DotFile(dir).c_str());
    for (int i = 0; i < crowd::kGridCount; ++i) {
      scene::IBillboardSceneNode* node =
          smgr->addBillboardSceneNode(nullptr, core::dimension2d<f32>(2, 2));
      video::SMaterial& m = node->getMaterial(0);
      m.MaterialType = video::EMT_ONETEXTURE_BLEND;
      m.MaterialTypeParam = video::pack_textureBlendFunc(
          video::EBF_SRC_ALPHA, video::EBF_ONE, video::EMFN_MODULATE_1X,
          video::EAS_VERTEX_COLOR | video::EAS_TEXTURE);
      m.Lighting = false;
      m.ZWriteEnable = false;
      m.setTexture(0, dot);
      out.moved.push_back(node);
      out.places.push_back(crowd::GridPlace(i));
    }
    out.entities = crowd::kGridCount;
    out.triangles_each = 2;
  } else {
    for (int i = 0; i < crowd::kStateCount; ++i) {
      scene::IMeshSceneNode* node = smgr->addCubeSceneNode(cube_size.X);
      Unlit(node);
      const std::string file = crowd::TextureFile(dir, i);
      video::ITexture* texture = driver->getTexture(file.c_str());
      if (!texture) std::fprintf(stderr, "peer_crowd: cannot load %s\n", file.c_str());
      node->setMaterialTexture(0, texture);
      const crowd::Colour c = crowd::EntityColour(i);
      smgr->getMeshManipulator()->setVertexColors(node->getMesh(),
                                                  video::SColor(255, c.r, c.g, c.b));
      out.moved.push_back(node);
      out.places.push_back(crowd::StatePlace(i));
    }
    out.entities = crowd::kStateCount;
  }
  return out;
}

void Move(char workload, const Scene& scene, int frame) {
  for (size_t n = 0; n < scene.moved.size(); ++n) {
    const crowd::Pose q = crowd::PoseAt(workload, scene.places[n], frame, static_cast<int>(n));
    scene.moved[n]->setPosition(core::vector3df(q.x, q.y, q.z));
    if (q.turned) scene.moved[n]->setRotation(core::vector3df(q.pitch, -q.yaw, 0));
  }
}

// The back buffer as a PNG, read straight from OpenGL (this engine's own screenshot reads the
// front buffer, which holds nothing readable under Xvfb).
void SaveBackBuffer(video::IVideoDriver* driver, const core::dimension2d<u32>& size,
                    const std::string& file) {
  const size_t row = size.Width * 3;
  std::vector<unsigned char> pixels(row * size.Height), flipped(pixels.size());
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, static_cast<GLsizei>(size.Width), static_cast<GLsizei>(size.Height), GL_RGB,
               GL_UNSIGNED_BYTE, pixels.data());
  for (u32 y = 0; y < size.Height; ++y) {
    std::copy_n(&pixels[(size.Height - 1 - y) * row], row, &flipped[y * row]);
  }
  video::IImage* image = driver->createImageFromData(video::ECF_R8G8B8, size, flipped.data());
  if (!image || !driver->writeImageToFile(image, file.c_str())) {
    std::fprintf(stderr, "peer_crowd: cannot write %s\n", file.c_str());
  }
  if (image) image->drop();
}

int Usage() {
  std::fprintf(stderr,
               "usage: peer_crowd a|b|c|d DIR [--frames N] [--size WxH] [--screenshot FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string which = argv[1], dir = argv[2];
  if (which.size() != 1 || which[0] < 'a' || which[0] > 'd') return Usage();
  const char workload = which[0];
  crowd::RunOptions options;
  if (!crowd::ReadRunOptions(argc, argv, 3, options)) return Usage();
  const int frames = options.frames, width = options.width, height = options.height;
  const std::string& screenshot = options.screenshot;

  IrrlichtDevice* device = createDevice(
      video::EDT_OPENGL, core::dimension2d<u32>(static_cast<u32>(width), static_cast<u32>(height)),
      32, false, false, false);
  if (!device) {
    std::fprintf(stderr, "peer_crowd: no OpenGL device\n");
    return 1;
  }
  device->getLogger()->setLogLevel(ELL_WARNING);
  video::IVideoDriver* driver = device->getVideoDriver();
  scene::ISceneManager* smgr = device->getSceneManager();
  driver->setTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS, false);
  const core::dimension2d<u32> screen = driver->getScreenSize();

  scene::ICameraSceneNode* cam =
      smgr->addCameraSceneNode(nullptr, core::vector3df(0, 0, 0), core::vector3df(0, 0, 1));
  cam->setFOV(crowd::VerticalFov(static_cast<int>(screen.Width), static_cast<int>(screen.Height)));
  cam->setAspectRatio(static_cast<f32>(screen.Width) / static_cast<f32>(screen.Height));
  cam->setNearValue(crowd::kNear);
  cam->setFarValue(crowd::kFar);
  const Scene scene = Build(workload, dir, device);

  std::vector<double> move, draw, whole;
  long long triangles = 0;
  int frame = 0;
  for (; frame < crowd::kWarmUpFrames + frames && device->run(); ++frame) {
    const auto t0 = Clock::now();
    Move(workload, scene, frame);
    const auto t1 = Clock::now();
    driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
    smgr->drawAll();
    // The screenshot reads the back buffer, so it is taken before the frame is shown.
    if (frame == crowd::kWarmUpFrames + frames - 1 && !screenshot.empty()) {
      SaveBackBuffer(driver, screen, screenshot);
    }
    driver->endScene();
    const auto t2 = Clock::now();
    triangles = driver->getPrimitiveCountDrawn();  // the frame just shown
    if (frame >= crowd::kWarmUpFrames) {
      move.push_back(Ms(t1 - t0));
      draw.push_back(Ms(t2 - t1));
      whole.push_back(Ms(t2 - t0));
    }
  }
  std::printf("peer crowd %c: %zu frames at %ux%u after %d warm-up frames\n", workload,
              whole.size(), screen.Width, screen.Height, crowd::kWarmUpFrames);
  PrintFigure("move", move);
  PrintFigure("draw", draw);
  PrintFigure("whole frame", whole);
  crowd::PrintCheck(workload, scene.entities, triangles, scene.triangles_each);
  device->drop();
  return 0;
}
