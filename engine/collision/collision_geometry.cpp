#include "engine/collision/collision_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tessel {

namespace {

constexpr float kStartTolerance = 0.001f;  // how far behind the contact plane a start may lie
constexpr float kThird = 0.33333334f;      // the float nearest 1/3

// The smaller root of a·t² + b·t + c = 0 given √disc, written so that it never subtracts two
// nearly equal numbers for the usual signs.
float SmallerRoot(float sq, float a, float b) {
  return std::min((sq - b) * 0.5f / a, (sq + b) * -0.5f / a);
}

// Box faces as corner indices, listed so that the first three corners give the outward normal.
constexpr std::array<std::array<int, 4>, 6> kBoxFaces = {{
    {2, 3, 1, 0},  // z minimum
    {3, 7, 5, 1},  // x maximum
    {7, 6, 4, 5},  // z maximum
    {6, 2, 0, 4},  // x minimum
    {6, 7, 3, 2},  // y maximum
    {0, 1, 5, 4},  // y minimum
}};

// Maps a float to an unsigned key with the same order (−0 and +0 equal), so triangle centres can
// be compared and bucketed as integers; NaNs get fixed places at the ends instead of breaking the
// order.
uint32_t SortKey(float f) {
  f += 0.0f;  // −0 becomes +0
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

}  // namespace

float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }

Vec3 Normalize(Vec3 a) { return a * (1.0f / Length(a)); }

Plane3::Plane3(Vec3 a, Vec3 b, Vec3 c) : n(Normalize(Cross(b - a, c - a))), d(-Dot(n, a)) {}

Transform3 Transform3::Inverse() const {
  // The rows of the inverse are the cofactor vectors over the determinant.
  const Vec3 r0 = Cross(m.j, m.k), r1 = Cross(m.k, m.i), r2 = Cross(m.i, m.j);
  const float inv_det = 1.0f / Dot(m.i, r0);
  Transform3 t;
  t.m.i = Vec3{r0.x, r1.x, r2.x} * inv_det;
  t.m.j = Vec3{r0.y, r1.y, r2.y} * inv_det;
  t.m.k = Vec3{r0.z, r1.z, r2.z} * inv_det;
  t.v = -(t.m * v);
  return t;
}

bool CollisionRecord::AcceptHit(const Line3& line, float t, Vec3 n) {
  // Written as "not accepted" so that any NaN rejects the hit.
  if (!(t <= time)) return false;
  if (!(Dot(n, line.d) < 0.0f)) return false;
  const Plane3 contact(n, -Dot(n, line.At(t)));
  if (!(contact.Distance(line.o) >= -kStartTolerance)) return false;
  time = t;
  normal = n;
  return true;
}

void LastHit::Reset() {
  point = normal = Vec3{};
  time = 0;
  surface = triangle = 0;
}

bool SweepSphere(CollisionRecord& record, const Line3& line, float radius, Vec3 centre,
                 float dest_radius) {
  const float r = radius + dest_radius;
  const Vec3 o = line.o - centre;
  const Vec3& d = line.d;
  const float a = Dot(d, d);
  if (a == 0.0f) return false;
  const float b = 2.0f * Dot(o, d);
  const float c = Dot(o, o) - r * r;
  const float disc = b * b - 4.0f * a * c;
  if (disc < 0.0f) return false;
  const float t = SmallerRoot(std::sqrt(disc), a, b);
  if (t > record.time) return false;
  return record.AcceptHit(line, t, Normalize(o + d * t));
}

namespace {

// A point in double precision, for the iterations of the spheroid sweep.
struct Point3d {
  double x = 0, y = 0, z = 0;
};

// The distance from p (relative to the spheroid's centre, outside it or on it) to the spheroid
// x²/a2 + y²/b2 + z²/a2 = 1, and the spheroid's outward unit normal at the nearest point, which is
// also the direction from that point to p.
//
// The nearest point q satisfies p − q = s·(q.x/a2, q.y/b2, q.z/a2) for one s ≥ 0, so
// q = (a2·p.x/(a2 + s), b2·p.y/(b2 + s), a2·p.z/(a2 + s)), and s is the root of
//   F(s) = a2·(p.x² + p.z²)/(a2 + s)² + b2·p.y²/(b2 + s)² − 1,
// which is convex and falling for s ≥ 0. Newton's method started at or below the root climbs to it
// without overshooting; the start (|p| − the longer semi-axis) × the shorter one is such a point,
// as the nearest point lies at least |p| − the longer semi-axis away and the ellipsoid's gradient
// there is at most 1 / the shorter semi-axis long.
double SpheroidDistance(Point3d p, double a2, double b2, double a_long, double a_short,
                        Point3d& normal) {
  const double h2 = p.x * p.x + p.z * p.z, v2 = p.y * p.y;
  double s = std::max(0.0, (std::sqrt(h2 + v2) - a_long) * a_short);
  for (int i = 0; i < 64; ++i) {
    const double ia = 1.0 / (a2 + s), ib = 1.0 / (b2 + s);
    const double fa = a2 * h2 * ia * ia, fb = b2 * v2 * ib * ib;
    const double f = fa + fb - 1.0;
    if (f <= 0.0) break;
    const double step = f / (2.0 * (fa * ia + fb * ib));
    s += step;
    if (step <= 1e-15 * (s + a2 + b2)) break;
  }
  const double ia = 1.0 / (a2 + s), ib = 1.0 / (b2 + s);
  const Point3d g{p.x * ia, p.y * ib, p.z * ia};  // p − q = s·g
  const double g_len = std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z);
  normal = {g.x / g_len, g.y / g_len, g.z / g_len};
  return s * g_len;
}

}  // namespace

