/*
 * Answers geometric questions about a ShapeDesc: its bounds, the closest point, overlap with a
 * sphere, and where a ray enters. Boxes and ramps are solved in the shape's own frame and the
 * result is turned back; the conjugate serves as the inverse, so rotations must be unit
 * quaternions. Ray directions must be unit length too, since the sphere and capsule formulas rely
 * on it, and t is then a distance. A ray that starts inside a shape does not hit it, and t means
 * nothing when a ray test returns false.
 */
#include "engine/physics/internal/geometry.h"

#include <algorithm>
#include <cmath>

namespace hv::physics_detail {

namespace {

Vec3 axisUnit(int axis) {
  Vec3 v{0, 0, 0};
  v[axis] = 1;
  return v;
}

Vec2 closestOnSegment2(const Vec2& a, const Vec2& b, const Vec2& p) {
  Vec2 ab = b - a;
  float len2 = glm::dot(ab, ab);
  // A segment of no length would divide by zero below; its one point is the answer.
  if (len2 <= 0) return a;
  float t = std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f);
  return a + ab * t;
}

struct Plane {
  Vec3 n;
  float d;  // inside: dot(n, x) <= d
};

// Fills `out` with outward face planes in the shape's frame and returns how many: 6 for a box, 5
// for a ramp, so the caller needs room for 6. The first four faces are common to both kinds.
int convexPlanes(const ShapeDesc& s, Plane* out) {
  const Vec3& h = s.half;
  out[0] = {{1, 0, 0}, h.x};
  out[1] = {{-1, 0, 0}, h.x};
  out[2] = {{0, -1, 0}, h.y};
  out[3] = {{0, 0, 1}, h.z};
  if (s.kind == ShapeKind::Box) {
    out[4] = {{0, 1, 0}, h.y};
    out[5] = {{0, 0, -1}, h.z};
    return 6;
  }
  // The ramp's slope runs from the bottom front edge (y -h.y, z -h.z) to the top back one.
  Vec3 n{0, h.z, -h.y};
  // The slope passes through the shape's centre, hence the offset 0. With h.y = 1 and h.z = 2 the
  // normal is along (0, 2, -1): both slope edges give 0, and the bottom back edge gives -4 before
  // scaling, which is inside.
  float len = glm::length(n);
  out[4] = {len > 0 ? n / len : Vec3{0, 1, 0}, 0};
  return 5;
}

// Takes the smaller root of t*t + 2*b*t + cc = 0, which needs a unit `d`. From z = -3 along +z at
// a unit sphere in the origin, b = -3 and cc = 8, so disc = 1 and t = 2. A negative t means the
// sphere lies behind.
bool raySphere(const Vec3& c, float r, const Vec3& o, const Vec3& d, float& t) {
  Vec3 oc = o - c;
  float b = glm::dot(oc, d);
  float cc = glm::dot(oc, oc) - r * r;
  if (cc <= 0) return false;  // starts inside
  float disc = b * b - cc;
  if (disc < 0) return false;
  t = -b - std::sqrt(disc);
  return t >= 0;
}

}  // namespace

// half.y is half the inner segment without the caps, so a capsule with half.x = 0.5 and half.y = 1
// is 3 long from tip to tip.
void capsuleSegment(const ShapeDesc& s, Vec3& a, Vec3& b) {
  Vec3 dir = s.rotation * axisUnit(s.axis);
  a = s.position - dir * s.half.y;
  b = s.position + dir * s.half.y;
}

Bounds shapeBounds(const ShapeDesc& s) {
  switch (s.kind) {
    case ShapeKind::Sphere: return {s.position - Vec3(s.half.x), s.position + Vec3(s.half.x)};
    case ShapeKind::Capsule: {
      Vec3 a, b;
      capsuleSegment(s, a, b);
      Vec3 r(s.half.x);
      return {glm::min(a, b) - r, glm::max(a, b) + r};
    }
    case ShapeKind::Box:
    case ShapeKind::Ramp: {
      glm::mat3 m = glm::mat3_cast(s.rotation);
      Vec3 e{0, 0, 0};
      // Each local axis adds its absolute reach along the world axes: half sizes (2, 1, 3) turned
      // 90 degrees about y give (3, 1, 2). A ramp gets the bounds of its full box, which may be
      // larger than it needs.
      for (int col = 0; col < 3; ++col) e += glm::abs(m[col]) * s.half[col];
      return {s.position - e, s.position + e};
    }
  }
  return {s.position, s.position};
}

