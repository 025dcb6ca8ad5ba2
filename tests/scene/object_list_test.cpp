// The ordered object list: order, insertion next to links, removal, and removal while iterating.
#include "engine/scene/object_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "support/log_capture.h"

namespace tessel {
namespace {

// Carries only an id, so every check below can compare element order as a plain list of integers.
struct Item {
  int id;
};
using List = TList<Item>;
using ItemRef = std::shared_ptr<Item>;

// Uses the list's range-for iteration, so each result is the order a walk actually sees, not any
// stored index.
std::vector<int> Ids(const List& list) {
  std::vector<int> ids;
  for (const auto& item : list) ids.push_back(item->id);
  return ids;
}

// Ids run from 1 to n, so a test names element k as items[k - 1]; the returned pointers let tests
// remove or find values later, and n of 0 adds nothing.
std::vector<ItemRef> Fill(List& list, int n) {
  std::vector<ItemRef> items;
  for (int i = 1; i <= n; ++i) {
    items.push_back(std::make_shared<Item>(Item{i}));
    list.AddLast(items.back());
  }
  return items;
}

using Ints = std::vector<int>;

TEST(ObjectList, AppendInsertAndRemoveKeepOrder) {
  List list;
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.First(), nullptr);
  auto items = Fill(list, 3);
  EXPECT_EQ(Ids(list), (Ints{1, 2, 3}));
  EXPECT_EQ(list.Count(), 3u);

  // Element 2's link is taken as the anchor: inserting 10 before it and 20 after it turns 1,2,3
  // into 1,10,2,20,3.
  auto second = list.FindLink(items[1]);
  auto before = list.InsertBeforeLink(std::make_shared<Item>(Item{10}), second);
  auto after = list.InsertAfterLink(std::make_shared<Item>(Item{20}), second);
  ASSERT_TRUE(before && after);
  EXPECT_EQ(before->Value()->id, 10);
  EXPECT_EQ(Ids(list), (Ints{1, 10, 2, 20, 3}));
  list.AddFirst(std::make_shared<Item>(Item{0}));
  // Inserting after the last link appends, just as AddLast would.
  list.InsertAfterLink(std::make_shared<Item>(Item{4}), list.LastLink());
  EXPECT_EQ(Ids(list), (Ints{0, 1, 10, 2, 20, 3, 4}));

  // A second removal of the same value or link returns false and changes nothing, so seven
  // elements minus two give the count of 5 checked below.
  EXPECT_TRUE(list.Remove(items[1]));
  EXPECT_FALSE(list.Remove(items[1]));
  EXPECT_TRUE(list.RemoveLink(before));
  EXPECT_FALSE(list.RemoveLink(before));
  EXPECT_EQ(Ids(list), (Ints{0, 1, 20, 3, 4}));
  EXPECT_EQ(list.Count(), 5u);
  EXPECT_EQ(list.First()->id, 0);
  EXPECT_EQ(list.Last()->id, 4);

  // A removed link takes no insertions.
  EXPECT_EQ(list.InsertAfterLink(std::make_shared<Item>(Item{99}), second), nullptr);
  // A null link is refused as well, and neither refusal changes the count.
  EXPECT_EQ(list.InsertBeforeLink(std::make_shared<Item>(Item{99}), nullptr), nullptr);
  EXPECT_EQ(list.Count(), 5u);

  list.Clear();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(Ids(list), Ints{});
  // A value that was in the list before Clear can be added again.
  list.AddLast(items[0]);
  EXPECT_EQ(Ids(list), Ints{1});
}

TEST(ObjectList, LinksKnowTheirLiveNeighbours) {
  List list;
  auto items = Fill(list, 3);
  auto middle = list.FindLink(items[1]);
  EXPECT_EQ(middle->PrevLink()->Value()->id, 1);
  EXPECT_EQ(middle->NextLink()->Value()->id, 3);
  EXPECT_EQ(list.FirstLink()->PrevLink(), nullptr);
  EXPECT_EQ(list.LastLink()->NextLink(), nullptr);
  // Removing the tail detaches it from its neighbour: the middle link then has no successor and
  // becomes the last link.
  list.Remove(items[2]);
  EXPECT_EQ(middle->NextLink(), nullptr);
  EXPECT_EQ(list.LastLink(), middle);
}

// What a walk sees when, at element `at`, the loop body removes the elements `remove`.
struct RemovalCase {
  // The id at which the loop body acts.
  int at;
  // Ids removed there, in this order.
  Ints remove;
  // Ids the walk is expected to see, including the one it was on.
  Ints visited;
  // Ids still in the list afterwards.
  Ints left;
};

TEST(ObjectList, IterationToleratesRemovalOfAnyElement) {
  // For example, {2, {3}, ...}: at element 2 the body removes 3, so the walk goes straight from 2
  // to 4 and 3 never appears in visited; removing 2 itself still lets the walk continue to 3.
  const RemovalCase cases[] = {
      {2, {2}, {1, 2, 3, 4, 5}, {1, 3, 4, 5}},           // the current element
      {2, {3}, {1, 2, 4, 5}, {1, 2, 4, 5}},              // the next one is skipped
      {2, {2, 3}, {1, 2, 4, 5}, {1, 4, 5}},              // current, then its successor
      {2, {3, 2}, {1, 2, 4, 5}, {1, 4, 5}},              // successor, then current
      {3, {1, 2, 3, 4, 5}, {1, 2, 3}, {}},               // everything
      {5, {5}, {1, 2, 3, 4, 5}, {1, 2, 3, 4}},           // the last one
      {1, {2, 3, 4}, {1, 5}, {1, 5}},                    // a run ahead
      {4, {1}, {1, 2, 3, 4, 5}, {2, 3, 4, 5}},           // one behind
  };
  for (const RemovalCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "at " << c.at);
    List list;
    auto items = Fill(list, 5);
    Ints visited;
    for (const auto& item : list) {
      visited.push_back(item->id);
      if (item->id == c.at) {
        // Fill numbered the items from 1, hence the id - 1 index.
        for (int id : c.remove) list.Remove(items[id - 1]);
        EXPECT_EQ(item->id, c.at);  // the loop's own reference stays valid
      }
    }
    EXPECT_EQ(visited, c.visited);
    EXPECT_EQ(Ids(list), c.left);
    // The count must match the survivors, so removal during a walk keeps it in step.
    EXPECT_EQ(list.Count(), c.left.size());
  }
}

