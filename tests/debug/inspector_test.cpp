// The on-screen inspector, driven the way a program drives it: frames of RenderWorld, the 2D
// layer, the inspector and Flip, with keypad presses injected between frames. What it prints is
// captured line by line (and read back from the screen where it fits the small test window); its
// overlays are read back as pixels.
#include <gtest/gtest.h>
#include <tessel.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "support/gl_fixture.h"
#include "support/image_fixtures.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tools/b3d_writer.h"

namespace tessel {
namespace {

using testing::GLTest;
using testing::LogCapture;
using testing::Near;
using testing::TempDir;

struct Line {
  int x, y;
  std::string text;
  bool operator==(const Line&) const = default;
};

void PrintTo(const Line& l, std::ostream* os) {
  *os << "(" << l.x << ", " << l.y << ") \"" << l.text << "\"";
}

using testing::Blue;
using testing::Green;
using testing::Red;

class InspectorTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    platform::ResetInput();
    TDebug::text_listener = [this](int x, int y, const std::string& text) {
      lines.push_back({x, y, text});
    };
  }
  void TearDown() override {
    platform::ResetInput();
    GLTest::TearDown();
  }

  static void Press(int vk) {
    platform::InjectKey(vk, true);
    platform::InjectKey(vk, false);
  }

  // One frame: the previous one shown, the keys pressed, the world drawn, the 2D layer entered and
  // left, then the inspector. Its text is on the back buffer when this returns.
  EntityRef Step(const EntityRef& ent, const CameraRef& cam, std::initializer_list<int> keys = {}) {
    platform::Flip(false);
    for (int vk : keys) Press(vk);
    RenderWorld();
    BeginVex2D();
    EndVex2D();
    lines.clear();
    return DebugEntity(ent, cam);
  }

  // The text printed at (x, y) by the last step; "<nothing>" when none, every one when several.
  std::string At(int x, int y) const {
    std::string found;
    for (const Line& l : lines) {
      if (l.x == x && l.y == y) found += (found.empty() ? "" : " | ") + l.text;
    }
    return found.empty() ? "<nothing>" : found;
  }

  // The 8x16 glyph of `c` in white at (x, y): every set bit white, every other pixel not.
  static void ExpectGlyph(int x, int y, char c) {
    const uint8_t* rows = platform::FontGlyph(c);
    ASSERT_NE(rows, nullptr);
    for (int row = 0; row < 16; ++row) {
      for (int col = 0; col < 8; ++col) {
        const bool ink = rows[row] & (0x80 >> col);
        const uint32_t pixel = Pixel(x + col, y + row);
        if (ink) {
          EXPECT_EQ(pixel, 0xFFFFFFu) << "'" << c << "' row " << row << " col " << col;
        } else {
          EXPECT_NE(pixel, 0xFFFFFFu) << "'" << c << "' row " << row << " col " << col;
        }
      }
    }
  }
  static void ExpectText(int x, int y, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) ExpectGlyph(x + 8 * static_cast<int>(i), y, text[i]);
  }

  // A mesh with one surface of `triangles` separate triangles per entry, in the x-y plane.
  static MeshRef MeshOfSurfaces(std::initializer_list<int> triangles) {
    MeshRef mesh = CreateMesh();
    for (int count : triangles) {
      const SurfaceRef surf = CreateSurface(mesh);
      for (int t = 0; t < count; ++t) {
        const int v = AddVertex(surf, -1, -1, 0);
        AddVertex(surf, -1, 1, 0);
        AddVertex(surf, 1, 1, 0);
        AddTriangle(surf, v, v + 1, v + 2);
      }
    }
    return mesh;
  }

  std::vector<Line> lines;
};

// ---- counts ----

TEST_F(InspectorTest, DebugWorldCountsEveryKindAndTheOverlaysOnceMade) {
  const CameraRef cam = CreateCamera();
  CreateLight();
  CreateSprite();
  DebugWorld();
  EXPECT_EQ(lines, (std::vector<Line>{{0, 120, "Entities: 3"},
                                      {0, 140, "Cameras: 1"},
                                      {0, 160, "Lights: 1"},
                                      {0, 180, "Pivots: 0"},
                                      {0, 200, "Meshes: 1"},
                                      {0, 220, "Sprites: 1"},
                                      {0, 240, "Bones: 0"}}));

  // An animated model (a mesh and two bones) and a pivot; inspecting the pivot makes both overlay
  // meshes, hidden but in the world.
  TempDir dir;
  ASSERT_TRUE(b3d::SaveSample(dir.File("column.b3d")));
  const MeshRef column = LoadAnimMesh(dir.File("column.b3d"));
  ASSERT_NE(column, nullptr);
  const auto pivot = CreatePivot();
  Step(pivot, cam);
  lines.clear();
  DebugWorld();
  EXPECT_EQ(lines, (std::vector<Line>{{0, 120, "Entities: 9"},
                                      {0, 140, "Cameras: 1"},
                                      {0, 160, "Lights: 1"},
                                      {0, 180, "Pivots: 1"},
                                      {0, 200, "Meshes: 4"},
                                      {0, 220, "Sprites: 1"},
                                      {0, 240, "Bones: 2"}}));
}