// A point inside the shape comes back as itself (up to rounding for box and ramp), which gives
// sphereTouches a distance of zero.
Vec3 closestPoint(const ShapeDesc& s, const Vec3& p) {
  switch (s.kind) {
    case ShapeKind::Sphere: {
      Vec3 d = p - s.position;
      float len = glm::length(d);
      // The test also keeps a point at the very centre, where len is 0, away from the division.
      return len <= s.half.x ? p : s.position + d * (s.half.x / len);
    }
    case ShapeKind::Capsule: {
      Vec3 a, b;
      capsuleSegment(s, a, b);
      Vec3 c = closestOnSegment(a, b, p);
      Vec3 d = p - c;
      float len = glm::length(d);
      return len <= s.half.x ? p : c + d * (s.half.x / len);
    }
    case ShapeKind::Box: {
      Quat inv = glm::conjugate(s.rotation);
      Vec3 local = glm::clamp(inv * (p - s.position), -s.half, s.half);
      return s.position + s.rotation * local;
    }
    case ShapeKind::Ramp: {
      Quat inv = glm::conjugate(s.rotation);
      Vec3 local = inv * (p - s.position);
      const Vec3& h = s.half;
      float x = std::clamp(local.x, -h.x, h.x);
      // The ramp is the triangle (z, y) = (-hz,-hy), (hz,-hy), (hz,hy) extruded along x.
      Vec2 q{local.z, local.y};
      Vec2 ta{-h.z, -h.y}, tb{h.z, -h.y}, tc{h.z, h.y};
      // The last term is the slope's side test. With h.y = 1 and h.z = 2, the point z 1, y 0 gives
      // -1 and is inside, while z -1, y 0.5 gives 2 and is above the slope.
      bool inside = q.y >= -h.y && q.x <= h.z && h.z * q.y - h.y * q.x <= 0;
      Vec2 best = q;
      if (!inside) {
        Vec2 c1 = closestOnSegment2(ta, tb, q), c2 = closestOnSegment2(tb, tc, q),
             c3 = closestOnSegment2(tc, ta, q);
        best = c1;
        float d1 = glm::dot(c1 - q, c1 - q), d2 = glm::dot(c2 - q, c2 - q), d3 = glm::dot(c3 - q, c3 - q);
        if (d2 < d1) best = c2, d1 = d2;
        if (d3 < d1) best = c3;
      }
      // The 2D points hold z in x and y in y, so they are swapped back here.
      return s.position + s.rotation * Vec3{x, best.y, best.x};
    }
  }
  return s.position;
}

bool sphereTouches(const ShapeDesc& s, const Vec3& center, float radius) {
  Vec3 d = closestPoint(s, center) - center;
  return glm::dot(d, d) <= radius * radius;
}

bool rayHitCapsule(const Vec3& a, const Vec3& b, float r, const Vec3& o, const Vec3& d, float maxT, float& t,
                   Vec3& normal) {
  // A capsule is the union of a cylinder and two spheres: the entry into the
  // union is the earliest entry into any of them.
  if (capsuleHolds(a, b, r, o)) return false;
  float best = INFINITY;
  Vec3 bestN{0, 1, 0};
  float ts;
  if (raySphere(a, r, o, d, ts) && ts < best) best = ts, bestN = glm::normalize(o + d * ts - a);
  if (raySphere(b, r, o, d, ts) && ts < best) best = ts, bestN = glm::normalize(o + d * ts - b);
  Vec3 ba = b - a, oa = o - a;
  float baba = glm::dot(ba, ba), bard = glm::dot(ba, d), baoa = glm::dot(ba, oa);
  float A = baba - bard * bard;
  // A shrinks to zero as the ray turns parallel to the axis. The side cannot be entered then, and
  // dividing by A would blow up; the two end spheres already cover that case.
  if (baba > 0 && A > 1e-8f * baba) {
    float B = baba * glm::dot(d, oa) - baoa * bard;
    float C = baba * glm::dot(oa, oa) - baoa * baoa - r * r * baba;
    float h = B * B - A * C;
    if (h >= 0) {
      float tc = (-B - std::sqrt(h)) / A;
      // Position along the axis scaled by baba: 0 at a, baba at b. Outside that range the hit is
      // on the endless cylinder beyond the capsule's ends. For a = (0,0,0), b = (0,2,0), r = 0.5
      // and a ray from (-3,1,0) along +x, tc = 2.5 and y = 2 of 4, so it counts.
      float y = baoa + tc * bard;
      if (tc >= 0 && y > 0 && y < baba && tc < best) {
        best = tc;
        bestN = (oa + d * tc - ba * (y / baba)) / r;
      }
    }
  }
  // Nothing entered stays at infinity, which an endless ray must not take for a hit.
  if (best == INFINITY || best > maxT) return false;
  t = best;
  normal = glm::normalize(bestN);
  return true;
}

bool rayHit(const ShapeDesc& s, const Vec3& o, const Vec3& d, float maxT, float& t, Vec3& normal) {
  switch (s.kind) {
    case ShapeKind::Sphere:
      if (!raySphere(s.position, s.half.x, o, d, t) || t > maxT) return false;
      normal = glm::normalize(o + d * t - s.position);
      return true;
    case ShapeKind::Capsule: {
      Vec3 a, b;
      capsuleSegment(s, a, b);
      return rayHitCapsule(a, b, s.half.x, o, d, maxT, t, normal);
    }
    case ShapeKind::Box:
    case ShapeKind::Ramp: {
      Plane planes[6];
      int n = convexPlanes(s, planes);
      Quat inv = glm::conjugate(s.rotation);
      Vec3 lo = inv * (o - s.position), ld = inv * d;
      // The planes narrow this span of t: those the ray goes in through raise tEnter, those it
      // goes out through lower tLeave. Starting tLeave at maxT makes an entry beyond the ray's
      // reach a miss.
      float tEnter = -INFINITY, tLeave = maxT;
      int enterPlane = -1;
      for (int i = 0; i < n; ++i) {
        float num = planes[i].d - glm::dot(planes[i].n, lo);
        float den = glm::dot(planes[i].n, ld);
        // A ray parallel to a face misses if it runs outside it; otherwise that face sets no
        // limit.
        if (std::fabs(den) < 1e-12f) {
          if (num < 0) return false;
          continue;
        }
        float ti = num / den;
        if (den < 0) {
          if (ti > tEnter) tEnter = ti, enterPlane = i;
        } else {
          tLeave = std::min(tLeave, ti);
        }
        if (tEnter > tLeave) return false;
      }
      // A negative tEnter means the ray started inside. For a box of half size 1 and a ray from z
      // = -3 along +z, tEnter = 2, tLeave = 4, and the normal is the -z face's.
      if (enterPlane < 0 || tEnter < 0) return false;
      t = tEnter;
      normal = s.rotation * planes[enterPlane].n;
      return true;
    }
  }
  return false;
}

}  // namespace hv::physics_detail
