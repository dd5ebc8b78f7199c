/*
 * Registers text_canspawn with the engine; the class only carries a reference.
 */
#include "game/catalogue/text_canspawn.h"

namespace Halvane {

HV_REGISTER_COMPONENT(text_canspawn);

}  // namespace Halvane
