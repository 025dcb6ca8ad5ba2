// TMesh: the entity that carries geometry — an ordered list of surfaces with a cached bounding box.
//
// Geometry operations work in the mesh's own local space and in public coordinates. Operations
// that move vertices mark the bounding box (reset_bounds) and the collision tree
// (col_tree->reset_col_tree) for a lazy rebuild; editing vertices through a surface marks neither.
// Surface numbers start at 1.
//
// A freed mesh keeps the surface list it shares with its copies, but answers from it no more: its
// surface, vertex, triangle and size queries give 0 (or Null), and every operation that would
// change the geometry (or copy it) does nothing; each such call writes one line to the debug log.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/geometry/surface.h"
#include "engine/scene/entity.h"

namespace tessel {

class TBone;
class TMesh;
using MeshRef = std::shared_ptr<TMesh>;

// The surfaces of a mesh, shared by the mesh and every copy of it. Its count is the surface count
// of each of those meshes; its revision rises with every change of the geometry, so a change made
// through one of them reaches the bounding boxes of all.
class TSurfaceList : public TList<TSurface> {
 public:
  int64_t revision = 0;
};

class CollisionMesh;  // engine/collision/collision_geometry.h

// Holds the collision tree of a mesh's geometry; meshes copied from one another share it. The tree
// is built lazily by TreeCheck (picking and the collision update call it before each use) and
// rebuilt on the first use after a mesh operation changed the geometry (reset_col_tree). Vertices
// edited through a surface mark nothing: the tree keeps the geometry it was built from.
class TColTree {
 public:
  std::unique_ptr<CollisionMesh> c_col_tree;  // absent until the first TreeCheck
  int32_t reset_col_tree = 0;                 // 1: the geometry changed; rebuild before next use

  TColTree();
  ~TColTree();
  TColTree(const TColTree&) = delete;
  TColTree& operator=(const TColTree&) = delete;

  // Makes c_col_tree current for `mesh`: the triangles of every surface holding both triangles
  // and vertices, in the public frame with the corners in the order they were added, each tagged
  // with its surface number (1-based) and its index within that surface. Returns 0.
  int TreeCheck(const TMesh& mesh);
};

class TMesh : public TEntity {
 public:
  float min_x = 0, min_y = 0, min_z = 0;  // cached bounding box, local public coordinates
  float max_x = 0, max_y = 0, max_z = 0;
  // Surfaces in creation order. Copies of a mesh share this very list (and the collision tree), so
  // editing the geometry of one copy changes them all; the surface count is the list's.
  std::shared_ptr<TSurfaceList> surf_list = std::make_shared<TSurfaceList>();
  // Animated copies of the surfaces of skinned models, in the order of surf_list.
  std::shared_ptr<TList<TSurface>> anim_surf_list = std::make_shared<TList<TSurface>>();
  int32_t no_bones = 0;
  // The bones deforming the animated surfaces; vertices name them by number (index + 1). A bone
  // freed since loading leaves a Null entry, so the numbers of the others stay.
  std::vector<std::shared_ptr<TBone>> bones;
  // Where bones has a Null entry for a freed bone: the skinning matrix it had when it was freed,
  // which its vertices go on following. Copies share these (they never change).
  std::vector<std::shared_ptr<const TMatrix>> held_bone_mats;
  TMatrix mat_sp;  // work matrix of sprites
  std::shared_ptr<TColTree> col_tree = std::make_shared<TColTree>();
  // 1: recompute the bounding box before its next use. A change made through another mesh sharing
  // surf_list is seen through the list's revision instead.
  int32_t reset_bounds = 1;
  int64_t bounds_revision = 0;  // surf_list->revision the cached box was measured at

  // Called when a mesh with bones is copied, once the copy's children are copied and attached: it
  // fills the copy's bone array with the copies of the source's bones. The animation module
  // installs it (bones come from there); while it is unset a copy gets no bones.
  inline static void (*relink_copied_bones)(const TMesh& source, TMesh& copy) = nullptr;

  static MeshRef CreateMesh(const EntityRef& parent = nullptr);

