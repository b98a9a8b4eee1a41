#include "tolvek/gamefolder/old_installs.h"

namespace tolvek {

std::vector<OldInstall> look_at_old_install(const OldInstallSearch&, const std::string&) {
    return {};
}

std::string describe_old_install(const OldInstall& install, const std::string& title) {
    std::string line = "an earlier install of " + title + " in " + install.folder;
    if (install.removed)
        line += " was removed";
    else if (install.needs_admin)
        line += " was not cleared: it needs an administrator";
    else if (!install.note.empty())
        line += " was not cleared (" + install.note + ")";
    else
        line += " was cleared; the user's files stay in it";
    if (install.by_name_and_sum) line += " (by name and sum: no record)";
    for (const std::string& skipped : install.skipped) line += " [line skipped: " + skipped + "]";
    return line;
}

std::string old_installs_list(const std::string&, const std::vector<OldInstall>& installs,
                              const std::string& title) {
    std::string note;
    for (const OldInstall& install : installs) {
        if (install.removed) continue;
        if (!install.needs_admin && install.note.empty() && install.stayed.empty()) continue;
        if (!note.empty()) note += ' ';
        note += describe_old_install(install, title) + ".";
    }
    return note;
}

}  // namespace tolvek
