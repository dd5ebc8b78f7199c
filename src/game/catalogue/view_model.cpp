/*
 * Builds a scaled copy of the chosen template under the preview object and turns it. Each frame
 * update polls the catalogue: with a choice, CheckBroObject calls SearchMesh only when the
 * template differs from shownFor_; without one, clearModel drops the copy and ERRORModel fills the
 * preview's own mesh filter. The preview's own renderer and the copy take turns: clearModel
 * switches the renderer on, and SearchMesh switches it off once a copy is ready.
 */
#include "game/catalogue/view_model.h"

#include <algorithm>
#include <memory>
#include <string>

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "game/catalogue/spawn_lists.h"

namespace Halvane {

HV_REGISTER_COMPONENT(ViewModel);

hv::Ref<ViewModel> ViewModel::ViewModelStatic;
namespace {
const bool kPreviewCleared = hv::clearedWithWorld([] { ViewModel::ViewModelStatic = {}; });

hv::Mat4 localMatrix(const hv::Transform& t) {
  return glm::translate(hv::Mat4(1), t.localPosition()) * glm::mat4_cast(t.localRotation()) *
         glm::scale(hv::Mat4(1), t.localScale());
}

// A box in the space of the template's root. It starts inverted, so the first point sets both
// ends, and a box that was given no mesh reports empty.
struct Box {
  hv::Vec3 lo{1e30f}, hi{-1e30f};
  bool empty() const { return lo.x > hi.x; }
  void add(const hv::Mat4& m, const hv::Mesh& mesh) {
    const hv::Vec3 a = mesh.boundsMin(), b = mesh.boundsMax();
    // The bits of i choose the corner: i = 5 is (b.x, a.y, b.z). All eight are transformed because
    // under a rotation any of them can become an extreme.
    for (int i = 0; i < 8; ++i) {
      const hv::Vec3 p{i & 1 ? b.x : a.x, i & 2 ? b.y : a.y, i & 4 ? b.z : a.z};
      const hv::Vec3 w(m * hv::Vec4(p, 1));
      lo = glm::min(lo, w);
      hi = glm::max(hi, w);
    }
  }
};

// Copies the drawn parts of `from` (a template object) under `to`, keeping the
// arrangement; `m` is from's matrix relative to the template's root. Inactive
// objects and switched-off renderers are left out, as the game would not draw them.
void copyDrawn(const hv::SceneObject& from, hv::SceneObject& to, const hv::Mat4& m, int layer, Box& box) {
  if (auto* r = from.getComponent<hv::MeshRenderer>(); r && r->enabled())
    if (std::shared_ptr<hv::Mesh> mesh = r->drawnMesh()) {
      // drawnMesh supplies the bounds, but the copy shares the mesh reference, which a skinned
      // renderer holds itself and a plain one leaves to the MeshFilter.
      hv::MeshRef ref;
      if (auto* skinned = dynamic_cast<hv::SkinnedMeshRenderer*>(r))
        ref = skinned->sharedMesh;
      else if (auto* f = from.getComponent<hv::MeshFilter>())
        ref = f->mesh;
      to.addComponent<hv::MeshFilter>()->mesh = ref;
      auto* copy = to.addComponent<hv::MeshRenderer>();
      copy->setSharedMaterials(r->sharedMaterials());
      box.add(m, *mesh);
    }
  for (const hv::Transform* child : from.transform().children()) {
    const hv::SceneObject& c = child->sceneObject();
    // An inactive child takes its whole subtree with it. The template's root is not tested, so it
    // is copied whatever its own flag says.
    if (!c.activeSelf()) continue;
    hv::SceneObject* part = to.world().createObject(c.name(), to.scene());
    part->setLayer(layer);
    hv::Transform& t = part->transform();
    t.setParent(&to.transform(), false);
    t.setLocalPosition(child->localPosition());
    t.setLocalRotation(child->localRotation());
    t.setLocalScale(child->localScale());
    copyDrawn(c, *part, m * localMatrix(*child), layer, box);
  }
}

}  // namespace

void ViewModel::reflect(hv::ClassBuilder<ViewModel>& c) {
  c.field("bro", &ViewModel::bro)
      .field("fitDiagonal", &ViewModel::fitDiagonal)
      .method("CheckBroObject", &ViewModel::CheckBroObject)
      .method("SearchMesh", &ViewModel::SearchMesh);
}

void ViewModel::onCreate() {
  ViewModelStatic = this;
  MFilter = sceneObject().getComponent<hv::MeshFilter>();
  MRenderer = sceneObject().getComponent<hv::MeshRenderer>();
}

void ViewModel::update() {
  // Turning comes before the early return, so it goes on without a catalogue. The step is per
  // frame: at 60 frames a second it makes 12 degrees a second about each axis.
  transform().rotate(hv::Vec3(kTurnDegrees, kTurnDegrees, kTurnDegrees));
  SPAWN_lists* lists = SPAWN_lists::SpawnListInstanceStatic.get();
  if (!lists) return;
  if (!lists->SelectedInstance.get()) {
    clearModel();
    ERRORModel(lists->ErrorModel);
  } else {
    CheckBroObject();
  }
}

void ViewModel::CheckBroObject() {
  SPAWN_lists* lists = SPAWN_lists::SpawnListInstanceStatic.get();
  if (!lists || !lists->SelectedInstance.get()) return;
  if (shownFor_ && lists->SelectedInstance.get() == shownFor_.get()) return;
  bro = lists->SelectedInstance;
  SearchMesh();
}

void ViewModel::clearModel() {
  if (hv::SceneObject* old = shownModel.get()) sceneObject().world().destroy(old);
  shownModel.reset();
  shownFor_.reset();
  if (hv::MeshRenderer* own = MRenderer.get()) own->setEnabled(true);
}

void ViewModel::SearchMesh() {
  clearModel();
  hv::SceneObject* root = bro.get();
  if (!root) return;
  // Set before anything is built: a choice with nothing to draw leaves shownModel empty, and
  // without this mark CheckBroObject would build it again every frame.
  shownFor_ = root;
  hv::World& world = sceneObject().world();
  hv::SceneObject* model = world.createObject(root->name() + " (preview)", sceneObject().scene());
  model->setLayer(sceneObject().layer());
  model->transform().setParent(&transform(), false);
  Box box;
  copyDrawn(*root, *model, hv::Mat4(1), sceneObject().layer(), box);
  // clearModel has already switched the preview's own renderer on, so the error mesh put on its
  // filter can show.
  if (box.empty()) {
    world.destroy(model);
    SPAWN_lists* lists = SPAWN_lists::SpawnListInstanceStatic.get();
    if (lists) ERRORModel(lists->ErrorModel);
    return;
  }
  // A box from (0,0,0) to (2,2,2) has a diagonal of about 3.46, so the default fitDiagonal gives s
  // = 0.5 and a position of (-0.5,-0.5,-0.5). The centre is multiplied by s because the scale
  // applies before the position. The lower limit prevents a division by zero for a box that is a
  // single point.
  const float diagonal = std::max(glm::length(box.hi - box.lo), 1e-4f);
  const float s = fitDiagonal / diagonal;
  model->transform().setLocalScale(hv::Vec3(s));
  model->transform().setLocalPosition(-(box.lo + box.hi) * 0.5f * s);
  shownModel = model;
  // The preview's own mesh stands for the error model only.
  if (hv::MeshRenderer* own = MRenderer.get()) own->setEnabled(false);
}

// Only the root's filter is looked at; if the template or that filter is absent, the preview keeps
// the mesh it has.
void ViewModel::ERRORModel(const hv::TemplateRef& model) {
  hv::MeshFilter* preview = MFilter.get();
  hv::SceneObject* obj = model.get();
  if (!preview || !obj) return;
  if (auto* f = obj->getComponent<hv::MeshFilter>()) preview->mesh = f->mesh;
}

}  // namespace Halvane
