// libFuzzer targets for the settings text, chosen at compile time: FUZZ_KIND_lines feeds
// the bytes to the line list and looks keys up in it; FUZZ_KIND_settings loads the bytes
// as a settings file. Neither may throw on any content, and a loaded value must lie in its
// slider's range.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "jobs/Controls.h"
#include "settings/DAnsiStringList.h"
#include "settings/SettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
#if defined(FUZZ_KIND_lines)
  velmora::TAnsiStringList list;
  list.SetText(text);
  // The first line doubles as a key, so that odd keys are tried too.
  const std::string key = list.Count() > 0 ? list.Get(0).substr(0, 16) : std::string();
  for (const std::string& k : {key, std::string("JPEGQUALITY="), std::string("")}) {
    (void)list.ReadString(k, "default");
    (void)list.ReadInteger(k, 7);
  }
#elif defined(FUZZ_KIND_settings)
  static const std::string path = "/tmp/velmora-fuzz-settings-" + std::to_string(::getpid());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  const auto start = velmora::Parameters::WindowStart("/out/");
  const auto loaded = velmora::LoadSettings(path, start, "/app/");
  if (!loaded) std::abort();  // the file exists
  for (const velmora::SliderSpec& s : velmora::kSliders) {
    const int32_t v = (*loaded)[s.id];
    if (v < s.min || v > s.max) std::abort();
  }
#endif
  return 0;
}
