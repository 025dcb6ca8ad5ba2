// Tessel model viewer: shows an animated model (B3D, glTF 2.0 as .gltf or .glb), lit and
// textured, centred and framed by an orbiting camera, and plays its animation.
//
//   tessel_model_viewer [FILE] [--frames N] [--screenshot FILE.png] [--seq S] [--speed X] ...
//
// Without a file it shows a sample of the project's own making (a bending two-bone column), written
// to a temporary folder with its texture and loaded from there like any other file. Sequence 0 is
// the whole animation, a glTF file's animations follow by name (printed at the start, shown in the
// status line); --extract FIRST:LAST adds sequences cut from it (the sample gets its two
// motions as sequences 1 and 2). The animation advances by the speed on every frame, so a run of
// N frames always shows the same pose, with or without a display.
//
// The scene and the controls (orbit, zoom, sequence, speed, pause) are in viewer_controls.h.
#include <stdlib.h>
#include <tessel.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "examples/example_options.h"
#include "examples/viewer_controls.h"
#include "tools/b3d_writer.h"

using namespace tessel;

namespace {

namespace fs = std::filesystem;

constexpr const char* kProgram = "tessel_model_viewer";

// ---- options ----

struct Options : examples::WindowOptions {
  std::string file;  // empty: the sample model
  int seq = 0;
  std::string seq_name;  // --seq given as a sequence's name
  float speed = 1;
  std::vector<std::pair<int, int>> extracts;  // --extract FIRST:LAST, in order
};

std::string UsageText() {
  return std::string("usage: ") + kProgram +
         " [FILE] [options]\n"
         "Shows a model (B3D, or glTF 2.0 as .gltf or .glb: read by its content), lit and\n"
         "textured, and plays its animation; without a file, a sample model of the project's own\n"
         "making. The model's sequences are listed at the start: 0 is the whole animation, a glTF\n"
         "file's animations follow by name.\n"
         "  --size WxH           window size (default 960x720)\n"
         "  --frames N           end after N frames\n"
         "  --screenshot FILE    write the last frame as a PNG file (needs --frames)\n"
         "  --seq S              start with sequence S, a number (0: the whole animation) or a\n"
         "                       sequence's name\n"
         "  --speed X            animation frames per displayed frame (default 1; 0 pauses)\n"
         "  --extract F:L        add a sequence of the frames F to L (repeatable)\n"
         "  --help               this text\n"
         "Keys: drag or arrows orbit, the wheel or Z/X zoom, 0-9 or N/P sequence, +/- speed,\n"
         "space pause, R resets the view, Escape quits.\n";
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
    auto value = [&] { return examples::OptionValue(argc, argv, i, text, *error); };
    if (examples::ParseWindowOption(argc, argv, i, options, *error)) {
      if (!error->empty()) return std::nullopt;
    } else if (arg == "--seq") {
      if (!value()) return std::nullopt;
      // Not a number: a name, looked up once the model is loaded.
      options.seq_name.clear();
      if (!examples::ParseInt(text, 0, &options.seq)) {
        if (text.empty() || (text[0] >= '0' && text[0] <= '9') || text[0] == '-') {
          *error = "--seq wants a sequence number of 0 or more or a name, got '" + text + "'";
          return std::nullopt;
        }
        options.seq = 0;
        options.seq_name = text;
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
      if (colon == std::string::npos || !examples::ParseInt(text.substr(0, colon), 0, &first) ||
          !examples::ParseInt(text.substr(colon + 1), 0, &last) || last < first) {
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
  *error = examples::CheckWindowOptions(options);
  if (!error->empty()) return std::nullopt;
  return options;
}

// ---- the sample model ----

// When made, a fresh folder under the system's temporary folder, removed with its contents at
// the end.
class SampleFolder {
 public:
  explicit SampleFolder(bool make) {
    if (!make) return;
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
  SampleFolder sample_folder(options->file.empty());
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
    // The loader reads a name ending in ".3ds" with every ".3ds" in it made ".b3d"; the check
    // looks where the loader will.
    std::string loaded = file;
    if (loaded.size() >= 4 && loaded.compare(loaded.size() - 4, 4, ".3ds") == 0) {
      for (size_t at = loaded.find(".3ds"); at != std::string::npos;
           at = loaded.find(".3ds", at + 4)) {
        loaded.replace(at, 4, ".b3d");
      }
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

  viewer::Controls controls;
  controls.speed = options->speed;
  const viewer::Scene scene =
      viewer::CreateScene(viewer::CentreModel(model), width, height, controls);

  // Sequence 0 is the whole animation; a glTF file's named animations, the sample's motions and
  // the --extract ranges follow.
  controls.seq_count = viewer::SequenceCount(model);
  if (options->file.empty()) controls.seq_count = viewer::SplitSampleSequences(model);
  for (const auto& [first, last] : options->extracts) {
    if (last > AnimLength(model)) {
      std::fprintf(stderr, "%s: --extract %d:%d goes beyond the animation's %d frames\n", kProgram,
                   first, last, AnimLength(model));
      return 2;
    }
    controls.seq_count = ExtractAnimSeq(model, first, last, 0) + 1;
  }
  int seq = options->seq;
  if (!options->seq_name.empty()) {
    seq = FindAnimSeq(model, options->seq_name);
    if (seq < 0) {
      std::fprintf(stderr, "%s: no sequence named '%s' (this model has %s)\n", kProgram,
                   options->seq_name.c_str(),
                   viewer::SequenceList(model, controls.seq_count).c_str());
      return 2;
    }
  }
  if (seq >= controls.seq_count) {
    std::fprintf(stderr, "%s: no sequence %d (this model has 0 to %d)\n", kProgram, seq,
                 controls.seq_count - 1);
    return 2;
  }
  std::printf("Sequences: %s\n", viewer::SequenceList(model, controls.seq_count).c_str());
  std::fflush(stdout);
  viewer::PlaySequence(model, controls, seq, 0);

  for (int frame = 1; !platform::AppTerminate(); ++frame) {
    // ---- per-frame update ----
    viewer::ReadControls(model, controls);
    if (controls.quit) return 0;
    viewer::PlaceCamera(controls, scene);
    const float shown_time = viewer::AdvanceAnimation(model, controls);

    // ---- draw ----
    RenderWorld();
    Text(0, 0, viewer::StatusLine(model, controls, shown_time, shown_name));
    Text(0, height - 16, viewer::kHelpLine);

    bool failed = false;
    const bool last = examples::LastFrame(*options, frame, kProgram, failed);
    if (failed) return 1;
    platform::Flip(true);
    if (last) break;
  }

  // ---- clean-up ----
  // The sample's folder goes with sample_folder; the engine's objects go with the process.
  return 0;
}
