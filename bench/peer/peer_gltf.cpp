// The glTF workload of bench/workloads/tessel_models.cpp (tessel_models gltf) run by a peer model
// importer, assimp, on the same file: the 100,000-vertex, 60-bone tube written as a binary glTF by
// the project's own writer (tessel_models generate DIR writes DIR/load.glb). Built only when that
// library's development package is present; nothing in Tessel depends on it.
//
//   peer_gltf FILE.glb [--loads N]
//
// "gltf load": Assimp::Importer::ReadFile of the file with no post-processing steps, N times, a
// fresh importer each time (its destruction, which frees the scene, outside the timing).
//
// The check lines show what was read: the vertex count over every mesh (those the faces use, and
// those stored), the bone and key counts,
// and the skinned position of the sampled vertices (bench/workloads/gltf_checks.h: each found by
// its rest position) at the sampled keys, posed here from the scene's own nodes, key tracks,
// inverse bind matrices and weights, in the file's frame.
#include <assimp/scene.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../workloads/figures.h"
#include "../workloads/gltf_checks.h"

namespace {

using workload::Ms;
using workload::PrintFigure;

// The local transform of every node at key `key` of its channel (the node's own transform when it
// has no channel), then each node's transform into the scene.
void PoseNodes(const aiScene& scene, int key, std::map<const aiNode*, aiMatrix4x4>& global) {
  std::map<std::string, const aiNodeAnim*> channels;
  if (scene.mNumAnimations > 0) {
    const aiAnimation& anim = *scene.mAnimations[0];
    for (unsigned c = 0; c < anim.mNumChannels; ++c) {
      channels[anim.mChannels[c]->mNodeName.C_Str()] = anim.mChannels[c];
    }
  }
  const auto pick = [key](unsigned count) { return std::min<unsigned>(unsigned(key), count - 1); };
  std::vector<std::pair<const aiNode*, aiMatrix4x4>> todo = {{scene.mRootNode, aiMatrix4x4()}};
  while (!todo.empty()) {
    const auto [node, parent] = todo.back();
    todo.pop_back();
    aiMatrix4x4 local = node->mTransformation;
    const auto it = channels.find(node->mName.C_Str());
    if (it != channels.end()) {
      const aiNodeAnim& ch = *it->second;
      aiVector3D scaling(1, 1, 1), position;
      aiQuaternion rotation;
      aiVector3D dummy_scale;
      local.Decompose(dummy_scale, rotation, position);
      scaling = dummy_scale;
      if (ch.mNumPositionKeys) position = ch.mPositionKeys[pick(ch.mNumPositionKeys)].mValue;
      if (ch.mNumRotationKeys) rotation = ch.mRotationKeys[pick(ch.mNumRotationKeys)].mValue;
      if (ch.mNumScalingKeys) scaling = ch.mScalingKeys[pick(ch.mNumScalingKeys)].mValue;
      local = aiMatrix4x4(scaling, rotation, position);
    }
    const aiMatrix4x4 mine = parent * local;
    global[node] = mine;
    for (unsigned c = 0; c < node->mNumChildren; ++c) todo.emplace_back(node->mChildren[c], mine);
  }
}

const aiNode* FindNode(const aiNode* node, const aiString& name) {
  if (node->mName == name) return node;
  for (unsigned c = 0; c < node->mNumChildren; ++c) {
    if (const aiNode* found = FindNode(node->mChildren[c], name)) return found;
  }
  return nullptr;
}

// Vertices the faces of a mesh use: the importer keeps every vertex of the accessor a primitive
// reads, used or not, while an engine's surface holds the ones its triangles use.
unsigned UsedVertices(const aiMesh& mesh) {
  std::vector<bool> used(mesh.mNumVertices);
  unsigned count = 0;
  for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
    for (unsigned c = 0; c < mesh.mFaces[f].mNumIndices; ++c) {
      const unsigned v = mesh.mFaces[f].mIndices[c];
      if (v < mesh.mNumVertices && !used[v]) {
        used[v] = true;
        ++count;
      }
    }
  }
  return count;
}

void PrintChecks(const aiScene& scene) {
  unsigned vertices = 0, stored = 0, bones = 0, positions = 0, rotations = 0;
  for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
    vertices += UsedVertices(*scene.mMeshes[m]);
    stored += scene.mMeshes[m]->mNumVertices;
  }
  if (scene.mNumAnimations > 0) {
    const aiAnimation& anim = *scene.mAnimations[0];
    bones = anim.mNumChannels;
    for (unsigned c = 0; c < anim.mNumChannels; ++c) {
      positions += anim.mChannels[c]->mNumPositionKeys;
      rotations += anim.mChannels[c]->mNumRotationKeys;
    }
  }
  std::printf(
      "check load: vertices %u used in %u meshes (%u stored), animated bones %u, position keys %u, "
      "rotation keys %u\n",
      vertices, scene.mNumMeshes, stored, bones, positions, rotations);

  for (const workload::CheckVertex& sample : workload::kCheckVertices) {
    // The vertex whose rest position is nearest the sample's.
    const aiMesh* mesh = nullptr;
    unsigned index = 0;
    float best = 1e30f;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
      const aiMesh* candidate = scene.mMeshes[m];
      for (unsigned v = 0; v < candidate->mNumVertices; ++v) {
        const aiVector3D& p = candidate->mVertices[v];
        const float d = workload::RestDistance(sample, p.x, p.y, p.z);
        if (d < best) {
          best = d;
          mesh = candidate;
          index = v;
        }
      }
    }
    if (!mesh) continue;
    for (const int key : workload::kCheckKeys) {
      std::map<const aiNode*, aiMatrix4x4> global;
      PoseNodes(scene, key, global);
      const aiVector3D rest = mesh->mVertices[index];
      aiVector3D skinned(0, 0, 0);
      for (unsigned b = 0; b < mesh->mNumBones; ++b) {
        const aiBone& bone = *mesh->mBones[b];
        for (unsigned w = 0; w < bone.mNumWeights; ++w) {
          if (bone.mWeights[w].mVertexId != index) continue;
          const aiNode* node = FindNode(scene.mRootNode, bone.mName);
          if (!node) continue;
          const aiMatrix4x4 m = global[node] * bone.mOffsetMatrix;
          skinned += (m * rest) * bone.mWeights[w].mWeight;
        }
      }
      workload::PrintCheckVertex(sample, key, skinned.x, skinned.y, skinned.z);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: peer_gltf FILE.glb [--loads N]\n");
    return 2;
  }
  const std::string file = argv[1];
  int loads = 21;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--loads") loads = std::max(1, std::atoi(argv[i + 1]));
  }
  std::vector<double> ms;
  std::unique_ptr<Assimp::Importer> kept;
  for (int i = 0; i < loads; ++i) {
    auto importer = std::make_unique<Assimp::Importer>();
    const auto t0 = workload::Clock::now();
    const aiScene* scene = importer->ReadFile(file, 0);
    const auto t1 = workload::Clock::now();
    if (!scene) {
      std::fprintf(stderr, "peer_gltf: %s: %s\n", file.c_str(), importer->GetErrorString());
      return 1;
    }
    ms.push_back(Ms(t1 - t0));
    if (i + 1 == loads) kept = std::move(importer);
  }
  PrintFigure("gltf load", ms);
  PrintChecks(*kept->GetScene());
  return 0;
}
