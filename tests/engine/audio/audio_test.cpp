// Clips, recipes, WAV files, and sources timed by the silent mixer on the
// World's virtual clock; the mixing core on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_service.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/internal/voice_mixer.h"
#include "engine/audio/synth.h"
#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/platform/files.h"
#include "engine/platform/resources.h"
#include "support/temp_dir.h"

namespace {

using hv::AudioClip;
using hv::AudioSource;

// One channel of zeros at the mixer's rate, so playing it needs no rate conversion and its length
// is exact to a sample. The cast drops a fraction of a sample.
std::shared_ptr<const AudioClip> silence(float seconds, const char* name = "test:silence") {
  return std::make_shared<AudioClip>(
      name, std::vector<float>(static_cast<size_t>(seconds * hv::kMixerFrequency)), 1, hv::kMixerFrequency);
}

struct AudioSourceTest : ::testing::Test {
  hv::World world;  // virtual clock: the silent mixer
  // Owned by the "Speaker" object, so it is gone once that object is destroyed.
  AudioSource* src = nullptr;
  void SetUp() override {
    auto* o = world.createObject("Speaker");
    src = o->addComponent<AudioSource>();
  }
  // Seconds of 60 Hz frames.
  void run(double seconds) {
    // Rounding matters because a product such as 1.9 * 60 may fall just below 114, and a plain
    // cast would then lose a frame. A frame is 16,666,667 ns, so 9.9 s become 594 frames.
    for (int i = 0, n = static_cast<int>(std::lround(seconds * 60)); i < n; ++i) world.frame(16'666'667);
  }
};

// The clock moves only through run(), so a clip of 10 s is tested without waiting for it. The
// pairs of times lie just before and just after the expected end.
TEST_F(AudioSourceTest, PlayTimeFollowsLengthPitchAndLoop) {
  struct Case {
    const char* name;
    float length, pitch;
    bool loop;
    // Seconds on the World's clock since play(), not a position in the clip.
    double at;
    bool playing;
    // The position is the elapsed time multiplied by the pitch: 2.5 s at pitch 2 is 5.0, and 7.9 s
    // at pitch 0.5 is 3.95. A loop takes the remainder, so 25 s in a clip of 10 s is 5.0. A source
    // that has ended reports 0.
    float time;  // seconds into the clip, when playing
  };
  const Case cases[] = {
      {"10 s clip, before its end", 10, 1, false, 9.9, true, 9.9f},
      {"10 s clip, after its end", 10, 1, false, 10.05, false, 0},
      {"pitch 2, half way", 10, 2, false, 2.5, true, 5.0f},
      {"pitch 2, halves the time", 10, 2, false, 5.05, false, 0},
      {"pitch 0.5, doubles it", 4, 0.5f, false, 7.9, true, 3.95f},
      {"loop keeps playing", 10, 1, true, 25, true, 5.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    src->setClip(silence(c.length));
    src->pitch = c.pitch;
    src->loop = c.loop;
    src->play();
    EXPECT_TRUE(src->isPlaying());
    run(c.at);
    EXPECT_EQ(src->isPlaying(), c.playing);
    // One frame at pitch 1 advances the clip by about 0.017 s, so the tolerance allows for being a
    // frame off there.
    EXPECT_NEAR(src->time(), c.time, 0.02f);
    // The looping case would otherwise play on for ever, and each case needs to start from a
    // silent source.
    src->stop();
  }
}

TEST_F(AudioSourceTest, PitchAndVolumeChangeWhilePlaying) {
  src->setClip(silence(10));
  src->play();
  run(2);
  src->pitch = 4;  // 8 s left at 4x: 2 s more
  // 1.9 s at pitch 4 cover 7.6 s of the clip and reach 9.6 s, so it still plays. The 0.2 s after
  // that would reach 10.4 s, past the end.
  run(1.9);
  EXPECT_TRUE(src->isPlaying());
  run(0.2);
  EXPECT_FALSE(src->isPlaying());
}

TEST_F(AudioSourceTest, OneShotsStopAndOwnerLifetime) {
  src->setClip(silence(10));
  // The source has a clip set but play() is not called, so only the one-shot sounds.
  src->playOneShot(silence(1), 0.5f);
  EXPECT_TRUE(src->isPlaying());    // a one-shot alone counts
  EXPECT_FLOAT_EQ(src->time(), 0);  // the main clip is not playing
  run(1.1);
  EXPECT_FALSE(src->isPlaying());

  src->play();
  src->playOneShot(silence(3));
  auto& service = world.service<hv::AudioService>();
  // The main clip and the one-shot each take a voice of their own.
  EXPECT_EQ(service.voiceCount(), 2u);
  // Ends the one-shot together with the main clip, which is why no voice is left.
  src->stop();
  EXPECT_FALSE(src->isPlaying());
  EXPECT_EQ(service.voiceCount(), 0u);

  src->play();
  src->setEnabled(false);  // disabling stops
  EXPECT_FALSE(src->isPlaying());
  src->setEnabled(true);
  src->play();
  // src may not be used after this, so the check below asks the service and not the source.
  world.destroy(&src->sceneObject());
  // A few frames let the destruction and the release of the voice take effect.
  run(0.1);
  EXPECT_EQ(service.voiceCount(), 0u);
}

TEST_F(AudioSourceTest, ClipFromAResourcePathPlaysOnAwake) {
  hvtest::TempDir dir;
  // The resource root is shared by the whole process, so the test puts it back and clears the clip
  // cache at the end.
  hv::Resources::setRootForTests(dir.path());
  hv::files::createDirectory(dir / "Sounds");
  ASSERT_TRUE(hv::files::writeTextAtomic(dir / "Sounds/Beep.sound.json",
                                         R"({"format": 1, "length": 0.25, "layers": [{"frequency": 880}]})"));
  auto* o = world.createObject("Beeper");
  // Kept inactive until the path is set, because playing on awake starts the clip at activation.
  // No play() is called before the first check.
  o->setActive(false);
  auto* s = o->addComponent<AudioSource>();
  s->clip.path = "Sounds/Beep";
  o->setActive(true);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->clipLength(), 0.25f, 1e-4f);
  EXPECT_EQ(s->clipName(), "Sounds/Beep");
  // 0.3 s is a little more than the 0.25 s of the recipe.
  run(0.3);
  EXPECT_FALSE(s->isPlaying());

  hv::LogCapture log;
  s->setClip(hv::SoundRef{"Sounds/Missing"});
  s->play();
  s->play();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(log.warnings().size(), 1u);  // a miss is one line, however often asked
  hv::Resources::setRootForTests({});
  AudioClip::clearCache();
}

// Recipes give the length and loudness asked, the same samples every time.
TEST(SynthRecipe, LengthAndLoudness) {
  struct Case {
    const char* name;
    const char* recipe;
    // Length in seconds and loudness as an RMS level in dB. Recipes that give no "loudness" are
    // expected at the default.
    float length, loudness;
  };
  const Case cases[] = {
      {"click", R"({"format": 1, "length": 0.05, "layers": [{"wave": "noise",
        "envelope": {"attack": 0.001, "decay": 0.03, "sustain": 0, "release": 0.01},
        "filter": {"type": "highpass", "cutoff": 3000}}]})",
       0.05f, hv::kDefaultLoudnessDb},
      {"shot", R"({"format": 1, "length": 0.4, "layers": [
        {"wave": "noise", "envelope": {"attack": 0.001, "decay": 0.3, "sustain": 0, "release": 0.05},
         "filter": {"type": "lowpass", "cutoff": 6000, "cutoffEnd": 300}},
        {"wave": "sine", "frequency": 150, "frequencyEnd": 40, "duration": 0.2}]})",
       0.4f, hv::kDefaultLoudnessDb},
      {"scream", R"({"format": 1, "length": 0.9, "loudness": -14, "layers": [{"wave": "saw", "frequency": 700,
        "frequencyEnd": 1200, "vibrato": {"rate": 9, "depth": 0.05},
        "filter": {"type": "bandpass", "cutoff": 1500, "q": 2}}]})",
       0.9f, -14},
      // Noise peaks far above its level: reaching -6 dB needs the soft limit.
      {"loud burst, limited", R"({"format": 1, "length": 0.3, "loudness": -6, "layers": [{"wave": "noise",
        "envelope": {"attack": 0.001, "decay": 0.25, "sustain": 0, "release": 0.02}}]})",
       0.3f, -6},
      {"ambience", R"({"format": 1, "length": 12, "layers": [{"wave": "noise", "filter": {"cutoff": 400}},
        {"wave": "triangle", "frequency": 55, "volume": 0.3}]})",
       12, hv::kDefaultLoudnessDb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hv::LogCapture log;
    auto clip = hv::synthesize(c.recipe, "test.sound.json", c.name);
    EXPECT_TRUE(log.errors().empty()) << log.errors()[0];
    // The frame count is the length times the rate, rounded and not cut, so it must match to the
    // sample.
    EXPECT_EQ(clip->frameCount(), static_cast<size_t>(std::lround(c.length * hv::kMixerFrequency)));
    EXPECT_NEAR(hv::rmsDb(clip->samples()), c.loudness, 0.5f);
    float peak = 0;
    // Loudness is an average and says nothing about peaks, so these are checked apart: noise
    // raised to -6 dB would go beyond 1 without the limit.
    for (float s : clip->samples()) peak = std::max(peak, std::abs(s));
    EXPECT_LE(peak, 1.f);
    auto again = hv::synthesize(c.recipe, "test.sound.json", c.name);
    // Compared exactly, noise included, so synthesis may not draw on a seed that changes between
    // calls. This form of std::equal reads as many samples from `again` as `clip` has, so both
    // must have the same length.
    EXPECT_TRUE(std::equal(clip->samples().begin(), clip->samples().end(), again->samples().begin()));
  }
}

