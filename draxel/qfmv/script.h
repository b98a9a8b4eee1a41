#pragma once
// The movie scripts: a named list of steps in a reader file (show a picture,
// wait, fade the screen to a colour, blur it, play an AVI movie or a sound),
// read into a chain of actions and run one action at a time, one step a
// frame, until the chain ends or the player presses a skip key. Every action
// reaches the machine only through the current movie host.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "draxel/qfmv/host.h"

namespace qrdr {
struct Node;
}

namespace qfmv {

struct AviState;

class Action {
public:
    virtual ~Action() = default;
    // True while the action still runs.
    virtual bool step(double time) = 0;
    virtual void start(double time) = 0;
    // Ends the action and frees what it holds.
    virtual void finish() = 0;
    // The action's time (as `step` is given it) at which its next step has
    // something new to show; below 0 when it cannot say.
    virtual double next_change() const { return -1.0; }

    Action* next = nullptr;
};

class ImageAction final : public Action {
public:
    ~ImageAction() override;
    bool step(double time) override;
    void start(double time) override;
    void finish() override;

    std::string name;
    std::uint32_t image = 0;
    std::uint8_t show = 0;
    std::uint8_t placed = 0;
    std::int32_t x = 0, y = 0, width = 0, height = 0;

private:
    void draw();
};

class WaitAction final : public Action {
public:
    bool step(double time) override;
    void start(double time) override;
    void finish() override;
    double next_change() const override { return static_cast<double>(start_time + duration); }

    float duration = 0.0f;
    float start_time = 0.0f;
};

class FadeAction final : public Action {
public:
    bool step(double time) override;
    void start(double time) override;
    void finish() override;

    std::int32_t fade_out = 0;
    std::uint16_t colour = 0;
    float duration = 0.0f;
    double start_time = 0.0;
    std::uint32_t image = 0;
    float level = 0.0f;
};

class AviAction final : public Action {
public:
    // Empties the path when the host reports the movie missing.
    AviAction(std::string movie_path, bool streamed);
    ~AviAction() override;
    bool step(double time) override;
    void start(double time) override;
    void finish() override;
    // The time of the frame after the one the movie's clock last showed.
    double next_change() const override;

    std::string path;
    std::uint8_t streamed_sound = 1;
    std::unique_ptr<AviState> avi;
    double start_time = 0.0;
    std::int32_t clock_frame = -1;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    std::int32_t sound_frame = -1;
    double trace_start = 0.0;
    double trace_last = 0.0;
    std::int32_t skipped_total = 0;
};

class MciAction final : public Action {
public:
    bool step(double) override { return false; }
    void start(double) override {}
    void finish() override {}

    std::int32_t window = 0;
    std::string path;
};

class BlurAction final : public Action {
public:
    BlurAction(std::int32_t steps, std::int32_t passes_per_step, std::int32_t blur_kind)
        : steps_left(steps), passes(passes_per_step), kind(blur_kind) {}
    bool step(double time) override;
    void start(double time) override;
    void finish() override;

    std::int32_t steps_left = 1;
    std::int32_t passes = 0;
    std::int32_t kind = 3;  // 1 horizontal, 2 vertical, 3 both
    Rect back{};
    Rect screen{};
};

class SoundAction final : public Action {
public:
    bool step(double) override { return false; }
    void start(double time) override;
    void finish() override {}

    std::uint32_t sound = 0;
    std::uint32_t voice = 0;
    std::string name;  // at most 50 characters
};

class Script {
public:
    // Loads the script when both names are given.
    Script(const char* file_name = nullptr, const char* script_name = nullptr, std::int32_t window_value = 0);
    ~Script();
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    // -1 when the entry does not load; else parse's answer.
    std::int32_t load(const char* file_name, const char* script_name);
    // The number of steps read; 0 when the script is not there or an item is
    // not a list (the actions read before it stay).
    std::int32_t parse(const qrdr::Node* entry, const char* script_name);
    bool start(double time);
    bool step(double time);
    // The host's time at which the running action has something new to
    // show; below 0 when it cannot say or nothing runs.
    double next_change() const;
    // Discard: deletes every action; otherwise rewinds to the first.
    void stop(bool discard);

    std::string movie_path;
    std::int32_t window = 0;
    double start_time = 0.0;
    Action* first = nullptr;
    Action* last = nullptr;
    Action* current = nullptr;

private:
    void append(Action* action);
    void clear();
};

}  // namespace qfmv
