// The model workloads of bench/workloads/tessel_models.cpp run by a peer engine, Irrlicht 1.8,
// with its NULL video driver, on the same files (tessel_models generate DIR writes them). Built
// only when that engine's development package is present; nothing in Tessel depends on it.
//
//   peer_models DIR [--loads N] [--frames M] [--check-frames K]
//   peer_models DIR --list-joints N
//
// "b3d load": getMesh of DIR/load.b3d, N times; each time the mesh is taken out of the mesh cache
// and dropped afterwards (outside the timing) so that the next getMesh reads the file again.
// "skin 100 copies": DIR/skin.b3d loaded once, 100 animated mesh nodes of it, looping at the same
// speed as Tessel's copies (0.5 frames per update: 50 frames per second over a virtual timer
// stopped and stepped by 10 ms per frame) from the same start frames (node i at 0.29 i, wrapped
// into its frame loop), automatic culling off; then one smgr->drawAll() per frame, M frames,
// each timed. drawAll animates every node and renders it, and rendering an animated node poses
// the mesh's joints at that node's frame and skins the mesh's vertices into the mesh's own
// buffers: the nodes share one skinned mesh, which every node re-poses and re-skins in turn.
//
// "skin direct 100": the same 100 poses and skins per frame called directly, one each per node and
// frame.
//
// The check lines show what the engine loaded and computed: the counts in the loaded mesh, and
// vertex 0 of node 0 (which starts at frame 0) after K frames, re-posed and re-skinned at node
// 0's frame after the loop (the shared buffers hold the last node's pose).
#include <irrlicht.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../workloads/figures.h"

using namespace irr;

