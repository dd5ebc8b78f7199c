// The player's settings file: opened, read, changed and saved back the way the
// game's store is at start and within a frame of a change.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "engine/platform/settings_store.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hvfuzz::setUp();
  const std::filesystem::path dir = hvfuzz::scratch() / "settings";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  hvfuzz::writeFile(dir / "settings.json", hvfuzz::asText(data, size));
  {
    hv::SettingsStore store(dir / "settings.json");
    (void)store.getInt("Lang");
    (void)store.getFloat("Volume", 1);
    (void)store.getString("Hat");
    store.setInt("Lang", store.getInt("Lang") + 1);
    store.save();
  }
  // What was saved must read back.
  hv::SettingsStore again(dir / "settings.json");
  (void)again.getInt("Lang");
  return 0;
}
