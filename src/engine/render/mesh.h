#pragma once
// Triangle meshes: the built-in primitives ("builtin:Cube", "builtin:Sphere",
// "builtin:Capsule", "builtin:Cylinder", "builtin:Cone", "builtin:Plane",
// "builtin:Quad", "builtin:Ring") and meshes made in code. Sizes follow the usual engine
// conventions: cube 1 on a side, sphere diameter 1, capsule and cylinder 2 tall and
// 1 wide, cone 1 tall, plane 10 x 10 facing +y, quad 1 x 1 facing -z (towards the
// gameplay camera), ring a flat band facing +y, 1 across outside and 0.68 inside. All are centred on the
// origin.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace hv {

struct MeshVertex {
  Vec3 position;
  Vec3 normal;
  Vec2 uv;
};

class Mesh {
 public:
  // Built-in primitives by "builtin:Name" (or the bare name). Null with one
  // warning line for anything else.
  static std::shared_ptr<Mesh> get(std::string_view path);
  static std::shared_ptr<Mesh> make(std::string name, std::vector<MeshVertex> vertices,
                                    std::vector<uint32_t> indices);

  Mesh() = default;
  ~Mesh();
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

  const std::string& name() const { return name_; }
  const std::vector<MeshVertex>& vertices() const { return vertices_; }
  const std::vector<uint32_t>& indices() const { return indices_; }
  void setData(std::vector<MeshVertex> vertices, std::vector<uint32_t> indices);
  // Local bounds.
  Vec3 boundsMin() const { return min_; }
  Vec3 boundsMax() const { return max_; }

  // Binds the mesh's vertex array, uploading first when needed; false without GL.
  bool bind();

 private:
  std::string name_;
  std::vector<MeshVertex> vertices_;
  std::vector<uint32_t> indices_;
  Vec3 min_{0}, max_{0};
  uint32_t vao_ = 0, vbo_ = 0, ibo_ = 0;
  uint64_t contextSerial_ = 0;
  bool dirty_ = true;
};

}  // namespace hv
