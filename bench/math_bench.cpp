// Math hot paths: the matrix operations every entity transform rebuild runs, the vector
// operations of collision and picking, and the quaternion calls of key-frame animation. Each case
// also reports allocs_per_iter, which must stay 0.
#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "engine/math/math.h"

namespace tessel {
namespace {

// Gives the cases a matrix that has both a translation and a rotation on three axes, so they do
// not start from the identity; each call rebuilds it from LoadIdentity.
TMatrix Busy() {
  TMatrix m;
  m.LoadIdentity();
  m.Translate(1.0f, -2.0f, 3.0f);
  m.Rotate(15.0f, -40.0f, 70.0f);
  return m;
}

void BM_MatrixMultiply(benchmark::State& state) {
  // m is multiplied in place, so each iteration starts from the previous iteration's result rather
  // than from Busy() again.
  TMatrix m = Busy();
  TMatrix turn;
  turn.LoadIdentity();
  turn.Rotate(0.5f, 1.0f, 1.5f);  // a rotation keeps m bounded however often it is applied
  // Constructed only after the matrices are built, just before the timed loop starts.
  bench::AllocationCounter allocs(state);
  for (auto _ : state) {
    m.Multiply(turn);
    // DoNotOptimize together with ClobberMemory makes each in-place result count as observed, so
    // the compiler cannot merge or drop the repeated multiplications.
    benchmark::DoNotOptimize(m);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MatrixMultiply);

void BM_MatrixTranslate(benchmark::State& state) {
  TMatrix m = Busy();
  bench::AllocationCounter allocs(state);
  for (auto _ : state) {
    // Each call moves m by a step of length about 0.0037 (the square root of 0.000001 + 0.000004 +
    // 0.000009). Because Busy applies no scale, a rotation keeps that length, so even millions of
    // steps leave m finite.
    m.Translate(0.001f, -0.002f, 0.003f);
    benchmark::DoNotOptimize(m);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MatrixTranslate);

void BM_MatrixRotate(benchmark::State& state) {
  TMatrix m = Busy();
  bench::AllocationCounter allocs(state);
  for (auto _ : state) {
    // The same small turn as turn in BM_MatrixMultiply, piled onto m on every iteration.
    m.Rotate(0.5f, 1.0f, 1.5f);
    benchmark::DoNotOptimize(m);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MatrixRotate);

void BM_MatrixInverse(benchmark::State& state) {
  const TMatrix m = Busy();
  bench::AllocationCounter allocs(state);
  for (auto _ : state) {
    // Marking the const m as possibly read here stops the compiler from hoisting the inverse of an
    // unchanging matrix out of the loop.
    benchmark::DoNotOptimize(m);
    TMatrix inv = m.Inverse();
    benchmark::DoNotOptimize(inv);
  }
}
BENCHMARK(BM_MatrixInverse);

// What an entity does on every transform change: identity, then position, rotation and scale.
void BM_MatrixEntityRebuild(benchmark::State& state) {
  // m is reused across iterations, and LoadIdentity resets it each time, so every iteration
  // performs the whole rebuild from the same inputs.
  TMatrix m;
  float px = 1.0f, py = 2.0f, pz = -3.0f;
  float rx = 10.0f, ry = 20.0f, rz = 30.0f;
  bench::AllocationCounter allocs(state);
  for (auto _ : state) {
    // Making px and rx opaque keeps the compiler from folding the translation and rotation into
    // constants.
    benchmark::DoNotOptimize(px);
    benchmark::DoNotOptimize(rx);
    m.LoadIdentity();
    m.Translate(px, py, pz);
    m.Rotate(rx, ry, rz);
    m.Scale(1.0f, 2.0f, 1.0f);
    benchmark::DoNotOptimize(m);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MatrixEntityRebuild);

void BM_VectorAdd(benchmark::State& state) {
  TVector a{1.0f, 2.0f, 3.0f};
  TVector b{-0.5f, 0.25f, 4.0f};
  bench::AllocationCounter allocs(state);
  for (auto _ : state) {
    // Both operands are marked as possibly changed, so Add cannot be computed once at compile
    // time.
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    TVector c = a.Add(b);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_VectorAdd);

void BM_VectorCross(benchmark::State& state) {
  TVector a{1.0f, 2.0f, 3.0f};
  TVector b{-0.5f, 0.25f, 4.0f};
  bench::AllocationCounter allocs(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    TVector c = a.Cross(b);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_VectorCross);

void BM_VectorNormalize(benchmark::State& state) {
  TVector a{1.0f, 2.0f, 3.0f};
  bench::AllocationCounter allocs(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    // Copying a each time gives Normalize the same non-unit input on every iteration. Normalizing
    // a in place would leave later iterations working on an already unit vector.
    TVector c = a;
    c.Normalize();
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_VectorNormalize);

void BM_VectorLength(benchmark::State& state) {
  TVector a{1.0f, 2.0f, 3.0f};
  bench::AllocationCounter allocs(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    float length = a.Length();
    benchmark::DoNotOptimize(length);
  }
}
BENCHMARK(BM_VectorLength);

void BM_VectorYawPitch(benchmark::State& state) {
  TVector a{1.0f, -2.0f, 3.0f};
  bench::AllocationCounter allocs(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    float yaw = TVector::VectorYaw(a.x, a.y, a.z);
    float pitch = TVector::VectorPitch(a.x, a.y, a.z);
    benchmark::DoNotOptimize(yaw);
    benchmark::DoNotOptimize(pitch);
  }
}
BENCHMARK(BM_VectorYawPitch);

// The vector operations not measured on their own above, and a matrix scale, in one loop: the
// case exists to show that none of them allocates.
void BM_VectorOpsAndMatrixScale(benchmark::State& state) {
  TVector a{1.0f, 2.0f, 3.0f};
  TVector b{-0.5f, 0.25f, 4.0f};
  float f = 1.5f;
  const TMatrix m = Busy();
  bench::AllocationCounter allocs(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    benchmark::DoNotOptimize(f);
    // The divisor f + 1.0f is 2.5 here, well away from zero.
    TVector d = a.Subtract(b).Multiply(f).Divide(f + 1.0f);
    float dot = d.Dot(b);
    d.SetLength(2.0f);
    // Scaling s by f and 1/f (1.5 and about 0.667) on each axis it touches, from a copy of the
    // same m, keeps every iteration's result identical.
    TMatrix s = m;  // a fresh copy, so repeated scaling cannot run off to infinity
    s.Scale(f, 1.0f / f, 2.0f);
    benchmark::DoNotOptimize(d);
    benchmark::DoNotOptimize(dot);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_VectorOpsAndMatrixScale);

void BM_QuaternionToMatrix(benchmark::State& state) {
  // A unit quaternion: the squares of the four components are about 0.5333, 0.0333, 0.1333 and
  // 0.3, which sum to 1.
  float w = 0.73029674f, x = 0.18257419f, y = 0.36514837f, z = 0.54772256f;
  TMatrix m = Busy();
  bench::AllocationCounter allocs(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(w);
    // QuatToMat writes its result into m, so m is an output here. Only w is made opaque, which is
    // enough to keep the call from being folded.
    TQuaternion::QuatToMat(w, x, y, z, m);
    benchmark::DoNotOptimize(m);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_QuaternionToMatrix);

void BM_QuaternionSlerp(benchmark::State& state) {
  float t = 0.3f;
  bench::AllocationCounter allocs(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(t);
    float cx, cy, cz, cw;
    // Interpolates 30% of the way from (0, 0, 0, 1), given in x, y, z, w order, to the same unit
    // quaternion used above. The result comes back through cx, cy, cz and cw.
    TQuaternion::Slerp(0.0f, 0.0f, 0.0f, 1.0f, 0.18257419f, 0.36514837f, 0.54772256f, 0.73029674f, cx, cy, cz, cw, t);
    benchmark::DoNotOptimize(cx);
    benchmark::DoNotOptimize(cy);
    benchmark::DoNotOptimize(cz);
    benchmark::DoNotOptimize(cw);
  }
}
BENCHMARK(BM_QuaternionSlerp);

}  // namespace
}  // namespace tessel
