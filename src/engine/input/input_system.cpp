/*
 * Collects SDL events or scripted frames into one input snapshot per frame, which the static Input
 * functions read from the current World's system. beginFrame() drives it: it clears the one-frame
 * state, polls SDL through handleEvent(), lets a queued scripted frame override the result, and
 * ends with buildTouches(). Real fingers, mouse-made fingers and scripted fingers share one list
 * of contacts, and buildTouches() turns that list into phases and deltas. A contact therefore has
 * to outlive its lift until its end has been reported.
 */
#include "engine/input/input_system.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "engine/base/log.h"
#include "engine/core/world.h"

namespace hv {

namespace {

// SDL's key name in lower case, so "Left Shift" is stored as "left shift". The unsigned char cast
// is needed because tolower() is undefined for negative values, which the bytes of non-ASCII names
// can be.
std::string keyName(SDL_Keycode code) {
  std::string n = SDL_GetKeyName(code);
  for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return n;
}

// SDL counts left, middle, right; here right comes before middle, and the index is also the bit
// number in the button masks. Other buttons give -1, which must not reach the shifts in
// handleEvent().
int buttonIndex(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
  }
}

// Device and finger ids under which mouse-made contacts sit in the shared list, so that
// findContact() can find them again.
constexpr int64_t kMouseTouch = -1;
constexpr int64_t kMouseFinger0 = -1, kMouseFinger1 = -2;

}  // namespace

InputSystem::InputSystem(World& world) : world_(world) {}

InputSystem::~InputSystem() { shutdown(); }

// Can be called repeatedly, as the pointer is cleared. The sensor is not opened again afterwards,
// because sensorTried_ stays set.
void InputSystem::shutdown() {
  if (sensor_) {
    SDL_SensorClose(static_cast<SDL_Sensor*>(sensor_));
    sensor_ = nullptr;
  }
}

// Makes the system on first use through service(), so the result is null only when there is no
// World.
InputSystem* InputSystem::current() {
  World* w = World::currentOrNull();
  return w ? &w->service<InputSystem>() : nullptr;
}

bool InputSystem::initEvents() { return SDL_InitSubSystem(SDL_INIT_EVENTS) == 0; }

