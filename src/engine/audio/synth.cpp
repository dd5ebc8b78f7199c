/*
 * Turns a JSON recipe into a mono clip at the mixer's own rate. synthesize has Reader copy checked
 * values over the defaults of plain Layer structs, then render adds one layer after another into a
 * shared float buffer, and normalise sets the level of the finished sum. Problems are reported
 * through the LoadContext, where nested path scopes name the place, and reading goes on after
 * them. The noise layers draw from one generator in turn, so the order of layers is part of the
 * sound.
 */
#include "engine/audio/synth.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/random.h"
#include "engine/core/reflect.h"
#include "engine/core/templates.h"

namespace hv {

using json = nlohmann::json;

namespace {

constexpr double kTau = 6.283185307179586;
// Samples are made at the mixer's frequency, so at pitch 1 a voice steps through them one frame at
// a time.
constexpr float kRate = static_cast<float>(kMixerFrequency);

enum class Wave { Sine, Square, Saw, Triangle, Noise };
enum class FilterType { None, Lowpass, Highpass, Bandpass };

struct Envelope {
  float attack = 0.002f, decay = 0, sustain = 1, release = 0.01f;
};
struct Filter {
  FilterType type = FilterType::None;
  // cutoffEnd below 0 means no sweep. The reader accepts nothing under 10 there, so a recipe
  // cannot write the marker itself.
  float cutoff = 1000, cutoffEnd = -1, q = 0.7071f;
};
struct Layer {
  Wave wave = Wave::Sine;
  // The -1 values mark what the recipe left out: no frequency sweep, and a duration that runs to
  // the end of the clip. A duration of 0 is a real value and gives a silent layer.
  float frequency = 440, frequencyEnd = -1, start = 0, duration = -1, volume = 1;
  float vibratoRate = 0, vibratoDepth = 0;
  Envelope env;
  Filter filter;
};

class Reader {
 public:
  explicit Reader(LoadContext& ctx) : ctx(ctx) {}
  LoadContext& ctx;

