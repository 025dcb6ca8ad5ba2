// The entity hierarchy: pivot creation, child queries and numbering, ordered list insertion,
// re-parenting with and without keeping the world placement, and what misuse does.
#include <functional>
#include <string>
#include <vector>

#include "scene/entity_fixture.h"
#include "support/log_capture.h"

namespace tessel::scene_test {
namespace {

// Every case builds its trees in the engine's global lists, which the inherited fixture clears
// before and after it.
class EntityHierarchyTest : public EntityFixture {};

// Copies the child list in its stored order so whole sequences can be compared with EXPECT_EQ.
std::vector<EntityRef> Children(const EntityRef& e) {
  std::vector<EntityRef> out;
  for (const auto& child : e->child_list) out.push_back(child);
  return out;
}

// ---- creation ----

TEST_F(EntityHierarchyTest, CreatePivotMakesAnIdentityRootOrACopyOfTheParentsPlacement) {
  EntityRef root = CreatePivot();
  // A pivot with no parent carries the class name "Pivot" and no parent.
  EXPECT_EQ(root->class_name, "Pivot");
  EXPECT_EQ(GetParent(root), nullptr);
  EXPECT_EQ(root->Update(), 0);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // Exact comparison: a fresh root's matrix is the identity with no rounding.
      EXPECT_EQ(root->mat.grid[i][j], i == j ? 1.0f : 0.0f) << "grid[" << i << "][" << j << "]";
    }
  }

  PositionEntity(root, 1, 2, 3);
  RotateEntity(root, 10, 20, 30);
  ScaleEntity(root, 2, 3, 4);
  // Children created after the root has been placed start at an identity local placement, so each
  // one's matrix must equal the root's world matrix exactly.
  EntityRef first = CreatePivot(root);
  EntityRef second = CreatePivot(root);
  EXPECT_EQ(GetParent(first), root);
  // Children keep the order in which they were attached.
  EXPECT_EQ(Children(root), (std::vector<EntityRef>{first, second}));
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(first->mat.grid[i][j], root->mat.grid[i][j]) << "grid[" << i << "][" << j << "]";
    }
  }

  // Order 0 everywhere: the entity list keeps creation order, and each pivot knows its link.
  std::vector<EntityRef> listed;
  for (const auto& e : TEntity::entity_list) listed.push_back(e);
  EXPECT_EQ(listed, (std::vector<EntityRef>{root, first, second}));
  // An entity's link must hold the node that the entity list's FindLink returns for it.
  EXPECT_EQ(first->link.get(), static_cast<void*>(TEntity::entity_list.FindLink(first).get()));
}

// ---- child queries ----

struct Tree {
  // Filled by MakeTree; held by value so each case gets fresh pivots.
  EntityRef root, a, b, a1, a2;
};

// root -> A (-> A1, A2), B; A1 and B share the name "twin".
Tree MakeTree() {
  Tree t;
  t.root = CreatePivot();
  t.a = CreatePivot(t.root);
  t.b = CreatePivot(t.root);
  t.a1 = CreatePivot(t.a);
  t.a2 = CreatePivot(t.a);
  t.root->name = "root";
  t.a->name = "A";
  t.b->name = "twin";
  t.a1->name = "twin";
  t.a2->name = "A2";
  return t;
}

TEST_F(EntityHierarchyTest, GetChildCountsFromOneInAttachOrder) {
  const Tree t = MakeTree();
  EXPECT_EQ(CountChildren(t.root), 2);
  EXPECT_EQ(CountChildren(t.a), 2);
  EXPECT_EQ(CountChildren(t.b), 0);
  struct Case {
    int n;
    EntityRef expected;
  };
  // Numbering starts at 1, so 0, a negative number and anything past the child count all give
  // null.
  for (const Case& c :
       std::vector<Case>{{-1, nullptr}, {0, nullptr}, {1, t.a}, {2, t.b}, {3, nullptr}}) {
    EXPECT_EQ(GetChild(t.root, c.n), c.expected) << "GetChild(" << c.n << ")";
  }
  // Only direct children are numbered: A's second child is A2, and B has none.
  EXPECT_EQ(GetChild(t.a, 2), t.a2);
  EXPECT_EQ(GetChild(t.b, 1), nullptr);
}

