// The floor: the triangles and states Tessel hands the driver for a workload, drawn by a bare
// OpenGL program (SDL2, OpenGL and GLEW, as the engine's platform layer uses them; no engine code)
// in the cheapest way measured on this driver. Its frame time is what no engine can go below here.
//
//   tessel_floor a|b [--frames N] [--size WxH] [--method M] [--screenshot FILE.ppm]
//   tessel_floor flythrough --course FILE [--frames N] [--method M] [--screenshot FILE.ppm]
//
// a: the crowd's 10,000 moving cubes (white, unlit, depth test and writes, back faces culled);
// b: its 10,000 moving 2 x 2 sprites (a 32 x 32 dot, trilinear, modulated by white, added with
// source alpha, depth test without writes), 640 x 360 by default, 300 timed frames.
// flythrough: a course recorded by tessel_flythrough --bench N --record FILE, at its window size,
// every recorded frame timed. It draws what Tessel draws: each grid copy whose fade leaves it some
// alpha, and in it each 64-triangle run of the star surfaces whose box the view may see,
// neighbours merged, tested as Tessel tests them; texture times vertex colour doubled, alpha times
// the copy's fade, added with source alpha, depth test without writes, back faces culled. The
// 2D readout Tessel's program writes over the frame is left out.
//
// Methods (the default is the fastest measured here: instanced for a, where stream is within a
// few per cent, and stream for b and the fly-through):
//   a, b:        stream    every vertex placed on the CPU into one streamed buffer (cubes as 8
//                          corners under static indices), one glDrawRangeElements
//                instanced a static model, one instanced draw of the entities in view, placed
//                          by a vertex shader from a streamed per-entity array
//                matrix    one glLoadMatrixf and one draw call per entity from a static buffer
//   flythrough:  stream    every star re-faced on the CPU into one streamed buffer; one shader,
//                          a uniform offset and fade per grid copy, one call per visible stretch
//                shader    the same calls with the re-facing in the vertex shader, nothing streamed
//                fixed     stream's buffer and calls through the fixed-function pipeline, the
//                          fade as a second texture stage as the engine applies it
// Crowd entities whose bounding spheres lie outside the view are left out, as the engine culls
// them. The window is the cheapest the pictures need (no destination alpha, stencil or
// accumulation buffer, which the engine's default window has).
//
// Prints "<what> median X ms p95 ..." of the whole frame (placing, drawing, buffer swap) after 10
// warm-up frames, and a check line with the triangles drawn per frame (for the fly-through also
// the copies line of tessel_flythrough --bench: triangles drawn over those of one copy).
#include <GL/glew.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../../app/recording_file.h"
#include "../workloads/figures.h"

namespace {

using workload::Clock;
using workload::Ms;

constexpr int kWarmUp = 10;

// --screenshot: the last frame is written here as a binary PPM before its buffer swap.
std::string g_screenshot;
constexpr double kPi = 3.14159265358979323846;

// ---- window ----

struct Window {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
};

// The engine's default window: compatibility profile, 8 bits a colour channel, no destination
// alpha, double-buffered, 24-bit depth.
bool OpenWindow(int width, int height, Window* w) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "tessel_floor: SDL_Init: %s\n", SDL_GetError());
    return false;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  w->window = SDL_CreateWindow("Tessel floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  if (!w->window) {
    std::fprintf(stderr, "tessel_floor: cannot open a window: %s\n", SDL_GetError());
    return false;
  }
  w->context = SDL_GL_CreateContext(w->window);
  if (!w->context) {
    std::fprintf(stderr, "tessel_floor: cannot create an OpenGL context: %s\n", SDL_GetError());
    return false;
  }
  glewExperimental = GL_TRUE;
  glewInit();
  glGetError();  // GLEW's probe may leave an error behind
  SDL_GL_SetSwapInterval(0);
  glViewport(0, 0, width, height);
  return true;
}

void CloseWindow(Window& w) {
  if (w.context) SDL_GL_DeleteContext(w.context);
  if (w.window) SDL_DestroyWindow(w.window);
  SDL_Quit();
}

// Reads the back buffer into g_screenshot (rows bottom first in OpenGL, written top first).
void SaveScreenshot(const Window& w) {
  int width = 0, height = 0;
  SDL_GetWindowSize(w.window, &width, &height);
  std::vector<uint8_t> px(static_cast<size_t>(3 * width * height));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, px.data());
  std::FILE* f = std::fopen(g_screenshot.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "tessel_floor: cannot write %s\n", g_screenshot.c_str());
    return;
  }
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  for (int y = height - 1; y >= 0; --y)
    std::fwrite(&px[static_cast<size_t>(3 * width * y)], 1, static_cast<size_t>(3 * width), f);
  std::fclose(f);
}

// The camera's clear. A depth mask left off would keep the depth buffer from clearing.
void ClearFrame(bool depth_writes) {
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!depth_writes) glDepthMask(GL_FALSE);
}

void EndFrame(const Window& w, bool last) {
  if (last && !g_screenshot.empty()) SaveScreenshot(w);
  SDL_GL_SwapWindow(w.window);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
  }
}

// ---- matrices (column-major, as OpenGL takes them) ----

struct Mat4 {
  float m[16];
};

// The engine's lens: glFrustum of a vertical field of view `fovy_deg` over [near, far].
Mat4 Frustum(double fovy_deg, double aspect, double near_range, double far_range) {
  const double half = fovy_deg * 0.5 * kPi / 180.0;
  const double top = near_range / std::cos(half) * std::sin(half), right = aspect * top;
  Mat4 p{};
  p.m[0] = static_cast<float>(near_range / right);
  p.m[5] = static_cast<float>(near_range / top);
  p.m[10] = static_cast<float>(-(far_range + near_range) / (far_range - near_range));
  p.m[11] = -1.0f;
  p.m[14] = static_cast<float>(-2.0 * far_range * near_range / (far_range - near_range));
  return p;
}

Mat4 Multiply(const Mat4& a, const Mat4& b) {
  Mat4 r{};
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += static_cast<double>(a.m[4 * k + row]) * b.m[4 * c + k];
      r.m[4 * c + row] = static_cast<float>(s);
    }
  }
  return r;
}

