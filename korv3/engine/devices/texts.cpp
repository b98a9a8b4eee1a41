// The facade's texts and message boxes: the old message library's texts with
// their placeholders filled, and the boxes, which a run may answer itself
// through the message-box override.

#include <cstdio>
#include <string>
#include <vector>

#include "draxel/qloc/text_table.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/entries.h"
#include "draxel/qtwod/widgets.h"
#include "draxel/qutil/game_rand.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/net/message_layer.h"
#include "platform/alert.h"
#include "platform/clock.h"

namespace korv3 {

// Slot 93: the id's text with its placeholders filled from the argument records.
const char* GameEngine::text_format(std::int32_t text_id, qgame::UnportedArgs args) {
    std::vector<qloc::TextArg> values;
    for (const qgame::UnportedArg* a = args.begin; a != args.end; ++a) {
        if (a->text != nullptr) {
            values.emplace_back(a->text);
        } else {
            values.emplace_back(static_cast<std::int32_t>(a->value));
        }
    }
    last_text_.clear();
    qloc::format_text_v(last_text_, text_id, std::span<const qloc::TextArg>(values));
    return last_text_.c_str();
}

// Slot 94.
const char* GameEngine::text_number(std::int32_t text_id, std::int32_t number) {
    last_text_.clear();
    const std::int32_t numbers[] = {number};
    qloc::fill_placeholders(last_text_, text_id, numbers);
    return last_text_.c_str();
}

// Slot 365: the first four numbers fill %1 to %4.
std::string GameEngine::text_numbers(std::int32_t text_id, std::span<const std::int32_t> numbers) {
    std::string out;
    qloc::fill_placeholders(out, text_id, numbers.first(numbers.size() < 4 ? numbers.size() : 4));
    return out;
}

// Slot 105: the platform clock's delay takes one duration, the first value.
void GameEngine::delay(std::int32_t value1, std::int32_t, std::int32_t) {
    if (platform_.clock != nullptr && value1 > 0) platform_.clock->delay(static_cast<std::uint32_t>(value1));
}

// Slot 107.
std::int32_t GameEngine::random_number() {
    return korv3::game_rand();
}

// Slot 354.
bool GameEngine::file_exists(const char* path) {
    return path != nullptr && mount_exists(path);
}

// Slot 313: the folder's files across the mounts.
void GameEngine::list_folder(std::vector<std::string>* list, const char* folder) {
    if (list != nullptr && folder != nullptr) *list = mount_list_dir(folder);
}

// Slot 436.
void GameEngine::archives_close(bool keep_primary) {
    qrdr::archives_close(keep_primary);
}

// ---- Message boxes.

namespace {

// The text on one line for the log: tab, line feed and carriage return become
// blanks, runs of blanks and blanks at the start go, blanks at the end are cut.
std::string one_line(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The answer of a box that nobody answers: its way out (Cancel, No, Abort),
// or OK when that is its only button.
std::int32_t declined_answer(std::int32_t flags) {
    switch (flags & 15) {
        case 1:
        case 3:
        case 5:
            return 2;
        case 2:
            return 3;
        case 4:
            return 7;
        default:
            return 1;
    }
}

}  // namespace

std::int32_t GameEngine::show_box(std::int32_t flags, std::int32_t title_id, const std::string& text,
                                  const char* title) {
    // An unattended run that ended at a box is on its way out: the boxes the
    // game raises meanwhile (the next missing mech's) are declined unsaid.
    if (unattended && !box_runner && unattended_end_told) return declined_answer(flags);
    // The box is drawn over the current picture; the fast menus are off while it is up.
    lock_screen();
    unlock_screen(0, 0, 0);
    const std::int32_t fast = swap_fast_menu(false);
    box_open_ = true;
    const std::string caption = title != nullptr ? std::string(title) : std::string(text_of_id(title_id));
    std::printf("kv3: message box: [%s] %s\n", caption.c_str(), one_line(text).c_str());
    std::fflush(stdout);
    std::int32_t answer = 1;
    if (unattended && !box_runner) {
        // Differs from the old game: a box waited for a click for good, so a
        // run nobody watches held there; it is declined and ends the run.
        answer = declined_answer(flags);
        std::printf("kv3: the unattended run ends at the message box [%s]: nobody is there to answer it\n",
                    caption.c_str());
        std::fflush(stdout);
        unattended_end_told = true;
        box_open_ = false;
        (void)swap_fast_menu(fast != 0);
        exit_process(1);
        return answer;
    }
    if (box_runner) {
        answer = box_runner(text, caption, flags);
    } else {
        // The game's own box from "dlgMessage.qrd"; a box that finds no dialog
        // (or no button of its kind) asks through the platform's alert.
        qtwod::MessageBox box("dlgMessage.qrd", "MESSAGEBOX", false);
        // The network links stay served while the box waits for its answer.
        qtwod::set_message_box_service(&net_keep_alive);
        answer = box.run(text.c_str(), caption.c_str(), flags);
    }
    std::printf("kv3: message box answered %d\n", answer);
    std::fflush(stdout);
    box_open_ = false;
    (void)swap_fast_menu(fast != 0);
    return answer;
}

// Slot 129.
std::int32_t GameEngine::message_box(std::int32_t flags, std::int32_t title_id, const char* text) {
    if (message_box_override) {
        last_override_text = text != nullptr ? text : "";
        last_override_title.clear();
        return static_cast<std::int32_t>(message_box_override(flags, title_id, 0));
    }
    return show_box(flags, title_id, text != nullptr ? text : "", nullptr);
}

// Slot 130.
std::int32_t GameEngine::message_box_titled(std::int32_t flags, const char* title, const char* text) {
    if (message_box_override) {
        last_override_text = text != nullptr ? text : "";
        last_override_title = title != nullptr ? title : "";
        return static_cast<std::int32_t>(message_box_override(flags, 0, 0));
    }
    return show_box(flags, 0, text != nullptr ? text : "", title != nullptr ? title : "");
}

// Slot 131.
std::int32_t GameEngine::message_box_number(std::int32_t flags, std::int32_t title_id, std::int32_t text_id,
                                            std::int32_t number) {
    std::string text;
    qloc::format_text(text, text_id, std::to_string(number).c_str());
    if (message_box_override) {
        last_override_text = text;
        return static_cast<std::int32_t>(message_box_override(flags, title_id, text_id));
    }
    return show_box(flags, title_id, text, nullptr);
}

// Slot 314.
std::int32_t GameEngine::message_box_args(std::int32_t flags, std::int32_t title_id, std::int32_t text_id,
                                          const char* text1, const char* text2, const char* text3) {
    std::string text;
    const char* const arguments[] = {text1, text2, text3};
    qloc::text(text, text_id, arguments);
    if (message_box_override) {
        last_override_text = text;
        return static_cast<std::int32_t>(message_box_override(flags, title_id, text_id));
    }
    return show_box(flags, title_id, text, nullptr);
}

std::int32_t GameEngine::quit_question() {
    constexpr std::int32_t kQuitTitle = 3528;
    constexpr std::int32_t kQuitText = 3553;
    constexpr std::int32_t kOkCancel = 1;
    std::string title = text_of_id(kQuitTitle);
    std::string text = text_of_id(kQuitText);
    // Differs from the old game: a message library without the question's
    // texts showed a box with neither; the question is then asked in the
    // program's own words, and the gap is told once.
    if (title.empty() || text.empty()) {
        if (!quit_words_told) {
            std::printf("kv3: the message library lacks the quit question's texts 3528 and 3553: it is asked in "
                        "the program's own words\n");
            std::fflush(stdout);
            quit_words_told = true;
        }
        if (title.empty()) title = "Quit";
        if (text.empty()) text = "Leave the game?";
    }
    if (message_box_override) {
        last_override_text = text;
        return static_cast<std::int32_t>(message_box_override(kOkCancel, kQuitTitle, kQuitText));
    }
    return show_box(kOkCancel, kQuitTitle, text, title.c_str());
}

}  // namespace korv3
