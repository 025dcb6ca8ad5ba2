// Tessel model viewer: shows an animated B3D model, lit and textured, centred and framed by an
// orbiting camera, and plays its animation.
//
//   tessel_model_viewer [FILE.b3d] [--frames N] [--screenshot FILE.png] [--seq S] [--speed X] ...
//
// Without a file it shows a sample of the project's own making (a bending two-bone column), written
// to a temporary folder with its texture and loaded from there like any other file. Sequence 0 is
// the whole animation; --extract FIRST:LAST adds sequences cut from it (the sample gets its two
// motions as sequences 1 and 2). The animation advances by the speed on every frame, so a run of
// N frames always shows the same pose, with or without a display.
//
// Controls: drag with the left button or the arrow keys to orbit, Z/X to zoom, 0-9 or N/P to pick
// a sequence, +/- to change the speed, space to pause, R to reset the view, Escape to quit.
#include <tessel.h>

#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "tools/b3d_writer.h"

using namespace tessel;

namespace {

namespace fs = std::filesystem;

constexpr const char* kProgram = "tessel_model_viewer";

// ---- options ----

struct Options {
  std::string file;  // empty: the sample model
  int width = 960, height = 720;
  int frames = 0;  // 0: run until Escape or the window closes
  std::string screenshot;
  int seq = 0;
  float speed = 1;
  std::vector<std::pair<int, int>> extracts;  // --extract FIRST:LAST, in order
  bool help = false;
};

std::string UsageText() {
  return std::string("usage: ") + kProgram +
         " [FILE.b3d] [options]\n"
         "Shows a B3D model, lit and textured, and plays its animation; without a file, a sample\n"
         "model of the project's own making.\n"
         "  --size WxH           window size (default 960x720)\n"
         "  --frames N           end after N frames\n"
         "  --screenshot FILE    write the last frame as a PNG file (needs --frames)\n"
         "  --seq S              start with sequence S (0: the whole animation)\n"
         "  --speed X            animation frames per displayed frame (default 1; 0 pauses)\n"
         "  --extract F:L        add a sequence of the frames F to L (repeatable)\n"
         "  --help               this text\n"
         "Keys: drag or arrows orbit, Z/X zoom, 0-9 or N/P sequence, +/- speed, space pause,\n"
         "R resets the view, Escape quits.\n";
}

bool ParseInt(const std::string& text, int min, int* out) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < min) return false;
  *out = value;
  return true;
}

bool ParseSpeed(const std::string& text, float* out) {
  // strtof accepts what a user types ("0.5", "2", "1e-1"); the whole text must be the number.
  char* end = nullptr;
  const float value = std::strtof(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value) || value < 0 ||
      value > 100) {
    return false;
  }
  *out = value;
  return true;
}