// The scenes are in the engine's frame (x right, y up, z forward); OpenGL's eye looks down -z.
// A camera at `pos` with axes right, up, forward: eye = (R.(p - pos), U.(p - pos), -F.(p - pos)).
Mat4 View(const float* pos, const float* right, const float* up, const float* fwd) {
  Mat4 v{};
  for (int i = 0; i < 3; ++i) {
    v.m[4 * i + 0] = right[i];
    v.m[4 * i + 1] = up[i];
    v.m[4 * i + 2] = -fwd[i];
  }
  const auto dot = [&](const float* a) { return a[0] * pos[0] + a[1] * pos[1] + a[2] * pos[2]; };
  v.m[12] = -dot(right);
  v.m[13] = -dot(up);
  v.m[14] = dot(fwd);
  v.m[15] = 1.0f;
  return v;
}

// Zoom 1 spans 90 degrees across the view.
double VerticalFovForZoom1(double aspect) { return 2.0 * std::atan(1.0 / aspect) * 180.0 / kPi; }

// ---- shaders ----

GLuint Compile(GLenum type, const char* source) {
  const GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    std::fprintf(stderr, "tessel_floor: shader: %s\n", log);
    std::exit(1);
  }
  return s;
}

GLuint Program(const char* vs, const char* fs) {
  const GLuint p = glCreateProgram();
  glAttachShader(p, Compile(GL_VERTEX_SHADER, vs));
  glAttachShader(p, Compile(GL_FRAGMENT_SHADER, fs));
  glLinkProgram(p);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    std::fprintf(stderr, "tessel_floor: program: %s\n", log);
    std::exit(1);
  }
  return p;
}

// ---- textures ----

// RGBA8 with its mipmap chain, trilinear, repeating: the engine's default texture flags.
GLuint Texture(int w, int h, const std::vector<uint8_t>& rgba) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  return name;
}

// The crowd's sprite: a 32 x 32 white dot whose alpha falls off linearly to 0 at the edge.
GLuint DotTexture() {
  constexpr int kSide = 32;
  std::vector<uint8_t> px(4 * kSide * kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const double dx = x + 0.5 - kSide / 2.0, dy = y + 0.5 - kSide / 2.0;
      const double a = std::clamp(1.0 - std::sqrt(dx * dx + dy * dy) / (kSide / 2.0), 0.0, 1.0);
      uint8_t* p = &px[static_cast<size_t>(4 * (y * kSide + x))];
      p[0] = p[1] = p[2] = 255;
      p[3] = static_cast<uint8_t>(std::lround(a * 255.0));
    }
  }
  return Texture(kSide, kSide, px);
}

// An uncompressed 24- or 32-bit TGA (the fly-through's star), or 0.
GLuint TgaTexture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (d.size() < 18 || d[2] != 2 || (d[16] != 24 && d[16] != 32)) return 0;
  const int w = d[12] | (d[13] << 8), h = d[14] | (d[15] << 8), bpp = d[16] / 8;
  const size_t at = 18 + d[0];
  if (d.size() < at + static_cast<size_t>(w * h * bpp)) return 0;
  const bool top_down = (d[17] & 0x20) != 0;
  std::vector<uint8_t> px(static_cast<size_t>(4 * w * h));
  for (int y = 0; y < h; ++y) {
    // Rows top first, as the engine's pixmaps hold them.
    const int src_row = top_down ? y : h - 1 - y;
    for (int x = 0; x < w; ++x) {
      const uint8_t* s = &d[at + static_cast<size_t>((src_row * w + x) * bpp)];
      uint8_t* p = &px[static_cast<size_t>(4 * (y * w + x))];
      p[0] = s[2];
      p[1] = s[1];
      p[2] = s[0];
      p[3] = bpp == 4 ? s[3] : 255;
    }
  }
  return Texture(w, h, px);
}

// ---- frame loop ----

struct Result {
  std::vector<double> frame_ms;
  std::vector<double> triangles;
};

void PrintResult(const char* name, const char* method, const Result& r) {
  char what[64];
  std::snprintf(what, sizeof what, "%s %s", name, method);
  workload::PrintFigure(what, r.frame_ms);
  std::vector<double> t = r.triangles;
  std::sort(t.begin(), t.end());
  if (!t.empty()) {
    std::printf("check triangles per frame median %.0f min %.0f max %.0f\n", t[t.size() / 2],
                t.front(), t.back());
  }
}

// ---- (a) cubes and (b) sprites ----

constexpr int kEntities = 10000;

// Grid place of entity i.
void GridPlace(int i, float* p) {
  p[0] = static_cast<float>(((i % 100) - 49.5) * 4.0);
  p[1] = static_cast<float>(((i / 100) - 49.5) * 4.0);
  p[2] = 300.0f;
}

// The cube's eight corners (corner c: x = bit 0, y = bit 1, z = bit 2) and its 12 triangles as
// the engine's CreateCube winds them (clockwise seen from outside).
constexpr int kCubeTris[36] = {
    0, 2, 3, 0, 3, 1,  // -z
    7, 6, 4, 5, 7, 4,  // +z
    3, 2, 6, 7, 3, 6,  // +y
    4, 0, 1, 4, 1, 5,  // -y
    3, 7, 5, 1, 3, 5,  // +x
    4, 6, 2, 4, 2, 0,  // -x
};
float CornerSign(int c, int axis) { return (c >> axis) & 1 ? 1.0f : -1.0f; }

// The pose of cube i at frame f: place and the rotation Ry(yaw) * Rx(pitch), rows of the 3x3
// part (engine frame: entity axes as columns).
void CubePose(int i, int f, float* pos, float* rot) {
  GridPlace(i, pos);
  pos[2] += static_cast<float>(2.0 * std::sin(0.05 * f + i));
  const double yaw = std::fmod(static_cast<double>(f + i), 360.0) * kPi / 180.0;
  const double pitch = 0.5 * yaw;
  const float cy = static_cast<float>(std::cos(yaw)), sy = static_cast<float>(std::sin(yaw));
  const float cp = static_cast<float>(std::cos(pitch)), sp = static_cast<float>(std::sin(pitch));
  // Ry * Rx, left-handed: x' = cy x + sy sp y + sy cp z; y' = cp y - sp z; z' = -sy x + cy sp y +
  // cy cp z
  const float r[9] = {cy, sy * sp, sy * cp, 0.0f, cp, -sp, -sy, cy * sp, cy * cp};
  std::memcpy(rot, r, sizeof r);
}

