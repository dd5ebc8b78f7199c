/*
 * Reads pose sets from JSON text and works out a pose's offsets at a given time. load() looks in
 * the cache, then in registered texts, then on disk, and hands the text to parse(). That reads
 * parts, then poses, then the rest pose and guesses, because poses name parts, and the rest pose
 * and guesses name poses. A bad value costs an error line, and load() and parse() return a set
 * even on failure. When a figure is posed, FigurePose::evaluate() samples the curves with
 * PoseCurve::at() and its channels turn the samples into angles and moves.
 */
#include "engine/anim/pose_set.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>

#include "engine/anim/internal/content_reader.h"
#include "engine/base/log.h"
#include "engine/core/templates.h"
#include "engine/platform/files.h"
#include "engine/platform/resources.h"

namespace hv {

using json = nlohmann::json;
using anim_detail::ContentReader;

namespace {

constexpr float kTau = 6.2831853f;
// Larger angles, moves and factors than this are mistakes, not poses.
constexpr float kMaxValue = 1e5f;

float smooth(float x) {
  // The slope is 0 at both ends; x 0.25 gives 0.0625 * 2.5 = 0.156.
  x = std::clamp(x, 0.f, 1.f);
  return x * x * (3 - 2 * x);
}

std::string lower(std::string_view s) {
  std::string out(s);
  // tolower() accepts only EOF or values that fit an unsigned char, so a negative char must be
  // cast first.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::map<std::string, std::string, std::less<>>& sources() {
  static std::map<std::string, std::string, std::less<>> s;
  return s;
}
std::map<std::string, std::shared_ptr<const FigurePoseSet>, std::less<>>& cache() {
  static std::map<std::string, std::shared_ptr<const FigurePoseSet>, std::less<>> c;
  return c;
}

// A part's index is its place among the accepted names, not in the file: after ["a", 5, "b"], b
// has index 1. Channels and the poser's part list use that index.
void readParts(ContentReader& r, const json& doc, FigurePoseSet& out) {
  const json* list = r.array(doc, "parts");
  if (!list) return;
  LoadPathScope ps(r.ctx(), "parts");
  for (size_t i = 0; i < list->size(); ++i) {
    LoadPathScope is(r.ctx(), std::to_string(i));
    const json& p = (*list)[i];
    if (!p.is_string()) {
      r.wrong("a part name", p);
      continue;
    }
    std::string name = p.get<std::string>();
    if (name.empty()) {
      r.ctx().error("a part needs a name");
    } else if (out.partIndex(name) >= 0) {
      r.ctx().error("duplicate part \"" + name + "\"");
    } else if (out.parts.size() == kMaxPoseParts) {
      r.ctx().error("more than " + std::to_string(kMaxPoseParts) + " parts");
      return;
    } else {
      out.parts.push_back(std::move(name));
    }
  }
}

// Keys as read, with the numbers as written for the spans and changes between them.
struct Key {
  double time, value;
  bool smooth;
};

void buildSegments(const std::vector<Key>& keys, PoseCurve& c) {
  c.kind = PoseCurve::Kind::Keys;
  if (keys.empty()) return;
  c.firstTime = static_cast<float>(keys.front().time);
  c.firstValue = static_cast<float>(keys.front().value);
  c.lastTime = static_cast<float>(keys.back().time);
  c.lastValue = static_cast<float>(keys.back().value);
  // Keys at 0, 0.5 and 1 with values 0, 30 and 0 give two segments: span 0.5, start 0, change 30,
  // then span 0.5, start 30, change -30. A single key gives none, and at() then returns firstValue
  // at any time.
  for (size_t i = 0; i + 1 < keys.size(); ++i) {
    const Key &a = keys[i], &b = keys[i + 1];
    PoseCurve::Segment s;
    s.from = static_cast<float>(a.time);
    s.span = static_cast<float>(b.time - a.time);
    s.start = static_cast<float>(a.value);
    s.change = static_cast<float>(b.value - a.value);
    // The ease belongs to the key a segment arrives at, so one on the first key has no effect.
    s.smooth = b.smooth;
    s.fromZero = a.value == 0;
    s.toZero = b.value == 0;
    c.segments.push_back(s);
  }
}

void readKeys(ContentReader& r, const json& list, PoseCurve& c) {
  LoadPathScope ks(r.ctx(), "keys");
  std::vector<Key> keys;
  for (size_t i = 0; i < list.size(); ++i) {
    LoadPathScope is(r.ctx(), std::to_string(i));
    const json& k = list[i];
    if (!k.is_array() || k.size() < 2 || k.size() > 3) {
      r.ctx().error("expected [time, value] or [time, value, ease]");
      continue;
    }
    float t = 0, v = 0;
    bool ok;
    {
      LoadPathScope s(r.ctx(), "0");
      ok = r.number(k[0], t, 0, 1);
    }
    {
      LoadPathScope s(r.ctx(), "1");
      // The read stands before the && so that a bad value is reported even when the time was bad
      // too.
      ok = r.number(k[1], v, -kMaxValue, kMaxValue) && ok;
    }
    bool smoothEase = false;
    if (k.size() == 3) {
      LoadPathScope s(r.ctx(), "2");
      const std::string ease = k[2].is_string() ? k[2].get<std::string>() : "";
      if (ease == "smooth") {
        smoothEase = true;
      } else if (ease != "linear") {
        r.ctx().error("unknown ease (one of: linear, smooth)");
        ok = false;
      }
    }
    if (!ok) continue;
    // Compared as floats, since at() works with float times. Strictly rising times keep each span
    // above 0, which at() divides by. The bar is the last accepted key: of times 0, 0.5, 0.3 and
    // 0.6 only 0.3 is dropped.
    if (!keys.empty() && !(t > static_cast<float>(keys.back().time))) {
      LoadPathScope s(r.ctx(), "0");
      r.ctx().error("a key's time must come after the key before");
      continue;
    }
    keys.push_back({k[0].get<double>(), k[1].get<double>(), smoothEase});
  }
  if (list.empty()) r.ctx().error("a curve needs at least one key");
  buildSegments(keys, c);
}

// A broken curve stays, as the constant 0, so the coordinates that name it still
// find it.
PoseCurve readCurve(ContentReader& r, const json& v) {
  PoseCurve c;
  if (!r.object(v)) {
    c.kind = PoseCurve::Kind::Keys;
    return c;
  }
  r.keys(v, {"sine", "phase", "keys"});
  const bool sine = r.has(v, "sine"), keyed = r.has(v, "keys");
  if (sine == keyed) {
    r.ctx().error("a curve has either \"sine\" or \"keys\"");
    c.kind = PoseCurve::Kind::Keys;
    return c;
  }
  if (sine) {
    r.number(v, "sine", c.cycles, 0, 1000);
    r.number(v, "phase", c.phase, -1000, 1000);
    return c;
  }
  if (r.has(v, "phase")) {
    LoadPathScope s(r.ctx(), "phase");
    r.ctx().error("only a sine has a phase");
  }
  c.kind = PoseCurve::Kind::Keys;
  if (const json* list = r.array(v, "keys")) readKeys(r, *list, c);
  return c;
}

// moves tells readOffsets() whether the channel can change anything. A constant 0 is dropped
// there, since evaluate() clears the coordinates to 0 first.
PoseChannel readChannel(ContentReader& r, const json& v,
                        const std::map<std::string, int, std::less<>>& curves, bool& moves) {
  PoseChannel ch;
  moves = false;
  if (v.is_number()) {
    moves = r.number(v, ch.offset, -kMaxValue, kMaxValue) && ch.offset != 0;
    return ch;
  }
  if (!v.is_object()) {
    r.wrong("a number or a curve", v);
    return ch;
  }
  r.keys(v, {"curve", "from", "shape", "scale", "offset"});
  r.number(v, "scale", ch.scale, -kMaxValue, kMaxValue);
  r.number(v, "offset", ch.offset, -kMaxValue, kMaxValue);
  std::string name;
  r.str(v, "curve", name);
  auto it = curves.find(name);
  if (it == curves.end()) {
    LoadPathScope s(r.ctx(), "curve");
    r.ctx().error(name.empty() ? "no curve named" : "unknown curve \"" + name + "\"");
    moves = ch.offset != 0;
    return ch;
  }
  ch.curve = static_cast<int8_t>(it->second);
  moves = true;
  if (r.has(v, "from")) {
    LoadPathScope s(r.ctx(), "from");
    const json& f = v["from"];
    float a = 0, b = 0;
    if (!f.is_array() || f.size() != 2 || !f[0].is_number() || !f[1].is_number()) {
      r.ctx().error("expected [from, to]");
    } else if (r.number(f[0], a, -kMaxValue, kMaxValue) && r.number(f[1], b, -kMaxValue, kMaxValue)) {
      // Equal ends would make evaluate() divide by 0. A falling range is allowed: from [1, -1]
      // maps 0.5 to (0.5 - 1) / -2 = 0.25.
      if (a == b) {
        r.ctx().error("the range needs two different ends");
      } else {
        ch.remap = true;
        ch.from = a;
        ch.fromSpan = static_cast<float>(f[1].get<double>() - f[0].get<double>());
      }
    }
  }
  std::string shape;
  r.str(v, "shape", shape);
  if (shape == "abs") {
    ch.shape = PoseChannel::Shape::Abs;
  } else if (shape == "signedSquare") {
    ch.shape = PoseChannel::Shape::SignedSquare;
  } else if (!shape.empty() && shape != "plain") {
    LoadPathScope s(r.ctx(), "shape");
    r.ctx().error("unknown shape \"" + shape + "\" (one of: plain, abs, signedSquare)");
  }
  return ch;
}

// A part's (or the whole figure's) "euler" and "move".
void readOffsets(ContentReader& r, const json& v, int part,
                 const std::map<std::string, int, std::less<>>& curves, FigurePose& pose) {
  if (!r.object(v)) return;
  r.keys(v, {"euler", "move"});
  for (int m = 0; m < 2; ++m) {
    const char* key = m == 0 ? "euler" : "move";
    if (!r.has(v, key)) continue;
    LoadPathScope ks(r.ctx(), key);
    const json& xyz = v[key];
    if (!xyz.is_array() || xyz.size() != 3) {
      r.ctx().error("expected [x, y, z]");
      continue;
    }
    for (int axis = 0; axis < 3; ++axis) {
      LoadPathScope as(r.ctx(), std::to_string(axis));
      bool moves = false;
      PoseChannel ch = readChannel(r, xyz[static_cast<size_t>(axis)], curves, moves);
      if (!moves) continue;
      ch.part = static_cast<int8_t>(part);
      // 0 to 2 are the euler axes and 3 to 5 the move axes: move y is 1 * 3 + 1 = 4, which
      // evaluate() takes apart again with coord < 3 and coord % 3.
      ch.coord = static_cast<uint8_t>(m * 3 + axis);
      pose.channels.push_back(ch);
    }
  }
}

// Curves come first because channels refer to them by name. The names live only in the local map;
// the channels keep indices.
void readPose(ContentReader& r, const json& p, FigurePoseSet& set, FigurePose& pose) {
  r.keys(p, {"name", "note", "curves", "parts", "whole"});
  std::string note;
  r.str(p, "note", note);
  std::map<std::string, int, std::less<>> curves;
  if (r.has(p, "curves")) {
    LoadPathScope cs(r.ctx(), "curves");
    const json& list = p["curves"];
    if (r.object(list))
      for (auto it = list.begin(); it != list.end(); ++it) {
        LoadPathScope s(r.ctx(), it.key());
        // evaluate() holds its samples in an array of kMaxPoseCurves, so this limit keeps its
        // writes in bounds. A channel that names a curve past the limit gets an unknown curve
        // error.
        if (pose.curves.size() == kMaxPoseCurves) {
          r.ctx().error("more than " + std::to_string(kMaxPoseCurves) + " curves");
          break;
        }
        curves[it.key()] = static_cast<int>(pose.curves.size());
        pose.curves.push_back(readCurve(r, it.value()));
      }
  }
  if (r.has(p, "parts")) {
    LoadPathScope ps(r.ctx(), "parts");
    const json& parts = p["parts"];
    if (r.object(parts))
      for (auto it = parts.begin(); it != parts.end(); ++it) {
        LoadPathScope s(r.ctx(), it.key());
        const int part = set.partIndex(it.key());
        if (part < 0) {
          r.ctx().error("unknown part \"" + it.key() + "\" (not in the set's \"parts\")");
          continue;
        }
        readOffsets(r, it.value(), part, curves, pose);
      }
  }
  if (r.has(p, "whole")) {
    LoadPathScope s(r.ctx(), "whole");
    readOffsets(r, p["whole"], -1, curves, pose);
  }
}

void readPoses(ContentReader& r, const json& doc, FigurePoseSet& out) {
  const json* list = r.array(doc, "poses");
  if (!list) return;
  LoadPathScope ps(r.ctx(), "poses");
  for (size_t i = 0; i < list->size(); ++i) {
    LoadPathScope is(r.ctx(), std::to_string(i));
    const json& p = (*list)[i];
    if (!r.object(p)) continue;
    FigurePose pose;
    // Needs readParts() to have run, as evaluate() clears only this many parts.
    pose.partCount = static_cast<int>(out.parts.size());
    r.str(p, "name", pose.name);
    if (pose.name.empty() || pose.name == "none" || out.find(pose.name)) {
      LoadPathScope ns(r.ctx(), "name");
      r.ctx().error(pose.name.empty()     ? "a pose needs a name"
                    : pose.name == "none" ? "\"none\" means no pose and names none"
                                          : "duplicate pose \"" + pose.name + "\"");
      continue;
    }
    readPose(r, p, out, pose);
    out.poses.push_back(std::move(pose));
  }
}

int poseIndex(const FigurePoseSet& set, std::string_view name) {
  for (size_t i = 0; i < set.poses.size(); ++i)
    if (set.poses[i].name == name) return static_cast<int>(i);
  return -1;
}

// A pose name under key; -1 (with an error line unless absent) when there is none by it.
int readPoseName(ContentReader& r, const json& obj, const char* key, const FigurePoseSet& set) {
  std::string name;
  r.str(obj, key, name);
  if (name.empty()) return -1;
  const int i = poseIndex(set, name);
  if (i < 0) {
    LoadPathScope s(r.ctx(), key);
    r.ctx().error("unknown pose \"" + name + "\" (one of: " + set.poseNames() + ")");
  }
  return i;
}

void readGuesses(ContentReader& r, const json& doc, FigurePoseSet& out) {
  const json* list = r.array(doc, "guess");
  if (!list) return;
  LoadPathScope ps(r.ctx(), "guess");
  for (size_t i = 0; i < list->size(); ++i) {
    LoadPathScope is(r.ctx(), std::to_string(i));
    const json& g = (*list)[i];
    if (!r.object(g)) continue;
    r.keys(g, {"words", "pose"});
    FigurePoseSet::Guess guess;
    if (const json* words = r.array(g, "words")) {
      LoadPathScope ws(r.ctx(), "words");
      for (size_t k = 0; k < words->size(); ++k) {
        const json& w = (*words)[k];
        // An empty word would be found in every state name, so it is refused. Words are stored in
        // lower case because guess() lowers the text it searches.
        if (w.is_string() && !w.get<std::string>().empty()) {
          guess.words.push_back(lower(w.get<std::string>()));
        } else {
          LoadPathScope s(r.ctx(), std::to_string(k));
          r.wrong("a word", w);
        }
      }
    }
    guess.pose = readPoseName(r, g, "pose", out);
    if (guess.words.empty()) r.ctx().error("a guess needs words");
    // guess() indexes poses without a check, so a guess with an unknown pose must not be stored.
    if (guess.pose >= 0 && !guess.words.empty()) out.guesses.push_back(std::move(guess));
  }
}

}  // namespace

float PoseCurve::at(float t) const {
  if (kind == Kind::Sine) {
    // One unit of t is one full turn, times cycles, with phase added in radians: 2 cycles and
    // phase 0 peak first at t 0.125.
    float arg = kTau * t;
    if (cycles != 1) arg = arg * cycles;
    if (phase != 0) arg = arg + phase;
    return std::sin(arg);
  }
  if (segments.empty() || t < firstTime) return firstValue;
  if (t > lastTime) return lastValue;
  const Segment* s = &segments[0];
  // Ends on the last segment that starts at or before t, so at an inner key's exact time the
  // segment leaving it is used, with u 0.
  for (size_t i = 1; i < segments.size() && segments[i].from <= t; ++i) s = &segments[i];
  const float u = (t - s->from) / s->span;
  const float e = s->smooth ? smooth(u) : u;
  if (s->fromZero) return s->change * e;
  // When the segment ends at 0, change is -start, so the sum reduces to start * (1 - e): start 30
  // at e 0.25 gives 22.5.
  return s->toZero ? s->start * (1 - e) : s->start + s->change * e;
}

void FigurePose::evaluate(float nt, bool loop, PoseOffsets& out) const {
  for (int i = 0; i < partCount; ++i) out.parts[static_cast<size_t>(i)] = PartOffset{};
  out.whole = PartOffset{};
  // A looping time keeps its fraction, so 2.25 gives 0.25, -0.25 gives 0.75 and exactly 1 wraps to
  // 0. Otherwise the time is held at the ends: 1.7 gives 1.
  const float t = loop ? nt - std::floor(nt) : std::clamp(nt, 0.f, 1.f);
  float values[kMaxPoseCurves];
  for (size_t i = 0; i < curves.size(); ++i) values[i] = curves[i].at(t);
  for (const PoseChannel& c : channels) {
    float v = c.offset;
    if (c.curve >= 0) {
      float x = values[c.curve];
      if (c.remap) x = std::min(1.f, std::max(0.f, (x - c.from) / c.fromSpan));
      switch (c.shape) {
        case PoseChannel::Shape::Plain: v = c.scale * x; break;
        case PoseChannel::Shape::Abs: v = c.scale * std::abs(x); break;
        // The square keeps its sign: x -0.5 with scale 20 gives 20 * -0.5 * 0.5 = -5, where the
        // plain shape gives -10.
        case PoseChannel::Shape::SignedSquare: v = c.scale * x * std::abs(x); break;
      }
      if (c.offset != 0) v = c.offset + v;
    }
    PartOffset& p = c.part < 0 ? out.whole : out.parts[static_cast<size_t>(c.part)];
    (c.coord < 3 ? p.euler : p.move)[c.coord % 3] = v;
  }
}

const FigurePose* FigurePoseSet::find(std::string_view name) const {
  const int i = poseIndex(*this, name);
  return i >= 0 ? &poses[static_cast<size_t>(i)] : nullptr;
}

int FigurePoseSet::partIndex(std::string_view name) const {
  for (size_t i = 0; i < parts.size(); ++i)
    if (parts[i] == name) return static_cast<int>(i);
  return -1;
}

// The first guess in file order with a matching word wins, so narrower words belong earlier. Words
// match anywhere in the text: "run" also hits a state called Trunk. The space between name and tag
// keeps a word without spaces from matching across the two.
const FigurePose* FigurePoseSet::guess(std::string_view stateName, std::string_view tag) const {
  const std::string s = lower(stateName) + " " + lower(tag);
  for (const Guess& g : guesses)
    for (const std::string& w : g.words)
      if (s.find(w) != std::string::npos) return &poses[static_cast<size_t>(g.pose)];
  return nullptr;
}

std::string FigurePoseSet::poseNames() const {
  std::string names;
  for (const FigurePose& p : poses) names += (names.empty() ? "" : ", ") + p.name;
  return names;
}

std::shared_ptr<const FigurePoseSet> FigurePoseSet::parse(std::string_view text, std::string label,
                                                          std::string path) {
  auto out = std::make_shared<FigurePoseSet>();
  out->path = std::move(path);
  LoadContext ctx(std::move(label));
  json doc;
  // An unreadable document still gives a set, empty but for its path, so callers need no null
  // check.
  if (!readContentDocument(text, doc, ctx, {"format", "note", "parts", "rest", "guess", "poses"})) return out;
  ContentReader r(ctx);
  std::string note;
  r.str(doc, "note", note);
  readParts(r, doc, *out);
  readPoses(r, doc, *out);
  out->rest = readPoseName(r, doc, "rest", *out);
  // poseNow() starts each posing from these values, so the rest pose at time 0 is worked out once
  // here, after the poses and the rest index are known.
  if (const FigurePose* rest = out->restPose()) rest->evaluate(0, true, out->restAtStart);
  readGuesses(r, doc, *out);
  return out;
}

// Only looks for a registered text or a file; true does not say that it parses.
bool FigurePoseSet::exists(std::string_view path) {
  return sources().count(path) || !Resources::resolve(path, {".poses.json"}).empty();
}

std::shared_ptr<const FigurePoseSet> FigurePoseSet::load(std::string_view path) {
  if (auto it = cache().find(path); it != cache().end()) return it->second;
  std::shared_ptr<const FigurePoseSet> set;
  if (auto src = sources().find(path); src != sources().end()) {
    set = parse(src->second, std::string(path) + ".poses.json", std::string(path));
  } else {
    std::filesystem::path file = Resources::resolve(path, {".poses.json"});
    std::optional<std::string> text;
    if (!file.empty()) text = files::readText(file);
    if (!text) {
      Log::error("Pose set not found: " + std::string(path));
      // The empty set is cached like a good one, so a missing file logs one error rather than one
      // per load(). A file added later has no effect until clearCache() is called.
      auto empty = std::make_shared<FigurePoseSet>();
      empty->path = std::string(path);
      set = std::move(empty);
    } else {
      set = parse(*text, anim_detail::contentLabel(file), std::string(path));
    }
  }
  cache()[std::string(path)] = set;
  return set;
}

void FigurePoseSet::registerSource(std::string path, std::string text) {
  // Makes the next load() parse the new text, and has to come before path is moved from. Sets
  // already handed out do not change; their holders keep the old one through the shared pointer.
  cache().erase(path);
  sources()[std::move(path)] = std::move(text);
}

// Registered texts stay, and sets still held elsewhere live on.
void FigurePoseSet::clearCache() { cache().clear(); }

}  // namespace hv