// ---- selection ----

TEST_F(InspectorTest, PlusAndMinusWalkTheDescendantsDepthFirstAndClamp) {
  const CameraRef cam = CreateCamera();
  const MeshRef root = CreateCube();
  const auto a = CreatePivot(root);
  const MeshRef b = CreateCube(a);
  const auto c = CreatePivot(root);
  NameEntity(root, "root");
  NameEntity(a, "a");
  NameEntity(b, "b");
  NameEntity(c, "c");

  const int plus = platform::kVkAdd, minus = platform::kVkSubtract;
  const struct {
    int key;  // 0: none
    EntityRef selected;
    const char* header;
  } steps[] = {
      {0, root, "Entity: 0/3. Name: root. Class: Mesh"},
      {minus, root, "Entity: 0/3. Name: root. Class: Mesh"},
      {plus, a, "Entity: 1/3. Name: a. Class: Pivot"},
      {plus, b, "Entity: 2/3. Name: b. Class: Mesh"},
      {plus, c, "Entity: 3/3. Name: c. Class: Pivot"},
      {plus, c, "Entity: 3/3. Name: c. Class: Pivot"},
      {minus, b, "Entity: 2/3. Name: b. Class: Mesh"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.header);
    const EntityRef got = s.key ? Step(root, cam, {s.key}) : Step(root, cam);
    EXPECT_EQ(got, s.selected);
    EXPECT_EQ(At(0, 0), s.header);
  }
  // The header as drawn, read back from the screen.
  ExpectText(0, 0, "Entity: 2/3");

  // A childless entity: the carried-over selection is clamped to it, and + cannot leave it.
  const auto lone = CreatePivot();
  NameEntity(lone, "lone");
  EXPECT_EQ(Step(lone, cam), lone);
  EXPECT_EQ(At(0, 0), "Entity: 0/0. Name: lone. Class: Pivot");
  EXPECT_EQ(Step(lone, cam, {plus}), lone);
  EXPECT_EQ(At(0, 0), "Entity: 0/0. Name: lone. Class: Pivot");
}

TEST_F(InspectorTest, APreviouslySelectedDescendantTurnsWhite) {
  const CameraRef cam = CreateCamera();
  const auto root = CreatePivot();
  const MeshRef box = CreateCube(root);
  PositionEntity(box, 0, 0, 5);
  EntityColor(box, 0, 0, 255);
  EntityFX(box, 1);
  Step(root, cam, {platform::kVkNumpad0});  // overlays off: only the box is drawn
  RenderWorld();
  EXPECT_EQ(Pixel(80, 60), 0x0000FFu);

  Step(root, cam, {platform::kVkAdd});  // selects the box
  RenderWorld();
  EXPECT_EQ(Pixel(80, 60), 0x0000FFu);
  Step(root, cam);  // the selection of the last call goes back to white
  RenderWorld();
  EXPECT_EQ(Pixel(80, 60), 0xFFFFFFu);
}

// Two cameras side by side, each looking down +z at two full-bright boxes under one pivot, on
// black; the overlays are off, so a box's pixels are its brush colour. Frames run as a program
// runs them: the world drawn, the 2D layer, the inspector (or not), Flip. The boxes are read back
// before the inspector prints its page over them.
class HighlightTest : public InspectorTest {
 protected:
  static constexpr uint32_t kFirstColour = 0x28A0DC, kSecondColour = 0xD2B41E, kWhite = 0xFFFFFF;

  void SetUp() override {
    InspectorTest::SetUp();
    BuildScene();
  }

  void BuildScene() {
    for (int i = 0; i < 2; ++i) {
      cams[i] = CreateCamera();
      CameraViewport(cams[i], 80 * i, 0, 80, 120);
      CameraClsColor(cams[i], 0, 0, 0);
    }
    root = CreatePivot();
    first = Box(-4, 40, 160, 220);
    second = Box(4, 210, 180, 30);
    other = CreatePivot();
  }

  MeshRef Box(float x, float r, float g, float b) {
    const MeshRef box = CreateCube(root);
    ScaleEntity(box, 2, 2, 2);
    PositionEntity(box, x, 0, 10);
    EntityColor(box, r, g, b);
    EntityFX(box, 1);
    return box;
  }

  // The colour each box shows in each view: [box][camera]. A box is 16 pixels wide, its middle 16
  // pixels left or right of its view's middle.
  struct Shown {
    uint32_t first[2], second[2];
  };

