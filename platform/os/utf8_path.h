#pragma once
// The one rule for turning the program's path texts into the system's paths.
// Folder and file locations travel through the program as UTF-8 texts. On
// Windows the narrow calls (fopen, a stream opened on a std::string, a
// std::filesystem::path made from a char text) read their bytes in the
// system's code page, so a folder named outside it (Greek or Japanese letters
// on a Western system) could not be reached there. Every text that becomes a
// path goes through here instead: on Windows it is read as UTF-8 and widened
// to the UTF-16 names the system keeps, elsewhere its bytes pass unchanged.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The path the UTF-8 text names. Never throws: on Windows a byte that is not
// UTF-8 stands as U+FFFD (such a name cannot be on the disk there anyway).
std::filesystem::path u8path(std::string_view utf8);

// The path's own text as UTF-8 (the inverse of u8path); on Windows a lone
// surrogate in a name stands as U+FFFD.
std::string u8text(const std::filesystem::path& path);

// The same text with "/" between the parts on every system (for names kept
// or compared as text, as in the game's lists and records).
std::string u8generic(const std::filesystem::path& path);

// std::fopen of the file the UTF-8 text names.
std::FILE* u8fopen(std::string_view utf8, const char* mode);

// The C library's open (flags and mode as there), remove and rename of the
// files the UTF-8 texts name.
int u8open(std::string_view utf8, int flags, int mode);
int u8remove(std::string_view utf8);
int u8rename(std::string_view from, std::string_view to);

// The program's arguments as UTF-8 texts, in the argc/argv shape main has.
// On Windows main's argv holds them in the code page (a name outside it is
// lost there), so they are read again from the system's wide command line;
// elsewhere argv's bytes stand as they are.
class U8Arguments {
public:
    U8Arguments(int argc, char** argv);
    U8Arguments(const U8Arguments&) = delete;
    U8Arguments& operator=(const U8Arguments&) = delete;
    int argc() const { return static_cast<int>(texts_.size()); }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

}  // namespace platform
