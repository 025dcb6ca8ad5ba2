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
  bool hit = false;
  if (y_scale == 1.0f) {
    hit = SweepShape(line, radius, transform, mesh, method, params, record);
  } else if (method == kMethodSphere) {
    // Squashed with the space, the sphere becomes a spheroid y_scale times as tall as it is wide.
    const Vec3 centre{transform.v.x, transform.v.y * y_scale, transform.v.z};
    hit = SweepSpheroid(record, line, radius, centre, params.radius, y_scale);
  } else if (method == kMethodBox) {
    // The box follows the destination's position and rotation, never its scale; squashed with the
    // space, a box tilted off the vertical is no longer a box in the box's own frame, so its
    // corners are carried into sweep space and it is met there as the parallelepiped it has
    // become.
    const Basis3 rot{Normalize(transform.m.i), Normalize(transform.m.j), Normalize(transform.m.k)};
    // A mirroring frame (a negative scale) would turn every face inside out: the corners are then
    // taken mirrored in x as well, which describes the same box with its faces facing out.
    const int mirror = Dot(Cross(rot.i, rot.j), rot.k) < 0.0f ? 1 : 0;
    Vec3 corners[8];
    for (int c = 0; c < 8; ++c) {
      const Vec3 p = rot * params.box.Corner(c ^ mirror) + transform.v;
      corners[c] = {p.x, p.y * y_scale, p.z};
    }
    hit = SweepBoxCorners(record, line, radius, corners);
  } else {
    // Triangles stay triangles under the squash: the destination's transform is squashed.
    scaled_ = transform;
    scaled_.m.i.y *= y_scale;
    scaled_.m.j.y *= y_scale;
    scaled_.m.k.y *= y_scale;
    scaled_.v.y *= y_scale;
    hit = SweepShape(line, radius, scaled_, mesh, method, params, record);
  }
  if (!hit) return false;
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
