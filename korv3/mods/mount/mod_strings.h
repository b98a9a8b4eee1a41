#pragma once
// A mod's strings.txt: texts by id (or by a message name), laid over the
// game's text table. Each mounted mod's file is read, the mod mounted last
// first, so that the mod mounted first has the last word; within one file a
// later line wins. Report lines that begin with two blanks tell a line left
// out; each file read ends with one summary line. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korv3 {

using TextsById = std::map<std::int32_t, std::string>;
using IdsByName = std::map<std::string, std::int32_t, std::less<>>;
// Names that NAME@ID lines give, in the order their lines were taken.
using PendingNames = std::vector<std::pair<std::string, std::int32_t>>;

// Longest text a line stores, in Windows-1252 bytes.
inline constexpr std::size_t kModTextMaxBytes = 511;

// Reads the bytes of one strings.txt; `path` is how its report lines name the
// file. Texts go into `texts`, NAME keys are resolved through `names`, new
// names are appended to `pending`, report lines (the summary last) to `lines`.
// Answers how many lines were taken.
std::int32_t read_strings_file(std::string_view bytes, std::string_view path, TextsById& texts,
                               const IdsByName& names, PendingNames& pending,
                               std::vector<std::string>& lines);

// Reads the strings.txt of every folder in the mount record's mod folders and
// lays their texts over `texts`; then, when `new_names` is given, stores the
// names the lines gave into it. Answers the report lines.
std::vector<std::string> mod_strings(TextsById& texts, const IdsByName& names, IdsByName* new_names);

struct ModStringsReport {
    std::vector<std::string> lines;
    std::int32_t taken = 0;  // lines of strings.txt the report accepted
};

using ModStringsReader = ModStringsReport (*)();

// Installs the reader the mod check uses; null puts back the real one, which
// reads the mounted mods' files over a copy of the game's text table as it is
// installed now, changing nothing. Before one is installed (the tool modes
// read none), the names come from <install>/Korv3Msg.dll; when that does not
// read either, the log says so and message names find no id.
void set_mod_strings_reader(ModStringsReader reader);

// The mod texts read from strings.txt through the mounts as they are now.
ModStringsReport mod_strings(std::string_view install = {});

}  // namespace korv3