  // One frame. `inspect` Null: the program does not call the inspector this frame.
  Shown Frame(const EntityRef& inspect, std::initializer_list<int> keys = {}) {
    for (int vk : keys) Press(vk);
    RenderWorld();
    BeginVex2D();
    Text(0, 104, "frame");
    EndVex2D();
    Shown shown{};
    for (int i = 0; i < 2; ++i) {
      shown.first[i] = Pixel(80 * i + 24, 60);
      shown.second[i] = Pixel(80 * i + 56, 60);
    }
    lines.clear();
    if (inspect) DebugEntity(inspect, cams[0]);
    platform::Flip(false);
    return shown;
  }

  // Overlays off, then the first box selected and shown white.
  void SelectFirst() {
    TDebug::cno = 0;
    TDebug::show_ents = 0;
    Frame(root, {platform::kVkAdd});
    Frame(root);
    const Shown shown = Frame(root);
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(shown.first[i], kWhite) << "camera " << i;
      ASSERT_TRUE(Near(shown.second[i], kSecondColour, 1)) << std::hex << shown.second[i];
    }
  }

 public:
  // Public, so that the cases can name what the program inspects.
  CameraRef cams[2];
  EntityRef root, other, none;
  MeshRef first, second;
};

TEST_F(HighlightTest, TheSelectionGetsItsOwnColourBackWhenTheSelectionMovesOnOrTheInspectorStops) {
  const float red = first->brush->red, green = first->brush->green, blue = first->brush->blue;
  const struct {
    const char* way;
    EntityRef HighlightTest::*inspect;  // what the program inspects from the deselecting frame on
    int key;                            // pressed before the deselecting frame; 0: none
    bool second_white;  // the highlight moves on to the second box, from the second call
  } ways[] = {
      {"- back to the pivot", &HighlightTest::root, platform::kVkSubtract, false},
      {"+ on to the second box", &HighlightTest::root, platform::kVkAdd, true},
      {"another entity inspected", &HighlightTest::other, 0, false},
      {"the inspector no longer called", &HighlightTest::none, 0, false},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.way);
    SelectFirst();
    // The last call showed the box white for this frame.
    const Shown last = w.key ? Frame(this->*w.inspect, {w.key}) : Frame(this->*w.inspect);
    EXPECT_EQ(last.first[0], kWhite);
    for (int frame = 0; frame < 4; ++frame) {
      SCOPED_TRACE(frame);
      const Shown shown = Frame(this->*w.inspect);
      for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(Near(shown.first[i], kFirstColour, 1))
            << "camera " << i << ": " << std::hex << shown.first[i];
        const uint32_t second = w.second_white && frame > 0 ? kWhite : kSecondColour;
        EXPECT_TRUE(Near(shown.second[i], second, 1))
            << "camera " << i << ": " << std::hex << shown.second[i];
      }
    }
    // The very values the program gave, not a colour rounded through 0-255.
    EXPECT_EQ(first->brush->red, red);
    EXPECT_EQ(first->brush->green, green);
    EXPECT_EQ(first->brush->blue, blue);
    // Whatever the inspector still shows white goes back too: the next case starts clean.
    Frame(none);
    Frame(none);
  }
}

TEST_F(HighlightTest, AColourTheProgramGivesTheSelectionIsTheOneItGetsBack) {
  SelectFirst();
  EntityColor(first, 200, 60, 20);  // while it is shown white
  Frame(root);
  EXPECT_EQ(Frame(root).first[1], kWhite);  // still the highlight while selected
  Frame(root, {platform::kVkSubtract});
  for (int frame = 0; frame < 3; ++frame) {
    const Shown shown = Frame(root);
    EXPECT_TRUE(Near(shown.first[0], 0xC83C14, 1)) << std::hex << shown.first[0];
    EXPECT_TRUE(Near(shown.first[1], 0xC83C14, 1)) << std::hex << shown.first[1];
  }
}

TEST_F(HighlightTest, ASelectionFreedWhileShownWhiteIsLeftAlone) {
  const struct {
    const char* when;
    bool stop_first;   // the program stops inspecting before it frees the box
    bool keep_handle;  // the program still holds the freed box
  } cases[] = {
      {"freed while inspected, handle kept", false, true},
      {"freed while inspected, handle dropped", false, false},
      {"freed after the inspector stopped, handle kept", true, true},
      {"freed after the inspector stopped, handle dropped", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    ClearWorld(1, 0, 0);
    BuildScene();
    SelectFirst();
    if (c.stop_first) Frame(none);
    FreeEntity(first);
    if (!c.keep_handle) first.reset();
    // Frames go on, with the inspector over the remaining box or (once stopped) without it.
    const EntityRef inspect = c.stop_first ? none : root;
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(frame);
      const Shown shown = Frame(inspect);
      for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(shown.first[i], 0x000000u) << std::hex << shown.first[i];
      }
    }
    // The remaining box, which the inspector may have shown white meanwhile, has its colour again
    // once the inspector has stopped.
    Frame(none);
    for (int frame = 0; frame < 2; ++frame) {
      const Shown shown = Frame(none);
      EXPECT_TRUE(Near(shown.second[1], kSecondColour, 1)) << std::hex << shown.second[1];
    }
  }
}

