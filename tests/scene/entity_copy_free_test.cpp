// Copying and freeing entities: deep copies of subtrees with shared mesh geometry, and freeing a
// subtree out of every engine list while a caller's reference stays harmless.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/collision/collision_pair.h"
#include "engine/collision/pick.h"
#include "engine/geometry/mesh.h"
#include "engine/render/camera.h"
#include "tests/scene/entity_fixture.h"
#include "tests/support/log_capture.h"

namespace tessel::scene_test {
namespace {

using CopyFreeTest = EntityFixture;

// Returns the shared list in the static TCollisionPair::ent_lists slot for a collision type,
// creating an empty list there first if the slot is null, so each call for the same type gives the
// same list and dereferencing never meets a null pointer.
TList<TEntity>& CollisionSlot(int type) {
  auto& slot = TCollisionPair::ent_lists[type];
  if (!slot) slot = std::make_shared<TList<TEntity>>();
  return *slot;
}

// A copy of a hidden mesh comes back visible while its source stays hidden. Name, class, transform
// and colour are carried over, the brush becomes a separate object, and the surface list and
// collision tree are shared.
TEST_F(CopyFreeTest, CopyOfAHiddenMeshIsShownAndSharesItsSurfaces) {
  MeshRef mesh = TMesh::CreateMesh();
  SurfaceRef surf = mesh->CreateSurface();
  surf->AddVertex(1, 2, 3);
  mesh->NameEntity("hull");
  mesh->PositionEntity(4, 5, 6);
  mesh->RotateEntity(10, 20, 30);
  mesh->ScaleEntity(2, 3, 4);
  mesh->EntityColor(255, 0, 0);
  // Hiding before the copy is what shows that the hide flag is reset rather than carried over.
  mesh->HideEntity();

  EntityRef copy_ref = mesh->CopyEntity();
  // dynamic_pointer_cast checks that the copy really is a TMesh. The ASSERT stops the test before
  // a null copy is dereferenced.
  auto copy = std::dynamic_pointer_cast<TMesh>(copy_ref);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, mesh);

  EXPECT_EQ(copy->hide, 0);
  EXPECT_EQ(copy->Hidden(), 0);
  EXPECT_EQ(mesh->hide, 1);
  EXPECT_EQ(copy->EntityName(), "hull");
  EXPECT_EQ(copy->EntityClass(), "Mesh");
  ExpectNear(WorldPosition(copy), {4, 5, 6}, "position");
  ExpectNear(LocalAngles(copy), {10, 20, 30}, "angles");
  ExpectNear(LocalScale(copy), {2, 3, 4}, "scale");
  // EntityColor takes 0..255 while the brush stores 0..1, so a red of 255 reads back as 1.0.
  EXPECT_NEAR(copy->brush->red, 1.0, 1e-6);
  EXPECT_EQ(copy->brush->green, 0.0f);
  EXPECT_NE(copy->brush, mesh->brush);  // the colour is the copy's own from now on
  EXPECT_TRUE(TEntity::entity_list.Contains(copy));

  // These are pointer comparisons, so geometry and collision tree are the same objects, not
  // duplicates.
  EXPECT_EQ(copy->surf_list, mesh->surf_list);
  EXPECT_EQ(copy->col_tree, mesh->col_tree);
  EXPECT_EQ(copy->CountSurfaces(), 1);
  // GetSurface counts from 1. Moving vertex 0 through the copy to (7,8,9) and reading x = 7 from
  // the source shows that the surface is shared.
  copy->GetSurface(1)->VertexCoords(0, 7, 8, 9);
  EXPECT_EQ(mesh->GetSurface(1)->VertexX(0), 7.0f);

