/*
 * Gives each sound path one shared clip of float samples. A load looks in a path-keyed cache
 * first, then finds the file and hands it by extension to the synthesiser or to the WAV reader,
 * which checks the chunk layout, decodes through SDL, refuses overlong clips and converts the rest
 * to the mixer's rate in one or two channels. Saving goes the other way, to 16-bit PCM. The cache
 * has no lock, so loading, registering and clearing must stay on one thread.
 */
#include "engine/audio/audio_clip.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>

#include "engine/audio/synth.h"
#include "engine/base/log.h"
#include "engine/platform/application.h"
#include "engine/platform/files.h"
#include "engine/platform/resources.h"

namespace hv {

namespace {

// The transparent std::less<> lets load() search with a string_view without building a string
// first.
std::map<std::string, std::shared_ptr<const AudioClip>, std::less<>>& cache() {
  static std::map<std::string, std::shared_ptr<const AudioClip>, std::less<>> c;
  return c;
}

bool endsWith(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string labelOf(const std::filesystem::path& file) {
  std::error_code ec;
  auto rel = std::filesystem::relative(file, Application::assetsPath(), ec);
  if (ec || rel.empty() || rel.native().starts_with("..")) return file.string();
  return "assets/" + rel.generic_string();
}

std::shared_ptr<const AudioClip> loadFile(std::string_view path) {
  std::filesystem::path file = Resources::resolve(path, {".sound.json", ".wav", ".ogg"});
  if (file.empty()) {
    Log::warning("Sound not found: " + std::string(path));
    return nullptr;
  }
  const std::string f = file.string();
  if (endsWith(f, ".sound.json")) {
    auto text = files::readText(file);
    if (!text) return nullptr;
    return synthesize(*text, labelOf(file), std::string(path));
  }
  if (endsWith(f, ".wav")) {
    auto bytes = files::readBytes(file);
    if (!bytes) return nullptr;
    return AudioClip::fromWav(*bytes, std::string(path));
  }
  // An .ogg file that resolves ends here, so its line names the format as the trouble rather than
  // calling the sound missing.
  Log::warning("Sound format not supported (use .wav or .sound.json): " + labelOf(file));
  return nullptr;
}

// Built byte by byte, so neither the host's byte order nor the alignment of p matters.
uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// SDL's WAV reader allocates what a chunk declares before it reads the chunk, so
// every chunk must lie inside the file (a word of padding after an odd-sized last
// chunk aside).
std::string riffProblem(std::span<const uint8_t> b) {
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
    return "not a RIFF WAVE file";
  size_t pos = 12;
  // pos never passes b.size(), so the unsigned subtraction cannot wrap. In a 144-byte file with a
  // 16-byte format chunk at 12, the next chunk starts at 36 and may declare at most 144 - 36 - 8 =
  // 100 bytes. Fewer than 8 bytes left over are ignored.
  while (b.size() - pos >= 8) {
    const uint32_t length = le32(b.data() + pos + 4);
    if (length > b.size() - pos - 8)
      return "the chunk at byte " + std::to_string(pos) + " declares " + std::to_string(length) +
             " bytes, past the end of the file";
    pos += 8 + size_t{length};
    if (length % 2 == 1 && pos < b.size()) ++pos;
  }
  return {};
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xff));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

}  // namespace

AudioClip::AudioClip(std::string name, std::vector<float> samples, int channels, int frequency)
    : name_(std::move(name)),
      samples_(std::move(samples)),
      channels_(std::max(1, channels)),
      frequency_(std::max(1, frequency)) {
  // Drops an incomplete last frame, so frameCount() divides evenly: 5 samples in stereo become 4.
  samples_.resize(samples_.size() - samples_.size() % static_cast<size_t>(channels_));
}

std::shared_ptr<const AudioClip> AudioClip::load(std::string_view path) {
  if (path.empty()) return nullptr;
  // A hit may be a remembered null, which is returned without another warning.
  if (auto it = cache().find(path); it != cache().end()) return it->second;
  std::shared_ptr<const AudioClip> clip;
  if (path.starts_with("builtin:"))
    Log::warning("Sound not found: " + std::string(path));
  else
    clip = loadFile(path);
  // Misses are remembered too, so a missing clip is one line, not one a frame.
  cache()[std::string(path)] = clip;
  return clip;
}

void AudioClip::registerClip(std::string path, std::shared_ptr<const AudioClip> clip) {
  // Replaces whatever the path held, a remembered miss included; holders of the old clip keep it
  // alive through their own pointers.
  cache()[std::move(path)] = std::move(clip);
}

// Registered clips are forgotten too and must be registered again before load() can find them.
void AudioClip::clearCache() { cache().clear(); }

std::shared_ptr<const AudioClip> AudioClip::fromWav(std::span<const uint8_t> bytes, std::string name) {
  // SDL_RWFromConstMem takes the size as an int, so this check has to come before the cast below.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
    Log::warning("Cannot read WAV " + name + ": file too large");
    return nullptr;
  }
  if (std::string p = riffProblem(bytes); !p.empty()) {
    Log::warning("Cannot read WAV " + name + ": " + p);
    return nullptr;
  }
  SDL_AudioSpec wavFormat;
  Uint8* buf = nullptr;
  Uint32 len = 0;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  // The 1 makes SDL close rw whether or not the read succeeds. On success buf belongs to us, and
  // every later way out must free it.
  if (!rw || !SDL_LoadWAV_RW(rw, 1, &wavFormat, &buf, &len)) {
    Log::warning("Cannot read WAV " + name + ": " + SDL_GetError());
    return nullptr;
  }
  // A few bytes at a very low rate would convert to hours at the mixer's rate.
  const double frameBytes = std::max(1, SDL_AUDIO_BITSIZE(wavFormat.format) / 8 * wavFormat.channels);
  // For example, 1000 bytes of 8-bit mono at 1 Hz last 1000 s and are refused, where at 48000 Hz
  // they would have become 48 million samples.
  const double seconds = len / frameBytes / std::max(1, wavFormat.freq);
  if (seconds > kMaxClipSeconds) {
    Log::warning("Cannot read WAV " + name + ": " + std::to_string(static_cast<int64_t>(seconds)) +
                 " s long at " + std::to_string(wavFormat.freq) + " Hz, over the limit of " +
                 std::to_string(static_cast<int>(kMaxClipSeconds)) + " s");
    SDL_FreeWAV(buf);
    return nullptr;
  }
  // Mono stays mono; anything with more than two channels is mixed down to stereo by the
  // conversion.
  const int channels = wavFormat.channels >= 2 ? 2 : 1;
  // One conversion of the whole buffer (a stream would hold back its resampler's tail).
  SDL_AudioCVT cvt;
  std::vector<float> out;
  // SDL returns 0 when the format already matches and 1 when work is needed; only a negative
  // result is an error.
  bool ok = SDL_BuildAudioCVT(&cvt, wavFormat.format, wavFormat.channels, wavFormat.freq, AUDIO_F32SYS,
                              static_cast<Uint8>(channels), kMixerFrequency) >= 0;
  if (ok) {
    // SDL converts in place, so the buffer must hold the data at its largest stage, len * len_mult
    // bytes, not just the input.
    std::vector<Uint8> work(static_cast<size_t>(len) * static_cast<size_t>(std::max(1, cvt.len_mult)) + 64);
    if (len > 0) std::memcpy(work.data(), buf, len);
    cvt.buf = work.data();
    cvt.len = static_cast<int>(len);
    ok = SDL_ConvertAudio(&cvt) == 0;
    if (ok) {
      // A rate far above the mixer's can leave no sample at all: an empty clip.
      out.resize(static_cast<size_t>(std::max(0, cvt.len_cvt)) / sizeof(float));
      if (!out.empty()) std::memcpy(out.data(), work.data(), out.size() * sizeof(float));
    }
  }
  if (!ok) Log::warning("Cannot convert WAV " + name + ": " + SDL_GetError());
  SDL_FreeWAV(buf);
  if (!ok) return nullptr;
  return std::make_shared<AudioClip>(std::move(name), std::move(out), channels, kMixerFrequency);
}

