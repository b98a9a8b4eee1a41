/*
 * Decides whether the program runs from its own "user-data" folder, fills that folder once from
 * the usual one, and words the outcome for the player. copy_in_portable finds names with
 * present_names and hands them to a CopyIn, which copies them and remembers what it made. The mark
 * file is written last, so its presence means the look is finished; when a copy or the mark fails,
 * the call's copies are taken back and a later call tries again. describe_portable turns the
 * results of find_portable and copy_in_portable into text and touches no files.
 */
#include "tolvek/datafolder/portable.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <system_error>

#include "platform/os/link_kind.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/files/join_path.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/files/path_kind.h"
#include "tolvek/files/safe_relative.h"
#include "tolvek/staging/copy_folder.h"

namespace fs = std::filesystem;

namespace tolvek {

namespace {

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += names[i];
    }
    return out;
}

// Plain ranges do not depend on the C locale, and bytes above 127, as in UTF-8 names, are no
// letters.
bool letter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool letter_or_digit(unsigned char c) {
    return letter(c) || (c >= '0' && c <= '9');
}
bool slash(unsigned char c) {
    return c == '/' || c == '\\';
}

// One copy-in: the folders, the result and what this call made, for the undo.
class CopyIn {
public:
    CopyIn(const fs::path& usual, const fs::path& portable, CopyInResult& result)
        : usual_(usual), portable_(portable), r_(result) {}

    // Copies one name or records why not; false when the copy-in was taken back.
    bool copy_one_in(const std::string& name, bool settings) {
        const fs::path from = usual_ / platform::u8path(name);
        const fs::path to = portable_ / platform::u8path(name);
        std::error_code ec;
        // present_names follows links, so a link to something that exists does arrive here. It has
        // to be caught before fs::status below, which would describe the link's target.
        if (fs::is_symlink(fs::symlink_status(from, ec))) {
            r_.skipped.push_back(name + " (a link)");
            return true;
        }
        // Nothing is merged or overwritten. The name also stays out of made_, so an undo cannot
        // delete what the folder had before.
        if (exists_itself(to)) {
            r_.skipped.push_back(name + " (this folder has its own)");
            return true;
        }
        const fs::file_status st = fs::status(from, ec);
        // A name that vanished after it was listed is passed over in silence and does not fail the
        // copy-in.
        if (ec || !fs::exists(st)) return true;
        if (fs::is_directory(st)) {
            if (settings) {
                r_.skipped.push_back(name + " (a folder, not a settings file)");
                return true;
            }
            const CopyResult copy = copy_folder(from.string(), to.string(), {}, {});
            if (!copy.ok) {
                undo_copy_in(name + " could not be copied: " + copy.message);
                return false;
            }
        } else {
            // Applies to settings only: saves are copied without a look at their contents.
            if (settings && names_absolute_folder(read_file_text(from))) {
                r_.skipped.push_back(name + " (it names a folder of the other copy)");
                return true;
            }
            // An injected fault stands for a folder that refuses new files: the copy is not tried,
            // and the error is reported as a read-only file system.
            const bool refused = platform::file_fault(platform::FileOp::make_file, to);
            if (refused || !fs::copy_file(from, to, fs::copy_options::none, ec) || ec) {
                // The message is taken before the remove below, which overwrites ec.
                std::string reason =
                    refused ? std::make_error_code(std::errc::read_only_file_system).message() : ec.message();
                // A copy cut short is not in made_ yet, so undo_copy_in would leave it behind; a
                // refused one made nothing to remove.
                if (!refused) fs::remove(to, ec);
                undo_copy_in(name + " could not be copied: " + reason);
                return false;
            }
        }
        // Recorded only once the whole name is over, so made_ and copied_names grow together.
        made_.push_back(to);
        r_.copied_names.push_back(name);
        return true;
    }