bool SweepSpheroid(CollisionRecord& record, const Line3& line, float radius, Vec3 centre,
                   float dest_radius, float y_stretch) {
  if (y_stretch == 1.0f || !(dest_radius > 0.0f) || !(y_stretch > 0.0f) ||
      !std::isfinite(y_stretch)) {
    return SweepSphere(record, line, radius, centre, dest_radius);
  }
  const double r = std::max(double{radius}, 0.0);
  const double a = dest_radius, b = double{dest_radius} * y_stretch;
  const double a_long = std::max(a, b), a_short = std::min(a, b);
  const Point3d o{double{line.o.x} - centre.x, double{line.o.y} - centre.y,
                  double{line.o.z} - centre.z};
  const Point3d d{line.d.x, line.d.y, line.d.z};
  const double dd = d.x * d.x + d.y * d.y + d.z * d.z;
  if (dd == 0.0) return false;

  // The swept sphere touches the spheroid where its centre reaches the spheroid grown by r — a
  // convex body inside the ball of radius a_long + r. The sweep enters that ball no later than the
  // body, so its entry is where the search starts, and a miss or a late entry ends it at once.
  const double big = a_long + r;
  const double bq = 2.0 * (o.x * d.x + o.y * d.y + o.z * d.z);
  const double cq = o.x * o.x + o.y * o.y + o.z * o.z - big * big;
  const double disc = bq * bq - 4.0 * dd * cq;
  if (disc < 0.0) return false;
  const double sq = std::sqrt(disc);
  double t = std::min((sq - bq) * 0.5 / dd, (sq + bq) * -0.5 / dd);
  if (t > record.time) return false;

  // f(t) = distance of the centre to the spheroid − r is convex along the line (the distance to a
  // convex body is a convex function), and its slope is n·d with n the unit normal at the nearest
  // point. Newton's method from the entry, where f ≥ 0, climbs to the first root without passing
  // it; a slope that no longer falls while f > 0 means the sweep passes the body by. The search
  // stops once the centre is within 1e-7 × (a_long + r) of the grown surface (below what single
  // precision resolves at that size); a sweep grazing the body closer than that counts as a touch.
  const double tolerance = 1e-7 * big;
  Point3d n;
  bool touched = false;
  for (int i = 0; i < 64; ++i) {
    const Point3d p{o.x + d.x * t, o.y + d.y * t, o.z + d.z * t};
    const double f = SpheroidDistance(p, a * a, b * b, a_long, a_short, n) - r;
    if (f <= tolerance) {
      touched = true;
      break;
    }
    const double slope = n.x * d.x + n.y * d.y + n.z * d.z;
    if (slope >= 0.0) return false;
    t -= f / slope;
    if (t > record.time) return false;
  }
  if (!touched) return false;
  return record.AcceptHit(line, float(t), Vec3{float(n.x), float(n.y), float(n.z)});
}

bool SweepEdge(CollisionRecord& record, Vec3 va, Vec3 vb, Vec3 face_n, Vec3 edge_n,
               const Line3& line, float radius) {
  const Vec3 edge = vb - va;
  const float len = Length(edge);
  const Vec3 e = edge * (1.0f / len);
  // Local frame: x along edge_n, y along the edge, z along face_n.
  const Vec3 sw = line.o - va, fw = line.o + line.d - va;
  const Vec3 s{Dot(sw, edge_n), Dot(sw, e), Dot(sw, face_n)};
  const Vec3 l = Vec3{Dot(fw, edge_n), Dot(fw, e), Dot(fw, face_n)} - s;
  const float rr = radius * radius;

  // The cylinder around the edge line.
  float a = l.x * l.x + l.z * l.z;
  if (a == 0.0f) return false;
  float b = 2.0f * (s.x * l.x + s.z * l.z);
  float c = s.x * s.x + s.z * s.z - rr;
  float disc = b * b - 4.0f * a * c;
  if (disc < 0.0f) return false;
  float t = SmallerRoot(std::sqrt(disc), a, b);
  if (t > record.time) return false;
  const float iy = s.y + l.y * t;
  if (iy > len) return false;  // past vb: the next edge covers that vertex

  Vec3 local;
  if (iy >= 0.0f) {
    local = {s.x + l.x * t, 0.0f, s.z + l.z * t};
  } else {
    // Before va: the sphere around va.
    a = Dot(l, l);
    if (a == 0.0f) return false;
    b = 2.0f * Dot(s, l);
    c = Dot(s, s) - rr;
    disc = b * b - 4.0f * a * c;
    if (disc < 0.0f) return false;
    t = SmallerRoot(std::sqrt(disc), a, b);
    if (t > record.time) return false;
    local = s + l * t;
  }
  const Vec3 n = Normalize(edge_n * local.x + e * local.y + face_n * local.z);
  return record.AcceptHit(line, t, n);
}