int InputSystem::addListener(Listener listener) {
  int id = nextListener_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void InputSystem::removeListener(int id) { listeners_.erase(id); }

// Appends, so scripts queued one after another play in that order.
void InputSystem::script(std::vector<ScriptedFrame> frames) {
  for (auto& f : frames) script_.push_back(std::move(f));
}

// Tries the event's window, then the one with mouse focus, then keyboard focus. With no window or
// an empty size the last known size stays, so positions are not scaled by zero.
void InputSystem::refreshScreenSize(uint32_t windowId) {
  SDL_Window* w = windowId ? SDL_GetWindowFromID(windowId) : nullptr;
  if (!w) w = SDL_GetMouseFocus();
  if (!w) w = SDL_GetKeyboardFocus();
  if (!w) return;
  int pw = 0, ph = 0;
  SDL_GetWindowSizeInPixels(w, &pw, &ph);
  if (pw > 0 && ph > 0) screen_ = Vec2(static_cast<float>(pw), static_cast<float>(ph));
}

// Contacts that are lifted or canceled are passed over: they stay listed until their end is
// reported, and a new landing with the same SDL ids must not revive them.
InputSystem::Contact* InputSystem::findContact(int64_t touch, int64_t finger) {
  for (auto& c : contacts_)
    if (c.sdlTouch == touch && c.sdlFinger == finger && !c.lifted && !c.canceled) return &c;
  return nullptr;
}

// An id stays taken until its end has been reported, so two touches of one frame don't share it.
// With ids 0 and 2 taken, the next finger gets 1.
int InputSystem::freeFingerId() const {
  // Mouse fingers keep 0 and 1; real fingers take the smallest id not in use.
  for (int id = 0;; ++id) {
    bool used = false;
    for (auto& c : contacts_)
      if (c.fingerId == id && !c.reportedEnd) used = true;
    if (!used) return id;
  }
}

void InputSystem::handleEvent(const void* raw) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
  // Listeners get the raw event before any state here changes.
  for (auto& [id, fn] : listeners_) fn(raw);
  // Window pixels per window point (they differ on high-density screens).
  auto toPixels = [&](int x, int y, uint32_t windowId) {
    refreshScreenSize(windowId);
    float sx = 1, sy = 1;
    if (SDL_Window* w = windowId ? SDL_GetWindowFromID(windowId) : nullptr) {
      int ww = 0, wh = 0;
      SDL_GetWindowSize(w, &ww, &wh);
      if (ww > 0 && wh > 0) sx = screen_.x / static_cast<float>(ww), sy = screen_.y / static_cast<float>(wh);
    }
    // SDL's y runs down from the top, so it is flipped. In a window of 800x600 points and
    // 1600x1200 pixels, a click at (100, 50) becomes (200, 1100).
    return Vec2(static_cast<float>(x) * sx, screen_.y - static_cast<float>(y) * sy);
  };
  switch (e.type) {
    case SDL_QUIT:
    case SDL_WINDOWEVENT:
      // The window (render module) takes these through an event listener.
      if (e.type == SDL_WINDOWEVENT) {
        refreshScreenSize(e.window.windowID);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          for (auto& c : contacts_)
            if (!c.lifted) c.canceled = true;
          // Without this, the next mouse motion would still see a button held and land a new
          // finger in place of the canceled one. No buttonsUp_ bit is set.
          buttons_ = 0;
        }
      }
      break;
    case SDL_MOUSEMOTION:
      // SDL also makes mouse events out of touches. Those fingers arrive as finger events as well,
      // so they would count twice.
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      mouse_ = toPixels(e.motion.x, e.motion.y, e.motion.windowID);
      updateMouseFingers();
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      mouse_ = toPixels(e.button.x, e.button.y, e.button.windowID);
      int b = buttonIndex(e.button.button);
      if (b < 0) break;
      if (e.type == SDL_MOUSEBUTTONDOWN) {
        buttons_ |= 1u << b;
        // The down and up masks collect over the whole frame, so a click that starts and ends
        // between two frames shows in both although buttons_ is clear again.
        buttonsDown_ |= 1u << b;
      } else {
        buttons_ &= ~(1u << b);
        buttonsUp_ |= 1u << b;
      }
      updateMouseFingers();
      break;
    }
    case SDL_MOUSEWHEEL:
      if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
      scroll_ += Vec2(e.wheel.preciseX, e.wheel.preciseY);
      break;
    case SDL_FINGERDOWN: {
      Contact c;
      c.fingerId = freeFingerId();
      c.sdlTouch = e.tfinger.touchId;
      c.sdlFinger = e.tfinger.fingerId;
      refreshScreenSize(e.tfinger.windowID);
      // Finger coordinates run from 0 to 1 with y down: on a 1000x2000 screen (0.25, 0.1) becomes
      // (250, 1800).
      c.position = c.last = Vec2(e.tfinger.x * screen_.x, (1.f - e.tfinger.y) * screen_.y);
      contacts_.push_back(c);
      break;
    }
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
      if (Contact* c = findContact(e.tfinger.touchId, e.tfinger.fingerId)) {
        c->position = Vec2(e.tfinger.x * screen_.x, (1.f - e.tfinger.y) * screen_.y);
        // Only marked here; buildTouches() still has to report the end.
        if (e.type == SDL_FINGERUP) c->lifted = true;
      }
      break;
    case SDL_KEYDOWN:
      // Auto-repeat is dropped, so a held key counts as pressed once.
      if (!e.key.repeat) {
        std::string n = keyName(e.key.keysym.sym);
        keys_.insert(n);
        keysDown_.insert(n);
      }
      break;
    case SDL_KEYUP: {
      std::string n = keyName(e.key.keysym.sym);
      keys_.erase(n);
      keysUp_.insert(n);
      break;
    }
    default: break;
  }
}

// Brings the mouse-made contacts in line with the held buttons, so it must run after buttons_ and
// mouse_ are updated. Letting go of the right button while the left is held lifts finger 1 and
// keeps finger 0.
void InputSystem::updateMouseFingers() {
  const bool left = buttons_ & 1u, right = buttons_ & 2u;
  const bool want0 = left || right, want1 = right;
  auto sync = [&](int64_t finger, int id, bool want) {
    Contact* c = findContact(kMouseTouch, finger);
    if (want && !c) {
      Contact n;
      n.fingerId = id;
      n.sdlTouch = kMouseTouch;
      n.sdlFinger = finger;
      contacts_.push_back(n);
    } else if (!want && c) {
      c->lifted = true;
    }
  };
  sync(kMouseFinger0, 0, want0);
  sync(kMouseFinger1, 1, want1);
  for (auto& c : contacts_) {
    if (c.sdlTouch != kMouseTouch || c.lifted) continue;
    // Mirrored about the centre: in a 1000x600 window with the cursor at (700, 400), finger 1 is
    // at (300, 200).
    c.position = c.sdlFinger == kMouseFinger0 ? mouse_ : screen_ - mouse_;
    if (c.fresh) c.last = c.position;
  }
}

// Compares the frame with the current state to find what began and what ended. Contacts are
// matched by finger id alone, so one that came from a device lifts too when the frame doesn't list
// its id.
void InputSystem::applyScriptFrame(const ScriptedFrame& f) {
  for (auto& c : contacts_) {
    if (c.lifted) continue;
    auto it = std::find_if(f.touches.begin(), f.touches.end(),
                           [&](const ScriptedTouch& t) { return t.fingerId == c.fingerId; });
    if (it == f.touches.end())
      c.lifted = true;
    else
      c.position = it->position;
  }
  for (const ScriptedTouch& t : f.touches) {
    // A finger that ended last frame is still in the list, so lifted ones don't count and the id
    // can land again at once. An id listed twice makes one contact, at its first position.
    bool known = std::any_of(contacts_.begin(), contacts_.end(),
                             [&](const Contact& c) { return c.fingerId == t.fingerId && !c.lifted; });
    if (known) continue;
    Contact c;
    c.fingerId = t.fingerId;
    c.sdlTouch = -10;  // scripted
    c.sdlFinger = t.fingerId;
    c.position = c.last = t.position;
    contacts_.push_back(c);
  }
  std::set<std::string> held(f.keys.begin(), f.keys.end());
  // Both comparisons need the old keys_, so they come before it is replaced. Going from "a" to "b"
  // puts "b" in keysDown_ and "a" in keysUp_.
  for (auto& k : held)
    if (!keys_.count(k)) keysDown_.insert(k);
  for (auto& k : keys_)
    if (!held.count(k)) keysUp_.insert(k);
  keys_ = std::move(held);
  scroll_ += f.scroll;
  acceleration_ = f.acceleration;
}

// Contacts whose end was reported last frame are dropped first, so an end is seen for exactly one
// frame. A tap that lands and lifts between two frames gives Began now and Ended on the next.
void InputSystem::buildTouches() {
  contacts_.erase(
      std::remove_if(contacts_.begin(), contacts_.end(), [](const Contact& c) { return c.reportedEnd; }),
      contacts_.end());
  touches_.clear();
  for (auto& c : contacts_) {
    Touch t;
    t.fingerId = c.fingerId;
    t.position = c.position;
    if (c.fresh) {
      // A finger that landed and lifted within one frame still begins first.
      t.phase = TouchPhase::Began;
      c.fresh = false;
    } else if (c.canceled) {
      t.phase = TouchPhase::Canceled;
      c.reportedEnd = true;
    } else if (c.lifted) {
      t.phase = TouchPhase::Ended;
      c.reportedEnd = true;
    } else {
      // Compared with the position last reported, not with each event: a finger that moves away
      // and back within one frame is Stationary.
      t.phase = c.position != c.last ? TouchPhase::Moved : TouchPhase::Stationary;
    }
    t.deltaPosition = t.phase == TouchPhase::Began ? Vec2(0, 0) : c.position - c.last;
    c.last = c.position;
    touches_.push_back(t);
  }
}

// Looks for a sensor once and does not retry. If there is none, or a read fails, acceleration_
// keeps its value.
void InputSystem::readAccelerometer() {
  if (!sensorTried_) {
    sensorTried_ = true;
    if (SDL_InitSubSystem(SDL_INIT_SENSOR) == 0) {
      for (int i = 0; i < SDL_NumSensors(); ++i)
        if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) {
          sensor_ = SDL_SensorOpen(i);
          break;
        }
    }
  }
  if (!sensor_) return;
  float v[3] = {0, 0, 0};
  // SDL reports metres per second squared; dividing by standard gravity gives units of g.
  if (SDL_SensorGetData(static_cast<SDL_Sensor*>(sensor_), v, 3) == 0)
    acceleration_ = Vec3(v[0], v[1], v[2]) / SDL_STANDARD_GRAVITY;
}

// The order matters: one-frame state is cleared before polling fills it, the script comes after
// the device so that its acceleration and keys win, and touches are built last from the outcome.
void InputSystem::beginFrame() {
  buttonsDown_ = buttonsUp_ = 0;
  keysDown_.clear();
  keysUp_.clear();
  scroll_ = Vec2(0, 0);
  if (SDL_WasInit(SDL_INIT_EVENTS)) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handleEvent(&e);
    if (SDL_WasInit(SDL_INIT_VIDEO)) readAccelerometer();
  }
  if (!script_.empty()) {
    applyScriptFrame(script_.front());
    script_.pop_front();
    scriptedLastFrame_ = true;
  } else if (scriptedLastFrame_) {
    // The script ran out: its fingers lift.
    applyScriptFrame(ScriptedFrame{});
    scriptedLastFrame_ = false;
  }
  buildTouches();
}

// --- Facade -------------------------------------------------------------------