  // ---- ready-made meshes (primitives.cpp): radius 1, y from -1 to +1, centred on the origin ----
  // Outside its segment range a builder creates nothing, returns Null and writes one log line.
  static MeshRef CreateCube(const EntityRef& parent = nullptr);
  static MeshRef CreateSphere(int segments = 8, const EntityRef& parent = nullptr);  // 2..100
  static MeshRef CreateCylinder(int segments = 8, int solid = 1,
                                const EntityRef& parent = nullptr);  // 3..100
  static MeshRef CreateCone(int segments = 8, int solid = 1,
                            const EntityRef& parent = nullptr);  // 3..100

  // Draws every surface (mesh drawing, engine/render); called by the render pipeline once the
  // camera and the lights are set.
  int Update() override;
  // Classifies the surfaces as blended or not (alpha_enable) for this frame; 1 if any is.
  int Alpha();

  // ---- surfaces ----
  // A new empty surface; with a brush, the surface gets a copy of it and so does the mesh.
  SurfaceRef CreateSurface(const BrushRef& paint = nullptr);
  int CountSurfaces() const;
  SurfaceRef GetSurface(int n) const;                // 1-based; Null outside
  SurfaceRef FindSurface(const BrushRef& paint) const;  // first surface whose brush matches
  int CountVertices() const;
  int CountTriangles() const;

  // ---- whole-mesh geometry ----
  int AddMesh(TMesh& dest) const;  // appends this geometry to dest, merging matching surfaces
  MeshRef CopyMesh(const EntityRef& parent = nullptr) const;
  int PaintMesh(const TBrush& paint);  // PaintSurface on every surface
  int FlipMesh();                      // reverses every triangle and negates every normal
  int FitMesh(float x, float y, float z, float width, float height, float depth, int uniform = 0);
  int ScaleMesh(float x, float y, float z);
  int RotateMesh(float pitch, float yaw, float roll);
  int PositionMesh(float x, float y, float z);
  int TransformMesh(const TMatrix& m);  // stored coordinates; sets no change flag
  int UpdateNormals();                  // smooth normals per surface, shared by equal positions

  // ---- bounds ----
  // Recomputes the box and the cull radius when reset_bounds is 1 or the shared geometry changed
  // since the box was measured.
  int GetBounds();
  float MeshWidth();
  float MeshHeight();
  float MeshDepth();

  // ---- collapsing a hierarchy into one mesh, in world coordinates ----
  // Without a target the result is a bare mesh: in no list, no parent, and an all-zero matrix
  // until it is registered. Space transforms out of it therefore give (0, 0, 0); TFormNormal says
  // so in one log line rather than dividing by a zero length.
  MeshRef CollapseAnimMesh(MeshRef mesh = nullptr);
  static MeshRef CollapseChildren(const TEntity& ent, MeshRef mesh);

  // ---- view culling: the bounding box centre, the radius scaled by the largest world scale ----
  void CullSphere(float& x, float& y, float& z, float& r) const override;
  void RefreshCullBounds() override { GetBounds(); }

  // A mesh outside the engine's lists (the target of collapsing); register it to use it.
  static MeshRef NewBare();

  // ---- appearance and lifecycle (mesh_lifecycle.cpp) ----
  int EntityBlend(int blend) override;  // the entity brush and every surface brush

 protected:
  TMesh() = default;
  // Copies share surf_list and col_tree with their source; the brush, the animation state and
  // the animated surfaces' positions are the copy's own.
  EntityRef NewOfSameClass() const override;
  void CopyClassFields(TEntity& copy) const override;
  // Leaves surf_list alone: copies may still draw from it.
  void FreeClassData() override;
  void MarkGeometryChanged(int surface_bits);
  // The geometry's extent may have changed: this mesh's box and those of its copies are stale.
  void MarkBoundsChanged();
  // True, with one log line naming `operation`, when this mesh has been freed: the change (or
  // copy) asked for is refused.
  bool FreedChange(const char* operation) const;
};

}  // namespace tessel
