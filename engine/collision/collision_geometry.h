// The collision geometry library: where does a sphere swept along a straight line first touch a
// sphere, a placed box or a placed triangle mesh, and with which normal?
//
// Pure geometry in single-precision float, with value types of its own: it knows no entities, no
// engine matrices and no OpenGL. Every coordinate handed in is in the public, left-handed frame;
// the callers (picking, the collision update) convert from the stored frame before they call.
//
// A sweep is a Line3: the sphere's centre is at o + d·t, t = 0 at the start and 1 at the end. All
// tests of one detection pass share one CollisionRecord, which only takes hits no later than the
// best so far, so the earliest hit over every destination wins and, of equal-time hits, the one
// tested last. Faces are hit only from the front (the sweep must move into them), and a sphere that
// starts more than 0.001 behind the contact plane passes through.
//
// Triangle meshes are CollisionMesh objects: a triangle soup under a box tree of at most 16
// triangles per leaf, built once per geometry. Vertex indices are 32-bit inside the mesh, so a
// mesh over many surfaces may address more than 65,536 vertices without wrapping.
//
// Not reentrant: LastHit and the scratch lists of the tree build (each triangle's box and centre
// keys) are shared by every call.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tessel {

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(Vec3 a);
Vec3 Normalize(Vec3 a);  // a zero vector gives NaNs, which every hit test rejects

// The sweep: the point at t is o + d·t.
struct Line3 {
  Vec3 o, d;
  Vec3 At(float t) const { return o + d * t; }
};

// Signed distance of p is n·p + d.
struct Plane3 {
  Vec3 n;
  float d = 0;
  Plane3() = default;
  Plane3(Vec3 normal, float dist) : n(normal), d(dist) {}
  // Through a, b, c with n = normalize((b − a) × (c − a)).
  Plane3(Vec3 a, Vec3 b, Vec3 c);
  float Distance(Vec3 p) const { return Dot(n, p) + d; }
};

// Axis-aligned box from a (minimum corner) to b (maximum corner). The default box is empty:
// a at +infinity, b at −infinity, so adding the first point makes it that point.
struct Box3 {
  Vec3 a{kInf, kInf, kInf};
  Vec3 b{-kInf, -kInf, -kInf};
  Box3() = default;
  Box3(Vec3 lo, Vec3 hi) : a(lo), b(hi) {}
  void Add(Vec3 p) {
    a.x = p.x < a.x ? p.x : a.x;
    a.y = p.y < a.y ? p.y : a.y;
    a.z = p.z < a.z ? p.z : a.z;
    b.x = p.x > b.x ? p.x : b.x;
    b.y = p.y > b.y ? p.y : b.y;
    b.z = p.z > b.z ? p.z : b.z;
  }
  // Corner c: bit 0 picks b.x over a.x, bit 1 b.y over a.y, bit 2 b.z over a.z.
  Vec3 Corner(int c) const {
    return {(c & 1) ? b.x : a.x, (c & 2) ? b.y : a.y, (c & 4) ? b.z : a.z};
  }
  // Touching boxes overlap; an empty box overlaps nothing.
  bool Overlaps(const Box3& o) const {
    return Min(b.x, o.b.x) >= Max(a.x, o.a.x) && Min(b.y, o.b.y) >= Max(a.y, o.a.y) &&
           Min(b.z, o.b.z) >= Max(a.z, o.a.z);
  }

  static constexpr float kInf = __builtin_huge_valf();

 private:
  static float Min(float p, float q) { return q < p ? q : p; }
  static float Max(float p, float q) { return p < q ? q : p; }
};

// A 3 × 3 matrix by its basis vectors: M·v = i·v.x + j·v.y + k·v.z.
struct Basis3 {
  Vec3 i{1, 0, 0}, j{0, 1, 0}, k{0, 0, 1};
  Vec3 operator*(Vec3 v) const { return i * v.x + j * v.y + k * v.z; }
};

// Affine map T·p = m·p + v.
struct Transform3 {
  Basis3 m;
  Vec3 v;
  Vec3 operator*(Vec3 p) const { return m * p + v; }
  // The general inverse (adjugate over determinant), so scaled and sheared maps invert exactly; a
  // singular map gives infinities or NaNs, which then detect nothing.
  Transform3 Inverse() const;
};

// The best hit of one detection pass so far.
struct CollisionRecord {
  float time = 1.0f;  // only hits with t <= time are taken
  Vec3 normal;        // unit, from the destination toward the moving sphere
  uint32_t surface = 0;   // mesh hits only: the surface number given to the triangle's surface
  uint32_t triangle = 0;  // mesh hits only: the triangle's index within that surface

  // The gate of every test: takes (t, n) unless t is later than time, the sweep does not move into
  // n, or the start lies more than 0.001 behind the plane through the contact with normal n.
  bool AcceptHit(const Line3& line, float t, Vec3 n);
};

// What a sweep needs of a destination besides its transform.
struct ShapeParams {
  float radius = 0;  // method 1, never scaled
  Box3 box;          // method 3, the destination's local frame, never scaled
};

// Collision methods: the destination is hit as ...
enum CollisionMethod : int {
  kMethodSphere = 1,  // a sphere of ShapeParams::radius around the transform's translation
  kMethodMesh = 2,    // the CollisionMesh under the full transform
  kMethodBox = 3,     // ShapeParams::box under the transform with its scale removed
};

struct TreeTriangle {
  uint32_t surface = 0;            // the surface number its caller gave
  int32_t i0 = 0, i1 = 0, i2 = 0;  // corners in the mesh's vertex list
  int32_t index = 0;               // the triangle's index within its surface
};

struct TreeNode {
  Box3 box;
  std::unique_ptr<TreeNode> left, right;  // inner nodes only
  std::vector<int32_t> tris;              // leaves only: indices into CollisionMesh::tris
};

class CollisionMesh;

// Collects the triangles and vertices of several surfaces for one CollisionMesh.
class CollisionMeshBuilder {
 public:
  std::vector<TreeTriangle> tris;
  std::vector<Vec3> verts;
  std::vector<Box3> spare_boxes;  // storage only, for the triangle boxes of the mesh built from it
  std::unique_ptr<TreeNode> spare_tree;  // storage only, nodes for the tree of that mesh

  // Empties the lists and takes over the storage of `old`'s vertex, triangle and box lists and
  // its tree's nodes, so a rebuild of a big mesh fills memory already in use instead of fresh
  // pages and allocates no nodes. `old` is left empty, without triangles or tree, so it hits
  // nothing.
  void Reuse(CollisionMesh& old);

  // Appends tri_count triangles (corner indices tris[3i], tris[3i+1], tris[3i+2], already offset
  // by the caller into the combined vertex list; triangle i gets index i and the given surface)
  // and vert_count points (coords[3v], coords[3v+1], coords[3v+2]). Negative counts add nothing.
  void AddSurface(int tri_count, int vert_count, const uint16_t* tris, const float* coords,
                  uint32_t surface);
  // The same with 32-bit corner indices, for combined vertex lists past 65,536 vertices.
  void AddSurface(int tri_count, int vert_count, const uint32_t* tris, const float* coords,
                  uint32_t surface);
};

// A triangle soup under a box tree; immutable once built.
class CollisionMesh {
 public:
  std::vector<Vec3> verts;
  std::vector<TreeTriangle> tris;
  std::unique_ptr<TreeNode> root;
  std::vector<Box3> tri_boxes;  // each triangle's own box, by triangle number

  // Leaves hold at most 16 triangles; an inner node splits its list in two halves (⌊n/2⌋ on the
  // left) ordered by triangle centre along its box's longest axis (ties: y, then z, then x), equal
  // centres keeping their order. A triangle whose corner index lies outside the vertex list is left
  // out of the tree, so it is never tested.
  explicit CollisionMesh(const CollisionMeshBuilder& builder);
  // The same, taking over the builder's lists instead of copying them.
  explicit CollisionMesh(CollisionMeshBuilder&& builder);
  ~CollisionMesh();
  CollisionMesh(const CollisionMesh&) = delete;
  CollisionMesh& operator=(const CollisionMesh&) = delete;

  bool SweepMesh(const Line3& line, float radius, const Transform3& transform,
                 CollisionRecord& record) const;

  static constexpr int kLeafSize = 16;

 private:
  struct Sweep;  // one SweepMesh call's line, radius, transform and query boxes
  // The triangle boxes and the tree over verts and tris, in the nodes of `spare` where it has any.
  void Build(std::unique_ptr<TreeNode> spare);
  bool Walk(const TreeNode& node, const Sweep& sweep, CollisionRecord& record) const;
};

// The outcome of the latest successful detection, read by the caller right after it.
struct LastHit {
  inline static Vec3 point;
  inline static Vec3 normal;
  inline static float time = 0;
  inline static uint32_t surface = 0;
  inline static uint32_t triangle = 0;

  static void Reset();
};

// ---- detection: each returns true only when it changed the record ----
bool SweepSphere(CollisionRecord& record, const Line3& line, float radius, Vec3 centre,
                 float dest_radius);
// A sphere against a spheroid: the destination is an upright ellipsoid around `centre` with
// horizontal radius dest_radius and vertical radius dest_radius · y_stretch (a sphere seen from a
// space whose y axis is scaled by y_stretch). The normal is the spheroid's at the contact. With
// y_stretch 1, or a dest_radius of 0 or below, it is SweepSphere. The contact is found by an
// iteration that places the sphere's centre within 1e-7 × (the spheroid's longer radius + radius)
// of where it touches (see the definition); a radius below 0 counts as 0.
bool SweepSpheroid(CollisionRecord& record, const Line3& line, float radius, Vec3 centre,
                   float dest_radius, float y_stretch);
bool SweepTriangle(CollisionRecord& record, const Line3& line, float radius, Vec3 p0, Vec3 p1,
                   Vec3 p2);
// Against the cylinder around va–vb and the sphere at va. face_n is the face normal, edge_n the
// in-plane normal of the edge pointing into the face.
bool SweepEdge(CollisionRecord& record, Vec3 va, Vec3 vb, Vec3 face_n, Vec3 edge_n,
               const Line3& line, float radius);
// Six faces in a fixed order; the test ends, returning false, at the first front face whose
// moved-out plane is reached later than the record's time (the record keeps what earlier faces
// gave it).
bool SweepBox(CollisionRecord& record, const Line3& line, float radius, const Box3& box);
// SweepBox over a box already placed: its eight corners, numbered as Box3::Corner, after any
// linear map and translation that keeps the box's handedness (a mirroring map needs its corners
// relabelled, see SweepState::Detect), so a turned, tilted or squashed box — a parallelepiped — is
// met exactly where it is.
bool SweepBoxCorners(CollisionRecord& record, const Line3& line, float radius,
                     const Vec3 (&corners)[8]);
// method: CollisionMethod; any other value detects nothing. mesh may be null (method 2 misses).
bool SweepShape(const Line3& line, float radius, const Transform3& transform,
                const CollisionMesh* mesh, int method, const ShapeParams& params,
                CollisionRecord& record);
// SweepShape, and on a hit LastHit from the record, with point = the contact on the destination.
bool PickSweep(const ShapeParams& params, const Line3& line, float radius, CollisionRecord& record,
               const Transform3& transform, const CollisionMesh* mesh, int method);

}  // namespace tessel
