/*
 * Tells whether a mod's file is game data in JSON form and, if so, tries it with the reader for
 * that form, keeping the outcome and not the data. check_json_form builds a Forms for a single
 * file, and its run picks a handler from the lower-cased path and name. The handlers add notes and
 * counts to one shared result, which run hands over at the end. A failed read becomes a warning
 * that says what is used instead. expansion_skips_anim_path stands apart and judges a path by its
 * text alone.
 */
#include "korv3/mods/check/mod_check_forms.h"

#include <map>
#include <utility>

#include "draxel/qclass/cls_mechlib_json.h"
#include "draxel/qeffect/qeff_anim_json.h"
#include "draxel/qreader/node.h"
#include "draxel/qsis/si_script_json.h"
#include "korv3/mods/ascii_text.h"
#include "korv3/mods/check/file_sources.h"
#include "korv3/mods/mod_info.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/archive/zip.h"
#include "upgrades/json/draxel_json.h"
#include "upgrades/json/mod_files.h"
#include "upgrades/json/reader_json.h"

namespace korv3 {

namespace {

const char kNotAZip[] = "not a zip the game can read";

// The suffix must be strictly shorter than the text: "a.json" matches ".json", but a file called
// just ".json" does not.
bool ends_with_more(std::string_view s, std::string_view suffix) {
    return s.size() > suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Differs from the old game: a zip entry is inflated only up to the size a
// mod's file may have, so a few bytes of zip cannot ask for gigabytes; a larger
// one is refused with the zip reader's words.
bool read_capped(tolvek::ZipFile& zip, const tolvek::ZipEntry& entry, std::string& text, std::string& error) {
    std::vector<std::uint8_t> bytes;
    if (!tolvek::zip_read_entry(zip, entry, bytes, error, kMaxModFileBytes)) return false;
    text.assign(bytes.begin(), bytes.end());
    return true;
}

// Holds references to the caller's two path strings and moves its result out at the end, so an
// object must not outlive those strings and serves for one run.
class Forms {
public:
    Forms(const std::string& path, const std::string& full) : path_(path), full_(full) {
        lower_ = ascii_lower(path);
        const std::size_t slash = lower_.rfind('/');
        name_ = slash == std::string::npos ? lower_ : lower_.substr(slash + 1);
    }

    // The first test that fits wins, so the order matters: "qbd/mechlib/anim.zip" is tried as an
    // animation zip and "qbd/motion/x.qrd.json" as a motion. draxel.zip, anim.zip and the reader
    // zips match in any folder, mechlib.zip and motion.zip just under qbd/. When nothing fits,
    // `taken` stays false.
    FormCheck run(int group) {
        if (group == 1) {
            if (name_ == "draxel.zip") draxel_zip();
            else if (name_ == "metadata.json" && ends_with_more(lower_, "/draxel/metadata.json")) draxel_folder();
        } else if (name_ == "metadata.json" && ends_with_more(lower_, "/anim/metadata.json")) {
            anim_folder();
        } else if (name_ == "anim.zip") {
            anim_zip();
        } else if (lower_.starts_with("qbd/mechlib/") && ends_with_more(name_, ".json")) {
            mechlib_file();
        } else if (lower_ == "qbd/mechlib.zip") {
            entries_zip(Kind::mechlib);
        } else if (lower_.starts_with("qbd/motion/") && ends_with_more(name_, ".json")) {
            motion_file();
        } else if (lower_ == "qbd/motion.zip") {
            entries_zip(Kind::motion);
        } else if (ends_with_more(name_, ".qrd.json")) {
            reader_file();
        } else if (name_.starts_with("reader") && name_.ends_with(".zip")) {
            entries_zip(Kind::reader);
        }
        return std::move(out_);
    }

private:
    enum class Kind { mechlib, motion, reader };

    void line(std::string text) {
        out_.taken = true;
        out_.notes.push_back({false, std::move(text), {}, {}});
    }
    void warn(std::string place, std::string what, std::string rebuild) {
        out_.taken = true;
        out_.notes.push_back({true, std::move(place), std::move(what), std::move(rebuild)});
    }
    // Counts tries, not successes: it is called after a failed read too. A zip that does not open
    // adds nothing, since nothing in it was tried.
    void count() {
        out_.taken = true;
        ++out_.entries;
    }

    // 13 is the length of "metadata.json", which run has already matched at the end of the path.
    // The slash before it stays: "qbd/t1/draxel/metadata.json" gives "qbd/t1/draxel/".
    std::string folder_of_metadata() const { return full_.substr(0, full_.size() - 13); }
    std::string listed_folder() const { return path_.substr(0, path_.size() - 13); }

    bool whole_file(std::string& text) const {
        return read_mod_text(full_, text) == platform::ReadWhole::ok;
    }

    static qeff::JsonFileReader json_source(const FileSource& source) {
        // The lambda keeps its own copy of the source, because the handlers pass in a temporary.
        return [source](std::string_view name) { return source(std::string(name)); };
    }

    void draxel_zip() {
        const char* rebuild = "the world in it is not read; the draxel.qbd is used";
        tolvek::ZipFile zip;
        if (!tolvek::zip_open(zip, platform::u8path(full_))) {
            warn(path_, kNotAZip, rebuild);
        } else {
            std::vector<std::uint8_t> bytes;
            std::string error;
            if (qcls::draxel_from_json(json_source(read_from_zip_list(zip, zip.entries)), &bytes, &error))
                line("  its world read from unqbd's JSON (" + std::to_string(bytes.size()) + " bytes)");
            else
                warn(path_, error, rebuild);
            count();
        }
        // Closed after a failed open too, and not before the reader above is done with the source
        // that draws on the zip.
        tolvek::zip_close(zip);
    }

    void draxel_folder() {
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (qcls::draxel_from_json(json_source(read_from_folder(folder_of_metadata())), &bytes, &error))
            line("  its world read from unqbd's JSON (" + std::to_string(bytes.size()) + " bytes)");
        else
            warn(listed_folder(), error, "this world's JSON is not read; the draxel.qbd is used");
        count();
    }

    void anim_folder() {
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (qeff::anim_from_json(json_source(read_from_folder(folder_of_metadata())), bytes, error))
            line("  its animations read from unqbd's JSON (" + std::to_string(bytes.size()) + " bytes)");
        else
            warn(listed_folder(), error, "these animations' JSON is not read; the anim.qbd is used");
        count();
    }

    void anim_zip() {
        const char* rebuild = "the animations in it are not read; the anim.qbd's are used";
        tolvek::ZipFile zip;
        if (!tolvek::zip_open(zip, platform::u8path(full_))) {
            warn(path_, kNotAZip, rebuild);
        } else {
            std::map<std::string, tolvek::ZipEntry> by_name;
            // emplace keeps the first of several entries whose names differ just in case: with
            // "A.json" stored before "a.json", the key "a.json" leads to the former.
            for (const tolvek::ZipEntry& e : zip.entries) by_name.emplace(ascii_lower(e.name), e);
            std::vector<std::uint8_t> bytes;
            std::string error;
            if (qeff::anim_from_json(json_source(read_from_zip_map(zip, by_name)), bytes, error))
                line("  its animations read from unqbd's JSON (" + std::to_string(bytes.size()) + " bytes)");
            else
                warn(path_, error, rebuild);
            count();
        }
        tolvek::zip_close(zip);
    }

    static bool read_mechlib(const std::string& lower_name, const std::string& text, std::string& error) {
        std::vector<std::uint8_t> bytes;
        return lower_name == "materials.json" ? qcls::mechlib_materials_from_json(text, bytes, error)
                                              : qcls::mechlib_model_from_json(text, bytes, error);
    }

    static bool read_motion(const std::string& text, std::string& error) {
        std::string bytes;
        return qsis::motion_from_json(text, bytes, error);
    }

    static bool read_reader(const std::string& text, std::string& error) {
        qrdr::Node* node = qrdr::reader_from_json(text, &error);
        if (node == nullptr) return false;
        // The tree is this function's to free; whether the text reads is what the check wants to
        // know.
        qrdr::free_node(node);
        return true;
    }

    void mechlib_file() {
        std::string text, error;
        // When the file cannot be read whole, the short circuit keeps its text from the JSON
        // reader.
        if (!whole_file(text) || !read_mechlib(name_, text, error))
            warn(path_, error, "this file is not read; the archive's entry is used");
        count();
    }

    void motion_file() {
        std::string text, error;
        if (!whole_file(text) || !read_motion(text, error))
            warn(path_, error, "this file is not read; the archive's motion is used");
        count();
    }

    void reader_file() {
        std::string text, error;
        if (!whole_file(text) || !read_reader(text, error))
            warn(path_, error, "this file is not read; an archive's entry of that name is used");
        count();
    }

    void entries_zip(Kind kind) {
        // `whole` is the fallback text for a zip that does not open, `each` the one for a single
        // bad entry, after which the other entries are still tried.
        const char* whole = kind == Kind::motion ? "the motions in it are not read; the archive's are used"
                                                 : "what is in it is not read; the archive's entries are used";
        const char* each = kind == Kind::mechlib  ? "this file is not read; the archive's entry is used"
                           : kind == Kind::motion ? "this file is not read; the archive's motion is used"
                                                  : "this file is not read; an archive's entry of that name is used";
        tolvek::ZipFile zip;
        if (!tolvek::zip_open(zip, platform::u8path(full_))) {
            warn(path_, kNotAZip, whole);
            tolvek::zip_close(zip);
            return;
        }
        // Set here and not left to count(), so that a zip without a single JSON entry still counts
        // as one of the forms.
        out_.taken = true;
        for (const tolvek::ZipEntry& entry : zip.entries) {
            const std::string lower = ascii_lower(entry.name);
            // mechlib.zip takes its names in any case, motion.zip and reader zips as stored.
            const std::string& tested = kind == Kind::mechlib ? lower : entry.name;
            // "Foo.JSON" is tried in mechlib.zip, where the lower-cased name is tested, but passed
            // over in motion.zip. The manifest is not an entry of its own in these two zips and is
            // skipped.
            const bool json = kind == Kind::reader ? ends_with_more(tested, ".qrd.json")
                                                   : ends_with_more(tested, ".json") && tested != "manifest.json";
            if (!json) continue;
            std::string text, error;
            bool read = read_capped(zip, entry, text, error);
            // A mechlib entry of no bytes counts as unread without a call to the reader; the other
            // two kinds hand empty text on to theirs.
            if (read && kind == Kind::mechlib) read = !text.empty() && read_mechlib(lower, text, error);
            else if (read && kind == Kind::motion) read = read_motion(text, error);
            else if (read) read = read_reader(text, error);
            if (!read) warn(path_ + ":" + entry.name, error, each);
            count();
        }
        tolvek::zip_close(zip);
    }

    const std::string& path_;
    const std::string& full_;
    std::string lower_;
    std::string name_;
    FormCheck out_;
};

}  // namespace

bool expansion_skips_anim_path(std::string_view lower, std::string_view game_key) {
    if (game_key != "kv3vr" || !lower.starts_with("qbd/")) return false;
    if (lower.starts_with("qbd/anim/")) return true;
    // 4 is the length of "qbd/", so the search starts at the world's name. "qbd/t1/anim.zip" has
    // its slash at 6, which leaves "anim.zip" and gives true. "qbd/anim.zip" has no second slash
    // and "qbd//anim.zip" no world name, so both give false, as does the deeper
    // "qbd/t1/old/anim.zip".
    const std::size_t slash = lower.find('/', 4);
    if (slash == std::string_view::npos || slash == 4) return false;
    const std::string_view rest = lower.substr(slash + 1);
    return rest == "anim.zip" || rest.starts_with("anim/");
}

FormCheck check_json_form(const std::string& path, const std::string& full, int group) {
    return Forms(path, full).run(group);
}

}  // namespace korv3