bool SweepTriangle(CollisionRecord& record, const Line3& line, float radius, Vec3 p0, Vec3 p1,
                   Vec3 p2) {
  const Vec3 n = Normalize(Cross(p1 - p0, p2 - p0));
  const float nd = Dot(n, line.d);
  if (!(nd < 0.0f)) return false;  // moving away, parallel, or no area (NaN normal)
  const float t = (radius - (Dot(n, line.o) - Dot(n, p0))) / nd;
  if (t > record.time) return false;

  // Edge planes, normals in the triangle's plane pointing inward.
  const Plane3 e0(p0 + n, p1, p0), e1(p1 + n, p2, p1), e2(p2 + n, p0, p2);
  const Vec3 at = line.At(t);
  if (e0.Distance(at) >= 0.0f && e1.Distance(at) >= 0.0f && e2.Distance(at) >= 0.0f) {
    return record.AcceptHit(line, t, n);
  }
  if (radius <= 0.0f) return false;
  // Every edge is tested: a later one may touch sooner than an earlier one.
  bool hit = SweepEdge(record, p0, p1, n, e0.n, line, radius);
  hit |= SweepEdge(record, p1, p2, n, e1.n, line, radius);
  hit |= SweepEdge(record, p2, p0, n, e2.n, line, radius);
  return hit;
}

namespace {

// SweepBox over a box given by its eight corners (numbered as Box3::Corner), also telling whether
// the record changed: the early return can drop a change made by an earlier face from the result,
// and a caller working in the box's frame must still carry that change's normal back to its own
// frame.
bool SweepBoxFaces(CollisionRecord& record, const Line3& line, float radius, const Vec3* corners,
                   bool& changed) {
  bool hit = false;
  for (const auto& face : kBoxFaces) {
    const Vec3 q[4] = {corners[face[0]], corners[face[1]], corners[face[2]], corners[face[3]]};
    const Vec3 n = Normalize(Cross(q[1] - q[0], q[2] - q[0]));
    const float nd = Dot(n, line.d);
    if (nd >= 0.0f) continue;
    const float t = (radius - (Dot(n, line.o) - Dot(n, q[0]))) / nd;
    if (t > record.time) return false;  // this face and every later one come too late

    Plane3 edges[4];
    for (int e = 0; e < 4; ++e) edges[e] = Plane3(q[e] + n, q[(e + 1) & 3], q[e]);
    const Vec3 at = line.At(t);
    bool face_hit = false;
    if (edges[0].Distance(at) >= 0.0f && edges[1].Distance(at) >= 0.0f &&
        edges[2].Distance(at) >= 0.0f && edges[3].Distance(at) >= 0.0f) {
      face_hit = record.AcceptHit(line, t, n);
    } else if (radius > 0.0f) {
      for (int e = 0; e < 4; ++e) {
        face_hit |= SweepEdge(record, q[e], q[(e + 1) & 3], n, edges[e].n, line, radius);
      }
    }
    changed |= face_hit;
    hit |= face_hit;
  }
  return hit;
}

void BoxCorners(const Box3& box, Vec3* corners) {
  for (int c = 0; c < 8; ++c) corners[c] = box.Corner(c);
}

}  // namespace

bool SweepBox(CollisionRecord& record, const Line3& line, float radius, const Box3& box) {
  Vec3 corners[8];
  BoxCorners(box, corners);
  bool changed = false;
  return SweepBoxFaces(record, line, radius, corners, changed);
}

bool SweepBoxCorners(CollisionRecord& record, const Line3& line, float radius,
                     const Vec3 (&corners)[8]) {
  bool changed = false;
  return SweepBoxFaces(record, line, radius, corners, changed);
}

// ---- collision meshes ----

