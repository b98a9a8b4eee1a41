#pragma once
// The old game's marking files made by the tests: reader archives whose
// trailer words say which game they belong to, installer headers listing them,
// and a known files table with invented fingerprints.

#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "korv3/gamedata/data_version.h"
#include "tolvek/disc/tests/cab_writer.h"
#include "tolvek/disc/tests/disc_fixtures.h"

namespace korv3test {

// A reader archive of n bytes (n >= 12) whose word at n - 8 (game) or n - 12
// (expansion) is set; `seed` varies the other bytes.
inline std::string reader_bytes(std::size_t n, int game, unsigned seed = 1) {
    std::string b(n, '\0');
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<char>((i * 131 + seed * 7) & 0x7F);
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
    };
    put(n - 8, game == 1 ? 1 : 0);
    if (game == 2) put(n - 12, 2);
    return b;
}

inline std::uint32_t crc_of(const std::string& b) {
    return qutl::crc32(0, b.data(), b.size());
}

// Installs a table whose reader.qbd row fingerprints the two given files;
// the other rows stay without fingerprints. Restores the built-in on exit.
class InventedTable {
public:
    InventedTable(const std::string& reader_10, const std::string& reader_12, const char* program_sha_10 = "") {
        row_ = {"qbd/reader.qbd",
                static_cast<std::uint32_t>(reader_10.size()),
                crc_of(reader_10),
                static_cast<std::uint32_t>(reader_12.size()),
                crc_of(reader_12),
                "",
                nullptr};
        korv3::set_known_game_files(&row_, 1);
        (void)program_sha_10;
    }
    ~InventedTable() { korv3::set_known_game_files(nullptr, 0); }

private:
    korv3::KnownFile row_{};
};

// An installer header (and its cabinet) holding the given files.
inline cabtest::Pair installer(const std::vector<cabtest::Entry>& files) {
    return cabtest::make_pair(files);
}

// The game's disc: DATA1.HDR and DATA1.CAB holding the files, and a program.
inline std::string game_disc_iso(const std::vector<cabtest::Entry>& files, const std::string& label = "KV3_10") {
    const cabtest::Pair pair = cabtest::make_pair(files);
    std::string iso = disctest::make_iso({{"DATA1.HDR;1", std::string(pair.hdr.begin(), pair.hdr.end())},
                                          {"DATA1.CAB;1", std::string(pair.cab.begin(), pair.cab.end())},
                                          {"SETUP.EXE;1", "MZ setup"}});
    std::string padded = label;
    padded.resize(32, ' ');
    iso.replace(16 * 2048 + 40, 32, padded);
    return iso;
}

}  // namespace korv3test