TEST_F(EntityHierarchyTest, GetChildFromAllNumbersDescendantsInPreOrder) {
  const Tree t = MakeTree();
  struct Case {
    const TEntity* from;  // Null: the receiver itself
    int number;
    EntityRef expected;
  };
  // Numbering follows pre-order below the starting entity: A, A1, A2, B under root, and A1, A2
  // under A.
  const std::vector<Case> cases = {
      {nullptr, 0, nullptr},   {nullptr, 1, t.a},       {nullptr, 2, t.a1},   {nullptr, 3, t.a2},
      {nullptr, 4, t.b},       {nullptr, 5, nullptr},   {t.a.get(), 1, t.a1}, {t.a.get(), 2, t.a2},
      {t.a.get(), 3, nullptr}, {t.b.get(), 1, nullptr},
  };
  for (const Case& c : cases) {
    // The counter is passed by reference and keeps growing across calls, so it is reset before
    // every search.
    int counter = 0;
    EXPECT_EQ(t.root->GetChildFromAll(c.number, counter, c.from), c.expected)
        << "number " << c.number << (c.from ? " below A or B" : " below root");
  }
  int counter = 0;
  EXPECT_EQ(t.root->GetChildFromAll(9, counter), nullptr);
  // After a search that finds nothing, the counter holds the number of descendants visited, which
  // for root is 4.
  EXPECT_EQ(counter, 4) << "an unsuccessful search counts every descendant";
}

TEST_F(EntityHierarchyTest, CountAllChildrenAddsEveryDescendantToTheCounter) {
  const Tree t = MakeTree();
  // The second argument is a starting value that the count is added to, so 10 + 4 gives 14.
  EXPECT_EQ(TEntity::CountAllChildren(t.root, 0), 4);
  EXPECT_EQ(TEntity::CountAllChildren(t.root, 10), 14);
  EXPECT_EQ(TEntity::CountAllChildren(t.a, 0), 2);
  EXPECT_EQ(TEntity::CountAllChildren(t.b, 0), 0);
}

TEST_F(EntityHierarchyTest, FindChildSearchesDescendantsDepthFirstByExactName) {
  const Tree t = MakeTree();
  struct Case {
    EntityRef from;
    std::string name;
    EntityRef expected;
  };
  const std::vector<Case> cases = {
      {t.root, "twin", t.a1},                                // A1 comes before B in pre-order
      {t.a, "twin", t.a1},       {t.b, "twin", nullptr},     // the receiver itself is not searched
      {t.root, "A2", t.a2},      {t.root, "TWIN", nullptr},  // case matters
      {t.root, "twi", nullptr},                              // whole name only
      {t.root, "root", nullptr},
  };
  for (const Case& c : cases) {
    // "root" is not found from root itself because the receiver is never checked against the name.
    EXPECT_EQ(FindChild(c.from, c.name), c.expected)
        << "FindChild(" << c.from->name << ", \"" << c.name << "\")";
  }
}

// ---- ordered insertion ----