namespace {
// A lasting empty list, since touches() returns a reference even without a World.
const std::vector<Touch>& noTouches() {
  static const std::vector<Touch> none;
  return none;
}
}  // namespace

int Input::touchCount() {
  InputSystem* s = InputSystem::current();
  return s ? static_cast<int>(s->touches().size()) : 0;
}

Touch Input::getTouch(int index) {
  const auto& t = touches();
  return index >= 0 && index < static_cast<int>(t.size()) ? t[static_cast<size_t>(index)] : Touch{};
}

// The list is refilled every frame, so copy a touch to keep it for longer.
const std::vector<Touch>& Input::touches() {
  InputSystem* s = InputSystem::current();
  return s ? s->touches() : noTouches();
}

Vec2 Input::mousePosition() {
  InputSystem* s = InputSystem::current();
  return s ? s->mousePosition() : Vec2(0, 0);
}
bool Input::getMouseButton(int b) {
  InputSystem* s = InputSystem::current();
  return s && s->mouseButton(b);
}
bool Input::getMouseButtonDown(int b) {
  InputSystem* s = InputSystem::current();
  return s && s->mouseButtonDown(b);
}
bool Input::getMouseButtonUp(int b) {
  InputSystem* s = InputSystem::current();
  return s && s->mouseButtonUp(b);
}
Vec2 Input::mouseScrollDelta() {
  InputSystem* s = InputSystem::current();
  return s ? s->scrollDelta() : Vec2(0, 0);
}
bool Input::getKey(std::string_view name) {
  InputSystem* s = InputSystem::current();
  return s && s->key(std::string(name));
}
bool Input::getKeyDown(std::string_view name) {
  InputSystem* s = InputSystem::current();
  return s && s->keyDown(std::string(name));
}
bool Input::getKeyUp(std::string_view name) {
  InputSystem* s = InputSystem::current();
  return s && s->keyUp(std::string(name));
}
Vec3 Input::acceleration() {
  InputSystem* s = InputSystem::current();
  return s ? s->acceleration() : Vec3(0, 0, 0);
}

void Input::setSystemCursorVisible(bool visible) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void Input::script(std::vector<ScriptedFrame> frames) {
  if (InputSystem* s = InputSystem::current()) s->script(std::move(frames));
}

// Every frame is checked before the first is queued, so malformed text leaves the script as it
// was.
bool Input::scriptJson(std::string_view text) {
  using nlohmann::json;
  // With exceptions off, a syntax error gives a discarded value, tested below.
  json doc = json::parse(text, nullptr, false);
  auto fail = [](const std::string& why) {
    Log::error("Input script: " + why);
    return false;
  };
  if (doc.is_discarded() || !doc.is_array()) return fail("expected an array of frames");
  std::vector<ScriptedFrame> frames;
  auto vec = [](const json& j, size_t n, float* out) {
    if (!j.is_array() || j.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
      if (!j[i].is_number()) return false;
      out[i] = j[i].get<float>();
    }
    return true;
  };
  for (size_t i = 0; i < doc.size(); ++i) {
    const json& f = doc[i];
    const std::string at = "frame " + std::to_string(i) + ": ";
    if (!f.is_object()) return fail(at + "expected an object");
    ScriptedFrame frame;
    if (f.contains("touches")) {
      if (!f["touches"].is_array()) return fail(at + "touches must be an array");
      for (const json& t : f["touches"]) {
        float v[3];
        if (!vec(t, 3, v)) return fail(at + "a touch is [fingerId, x, y]");
        frame.touches.push_back({static_cast<int>(v[0]), Vec2(v[1], v[2])});
      }
    }
    if (f.contains("keys")) {
      if (!f["keys"].is_array()) return fail(at + "keys must be an array");
      for (const json& k : f["keys"]) {
        if (!k.is_string()) return fail(at + "a key is a name");
        frame.keys.push_back(k.get<std::string>());
      }
    }
    if (f.contains("scroll") && !vec(f["scroll"], 2, &frame.scroll.x)) return fail(at + "scroll is [x, y]");
    if (f.contains("acceleration") && !vec(f["acceleration"], 3, &frame.acceleration.x))
      return fail(at + "acceleration is [x, y, z]");
    int repeat = 1;
    if (f.contains("repeat")) {
      // The type is tested first because get<int>() throws on a value such as a string.
      if (!f["repeat"].is_number_integer() || f["repeat"].get<int>() < 1)
        return fail(at + "repeat is a whole number from 1");
      repeat = f["repeat"].get<int>();
    }
    // Repeats are plain copies: a newly listed finger with "repeat": 3 gives Began, Stationary,
    // Stationary.
    for (int r = 0; r < repeat; ++r) frames.push_back(frame);
  }
  script(std::move(frames));
  return true;
}

}  // namespace hv