namespace {

// The arrays of a big mesh's build fill tens of megabytes of fresh memory the first time, and
// taking that a 4 KiB page at a time costs a fault per page. Where the system offers huge pages on
// request, a big array asks for them before anything is written to it.
void AdviseHugePages(const void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr size_t kHuge = size_t{2} << 20;
  if (bytes < 2 * kHuge) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void AppendPoints(std::vector<Vec3>& verts, int vert_count, const float* coords) {
  if (vert_count <= 0) return;
  const size_t base = verts.size();
  verts.resize(base + size_t(vert_count));
  Vec3* out = verts.data() + base;
  for (int v = 0; v < vert_count; ++v)
    out[v] = {coords[3 * v], coords[3 * v + 1], coords[3 * v + 2]};
}

}  // namespace

void CollisionMeshBuilder::AddSurface(int tri_count, int vert_count, const uint16_t* tri_indices,
                                      const float* coords, uint32_t surface) {
  if (tri_count > 0) {
    const size_t base = tris.size();
    tris.resize(base + size_t(tri_count));
    TreeTriangle* out = tris.data() + base;
    for (int i = 0; i < tri_count; ++i) {
      out[i] = TreeTriangle{surface, tri_indices[3 * i], tri_indices[3 * i + 1],
                            tri_indices[3 * i + 2], i};
    }
  }
  AppendPoints(verts, vert_count, coords);
}

void CollisionMeshBuilder::AddSurface(int tri_count, int vert_count, const uint32_t* tri_indices,
                                      const float* coords, uint32_t surface) {
  // Indices past the int32 range can address no vertex: they become −1 and are left out.
  auto index = [](uint32_t i) {
    return i > uint32_t(std::numeric_limits<int32_t>::max()) ? int32_t{-1} : int32_t(i);
  };
  if (tri_count > 0) {
    const size_t base = tris.size();
    tris.resize(base + size_t(tri_count));
    TreeTriangle* out = tris.data() + base;
    for (int i = 0; i < tri_count; ++i) {
      out[i] = TreeTriangle{surface, index(tri_indices[3 * i]), index(tri_indices[3 * i + 1]),
                            index(tri_indices[3 * i + 2]), i};
    }
  }
  AppendPoints(verts, vert_count, coords);
}

void CollisionMeshBuilder::Reuse(CollisionMesh& old) {
  tris.swap(old.tris);
  verts.swap(old.verts);
  spare_boxes.swap(old.tri_boxes);
  tris.clear();
  verts.clear();
  spare_boxes.clear();
  old.tris.clear();
  old.verts.clear();
  old.tri_boxes.clear();
  spare_tree = std::move(old.root);  // its nodes are filled again by the new tree
}

namespace {

// The box of one triangle of the tree being built, and its number. Its corners are swapped
// where the box is empty on an axis, so lo ≤ hi. A triangle's box never holds a NaN (Box3::Add
// takes none in), so adding lo and hi to a list's box in any order has the same result as adding
// both corners.
struct BuildBox {
  Vec3 lo, hi;
  int32_t tri;  // index into CollisionMesh::tris
};
static_assert(sizeof(Vec3) == 12 && sizeof(BuildBox) == 28,
              "Span reads lo and hi four floats at a time");

// The order a node's list is in. Every split orders its list by the centres on one axis, equal
// centres keeping their order, and the root's list is in triangle order; so a list is ordered by
// the centre on the axis of the latest split above it, ties by the axis of the split before that
// (if another), and so on, and last by triangle number. axes[0, count) are those axes, the
// latest first, each once.
struct ListOrder {
  std::array<int, 3> axes{};
  int count = 0;

  // The order after a split along `axis`.
  ListOrder Then(int axis) const {
    ListOrder next;
    next.axes[0] = axis;
    next.count = 1;
    for (int i = 0; i < count; ++i) {
      if (axes[i] != axis) next.axes[next.count++] = axes[i];
    }
    return next;
  }
};

// A triangle's place in a ListOrder as two numbers compared in turn: the keys on the first two
// axes, then the key on the third and the triangle number. Axes the order does not use yet
// count as equal. No two triangles have the same place.
struct Place {
  uint64_t hi, lo;
  bool operator<(const Place& o) const { return hi < o.hi || (hi == o.hi && lo < o.lo); }
};

// Grows a scratch array to n entries, its new room advised for huge pages before it is filled.
template <typename T>
void GrowScratch(std::vector<T>& v, size_t n) {
  if (v.capacity() < n) {
    std::vector<T> fresh;
    fresh.reserve(n);
    AdviseHugePages(fresh.data(), n * sizeof(T));
    v.swap(fresh);  // the old entries need not be kept: every build writes those it reads
  }
  v.resize(n);
}

// Storage every build reuses, so a rebuild of a big mesh does not fault in fresh pages. The
// triangles in the tree are records spread over four arrays (boxes, and the SortKey of the
// centre's x, y and z), and each node's list is a range of them. The build moves the records
// themselves through the ranges of the nodes, not indices to them, so each level reads its
// ranges in sequence: indices would send every level jumping about the whole triangle array, and
// on a big mesh each of those reads would miss the caches. The keys have arrays of their own
// because most passes read only those of one axis.
struct BuildScratch {
  std::vector<BuildBox> boxes;
  std::array<std::vector<uint32_t>, 3> keys;
  std::vector<Place> candidates;  // the places that may be a node's median
  std::vector<uint16_t> buckets;  // each record's bucket in one split
};
BuildScratch g_build;

// The records of one list.
struct Records {
  BuildBox* boxes;
  std::array<uint32_t*, 3> keys;