    // Takes back everything this call made and records the problem.
    void undo_copy_in(const std::string& problem) {
        // The names have no separators, so the entries lie side by side in the portable folder and
        // the order of removal does not matter.
        for (const fs::path& p : made_) {
            // A folder goes whole (its general remove fails on Windows as
            // access denied, never as not empty); a link goes as itself.
            std::error_code ec;
            if (fs::is_directory(fs::symlink_status(p, ec)) && !platform::is_link_or_junction(p.string()))
                fs::remove_all(p, ec);
            else
                fs::remove(p, ec);
        }
        made_.clear();
        // r_.skipped is kept: its reasons still hold after the undo.
        r_.copied = false;
        r_.copied_names.clear();
        r_.problem = problem;
    }

private:
    fs::path usual_;
    fs::path portable_;
    CopyInResult& r_;
    std::vector<fs::path> made_;
};

}  // namespace

std::vector<std::string> present_names(const fs::path& folder, std::string_view entry) {
    std::vector<std::string> out;
    if (entry.size() > 2 && entry[0] == '*' && entry[1] == '.') {
        // "*.sav" gives ".sav". extension() starts at the last dot, so a pattern like "*.tar.gz"
        // matches nothing, and a file named just ".sav" has no extension to match.
        const std::string want = ascii_lower(entry.substr(1));
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec) return out;
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            std::error_code sec;
            if (!fs::is_regular_file(it->path(), sec)) continue;
            std::string name;
            if (!path_utf8(it->path().filename(), name)) continue;
            if (ascii_lower(platform::u8path(name).extension().string()) == want) out.push_back(name);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // With separators refused, a plain entry names something directly in the folder, which CopyIn
    // relies on when it joins the name to both folders.
    if (!is_safe_relative(std::string(entry)) || entry.find('/') != std::string_view::npos ||
        entry.find('\\') != std::string_view::npos) {
        return out;
    }
    std::error_code ec;
    const fs::file_status st = fs::status(folder / entry, ec);
    if (!ec && fs::exists(st)) out.emplace_back(entry);
    return out;
}

bool names_absolute_folder(std::string_view bytes) {
    const std::size_t n = bytes.size();
    if (n < 3) return false;
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // The start is tested apart because the loop reads the byte at i - 3, before the drive letter,
    // and so begins at i = 3.
    if (letter(b(0)) && b(1) == ':' && slash(b(2))) return true;
    if (b(0) == '\\' && b(1) == '\\' && letter_or_digit(b(2))) return true;
    for (std::size_t i = 3; i < n; ++i) {
        if (letter(b(i - 2)) && b(i - 1) == ':' && slash(b(i)) && !letter_or_digit(b(i - 3))) return true;
        if (b(i - 2) == '\\' && b(i - 1) == '\\' && letter_or_digit(b(i))) return true;
    }
    return false;
}

std::string portable_mark_text(std::string_view usual, std::string_view date, std::string_view outcome) {
    std::string text = "Copied in once from ";
    text += usual.empty() ? std::string_view("(no user folder)") : usual;
    text += " on ";
    text += date;
    text += ": ";
    text += outcome;
    text += ". Delete this file to have it looked at again.\n";
    return text;
}

bool write_portable_mark(const fs::path& mark, std::string_view usual, std::string_view outcome) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills this struct and not a buffer shared by the whole process.
    localtime_r(&now, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    return write_file_text(mark, portable_mark_text(usual, date, outcome));
}

