#include "examples/viewer_controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>

namespace tessel::viewer {
namespace {

struct Box {
  float min[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                  std::numeric_limits<float>::max()};
  float max[3] = {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
                  std::numeric_limits<float>::lowest()};
  bool empty = true;
};

// Every vertex of the entity (when it is a mesh) and of the meshes below it, in world space.
void AddToBox(const EntityRef& ent, Box& box) {
  if (const auto mesh = std::dynamic_pointer_cast<TMesh>(ent)) {
    for (int s = 1; s <= CountSurfaces(mesh); ++s) {
      const SurfaceRef surf = GetSurface(mesh, s);
      for (int v = 0; v < CountVertices(surf); ++v) {
        const TVector p =
            TFormPoint(VertexX(surf, v), VertexY(surf, v), VertexZ(surf, v), mesh, nullptr);
        const float c[3] = {p.x, p.y, p.z};
        for (int i = 0; i < 3; ++i) {
          box.min[i] = std::min(box.min[i], c[i]);
          box.max[i] = std::max(box.max[i], c[i]);
        }
        box.empty = false;
      }
    }
  }
  for (int i = 1; i <= CountChildren(ent); ++i) AddToBox(GetChild(ent, i), box);
}

constexpr float kSpeeds[] = {0.125f, 0.25f, 0.5f, 1, 2, 4, 8};

// The next speed of the steps up (direction 1) or down (-1); a speed between steps goes to the
// neighbouring step, and the ends stay where they are.
float NextSpeed(float speed, int direction) {
  if (direction > 0) {
    for (const float s : kSpeeds) {
      if (s > speed * 1.001f) return s;
    }
    return std::max(speed, kSpeeds[std::size(kSpeeds) - 1]);
  }
  for (auto it = std::rbegin(kSpeeds); it != std::rend(kSpeeds); ++it) {
    if (*it < speed * 0.999f) return *it;
  }
  return std::min(speed, kSpeeds[0]);
}

// Virtual-key codes beyond the named ones: '=' is the '+' key without Shift; 37-40 the arrows left,
// up, right, down.
constexpr int kVkPlus = 187, kVkMinus = 189;
constexpr int kVkLeft = 37, kVkUp = 38, kVkRight = 39, kVkDown = 40;

}  // namespace

float CentreModel(const MeshRef& model) {
  Box box;
  AddToBox(model, box);
  if (box.empty) return 1;
  float centre[3], half[3];
  for (int i = 0; i < 3; ++i) {
    centre[i] = (box.min[i] + box.max[i]) / 2;
    half[i] = (box.max[i] - box.min[i]) / 2;
  }
  TranslateEntity(model, -centre[0], -centre[1], -centre[2], 1);
  return std::max(std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]), 1e-3f);
}

Scene CreateScene(float radius, int width, int height, Controls& controls) {
  Scene scene;
  scene.orbit = CreatePivot();
  scene.cam = CreateCamera(scene.orbit);
  CameraClsColor(scene.cam, kClsRed, kClsGreen, kClsBlue);
  CameraRange(scene.cam, radius * 0.01f, radius * 100);
  // The bounding sphere fits into the narrower of the two fields of view (90 degrees across).
  const double half_fov =
      std::atan(std::min(1.0, static_cast<double>(height) / std::max(width, 1)));
  controls.radius = radius;
  controls.fit_distance = static_cast<float>(radius / std::sin(half_fov) * 1.1);
  controls.distance = controls.fit_distance;
  controls.yaw = kStartYaw;
  controls.pitch = kStartPitch;
  controls.mouse_x = platform::MouseX();
  controls.mouse_y = platform::MouseY();
  controls.wheel = platform::MouseZ();

  // From above and to the left of the camera, so the side in view is lit.
  AmbientLight(90, 90, 100);
  scene.light = CreateLight(1, scene.cam);
  RotateEntity(scene.light, 35, -30, 0);
  LightColor(scene.light, 230, 225, 215);
  PlaceCamera(controls, scene);
  return scene;
}

int SplitSampleSequences(const MeshRef& model) {
  const int length = AnimLength(model);
  if (length <= 0) return 1;
  ExtractAnimSeq(model, 0, length / 2, 0);
  return ExtractAnimSeq(model, length / 2, length, 0) + 1;
}

int SequenceCount(const MeshRef& model) { return model->no_seqs + 1; }