TEST_F(InspectorTest, StarAndSlashWalkTheSurfacesOfTheSelectedMesh) {
  const CameraRef cam = CreateCamera();
  const MeshRef mesh = MeshOfSurfaces({1, 2, 3});  // 18 vertices, 6 triangles
  Step(mesh, nullptr, {platform::kVkNumpad2});
  const int star = platform::kVkMultiply, slash = platform::kVkDivide;
  const struct {
    int key;
    const char* surface;
    const char* vertices;
    const char* triangles;
  } steps[] = {
      {star, "Surface 1/3", "Vertices: 3/18", "Triangles: 1/6"},
      {star, "Surface 2/3", "Vertices: 6/18", "Triangles: 2/6"},
      {star, "Surface 3/3", "Vertices: 9/18", "Triangles: 3/6"},
      {star, "Surface 3/3", "Vertices: 9/18", "Triangles: 3/6"},
      {slash, "Surface 2/3", "Vertices: 6/18", "Triangles: 2/6"},
      {slash, "Surface 1/3", "Vertices: 3/18", "Triangles: 1/6"},
      {slash, "Surface 1/3", "Vertices: 3/18", "Triangles: 1/6"},
  };
  // The first step starts from surface 0 (nothing selected yet, clamped to 1 by the first call).
  TDebug::surf_no = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.surface);
    Step(mesh, nullptr, {s.key});
    EXPECT_EQ(At(0, 40), "2. Surface Info");
    EXPECT_EQ(At(0, 80), s.surface);
    EXPECT_EQ(At(0, 100), s.vertices);
    EXPECT_EQ(At(0, 120), s.triangles);
    EXPECT_EQ(At(0, 160), "Alpha Enabled: 0");
    EXPECT_EQ(At(0, 200).rfind("Surf Vmin: ", 0), 0u) << At(0, 200);
    EXPECT_EQ(At(0, 220).rfind("Surf Vmax: ", 0), 0u) << At(0, 220);
  }
}

// ---- overlays ----

// A green full-bright backdrop far behind; a hidden bar (a cube stretched along x) at z = 10
// whose overlays are the only red; a blue full-bright square in front of the bar's middle. The
// surface copy is drawn without depth test, so it shows over the square; the sphere does not.
class OverlayTest : public InspectorTest {
 protected:
  void SetUp() override {
    InspectorTest::SetUp();
    BuildScene();
  }

  void BuildScene() {
    cam = CreateCamera();
    const MeshRef backdrop = CreateCube();
    ScaleEntity(backdrop, 60, 60, 1);
    PositionEntity(backdrop, 0, 0, 40);
    EntityColor(backdrop, 0, 255, 0);
    EntityFX(backdrop, 1);
    wall = CreateCube();
    ScaleEntity(wall, 0.6f, 0.6f, 0.1f);
    PositionEntity(wall, 0, 0, 3);  // nearer than the sphere's front
    EntityColor(wall, 0, 0, 255);
    EntityFX(wall, 1);
    bar = CreateCube();
    ScaleEntity(bar, 3, 0.3f, 0.3f);
    PositionEntity(bar, 0, 0, 10);
    HideEntity(bar);
  }

  struct Probe {
    uint32_t copy_over_wall;    // the bar's middle, behind the wall
    uint32_t wall_only;         // above the bar, behind the wall: sphere hidden by depth
    uint32_t copy_over_sphere;  // the bar beside the wall, inside the sphere
    uint32_t sphere_only;       // above the bar, beside the wall
    uint32_t backdrop_only;     // outside the sphere
  };
  // The overlays as the inspector's last call left them, drawn by a fresh RenderWorld.
  Probe Render() {
    RenderWorld();
    return {Pixel(80, 60), Pixel(80, 50), Pixel(100, 60), Pixel(100, 35), Pixel(80, 112)};
  }
  static void ExpectNoOverlay(const Probe& p) {
    EXPECT_EQ(p.copy_over_wall, 0x0000FFu);
    EXPECT_EQ(p.wall_only, 0x0000FFu);
    EXPECT_EQ(p.copy_over_sphere, 0x00FF00u);
    EXPECT_EQ(p.sphere_only, 0x00FF00u);
    EXPECT_EQ(p.backdrop_only, 0x00FF00u);
  }
  static void ExpectOverlays(const Probe& p) {
    // The surface copy: translucent red over the wall in front of it.
    EXPECT_GT(Red(p.copy_over_wall), 0) << std::hex << p.copy_over_wall;
    EXPECT_GT(Blue(p.copy_over_wall), 0) << std::hex << p.copy_over_wall;
    EXPECT_EQ(Green(p.copy_over_wall), 0) << std::hex << p.copy_over_wall;
    // The sphere is depth-tested: the wall hides it.
    EXPECT_EQ(p.wall_only, 0x0000FFu);
    // The sphere alone: a faint red over the backdrop.
    EXPECT_GT(Red(p.sphere_only), 0) << std::hex << p.sphere_only;
    EXPECT_GT(Green(p.sphere_only), Red(p.sphere_only)) << std::hex << p.sphere_only;
    // The copy over the sphere is redder than the sphere alone.
    EXPECT_GT(Red(p.copy_over_sphere), Red(p.sphere_only)) << std::hex << p.copy_over_sphere;
    EXPECT_GT(Green(p.copy_over_sphere), 0) << std::hex << p.copy_over_sphere;
    EXPECT_EQ(p.backdrop_only, 0x00FF00u);
  }