  Records From(size_t begin) const {
    return {boxes + begin, {keys[0] + begin, keys[1] + begin, keys[2] + begin}};
  }
  Place PlaceOf(size_t i, const ListOrder& order) const {
    const uint32_t k0 = order.count > 0 ? keys[order.axes[0]][i] : 0;
    const uint32_t k1 = order.count > 1 ? keys[order.axes[1]][i] : 0;
    const uint32_t k2 = order.count > 2 ? keys[order.axes[2]][i] : 0;
    return {uint64_t{k0} << 32 | k1, uint64_t{k2} << 32 | uint32_t(boxes[i].tri)};
  }
  void Swap(size_t i, size_t j) const {
    std::swap(boxes[i], boxes[j]);
    for (uint32_t* k : keys) std::swap(k[i], k[j]);
  }
};

int BitWidth(uint32_t v) { return v == 0 ? 0 : 32 - __builtin_clz(v); }

float Axis(Vec3 v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// The box of the triangles of one list, gathered in locals: through a node the compiler must
// store and reload every corner on every step, as the records might alias it. Where SSE is at
// hand a record's corners go in as two four-lane loads, lo with hi.x after it and hi with the
// triangle number after it; the fourth lanes are never read.
struct Span {
#if defined(__SSE2__)
  __m128 a = _mm_set1_ps(Box3::kInf), b = _mm_set1_ps(-Box3::kInf);

  void Add(const BuildBox& t) {
    a = _mm_min_ps(_mm_loadu_ps(&t.lo.x), a);
    b = _mm_max_ps(_mm_loadu_ps(&t.hi.x), b);
  }
  Box3 box() const {
    alignas(16) float lo[4], hi[4];
    _mm_store_ps(lo, a);
    _mm_store_ps(hi, b);
    return Box3({lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]});
  }
#else
  Box3 all;

  void Add(const BuildBox& t) {
    all.a.x = t.lo.x < all.a.x ? t.lo.x : all.a.x;
    all.a.y = t.lo.y < all.a.y ? t.lo.y : all.a.y;
    all.a.z = t.lo.z < all.a.z ? t.lo.z : all.a.z;
    all.b.x = t.hi.x > all.b.x ? t.hi.x : all.b.x;
    all.b.y = t.hi.y > all.b.y ? t.hi.y : all.b.y;
    all.b.z = t.hi.z > all.b.z ? t.hi.z : all.b.z;
  }
  Box3 box() const { return all; }
#endif
};

// Builds the box tree over the records in g_build, reusing the nodes of an old tree where there
// are any. A tree's shape depends only on its number of triangles, so a rebuild after the
// geometry changed fills the old nodes and leaf lists again without allocating.
//
// A node's two halves are its list's first ⌊n/2⌋ entries in the order the split gives (its own
// axis, then the order the list came in) and the rest. Which entries those are needs no sort: a
// histogram of the keys on the split axis finds the part of the key range the median lies in,
// the few places there give the median's place exactly, and one pass swaps the records on the
// wrong side of it, taking in the two halves' boxes on the way. The records within a half stay
// unordered; a leaf orders its at most 16 triangles by its list's order at the end, which gives
// every list the order a stable sort at every node would.
class TreeBuilder {
 public:
  explicit TreeBuilder(const Records& all) : all_(all) {}

  // The node over the records [begin, end), whose box is `box`.
  std::unique_ptr<TreeNode> Node(size_t begin, size_t end, const Box3& box, const ListOrder& order,
                                 std::unique_ptr<TreeNode> spare) {
    std::unique_ptr<TreeNode> node = spare ? std::move(spare) : std::make_unique<TreeNode>();
    const Records records = all_.From(begin);
    const size_t count = end - begin;
    node->box = box;
    if (count <= size_t(CollisionMesh::kLeafSize)) {
      node->left.reset();
      node->right.reset();
      Leaf(*node, records, count, order);
      return node;
    }
    node->tris.clear();
    const Vec3 extent = box.b - box.a;
    const float widest = std::max({extent.x, extent.y, extent.z});
    const int axis = extent.y == widest ? 1 : extent.z == widest ? 2 : 0;
    const ListOrder next = order.Then(axis);
    const size_t half = count / 2;
    Span left, right;
    Split(records, count, half, next, Axis(box.a, axis), Axis(box.b, axis), left, right);
    node->left = Node(begin, begin + half, left.box(), next, std::move(node->left));
    node->right = Node(begin + half, end, right.box(), next, std::move(node->right));
    return node;
  }