void SpritePlace(int i, int f, float* pos) {
  GridPlace(i, pos);
  pos[1] += static_cast<float>(2.0 * std::sin(0.05 * f + i));
}

// The crowd camera's view as the engine culls entities against it: six planes (unit normals,
// inside positive) in the engine's frame; an entity whose bounding sphere lies wholly outside one
// is not drawn. The spheres: a cube's is the one round its box (radius sqrt 3), a sprite's the one
// round its square (sqrt 2).
struct CrowdView {
  float planes[6][4];
  float radius;
  CrowdView(int width, int height, bool sprites) {
    const float tan_v = static_cast<float>(height) / static_cast<float>(width);  // zoom 1
    const float tan_h = 1.0f;
    const float nh = std::sqrt(1.0f + tan_h * tan_h), nv = std::sqrt(1.0f + tan_v * tan_v);
    const float p[6][4] = {{0, 0, 1, -1},
                           {0, 0, -1, 1000},
                           {1 / nh, 0, tan_h / nh, 0},
                           {-1 / nh, 0, tan_h / nh, 0},
                           {0, 1 / nv, tan_v / nv, 0},
                           {0, -1 / nv, tan_v / nv, 0}};
    std::memcpy(planes, p, sizeof p);
    radius = static_cast<float>(sprites ? std::sqrt(2.0) : std::sqrt(3.0));
  }
  bool Sees(const float* at) const {
    for (const auto& pl : planes) {
      if (-radius >= pl[0] * at[0] + pl[1] * at[1] + pl[2] * at[2] + pl[3]) return false;
    }
    return true;
  }
};

// Lighting off, the camera at the origin looking along +z; the fixed-function matrices.
void CrowdCamera(int width, int height) {
  const Mat4 proj = Frustum(VerticalFovForZoom1(static_cast<double>(width) / height),
                            static_cast<double>(width) / height, 1.0, 1000.0);
  const float o[3] = {0, 0, 0}, r[3] = {1, 0, 0}, u[3] = {0, 1, 0}, fw[3] = {0, 0, 1};
  const Mat4 view = View(o, r, u, fw);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(proj.m);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(view.m);
  glDisable(GL_LIGHTING);
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CW);  // the engine's triangles are clockwise as seen from their front
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glClearColor(0, 0, 0, 1);
}

// (a) opaque, untextured, white: depth test and depth writes, no blending.
// (b) textured (modulate by white), additive (source alpha, one), depth test without depth writes.
void CrowdStates(bool sprites, GLuint tex) {
  glColor4f(1, 1, 1, 1);
  if (sprites) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDepthMask(GL_FALSE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  } else {
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glDisable(GL_TEXTURE_2D);
  }
}

const char* kInstancedCubeVs = R"(#version 130
#extension GL_ARB_draw_instanced : require
in vec3 corner;
in vec4 place;   // x, y, z, yaw in radians
uniform mat4 view_proj;
void main() {
  float yaw = place.w, pitch = 0.5 * place.w;
  float cy = cos(yaw), sy = sin(yaw), cp = cos(pitch), sp = sin(pitch);
  vec3 c = corner;
  vec3 p = vec3(cy * c.x + sy * sp * c.y + sy * cp * c.z, cp * c.y - sp * c.z,
                -sy * c.x + cy * sp * c.y + cy * cp * c.z);
  gl_Position = view_proj * vec4(p + place.xyz, 1.0);
}
)";
const char* kInstancedSpriteVs = R"(#version 130
#extension GL_ARB_draw_instanced : require
in vec3 corner;  // x, y, and the corner's u
in vec4 place;   // x, y, z, unused
in vec2 uv;
uniform mat4 view_proj;
out vec2 tc;
void main() {
  tc = uv;
  gl_Position = view_proj * vec4(place.xyz + vec3(corner.xy, 0.0), 1.0);
}
)";
const char* kWhiteFs = R"(#version 130
void main() { gl_FragColor = vec4(1.0); }
)";
const char* kTexturedFs = R"(#version 130
uniform sampler2D tex;
in vec2 tc;
void main() { gl_FragColor = texture2D(tex, tc); }
)";

// The sprite square as the engine's CreateSprite makes it: corners and texture coordinates.
constexpr float kSpriteCorner[4][4] = {{-1, -1, 0, 1}, {-1, 1, 0, 0}, {1, 1, 1, 0}, {1, -1, 1, 1}};

// One entity's corners in its own frame (x, y, z each) and, for a sprite, their texture
// coordinates: the static arrays the matrix and instanced ways draw from.
void ModelCorners(bool sprites, int verts_per, std::vector<float>& model, std::vector<float>& uv) {
  model.assign(static_cast<size_t>(verts_per * 3), 0.0f);
  uv.assign(8, 0.0f);
  for (int c = 0; c < verts_per; ++c) {
    if (sprites) {
      model[static_cast<size_t>(3 * c)] = kSpriteCorner[c][0];
      model[static_cast<size_t>(3 * c + 1)] = kSpriteCorner[c][1];
      uv[static_cast<size_t>(2 * c)] = kSpriteCorner[c][2];
      uv[static_cast<size_t>(2 * c + 1)] = kSpriteCorner[c][3];
    } else {
      for (int k = 0; k < 3; ++k) model[static_cast<size_t>(3 * c + k)] = CornerSign(c, k);
    }
  }
}
constexpr int kQuadTris[6] = {0, 1, 2, 0, 2, 3};

