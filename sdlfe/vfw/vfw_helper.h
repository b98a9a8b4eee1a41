#pragma once
// The movie player's Video-for-Windows calls answered by the 32-bit codec
// helper program: one request per call over the helper's standard input and
// output. The helper owns the streams, the compressed frames and the
// decompressor; this side owns only the integer handles.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/video_for_windows.h"
#include "tolvek/process/child_process.h"

namespace sdlfe {

// KV3_MOVIE_TRACE: timing lines of the movies; read once per process.
bool movie_trace_on();
// Forces the kept switch.
void set_movie_trace(bool on);

class SdlVfwHelper final : public platform::VideoForWindows {
public:
    static constexpr std::uint32_t kDefaultReplyTimeoutMs = 10000;

    // Nothing is started until the first `hello`.
    SdlVfwHelper(std::string helper_path, std::string codec_path);
    // Asks a running helper to quit, then makes sure it is gone.
    ~SdlVfwHelper() override;
    SdlVfwHelper(const SdlVfwHelper&) = delete;
    SdlVfwHelper& operator=(const SdlVfwHelper&) = delete;

    bool hello() override;
    std::int32_t open(const std::string& path, std::uint32_t stream_type, std::int32_t& handle) override;
    std::int32_t format(std::int32_t handle, std::vector<std::uint8_t>& bytes) override;
    std::int32_t info(std::int32_t handle, platform::AviStreamInfo& record) override;
    std::int32_t length(std::int32_t handle) override;
    std::int32_t read(std::int32_t handle, std::int32_t first, std::int32_t count, void* buffer,
                      std::int32_t size) override;
    std::int32_t find(std::int32_t handle, std::int32_t position, std::int32_t flags) override;
    std::int32_t decompress(std::int32_t handle, std::uint32_t flags, const void* header,
                            std::int32_t header_size, void* pixels, std::int32_t pixels_size) override;
    void release(std::int32_t handle) override;

    // The hello's text, or why the helper is not running.
    std::string status_text() const;
    bool started() const;
    bool running() const;

    // How long one exchange may take before the helper counts as stopped.
    void set_reply_timeout_ms(std::uint32_t ms);
    std::uint32_t reply_timeout_ms() const;

    // One exchange: sends the request and its payload, reads the reply into
    // `reply_payload` (a scratch array when null). False when the helper is
    // not running or the exchange failed; the helper is then stopped.
    bool request(std::uint32_t op, std::uint32_t handle, std::uint32_t argument2, std::uint32_t argument3,
                 std::uint32_t argument4, const void* payload, std::size_t payload_length,
                 std::int32_t& result, std::vector<std::uint8_t>* reply_payload);

    // Not running any more; the process is killed, waited for and destroyed.
    void stop_helper();

private:
    enum class Transfer { done, failed, timed_out };
    Transfer write_all(const void* data, std::size_t size, std::uint64_t deadline_ns);
    Transfer read_exact(void* data, std::size_t size, std::uint64_t deadline_ns);
    // The loop both share; `step` moves bytes once through the pipe.
    template <typename Step>
    static Transfer transfer(std::size_t size, std::uint64_t deadline_ns, Step step);
    void note_time(std::uint32_t op, double ms);
    void print_totals() const;

    std::string helper_path_;
    std::string codec_path_;
    std::string status_;
    std::unique_ptr<tolvek::ChildProcess> process_;
    bool started_ = false;
    bool running_ = false;

    // Held across every public call, so that an exchange (and the scratch
    // payload it leaves) stays whole when the movie shapes' measuring thread
    // and the main thread both call. Recursive: hello and the destructor
    // exchange through `request`.
    mutable std::recursive_mutex lock_;

    std::uint32_t reply_timeout_ms_ = kDefaultReplyTimeoutMs;
    std::vector<std::uint8_t> scratch_;
    std::array<double, 16> op_ms_{};
    std::array<int, 16> op_calls_{};
};

}  // namespace sdlfe