 private:
  // A leaf's list in its order.
  static void Leaf(TreeNode& node, const Records& records, size_t count, const ListOrder& order) {
    std::array<Place, CollisionMesh::kLeafSize> places;
    for (size_t i = 0; i < count; ++i) {
      const Place p = records.PlaceOf(i, order);
      size_t j = i;
      for (; j > 0 && p < places[j - 1]; --j) places[j] = places[j - 1];
      places[j] = p;
    }
    node.tris.resize(count);
    for (size_t i = 0; i < count; ++i) node.tris[i] = int32_t(uint32_t(places[i].lo));
  }

  // Moves the `half` records of [0, count) that come first in `order` (whose first axis is the
  // split's; the records' box reaches from lo to hi on it) to the front, and adds each half's
  // boxes to its span.
  static void Split(const Records& records, size_t count, size_t half, const ListOrder& order,
                    float lo, float hi, Span& left, Span& right) {
    const uint32_t* keys = records.keys[order.axes[0]];
    // A centre lies within its triangle's box but for rounding (or is a NaN, from infinite
    // corners), so keys are clamped to the box's range: the buckets only need to follow the
    // order, not to hold exactly the keys in their range.
    const uint32_t key_lo = SortKey(lo), key_hi = std::max(key_lo, SortKey(hi));
    // About one bucket per record on small ranges, at most 2,048 on big ones.
    const int digits = std::clamp(BitWidth(uint32_t(count)) - 1, 1, 11);
    const int shift = std::max(0, BitWidth(key_hi - key_lo) - digits);
    const uint32_t buckets = ((key_hi - key_lo) >> shift) + 1;
    auto bucket_of = [key_lo, key_hi, shift](uint32_t k) {
      k = k < key_lo ? key_lo : k;
      k = k > key_hi ? key_hi : k;
      return (k - key_lo) >> shift;
    };
    // Each record's bucket is kept, so finding those in the median's bucket is a scan of
    // 16-bit numbers rather than working every bucket out again.
    uint16_t* in_bucket = g_build.buckets.data();
    std::array<uint32_t, 2048> histogram;
    std::fill(histogram.begin(), histogram.begin() + buckets, 0u);
    for (size_t i = 0; i < count; ++i) {
      const uint32_t b = bucket_of(keys[i]);
      in_bucket[i] = uint16_t(b);
      ++histogram[b];
    }
    uint32_t bucket = 0;
    size_t below = 0;
    while (below + histogram[bucket] <= half) below += histogram[bucket++];

    std::vector<Place>& candidates = g_build.candidates;
    candidates.clear();
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(int16_t(bucket));
    for (; i + 8 <= count; i += 8) {
      const __m128i same =
          _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in_bucket + i)), wanted);
      for (uint32_t hits = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(same, _mm_setzero_si128())));
           hits != 0; hits &= hits - 1) {
        candidates.push_back(records.PlaceOf(i + size_t(__builtin_ctz(hits)), order));
      }
    }
#endif
    for (; i < count; ++i) {
      if (in_bucket[i] == bucket) candidates.push_back(records.PlaceOf(i, order));
    }
    const auto median = candidates.begin() + std::ptrdiff_t(half - below);
    std::nth_element(candidates.begin(), median, candidates.end());
    const Place pivot = *median;
    const uint32_t pivot_key = uint32_t(pivot.hi >> 32);
    auto first = [&](size_t i) {
      const uint32_t k = keys[i];
      return k < pivot_key || (k == pivot_key && records.PlaceOf(i, order) < pivot);
    };

    // Exactly `half` records come first, so each one on the wrong side of `half` has a partner
    // on the other side to trade places with.
    Span l, r;  // locals, kept in registers
    size_t j = count;
    i = 0;
    for (;;) {
      while (i < half && first(i)) l.Add(records.boxes[i++]);
      while (j > half && !first(j - 1)) r.Add(records.boxes[--j]);
      if (i == half) break;
      // Added before the swap: read back right after it, the boxes would wait for the stores.
      r.Add(records.boxes[i]);
      l.Add(records.boxes[j - 1]);
      records.Swap(i++, --j);
    }
    left = l;
    right = r;
  }

  Records all_;
};

}  // namespace

CollisionMesh::CollisionMesh(const CollisionMeshBuilder& builder)
    : verts(builder.verts), tris(builder.tris) {
  Build(nullptr);
}

