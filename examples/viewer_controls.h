// The model viewer's scene and controls: framing a model for an orbiting camera, the keys and the
// mouse of each frame, and the animation state they change. Apart from the program's main() so
// its tests can drive it with scripted input.
//
// Controls: drag with the left button or the arrow keys to orbit, the wheel or Z/X to zoom, 0-9 or
// N/P to pick a sequence, +/- to change the speed, space to pause, R to reset the view, Escape to
// quit.
#pragma once

#include <tessel.h>

#include <string>

namespace tessel::viewer {

// A switch of sequence blends over this many updates, so the model does not jump.
inline constexpr int kTransitionFrames = 8;
inline constexpr float kStartYaw = 30, kStartPitch = 15;
// Each notch of the wheel turned away from the user brings the camera this many times closer; each
// notch towards takes it as much further away.
inline constexpr float kWheelZoom = 1.1f;
// The viewer's clear colour.
inline constexpr int kClsRed = 48, kClsGreen = 56, kClsBlue = 72;

inline constexpr const char* kHelpLine =
    "drag/arrows orbit  wheel or Z/X zoom  0-9 N/P sequence  +/- speed  space pause  R reset  "
    "Esc quit";

// The camera on a pivot at the origin (turning the pivot orbits it) and a light that turns with it.
struct Scene {
  EntityRef orbit;
  CameraRef cam;
  LightRef light;
};

struct Controls {
  int seq = 0;
  int seq_count = 1;  // sequences 0 .. seq_count - 1
  float speed = 1;    // animation frames per displayed frame
  bool paused = false;
  float yaw = kStartYaw, pitch = kStartPitch;
  float distance = 1,
        fit_distance = 1;        // camera to the model's centre; the distance that frames it
  float radius = 1;              // the model's bounding sphere
  int mouse_x = 0, mouse_y = 0;  // the pointer at the last frame, for dragging
  int wheel = 0;                 // the wheel's position at the last frame
  bool quit = false;
};

// Moves the model so the centre of its bind-pose box (over it and every mesh below it) is at the
// origin; returns the radius of the box's sphere (a small positive number for an empty model).
float CentreModel(const MeshRef& model);

// The camera, its clear colour and range, the light and the ambient light, for a model of that
// radius in a window of that size; the controls start framing the whole model.
Scene CreateScene(float radius, int width, int height, Controls& controls);

// The sample model's two motions, sideways and back then forwards and back, as sequences 1 and 2
// (the halves of sequence 0). Returns the number of sequences.
int SplitSampleSequences(const MeshRef& model);

// The sequences the model holds: 0 (the whole animation), then those its file names (a glTF file's
// animations) and those added since, numbered on.
int SequenceCount(const MeshRef& model);

// "0 all, 1 Walk, 2 Run, 3 (unnamed)": every sequence by number and name (AnimSeqName).
std::string SequenceList(const MeshRef& model, int count);

// Plays sequence `seq` looping, blending into it over `transition` updates (0: at once).
void PlaySequence(const MeshRef& model, Controls& controls, int seq, int transition);

// This frame's keys and mouse.
void ReadControls(const MeshRef& model, Controls& controls);

// Puts the orbit pivot and the camera where the controls say.
void PlaceCamera(const Controls& controls, const Scene& scene);

// One world update at the controls' speed (0 while paused); returns the sequence time of the pose
// it shows.
float AdvanceAnimation(const MeshRef& model, const Controls& controls);

// "NAME   seq S SEQNAME [0-N]   frame T / L   speed Xx" (and "paused"; SEQNAME when the sequence
// has a name), or "NAME   no animation".
std::string StatusLine(const MeshRef& model, const Controls& controls, float time,
                       const std::string& name);

}  // namespace tessel::viewer
