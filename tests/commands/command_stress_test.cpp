// Seeded random commands over a real window, misuse included: Null, freed and wrong-kind handles,
// indices far out of range, extreme and non-finite floats, parenting into loops, frames drawn in
// between. Loaded models (sound, keyed from frame 1 as exporters write them, and broken ones) are
// animated, collided, picked, inspected and cleared away with the rest, their bones among the
// handles. Nothing may crash, trip the sanitizers or hang, the hierarchy must stay a forest, and
// what the engine reports back must stay finite for as long as everything put in was tame.
//
// Every run is reproducible from its seed. For local runs:
//   TESSEL_STRESS_SEED=n    run only that seed
//   TESSEL_STRESS_STEPS=n   steps per seed (default kDefaultSteps)
//   TESSEL_STRESS_TRACE=1   print each step to standard error before it runs (finds a crash's step)
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <tessel.h>

#include "support/gl_fixture.h"
#include "support/temp_dir.h"
#include "tools/b3d_writer.h"

namespace tessel {
namespace {

// Used when TESSEL_STRESS_STEPS is unset or empty. A frame counts as one of these steps, and Run
// draws one more frame after the last step whatever the count.
constexpr int kDefaultSteps = 5000;
// Run draws a frame instead of a table step when Below(48) rolls 0. That is a 1-in-48 chance per
// step, so 5000 steps give about a hundred frames.
constexpr int kFrameEvery = 48;      // on average, steps between two drawn frames
// Compared against Live(), which counts tracked entities not marked freed. Above 160, each
// creation step frees a random tracked entity instead. DoLoadModel gives way eight entities
// earlier because one load can add a whole model.
constexpr int kMaxLive = 160;        // tracked live entities above which creation gives way to freeing
// Subtree with this limit can return 25 nodes. A result longer than 24 tells DoCopyEntity and
// DoCollapse that the subtree is too big, and they drop the step.
constexpr int kMaxCopyNodes = 24;    // largest subtree the generator copies
// Bounds the downward walk in CheckAround. A step on the root of a large tree checks only its
// first nodes in breadth-first order.
constexpr int kMaxCheckNodes = 64;   // most descendants checked after a step
// AddVertex and AddTriangle steps stop growing a surface past this size. CheckGeometry and AddMesh
// give up above four times it (2048 vertices), which keeps each step's per-vertex loops short.
constexpr int kMaxSurfaceVerts = 512;
// Creation and copy steps refuse to push the number of tracked cameras past this. Freed cameras
// stay in cameras_, so the count never falls.
constexpr size_t kMaxCameras = 8;
// Length of the rolling record of Note lines that Fail prints; the oldest line is dropped first.
constexpr int kTraceLines = 40;

// splitmix64: the same stream on every library, unlike the standard distributions.
class Rng {
 public:
  // Any seed works, zero included: Next adds a constant to the state before mixing, so the state
  // does not stay at zero.
  explicit Rng(uint64_t seed) : state_(seed) {}
  // splitmix64 step: advance the state by a fixed increment, then scramble a copy with two
  // xor-shift-and-multiply rounds and a final xor-shift. The output depends only on the state, so
  // one seed always yields one stream.
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Modulo of the 64-bit output; for example, Below(100) lies in 0..99. Any n of zero or below
  // gives 0, so Pick relies on its vector being non-empty.
  int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  // True for `percent` of the 100 outcomes of Below(100): Chance(25) holds for rolls 0..24.
  // Chance(0) never holds and Chance(100) always does.
  bool Chance(int percent) { return Below(100) < percent; }
  // Keeps the top 24 bits of Next and divides by 2^24, a fraction in [0, 1) that a float holds
  // exactly. For example, Uniform(-200, 200) with fraction 0.25 gives -100.
  float Uniform(float lo, float hi) {
    return lo + (hi - lo) * static_cast<float>(Next() >> 40) / static_cast<float>(1 << 24);
  }
  // Returns a reference into `v`, which must hold at least one element.
  template <typename T>
  const T& Pick(const std::vector<T>& v) { return v[static_cast<size_t>(Below(static_cast<int>(v.size())))]; }

 private:
  uint64_t state_;
};

// NaN, the infinities and the smallest positive subnormal feed the wild and odd value lists below.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
const float kDenormal = std::numeric_limits<float>::denorm_min();

// What the generator knows of an entity it made. `wild` marks an entity whose own numbers are no
// longer tame (a wild argument, or placement derived from a wild entity); anything below it is
// judged by the chain.
struct Tracked {
  // The shared handle is kept after the entity is freed. So a freed entity keeps being handed to
  // commands, and its address cannot be reused while it is tracked.
  EntityRef ref;
  // Set by the test when it frees the entity or an ancestor, or when ClearWorld reports it freed.
  // Never cleared.
  bool freed = false;
  bool wild = false;
};

struct TrackedSurface {
  SurfaceRef ref;
};

struct TrackedCamera {
  CameraRef ref;
  bool projection_wild = false;  // range or zoom outside what projects to finite pixels
};

// One seeded run. Run picks weighted entries from Table; each Do step draws its arguments from
// rng_, records itself with Note, calls engine commands and checks what comes back. The tracking
// state (entities_, the wild and freed flags, the geometry and collision flags) decides which
// checks apply at that moment.
class Stress {
 public:
  // Odd seeds hand out wild values often; even seeds rarely, and never to geometry, so that the
  // finite checks keep applying for the whole run.
  Stress(uint64_t seed, int steps, bool trace)
      : rng_(seed), seed_(seed), steps_(steps), trace_(trace), wild_percent_(seed % 2 ? 18 : 2),
        tame_geometry_(seed % 2 == 0) {}

  void Run();
  // Entity counts include freed and untracked-by-engine entries, since entities_ never shrinks.
  std::string Summary() const {
    return "seed " + std::to_string(seed_) + ": " + std::to_string(step_) + " steps, " + std::to_string(frames_) +
           " frames, " + std::to_string(entities_.size()) + " entities, " + std::to_string(checks_) +
           " checks of values that must be finite";
  }

 private:
  using Op = void (Stress::*)();
  // One row of the step table. `name` is only a label, `weight` is the step's share of the table's
  // total, and `op` is the member function that runs.
  struct Entry {
    const char* name;
    int weight;
    Op op;
  };

  // ---- arguments ----
  // A float for placement: mostly tame, sometimes one of the extremes. Marks the step wild when it
  // hands out a value that may legitimately overflow.
  float Place() {
    // Rolls against wild_percent_ first: 18% on odd seeds, 2% on even ones. It sets wild_ but
    // never clears it; steps reset wild_ before drawing, so wild_ afterwards tells whether any of
    // that step's values was wild.
    if (rng_.Below(100) < wild_percent_) {
      static const std::vector<float> wild = {1e30f, -1e30f, FLT_MAX, -FLT_MAX, 1e20f, kNaN, kInf, -kInf};
      wild_ = true;
      return rng_.Pick(wild);
    }
    // 75% of the tame draws are uniform over [-200, 200). The rest come from edge values such as
    // signed zeros, a subnormal and a quarter of FLT_MIN.
    if (rng_.Chance(75)) return rng_.Uniform(-200, 200);
    static const std::vector<float> tame = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 90.0f, -180.0f,
                                            360.0f, 1e-3f, kDenormal, FLT_MIN / 4, 1e4f};
    return rng_.Pick(tame);
  }
  // A scale factor: tame ones keep nested products far from overflow.
  float Scale() {
    // The same wild roll as Place, with tiny and huge magnitudes in the list instead.
    if (rng_.Below(100) < wild_percent_) {
      static const std::vector<float> wild = {kDenormal, 1e-30f, 1e30f, -1e30f, FLT_MAX, kNaN, kInf, -kInf};
      wild_ = true;
      return rng_.Pick(wild);
    }
    // Of the tame draws, 8% are a signed zero. Of the rest, 80% are a magnitude in [0.25, 4),
    // negated 15% of the time, and the others one of ±1, 2 or 0.5.
    if (rng_.Chance(8)) return rng_.Chance(50) ? 0.0f : -0.0f;
    if (rng_.Chance(80)) return rng_.Uniform(0.25f, 4.0f) * (rng_.Chance(15) ? -1.0f : 1.0f);
    return rng_.Pick(std::vector<float>{1.0f, -1.0f, 2.0f, 0.5f});
  }
  // Geometry values: in the seeds that keep geometry tame, never wild.
  float Geo() {
    // Saves wild_ before drawing so it can tell whether this very draw turned it on. On even seeds
    // that draw is replaced: if Place returns FLT_MAX and sets wild_, Geo clears wild_ and returns
    // 1.5. The random draws are consumed either way, so the stream is unchanged.
    const bool wild = wild_;
    const float v = Place();
    if (tame_geometry_ && wild_ && !wild) {
      wild_ = false;
      return 1.5f;
    }
    return v;
  }
  float GeoScale() {
    // The same substitution as Geo, for Scale, with 0.75 standing in for a wild factor.
    const bool wild = wild_;
    const float v = Scale();
    if (tame_geometry_ && wild_ && !wild) {
      wild_ = false;
      return 0.75f;
    }
    return v;
  }
  // Any float, for values whose results are not checked (colours, alphas, ranges).
  float Any() {
    // Half uniform over [-300, 300), half from odd edges. It never touches wild_, since none of
    // its uses are checked.
    static const std::vector<float> odd = {0.0f, -0.0f, 1.0f, -1.0f, 255.0f, 256.0f, 0.5f, kDenormal,
                                           1e30f, -1e30f, FLT_MAX, -FLT_MAX, kNaN, kInf, -kInf};
    return rng_.Chance(50) ? rng_.Uniform(-300, 300) : rng_.Pick(odd);
  }
  // An integer index or count: small, off by one, or extreme.
  int Index(int count) {
    // 55% land in [-1, count]. With count 3 that is -1..3, which reaches one below and one past
    // both 0-based and 1-based ranges. The other 45% come from fixed extremes, including the int
    // limits and the bounds of 16-bit indices.
    const int roll = rng_.Below(100);
    if (roll < 55) return rng_.Below(count + 2) - 1;
    static const std::vector<int> odd = {0, -1, 1, 2, 7, 8, 255, 65535, 65536, INT_MAX, INT_MIN, INT_MAX - 1, -65536};
    return rng_.Pick(odd);
  }
  // Half a plain 0 or 1, half an Index(4) value, so boolean flags also meet -1, 65536 and INT_MIN.
  int Flag() { return rng_.Chance(50) ? rng_.Below(2) : Index(4); }

  // ---- handles ----
  EntityRef AnyEntity() {
    // Null 7% of the time. The handle can belong to a freed entity, since entities_ keeps freed
    // entries.
    if (entities_.empty() || rng_.Chance(7)) return nullptr;
    return rng_.Pick(entities_).ref;
  }
  // A pointer into entities_, valid only until the next Track, whose push_back may move the
  // vector. Unlike AnyEntity it never picks Null on purpose.
  Tracked* AnyTracked() {
    if (entities_.empty()) return nullptr;
    return &entities_[static_cast<size_t>(rng_.Below(static_cast<int>(entities_.size())))];
  }
  // Like the other handle pickers, returns Null at its own small rate (6% here, 8% for brushes,
  // 10% for textures). It may return a handle already freed, since none of these lists drop
  // entries.
  MeshRef AnyMesh() {
    if (meshes_.empty() || rng_.Chance(6)) return nullptr;
    return rng_.Pick(meshes_);
  }
  CameraRef AnyCamera() {
    if (cameras_.empty() || rng_.Chance(6)) return nullptr;
    return rng_.Pick(cameras_).ref;
  }
  // Same rule as AnyTracked for cameras_. The steps using it add no camera while holding the
  // pointer.
  TrackedCamera* AnyTrackedCamera() {
    if (cameras_.empty()) return nullptr;
    return &cameras_[static_cast<size_t>(rng_.Below(static_cast<int>(cameras_.size())))];
  }
  SurfaceRef AnySurface() {
    if (surfaces_.empty() || rng_.Chance(6)) return nullptr;
    return rng_.Pick(surfaces_).ref;
  }
  TrackedSurface* AnyTrackedSurface() {
    if (surfaces_.empty()) return nullptr;
    return &surfaces_[static_cast<size_t>(rng_.Below(static_cast<int>(surfaces_.size())))];
  }
  BrushRef AnyBrush() {
    if (brushes_.empty() || rng_.Chance(8)) return nullptr;
    return rng_.Pick(brushes_);
  }
  TextureRef AnyTexture() {
    if (textures_.empty() || rng_.Chance(10)) return nullptr;
    return rng_.Pick(textures_);
  }