CollisionMesh::CollisionMesh(CollisionMeshBuilder&& builder)
    : verts(std::move(builder.verts)),
      tris(std::move(builder.tris)),
      tri_boxes(std::move(builder.spare_boxes)) {
  tri_boxes.clear();
  Build(std::move(builder.spare_tree));
}

void CollisionMesh::Build(std::unique_ptr<TreeNode> spare) {
  const int64_t nverts = int64_t(verts.size());
  if (tri_boxes.capacity() < tris.size()) {
    tri_boxes.reserve(tris.size());
    AdviseHugePages(tri_boxes.data(), tris.size() * sizeof(Box3));
  }
  // Every record the tree reads is written below, so those of an earlier build of the same size
  // are simply overwritten rather than cleared first.
  if (g_build.boxes.size() < tris.size()) {
    GrowScratch(g_build.boxes, tris.size());
    for (std::vector<uint32_t>& k : g_build.keys) GrowScratch(k, tris.size());
    GrowScratch(g_build.buckets, tris.size());
  }
  const Records records{g_build.boxes.data(),
                        {g_build.keys[0].data(), g_build.keys[1].data(), g_build.keys[2].data()}};
  size_t listed = 0;
  Span all;
  for (size_t i = 0; i < tris.size(); ++i) {
    const TreeTriangle& t = tris[i];
    Box3& box = tri_boxes.emplace_back();
    if (t.i0 < 0 || t.i1 < 0 || t.i2 < 0 || t.i0 >= nverts || t.i1 >= nverts || t.i2 >= nverts) {
      continue;  // addresses no vertex: never tested
    }
    const Vec3 p0 = verts[t.i0], p1 = verts[t.i1], p2 = verts[t.i2];
    const Vec3 centre = (p0 + p1 + p2) * kThird;
    box.Add(p0);
    box.Add(p1);
    box.Add(p2);
    BuildBox& record = records.boxes[listed];
    record = {{std::min(box.a.x, box.b.x), std::min(box.a.y, box.b.y), std::min(box.a.z, box.b.z)},
              {std::max(box.a.x, box.b.x), std::max(box.a.y, box.b.y), std::max(box.a.z, box.b.z)},
              int32_t(i)};
    records.keys[0][listed] = SortKey(centre.x);
    records.keys[1][listed] = SortKey(centre.y);
    records.keys[2][listed] = SortKey(centre.z);
    ++listed;
    all.Add(record);
  }
  TreeBuilder build(records);
  root = build.Node(0, listed, all.box(), ListOrder{}, std::move(spare));
}

// Iterative teardown: a tree is shallow, but a node's destructor must not recurse unboundedly.
CollisionMesh::~CollisionMesh() {
  std::vector<std::unique_ptr<TreeNode>> pending;
  if (root) pending.push_back(std::move(root));
  while (!pending.empty()) {
    std::unique_ptr<TreeNode> node = std::move(pending.back());
    pending.pop_back();
    if (node->left) pending.push_back(std::move(node->left));
    if (node->right) pending.push_back(std::move(node->right));
  }
}

namespace {

// Where the sweep runs in the mesh's own frame, for skipping nodes and triangles it cannot reach.
// A triangle can only be hit with the sphere's centre within the radius of it at some t <= the
// record's time, so a box (of a node or of one triangle), grown by the radius as the mesh frame
// sees it, that lies off the line for every such t holds no hit. This only ever skips what cannot
// be hit, so the result is the one of testing every triangle whose box overlaps the query box; on
// a long ray over a big mesh it spares most of the exact tests.
struct MeshRay {
  Vec3 o, d;  // the line in the mesh frame
  Vec3 grow;  // the radius's extent along each mesh axis
};

bool RayReaches(const MeshRay& ray, const Box3& box, float time) {
  float t_near = -std::numeric_limits<float>::infinity();
  float t_far = std::numeric_limits<float>::infinity();
  const float o[3] = {ray.o.x, ray.o.y, ray.o.z};
  const float d[3] = {ray.d.x, ray.d.y, ray.d.z};
  const float g[3] = {ray.grow.x, ray.grow.y, ray.grow.z};
  const float lo[3] = {box.a.x, box.a.y, box.a.z};
  const float hi[3] = {box.b.x, box.b.y, box.b.z};
  for (int i = 0; i < 3; ++i) {
    const float slack = g[i] + 1e-4f * (std::fabs(lo[i]) + std::fabs(hi[i]) + 1.0f);
    const float l = lo[i] - slack, h = hi[i] + slack;
    if (d[i] == 0.0f) {
      if (o[i] < l || o[i] > h) return false;
      continue;
    }
    const float inv = 1.0f / d[i];
    float t0 = (l - o[i]) * inv, t1 = (h - o[i]) * inv;
    if (t0 > t1) std::swap(t0, t1);
    t_near = std::max(t_near, t0);
    t_far = std::min(t_far, t1);
  }
  // Anything not finite (a singular transform) keeps the node: the exact tests decide.
  if (!std::isfinite(t_near) || !std::isfinite(t_far)) return true;
  return t_near <= t_far && t_near <= time + 1e-4f * (std::fabs(time) + 1.0f);
}

}  // namespace

