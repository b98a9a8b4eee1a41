/*
 * Gives the tests a text form of a folder, so that a whole tree can be compared in one check, and
 * fault sets with one hook filled. A test builds its folders, installs a fault set if it needs
 * one, runs the code under test and compares what read returns.
 */
#pragma once
// Folder trees for the staging tests: built from "name=content" rows (a name
// ending in "/" is an empty folder) and read back as sorted rows.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/testing.h"
#include "tolvek/staging/faults.h"

namespace stagetest {

namespace fs = std::filesystem;

inline void build(const fs::path& root, const std::vector<std::string>& rows) {
    fs::create_directories(root);
    for (const std::string& row : rows) {
        // Only the first = splits: "a=b=c" becomes file a holding b=c, and a row without one makes
        // an empty file.
        const std::size_t eq = row.find('=');
        const std::string name = row.substr(0, eq);
        if (name.ends_with("/")) {
            fs::create_directories(root / name);
        } else {
            kv3test::write_file(root / name, eq == std::string::npos ? "" : row.substr(eq + 1));
        }
    }
}

inline std::vector<std::string> read(const fs::path& root) {
    std::vector<std::string> rows;
    std::error_code ec;
    // A missing root and an empty one stay distinct: the first gives "(missing)", the second no
    // rows.
    if (!fs::exists(root, ec)) return {"(missing)"};
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(root).generic_string();
        // Tested before is_directory, which follows links and would report a link to a folder as a
        // folder.
        if (it->is_symlink()) {
            rows.push_back(rel + "@");
        } else if (it->is_directory()) {
            if (fs::is_empty(it->path())) rows.push_back(rel + "/");
        } else {
            rows.push_back(rel + "=" + kv3test::read_file(it->path()));
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

inline tolvek::StagingFaults on_move(decltype(tolvek::StagingFaults::move) move) {
    tolvek::StagingFaults faults;
    faults.move = std::move(move);
    return faults;
}

inline tolvek::StagingFaults on_write(decltype(tolvek::StagingFaults::write) write) {
    tolvek::StagingFaults faults;
    faults.write = std::move(write);
    return faults;
}

}  // namespace stagetest