bool AudioClip::saveWav(const std::filesystem::path& file) const {
  const uint32_t dataBytes = static_cast<uint32_t>(samples_.size() * 2);
  std::vector<uint8_t> out;
  out.reserve(44 + dataBytes);
  auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
  tag("RIFF");
  // The RIFF size leaves out its own 8-byte header: 44 header bytes less 8, plus the data. One
  // second of 48000 Hz stereo has 192000 data bytes and stores 192036.
  put32(out, 36 + dataBytes);
  tag("WAVE");
  tag("fmt ");
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, static_cast<uint32_t>(channels_));
  put32(out, static_cast<uint32_t>(frequency_));
  put32(out, static_cast<uint32_t>(frequency_ * channels_ * 2));
  put16(out, static_cast<uint32_t>(channels_ * 2));
  put16(out, 16);
  tag("data");
  put32(out, dataBytes);
  for (float s : samples_) {
    // Clamped first, since a sample beyond full scale would not fit in 16 bits. 1 gives 32767, -1
    // gives -32767 and 0.5 rounds to 16384.
    const auto v = static_cast<int16_t>(std::lround(std::clamp(s, -1.f, 1.f) * 32767.f));
    put16(out, static_cast<uint16_t>(v));
  }
  return files::writeBytesAtomic(file, out);
}

float rmsDb(std::span<const float> samples) {
  if (samples.empty()) return -200;
  double sum = 0;
  for (float s : samples) sum += static_cast<double>(s) * s;
  const double rms = std::sqrt(sum / static_cast<double>(samples.size()));
  return rms > 0 ? static_cast<float>(20 * std::log10(rms)) : -200.f;
}

}  // namespace hv