  // Recolouring the copy leaves the source red at 1.0, because each now has its own brush.
  copy->EntityColor(0, 255, 0);
  EXPECT_NEAR(mesh->brush->red, 1.0, 1e-6);
}

// Per-frame state (alpha order, fade alpha, old position, collision results) starts at zero in the
// copy, while the auto-fade settings are copied.
TEST_F(CopyFreeTest, FieldsThatBelongToTheFrameAreNotCopied) {
  MeshRef mesh = TMesh::CreateMesh();
  mesh->alpha_order = 12;
  mesh->fade_alpha = 0.5f;
  mesh->old_x = 3;
  mesh->no_collisions = 2;
  mesh->collision.resize(2);
  // EntityAutoFade(5, 9) sets auto_fade to 1 with near 5 and far 9, the values the copy must keep.
  mesh->EntityAutoFade(5, 9);

  auto copy = std::static_pointer_cast<TMesh>(mesh->CopyEntity());
  EXPECT_EQ(copy->alpha_order, 0.0f);
  EXPECT_EQ(copy->fade_alpha, 0.0f);
  EXPECT_EQ(copy->old_x, 0.0f);
  EXPECT_EQ(copy->no_collisions, 0);
  EXPECT_TRUE(copy->collision.empty());
  EXPECT_EQ(copy->auto_fade, 1);
  EXPECT_EQ(copy->fade_near, 5.0f);
  EXPECT_EQ(copy->fade_far, 9.0f);
}

// The copy of a pivot, mesh, leaf and camera tree keeps its shape and child order, joins the
// engine lists, and has world matrices right after CopyEntity.
TEST_F(CopyFreeTest, CopyOfATwoLevelSubtreeHasTheSameShapeAndValidMatrices) {
  // root (pivot, yaw 90 at (10,0,0)) -> mesh at (0,5,0) -> pivot at (0,0,2)
  //                                  -> camera
  auto root = TPivot::CreatePivot();
  root->PositionEntity(10, 0, 0);
  root->RotateEntity(0, 90, 0);
  MeshRef mesh = TMesh::CreateMesh(root);
  mesh->PositionEntity(0, 5, 0);
  auto leaf = TPivot::CreatePivot(mesh);
  leaf->PositionEntity(0, 0, 2);
  CameraRef cam = TCamera::CreateCamera(root);
  cam->CameraZoom(2.5f);
  // Yaw 90 turns left, so the leaf's local +z points along world -x.
  ExpectNear(WorldPosition(leaf), {8, 5, 0}, "source leaf");

  auto holder = TPivot::CreatePivot();
  holder->PositionEntity(0, 0, 100);
  // Passing holder makes it the parent of the copy, so every copied node lands 100 units along z.
  EntityRef copy = root->CopyEntity(holder);

  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetParent(), holder);
  EXPECT_EQ(copy->EntityClass(), "Pivot");
  // GetChild counts from 1 and the copy keeps the source order: the mesh first, then the camera.
  ASSERT_EQ(copy->CountChildren(), 2);
  EntityRef mesh_copy = copy->GetChild(1);
  EntityRef cam_copy = copy->GetChild(2);
  EXPECT_EQ(mesh_copy->EntityClass(), "Mesh");
  EXPECT_NE(std::dynamic_pointer_cast<TMesh>(mesh_copy), nullptr);
  EXPECT_EQ(cam_copy->EntityClass(), "Camera");
  ASSERT_EQ(mesh_copy->CountChildren(), 1);
  EntityRef leaf_copy = mesh_copy->GetChild(1);
  EXPECT_EQ(leaf_copy->EntityClass(), "Pivot");
  EXPECT_EQ(leaf_copy->CountChildren(), 0);
  EXPECT_EQ(cam_copy->CountChildren(), 0);

  for (const EntityRef& e : {copy, mesh_copy, cam_copy, leaf_copy}) {
    EXPECT_TRUE(TEntity::entity_list.Contains(e)) << e->EntityClass();
  }
  // No original may be the copy or one of its ancestors, so the copy is not linked into the source
  // tree.
  for (const EntityRef& e : {EntityRef(root), EntityRef(mesh), EntityRef(cam), EntityRef(leaf)}) {
    EXPECT_FALSE(copy->IsSelfOrAncestor(e.get()));
  }
  // Nine entities: the four originals, the holder and the four copies.
  EXPECT_EQ(TEntity::entity_list.Count(), 9u);

  auto cam_copy_typed = std::static_pointer_cast<TCamera>(cam_copy);
  EXPECT_TRUE(TCamera::cam_list.Contains(cam_copy_typed));
  // The original camera and its copy, with the zoom copied too.
  EXPECT_EQ(TCamera::cam_list.Count(), 2u);
  EXPECT_EQ(cam_copy_typed->zoom, 2.5f);

  // Every copied node has its world matrix at once, under the holder 100 units ahead.
  ExpectNear(WorldPosition(copy), {10, 0, 100}, "root copy");
  // The root copy sits at holder (0,0,100) plus (10,0,0). The mesh's (0,5,0) is untouched by the
  // yaw, giving (10,5,100).
  ExpectNear(WorldPosition(mesh_copy), {10, 5, 100}, "mesh copy");
  // The leaf's +z turns to -x, so (10,5,100) plus (-2,0,0) gives (8,5,100).
  ExpectNear(WorldPosition(leaf_copy), {8, 5, 100}, "leaf copy");
  ExpectNear(WorldPosition(cam_copy), {10, 0, 100}, "camera copy");
  // The leaf inherits the root's yaw of 90 through its unrotated parents.
  ExpectNear(WorldAngles(leaf_copy), {0, 90, 0}, "leaf copy angles");
}

