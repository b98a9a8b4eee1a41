#pragma once
// The system's file and folder pickers. A picker opens and the call returns at
// once; its callback runs later, once, possibly on another thread, with the
// chosen paths, or with none when the player cancels or the picker fails. In
// an unattended run (the pointer kept hands-off) no picker opens and the
// callback runs at once with none.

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
    const char* folder = nullptr;  // the folder to start in, or none
};

void picker_opener(const PickerAsk& ask);

}  // namespace tolvek::sdl