  // Linear scan comparing by pointer, so a camera handle matches the EntityRef of the same object.
  TrackedCamera* FindCamera(const EntityRef& ent) {
    for (TrackedCamera& c : cameras_) {
      if (c.ref == ent) return &c;
    }
    return nullptr;
  }
  // index_ maps the raw address to the entry's position in entities_. Null and untracked handles,
  // such as engine-made nodes never passed to Track, give nullptr.
  Tracked* Find(const EntityRef& ent) {
    if (!ent) return nullptr;
    const auto it = index_.find(ent.get());
    return it == index_.end() ? nullptr : &entities_[it->second];
  }
  // A handle already tracked keeps its first entry and wild flag; a CollapseAnimMesh that returns
  // an existing target leaves it as it was. The index is stored before push_back, so it equals the
  // new entry's position. Meshes and cameras also join their own lists, which never drop entries.
  void Track(const EntityRef& ent, bool wild) {
    if (!ent || index_.count(ent.get())) return;
    index_[ent.get()] = entities_.size();
    entities_.push_back({ent, false, wild});
    if (auto mesh = std::dynamic_pointer_cast<TMesh>(ent)) meshes_.push_back(mesh);
    if (auto cam = std::dynamic_pointer_cast<TCamera>(ent)) cameras_.push_back({cam, false});
  }
  // Linear in entities_, freed entries included, and run on every creation step.
  int Live() const {
    int live = 0;
    for (const Tracked& t : entities_) live += t.freed ? 0 : 1;
    return live;
  }
  // The subtree below `ent`, itself first, at most `limit` nodes (the walk stops there).
  std::vector<EntityRef> Subtree(const EntityRef& ent, int limit) {
    std::vector<EntityRef> nodes;
    if (!ent) return nodes;
    nodes.push_back(ent);
    for (size_t i = 0; i < nodes.size() && static_cast<int>(nodes.size()) <= limit; ++i) {
      const int n = CountChildren(nodes[i]);
      for (int c = 1; c <= n && static_cast<int>(nodes.size()) <= limit; ++c) nodes.push_back(GetChild(nodes[i], c));
    }
    return nodes;
  }
  // Depth of `ent` below its root; fails the run on a parent loop.
  int Depth(const EntityRef& ent) {
    int depth = 0;
    for (EntityRef at = GetParent(ent); at; at = GetParent(at)) {
      if (++depth > 100000) {
        Fail("parent chain of " + Describe(ent) + " never reaches a root");
        return depth;
      }
    }
    return depth;
  }
  // True when `ent` or anything above it carries wild numbers (untracked entities count as wild).
  bool ChainWild(const EntityRef& ent) {
    int guard = 0;
    for (EntityRef at = ent; at && ++guard < 100000; at = GetParent(at)) {
      const Tracked* t = Find(at);
      if (!t || t->wild) return true;
    }
    return false;
  }
  // True when `ent` or an ancestor has a zero matrix: freed, or made by CollapseAnimMesh(m, Null).
  bool ZeroMatrix(const EntityRef& ent) {
    int guard = 0;
    for (EntityRef at = ent; at && ++guard < 100000; at = GetParent(at)) {
      const Tracked* t = Find(at);
      if ((t && t->freed) || bare_.count(at.get())) return true;
    }
    return false;
  }
  // A live entity with tame placement whose culling sphere comes from tame geometry (a mesh's
  // surfaces may be shared with any other mesh, so any wild vertex makes every mesh suspect).
  bool TameBounds(const EntityRef& ent) {
    const Tracked* t = Find(ent);
    if (!t || t->freed || ChainWild(ent)) return false;
    return !any_geometry_wild_ || !std::dynamic_pointer_cast<TMesh>(ent);
  }
  // Only tracked entities get the flag; untracked ones already count as wild in ChainWild.
  void MarkWild(const EntityRef& ent) {
    if (Tracked* t = Find(ent)) t->wild = true;
  }

