#include "engine/core/math.h"

#include <algorithm>
#include <cmath>

namespace hv::math {

Quat angleAxis(float degrees, const Vec3& axis) {
  return glm::angleAxis(degrees * kDeg2Rad, glm::normalize(axis));
}

Quat euler(float x, float y, float z) {
  return angleAxis(y, {0, 1, 0}) * angleAxis(x, {1, 0, 0}) * angleAxis(z, {0, 0, 1});
}

static float wrap360(float deg) {
  float r = std::fmod(deg, 360.f);
  if (r < 0) r += 360.f;
  if (r >= 360.f) r -= 360.f;
  return r;
}

Vec3 eulerAngles(const Quat& q) {
  // R = Ry * Rx * Rz; glm matrices are column-major: m[col][row].
  glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  float m12 = m[2][1];
  float x, y, z;
  if (std::fabs(m12) < 0.99999f) {
    x = std::asin(-std::clamp(m12, -1.f, 1.f));
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    x = m12 < 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  return {wrap360(x * kRad2Deg), wrap360(y * kRad2Deg), wrap360(z * kRad2Deg)};
}

Quat lookRotation(const Vec3& direction, const Vec3& upHint) {
  float len = glm::length(direction);
  if (len < 1e-6f) return identity();
  if (direction.y == 0 && upHint == Vec3(0, 1, 0)) {
    // Level, with the world's up: a turn about y alone (walkers and people
    // facing someone, every step). From the half-angle formulas for the angle
    // whose cosine is z and sine x, rather than through the basis matrix.
    const float z = std::clamp(direction.z / len, -1.f, 1.f);
    const float w = std::sqrt((1 + z) * 0.5f);
    const float y = std::copysign(std::sqrt((1 - z) * 0.5f), direction.x);
    return glm::normalize(Quat(w, 0, y, 0));
  }
  Vec3 f = direction / len;
  Vec3 r = glm::cross(upHint, f);
  if (glm::length(r) < 1e-6f) {
    // Looking straight up or down: any right axis perpendicular to f will do.
    r = glm::cross(Vec3(0, 0, 1), f);
    if (glm::length(r) < 1e-6f) r = glm::cross(Vec3(1, 0, 0), f);
  }
  r = glm::normalize(r);
  Vec3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);  // columns: right, up, forward
  return glm::normalize(glm::quat_cast(m));
}

float angle(const Vec3& a, const Vec3& b) {
  float denom = std::sqrt(sqrMagnitude(a) * sqrMagnitude(b));
  if (denom < 1e-15f) return 0;
  float d = std::clamp(glm::dot(a, b) / denom, -1.f, 1.f);
  return std::acos(d) * kRad2Deg;
}

float sqrMagnitude(const Vec3& v) { return glm::dot(v, v); }
float distance(const Vec3& a, const Vec3& b) { return glm::length(a - b); }
float clamp01(float v) { return std::clamp(v, 0.f, 1.f); }
float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }

bool approx(const Vec3& a, const Vec3& b, float eps) {
  return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps;
}

bool approx(const Quat& a, const Quat& b, float eps) {
  return std::fabs(std::fabs(glm::dot(a, b)) - 1.f) <= eps;
}

bool parseHexColor(std::string_view s, Color& out) {
  if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
  auto digit = [](char ch) -> int {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
  };
  float ch[4] = {1, 1, 1, 1};
  for (size_t i = 1; i + 1 < s.size(); i += 2) {
    const int hi = digit(s[i]), lo = digit(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    ch[i / 2] = float(hi * 16 + lo) / 255.f;
  }
  out = Color(ch[0], ch[1], ch[2], ch[3]);
  return true;
}

}  // namespace hv::math
