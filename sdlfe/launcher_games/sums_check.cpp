// A picked file against the SHA256SUMS in its folder, told in one sentence.

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sdlfe/launcher_games/games_ops.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/updater/release_texts.h"

namespace sdlfe::games {

// Hashes the picked file first, so each outcome carries its digest, then looks up its bare name in
// the sums list of the same folder. State 0 is a match, 2 a mismatch, and 1 means there was
// nothing to compare with.
FileCheck check_beside_sums(const std::string& file) {
    namespace fs = std::filesystem;
    // Going through char8_t has the bytes read as UTF-8, not in the system's narrow encoding.
    const fs::path path(std::u8string(file.begin(), file.end()));
    FileCheck check;
    check.sha256 = tolvek::sha256_file(path);
    const std::u8string n = path.filename().u8string();
    const std::string name(n.begin(), n.end());
    const fs::path sums = path.parent_path() / "SHA256SUMS";
    std::error_code ec;
    if (!fs::is_regular_file(sums, ec)) {
        check.state = 1;
        check.text = "There is no SHA256SUMS beside " + name + ", so it can't be checked.";
        return check;
    }
    std::ifstream in(sums, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string want = tolvek::sha256sums_lookup(text.str(), name);
    // Tested before the comparison, so an empty digest can't pass as a match.
    if (want.empty()) {
        check.state = 1;
        check.text = "The SHA256SUMS beside " + name + " has no line for it, so it can't be checked.";
    } else if (want == check.sha256) {
        check.state = 0;
        check.text = name + " matches its SHA256SUMS.";
    } else {
        check.state = 2;
        check.text =
            name +
            " does not match its SHA256SUMS: it is damaged or not the file it says. Nothing was installed.";
    }
    return check;
}

}  // namespace sdlfe::games
