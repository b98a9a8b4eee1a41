#pragma once
// Small installs of the old game made on disk for the tests, and a registry
// made of a table.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "testing/testing.h"
#include "tolvek/datafolder/old_install.h"

namespace oldgame_test {

// An install: "qbd/reader.qbd" (with the letter cases given) and a video folder.
inline void make_install(const std::filesystem::path& folder, const char* archive = "qbd/reader.qbd") {
    kv3test::write_file(folder / archive, "archive");
    std::filesystem::create_directories(folder / "video");
}

using RegistryTable = std::map<std::tuple<tolvek::RegistryHive, std::string, std::string>, std::string>;

// Installs the table as the registry for the object's life.
class FakeRegistry {
public:
    explicit FakeRegistry(RegistryTable table = {}) : table_(std::move(table)) {
        tolvek::set_registry_reader([this](tolvek::RegistryHive hive, std::string_view key,
                                           std::string_view value) -> std::optional<std::string> {
            const auto it = table_.find({hive, std::string(key), std::string(value)});
            if (it == table_.end()) return std::nullopt;
            return it->second;
        });
    }
    ~FakeRegistry() { tolvek::set_registry_reader({}); }

private:
    RegistryTable table_;
};

// The places of the environment the search reads, none of them set, and no
// folders around the program.
struct QuietSearch {
    kv3test::ScopedEnv x86{"ProgramFiles(x86)", nullptr};
    kv3test::ScopedEnv pf{"ProgramFiles", nullptr};
    kv3test::ScopedEnv w6432{"ProgramW6432", nullptr};
    kv3test::ScopedEnv drive{"SystemDrive", "Q:"};
    kv3test::ScopedEnv program{"KV3_SEARCH_PROGRAM_DIR", ""};
};

}  // namespace oldgame_test