// Element 1 is removed while the walk is on it, and 3 is appended; the walk still reaches 2 and
// then the new 3.
TEST(ObjectList, ElementsAddedDuringAWalkAreVisitedAfterTheCurrentOne) {
  List list;
  auto items = Fill(list, 2);
  Ints visited;
  for (const auto& item : list) {
    visited.push_back(item->id);
    if (item->id == 1) {
      list.Remove(items[0]);
      list.AddLast(std::make_shared<Item>(Item{3}));
    }
  }
  EXPECT_EQ(visited, (Ints{1, 2, 3}));
}

TEST(ObjectList, TheListOwnsItsValuesUntilRemoved) {
  List list;
  auto item = std::make_shared<Item>(Item{1});
  // After the move below the list is the only owner, so the weak pointer expires exactly when the
  // list lets go.
  std::weak_ptr<Item> watch = item;
  list.AddLast(std::move(item));
  EXPECT_FALSE(watch.expired());
  list.Remove(watch.lock());
  EXPECT_TRUE(watch.expired());
}

TEST(ObjectList, LongChainsAreReleasedWithoutDeepRecursion) {
  // A recursive release of a million links would overflow the stack.
  auto list = std::make_unique<List>();
  // The vector Fill returns is discarded, leaving the list as the only owner of every value.
  Fill(*list, 1'000'000);
  EXPECT_EQ(list->Count(), 1'000'000u);
  list.reset();

  // A held link that was removed keeps its former successors alive while they are removed one by
  // one after it; letting go of it releases the whole run.
  List other;
  auto items = Fill(other, 1'000'000);
  std::weak_ptr<Item> last = items.back();
  // After this, the links are the only owners of the values, so last expires only when its link is
  // freed.
  items.clear();
  auto held = other.FirstLink();
  while (!other.IsEmpty()) other.RemoveLink(other.FirstLink());
  held.reset();
  EXPECT_TRUE(last.expired());
}

TEST(ObjectList, LinksOfAnotherListAreRefused) {
  List a, b;
  auto items = Fill(a, 2);
  Fill(b, 1);
  // Captures log output; each refused foreign-link call is expected to log exactly one line.
  testing::LogCapture log;
  const auto foreign = a.FirstLink();
  EXPECT_EQ(b.InsertAfterLink(std::make_shared<Item>(Item{9}), foreign), nullptr);
  EXPECT_EQ(b.InsertBeforeLink(std::make_shared<Item>(Item{9}), foreign), nullptr);
  EXPECT_FALSE(b.RemoveLink(foreign));
  // Three refused calls give three lines; Joined prints them if the count is off.
  EXPECT_EQ(log.lines().size(), 3u) << log.Joined();
  EXPECT_EQ(Ids(a), (Ints{1, 2}));
  EXPECT_EQ(Ids(b), Ints{1});
  EXPECT_EQ(b.Count(), 1u);
}

TEST(ObjectList, ARebuiltListReusesItsLinks) {
  List list;
  Fill(list, 3);
  std::vector<const List::Link*> before;
  // Records the raw link addresses; both sets are sorted so the check is about which links are
  // used, not in what order.
  for (auto it = list.begin(); it != list.end(); ++it) before.push_back(it.link().get());
  list.Clear();
  Fill(list, 3);
  std::vector<const List::Link*> after;
  for (auto it = list.begin(); it != list.end(); ++it) after.push_back(it.link().get());
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(before, after);
  EXPECT_EQ(Ids(list), (Ints{1, 2, 3}));
}

}  // namespace
}  // namespace tessel
