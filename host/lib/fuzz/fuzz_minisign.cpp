// minisign key and signature parsers, and verification of whatever parses.
#include <cstdint>
#include <string_view>

#include "velnix/minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)velnix::minisign::parse_public_key(input);
  (void)velnix::minisign::parse_signature(input);

  // "key \0 signature \0 payload"
  std::size_t a = input.find('\0');
  // Both parsers have already seen the whole input, so stopping here loses nothing. With
  // "K\0S\0P", a is 1 and b is 3: the key is "K", the signature "S" and the payload "P".
  if (a == std::string_view::npos) return 0;
  std::size_t b = input.find('\0', a + 1);
  if (b == std::string_view::npos) return 0;
  auto key = velnix::minisign::parse_public_key(input.substr(0, a));
  auto sig = velnix::minisign::parse_signature(input.substr(a + 1, b - a - 1));
  // value() may only be used on a result that holds one, so both must have parsed.
  if (key && sig) {
    std::string_view payload = input.substr(b + 1);
    (void)velnix::minisign::verify(key.value(), sig.value(),
                                   {reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()});
  }
  return 0;
}