  CameraRef cam;
  MeshRef wall, bar;
};

TEST_F(OverlayTest, TheOverlaysShowTheSelectedMeshInWorldSpaceAndKeypadZeroTogglesThem) {
  ExpectNoOverlay(Render());
  Step(bar, cam);
  ExpectOverlays(Render());

  Step(bar, cam, {platform::kVkNumpad0});
  ExpectNoOverlay(Render());
  Step(bar, cam);
  ExpectNoOverlay(Render());
  Step(bar, cam, {platform::kVkNumpad0});
  ExpectOverlays(Render());
}

TEST_F(OverlayTest, TheOverlaysFollowTheSelectionAcrossTheWorld) {
  // First a mesh behind the camera: its overlays lie out of view.
  const MeshRef behind = CreateCube();
  PositionEntity(behind, 0, 0, -10);
  HideEntity(behind);
  Step(behind, cam);
  ExpectNoOverlay(Render());
  // Then the bar in front: the overlays are measured and culled where they are now.
  Step(bar, cam);
  ExpectOverlays(Render());
}

TEST_F(OverlayTest, SelectingAPivotHidesBothOverlaysAndPageTwoSaysSo) {
  const auto pivot = CreatePivot(bar);
  NameEntity(pivot, "hinge");
  MeshCullRadius(pivot, 6);  // a sphere shown for it would be as large as the bar's
  Step(bar, cam, {platform::kVkNumpad2});
  EXPECT_EQ(TDebug::surf_no, 1);
  EXPECT_EQ(At(0, 80), "Surface 1/1");
  ExpectOverlays(Render());

  EXPECT_EQ(Step(bar, cam, {platform::kVkAdd}), pivot);
  EXPECT_EQ(TDebug::surf_no, 0);
  EXPECT_EQ(At(0, 0), "Entity: 1/1. Name: hinge. Class: Pivot");
  EXPECT_EQ(At(0, 80), "Entity is not a mesh!");
  EXPECT_EQ(At(0, 40), "<nothing>");
  ExpectNoOverlay(Render());

  EXPECT_EQ(Step(bar, cam, {platform::kVkSubtract}), bar);
  ExpectOverlays(Render());
}

TEST_F(OverlayTest, TheOverlaysAreMadeAgainAfterClearWorld) {
  Step(bar, cam);
  ExpectOverlays(Render());

  ClearWorld(1, 0, 0);
  BuildScene();
  LogCapture log;
  Step(bar, cam);
  EXPECT_TRUE(log.lines().empty()) << log.Joined();
  ExpectOverlays(Render());
  lines.clear();
  DebugWorld();
  EXPECT_EQ(At(0, 120), "Entities: 6");  // camera, backdrop, wall, bar and the two overlays
  EXPECT_EQ(At(0, 200), "Meshes: 5");
}