  // ---- the record of what ran ----
  template <typename... Args>
  void Note(const char* command, const Args&... args) {
    // Precision 9 prints each float with enough digits to read back the same value, so a logged
    // step can be replayed exactly.
    std::ostringstream line;
    line.precision(9);
    line << command << '(';
    int n = 0;
    ((line << (n++ ? ", " : "") << Show(args)), ...);
    (void)n;
    line << ')';
    // Printed before the command runs, so a crash leaves its own step as the last line on standard
    // error.
    if (trace_) std::fprintf(stderr, "[stress %llu #%d] %s\n", static_cast<unsigned long long>(seed_), step_, line.str().c_str());
    // Each line carries its step number. The deque keeps the last kTraceLines of them for Fail.
    trace_lines_.push_back("#" + std::to_string(step_) + " " + line.str());
    if (trace_lines_.size() > kTraceLines) trace_lines_.pop_front();
  }
  std::string Show(float v) {
    std::ostringstream s;
    s.precision(9);
    s << v;
    return s.str();
  }
  std::string Show(int v) { return std::to_string(v); }
  std::string Show(const char* v) { return std::string("\"") + v + "\""; }
  std::string Show(const std::string& v) { return "\"" + v + "\""; }
  std::string Show(const EntityRef& v) { return Describe(v); }
  std::string Show(const MeshRef& v) { return Describe(v); }
  std::string Show(const CameraRef& v) { return Describe(v); }
  std::string Show(const SurfaceRef& v) { return v ? "surf@" + Id(v.get()) : "Null"; }
  std::string Show(const BrushRef& v) { return v ? "brush@" + Id(v.get()) : "Null"; }
  std::string Show(const TextureRef& v) { return v ? "tex@" + Id(v.get()) : "Null"; }
  // The low 24 bits of the address in hex: short enough to read and enough to tell handles apart
  // in one trace, though two handles can share a label.
  static std::string Id(const void* p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p) & 0xFFFFFF));
    return buf;
  }
  // Labels tracked entities by their position in entities_, which never shrinks, so "e12" names
  // the same entity for the whole run. Freed ones carry "(freed)".
  std::string Describe(const EntityRef& ent) {
    if (!ent) return "Null";
    const auto it = index_.find(ent.get());
    if (it == index_.end()) return "untracked@" + Id(ent.get());
    const Tracked& t = entities_[it->second];
    return "e" + std::to_string(it->second) + (t.freed ? "(freed)" : "");
  }

  // Only the first failure is reported. It sets failed_, which ends Run's loop and stops every
  // check loop that tests the flag, so failures that follow from the first do not bury it.
  void Fail(const std::string& what) {
    if (failed_) return;
    failed_ = true;
    std::string trace;
    for (const std::string& line : trace_lines_) trace += "  " + line + "\n";
    ADD_FAILURE() << "seed " << seed_ << ", step " << step_ << ": " << what << "\nlast steps:\n" << trace
                  << "(rerun with TESSEL_STRESS_SEED=" << seed_ << " TESSEL_STRESS_TRACE=1)";
  }

  // ---- checks ----
  void CheckFinite(const char* what, const EntityRef& ent, float v) {
    // Every call counts toward checks_, pass or fail, so Summary reports how many finite checks
    // ran.
    ++checks_;
    if (!std::isfinite(v)) Fail(std::string(what) + " of tame " + Chain(ent) + " is " + Show(v));
  }
  // A point on (or a denormal's width from) the eye plane projects to infinity, so projections are
  // only held to being numbers.
  void CheckProjected(const CameraRef& cam) {
    // Reads the three Projected registers the preceding CameraProject set. Only NaN fails;
    // infinity passes.
    ++checks_;
    if (std::isnan(ProjectedX()) || std::isnan(ProjectedY()) || std::isnan(ProjectedZ())) {
      Fail("CameraProject through tame " + Chain(cam) + " gave " + Show(ProjectedX()) + ", " + Show(ProjectedY()) + ", " +
           Show(ProjectedZ()));
    }
  }
  void CheckInView(const EntityRef& ent, const CameraRef& cam, float v) {
    // Counts the check, then returns on any finite answer. On failure the message adds the
    // entity's bounding sphere and vertex count for diagnosis.
    ++checks_;
    if (std::isfinite(v)) return;
    float x = 0, y = 0, z = 0, r = 0;
    BoundingSphereNew(ent, x, y, z, r);
    Fail("EntityInView of tame " + Chain(ent) + "\n  by " + Chain(cam) + "\n  is " + Show(v) + "; bounding sphere " +
         Show(x) + ", " + Show(y) + ", " + Show(z) + " radius " + Show(r) + ", " + Show(CountVertices(std::dynamic_pointer_cast<TMesh>(ent))) + " vertices");
  }
  // The entity and its ancestors with their local placement, for failure messages.
  std::string Chain(const EntityRef& ent) {
    // The guard stops after 63 ancestors, so a parent loop cannot make the message endless.
    std::string out = Describe(ent);
    int guard = 0;
    for (EntityRef at = ent; at && ++guard < 64; at = GetParent(at)) {
      out += "\n    " + Describe(at) + " " + EntityClass(at) + " pos " + Show(EntityX(at)) + "," + Show(EntityY(at)) + "," +
             Show(EntityZ(at)) + " rot " + Show(EntityPitch(at)) + "," + Show(EntityYaw(at)) + "," + Show(EntityRoll(at)) +
             " scale " + Show(EntityScaleX(at)) + "," + Show(EntityScaleY(at)) + "," + Show(EntityScaleZ(at));
    }
    return out;
  }
  // Placement read back from an entity whose chain is tame must be finite.
  void CheckPlacement(const EntityRef& ent) {
    // Skips freed, untracked and wild-chained entities. Each checked entity gets nine local and
    // nine global readings (g 0, then 1) and 16 matrix elements: 34 checks in all.
    Tracked* t = Find(ent);
    if (!t || t->freed || ChainWild(ent)) return;
    for (int g = 0; g <= 1; ++g) {
      CheckFinite(g ? "EntityX(global)" : "EntityX", ent, EntityX(ent, g));
      CheckFinite(g ? "EntityY(global)" : "EntityY", ent, EntityY(ent, g));
      CheckFinite(g ? "EntityZ(global)" : "EntityZ", ent, EntityZ(ent, g));
      CheckFinite(g ? "EntityPitch(global)" : "EntityPitch", ent, EntityPitch(ent, g));
      CheckFinite(g ? "EntityYaw(global)" : "EntityYaw", ent, EntityYaw(ent, g));
      CheckFinite(g ? "EntityRoll(global)" : "EntityRoll", ent, EntityRoll(ent, g));
      CheckFinite(g ? "EntityScaleX(global)" : "EntityScaleX", ent, EntityScaleX(ent, g));
      CheckFinite(g ? "EntityScaleY(global)" : "EntityScaleY", ent, EntityScaleY(ent, g));
      CheckFinite(g ? "EntityScaleZ(global)" : "EntityScaleZ", ent, EntityScaleZ(ent, g));
    }
    for (int c = 0; c < 4; ++c) {
      for (int r = 0; r < 4; ++r) CheckFinite("GetMatElement", ent, GetMatElement(ent, c, r));
    }
  }
  // After a step on `ent`: the hierarchy around it is consistent and its subtree reads back finite.
  void CheckAround(const EntityRef& ent) {
    // Nothing more is checked after a failure. Depth walks up looking for loops. Subtree walks
    // down at most kMaxCheckNodes nodes, where each child must exist, have a parent and read back
    // finite placement.
    if (!ent || failed_) return;
    Depth(ent);
    const std::vector<EntityRef> nodes = Subtree(ent, kMaxCheckNodes);
    for (const EntityRef& node : nodes) {
      if (!node) {
        Fail("GetChild below " + Describe(ent) + " returned Null within CountChildren");
        return;
      }
      // Only a non-Null parent is required here; DoFamilyQueries checks that a child's parent is
      // the entity that listed it.
      if (node != ent && GetParent(node) == nullptr) {
        Fail("a child of the subtree of " + Describe(ent) + " has no parent");
        return;
      }
      CheckPlacement(node);
    }
  }
  void CheckFreedGetters(const EntityRef& ent) {
    // Only for entities the tracker already marks freed. The engine must answer 0 for global X,
    // Null for the parent and no children.
    const Tracked* t = Find(ent);
    if (!t || !t->freed) return;
    if (EntityX(ent, 1) != 0.0f || GetParent(ent) != nullptr || CountChildren(ent) != 0) {
      Fail("freed " + Describe(ent) + " still answers with its last placement or family");
    }
  }

  // ---- steps: creation ----
  void DoCreatePivot() {
    // The new pivot is tracked tame even under a wild parent, because ChainWild still reaches that
    // parent when it judges the pivot.
    if (Live() > kMaxLive) return DoFreeEntity();
    const EntityRef parent = rng_.Chance(50) ? AnyEntity() : nullptr;
    Note("CreatePivot", parent);
    const EntityRef p = CreatePivot(parent);
    Track(p, false);
    CheckAround(p);
  }
  void DoCreateMesh() {
    if (Live() > kMaxLive) return DoFreeEntity();
    const EntityRef parent = rng_.Chance(50) ? AnyEntity() : nullptr;
    Note("CreateMesh", parent);
    const MeshRef m = CreateMesh(parent);
    Track(m, false);
    // Most meshes get a small triangle so the frames draw something.
    if (m && rng_.Chance(70)) {
      const SurfaceRef s = CreateSurface(m, AnyBrush());
      AddVertex(s, -1, -1, 0);
      AddVertex(s, 0, 1, 0);
      AddVertex(s, 1, -1, 0);
      AddTriangle(s, 0, 1, 2);
      // Surfaces made here skip the 96-surface cap MeshStep applies.
      surfaces_.push_back({s});
    }
    CheckAround(m);
  }
  void DoCreateCamera() {
    // Past either cap the step frees an entity instead. Since cameras_ keeps freed cameras, once
    // it holds eight this step frees every time.
    if (Live() > kMaxLive || cameras_.size() >= kMaxCameras) return DoFreeEntity();
    const EntityRef parent = rng_.Chance(40) ? AnyEntity() : nullptr;
    Note("CreateCamera", parent);
    const CameraRef c = CreateCamera(parent);
    Track(c, false);
    CheckAround(c);
  }
  void DoCopyEntity() {
    if (Live() > kMaxLive) return DoFreeEntity();
    const EntityRef src = AnyEntity();
    // The source subtree before copying, in the order the copies are paired against below.
    const std::vector<EntityRef> nodes = Subtree(src, kMaxCopyNodes);
    // Subtrees longer than the limit are skipped, which keeps each copy and its tracking small.
    if (static_cast<int>(nodes.size()) > kMaxCopyNodes) return;
    size_t new_cameras = 0;
    for (const EntityRef& n : nodes) new_cameras += std::dynamic_pointer_cast<TCamera>(n) ? 1 : 0;
    if (cameras_.size() + new_cameras > kMaxCameras) return;  // every camera draws every frame
    EntityRef parent = rng_.Chance(50) ? AnyEntity() : nullptr;
    if (rng_.Chance(10)) parent = src;  // a copy placed under what it copies
    if (rng_.Chance(5) && nodes.size() > 1) parent = nodes.back();  // or under one of its own descendants
    // The copy's matrix is built from the source's world matrix, so the source's ancestors count.
    const bool root_wild = ChainWild(src) || ChainWild(parent) || ZeroMatrix(src);
    Note("CopyEntity", src, parent);
    const EntityRef copy = CopyEntity(src, parent);
    const std::vector<EntityRef> copies = Subtree(copy, kMaxCopyNodes * 2);
    // Copies come out in the same order as the source's subtree, so each copy takes over what is
    // known of its source.
    const bool paired = copies.size() == nodes.size();
    for (size_t i = 0; i < copies.size(); ++i) {
      const Tracked* from = paired ? Find(nodes[i]) : nullptr;
      // A copy is wild when the root is, when it has no known source, when its source is wild, or
      // when its source is a bare mesh with a zero matrix.
      Track(copies[i], root_wild || !from || from->wild || bare_.count(nodes[i].get()));
      if (paired) {
        if (const TrackedCamera* cam = FindCamera(nodes[i])) {
          if (TrackedCamera* to = FindCamera(copies[i])) to->projection_wild = cam->projection_wild;
        }
      }
    }
    CheckAround(copy);
  }
  // A Null or freed source is handed over too. The copy is judged wild only through its new
  // parent's chain.
  void DoCopyMesh() {
    if (Live() > kMaxLive) return DoFreeEntity();
    const MeshRef src = AnyMesh();
    const EntityRef parent = rng_.Chance(40) ? AnyEntity() : nullptr;
    Note("CopyMesh", src, parent);
    const MeshRef copy = CopyMesh(src, parent);
    Track(copy, ChainWild(parent));
    CheckAround(copy);
  }
  void DoCollapse() {
    if (Live() > kMaxLive) return DoFreeEntity();
    const MeshRef mesh = AnyMesh();
    const std::vector<EntityRef> nodes = Subtree(mesh, kMaxCopyNodes);
    if (nodes.size() > static_cast<size_t>(kMaxCopyNodes)) return;
    // The geometry is moved by the world matrices of the subtree.
    for (const EntityRef& n : nodes) {
      // any_geometry_wild_ is never cleared, so one wild node here ends the vertex checks for the
      // rest of the run.
      if (ChainWild(n)) any_geometry_wild_ = true;
    }
    // The target is Null half the time, otherwise any mesh handle (freed ones included). One time
    // in ten it is the collapsed mesh itself.
    MeshRef target = rng_.Chance(50) ? AnyMesh() : nullptr;
    if (rng_.Chance(10)) target = mesh;
    Note("CollapseAnimMesh", mesh, target);
    const MeshRef out = CollapseAnimMesh(mesh, target);
    // With a Null target the result goes into bare_, which ZeroMatrix and ClearWorld treat apart.
    if (out && !target) bare_.insert(out.get());
    Track(out, false);
    // Both the result and the source are checked, since the source may also be the target.
    for (int i = 1; i <= CountSurfaces(out) && !failed_; ++i) CheckGeometry(GetSurface(out, i));
    for (int i = 1; i <= CountSurfaces(mesh) && !failed_; ++i) CheckGeometry(GetSurface(mesh, i));
  }
  // Runs both as its own step and as the fallback of every creation step past kMaxLive. The whole
  // tracked subtree is marked freed before the call, matching what freeing a parent is expected to
  // do. A handle already freed is freed again without marking.
  void DoFreeEntity() {
    Tracked* t = AnyTracked();
    if (!t) return;
    const EntityRef ent = t->ref;
    if (!t->freed) {
      for (const EntityRef& n : Subtree(ent, 100000)) {
        if (Tracked* d = Find(n)) d->freed = true;
      }
    }
    Note("FreeEntity", ent);
    FreeEntity(ent);
    CheckFreedGetters(ent);
  }

  // ---- steps: hierarchy ----
  void DoEntityParent() {
    const EntityRef ent = AnyEntity();
    EntityRef parent = AnyEntity();
    const int roll = rng_.Below(100);
    if (roll < 10) parent = ent;  // itself
    else if (roll < 25) {         // one of its own descendants
      const std::vector<EntityRef> nodes = Subtree(ent, 32);
      if (nodes.size() > 1) parent = nodes[static_cast<size_t>(1 + rng_.Below(static_cast<int>(nodes.size()) - 1))];
    } else if (roll < 35) parent = nullptr;
    const int global = Flag();
    // Judged from the chains before reparenting: both the entity's old chain and the new parent's
    // chain can feed its new placement.
    const bool wild = ChainWild(ent) || ChainWild(parent);
    Note("EntityParent", ent, parent, global);
    EntityParent(ent, parent, global);
    if (wild) MarkWild(ent);
    // Both ends are checked: the entity for loops and a readable subtree, the parent for its grown
    // subtree.
    CheckAround(ent);
    CheckAround(parent);
  }
  void DoFamilyQueries() {
    const EntityRef ent = AnyEntity();
    // The index is drawn against the real child count, so the call meets valid 1-based indices and
    // ones just outside them.
    const int index = Index(CountChildren(ent));
    Note("GetChild/FindChild/GetParent", ent, index);
    const EntityRef child = GetChild(ent, index);
    // Only this relation is checked. The queries after it only have to return without harm,
    // whatever the handle.
    if (child && GetParent(child) != ent) Fail("GetChild(" + Describe(ent) + ", " + Show(index) + ") has another parent");
    FindChild(ent, rng_.Pick(names_));
    GetParent(ent);
    Hidden(ent);
    EntityName(ent);
    EntityClass(ent);
  }
  // A chain of thousands, built, searched, copied and freed: once per run, in every fourth seed,
  // so deep hierarchies meet the other steps (the scene tests hold much longer chains on their own).
  void DoDeepChain() {
    // Runs only in seeds with remainder 1 modulo 4 (1 and 5 of the suite's eight) and at most once
    // per run. The 3001 pivots are never tracked, so other steps never see them and Live ignores
    // them.
    if (deep_chain_done_ || seed_ % 4 != 1) return;
    deep_chain_done_ = true;
    Note("deep chain", 3000);
    EntityRef root = CreatePivot();
    EntityRef at = root;
    for (int i = 0; i < 3000; ++i) at = CreatePivot(at);
    NameEntity(at, "bottom");
    FindChild(root, "nowhere");
    const EntityRef copy = CopyEntity(root);
    // Both are freed in this same step, so later steps meet the run's usual scene.
    FreeEntity(copy);
    FreeEntity(root);
  }

  // ---- steps: placement ----
  template <typename F>
  void PlaceStep(const char* name, F command, bool scale) {
    const EntityRef ent = AnyEntity();
    wild_ = false;
    const float x = scale ? Scale() : Place();
    const float y = scale ? Scale() : Place();
    const float z = scale ? Scale() : Place();
    const int global = Flag();
    const bool wild = wild_ || (global != 0 && ChainWild(ent));
    Note(name, ent, x, y, z, global);
    command(ent, x, y, z, global);
    if (wild) MarkWild(ent);
    CheckAround(ent);
  }
  void DoPosition() { PlaceStep("PositionEntity", [](auto& e, float x, float y, float z, int g) { PositionEntity(e, x, y, z, g); }, false); }
  // MoveEntity takes no global flag, but the drawn flag still goes to Note and into the wild rule.
  void DoMove() { PlaceStep("MoveEntity", [](auto& e, float x, float y, float z, int) { MoveEntity(e, x, y, z); }, false); }
  void DoTranslate() { PlaceStep("TranslateEntity", [](auto& e, float x, float y, float z, int g) { TranslateEntity(e, x, y, z, g); }, false); }
  void DoScale() { PlaceStep("ScaleEntity", [](auto& e, float x, float y, float z, int g) { ScaleEntity(e, x, y, z, g); }, true); }
  void DoRotate() { PlaceStep("RotateEntity", [](auto& e, float x, float y, float z, int g) { RotateEntity(e, x, y, z, g); }, false); }
  void DoTurn() { PlaceStep("TurnEntity", [](auto& e, float x, float y, float z, int g) { TurnEntity(e, x, y, z, g); }, false); }
  // The target may be the entity itself, its parent or its first child (either possibly Null), or
  // any handle.
  void DoPoint() {
    const EntityRef ent = AnyEntity();
    EntityRef target = rng_.Chance(10) ? ent : AnyEntity();
    if (rng_.Chance(10)) target = GetParent(ent);
    if (rng_.Chance(10)) target = GetChild(ent, 1);
    wild_ = false;
    const float roll = Place();
    const bool wild = wild_ || ChainWild(ent) || ChainWild(target);
    Note("PointEntity", ent, target, roll);
    PointEntity(ent, target, roll);
    if (wild) MarkWild(ent);
    CheckAround(ent);
  }
  // Checked only when both are tracked, live and tame. One time in ten `a` is paired with itself,
  // where the distance is zero and the angles must still be finite.
  void DoPairQueries() {
    const EntityRef a = AnyEntity();
    const EntityRef b = rng_.Chance(10) ? a : AnyEntity();
    Note("EntityDistance/DeltaYaw/DeltaPitch", a, b);
    const float d = EntityDistance(a, b);
    const float yaw = DeltaYaw(a, b);
    const float pitch = DeltaPitch(a, b);
    const Tracked* ta = Find(a);
    const Tracked* tb = Find(b);
    if (a && b && ta && tb && !ta->freed && !tb->freed && !ChainWild(a) && !ChainWild(b)) {
      CheckFinite("EntityDistance", a, d);
      CheckFinite("DeltaYaw", a, yaw);
      CheckFinite("DeltaPitch", a, pitch);
    }
  }
  void DoTForm() {
    // Each end is Null a quarter of the time, and a Null end counts as tame in the check below.
    const EntityRef src = rng_.Chance(25) ? nullptr : AnyEntity();
    const EntityRef dest = rng_.Chance(25) ? nullptr : AnyEntity();
    wild_ = false;
    float x = Place(), y = Place(), z = Place();
    const int kind = rng_.Below(3);
    // A zero normal comes up on one in sixty TForm steps (one kind in three, then 5%) and is held
    // to the same finite check.
    if (kind == 2 && rng_.Chance(5)) x = y = z = 0;
    const char* name = kind == 0 ? "TFormPoint" : kind == 1 ? "TFormVector" : "TFormNormal";
    Note(name, x, y, z, src, dest);
    if (kind == 0) TFormPoint(x, y, z, src, dest);
    else if (kind == 1) TFormVector(x, y, z, src, dest);
    else TFormNormal(x, y, z, src, dest);
    const auto tame = [&](const EntityRef& e) {
      const Tracked* t = Find(e);
      return !e || (t && !t->freed && !ChainWild(e));
    };
    // Checked only when no drawn value was wild and each end is Null or a live tracked entity with
    // a tame chain.
    if (!wild_ && tame(src) && tame(dest)) {
      ++checks_;
      if (!std::isfinite(TFormedX()) || !std::isfinite(TFormedY()) || !std::isfinite(TFormedZ())) {
        Fail(std::string(name) + " from " + Chain(src) + "\n  to " + Chain(dest) + "\n  gave " + Show(TFormedX()) +
             ", " + Show(TFormedY()) + ", " + Show(TFormedZ()));
      }
    }
  }
  void DoVectorAngles() {
    wild_ = false;
    const float x = Place(), y = Place(), z = Place();
    Note("VectorYaw/VectorPitch", x, y, z);
    const float yaw = VectorYaw(x, y, z);
    const float pitch = VectorPitch(x, y, z);
    // Only infinities and NaN excuse the result. Values such as ±1e30 or FLT_MAX, which Place
    // hands out as wild, must still give finite angles.
    if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) {
      CheckFinite("VectorYaw", nullptr, yaw);
      CheckFinite("VectorPitch", nullptr, pitch);
    }
  }

  // ---- steps: appearance ----
  void DoAppearance() {
    const EntityRef ent = AnyEntity();
    // Twelve appearance commands whose results are not checked; each only has to return without a
    // crash or sanitizer report.
    switch (rng_.Below(12)) {
      case 0: { const float r = Any(), g = Any(), b = Any(); Note("EntityColor", ent, r, g, b); EntityColor(ent, r, g, b); break; }
      case 1: { const float a = Any(); Note("EntityAlpha", ent, a); EntityAlpha(ent, a); break; }
      case 2: { const float s = Any(); Note("EntityShininess", ent, s); EntityShininess(ent, s); break; }
      case 3: {
        const TextureRef tex = AnyTexture();
        const int frame = Index(3), index = Index(8);
        Note("EntityTexture", ent, tex, frame, index);
        EntityTexture(ent, tex, frame, index);
        break;
      }
      case 4: { const int b = Index(4); Note("EntityBlend", ent, b); EntityBlend(ent, b); break; }
      // Half the time a value in 0..63; otherwise one from Index, extremes included.
      case 5: { const int fx = rng_.Chance(50) ? rng_.Below(64) : Index(64); Note("EntityFX", ent, fx); EntityFX(ent, fx); break; }
      case 6: { const float n = Any(), f = Any(); Note("EntityAutoFade", ent, n, f); EntityAutoFade(ent, n, f); break; }
      case 7: { const BrushRef b = AnyBrush(); Note("PaintEntity", ent, b); PaintEntity(ent, b); break; }
      case 8: { Note("HideEntity", ent); HideEntity(ent); break; }
      case 9: { Note("ShowEntity", ent); ShowEntity(ent); break; }
      case 10: {
        // Orders in -2..2 on 60% of draws.
        const int order = rng_.Chance(60) ? rng_.Below(5) - 2 : Index(4);
        Note("EntityOrder", ent, order);
        EntityOrder(ent, order);
        break;
      }
      default: {
        const std::string& name = rng_.Pick(names_);
        Note("NameEntity", ent, name);
        NameEntity(ent, name);
        break;
      }
    }
  }
  // Commands taking any entity, handed the wrong kind on purpose (a pivot or camera where a mesh
  // makes sense, and the other way round).
  void DoWrongKind() {
    const EntityRef ent = AnyEntity();
    wild_ = false;
    switch (rng_.Below(4)) {
      case 0: {
        const float r = Any();
        Note("MeshCullRadius", ent, r);
        // The !(x < 1e6) test is also true for NaN, so r = NaN marks the entity wild just as r =
        // 1e30 does.
        MeshCullRadius(ent, r);
        if (!(std::fabs(r) < 1e6f)) MarkWild(ent);  // a culling sphere that size is no longer tame
        break;
      }
      case 1: {
        float x = 0, y = 0, z = 0, r = 0;
        Note("BoundingSphereNew", ent);
        BoundingSphereNew(ent, x, y, z, r);
        break;
      }
      case 2: { Note("GetEntityBrush", ent); GetEntityBrush(ent); break; }
      default: {
        TrackedCamera* cam = AnyTrackedCamera();
        // One time in ten the camera is Null even when one exists.
        const CameraRef c = cam && rng_.Chance(90) ? cam->ref : nullptr;
        Note("EntityInView", ent, c);
        const float v = EntityInView(ent, c);
        // `c` is a tracked camera here, so Find(c) is never Null. The check needs a live camera
        // with tame projection and chain, and an entity with tame bounds.
        if (c && !Find(c)->freed && !cam->projection_wild && !ChainWild(c) && TameBounds(ent)) {
          CheckInView(ent, c, v);
        }
        break;
      }
    }
  }

  // ---- steps: cameras ----
  void DoCamera() {
    TrackedCamera* tc = AnyTrackedCamera();
    // `tc` stays the tracked entry even when `cam` is Null, and it is only written through when
    // `cam` is set.
    const CameraRef cam = tc && rng_.Chance(93) ? tc->ref : nullptr;
    switch (rng_.Below(8)) {
      case 0: {
        static const std::vector<int> odd = {0, -1, 1, 80, 160, 100000, INT_MAX, INT_MIN, INT_MAX / 2};
        const bool sane = rng_.Chance(60);
        // Sane viewports have x in -20..99, y in -20..69, width 1..200 and height 1..150. The rest
        // take extremes, and one draw in ten zeroes both sizes.
        const int x = sane ? rng_.Below(120) - 20 : rng_.Pick(odd);
        const int y = sane ? rng_.Below(90) - 20 : rng_.Pick(odd);
        int w = sane ? 1 + rng_.Below(200) : rng_.Pick(odd);
        int h = sane ? 1 + rng_.Below(150) : rng_.Pick(odd);
        if (rng_.Chance(10)) w = h = 0;
        Note("CameraViewport", cam, x, y, w, h);
        CameraViewport(cam, x, y, w, h);
        break;
      }
      case 1: {
        const bool sane = rng_.Chance(60);
        // A sane range has near in [0.01, 10) and far 1 to 5000 beyond it. Any other range marks
        // this camera's projection wild for the rest of the run, as a non-sane zoom does below.
        const float n = sane ? rng_.Uniform(0.01f, 10) : Any();
        const float f = sane ? n + rng_.Uniform(1, 5000) : Any();
        Note("CameraRange", cam, n, f);
        CameraRange(cam, n, f);
        if (cam && !sane) tc->projection_wild = true;
        break;
      }
      case 2: {
        const bool sane = rng_.Chance(60);
        const float z = sane ? rng_.Uniform(0.1f, 8) : Any();
        Note("CameraZoom", cam, z);
        CameraZoom(cam, z);
        if (cam && !sane) tc->projection_wild = true;
        break;
      }
      case 3: {
        const int mode = rng_.Chance(70) ? rng_.Below(4) : Index(3);
        Note("CameraProjMode", cam, mode);
        CameraProjMode(cam, mode);
        break;
      }
      case 4: {
        const int c = Flag(), z = Flag();
        Note("CameraClsMode", cam, c, z);
        CameraClsMode(cam, c, z);
        break;
      }
      case 5: {
        const float r = Any(), g = Any(), b = Any();
        if (rng_.Chance(50)) {
          Note("CameraClsColor", cam, r, g, b);
          CameraClsColor(cam, r, g, b);
        } else {
          Note("CameraFogColor", cam, r, g, b);
          CameraFogColor(cam, r, g, b);
        }
        break;
      }
      case 6: {
        const int mode = Flag();
        const float n = Any(), f = Any();
        Note("CameraFogMode/CameraFogRange", cam, mode, n, f);
        CameraFogMode(cam, mode);
        CameraFogRange(cam, n, f);
        break;
      }
      default: {
        wild_ = false;
        const float x = Place(), y = Place(), z = Place();
        Note("CameraProject", cam, x, y, z);
        CameraProject(cam, x, y, z);
        // Checked only for a live, tracked camera with a tame chain and projection, given a point
        // drawn without wild values.
        if (cam && !wild_ && !tc->projection_wild && !ChainWild(cam) && !Find(cam)->freed) {
          CheckProjected(cam);
        }
        break;
      }
    }
  }

  // ---- steps: brushes and textures ----
  void DoBrush() {
    // `brush` may be Null or freed. CreateBrush adds to brushes_ only while it holds under 48
    // entries, and freed brushes stay in the list for later steps.
    const BrushRef brush = AnyBrush();
    switch (rng_.Below(9)) {
      case 0: {
        const float r = Any(), g = Any(), b = Any();
        Note("CreateBrush", r, g, b);
        if (brushes_.size() < 48) brushes_.push_back(CreateBrush(r, g, b));
        break;
      }
      case 1: { const float r = Any(), g = Any(), b = Any(); Note("BrushColor", brush, r, g, b); BrushColor(brush, r, g, b); break; }
      case 2: { const float a = Any(); Note("BrushAlpha", brush, a); BrushAlpha(brush, a); break; }
      case 3: { const float s = Any(); Note("BrushShininess", brush, s); BrushShininess(brush, s); break; }
      case 4: {
        const TextureRef tex = AnyTexture();
        const int frame = Index(3), index = Index(8);
        Note("BrushTexture", brush, tex, frame, index);
        BrushTexture(brush, tex, frame, index);
        break;
      }
      case 5: {
        const int b = Index(4), fx = Index(64);
        Note("BrushBlend/BrushFX", brush, b, fx);
        BrushBlend(brush, b);
        BrushFX(brush, fx);
        break;
      }
      case 6: {
        const int index = Index(8);
        Note("GetBrushTexture", brush, index);
        const TextureRef tex = GetBrushTexture(brush, index);
        // A texture read back from a brush joins the texture pool while it holds under 48.
        if (tex && textures_.size() < 48) textures_.push_back(tex);
        break;
      }
      case 7: {
        const BrushRef other = AnyBrush();
        Note("CompareBrushes/FreeBrush", brush, other);
        CompareBrushes(brush, other);
        // The picked handle is freed after comparing, whatever it is, Null and already-freed
        // brushes included.
        FreeBrush(brush);
        break;
      }
      default: {
        // A name that matches no file, or an empty one. The load's result is not kept.
        const std::string file = rng_.Chance(50) ? "no such brush.png" : "";
        Note("LoadBrush", file);
        LoadBrush(file, Index(8), Any(), Any());
        break;
      }
    }
  }
  void DoTexture() {
    const TextureRef tex = AnyTexture();
    switch (rng_.Below(11)) {
      case 0: {
        // Sane sizes are 1..64; the others run from zero and negatives up to INT_MAX.
        static const std::vector<int> sizes = {0, -1, 1, 2, 3, 17, 64, 16385, INT_MAX, INT_MIN};
        const bool sane = rng_.Chance(60);
        const int w = sane ? 1 + rng_.Below(64) : rng_.Pick(sizes);
        const int h = sane ? 1 + rng_.Below(64) : rng_.Pick(sizes);
        const int flags = rng_.Chance(70) ? rng_.Below(256) : Index(256);
        const int frames = sane ? rng_.Below(4) : Index(4);
        Note("CreateTexture", w, h, flags, frames);
        const TextureRef t = CreateTexture(w, h, flags, frames);
        if (t && textures_.size() < 48) textures_.push_back(t);
        break;
      }
      case 1: {
        Note("FreeTexture", tex);
        FreeTexture(tex);
        // Skipped for Null. A freed texture must report width 0.
        if (tex && TextureWidth(tex) != 0) Fail("freed texture still has a width");
        break;
      }
      case 2: { const int b = Index(6); Note("TextureBlend", tex, b); TextureBlend(tex, b); break; }
      case 3: { const int c = Index(2); Note("TextureCoords", tex, c); TextureCoords(tex, c); break; }
      case 4: {
        const float u = Any(), v = Any(), a = Any();
        Note("ScaleTexture/PositionTexture/RotateTexture", tex, u, v, a);
        ScaleTexture(tex, u, v);
        PositionTexture(tex, v, u);
        RotateTexture(tex, a);
        break;
      }
      case 5: {
        const int level = Index(8);
        Note("TextureWidth/Height/Name/CountMipmaps/MipmapWidth", tex, level);
        TextureWidth(tex);
        TextureHeight(tex);
        TextureName(tex);
        CountMipmaps(tex);
        MipmapWidth(tex, level);
        MipmapHeight(tex, level);
        break;
      }
      case 6: {
        const int face = Index(6), mode = Index(3);
        Note("SetCubeFace/SetCubeMode", tex, face, mode);
        SetCubeFace(tex, face);
        SetCubeMode(tex, mode);
        break;
      }
      case 7: {
        const int level = Index(4), frame = Index(3);
        Note("BackBufferToTex", tex, level, frame);
        BackBufferToTex(tex, level, frame);
        break;
      }
      case 8: {
        const std::string file = rng_.Chance(50) ? "missing.png" : "";
        const int flags = Index(256);
        Note("LoadTexture/LoadAnimTexture", file, flags);
        LoadTexture(file, flags);
        LoadAnimTexture(file, flags, Index(64), Index(64), Index(4), Index(4));
        break;
      }
      case 9: {
        const std::string& text = rng_.Pick(names_);
        const int flags = Index(256);
        Note("TextureFilter", text, flags);
        // The filter list is emptied first on one draw in five, then given a name from names_ as
        // its text.
        if (rng_.Chance(20)) ClearTextureFilters();
        TextureFilter(text, flags);
        break;
      }
      default: {
        const EntityRef ent = AnyEntity();
        const TextureRef t = AnyTexture();
        const int frame = Index(4), index = Index(8);
        Note("EntityTexture", ent, t, frame, index);
        EntityTexture(ent, t, frame, index);
        break;
      }
    }
  }

  // ---- steps: meshes and surfaces ----
  void DoMesh() {
    const MeshRef mesh = AnyMesh();
    // `mesh` may be Null or freed; its surfaces are checked after every mesh step.
    MeshStep(mesh);
    for (int i = 1; i <= CountSurfaces(mesh) && !failed_; ++i) CheckGeometry(GetSurface(mesh, i));
  }
  // While geometry stays tame, every vertex position stays finite.
  void CheckGeometry(const SurfaceRef& surf) {
    // Skipped once any geometry is wild, and for surfaces over 2048 vertices such as the full
    // surface.
    if (!surf || any_geometry_wild_ || CountVertices(surf) > 4 * kMaxSurfaceVerts) return;
    ++checks_;
    for (int v = 0; v < CountVertices(surf); ++v) {
      const float x = VertexX(surf, v), y = VertexY(surf, v), z = VertexZ(surf, v);
      const float nx = VertexNX(surf, v), ny = VertexNY(surf, v), nz = VertexNZ(surf, v);
      if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        Fail("vertex " + Show(v) + " of " + Show(surf) + " is at " + Show(x) + ", " + Show(y) + ", " + Show(z));
        return;
      }
      // Normals have their own flag, set only by VertexNormal steps given huge or non-finite
      // values, so wild normals do not end the position checks.
      if (!normals_wild_ && (!std::isfinite(nx) || !std::isfinite(ny) || !std::isfinite(nz))) {
        Fail("vertex " + Show(v) + " of " + Show(surf) + " has the normal " + Show(nx) + ", " + Show(ny) + ", " + Show(nz));
        return;
      }
    }
  }
  void MeshStep(const MeshRef& mesh) {
    switch (rng_.Below(12)) {
      case 0: {
        const BrushRef brush = AnyBrush();
        Note("CreateSurface", mesh, brush);
        const SurfaceRef s = CreateSurface(mesh, brush);
        if (s && surfaces_.size() < 96) surfaces_.push_back({s});
        break;
      }
      case 1: {
        const int index = Index(CountSurfaces(mesh));
        Note("GetSurface", mesh, index);
        const SurfaceRef s = GetSurface(mesh, index);
        if (s && surfaces_.size() < 96) surfaces_.push_back({s});
        break;
      }
      case 2: {
        MeshRef dest = rng_.Chance(15) ? mesh : AnyMesh();
        // Skipped when the two meshes would together pass 2048 vertices. `dest` is the mesh itself
        // 15% of the time, so the mesh is added to itself.
        if (CountVertices(mesh) + CountVertices(dest) > 4 * kMaxSurfaceVerts) return;
        Note("AddMesh", mesh, dest);
        AddMesh(mesh, dest);
        for (int i = 1; i <= CountSurfaces(dest) && !failed_; ++i) CheckGeometry(GetSurface(dest, i));
        break;
      }
      case 3: { Note("FlipMesh", mesh); FlipMesh(mesh); break; }
      case 4: { const BrushRef b = AnyBrush(); Note("PaintMesh", mesh, b); PaintMesh(mesh, b); break; }
      case 5: {
        wild_ = false;
        // FitMesh marks geometry wild only when one of the six Geo draws was wild, which never
        // happens on even seeds.
        const float x = Geo(), y = Geo(), z = Geo(), w = Geo(), h = Geo(), d = Geo();
        const int uniform = Flag();
        Note("FitMesh", mesh, x, y, z, w, h, d, uniform);
        FitMesh(mesh, x, y, z, w, h, d, uniform);
        MarkGeometryWild(mesh, wild_);
        break;
      }
      case 6: {
        wild_ = false;
        const float x = GeoScale(), y = GeoScale(), z = GeoScale();
        Note("ScaleMesh", mesh, x, y, z);
        ScaleMesh(mesh, x, y, z);
        MarkGeometryWild(mesh, wild_);
        break;
      }
      case 7: {
        wild_ = false;
        const float x = Geo(), y = Geo(), z = Geo();
        Note("RotateMesh/PositionMesh", mesh, x, y, z);
        if (rng_.Chance(50)) RotateMesh(mesh, x, y, z);
        else PositionMesh(mesh, x, y, z);
        MarkGeometryWild(mesh, wild_);
        break;
      }
      case 8: { Note("UpdateNormals", mesh); UpdateNormals(mesh); break; }
      case 9: {
        // A random matrix: 70% of entries in [-2, 2), the rest from Geo, filled column by column
        // through TMatrix's grid.
        TMatrix m;
        wild_ = false;
        for (auto& column : m.grid) {
          for (float& v : column) v = rng_.Chance(70) ? rng_.Uniform(-2, 2) : Geo();
        }
        Note("TransformMesh", mesh);
        TransformMesh(mesh, m);
        MarkGeometryWild(mesh, wild_);
        break;
      }
      case 10: {
        const BrushRef b = AnyBrush();
        Note("FindSurface/CountSurfaces/CountVertices/CountTriangles", mesh, b);
        FindSurface(mesh, b);
        // The counts and the surfaces reached by index agree, copies included.
        const int count = CountSurfaces(mesh);
        int vertices = 0, triangles = 0;
        for (int i = 1; i <= count && !failed_; ++i) {
          const SurfaceRef surf = GetSurface(mesh, i);
          if (!surf) Fail("GetSurface(" + Describe(mesh) + ", " + Show(i) + ") is Null with " + Show(count) + " surfaces");
          vertices += CountVertices(surf);
          triangles += CountTriangles(surf);
        }
        // count + 1 is one past the last 1-based surface and must give Null.
        if (mesh && GetSurface(mesh, count + 1)) Fail("GetSurface past CountSurfaces of " + Describe(mesh) + " is a surface");
        // The mesh totals must equal the sums over the surfaces reached by index.
        if (CountVertices(mesh) != vertices || CountTriangles(mesh) != triangles) {
          Fail("CountVertices/CountTriangles of " + Describe(mesh) + " disagree with its surfaces");
        }
        break;
      }
      default: {
        Note("MeshWidth/MeshHeight/MeshDepth", mesh);
        const float w = MeshWidth(mesh), h = MeshHeight(mesh), d = MeshDepth(mesh);
        // Extents are checked only for a real mesh while geometry is tame.
        if (mesh && !any_geometry_wild_) {
          CheckFinite("MeshWidth", mesh, w);
          CheckFinite("MeshHeight", mesh, h);
          CheckFinite("MeshDepth", mesh, d);
        }
        break;
      }
    }
  }
  // Surfaces are shared between copies and merged by AddMesh, so geometry made wild through one
  // mesh makes every surface suspect.
  void MarkGeometryWild(const MeshRef& mesh, bool wild) {
    if (mesh && wild) any_geometry_wild_ = true;
  }

  void DoSurface() {
    TrackedSurface* ts = AnyTrackedSurface();
    const SurfaceRef surf = ts && rng_.Chance(94) ? ts->ref : nullptr;
    SurfaceStep(surf);
    CheckGeometry(surf);
  }
  void SurfaceStep(const SurfaceRef& surf) {
    // Counts are read before the switch. They bound the indices drawn below and the growth caps.
    const int verts = CountVertices(surf);
    const int tris = CountTriangles(surf);
    switch (rng_.Below(12)) {
      case 0: {
        if (verts > kMaxSurfaceVerts) return;
        wild_ = false;
        const float x = Geo(), y = Geo(), z = Geo();
        Note("AddVertex", surf, x, y, z);
        // The colour arguments come from Any and are never checked.
        AddVertex(surf, x, y, z, Any(), Any(), Any());
        if (wild_) any_geometry_wild_ = true;
        break;
      }
      case 1: {
        if (tris > kMaxSurfaceVerts) return;
        const int a = Index(verts), b = Index(verts), c = Index(verts);
        Note("AddTriangle", surf, a, b, c);
        AddTriangle(surf, a, b, c);
        break;
      }
      case 2: {
        wild_ = false;
        const int v = Index(verts);
        const float x = Geo(), y = Geo(), z = Geo();
        Note("VertexCoords", surf, v, x, y, z);
        VertexCoords(surf, v, x, y, z);
        if (wild_) any_geometry_wild_ = true;
        break;
      }
      case 3: {
        const int v = Index(verts);
        const float r = Any(), g = Any(), b = Any(), a = Any();
        Note("VertexColor", surf, v, r, g, b, a);
        VertexColor(surf, v, r, g, b, a);
        break;
      }
      case 4: {
        const int v = Index(verts);
        const float x = Any(), y = Any(), z = Any();
        Note("VertexNormal", surf, v, x, y, z);
        VertexNormal(surf, v, x, y, z);
        // Values of magnitude 1e6 or more, infinities and NaN set normals_wild_. For example, (0,
        // 1e30, 0) sets it and (256, 0, -1) does not.
        if (!(std::fabs(x) < 1e6f && std::fabs(y) < 1e6f && std::fabs(z) < 1e6f)) normals_wild_ = true;
        break;
      }
      case 5: {
        const int v = Index(verts), set = Index(2);
        const float u = Any(), w = Any();
        Note("VertexTexCoords", surf, v, u, w, set);
        VertexTexCoords(surf, v, u, w, Any(), set);
        break;
      }
      case 6: {
        const int v = Index(verts), set = Index(2);
        Note("Vertex getters", surf, v, set);
        const float x = VertexX(surf, v), y = VertexY(surf, v), z = VertexZ(surf, v);
        VertexRed(surf, v);
        VertexGreen(surf, v);
        VertexBlue(surf, v);
        VertexAlpha(surf, v);
        VertexNX(surf, v);
        VertexNY(surf, v);
        VertexNZ(surf, v);
        VertexU(surf, v, set);
        VertexV(surf, v, set);
        VertexW(surf, v, set);
        if (surf && !any_geometry_wild_) {
          CheckFinite("VertexX", nullptr, x);
          CheckFinite("VertexY", nullptr, y);
          CheckFinite("VertexZ", nullptr, z);
        }
        break;
      }
      case 7: {
        const int t = Index(tris), corner = Index(3);
        Note("TriangleVertex/TriangleNX", surf, t, corner);
        const int v = TriangleVertex(surf, t, corner);
        // An answer fails when it is negative, or, for a non-empty surface, at or above the larger
        // of the vertex count and 65536. With 3 vertices, 100 passes and 70000 fails.
        if (surf && (v < 0 || (verts > 0 && v >= std::max(verts, 65536)))) Fail("TriangleVertex returned " + Show(v));
        TriangleNX(surf, t);
        TriangleNY(surf, t);
        TriangleNZ(surf, t);
        break;
      }
      case 8: { const int t = Index(tris); Note("RemoveTri", surf, t); RemoveTri(surf, t); break; }
      case 9: { Note("RemoveVerts", surf); RemoveVerts(surf); break; }
      case 10: {
        const int v = Flag(), t = Flag();
        Note("ClearSurface", surf, v, t);
        ClearSurface(surf, v, t);
        break;
      }
      default: {
        const BrushRef b = AnyBrush();
        Note("PaintSurface/GetSurfaceBrush", surf, b);
        PaintSurface(surf, b);
        GetSurfaceBrush(surf);
        break;
      }
    }
  }
  // A surface filled to the 16-bit index limit and one past it, once per run.
  void DoFullSurface() {
    // Needs a tracked mesh first and runs at most once per run. The surface lands on a new mesh of
    // its own.
    if (full_surface_done_ || meshes_.empty()) return;
    full_surface_done_ = true;
    const MeshRef mesh = CreateMesh();
    Track(mesh, false);
    Note("surface to the index limit", mesh);
    const SurfaceRef s = CreateSurface(mesh);
    // 65537 adds, one past the count a 16-bit index can reach. Positions cycle through small
    // integers, so the surface stays tame.
    for (int i = 0; i < 65537; ++i) AddVertex(s, static_cast<float>(i % 7), static_cast<float>(i % 5), 0);
    // The surface must refuse the last add and hold no more than 65536 vertices.
    if (CountVertices(s) > 65536) Fail("a surface holds " + Show(CountVertices(s)) + " vertices");
    // 65535 is the last index a full surface has; 65536 is one past it.
    AddTriangle(s, 65535, 0, 1);
    AddTriangle(s, 65536, 0, 1);
    // Tracked for later steps, which leave its size alone: it is far above the growth caps and the
    // 2048-vertex check limit.
    surfaces_.push_back({s});
  }

  // ---- steps: models and animation ----
  // The files every run loads: the writer's sample as it writes it, the same keyed from frame 1 up
  // to one past the frame count (as common exporters write it), and one cut short.
  void WriteModels() {
    // The temporary folder lives as long as this Stress object, so the files stay readable for the
    // whole run.
    models_dir_ = std::make_unique<testing::TempDir>();
    const std::string folder = models_dir_->path().string() + "/";
    b3d::SaveSample(folder + "sample.b3d");
    b3d::Model exported = b3d::SampleModel();
    std::vector<b3d::Node*> nodes = {&exported.root};
    // Breadth-first over node pointers. The pointers stay valid because only `nodes` grows during
    // the walk, never a node's children vector.
    for (size_t i = 0; i < nodes.size(); ++i) {
      for (b3d::Key& key : nodes[i]->keys) key.frame += 1;
      for (b3d::Node& child : nodes[i]->children) nodes.push_back(&child);
    }
    b3d::Save(exported, folder + "exported.b3d");
    std::vector<uint8_t> bytes = b3d::Write(b3d::SampleModel());
    // Half of a written sample, so parsing meets the end of the data partway through.
    bytes.resize(bytes.size() / 2);
    b3d::SaveBytes(bytes, folder + "broken.b3d");
    // exported.b3d appears twice to double its chance of being picked; missing.b3d is never
    // written.
    model_files_ = {folder + "sample.b3d", folder + "exported.b3d", folder + "exported.b3d", folder + "broken.b3d",
                    folder + "missing.b3d"};
  }
  void DoLoadModel() {
    // Gives way eight below the cap, since one model adds several entities.
    if (Live() > kMaxLive - 8) return DoFreeEntity();
    const std::string& file = rng_.Pick(model_files_);
    const EntityRef parent = rng_.Chance(40) ? AnyEntity() : nullptr;
    const bool animated = rng_.Chance(75);
    // Only the file name is logged, since the folder differs from run to run.
    Note(animated ? "LoadAnimMesh" : "LoadMesh", file.substr(file.find_last_of('/') + 1), parent);
    MeshRef model;
    try {
      // A ModelError ends the step. A Null result goes on but tracks and checks nothing.
      model = animated ? LoadAnimMesh(file, parent) : LoadMesh(file, parent);
    } catch (const ModelError&) {
      return;
    }
    const bool wild = ChainWild(parent);
    // At most 25 nodes are tracked, wild when the parent's chain is. Nodes of class "Bone" also go
    // to bones_.
    for (const EntityRef& n : Subtree(model, kMaxCopyNodes)) {
      Track(n, wild);
      if (EntityClass(n) == "Bone") bones_.push_back(n);
    }
    // A new animated model starts with only sequence 0 known.
    if (animated) seqs_[model.get()] = 0;
    CheckAround(model);
  }
  // An entity to animate: mostly a loaded model (or a copy of one), sometimes anything at all.
  EntityRef AnimTarget() {
    // Three times in four, a live entity that is a key of seqs_. Otherwise, or when none is live,
    // any handle.
    if (!seqs_.empty() && rng_.Chance(75)) {
      std::vector<EntityRef> models;
      for (const Tracked& t : entities_) {
        if (!t.freed && seqs_.count(t.ref.get())) models.push_back(t.ref);
      }
      if (!models.empty()) return rng_.Pick(models);
    }
    return AnyEntity();
  }
  void DoAnimation() {
    const EntityRef ent = AnimTarget();
    const auto known = seqs_.find(ent.get());
    // Known sequences beyond 0 for this target; 0 for anything not loaded as animated, so tame
    // sequence numbers stay in 0..seqs.
    const int seqs = known == seqs_.end() ? 0 : known->second;
    switch (rng_.Below(8)) {
      case 0:
      case 1: {
        const bool tame = rng_.Chance(75);
        const int mode = tame ? rng_.Below(4) : Index(3);
        const float speed = tame ? rng_.Uniform(-40, 40) : Any();
        const int seq = tame ? rng_.Below(seqs + 1) : Index(seqs);
        const int trans = tame ? rng_.Below(4) : Index(4);
        Note("Animate", ent, mode, speed, seq, trans);
        Animate(ent, mode, speed, seq, trans);
        // Only a tame start puts the entity in playing_, where DoUpdateWorld holds its time inside
        // the sequence; a wild start takes it out.
        if (tame) playing_.insert(ent.get());
        else playing_.erase(ent.get());
        break;
      }
      case 2: {
        const float time = rng_.Chance(70) ? rng_.Uniform(-100, 100) : Any();
        const int seq = rng_.Chance(70) ? rng_.Below(seqs + 1) : Index(seqs);
        Note("SetAnimTime", ent, time, seq);
        SetAnimTime(ent, time, seq);
        playing_.erase(ent.get());
        // Whatever it was given, the time it reports is the one it posed at.
        ++checks_;
        // Any time, NaN and infinities included, must leave a finite AnimTime.
        if (!std::isfinite(AnimTime(ent))) Fail("AnimTime of " + Describe(ent) + " after SetAnimTime is " + Show(AnimTime(ent)));
        break;
      }
      case 3: {
        const bool tame = rng_.Chance(60);
        // Tame ranges start in 0..61 and usually end 0 to 19 frames later. The rest take Index
        // values, including reversed and extreme bounds.
        const int first = tame ? rng_.Below(62) : Index(60);
        const int last = tame && rng_.Chance(80) ? first + rng_.Below(20) : Index(60);
        const int seq = rng_.Chance(70) ? rng_.Below(seqs + 1) : Index(seqs);
        Note("ExtractAnimSeq", ent, first, last, seq);
        const int made = ExtractAnimSeq(ent, first, last, seq);
        // A positive answer raises the known count to at least that sequence number, so later tame
        // draws may ask for it.
        if (made > 0 && known != seqs_.end()) known->second = std::max(known->second, made);
        break;
      }
      case 4: {
        const std::string& file = rng_.Pick(model_files_);
        Note("LoadAnimSeq", ent, file.substr(file.find_last_of('/') + 1));
        int made = 0;
        try {
          made = LoadAnimSeq(ent, file);
        } catch (const ModelError&) {
        }
        if (made > 0 && known != seqs_.end()) known->second = std::max(known->second, made);
        break;
      }
      case 5: {
        // A bone freed while its model plays on.
        if (bones_.empty()) return;
        // Freed bones stay in bones_, so a bone can be freed again here or later handed to the
        // inspector.
        const EntityRef bone = rng_.Pick(bones_);
        if (Tracked* t = Find(bone); t && !t->freed) {
          for (const EntityRef& n : Subtree(bone, 100000)) {
            if (Tracked* d = Find(n)) d->freed = true;
          }
        }
        Note("FreeEntity(bone)", bone);
        FreeEntity(bone);
        CheckFreedGetters(bone);
        break;
      }
      default: {
        Note("AnimSeq/AnimLength/AnimTime/Animating", ent);
        AnimSeq(ent);
        AnimLength(ent);
        AnimTime(ent);
        Animating(ent);
        break;
      }
    }
  }
  void DoUpdateWorld() {
    // Tame speeds are in [0, 3). A wild speed clears playing_, since nothing then bounds where the
    // animations go.
    const bool tame = rng_.Chance(80);
    const float speed = tame ? rng_.Uniform(0, 3) : Any();
    if (!tame) playing_.clear();
    // Collisions move entities by the radii, boxes and geometry of others: when any of those is
    // wild, so may be every entity with a collision type.
    bool wild = collision_wild_ || any_geometry_wild_;
    std::vector<EntityRef> typed;
    for (const Tracked& t : entities_) {
      if (t.freed || GetEntityType(t.ref) == 0) continue;
      typed.push_back(t.ref);
      wild = wild || ChainWild(t.ref);
    }
    Note("UpdateWorld", speed);
    UpdateWorld(speed);
    for (const EntityRef& ent : typed) {
      // After the update, each typed entity inherits the wildness of the whole set, since any of
      // them may have pushed it.
      if (wild) MarkWild(ent);
      CheckAround(ent);
    }
    // A model played with tame numbers stays inside its sequence, however long the step.
    for (const Tracked& t : entities_) {
      if (t.freed || !playing_.count(t.ref.get()) || failed_) continue;
      const float time = AnimTime(t.ref);
      const int length = AnimLength(t.ref);
      ++checks_;
      // Tolerance is 1e-3: with length 20, the time must lie in [0, 20.001]. Negative lengths
      // count as 0, and a NaN time fails.
      if (!(time >= 0 && time <= static_cast<float>(std::max(length, 0)) + 1e-3f)) {
        Fail("AnimTime of " + Describe(t.ref) + " left its sequence: " + Show(time) + " of " + Show(length));
      }
    }
  }

  // ---- steps: collisions and picking ----
  void DoCollision() {
    const EntityRef ent = AnyEntity();
    switch (rng_.Below(8)) {
      case 0: {
        const bool tame = rng_.Chance(80);
        // Tame types are 0..3, and methods and responses 1..3. The rest come from Index, up to
        // extremes.
        const int src = tame ? rng_.Below(4) : Index(100);
        const int dest = tame ? rng_.Below(4) : Index(100);
        const int method = tame ? 1 + rng_.Below(3) : Index(3);
        const int response = tame ? 1 + rng_.Below(3) : Index(3);
        Note("Collisions", src, dest, method, response);
        Collisions(src, dest, method, response);
        break;
      }
      case 1: {
        // Only a fifth of these rolls clear the pairs, so collisions usually stay set up for
        // UpdateWorld.
        if (!rng_.Chance(20)) return;
        Note("ClearCollisions");
        ClearCollisions();
        break;
      }
      case 2: {
        const int type = rng_.Chance(80) ? rng_.Below(4) : Index(100);
        const int recursive = Flag();
        Note("EntityType", ent, type, recursive);
        EntityType(ent, type, recursive);
        break;
      }
      case 3: {
        const bool tame = rng_.Chance(80);
        const float rx = tame ? rng_.Uniform(-2, 2) : Any();
        const float ry = tame ? rng_.Uniform(-2, 2) : Any();
        Note("EntityRadius", ent, rx, ry);
        EntityRadius(ent, rx, ry);
        // collision_wild_ is never cleared. One wild radius or box ends the collision coordinate
        // checks for the run.
        if (!tame) collision_wild_ = true;
        break;
      }
      case 4: {
        const bool tame = rng_.Chance(80);
        float v[6];
        for (float& f : v) f = tame ? rng_.Uniform(-3, 3) : Any();
        Note("EntityBox", ent, v[0], v[1], v[2], v[3], v[4], v[5]);
        EntityBox(ent, v[0], v[1], v[2], v[3], v[4], v[5]);
        if (!tame) collision_wild_ = true;
        break;
      }
      case 5: { Note("ResetEntity", ent); ResetEntity(ent); break; }
      default: {
        const int count = CountCollisions(ent);
        const int index = Index(count);
        Note("Collision queries", ent, index);
        const float x = CollisionX(ent, index), y = CollisionY(ent, index), z = CollisionZ(ent, index);
        CollisionNX(ent, index);
        CollisionNY(ent, index);
        CollisionNZ(ent, index);
        CollisionTime(ent, index);
        CollisionSurface(ent, index);
        CollisionTriangle(ent, index);
        CheckNotFreed("CollisionEntity", CollisionEntity(ent, index));
        CheckNotFreed("EntityCollided", EntityCollided(ent, rng_.Below(4)));
        // Coordinates are checked only for an index in 1..count, an entity with tame bounds, and
        // tame collision and geometry state.
        if (index >= 1 && index <= count && TameBounds(ent) && !collision_wild_ && !any_geometry_wild_) {
          CheckFinite("CollisionX", ent, x);
          CheckFinite("CollisionY", ent, y);
          CheckFinite("CollisionZ", ent, z);
        }
        break;
      }
    }
  }
  // Results the engine hands back never name an entity that was freed.
  void CheckNotFreed(const char* what, const EntityRef& ent) {
    ++checks_;
    const Tracked* t = Find(ent);
    // Fails if either the tracker or the entity's own Freed flag says freed.
    if ((t && t->freed) || (ent && ent->Freed())) Fail(std::string(what) + " answered freed " + Describe(ent));
  }
  void DoPick() {
    const EntityRef ent = AnyEntity();
    switch (rng_.Below(6)) {
      case 0: {
        const int mode = rng_.Chance(80) ? rng_.Below(4) : Index(3);
        const int obscurer = Flag();
        Note("EntityPickMode", ent, mode, obscurer);
        EntityPickMode(ent, mode, obscurer);
        break;
      }
      case 1: {
        const CameraRef cam = AnyCamera();
        const float x = rng_.Chance(80) ? rng_.Uniform(-10, 170) : Any();
        const float y = rng_.Chance(80) ? rng_.Uniform(-10, 130) : Any();
        Note("CameraPick", cam, x, y);
        CheckNotFreed("CameraPick", CameraPick(cam, x, y));
        break;
      }
      case 2: {
        const float x = Place(), y = Place(), z = Place(), dx = Place(), dy = Place(), dz = Place();
        // Radius 0 on 60% of draws; otherwise mostly in [0, 3), sometimes any float.
        const float radius = rng_.Chance(60) ? 0.0f : rng_.Chance(70) ? rng_.Uniform(0, 3) : Any();
        Note("LinePick", x, y, z, dx, dy, dz, radius);
        CheckNotFreed("LinePick", LinePick(x, y, z, dx, dy, dz, radius));
        break;
      }
      case 3: {
        const float range = rng_.Chance(80) ? rng_.Uniform(0, 500) : Any();
        Note("EntityPick", ent, range);
        CheckNotFreed("EntityPick", EntityPick(ent, range));
        break;
      }
      case 4: {
        const EntityRef other = AnyEntity();
        Note("EntityVisible", ent, other);
        EntityVisible(ent, other);
        break;
      }
      default: {
        Note("Picked registers");
        PickedX();
        PickedY();
        PickedZ();
        PickedNX();
        PickedNY();
        PickedNZ();
        PickedTime();
        PickedSurface();
        PickedTriangle();
        CheckNotFreed("PickedEntity", PickedEntity());
        break;
      }
    }
  }

  // ---- steps: the inspector (inside a frame) ----
  void Inspect() {
    // A keypad key or two, held or let go, as a user browsing the inspector would.
    static const std::vector<int> keys = {platform::kVkNumpad0, platform::kVkNumpad1, platform::kVkNumpad2,
                                          platform::kVkNumpad3, platform::kVkNumpad4, platform::kVkNumpad5,
                                          platform::kVkMultiply, platform::kVkAdd, platform::kVkSubtract,
                                          platform::kVkDivide};
    // Zero to two key events per inspection, with keys picked from the list.
    for (int i = rng_.Below(3); i > 0; --i) platform::InjectKey(rng_.Pick(keys), rng_.Chance(60));
    // A fifth of the time a loaded bone, possibly freed.
    const EntityRef ent = rng_.Chance(20) && !bones_.empty() ? rng_.Pick(bones_) : AnyEntity();
    const CameraRef cam = AnyCamera();
    // The program's last transformed and projected points are its own.
    TFormPoint(1, 2, 3, nullptr, nullptr);
    // A snapshot of all six registers before the inspector runs.
    const float tx = TFormedX(), ty = TFormedY(), tz = TFormedZ();
    const float px = ProjectedX(), py = ProjectedY(), pz = ProjectedZ();
    switch (rng_.Below(4)) {
      case 0: { Note("DebugWorld"); DebugWorld(); break; }
      case 1: {
        const SurfaceRef surf = AnySurface();
        Note("UpdateBoundingSphere/UpdateSurface/UpdateMarker", ent, surf, cam);
        UpdateBoundingSphere(ent);
        UpdateSurface(ent, surf);
        UpdateMarker(ent, cam);
        break;
      }
      default: {
        Note("DebugEntity", ent, cam);
        // A freed entity is handed back as it came; nothing else it answers may be freed.
        const EntityRef selected = DebugEntity(ent, cam);
        if (selected != ent) CheckNotFreed("DebugEntity", selected);
        break;
      }
    }
    ++checks_;
    // All six registers must come back unchanged, whatever the inspector did.
    if (!Same(tx, TFormedX()) || !Same(ty, TFormedY()) || !Same(tz, TFormedZ()) || !Same(px, ProjectedX()) ||
        !Same(py, ProjectedY()) || !Same(pz, ProjectedZ())) {
      Fail("the inspector changed the program's TFormed or Projected results");
    }
  }
  // NaN never equals itself, so two NaNs count as the same here; 0 and -0 also compare equal.
  static bool Same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

  // ---- steps: clearing the world ----
  void DoClearWorld() {
    // Runs on a quarter of its rolls; with weight 1 of 156, the world is cleared rarely.
    if (!rng_.Chance(25)) return;
    // Entities are cleared 80% of the time; brushes and textures get Flag values, odd ones
    // included.
    const int ents = rng_.Chance(80) ? 1 : 0, brushes = Flag(), textures = Flag();
    Note("ClearWorld", ents, brushes, textures);
    ClearWorld(ents, brushes, textures);
    if (!ents) return;
    // Every entity in the engine's lists is freed; those made before the lists were last emptied
    // under their handles (RestoreStartValues), and the bare meshes CollapseAnimMesh makes, are in
    // no list and stay as they were.
    for (size_t i = 0; i < entities_.size(); ++i) {
      Tracked& t = entities_[i];
      // Only entries tracked since the last RestoreStartValues are held to this, and bare meshes
      // are excused.
      if (i >= unlisted_below_ && !t.freed && !t.ref->Freed() && !bare_.count(t.ref.get())) {
        Fail("ClearWorld left " + Describe(t.ref) + " alive");
        return;
      }
      // The tracker follows the engine's own Freed flag, including for entities it had not marked.
      if (t.ref->Freed()) t.freed = true;
    }
    // Freed getters are sampled on the first 16 entries only.
    for (size_t i = 0; i < entities_.size() && i < 16; ++i) CheckFreedGetters(entities_[i].ref);
    CheckNotFreed("PickedEntity after ClearWorld", PickedEntity());
  }

  // ---- steps: global state, input and frames ----
  void DoGlobal() {
    switch (rng_.Below(6)) {
      case 0: { const float r = Any(), g = Any(), b = Any(); Note("AmbientLight", r, g, b); AmbientLight(r, g, b); break; }
      case 1: {
        // Anti-aliasing multiplies the cost of every frame: kept rare and small.
        const int samples = rng_.Chance(70) ? rng_.Pick(std::vector<int>{0, 0, 0, 2, -1, 7, INT_MAX, INT_MIN}) : 0;
        Note("AntiAlias", samples);
        AntiAlias(samples);
        break;
      }
      case 2: { const int w = Flag(); Note("Wireframe", w); Wireframe(w); break; }
      case 3: {
        // Key codes from Index(256), so both ordinary codes and extremes reach KeyDown and KeyHit.
        const int vk = Index(256);
        Note("KeyDown/KeyHit", vk);
        platform::KeyDown(vk);
        platform::KeyHit(vk);
        break;
      }
      case 4: {
        const int x = Index(160), y = Index(120);
        Note("MoveMouse", x, y);
        platform::MoveMouse(x, y);
        platform::MouseX();
        platform::MouseY();
        break;
      }
      default: {
        Note("PollEvents");
        platform::PollEvents();
        break;
      }
    }
  }
  void DoFrame() {
    Note("RenderWorld");
    RenderWorld();
    // Inspect runs after RenderWorld, inside the frame, three times in ten.
    if (rng_.Chance(30)) Inspect();
    const int bracket = rng_.Below(100);
    // 80% a proper bracket, 4% a lone close, 4% a doubled open and close, and 12% no bracket at
    // all.
    if (bracket < 80) {
      Note("BeginVex2D/EndVex2D");
      BeginVex2D();
      if (rng_.Chance(20)) Text(rng_.Below(160), rng_.Below(120), "inside");
      EndVex2D();
    } else if (bracket < 84) {
      // Out of turn: the bracket closed twice, or opened twice before it closes.
      Note("EndVex2D out of turn");
      EndVex2D();
    } else if (bracket < 88) {
      Note("BeginVex2D twice");
      BeginVex2D();
      BeginVex2D();
      EndVex2D();
      EndVex2D();
    }
    const int texts = rng_.Below(3);
    for (int i = 0; i < texts; ++i) {
      // Edge positions include far off-screen values and ones near the int limits.
      static const std::vector<int> odd = {0, -1, 5, 150, -100000, 100000, INT_MIN, INT_MIN + 8, INT_MAX, INT_MAX - 100};
      int x = rng_.Chance(70) ? rng_.Below(200) - 20 : rng_.Pick(odd);
      int y = rng_.Chance(70) ? rng_.Below(150) - 20 : rng_.Pick(odd);
      const std::string& text = rng_.Pick(texts_);
      Note("Text", x, y, text);
      Text(x, y, text);
    }
    Note("Flip");
    platform::Flip(false);
    ++frames_;
    // Every camera's last view answers finite for tame entities and points.
    for (size_t i = 0; i < cameras_.size() && !failed_; ++i) {
      const TrackedCamera& tc = cameras_[i];
      const Tracked* t = Find(tc.ref);
      if (!t || t->freed || tc.projection_wild || ChainWild(tc.ref)) continue;
      const EntityRef ent = AnyEntity();
      Note("EntityInView after a frame", ent, tc.ref);
      const float v = EntityInView(ent, tc.ref);
      // The finite check applies only when the entity's bounds are tame.
      if (TameBounds(ent)) CheckInView(ent, tc.ref, v);
      const float x = rng_.Uniform(-50, 50), y = rng_.Uniform(-50, 50), z = rng_.Uniform(-50, 50);
      Note("CameraProject after a frame", tc.ref, x, y, z);
      CameraProject(tc.ref, x, y, z);
      // The point is drawn tame, so only the camera's state decides the result.
      CheckProjected(tc.ref);
    }
  }
  void DoReopen() {
    if (rng_.Chance(30)) {
      // Every engine list emptied under the handles held here.
      Note("RestoreStartValues with the window open");
      RestoreStartValues();
      // Entities tracked so far are out of ClearWorld's reach from here on.
      unlisted_below_ = entities_.size();
    }
    Note("Graphics3D again");
    // Reopened at the current size, with the same remaining arguments each time.
    Graphics3D(platform::GraphicsWidth(), platform::GraphicsHeight(), 0, 2, 60, -1);
  }

  Rng rng_;
  uint64_t seed_;
  int steps_;
  bool trace_;
  // 18 on odd seeds and 2 on even ones: the percent of Place and Scale draws that are wild.
  int wild_percent_;
  // True on even seeds: Geo and GeoScale replace wild draws with tame ones.
  bool tame_geometry_;
  // The step being run, shown in traces and failure messages.
  int step_ = 0;
  int frames_ = 0;
  int64_t checks_ = 0;
  bool failed_ = false;
  // A scratch flag that each drawing step clears first and reads afterwards.
  bool wild_ = false;
  // One-way: once set, vertex, extent, mesh-bound and collision coordinate checks stop for the
  // rest of the run.
  bool any_geometry_wild_ = false;
  bool normals_wild_ = false;  // a normal was set from wild values
  bool full_surface_done_ = false;
  bool deep_chain_done_ = false;
  std::deque<std::string> trace_lines_;

  std::vector<Tracked> entities_;
  // Keyed by raw address. Addresses cannot be reused while entities_ holds a handle to each key.
  std::unordered_map<const TEntity*, size_t> index_;
  // Every tracked mesh, freed ones included.
  std::vector<MeshRef> meshes_;
  std::vector<TrackedCamera> cameras_;
  std::vector<TrackedSurface> surfaces_;
  std::vector<BrushRef> brushes_;
  std::vector<TextureRef> textures_;
  std::unordered_set<const TEntity*> bare_;  // meshes made by CollapseAnimMesh(mesh, Null)
  std::unique_ptr<testing::TempDir> models_dir_;
  std::vector<std::string> model_files_;
  std::vector<EntityRef> bones_;                     // every bone loaded, freed ones included
  std::unordered_map<const TEntity*, int> seqs_;     // loaded animated models: sequences beyond 0
  std::unordered_set<const TEntity*> playing_;       // models last started with tame numbers
  bool collision_wild_ = false;                      // a radius or box was set from wild values
  size_t unlisted_below_ = 0;  // entities tracked before RestoreStartValues last emptied the lists
  // Names for NameEntity, FindChild and TextureFilter: an empty one, one with a space, a
  // 300-character one, and two bytes outside ASCII.
  const std::vector<std::string> names_ = {"", "a", "bottom", "Cube", "a b", std::string(300, 'x'), "\xff\xfe"};
  // Text for the Text step: empty, a 200-character run, and one of control characters and a high
  // byte.
  const std::vector<std::string> texts_ = {"", "x", "Tessel 123", std::string(200, 'W'), "\t\n\x01\xff"};

  static const std::vector<Entry>& Table();
};

