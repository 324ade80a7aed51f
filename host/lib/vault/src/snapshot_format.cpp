/*
 * Turns the in-memory clients into the bytes of a snapshot file and back. Writing runs serialize()
 * and then seal(), which builds the header, adds a nonce and encrypts with the header as
 * associated data. Reading goes through decode_snapshot(): parse_header() checks sizes and limits,
 * the cipher authenticates header and content, and only then does deserialize() look at the
 * plaintext. The serialised plaintext lives in SecureBytes, so its buffers are wiped on release.
 * Both directions rely on the same constants and size helpers, so a layout change has to be made
 * on both sides.
 */
#include "snapshot_format.h"

#include <sodium.h>

#include <cstring>
#include <string_view>

namespace velnix::vault::format {
namespace {

constexpr char kMagic[8] = {'V', 'L', 'X', 'V', 'A', 'U', 'L', 'T'};
// Magic, four single bytes (version, cipher, KDF, zero) and two 64-bit limits make 28 bytes, so
// the nonce starts at offset 28.
constexpr std::size_t kFixedHeader = 8 + 4 + 8 + 8;
// Outside these limits a header is refused before any key derivation, so a damaged file
// cannot make the host spend minutes or gigabytes.
constexpr std::uint64_t kMaxOpslimit = 32;
constexpr std::uint64_t kMaxMemlimit = 1ull << 30;
// Sane ceiling for a snapshot's length fields.
constexpr std::uint64_t kMaxField = 1ull << 30;

// The fallback size for AEGIS-256 only keeps the switch complete in a build without it:
// parse_header() and seal() refuse an unavailable cipher before asking for sizes.
std::size_t nonce_size(Cipher cipher) {
  switch (cipher) {
    case Cipher::xchacha20poly1305:
      return crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    case Cipher::aegis256:
#ifdef crypto_aead_aegis256_KEYBYTES
      return crypto_aead_aegis256_NPUBBYTES;
#else
      return 32;
#endif
  }
  return 0;
}

std::size_t tag_size(Cipher cipher) {
  switch (cipher) {
    case Cipher::xchacha20poly1305:
      return crypto_aead_xchacha20poly1305_ietf_ABYTES;
    case Cipher::aegis256:
#ifdef crypto_aead_aegis256_KEYBYTES
      return crypto_aead_aegis256_ABYTES;
#else
      return 32;
#endif
  }
  return 0;
}

// Least significant byte first, whatever the host's byte order: 258 (0x0102) becomes 02 01 00 00.
void put_u32(SecureBytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_u64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
std::uint64_t get_u64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
template <class Bytes>
void put_field(SecureBytes& out, const Bytes& bytes) {
  // The narrowing cannot reach a snapshot file: a string too long for 32 bits pushes the plaintext
  // far past the 1 GiB that seal() accepts.
  put_u32(out, static_cast<std::uint32_t>(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// Bounds-checked reader over the plaintext.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}
  bool u32(std::uint32_t& v) {
    // pos_ never passes the end, so this subtraction cannot wrap, whereas adding an untrusted
    // length to pos_ could on a 32-bit size_t.
    if (data_.size() - pos_ < 4) return false;
    v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | data_[pos_ + static_cast<std::size_t>(i)];
    pos_ += 4;
    return true;
  }
  bool bytes(std::span<const std::uint8_t>& out) {
    std::uint32_t n;
    // u32() has already moved past the length, so n is compared with what follows it: with 10
    // bytes left before the call and n = 7, only 6 remain and the read fails.
    if (!u32(n) || n > data_.size() - pos_) return false;
    out = data_.subspan(pos_, n);
    pos_ += n;
    return true;
  }
  bool text(std::string& out) {
    std::span<const std::uint8_t> b;
    if (!bytes(b)) return false;
    out.assign(reinterpret_cast<const char*>(b.data()), b.size());
    return true;
  }
  bool at_end() const { return pos_ == data_.size(); }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

void serialize_map(SecureBytes& out, const std::map<std::string, SecureBytes, std::less<>>& map) {
  put_u32(out, static_cast<std::uint32_t>(map.size()));
  for (const auto& [key, value] : map) {
    put_field(out, key);
    put_field(out, value);
  }
}

bool deserialize_map(Reader& in, std::map<std::string, SecureBytes, std::less<>>& map) {
  std::uint32_t count;
  if (!in.u32(count)) return false;
  // The count is not used to reserve memory, so an inflated value just runs into the end of the
  // data and fails.
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string key;
    std::span<const std::uint8_t> value;
    if (!in.text(key) || !in.bytes(value)) return false;
    // Sorted and unique, as serialize() writes them: anything else is damage.
    if (!map.empty() && !(map.rbegin()->first < key)) return false;
    map.emplace_hint(map.end(), std::move(key), SecureBytes(value.begin(), value.end()));
  }
  return true;
}

}  // namespace

// Affects writing only. A snapshot keeps its cipher until the next save, which seals with this
// one; a build without AEGIS-256 then refuses a file that was switched to it.
Cipher preferred_cipher() {
#ifdef crypto_aead_aegis256_KEYBYTES
  return Cipher::aegis256;
#else
  return Cipher::xchacha20poly1305;
#endif
}

bool cipher_available(Cipher cipher) {
  if (cipher == Cipher::xchacha20poly1305) return true;
#ifdef crypto_aead_aegis256_KEYBYTES
  return cipher == Cipher::aegis256;
#else
  return false;
#endif
}

Result<Header> parse_header(std::span<const std::uint8_t> file, std::size_t* header_size) {
  if (file.size() < kFixedHeader || std::memcmp(file.data(), kMagic, sizeof kMagic) != 0)
    return make_error("not a vault file");
  if (file[8] != kFormatVersion) return make_error("unsupported vault format version " + std::to_string(file[8]));
  Header h;
  h.cipher = static_cast<Cipher>(file[9]);
  // The raw byte is compared because the cast above accepts any value, including those that name
  // no enumerator.
  if (file[9] != static_cast<std::uint8_t>(Cipher::xchacha20poly1305) &&
      file[9] != static_cast<std::uint8_t>(Cipher::aegis256))
    return make_error("unknown vault cipher");
  if (!cipher_available(h.cipher)) return make_error("vault cipher not available in this build");
  if (file[10] != static_cast<std::uint8_t>(Kdf::argon2id13)) return make_error("unknown vault key derivation");
  if (file[11] != 0) return make_error("damaged vault header");
  h.opslimit = get_u64(&file[12]);
  h.memlimit = get_u64(&file[20]);
  if (h.opslimit < crypto_pwhash_OPSLIMIT_MIN || h.opslimit > kMaxOpslimit ||
      h.memlimit < crypto_pwhash_MEMLIMIT_MIN || h.memlimit > kMaxMemlimit)
    return make_error("vault key derivation limits out of range");
  std::size_t n = nonce_size(h.cipher);
  // With XChaCha20-Poly1305 the nonce is 24 bytes and the tag 16, so a file needs at least 28 + 24
  // + 16 = 68 bytes. This check is what lets decode_snapshot() subtract the tag size without
  // wrapping.
  if (file.size() < kFixedHeader + n + tag_size(h.cipher)) return make_error("vault file is truncated");
  h.nonce.assign(file.begin() + kFixedHeader, file.begin() + static_cast<std::ptrdiff_t>(kFixedHeader + n));
  *header_size = kFixedHeader + n;
  return h;
}

SecureBytes serialize(const Contents& contents) {
  SecureBytes out;
  // The maps iterate in key order, which is the order deserialize() insists on. A vault without
  // clients becomes just a zero count of four bytes.
  put_u32(out, static_cast<std::uint32_t>(contents.size()));
  for (const auto& [name, client] : contents) {
    put_field(out, name);
    serialize_map(out, client.records);
    serialize_map(out, client.secrets);
  }
  return out;
}

Result<Contents> deserialize(std::span<const std::uint8_t> plaintext) {
  Reader in(plaintext);
  Contents contents;
  std::uint32_t count;
  if (!in.u32(count)) return make_error("damaged vault content");
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string name;
    if (!in.text(name)) return make_error("damaged vault content");
    if (!contents.empty() && !(contents.rbegin()->first < name)) return make_error("damaged vault content");
    ClientData client;
    if (!deserialize_map(in, client.records) || !deserialize_map(in, client.secrets))
      return make_error("damaged vault content");
    contents.emplace_hint(contents.end(), std::move(name), std::move(client));
  }
  // Leftover bytes mean that the counts and the data disagree, so the whole content is refused
  // rather than partly loaded.
  if (!in.at_end()) return make_error("damaged vault content");
  return contents;
}

Result<Contents> decode_snapshot(std::span<const std::uint8_t> file, const GuardedKey& key) {
  std::size_t header_size = 0;
  auto header = parse_header(file, &header_size);
  if (!header) return make_error(header.error());
  // Everything before the ciphertext, nonce included, is authenticated, so a change to any header
  // byte makes decryption fail.
  auto ad = file.first(header_size);
  auto cipher = file.subspan(header_size);
  std::size_t tag = tag_size(header->cipher);
  if (cipher.size() - tag > kMaxField) return make_error("vault file is too large");
  // One spare byte keeps data() valid for an empty plaintext.
  SecureBytes plain(cipher.size() - tag + 1);
  unsigned long long plain_len = 0;
  int rc = key.use([&](const unsigned char* k) {
    if (header->cipher == Cipher::xchacha20poly1305)
      return crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &plain_len, nullptr, cipher.data(),
                                                        cipher.size(), ad.data(), ad.size(),
                                                        header->nonce.data(), k);
#ifdef crypto_aead_aegis256_KEYBYTES
    return crypto_aead_aegis256_decrypt(plain.data(), &plain_len, nullptr, cipher.data(), cipher.size(),
                                        ad.data(), ad.size(), header->nonce.data(), k);
#else
    return -1;
#endif
  });
  if (rc != 0) return make_error("wrong pass phrase or damaged vault file");
  // Drops the spare byte, which deserialize() would otherwise reject as trailing data.
  plain.resize(plain_len);
  return deserialize(plain);
}

Result<std::vector<std::uint8_t>> encode_snapshot(const Contents& contents, const GuardedKey& key,
                                                  Cipher cipher, std::uint64_t opslimit,
                                                  std::uint64_t memlimit) {
  SecureBytes plain = serialize(contents);
  return seal(plain, key, cipher, opslimit, memlimit);
}

// The limits are only recorded here. They must be the ones the key was derived with and lie in the
// range parse_header() accepts, or the file cannot be opened again.
Result<std::vector<std::uint8_t>> seal(std::span<const std::uint8_t> plain, const GuardedKey& key,
                                       Cipher cipher, std::uint64_t opslimit, std::uint64_t memlimit) {
  if (!cipher_available(cipher)) return make_error("vault cipher not available in this build");
  if (plain.size() > kMaxField) return make_error("vault content is too large");

  std::vector<std::uint8_t> file(kMagic, kMagic + sizeof kMagic);
  file.push_back(kFormatVersion);
  file.push_back(static_cast<std::uint8_t>(cipher));
  file.push_back(static_cast<std::uint8_t>(Kdf::argon2id13));
  file.push_back(0);
  put_u64(file, opslimit);
  put_u64(file, memlimit);
  std::size_t n = nonce_size(cipher);
  std::size_t header_size = file.size() + n;
  file.resize(header_size);
  // The same key seals one save after another, so each call needs its own nonce; repeating one
  // would break the protection both ciphers give.
  randombytes_buf(file.data() + kFixedHeader, n);

  file.resize(header_size + plain.size() + tag_size(cipher));
  unsigned long long out_len = 0;
  // Taken after the last resize that grows the vector, because growth may move the buffer and
  // leave an earlier pointer dangling.
  const std::uint8_t* nonce = file.data() + kFixedHeader;
  int rc = key.use([&](const unsigned char* k) {
    if (cipher == Cipher::xchacha20poly1305)
      return crypto_aead_xchacha20poly1305_ietf_encrypt(file.data() + header_size, &out_len, plain.data(),
                                                        plain.size(), file.data(), header_size, nullptr,
                                                        nonce, k);
#ifdef crypto_aead_aegis256_KEYBYTES
    return crypto_aead_aegis256_encrypt(file.data() + header_size, &out_len, plain.data(), plain.size(),
                                        file.data(), header_size, nullptr, nonce, k);
#else
    return -1;
#endif
  });
  if (rc != 0) return make_error("vault encryption failed");
  file.resize(header_size + out_len);
  return file;
}

}  // namespace velnix::vault::format
