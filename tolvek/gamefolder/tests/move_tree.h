#pragma once
// Small game-file trees for the move tests, and the faults they inject.

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/os/regular_file.h"
#include "testing/testing.h"
#include "tolvek/staging/faults.h"

namespace movetest {

namespace fs = std::filesystem;

// `count` files spread over two sub-folders, file i holding i + 1 lines.
inline void make_game_tree(const fs::path& folder, int count) {
    for (int i = 0; i < count; ++i) {
        const fs::path rel = i % 3 == 0   ? fs::path("install")
                             : i % 3 == 1 ? fs::path("music/deep")
                                          : fs::path();
        std::string bytes;
        for (int line = 0; line <= i; ++line) bytes += "file " + std::to_string(i) + " line\n";
        kv3test::write_file(folder / rel / ("f" + std::to_string(i) + ".dat"), bytes);
    }
}

inline int count_files(const fs::path& folder) {
    int n = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) ++n;
    return n;
}

// Clears every injected fault when the test ends.
struct Faults {
    ~Faults() {
        tolvek::set_staging_faults({});
        platform::set_file_fault({});
    }
};

// The first rename of the old copy fails as between two disks.
inline tolvek::StagingFaults another_disk_faults(const fs::path& from) {
    tolvek::StagingFaults f;
    f.move = [from](const fs::path& a, const fs::path&) {
        return a == from ? std::make_error_code(std::errc::cross_device_link) : std::error_code{};
    };
    return f;
}

}  // namespace movetest
