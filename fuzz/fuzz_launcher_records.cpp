// The launcher's record files and curl's complaint: the install record read by
// its two readers, the program link read from its file, and curl's output
// reduced.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "sdlfe/update/curl.h"
#include "tolvek/files/launcher_records.h"
#include "upgrades/update/game_check.h"

namespace {

// One folder of this process for the program link the input becomes.
const std::filesystem::path& link_folder() {
    static const std::filesystem::path folder = [] {
        std::error_code ec;
        std::filesystem::path f = std::filesystem::temp_directory_path(ec);
        f /= "kv3-fuzz-launcher-records-" + std::to_string(::getpid());
        std::filesystem::create_directories(f, ec);
        kv3fuzz::remove_at_exit(f);
        return f;
    }();
    return folder;
}

bool one_line_within(const std::string& value, std::string_view text) {
    return value.size() <= text.size() && value.find('\n') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    upgrades::update::InstallRecord record;
    const bool named = upgrades::update::read_install_record(text, record);
    if (named == record.game.empty()) __builtin_trap();
    for (const std::string* field : {&record.game, &record.tag, &record.file, &record.sha256, &record.from}) {
        if (field->find('\n') != std::string::npos) __builtin_trap();
    }
    for (std::string_view key : {"game", "program", "version", "tag", ""}) {
        const std::string value = tolvek::record_value(text, key);
        if (!one_line_within(value, text)) __builtin_trap();
    }

    // The program link read back from its file gives what the record lookup
    // gives for its three keys.
    {
        std::ofstream out(link_folder() / tolvek::kProgramLinkName, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    const tolvek::ProgramLink link = tolvek::read_program_link(link_folder().string());
    std::error_code ignored;
    std::filesystem::remove(link_folder() / tolvek::kProgramLinkName, ignored);
    if (link.game != tolvek::record_value(text, "game") ||
        link.program != tolvek::record_value(text, "program") ||
        link.version != tolvek::record_value(text, "version"))
        __builtin_trap();
    if (!one_line_within(link.game, text) || !one_line_within(link.program, text) ||
        !one_line_within(link.version, text))
        __builtin_trap();

    const std::string complaint = sdlfe::curl_complaint(text);
    if (complaint.size() > text.size()) __builtin_trap();
    if (!complaint.empty() && (complaint.back() == '\n' || complaint.back() == '\r')) __builtin_trap();
    return 0;
}
