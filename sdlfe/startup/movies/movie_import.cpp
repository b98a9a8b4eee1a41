/*
 * Runs the separate importer program over the movies that still lack a converted copy, and shows
 * its progress meanwhile. A reader thread takes the importer's output from the pipe and stores the
 * counts in ImportProgress; the main thread polls those counts, draws the window and handles a
 * request to stop. The finished flag, set by the reader at the end of the output, ends the main
 * loop. Success is then judged by counting the movies again together with the exit code, and a
 * failure leaves a marker file that later unforced runs respect.
 */
#include "sdlfe/startup/movies/movie_import.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "korv3/oldgame/importer_run.h"
#include "korv3/oldgame/media.h"
#include "platform/os/utf8_path.h"
#include "sdlfe/startup/log_file.h"

namespace sdlfe {

namespace {

namespace fs = std::filesystem;

constexpr const char* kWindowTitle = "Korvash 3: converting the movies";
constexpr int kWindowWidth = 480;
constexpr int kWindowHeight = 64;

// Asked both before and after a run, so the outcome rests on what is in the media folder and not
// on the importer's word.
std::int32_t movies_left(const std::string& source, const std::string& media) {
    return static_cast<std::int32_t>(korv3::movies_to_import(source, media));
}

fs::path marker_path(const std::string& media) {
    return platform::u8path(media) / "video" / "import-failed";
}

bool marker_exists(const std::string& media) {
    std::error_code ec;
    // A lookup that fails counts as no marker, so in doubt the import is tried.
    return fs::exists(marker_path(media), ec) && !ec;
}

// Just the file's existence matters to marker_exists; the line inside is for a person to read.
// When the folder or the file cannot be made, nothing is reported and the next start tries the
// import again.
void write_marker(const std::string& media, int exit_code, std::int32_t left) {
    std::error_code ec;
    fs::create_directories(marker_path(media).parent_path(), ec);
    if (std::FILE* f = platform::u8fopen(platform::u8text(marker_path(media)), "w")) {
        std::fprintf(f, "kv3import exited %d, %d movies not made\n", exit_code, left);
        std::fclose(f);
    }
}

// SDL's video for the progress window, when it can be had.
class ProgressWindow {
public:
    ProgressWindow() {
        // The result is kept so that the destructor gives back exactly what was taken. SDL counts
        // these calls, so a video subsystem already in use elsewhere stays up.
        video_ = SDL_InitSubSystem(SDL_INIT_VIDEO);
        // Without a window the conversion still runs: both pointers are null and the loop skips
        // its drawing.
        if (video_ && !SDL_CreateWindowAndRenderer(kWindowTitle, kWindowWidth, kWindowHeight, 0, &window_,
                                                   &renderer_)) {
            window_ = nullptr;
            renderer_ = nullptr;
        }
    }
    ~ProgressWindow() {
        // The order matters: the renderer belongs to the window, and both need the video
        // subsystem.
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    SDL_Window* window() const { return window_; }
    SDL_Renderer* renderer() const { return renderer_; }
    // Takes every pending event; true when one asks to quit or close.
    bool quit_asked() const {
        bool asked = false;
        SDL_Event event;
        // The loop goes on after a quit event, so that the queue is emptied and one click is not
        // reported again in the next frame.
        while (video_ && SDL_PollEvent(&event)) {
            if (event.type == SDL_EVENT_QUIT || event.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED) asked = true;
        }
        return asked;
    }

private:
    bool video_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

// Either way a std::system_error from starting the thread reaches the caller, which handles it.
std::thread start_reader_thread(std::function<void()> body) {
    if (import_seams().start_reader) return import_seams().start_reader(std::move(body));
    return std::thread(std::move(body));
}

}  // namespace

ImportSeams& import_seams() {
    // One object for the whole program, made at the first call; what a test puts in stays until it
    // is changed back.
    static ImportSeams seams;
    return seams;
}

void import_progress_line(tolvek::ChildProcess* output, ImportProgress& progress) {
    // Kept across reads, because a piece can end inside a line: "progress 3" followed by " 12\n"
    // in the next read still makes one line.
    std::string line;
    char buffer[512];
    for (;;) {
        const std::uint64_t got = tolvek::read_piped_output(output, buffer, sizeof buffer);
        if (got == 0) break;
        for (std::uint64_t i = 0; i < got; ++i) {
            if (buffer[i] != '\n') {
                line += buffer[i];
                continue;
            }
            int done = 0;
            int total = 0;
            std::string name;
            if (korv3::parse_progress_line(line, done, total, name)) {
                // The two counts are stored one after the other, so the window may briefly see a
                // new done beside an old total. The bar copes with that by clamping.
                progress.done.exchange(done);
                progress.total.exchange(total);
            } else if (!line.empty()) {
                std::printf("%s\n", line.c_str());
                // Flushed line by line, so that the importer's messages show up while it is still
                // running.
                std::fflush(stdout);
            }
            line.clear();
        }
    }
    // The main thread waits for this flag, so it has to be set however the reading ended.
    progress.finished.exchange(true);
}

void draw_import_bar(SDL_Renderer* renderer, std::int32_t done, std::int32_t total) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_SetRenderDrawColor(renderer, 0, 160, 0, 255);
    // In the 480 by 64 window this leaves 16 pixels at either side and 20 above and below.
    const SDL_FRect frame{16.0f, 20.0f, 448.0f, 24.0f};
    SDL_RenderRect(renderer, &frame);
    // Differs from the old game: a count outside 0..total is held to it, so
    // that the fill stays inside its frame (and none is drawn for none).
    const std::int32_t shown = total > 0 ? std::clamp(done, 0, total) : 0;
    if (shown > 0) {
        // The fill lies 2 pixels inside the frame and is at most 444 wide: 3 of 12 movies give 3 *
        // 444 / 12 = 111 pixels.
        const SDL_FRect fill{18.0f, 22.0f, static_cast<float>(shown) * 444.0f / static_cast<float>(total),
                             20.0f};
        SDL_RenderFillRect(renderer, &fill);
    }
}

bool convert_movies_at_start(const std::string& source, const std::string& media, bool forced) {
    const std::int32_t count = movies_left(source, media);
    if (count == 0) return true;
    // Checked after the count, so a complete set of movies returns true even where an old marker
    // still lies.
    if (marker_exists(media) && !forced) {
        std::printf("kv3: %d movies not imported (an earlier import failed: kv3 --import tries again)\n",
                    count);
        return false;
    }
    const std::string importer = korv3::importer_path();
    if (importer.empty()) {
        std::printf("kv3: %d movies not converted: kv3import is not beside kv3 (README.txt)\n", count);
        return false;
    }
    std::printf("kv3: converting %d movies (about 3 s each)\n", count);
    write_status_file("Importing your movies (first start only)...");

    std::string reason;
    std::unique_ptr<tolvek::ChildProcess> child =
        tolvek::start_piped({importer, "--install", source, "--write-dir", media, "--missing"}, &reason);
    if (!child) {
        std::printf("kv3: the import could not start: %s\n", reason.c_str());
        return false;
    }

    // The reader thread holds references to progress and child, so both must outlive it; the join
    // below comes before child is reset.
    ImportProgress progress;
    std::thread reader;
    try {
        reader = start_reader_thread([&child, &progress] { import_progress_line(child.get(), progress); });
    } catch (const std::system_error& e) {
        // Differs from the old game: without its reader the importer is
        // ended and waited for, and the start goes on without the movies.
        child->kill(true);
        child->wait(true, nullptr);
        std::printf("kv3: the import could not read the importer's output: %s\n", e.what());
        // No marker is written here, nor when the importer could not be started, so the next start
        // tries again.
        return false;
    }

    bool stopped = false;
    // Stays at -1 when no exit code can be had, which counts as a failure below.
    int exit_code = -1;
    {
        // The block limits the window's life: it is closed before the result is worked out and the
        // game starts.
        const ProgressWindow window;
        // Differs from the initial 0 in done, so the first pass already sets the title.
        std::int32_t shown = -2;  // no count is ever -2
        std::chrono::steady_clock::time_point stop_time;
        bool forced_end = false;
        while (!progress.finished.load()) {
            // A further request to close changes nothing, so the grace period runs from the first
            // one. The loop keeps going after it, because the reader still has to reach the end of
            // the output.
            if (window.quit_asked() && !stopped) {
                child->kill(false);
                stopped = true;
                stop_time = std::chrono::steady_clock::now();
            }
            // Differs from the old game: an importer that does not end when
            // asked is ended by force after a grace period, so that the start
            // cannot hang for good.
            if (stopped && !forced_end &&
                std::chrono::steady_clock::now() - stop_time >=
                    std::chrono::milliseconds(import_seams().stop_grace_ms)) {
                child->kill(true);
                forced_end = true;
            }
            const std::int32_t total = progress.total.load();
            const std::int32_t done = progress.done.load();
            // The title and the status file change when done does, not in every frame of about 30
            // ms.
            if (window.window() && done != shown) {
                if (total < 1) {
                    SDL_SetWindowTitle(window.window(), kWindowTitle);
                } else {
                    char title[96];
                    // The title has 32 characters and two counts of at most 11 add up to 29 more,
                    // so 96 bytes cannot overflow.
                    std::snprintf(title, sizeof title, "%s (%d of %d)", kWindowTitle, done, total);
                    SDL_SetWindowTitle(window.window(), title);
                    write_status_file("Importing your movies (first start only): " + std::to_string(done) +
                                      " of " + std::to_string(total) + "...");
                }
                shown = done;
            }
            if (window.renderer()) {
                draw_import_bar(window.renderer(), done, total);
                SDL_RenderPresent(window.renderer());
                if (import_seams().frame_shown)
                    import_seams().frame_shown(window.window(), window.renderer());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        // The reader uses the child's pipe, so it is joined before the child is waited for and
        // released.
        reader.join();
        write_status_file("Starting Korvash 3...");
        if (!child->wait(true, &exit_code)) exit_code = -1;
        child.reset();
    }

    const std::int32_t left = movies_left(source, media);
    // Tested before the failure case, since a killed importer can also leave movies undone. A stop
    // by the player writes no marker, so the next start carries on with the rest.
    if (stopped) {
        std::printf("kv3: the import was stopped; %d movies left for the next start\n", left);
        return false;
    }
    // Either sign is enough: exit code 0 with movies still missing is a failure, and so is a bad
    // exit code with none missing.
    if (left > 0 || exit_code != 0) {
        write_marker(media, exit_code, left);
        std::printf("kv3: the import failed (%d movies not made); the game plays without them\n", left);
        return false;
    }
    std::error_code ec;
    // A forced run that succeeds clears the marker of the earlier failure. That there may be no
    // such file is no error.
    fs::remove(marker_path(media), ec);
    std::printf("kv3: %d movies imported\n", count);
    return true;
}

bool convert_movies_for_install(const std::string& install, const std::string& media, bool forced) {
    const bool first = convert_movies_at_start(install, media, forced);
    std::error_code ec;
    // Compares the folders themselves and not their spelling, so a link to the same folder counts
    // as the same. If the comparison fails, for instance because a folder does not exist, they are
    // taken as different and the second pass runs.
    const bool same = fs::equivalent(platform::u8path(install), platform::u8path(media), ec) && !ec;
    if (same) return first;
    const bool second = convert_movies_at_start(media, media, forced);
    // The second pass has already run whatever the first one returned; this just joins the
    // results.
    return first && second;
}

}  // namespace sdlfe