int RunCrowd(bool sprites, const std::string& method, int frames, int width, int height) {
  Window win;
  if (!OpenWindow(width, height, &win)) return 1;
  CrowdCamera(width, height);
  const GLuint tex = sprites ? DotTexture() : 0;
  CrowdStates(sprites, tex);
  const int verts_per = sprites ? 4 : 8;
  const int idx_per = sprites ? 6 : 36;
  const int tris_per = idx_per / 3;
  const int* model_idx = sprites ? kQuadTris : kCubeTris;

  GLuint buf[4];
  glGenBuffers(4, buf);
  Result result;
  const CrowdView sight(width, height, sprites);

  if (method == "stream") {
    // Static indices and texture coordinates; positions rewritten every frame.
    std::vector<uint32_t> idx(static_cast<size_t>(kEntities * idx_per));
    for (int e = 0; e < kEntities; ++e) {
      for (int k = 0; k < idx_per; ++k)
        idx[static_cast<size_t>(e * idx_per + k)] =
            static_cast<uint32_t>(e * verts_per + model_idx[k]);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buf[0]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 4), idx.data(),
                 GL_STATIC_DRAW);
    if (sprites) {
      std::vector<float> uv(static_cast<size_t>(kEntities * 8));
      for (int e = 0; e < kEntities; ++e) {
        for (int c = 0; c < 4; ++c) {
          uv[static_cast<size_t>(8 * e + 2 * c)] = kSpriteCorner[c][2];
          uv[static_cast<size_t>(8 * e + 2 * c + 1)] = kSpriteCorner[c][3];
        }
      }
      glBindBuffer(GL_ARRAY_BUFFER, buf[2]);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uv.size() * 4), uv.data(),
                   GL_STATIC_DRAW);
      glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    const size_t pos_bytes = static_cast<size_t>(kEntities * verts_per * 3) * sizeof(float);
    glBindBuffer(GL_ARRAY_BUFFER, buf[1]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(pos_bytes), nullptr, GL_STREAM_DRAW);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glEnableClientState(GL_VERTEX_ARRAY);
    for (int f = 0; f < kWarmUp + frames; ++f) {
      const auto t0 = Clock::now();
      ClearFrame(!sprites);
      auto* out = static_cast<float*>(glMapBufferRange(
          GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(pos_bytes),
          GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_UNSYNCHRONIZED_BIT));
      int drawn = 0;
      for (int e = 0; e < kEntities; ++e) {
        float p[3];
        if (sprites) {
          SpritePlace(e, f, p);
          if (!sight.Sees(p)) continue;
          for (int c = 0; c < 4; ++c, out += 3) {
            out[0] = p[0] + kSpriteCorner[c][0];
            out[1] = p[1] + kSpriteCorner[c][1];
            out[2] = p[2];
          }
        } else {
          float r[9];
          CubePose(e, f, p, r);
          if (!sight.Sees(p)) continue;
          for (int c = 0; c < 8; ++c, out += 3) {
            const float x = CornerSign(c, 0), y = CornerSign(c, 1), z = CornerSign(c, 2);
            out[0] = p[0] + r[0] * x + r[1] * y + r[2] * z;
            out[1] = p[1] + r[3] * x + r[4] * y + r[5] * z;
            out[2] = p[2] + r[6] * x + r[7] * y + r[8] * z;
          }
        }
        ++drawn;
      }
      glUnmapBuffer(GL_ARRAY_BUFFER);
      // The range spares the driver a scan of the indices for their bounds.
      if (drawn > 0) {
        glDrawRangeElements(GL_TRIANGLES, 0, static_cast<GLuint>(drawn * verts_per - 1),
                            drawn * idx_per, GL_UNSIGNED_INT, nullptr);
      }
      EndFrame(win, f + 1 == kWarmUp + frames);
      if (f >= kWarmUp) {
        result.frame_ms.push_back(Ms(Clock::now() - t0));
        result.triangles.push_back(drawn * tris_per);
      }
    }
  } else if (method == "instanced") {
    const GLuint prog =
        Program(sprites ? kInstancedSpriteVs : kInstancedCubeVs, sprites ? kTexturedFs : kWhiteFs);
    glUseProgram(prog);
    float pm[16], mv[16];
    glGetFloatv(GL_PROJECTION_MATRIX, pm);
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    Mat4 a, b;
    std::memcpy(a.m, pm, sizeof pm);
    std::memcpy(b.m, mv, sizeof mv);
    const Mat4 vp = Multiply(a, b);
    glUniformMatrix4fv(glGetUniformLocation(prog, "view_proj"), 1, GL_FALSE, vp.m);
    if (sprites) glUniform1i(glGetUniformLocation(prog, "tex"), 0);
    const GLint corner = glGetAttribLocation(prog, "corner");
    const GLint place = glGetAttribLocation(prog, "place");
    std::vector<float> model, uv;
    ModelCorners(sprites, verts_per, model, uv);
    glBindBuffer(GL_ARRAY_BUFFER, buf[1]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(model.size() * 4), model.data(),
                 GL_STATIC_DRAW);
    glVertexAttribPointer(static_cast<GLuint>(corner), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(static_cast<GLuint>(corner));
    if (sprites) {
      const GLint uv_at = glGetAttribLocation(prog, "uv");
      glBindBuffer(GL_ARRAY_BUFFER, buf[2]);
      glBufferData(GL_ARRAY_BUFFER, 32, uv.data(), GL_STATIC_DRAW);
      glVertexAttribPointer(static_cast<GLuint>(uv_at), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
      glEnableVertexAttribArray(static_cast<GLuint>(uv_at));
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buf[0]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx_per * 4), model_idx,
                 GL_STATIC_DRAW);
    const size_t place_bytes = static_cast<size_t>(kEntities * 4) * sizeof(float);
    glBindBuffer(GL_ARRAY_BUFFER, buf[3]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(place_bytes), nullptr, GL_STREAM_DRAW);
    glVertexAttribPointer(static_cast<GLuint>(place), 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glVertexAttribDivisor(static_cast<GLuint>(place), 1);
    glEnableVertexAttribArray(static_cast<GLuint>(place));
    for (int f = 0; f < kWarmUp + frames; ++f) {
      const auto t0 = Clock::now();
      ClearFrame(!sprites);
      auto* out = static_cast<float*>(glMapBufferRange(
          GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(place_bytes),
          GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_UNSYNCHRONIZED_BIT));
      int drawn = 0;
      for (int e = 0; e < kEntities; ++e) {
        if (sprites) {
          SpritePlace(e, f, out);
          out[3] = 0.0f;
        } else {
          GridPlace(e, out);
          out[2] += static_cast<float>(2.0 * std::sin(0.05 * f + e));
          out[3] = static_cast<float>(std::fmod(static_cast<double>(f + e), 360.0) * kPi / 180.0);
        }
        if (!sight.Sees(out)) continue;
        out += 4;
        ++drawn;
      }
      glUnmapBuffer(GL_ARRAY_BUFFER);
      glDrawElementsInstanced(GL_TRIANGLES, idx_per, GL_UNSIGNED_INT, nullptr, drawn);
      EndFrame(win, f + 1 == kWarmUp + frames);
      if (f >= kWarmUp) {
        result.frame_ms.push_back(Ms(Clock::now() - t0));
        result.triangles.push_back(drawn * tris_per);
      }
    }
  } else if (method == "matrix") {
    std::vector<float> model, uv;
    ModelCorners(sprites, verts_per, model, uv);
    glBindBuffer(GL_ARRAY_BUFFER, buf[1]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(model.size() * 4), model.data(),
                 GL_STATIC_DRAW);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glEnableClientState(GL_VERTEX_ARRAY);
    if (sprites) {
      glBindBuffer(GL_ARRAY_BUFFER, buf[2]);
      glBufferData(GL_ARRAY_BUFFER, 32, uv.data(), GL_STATIC_DRAW);
      glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    std::vector<uint16_t> idx(model_idx, model_idx + idx_per);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buf[0]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx_per * 2), idx.data(),
                 GL_STATIC_DRAW);
    float view[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, view);
    Mat4 v;
    std::memcpy(v.m, view, sizeof view);
    for (int f = 0; f < kWarmUp + frames; ++f) {
      const auto t0 = Clock::now();
      ClearFrame(!sprites);
      int drawn = 0;
      for (int e = 0; e < kEntities; ++e) {
        Mat4 m{};
        m.m[15] = 1.0f;
        if (sprites) {
          SpritePlace(e, f, &m.m[12]);
          m.m[0] = m.m[5] = m.m[10] = 1.0f;
        } else {
          float r[9];
          CubePose(e, f, &m.m[12], r);
          for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) m.m[4 * col + row] = r[3 * row + col];
          }
        }
        if (!sight.Sees(&m.m[12])) continue;
        ++drawn;
        const Mat4 mv = Multiply(v, m);
        glLoadMatrixf(mv.m);
        glDrawElements(GL_TRIANGLES, idx_per, GL_UNSIGNED_SHORT, nullptr);
      }
      EndFrame(win, f + 1 == kWarmUp + frames);
      if (f >= kWarmUp) {
        result.frame_ms.push_back(Ms(Clock::now() - t0));
        result.triangles.push_back(drawn * tris_per);
      }
    }
  } else {
    std::fprintf(stderr, "tessel_floor: unknown method '%s' (stream, instanced, matrix)\n",
                 method.c_str());
    CloseWindow(win);
    return 2;
  }
  std::printf("floor %s: %d frames at %dx%d, %d %s, method %s\n", sprites ? "b" : "a", frames,
              width, height, kEntities, sprites ? "additive sprites" : "cubes", method.c_str());
  PrintResult(sprites ? "floor b" : "floor a", method.c_str(), result);
  CloseWindow(win);
  return 0;
}

