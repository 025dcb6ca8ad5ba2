// Hierarchies far deeper than the call stack could follow level by level: a chain of pivots is
// created, moved, re-parented, hidden, searched, copied, collapsed, freed and finally destroyed by
// dropping the last references. Each step must walk the chain without nesting a call per level.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/geometry/mesh.h"
#include "tests/scene/entity_fixture.h"

namespace tessel::scene_test {
namespace {

// Deep enough that one stack frame per level exhausts the stack of a sanitizer build many times
// over (a few thousand levels already did) and a release build too.
constexpr int kDepth = 100000;

using DeepHierarchyTest = EntityFixture;

struct Chain {
  EntityRef root;
  EntityRef leaf;
};

// root -> p1 -> ... -> leaf, every link 1 unit along x from its parent; the leaf is named "leaf".
Chain MakeChain(int depth, const EntityRef& parent = nullptr) {
  Chain c;
  c.root = CreatePivot(parent);
  EntityRef at = c.root;
  for (int i = 1; i < depth; ++i) {
    at = CreatePivot(at);
    PositionEntity(at, 1, 0, 0);
  }
  c.leaf = at;
  NameEntity(c.leaf, "leaf");
  return c;
}

TEST_F(DeepHierarchyTest, AChainOfAHundredThousandPivotsCanBeMovedSearchedCopiedAndFreed) {
  Chain c = MakeChain(kDepth);
  ASSERT_EQ(TEntity::entity_list.Count(), static_cast<size_t>(kDepth));

  // Moving the root rebuilds every matrix down to the leaf.
  PositionEntity(c.root, 0, 5, 0);
  EXPECT_FLOAT_EQ(EntityX(c.leaf, 1), kDepth - 1);
  EXPECT_FLOAT_EQ(EntityY(c.leaf, 1), 5);

  // Hiding the root hides the leaf; showing it again shows it.
  HideEntity(c.root);
  EXPECT_EQ(Hidden(c.leaf), 1);
  ShowEntity(c.root);
  EXPECT_EQ(Hidden(c.leaf), 0);

  // Re-parenting the whole chain, keeping and then rebasing its world placement.
  EntityRef holder = CreatePivot();
  PositionEntity(holder, 0, 0, 10);
  EntityParent(c.root, holder, 1);
  EXPECT_FLOAT_EQ(EntityX(c.leaf, 1), kDepth - 1);
  EXPECT_FLOAT_EQ(EntityZ(c.leaf, 1), 0);
  EntityParent(c.root, holder, 0);
  EXPECT_FLOAT_EQ(EntityZ(c.leaf, 1), 10);
  EXPECT_FLOAT_EQ(EntityY(c.leaf, 1), 5);

  EXPECT_EQ(FindChild(holder, "leaf"), c.leaf);
  EXPECT_EQ(FindChild(c.root, "nobody"), nullptr);
  EXPECT_EQ(TEntity::CountAllChildren(c.root, 0), kDepth - 1);
  int counter = 0;
  EXPECT_EQ(c.root->GetChildFromAll(kDepth - 1, counter), c.leaf);

  // The copy is a chain of its own, placed at once, with its own leaf.
  EntityRef copy = CopyEntity(c.root);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(TEntity::entity_list.Count(), static_cast<size_t>(2 * kDepth + 1));
  EntityRef copy_leaf = FindChild(copy, "leaf");
  ASSERT_NE(copy_leaf, nullptr);
  EXPECT_NE(copy_leaf, c.leaf);
  EXPECT_FLOAT_EQ(EntityX(copy_leaf, 1), kDepth - 1);
  EXPECT_EQ(TEntity::CountAllChildren(copy, 0), kDepth - 1);

  // Freeing the original takes its whole chain out of the world; the copy stays.
  std::weak_ptr<TEntity> gone_middle = c.root->GetChild(1);
  EXPECT_EQ(FreeEntity(c.root), 0);
  EXPECT_TRUE(c.leaf->Freed());
  EXPECT_TRUE(gone_middle.expired()) << "a freed link of the chain is still owned somewhere";
  EXPECT_EQ(holder->CountChildren(), 0);
  EXPECT_EQ(TEntity::entity_list.Count(), static_cast<size_t>(kDepth + 1));
  EXPECT_EQ(FindChild(copy, "leaf"), copy_leaf);

  // Freeing the copy's root, which entity_list holds behind all its descendants.
  EXPECT_EQ(FreeEntity(copy), 0);
  EXPECT_TRUE(copy_leaf->Freed());
  EXPECT_EQ(TEntity::entity_list.Count(), 1u);
}

// With no FreeEntity, the chain goes when its last owner lets go: the engine list when the world
// is reset, or the caller's reference after that. A copy sits in the entity list children first,
// so the reset drops its root last, with the whole chain still hanging from it.
TEST_F(DeepHierarchyTest, AChainIsDestroyedWithoutNestingWhenItsLastOwnerLetsGo) {
  std::weak_ptr<TEntity> original_leaf, copy_leaf, held_leaf;
  {
    Chain c = MakeChain(kDepth);
    EntityRef copy = CopyEntity(c.root);
    original_leaf = c.leaf;
    copy_leaf = FindChild(copy, "leaf");
    ASSERT_FALSE(copy_leaf.expired());
  }
  RestoreStartValues();
  EXPECT_TRUE(original_leaf.expired());
  EXPECT_TRUE(copy_leaf.expired());

  // Here the caller holds the root when the world is reset; the chain goes with that reference.
  EntityRef root;
  {
    Chain c = MakeChain(kDepth);
    root = c.root;
    held_leaf = c.leaf;
  }
  RestoreStartValues();
  EXPECT_FALSE(held_leaf.expired()) << "the caller's root still owns its chain";
  root.reset();
  EXPECT_TRUE(held_leaf.expired());
}

TEST_F(DeepHierarchyTest, CollapsingAMeshAtTheBottomOfADeepChainReachesIt) {
  MeshRef top = CreateMesh();
  Chain c = MakeChain(kDepth, top);
  MeshRef bottom = CreateMesh(c.leaf);
  SurfaceRef surf = CreateSurface(bottom);
  AddVertex(surf, 0, 0, 0);
  AddVertex(surf, 0, 1, 0);
  AddVertex(surf, 0, 0, 1);
  AddTriangle(surf, 0, 1, 2);

  MeshRef out = CollapseAnimMesh(top);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(CountVertices(out), 3);
  EXPECT_EQ(CountTriangles(out), 1);
  // The bottom mesh sits kDepth - 1 units along x; its vertices arrive in world coordinates.
  EXPECT_FLOAT_EQ(VertexX(GetSurface(out, 1), 0), kDepth - 1);
}

}  // namespace
}  // namespace tessel::scene_test
