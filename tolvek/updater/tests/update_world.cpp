/*
 * Builds the files of a signed update world under one temporary folder and hands out an
 * UpdateSource that points at them. Each home call writes its releases' archives, sums, signatures
 * and list, and adds the home to homes_. write_catalog then signs and writes the homes gathered so
 * far, so a home added later needs another call. source gives the public half of the key that
 * signed them.
 */
#include "tolvek/updater/tests/update_world.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "tolvek/digest/sha256.h"
#ifdef _WIN32
#include "tolvek/download/tests/fake_curl_root.h"
#endif

namespace kv3test {

namespace fs = std::filesystem;

namespace {

std::string to_hex(const unsigned char* bytes, std::size_t n) {
    // sodium_bin2hex also writes a closing zero, so the buffer has one char more than the digits
    // and pop_back drops it: 64 bytes give 129 chars, then 128.
    std::string out(2 * n + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, n);
    out.pop_back();
    return out;
}

}  // namespace

SigningKey::SigningKey() {
    // sodium_init gives 1 when the library is already set up, so a second key in the same process
    // passes too.
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(public_, secret_);
}

std::string SigningKey::public_hex() const {
    return to_hex(public_, sizeof public_);
}

std::string SigningKey::sign(std::string_view message) const {
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secret_);
    return to_hex(signature, sizeof signature);
}

UpdateWorld::UpdateWorld() {
    fs::create_directories(root() / "temp");
#ifdef _WIN32
    put_fake_curl(curl_root());
    write_file(curl_root() / "file-addresses.txt", "");
    system_root_ = std::make_unique<ScopedEnv>("SystemRoot", curl_root());
#endif
}

void UpdateWorld::home(const std::string& key, const std::vector<WorldRelease>& releases,
                       const std::string& order) {
    std::string list = "[";
    for (const WorldRelease& r : releases) {
        const fs::path folder = root() / key / r.tag;
        const std::string name = archive_name(r.tag);
        const std::string archive = r.archive.empty() ? "the archive of " + r.tag + " at " + key : r.archive;
        write_file(folder / name, archive);
        // The archive must be on disk by now, since sha256_file reads it back. A sums_text of the
        // test's own is still signed below, so wrong sums can carry a good signature.
        const std::string sums =
            r.sums_text.empty() ? tolvek::sha256_file(folder / name) + "  " + name + "\n" : r.sums_text;
        write_file(folder / "SHA256SUMS", sums);
        write_file(folder / "SHA256SUMS.sig", r.sig_text.empty() ? key_.sign(sums) + "\n" : r.sig_text);
        const std::int64_t size =
            r.listed_size >= 0 ? r.listed_size : static_cast<std::int64_t>(archive.size());
        std::string assets = "{\"name\": \"" + name + "\", \"browser_download_url\": \"" +
                             address(folder / name) + "\", \"size\": " + std::to_string(size) + "}";
        // sums and sig only choose what the list names; the files are written either way.
        if (r.sums)
            assets += ", {\"name\": \"SHA256SUMS\", \"browser_download_url\": \"" +
                      address(folder / "SHA256SUMS") + "\", \"size\": " + std::to_string(sums.size()) + "}";
        if (r.sig)
            assets += ", {\"name\": \"SHA256SUMS.sig\", \"browser_download_url\": \"" +
                      address(folder / "SHA256SUMS.sig") + "\"}";
        if (list.size() > 1) list += ", ";
        list += "{\"tag_name\": \"" + r.tag + "\", \"body\": \"" + r.notes + "\", \"html_url\": \"https://" +
                key + ".example/releases/" + r.tag + "\", \"assets\": [" + assets + "]}";
    }
    // The name is the repository name that source gives, with .json added, so the {repo}.json
    // address below leads here.
    write_file(root() / key / "korvash3-vevazur.json", list + "]");
    if (!homes_.empty()) homes_ += ", ";
    homes_ += "{\"key\": \"" + key + "\", \"releases\": \"" + address(root() / key / "{repo}.json") + "\"";
    if (!order.empty()) homes_ += ", \"order\": " + order;
    homes_ += "}";
}

void UpdateWorld::write_catalog(const std::string& counts) {
    const std::string catalog =
        "{\"games\": [{\"key\": \"kv3\"}], \"homes\": [" + homes_ + "], \"counts\": \"" + counts + "\"}";
    write_file(root() / "catalog.json", catalog);
    write_file(root() / "catalog.json.sig", key_.sign(catalog) + "\n");
}

tolvek::sdl::UpdateSource UpdateWorld::source(const std::string& version) const {
    tolvek::sdl::UpdateSource s;
    // The version comes without its v: "1.0.0" goes in as "v1.0.0".
    s.identity = {"kv3", "korvash3-vevazur", "v", "v" + version, "Korv3-{tag}-win64.zip", 4};
    s.catalogs = {address(root() / "catalog.json")};
    s.keys = {key_.public_hex()};
    s.work_base = (root() / "temp").string();
    s.install_dir = (root() / "install").string();
    s.program_rel = "kv3";
    s.allow_file = true;
    s.test_run = true;
    return s;
}

}  // namespace kv3test
