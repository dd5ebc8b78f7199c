/*
 * Shader sources for drawing the scene and for the full-screen passes after it. Stages meet by
 * name: a fragment shader's inputs must match the outputs of the vertex shader it is linked with,
 * and the full-screen ones all read vUv. kFogFs has no main and only supplies applyFog, so it must
 * stand before kSurfaceFs and kSpriteFs in the assembled source.
 */
#pragma once
// GLSL sources, written once for both APIs: the renderer puts "#version 300 es"
// (with precision lines) or "#version 330 core" in front.
namespace hv::shaders {

// vNormal loses unit length when interpolated, so kSurfaceFs normalizes it again.
inline constexpr const char* kSurfaceVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uNormalMat;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = mat3(uNormalMat) * aNormal;
  vUv = aUv;
  gl_Position = uViewProj * w;
}
)";

// k is the share of the surface's own colour that stays. In linear mode with start 10 and end 50,
// a distance of 30 gives 20 / 40, half fog. The 1e-4 avoids dividing by zero when start and end
// are equal.
inline constexpr const char* kFogFs = R"(
uniform int uFogMode;  // -1 off, 0 linear, 1 exponential, 2 squared exponential
uniform vec3 uFogColor;
uniform vec3 uFogParams;  // density, start, end
uniform vec3 uCamPos;
vec3 applyFog(vec3 c, vec3 world) {
  if (uFogMode < 0) return c;
  float d = length(world - uCamPos);
  float k;
  if (uFogMode == 0) k = (uFogParams.z - d) / max(uFogParams.z - uFogParams.y, 1e-4);
  else if (uFogMode == 1) k = exp(-uFogParams.x * d);
  else { float e = uFogParams.x * d; k = exp(-e * e); }
  return mix(uFogColor, c, clamp(k, 0.0, 1.0));
}
)";

inline constexpr const char* kSurfaceFs = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
uniform vec4 uColor;
uniform sampler2D uTex;
uniform vec4 uTexST;  // scale xy, offset zw
uniform int uLit;
uniform vec3 uLightDir;  // the way the light travels
uniform vec3 uLightColor;
uniform vec3 uAmbient;
out vec4 fragColor;
void main() {
  vec4 base = uColor * texture(uTex, vUv * uTexST.xy + uTexST.zw);
  vec3 c = base.rgb;
  if (uLit == 1) {
    vec3 n = normalize(vNormal);
    float diff = max(dot(n, -uLightDir), 0.0);
    // A touch of sky light from above keeps faces that look away readable.
    float sky = 0.5 + 0.5 * n.y;
    c = base.rgb * (uAmbient * (0.5 + 0.5 * sky) + uLightColor * diff);
  }
  fragColor = vec4(applyFog(c, vWorld), base.a);
}
)";

// Makes one triangle from gl_VertexID without any vertex buffer: vertices 0, 1 and 2 land on (-1,
// -1), (3, -1) and (-1, 3), which covers the screen. Depth is exactly 1, so with depth testing on,
// the test must accept equal values to pass over a cleared buffer.
inline constexpr const char* kFullscreenVs = R"(
out vec2 vUv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 1.0, 1.0);
}
)";

// Turns each pixel into a view direction through its far-plane point. The texture is a longitude
// and latitude map: without rotation, +z reads u 0.5 and straight up reads v 1.
inline constexpr const char* kSkyFs = R"(
in vec2 vUv;
uniform mat4 uInvViewProj;
uniform vec3 uCamPos;
uniform vec4 uZenith;
uniform vec4 uHorizon;
uniform vec4 uGround;
uniform sampler2D uTex;
uniform int uHasTex;
uniform float uRotation;  // degrees about +y
out vec4 fragColor;
void main() {
  vec4 p = uInvViewProj * vec4(vUv * 2.0 - 1.0, 1.0, 1.0);
  vec3 d = normalize(p.xyz / p.w - uCamPos);
  vec3 c;
  if (d.y >= 0.0) c = mix(uHorizon.rgb, uZenith.rgb, pow(d.y, 0.6));
  else c = mix(uHorizon.rgb, uGround.rgb, pow(-d.y, 0.4));
  if (uHasTex == 1) {
    float a = radians(uRotation);
    vec3 r = vec3(cos(a) * d.x - sin(a) * d.z, d.y, sin(a) * d.x + cos(a) * d.z);
    vec2 uv = vec2(atan(r.x, r.z) / 6.2831853 + 0.5, 0.5 + asin(clamp(r.y, -1.0, 1.0)) / 3.1415927);
    c *= texture(uTex, uv).rgb;
  }
  fragColor = vec4(c, 1.0);
}
)";

