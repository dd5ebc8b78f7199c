#include "game/catalogue/view_model.h"

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/render/mesh_renderer.h"
#include "game/catalogue/spawn_lists.h"

namespace Halvane {

HV_REGISTER_COMPONENT(ViewModel);

hv::Ref<ViewModel> ViewModel::ViewModelStatic;
namespace {
const bool kPreviewCleared = hv::clearedWithWorld([] { ViewModel::ViewModelStatic = {}; });
}  // namespace

void ViewModel::reflect(hv::ClassBuilder<ViewModel>& c) {
  c.field("bro", &ViewModel::bro)
      .method("CheckBroObject", &ViewModel::CheckBroObject)
      .method("SearchMesh", &ViewModel::SearchMesh);
}

void ViewModel::onCreate() {
  ViewModelStatic = this;
  MFilter = sceneObject().getComponent<hv::MeshFilter>();
  MRenderer = sceneObject().getComponent<hv::MeshRenderer>();
}

void ViewModel::update() {
  transform().rotate(hv::Vec3(kTurnDegrees, kTurnDegrees, kTurnDegrees));
  SPAWN_lists* lists = SPAWN_lists::SpawnListInstanceStatic.get();
  if (lists && !lists->SelectedInstance.get()) ERRORModel(lists->ErrorModel);
}

void ViewModel::CheckBroObject() {
  SPAWN_lists* lists = SPAWN_lists::SpawnListInstanceStatic.get();
  if (!lists || !lists->SelectedInstance.get()) return;
  bro = lists->SelectedInstance;
  SearchMesh();
}

void ViewModel::SearchMesh() {
  hv::MeshFilter* preview = MFilter.get();
  hv::SceneObject* root = bro.get();
  if (!preview || !root) return;
  // The object, its first child, that child's first child.
  hv::SceneObject* chain[3] = {root, nullptr, nullptr};
  for (int i = 1; i < 3; ++i) {
    hv::SceneObject* prev = chain[i - 1];
    if (prev && prev->transform().childCount() > 0) chain[i] = &prev->transform().child(0).sceneObject();
  }
  for (hv::SceneObject* o : chain)
    if (o)
      if (auto* f = o->getComponent<hv::MeshFilter>(); f && f->mesh.isSet()) {
        preview->mesh = f->mesh;
        return;
      }
  for (hv::SceneObject* o : chain)
    if (o)
      if (auto* s = o->getComponent<hv::SkinnedMeshRenderer>(); s && s->sharedMesh.isSet()) {
        preview->mesh = s->sharedMesh;
        return;
      }
}

void ViewModel::ERRORModel(const hv::TemplateRef& model) {
  hv::MeshFilter* preview = MFilter.get();
  hv::SceneObject* obj = model.get();
  if (!preview || !obj) return;
  if (auto* f = obj->getComponent<hv::MeshFilter>()) preview->mesh = f->mesh;
}

}  // namespace Halvane
