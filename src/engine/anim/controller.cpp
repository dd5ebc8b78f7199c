/*
 * Turns the JSON text of an animation controller into an AnimatorController and keeps the result
 * for later loads of the same path. load() looks in the cache, then among the registered texts,
 * then on disk, and hands what it finds to parse(), which reads the pose set, the parameters and
 * then the layers. Names become list positions as they are met, so whatever is referred to has to
 * be read before what refers to it. Bad entries are logged and then dropped or left at defaults,
 * so a caller gets a controller, possibly an empty one, rather than null. The two maps are shared
 * without a lock, so they belong to the main thread.
 */
#include "engine/anim/controller.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/anim/internal/content_reader.h"
#include "engine/anim/pose_set.h"
#include "engine/base/log.h"
#include "engine/core/templates.h"
#include "engine/platform/files.h"
#include "engine/platform/resources.h"

namespace hv {

using json = nlohmann::json;

namespace {

// Built on first use, so a text can be registered even during static initialization. std::less<>
// lets find() take a string_view without making a string.
std::map<std::string, std::string, std::less<>>& sources() {
  static std::map<std::string, std::string, std::less<>> s;
  return s;
}
std::map<std::string, std::shared_ptr<const AnimatorController>, std::less<>>& cache() {
  static std::map<std::string, std::shared_ptr<const AnimatorController>, std::less<>> c;
  return c;
}

using Reader = anim_detail::ContentReader;

// Has to run before the layers are read, as conditions store a parameter's position in this list.
// Skipped entries take no position: if entry 0 has no name, entry 1 of the file becomes parameter
// 0.
void readParameters(Reader& r, const json& doc, AnimatorController& out) {
  const json* list = r.array(doc, "parameters");
  if (!list) return;
  LoadPathScope ps(r.ctx(), "parameters");
  for (size_t i = 0; i < list->size(); ++i) {
    LoadPathScope is(r.ctx(), std::to_string(i));
    const json& p = (*list)[i];
    if (!r.object(p)) continue;
    r.keys(p, {"name", "type", "default"});
    AnimParameter param;
    r.str(p, "name", param.name);
    if (param.name.empty()) {
      r.ctx().error("a parameter needs a name");
      continue;
    }
    // The first of two equal names stays, with its type and default.
    if (out.findParameter(param.name) >= 0) {
      LoadPathScope s(r.ctx(), "name");
      r.ctx().error("duplicate parameter \"" + param.name + "\"");
      continue;
    }
    std::string type = "bool";
    r.str(p, "type", type);
    if (type == "bool")
      param.type = ParamType::Bool;
    else if (type == "int")
      param.type = ParamType::Int;
    else if (type == "float")
      param.type = ParamType::Float;
    else if (type == "trigger")
      param.type = ParamType::Trigger;
    else {
      // The parameter is still added, as a bool, so conditions that name it do not fail as unknown
      // too; its default is then read as a bool.
      LoadPathScope s(r.ctx(), "type");
      r.ctx().error("unknown type \"" + type + "\" (one of: bool, int, float, trigger)");
    }
    if (r.has(p, "default")) {
      LoadPathScope s(r.ctx(), "default");
      const json& d = p["default"];
      // Each type's default ends up in one float, with true as 1 and false as 0. A value of the
      // wrong type is reported and leaves 0.
      switch (param.type) {
        case ParamType::Bool:
        case ParamType::Trigger:
          if (d.is_boolean())
            param.defaultValue = d.get<bool>() ? 1.f : 0.f;
          else
            r.wrong("true or false", d);
          break;
        case ParamType::Int:
          if (d.is_number_integer() && d.get<int64_t>() >= INT32_MIN && d.get<int64_t>() <= INT32_MAX)
            param.defaultValue = static_cast<float>(d.get<int64_t>());
          else
            r.wrong("a 32-bit integer", d);
          break;
        case ParamType::Float:
          if (d.is_number())
            param.defaultValue = d.get<float>();
          else
            r.wrong("a number", d);
          break;
      }
    }
    out.parameters.push_back(std::move(param));
  }
}

void readEvents(Reader& r, const json& s, AnimState& state) {
  const json* list = r.array(s, "events");
  if (!list) return;
  LoadPathScope ps(r.ctx(), "events");
  for (size_t i = 0; i < list->size(); ++i) {
    LoadPathScope is(r.ctx(), std::to_string(i));
    const json& e = (*list)[i];
    if (!r.object(e)) continue;
    r.keys(e, {"time", "method", "arg"});
    AnimEvent ev;
    r.number(e, "time", ev.time, 0, 1);
    r.str(e, "method", ev.method);
    if (ev.method.empty()) {
      r.ctx().error("an event needs a method");
      continue;
    }
    if (r.has(e, "arg")) {
      LoadPathScope as(r.ctx(), "arg");
      const json& a = e["arg"];
      // Integers are tested first because is_number() is true for them as well; the other way
      // round, an arg of 1 would arrive as a float.
      if (a.is_number_integer())
        ev.arg = static_cast<int>(a.get<int64_t>());
      else if (a.is_number())
        ev.arg = a.get<float>();
      else if (a.is_string())
        ev.arg = a.get<std::string>();
      else
        r.wrong("a number or a string", a);
    }
    state.events.push_back(std::move(ev));
  }
  // Stable, so events at the same time keep their file order: A at 0.5, B at 0.2, C at 0.5 become
  // B, A, C.
  std::stable_sort(state.events.begin(), state.events.end(),
                   [](const AnimEvent& a, const AnimEvent& b) { return a.time < b.time; });
}

// Pose names are checked unless the controller's pose set is missing (its own
// error line says so).
void readStates(Reader& r, const json& l, const AnimatorController& ctl, bool checkPoses, AnimLayer& layer) {
  const json* list = r.array(l, "states");
  if (!list) return;
  LoadPathScope ps(r.ctx(), "states");
  for (size_t i = 0; i < list->size(); ++i) {
    LoadPathScope is(r.ctx(), std::to_string(i));
    const json& s = (*list)[i];
    if (!r.object(s)) continue;
    r.keys(s, {"name", "tag", "clip", "length", "loop", "speed", "pose", "events"});
    AnimState state;
    r.str(s, "name", state.name);
    if (state.name.empty()) {
      r.ctx().error("a state needs a name");
      continue;
    }
    // Refusing the second state of a name keeps findState() unambiguous for transitions and the
    // default state.
    if (layer.findState(state.name) >= 0) {
      LoadPathScope ns(r.ctx(), "name");
      r.ctx().error("duplicate state \"" + state.name + "\"");
      continue;
    }
    r.str(s, "tag", state.tag);
    r.str(s, "clip", state.clip);
    r.number(s, "length", state.length, 0.001f, 3600);
    r.boolean(s, "loop", state.loop);
    r.number(s, "speed", state.speed, -100, 100);
    std::string pose;
    r.str(s, "pose", pose);
    // Named, or else guessed from the state's name and tag; "none" is neither.
    const FigurePoseSet* poses = ctl.poses.get();
    // A named pose is looked up first. If that finds nothing, the error is logged and the guess
    // below still runs, so a misspelt pose may end up as a guessed one. With "none" both steps are
    // skipped and the pose stays null.
    if (pose != "none") {
      if (!pose.empty()) {
        state.pose = poses ? poses->find(pose) : nullptr;
        if (!state.pose && checkPoses) {
          LoadPathScope pz(r.ctx(), "pose");
          r.ctx().error(poses ? "unknown pose \"" + pose + "\" (one of: none, " + poses->poseNames() + ")"
                              : "pose \"" + pose + "\" without a pose set (the controller's \"poses\")");
        }
      }
      if (!state.pose && poses) state.pose = poses->guess(state.name, state.tag);
    }
    readEvents(r, s, state);
    layer.states.push_back(std::move(state));
  }
}

// False means the condition could not be used, and the caller then drops the whole transition:
// keeping it with one condition fewer would let it be taken when it should not be. A missing
// "param" leaves the name empty, which no parameter has, so it is reported as unknown.
bool readCondition(Reader& r, const json& c, const AnimatorController& ctl, AnimCondition& out) {
  if (!r.object(c)) return false;
  r.keys(c, {"param", "op", "value"});
  std::string name, op;
  r.str(c, "param", name);
  out.param = ctl.findParameter(name);
  if (out.param < 0) {
    LoadPathScope s(r.ctx(), "param");
    r.ctx().error("unknown parameter \"" + name + "\"");
    return false;
  }
  const ParamType type = ctl.parameters[static_cast<size_t>(out.param)].type;
  out.intParam = type == ParamType::Int;
  r.str(c, "op", op);
  // Without an op, a trigger gets "set", a bool "true", and an int or float "equals".
  if (op.empty()) op = type == ParamType::Trigger ? "set" : type == ParamType::Bool ? "true" : "equals";
  static const std::pair<const char*, ConditionOp> ops[] = {
      {"true", ConditionOp::True},       {"false", ConditionOp::False},
      {"equals", ConditionOp::Equals},   {"notEquals", ConditionOp::NotEquals},
      {"greater", ConditionOp::Greater}, {"less", ConditionOp::Less},
      {"set", ConditionOp::Set}};
  bool found = false;
  for (auto& [n, o] : ops)
    if (op == n) {
      out.op = o;
      found = true;
    }
  if (!found) {
    LoadPathScope s(r.ctx(), "op");
    r.ctx().error("unknown op \"" + op + "\"");
    return false;
  }
  const bool boolish = type == ParamType::Bool || type == ParamType::Trigger;
  const bool opBool = out.op == ConditionOp::True || out.op == ConditionOp::False;
  // Three mismatches are refused: "set" on anything but a trigger or another op on a trigger, a
  // bool with an op other than true or false, and a number with true or false. For instance
  // "greater" on a trigger fails the first test, since true != false, and "equals" on a bool fails
  // the second.
  if ((type == ParamType::Trigger) != (out.op == ConditionOp::Set) || (type == ParamType::Bool && !opBool) ||
      (!boolish && opBool)) {
    LoadPathScope s(r.ctx(), "op");
    r.ctx().error("op \"" + op + "\" does not apply to parameter \"" + name + "\"");
    return false;
  }
  if (!boolish) {
    if (!r.has(c, "value")) {
      r.ctx().error("a comparison needs a value");
      return false;
    }
    r.number(c, "value", out.value);
  }
  return true;
}

// Needs the layer's states and the controller's parameters already read. One faulty part only
// clears `ok` and reading goes on, so the other faults of the same transition are logged in the
// same load.
void readTransitions(Reader& r, const json& l, const AnimatorController& ctl, AnimLayer& layer) {
  const json* list = r.array(l, "transitions");
  if (!list) return;
  LoadPathScope ps(r.ctx(), "transitions");
  std::vector<AnimTransition> any, fromState;
  for (size_t i = 0; i < list->size(); ++i) {
    LoadPathScope is(r.ctx(), std::to_string(i));
    const json& t = (*list)[i];
    if (!r.object(t)) continue;
    r.keys(t, {"from", "to", "conditions", "exitTime", "duration"});
    AnimTransition tr;
    std::string from, to;
    r.str(t, "from", from);
    r.str(t, "to", to);
    bool ok = true;
    if (from != "*") {
      tr.from = layer.findState(from);
      // A failed lookup gives -1, which is also the mark of an any-state transition; clearing `ok`
      // is what stops a misspelt "from" being taken as "*". A missing "from" is an empty name and
      // ends here too.
      if (tr.from < 0) {
        LoadPathScope s(r.ctx(), "from");
        r.ctx().error("unknown state \"" + from + "\"");
        ok = false;
      }
    }
    tr.to = layer.findState(to);
    if (tr.to < 0) {
      LoadPathScope s(r.ctx(), "to");
      r.ctx().error("unknown state \"" + to + "\"");
      ok = false;
    }
    if (const json* conds = r.array(t, "conditions")) {
      LoadPathScope cs(r.ctx(), "conditions");
      for (size_t k = 0; k < conds->size(); ++k) {
        LoadPathScope ks(r.ctx(), std::to_string(k));
        AnimCondition c;
        if (readCondition(r, (*conds)[k], ctl, c))
          tr.conditions.push_back(c);
        else
          ok = false;
      }
    }
    r.number(t, "exitTime", tr.exitTime, 0, 1e6f);
    r.number(t, "duration", tr.duration, 0, 60);
    // Tested only while `ok` holds, because a refused condition also leaves the list empty and has
    // had its own error. An exit time of 0 counts as one; the default of -1 does not.
    if (ok && tr.conditions.empty() && tr.exitTime < 0) {
      r.ctx().error("a transition needs a condition or an exit time");
      ok = false;
    }
    if (ok) (tr.from < 0 ? any : fromState).push_back(std::move(tr));
  }
  // Any-state transitions go ahead of the rest, each group in file order: Idle to Walk, * to Hit,
  // Walk to Idle become * to Hit, Idle to Walk, Walk to Idle.
  layer.transitions = std::move(any);
  for (auto& t : fromState) layer.transitions.push_back(std::move(t));
}

// Per state, the transitions an animator in it would try, kept in list order.
void indexTransitions(AnimLayer& layer) {
  // The offsets start with 0 and gain one end per state. With states Idle and Walk and transitions
  // 0: * to Walk, 1: Idle to Walk, 2: Walk to Idle, tryOrder becomes 0, 1, 2 and tryFrom 0, 2, 3.
  // The entries are positions in `transitions`, so changing that list afterwards means building
  // them again.
  layer.tryFrom.assign(1, 0);
  layer.tryOrder.clear();
  for (size_t s = 0; s < layer.states.size(); ++s) {
    const int state = static_cast<int>(s);
    for (size_t i = 0; i < layer.transitions.size(); ++i) {
      const AnimTransition& t = layer.transitions[i];
      // Only an any-state transition is left out for leading to the state itself; one that names
      // the same state as "from" and "to" is kept.
      if (t.from >= 0 ? t.from == state : t.to != state) layer.tryOrder.push_back(static_cast<uint32_t>(i));
    }
    layer.tryFrom.push_back(static_cast<uint32_t>(layer.tryOrder.size()));
  }
}

void readLayers(Reader& r, const json& doc, bool checkPoses, AnimatorController& out) {
  const json* list = r.array(doc, "layers");
  if (!list) return;
  LoadPathScope ps(r.ctx(), "layers");
  for (size_t i = 0; i < list->size(); ++i) {
    LoadPathScope is(r.ctx(), std::to_string(i));
    const json& l = (*list)[i];
    AnimLayer layer;
    layer.name = "Layer " + std::to_string(i);
    if (r.object(l)) {
      r.keys(l, {"name", "weight", "defaultState", "states", "transitions"});
      r.str(l, "name", layer.name);
      r.number(l, "weight", layer.weight, 0, 1);
      readStates(r, l, out, checkPoses, layer);
      std::string def;
      r.str(l, "defaultState", def);
      // The first state is the default, and stays so when "defaultState" names an unknown one.
      layer.defaultState = layer.states.empty() ? -1 : 0;
      if (!def.empty()) {
        int d = layer.findState(def);
        if (d < 0) {
          LoadPathScope s(r.ctx(), "defaultState");
          r.ctx().error("unknown state \"" + def + "\"");
        } else {
          layer.defaultState = d;
        }
      }
      readTransitions(r, l, out, layer);
    } else {
      // The field's own default is 0, which would point into an empty state list.
      layer.defaultState = -1;
    }
    // Runs for a failed layer as well, so that tryFrom still has its one leading entry.
    indexTransitions(layer);
    // A layer that failed still counts, so layer indexes in game code stay right.
    out.layers.push_back(std::move(layer));
  }
}

}  // namespace

int AnimLayer::findState(std::string_view n) const {
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == n) return static_cast<int>(i);
  return -1;
}