// ---- the fly-through ----

using tessel::app::ReadRecording;
using tessel::app::Recording;

// The engine puts at most 65,536 vertices in a surface: the stars fill one surface of 16,384
// quads, then the next. Each surface's triangles are culled in runs of 64 (32 quads).
constexpr int kQuadsPerSurface = 65536 / 4;
constexpr int kRunQuads = 32;

// Where a box (lo xyz, hi xyz) lies against a plane: -1 wholly outside, 1 wholly inside, 0 across
// or too close to tell, with the engine's margin relative to the terms summed.
int BoxSide(const float* box, const float* plane) {
  float far_side = plane[3], near_side = plane[3], scale = std::fabs(plane[3]);
  for (int c = 0; c < 3; ++c) {
    const float a = plane[c] * box[c], b = plane[c] * box[3 + c];
    far_side += std::max(a, b);
    near_side += std::min(a, b);
    scale += std::max(std::fabs(a), std::fabs(b));
  }
  const float margin = 1e-4f * scale;
  if (far_side < -margin) return -1;
  if (near_side > margin) return 1;
  return 0;
}

const char* kStarStreamVs = R"(#version 130
in vec3 pos;
in vec4 col;
in vec2 uv;
uniform mat4 view_proj;
uniform vec3 offset;
out vec4 vcol;
out vec2 tc;
void main() {
  vcol = col;
  tc = uv;
  gl_Position = view_proj * vec4(pos + offset, 1.0);
}
)";
// The corner follows from the texture coordinate: (1,0) -r -u, (1,1) -r +u, (0,1) +r +u, (0,0) +r
// -u.
const char* kStarShaderVs = R"(#version 130
in vec4 star;  // centre, half-size
in vec4 col;
in vec2 uv;
uniform mat4 view_proj;
uniform vec3 offset;
uniform vec3 right;
uniform vec3 up;
out vec4 vcol;
out vec2 tc;
void main() {
  vcol = col;
  tc = uv;
  vec3 p = star.xyz + right * (star.w * (1.0 - 2.0 * uv.x)) + up * (star.w * (2.0 * uv.y - 1.0));
  gl_Position = view_proj * vec4(p + offset, 1.0);
}
)";
// Texture times vertex colour, doubled (the star's texture blend), alpha times the copy's fade.
const char* kStarFs = R"(#version 130
uniform sampler2D tex;
uniform float alpha;
in vec4 vcol;
in vec2 tc;
void main() {
  vec4 t = texture2D(tex, tc);
  gl_FragColor = vec4(min(t.rgb * vcol.rgb * 2.0, vec3(1.0)), t.a * vcol.a * clamp(alpha, 0.0, 1.0));
}
)";