TEST_F(EntityHierarchyTest, EntityListAddOrdersByOrderWithTiesByArrival) {
  struct Case {
    std::vector<int> orders;    // in the order the entities are added
    std::vector<int> expected;  // indices into `orders`, front to back
  };
  // The order runs from highest to lowest in every case: {-1, -5, -2} lists -1, -2, -5, and {0, 0,
  // 4} puts the 4 first and then the two zeros in arrival order.
  const std::vector<Case> cases = {
      // positive highest first (newest first among equals), then 0, then negative (oldest first)
      {{0, 2, -1, 5, 2, 0, -1}, {3, 4, 1, 0, 5, 2, 6}},
      {{-2, -1, 3, 1}, {2, 3, 1, 0}},
      {{-1, -5, -2}, {0, 2, 1}},
      {{1, 3, 2, 3}, {3, 1, 2, 0}},
      {{0, 0, 4}, {2, 0, 1}},
      {{0, -3, 0}, {0, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.orders));
    // A list that belongs to the case alone, so only the entities added below appear in it.
    TList<TEntity> list;
    std::vector<EntityRef> added;
    for (int order : c.orders) {
      EntityRef e = CreatePivot();
      e->order = order;
      EXPECT_EQ(e->EntityListAdd(list), 0);
      // After each add the entity's link must point at the node just inserted for it.
      EXPECT_EQ(e->link.get(), static_cast<void*>(list.FindLink(e).get()))
          << "link of the newest insertion";
      added.push_back(e);
    }
    std::vector<int> got;
    for (const auto& e : list) {
      // Maps each listed entity back to its arrival index so the order can be compared as numbers.
      for (size_t i = 0; i < added.size(); ++i) {
        if (added[i] == e) got.push_back(static_cast<int>(i));
      }
    }
    EXPECT_EQ(got, c.expected);
  }
}

// ---- re-parenting ----

TEST_F(EntityHierarchyTest, EntityParentKeepsOrRebasesThePlacement) {
  struct Case {
    int world;
    TVector local_position;
    float local_yaw;
    float local_scale;
    TVector world_position;
    float world_yaw;
    float world_scale;
  };
  // e: root at (1, 2, 3), yaw 30, scale 4. p: at (3, -2, 7), yaw 90, scale 2.
  const std::vector<Case> cases = {
      // keep: (1, 2, 3) is (-2, 4, -4) from p, (-1, 2, -2) unscaled, (-2, 2, 1) in p's turned axes
      {1, {-2, 2, 1}, -60, 2, {1, 2, 3}, 30, 4},
      // rebase: local (1, 2, 3) under yaw 90 is (-3, 2, 1); doubled; plus (3, -2, 7)
      {0, {1, 2, 3}, 30, 4, {-3, 2, 9}, 120, 8},
  };
  // Keeping the world placement divides out the parent (yaw 30 - 90 = -60, scale 4 / 2 = 2);
  // rebasing composes with it instead (yaw 30 + 90 = 120, scale 4 × 2 = 8).
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "world flag " << c.world);
    // Both cases run in one body, so the lists are cleared before each one.
    RestoreStartValues();
    EntityRef p = CreatePivot();
    PositionEntity(p, 3, -2, 7);
    RotateEntity(p, 0, 90, 0);
    ScaleEntity(p, 2, 2, 2);
    // A sibling is attached first, so the re-parented entity must be appended after it.
    EntityRef sibling = CreatePivot(p);
    EntityRef e = CreatePivot();
    PositionEntity(e, 1, 2, 3);
    RotateEntity(e, 0, 30, 0);
    ScaleEntity(e, 4, 4, 4);

    EXPECT_EQ(EntityParent(e, p, c.world), 0);
    EXPECT_EQ(GetParent(e), p);
    EXPECT_EQ(Children(p), (std::vector<EntityRef>{sibling, e}));
    ExpectNear(LocalPosition(e), c.local_position, "local position");
    EXPECT_NEAR(EntityYaw(e, 0), c.local_yaw, kTol);
    EXPECT_NEAR(EntityScaleX(e, 0), c.local_scale, kTol);
    ExpectNear(WorldPosition(e), c.world_position, "world position");
    EXPECT_NEAR(EntityYaw(e, 1), c.world_yaw, kTol);
    EXPECT_NEAR(EntityScaleX(e, 1), c.world_scale, kTol);

    // Back to a root, without moving.
    EXPECT_EQ(EntityParent(e, nullptr, 0), 0);
    EXPECT_EQ(GetParent(e), nullptr);
    EXPECT_EQ(Children(p), (std::vector<EntityRef>{sibling}));
    ExpectNear(LocalPosition(e), c.world_position, "root local position");
    ExpectNear(WorldPosition(e), c.world_position, "root world position");
    EXPECT_NEAR(EntityYaw(e, 0), c.world_yaw, kTol);
    EXPECT_NEAR(EntityScaleX(e, 0), c.world_scale, kTol);
  }
}

