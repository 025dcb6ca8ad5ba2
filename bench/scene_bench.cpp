// Scene graph hot paths: the eager matrix rebuild of a moved subtree, space transforms between
// nested entities, and sphere culling against a camera's frustum. No OpenGL context is needed: the
// culling case writes the camera's frustum planes directly. Each case reports allocs_per_iter,
// which must stay 0.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "alloc_counter.h"
#include <tessel.h>
#include "engine/render/camera.h"
#include "engine/scene/entity.h"
#include "engine/scene/pivot.h"

namespace tessel {
namespace {

// A 1,000-entity tree: one root, 9 children, 10 grandchildren each (90) and 10 great-grandchildren
// under each grandchild (900). Every entity is offset and turned a little so the rebuild works on
// real rotations.
struct Tree {
  std::shared_ptr<TPivot> root;
  std::vector<std::shared_ptr<TPivot>> leaves;  // the 900 entities of the deepest level

  Tree() {
    root = TPivot::CreatePivot();
    for (int a = 0; a < 9; ++a) {
      auto child = Child(root, a);
      for (int b = 0; b < 10; ++b) {
        auto grandchild = Child(child, b);
        for (int c = 0; c < 10; ++c) leaves.push_back(Child(grandchild, c));
      }
    }
  }

  static std::shared_ptr<TPivot> Child(const std::shared_ptr<TPivot>& parent, int i) {
    auto e = TPivot::CreatePivot(parent);
    e->PositionEntity(1.0f + i, 0.5f * i, -2.0f, 0);
    e->RotateEntity(3.0f * i, 10.0f + i, -5.0f, 0);
    return e;
  }
};

int CountTree(const TEntity& e) {
  int n = 1;
  for (const auto& child : e.child_list) n += CountTree(*child);
  return n;
}

void BM_PositionEntityRootOf1000(benchmark::State& state) {
  RestoreStartValues();
  {
    Tree tree;
    if (CountTree(*tree.root) != 1000) state.SkipWithError("the tree does not hold 1,000 entities");
    float x = 0.0f;
    {
      bench::AllocationCounter allocs(state);
      for (auto _ : state) {
        x = (x == 0.0f) ? 1.0f : 0.0f;
        tree.root->PositionEntity(x, 2.0f, 3.0f, 0);
        benchmark::DoNotOptimize(tree.leaves.back()->mat);
        benchmark::ClobberMemory();
      }
    }
    state.SetItemsProcessed(state.iterations() * 1000);  // matrices rebuilt
  }
  RestoreStartValues();
}
BENCHMARK(BM_PositionEntityRootOf1000);

void BM_PositionEntityLeaf(benchmark::State& state) {
  RestoreStartValues();
  {
    Tree tree;
    TEntity& leaf = *tree.leaves[457];
    float x = 0.0f;
    {
      bench::AllocationCounter allocs(state);
      for (auto _ : state) {
        x = (x == 0.0f) ? 1.0f : 0.0f;
        leaf.PositionEntity(x, 2.0f, 3.0f, 0);
        benchmark::DoNotOptimize(leaf.mat);
        benchmark::ClobberMemory();
      }
    }
  }
  RestoreStartValues();
}
BENCHMARK(BM_PositionEntityLeaf);

// A point from one deepest-level entity into another in a different branch: the source's world
// matrix once, then the inverse of the destination built from the local fields of four levels.
void BM_TFormPointBetweenNestedEntities(benchmark::State& state) {
  RestoreStartValues();
  {
    Tree tree;
    const TEntity* src = tree.leaves[12].get();
    const TEntity* dest = tree.leaves[845].get();
    float x = 1.0f;
    {
      bench::AllocationCounter allocs(state);
      for (auto _ : state) {
        benchmark::DoNotOptimize(x);
        TVector v = TEntity::TFormPoint(x, 2.0f, 3.0f, src, dest);
        benchmark::DoNotOptimize(v);
      }
    }
  }
  RestoreStartValues();
}
BENCHMARK(BM_TFormPointBetweenNestedEntities);

// 10,000 pivots with cull radii 0.5 to 5 in front of, beside and just behind a camera at the origin
// (x and y from -550 to 550, z from -50 to 1050); a little over half of them pass. The frustum is
// written by hand as the one a zoom-1 camera on a 4:3 viewport with range 1-1000 extracts (OpenGL
// space, normalised): right (-1/sqrt 2, 0, -1/sqrt 2, 0), left (1/sqrt 2, 0, -1/sqrt 2, 0),
// bottom (0, 0.8, -0.6, 0), top (0, -0.8, -0.6, 0), far (0, 0, 1, 1000), near (0, 0, -1, -1).
void BM_EntityInFrustum10000(benchmark::State& state) {
  RestoreStartValues();
  {
    CameraRef cam = TCamera::CreateCamera();
    constexpr float h = 0.70710678f;
    const float planes[6][4] = {{-h, 0, -h, 0},       {h, 0, -h, 0},   {0, 0.8f, -0.6f, 0},
                                {0, -0.8f, -0.6f, 0}, {0, 0, 1, 1000}, {0, 0, -1, -1}};
    for (int p = 0; p < 6; ++p) {
      for (int k = 0; k < 4; ++k) cam->frustum[p][k] = planes[p][k];
    }

    std::vector<std::shared_ptr<TPivot>> pivots;
    pivots.reserve(10000);
    uint32_t seed = 12345;
    auto next = [&seed](float lo, float hi) {
      seed = seed * 1664525u + 1013904223u;  // a fixed sequence, the same on every run
      return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 10000; ++i) {
      auto p = TPivot::CreatePivot();
      p->PositionEntity(next(-550, 550), next(-550, 550), next(-50, 1050), 0);
      p->cull_radius = -next(0.5f, 5.0f);
      pivots.push_back(p);
    }
    std::vector<const TEntity*> entities;
    entities.reserve(pivots.size());
    for (const auto& p : pivots) entities.push_back(p.get());

    int inside = 0;
    for (const TEntity* e : entities) inside += cam->EntityInFrustum(*e) > 0.0f;

    state.counters["inside"] = inside;  // how many of the 10,000 pass, the same on every run
    {
      bench::AllocationCounter allocs(state);
      for (auto _ : state) {
        float sum = 0.0f;
        for (const TEntity* e : entities) sum += cam->EntityInFrustum(*e);
        benchmark::DoNotOptimize(sum);
      }
    }
    state.SetItemsProcessed(state.iterations() * 10000);
  }
  RestoreStartValues();
}
BENCHMARK(BM_EntityInFrustum10000);

}  // namespace
}  // namespace tessel
