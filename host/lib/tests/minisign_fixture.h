// Key pairs and signatures made by the minisign command-line tool, for the updater tests.
#pragma once

#include <sodium.h>

#include <fstream>
#include <string>
#include <vector>

#include "subprocess.h"
#include "temp_dir.h"
#include "velnix/atomic_file.h"

namespace velnix::testing {

inline std::string file_text(const std::filesystem::path& p) {
  auto data = velnix::read_whole_file(p);
  return data ? std::string(data.value().begin(), data.value().end()) : std::string();
}

inline std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // terminating NUL
  return out;
}

class MinisignKeys {
 public:
  // Generates a password-less key pair in dir under the given name.
  MinisignKeys(const TempDir& dir, const std::string& name)
      : dir_(dir), pub_(dir / (name + ".pub")), sec_(dir / (name + ".key")) {
    ok_ = run_program({"minisign", "-G", "-W", "-p", pub_.string(), "-s", sec_.string()}).exit_code == 0;
  }
  bool ok() const { return ok_; }
  // The public-key file text.
  std::string public_file() const { return file_text(pub_); }

  // The .minisig text for data; prehashed ("ED") unless legacy ("Ed").
  std::string sign(const std::string& data, bool legacy = false) const {
    auto file = dir_ / ("payload-" + std::to_string(counter_++));
    std::ofstream(file, std::ios::binary) << data;
    std::vector<std::string> argv{"minisign", "-S", "-s", sec_.string(), "-m", file.string(),
                                  "-t", "velnix release"};
    if (legacy) argv.push_back("-l");
    if (run_program(argv).exit_code != 0) return {};
    return file_text(file.string() + ".minisig");
  }

 private:
  const TempDir& dir_;
  std::filesystem::path pub_, sec_;
  bool ok_ = false;
  mutable int counter_ = 0;
};

}  // namespace velnix::testing
