// Another game's program driven through its setup requests: its message lines
// read without blocking, one "cancel" line on a stop, a grace before it is
// ended, and the sentence for every way the run can end without an answer.

#include <chrono>
#include <memory>
#include <thread>

#include "sdlfe/launcher_games/games_ops.h"
#include "sdlfe/launcher_installs/status.h"
#include "tolvek/process/child_process.h"

namespace sdlfe::games {

void SetupLineReader::add(const char* bytes, std::size_t count,
                          const std::function<void(const std::string&)>& line) {
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] == '\n') {
            line(buffer_);
            buffer_.clear();
        } else if (buffer_.size() < kSetupLineCap) {
            buffer_.push_back(bytes[i]);
        }
    }
}

bool run_setup_of(const std::string& program, const std::vector<std::string>& args, std::int32_t seconds,
                  const std::function<bool(const tolvek::SetupMessage&)>& keep_going,
                  tolvek::SetupMessage& answer,
                  const std::function<void(const tolvek::SetupMessage&)>& on_message,
                  std::uint32_t grace_ms) {
    answer = tolvek::SetupMessage();
    tolvek::ProcessOptions options;
    options.arguments.push_back(program);
    options.arguments.push_back("--setup");
    options.arguments.insert(options.arguments.end(), args.begin(), args.end());
    options.stdin_pipe = true;
    options.background = true;
    std::string error = "no program";
    std::unique_ptr<tolvek::ChildProcess> child;
    if (!program.empty()) child = tolvek::create_process_quietly(options, &error);
    if (!child) {
        answer.summary = "It did not start: " + error + ".";
        return false;
    }

    using Clock = std::chrono::steady_clock;
    bool has_deadline = seconds > 0;
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds > 0 ? seconds : 0);
    tolvek::SetupMessage latest;
    bool answered = false;
    bool cancel_sent = false;
    bool ended = false;
    bool killed = false;
    int code = -1;
    SetupLineReader lines;
    const auto take = [&](const std::string& line) {
        tolvek::SetupMessage m;
        if (!tolvek::read_setup_message(line, m)) return;
        if (m.done) {
            answer = m;
            answered = true;
            return;
        }
        latest = m;
        if (on_message) on_message(m);
    };
    char piece[4096];
    while (true) {
        ended = child->wait(false, &code);
        // Everything ready is read, also after the end, so the last lines are not lost.
        while (true) {
            platform::os::PipeStatus status = platform::os::PipeStatus::failed;
            const std::size_t n = child->read(piece, sizeof piece, status);
            if (n == 0) break;
            lines.add(piece, n, take);
        }
        if (ended) break;
        if (!keep_going(latest) && !cancel_sent) {
            has_deadline = true;
            deadline = Clock::now() + std::chrono::milliseconds(grace_ms);
            cancel_sent = true;
            static constexpr char kCancel[] = "cancel\n";
            platform::os::PipeStatus status = platform::os::PipeStatus::failed;
            child->write(kCancel, sizeof kCancel - 1, status);
        }
        if (has_deadline && Clock::now() >= deadline) {
            child->kill(true);
            child->wait(true, &code);
            killed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    child.reset();
    if (answered) return true;
    answer.cancelled = cancel_sent;
    if (cancel_sent)
        answer.summary = "Stopped.";
    else if (!killed)
        answer.summary = "Its setup ended without an answer (" + std::to_string(code) + "): see its log.";
    else
        answer.summary = "Its setup did not answer.";
    return false;
}

bool ask_status_of(const std::string& program, tolvek::KitAnswer& answer,
                   const std::vector<std::string>& args) {
    // Differs from the old game: the answer is the program's answer line, read by the status reader,
    // not the text from the first "{" to the last "}".
    return ask_status(program, answer, args);
}

}  // namespace sdlfe::games
