// The hardware probe's flags from extension strings, and the report.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <tessel.h>

#include "support/temp_dir.h"

namespace tessel {
namespace {

// No window is opened here; the probe fields are set directly, and both resets keep one test's
// flags and strings from reaching the next.
class HardwareInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { RestoreStartValues(); }
  void TearDown() override { RestoreStartValues(); }
};

// Each case feeds one string to SetFlagsFromExtensions and checks one flag.
TEST_F(HardwareInfoTest, FlagsFollowExtensionNames) {
  struct Case {
    const char* extensions;
    int32_t* flag;
    int expected;
  };
  const Case cases[] = {
      {"GL_ARB_vertex_buffer_object ", &THardwareInfo::VBOSupport, 1},
      {"GL_ARB_multitexture ", &THardwareInfo::VBOSupport, 0},
      {"GL_ARB_texture_compression ", &THardwareInfo::GLTCSupport, 1},
      {"GL_EXT_texture_compression_s3tc ", &THardwareInfo::S3TCSupport, 1},
      {"GL_EXT_texture_filter_anisotropic ", &THardwareInfo::AnIsoSupport, 1},
      {"GL_ARB_multitexture ", &THardwareInfo::MultiTexSupport, 1},
      {"GL_ARB_texture_cube_map ", &THardwareInfo::CubemapSupport, 1},
      {"GL_ARB_depth_texture ", &THardwareInfo::DepthmapSupport, 1},
      {"GL_ARB_vertex_program ", &THardwareInfo::VPSupport, 1},
      {"GL_ARB_fragment_program ", &THardwareInfo::FPSupport, 1},
      {"GL_ARB_shading_language_100 ", &THardwareInfo::SLSupport, 1},
      // Texture-combine: either name will do.
      {"GL_EXT_texture_env_combine ", &THardwareInfo::TexBlendSupport, 1},
      {"GL_ARB_texture_env_combine", &THardwareInfo::TexBlendSupport, 1},
      {"GL_ARB_texture_env_add ", &THardwareInfo::TexBlendSupport, 0},
      // A plain substring is enough: no whole-word check.
      {"XGL_ARB_vertex_buffer_objectX", &THardwareInfo::VBOSupport, 1},
      // Shader objects count only with both shader kinds.
      {"GL_ARB_vertex_shader GL_ARB_shader_objects ", &THardwareInfo::ShaderSupport, 0},
      {"GL_ARB_fragment_shader GL_ARB_shader_objects ", &THardwareInfo::ShaderSupport, 0},
      {"GL_ARB_vertex_shader GL_ARB_fragment_shader GL_ARB_shader_objects ",
       &THardwareInfo::ShaderSupport, 1},
      {"GL_ARB_vertex_shader GL_ARB_fragment_shader ", &THardwareInfo::ShaderSupport, 0},
  };
  // Order matters. The multitexture case expects VBOSupport 0 right after a case set it to 1,
  // which shows that each call recomputes every flag rather than keeping earlier ones.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extensions);
    THardwareInfo::SetFlagsFromExtensions(c.extensions);
    EXPECT_EQ(*c.flag, c.expected);
  }
}

// A name ends only at a space, so text after the last space is dropped: "GL_A GL_B" gives only
// GL_A. Two spaces in a row give an empty name between them.
TEST_F(HardwareInfoTest, ExtensionNamesNeedATrailingSpace) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(THardwareInfo::ExtensionNames("GL_A GL_B "), (Names{"GL_A", "GL_B"}));
  EXPECT_EQ(THardwareInfo::ExtensionNames("GL_A GL_B"), (Names{"GL_A"}));
  EXPECT_EQ(THardwareInfo::ExtensionNames(""), Names{});
  EXPECT_EQ(THardwareInfo::ExtensionNames("GL_A  GL_B "), (Names{"GL_A", "", "GL_B"}));
}

// These are fixed driver values, so the report can be compared byte for byte. The extension string
// ends in a space so that both names come out.
void SetDriver() {
  THardwareInfo::Vendor = "Acme";
  THardwareInfo::Renderer = "Soft 1";
  THardwareInfo::OGLVersion = "4.5 (Compatibility Profile)";
  THardwareInfo::Extensions = "GL_ONE GL_TWO ";
  THardwareInfo::MaxTextures = 8;
  THardwareInfo::MaxTexSize = 16384;
  THardwareInfo::MaxLights = 8;
}

// The extensions appear one per line, as ExtensionNames splits them.
const char* const kReport[] = {
    "Tessel Hardwareinfo:",
    "",
    "Vendor:         Acme",
    "Renderer:       Soft 1",
    "OpenGL-Version: 4.5 (Compatibility Profile)",
    "",
    "Max Texture Units: 8",
    "Max Texture Size:  16384",
    "Max Lights:        8",
    "",
    "OpenGL Extensions:",
    "GL_ONE",
    "GL_TWO",
    "",
    "- Ready -",
};

TEST_F(HardwareInfoTest, ReportToTheConsole) {
  SetDriver();
  ::testing::internal::CaptureStdout();
  // Argument 0 prints the report to standard output, each line ending in "\n".
  DisplayInfo(0);
  std::string expected;
  for (const char* line : kReport) expected += std::string(line) + "\n";
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected);
}

// Argument 1 writes TesselLog.txt in the current directory. Writing twice and finding one copy
// shows the file is replaced, not appended to.
TEST_F(HardwareInfoTest, ReportFileIsRewrittenWithCrLfLines) {
  testing::TempDir dir;
  {
    platform::ScopedCurrentDir in(dir.path().string());
    // Asserting entry keeps DisplayInfo from writing into whatever directory the test started in.
    ASSERT_TRUE(in.entered());
    SetDriver();
    DisplayInfo(1);
    DisplayInfo(1);
  }
  // The file is opened in binary mode so the "\r\n" endings are read back unchanged.
  std::ifstream file(dir.File("TesselLog.txt"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::string expected;
  for (const char* line : kReport) expected += std::string(line) + "\r\n";
  EXPECT_EQ(bytes, expected);
}

}  // namespace
}  // namespace tessel
