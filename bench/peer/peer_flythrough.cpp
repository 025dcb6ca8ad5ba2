// The fly-through's recorded course (tessel_flythrough --bench N --record FILE) drawn by a peer
// engine, Irrlicht 1.8, for a like-for-like timing. Built only when that engine's development
// package is present; nothing in Tessel depends on it.
//
// The scene: one mesh of the recorded quads in 16-bit mesh buffers (at most 65,536 vertices
// each), vertex buffers mapped to the GPU as streamed, indices static; one scene node per grid
// copy sharing that mesh, box culling; material additive (source alpha, one) with the texture
// modulated twice over the vertex colours, lighting off, as the fly-through draws its stars.
// Per frame: the camera takes the recorded pose (in the root frame the copies stand in, as in
// Tessel), every quad is re-faced on the CPU from the camera's axes (the same corner rule), the
// vertex buffers are marked dirty, copies whose recorded fade has reached 0 are hidden (they draw
// nothing in Tessel either), the scene and four lines of text are drawn.
//
// Not reproduced: the fade of the copies still shown. The copies share one mesh and its vertex
// colours, and the fixed-function materials of this engine have no per-node constant colour, so
// every copy it draws is at full strength (a faded copy still costs the same triangles and
// blending).
//
//   peer_flythrough RECORDING [--screenshot FILE.png]
//
// --screenshot writes the last frame (read back before its buffer swap) to FILE.png.
//
// Prints the medians and 95th percentiles of the re-facing and the whole frame in the
// fly-through's --bench line format, and the copies drawn per frame (those the scene manager's box
// test keeps).
#include <GL/gl.h>
#include <irrlicht.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../../app/recording_file.h"
#include "../workloads/figures.h"

using namespace irr;

namespace {

using tessel::app::Recording;
using Star = Recording::Star;
using Frame = Recording::Frame;

using workload::Ms;
using workload::PrintFigure;

constexpr u32 kQuadsPerBuffer = 65536 / 4;

// The frame drawn so far (the back buffer, before the swap) as an image file; the driver's own
// screenshot comes out black here, before the swap and after it.
bool WriteBackBuffer(video::IVideoDriver* driver, const core::dimension2d<u32>& size,
                     const std::string& path) {
  const size_t row = 3 * static_cast<size_t>(size.Width);
  std::vector<unsigned char> pixels(row * size.Height), flipped(pixels.size());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, static_cast<GLsizei>(size.Width), static_cast<GLsizei>(size.Height), GL_RGB,
               GL_UNSIGNED_BYTE, pixels.data());
  for (u32 y = 0; y < size.Height; ++y) {  // bottom-up rows to top-down
    std::copy_n(pixels.data() + row * (size.Height - 1 - y), row, flipped.data() + row * y);
  }
  video::IImage* image = driver->createImageFromData(video::ECF_R8G8B8, size, flipped.data());
  const bool written = image && driver->writeImageToFile(image, path.c_str());
  if (image) image->drop();
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  std::string screenshot;
  const bool shot_option = argc == 4 && std::string(argv[2]) == "--screenshot" && argv[3][0] != 0;
  if (shot_option) screenshot = argv[3];
  if (argc != 2 && !shot_option) {
    std::fprintf(stderr, "usage: peer_flythrough RECORDING [--screenshot FILE.png]\n");
    return 2;
  }
  Recording rec;
  std::string why;
  if (!tessel::app::ReadRecording(argv[1], &rec, &why) || rec.stars.empty() || rec.frames.empty()) {
    std::fprintf(stderr, "peer_flythrough: cannot read the recording %s: %s\n", argv[1],
                 why.empty() ? "no stars or no frames" : why.c_str());
    return 1;
  }

  IrrlichtDevice* device = createDevice(
      video::EDT_OPENGL,
      core::dimension2d<u32>(static_cast<u32>(rec.width), static_cast<u32>(rec.height)), 32, false,
      false, false);
  if (!device) {
    std::fprintf(stderr, "peer_flythrough: no OpenGL device\n");
    return 1;
  }
  device->getLogger()->setLogLevel(ELL_WARNING);
  video::IVideoDriver* driver = device->getVideoDriver();
  scene::ISceneManager* smgr = device->getSceneManager();
  gui::IGUIFont* font = device->getGUIEnvironment()->getBuiltInFont();
  const core::dimension2d<u32> screen = driver->getScreenSize();

