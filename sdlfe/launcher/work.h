#pragma once
// The launcher's one background job at a time: its own thread, a progress
// record the screens read every frame, a stop request, and a result the
// launcher takes in on a later frame.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sdlfe {

namespace own {

// What a running job last reported.
struct Progress {
    std::string stage;      // the current step, one sentence; a change is logged
    double fraction = 0.0;  // 0 to 1
    std::string detail;     // the inner step's text; may be empty
};

// What a job leaves; a job starts from the empty record and fills what applies.
// The same fields, in the same order, as the game's setup steps' result, so
// that a step's result is copied over field by field.
struct Result {
    bool ok = false;
    bool cancelled = false;  // ended early on request: calm news, not an error
    std::string message;     // for the user
    std::string detail;      // for the log only
    std::vector<std::string> lines;  // further sentences
    std::string path;                // the folder or file looked at or made
    std::string version;             // the version words a folder check recognised
    bool expansion = false;          // about the expansion's files
    std::int32_t files = 0;
    std::int32_t movies = 0;
    std::int32_t tracks = 0;  // music tracks added
    std::uint64_t bytes = 0;
};

}  // namespace own

// What a job is; set by its starter before Work::start.
enum class WorkKind : std::int32_t {
    patch = 0,
    look = 1,
    install = 2,
    add_disc = 3,
    movies = 4,
    move_data = 5,
    remove_old = 6,
    update = 7,
    install_game = 8,
    check_file = 9,
    uninstall = 10,
    kit_look = 11,
    kit_install = 12,
    original = 13,
    // The asks that wait for another program's answer, run as jobs so that the
    // window goes on drawing and answering while they wait.
    copies = 14,     // the copies of the old game's files on this computer
    kit_files = 15,  // another game's program asked which files it needs
    search = 16,     // the game's own program asked to find the game's files
};

class Work {
public:
    // The job's only way to talk while it runs: false once it is asked to stop.
    using Report = std::function<bool(const own::Progress&)>;
    using Job = std::function<own::Result(const Report&)>;
    // Starts a thread running the body; throws std::system_error when it cannot.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;

    explicit Work(std::FILE* log = stdout) : log_(log) {}
    // Asks the job to stop and waits for its thread.
    ~Work();
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;

    // Logs "kv3: launcher: work: <title>" and runs the job on a new thread.
    // False when the thread could not be made: the work is then done at once
    // with a failed result. Called once, on the main thread.
    bool start(std::string title, Job job, const ThreadStarter& starter = {});

    void ask_stop() { stop_.store(true); }
    bool stop_asked() const { return stop_.load(); }
    bool done() const { return done_.load(); }

    // A copy of the latest progress, for the work screen.
    own::Progress progress() const;
    // Joins the thread (waiting for the job when it has not ended) and gives the result.
    own::Result take_result();

    const std::string& title() const { return title_; }
    WorkKind kind = WorkKind::patch;

private:
    bool report(const own::Progress& p);

    std::thread thread_;
    mutable std::mutex lock_;
    own::Progress progress_;
    own::Result result_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::string title_;
    std::FILE* log_;
};

// The line that takes a finished job's result in: "kv3: launcher: " and the
// message, with " | " and the detail when there is one.
std::string work_result_line(const own::Result& result);

}  // namespace sdlfe
