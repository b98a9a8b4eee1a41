#pragma once
// The official 1.2 patch's files gathered from what the player names: a
// folder, a ZIP, a self-extracting program holding a ZIP, or the old
// installer's header with its cabinet. A file is taken only with release
// 1.2's exact contents; the files are written only when every known file was
// found, and then replace the destination folder whole.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "korv3/gamedata/data_version.h"

namespace korv3 {

struct PatchFiles {
    bool ok = false;
    std::string message;
    std::int32_t found = 0;
    std::vector<std::string> notes;
};

// The working record of one gathering.
struct PatchScan {
    const KnownFile* table = nullptr;
    std::int32_t row_count = 0;
    std::map<std::int32_t, std::vector<std::uint8_t>> taken;
    std::vector<std::string> notes;
    std::string first_error;

    // Takes the bytes for the row the name stands for when they are that row's
    // 1.2 file and the row is not taken yet; taken bytes are moved out of `bytes`.
    void take(const std::string& name, std::vector<std::uint8_t>& bytes);
    // Whether a candidate of `size` bytes under the name could be taken: the
    // row it stands for is not taken yet and its 1.2 file is of that size. A
    // candidate that could not is never read.
    bool wants(const std::string& name, std::uint64_t size) const;
};

// The row a candidate's name stands for (its name in any case, or ending with
// "/" and the row's name), or -1.
std::int32_t patch_file_index(const PatchScan& scan, const std::string& name);

// The most a patch's installer cabinet (data1.cab) may hold; the 1.2 patch's
// is a few megabytes.
inline constexpr std::size_t kMaxPatchCabinetBytes = std::size_t{64} << 20;

void take_from_zip(PatchScan& scan, const std::string& path);
void take_from_hdr(PatchScan& scan, const std::string& path);
void take_from_cabinet(PatchScan& scan, const std::string& label, const std::vector<std::uint8_t>& hdr,
                       const std::vector<std::uint8_t>& cab);

// Reads the patch and, when every known file was found, puts them as the
// folder `destination` (built beside it as `destination` + ".new").
PatchFiles gather_patch12_files(const std::string& source, const std::string& destination);

}  // namespace korv3