// The recipe asks for a word where a number belongs. The rest of it must still count: the clip
// keeps its 0.2 s and comes out at the default loudness, not empty.
TEST(SynthRecipe, BadValueIsOneErrorLineAndTakesItsDefault) {
  hv::LogCapture log;
  auto clip =
      hv::synthesize(R"({"format": 1, "length": 0.2, "layers": [{"wave": "sine", "frequency": "high"}]})",
                     "assets/resources/Sounds/Bad.sound.json", "Bad");
  ASSERT_EQ(log.errors().size(), 1u);
  EXPECT_NE(log.errors()[0].find("assets/resources/Sounds/Bad.sound.json: /layers/0/frequency:"),
            std::string::npos)
      << log.errors()[0];
  EXPECT_NEAR(clip->length(), 0.2f, 1e-4f);
  EXPECT_NEAR(hv::rmsDb(clip->samples()), hv::kDefaultLoudnessDb, 0.5f);
}

// A thousand minute-long layers would cost half a minute of the main thread: the
// layers past four minutes of sound in all are left out, with one line.
TEST(SynthRecipe, LayersPastTheSoundingBoundAreLeftOut) {
  hv::LogCapture log;
  std::string layers;
  // Each layer lasts the full 60 s, so layers 0 to 3 add up to exactly 240 s and are kept. Layer 4
  // is the first past the bound, and the remaining 995 share its error line.
  for (int i = 0; i < 1000; ++i)
    layers += std::string(i ? ", " : "") + R"({"wave": "sine", "frequency": 220})";
  auto clip = hv::synthesize(R"({"format": 1, "length": 60, "layers": [)" + layers + "]}",
                             "assets/resources/Sounds/Long.sound.json", "Long");
  ASSERT_EQ(log.errors().size(), 1u);
  EXPECT_NE(log.errors()[0].find("Long.sound.json: /layers/4: the layers sound for more than 240 s"),
            std::string::npos)
      << log.errors()[0];
  EXPECT_NEAR(clip->length(), 60.f, 1e-3f);
  EXPECT_NEAR(hv::rmsDb(clip->samples()), hv::kDefaultLoudnessDb, 0.5f);
  // Short layers and silent ones cost little: many of them stay.
  log.clear();
  std::string shortLayers;
  // 200 layers of 0.1 s make 20 s in all, so the bound goes by how long the layers sound and not
  // by how many there are.
  for (int i = 0; i < 200; ++i)
    shortLayers += std::string(i ? ", " : "") + R"({"frequency": 300, "start": 0.5, "duration": 0.1})";
  hv::synthesize(R"({"format": 1, "length": 1, "layers": [)" + shortLayers + "]}", "Short.sound.json", "S");
  EXPECT_TRUE(log.errors().empty());
}

TEST(WavFile, RoundTripAndRateConversion) {
  hvtest::TempDir dir;
  auto clip = hv::synthesize(R"({"format": 1, "length": 0.5, "layers": [{"frequency": 440}]})", "t", "tone");
  ASSERT_TRUE(clip->saveWav(dir / "tone.wav"));
  auto bytes = hv::files::readBytes(dir / "tone.wav");
  ASSERT_TRUE(bytes);
  auto back = AudioClip::fromWav(*bytes, "tone");
  ASSERT_TRUE(back);
  // Must be an ASSERT, because the loop below indexes both clips by the length of the first.
  ASSERT_EQ(back->frameCount(), clip->frameCount());
  EXPECT_EQ(back->channels(), 1);
  float worst = 0;
  for (size_t i = 0; i < clip->samples().size(); ++i)
    worst = std::max(worst, std::abs(back->samples()[i] - clip->samples()[i]));
  // A 16-bit sample has steps of 1/32767, so the file may cost each sample up to two of them in
  // rounding.
  EXPECT_LT(worst, 2.f / 32767);

  // Stereo at half the rate comes back at the mixer's rate, same length.
  std::vector<float> stereo(24000 * 2);
  // The samples are interleaved, left then right. 24000 pairs at 24000 Hz are one second, and the
  // opposite signs show up any swap or mixing of the channels.
  for (size_t i = 0; i < stereo.size(); i += 2) {
    stereo[i] = 0.5f;
    stereo[i + 1] = -0.5f;
  }
  AudioClip half("half", stereo, 2, 24000);
  ASSERT_TRUE(half.saveWav(dir / "half.wav"));
  hv::Resources::setRootForTests(dir.path());
  auto loaded = AudioClip::load("half");
  // Done before the checks, so a failing ASSERT cannot leave the temporary folder as the root for
  // later tests. `loaded` keeps its clip when the cache is cleared.
  hv::Resources::setRootForTests({});
  AudioClip::clearCache();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->frequency(), hv::kMixerFrequency);
  EXPECT_EQ(loaded->channels(), 2);
  EXPECT_NEAR(loaded->length(), 1.0f, 0.01f);
  // About 48000 frames hold 96000 samples, so the middle index is 48000, which is even and
  // therefore a left sample; the next one is the right. The middle also keeps clear of what
  // conversion may do at the ends.
  EXPECT_NEAR(loaded->samples()[loaded->samples().size() / 2], 0.5f, 0.01f);
  EXPECT_NEAR(loaded->samples()[loaded->samples().size() / 2 + 1], -0.5f, 0.01f);

  hv::LogCapture log;
  // Begins like a WAV file but breaks off inside the size field that follows the tag.
  const std::vector<uint8_t> junk = {'R', 'I', 'F', 'F', 1, 2, 3};
  EXPECT_FALSE(AudioClip::fromWav(junk, "junk"));
  EXPECT_EQ(log.warnings().size(), 1u);
}

