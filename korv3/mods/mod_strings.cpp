/*
 * Keeps one process-wide reader pointer; while it is null, mod_strings answers a one-line report
 * with nothing taken instead of calling through it.
 */
#include "korv3/mods/mod_strings.h"

namespace korv3 {

namespace {

ModStringsReport not_read_yet() {
    ModStringsReport report;
    report.lines.push_back("strings.txt: its texts are not read by this build");
    return report;
}

ModStringsReader g_reader = nullptr;

}  // namespace

void set_mod_strings_reader(ModStringsReader reader) {
    g_reader = reader;
}

ModStringsReport mod_strings() {
    return g_reader != nullptr ? g_reader() : not_read_yet();
}

}  // namespace korv3
