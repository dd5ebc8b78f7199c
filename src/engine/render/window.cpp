/*
 * Opens the game window with its GL context and keeps a process-wide pointer to it. create() works
 * in a strict order: video subsystem, driver check, GL attributes, window, context, GL functions.
 * A failure at a later step undoes the earlier ones before null is returned. A successful create()
 * publishes the window through gCurrent and the destructor clears it, so the old window must be
 * destroyed before another can open. Events come in through handleEvent(), called from outside or
 * by pumpEvents(), and size changes refresh the cached drawable size.
 */
#include "engine/render/window.h"

#include <SDL.h>

#include <cstdlib>
#include <string_view>

#include "engine/base/log.h"
#include "engine/render/internal/gl.h"

namespace hv {

namespace {
// Not an owner: the unique_ptr from create() owns the window. It is set as the last step there, so
// a failed attempt leaves it null.
Window* gCurrent = nullptr;

// The reset drops what an earlier attempt asked for, so the desktop try does not inherit ES
// settings. Returns null on failure, with the reason left in SDL_GetError().
SDL_GLContext makeContext(SDL_Window* w, bool es) {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                      es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  return SDL_GL_CreateContext(w);
}
}  // namespace

Window* Window::current() { return gCurrent; }

std::unique_ptr<Window> Window::create(const WindowOptions& o) {
  if (gCurrent) {
    Log::error("A window is already open");
    return nullptr;
  }
  gl::DriverAllocations quiet;
  // Mesa's EGL warns without it; harmless to set for our own process.
  if (!std::getenv("XDG_RUNTIME_DIR")) setenv("XDG_RUNTIME_DIR", "/tmp", 0);
  // SDL counts these calls, so each success needs one SDL_QuitSubSystem: on the failure paths
  // below, or in the destructor.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    Log::error(std::string("No display: ") + SDL_GetError());
    return nullptr;
  }
  // SDL falls back to its off-screen driver when there is no display; a player
  // would get an invisible window, so only take it when it was asked for.
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  // SDL may return null here, and a string_view must not be built from null, hence the empty
  // fallback.
  if (std::string_view(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "") == "offscreen" &&
      !(asked && std::string_view(asked) == "offscreen")) {
    Log::error("No display: run under xvfb-run, or set SDL_VIDEODRIVER=offscreen to render without one");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  // GL attributes must be set before the window exists.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* w = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width,
                                   o.height, flags);
  if (!w) {
    Log::error(std::string("Cannot open a window: ") + SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  bool es = true;
  SDL_GLContext ctx = makeContext(w, true);
  if (!ctx) {
    es = false;
    ctx = makeContext(w, false);
  }
  if (!ctx) {
    Log::error(std::string("No OpenGL ES 3 or GL 3.3 context: ") + SDL_GetError());
    SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_GL_MakeCurrent(w, ctx);
  // Once newContext() has run, a failure must also call contextGone(), as the branch below does.
  gl::setEs(es);
  gl::newContext();
  if (!gl::load()) {
    SDL_GL_DeleteContext(ctx);
    SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    gl::contextGone();
    return nullptr;
  }
  std::unique_ptr<Window> win(new Window());
  win->window_ = w;
  win->context_ = ctx;
  win->es_ = es;
  win->fullscreen_ = o.fullscreen;
  // GetString can return null, which must not be assigned to a std::string.
  if (const GLubyte* v = gl::GetString(GL_VERSION)) win->glVersion_ = reinterpret_cast<const char*>(v);
  win->setVsync(o.vsync);
  win->refreshSize();
  gCurrent = win.get();
  return win;
}

// Teardown runs opposite to create(): context, then window, then subsystem.
Window::~Window() {
  gl::DriverAllocations quiet;
  if (gCurrent == this) gCurrent = nullptr;
  gl::contextGone();
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::refreshSize() {
  SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &width_, &height_);
  if (width_ <= 0 || height_ <= 0) SDL_GetWindowSize(static_cast<SDL_Window*>(window_), &width_, &height_);
}

float Window::reportedDpi() const {
  float ddpi = 0;
  const int display = SDL_GetWindowDisplayIndex(static_cast<SDL_Window*>(window_));
  if (display < 0 || SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) != 0) return 0;
  return ddpi;
}

void Window::swap() {
  gl::DriverAllocations quiet;
  SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_));
}

// The flag changes only when SDL accepts the switch, but the size is read again either way.
void Window::setFullscreen(bool on) {
  if (SDL_SetWindowFullscreen(static_cast<SDL_Window*>(window_), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
    fullscreen_ = on;
  refreshSize();
}

void Window::setVsync(bool on) {
  // Late swap tearing first, as phones do; plain vsync when it is not offered.
  if (on && SDL_GL_SetSwapInterval(-1) == 0) return;
  SDL_GL_SetSwapInterval(on ? 1 : 0);
}

// Window events carry an ID, so those of another SDL window are ignored; SDL_QUIT concerns the
// whole application and needs no such check.
void Window::handleEvent(const void* sdlEvent) {
  const auto* e = static_cast<const SDL_Event*>(sdlEvent);
  if (!e) return;
  if (e->type == SDL_QUIT) {
    shouldClose_ = true;
  } else if (e->type == SDL_WINDOWEVENT &&
             e->window.windowID == SDL_GetWindowID(static_cast<SDL_Window*>(window_))) {
    switch (e->window.event) {
      case SDL_WINDOWEVENT_CLOSE: shouldClose_ = true; break;
      case SDL_WINDOWEVENT_RESIZED:
      case SDL_WINDOWEVENT_SIZE_CHANGED: refreshSize(); break;
      default: break;
    }
  }
}

// Events taken here leave the queue, so another reader of the same queue would miss them.
void Window::pumpEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) handleEvent(&e);
}

}  // namespace hv