CopyInResult copy_in_portable(const std::string& usual, const std::string& portable,
                              const CopyInLists& lists) {
    CopyInResult r;
    if (portable.empty() || !is_folder(platform::u8path(portable))) {
        r.problem = "no portable folder";
        return r;
    }
    const fs::path mark = platform::u8path(portable) / kPortableMark;
    if (exists_itself(mark)) {
        r.already_marked = true;
        return r;
    }
    std::string outcome;
    // One save of its own is enough to stop the copy-in. Settings alone do not stop it; they are
    // kept name by name in copy_one_in.
    for (const std::string& entry : lists.saves) {
        if (!present_names(platform::u8path(portable), entry).empty()) {
            outcome = "nothing (this folder had saves of its own)";
            break;
        }
    }
    if (outcome.empty() && (usual.empty() || !is_folder(platform::u8path(usual))))
        outcome = "nothing (no user folder)";
    // A look that ends with nothing to copy is marked too, so saves that turn up in the usual
    // folder later stay there until the mark is deleted.
    if (!outcome.empty()) {
        write_portable_mark(mark, usual, outcome);
        return r;
    }
    CopyIn copy(platform::u8path(usual), platform::u8path(portable), r);
    // Saves go first, then settings.
    for (bool settings : {false, true}) {
        for (const std::string& entry : settings ? lists.settings : lists.saves) {
            for (const std::string& name : present_names(platform::u8path(usual), entry)) {
                // False means the undo has run and r.problem is set. Returning before the mark is
                // written lets the next call try again.
                if (!copy.copy_one_in(name, settings)) return r;
            }
        }
    }
    outcome = r.copied_names.empty() ? "nothing (none of the game's saves or settings were there)"
                                     : joined(r.copied_names);
    if (!write_portable_mark(mark, usual, outcome)) {
        std::error_code ec;
        // Differs from the old game: a mark cut short goes, else the next start takes the look as done.
        fs::remove(mark, ec);
        copy.undo_copy_in("the mark " + path_text_or(mark, mark.string()) + " could not be written");
        return r;
    }
    // Set after the mark is written, so a true value means both that something was copied and that
    // the mark is in place.
    r.copied = !r.copied_names.empty();
    return r;
}

PortableState find_portable(std::string_view program_folder) {
    PortableState st;
    if (program_folder.empty()) return st;
    std::error_code ec;
    const fs::file_status marker =
        fs::status(platform::u8path(join_path(program_folder, "portable.txt")), ec);
    // A folder named "portable.txt" does not switch portable mode on.
    if (ec || !fs::exists(marker) || fs::is_directory(marker)) return st;
    // Set before the checks below: "on" without "usable", with a problem text, is the state
    // describe_portable reports as falling back to the usual folder.
    st.on = true;
    const std::string user_data = join_path(program_folder, "user-data");
    const fs::path u = platform::u8path(user_data);
    // Tested before the folder is made, as create_directories and a plain folder test would both
    // accept a link to a folder.
    if (fs::is_symlink(fs::symlink_status(u, ec))) {
        st.problem = user_data + " is a link, not a folder";
        return st;
    }
    // The error is not looked at: the next line judges by whether a writable folder is there,
    // which also covers one made earlier.
    fs::create_directories(u, ec);
    if (!is_folder(u) || !can_write_path(user_data)) {
        st.problem = "this folder can't be written";
        return st;
    }
    st.usable = true;
    st.folder = user_data;
    return st;
}

std::string describe_portable(const PortableState& state, const CopyInResult& copy, std::string_view game,
                              std::string_view usual, std::string_view mods) {
    std::vector<std::string> lines;
    const std::string g(game);
    if (state.on && !state.usable) {
        lines.push_back("portable.txt is here, but " + state.problem + ": " + g + "'s files are kept in " +
                        (usual.empty() ? std::string("the usual user folder") : std::string(usual)) +
                        " instead.");
    }
    // Relies on state.folder, which find_portable fills only for a usable folder, to say where
    // mods go.
    if (copy.copied) {
        lines.push_back("Your " + g + " saves and settings were copied here from " + std::string(usual) +
                        " (" + joined(copy.copied_names) + "); the originals are where they were.");
        lines.push_back("Mods for this copy go in " + join_path(state.folder, mods) + ".");
    }
    if (!copy.problem.empty()) {
        lines.push_back("Your saves could not be copied here yet (" + copy.problem +
                        "); this is tried again at the next start.");
    }
    std::string out;
    for (const std::string& line : lines) {
        if (!out.empty()) out += '\n';
        out += line;
    }
    return out;
}

}  // namespace tolvek