// Particles and blob shadows: vertices made on the CPU each frame.
inline constexpr const char* kSpriteVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
out vec3 vWorld;
void main() {
  vUv = aUv;
  vColor = aColor;
  vWorld = aPos;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// With a softness of 0.5 the disc is solid to half its radius and at half alpha at 0.75. Softness
// must be above 0, as smoothstep is undefined for equal edges.
inline constexpr const char* kSpriteFs = R"(
in vec2 vUv;
in vec4 vColor;
in vec3 vWorld;
uniform float uSoftness;
out vec4 fragColor;
void main() {
  float r = length(vUv * 2.0 - 1.0);
  float a = 1.0 - smoothstep(1.0 - uSoftness, 1.0, r);
  fragColor = vec4(applyFog(vColor.rgb, vWorld), vColor.a * a);
}
)";

inline constexpr const char* kCopyFs = R"(
in vec2 vUv;
uniform sampler2D uSrc;
out vec4 fragColor;
void main() { fragColor = vec4(texture(uSrc, vUv).rgb, 1.0); }
)";

// A feedback of 0.88 takes 12 percent from the current frame. The 0.25 margin lets some history
// outside the 3 by 3 range survive.
inline constexpr const char* kTaaFs = R"(
in vec2 vUv;
uniform sampler2D uSrc;
uniform sampler2D uHistory;
uniform float uFeedback;
uniform vec2 uTexel;
out vec4 fragColor;
void main() {
  vec3 cur = texture(uSrc, vUv).rgb;
  // Keep the history inside the neighbourhood's colour range so edges do not ghost forever.
  vec3 lo = cur, hi = cur;
  for (int y = -1; y <= 1; ++y)
    for (int x = -1; x <= 1; ++x) {
      vec3 s = texture(uSrc, vUv + vec2(float(x), float(y)) * uTexel).rgb;
      lo = min(lo, s);
      hi = max(hi, s);
    }
  vec3 hist = texture(uHistory, vUv).rgb;
  vec3 clamped = clamp(hist, lo - 0.25, hi + 0.25);
  fragColor = vec4(mix(cur, clamped, uFeedback), 1.0);
}
)";

// Brightness is the largest channel, so a pure blue can glow too. With a threshold of 0.8, a
// brightness of 0.9 keeps half its colour.
inline constexpr const char* kBrightFs = R"(
in vec2 vUv;
uniform sampler2D uSrc;
uniform float uThreshold;
out vec4 fragColor;
void main() {
  vec3 c = texture(uSrc, vUv).rgb;
  float b = max(c.r, max(c.g, c.b));
  float k = smoothstep(uThreshold, 1.0, b);
  fragColor = vec4(c * k, 1.0);
}
)";

// Blurs along uStep only, so a full blur takes one pass per axis. The offsets fall between texels
// to let linear filtering blend two per read. The weights add up to 1, which keeps the brightness.
inline constexpr const char* kBlurFs = R"(
in vec2 vUv;
uniform sampler2D uSrc;
uniform vec2 uStep;
out vec4 fragColor;
void main() {
  vec3 c = texture(uSrc, vUv).rgb * 0.2270270;
  c += texture(uSrc, vUv + uStep * 1.3846154).rgb * 0.3162162;
  c += texture(uSrc, vUv - uStep * 1.3846154).rgb * 0.3162162;
  c += texture(uSrc, vUv + uStep * 3.2307692).rgb * 0.0702703;
  c += texture(uSrc, vUv - uStep * 3.2307692).rgb * 0.0702703;
  fragColor = vec4(c, 1.0);
}
)";

// Red and blue shift in opposite directions, growing from nothing at the centre to 1 percent of
// the screen at the edge when uChromatic is 1.
inline constexpr const char* kCompositeFs = R"(
in vec2 vUv;
uniform sampler2D uSrc;
uniform sampler2D uBloom;
uniform float uBloomIntensity;
uniform float uChromatic;  // 0 off
out vec4 fragColor;
void main() {
  vec3 c;
  if (uChromatic > 0.0) {
    vec2 d = (vUv - 0.5) * uChromatic * 0.02;
    c = vec3(texture(uSrc, vUv + d).r, texture(uSrc, vUv).g, texture(uSrc, vUv - d).b);
  } else {
    c = texture(uSrc, vUv).rgb;
  }
  if (uBloomIntensity > 0.0) c += texture(uBloom, vUv).rgb * uBloomIntensity;
  fragColor = vec4(c, 1.0);
}
)";

}  // namespace hv::shaders