// The weights total 156. The surface step (12) comes up on about 7.7% of table steps, and each
// weight-1 entry about once in 156.
const std::vector<Stress::Entry>& Stress::Table() {
  static const std::vector<Entry> table = {
      {"CreatePivot", 6, &Stress::DoCreatePivot},
      {"CreateMesh", 7, &Stress::DoCreateMesh},
      {"CreateCamera", 2, &Stress::DoCreateCamera},
      {"CopyEntity", 4, &Stress::DoCopyEntity},
      {"CopyMesh", 2, &Stress::DoCopyMesh},
      {"CollapseAnimMesh", 1, &Stress::DoCollapse},
      {"FreeEntity", 5, &Stress::DoFreeEntity},
      {"EntityParent", 8, &Stress::DoEntityParent},
      {"family queries", 3, &Stress::DoFamilyQueries},
      {"deep chain", 1, &Stress::DoDeepChain},
      {"PositionEntity", 5, &Stress::DoPosition},
      {"MoveEntity", 4, &Stress::DoMove},
      {"TranslateEntity", 4, &Stress::DoTranslate},
      {"ScaleEntity", 5, &Stress::DoScale},
      {"RotateEntity", 5, &Stress::DoRotate},
      {"TurnEntity", 4, &Stress::DoTurn},
      {"PointEntity", 3, &Stress::DoPoint},
      {"pair queries", 3, &Stress::DoPairQueries},
      {"TForm", 5, &Stress::DoTForm},
      {"VectorYaw/Pitch", 1, &Stress::DoVectorAngles},
      {"appearance", 8, &Stress::DoAppearance},
      {"wrong kind", 4, &Stress::DoWrongKind},
      {"camera", 8, &Stress::DoCamera},
      {"brush", 5, &Stress::DoBrush},
      {"texture", 5, &Stress::DoTexture},
      {"mesh", 8, &Stress::DoMesh},
      {"surface", 12, &Stress::DoSurface},
      {"full surface", 1, &Stress::DoFullSurface},
      {"global", 3, &Stress::DoGlobal},
      {"reopen", 1, &Stress::DoReopen},
      {"load model", 2, &Stress::DoLoadModel},
      {"animation", 6, &Stress::DoAnimation},
      {"UpdateWorld", 4, &Stress::DoUpdateWorld},
      {"collision", 6, &Stress::DoCollision},
      {"pick", 4, &Stress::DoPick},
      {"ClearWorld", 1, &Stress::DoClearWorld},
  };
  return table;
}