namespace {

constexpr int kCopies = 100;
constexpr float kFramesPerSecond = 50.0f;  // with 10 ms a frame: 0.5 frames per update
constexpr u32 kStepMs = 10;
constexpr float kPhaseStep = 0.29f;
constexpr u32 kCheckVertex = 0;

using workload::Ms;
using workload::PrintFigure;

u32 CountVertices(scene::IMesh* mesh) {
  u32 n = 0;
  for (u32 b = 0; b < mesh->getMeshBufferCount(); ++b) n += mesh->getMeshBuffer(b)->getVertexCount();
  return n;
}

void CountKeys(scene::ISkinnedMesh* mesh, u32& positions, u32& rotations, u32& weights) {
  positions = rotations = weights = 0;
  const core::array<scene::ISkinnedMesh::SJoint*>& joints = mesh->getAllJoints();
  for (u32 j = 0; j < joints.size(); ++j) {
    const scene::ISkinnedMesh::SJoint* joint = joints[j];
    positions += joint->PositionKeys.size();
    rotations += joint->RotationKeys.size();
    weights += joint->Weights.size();
  }
}

// The first and last key frames of every joint's tracks.
void KeyFrameRange(scene::ISkinnedMesh* mesh, float& first, float& last) {
  first = 1e9f;
  last = -1e9f;
  const core::array<scene::ISkinnedMesh::SJoint*>& joints = mesh->getAllJoints();
  for (u32 j = 0; j < joints.size(); ++j) {
    const scene::ISkinnedMesh::SJoint* joint = joints[j];
    for (u32 k = 0; k < joint->PositionKeys.size(); ++k) {
      first = std::min(first, joint->PositionKeys[k].frame);
      last = std::max(last, joint->PositionKeys[k].frame);
    }
    for (u32 k = 0; k < joint->RotationKeys.size(); ++k) {
      first = std::min(first, joint->RotationKeys[k].frame);
      last = std::max(last, joint->RotationKeys[k].frame);
    }
  }
}

bool TimeLoad(scene::ISceneManager* smgr, const std::string& file, int loads) {
  std::vector<double> ms;
  u32 vertices = 0, buffers = 0, joints = 0, positions = 0, rotations = 0, weights = 0;
  for (int i = 0; i < loads; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    scene::IAnimatedMesh* mesh = smgr->getMesh(file.c_str());
    const auto t1 = std::chrono::steady_clock::now();
    if (!mesh) {
      std::fprintf(stderr, "peer_models: cannot load %s\n", file.c_str());
      return false;
    }
    ms.push_back(Ms(t1 - t0));
    vertices = CountVertices(mesh);
    buffers = mesh->getMeshBufferCount();
    if (mesh->getMeshType() == scene::EAMT_SKINNED) {
      auto* skinned = static_cast<scene::ISkinnedMesh*>(mesh);
      joints = skinned->getJointCount();
      CountKeys(skinned, positions, rotations, weights);
    }
    smgr->getMeshCache()->removeMesh(mesh);  // the cache held the only reference: freed here
  }
  PrintFigure("b3d load", ms);
  std::printf("check load: vertices %u in %u buffers, bones %u, position keys %u, rotation keys %u,"
              " weights %u\n",
              vertices, buffers, joints, positions, rotations, weights);
  return true;
}

bool TimeSkin(IrrlichtDevice* device, const std::string& file, int frames, int check_frames) {
  scene::ISceneManager* smgr = device->getSceneManager();
  ITimer* timer = device->getTimer();
  timer->stop();
  timer->setTime(0);
  scene::IAnimatedMesh* mesh = smgr->getMesh(file.c_str());
  if (!mesh || mesh->getMeshType() != scene::EAMT_SKINNED) {
    std::fprintf(stderr, "peer_models: cannot load %s as a skinned mesh\n", file.c_str());
    return false;
  }
  auto* skinned = static_cast<scene::ISkinnedMesh*>(mesh);
  std::vector<scene::IAnimatedMeshSceneNode*> nodes;
  for (int i = 0; i < kCopies; ++i) {
    scene::IAnimatedMeshSceneNode* node = smgr->addAnimatedMeshSceneNode(
        mesh, nullptr, -1,
        core::vector3df(static_cast<f32>(i % 10) * 3, 0, static_cast<f32>(i / 10) * 3));
    node->setAutomaticCulling(scene::EAC_OFF);
    node->setLoopMode(true);
    node->setAnimationSpeed(kFramesPerSecond);
    const f32 length = static_cast<f32>(node->getEndFrame() - node->getStartFrame());
    node->setCurrentFrame(static_cast<f32>(node->getStartFrame()) +
                          std::fmod(kPhaseStep * static_cast<f32>(i), length));
    nodes.push_back(node);
  }
  smgr->addCameraSceneNode(nullptr, core::vector3df(15, 20, -30), core::vector3df(15, 0, 15));
  float first_key = 0, last_key = 0;
  KeyFrameRange(skinned, first_key, last_key);
  u32 positions = 0, rotations = 0, weights = 0;
  CountKeys(skinned, positions, rotations, weights);

  video::IVideoDriver* driver = device->getVideoDriver();
  float check[3] = {0, 0, 0};
  float check_frame = 0;
  std::vector<double> ms;
  ms.reserve(static_cast<size_t>(frames));
  u32 now = 0;
  for (int f = 0; f < std::max(frames, check_frames + 1); ++f) {
    if (f == check_frames) {
      // The shared buffers hold the last node's pose: node 0's is made again for the check.
      // The loader numbers key frames from one below the file's (the file's first key, frame 0,
      // is at -1 here), so node 0's frame f is the file's f + 1: the file's f is posed at f - 1.
      check_frame = nodes[0]->getFrameNr();
      skinned->animateMesh(check_frame + first_key, 1.0f);
      skinned->skinMesh();
      const video::S3DVertex* v =
          static_cast<const video::S3DVertex*>(mesh->getMeshBuffer(0)->getVertices());
      check[0] = v[kCheckVertex].Pos.X;
      check[1] = v[kCheckVertex].Pos.Y;
      check[2] = v[kCheckVertex].Pos.Z;
    }
    now += kStepMs;
    timer->setTime(now);
    const auto t0 = std::chrono::steady_clock::now();
    driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
    smgr->drawAll();
    driver->endScene();
    const auto t1 = std::chrono::steady_clock::now();
    if (f < frames) ms.push_back(Ms(t1 - t0));
  }
  PrintFigure("skin 100 copies", ms);

  // The skinning alone: each node's frame advanced by hand, its pose made and the mesh skinned
  // once per node and frame, without the scene manager (which skins every node twice a frame:
  // once when animating it, again when rendering it).
  std::vector<f32> frame(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) frame[i] = nodes[i]->getFrameNr();
  const f32 start = static_cast<f32>(nodes[0]->getStartFrame());
  const f32 end = static_cast<f32>(nodes[0]->getEndFrame());
  const f32 step = kFramesPerSecond * static_cast<f32>(kStepMs) / 1000.0f;
  std::vector<double> direct;
  direct.reserve(static_cast<size_t>(frames));
  for (int f = 0; f < frames; ++f) {
    const auto t0 = std::chrono::steady_clock::now();
    for (f32& at : frame) {
      skinned->animateMesh(at, 1.0f);
      skinned->skinMesh();
      at += step;
      if (at > end) at = start + std::fmod(at - start, end - start);
    }
    const auto t1 = std::chrono::steady_clock::now();
    direct.push_back(Ms(t1 - t0));
  }
  PrintFigure("skin direct 100", direct);
  std::printf("check skin: vertices %u, bones %u per copy, %d copies, frames %d to %d (keys %.0f to"
              " %.0f; position keys %u, rotation keys %u, weights %u)\n",
              CountVertices(mesh), skinned->getJointCount(), kCopies, nodes[0]->getStartFrame(),
              nodes[0]->getEndFrame(), static_cast<double>(first_key),
              static_cast<double>(last_key), positions, rotations, weights);
  std::printf("check vertex: copy 0 vertex %u posed at frame %.3f: %.5f %.5f %.5f   (its frame"
              " %.3f: its key frames are the file's %+.0f)\n",
              kCheckVertex, static_cast<double>(check_frame), static_cast<double>(check[0]),
              static_cast<double>(check[1]), static_cast<double>(check[2]),
              static_cast<double>(check_frame + first_key), static_cast<double>(first_key));
  return true;
}

// What the loader made of a file's joints: for the first `count`, the name, the weights and the
// frames of the position and rotation keys.
int ListJoints(IrrlichtDevice* device, const std::string& file, u32 count) {
  scene::IAnimatedMesh* mesh = device->getSceneManager()->getMesh(file.c_str());
  if (!mesh || mesh->getMeshType() != scene::EAMT_SKINNED) return 1;
  const core::array<scene::ISkinnedMesh::SJoint*>& joints =
      static_cast<scene::ISkinnedMesh*>(mesh)->getAllJoints();
  std::printf("%s: %u joints, frames %u\n", file.c_str(), joints.size(), mesh->getFrameCount());
  for (u32 j = 0; j < joints.size() && j < count; ++j) {
    const scene::ISkinnedMesh::SJoint* joint = joints[j];
    std::printf("joint %u \"%s\": %u children, %u weights\n  position keys at", j,
                joint->Name.c_str(), joint->Children.size(), joint->Weights.size());
    for (u32 k = 0; k < joint->PositionKeys.size(); ++k) {
      std::printf(" %g", static_cast<double>(joint->PositionKeys[k].frame));
    }
    std::printf("\n  rotation keys at");
    for (u32 k = 0; k < joint->RotationKeys.size(); ++k) {
      std::printf(" %g", static_cast<double>(joint->RotationKeys[k].frame));
    }
    std::printf("\n");
  }
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: peer_models DIR [--loads N] [--frames M] [--check-frames K]\n"
               "       peer_models DIR --list-joints N   (what the loader made of the first N"
               " joints)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string dir = argv[1];
  int loads = 21, frames = 200, check_frames = 21, list_joints = 0;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const int value = std::atoi(argv[i + 1]);
    if (option == "--loads") {
      loads = std::max(1, value);
    } else if (option == "--frames") {
      frames = std::max(1, value);
    } else if (option == "--check-frames") {
      check_frames = std::max(1, value);
    } else if (option == "--list-joints") {
      list_joints = std::max(1, value);
    } else {
      return Usage();
    }
  }
  IrrlichtDevice* device = createDevice(video::EDT_NULL);
  if (!device) {
    std::fprintf(stderr, "peer_models: no device\n");
    return 1;
  }
  device->getLogger()->setLogLevel(ELL_WARNING);
  if (list_joints > 0) {
    const int status = ListJoints(device, dir + "/load.b3d", static_cast<u32>(list_joints)) +
                       ListJoints(device, dir + "/skin.b3d", static_cast<u32>(list_joints));
    device->drop();
    return status == 0 ? 0 : 1;
  }
  const bool ok = TimeLoad(device->getSceneManager(), dir + "/load.b3d", loads) &&
                  TimeSkin(device, dir + "/skin.b3d", frames, check_frames);
  device->drop();
  return ok ? 0 : 1;
}
