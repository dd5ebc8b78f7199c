#pragma once
// The game window: an SDL2 window with an OpenGL ES 3.0 context (desktop GL 3.3
// core when ES is not offered). Works on a real display, under Xvfb, and with
// SDL_VIDEODRIVER=offscreen and no X server. One window at a time.
#include <memory>
#include <string>

namespace hv {

struct WindowOptions {
  std::string title = "Halvane";
  int width = 1280, height = 720;
  bool fullscreen = false;
  bool vsync = true;
  bool resizable = true;
};

class Window {
 public:
  // Null, with one error line saying why, when no display or GL context can be had.
  static std::unique_ptr<Window> create(const WindowOptions& options = {});
  // The open window, or null.
  static Window* current();
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Drawable size in pixels.
  int width() const { return width_; }
  int height() const { return height_; }
  bool isEs() const { return es_; }
  const std::string& glVersion() const { return glVersion_; }

  void swap();
  bool shouldClose() const { return shouldClose_; }
  void requestClose() { shouldClose_ = true; }
  void setFullscreen(bool on);
  bool fullscreen() const { return fullscreen_; }
  void setVsync(bool on);

  // An SDL_Event (passed as void* so callers need no SDL header): quit and window
  // events (resize, close); everything else is ignored.
  void handleEvent(const void* sdlEvent);
  // For runners that have no input system: drains the SDL queue through handleEvent.
  void pumpEvents();

  void* sdlWindow() const { return window_; }
  // The diagonal density SDL reports for the window's display, in dots per inch;
  // 0 when it reports none (the off-screen driver, some desktops).
  float reportedDpi() const;

 private:
  Window() = default;
  void refreshSize();
  void* window_ = nullptr;
  void* context_ = nullptr;
  int width_ = 0, height_ = 0;
  bool es_ = true;
  bool fullscreen_ = false;
  bool shouldClose_ = false;
  std::string glVersion_;
};

}  // namespace hv