// A dark scene: no ambient light, and at most a light shining away from the camera, so every face
// the cameras see is black unless it is full-bright. Two cameras side by side see the same view: a
// lit white bar with its overlays, and a lit white cube beside it that no overlay covers.
TEST_F(InspectorTest, TheOverlaysAreFullBrightRedInADarkSceneAndLeaveTheLightingOn) {
  const struct {
    const char* scene;
    bool light;
  } scenes[] = {{"no light", false}, {"a light from behind the camera's view", true}};
  for (const auto& sc : scenes) {
    SCOPED_TRACE(sc.scene);
    ClearWorld(1, 0, 0);
    AmbientLight(0, 0, 0);
    CameraRef cams[2];
    for (int i = 0; i < 2; ++i) {
      cams[i] = CreateCamera();
      CameraViewport(cams[i], 80 * i, 0, 80, 120);
      CameraClsColor(cams[i], 0, 0, 0);
    }
    if (sc.light) {
      // Shining towards the cameras: it lights no face turned to them.
      const LightRef light = CreateLight(1);
      RotateEntity(light, 0, 180, 0);
    }
    const MeshRef bar = CreateCube();
    ScaleEntity(bar, 3, 1.5f, 0.3f);
    PositionEntity(bar, 0, 0, 10);
    const MeshRef plain = CreateCube();
    PositionEntity(plain, -8, 0, 10);
    TDebug::show_ents = 1;

    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(frame);
      Step(bar, cams[0]);
      RenderWorld();
      for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The bar's middle: the surface copy over the sphere over the black bar.
        const uint32_t copy = Pixel(80 * i + 40, 60);
        EXPECT_GT(Red(copy), 140) << std::hex << copy;
        EXPECT_EQ(Green(copy), 0) << std::hex << copy;
        EXPECT_EQ(Blue(copy), 0) << std::hex << copy;
        // Above the bar, inside the sphere: the sphere alone over black.
        const uint32_t sphere = Pixel(80 * i + 40, 46);
        EXPECT_GT(Red(sphere), 50) << std::hex << sphere;
        EXPECT_LT(Red(sphere), Red(copy)) << std::hex << sphere;
        EXPECT_EQ(Green(sphere), 0) << std::hex << sphere;
        EXPECT_EQ(Blue(sphere), 0) << std::hex << sphere;
        // The program's own lit cube, drawn in the second view after the first view's overlays,
        // is still lit: black.
        EXPECT_EQ(Pixel(80 * i + 8, 60), 0x000000u);
      }
    }
  }
}

// The program's last space transform and projection are its own: the inspector works out its
// world-space surface copy and its marks without leaving its results in their place.
TEST_F(InspectorTest, TheProgramsTransformAndProjectionResultsSurviveTheInspector) {
  const CameraRef cam = CreateCamera();
  const MeshRef mesh = MeshOfSurfaces({2});
  PositionEntity(mesh, 1, 2, 10);
  TurnEntity(mesh, 10, 20, 30);
  const auto frame = CreatePivot();
  PositionEntity(frame, -3, 4, 5);
  RotateEntity(frame, 0, 45, 0);
  RenderWorld();

  const struct {
    const char* program;
    std::function<void()> call;
  } programs[] = {
      {"TFormPoint", [&] { TFormPoint(7, -6, 5, frame, nullptr); }},
      {"TFormVector", [&] { TFormVector(0.5f, 1.5f, -2.5f, nullptr, frame); }},
      {"TFormNormal", [&] { TFormNormal(3, 0, 4, frame, mesh); }},
  };
  const struct {
    const char* inspector;
    std::function<void()> call;
  } inspectors[] = {
      {"a frame of DebugEntity", [&] { Step(mesh, cam); }},
      {"UpdateSurface", [&] { UpdateSurface(mesh, GetSurface(mesh, 1)); }},
      {"UpdateMarker", [&] { UpdateMarker(mesh, cam); }},
  };
  for (const auto& p : programs) {
    for (const auto& in : inspectors) {
      SCOPED_TRACE(std::string(p.program) + " then " + in.inspector);
      CameraProject(cam, -2, 3, 25);
      p.call();
      const float tformed[3] = {TFormedX(), TFormedY(), TFormedZ()};
      const float projected[3] = {ProjectedX(), ProjectedY(), ProjectedZ()};
      in.call();
      EXPECT_EQ(TFormedX(), tformed[0]);
      EXPECT_EQ(TFormedY(), tformed[1]);
      EXPECT_EQ(TFormedZ(), tformed[2]);
      EXPECT_EQ(ProjectedX(), projected[0]);
      EXPECT_EQ(ProjectedY(), projected[1]);
      EXPECT_EQ(ProjectedZ(), projected[2]);
    }
  }
  // And the inspector did its work: the surface copy and both marks.
  Step(mesh, cam);
  RenderWorld();
  EXPECT_EQ(TDebug::debug_surf->CountTriangles(), 2);
  EXPECT_NE(At(0, 0), "<nothing>");
  const auto printed = [this](const char* text) {
    return std::any_of(lines.begin(), lines.end(),
                       [text](const Line& l) { return l.text == text; });
  };
  EXPECT_TRUE(printed("X"));
  EXPECT_TRUE(printed("O"));
}

// ---- pages ----

