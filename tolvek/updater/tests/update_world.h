#pragma once
// A signed test world for the updater, made at run time: a key pair of the
// test's own, a signed catalog naming release homes as file:/// addresses,
// each home's releases list, and each release's archive with its SHA256SUMS
// and SHA256SUMS.sig beside it. No network. On Windows the world's SystemRoot
// holds the downloads' stand-in curl, which fetches file addresses as curl
// does and can stall where the Linux tests read from a fifo
// (tolvek/download/tests/fake_curl.cpp).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "testing/testing.h"
#include "tolvek/download/tests/file_address.h"
#include "tolvek/updater/update_source.h"

namespace kv3test {

// An Ed25519 key pair made for the test run.
class SigningKey {
public:
    SigningKey();
    std::string public_hex() const;
    // One signature line (128 hex digits, no line end) over the bytes.
    std::string sign(std::string_view message) const;

private:
    unsigned char public_[32];
    unsigned char secret_[64];
};

struct WorldRelease {
    std::string tag;
    std::string notes;
    // The archive's bytes; empty: a few bytes made from the tag.
    std::string archive;
    // Which of the three files the list names.
    bool sums = true;
    bool sig = true;
    // The SHA256SUMS as published; empty: one line for the archive.
    std::string sums_text;
    // The signature file as published; empty: the world key's line over the sums.
    std::string sig_text;
    // The size the list gives; -1: the archive's own.
    std::int64_t listed_size = -1;
};

class UpdateWorld {
public:
    UpdateWorld();

    const std::filesystem::path& root() const { return dir_.path(); }
    const SigningKey& key() const { return key_; }
    std::filesystem::path work() const { return root() / "temp" / "tolvek-update-kv3"; }

    // A home and its releases (files under root/<key>/<tag>/).
    void home(const std::string& key, const std::vector<WorldRelease>& releases,
              const std::string& order = "");
    // The signed catalog naming every home so far, with a counts address.
    void write_catalog(const std::string& counts = "https://counts.example/launcher/hit");

    // The copy at this version, pointed at the world.
    tolvek::sdl::UpdateSource source(const std::string& version = "1.0.0") const;

    static std::string archive_name(const std::string& tag) { return "Korv3-" + tag + "-win64.zip"; }
    // The file's address (kv3test::file_address).
    static std::string address(const std::filesystem::path& path) { return file_address(path); }
    // The stand-in curl's folder on Windows (its SystemRoot), where a test
    // can make it stall (stall.txt) and see that it did (stalled.txt).
    std::filesystem::path curl_root() const { return root() / "system"; }

private:
    TempDir dir_;
    SigningKey key_;
    std::string homes_;
#ifdef _WIN32
    std::unique_ptr<ScopedEnv> system_root_;
#endif
};

}  // namespace kv3test