int AnimatorController::findParameter(std::string_view n) const {
  for (size_t i = 0; i < parameters.size(); ++i)
    if (anim_detail::sameText(parameters[i].name, n)) return static_cast<int>(i);
  return -1;
}

std::shared_ptr<const AnimatorController> AnimatorController::parse(std::string_view text, std::string label,
                                                                    std::string path) {
  auto out = std::make_shared<AnimatorController>();
  // Set before anything can fail: Animator::ensure() compares this path with its own, and a
  // mismatch would make it rebind on every call.
  out->path = std::move(path);
  LoadContext ctx(std::move(label));
  json doc;
  if (!readContentDocument(text, doc, ctx, {"format", "poses", "parameters", "layers"})) return out;
  Reader r(ctx);
  std::string poses;
  r.str(doc, "poses", poses);
  // Leaving out "poses" counts as found, so a state that names a pose without a set still gets its
  // error; only an unknown set silences those.
  const bool posesFound = poses.empty() || FigurePoseSet::exists(poses);
  if (!poses.empty()) {
    if (posesFound) {
      out->poses = FigurePoseSet::load(poses);
    } else {
      LoadPathScope s(ctx, "poses");
      ctx.error("unknown pose set \"" + poses + "\"");
    }
  }
  readParameters(r, doc, *out);
  readLayers(r, doc, posesFound, *out);
  return out;
}

