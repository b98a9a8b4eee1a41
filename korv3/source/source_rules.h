#pragma once
// This game's rules for the source scanner: which files mark a copy of the old
// game (the reader archive of an installed copy, the installer header on the
// disc) and how their bytes tell the game from its expansion, and 1.0 from 1.2.

#include <cstdint>
#include <string>
#include <vector>

#include "tolvek/sources/source_records.h"

namespace korv3::source {

enum GameCode : std::int32_t { none = 0, kv3 = 1, vr = 2 };

struct InstallerVersion {
    GameCode game = none;
    std::string version;
    std::string note;
};

// Made once, shared and read-only afterwards.
const tolvek::SourceRules& source_rules();
tolvek::SourceRules build_source_rules();

tolvek::Identity make_identity(GameCode game, const std::string& version, const std::string& note);
tolvek::Identity identify_reader(const std::vector<std::uint8_t>& bytes);
tolvek::Identity identify_installer(const std::vector<std::uint8_t>& bytes);
InstallerVersion installer_version(const std::vector<std::uint8_t>& header);
// DATA1.HDR or data1.hdr in the folder; a header over 8 MiB is not read.
GameCode installer_version_from_folder(const std::string& folder);

inline constexpr std::uint64_t kReaderLimit = 0x4000000;
inline constexpr std::uint64_t kHeaderLimit = 0x800000;

}  // namespace korv3::source