void Stress::Run() {
  const std::vector<Entry>& table = Table();
  int total = 0;
  // Sum of all weights, the range Below draws a pick from.
  for (const Entry& e : table) total += e.weight;
  // A world to start from: a camera looking at a few meshes.
  WriteModels();
  // The starting scene: one tracked camera, up to four meshes and one model load, all made before
  // step 0.
  const CameraRef cam = CreateCamera();
  Track(cam, false);
  for (int i = 0; i < 4; ++i) DoCreateMesh();
  DoLoadModel();
  // The loop ends at the first failure.
  for (step_ = 0; step_ < steps_ && !failed_; ++step_) {
    if (rng_.Below(kFrameEvery) == 0) {
      DoFrame();
      continue;
    }
    // Example with total 156: pick 14 gives 14 - 6 = 8 (CreatePivot), 8 - 7 = 1 (CreateMesh), 1 -
    // 2 = -1, so CreateCamera runs.
    int pick = rng_.Below(total);
    for (const Entry& e : table) {
      if ((pick -= e.weight) < 0) {
        (this->*e.op)();
        break;
      }
    }
  }
  // One last frame even after a failure; its checks are cut short by failed_.
  DoFrame();
  // Everything that is still held is checked once more at the end.
  for (size_t i = 0; i < entities_.size() && !failed_; ++i) CheckAround(entities_[i].ref);
}