TEST_F(CopyFreeTest, CopyJoinsTheCollisionAndPickListsOfItsSource) {
  struct Case {
    const char* what;
    EntityRef source;
  };
  // One pivot and one mesh show that copying collision and pick settings does not depend on the
  // subclass.
  const Case cases[] = {{"pivot", TPivot::CreatePivot()}, {"mesh", TMesh::CreateMesh()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.source->collision_type = 2;
    c.source->pick_mode = 2;
    c.source->radius_x = 3;
    c.source->box_w = 7;
    c.source->obscurer = 1;
    c.source->cull_radius = -4;
    // The source is placed by hand in collision slot 2 and the pick list, matching its
    // collision_type and pick_mode, so the copy can be checked for joining the same lists.
    CollisionSlot(2).AddLast(c.source);
    TPick::ent_list.AddLast(c.source);

    EntityRef copy = c.source->CopyEntity();
    EXPECT_EQ(copy->collision_type, 2);
    EXPECT_EQ(copy->pick_mode, 2);
    EXPECT_EQ(copy->radius_x, 3.0f);
    EXPECT_EQ(copy->box_w, 7.0f);
    EXPECT_EQ(copy->obscurer, 1);
    EXPECT_EQ(copy->cull_radius, -4.0f);
    EXPECT_TRUE(CollisionSlot(2).Contains(copy));
    EXPECT_TRUE(TPick::ent_list.Contains(copy));

    // Freeing the copy takes it out of both lists but leaves the source in them.
    copy->FreeEntity();
    EXPECT_FALSE(CollisionSlot(2).Contains(copy));
    EXPECT_FALSE(TPick::ent_list.Contains(copy));
    EXPECT_TRUE(CollisionSlot(2).Contains(c.source));
    EXPECT_TRUE(TPick::ent_list.Contains(c.source));
  }
}

// Freeing root removes root, mesh, camera and leaf from every list. The sibling keep and the copy
// made earlier survive.
TEST_F(CopyFreeTest, FreeingRemovesTheWholeSubtreeFromEveryList) {
  auto grandparent = TPivot::CreatePivot();
  auto keep = TPivot::CreatePivot(grandparent);
  auto root = TPivot::CreatePivot(grandparent);
  MeshRef mesh = TMesh::CreateMesh(root);
  SurfaceRef surf = mesh->CreateSurface();
  CameraRef cam = TCamera::CreateCamera(mesh);
  auto leaf = TPivot::CreatePivot(cam);
  mesh->collision_type = 3;
  CollisionSlot(3).AddLast(mesh);
  leaf->pick_mode = 1;
  TPick::ent_list.AddLast(leaf);
  MeshRef copy = std::static_pointer_cast<TMesh>(mesh->CopyEntity());

  std::weak_ptr<TEntity> gone_leaf = leaf;
  std::weak_ptr<TEntity> gone_cam = cam;
  // With the test's references dropped, only engine lists could keep the leaf and camera alive.
  // Expired weak pointers after the free show that every list let go.
  leaf.reset();
  cam.reset();

  EXPECT_EQ(root->FreeEntity(), 0);

  EXPECT_TRUE(gone_leaf.expired()) << "some list still holds the freed leaf";
  EXPECT_TRUE(gone_cam.expired()) << "some list still holds the freed camera";
  for (const EntityRef& e : {EntityRef(root), EntityRef(mesh)}) {
    EXPECT_FALSE(TEntity::entity_list.Contains(e));
    EXPECT_FALSE(TPick::ent_list.Contains(e));
    EXPECT_FALSE(CollisionSlot(3).Contains(e));
  }
  EXPECT_EQ(grandparent->CountChildren(), 1);
  EXPECT_EQ(grandparent->GetChild(1), keep);
  // Root and mesh are still held by the test, but they are detached, childless and report Freed.
  EXPECT_EQ(root->GetParent(), nullptr);
  EXPECT_EQ(root->CountChildren(), 0);
  EXPECT_EQ(mesh->GetParent(), nullptr);
  EXPECT_EQ(mesh->CountChildren(), 0);
  EXPECT_TRUE(root->Freed());
  EXPECT_TRUE(mesh->Freed());
  // What stays belongs to the copy made before the free: the mesh copy and its leaf copy.
  ASSERT_EQ(TPick::ent_list.Count(), 1u);
  // The only pick entry left is the leaf copy, whose parent is the camera copy, whose parent is
  // the mesh copy.
  EXPECT_EQ(TPick::ent_list.First()->GetParent()->GetParent(), copy);
  EXPECT_EQ(CollisionSlot(3).Count(), 1u);
  EXPECT_TRUE(CollisionSlot(3).Contains(copy));
  EXPECT_EQ(TCamera::cam_list.Count(), 1u);
  EXPECT_EQ(TEntity::entity_list.Count(), 5u);  // grandparent, keep, copy, its camera and leaf

  // The shared geometry lives on in the copy.
  EXPECT_EQ(copy->GetSurface(1), surf);
}

// After FreeEntity, each call that needs the brush, the surfaces, the parent links or the engine
// lists writes exactly one log line. Transform-only calls still run.
TEST_F(CopyFreeTest, AFreedEntityHeldByACallerIsInert) {
  auto parent = TPivot::CreatePivot();
  MeshRef mesh = TMesh::CreateMesh(parent);
  mesh->CreateSurface();
  mesh->FreeEntity();

  struct Case {
    const char* what;
    // live is the still-alive parent, used for the cases where the freed mesh is the argument
    // rather than the receiver.
    void (*call)(TMesh&, const EntityRef& live);
  };
  const Case cases[] = {
      {"EntityColor", [](TMesh& m, const EntityRef&) { m.EntityColor(1, 2, 3); }},
      {"EntityAlpha", [](TMesh& m, const EntityRef&) { m.EntityAlpha(0.5f); }},
      {"EntityShininess", [](TMesh& m, const EntityRef&) { m.EntityShininess(0.5f); }},
      {"EntityTexture", [](TMesh& m, const EntityRef&) { m.EntityTexture(nullptr, 0, 1); }},
      {"EntityBlend", [](TMesh& m, const EntityRef&) { m.EntityBlend(2); }},
      {"EntityFX", [](TMesh& m, const EntityRef&) { m.EntityFX(1); }},
      {"PaintEntity", [](TMesh& m, const EntityRef&) { m.PaintEntity(TBrush::CreateBrush()); }},
      {"FreeEntity", [](TMesh& m, const EntityRef&) { m.FreeEntity(); }},
      {"CopyEntity", [](TMesh& m, const EntityRef&) { EXPECT_EQ(m.CopyEntity(), nullptr); }},
      {"CopyEntity onto it",
       [](TMesh& m, const EntityRef& live) {
         // Copying a live entity under a freed parent yields null.
         EXPECT_EQ(live->CopyEntity(m.shared_from_this()), nullptr);
       }},
      {"EntityParent", [](TMesh& m, const EntityRef& live) { m.EntityParent(live); }},
      {"parenting to it",
       [](TMesh& m, const EntityRef& live) { live->EntityParent(m.shared_from_this()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh capture per case, so each call's log lines are counted on their own.
    testing::LogCapture log;
    c.call(*mesh, parent);
    EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
  }

  // Calls that need nothing the free took away simply work on the detached object.
  mesh->PositionEntity(1, 2, 3);
  mesh->HideEntity();
  mesh->EntityOrder(4);
  float x, y, z, r;
  mesh->BoundingSphereNew(x, y, z, r);
  // The free cleared the name and brush and unlinked the mesh from parent.
  EXPECT_EQ(mesh->EntityName(), "");
  EXPECT_EQ(mesh->brush, nullptr);
  EXPECT_EQ(mesh->GetParent(), nullptr);
  EXPECT_EQ(parent->CountChildren(), 0);
  EXPECT_EQ(parent->GetParent(), nullptr);
  EXPECT_FALSE(TEntity::entity_list.Contains(mesh));
  // Only parent remains in the entity list.
  EXPECT_EQ(TEntity::entity_list.Count(), 1u);
}

// A freed camera leaves the camera list, and a later EntityOrder on it does not put it back.
TEST_F(CopyFreeTest, AFreedCameraLeavesTheCameraListAndStaysOutOnReorder) {
  CameraRef a = TCamera::CreateCamera();
  CameraRef b = TCamera::CreateCamera();
  b->FreeEntity();
  EXPECT_FALSE(TCamera::cam_list.Contains(b));
  b->EntityOrder(3);
  EXPECT_FALSE(TCamera::cam_list.Contains(b));
  EXPECT_EQ(TCamera::cam_list.Count(), 1u);
  // a is now the only camera and therefore the first.
  EXPECT_EQ(TCamera::cam_list.First(), a);
}

}  // namespace
}  // namespace tessel::scene_test
