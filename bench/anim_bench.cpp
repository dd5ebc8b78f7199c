// Per-frame cost of animating a crowd: every figure's Animator (state machine,
// transitions on exit time) and FigurePoser (six parts posed from three layers),
// for 100 and 500 shipped figures, all in view ("seen") or with no view at all,
// as headless ("unseen": the animators run, nothing is posed). One iteration is
// one 60 Hz frame.
//
// BM_AnimatePeople: the animators alone, on the shipped person controller (a
// base layer of many states and transitions, two overlays), spread over its idle
// variants and the scared states as a crowd is.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/anim/figure_poser.h"
#include "engine/core/scene_object.h"
#include "engine/core/templates.h"
#include "engine/core/world.h"

namespace {

void BM_AnimateFigures(benchmark::State& state) {
  hv::World world;
  hv::SceneObject* tpl = world.templates().load("Showcase/Figure/Figure");
  if (!tpl) {
    state.SkipWithError("no figure template");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  if (state.range(1))
    world.service<hv::FigurePosing>().setViewSource([] {
      return std::vector<hv::PoseView>{{glm::ortho(-1e4f, 1e4f, -1e4f, 1e4f, -1e4f, 1e4f), -1}};
    });
  for (int i = 0; i < n; ++i) {
    hv::SceneObject* f = world.instantiate(
        *tpl, {static_cast<float>(i % 50) * 3, 0, static_cast<float>(i / 50) * 3}, hv::Quat(1, 0, 0, 0));
    auto* a = f->getComponent<hv::Animator>();
    a->setLayerWeight(2, 0.5f);  // the walking overlay blends in too
    a->play("walking", 0, static_cast<float>(i % 10) / 10);
  }
  world.frame(16'666'667);
  for (auto _ : state) world.frame(16'666'667);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AnimateFigures)
    ->ArgNames({"figures", "seen"})
    ->ArgsProduct({{100, 500}, {1, 0}})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.2);

void BM_AnimatePeople(benchmark::State& state) {
  hv::World world;
  const int n = static_cast<int>(state.range(0));
  std::vector<hv::Animator*> anims;
  for (int i = 0; i < n; ++i) {
    auto* a = world.createObject("Person")->addComponent<hv::Animator>();
    a->controller.path = "People/Person";
    anims.push_back(a);
  }
  world.frame(16'666'667);
  if (anims.empty() || anims[0]->layerCount() != 3) {
    state.SkipWithError("no person controller");
    return;
  }
  for (int i = 0; i < n; ++i) {
    hv::Animator* a = anims[static_cast<size_t>(i)];
    a->setInteger("AmSet", 10 + i % 12);  // 10 and 21 have no variant: plain idle
    a->setBool("ifRunning", i % 3 == 0);
    if (i % 16 == 0) a->setBool("IfScared", true);
  }
  for (auto _ : state) world.frame(16'666'667);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AnimatePeople)->ArgNames({"people"})->Arg(2000)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace
