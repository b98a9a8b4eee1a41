#pragma once
// A toy game for the setup steps: its files say what they are (the source
// scanner's test markers), any other bytes of its marked files become the
// scanner's note, and its install step copies the found folder.

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "testing/testing.h"
#include "tolvek/setup/game.h"
#include "tolvek/sources/tests/source_fixtures.h"

namespace setuptest {

namespace fs = std::filesystem;

// A marker names a game; other bytes are the note the scanner reports.
inline tolvek::Identity identify_or_note(const std::vector<std::uint8_t>& bytes) {
    const std::string text(bytes.begin(), bytes.end());
    if (text.starts_with("id:")) return sourcetest::identify_marker(bytes);
    return {"", "", 0, text};
}

inline tolvek::SourceRules rules() {
    tolvek::SourceRules r;
    r.rules.push_back({tolvek::SourceRule::installed, "qbd/reader.qbd", 1 << 20, identify_or_note});
    r.rules.push_back({tolvek::SourceRule::disc, "data1.hdr", 1 << 20, identify_or_note});
    r.names.push_back("korv3.exe");
    return r;
}

// Copies the found folder into the install folder, one progress report per
// file; stops (nothing kept) when the callback says no.
inline tolvek::sdl::InstallResult copy_found(const tolvek::Found& found, const std::string& dest,
                                             const std::string&,
                                             const tolvek::sdl::ProgressFunction& progress) {
    tolvek::sdl::InstallResult result;
    std::error_code ec;
    fs::create_directories(dest, ec);
    for (const auto& entry : fs::recursive_directory_iterator(found.where)) {
        const fs::path rel = entry.path().lexically_relative(found.where);
        if (progress && !progress({"Copying", 0.5, rel.string(), {}})) {
            result.stopped = true;
            result.message = "Stopped. Nothing was changed.";
            return result;
        }
        if (entry.is_directory())
            fs::create_directories(fs::path(dest) / rel);
        else
            fs::copy_file(entry.path(), fs::path(dest) / rel, fs::copy_options::overwrite_existing);
    }
    result.ok = true;
    result.detail = "copied";
    return result;
}

inline tolvek::sdl::Game game() {
    tolvek::sdl::Game g;
    g.key = "kv3";
    g.name = "Toy Game";
    g.mark_key = "toy";
    g.program = "korv3.exe";
    g.rules = rules();
    g.install_step = copy_found;
    return g;
}

// An installed copy of the toy game (or of another key).
inline void installed_copy(const fs::path& folder, const std::string& key = "kv3") {
    kv3test::write_file(folder / "qbd" / "reader.qbd", sourcetest::marker(key, "1.2", 10));
    kv3test::write_file(folder / "korv3.exe", "MZ program");
    kv3test::write_file(folder / "maps" / "one.map", "a map");
}

}  // namespace setuptest
