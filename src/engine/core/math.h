#pragma once
// Vectors, quaternions and colours. The world is left-handed like the game's
// design: +x right, +y up, +z forward (away from the gameplay camera). Angles
// are degrees; Euler angles apply z, then x, then y (roll, pitch, yaw).
#ifndef GLM_FORCE_XYZW_ONLY  // set for every file by the build; here for files built elsewhere
#define GLM_FORCE_XYZW_ONLY
#endif
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string_view>

namespace hv {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;  // glm::quat(w, x, y, z)
using Mat4 = glm::mat4;

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.f) : r(r_), g(g_), b(b_), a(a_) {}
  bool operator==(const Color&) const = default;
};

namespace math {

inline constexpr float kDeg2Rad = 0.017453292519943295f;
inline constexpr float kRad2Deg = 57.29577951308232f;
// The largest coordinate or scale factor a position or scale from outside
// (content, the command line) may have: beyond it floats are too coarse to
// move on, and physics and navigation misbehave long before.
inline constexpr float kMaxPlacement = 1e6f;
inline bool isSanePlacement(float v) { return v >= -kMaxPlacement && v <= kMaxPlacement; }
inline bool isSanePlacement(const Vec3& v) {
  return isSanePlacement(v.x) && isSanePlacement(v.y) && isSanePlacement(v.z);
}

inline Vec3 forward() { return {0, 0, 1}; }
inline Vec3 up() { return {0, 1, 0}; }
inline Vec3 right() { return {1, 0, 0}; }
inline Quat identity() { return Quat(1, 0, 0, 0); }

// Rotation by Euler angles in degrees (z first, then x, then y).
Quat euler(float x, float y, float z);
inline Quat euler(const Vec3& e) { return euler(e.x, e.y, e.z); }
// Euler angles in degrees, each in [0, 360).
Vec3 eulerAngles(const Quat& q);
Quat angleAxis(float degrees, const Vec3& axis);
// Rotation whose forward is `direction` and whose up is as near `upHint` as it can be.
Quat lookRotation(const Vec3& direction, const Vec3& upHint = {0, 1, 0});
// Angle in degrees between two directions, 0..180.
float angle(const Vec3& a, const Vec3& b);
float sqrMagnitude(const Vec3& v);
float distance(const Vec3& a, const Vec3& b);
float lerp(float a, float b, float t);  // t clamped to 0..1
float clamp01(float v);
bool approx(const Vec3& a, const Vec3& b, float eps = 1e-4f);
bool approx(const Quat& a, const Quat& b, float eps = 1e-4f);  // same rotation
// A colour written "#RRGGBB" or "#RRGGBBAA" (alpha 1 when absent): exactly that
// many hex digits after '#'. False, with `out` untouched, for anything else.
bool parseHexColor(std::string_view text, Color& out);

}  // namespace math
}  // namespace hv
