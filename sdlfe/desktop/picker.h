#pragma once
// The system's file and folder pickers. A picker opens and the call returns at
// once; its callback runs later, once, possibly on another thread, with the
// chosen paths, or with none when the player cancels or the picker fails. In
// an unattended run no picker opens and the callback runs at once with none.
//
// Every picker of the program goes through open_picker, which asks
// `unattended` and then the process-wide `picker_opener`; both are function
// objects that a test (or another front end) may replace.

#include <functional>

namespace tolvek::sdl {

// One filter: a name and a ";"-separated extension pattern ("exe", "*").
struct PickerFilter {
    const char* name;
    const char* pattern;
};

// (user data, the chosen paths ending in null, or null; the filter index)
using PickerCallback = void (*)(void* user, const char* const* paths, int filter);

struct PickerAsk {
    int kind = 0;  // 0 open one file, 1 open a folder, 2 save a file
    PickerCallback callback = nullptr;
    void* user = nullptr;
    void* window = nullptr;                 // the parent window (an SDL window), or none
    const PickerFilter* filters = nullptr;  // must stay valid until the callback ran
    int filter_count = 0;
    const char* folder = nullptr;  // the folder (or, to save, the file) to start at, or none
};

// The opener, made on first use with SDL's dialogs: kind 0 the open-file
// dialog, 1 the open-folder dialog, 2 the save-file dialog (the filters for 0
// and 2), each with a single choice; another kind does nothing.
std::function<void(const PickerAsk&)>& picker_opener();

// Whether the process runs unattended. Made on first use answering the kept
// pointer-hands-off switch (sdlfe::pointer_hands_off_once).
std::function<bool()>& unattended();

// Unattended: calls the request's callback (when there is one) at once with
// its user data, no paths and filter index -1, as for a cancelled dialog, and
// answers false. Otherwise hands the request to the opener and answers true.
// An empty `unattended` or `picker_opener` throws std::bad_function_call.
bool open_picker(const PickerAsk& ask);

}  // namespace tolvek::sdl
