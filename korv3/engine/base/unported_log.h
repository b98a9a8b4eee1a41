#pragma once
// The reporter of unported operations: every old routine that the rebuild does
// not carry out reaches it by its label. It counts each label, logs the first
// call of a label once, keeps quiet about the routines the known table
// explains, and prints the counts as a summary at the end of a run. It answers
// 0 to everything, so an unported operation acts as an old routine that
// returned 0.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "draxel/qgame/unported.h"

namespace korv3 {

class UnportedLog {
public:
    UnportedLog() = default;
    // A copy searches its own map afresh.
    UnportedLog(const UnportedLog& other) : counts_(other.counts_) {}
    UnportedLog& operator=(const UnportedLog& other) {
        if (this != &other) {
            counts_ = other.counts_;
            for (Found& f : found_) f = Found{};
        }
        return *this;
    }
    // Label (compared byte by byte) -> number of calls that reached it.
    using Counts = std::map<std::string, std::uint32_t, std::less<>>;

    // The report: counts `name` and, the first time, writes its "not ported"
    // line to `out` unless the known table has it. Always 0.
    std::int64_t record(const char* name, qgame::UnportedArgs args, std::FILE* out = stderr);

    // The full end-of-run summary, the interpreter's skipped engine calls and the
    // texts the message library lacks (qloc::missing_texts) included.
    void report(std::FILE* out = stderr) const;

    // The one line printed at the end of a run without --verbose, after a line
    // counting the missing texts when there are any.
    void report_count(std::FILE* out = stderr) const;

    const Counts& counts() const { return counts_; }
    // Reached labels that the known table lacks.
    std::size_t unknown_count() const;

private:
    Counts counts_;
    // The entries the last reports found, by the address of their label: the
    // same routines report every frame with the same text, and one compare of
    // a label is cheaper than a search of the map. An entry whose label has
    // another text now is searched for again.
    struct Found {
        const char* name = nullptr;
        Counts::iterator entry;
    };
    Found found_[16];
};

// The note of a known unported routine, or null when the table has no such label.
const char* known_unported(std::string_view label);

// "0x%08x": the label of an old routine by its address.
void old_routine_label(char (&buf)[16], std::uint32_t address);

// Reports a virtual call on an old object that has no port, as "vt+0x%x" with
// the slot offset, the object's handle and the call's first three arguments,
// through `reporter`'s slot 1. Answers what the reporter answers.
std::int64_t report_old_call(qgame::Unported& reporter, std::uint32_t handle, std::uint32_t offset,
                             qgame::UnportedArgs args);

}  // namespace korv3