TEST_F(InspectorTest, PageOneShowsRoundingNoiseAsZeroButATenThousandthAsItIs) {
  const CameraRef cam = CreateCamera();
  const auto p = CreatePivot();
  PositionEntity(p, 0.00005f, -0.0001f, 7);
  RotateEntity(p, 0, 90, 0);  // the matrix's cosines are rounding noise, about -4.4e-8
  Step(p, nullptr);
  const std::vector<Line> expected = {
      {0, 0, "Entity: 0/0. Name: . Class: Pivot"},
      {0, 40, "1. Entity Position Info"},
      {0, 80, "Global:"},
      {0, 100, "X: 0.00000000"},
      {0, 120, "Y: -9.99999975e-05"},
      {0, 140, "Z: 7.00000000"},
      {0, 160, "Pitch: 0.00000000"},
      {0, 180, "Yaw: 90.0000000"},
      {0, 200, "Roll: 0.00000000"},
      {0, 240, "Local:"},
      {0, 260, "X: 0.00000000"},
      {0, 280, "Y: -9.99999975e-05"},
      {0, 300, "Z: 7.00000000"},
      {0, 320, "Pitch: 0.00000000"},
      {0, 340, "Yaw: 90.0000000"},
      {0, 360, "Roll: 0.00000000"},
      // Element [i][r] at (100 i, 400 + 20 r): a turn of 90 degrees about y, then the translation
      // in the stored frame (z negated).
      {0, 400, "0.00000000"},
      {0, 420, "0.00000000"},
      {0, 440, "-1.00000000"},
      {0, 460, "0.00000000"},
      {100, 400, "0.00000000"},
      {100, 420, "1.00000000"},
      {100, 440, "0.00000000"},
      {100, 460, "0.00000000"},
      {200, 400, "1.00000000"},
      {200, 420, "0.00000000"},
      {200, 440, "0.00000000"},
      {200, 460, "0.00000000"},
      {300, 400, "0.00000000"},
      {300, 420, "-9.99999975e-05"},
      {300, 440, "-7.00000000"},
      {300, 460, "1.00000000"},
  };
  std::vector<Line> sorted = lines;
  std::sort(sorted.begin(), sorted.end(),
            [](const Line& l, const Line& r) { return std::tie(l.x, l.y) < std::tie(r.x, r.y); });
  std::vector<Line> want = expected;
  std::sort(want.begin(), want.end(),
            [](const Line& l, const Line& r) { return std::tie(l.x, l.y) < std::tie(r.x, r.y); });
  EXPECT_EQ(sorted, want);
}

TEST_F(InspectorTest, PageThreeListsBothBrushesWithTheLayersPresent) {
  TempDir dir;
  const std::string file = dir.File("green.bmp");
  ASSERT_TRUE(b3d::SaveBytes(testing::EncodeBmp24(testing::FlatImage(4, 4, 0xFF00FF00)), file));
  const TextureRef tex = LoadTexture(file);
  ASSERT_NE(tex, nullptr);

  const CameraRef cam = CreateCamera();
  const MeshRef mesh = MeshOfSurfaces({1});
  const BrushRef paint = CreateBrush(0, 255, 0);
  NameEntity(mesh, "m");
  BrushTexture(paint, tex, 0, 1);  // layer 1 only
  BrushBlend(paint, 3);
  PaintSurface(GetSurface(mesh, 1), paint);
  EntityColor(mesh, 255, 0, 0);
  EntityFX(mesh, 16);

  Step(mesh, nullptr, {platform::kVkNumpad3});
  const std::vector<Line> expected = {
      {0, 40, "3. Brush Info"},
      {0, 80, "Surface 1/1 Brush:"},
      {0, 100, "Name: "},
      {0, 120, "Red: 0.00000000"},
      {0, 140, "Green: 1.00000000"},
      {0, 160, "Blue: 0.00000000"},
      {0, 180, "Alpha: 1.00000000"},
      {0, 200, "Blend: 3"},
      {0, 220, "FX: 0"},
      {0, 300, "Tex1 Name: " + file},
      {0, 320, "Tex1 Flags: 9"},  // colour, with the default filter's mipmapping
      {0, 340, "Tex1 Blend: 2"},
      {200, 80, "Entity Brush:"},
      {200, 100, "Name: "},
      {200, 120, "Red: 1.00000000"},
      {200, 140, "Green: 0.00000000"},
      {200, 160, "Blue: 0.00000000"},
      {200, 180, "Alpha: 1.00000000"},
      {200, 200, "Blend: 0"},
      {200, 220, "FX: 16"},
  };
  for (const Line& line : expected) EXPECT_EQ(At(line.x, line.y), line.text);
  // Layer 0 is empty in the surface brush, and the entity brush has no layer at all.
  for (int y : {240, 260, 280, 360}) {
    EXPECT_EQ(At(0, y), "<nothing>") << y;
    EXPECT_EQ(At(200, y), "<nothing>") << y;
  }
  EXPECT_EQ(lines.size(), expected.size() + 1);  // and the header

  // A mesh without surfaces: no surface column, the entity column as before.
  const MeshRef bare = CreateMesh();
  Step(bare, nullptr);
  EXPECT_EQ(At(0, 80), "<nothing>");
  EXPECT_EQ(At(0, 100), "No surface");
  EXPECT_EQ(At(200, 80), "Entity Brush:");
  EXPECT_EQ(At(200, 120), "Red: 1.00000000");
}

