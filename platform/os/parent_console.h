#pragma once
// Programs built without a console window of their own (kv3 is a windowed
// program, kv3indeo a helper without a window) write their words to the
// console of the program that started them, when it has one.

namespace platform::os {

// Windows lends the parent's console to a program that has none, and points
// standard output and error at it where the start gave the program no
// streams of its own (redirected streams are kept). Elsewhere the standard
// streams are already the parent's, and nothing is done.
void attach_parent_console();

}  // namespace platform::os
