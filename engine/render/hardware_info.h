// THardwareInfo: what the OpenGL driver is and offers, probed once when graphics open.
//
// Capability flags come from the extension string: a flag is 1 when its extension name occurs
// anywhere in it as a plain substring. The report lists the driver, three limits and every
// extension name that is followed by a space.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

class THardwareInfo {
 public:
  inline static int32_t ScreenWidth = 0, ScreenHeight = 0, ScreenDepth = 0, ScreenHertz = 0;
  inline static std::string Vendor, Renderer, OGLVersion, Extensions;
  inline static int32_t VBOSupport = 0;       // GL_ARB_vertex_buffer_object
  inline static int32_t GLTCSupport = 0;      // GL_ARB_texture_compression
  inline static int32_t S3TCSupport = 0;      // GL_EXT_texture_compression_s3tc
  inline static int32_t AnIsoSupport = 0;     // GL_EXT_texture_filter_anisotropic
  inline static int32_t MultiTexSupport = 0;  // GL_ARB_multitexture
  inline static int32_t TexBlendSupport = 0;  // GL_EXT_texture_env_combine, else the ARB name
  inline static int32_t CubemapSupport = 0;   // GL_ARB_texture_cube_map
  inline static int32_t DepthmapSupport = 0;  // GL_ARB_depth_texture
  inline static int32_t VPSupport = 0;        // GL_ARB_vertex_program
  inline static int32_t FPSupport = 0;        // GL_ARB_fragment_program
  inline static int32_t ShaderSupport = 0;    // GL_ARB_shader_objects with both shader kinds
  inline static int32_t VSSupport = 0;        // GL_ARB_vertex_shader
  inline static int32_t FSSupport = 0;        // GL_ARB_fragment_shader
  inline static int32_t SLSupport = 0;        // GL_ARB_shading_language_100
  inline static int32_t MaxTextures = 0;      // GL_MAX_TEXTURE_UNITS
  inline static int32_t MaxTexSize = 0;       // GL_MAX_TEXTURE_SIZE
  inline static int32_t MaxLights = 0;        // GL_MAX_LIGHTS

  // Fills every variable from the current context.
  static int GetInfo();
  // The report on standard output (log 0) or in "TesselLog.txt" in the current directory (rewritten).
  static int DisplayInfo(int log = 0);

  // The capability flags for an extension string (what GetInfo does after reading the strings).
  static void SetFlagsFromExtensions(const std::string& extensions);
  // The report's lines, in order.
  static std::vector<std::string> ReportLines();
  // Every name of `extensions` that is followed by a space.
  static std::vector<std::string> ExtensionNames(const std::string& extensions);

  static void ResetClassState();
};

}  // namespace tessel
