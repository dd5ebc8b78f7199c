/*
 * Holds the renderer's GL function pointers and the state of the current context. load() needs a
 * current context to fill the pointers, and the serial rises both when a context is made and when
 * it goes.
 */
#include "engine/render/internal/gl.h"

#include <SDL.h>

#include "engine/base/log.h"

namespace hv::gl {

#define HV_GL_DEFINE(type, name) type name = nullptr;
HV_GL_FUNCTIONS(HV_GL_DEFINE)
#undef HV_GL_DEFINE

namespace {
bool gLoaded = false;
bool gEs = true;
uint64_t gSerial = 0;
}  // namespace

bool load() {
  bool ok = true;
#define HV_GL_LOAD(type, name)                                      \
  name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name)); \
  if (!name) {                                                      \
    Log::error("GL entry point missing: gl" #name);                 \
    ok = false;                                                     \
  }
  // A missing entry point does not end the loading, so each one gets logged.
  HV_GL_FUNCTIONS(HV_GL_LOAD)
#undef HV_GL_LOAD
  gLoaded = ok;
  return ok;
}

bool loaded() { return gLoaded; }
uint64_t contextSerial() { return gSerial; }
void newContext() { ++gSerial; }
void contextGone() {
  gLoaded = false;
  ++gSerial;
}
bool isEs() { return gEs; }
void setEs(bool es) { gEs = es; }

}  // namespace hv::gl