TEST_F(EntityHierarchyTest, EntityParentMovesTheEntityBetweenParentsAndKeepsItsSubtreeInPlace) {
  EntityRef old_parent = CreatePivot();
  PositionEntity(old_parent, 0, 10, 0);
  EntityRef new_parent = CreatePivot();
  PositionEntity(new_parent, 5, 0, 0);
  // The new parent is moved and turned, so keeping the world placement requires real work on the
  // local values.
  RotateEntity(new_parent, 0, -90, 0);
  EntityRef first = CreatePivot(new_parent);
  EntityRef e = CreatePivot(old_parent);
  PositionEntity(e, 1, 2, 3);  // world (1, 12, 3)
  EntityRef leaf = CreatePivot(e);
  PositionEntity(leaf, 0, 0, 1);  // world (1, 12, 4)

  // Flag 1 keeps the world placement, so the new parent's offset and yaw -90 change only e's local
  // values.
  EntityParent(e, new_parent, 1);
  EXPECT_EQ(CountChildren(old_parent), 0);
  EXPECT_EQ(Children(new_parent), (std::vector<EntityRef>{first, e}));
  ExpectNear(WorldPosition(e), {1, 12, 3}, "entity");
  ExpectNear(WorldPosition(leaf), {1, 12, 4}, "its child");
  // The leaf stays attached to e and must not move in world space either.
  EXPECT_EQ(GetParent(leaf), e);
}

TEST_F(EntityHierarchyTest, ReparentingWithoutWorldFlagMovesTheSubtreeAtOnce) {
  // Without the world flag the entity takes its old world values as local ones under the new
  // parent, so it jumps; its descendants must jump with it straight away, not at the next change.
  EntityRef e = CreatePivot();
  PositionEntity(e, 5, 0, 0);
  EntityRef leaf = CreatePivot(e);
  PositionEntity(leaf, 1, 0, 0);  // world (6, 0, 0)
  EntityRef new_parent = CreatePivot();
  PositionEntity(new_parent, 10, 0, 0);

  // Local (5, 0, 0) under a parent at (10, 0, 0) gives (15, 0, 0), and the leaf's local (1, 0, 0)
  // follows to (16, 0, 0).
  EntityParent(e, new_parent, 0);
  ExpectNear(WorldPosition(e), {15, 0, 0}, "entity");
  ExpectNear(WorldPosition(leaf), {16, 0, 0}, "its child");

  // Yaw 90 sends e's local (5, 0, 0) to (0, 0, 5), putting e at (10, 0, 5) and the leaf at (10, 0,
  // 6) before e becomes a root.
  RotateEntity(new_parent, 0, 90, 0);
  EntityParent(e, nullptr, 0);  // a root again, where it stands
  ExpectNear(WorldPosition(e), {10, 0, 5}, "entity as a root");
  ExpectNear(WorldPosition(leaf), {10, 0, 6}, "its child after the entity became a root");
}

// ---- misuse ----

