#include "app/pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "engine/base/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/templates.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/nav/nav_agent.h"
#include "engine/platform/application.h"
#include "engine/platform/files.h"
#include "engine/render/camera.h"
#include "engine/render/lighting.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"
#include "game/catalogue/spawn_lists.h"

namespace halvane_app {

namespace {

// The shot: a narrow lens (little perspective, like a product photo), turned a
// little off the object's front and looking slightly down.
constexpr float kFieldOfView = 24;
constexpr float kYaw = 35;      // degrees off the front, towards the object's right
constexpr float kYawLong = 70;  // for things much deeper than wide (guns): more of the side
constexpr float kPitch = 18;    // degrees above the horizon
constexpr float kFill = 0.80f;  // share of the picture the object's larger side covers

// Key light from the upper left of the camera, a cool soft fill from the right.
const hv::Color kKeyColor{1.0f, 0.96f, 0.90f, 1};
constexpr float kKeyIntensity = 1.1f;
const hv::Color kFillColor{0.78f, 0.86f, 1.0f, 1};
constexpr float kFillIntensity = 0.42f;
const hv::Color kAmbient{0.42f, 0.44f, 0.48f, 1};

// Background: lighter slate behind the object, the catalogue panel's dark tone at the corners.
constexpr float kBackCentre[3] = {116, 126, 144};
constexpr float kBackEdge[3] = {26, 30, 38};

bool keptForDrawing(const hv::Component& c) {
  return dynamic_cast<const hv::MeshFilter*>(&c) || dynamic_cast<const hv::MeshRenderer*>(&c);
}

// After the copy's creation hooks have run (people hide their speech bubble, pick
// their look), every component but mesh filters and renderers goes, so nothing
// thinks, walks, falls or keeps a routine running while the picture is taken.
void stripToRenderers(hv::World& world, hv::SceneObject& obj) {
  for (auto& c : obj.components())
    if (c->alive() && !keptForDrawing(*c)) world.destroy(c.get());
  for (hv::Transform* child : obj.transform().children()) stripToRenderers(world, child->sceneObject());
}

void collectVertices(const hv::SceneObject& obj, std::vector<hv::Vec3>& out) {
  if (!obj.activeInHierarchy()) return;
  for (auto& c : obj.components()) {
    auto* r = dynamic_cast<hv::MeshRenderer*>(c.get());
    if (!r || !r->alive() || !r->enabled()) continue;
    auto mesh = r->drawnMesh();
    if (!mesh || mesh->vertices().empty()) continue;
    const hv::Mat4 m = r->transform().localToWorldMatrix();
    for (const auto& v : mesh->vertices()) out.push_back(hv::Vec3(m * hv::Vec4(v.position, 1)));
  }
  for (hv::Transform* child : obj.transform().children()) collectVertices(child->sceneObject(), out);
}

struct Shot {
  hv::Vec3 position;
  hv::Vec3 forward;
  float nearClip, farClip;
};

// Places the camera so that the points, seen from `toCamera`, are centred and their
// larger side covers kFill of the square picture.
Shot frame(const std::vector<hv::Vec3>& points, hv::Vec3 toCamera) {
  hv::Vec3 lo(1e30f), hi(-1e30f);
  for (const auto& p : points) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  const hv::Vec3 centre = (lo + hi) * 0.5f;
  const float radius = std::max(glm::length(hi - lo) * 0.5f, 1e-3f);
  const float t = std::tan(glm::radians(kFieldOfView) * 0.5f);
  const hv::Vec3 fwd = -toCamera;
  const hv::Vec3 right = glm::normalize(glm::cross(hv::Vec3(0, 1, 0), fwd));  // left-handed: +x right
  const hv::Vec3 up = glm::cross(fwd, right);
  hv::Vec3 target = centre;
  float dist = radius / std::sin(std::atan(t)) * 1.1f;
  // Perspective makes the fit depend on the distance: a few rounds converge.
  for (int round = 0; round < 8; ++round) {
    const hv::Vec3 eye = target - fwd * dist;
    float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
    for (const auto& p : points) {
      const hv::Vec3 v = p - eye;
      const float z = std::max(glm::dot(v, fwd), 1e-4f);
      const float x = glm::dot(v, right) / (z * t), y = glm::dot(v, up) / (z * t);
      x0 = std::min(x0, x), x1 = std::max(x1, x);
      y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    const float extent = std::max(std::max(x1 - x0, y1 - y0) * 0.5f, 1e-4f);
    target += (right * ((x0 + x1) * 0.5f) + up * ((y0 + y1) * 0.5f)) * (dist * t);
    dist *= extent / kFill;
  }
  Shot s;
  s.position = target - fwd * dist;
  s.forward = fwd;
  s.nearClip = std::max(0.01f, (dist - radius) * 0.5f);
  s.farClip = dist + radius * 2 + 1;
  return s;
}

uint8_t toByte(float v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

void pictureBackground(int x, int y, int size, uint8_t out[3]) {
  // Centred a little above the middle, where a standing figure's body is.
  const float fx = (float(x) + 0.5f) / float(size) - 0.5f;
  const float fy = (float(y) + 0.5f) / float(size) - 0.45f;
  float k = std::clamp(std::sqrt(fx * fx + fy * fy) / 0.72f, 0.f, 1.f);
  k = k * k * (3 - 2 * k);
  for (int c = 0; c < 3; ++c) out[c] = toByte(kBackCentre[c] + (kBackEdge[c] - kBackCentre[c]) * k);
}

std::optional<std::vector<std::string>> catalogueTemplatePaths(hv::World& world, const std::string& scene) {
  if (!world.scenes().loadScene(scene)) {
    hv::Log::error("Catalogue pictures: cannot load scene " + scene);
    return std::nullopt;
  }
  auto lists = world.findObjectsOfType<Halvane::SPAWN_lists>(true);
  if (lists.empty()) {
    hv::Log::error("Catalogue pictures: scene " + scene + " has no SPAWN_lists");
    return std::nullopt;
  }
  const Halvane::SPAWN_lists& cat = *lists.front();
  std::vector<std::string> out;
  std::set<std::string> seen;
  using M = Halvane::ArraySPAWNLIST;
  for (M mode : {M::Prop, M::NPC, M::OBX, M::Weapons, M::Tools, M::Maps})
    for (const hv::TemplateRef& ref : cat.listOf(mode))
      if (!ref.path().empty() && seen.insert(ref.path()).second) out.push_back(ref.path());
  return out;
}

struct PictureStudio::Impl {
  hv::World& world;
  hv::Renderer& renderer;
  int size, ss, big;
  hv::Camera* camera = nullptr;
  hv::Light* light = nullptr;

  Impl(hv::World& w, int n)
      : world(w),
        renderer(w.service<hv::Renderer>()),
        size(n),
        ss(PictureStudio::supersample(n)),
        big(n * ss) {
    hv::SceneObject* cam = world.createObject("PictureCamera");
    camera = cam->addComponent<hv::Camera>();
    camera->clearFlags = hv::CameraClearFlags::SolidColor;
    camera->fieldOfView = kFieldOfView;
    light = world.createObject("PictureLight")->addComponent<hv::Light>();
  }

  // One frame with the given light and background; the square at the bottom left
  // of the window, rows top to bottom.
  std::optional<hv::Image> pass(hv::Vec3 lightDir, hv::Color lightColor, float intensity, hv::Color ambient,
                                float background) {
    light->transform().setForward(lightDir);
    light->color = lightColor;
    light->intensity = intensity;
    hv::RenderEnvironment& env = renderer.environment();
    env.fog = false;
    env.skybox = nullptr;
    env.ambientLight = ambient;
    camera->backgroundColor = hv::Color(background, background, background, 1);
    world.frame();
    auto img = renderer.readPixels();
    if (!img || img->width < big || img->height < big) return std::nullopt;
    hv::Image out;
    out.width = out.height = big;
    out.rgba.resize(size_t(big) * big * 4);
    for (int y = 0; y < big; ++y) {
      const uint8_t* src = img->rgba.data() + (size_t(img->height - big + y) * img->width) * 4;
      std::copy(src, src + size_t(big) * 4, out.rgba.data() + size_t(y) * big * 4);
    }
    return out;
  }
};

PictureStudio::PictureStudio(hv::World& world, int size) : impl_(new Impl(world, size)) {
  // Nothing simulates while pictures are made.
  world.time().timeScale = 0;
}

PictureStudio::~PictureStudio() { delete impl_; }

int PictureStudio::supersample(int size) { return std::clamp(1536 / std::max(size, 1), 1, 4); }

std::optional<PictureStudio::Picture> PictureStudio::render(const std::string& templatePath,
                                                            std::string& error) {
  Impl& m = *impl_;
  hv::World& world = m.world;
  hv::SceneObject* tpl = world.templates().load(templatePath);
  if (!tpl) {
    error = "template not found";
    return std::nullopt;
  }
  hv::Window* win = hv::Window::current();
  if (!win || !m.renderer.hasContext() || win->width() < m.big || win->height() < m.big) {
    error = "no off-screen window of " + std::to_string(m.big) + " pixels to draw in";
    return std::nullopt;
  }
  // Walkers look along their +z; props are made to face the game's camera, at -z.
  const bool walker = tpl->getComponentInChildren<hv::NavAgent>(true) != nullptr;
  const hv::Vec3 front = walker ? hv::Vec3(0, 0, 1) : hv::Vec3(0, 0, -1);

  // Copied under an inactive stage, made live (creation hooks run), then stripped.
  hv::SceneObject* stage = world.createObject("PictureStage");
  stage->setActive(false);
  hv::SceneObject* copy = world.instantiate(*tpl, hv::Vec3(0), hv::Quat(1, 0, 0, 0), &stage->transform());
  stage->setActive(true);
  if (copy && copy->alive()) stripToRenderers(world, *copy);
  world.flushDestroyed();
  if (copy && !copy->alive()) copy = nullptr;

  std::vector<hv::Vec3> points;
  if (copy) collectVertices(*copy, points);
  // Whatever the creation hooks put into the world goes with the stage.
  auto cleanUp = [&] {
    std::vector<hv::SceneObject*> roots;
    world.forEachLiveObject([&](hv::SceneObject& o) {
      if (!o.parentObject() && &o != &m.camera->sceneObject() && &o != &m.light->sceneObject())
        roots.push_back(&o);
    });
    for (hv::SceneObject* o : roots) world.destroy(o);
    world.flushDestroyed();
  };
  if (points.empty()) {
    cleanUp();
    error = "nothing to draw (no active mesh renderers)";
    return std::nullopt;
  }

  // Things much deeper than wide read better from further round the side.
  hv::Vec3 lo(1e30f), hi(-1e30f);
  for (const auto& p : points) lo = glm::min(lo, p), hi = glm::max(hi, p);
  const hv::Vec3 ext = hi - lo;
  const float yaw = ext.z > 1.8f * ext.x ? kYawLong : kYaw;
  const hv::Vec3 side =
      glm::normalize(glm::cross(hv::Vec3(0, 1, 0), front));  // the object's right, seen from the front
  const float yr = glm::radians(yaw), pr = glm::radians(kPitch);
  const hv::Vec3 toCamera = glm::normalize((front * std::cos(yr) - side * std::sin(yr)) * std::cos(pr) +
                                           hv::Vec3(0, std::sin(pr), 0));
  const Shot shot = frame(points, toCamera);

  hv::Camera& cam = *m.camera;
  cam.transform().setPosition(shot.position);
  cam.transform().setForward(shot.forward);
  cam.nearClipPlane = shot.nearClip;
  cam.farClipPlane = shot.farClip;
  cam.rect = hv::Vec4(0, 0, float(m.big) / float(win->width()), float(m.big) / float(win->height()));

  const hv::Transform& ct = cam.transform();
  const hv::Vec3 keyDir = glm::normalize(ct.right() * 0.55f - ct.up() * 0.75f + ct.forward() * 0.55f);
  const hv::Vec3 fillDir = glm::normalize(-ct.right() * 0.8f - ct.up() * 0.15f + ct.forward() * 0.5f);
  const hv::Color none{0, 0, 0, 1};
  // The renderer draws one light, and lit colour is linear in the light, so the
  // fill is a second pass added to the key. Unlit surfaces show in every pass: the
  // pass without any light is taken off once. The key pass over black and over
  // white gives the coverage of each pixel.
  auto keyBlack = m.pass(keyDir, kKeyColor, kKeyIntensity, kAmbient, 0);
  auto keyWhite = m.pass(keyDir, kKeyColor, kKeyIntensity, kAmbient, 1);
  auto fill = m.pass(fillDir, kFillColor, kFillIntensity, none, 0);
  auto dark = m.pass(fillDir, kFillColor, 0, none, 0);
  cleanUp();
  if (!keyBlack || !keyWhite || !fill || !dark) {
    error = "the renderer gave no picture";
    return std::nullopt;
  }

  Picture pic;
  pic.name = tpl->name();
  hv::Image& img = pic.image;
  img.width = img.height = m.size;
  img.rgba.assign(size_t(m.size) * m.size * 4, 255);
  const int ss = m.ss;
  const float samples = float(ss * ss);
  for (int y = 0; y < m.size; ++y)
    for (int x = 0; x < m.size; ++x) {
      float sum[3] = {0, 0, 0}, cover = 0;
      for (int sy = 0; sy < ss; ++sy)
        for (int sx = 0; sx < ss; ++sx) {
          const size_t i = (size_t(y * ss + sy) * m.big + size_t(x * ss + sx)) * 4;
          float a = 0;
          for (int c = 0; c < 3; ++c) {
            a += 1.f - float(keyWhite->rgba[i + c] - keyBlack->rgba[i + c]) / 255.f;
            sum[c] += std::min(
                255.f, float(keyBlack->rgba[i + c]) + float(fill->rgba[i + c]) - float(dark->rgba[i + c]));
          }
          cover += std::clamp(a / 3.f, 0.f, 1.f);
        }
      uint8_t back[3];
      pictureBackground(x, y, m.size, back);
      const float alpha = cover / samples;
      uint8_t* out = &img.rgba[(size_t(y) * m.size + x) * 4];
      // Over black the samples are already multiplied by their coverage.
      for (int c = 0; c < 3; ++c) out[c] = toByte(sum[c] / samples + (1 - alpha) * float(back[c]));
    }
  return pic;
}

namespace {
// Why `name` cannot be a picture's file name; empty when it can.
std::string nameProblem(const std::string& name, const std::map<std::string, std::string>& taken) {
  if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
    return "its object name \"" + name + "\" cannot name a picture file";
  if (auto it = taken.find(name); it != taken.end())
    return "the picture name " + name + " is already taken by " + it->second;
  return {};
}
}  // namespace

int writeCataloguePictures(hv::World& world, const std::vector<std::string>& templatePaths,
                           const std::filesystem::path& outDir, int size) {
  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  if (ec) {
    hv::Log::error("Catalogue pictures: cannot create " + outDir.string() + ": " + ec.message());
    return int(templatePaths.size());
  }
  // Pictures a killed run was still writing are dropped before new ones are made.
  hv::files::removeStaleTemporaries(outDir);
  PictureStudio studio(world, size);
  std::map<std::string, std::string> byName;  // picture name -> the template that made it
  int failures = 0;
  for (const std::string& path : templatePaths) {
    std::string error;
    std::optional<PictureStudio::Picture> pic = studio.render(path, error);
    if (pic) error = nameProblem(pic->name, byName);
    if (!error.empty()) {
      hv::Log::error("Catalogue picture not made for " + path + ": " + error);
      ++failures;
      continue;
    }
    const std::filesystem::path file = outDir / (pic->name + ".png");
    if (!hv::savePng(file, pic->image)) {  // savePng wrote why
      ++failures;
      continue;
    }
    byName[pic->name] = path;
    hv::Log::info("Catalogue picture: " + path + " -> " + file.string() + " (" + std::to_string(size) + "x" +
                  std::to_string(size) + ")");
  }
  return failures;
}

int runCataloguePictures(const PictureOptions& o) {
  if (o.size < kMinPictureSize || o.size > kMaxPictureSize) {
    hv::Log::error("Catalogue pictures: size must be " + std::to_string(kMinPictureSize) + " to " +
                   std::to_string(kMaxPictureSize));
    return 2;
  }
  // Pictures are made off-screen unless told otherwise.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  const int big = o.size * PictureStudio::supersample(o.size);
  hv::WindowOptions wo;
  wo.title = "Halvane pictures";
  wo.width = wo.height = big;
  wo.vsync = false;
  wo.resizable = false;
  auto window = hv::Window::create(wo);
  if (!window) return 1;  // Window::create said why

  std::vector<std::string> paths = o.templates;
  if (paths.empty()) {
    // The catalogue is read from a World of its own, so the scene's cameras, lights
    // and map never get into the pictures.
    hv::World sceneWorld;
    sceneWorld.useVirtualClock(60);
    auto found = catalogueTemplatePaths(sceneWorld, o.scene);
    sceneWorld.quit();
    if (!found) return 1;
    paths = std::move(*found);
  }
  const std::filesystem::path out =
      o.outDir.empty() ? hv::Application::resourcesPath() / "SpawnListPictures" : o.outDir;
  hv::Log::info("Catalogue pictures: " + std::to_string(paths.size()) + " templates -> " + out.string());

  hv::World world;
  world.useVirtualClock(60);
  const int failures = writeCataloguePictures(world, paths, out, o.size);
  world.quit();
  if (failures > 0) hv::Log::error("Catalogue pictures: " + std::to_string(failures) + " not made");
  return failures > 0 ? 1 : 0;
}

}  // namespace halvane_app
