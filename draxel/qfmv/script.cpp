/*
 * Turns a script's list nodes into a linked chain of actions and runs them one at a time. parse
 * picks an action class by each step's key word and append links it; start fixes the script's time
 * zero, and step passes the time since then to the current action. An action that answers false is
 * finished and the next one started in the same call. What one action leaves on the screen is what
 * the next fades, blurs or draws over. The wanted host must be installed before parsing, which
 * already calls it.
 */
#include "draxel/qfmv/script.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "draxel/qfmv/avi_state.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/qutil/compat.h"
#include "draxel/qvideo/surface16.h"
#include "draxel/switches/switches.h"

namespace qfmv {

namespace {

constexpr std::size_t kSoundNameMax = 50;
// Blur passes one step may ask for; more change nothing a player could see.
constexpr std::int32_t kMaxBlurPasses = 64;

// Used for the trace lines only. The steady clock's zero is arbitrary, so just the differences
// between two readings mean anything.
double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The items of a list node (elements 1 to C - 1); empty for anything else.
struct Items {
    const qrdr::Node* items = nullptr;
    std::int32_t count = 0;

    // Borrows the list's memory, so it must not outlive the node. Element 0 holds a count that
    // includes itself: a count of 4 means 3 items, in elements 1 to 3.
    explicit Items(const qrdr::Node* node) {
        if (node == nullptr || node->type != qrdr::kList || node->value.list == nullptr) return;
        items = node->value.list;
        count = items[0].value.i - 1;
        if (count < 0) count = 0;
    }
    // Item i (0-based); a missing one reads as a zero node.
    qrdr::Node at(std::int32_t i) const {
        if (i < 0 || i >= count) return qrdr::Node{qrdr::kNone, {.raw = 0}};
        return items[i + 1];
    }
};

const char* text_of(const qrdr::Node& node) {
    return node.type == qrdr::kText ? node.value.text : nullptr;
}

std::string joined(const std::string& folder, const char* name) {
    return folder + "\\" + (name != nullptr ? name : "(null)");
}

// The step's item 0 is the key word and item 1 the picture's name, so a step with a position has 4
// items and args is 3. With any other number the picture is sized to the screen, as measured now
// and not when it is drawn, unless always_placed is set; then missing coordinates read as 0.
void add_image(Action*& out, const Items& step, std::uint8_t show, bool always_placed) {
    auto* a = new ImageAction;
    const char* name = text_of(step.at(1));
    a->name = name != nullptr ? name : "";
    a->show = show;
    const std::int32_t args = step.count - 1;
    if (always_placed || args == 3) {
        a->placed = 1;
        a->x = step.at(2).value.i;
        a->y = step.at(3).value.i;
    } else {
        host()->screen_size(&a->width, &a->height);
    }
    out = a;
}

}  // namespace

// ---- Image.

ImageAction::~ImageAction() {
    // finish zeroes the handle after freeing it, so an image is not freed twice when the action is
    // deleted later.
    if (image != 0) host()->free_image(static_cast<std::int32_t>(image));
}

void ImageAction::start(double) {
    image = static_cast<std::uint32_t>(host()->load_image(name.c_str()));
}

void ImageAction::draw() {
    Host* h = host();
    // An unplaced picture is drawn into the whole-screen rectangle. Placed ones, and all pictures
    // in page mode 2, are blitted at x, y, which stay 0, 0 for an unplaced one.
    if (placed == 0 && h->page_mode() != 2) {
        const Rect to{x, y, width, height};
        h->draw_frame(static_cast<std::int32_t>(image), 0, nullptr, &to);
    } else {
        h->begin_draw();
        h->blit_image(static_cast<std::int32_t>(image), x, y, 0, nullptr);
        h->end_draw();
    }
    if (show == 1) h->present(0, 0, 1, 1);
}

bool ImageAction::step(double) {
    const std::int32_t m = host()->page_mode();
    if (image == 0) return false;
    draw();
    // A non-zero page mode repeats the whole draw, including its present when show is 1. The
    // action then ends at once; the picture is held by whatever step follows, such as a WAIT,
    // which draws nothing while it runs.
    if (m != 0) draw();
    return false;
}

void ImageAction::finish() {
    if (image != 0) host()->free_image(static_cast<std::int32_t>(image));
    image = 0;
}

// ---- Wait.

void WaitAction::start(double time) {
    start_time = static_cast<float>(time);
}

bool WaitAction::step(double time) {
    // Started at 2.5 with a duration of 1.5, the wait runs while the time is below 4.0 and ends at
    // exactly 4.0, the same sum that next_change reports.
    return static_cast<double>(start_time + duration) > time;
}

void WaitAction::finish() {
    // Runs when the wait ends or is skipped. A picture from LOADIMAGE, which does not present
    // itself, is presented here if a WAIT follows it.
    host()->present(0, 0, 1, 1);
}

// ---- Fade.

void FadeAction::start(double time) {
    // The screen is copied once, and every step redraws that copy before tinting it. Tinting the
    // previous step's result instead would pile the tints up.
    image = static_cast<std::uint32_t>(host()->grab_screen(1));
    start_time = time;
}

bool FadeAction::step(double time) {
    Host* h = host();
    if (image == 0) return false;
    // f is the share of the fade that has passed. With a duration of 2 and a level of 0.5, a
    // fade-out 1 second in has f = 0.5 and tints by 0.25; a fade-in uses 1 - f and so runs from
    // the full level down to none.
    float f = static_cast<float>(time - start_time) / duration;
    bool running = true;
    if (fade_out != 0) {
        // Clamping without returning lets the last step still draw the exact end state before the
        // action answers false.
        if (f > 1.0f) {
            f = 1.0f;
            running = false;
        }
    } else {
        f = 1.0f - f;
        // The negated test is also true for NaN, which 0 / 0 gives when the duration is zero and
        // no time has passed, so such a fade-in ends at once.
        if (!(f > 0.0f)) {
            f = 0.0f;
            running = false;
        }
    }
    if (h->page_mode() != 0) {
        h->begin_back();
        h->blit_image(static_cast<std::int32_t>(image), 0, 0, 0, nullptr);
        h->end_back();
    } else {
        h->begin_draw();
        h->blit_image(static_cast<std::int32_t>(image), 0, 0, 0, nullptr);
    }
    h->tint(colour, nullptr, static_cast<double>(f * level));
    if (h->page_mode() != 0) {
        h->scene_begin();
        h->scene_flush();
        h->scene_end();
        h->present(0, 0, 0, 0);
    } else {
        h->apply_overlay();
        h->end_draw();
        h->present(0, 0, 1, 1);
    }
    return running;
}

void FadeAction::finish() {
    if (image != 0) host()->free_image(static_cast<std::int32_t>(image));
    image = 0;
}

// ---- AVI.

AviAction::AviAction(std::string movie_path, bool streamed) : path(std::move(movie_path)) {
    streamed_sound = streamed ? 1 : 0;
    // An empty path makes start do nothing and step answer false, so a missing movie costs the
    // script one step and does not stop it.
    if (host()->file_status(path.c_str()) == -1) path.clear();
}

AviAction::~AviAction() {
    // Differs from the old game: a record still open when the action is
    // deleted (a running script stopped or destroyed) is released, not leaked.
    if (avi != nullptr) avi_state_release(avi.get());
}

void AviAction::start(double) {
    if (path.empty()) return;
    Host* h = host();
    avi = std::make_unique<AviState>();
    avi_state_init(avi.get(), path.c_str(), streamed_sound != 0);
    x = 0;
    y = 0;
    h->screen_size(&width, &height);
    // A negative clock_frame marks that no step has run yet. The first step then sets start_time,
    // so the time spent opening the movie does not count as playing time.
    clock_frame = -1;
    if (movie_trace())
        std::printf("kv3: movie trace: %s opened at %.1f ms (%d frames, %u a second)\n", path.c_str(), now_ms(),
                    static_cast<int>(avi->frame_count), avi->fps);
}

bool AviAction::step(double time) {
    if (path.empty()) return false;
    Host* h = host();
    if (clock_frame < 0) start_time = time;
    const float fps = avi != nullptr ? static_cast<float>(avi->fps) : 0.0f;
    // The frame due by elapsed time, cut to a whole number: 0.5 seconds at 15 frames a second is
    // 7.5, so frame 7.
    const std::int32_t clock = static_cast<std::int32_t>(
        compat::trunc_to_i64(static_cast<double>(fps * static_cast<float>(time - start_time))));
    bool show = false;
    // The sound may lead only once it is playing: start_pending must be 0, because the first
    // avi_sound_clock call would start the sound instead of reading its position. An unchanged
    // sound frame means there is nothing new to draw; a negative answer falls through to the
    // elapsed-time test below.
    if (korv3::fixes_switch() && avi != nullptr && clock_frame >= 0 && clock > 0 && avi->sound_on != 0 &&
        avi->streamed != 0 && avi->start_pending == 0) {
        const std::int32_t s = avi_sound_clock(avi.get());
        if (s >= 0) {
            if (s == sound_frame) return true;
            sound_frame = s;
            show = true;
        }
    }
    if (!show && clock == clock_frame) return true;

    const std::int32_t before = avi != nullptr ? avi->shown_frame : -1;
    const bool trace = movie_trace();
    const double t0 = trace ? now_ms() : 0.0;
    bool ended = avi == nullptr;
    const bool direct = h->page_mode() == 2;
    if (!direct) h->begin_draw();
    // An answer of 0 covers both the last frame and an error. The picture is still drawn and
    // presented below, so the last frame is seen before the action ends.
    if (avi != nullptr) ended = avi_frame(avi.get(), clock) == 0;
    if (!direct) h->end_draw();
    const double t1 = trace ? now_ms() : 0.0;
    const Rect to{x, y, width, height};
    h->draw_frame(h->stream_image(avi.get()), 0, nullptr, &to);
    h->present(0, 0, direct ? 0 : 1, direct ? 0 : 1);
    if (trace) {
        const double t2 = now_ms();
        const std::int32_t shown = avi != nullptr ? avi->shown_frame : -1;
        // Frames passed over between two shown ones: from 3 to 7 is 3 skipped (4, 5 and 6).
        // Nothing counts as skipped before the first shown frame.
        const std::int32_t skipped = before >= 0 && shown - before > 1 ? shown - before - 1 : 0;
        skipped_total += skipped;
        if (trace_start == 0.0) trace_start = t0;
        const double gap = trace_last == 0.0 ? 0.0 : t0 - trace_last;
        std::printf(
            "kv3: movie trace %.1f ms: clock frame %d, shown %d (skipped %d, %d so far), gap %.1f, decode %.1f, "
            "flip %.1f\n",
            t0 - trace_start, clock, shown, skipped, skipped_total, gap, t1 - t0, t2 - t1);
        trace_last = t0;
    }
    clock_frame = clock;
    return !ended;
}

void AviAction::finish() {
    if (avi != nullptr) avi_state_release(avi.get());
    // With the pointer reset, the destructor does not release the record a second time.
    avi.reset();
}

double AviAction::next_change() const {
    if (avi == nullptr || avi->fps == 0 || clock_frame < 0) return -1.0;
    // At 15 frames a second with frame 7 last shown, this is start_time + 8 / 15, about 0.53
    // seconds after the movie's first step.
    return start_time + static_cast<double>(clock_frame + 1) / static_cast<double>(avi->fps);
}

// ---- Blur.

void BlurAction::start(double) {
    // Moves the drawing target to a surface of the back buffer's size and copies the screen there
    // for blurring. In page mode 0 that is the back surface, and step must copy the result to the
    // screen itself.
    Host* h = host();
    back = Rect{0, 0, h->back_width(), h->back_height()};
    screen = Rect{0, 0, h->screen_width(), h->screen_height()};
    if (h->page_mode() != 0) {
        h->set_target(h->target_surface(), back.width, back.height, h->screen_pitch());
        h->copy_to_screen(&screen, &back);
    } else {
        h->set_target(h->back_surface(), back.width, back.height, h->back_pitch());
        h->copy_to_back(&screen, &back);
    }
}

bool BlurAction::step(double) {
    Host* h = host();
    // parse makes each blur with steps_left at 1, so all its passes run in a single step.
    --steps_left;
    if (h->page_mode() != 0) {
        h->begin_draw();
        for (std::int32_t i = 0; i < passes; ++i) h->blur_pass(nullptr, kind);
        h->end_draw();
    } else {
        h->begin_back();
        for (std::int32_t i = 0; i < passes; ++i) h->blur_pass(nullptr, kind);
        h->end_back();
        h->copy_to_screen(&back, &screen);
    }
    h->present(0, 0, 1, 1);
    return steps_left != 0;
}

void BlurAction::finish() {
    Host* h = host();
    // Restores the target that Script::start set, which the following actions expect to draw to.
    h->set_target(h->target_surface(), h->screen_width(), h->screen_height(), h->screen_pitch());
}

// ---- Sound.

void SoundAction::start(double) {
    Host* h = host();
    sound = static_cast<std::uint32_t>(h->load_sound(name.c_str()));
    // voice is still set only if this action has played before, as after a rewind; that earlier
    // playing is stopped first. The action's step ends at once and its finish stops nothing, so
    // the sound plays on under the steps that follow.
    if (voice != 0) h->stop_sound(static_cast<std::int32_t>(voice));
    if (sound != 0) voice = static_cast<std::uint32_t>(h->play_sound(static_cast<std::int32_t>(sound), 1.0f));
}

// ---- Script.

Script::Script(const char* file_name, const char* script_name, std::int32_t window_value) : window(window_value) {
    if (file_name != nullptr && script_name != nullptr) load(file_name, script_name);
}

Script::~Script() {
    clear();
}

void Script::clear() {
    for (Action* a = first; a != nullptr;) {
        // The link must be read before the delete, which destroys it.
        Action* next = a->next;
        delete a;
        a = next;
    }
    first = last = current = nullptr;
}

void Script::append(Action* action) {
    if (first == nullptr) {
        // The first action also becomes current, so a freshly loaded script can be started without
        // a rewind.
        first = current = action;
    } else {
        last->next = action;
    }
    last = action;
}

std::int32_t Script::load(const char* file_name, const char* script_name) {
    qrdr::Node* entry = qrdr::load_entry(file_name);
    if (entry == nullptr) return -1;
    const std::int32_t n = parse(entry, script_name);
    // The nodes can go because the actions hold their own copies of the names and numbers, not
    // pointers into the entry.
    qrdr::free_node(entry);
    return n;
}

std::int32_t Script::parse(const qrdr::Node* entry, const char* script_name) {
    Host* h = host();
    // A file without FMV_PATH keeps the movie path set before. It must be read before the steps,
    // since the movie actions join it to their names as they are made.
    if (const char* fmv_path = qrdr::get_text(entry, "FMV_PATH")) movie_path = fmv_path;
    h->set_image_path(qrdr::get_text(entry, "IMAGE_PATH"));
    const qrdr::Node* list = script_name != nullptr ? qrdr::find_value(entry, script_name) : nullptr;
    const Items steps(list);
    if (steps.items == nullptr) return 0;
    for (std::int32_t i = 0; i < steps.count; ++i) {
        const qrdr::Node item = steps.at(i);
        if (item.type != qrdr::kList) return 0;
        const Items step(&steps.items[i + 1]);
        const char* key = text_of(step.at(0));
        if (key == nullptr) continue;
        const std::string k = key;
        Action* action = nullptr;
        if (k == "SHOWIMAGE") {
            add_image(action, step, 1, false);
        } else if (k == "BLITIMAGE") {
            add_image(action, step, 1, true);
        } else if (k == "LOADIMAGE") {
            add_image(action, step, 0, false);
        } else if (k == "WAIT") {
            auto* a = new WaitAction;
            // The value's bits are read as a float: an integer node is not converted.
            a->duration = std::bit_cast<float>(step.at(1).value.i);
            action = a;
        } else if (k == "FADEIN" || k == "FADEOUT") {
            auto* a = new FadeAction;
            a->fade_out = k[4] == 'O' ? 1 : 0;
            const qrdr::Node colour_node = step.at(1);
            // items[2] is the step's item 1, as element 0 is the count. Without a colour list the
            // three parts read as 0.
            const Items rgb(colour_node.type == qrdr::kList ? &step.items[2] : nullptr);
            a->colour = qvid::pack_rgb16(static_cast<std::uint32_t>(rgb.at(0).value.i) & 0xFF,
                                         static_cast<std::uint32_t>(rgb.at(1).value.i) & 0xFF,
                                         static_cast<std::uint32_t>(rgb.at(2).value.i) & 0xFF);
            // Duration and level are read as float bits, like the WAIT value: a whole number 2
            // would give about 2.8e-45, not 2.
            a->duration = std::bit_cast<float>(step.at(2).value.i);
            a->level = std::bit_cast<float>(step.at(3).value.i);
            action = a;
        } else if (k == "PLAYAVI") {
            // Sound is streamed unless a third item is there and is zero.
            const bool streamed = step.count < 3 || step.at(2).value.i != 0;
            action = new AviAction(joined(movie_path, text_of(step.at(1))), streamed);
        } else if (k == "PLAYMCI") {
            auto* a = new MciAction;
            a->window = window;
            a->path = joined(movie_path, text_of(step.at(1)));
            action = a;
        } else if (k == "BLUR" || k == "BLURH" || k == "BLURV") {
            const std::int32_t kind = k == "BLUR" ? 3 : k == "BLURH" ? 1 : 2;
            // Differs from the old game: it read the count's bits as a whole
            // number, so "2.0" asked for a billion passes and froze the movie.
            // A decimal count is taken as its whole part, and the passes of one
            // step are held to kMaxBlurPasses (the picture is flat long before).
            const qrdr::Node count = step.at(1);
            const double wanted = count.type == qrdr::kDecimal ? static_cast<double>(count.value.f)
                                                                : static_cast<double>(count.value.i);
            // The limit is applied before the cast, so a huge count cannot overflow it: 2.5 gives
            // 2, 1000 gives 64, and zero or less gives a blur without passes.
            const std::int32_t passes =
                wanted > 0.0 ? static_cast<std::int32_t>(std::min(wanted, double{kMaxBlurPasses})) : 0;
            action = new BlurAction(1, passes, kind);
        } else if (k == "PLAYSOUND") {
            auto* a = new SoundAction;
            const char* name = text_of(step.at(1));
            a->name = std::string(name != nullptr ? name : "").substr(0, kSoundNameMax);
            action = a;
        }
        if (action != nullptr) append(action);
    }
    // Counts list items, not actions: steps with an unknown or missing key word are included
    // although they add nothing to the chain.
    return steps.count;
}

bool Script::start(double time) {
    if (current == nullptr) return false;
    Host* h = host();
    h->set_target(h->target_surface(), h->screen_width(), h->screen_height(), h->screen_pitch());
    h->sound_group("FMV");
    h->clear_keys();
    start_time = time;
    // Action times count from the script's start, so the first action starts at 0.
    current->start(0.0);
    return true;
}

bool Script::step(double time) {
    if (current == nullptr) return false;
    Host* h = host();
    if (h->key_down(57) != 0 || h->key_down(1) != 0 || h->key_down(28) != 0 || h->key_down(156) != 0) {
        // A skip key ends the whole script, not just this action. finish is still called so the
        // action can free what it holds; with current null, later steps answer false.
        current->finish();
        h->restore_sound_state(h->sound_state());
        current = nullptr;
        return false;
    }
    // Subtracting before narrowing to float keeps the fractions: near 100,000 seconds a float
    // moves only in steps of 1/128.
    const double t = static_cast<double>(static_cast<float>(time - start_time));
    if (current->step(t)) return true;
    current->finish();
    current = current->next;
    // The next action is started now but first stepped on the next call. After the last action
    // this call still answers true, and the following one answers false.
    if (current != nullptr) current->start(t);
    return true;
}

double Script::next_change() const {
    if (current == nullptr) return -1.0;
    const double at = current->next_change();
    // Actions count from the script's start; adding start_time gives the caller's own time. A
    // negative answer passes unchanged, or it could turn into a believable time.
    return at < 0.0 ? at : start_time + at;
}

void Script::stop(bool discard) {
    if (discard) {
        clear();
    } else {
        current = first;
    }
}

}  // namespace qfmv
