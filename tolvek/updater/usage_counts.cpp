#include "tolvek/updater/usage_counts.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/download/curl_download.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/files/launcher_records.h"
#include "tolvek/kit/settings.h"
#include "tolvek/kit/versions.h"
#include "tolvek/updater/update_choices.h"
#include "tolvek/updater/work_folder.h"

namespace tolvek::sdl {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCountValueBytes = 40;

void count_note(const std::string& line) {
    std::fputs(("tolvek: count: " + line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

bool plain_byte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

std::string count_value(std::string_view value) {
    std::string out(value.substr(0, kCountValueBytes));
    for (char& c : out)
        if (!plain_byte(static_cast<unsigned char>(c))) c = '_';
    return out.empty() ? "unknown" : out;
}

std::string count_query(std::string_view address, std::string_view kind, std::string_view game,
                        std::string_view from, std::string_view to, std::string_view launcher,
                        std::string_view via, std::string_view src) {
    std::string query(address);
    query += address.find('?') == std::string_view::npos ? '?' : '&';
    query += "kind=" + count_value(kind);
    query += "&game=" + count_value(game);
    query += "&from=" + (kind == "install" ? std::string() : count_value(from));
    query += "&to=" + count_value(to);
    query += "&launcher=" + count_value(launcher);
    query += "&via=" + count_value(via);
    query += "&src=" + count_value(src);
    return query;
}

std::string update_count_query(std::string_view address, const UpdateSource& source, std::string_view from,
                               std::string_view to, bool github, std::string_view agent) {
    return count_query(address, "update", source.identity.game, from, to, agent,
                       agent == "game" ? "game" : "launcher", github ? "github" : "mirror");
}

std::int32_t count_kind(std::string_view last_version, std::string_view version, bool first_setup,
                        std::string_view launcher_tag) {
    if (version.empty()) return 0;
    if (!last_version.empty()) {
        const int order = compare_versions(last_version, version);
        if (order == 0 || order == 1) return 0;
        if (launcher_tag.empty()) return 2;
        return compare_versions(parse_version(launcher_tag), version) == 0 ? 0 : 2;
    }
    return first_setup && launcher_tag.empty() ? 1 : 0;
}

void send_count(const UpdateSource& source, const std::string& address, const KeepGoing& keep_going) {
    std::string error;
    const std::string folder = update_download_mark(source.work_base, source, error);
    if (folder.empty()) return;
    const fs::path answer = platform::u8path(folder) / "count.txt";
    const FractionProgress progress = [&keep_going](double) { return keep_going ? keep_going() : true; };
    bool stopped = false;
    std::string reason;
    if (!curl_download(address, answer.string(), 0, setup_settings().count_seconds, source.allow_file,
                       progress, reason, stopped, true))
        count_note("not sent (" + reason + ")");
    std::error_code ec;
    fs::remove(answer, ec);
}

std::int32_t count_after_start(const UpdateSource& source, const std::string& kit_folder,
                               const std::string& check_counts, bool found_updated_mark,
                               const KeepGoing& keep_going) {
    return count_after_start_for(source, kit_folder, check_counts, found_updated_mark, keep_going,
                                 program_path());
}

std::int32_t count_after_start_for(const UpdateSource& source, const std::string& kit_folder,
                                   const std::string& check_counts, bool found_updated_mark,
                                   const KeepGoing& keep_going, const std::string& program) {
    if (kit_folder.empty()) return 0;
    const std::string version = parse_version(source.identity.version_tag);
    UpdateChoices choices = read_update_choices(kit_folder);
    const std::string last = choices.last_version;
    const bool first_setup = take_first_setup_mark(kit_folder);
    std::int32_t kind = 0;
    if (!found_updated_mark) {
        const std::string tag = program.empty() ? std::string() : launcher_install_tag(program);
        kind = count_kind(last, version, first_setup, tag);
    }
    // The recorded version only grows: a copy taken back keeps the higher one.
    const int order = last.empty() ? -1 : compare_versions(last, version);
    if (!version.empty() && order != 0 && order != 1) {
        choices.last_version = version;
        write_update_choices(kit_folder, choices);
    }
    if (kind == 0) return kind;
    const std::string what = kind == 1 ? "the install" : "the update by hand";
    const std::string address = check_counts.empty() ? source.counts_address : check_counts;
    if (address.empty()) {
        count_note(what + " not sent (no counts address)");
    } else if (source.counts_on && !source.counts_on()) {
        count_note(what + " not sent (the counts are off)");
    } else if (!kit_test_run()) {
        const std::string query =
            kind == 1
                ? count_query(address, "install", source.identity.game, "", version, "game", "game", "none")
                : count_query(address, "update", source.identity.game, last, version, "game", "hand", "none");
        send_count(source, query, keep_going);
    }
    return kind;
}

bool mark_first_setup(const std::string& kit_folder) {
    if (kit_folder.empty()) return false;
    std::error_code ec;
    fs::create_directories(kit_folder, ec);
    return platform::replace_file(platform::u8path(kit_folder) / kFirstSetupMarkName, kFirstSetupMarkText,
                                  ".part");
}

bool take_first_setup_mark(const std::string& kit_folder) {
    if (kit_folder.empty()) return false;
    std::error_code ec;
    return fs::remove(platform::u8path(kit_folder) / kFirstSetupMarkName, ec) && !ec;
}

}  // namespace tolvek::sdl