  // Reports each key outside the list under its own path but stops nothing: the known keys beside
  // it are still read.
  void keys(const json& o, std::initializer_list<std::string_view> allowed) {
    for (auto it = o.begin(); it != o.end(); ++it)
      if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end()) {
        LoadPathScope s(ctx, it.key());
        ctx.error("unknown key");
      }
  }
  // Writes out only when the key is present and its value passes; otherwise out keeps what the
  // caller put there, which is how the struct defaults survive.
  void num(const json& o, const char* key, float& out, float min, float max) {
    if (!o.contains(key)) return;
    LoadPathScope s(ctx, key);
    const json& v = o[key];
    if (!v.is_number()) {
      ctx.error(std::string("expected a number, got ") + v.type_name());
      return;
    }
    const double d = v.get<double>();
    // The check is made on the double, before narrowing, so a number too big for a float is
    // refused and never converted.
    if (!std::isfinite(d) || d < min || d > max) {
      ctx.error("out of range (" + std::to_string(min) + " to " + std::to_string(max) + ")");
      return;
    }
    out = static_cast<float>(d);
  }
  // True means the key is there and holds an object, so the caller may index it. A missing key is
  // silent, since these blocks are optional. The path scope here ends on return, so the caller
  // opens its own for the block's contents.
  bool obj(const json& o, const char* key) {
    if (!o.contains(key)) return false;
    if (o[key].is_object()) return true;
    LoadPathScope s(ctx, key);
    ctx.error(std::string("expected an object, got ") + o[key].type_name());
    return false;
  }
  // The table drives both the match and the message, so a new name needs only a new row. A value
  // that is not a string matches no row and gets the same error, for example "expected one of:
  // lowpass, highpass, bandpass".
  template <typename E, size_t N>
  void choice(const json& o, const char* key, E& out, const std::pair<const char*, E> (&names)[N]) {
    if (!o.contains(key)) return;
    LoadPathScope s(ctx, key);
    const json& v = o[key];
    std::string all;
    for (auto& [n, e] : names) {
      if (v.is_string() && v.get<std::string>() == n) {
        out = e;
        return;
      }
      all += (all.empty() ? "" : ", ") + std::string(n);
    }
    ctx.error("expected one of: " + all);
  }
};

Layer readLayer(Reader& r, const json& l) {
  static const std::pair<const char*, Wave> waves[] = {{"sine", Wave::Sine},
                                                       {"square", Wave::Square},
                                                       {"saw", Wave::Saw},
                                                       {"triangle", Wave::Triangle},
                                                       {"noise", Wave::Noise}};
  static const std::pair<const char*, FilterType> filters[] = {{"lowpass", FilterType::Lowpass},
                                                               {"highpass", FilterType::Highpass},
                                                               {"bandpass", FilterType::Bandpass}};
  Layer layer;
  r.keys(l, {"wave", "frequency", "frequencyEnd", "start", "duration", "volume", "vibrato", "envelope",
             "filter"});
  r.choice(l, "wave", layer.wave, waves);
  r.num(l, "frequency", layer.frequency, 1, 20000);
  r.num(l, "frequencyEnd", layer.frequencyEnd, 1, 20000);
  r.num(l, "start", layer.start, 0, kMaxRecipeSeconds);
  r.num(l, "duration", layer.duration, 0, kMaxRecipeSeconds);
  r.num(l, "volume", layer.volume, 0, 10);
  if (r.obj(l, "vibrato")) {
    LoadPathScope s(r.ctx, "vibrato");
    const json& v = l["vibrato"];
    r.keys(v, {"rate", "depth"});
    r.num(v, "rate", layer.vibratoRate, 0, 100);
    r.num(v, "depth", layer.vibratoDepth, 0, 1);
  }
  if (r.obj(l, "envelope")) {
    LoadPathScope s(r.ctx, "envelope");
    const json& e = l["envelope"];
    r.keys(e, {"attack", "decay", "sustain", "release"});
    r.num(e, "attack", layer.env.attack, 0, kMaxRecipeSeconds);
    r.num(e, "decay", layer.env.decay, 0, kMaxRecipeSeconds);
    r.num(e, "sustain", layer.env.sustain, 0, 1);
    r.num(e, "release", layer.env.release, 0, kMaxRecipeSeconds);
  }
  if (r.obj(l, "filter")) {
    LoadPathScope s(r.ctx, "filter");
    const json& f = l["filter"];
    r.keys(f, {"type", "cutoff", "cutoffEnd", "q"});
    // Set before reading the type: a filter block with a missing or unknown type then works as a
    // lowpass. None is not in the names table, so leaving the block out is the way to have no
    // filter.
    layer.filter.type = FilterType::Lowpass;
    r.choice(f, "type", layer.filter.type, filters);
    r.num(f, "cutoff", layer.filter.cutoff, 10, 22000);
    r.num(f, "cutoffEnd", layer.filter.cutoffEnd, 10, 22000);
    r.num(f, "q", layer.filter.q, 0.1f, 30);
  }
  return layer;
}

// Exponential glide from a to b over u in 0..1 (none when b is unset).
float glide(float a, float b, float u) { return b > 0 ? a * std::pow(b / a, u) : a; }

// Second-order filter that keeps its last two inputs and outputs. set changes only the
// coefficients and leaves that history alone, so a sweep can retune a running filter without
// restarting it. Each layer needs a fresh one.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  void set(FilterType type, double cutoff, double q) {
    // At 0.45 of the rate w is 0.9 pi, so the sine stays above zero. That keeps alpha positive and
    // a0 above 1, and the divisions below never meet zero.
    cutoff = std::clamp(cutoff, 10.0, kRate * 0.45);
    const double w = kTau * cutoff / kRate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
    double n0 = 0, n1 = 0, n2 = 0;
    switch (type) {
      case FilterType::Lowpass:
        // These weights pass a constant signal at gain 1: they sum to 2 - 2c, and so do the
        // feedback terms 1 + alpha, -2c and 1 - alpha.
        n0 = (1 - c) / 2;
        n1 = 1 - c;
        n2 = n0;
        break;
      case FilterType::Highpass:
        n0 = (1 + c) / 2;
        n1 = -(1 + c);
        n2 = n0;
        break;
      case FilterType::Bandpass:
        // With alpha as the weight the gain at the centre frequency is 1 whatever q is; q changes
        // only the width of the band.
        n0 = alpha;
        n1 = 0;
        n2 = -alpha;
        break;
      case FilterType::None: n0 = 1; break;
    }
    const double a0 = 1 + alpha;
    b0 = n0 / a0;
    b1 = n1 / a0;
    b2 = n2 / a0;
    a1 = -2 * c / a0;
    a2 = (1 - alpha) / a0;
  }
  float run(float x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return static_cast<float>(y);
  }
};