std::optional<Options> ParseOptions(int argc, char** argv, std::string* error) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string text;
    auto value = [&] {
      if (i + 1 >= argc) {
        *error = arg + " needs a value";
        return false;
      }
      text = argv[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--size") {
      if (!value()) return std::nullopt;
      const size_t x = text.find('x');
      if (x == std::string::npos || !ParseInt(text.substr(0, x), 1, &options.width) ||
          !ParseInt(text.substr(x + 1), 1, &options.height)) {
        *error = "--size wants WIDTHxHEIGHT, got '" + text + "'";
        return std::nullopt;
      }
    } else if (arg == "--frames") {
      if (!value()) return std::nullopt;
      if (!ParseInt(text, 1, &options.frames)) {
        *error = "--frames wants a positive number, got '" + text + "'";
        return std::nullopt;
      }
    } else if (arg == "--screenshot") {
      if (!value()) return std::nullopt;
      options.screenshot = text;
      if (text.empty()) {
        *error = "--screenshot wants a file name";
        return std::nullopt;
      }
    } else if (arg == "--seq") {
      if (!value()) return std::nullopt;
      if (!ParseInt(text, 0, &options.seq)) {
        *error = "--seq wants a sequence number of 0 or more, got '" + text + "'";
        return std::nullopt;
      }
    } else if (arg == "--speed") {
      if (!value()) return std::nullopt;
      if (!ParseSpeed(text, &options.speed)) {
        *error = "--speed wants a number from 0 to 100, got '" + text + "'";
        return std::nullopt;
      }
    } else if (arg == "--extract") {
      if (!value()) return std::nullopt;
      const size_t colon = text.find(':');
      int first = 0, last = 0;
      if (colon == std::string::npos || !ParseInt(text.substr(0, colon), 0, &first) ||
          !ParseInt(text.substr(colon + 1), 0, &last) || last < first) {
        *error = "--extract wants FIRST:LAST with FIRST <= LAST, got '" + text + "'";
        return std::nullopt;
      }
      options.extracts.emplace_back(first, last);
    } else if (arg.size() > 1 && arg[0] == '-') {
      *error = "unknown option '" + arg + "'";
      return std::nullopt;
    } else if (options.file.empty()) {
      options.file = arg;
    } else {
      *error = "one model file at a time ('" + options.file + "' and '" + arg + "')";
      return std::nullopt;
    }
  }
  if (!options.screenshot.empty() && options.frames == 0) {
    *error = "--screenshot needs --frames N (the frame it writes is the last one)";
    return std::nullopt;
  }
  return options;
}