TEST_F(InspectorTest, PagesFourAndFiveShowTheCameraLine) {
  const CameraRef cam = CreateCamera();
  const MeshRef seen = CreateCube();
  PositionEntity(seen, 0, 0, 10);
  const MeshRef behind = CreateCube();
  PositionEntity(behind, 0, 0, -10);
  RenderWorld();  // culling answers for the view as last rendered
  const float in_view = EntityInView(seen, cam);
  ASSERT_GT(in_view, 0.0f);

  for (int page : {platform::kVkNumpad4, platform::kVkNumpad5}) {
    SCOPED_TRACE(page);
    Step(seen, cam, {page});
    EXPECT_EQ(At(0, 40), "3. Camera Info");
    const std::string line = At(0, 80);
    ASSERT_EQ(line.rfind("EntityInView: ", 0), 0u) << line;
    EXPECT_FLOAT_EQ(std::stof(line.substr(14)), in_view);
    EXPECT_EQ(line.size(), std::string("EntityInView: ").size() + 10) << "nine digits: " << line;

    Step(behind, cam);
    EXPECT_EQ(At(0, 80), "EntityInView: 0.00000000");
    Step(seen, nullptr);
    EXPECT_EQ(At(0, 80), "Camera entity not specified!");
  }
}

// ---- marker ----

TEST_F(InspectorTest, TheMarkerPrintsXAtTheCentreAndOAtTheOrigin) {
  const CameraRef cam = CreateCamera();
  CameraClsColor(cam, 0, 0, 0);
  // Geometry from x = 0 to 4: the box's middle lies 2 to the right of the origin.
  const MeshRef mesh = CreateMesh();
  const SurfaceRef surf = CreateSurface(mesh);
  AddVertex(surf, 0, -0.5f, 0);
  AddVertex(surf, 0, 0.5f, 0);
  AddVertex(surf, 4, 0.5f, 0);
  AddTriangle(surf, 0, 1, 2);
  HideEntity(mesh);
  PositionEntity(mesh, -2, 0, 10);
  Step(mesh, cam, {platform::kVkNumpad0});  // overlays off: the marks stand on black

  CameraProject(cam, 0, 0, 10);
  const int cx = static_cast<int>(ProjectedX()), cy = static_cast<int>(ProjectedY());
  CameraProject(cam, -2, 0, 10);
  const int ox = static_cast<int>(ProjectedX()), oy = static_cast<int>(ProjectedY());
  ASSERT_NE(cx, ox);
  EXPECT_EQ(At(cx, cy), "X");
  EXPECT_EQ(At(ox, oy), "O");
  ExpectGlyph(cx, cy, 'X');
  ExpectGlyph(ox, oy, 'O');

  // Without a camera there is no marker.
  Step(mesh, nullptr);
  EXPECT_EQ(At(cx, cy), "<nothing>");
  EXPECT_EQ(At(ox, oy), "<nothing>");
}

// ---- misuse ----

TEST_F(InspectorTest, NullAndFreedEntitiesAreRefusedWithOneLogLine) {
  const CameraRef cam = CreateCamera();
  const MeshRef freed = CreateCube();
  FreeEntity(freed);
  const MeshRef live = CreateCube();
  const struct {
    const char* name;
    std::function<void()> call;
  } calls[] = {
      {"DebugEntity(Null)", [&] { EXPECT_EQ(DebugEntity(nullptr, cam), nullptr); }},
      {"DebugEntity(freed)", [&] { EXPECT_EQ(DebugEntity(freed, cam), freed); }},
      {"UpdateBoundingSphere(freed)", [&] { UpdateBoundingSphere(freed); }},
      {"UpdateSurface(freed)", [&] { UpdateSurface(freed, GetSurface(live, 1)); }},
      {"UpdateMarker(freed)", [&] { UpdateMarker(freed, cam); }},
      {"EntityInfo1(Null)", [&] { EntityInfo1(nullptr); }},
      {"EntityInfo2(freed)", [&] { EntityInfo2(freed, nullptr); }},
      {"EntityInfo3(Null)", [&] { EntityInfo3(nullptr, nullptr); }},
      {"EntityInfo4(freed)", [&] { EntityInfo4(freed, cam); }},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.name);
    lines.clear();
    LogCapture log;
    c.call();
    EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
    EXPECT_TRUE(lines.empty());
  }
  EXPECT_EQ(TDebug::bounding_sphere, nullptr);
  EXPECT_EQ(TDebug::debug_mesh, nullptr);

  // A Null camera is no misuse: no marker, nothing logged.
  LogCapture log;
  UpdateMarker(live, nullptr);
  EXPECT_TRUE(log.lines().empty()) << log.Joined();
  EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace tessel
