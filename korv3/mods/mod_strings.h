#pragma once
// The seam through which the mod check reads a mod's strings.txt: the mod
// texts' reader reads it through the mounts and answers its report lines (a
// line that begins with two blanks tells a line it refused) and how many of
// its lines it took. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace korv3 {

struct ModStringsReport {
    std::vector<std::string> lines;
    std::int32_t taken = 0;  // lines of strings.txt the report accepted
};

using ModStringsReader = ModStringsReport (*)();

// Installs the reader; null puts back the stand-in, which reads nothing and
// says so in one line.
void set_mod_strings_reader(ModStringsReader reader);

// The mod texts read from strings.txt through the mounts as they are now.
ModStringsReport mod_strings();

}  // namespace korv3