int RunFlythrough(const std::string& course, const std::string& method, int frames, int width,
                  int height) {
  Recording rec;
  std::string why;
  if (!ReadRecording(course, &rec, &why) || rec.stars.empty() || rec.frames.empty()) {
    std::fprintf(stderr, "tessel_floor: cannot read the recording %s: %s\n", course.c_str(),
                 why.empty() ? "no stars or no frames" : why.c_str());
    return 1;
  }
  if ((width != 0 || height != 0) && (width != rec.width || height != rec.height)) {
    std::fprintf(stderr, "tessel_floor: the course was recorded at %dx%d\n", rec.width, rec.height);
    return 2;
  }
  const bool fixed = method == "fixed";
  const bool stream = method == "stream" || fixed;
  if (!stream && method != "shader") {
    std::fprintf(stderr, "tessel_floor: unknown method '%s' (stream, shader, fixed)\n",
                 method.c_str());
    return 2;
  }
  const int timed = frames > 0 ? std::min<int>(frames, static_cast<int>(rec.frames.size()))
                               : static_cast<int>(rec.frames.size());
  Window win;
  if (!OpenWindow(rec.width, rec.height, &win)) return 1;
  const GLuint tex = TgaTexture(rec.texture);
  if (!tex) {
    std::fprintf(stderr, "tessel_floor: cannot load %s\n", rec.texture.c_str());
    CloseWindow(win);
    return 1;
  }

  const int quads = static_cast<int>(rec.stars.size());
  const size_t verts = 4 * static_cast<size_t>(quads);
  // Static: colours, texture coordinates, triangles (v, v+1, v+2), (v, v+2, v+3).
  std::vector<uint8_t> col(4 * verts);
  std::vector<float> uv(2 * verts), centres(4 * verts);
  std::vector<uint32_t> idx(6 * static_cast<size_t>(quads));
  constexpr float kUv[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
  for (int q = 0; q < quads; ++q) {
    const Recording::Star& s = rec.stars[static_cast<size_t>(q)];
    for (int c = 0; c < 4; ++c) {
      const size_t v = 4 * static_cast<size_t>(q) + static_cast<size_t>(c);
      col[4 * v] = static_cast<uint8_t>(s.r);
      col[4 * v + 1] = static_cast<uint8_t>(s.g);
      col[4 * v + 2] = static_cast<uint8_t>(s.b);
      col[4 * v + 3] = static_cast<uint8_t>(std::lround(s.alpha * 255.0f));
      uv[2 * v] = kUv[c][0];
      uv[2 * v + 1] = kUv[c][1];
      centres[4 * v] = s.x;
      centres[4 * v + 1] = s.y;
      centres[4 * v + 2] = s.z;
      centres[4 * v + 3] = s.half;
    }
    for (int k = 0; k < 6; ++k) {
      idx[6 * static_cast<size_t>(q) + static_cast<size_t>(k)] =
          static_cast<uint32_t>(4 * q + kQuadTris[k]);
    }
  }
  const GLuint prog = fixed ? 0 : Program(stream ? kStarStreamVs : kStarShaderVs, kStarFs);
  if (!fixed) {
    glUseProgram(prog);
    glUniform1i(glGetUniformLocation(prog, "tex"), 0);
  }
  const GLint u_view_proj = glGetUniformLocation(prog, "view_proj");
  const GLint u_offset = glGetUniformLocation(prog, "offset");
  const GLint u_alpha = glGetUniformLocation(prog, "alpha");
  const GLint u_right = glGetUniformLocation(prog, "right");
  const GLint u_up = glGetUniformLocation(prog, "up");
  GLuint buf[4];
  glGenBuffers(4, buf);
  const auto attrib = [&](const char* name, GLuint b, const void* data, size_t bytes, int size,
                          GLenum type, GLboolean normalise, GLenum usage) {
    glBindBuffer(GL_ARRAY_BUFFER, b);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, usage);
    if (fixed) {
      // The fixed-function arrays, as the engine hands them over.
      const std::string n = name;
      if (n == "col") {
        glColorPointer(size, type, 0, nullptr);
        glEnableClientState(GL_COLOR_ARRAY);
      } else if (n == "uv") {
        glTexCoordPointer(size, type, 0, nullptr);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      } else {
        glVertexPointer(size, type, 0, nullptr);
        glEnableClientState(GL_VERTEX_ARRAY);
      }
      return;
    }
    const GLint at = glGetAttribLocation(prog, name);
    glVertexAttribPointer(static_cast<GLuint>(at), size, type, normalise, 0, nullptr);
    glEnableVertexAttribArray(static_cast<GLuint>(at));
  };
  attrib("col", buf[0], col.data(), col.size(), 4, GL_UNSIGNED_BYTE, GL_TRUE, GL_STATIC_DRAW);
  attrib("uv", buf[1], uv.data(), uv.size() * 4, 2, GL_FLOAT, GL_FALSE, GL_STATIC_DRAW);
  const size_t pos_bytes = 3 * verts * sizeof(float);
  if (stream) {
    attrib("pos", buf[2], nullptr, pos_bytes, 3, GL_FLOAT, GL_FALSE, GL_STREAM_DRAW);
  } else {
    attrib("star", buf[2], centres.data(), centres.size() * 4, 4, GL_FLOAT, GL_FALSE,
           GL_STATIC_DRAW);
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buf[3]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 4), idx.data(),
               GL_STATIC_DRAW);
  if (stream) glBindBuffer(GL_ARRAY_BUFFER, buf[2]);

  // The stars' states: additive (source alpha, one), depth test without depth writes, back faces
  // culled (clockwise is the front), the texture trilinear.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_FALSE);
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CW);
  glBindTexture(GL_TEXTURE_2D, tex);
  glClearColor(0, 0, 0, 1);
  if (fixed) {
    glDisable(GL_LIGHTING);
    glMatrixMode(GL_PROJECTION);
    const Mat4 lens = Frustum(rec.fovy, static_cast<double>(rec.width) / rec.height, rec.near_range,
                              rec.far_range);
    glLoadMatrixf(lens.m);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, 2);
    glActiveTexture(GL_TEXTURE1);
    GLuint white = 0;
    const GLubyte px[4] = {255, 255, 255, 255};
    glGenTextures(1, &white);
    glBindTexture(GL_TEXTURE_2D, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_CONSTANT);
    glActiveTexture(GL_TEXTURE0);
  }

  // Runs per surface: [first quad, end quad) of each 32-quad run, and boxes (lo xyz, hi xyz).
  struct Surface {
    int first_run, end_run;
  };
  std::vector<int> run_first;
  std::vector<Surface> surfaces;
  for (int s = 0; s * kQuadsPerSurface < quads; ++s) {
    const int begin = s * kQuadsPerSurface, end = std::min(quads, begin + kQuadsPerSurface);
    surfaces.push_back({static_cast<int>(run_first.size()), 0});
    for (int q = begin; q < end; q += kRunQuads) run_first.push_back(q);
    surfaces.back().end_run = static_cast<int>(run_first.size());
  }
  const int n_runs = static_cast<int>(run_first.size());
  run_first.push_back(quads);
  std::vector<float> boxes(6 * static_cast<size_t>(n_runs));
  std::vector<float> whole(6 * surfaces.size());

  const double aspect = static_cast<double>(rec.width) / rec.height;
  const Mat4 proj = Frustum(rec.fovy, aspect, rec.near_range, rec.far_range);
  const float tan_v = static_cast<float>(std::tan(rec.fovy * 0.5 * kPi / 180.0));
  const float tan_h = static_cast<float>(aspect) * tan_v;
  constexpr float kInf = 3.4e38f;

  Result result;
  const int total = kWarmUp + timed;
  for (int n = 0; n < total; ++n) {
    // The warm-up flies the course's first frames; then the whole course is timed.
    const Recording::Frame& fr =
        rec.frames[static_cast<size_t>(n < kWarmUp ? n % rec.frames.size() : n - kWarmUp)];
    const auto t0 = Clock::now();
    ClearFrame(false);
    const Mat4 view_proj = Multiply(proj, View(fr.pos, fr.right, fr.up, fr.forward));
    const Mat4 view = View(fr.pos, fr.right, fr.up, fr.forward);
    if (!fixed) glUniformMatrix4fv(u_view_proj, 1, GL_FALSE, view_proj.m);
    const float* R = fr.right;
    const float* U = fr.up;

    // Re-facing and the runs' boxes.
    float* out = nullptr;
    if (stream) {
      out = static_cast<float*>(glMapBufferRange(
          GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(pos_bytes),
          GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_UNSYNCHRONIZED_BIT));
    } else {
      glUniform3fv(u_right, 1, R);
      glUniform3fv(u_up, 1, U);
    }
    const float ex = std::fabs(R[0]) + std::fabs(U[0]), ey = std::fabs(R[1]) + std::fabs(U[1]),
                ez = std::fabs(R[2]) + std::fabs(U[2]);
    for (int r = 0; r < n_runs; ++r) {
      float lo[3] = {kInf, kInf, kInf}, hi[3] = {-kInf, -kInf, -kInf};
      for (int q = run_first[static_cast<size_t>(r)]; q < run_first[static_cast<size_t>(r) + 1];
           ++q) {
        const Recording::Star& s = rec.stars[static_cast<size_t>(q)];
        if (stream) {
          const float h = s.half;
          const float rx = R[0] * h, ry = R[1] * h, rz = R[2] * h;
          const float ux = U[0] * h, uy = U[1] * h, uz = U[2] * h;
          float* c = out + 12 * static_cast<size_t>(q);
          c[0] = s.x - rx - ux;
          c[1] = s.y - ry - uy;
          c[2] = s.z - rz - uz;
          c[3] = s.x - rx + ux;
          c[4] = s.y - ry + uy;
          c[5] = s.z - rz + uz;
          c[6] = s.x + rx + ux;
          c[7] = s.y + ry + uy;
          c[8] = s.z + rz + uz;
          c[9] = s.x + rx - ux;
          c[10] = s.y + ry - uy;
          c[11] = s.z + rz - uz;
          for (int k = 0; k < 12; ++k) {
            lo[k % 3] = std::min(lo[k % 3], c[k]);
            hi[k % 3] = std::max(hi[k % 3], c[k]);
          }
        } else {
          const float h = s.half;
          lo[0] = std::min(lo[0], s.x - ex * h);
          lo[1] = std::min(lo[1], s.y - ey * h);
          lo[2] = std::min(lo[2], s.z - ez * h);
          hi[0] = std::max(hi[0], s.x + ex * h);
          hi[1] = std::max(hi[1], s.y + ey * h);
          hi[2] = std::max(hi[2], s.z + ez * h);
        }
      }
      float* b = &boxes[6 * static_cast<size_t>(r)];
      for (int k = 0; k < 3; ++k) {
        b[k] = lo[k];
        b[3 + k] = hi[k];
      }
    }
    if (stream) glUnmapBuffer(GL_ARRAY_BUFFER);
    for (size_t s = 0; s < surfaces.size(); ++s) {
      float* w = &whole[6 * s];
      for (int k = 0; k < 3; ++k) {
        w[k] = kInf;
        w[3 + k] = -kInf;
      }
      for (int r = surfaces[s].first_run; r < surfaces[s].end_run; ++r) {
        for (int k = 0; k < 3; ++k) {
          w[k] = std::min(w[k], boxes[6 * static_cast<size_t>(r) + static_cast<size_t>(k)]);
          w[3 + k] =
              std::max(w[3 + k], boxes[6 * static_cast<size_t>(r) + 3 + static_cast<size_t>(k)]);
        }
      }
    }

    // The view's planes in the engine's root frame, inside positive.
    const float* F = fr.forward;
    const float* P = fr.pos;
    float planes[6][4];
    const auto set_plane = [&](float(&pl)[4], float nx, float ny, float nz, float d) {
      pl[0] = nx;
      pl[1] = ny;
      pl[2] = nz;
      pl[3] = d;
    };
    const float fp = F[0] * P[0] + F[1] * P[1] + F[2] * P[2];
    set_plane(planes[0], F[0], F[1], F[2], -fp - rec.near_range);
    set_plane(planes[1], -F[0], -F[1], -F[2], fp + rec.far_range);
    const float sides[4][2] = {{1, tan_h}, {-1, tan_h}, {1, tan_v}, {-1, tan_v}};
    for (int k = 0; k < 4; ++k) {
      const float* axis = k < 2 ? R : U;
      float n3[3];
      for (int c = 0; c < 3; ++c) n3[c] = sides[k][0] * axis[c] + sides[k][1] * F[c];
      set_plane(planes[2 + k], n3[0], n3[1], n3[2], -(n3[0] * P[0] + n3[1] * P[1] + n3[2] * P[2]));
    }

    // Every grid copy with some alpha left, its surfaces and visible runs.
    int64_t drawn = 0;
    const int side = rec.grid_side;
    for (int c = 0; c < side * side * side; ++c) {
      const float alpha = fr.alpha[static_cast<size_t>(c)];
      if (!(alpha > 0.0f)) continue;
      const float o[3] = {rec.grid_first + rec.grid_spacing * static_cast<float>(c / (side * side)),
                          rec.grid_first + rec.grid_spacing * static_cast<float>((c / side) % side),
                          rec.grid_first + rec.grid_spacing * static_cast<float>(c % side)};
      float local[6][4];
      for (int p = 0; p < 6; ++p) {
        for (int k = 0; k < 3; ++k) local[p][k] = planes[p][k];
        local[p][3] =
            planes[p][3] + planes[p][0] * o[0] + planes[p][1] * o[1] + planes[p][2] * o[2];
      }
      bool uniforms_set = false;
      const auto draw = [&](int first_quad, int end_quad) {
        if (!uniforms_set) {
          if (fixed) {
            Mat4 at{};
            at.m[0] = at.m[5] = at.m[10] = at.m[15] = 1.0f;
            at.m[12] = o[0];
            at.m[13] = o[1];
            at.m[14] = o[2];
            const Mat4 mv = Multiply(view, at);
            glLoadMatrixf(mv.m);
            // The fade as the engine applies it: a second stage multiplying the alpha by a
            // constant, only for copies not at full strength.
            glActiveTexture(GL_TEXTURE1);
            if (alpha < 1.0f) {
              const GLfloat constant[4] = {1, 1, 1, alpha};
              glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
              glEnable(GL_TEXTURE_2D);
            } else {
              glDisable(GL_TEXTURE_2D);
            }
            glActiveTexture(GL_TEXTURE0);
          } else {
            glUniform3fv(u_offset, 1, o);
            glUniform1f(u_alpha, alpha);
          }
          uniforms_set = true;
        }
        glDrawRangeElements(GL_TRIANGLES, static_cast<GLuint>(4 * first_quad),
                            static_cast<GLuint>(4 * end_quad - 1), 6 * (end_quad - first_quad),
                            GL_UNSIGNED_INT,
                            reinterpret_cast<const void*>(static_cast<uintptr_t>(24 * first_quad)));
        drawn += 2 * (end_quad - first_quad);
      };
      for (size_t s = 0; s < surfaces.size(); ++s) {
        bool inside = true, outside = false;
        for (const auto& pl : local) {
          const int where = BoxSide(&whole[6 * s], pl);
          if (where < 0) outside = true;
          inside = inside && where > 0;
        }
        if (outside) continue;
        const int r0 = surfaces[s].first_run, r1 = surfaces[s].end_run;
        if (inside) {
          draw(run_first[static_cast<size_t>(r0)], run_first[static_cast<size_t>(r1)]);
          continue;
        }
        int open = -1;
        for (int r = r0; r <= r1; ++r) {
          bool seen = r < r1;
          if (seen) {
            for (const auto& pl : local) {
              if (BoxSide(&boxes[6 * static_cast<size_t>(r)], pl) < 0) {
                seen = false;
                break;
              }
            }
          }
          if (seen && open < 0) open = r;
          if (!seen && open >= 0) {
            draw(run_first[static_cast<size_t>(open)], run_first[static_cast<size_t>(r)]);
            open = -1;
          }
        }
      }
    }
    EndFrame(win, n + 1 == total);
    if (n >= kWarmUp) {
      result.frame_ms.push_back(Ms(Clock::now() - t0));
      result.triangles.push_back(static_cast<double>(drawn));
    }
  }
  std::printf("floor flythrough: %d frames at %dx%d, %d stars, %d grid copies, method %s\n", timed,
              rec.width, rec.height, quads, rec.grid_side * rec.grid_side * rec.grid_side,
              method.c_str());
  PrintResult("floor flythrough", method.c_str(), result);
  std::vector<double> copies = result.triangles;
  for (double& c : copies) c /= 2.0 * quads;
  std::sort(copies.begin(), copies.end());
  std::printf(
      "copies drawn   median %8.1f of %d per frame   min %.1f   max %.1f"
      "   (triangles drawn / triangles of one copy)\n",
      copies[copies.size() / 2], rec.grid_side * rec.grid_side * rec.grid_side, copies.front(),
      copies.back());
  CloseWindow(win);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: tessel_floor a|b [--frames N] [--size WxH] [--method M]\n"
                 "       tessel_floor flythrough --course FILE [--frames N] [--method M]\n");
    return 2;
  }
  const std::string workload = argv[1];
  int frames = 0, width = 640, height = 360;
  bool sized = false;
  std::string method, course;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--frames" && more) {
      frames = std::atoi(argv[++i]);
    } else if (a == "--size" && more) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
        std::fprintf(stderr, "tessel_floor: --size takes WxH\n");
        return 2;
      }
      sized = true;
    } else if (a == "--method" && more) {
      method = argv[++i];
    } else if (a == "--screenshot" && more) {
      g_screenshot = argv[++i];
    } else if (a == "--course" && more) {
      course = argv[++i];
    } else {
      std::fprintf(stderr, "tessel_floor: unknown option '%s'\n", a.c_str());
      return 2;
    }
  }
  if (frames < 0) {
    std::fprintf(stderr, "tessel_floor: --frames takes a positive count\n");
    return 2;
  }
  if (workload == "a" || workload == "b") {
    // The defaults are the fastest measured here (bench/README.md, "The floor").
    const char* fastest = workload == "a" ? "instanced" : "stream";
    return RunCrowd(workload == "b", method.empty() ? fastest : method, frames > 0 ? frames : 300,
                    width, height);
  }
  if (workload == "flythrough") {
    if (course.empty()) {
      std::fprintf(stderr,
                   "tessel_floor: flythrough needs --course FILE (tessel_flythrough --record)\n");
      return 2;
    }
    return RunFlythrough(course, method.empty() ? "stream" : method, frames, sized ? width : 0,
                         sized ? height : 0);
  }
  std::fprintf(stderr, "tessel_floor: unknown workload '%s' (a, b, flythrough)\n",
               workload.c_str());
  return 2;
}