TEST_F(EntityHierarchyTest, ParentingIntoOwnSubtreeIsRefusedWithOneLogLine) {
  struct Case {
    const char* what;
    int entity;  // indices into {root, child, grandchild}
    int parent;
  };
  const std::vector<Case> cases = {
      {"root to itself", 0, 0},         {"child to itself", 1, 1},    {"root to its child", 0, 1},
      {"root to its grandchild", 0, 2}, {"child to its child", 1, 2},
  };
  for (const Case& c : cases) {
    // Each refused pairing is tried with both flags, since the keep-world path could change
    // placements before the refusal.
    for (int world : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << c.what << ", world flag " << world);
      // Both loops share one body, so every pass rebuilds the same three-level chain from empty
      // lists.
      RestoreStartValues();
      EntityRef root = CreatePivot();
      PositionEntity(root, 1, 2, 3);
      RotateEntity(root, 0, 40, 0);
      EntityRef child = CreatePivot(root);
      PositionEntity(child, 0, 0, 5);
      ScaleEntity(child, 2, 2, 2);
      EntityRef grandchild = CreatePivot(child);
      PositionEntity(grandchild, 1, 0, 0);
      RotateEntity(grandchild, 10, 0, 0);
      const std::vector<EntityRef> all = {root, child, grandchild};
      std::vector<TVector> local_before, world_before;
      for (const auto& e : all) {
        local_before.push_back(LocalPosition(e));
        world_before.push_back(WorldPosition(e));
      }

      testing::LogCapture log;
      // A refused parenting still returns 0; the only sign of the refusal is exactly one log line.
      EXPECT_EQ(EntityParent(all[c.entity], all[c.parent], world), 0);
      EXPECT_EQ(log.lines().size(), 1u) << log.Joined();

      // The whole hierarchy must stay exactly as it was built, with every parent and every child
      // list unchanged.
      EXPECT_EQ(GetParent(root), nullptr);
      EXPECT_EQ(GetParent(child), root);
      EXPECT_EQ(GetParent(grandchild), child);
      EXPECT_EQ(Children(root), (std::vector<EntityRef>{child}));
      EXPECT_EQ(Children(child), (std::vector<EntityRef>{grandchild}));
      EXPECT_EQ(CountChildren(grandchild), 0);
      for (size_t i = 0; i < all.size(); ++i) {
        // Tolerance 0: the refusal must leave every position exactly as it was, not merely close.
        ExpectNear(LocalPosition(all[i]), local_before[i], "local position", 0);
        ExpectNear(WorldPosition(all[i]), world_before[i], "world position", 0);
      }
      // The grandchild's own pitch is also untouched.
      EXPECT_FLOAT_EQ(EntityPitch(grandchild, 0), 10);
    }
  }
}

TEST_F(EntityHierarchyTest, GetMatElementOutsideTheMatrixGivesZeroWithOneLogLine) {
  EntityRef e = CreatePivot();
  PositionEntity(e, 1, 2, 3);
  RotateEntity(e, 20, 30, 40);
  ScaleEntity(e, 2, 2, 2);
  {
    testing::LogCapture log;
    // Row 3 is the translation: x 1 as given, z stored as -3, and the corner is 1; reads inside
    // the matrix log nothing.
    EXPECT_FLOAT_EQ(GetMatElement(e, 3, 0), 1);
    EXPECT_FLOAT_EQ(GetMatElement(e, 3, 2), -3);
    EXPECT_FLOAT_EQ(GetMatElement(e, 3, 3), 1);
    EXPECT_FLOAT_EQ(GetMatElement(e, 0, 0), e->mat.grid[0][0]);
    EXPECT_TRUE(log.lines().empty()) << log.Joined();
  }
  struct Index {
    int i, j;
  };
  // Each listed pair has at least one index outside 0..3; each must return 0 and log exactly one
  // line.
  for (const Index& at : std::vector<Index>{{4, 0}, {0, 4}, {-1, 2}, {2, -1}, {7, 7}, {-1, -1}}) {
    SCOPED_TRACE(::testing::Message() << "GetMatElement(" << at.i << ", " << at.j << ")");
    testing::LogCapture log;
    EXPECT_EQ(GetMatElement(e, at.i, at.j), 0.0f);
    EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
  }
}

