/*
 * Probes the current OpenGL context and keeps what it finds in THardwareInfo's static fields,
 * which every method here reads or writes. GetInfo reads the driver strings, derives the
 * capability flags from the extension string, and queries three limits, so it needs a current
 * context. ReportLines formats those fields, and DisplayInfo prints them or writes them to a log
 * file. ResetClassState returns every field to zero or empty.
 */
#include "engine/render/hardware_info.h"

#include <GL/glew.h>

#include "platform/console.h"
#include "platform/files.h"

namespace tessel {
namespace {

// A match anywhere counts, so a name that begins a longer extension's name is also reported as
// present.
int32_t Has(const std::string& extensions, const char* name) {
  return extensions.find(name) != std::string::npos ? 1 : 0;
}

// A null from glGetString, as with no current context, becomes an empty string.
std::string GLText(GLenum name) {
  const GLubyte* text = glGetString(name);
  return text ? reinterpret_cast<const char*>(text) : std::string();
}

// The value starts at 0, so a query that writes nothing reports 0.
int32_t GLInteger(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

}  // namespace

void THardwareInfo::SetFlagsFromExtensions(const std::string& ext) {
  VBOSupport = Has(ext, "GL_ARB_vertex_buffer_object");
  GLTCSupport = Has(ext, "GL_ARB_texture_compression");
  S3TCSupport = Has(ext, "GL_EXT_texture_compression_s3tc");
  AnIsoSupport = Has(ext, "GL_EXT_texture_filter_anisotropic");
  MultiTexSupport = Has(ext, "GL_ARB_multitexture");
  TexBlendSupport = Has(ext, "GL_EXT_texture_env_combine");
  // Either the EXT or the ARB spelling sets TexBlendSupport.
  if (!TexBlendSupport) TexBlendSupport = Has(ext, "GL_ARB_texture_env_combine");
  CubemapSupport = Has(ext, "GL_ARB_texture_cube_map");
  DepthmapSupport = Has(ext, "GL_ARB_depth_texture");
  VPSupport = Has(ext, "GL_ARB_vertex_program");
  FPSupport = Has(ext, "GL_ARB_fragment_program");
  ShaderSupport = Has(ext, "GL_ARB_shader_objects");
  VSSupport = Has(ext, "GL_ARB_vertex_shader");
  FSSupport = Has(ext, "GL_ARB_fragment_shader");
  SLSupport = Has(ext, "GL_ARB_shading_language_100");
  // With only the vertex shader listed, ShaderSupport ends 0 even when GL_ARB_shader_objects is
  // present.
  if (!VSSupport || !FSSupport) ShaderSupport = 0;
}

int THardwareInfo::GetInfo() {
  Vendor = GLText(GL_VENDOR);
  Renderer = GLText(GL_RENDERER);
  OGLVersion = GLText(GL_VERSION);
  Extensions = GLText(GL_EXTENSIONS);
  // This must follow the read of Extensions, because the flags are parsed from that field.
  SetFlagsFromExtensions(Extensions);
  MaxTextures = GLInteger(GL_MAX_TEXTURE_UNITS);
  MaxTexSize = GLInteger(GL_MAX_TEXTURE_SIZE);
  MaxLights = GLInteger(GL_MAX_LIGHTS);
  // Returns 0 whatever the probe found.
  return 0;
}

std::vector<std::string> THardwareInfo::ExtensionNames(const std::string& extensions) {
  std::vector<std::string> names;
  size_t pos = 0;
  // Each name ends at a space, and pos moves past it: "A B " gives A and B, "A B" gives only A,
  // and an empty string gives none.
  for (size_t space; (space = extensions.find(' ', pos)) != std::string::npos; pos = space + 1) {
    names.push_back(extensions.substr(pos, space - pos));
  }
  return names;
}

std::vector<std::string> THardwareInfo::ReportLines() {
  std::vector<std::string> lines = {
      "Tessel Hardwareinfo:",
      "",
      "Vendor:         " + Vendor,
      "Renderer:       " + Renderer,
      "OpenGL-Version: " + OGLVersion,
      "",
      "Max Texture Units: " + std::to_string(MaxTextures),
      "Max Texture Size:  " + std::to_string(MaxTexSize),
      "Max Lights:        " + std::to_string(MaxLights),
      "",
      "OpenGL Extensions:",
  };
  for (auto& name : ExtensionNames(Extensions)) lines.push_back(std::move(name));
  lines.push_back("");
  lines.push_back("- Ready -");
  return lines;
}

int THardwareInfo::DisplayInfo(int log) {
  const std::vector<std::string> lines = ReportLines();
  if (log == 0) {
    for (const auto& line : lines) platform::Print(line);
    return 0;
  }
  platform::TextWriter file("TesselLog.txt");
  // If the file cannot be opened, the report is not written, and the debug log names the directory
  // that was tried.
  if (!file.ok()) {
    platform::DebugLog("DisplayInfo: cannot write TesselLog.txt in " + platform::CurrentDir());
    return 0;
  }
  for (const auto& line : lines) file.WriteLine(line);
  file.Close();
  return 0;
}

// Afterwards every flag reads as unsupported until GetInfo runs again.
void THardwareInfo::ResetClassState() {
  ScreenWidth = ScreenHeight = ScreenDepth = ScreenHertz = 0;
  Vendor.clear();
  Renderer.clear();
  OGLVersion.clear();
  Extensions.clear();
  VBOSupport = GLTCSupport = S3TCSupport = AnIsoSupport = MultiTexSupport = TexBlendSupport = 0;
  CubemapSupport = DepthmapSupport = VPSupport = FPSupport = ShaderSupport = 0;
  VSSupport = FSSupport = SLSupport = 0;
  MaxTextures = MaxTexSize = MaxLights = 0;
}

}  // namespace tessel
