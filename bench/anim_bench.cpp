// Animation: skinning a large mesh, and one UpdateWorld animation step over many animated copies
// of a mid-sized model. Neither may allocate once running.
//
// The models are built in code the way the model loader leaves them: an animated mesh, bones as
// its descendants listed parents first, key tracks, inverse bind matrices, and an animation
// surface per surface with four bone slots per vertex.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "bench_models.h"
#include "engine/anim/animation.h"
#include "engine/anim/bone.h"
#include <tessel.h>
#include "engine/geometry/mesh.h"
#include "engine/geometry/surface.h"

namespace tessel {
namespace {

constexpr int kFrames = bench::kSkinFrames;

// Bone number `index` at rest position (x, y, 0) under bone `parent` (-1: the mesh), registered
// like a loaded bone, with rotation keys every 5 frames and position keys at the ends. `binds`
// holds the bind matrices of the bones made so far.
BoneRef AddBone(TMesh& mesh, int parent, std::vector<TMatrix>& binds, float x, float y, int index) {
  BoneRef bone = TBone::NewBone();
  bone->name = "bone" + std::to_string(index);
  bone->n_px = x;
  bone->n_py = y;
  bone->n_qw = 1;
  bone->n_sx = bone->n_sy = bone->n_sz = 1;
  bone->keys = std::make_shared<TAnimationKeys>();
  TAnimationKeys& k = *bone->keys;
  k.Resize(kFrames);
  for (int f = 0; f <= kFrames; f += 5) {
    float w, qx, qy, qz;
    bench::SkinRotationKey(f, index, w, qx, qy, qz);
    k.flags[f] |= 4;
    k.qw[f] = -w;
    k.qx[f] = qx;
    k.qy[f] = qy;
    k.qz[f] = -qz;
  }
  for (int f : {0, kFrames}) {
    k.flags[f] |= 1;
    k.px[f] = x;
    k.py[f] = y + (f == 0 ? 0.0f : 0.1f);
  }
  TMatrix bind;
  bind.LoadIdentity();
  bind.grid[3][0] = x;
  bind.grid[3][1] = y;
  if (parent >= 0) {
    TMatrix whole = binds[static_cast<size_t>(parent)];
    whole.Multiply(bind);
    bind = whole;
  }
  binds.push_back(bind);
  bone->inv_mat = std::make_shared<TMatrix>(bind.Inverse());
  const EntityRef holder =
      parent >= 0 ? EntityRef(mesh.bones[static_cast<size_t>(parent)]) : mesh.shared_from_this();
  bone->AddParent(holder);
  bone->EntityListAdd(TEntity::entity_list);
  bone->mat.Overwrite(holder->mat);
  bone->UpdateMat(0);
  mesh.bones.push_back(bone);
  return bone;
}

// Surfaces of `per_surface` vertices up to `vertices` in all, each vertex bound to four bones
// with weights 0.4, 0.3, 0.2, 0.1.
void AddSkin(TMesh& mesh, int vertices, int per_surface) {
  const int bones = static_cast<int>(mesh.bones.size());
  for (int start = 0; start < vertices; start += per_surface) {
    const int n = std::min(per_surface, vertices - start);
    SurfaceRef surf = mesh.CreateSurface();
    for (int v = 0; v < n; ++v) {
      const int id = start + v;
      float x, y, z;
      bench::SkinVertex(id, x, y, z);
      surf->AddVertex(x, y, z);
    }
    for (int v = 0; v + 2 < n; v += 3) surf->AddTriangle(v, v + 1, v + 2);
    SurfaceRef anim = surf->Copy();
    anim->ResizeSkin(static_cast<size_t>(anim->vert_array_size));
    const std::span<TSkinVertex> binding = anim->EditSkin();
    for (int s = 0; s < 4; ++s) {
      for (int v = 0; v < n; ++v) {
        binding[static_cast<size_t>(v)].bone[s] = bench::SkinSlotBone(start + v, s, bones);
        binding[static_cast<size_t>(v)].weight[s] = bench::kSkinWeights[s];
      }
    }
    mesh.anim_surf_list->AddLast(anim);
  }
}

// An animated mesh of `vertices` vertices and `bone_count` bones. A tree is a spine of a third of
// the bones with the rest as limbs of five hanging off it; a chain puts every bone below the last.
MeshRef BuildModel(int vertices, int bone_count, bool chain) {
  MeshRef mesh = TMesh::CreateMesh();
  mesh->anim = 1;
  mesh->anim_seqs_first = {0};
  mesh->anim_seqs_last = {kFrames};
  std::vector<TMatrix> binds;
  for (int i = 0; i < bone_count; ++i) {
    float x, y;
    bench::SkinBoneRest(i, bone_count, chain, x, y);
    AddBone(*mesh, bench::SkinBoneParent(i, bone_count, chain), binds, x, y, i);
  }
  mesh->no_bones = bone_count;
  AddSkin(*mesh, vertices, 50000);
  return mesh;
}

// VertexDeform of 100,000 vertices (two surfaces) with four bones each, the bones posed once.
void BM_AnimVertexDeform100k(benchmark::State& state) {
  RestoreStartValues();
  MeshRef mesh = BuildModel(100000, 30, false);
  SetAnimTime(mesh, 7.5f);
  {
    bench::AllocationCounter allocations(state);
    for (auto _ : state) {
      TAnimation::VertexDeform(*mesh);
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * 100000);
  RestoreStartValues();
}
BENCHMARK(BM_AnimVertexDeform100k)->Unit(benchmark::kMillisecond);

// One UpdateWorld animation step over 100 looping copies of a 5,000-vertex, 30-bone model.
void UpdateWorldCopies(benchmark::State& state, bool chain) {
  RestoreStartValues();
  MeshRef model = BuildModel(5000, 30, chain);
  std::vector<EntityRef> copies;
  for (int i = 0; i < 100; ++i) {
    copies.push_back(CopyEntity(model));
    PositionEntity(copies.back(), static_cast<float>(i % 10) * 3, 0,
                   static_cast<float>(i / 10) * 3);
    Animate(copies.back(), 1, 0.37f + 0.01f * static_cast<float>(i));
  }
  for (int i = 0; i < 3; ++i) UpdateWorld();  // work lists at their size
  {
    bench::AllocationCounter allocations(state);
    for (auto _ : state) {
      UpdateWorld();
      benchmark::ClobberMemory();
    }
  }
  RestoreStartValues();
}
void BM_AnimUpdateWorld100Copies(benchmark::State& state) { UpdateWorldCopies(state, false); }
void BM_AnimUpdateWorld100CopiesChain(benchmark::State& state) { UpdateWorldCopies(state, true); }
BENCHMARK(BM_AnimUpdateWorld100Copies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnimUpdateWorld100CopiesChain)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessel
