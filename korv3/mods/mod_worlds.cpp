/*
 * Finds the new worlds in a mod's qbd folder and turns them into campaign files, mod.txt lines and
 * readable sentences. world_missions comes first: it takes the script names from the mod's
 * interp.qbd, then has read_world gather each accepted folder's maps, build script, borrowed
 * scenery and absent archives into a ModWorld. Those records feed write_world_missions, which
 * creates the campaign files but only returns the mod.txt lines, and world_description, which just
 * words them. Files that cannot be opened or read shorten or empty a result instead of raising an
 * error.
 */
#include "korv3/mods/mod_worlds.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "draxel/qpaths/mounts.h"
#include "korv3/mods/ascii_text.h"
#include "korv3/setup/install_check.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kInterpMagic = 0x08971119;
constexpr std::size_t kMaxScriptLines = 100000;
// An archive entry is 128 bytes: the name in the first 120, the offset in the last four. The four
// bytes between them are not used here.
constexpr std::size_t kScriptEntry = 128;
constexpr std::size_t kScriptName = 120;

// Kept in lower case, because is_builtin_world lowers only the name it is given.
const char* const kBuiltinWorlds[] = {"c1", "c2", "c3", "c4", "t1", "c4b", "lab", "dev1", "dev2"};

// An empty path counts as no file, so the result of find_ignoring_case can be passed on without a
// test of its own.
bool is_regular(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(platform::u8path(path), ec);
}

// Little-endian whatever the host's byte order: 02 01 00 00 gives 258. The casts come before the
// shifts so that a high byte cannot run into the sign bit of an int.
std::uint32_t get_u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// unique_ptr does not call its deleter for null, so fclose never gets a null pointer.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// An open script archive whose header and count fit the file.
struct ScriptArchive {
    File file;
    std::uint64_t size = 0;
    std::uint32_t count = 0;

    // Must succeed before next_entry is called. It leaves the file positioned right behind the
    // 12-byte header, where the entries begin.
    bool open(std::string_view path) {
        // The size of the file opened, not of what the path names by then.
        file.reset(platform::open_regular_file(std::string(path)));
        if (!file || !platform::open_file_size(file.get(), size)) return false;
        unsigned char header[12];
        if (std::fread(header, 1, sizeof header, file.get()) != sizeof header) return false;
        if (get_u32(header) != kInterpMagic) return false;
        count = get_u32(header + 8);
        // The first test keeps size - 12 from wrapping below zero. A file of 268 bytes has room
        // for (268 - 12) / 128 = 2 entries, so a count of 3 is refused before anything is read by
        // it.
        return size >= 12 && (size - 12) / kScriptEntry >= count;
    }

    // The next entry's name and offset; false on a short read.
    bool next_entry(std::string& name, std::uint32_t& offset) {
        // Reads from the current file position, so entries come in stored order and a seek between
        // two calls would break the sequence. The caller keeps to count.
        unsigned char entry[kScriptEntry];
        if (std::fread(entry, 1, sizeof entry, file.get()) != sizeof entry) return false;
        const auto* text = reinterpret_cast<const char*>(entry);
        // The name ends at its first NUL; a name that fills all 120 bytes has none and is taken
        // whole.
        name.assign(text, static_cast<std::size_t>(std::find(text, text + kScriptName, '\0') - text));
        offset = get_u32(entry + kScriptEntry - 4);
        return true;
    }
};

// Runs of blanks give no empty words. CR counts as a blank, so a line ending in CR LF does not
// leave a CR on its last word.
std::vector<std::string> split_blanks(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) words.emplace_back(line.substr(start, i - start));
    }
    return words;
}

// A loose build script: up to 100000 lines, each split into words; lines
// without words dropped.
std::vector<std::vector<std::string>> loose_script_lines(const std::string& path) {
    std::vector<std::vector<std::string>> lines;
    File file(platform::open_regular_file(path));
    if (!file) return lines;
    std::string line;
    std::size_t read = 0;
    char block[65536];
    bool at_end = false;
    // A line may run across two blocks, so its text stays in `line` until a line feed comes. Lines
    // without words still count towards the cap, and a read error ends the loop like the end of
    // the file.
    while (!at_end && read < kMaxScriptLines) {
        const std::size_t n = std::fread(block, 1, sizeof block, file.get());
        at_end = n < sizeof block;
        for (std::size_t i = 0; i < n && read < kMaxScriptLines; ++i) {
            if (block[i] != '\n') {
                line.push_back(block[i]);
                continue;
            }
            ++read;
            std::vector<std::string> words = split_blanks(line);
            if (!words.empty()) lines.push_back(std::move(words));
            line.clear();
        }
    }
    // The last line may lack its line feed and would be lost without this step.
    if (read < kMaxScriptLines && !line.empty()) {
        std::vector<std::string> words = split_blanks(line);
        if (!words.empty()) lines.push_back(std::move(words));
    }
    return lines;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The world whose scenery a build script loads: "set DB <world>", else the
// first "source <world>.gs" naming a file beside it; empty when neither.
std::string scenery_world(const std::vector<std::vector<std::string>>& lines) {
    // A full pass of its own, so "set DB" wins even where a "source" line stands before it. "set"
    // may be in any letter case, "DB" may not.
    for (const auto& words : lines)
        if (words.size() >= 3 && ascii_lower(words[0]) == "set" && words[1] == "DB") return words[2];
    for (const auto& words : lines) {
        if (words.size() < 2 || ascii_lower(words[0]) != "source") continue;
        // "source c3.gs" gives "c3" in the script's own letter case. A path such as "sub/c3.gs" is
        // passed over, and the length test drops a bare ".gs", which would name no world.
        const std::string script = ascii_lower(words[1]);
        if (script.size() >= 4 && ends_with(script, ".gs") &&
            script.find_first_of("/\\") == std::string::npos)
            return words[1].substr(0, words[1].size() - 3);
    }
    return std::string();
}

ModWorld read_world(const std::string& mod_folder, const fs::path& world_folder, const std::string& name,
                    const std::string& interp, const std::vector<std::string>& script_names) {
    ModWorld world;
    world.name = name;
    std::error_code ec;
    fs::directory_iterator it(world_folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code status_ec;
        if (!fs::is_regular_file(it->status(status_ec))) continue;
        const std::string file = platform::u8text(it->path().filename());
        // The three prefixes cannot be mistaken for one another: tested as "readerm", the file
        // readermp3.qbd leaves "p3", which is not a number. The value 0 is valid, hence the test
        // for >= 0.
        if (const std::int32_t n = mission_number(file, "readermp"); n >= 0)
            world.mp_maps.push_back(n);
        else if (const std::int32_t ia = mission_number(file, "readeria"); ia >= 0)
            world.ia_maps.push_back(ia);
        else if (const std::int32_t m = mission_number(file, "readerm"); m >= 0)
            world.missions.push_back(m);
    }
    // Listing order is unspecified, and the campaign file takes its missions in the order set
    // here. Equal numbers are kept.
    std::sort(world.missions.begin(), world.missions.end());
    std::sort(world.ia_maps.begin(), world.ia_maps.end());
    std::sort(world.mp_maps.begin(), world.mp_maps.end());

    const std::string script = name + ".gs";
    // The loose script is looked for in the mod's root folder, not in the world's folder.
    const std::string loose = find_ignoring_case(mod_folder, script);
    world.script_in_folder = is_regular(loose);
    // script_names was put in lower case by world_missions, so only the wanted name is lowered
    // here.
    world.script_in_archive =
        std::find(script_names.begin(), script_names.end(), ascii_lower(script)) != script_names.end();
    std::vector<std::vector<std::string>> lines;
    // The archive's script goes ahead of a loose one of the same name. With neither, or with an
    // unreadable one, no scenery world is found.
    if (world.script_in_archive)
        lines = interp_script_lines(interp, script);
    else if (world.script_in_folder)
        lines = loose_script_lines(loose);
    const std::string scenery = scenery_world(lines);
    // A script that names its own world borrows nothing, whatever the letter case.
    if (!scenery.empty() && ascii_lower(scenery) != ascii_lower(name)) world.scenery_from = scenery;

    // A world that takes another's scenery takes its animations too, so anim.qbd is asked for only
    // when scenery_from is empty. This list must therefore be built after the script has been
    // read.
    std::vector<const char*> needed = {"reader.qbd", "rtexture.qbd"};
    if (world.scenery_from.empty()) needed.push_back("anim.qbd");
    for (const char* file : needed)
        if (!is_regular(find_ignoring_case(platform::u8text(world_folder), file)))
            world.missing.emplace_back(file);
    return world;
}

}  // namespace

std::vector<ModWorld> world_missions(std::string_view mod_folder) {
    std::vector<ModWorld> worlds;
    const std::string folder(mod_folder);
    const std::string qbd = find_ignoring_case(folder, "qbd");
    std::error_code ec;
    if (qbd.empty() || !fs::is_directory(platform::u8path(qbd), ec)) return worlds;
    const std::string interp = find_ignoring_case(folder, "qbd/interp.qbd");
    std::vector<std::string> script_names;
    if (!interp.empty())
        for (const std::string& n : interp_script_names(interp)) script_names.push_back(ascii_lower(n));

    fs::directory_iterator it(platform::u8path(qbd), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code status_ec;
        // Links are skipped even when they lead to a folder, so only real folders directly in qbd
        // become worlds.
        if (it->is_symlink(status_ec) || !it->is_directory(status_ec)) continue;
        const std::string name = platform::u8text(it->path().filename());
        // A folder named like one of the game's own worlds is no new world. A blank in a name
        // would also split wrongly in an "ia_world=" line, where the first blank ends the folder.
        if (is_builtin_world(name) || name.find_first_of("/\\. ") != std::string::npos) continue;
        bool signed_world = false;
        // One of the three is enough to accept the folder; the || skips the remaining look-ups
        // after the first hit.
        for (const char* signature : {"draxel.qbd", "draxel/metadata.json", "draxel.zip"})
            signed_world =
                signed_world || is_regular(find_ignoring_case(platform::u8text(it->path()), signature));
        if (!signed_world) continue;
        worlds.push_back(read_world(folder, it->path(), name, interp, script_names));
    }
    // Stable, so names that differ only in letter case, which compare as equal, keep their listing
    // order.
    std::stable_sort(worlds.begin(), worlds.end(),
                     [](const ModWorld& a, const ModWorld& b) { return less_ignoring_case(a.name, b.name); });
    return worlds;
}

namespace {

bool is_name_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The campaign file's base name: the world's name kept to letters, digits,
// "_" and "-", "world" when nothing is left, at most 28 characters.
std::string campaign_base_name(std::string_view world) {
    // write_world_missions has already refused names with other bytes, so for its calls only the
    // cut to 28 can change anything. Two long names may then share a base, which its search for a
    // free name settles.
    std::string base;
    for (char c : world)
        if (is_name_byte(c)) base += c;
    if (base.empty()) base = "world";
    return base.substr(0, 28);
}

// symlink_status does not follow a link, so a dangling link also counts as taken.
bool name_taken(const std::string& folder, const std::string& name) {
    const std::string found = find_ignoring_case(folder, name);
    std::error_code ec;
    return !found.empty() && fs::exists(fs::symlink_status(platform::u8path(found), ec));
}

// Writes the whole file under a name that nothing had; false, with nothing
// left under that name, when it cannot be made or written.
bool write_new_file(const fs::path& path, const std::string& text) {
    // Never opens a file that appeared meanwhile under that name.
    std::FILE* file = platform::create_new_file(platform::u8text(path));
    if (file == nullptr) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Buffered bytes may reach the disk only on closing, so a full disk can first show here;
    // fclose must run even after a short write.
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return true;
    std::error_code ec;
    fs::remove(path, ec);
    return false;
}

}  // namespace

