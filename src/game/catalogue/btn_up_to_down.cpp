/*
 * Scrolls the shared catalogue offset one entry at a time through coroutines, so a press moves the
 * window gradually. The two public methods only start a routine and return at once. All routines
 * write the same ArrayOffset, so overlapping presses add up or cancel out.
 */
#include "game/catalogue/btn_up_to_down.h"

#include <algorithm>

#include "engine/core/coroutine.h"
#include "game/catalogue/spawn_lists.h"
#include "game/ui/sound_on_click.h"

namespace Halvane {

HV_REGISTER_COMPONENT(BTN_UpToDown);

namespace {

void playCameraSound(int sampleID) {
  if (SoundOnClick* sounds = SoundOnClick::onMainCamera()) sounds->PlaySound(sampleID);
}

}  // namespace

void BTN_UpToDown::reflect(hv::ClassBuilder<BTN_UpToDown>& c) {
  c.field("whatSoundPlayByCameraMain", &BTN_UpToDown::whatSoundPlayByCameraMain)
      .field("offsetScale", &BTN_UpToDown::offsetScale)
      .field("delaySpeed", &BTN_UpToDown::delaySpeed)
      .method("ArraySetUp", &BTN_UpToDown::ArraySetUp)
      .method("ArraySetDown", &BTN_UpToDown::ArraySetDown);
}

void BTN_UpToDown::ArraySetUp() { startRoutine(scrollUp()); }
void BTN_UpToDown::ArraySetDown() { startRoutine(scrollDown()); }

// Each step looks the catalogue up again: the scene may have gone meanwhile.
hv::Task BTN_UpToDown::scrollDown() {
  for (int32_t i = 0; i < offsetScale; ++i) {
    // The wait comes first, so with the defaults the first step lands about 100 ms after the press
    // and the fifth after about 500 ms.
    co_await hv::waitMs(delaySpeed);
    SPAWN_lists* lists = SPAWN_lists::SpawnListInstanceStatic.get();
    if (!lists) co_return;
    lists->ArrayOffset = std::clamp(lists->ArrayOffset + 1, 0, SPAWN_lists::kMaxOffset);
    playCameraSound(whatSoundPlayByCameraMain);
  }
  co_await hv::nextFrame();
}

hv::Task BTN_UpToDown::scrollUp() {
  for (int32_t i = 0; i < offsetScale; ++i) {
    SPAWN_lists* lists = SPAWN_lists::SpawnListInstanceStatic.get();
    if (!lists) co_return;
    // At the top the remaining steps are dropped and a different sound plays once.
    if (lists->ArrayOffset == 0) {
      playCameraSound(kTopSound);
      break;
    }
    co_await hv::waitMs(delaySpeed);
    lists = SPAWN_lists::SpawnListInstanceStatic.get();
    if (!lists) co_return;
    // The clamp still matters after the check above: an overlapping press may have brought the
    // offset to 0 during the wait.
    lists->ArrayOffset = std::clamp(lists->ArrayOffset - 1, 0, SPAWN_lists::kMaxOffset);
    playCameraSound(whatSoundPlayByCameraMain);
  }
  co_await hv::nextFrame();
}

}  // namespace Halvane
