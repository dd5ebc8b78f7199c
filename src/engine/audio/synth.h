#pragma once
// The synthesiser: small recipes for clicks, steps, shots, screams and ambience.
//   {"format": 1, "length": 0.3 (seconds), "loudness": -18 (dB RMS)?, "seed": 1?,
//    "layers": [{"wave": "sine" | "square" | "saw" | "triangle" | "noise",
//                "frequency": 440, "frequencyEnd": 220?, "start": 0, "duration": LENGTH?,
//                "volume": 1, "vibrato": {"rate": 6, "depth": 0.03}?,
//                "envelope": {"attack": 0.005, "decay": 0.05, "sustain": 0.6, "release": 0.1}?,
//                "filter": {"type": "lowpass" | "highpass" | "bandpass",
//                           "cutoff": 2000, "cutoffEnd": 500?, "q": 0.707}?}]}
// Layers are summed; a sweep ("frequencyEnd", "cutoffEnd") glides exponentially
// over the layer. The result is scaled to the loudness asked (every clip of the
// game sits at the same level, -18 dB by default) with a soft limit on peaks.
// Noise comes from its own generator seeded by "seed", so a recipe always gives
// the same samples. Bad values are one error line each and take their defaults.
// Layers sound for at most kMaxRecipeLayerSeconds in all.
#include <memory>
#include <string>
#include <string_view>

namespace hv {

class AudioClip;

inline constexpr float kDefaultLoudnessDb = -18;
inline constexpr float kMaxRecipeSeconds = 60;
// Every layer costs its sounding length in samples: past this many seconds summed
// over the layers, the rest are left out with one error line (a thousand long
// layers would hold the main thread for half a minute).
inline constexpr float kMaxRecipeLayerSeconds = 4 * kMaxRecipeSeconds;

std::shared_ptr<const AudioClip> synthesize(std::string_view recipeJson, const std::string& label,
                                            std::string name);

}  // namespace hv