std::vector<std::string> write_world_missions(const std::string& mod_folder, const std::vector<ModWorld>& worlds,
                                              std::vector<std::string>& messages) {
    std::vector<std::string> lines;
    for (const ModWorld& world : worlds) {
        // Differs from the old game: a world folder's name with any byte but a letter, a digit, "_" or
        // "-" (a line feed in a zip's folder name) would write lines of its own into mod.txt and the
        // campaign file; such a world gets no line at all.
        if (world.name.empty() || !std::all_of(world.name.begin(), world.name.end(), is_name_byte)) {
            messages.push_back("a world folder whose name holds other characters than letters, digits, _ and -"
                               " gets no line in mod.txt");
            continue;
        }
        // Added before any campaign work, so the world keeps its line even when it has no missions
        // or its campaign file fails.
        lines.push_back("world=" + world.name);
        if (!world.ia_maps.empty()) lines.push_back("ia_world=" + world.name + " " + world.name);
        if (world.missions.empty()) continue;
        const std::string base = campaign_base_name(world.name);
        std::string file_name;
        // For "bay" the tries are bay.txt, bay_2.txt and so on to bay_99.txt; the first free one
        // ends the loop.
        for (int n = 1; n <= 99 && file_name.empty(); ++n) {
            const std::string candidate = n == 1 ? base + ".txt" : base + "_" + std::to_string(n) + ".txt";
            if (!name_taken(mod_folder, candidate)) file_name = candidate;
        }
        if (file_name.empty()) {
            messages.push_back("world " + world.name + ": no free name for its campaign file, none written");
            continue;
        }
        std::string text = "# Written by the game when this mod was added: the world's missions in number order.\n";
        text += "name=" + world.name + "\n";
        std::uint32_t written = 0;
        for (const std::int32_t n : world.missions) {
            // Differs from the old game: the campaign reader refuses a mission number outside 1 to 99 and
            // a file of more than 99 missions, so those lines are left out with a word instead of making
            // the whole campaign unreadable.
            if (n < 1 || n > 99) {
                messages.push_back("world " + world.name + ": mission " + std::to_string(n) +
                                   " is not a number from 1 to 99, left out of its campaign file");
                continue;
            }
            // There are just 99 different numbers from 1 to 99, so this is reached only when a
            // number comes twice, as from readerm1.qbd and readerm01.qbd.
            if (written == 99) {
                messages.push_back("world " + world.name + ": mission " + std::to_string(n) +
                                   " is past the 99 missions a campaign holds, left out of its campaign file");
                continue;
            }
            text += "mission=" + world.name + " " + std::to_string(n) + "\n";
            ++written;
        }
        // Every mission was left out, so no file is made and no campaign line is returned.
        if (written == 0) continue;
        if (!write_new_file(platform::u8path(mod_folder) / platform::u8path(file_name), text)) {
            messages.push_back("world " + world.name + ": its campaign file could not be written");
            continue;
        }
        // Follows the successful write, so the returned lines never name a campaign file that this
        // call failed to create.
        lines.push_back("campaign=" + file_name);
        messages.push_back("world " + world.name + ": campaign " + file_name + " of its " +
                           count_text(written, "mission", "missions"));
    }
    return lines;
}

// Empty lists are left out of the count sentence: 3 missions and no maps mention only the
// missions. The later sentences appear only when there is something to tell.
std::vector<std::string> world_description(const ModWorld& world) {
    std::vector<std::string> sentences;
    std::vector<std::string> counts;
    const auto count_of = [&](const std::vector<std::int32_t>& list, const char* one, const char* many) {
        if (!list.empty()) counts.push_back(count_text(static_cast<std::uint32_t>(list.size()), one, many));
    };
    count_of(world.missions, "mission", "missions");
    count_of(world.ia_maps, "Instant Action map", "Instant Action maps");
    count_of(world.mp_maps, "multiplayer map", "multiplayer maps");
    sentences.push_back("The world " + world.name +
                        (counts.empty() ? " has no missions or maps of its own." : " has " + list_with_and(counts) + "."));
    if (!world.script_in_folder && !world.script_in_archive)
        sentences.push_back("Its build script " + world.name +
                            ".gs is in neither the mod's qbd\\interp.qbd nor its folder: nothing on it can load.");
    if (!world.scenery_from.empty())
        sentences.push_back("Its script takes " + world.scenery_from +
                            "'s scenery (its draxel.qbd and animations); its missions, world records and textures "
                            "are its own.");
    if (!world.missing.empty()) {
        std::vector<std::string> entries;
        for (const std::string& file : world.missing) {
            // The last branch stands for anim.qbd, the one other name that read_world puts in
            // `missing`. A further file in its `needed` list needs a branch here, or it is
            // described as animations.
            const char* holds = file == "reader.qbd"     ? "its world records (world.qrd)"
                                : file == "rtexture.qbd" ? "its textures"
                                                         : "its animations";
            entries.push_back(file + " (" + holds + ")");
        }
        sentences.push_back("It has no " + list_with_and(entries) + ".");
    }
    return sentences;
}

