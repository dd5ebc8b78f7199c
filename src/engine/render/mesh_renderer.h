#pragma once
// What draws an object: MeshFilter names the mesh, MeshRenderer the materials
// (one per slot; builtin meshes have one submesh, extra slots draw it again on
// top, as engines do). SkinnedMeshRenderer carries its own mesh, swappable at run
// time (a body changes shape).
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/reflect.h"

namespace hv {

class Mesh;
class Material;

class MeshFilter : public Component {
  HV_CLASS(MeshFilter, Component)
 public:
  MeshRef mesh;
  // The mesh object (null when the path names none).
  std::shared_ptr<Mesh> sharedMesh() const;
  static void reflect(ClassBuilder<MeshFilter>& c) { c.field("mesh", &MeshFilter::mesh); }
};

class MeshRenderer : public Component {
  HV_CLASS(MeshRenderer, Component)
 public:
  std::vector<MaterialRef> materials;
  bool castShadows = false;  // shadows are blob shadows; kept for content

  // Slot 0 as shared by every renderer using it (null when there is none).
  std::shared_ptr<Material> sharedMaterial() const;
  void setSharedMaterial(const std::shared_ptr<Material>& m);
  // Slot 0 as this renderer's own copy, made on first call (changing it changes
  // only this object).
  std::shared_ptr<Material> material();
  std::vector<std::shared_ptr<Material>> sharedMaterials() const;
  void setSharedMaterials(const std::vector<std::shared_ptr<Material>>& ms);
  // Every slot as this renderer's own copy.
  std::vector<std::shared_ptr<Material>> instanceMaterials();

  // The mesh drawn: the MeshFilter's (a SkinnedMeshRenderer's own).
  virtual std::shared_ptr<Mesh> drawnMesh() const;

  void onEnable() override;
  void onDisable() override;

  static void reflect(ClassBuilder<MeshRenderer>& c) {
    c.field("materials", &MeshRenderer::materials).field("castShadows", &MeshRenderer::castShadows);
  }

 private:
  // Holds the materials made in code (and instances) alive while named by a slot.
  mutable std::vector<std::shared_ptr<Material>> held_;
  void hold(const std::shared_ptr<Material>& m) const;
};

class SkinnedMeshRenderer : public MeshRenderer {
  HV_CLASS(SkinnedMeshRenderer, MeshRenderer)
 public:
  MeshRef sharedMesh;
  std::shared_ptr<Mesh> drawnMesh() const override;
  static void reflect(ClassBuilder<SkinnedMeshRenderer>& c) {
    c.field("sharedMesh", &SkinnedMeshRenderer::sharedMesh);
  }
};

}  // namespace hv