// Gives the level at t seconds into a layer of dur seconds. When squeezed, the stages keep their
// proportions: attack 0.1, decay 0.1 and release 0.2 in a layer of 0.2 s have k = 0.5 and become
// 0.05, 0.05 and 0.1, with no time left for sustain.
float envelopeAt(const Envelope& e, float t, float dur) {
  float a = e.attack, d = e.decay, r = e.release;
  const float total = a + d + r;
  if (total > dur && total > 0) {  // a short layer squeezes its envelope
    const float k = dur / total;
    a *= k;
    d *= k;
    r *= k;
  }
  // For t from 0 up, t < a can hold only when a is above zero, so a zero attack skips the
  // division; the decay test guards d in the same way.
  if (t < a) return t / a;
  if (t < a + d) return 1 - (1 - e.sustain) * (t - a) / d;
  // The release falls from the sustain level to zero at dur, and the max keeps rounding from
  // taking it below zero.
  if (t > dur - r) return r > 0 ? e.sustain * std::max(0.f, dur - t) / r : 0;
  return e.sustain;
}

void render(const Layer& l, float clipLength, Pcg32& noise, std::vector<float>& out) {
  // The envelope and the sweeps follow this full duration even if the clip ends sooner: a 2 s
  // layer in a 1 s clip is cut off halfway through them.
  const float dur = l.duration >= 0 ? l.duration : std::max(0.f, clipLength - l.start);
  const size_t first = static_cast<size_t>(std::lround(l.start * kRate));
  const size_t count = static_cast<size_t>(std::lround(dur * kRate));
  Biquad bq;
  // Counted in cycles and advanced by each sample's own frequency. Computing frequency times t
  // instead would make the wave jump whenever a glide or vibrato changes the pitch.
  double phase = 0;
  for (size_t i = 0; i < count && first + i < out.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    const float u = dur > 0 ? t / dur : 0;
    float f = glide(l.frequency, l.frequencyEnd, u);
    // Depth is a fraction of the current frequency: 0.03 at 440 Hz swings between 426.8 and 453.2
    // Hz.
    if (l.vibratoDepth > 0) f *= 1 + l.vibratoDepth * static_cast<float>(std::sin(kTau * l.vibratoRate * t));
    float s = 0;
    const double p = phase - std::floor(phase);
    switch (l.wave) {
      case Wave::Sine: s = static_cast<float>(std::sin(kTau * p)); break;
      case Wave::Square: s = p < 0.5 ? 1.f : -1.f; break;
      case Wave::Saw: s = static_cast<float>(2 * p - 1); break;
      // Starts at its peak: p = 0 gives 1, 0.25 gives 0 and 0.5 gives -1.
      case Wave::Triangle: s = static_cast<float>(4 * std::abs(p - 0.5) - 1); break;
      // One draw per sample, whatever the layer's frequency; 0 maps to -1 and 2147483648 to 0.
      case Wave::Noise: s = static_cast<float>(noise.next()) / 2147483648.f - 1.f; break;
    }
    phase += f / kRate;
    if (l.filter.type != FilterType::None) {
      // Retuning costs trigonometry, so a sweep moves in steps of 32 samples. Sample 0 is
      // included, so the coefficients are set before the first run.
      if (i % 32 == 0) bq.set(l.filter.type, glide(l.filter.cutoff, l.filter.cutoffEnd, u), l.filter.q);
      s = bq.run(s);
    }
    out[first + i] += s * envelopeAt(l.env, t, dur) * l.volume;
  }
}

