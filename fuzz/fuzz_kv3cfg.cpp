// Reads any bytes as the text of kv3.cfg, and edits them as a kv3.cfg file:
// a set puts its line first and keeps every other line, a removal keeps every
// line of other keys.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "korv3/config/kv3cfg.h"

namespace {

std::string joined(const korv3::CfgLines& cfg) {
    std::string all;
    for (const std::string& l : cfg.lines) all += l;
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    korv3::CfgValues values;
    korv3::parse_settings_text(text, values);
    const korv3::StartSwitches decided = korv3::decide_start_switches({}, values, nullptr);
    // The decision must always make a log line.
    if (korv3::clock_log_line(decided).empty()) __builtin_trap();

    static const std::string folder = [] {
        const std::string f = std::filesystem::path(kv3fuzz::input_path("fuzz_kv3cfg")).string() + ".d";
        std::filesystem::create_directories(f);
        return f;
    }();
    const std::string path = folder + "/kv3.cfg";
    if (!kv3fuzz::write_input(path, data, size)) return 0;
    const korv3::CfgLines before = korv3::cfg_read_lines(path);
    if (joined(before) != text) __builtin_trap();

    // A removal keeps the other lines byte for byte.
    if (!korv3::cfg_remove(folder, "install")) __builtin_trap();
    const korv3::CfgLines removed = korv3::cfg_read_lines(path);
    std::string kept;
    for (const std::string& l : before.lines)
        if (!korv3::cfg_line_has_key(l, "install")) kept += l;
    if (joined(removed) != kept) __builtin_trap();

    // A set puts its line first, with the file's line end.
    if (!korv3::cfg_set(folder, "install", "/games/k3")) __builtin_trap();
    const korv3::CfgLines set = korv3::cfg_read_lines(path);
    if (set.lines.empty() || set.lines[0] != "install=/games/k3" + removed.line_end) __builtin_trap();
    if (set.lines.size() != removed.lines.size() + 1) __builtin_trap();
    return 0;
}
