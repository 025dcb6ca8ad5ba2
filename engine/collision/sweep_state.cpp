// SweepState: starting a sweep, detection in sweep space, the response steps and the end position.
#include "engine/collision/sweep_state.h"

#include <cmath>

namespace tessel {

void SweepState::Start(Vec3 dest_position, Vec3 source, Vec3 ellipsoid_radii) {
  dest = dest_position;
  start = source;
  fallback = source;
  radii = ellipsoid_radii;
  radius = radii.x;
  to_sweep_space = Transform3{};
  y_scale = y_unscale = 1.0f;
  // Only a real ellipsoid is squashed: a radius of 0 or below (or not a number) would scale y by 0
  // or infinity and turn every position it touches into NaN, so such a mover sweeps as a sphere of
  // its horizontal radius.
  if (radii.x != radii.y && radii.x > 0.0f && radii.y > 0.0f) {
    y_scale = radii.x / radii.y;
    y_unscale = 1.0f / y_scale;
    to_sweep_space.m.j.y = y_scale;
    dest.y *= y_scale;
    start.y *= y_scale;
  }
  line = Line3{start, dest - start};
  dir = line.d;
  travel_left = Length(line.d);
  travel_left_xz = std::sqrt(line.d.x * line.d.x + line.d.z * line.d.z);
  n_planes = 0;
  hit_count = 0;
}

bool SweepState::Detect(CollisionRecord& record, const Transform3& transform,
                        const CollisionMesh* mesh, int method) {
  const Transform3* placed = &transform;
  const ShapeParams* shape = &params;
  if (y_scale != 1.0f) {
    scaled_ = transform;
    scaled_.m.i.y *= y_scale;
    scaled_.m.j.y *= y_scale;
    scaled_.m.k.y *= y_scale;
    scaled_.v.y *= y_scale;
    placed = &scaled_;
    if (method == kMethodBox) {
      // A box is tested without its transform's scale, which would drop the squash of sweep space
      // with it: the box itself is squashed instead. Exact for boxes turned about the vertical
      // axis only (the usual crate or wall), whose squashed frame is their own.
      scaled_params_ = params;
      scaled_params_.box.a.y *= y_scale;
      scaled_params_.box.b.y *= y_scale;
      shape = &scaled_params_;
    }
  }
  if (!SweepShape(line, radius, *placed, mesh, method, *shape, record)) return false;
  LastHit::normal = record.normal;
  LastHit::time = record.time;
  LastHit::surface = record.surface;
  LastHit::triangle = record.triangle;
  return true;
}

bool SweepState::Respond(const CollisionRecord& record, int response) {
  const Vec3 n = record.normal;
  const float r = radius;
  const Vec3 centre = line.At(record.time);
  LastHit::point = {centre.x - r * n.x, (centre.y - r * n.y) * y_unscale, centre.z - r * n.z};

  ++hit_count;
  if (hit_count >= kMaxHits) return false;

  // The contact plane, moved kSkin toward the entity: points X with n·X = offset.
  const float offset = Dot(n, centre) + kSkin;
  const float t = (offset - Dot(n, line.o)) / Dot(n, line.d);
  if (t > 0.0f) {
    start = line.At(t);
    travel_left *= 1.0f - t;
    travel_left_xz *= 1.0f - t;
  }
  if (response == kResponseStop) {
    dest = start;
    return false;
  }

  // The destination dropped onto the contact plane.
  const Vec3 dropped = dest - n * (Dot(n, dest) - offset);
  if (n_planes == 0) {
    dest = dropped;
  } else if (n_planes == 1) {
    const Plane3& other = planes[0];
    if (other.Distance(dropped) >= 0.0f) {
      dest = dropped;
      n_planes = 0;
    } else if (std::fabs(Dot(n, other.n)) < kParallel) {
      // Along the crease where the two planes meet, to its point nearest the destination.
      const Vec3 u = Cross(n, other.n);
      const float uu = Dot(u, u);
      const Vec3 on = (Cross(other.n, u) * offset + Cross(u, n) * -other.d) * (1.0f / uu);
      dest = on + u * (Dot(u, dest - on) / uu);
    } else {
      // Squeezed between parallel or opposite planes: no slide can satisfy both.
      hit_count = kMaxHits;
      return false;
    }
  } else {
    if (planes[0].Distance(dropped) >= 0.0f && planes[1].Distance(dropped) >= 0.0f) {
      dest = dropped;
      n_planes = 0;
    } else {
      dest = start;
      return false;
    }
  }

  Vec3 dd = dest - start;
  if (Dot(dd, dir) <= 0.0f) {  // no progress along the original motion
    dest = start;
    return false;
  }
  constexpr float kTiny = 1e-12f;
  if (response == kResponseSlide) {
    const float length2 = Dot(dd, dd);
    if (length2 <= kTiny) {
      dest = start;
      return false;
    }
    const float length = std::sqrt(length2);
    if (length > travel_left) {
      dd = dd * (travel_left / length);
      dest = start + dd;
    }
  } else if (response == kResponseSlideXZ) {
    const float length2 = dd.x * dd.x + dd.z * dd.z;
    if (length2 <= kTiny) {
      dest = start;
      return false;
    }
    const float length = std::sqrt(length2);
    if (length > travel_left_xz) {
      dd = dd * (travel_left_xz / length);
      dest = start + dd;
    }
  }

  line = Line3{start, dd};
  planes[n_planes] = Plane3(n, -offset);
  ++n_planes;
  return true;
}

bool SweepState::Finish(Vec3& position) const {
  if (hit_count == 0) return false;
  if (hit_count < kMaxHits) {
    position = {dest.x, dest.y * y_unscale, dest.z};
  } else {
    position = fallback;
  }
  return true;
}

Vec3 SweepState::WorldNormal(Vec3 n) const {
  if (y_scale == 1.0f) return n;
  return Normalize(Vec3{n.x, n.y * y_scale, n.z});
}

}  // namespace tessel