// Scales to the loudness asked; peaks over the knee are bent softly below full
// scale and the level is set again, a few rounds.
void normalise(std::vector<float>& s, float loudnessDb) {
  // Decibels to amplitude: -20 gives 0.1.
  const float target = std::pow(10.f, loudnessDb / 20);
  constexpr float knee = 0.8f;
  for (int round = 0; round < 6; ++round) {
    const float db = rmsDb(s);
    // A nearly silent buffer is left as it is, since the gain needed to lift it would be enormous.
    if (db <= -150) return;
    const float gain = target / std::pow(10.f, db / 20);
    float peak = 0;
    for (float& x : s) {
      x *= gain;
      peak = std::max(peak, std::abs(x));
    }
    // Leaving straight after the gain means the level is the one asked. Bending peaks lowers it,
    // which is why another round has to measure again.
    if (peak <= 1) return;
    for (float& x : s) {
      const float a = std::abs(x);
      // The curve leaves the knee with slope 1, so there is no corner, and tanh keeps it from
      // passing 1: a peak of 1.2 becomes 0.8 + 0.2 * tanh(2), about 0.993.
      if (a > knee) x = std::copysign(knee + (1 - knee) * std::tanh((a - knee) / (1 - knee)), x);
    }
  }
  // Reached only when all six rounds had peaks over 1; the level can then stay under the target.
  for (float& x : s) x = std::clamp(x, -1.f, 1.f);
}

}  // namespace

// Returns a clip even when the document cannot be read: the defaults then give half a second with
// no layers in it.
std::shared_ptr<const AudioClip> synthesize(std::string_view text, const std::string& label,
                                            std::string name) {
  LoadContext ctx(label);
  json doc;
  float length = 0.5f, loudness = kDefaultLoudnessDb, seed = 1;
  std::vector<Layer> layers;
  float sounding = 0;  // seconds of layer the samples below will cost
  if (readContentDocument(text, doc, ctx, {"format", "length", "loudness", "seed", "layers"})) {
    Reader r(ctx);
    // Read before the layers, whose sounding time is measured against it.
    r.num(doc, "length", length, 0.001f, kMaxRecipeSeconds);
    r.num(doc, "loudness", loudness, -60, 0);
    r.num(doc, "seed", seed, 0, 4294967295.f);
    if (doc.contains("layers")) {
      LoadPathScope ls(ctx, "layers");
      if (!doc["layers"].is_array()) {
        ctx.error(std::string("expected an array, got ") + doc["layers"].type_name());
      } else {
        for (size_t i = 0; i < doc["layers"].size(); ++i) {
          LoadPathScope is(ctx, std::to_string(i));
          const json& l = doc["layers"][i];
          if (!l.is_object())
            ctx.error(std::string("expected an object, got ") + l.type_name());
          else
            layers.push_back(readLayer(r, l));
          if (layers.empty()) continue;
          const Layer& last = layers.back();
          const float dur = last.duration >= 0 ? last.duration : length - last.start;
          // Counts just the part inside the clip: with length 10, start 8 and duration 5 it is 2
          // s, and a start past the end counts as 0.
          sounding += std::clamp(std::min(dur, length - last.start), 0.f, length);
          if (sounding > kMaxRecipeLayerSeconds) {
            layers.pop_back();
            ctx.error("the layers sound for more than " + std::to_string(int(kMaxRecipeLayerSeconds)) +
                      " s in all: this one and the rest are left out");
            break;
          }
        }
      }
    }
  }
  std::vector<float> samples(static_cast<size_t>(std::lround(length * kRate)), 0.f);
  // Made once for the whole recipe: a generator per layer with this seed would give every noise
  // layer the same samples.
  Pcg32 noise(static_cast<uint64_t>(seed));
  for (const Layer& l : layers) render(l, length, noise, samples);
  normalise(samples, loudness);
  return std::make_shared<AudioClip>(std::move(name), std::move(samples), 1, kMixerFrequency);
}

}  // namespace hv