TEST_F(EntityHierarchyTest, CommandsGivenNullDoNothingAndLogOneLine) {
  EntityRef e = CreatePivot();
  PositionEntity(e, 1, 2, 3);
  RotateEntity(e, 10, 20, 30);
  ScaleEntity(e, 2, 3, 4);
  EntityRef kid = CreatePivot(e);
  kid->name = "kid";
  // A copy of the matrix, taken so that calls pairing Null with e can be shown not to have changed
  // e.
  const TMatrix before = e->mat;

  // Turns an entity result into 0 for null and 1 otherwise, so it fits the float results of the
  // other calls.
  auto null_is_zero = [](const EntityRef& r) { return r == nullptr ? 0.0f : 1.0f; };
  struct Case {
    const char* what;
    std::function<float()> call;  // the command's result; Null counts as 0
  };
  const std::vector<Case> cases = {
      {"PositionEntity", [] { return float(PositionEntity(nullptr, 1, 2, 3, 0)); }},
      {"PositionEntity world", [] { return float(PositionEntity(nullptr, 1, 2, 3, 1)); }},
      {"MoveEntity", [] { return float(MoveEntity(nullptr, 1, 2, 3)); }},
      {"TranslateEntity", [] { return float(TranslateEntity(nullptr, 1, 2, 3, 1)); }},
      {"ScaleEntity", [] { return float(ScaleEntity(nullptr, 2, 2, 2, 0)); }},
      {"RotateEntity", [] { return float(RotateEntity(nullptr, 1, 2, 3, 1)); }},
      {"TurnEntity", [] { return float(TurnEntity(nullptr, 1, 2, 3, 0)); }},
      {"PointEntity of Null", [&] { return float(PointEntity(nullptr, e, 0)); }},
      {"PointEntity at Null", [&] { return float(PointEntity(e, nullptr, 15)); }},
      {"EntityParent of Null", [&] { return float(EntityParent(nullptr, e, 1)); }},
      {"GetParent", [&] { return null_is_zero(GetParent(nullptr)); }},
      {"CountChildren", [] { return float(CountChildren(nullptr)); }},
      {"GetChild", [&] { return null_is_zero(GetChild(nullptr, 1)); }},
      {"FindChild", [&] { return null_is_zero(FindChild(nullptr, "kid")); }},
      {"EntityX", [] { return EntityX(nullptr, 0); }},
      {"EntityY", [] { return EntityY(nullptr, 1); }},
      {"EntityZ", [] { return EntityZ(nullptr, 1); }},
      {"EntityPitch", [] { return EntityPitch(nullptr, 0); }},
      {"EntityYaw", [] { return EntityYaw(nullptr, 1); }},
      {"EntityRoll", [] { return EntityRoll(nullptr, 0); }},
      {"EntityScaleX", [] { return EntityScaleX(nullptr, 0); }},
      {"EntityScaleY", [] { return EntityScaleY(nullptr, 1); }},
      {"EntityScaleZ", [] { return EntityScaleZ(nullptr, 0); }},
      {"GetMatElement", [] { return GetMatElement(nullptr, 3, 3); }},
      {"EntityDistance from Null", [&] { return EntityDistance(nullptr, e); }},
      {"EntityDistance to Null", [&] { return EntityDistance(e, nullptr); }},
      {"DeltaYaw from Null", [&] { return DeltaYaw(nullptr, e); }},
      {"DeltaYaw to Null", [&] { return DeltaYaw(e, nullptr); }},
      {"DeltaPitch to Null", [&] { return DeltaPitch(e, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::LogCapture log;
    // Each call must return 0 and log exactly one line.
    EXPECT_EQ(c.call(), 0.0f);
    EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
  }

  // The valid entity handed alongside Null was left alone.
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // Exact comparison: PointEntity and EntityParent given e beside Null must not have touched
      // e's matrix.
      EXPECT_EQ(e->mat.grid[i][j], before.grid[i][j]) << "grid[" << i << "][" << j << "]";
    }
  }
  // The roll 15 passed with a null target was not applied, so the roll is still 30.
  EXPECT_FLOAT_EQ(EntityRoll(e, 0), 30);
  EXPECT_EQ(GetParent(e), nullptr);
  // EntityParent(nullptr, e) added nothing under e; kid is still its only child.
  EXPECT_EQ(Children(e), (std::vector<EntityRef>{kid}));
}

}  // namespace
}  // namespace tessel::scene_test
