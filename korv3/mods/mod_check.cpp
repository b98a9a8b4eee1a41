#include "korv3/mods/mod_check.h"

#include <any>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include "korv3/mods/mod_info.h"
#include "korv3/mods/mod_worlds.h"
#include "draxel/qpaths/mounts.h"
#include "platform/os/regular_file.h"

namespace korv3 {

namespace {

const char kWarningPrefix[] = "warning: ";
const char kModTxtLineLeftOut[] = "this line of mod.txt is left out and the rest of the mod is used";
const char kModTxtOldGame[] = "has no mod.txt (mods are the rebuild's own)";
const char kImportLeavesOut[] = "IMPORT leaves this file out; the game's own, if it has one, is used";
const char kRebuildOwnKind[] = "does not read this kind of file (it is the rebuild's own)";

// What the check borrows while it reads a mod's files with the game's own
// readers. Differs from the old game: the check keeps all of it here, for this
// call and this thread, instead of swapping the process-wide mounts, reader
// archives, texture, model and animation tables and putting them back.
struct Borrowed {
    // Paths outside the game's folders are opened on this thread only.
    UnconfinedScope unconfined;
    // The check's own copy of the mounts, which its readers resolve through.
    const Mounts mounts = mount_list();
    // The state of the check's own reader, texture reader, models and
    // animations, made by the phases that read such files.
    std::any reader;
    std::any textures;
    std::any models;
    std::any animations;
};

// One check: its lines, findings and counts, and the phases in their order.
class Check {
public:
    Check(std::string_view folder, std::string_view install, std::int32_t& errors, ModFindings& findings)
        : folder_(folder), install_(install), errors_(errors), findings_(findings) {}

    std::vector<std::string> run() {
        errors_ = 0;
        findings_ = ModFindings();
        findings_.install_known = !install_.empty();
        Borrowed borrowed;
        std::error_code ec;
        if (!std::filesystem::is_directory(folder_, ec)) {
            add_error(folder_ + " is no folder");
            return std::move(lines_);
        }
        read_mod_txt();
        worlds_ = world_missions(folder_);
        check_worlds();
        check_campaigns();
        check_rows();
        check_files();
        check_strings();
        for (const ModWarning& w : read_left_out_file(folder_)) add_warning(w.file, w.defect, true);
        give_verdict();
        match_warning_lines();
        lines_.push_back(summary());
        return std::move(lines_);
    }

private:
    // ---- Reporting.

    void add_error(const std::string& text) {
        lines_.push_back("error: " + text);
        ++errors_;
        findings_.errors.push_back(text);
    }

    void add_warning(const std::string& where, const qrdr::ReaderDefect& defect, bool own) {
        lines_.push_back(kWarningPrefix + qrdr::explain_defect(where, defect));
        ModWarning w;
        w.file = where;
        w.defect = qrdr::copy_defect(defect);
        w.kind = own ? 0 : defect.old_game.find("crash") != std::string::npos ? 1 : 2;
        findings_.warning_records.push_back(std::move(w));
    }

    void warn_mod_txt_line(const std::string& where, const std::string& what) {
        add_warning(where, qrdr::ReaderDefect{what, kModTxtLineLeftOut, kModTxtOldGame, {}, {}}, true);
    }

    void warn_left_out(const std::string& file, const std::string& what, const std::string& old) {
        add_warning(file, qrdr::ReaderDefect{what, kImportLeavesOut, old, {}, {}}, true);
        for (const std::string& f : findings_.left_out)
            if (f == file) return;
        findings_.left_out.push_back(file);
    }

    void warn_with(const std::string& file, const std::string& what, const std::string& rebuild) {
        add_warning(file, qrdr::ReaderDefect{what, rebuild, {}, {}, {}}, true);
    }

    void warn_virirod_kind(const std::string& file, const std::string& what, const std::string& rebuild) {
        add_warning(file, qrdr::ReaderDefect{what, rebuild, kRebuildOwnKind, {}, {}}, true);
    }

    // ---- The phases.

    // mod.txt, or an install overlay when there is none.
    void read_mod_txt() {
        std::string text;
        if (platform::read_regular_file(folder_ + "/mod.txt", text,
                                        std::numeric_limits<std::size_t>::max()) != platform::ReadWhole::ok) {
            lines_.push_back("no mod.txt: checked as an install overlay");
            findings_.overlay = true;
            return;
        }
        if (mod_parse(text, mod_))
            lines_.push_back("mod.txt: " + mod_.name + (mod_.version.empty() ? "" : " " + mod_.version));
        else
            add_error("mod.txt: " + mod_.problem);
    }

    // The world= and ia_world= lines and the new worlds mod.txt does not name.
    void check_worlds() {}
    // The campaign= lines and the salvage keys.
    void check_campaigns() {}
    // The mech= and weapon= rows.
    void check_rows() {}
    // The mod's files, each counted, sorted and checked by its kind.
    void check_files() {}
    // strings.txt.
    void check_strings() {}

    // ---- The end.

    void give_verdict() {
        const bool warned = !findings_.left_out.empty() || !findings_.warning_records.empty();
        const bool none_left = findings_.files - static_cast<std::int32_t>(findings_.left_out.size()) <= 0;
        if (warned && none_left && used_ == 0 && errors_ == 0)
            add_error("the mod: nothing in it can be used (every file and line of it is left out)");
    }

    // Makes the warnings and their records follow the warning lines; a line no
    // phase recorded gets a record of its text alone.
    void match_warning_lines() {
        std::vector<ModWarning> records;
        std::size_t next = 0;
        const std::string prefix = kWarningPrefix;
        for (const std::string& line : lines_) {
            if (line.size() < prefix.size() || line.compare(0, prefix.size(), prefix) != 0) continue;
            const std::string rest = line.substr(prefix.size());
            findings_.warnings.push_back(rest);
            if (next < findings_.warning_records.size()) {
                ModWarning& w = findings_.warning_records[next];
                if (prefix + qrdr::explain_defect(w.file, w.defect) == line) {
                    records.push_back(std::move(w));
                    ++next;
                    continue;
                }
            }
            ModWarning bare;
            bare.defect.what = rest;
            bare.kind = 2;
            bare.text_only = true;
            records.push_back(std::move(bare));
        }
        findings_.warning_records = std::move(records);
    }

    std::string summary() const {
        const std::size_t warnings = findings_.warning_records.size();
        return std::to_string(file_list_.size()) + " files, " + std::to_string(archives_) + " archives, " +
               std::to_string(entries_) + " reader entries checked; " + std::to_string(errors_) +
               " errors, " + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
    }

    const std::string folder_;
    const std::string install_;
    std::int32_t& errors_;
    ModFindings& findings_;
    std::vector<std::string> lines_;
    ModInfo mod_;
    std::vector<ModWorld> worlds_;
    std::vector<std::string> file_list_;  // every regular file of the mod the walk found
    std::int32_t used_ = 0;               // mod.txt lines the phases took, and strings.txt
    std::int32_t archives_ = 0;
    std::int32_t entries_ = 0;
};

}  // namespace

std::vector<std::string> mod_check(std::string_view folder, std::string_view install, std::int32_t* errors,
                                   ModFindings* findings) {
    std::int32_t own_errors = 0;
    ModFindings own_findings;
    Check check(folder, install, errors != nullptr ? *errors : own_errors,
                findings != nullptr ? *findings : own_findings);
    return check.run();
}

}  // namespace korv3
