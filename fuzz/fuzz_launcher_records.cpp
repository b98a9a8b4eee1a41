// The launcher's record files and curl's complaint: the install record read by
// its two readers, the program link's values, and curl's output reduced.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sdlfe/update/curl.h"
#include "tolvek/files/launcher_records.h"
#include "upgrades/update/game_check.h"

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
        if (value.size() > text.size() || value.find('\n') != std::string::npos) __builtin_trap();
    }
    const std::string complaint = sdlfe::curl_complaint(text);
    if (complaint.size() > text.size()) __builtin_trap();
    if (!complaint.empty() && (complaint.back() == '\n' || complaint.back() == '\r')) __builtin_trap();
    return 0;
}
