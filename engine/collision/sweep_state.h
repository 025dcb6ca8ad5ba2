// SweepState: one moving ellipsoid's path through one collision update — the detection passes
// against its destinations and the response that stops or slides it after each contact.
//
// Pure geometry on the collision library's own types: no entities, no engine matrices. The caller
// (the collision update) hands in positions and destination transforms in the public frame and
// reads the final position back from Finish.
//
// Sweep space. An upright ellipsoid with horizontal radius rx and vertical radius ry becomes a
// sphere of radius rx once y is multiplied by y_scale = rx / ry. Every position the state keeps
// (start, dest, line, the contact planes) is in that space; Detect maps each destination into it,
// and Finish and the contact point convert y back with y_unscale = ry / rx. Every destination is
// squashed with the space, so the ellipsoid meets it where it is: triangles (method 2) stay
// triangles, a box (method 3), however it is turned, becomes a parallelepiped met by its faces,
// edges and corners, and a sphere (method 1) becomes a spheroid y_scale times as tall as wide.
//
// A response step works on the earliest contact of a pass: it stops the sweep (response 1), or
// drops what is left of the motion onto the contact plane (moved 0.001 toward the entity) and keeps
// sweeping. Two remembered planes guard a slide against leaving through one of them; sliding into
// a crease follows the line where the two planes meet. Ten steps, or a slide into a plane parallel
// or opposite to the remembered one, give up: Finish then answers the position the sweep started
// from (`fallback`).
//
// Not reentrant: Detect and Respond write the collision library's LastHit registers.
#pragma once

#include "engine/collision/collision_geometry.h"

namespace tessel {

// Responses to a contact.
enum CollisionResponse : int {
  kResponseStop = 1,     // stay just in front of the contact
  kResponseSlide = 2,    // slide along the contact plane, at most the remaining path length
  kResponseSlideXZ = 3,  // slide, at most the remaining horizontal (x, z) path length
};

class SweepState {
 public:
  static constexpr int kMaxHits = 10;            // response steps before the sweep gives up
  static constexpr float kSkin = 0.001f;         // how far in front of a contact the entity stays
  static constexpr float kParallel = 0.999999f;  // |n1·n2| from which two planes count as parallel

  Vec3 dest;      // where the entity ends up if nothing more is hit (sweep space)
  Vec3 start;     // how far the entity has safely got (sweep space)
  Vec3 radii;     // (radius_x, radius_y, radius_x)
  Vec3 fallback;  // the position the sweep started from, world units; used when it gives up
  Transform3 to_sweep_space;
  float radius = 0;
  float y_unscale = 1;
  float y_scale = 1;
  int n_planes = 0;
  Plane3 planes[2];
  Line3 line;  // the current segment, from start to dest
  Vec3 dir;    // the first segment's direction, never changed
  float travel_left = 0;
  float travel_left_xz = 0;
  int hit_count = 0;
  ShapeParams params;  // radius and box of the destination being tested

  SweepState() = default;
  // A sweep of an ellipsoid with `radii` from `source` to `dest`, both world positions.
  SweepState(Vec3 dest_position, Vec3 source, Vec3 ellipsoid_radii) {
    Start(dest_position, source, ellipsoid_radii);
  }
  // The constructor's work, for reusing one state.
  void Start(Vec3 dest_position, Vec3 source, Vec3 ellipsoid_radii);

  // The next destination's sphere radius (method 1) and box (method 3), its local frame.
  void SetShape(float dest_radius, const Box3& box) {
    params.radius = dest_radius;
    params.box = box;
  }

  // Sweeps the current segment against one destination placed by `transform` (public frame),
  // tested as `method` (CollisionMethod). On a hit the record has taken it and LastHit holds its
  // normal (sweep space), time, surface and triangle.
  bool Detect(CollisionRecord& record, const Transform3& transform, const CollisionMesh* mesh,
              int method);

  // One response step after the earliest contact of a pass (record.normal and record.time, in
  // sweep space). Sets LastHit::point to the contact point in world units. True: sweep again
  // along the new segment; false: the sweep is over.
  bool Respond(const CollisionRecord& record, int response);

  // Where the entity goes: false when nothing was hit (it stays where it is); else `position` is
  // the end of the slide in world units, or `fallback` when the sweep gave up.
  bool Finish(Vec3& position) const;

  // A sweep-space normal as the surface's normal in world space, unit length.
  Vec3 WorldNormal(Vec3 n) const;

 private:
  Transform3 scaled_;  // Detect's destination transform in sweep space, kept to avoid rebuilding
};

}  // namespace tessel
