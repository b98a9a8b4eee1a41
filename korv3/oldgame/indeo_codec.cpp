/*
 * Copies the codec found in the install into the user folder and returns the copy's path only if
 * that copy may be loaded. A copy with the expected digest passes at once. Another one needs the
 * player's line in kv3.cfg and an install outside the shared places. A refusal deletes the copy
 * and explains itself in the message.
 */
#include "korv3/oldgame/indeo_codec.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "korv3/config/kv3cfg.h"
#include "korv3/oldgame/old_install.h"
#include "platform/os/utf8_path.h"
#include "tolvek/datafolder/family_root.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/files/windows_name.h"

namespace korv3 {
namespace {

namespace fs = std::filesystem;

std::string shown(const fs::path& path) {
    return platform::u8text(fs::path(path).make_preferred());
}

// The player's "=1" line of the key in kv3.cfg of the user folder.
bool any_codec_allowed(const std::string& user_folder) {
    const CfgLines cfg = cfg_read_lines(platform::u8text(platform::u8path(user_folder) / "kv3.cfg"));
    bool allowed = false;
    for (std::string line : cfg.lines) {
        if (!cfg_line_has_key(line, kAnyCodecKey)) continue;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        // The whole line must match, so a value such as "=01" does not count, and a later "=0"
        // line withdraws an earlier permission.
        allowed = line == std::string(kAnyCodecKey) + "=1";  // the last line wins
    }
    return allowed;
}

// True when the install is the place itself or lies inside it.
bool lies_in(const fs::path& install, const std::string& place) {
    std::error_code ec;
    const fs::path a = fs::weakly_canonical(install, ec);
    if (ec) return false;
    const fs::path b = fs::weakly_canonical(platform::u8path(place), ec);
    if (ec) return false;
    // Compared by path components: /games/kv3 against /games gives "kv3" and counts as inside,
    // /games2 gives "../games2" and does not. The place itself gives ".", and paths with different
    // roots give an empty result.
    const fs::path relative = a.lexically_relative(b);
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

std::vector<std::string> shared_install_places() {
    std::vector<std::string> places{tolvek::default_install_folder(true)};
    tolvek::FamilyRoot root;
    // A family root counts as shared only when its scope is "all".
    if (tolvek::read_family_root(root) && root.scope == "all") places.push_back(root.root);
    return places;
}

std::string place_indeo_codec(const std::string& install, const std::string& user_folder,
                              const std::vector<std::string>& shared_places, std::string* message) {
    // Cleared first, so an empty result with an empty message means there was no codec to copy or
    // no user folder.
    if (message) message->clear();
    fs::path source;
    std::error_code ec;
    if (!install.empty()) {
        fs::directory_iterator it(platform::u8path(install), ec);
        // The name is compared in lower case, because a case-sensitive file system may hold any
        // spelling of it.
        for (; !ec && it != fs::directory_iterator(); it.increment(ec))
            if (tolvek::lowercase(platform::u8text(it->path().filename())) == "ir50_32.dll")
                source = it->path();
    }
    if (source.empty() || user_folder.empty()) return {};

    const fs::path folder = platform::u8path(user_folder) / "codec";
    const fs::path copy = folder / "Ir50_32.dll";
    ec.clear();
    fs::create_directories(folder, ec);
    // A failure to create the folder is not reported here; it shows up as the error of the copy
    // that follows.
    ec.clear();
    fs::copy_file(source, copy, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        if (message)
            *message =
                "the Indeo codec could not be copied into " + shown(folder) + " (" + ec.message() + ")";
        return {};
    }

    // The digest is taken from the copy, not the source, so the check covers the very file whose
    // path is returned.
    const std::string digest = tolvek::sha256_file(copy);
    const std::string expected = shipped_codec_sha256();
    // A SHA-256 digest has 64 hex digits; the length test keeps two empty strings from counting as
    // a match.
    if (digest.size() == 64 && digest == expected) return platform::u8text(copy);

    const auto refuse = [&](const std::string& why) {
        std::error_code gone;
        // Removal is best effort: its error is ignored and the refusal stands either way.
        fs::remove(copy, gone);
        if (message) *message = why;
        return std::string();
    };
    // Differs from the old game: a codec with another digest is loaded only
    // when the player asked for that in kv3.cfg.
    if (!any_codec_allowed(user_folder))
        return refuse(
            "the Indeo codec in " + shown(platform::u8path(install)) +
            " is not the one Korvash 3 shipped: it is not loaded (a line " + kAnyCodecKey +
            "=1 in kv3.cfg allows it from your own install), so the movies play from their converted "
            "copies or not at all");
    // This check also holds when kv3.cfg allows another codec, so the player's permission does not
    // extend to an install in a shared place.
    for (const std::string& place : shared_places) {
        if (place.empty() || !lies_in(platform::u8path(install), place)) continue;
        return refuse(
            "the Indeo codec in " + shown(platform::u8path(install)) +
            " is not the one Korvash 3 shipped, and that folder is shared by every user of this "
            "computer: it is not loaded, so the movies play from their converted copies or not at all");
    }
    return platform::u8text(copy);
}

}  // namespace korv3
