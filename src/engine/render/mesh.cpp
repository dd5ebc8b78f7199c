/*
 * Builds the built-in shapes as vertex and index lists and keeps each mesh's copy on the graphics
 * card up to date. Mesh::get turns a name into a shape once, through a Builder, and hands later
 * callers the same object. setData changes only the lists in memory and marks them dirty; the
 * upload waits for bind(), so meshes can be made before there is a GL context. The context's
 * serial number tells bind() and the destructor whether the GL names they hold still belong to the
 * current context.
 */
#include "engine/render/mesh.h"

#include <cmath>
#include <map>

#include "engine/base/log.h"
#include "engine/render/internal/gl.h"

namespace hv {

namespace {

constexpr float kPi = 3.14159265358979f;

// Collects one shape. add() returns the new vertex's index, which the shape functions use to wire
// up triangles.
struct Builder {
  std::vector<MeshVertex> v;
  std::vector<uint32_t> i;
  uint32_t add(Vec3 p, Vec3 n, Vec2 uv) {
    v.push_back({p, n, uv});
    return uint32_t(v.size() - 1);
  }
  // The corners go round the edge in order; the two triangles a b c and a c d share the diagonal
  // from a to c.
  void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { i.insert(i.end(), {a, b, c, a, c, d}); }
};

// Four vertices for each face, 24 in all with 36 indices, because a corner shared between faces
// could hold only one normal and the edges would be shaded round.
Builder cube() {
  Builder b;
  const Vec3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vec3& f : n) {
    // The up direction must not be parallel to the face normal, or the cross product below is zero
    // and the face collapses. Top and bottom therefore use x instead of y.
    Vec3 u = std::abs(f.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
    Vec3 r = glm::cross(u, f);
    // For the +x face, u is +y and r is -z, so this first corner is (0.5, -0.5, 0.5).
    uint32_t s = b.add(0.5f * (f - r - u), f, {0, 0});
    b.add(0.5f * (f + r - u), f, {1, 0});
    b.add(0.5f * (f + r + u), f, {1, 1});
    b.add(0.5f * (f - r + u), f, {0, 1});
    b.quad(s, s + 1, s + 2, s + 3);
  }
  return b;
}

// A surface of revolution around y from a profile of (radius, y, normal) rings.
struct Ring {
  float r, y;
  Vec2 n;  // (radial, y) normal
};
// Each ring gets seg + 1 vertices: the last lies where the first does but has u = 1 instead of 0,
// so a texture closes at the seam instead of running backwards across the last strip. At least two
// rings are needed, since v divides by their number less one.
void lathe(Builder& b, const std::vector<Ring>& rings, int seg) {
  uint32_t base = uint32_t(b.v.size());
  for (size_t k = 0; k < rings.size(); ++k)
    for (int s = 0; s <= seg; ++s) {
      float a = 2 * kPi * float(s) / float(seg);
      Vec3 dir(std::cos(a), 0, std::sin(a));
      // The tiny offset keeps normalize from dividing by zero if a ring's normal is zero.
      Vec3 nrm = glm::normalize(Vec3(dir.x * rings[k].n.x, rings[k].n.y, dir.z * rings[k].n.x) + Vec3(1e-9f));
      b.add(Vec3(dir.x * rings[k].r, rings[k].y, dir.z * rings[k].r), nrm,
            {float(s) / float(seg), float(k) / float(rings.size() - 1)});
    }
  for (size_t k = 0; k + 1 < rings.size(); ++k)
    for (int s = 0; s < seg; ++s) {
      // a is on ring k and c straight above it in the list on ring k + 1. With 24 segments, k = 1
      // and s = 2, a is base + 27 and c is base + 52.
      uint32_t a = base + uint32_t(k * (seg + 1) + s), c = a + uint32_t(seg + 1);
      b.quad(a, c, c + 1, a + 1);
    }
}

// A fan around a centre vertex. It has its own rim vertices with the normal (0, ny, 0), so a cap
// meets the side in a hard edge.
void disc(Builder& b, float y, float r, float ny, int seg) {
  uint32_t centre = b.add({0, y, 0}, {0, ny, 0}, {0.5f, 0.5f});
  for (int s = 0; s <= seg; ++s) {
    float a = 2 * kPi * float(s) / float(seg);
    b.add({std::cos(a) * r, y, std::sin(a) * r}, {0, ny, 0},
          {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
  }
  for (int s = 0; s < seg; ++s)
    b.i.insert(b.i.end(), {centre, centre + 1 + uint32_t(s), centre + 2 + uint32_t(s)});
}

Builder sphere(float radius, float halfCylinder, int seg, int rings) {
  // A capsule with halfCylinder 0 is a sphere.
  std::vector<Ring> prof;
  for (int k = 0; k <= rings; ++k) {
    float t = float(k) / float(rings);  // bottom to top
    float phi = -kPi / 2 + kPi * t;
    float y = std::sin(phi) * radius + (phi < 0 ? -halfCylinder : halfCylinder);
    prof.push_back({std::cos(phi) * radius, y, {std::cos(phi), std::sin(phi)}});
    // The middle ring is split in two, one at each end of the straight part. With 16 rings this is
    // k = 8, and a capsule with radius and halfCylinder 0.5 gets rings at y = -0.5 and 0.5 and
    // reaches from -1 to 1. Setting y here also makes the sign of a phi rounded near zero
    // harmless.
    if (halfCylinder > 0 && k == rings / 2 && rings % 2 == 0) {
      prof.back().y = -halfCylinder;
      prof.push_back({radius, halfCylinder, {1, 0}});
    }
  }
  Builder b;
  lathe(b, prof, seg);
  return b;
}

Builder cylinder() {
  Builder b;
  lathe(b, {{0.5f, -1, {1, 0}}, {0.5f, 1, {1, 0}}}, 24);
  disc(b, 1, 0.5f, 1, 24);
  disc(b, -1, 0.5f, -1, 24);
  return b;
}

// A flat band facing +y: outer diameter 1, inner diameter 0.68 (a marker on the floor).
Builder ring() {
  Builder b;
  constexpr int kSeg = 48;
  constexpr float kOuter = 0.5f, kInner = 0.34f;
  for (int s = 0; s <= kSeg; ++s) {
    float a = 2 * kPi * float(s) / float(kSeg);
    float c = std::cos(a), n = std::sin(a);
    b.add({c * kInner, 0, n * kInner}, {0, 1, 0}, {float(s) / kSeg, 0});
    b.add({c * kOuter, 0, n * kOuter}, {0, 1, 0}, {float(s) / kSeg, 1});
  }
  // Inner and outer vertices alternate, so segment s starts at index 2s: for s = 1 the corners are
  // 2, 3, 4 and 5.
  for (uint32_t s = 0; s < kSeg; ++s) {
    uint32_t i0 = 2 * s, o0 = i0 + 1, i1 = i0 + 2, o1 = i0 + 3;
    b.i.insert(b.i.end(), {i0, o0, o1, i0, o1, i1});
  }
  return b;
}

Builder cone() {
  Builder b;
  // Slanted side normal of a cone 1 tall, radius 0.5.
  Vec2 n = glm::normalize(Vec2(1, 0.5f));
  // The tip is a ring of radius 0: its vertices share one point but keep separate normals, so the
  // shading runs smoothly round the side up to the tip.
  lathe(b, {{0.5f, -0.5f, n}, {0.0f, 0.5f, n}}, 24);
  disc(b, -0.5f, 0.5f, -1, 24);
  return b;
}

// An 11 x 11 grid of vertices one unit apart from -5 to 5, giving 100 cells and 200 triangles.
Builder plane() {
  Builder b;
  const int n = 10;
  for (int z = 0; z <= n; ++z)
    for (int x = 0; x <= n; ++x)
      b.add({-5.f + float(x), 0, -5.f + float(z)}, {0, 1, 0}, {float(x) / n, float(z) / n});
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      uint32_t a = uint32_t(z * (n + 1) + x);
      b.quad(a, a + n + 1, a + n + 2, a + 1);
    }
  return b;
}

Builder quad() {
  Builder b;
  uint32_t s = b.add({-0.5f, -0.5f, 0}, {0, 0, -1}, {0, 0});
  b.add({0.5f, -0.5f, 0}, {0, 0, -1}, {1, 0});
  b.add({0.5f, 0.5f, 0}, {0, 0, -1}, {1, 1});
  b.add({-0.5f, 0.5f, 0}, {0, 0, -1}, {0, 1});
  b.quad(s, s + 1, s + 2, s + 3);
  return b;
}

}  // namespace

// The prefix is cut off before the lookup, so "builtin:Cube" and "Cube" share one entry. The cache
// holds its meshes until the program ends, and setData on one of them changes it for every user.
std::shared_ptr<Mesh> Mesh::get(std::string_view path) {
  static std::map<std::string, std::shared_ptr<Mesh>, std::less<>> cache;
  std::string_view name = path.starts_with("builtin:") ? path.substr(8) : path;
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  Builder b;
  if (name == "Cube")
    b = cube();
  else if (name == "Sphere")
    b = sphere(0.5f, 0, 24, 16);
  else if (name == "Capsule")
    b = sphere(0.5f, 0.5f, 24, 16);
  else if (name == "Cylinder")
    b = cylinder();
  else if (name == "Cone")
    b = cone();
  else if (name == "Plane")
    b = plane();
  else if (name == "Quad")
    b = quad();
  else if (name == "Ring")
    b = ring();
  else {
    // Remembered as null: mesh filters ask for their mesh every frame.
    Log::warning("Mesh not found: " + std::string(path));
    cache.emplace(std::string(name), nullptr);
    return nullptr;
  }
  auto m = make("builtin:" + std::string(name), std::move(b.v), std::move(b.i));
  cache.emplace(std::string(name), m);
  return m;
}

std::shared_ptr<Mesh> Mesh::make(std::string name, std::vector<MeshVertex> vertices,
                                 std::vector<uint32_t> indices) {
  auto m = std::make_shared<Mesh>();
  m->name_ = std::move(name);
  m->setData(std::move(vertices), std::move(indices));
  return m;
}

Mesh::~Mesh() {
  // Names from an earlier context are left alone, since in the current one the same numbers may
  // belong to other objects.
  if (vao_ && gl::loaded() && contextSerial_ == gl::contextSerial()) {
    gl::DeleteVertexArrays(1, &vao_);
    gl::DeleteBuffers(1, &vbo_);
    gl::DeleteBuffers(1, &ibo_);
  }
}

void Mesh::setData(std::vector<MeshVertex> vertices, std::vector<uint32_t> indices) {
  vertices_ = std::move(vertices);
  indices_ = std::move(indices);
  // The bounds start at the first vertex, not at zero, or a mesh away from the origin would have
  // bounds that reach back to it. An empty mesh gets zero bounds.
  min_ = max_ = vertices_.empty() ? Vec3(0) : vertices_[0].position;
  for (auto& v : vertices_) {
    min_ = glm::min(min_, v.position);
    max_ = glm::max(max_, v.position);
  }
  dirty_ = true;
}

bool Mesh::bind() {
  if (!gl::loaded()) return false;
  // After a context change the old names mean nothing; they are forgotten without deleting, and
  // the data is sent again from the lists kept in memory.
  if (contextSerial_ != gl::contextSerial()) {
    vao_ = vbo_ = ibo_ = 0;
    dirty_ = true;
  }
  if (!vao_) {
    gl::GenVertexArrays(1, &vao_);
    gl::GenBuffers(1, &vbo_);
    gl::GenBuffers(1, &ibo_);
    contextSerial_ = gl::contextSerial();
  }
  gl::BindVertexArray(vao_);
  if (dirty_) {
    gl::BindBuffer(GL_ARRAY_BUFFER, vbo_);
    gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices_.size() * sizeof(MeshVertex)), vertices_.data(),
                   GL_STATIC_DRAW);
    // The vertex array records the index buffer bound while it is itself bound, so it must be
    // bound before this. Later calls then need only the vertex array, which stays bound for the
    // caller's draw.
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices_.size() * 4), indices_.data(), GL_STATIC_DRAW);
    gl::EnableVertexAttribArray(0);
    gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                            reinterpret_cast<void*>(offsetof(MeshVertex, position)));
    gl::EnableVertexAttribArray(1);
    gl::VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                            reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    gl::EnableVertexAttribArray(2);
    gl::VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                            reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
    dirty_ = false;
  }
  return true;
}

}  // namespace hv
