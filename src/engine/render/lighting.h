#pragma once
// Light and the scene's environment: fog, sky, ambient light.
// RenderSettings placed in a scene applies its values when it is enabled; game code
// changes them at run time through its World's renderer (Renderer::environment()).
#include <memory>

#include "engine/core/component.h"
#include "engine/core/reflect.h"

namespace hv {

class Material;

enum class LightType : uint8_t { Directional };
enum class FogMode : uint8_t { Linear, Exponential, ExponentialSquared };

class Light : public Component {
  HV_CLASS(Light, Component)
 public:
  LightType type = LightType::Directional;
  Color color{1, 0.96f, 0.88f, 1};
  float intensity = 1;
  void onEnable() override;
  void onDisable() override;
  static void reflect(ClassBuilder<Light>& c) {
    c.field("type", &Light::type).field("color", &Light::color).field("intensity", &Light::intensity);
  }
};

// The values the renderer draws with, one set per World.
struct RenderEnvironment {
  bool fog = false;
  Color fogColor{0.5f, 0.5f, 0.5f, 1};
  FogMode fogMode = FogMode::ExponentialSquared;
  float fogDensity = 0.01f;
  float fogStartDistance = 0;
  float fogEndDistance = 300;
  Color ambientLight{0.35f, 0.37f, 0.42f, 1};
  std::shared_ptr<Material> skybox;  // a "sky" material; null: the camera's background colour
};

class RenderSettings : public Component {
  HV_CLASS(RenderSettings, Component)
 public:
  bool fog = false;
  Color fogColor{0.5f, 0.5f, 0.5f, 1};
  FogMode fogMode = FogMode::ExponentialSquared;
  float fogDensity = 0.01f;
  float fogStartDistance = 0;
  float fogEndDistance = 300;
  Color ambientLight{0.35f, 0.37f, 0.42f, 1};
  MaterialRef skybox;

  // Copies this component's values into its World's environment.
  void apply() const;
  void onEnable() override { apply(); }

  static void reflect(ClassBuilder<RenderSettings>& c) {
    c.field("fog", &RenderSettings::fog)
        .field("fogColor", &RenderSettings::fogColor)
        .field("fogMode", &RenderSettings::fogMode)
        .field("fogDensity", &RenderSettings::fogDensity)
        .field("fogStartDistance", &RenderSettings::fogStartDistance)
        .field("fogEndDistance", &RenderSettings::fogEndDistance)
        .field("ambientLight", &RenderSettings::ambientLight)
        .field("skybox", &RenderSettings::skybox);
  }
};

}  // namespace hv

HV_ENUM_NAMES(hv::LightType, {"Directional", hv::LightType::Directional})
HV_ENUM_NAMES(hv::FogMode, {"Linear", hv::FogMode::Linear}, {"Exponential", hv::FogMode::Exponential},
              {"ExponentialSquared", hv::FogMode::ExponentialSquared})
