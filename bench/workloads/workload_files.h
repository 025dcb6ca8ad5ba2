// The files tessel_workloads writes (`generate DIR`) so that Tessel and the peer engine run the
// same picking and collision workloads from the same bytes. Plain C++17 and nothing else, so the
// peer's bench program can include it too.
//
// All three are little-endian binary: an 8-byte tag, then 32-bit unsigned counts, 32-bit floats
// and 32-bit unsigned indices.
//   terrain.bin  "TSTERR01", surfaces; per surface: vertices, triangles, then x y z per vertex,
//                then the three corner indices per triangle in the order the triangle was added
//                (a triangle whose corners run clockwise seen from above faces up, in a
//                left-handed frame with y up).
//   rays.bin     "TSRAYS01", count, then per ray its start x y z and its run dx dy dz (the ray
//                ends at start + run).
//   moves.bin    "TSMOVE01", ellipsoid radii rx ry (rx across, ry up), the mover's start x y z
//                (its centre), the number of settling moves, the number of moves, then dx dy dz
//                per move. The settling moves come first and are not timed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace workload {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the workload files are read and written as the host's little-endian words"
#endif

struct Surface {
  std::vector<float> xyz;         // 3 per vertex
  std::vector<uint32_t> corners;  // 3 per triangle
};
struct Terrain {
  std::vector<Surface> surfaces;
};
struct Ray {
  float x, y, z, dx, dy, dz;
};
struct Moves {
  float rx = 0, ry = 0;
  float x = 0, y = 0, z = 0;
  uint32_t settle = 0;
  std::vector<float> dxyz;  // 3 per move, the settling ones first
};

namespace detail {

class Writer {
 public:
  explicit Writer(const std::string& path) : f_(std::fopen(path.c_str(), "wb")) {}
  ~Writer() {
    if (f_) std::fclose(f_);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  void Bytes(const void* p, size_t n) { ok_ = ok_ && f_ && std::fwrite(p, 1, n, f_) == n; }
  void U32(uint32_t v) { Bytes(&v, 4); }
  void F32(float v) { Bytes(&v, 4); }
  template <typename T>
  void Array(const std::vector<T>& v) {
    if (!v.empty()) Bytes(v.data(), v.size() * sizeof(T));
  }
  bool Close() {
    const bool ok = ok_ && f_ && std::fclose(f_) == 0;
    f_ = nullptr;
    return ok;
  }

 private:
  FILE* f_;
  bool ok_ = true;
};

// Reads what the writer wrote; a count is only believed when the file still holds that much.
class Reader {
 public:
  explicit Reader(const std::string& path) : f_(std::fopen(path.c_str(), "rb")) {
    if (f_ && std::fseek(f_, 0, SEEK_END) == 0) {
      const long size = std::ftell(f_);
      left_ = size > 0 ? size_t(size) : 0;
      std::rewind(f_);
    } else {
      ok_ = false;
    }
  }
  ~Reader() {
    if (f_) std::fclose(f_);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  void Bytes(void* p, size_t n) {
    ok_ = ok_ && n <= left_ && std::fread(p, 1, n, f_) == n;
    if (ok_) left_ -= n;
  }
  bool Tag(const char* tag) {
    char got[8] = {};
    Bytes(got, 8);
    return ok_ && std::memcmp(got, tag, 8) == 0;
  }
  uint32_t U32() {
    uint32_t v = 0;
    Bytes(&v, 4);
    return v;
  }
  float F32() {
    float v = 0;
    Bytes(&v, 4);
    return v;
  }
  template <typename T>
  void Array(std::vector<T>* v, uint64_t count) {
    if (!ok_ || count * sizeof(T) > left_) {
      ok_ = false;
      return;
    }
    v->resize(size_t(count));
    if (count) Bytes(v->data(), size_t(count) * sizeof(T));
  }
  bool Done() const { return ok_ && left_ == 0; }
  bool ok() const { return ok_; }

 private:
  FILE* f_;
  size_t left_ = 0;
  bool ok_ = true;
};

}  // namespace detail

inline bool WriteTerrain(const std::string& path, const Terrain& t) {
  detail::Writer w(path);
  w.Bytes("TSTERR01", 8);
  w.U32(uint32_t(t.surfaces.size()));
  for (const Surface& s : t.surfaces) {
    w.U32(uint32_t(s.xyz.size() / 3));
    w.U32(uint32_t(s.corners.size() / 3));
    w.Array(s.xyz);
    w.Array(s.corners);
  }
  return w.Close();
}

inline bool ReadTerrain(const std::string& path, Terrain* t) {
  detail::Reader r(path);
  if (!r.Tag("TSTERR01")) return false;
  const uint32_t surfaces = r.U32();
  for (uint32_t i = 0; i < surfaces && r.ok(); ++i) {
    Surface s;
    const uint32_t vertices = r.U32(), triangles = r.U32();
    r.Array(&s.xyz, uint64_t(vertices) * 3);
    r.Array(&s.corners, uint64_t(triangles) * 3);
    for (uint32_t c : s.corners) {
      if (c >= vertices) return false;
    }
    t->surfaces.push_back(std::move(s));
  }
  return r.Done();
}

inline bool WriteRays(const std::string& path, const std::vector<Ray>& rays) {
  detail::Writer w(path);
  w.Bytes("TSRAYS01", 8);
  w.U32(uint32_t(rays.size()));
  for (const Ray& r : rays) {
    for (float v : {r.x, r.y, r.z, r.dx, r.dy, r.dz}) w.F32(v);
  }
  return w.Close();
}

inline bool ReadRays(const std::string& path, std::vector<Ray>* rays) {
  detail::Reader r(path);
  if (!r.Tag("TSRAYS01")) return false;
  std::vector<float> v;
  r.Array(&v, uint64_t(r.U32()) * 6);
  for (size_t i = 0; i + 6 <= v.size(); i += 6)
    rays->push_back({v[i], v[i + 1], v[i + 2], v[i + 3], v[i + 4], v[i + 5]});
  return r.Done();
}

inline bool WriteMoves(const std::string& path, const Moves& m) {
  detail::Writer w(path);
  w.Bytes("TSMOVE01", 8);
  for (float v : {m.rx, m.ry, m.x, m.y, m.z}) w.F32(v);
  w.U32(m.settle);
  w.U32(uint32_t(m.dxyz.size() / 3));
  w.Array(m.dxyz);
  return w.Close();
}

inline bool ReadMoves(const std::string& path, Moves* m) {
  detail::Reader r(path);
  if (!r.Tag("TSMOVE01")) return false;
  m->rx = r.F32();
  m->ry = r.F32();
  m->x = r.F32();
  m->y = r.F32();
  m->z = r.F32();
  m->settle = r.U32();
  r.Array(&m->dxyz, uint64_t(r.U32()) * 3);
  return r.Done() && m->settle <= m->dxyz.size() / 3;
}

// The three files `generate DIR` writes: terrain.bin, rays.bin and moves.bin.
inline bool ReadWorkloads(const std::string& dir, Terrain* terrain, std::vector<Ray>* rays,
                          Moves* moves) {
  return ReadTerrain(dir + "/terrain.bin", terrain) && ReadRays(dir + "/rays.bin", rays) &&
         ReadMoves(dir + "/moves.bin", moves);
}

}  // namespace workload