// Only 1 takes the singular, so 0 gives the plural.
std::string count_text(std::uint32_t count, std::string_view singular, std::string_view plural) {
    return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

bool is_builtin_world(std::string_view name) {
    const std::string lower = ascii_lower(name);
    for (const char* world : kBuiltinWorlds)
        if (lower == world) return true;
    return false;
}

// The prefix must be given in lower case, since only the file name is lowered. For "readerm12.qbd"
// and "readerm", l is 7 and n is 13, so the two characters from position 7 on give 12.
std::int32_t mission_number(std::string_view file_name, std::string_view prefix) {
    const std::string name = ascii_lower(file_name);
    const std::size_t l = prefix.size();
    const std::size_t n = name.size();
    // n <= l + 4 demands at least one character between prefix and ending, and keeps n - 4 - l
    // from wrapping.
    if (n <= l + 4 || name.compare(0, l, prefix) != 0 || name.compare(n - 4, 4, ".qbd") != 0) return -1;
    const std::string digits = name.substr(l, n - 4 - l);
    // Four digits at most hold the value to 9999, so the sum below cannot overflow.
    if (digits.size() > 4) return -1;
    std::int32_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::vector<std::string> interp_script_names(std::string_view archive_path) {
    std::vector<std::string> names;
    ScriptArchive archive;
    if (!archive.open(archive_path)) return names;
    for (std::uint32_t i = 0; i < archive.count; ++i) {
        std::string name;
        std::uint32_t offset = 0;
        // A short read keeps the names found so far, while interp_script_lines gives no lines at
        // all in that case.
        if (!archive.next_entry(name, offset)) break;
        names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::vector<std::string>> interp_script_lines(std::string_view archive_path,
                                                          std::string_view script_name) {
    std::vector<std::vector<std::string>> lines;
    ScriptArchive archive;
    if (!archive.open(archive_path)) return lines;
    const std::string wanted = ascii_lower(script_name);
    bool found = false;
    std::uint64_t offset = 0;
    // Stops at the first entry with the wanted name, so a later duplicate is never used; `offset`
    // then holds that entry's place.
    for (std::uint32_t i = 0; i < archive.count && !found; ++i) {
        std::string name;
        std::uint32_t at = 0;
        if (!archive.next_entry(name, at)) return lines;
        found = ascii_lower(name) == wanted;
        offset = at;
    }
    if (!found) return lines;
    std::string bytes;
    while (lines.size() < kMaxScriptLines) {
        // Tested before the subtraction below, which would wrap if the offset lay past the end.
        // From here on, damage discards the lines already read, so a caller never gets half a
        // script; only the line cap cuts one short.
        if (offset + 8 > archive.size) return {};
        unsigned char header[8];
        if (std::fseek(archive.file.get(), static_cast<long>(offset), SEEK_SET) != 0 ||
            std::fread(header, 1, sizeof header, archive.file.get()) != sizeof header)
            return {};
        const std::uint32_t n = get_u32(header);
        // A length of 0 marks the script's regular end.
        if (n == 0) return lines;
        // Checked before the resize, so a damaged length cannot ask for more memory than the
        // file's own size.
        if (n > archive.size - 8 - offset) return {};
        bytes.resize(n);
        if (std::fread(bytes.data(), 1, n, archive.file.get()) != n) return {};
        // One closing NUL is dropped, or it would add an empty last word. "set\0DB\0c3\0" has a
        // length of 10 and gives the words "set", "DB" and "c3".
        if (bytes.back() == '\0') bytes.pop_back();
        std::vector<std::string> words;
        std::size_t start = 0;
        for (;;) {
            const std::size_t nul = bytes.find('\0', start);
            words.push_back(bytes.substr(start, nul == std::string::npos ? std::string::npos : nul - start));
            if (nul == std::string::npos) break;
            start = nul + 1;
        }
        lines.push_back(std::move(words));
        // Steps over the 8-byte header and the text: a record of length 10 moves the offset on by
        // 18.
        offset += 8 + static_cast<std::uint64_t>(n);
    }
    return lines;
}

// Names that differ only in letter case are neither less nor greater, so a sort treats them as
// equal.
bool less_ignoring_case(std::string_view a, std::string_view b) {
    return ascii_lower(a) < ascii_lower(b);
}

}  // namespace korv3