// An unset or empty variable gives the fallback. Otherwise atoi, which yields 0 for text that is
// not a number.
int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// Each test case gets one seed from the instantiation below.
class CommandStress : public testing::GLTest, public ::testing::WithParamInterface<uint64_t> {};

TEST_P(CommandStress, RandomCommandsStayHarmless) {
  uint64_t seed = GetParam();
  if (const char* pick = std::getenv("TESSEL_STRESS_SEED"); pick && *pick) {
    // One seed chosen for a local run: the first case runs it, the others step aside.
    if (seed != 1) GTEST_SKIP() << "TESSEL_STRESS_SEED runs in the first case";
    // Base-10 parse; text that is not a number gives seed 0.
    seed = std::strtoull(pick, nullptr, 10);
  }
  const int steps = EnvInt("TESSEL_STRESS_STEPS", kDefaultSteps);
  const bool trace = EnvInt("TESSEL_STRESS_TRACE", 0) != 0;
  // Misuse is reported one line at a time; thousands of them are only counted here.
  int64_t log_lines = 0;
  // Counts debug-log lines during the run instead of printing them. The sink is removed right
  // after the run.
  platform::SetDebugLogSink([&log_lines](std::string_view) { ++log_lines; });
  Stress stress(seed, steps, trace);
  stress.Run();
  platform::SetDebugLogSink(nullptr);
  // Printed on success as well, so each seed's counts show in the test output.
  std::printf("%s, %lld debug-log lines\n", stress.Summary().c_str(), static_cast<long long>(log_lines));
  // The misuse was reported, not passed over in silence.
  EXPECT_GT(log_lines, 0);
}

// Odd seeds 1, 3, 5 and 7 hand out wild values often; even seeds keep geometry tame. Seeds 1 and 5
// also build the deep chain.
INSTANTIATE_TEST_SUITE_P(Seeds, CommandStress, ::testing::Values<uint64_t>(1, 2, 3, 4, 5, 6, 7, 8));

}  // namespace
}  // namespace tessel