std::shared_ptr<const AnimatorController> AnimatorController::load(std::string_view path) {
  if (auto it = cache().find(path); it != cache().end()) return it->second;
  std::shared_ptr<const AnimatorController> ctl;
  // A registered text wins over a file of the same path.
  if (auto src = sources().find(path); src != sources().end()) {
    ctl = parse(src->second, std::string(path) + ".controller.json", std::string(path));
  } else {
    std::filesystem::path file = Resources::resolve(path, {".controller.json"});
    std::optional<std::string> text;
    if (!file.empty()) text = files::readText(file);
    if (!text) {
      Log::error("Animation controller not found: " + std::string(path));
      // The empty controller is cached like a real one, so a missing file is logged once and not
      // looked for again until its cache entry is removed.
      auto empty = std::make_shared<AnimatorController>();
      empty->path = std::string(path);
      ctl = std::move(empty);
    } else {
      ctl = parse(*text, anim_detail::contentLabel(file), std::string(path));
    }
  }
  cache()[std::string(path)] = ctl;
  return ctl;
}

// Takes effect at the next load() of the path. Animators already bound share ownership of their
// controller and compare only paths, so they keep the old one until they rebind.
void AnimatorController::registerSource(std::string path, std::string text) {
  // Has to come first, since the next line moves `path` away.
  cache().erase(path);
  sources()[std::move(path)] = std::move(text);
}

// Registered texts stay, and are parsed again when next loaded.
void AnimatorController::clearCache() { cache().clear(); }

}  // namespace hv