std::string SequenceList(const MeshRef& model, int count) {
  std::string list;
  for (int seq = 0; seq < count; ++seq) {
    const std::string name = AnimSeqName(model, seq);
    if (seq > 0) list += ", ";
    list += std::to_string(seq) + " " + (!name.empty() ? name : seq == 0 ? "all" : "(unnamed)");
  }
  return list;
}

void PlaySequence(const MeshRef& model, Controls& controls, int seq, int transition) {
  if (seq < 0 || seq >= controls.seq_count) return;
  controls.seq = seq;
  Animate(model, 1, 1, seq, transition);
}

void ReadControls(const MeshRef& model, Controls& controls) {
  Controls& c = controls;
  if (platform::KeyHit(platform::kVkEscape)) c.quit = true;
  for (int digit = 0; digit <= 9; ++digit) {
    if (platform::KeyHit('0' + digit)) PlaySequence(model, c, digit, kTransitionFrames);
  }
  // Keys pressed more than once since the last frame count as often as they were pressed.
  const int steps = platform::KeyHit('N') - platform::KeyHit('P');
  if (steps != 0) {
    const int seq = ((c.seq + steps) % c.seq_count + c.seq_count) % c.seq_count;
    PlaySequence(model, c, seq, kTransitionFrames);
  }
  for (int n = platform::KeyHit(kVkPlus) + platform::KeyHit(platform::kVkAdd); n > 0; --n) {
    c.speed = NextSpeed(c.speed, 1);
  }
  for (int n = platform::KeyHit(kVkMinus) + platform::KeyHit(platform::kVkSubtract); n > 0; --n) {
    c.speed = NextSpeed(c.speed, -1);
  }
  if (platform::KeyHit(platform::kVkSpace) % 2) c.paused = !c.paused;

  // Dragging carries the camera round the model as the arrow keys do: sideways turns about the
  // vertical, up and down tilts.
  const int mouse_x = platform::MouseX(), mouse_y = platform::MouseY();
  if (platform::KeyDown(platform::kVkLeftButton)) {
    c.yaw += (mouse_x - c.mouse_x) * 0.4f;
    c.pitch -= (mouse_y - c.mouse_y) * 0.4f;
  }
  c.mouse_x = mouse_x;
  c.mouse_y = mouse_y;
  c.yaw += (platform::KeyDown(kVkRight) - platform::KeyDown(kVkLeft)) * 2.0f;
  c.pitch += (platform::KeyDown(kVkUp) - platform::KeyDown(kVkDown)) * 2.0f;
  c.pitch = std::clamp(c.pitch, -89.0f, 89.0f);
  if (platform::KeyDown('Z')) c.distance /= 1.03f;
  if (platform::KeyDown('X')) c.distance *= 1.03f;
  // The wheel's notches since the last frame: turned away from the user brings the camera closer.
  const int wheel = platform::MouseZ();
  c.distance /= std::pow(kWheelZoom, static_cast<float>(wheel) - static_cast<float>(c.wheel));
  c.wheel = wheel;
  c.distance = std::clamp(c.distance, c.radius * 0.2f, c.radius * 40);
  if (platform::KeyHit('R')) {
    c.distance = c.fit_distance;
    c.yaw = kStartYaw;
    c.pitch = kStartPitch;
  }
}

void PlaceCamera(const Controls& controls, const Scene& scene) {
  RotateEntity(scene.orbit, controls.pitch, controls.yaw, 0);
  PositionEntity(scene.cam, 0, 0, -controls.distance);
}

float AdvanceAnimation(const MeshRef& model, const Controls& controls) {
  // The update poses the model at the time before it advances it.
  const float shown = AnimTime(model);
  UpdateWorld(controls.paused ? 0 : controls.speed);
  return shown;
}

std::string StatusLine(const MeshRef& model, const Controls& controls, float time,
                       const std::string& name) {
  char line[256];
  if (AnimLength(model) <= 0 && controls.seq_count <= 1) {
    std::snprintf(line, sizeof line, "%s   no animation", name.c_str());
  } else {
    const std::string seq_name = AnimSeqName(model, controls.seq);
    std::snprintf(line, sizeof line, "%s   seq %d%s%s [0-%d]   frame %5.1f / %d   speed %gx%s",
                  name.c_str(), controls.seq, seq_name.empty() ? "" : " ", seq_name.c_str(),
                  controls.seq_count - 1, time, AnimLength(model), controls.speed,
                  controls.paused ? "   paused" : "");
  }
  return line;
}

}  // namespace tessel::viewer