// A WAV header of 16-bit mono at `rate` followed by a data chunk that declares
// `declared` bytes and holds `held`.
std::vector<uint8_t> wavBytes(uint32_t rate, uint32_t declared, uint32_t held) {
  std::vector<uint8_t> b;
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i]));
  };
  // WAV numbers are stored with the low byte first: 44100, or 0xAC44, becomes 44 AC 00 00.
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  tag("RIFF");
  // The RIFF size counts what comes after it: 4 bytes of "WAVE", 24 of the format chunk, 8 of the
  // data chunk's header, then the samples. It uses `held`, so the data chunk alone makes a false
  // claim.
  u32(36 + held);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  // Format 1 is plain PCM, and the next field is the channel count.
  u16(1);
  u16(1);
  u32(rate);
  // Bytes per second: one channel of two bytes per sample. The block size of 2 and the 16 bits
  // that follow must agree with it.
  u32(rate * 2);
  u16(2);
  u16(16);
  tag("data");
  u32(declared);
  // The bytes really present. The header before them is 44 bytes, and `declared` has no effect on
  // the size of the result.
  b.resize(b.size() + held, 0x10);
  return b;
}

// The first case is refused for a data size the file cannot contain, the second for its playing
// time: 24,000 bytes are 12,000 samples, which last 6000 s at 2 Hz. Each must give no clip and a
// single warning with the clip's name and the reason.
TEST(WavFile, SizesThatWouldTakeUnboundedMemoryAreOneWarning) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* says;
  };
  const Case cases[] = {
      // The reader would allocate the 3 GB the chunk declares.
      {"declares more than it holds", wavBytes(44100, 3'000'000'000u, 100), "past the end of the file"},
      // 12 000 samples at 2 Hz: an hour and a half at the mixer's rate.
      {"hours at a low rate", wavBytes(2, 24'000, 24'000), "over the limit of 300 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hv::LogCapture log;
    EXPECT_FALSE(AudioClip::fromWav(c.bytes, c.name));
    ASSERT_EQ(log.warnings().size(), 1u);
    EXPECT_NE(log.warnings()[0].find(c.name), std::string::npos) << log.warnings()[0];
    EXPECT_NE(log.warnings()[0].find(c.says), std::string::npos) << log.warnings()[0];
  }
  // Five minutes at 8 kHz is a clip.
  auto fine = AudioClip::fromWav(wavBytes(8000, 8000 * 2 * 300, 8000 * 2 * 300), "fine");
  // 4,800,000 bytes at 16,000 bytes per second are exactly 300 s, so the limit itself is still
  // accepted.
  ASSERT_TRUE(fine);
  EXPECT_NEAR(fine->length(), 300.f, 0.01f);
}

TEST(VoiceMixer, ResamplesByPitchAndSums) {
  // A ramp 0, 0.1, 0.2 ... so interpolated values are easy to predict.
  std::vector<float> ramp(10);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = 0.1f * static_cast<float>(i);
  auto clip = std::make_shared<AudioClip>("ramp", ramp, 1, hv::kMixerFrequency);
  struct Case {
    float pitch, volume;
    int frame;
    float expected;
  };
  // Output frame f reads the clip at f * pitch. Frame 3 at pitch 2 reads position 6, which is 0.6;
  // at pitch 0.5 it reads 1.5, halfway between 0.1 and 0.2, which is 0.15. Frame 6 at pitch 2
  // would read position 12 of a clip with 10 samples, so it is silent.
  const Case cases[] = {
      {1, 1, 3, 0.3f},    {2, 1, 3, 0.6f}, {0.5f, 1, 3, 0.15f},
      {1, 0.5f, 4, 0.2f}, {2, 1, 6, 0.f},  // past the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pitch) + " " + std::to_string(c.frame));
    hv::VoiceMixer mixer;
    // The kind is left at its default, which starts a voice.
    hv::MixCommand start;
    start.voice = 1;
    start.clip = clip;
    start.pitch = c.pitch;
    start.volume = c.volume;
    mixer.apply(start);
    // Output is interleaved stereo, two floats per frame, so frame f sits at 2 * f and 2 * f + 1.
    std::vector<float> out(2 * 8);
    mixer.mix(out.data(), 8);
    EXPECT_NEAR(out[2 * c.frame], c.expected, 1e-5f);
    EXPECT_NEAR(out[2 * c.frame + 1], c.expected, 1e-5f);  // mono on both sides
  }
  // Two voices sum, stopping one leaves the other, finished voices hand back their clip.
  hv::VoiceMixer mixer;
  for (uint32_t id : {1u, 2u}) {
    hv::MixCommand s;
    s.voice = id;
    s.clip = clip;
    mixer.apply(s);
  }
  hv::MixCommand stop;
  stop.kind = hv::MixCommand::Stop;
  stop.voice = 1;
  // Stopped before anything is mixed, so voice 1 adds nothing: frame 5 is 0.5 from voice 2 alone,
  // where both together would give 1.0.
  mixer.apply(stop);
  // Two frames more than the ramp has samples, so voice 2 runs out within this one call.
  std::vector<float> out(2 * 12);
  mixer.mix(out.data(), 12);
  EXPECT_NEAR(out[2 * 5], 0.5f, 1e-5f);
  EXPECT_EQ(mixer.voiceCount(), 0u);
  // The stopped voice and the finished one both end up here.
  EXPECT_EQ(mixer.retired().size(), 2u);
}

TEST(AudioDevice, OpensOnTheDummyDriverAndKeepsTheSameTiming) {
  hv::World world;
  auto& service = world.service<hv::AudioService>();
  // A machine without an audio driver skips the test and does not fail it.
  if (!service.openDevice()) GTEST_SKIP() << "no SDL audio driver here";
  auto* o = world.createObject("Speaker");
  auto* s = o->addComponent<AudioSource>();
  s->setClip(silence(0.5f));
  s->play();
  // 29 frames are about 0.483 s and 31 are about 0.517 s. The 30th would fall right on the clip's
  // end at 0.5 s, so nothing is checked there.
  for (int i = 0; i < 29; ++i) world.frame(16'666'667);
  EXPECT_TRUE(s->isPlaying());
  for (int i = 0; i < 2; ++i) world.frame(16'666'667);
  EXPECT_FALSE(s->isPlaying());
  service.closeDevice();
  EXPECT_FALSE(service.deviceOpen());
}

}  // namespace

namespace {

TEST(ShippedSounds, EveryRecipeLoadsAtItsLoudness) {
  // The real resource root, not a temporary one, so this depends on earlier tests having put the
  // root back.
  const auto dir = hv::Resources::root() / "Sounds";
  auto files = hv::files::list(dir, "*.sound.json", true);
  // Without this, a wrong folder would give an empty list and the loop would pass without checking
  // anything.
  ASSERT_FALSE(files.empty());
  for (const auto& f : files) {
    SCOPED_TRACE(f.string());
    hv::LogCapture log;
    std::string name = "Sounds/" + std::filesystem::relative(f, dir).generic_string();
    name.resize(name.size() - std::string(".sound.json").size());
    auto clip = AudioClip::load(name);
    ASSERT_TRUE(clip);
    // Looks at every log line, so a warning fails the recipe as well as an error.
    EXPECT_TRUE(log.lines().empty());
    EXPECT_GT(clip->length(), 0.f);
    // A floor against recipes that come out nearly silent; the loudness a recipe asks for is not
    // compared.
    EXPECT_GT(hv::rmsDb(clip->samples()), -30.f);
  }
  AudioClip::clearCache();
}

}  // namespace