struct CollisionMesh::Sweep {
  const Line3& line;
  float radius;
  const Transform3& transform;
  Box3 query;  // the sweep's box in the mesh frame
  MeshRay ray;
};

bool CollisionMesh::SweepMesh(const Line3& line, float radius, const Transform3& transform,
                              CollisionRecord& record) const {
  if (!root) return false;
  const Vec3 end = line.o + line.d;
  Box3 query;
  query.Add(line.o);
  query.Add(end);
  query.a = query.a - Vec3{radius, radius, radius};
  query.b = query.b + Vec3{radius, radius, radius};
  const Transform3 inv = transform.Inverse();
  Sweep sweep{line, radius, transform, {}, {}};
  for (int c = 0; c < 8; ++c) sweep.query.Add(inv * query.Corner(c));
  sweep.ray.o = inv * line.o;
  sweep.ray.d = inv.m * line.d;
  const float r = std::fabs(radius);
  sweep.ray.grow = {r * Length({inv.m.i.x, inv.m.j.x, inv.m.k.x}),
                    r * Length({inv.m.i.y, inv.m.j.y, inv.m.k.y}),
                    r * Length({inv.m.i.z, inv.m.j.z, inv.m.k.z})};
  return Walk(*root, sweep, record);
}

bool CollisionMesh::Walk(const TreeNode& node, const Sweep& sweep, CollisionRecord& record) const {
  if (!node.box.Overlaps(sweep.query)) return false;
  if (!RayReaches(sweep.ray, node.box, record.time)) return false;
  if (node.tris.empty()) {
    // Both children are visited, left first: of equal-time hits the one tested last wins.
    bool hit = false;
    if (node.left) hit |= Walk(*node.left, sweep, record);
    if (node.right) hit |= Walk(*node.right, sweep, record);
    return hit;
  }
  bool hit = false;
  for (const int32_t index : node.tris) {
    const Box3& box = tri_boxes[index];
    if (!box.Overlaps(sweep.query) || !RayReaches(sweep.ray, box, record.time)) continue;
    const TreeTriangle& tri = tris[index];
    const Vec3 p0 = verts[tri.i0], p1 = verts[tri.i1], p2 = verts[tri.i2];
    const Transform3& t = sweep.transform;
    if (SweepTriangle(record, sweep.line, sweep.radius, t * p0, t * p1, t * p2)) {
      record.surface = tri.surface;
      record.triangle = uint32_t(tri.index);
      hit = true;
    }
  }
  return hit;
}

// ---- shapes ----

bool SweepShape(const Line3& line, float radius, const Transform3& transform,
                const CollisionMesh* mesh, int method, const ShapeParams& params,
                CollisionRecord& record) {
  switch (method) {
    case kMethodSphere:
      return SweepSphere(record, line, radius, transform.v, params.radius);
    case kMethodMesh:
      return mesh != nullptr && mesh->SweepMesh(line, radius, transform, record);
    case kMethodBox: {
      // The box follows the destination's position and rotation, never its scale.
      const Basis3 rot{Normalize(transform.m.i), Normalize(transform.m.j),
                       Normalize(transform.m.k)};
      auto to_local = [&](Vec3 p) {
        const Vec3 q = p - transform.v;
        return Vec3{Dot(rot.i, q), Dot(rot.j, q), Dot(rot.k, q)};
      };
      const Vec3 o = to_local(line.o);
      const Line3 local{o, to_local(line.o + line.d) - o};
      Vec3 corners[8];
      BoxCorners(params.box, corners);
      bool changed = false;
      const bool hit = SweepBoxFaces(record, local, radius, corners, changed);
      // A change the early return left out of the result still needs its normal in world space.
      if (changed) record.normal = rot * record.normal;
      return hit;
    }
    default:
      return false;
  }
}

bool PickSweep(const ShapeParams& params, const Line3& line, float radius, CollisionRecord& record,
               const Transform3& transform, const CollisionMesh* mesh, int method) {
  if (!SweepShape(line, radius, transform, mesh, method, params, record)) return false;
  LastHit::normal = record.normal;
  LastHit::time = record.time;
  LastHit::surface = record.surface;
  LastHit::triangle = record.triangle;
  LastHit::point = line.At(record.time) - record.normal * radius;
  return true;
}

}  // namespace tessel
