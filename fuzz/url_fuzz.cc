// The URL reader sees the raw text of every link.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/url.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto url = dth::parseUrl(text);
  if (!url) return 0;
  // A control character anywhere refuses the whole text.
  for (unsigned char c : text) FUZZ_CHECK(c >= 0x20 && c != 0x7F);
  for (char c : url->scheme) FUZZ_CHECK(!(c >= 'A' && c <= 'Z'));
  FUZZ_CHECK(url->host.empty() || url->hasAuthority);
  if (!url->opaque.empty()) FUZZ_CHECK(url->host.empty() && url->path.empty());
  // Decoding only ever shortens.
  FUZZ_CHECK(url->host.size() + url->path.size() + url->opaque.size() <= text.size());
  return 0;
}
