// The editor's new vehicle record over any aiv.qrd bytes: the settings
// template of a type, the first free record name and the file with the
// record appended. Whatever indexes must index again afterwards, one record
// longer, with the new name last.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "korv3/ai/aiv_edit.h"
#include "korv3/editor_windows/editor_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> aiv(data, data + size);
    std::vector<korv3::AivRecordPlace> before;
    std::size_t end = 0;
    const bool indexes = korv3::aiv_index_records(data, size, before, end);
    for (const char* type : {"tank", "notmech", ""}) {
        const korv3::AivTemplate settings = korv3::aiv_settings_template(aiv, type);
        const float at[3] = {1.0f, 2.0f, 3.0f};
        const std::vector<std::uint8_t> record = korv3::aiv_new_record(7, at, 90.0f, 1, settings);
        const std::optional<std::string> name = korv3::aiv_free_record_name(aiv, type);
        if (!name) continue;
        const std::vector<std::uint8_t> file = korv3::aiv_with_record(aiv, *name, record);
        if (!indexes && !file.empty()) std::abort();
        if (file.empty()) continue;
        std::vector<korv3::AivRecordPlace> after;
        std::size_t after_end = 0;
        if (!korv3::aiv_index_records(file.data(), file.size(), after, after_end)) std::abort();
        if (after.size() != before.size() + 1 || after.back().name != *name) std::abort();
    }
    return 0;
}
