/*
 * Registers the handlers for application facts and for opening addresses, and converts byte
 * strings to and from Base64 with libsodium. The fact handlers answer at once from build-time
 * constants, while the opening handler runs its checks before it calls the injected opener.
 */
#include "core/base_commands.h"

#include <sodium.h>

#include "core/address_rule.h"
#include "core/identity.h"

namespace velnix {

void add_app_commands(Dispatcher& dispatcher) {
  dispatcher.add("app.version", [](const Json&, const Responder& r) { r.resolve(identity::kVersion); });
  dispatcher.add("app.name", [](const Json&, const Responder& r) { r.resolve(identity::kProductName); });
  dispatcher.add("app.identifier", [](const Json&, const Responder& r) { r.resolve(identity::kIdentifier); });
  dispatcher.add("app.bundle_type", [](const Json&, const Responder& r) { r.resolve(identity::kBundleType); });
  // Listeners are served by the page's own event table; the host has nothing to keep.
  dispatcher.add("app.register_listener", [](const Json&, const Responder& r) { r.resolve(nullptr); });
  dispatcher.add("app.remove_listener", [](const Json&, const Responder& r) { r.resolve(nullptr); });
}

void add_shell_commands(Dispatcher& dispatcher, AddressOpener open) {
  dispatcher.add("shell.open", [open = std::move(open)](const Json& args, const Responder& reply) {
    // A missing or non-string path throws a JSON exception here, which the dispatcher turns into a
    // rejection.
    const std::string address = args.at("path").get<std::string>();
    // An explicit null counts as absent; any other value is refused, even an empty string.
    if (const auto with = args.find("with"); with != args.end() && !with->is_null()) {
      reply.reject("opening with a chosen application is not permitted");
      return;
    }
    if (!shell_may_open(address)) {
      reply.reject("refused to open address: " + address);
      return;
    }
    if (auto error = open(address)) {
      reply.reject(*error);
      return;
    }
    reply.resolve(nullptr);
  });
}

std::string to_base64(const std::string& bytes) {
  // The library's length counts the terminating NUL: 4 bytes encode to 8 characters, so 9 are
  // reserved.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // terminating NUL
  return out;
}

std::optional<std::string> from_base64(const std::string& text) {
  // An upper bound: 8 characters reserve 9 bytes but decode to at most 6.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium can report success after stopping at a foreign character, so
  // the stop position is compared too.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

}  // namespace velnix