  video::ITexture* texture = driver->getTexture(rec.texture.c_str());
  if (!texture) std::fprintf(stderr, "peer_flythrough: cannot load %s\n", rec.texture.c_str());

  video::SMaterial material;
  material.MaterialType = video::EMT_ONETEXTURE_BLEND;
  material.MaterialTypeParam =
      video::pack_textureBlendFunc(video::EBF_SRC_ALPHA, video::EBF_ONE, video::EMFN_MODULATE_2X,
                                   video::EAS_VERTEX_COLOR | video::EAS_TEXTURE);
  material.Lighting = false;
  material.BackfaceCulling = false;  // the quads always face the camera
  material.setTexture(0, texture);

  // The mesh: the quads in order, a fresh buffer whenever one is full. Every corner sits at most
  // half * sqrt(2) from its centre whichever way the camera looks, so the boxes hold for good.
  scene::SMesh* mesh = new scene::SMesh();
  std::vector<scene::SMeshBuffer*> buffers;
  for (size_t n = 0; n < rec.stars.size(); ++n) {
    if (n % kQuadsPerBuffer == 0) {
      scene::SMeshBuffer* b = new scene::SMeshBuffer();
      b->Material = material;
      const size_t quads = std::min<size_t>(kQuadsPerBuffer, rec.stars.size() - n);
      b->Vertices.reallocate(static_cast<u32>(quads * 4));
      b->Indices.reallocate(static_cast<u32>(quads * 6));
      mesh->addMeshBuffer(b);
      b->drop();  // the mesh holds it
      buffers.push_back(b);
    }
    scene::SMeshBuffer* b = buffers.back();
    const Star& s = rec.stars[n];
    const video::SColor colour(static_cast<u32>(s.alpha * 255.0f + 0.5f), static_cast<u32>(s.r),
                               static_cast<u32>(s.g), static_cast<u32>(s.b));
    const u16 v = static_cast<u16>(b->Vertices.size());
    const float uv[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
    for (const auto& t : uv) {
      b->Vertices.push_back(video::S3DVertex(s.x, s.y, s.z, 0, 0, -1, colour, t[0], t[1]));
    }
    for (const u16 i : {0, 1, 2, 0, 2, 3}) b->Indices.push_back(static_cast<u16>(v + i));
    const float reach = s.half * 1.415f;
    const core::aabbox3df box(s.x - reach, s.y - reach, s.z - reach, s.x + reach, s.y + reach,
                              s.z + reach);
    if (b->Vertices.size() == 4) {
      b->BoundingBox = box;
    } else {
      b->BoundingBox.addInternalBox(box);
    }
  }
  mesh->recalculateBoundingBox();
  mesh->setHardwareMappingHint(scene::EHM_STREAM, scene::EBT_VERTEX);
  mesh->setHardwareMappingHint(scene::EHM_STATIC, scene::EBT_INDEX);

  std::vector<scene::IMeshSceneNode*> copies;
  for (int i = 0; i < rec.grid_side; ++i) {
    for (int j = 0; j < rec.grid_side; ++j) {
      for (int k = 0; k < rec.grid_side; ++k) {
        const core::vector3df at(rec.grid_first + rec.grid_spacing * static_cast<float>(i),
                                 rec.grid_first + rec.grid_spacing * static_cast<float>(j),
                                 rec.grid_first + rec.grid_spacing * static_cast<float>(k));
        scene::IMeshSceneNode* node = smgr->addMeshSceneNode(mesh, nullptr, -1, at);
        node->setAutomaticCulling(scene::EAC_BOX);
        copies.push_back(node);
      }
    }
  }
  mesh->drop();  // the nodes hold it

  scene::ICameraSceneNode* cam = smgr->addCameraSceneNode();
  cam->setFOV(rec.fovy * core::DEGTORAD);
  cam->setAspectRatio(static_cast<f32>(screen.Width) / static_cast<f32>(screen.Height));
  cam->setNearValue(rec.near_range);
  cam->setFarValue(rec.far_range);

  std::vector<double> refacing, whole, drawn;
  refacing.reserve(rec.frames.size());
  whole.reserve(rec.frames.size());
  drawn.reserve(rec.frames.size());
  const auto start = std::chrono::steady_clock::now();
  for (size_t frame = 0; frame < rec.frames.size(); ++frame) {
    const Frame& f = rec.frames[frame];
    if (!device->run()) break;
    const auto t0 = std::chrono::steady_clock::now();
    const core::vector3df pos(f.pos[0], f.pos[1], f.pos[2]);
    cam->setPosition(pos);
    cam->setTarget(pos + core::vector3df(f.forward[0], f.forward[1], f.forward[2]));
    cam->setUpVector(core::vector3df(f.up[0], f.up[1], f.up[2]));
    cam->updateAbsolutePosition();
    for (size_t c = 0; c < copies.size(); ++c) copies[c]->setVisible(f.alpha[c] > 0.0f);

    const auto t1 = std::chrono::steady_clock::now();
    size_t n = 0;
    for (scene::SMeshBuffer* b : buffers) {
      video::S3DVertex* out = b->Vertices.pointer();
      const u32 quads = b->Vertices.size() / 4;
      for (u32 q = 0; q < quads; ++q, ++n) {
        const Star& s = rec.stars[n];
        const float rx = f.right[0] * s.half, ry = f.right[1] * s.half, rz = f.right[2] * s.half;
        const float ux = f.up[0] * s.half, uy = f.up[1] * s.half, uz = f.up[2] * s.half;
        out[0].Pos.set(s.x - rx - ux, s.y - ry - uy, s.z - rz - uz);
        out[1].Pos.set(s.x - rx + ux, s.y - ry + uy, s.z - rz + uz);
        out[2].Pos.set(s.x + rx + ux, s.y + ry + uy, s.z + rz + uz);
        out[3].Pos.set(s.x + rx - ux, s.y + ry - uy, s.z + rz - uz);
        out += 4;
      }
      b->setDirty(scene::EBT_VERTEX);
    }
    const auto t2 = std::chrono::steady_clock::now();

    driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
    smgr->drawAll();
    for (int line = 0; line < 4; ++line) {
      wchar_t text[96];
      swprintf(text, 96, L"Camera XYZ: %.1f %.1f %.1f", static_cast<double>(f.pos[0]),
               static_cast<double>(f.pos[1]), static_cast<double>(f.pos[2]));
      font->draw(text, core::rect<s32>(0, line * 15, 400, line * 15 + 15),
                 video::SColor(255, 255, 255, 255));
    }
    if (!screenshot.empty() && frame + 1 == rec.frames.size() &&
        !WriteBackBuffer(driver, screen, screenshot)) {
      std::fprintf(stderr, "peer_flythrough: cannot write %s\n", screenshot.c_str());
      device->drop();
      return 1;
    }
    driver->endScene();
    const auto t3 = std::chrono::steady_clock::now();
    refacing.push_back(Ms(t2 - t1));
    whole.push_back(Ms(t3 - t0));
    // After the frame's timing: the copies shown that the box test kept for this camera.
    int kept = 0;
    for (scene::IMeshSceneNode* node : copies) {
      kept += node->isVisible() && !smgr->isCulled(node) ? 1 : 0;
    }
    drawn.push_back(kept);
  }
  const double seconds = Ms(std::chrono::steady_clock::now() - start) / 1000.0;

  std::printf("peer replay: %zu frames at %ux%u, %zu stars in %zu buffers, %zu copies\n",
              whole.size(), screen.Width, screen.Height, rec.stars.size(), buffers.size(),
              copies.size());
  PrintFigure("star update", refacing);
  PrintFigure("whole frame", whole);
  if (!drawn.empty()) {
    std::sort(drawn.begin(), drawn.end());
    std::printf("copies drawn   median %8.0f of %zu per frame   min %.0f   max %.0f\n",
                drawn[drawn.size() / 2], copies.size(), drawn.front(), drawn.back());
  }
  std::printf("frames per second: %.1f\n", static_cast<double>(whole.size()) / seconds);
  device->drop();
  return 0;
}
