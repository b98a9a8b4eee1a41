#include "sdlfe/launcher/work.h"

#include <SDL3/SDL_thread.h>

#include <system_error>
#include <utility>

namespace sdlfe {

Work::~Work() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
}

bool Work::start(std::string title, Job job, const ThreadStarter& starter) {
    title_ = std::move(title);
    std::fprintf(log_, "kv3: launcher: work: %s\n", title_.c_str());
    std::fflush(log_);
    auto body = [this, run = std::move(job)]() {
        own::Result r = run([this](const own::Progress& p) { return report(p); });
        // SDL keeps a thread's own data (its error text) until the thread
        // lets it go, and lets it go by itself only for threads it made: a
        // job that asked SDL (a process that would not start) left it behind.
        SDL_CleanupTLS();
        const std::lock_guard<std::mutex> hold(lock_);
        result_ = std::move(r);
        done_.store(true);
    };
    try {
        thread_ = starter ? starter(std::move(body)) : std::thread(std::move(body));
    } catch (const std::system_error& e) {
        // Differs from the old game: a thread that cannot be made ends the work at once with a failed
        // result, instead of throwing out of the starter and leaving a job that never finishes.
        own::Result failed;
        failed.message = "The job could not be started.";
        failed.detail = e.what();
        const std::lock_guard<std::mutex> hold(lock_);
        result_ = std::move(failed);
        done_.store(true);
        return false;
    }
    return true;
}

bool Work::report(const own::Progress& p) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (p.stage != progress_.stage) {
        std::fprintf(log_, "kv3: launcher: work stage: %s\n", p.stage.c_str());
        std::fflush(log_);
    }
    progress_ = p;
    return !stop_.load();
}

own::Progress Work::progress() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return progress_;
}

own::Result Work::take_result() {
    // Joined first: a result taken before the job is done waits for it.
    if (thread_.joinable()) thread_.join();
    const std::lock_guard<std::mutex> hold(lock_);
    return result_;
}

std::string work_result_line(const own::Result& result) {
    std::string line = "kv3: launcher: " + result.message;
    if (!result.detail.empty()) line += " | " + result.detail;
    return line;
}

}  // namespace sdlfe