// ---- the sample model ----

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class SampleFolder {
 public:
  SampleFolder() {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "tessel_model_viewer_XXXXXX").string();
    if (ec || !mkdtemp(pattern.data())) return;
    path_ = pattern;
  }
  ~SampleFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  SampleFolder(const SampleFolder&) = delete;
  SampleFolder& operator=(const SampleFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// ---- framing ----

struct Bounds {
  float min[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                  std::numeric_limits<float>::max()};
  float max[3] = {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
                  std::numeric_limits<float>::lowest()};
  bool empty = true;
};

// The world-space box of every vertex of the mesh and the meshes below it, in their bind pose.
void AddBounds(const EntityRef& ent, Bounds& box) {
  if (const auto mesh = std::dynamic_pointer_cast<TMesh>(ent)) {
    for (int s = 1; s <= CountSurfaces(mesh); ++s) {
      const SurfaceRef surf = GetSurface(mesh, s);
      for (int v = 0; v < CountVertices(surf); ++v) {
        const TVector p = TFormPoint(VertexX(surf, v), VertexY(surf, v), VertexZ(surf, v), mesh, nullptr);
        const float c[3] = {p.x, p.y, p.z};
        for (int i = 0; i < 3; ++i) {
          box.min[i] = std::min(box.min[i], c[i]);
          box.max[i] = std::max(box.max[i], c[i]);
        }
        box.empty = false;
      }
    }
  }
  for (int i = 1; i <= CountChildren(ent); ++i) AddBounds(GetChild(ent, i), box);
}

// ---- the animation state the keys change ----

struct Playback {
  int seq = 0;
  int seq_count = 1;
  float speed = 1;
  bool paused = false;
};

// Frames a switch of sequence blends over, so the model does not jump.
constexpr int kTransitionFrames = 8;
constexpr float kSpeeds[] = {0.125f, 0.25f, 0.5f, 1, 2, 4, 8};

void StartSequence(const MeshRef& model, Playback& play, int seq, int transition) {
  play.seq = seq;
  Animate(model, 1, 1, seq, transition);
}

float NextSpeed(float speed, int direction) {
  if (direction > 0) {
    for (const float s : kSpeeds) {
      if (s > speed * 1.001f) return s;
    }
    return speed;
  }
  for (auto it = std::rbegin(kSpeeds); it != std::rend(kSpeeds); ++it) {
    if (*it < speed * 0.999f) return *it;
  }
  return speed;
}

std::string StatusLine(const MeshRef& model, const Playback& play, const std::string& name) {
  char line[256];
  if (AnimLength(model) <= 0) {
    std::snprintf(line, sizeof line, "%s   no animation", name.c_str());
  } else {
    std::snprintf(line, sizeof line, "%s   seq %d [0-%d]   frame %5.1f / %d   speed %.3gx%s",
                  name.c_str(), play.seq, play.seq_count - 1, AnimTime(model), AnimLength(model),
                  play.speed, play.paused ? "   paused" : "");
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  // ---- set-up ----
  std::string error;
  const auto options = ParseOptions(argc, argv, &error);
  if (!options) {
    std::fprintf(stderr, "%s: %s\n%s", kProgram, error.c_str(), UsageText().c_str());
    return 2;
  }
  if (options->help) {
    std::printf("%s", UsageText().c_str());
    return 0;
  }

  // LoadAnimMesh gives a cube for a name that does not exist, so the viewer checks first.
  SampleFolder sample_folder;
  std::string file = options->file;
  std::string shown_name = fs::path(file).filename().string();
  if (file.empty()) {
    if (sample_folder.path().empty() ||
        !b3d::SaveSample((sample_folder.path() / "sample.b3d").string(), "sample.tga")) {
      std::fprintf(stderr, "%s: cannot write the sample model to a temporary folder\n", kProgram);
      return 1;
    }
    file = (sample_folder.path() / "sample.b3d").string();
    shown_name = "sample model";
  } else {
    // The loader reads a ".3ds" name as ".b3d"; the check looks where the loader will.
    std::string loaded = file;
    if (loaded.size() >= 4 && loaded.compare(loaded.size() - 4, 4, ".3ds") == 0) {
      loaded.replace(loaded.size() - 4, 4, ".b3d");
    }
    std::error_code ec;
    if (!fs::is_regular_file(loaded, ec)) {
      std::fprintf(stderr, "%s: cannot open %s\n", kProgram, file.c_str());
      return 1;
    }
  }

  RestoreStartValues();
  Graphics3D(options->width, options->height, 32, 2, 60, -1);
  const int width = platform::GraphicsWidth(), height = platform::GraphicsHeight();

  MeshRef model;
  try {
    model = LoadAnimMesh(file);
  } catch (const ModelError& e) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, options->file.c_str(), e.what());
    return 1;
  }
  if (!model) {
    std::fprintf(stderr, "%s: %s holds no mesh at its root\n", kProgram, options->file.c_str());
    return 1;
  }

  // Centre the model on the origin, where the camera orbits.
  Bounds box;
  AddBounds(model, box);
  float radius = 1;
  if (!box.empty) {
    float centre[3], half[3];
    for (int i = 0; i < 3; ++i) {
      centre[i] = (box.min[i] + box.max[i]) / 2;
      half[i] = (box.max[i] - box.min[i]) / 2;
    }
    radius = std::max(std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]), 1e-3f);
    TranslateEntity(model, -centre[0], -centre[1], -centre[2], 1);
  }

  // The camera sits on a pivot at the origin; turning the pivot orbits it. The distance fits the
  // model's bounding sphere into the narrower of the two fields of view (90 degrees across).
  const EntityRef orbit = CreatePivot();
  const CameraRef cam = CreateCamera(orbit);
  CameraClsColor(cam, 48, 56, 72);
  CameraRange(cam, radius * 0.01f, radius * 100);
  const double half_fov = std::atan(std::min(1.0, static_cast<double>(height) / width));
  const float fit_distance = static_cast<float>(radius / std::sin(half_fov) * 1.1);
  float distance = fit_distance, yaw = 30, pitch = 15;

  // The light turns with the camera, from above and to the left, so the side in view is lit.
  AmbientLight(90, 90, 100);
  const LightRef light = CreateLight(1, cam);
  RotateEntity(light, 35, -30, 0);
  LightColor(light, 230, 225, 215);

  Playback play;
  play.speed = options->speed;
  if (AnimLength(model) > 0) {
    if (options->file.empty()) {
      // The sample's two motions: sideways and back, then forwards and back.
      const int half = AnimLength(model) / 2;
      play.seq_count = ExtractAnimSeq(model, 0, half, 0) + 1;
      play.seq_count = ExtractAnimSeq(model, half, AnimLength(model), 0) + 1;
    }
    for (const auto& [first, last] : options->extracts) {
      if (last > AnimLength(model)) {
        std::fprintf(stderr, "%s: --extract %d:%d goes beyond the animation's %d frames\n", kProgram,
                     first, last, AnimLength(model));
        return 2;
      }
      play.seq_count = ExtractAnimSeq(model, first, last, 0) + 1;
    }
  }
  if (options->seq >= play.seq_count) {
    std::fprintf(stderr, "%s: no sequence %d (this model has 0 to %d)\n", kProgram, options->seq,
                 play.seq_count - 1);
    return 2;
  }
  StartSequence(model, play, options->seq, 0);

  const std::string help =
      "drag/arrows orbit  Z/X zoom  0-9 N/P sequence  +/- speed  space pause  R reset  Esc quit";
  int last_mouse_x = platform::MouseX(), last_mouse_y = platform::MouseY();

  for (int frame = 1; !platform::AppTerminate(); ++frame) {
    // ---- per-frame update ----
    if (platform::KeyHit(platform::kVkEscape)) return 0;
    for (int digit = 0; digit <= 9; ++digit) {
      if (platform::KeyHit('0' + digit) && digit < play.seq_count) {
        StartSequence(model, play, digit, kTransitionFrames);
      }
    }
    if (platform::KeyHit('N')) StartSequence(model, play, (play.seq + 1) % play.seq_count, kTransitionFrames);
    if (platform::KeyHit('P')) {
      StartSequence(model, play, (play.seq + play.seq_count - 1) % play.seq_count, kTransitionFrames);
    }
    // '=' is the '+' key without Shift; 107 and 109 are the keypad's + and -.
    if (platform::KeyHit(187) + platform::KeyHit(107)) play.speed = NextSpeed(play.speed, 1);
    if (platform::KeyHit(189) + platform::KeyHit(109)) play.speed = NextSpeed(play.speed, -1);
    if (platform::KeyHit(platform::kVkSpace)) play.paused = !play.paused;

    const int mouse_x = platform::MouseX(), mouse_y = platform::MouseY();
    if (platform::KeyDown(platform::kVkLeftButton)) {
      yaw -= (mouse_x - last_mouse_x) * 0.4f;
      pitch += (mouse_y - last_mouse_y) * 0.4f;
    }
    last_mouse_x = mouse_x;
    last_mouse_y = mouse_y;
    yaw += (platform::KeyDown(37) - platform::KeyDown(39)) * 2.0f;    // left, right
    pitch += (platform::KeyDown(40) - platform::KeyDown(38)) * 2.0f;  // down, up
    pitch = std::clamp(pitch, -89.0f, 89.0f);
    if (platform::KeyDown('Z')) distance /= 1.03f;
    if (platform::KeyDown('X')) distance *= 1.03f;
    distance = std::clamp(distance, radius * 0.2f, radius * 40);
    if (platform::KeyHit('R')) {
      distance = fit_distance;
      yaw = 30;
      pitch = 15;
    }
    RotateEntity(orbit, pitch, yaw, 0);
    PositionEntity(cam, 0, 0, -distance);

    UpdateWorld(play.paused ? 0 : play.speed);

    // ---- draw ----
    RenderWorld();
    Text(0, 0, StatusLine(model, play, shown_name));
    Text(0, height - 16, help);

    const bool last = options->frames > 0 && frame >= options->frames;
    if (last && !options->screenshot.empty()) {
      if (!SaveScreenshot(options->screenshot)) {
        std::fprintf(stderr, "%s: cannot write %s\n", kProgram, options->screenshot.c_str());
        return 1;
      }
      std::printf("Screenshot of frame %d: %s\n", frame, options->screenshot.c_str());
    }
    platform::Flip(true);
    if (last) break;
  }

  // ---- clean-up ----
  // The sample's folder goes with sample_folder; the engine's objects go with the process.
  return 0;
}
