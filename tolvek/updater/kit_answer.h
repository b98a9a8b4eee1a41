#pragma once
// The status answer: the one JSON line a game's program prints when the
// launcher runs it with --status, and the launcher's reading of it. Both sides
// share one record; the game writes it with write_kit_answer, the launcher reads
// it back with read_kit_answer.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvek {

enum class FilesState : std::int32_t {
    missing = 0,
    ready = 1,
    incomplete = 2,
};

// Texts are byte strings; paths are UTF-8.
struct KitAnswer {
    std::string game;
    std::string version;
    FilesState files_state = FilesState::missing;
    std::string where;
    std::string data;
    std::vector<std::string> missing;
    std::vector<std::string> lacks;
    std::vector<std::string> pending;
    std::vector<std::string> needs;
    std::string note;
    std::int32_t setup = 0;
    std::vector<std::string> notes;
    std::string user;
    std::int32_t play = 0;
    std::int32_t notes_once = 0;
    std::int32_t update = 0;
    std::string update_failed;

    bool operator==(const KitAnswer&) const = default;
};

// The kit number this program writes; a launcher refuses answers of a newer kit.
inline constexpr int kKitNumber = 1;

// "ready" for 1, "incomplete" for 2, "missing" for every other value.
std::string files_state_name(std::int32_t state);

// The JSON string of `text`, quotes included: '"' and '\' escaped, tab, LF and CR
// as \t \n \r, other bytes below 32 as \u00xx; every other byte unchanged.
std::string json_escape(std::string_view text);

// "[" + the escaped elements joined by ", " + "]".
std::string json_string_list(const std::vector<std::string>& list);

// The answer as one line without a line feed.
std::string write_kit_answer(const KitAnswer& answer);

// Reads an answer. On success fills `answer` whole and leaves `reason` alone; on
// failure leaves `answer` as it was and sets `reason` (when given).
bool read_kit_answer(std::string_view text, KitAnswer& answer, std::string* reason);

// The answer within everything a program printed (standard error joined): the
// last line whose first non-blank byte is "{", without its line end; empty when
// there is none.
std::string answer_line_of_output(std::string_view output);

}  // namespace tolvek
