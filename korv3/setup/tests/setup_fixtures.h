/*
 * Swaps in a small invented table of known game files for as long as a Rows object lives. Its
 * constructor derives sizes, CRCs and SHA-256 digests from the texts in known() and installs the
 * rows; its destructor sets the table to null with a count of zero. The table is shared by the
 * whole process, so two Rows objects must not overlap.
 */
#pragma once
// Invented known-file rows for the setup tests: three files with made-up 1.0
// and 1.2 contents (the third only in 1.2), installed for one test's life.

#include <string>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "korv3/gamedata/data_version.h"
#include "tolvek/digest/sha256.h"

namespace setuptest {

struct Known {
    std::string name;
    std::string v10;  // empty: release 1.0 has no such file
    std::string v12;
};

inline const std::vector<Known>& known() {
    // Static, because the rows keep c_str() pointers into these names.
    static const std::vector<Known> files = {
        {"qbd/reader.qbd", "reader as 1.0 has it", "reader as the 1.2 patch has it"},
        {"qbd/interp.qbd", "interp 1.0", "interp 1.2, a little longer"},
        {"qbd/mech_engine_np.wav", "", "a sound only 1.2 has"},
    };
    return files;
}

inline std::uint32_t crc(const std::string& s) {
    return qutl::crc32(0, s.data(), s.size());
}

class Rows {
public:
    Rows() {
        for (std::size_t i = 0; i < known().size(); ++i) {
            const Known& k = known()[i];
            sha12_[i] = tolvek::sha256_text(k.v12.data(), k.v12.size());
            sha10_[i] = tolvek::sha256_text(k.v10.data(), k.v10.size());
            // The digest strings are filled first because the row points into them. A file without
            // 1.0 contents gets size 0, CRC 0 and a null 1.0 digest.
            rows_[i] = {k.name.c_str(),
                        static_cast<std::uint32_t>(k.v10.size()),
                        k.v10.empty() ? 0u : crc(k.v10),
                        static_cast<std::uint32_t>(k.v12.size()),
                        crc(k.v12),
                        sha12_[i].c_str(),
                        k.v10.empty() ? nullptr : sha10_[i].c_str()};
        }
        // The 3 must match the length of known() and of the three arrays below.
        korv3::set_known_game_files(rows_, 3);
    }
    ~Rows() { korv3::set_known_game_files(nullptr, 0); }

private:
    std::string sha12_[3];
    std::string sha10_[3];
    korv3::KnownFile rows_[3]{};
};

}  // namespace setuptest
