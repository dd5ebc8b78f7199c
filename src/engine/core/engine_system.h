#pragma once
// The seams of the main loop where the engine's modules plug in (input, physics,
// rendering, audio). A module registers one system with the World; the loop calls
// it at fixed points of every frame.
namespace hv {

class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  // Systems run in this order within each phase, lower first (equal: first made
  // first). Input 0, navigation 50, physics 100, rendering 100, interface 200.
  virtual int order() const { return 100; }
  virtual void beginFrame() {}               // read input
  virtual void physicsStep(float /*dt*/) {}  // step the simulation once
  virtual void afterPhysicsStep() {}         // deliver contact callbacks
  virtual void render() {}
  virtual void endFrame() {}
  virtual void shutdown() {}
};

}  // namespace hv
