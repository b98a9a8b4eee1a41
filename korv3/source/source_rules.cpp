/*
 * Decides which game a marker file belongs to and, where the known files table allows, which
 * version. An installed copy is judged by numbers near the end of its reader archive plus size and
 * CRC, a disc by the file listing in its installer header. Both ways end in make_identity, whose
 * key judge_found later maps back to a GameCode. The identify functions reach the scanner as
 * callbacks in the one shared rules object.
 */
#include "korv3/source/source_rules.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "draxel/qarchive/archive.h"
#include "korv3/gamedata/data_version.h"
#include "platform/os/regular_file.h"
#include "tolvek/disc/installshield.h"

namespace korv3::source {

namespace {

constexpr const char* kReaderName = "qbd/reader.qbd";

// Builds the number low byte first, whatever the host's byte order or the pointer's alignment. The
// caller must make sure that four bytes are there.
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The version by the known files table's reader.qbd rows; `crc` is null for a
// size-only match (an installer header carries no CRC of this kind).
std::string reader_version(std::uint64_t size, const std::uint32_t* crc) {
    int count = 0;
    const KnownFile* rows = known_game_files(&count);
    std::string version;
    bool fingerprinted = false;
    // All rows are tried and the last match wins. A size of 0 in the table means unknown and
    // matches nothing. If a size-only match fits both columns of a row, the answer is 1.2, which
    // is tested second.
    for (int i = 0; i < count; ++i) {
        const KnownFile& row = rows[i];
        if (std::strcmp(row.name, kReaderName) != 0) continue;
        fingerprinted = fingerprinted || has_fingerprints(row);
        if (row.size_10 != 0 && size == row.size_10 && (!crc || *crc == row.crc_10)) version = "1.0";
        if (row.size_12 != 0 && size == row.size_12 && (!crc || *crc == row.crc_12)) version = "1.2";
    }
    if (!fingerprinted) {
        // Printed once per process, even when several threads get here together.
        static std::once_flag said;
        std::call_once(said, [] {
            std::printf("kv3: source: the known files table has no sizes of qbd/reader.qbd; "
                        "the old game's version cannot be told\n");
            std::fflush(stdout);
        });
    }
    return version;
}

}  // namespace

// For none, key and weight keep their defaults and only the version and note are filled in.
tolvek::Identity make_identity(GameCode game, const std::string& version, const std::string& note) {
    tolvek::Identity id;
    id.version = version;
    id.note = note;
    if (game == kv3) {
        id.key = "kv3";
        id.weight = 10;
    } else if (game == vr) {
        id.key = "vr";
        id.weight = 2;
    }
    return id;
}

tolvek::Identity identify_reader(const std::vector<std::uint8_t>& b) {
    const std::size_t n = b.size();
    // Both reads below count back from the end. With 12 bytes the second one starts at byte 0;
    // with fewer, n - 12 would wrap round to a huge offset.
    if (n < 12) return make_identity(none, "", "");
    if (le32(b.data() + n - 8) == 1) {
        const std::uint32_t crc = qutl::crc32(0, b.data(), n);
        return make_identity(kv3, reader_version(n, &crc), "");
    }
    if (le32(b.data() + n - 12) == 2) return make_identity(vr, "", "");
    return make_identity(none, "", "");
}

InstallerVersion installer_version(const std::vector<std::uint8_t>& header) {
    InstallerVersion out;
    std::vector<tolvek::CabListing> files;
    std::string error;
    if (!tolvek::list_installshield(header, files, &error)) {
        out.note = "its installer header could not be read (" + error + ")";
        return out;
    }
    std::uint64_t reader_size = 0;
    bool expansion = false;
    for (const tolvek::CabListing& file : files) {
        const std::string name = lower(file.name);
        if (name == kReaderName) reader_size = file.size;
        if (name.size() >= 13 && name.find("readersa1.qbd") != std::string::npos) expansion = true;
    }
    // Decided after the loop, so the order of the listing does not matter. The expansion's file
    // outranks a reader listed beside it, and a reader of size 0 counts as absent.
    if (expansion) {
        out.game = vr;
    } else if (reader_size != 0) {
        out.game = kv3;
        out.version = reader_version(reader_size, nullptr);
    } else {
        out.note = "its installer holds no game data";
    }
    return out;
}

tolvek::Identity identify_installer(const std::vector<std::uint8_t>& bytes) {
    const InstallerVersion v = installer_version(bytes);
    return make_identity(v.game, v.version, v.note);
}

GameCode installer_version_from_folder(const std::string& folder) {
    std::string text;
    platform::ReadWhole read = platform::ReadWhole::missing;
    for (const char* name : {"DATA1.HDR", "data1.hdr"}) {
        // A header larger than the limit is refused by its size, never read whole.
        read = platform::read_regular_file(folder + "/" + name, text, kHeaderLimit);
        // A header that is too large still ends the search, so the other spelling is not tried in
        // its place and the answer is none.
        if (read == platform::ReadWhole::ok || read == platform::ReadWhole::too_large) break;
    }
    if (read != platform::ReadWhole::ok) return none;
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    return installer_version(bytes).game;
}

tolvek::SourceRules build_source_rules() {
    tolvek::SourceRules rules;
    rules.rules.push_back({tolvek::SourceRule::installed, kReaderName, kReaderLimit, identify_reader});
    rules.rules.push_back({tolvek::SourceRule::disc, "data1.hdr", kHeaderLimit, identify_installer});
    rules.names.push_back("korv3.exe");
    return rules;
}

const tolvek::SourceRules& source_rules() {
    // Built on the first call; the language makes that first call safe between threads, and the
    // reference stays valid until the program exits.
    static const tolvek::SourceRules rules = build_source_rules();
    return rules;
}

}  // namespace korv3::source
