/*
 * Counts calls to routines that have no port, prints one line the first time an unknown one is
 * reached, and sums everything up on request. A call comes in through record(), either directly or
 * as an old virtual call that report_old_call() first turns into a label and a short argument
 * list. The label's text is the key everywhere: it selects the count and decides, through a fixed
 * table of notes, whether the routine is known and stays silent. The reports read those counts and
 * add two process-wide lists kept elsewhere, the skipped script calls and the missing texts.
 */
#include "korv3/engine/base/unported_log.h"

#include <limits>
#include <set>
#include <utility>

#include "draxel/qinterp/skipped_calls.h"
#include "draxel/qloc/text_table.h"

namespace korv3 {

namespace {

// Both members point to string literals, which last as long as the process. The lookup table
// relies on that, since it keeps views of the labels and hands out the notes without copying.
struct KnownRow {
    const char* label;
    const char* note;
};

// Old routines that are reached but need no port. Each note begins "own:" (the
// system does the work another way), "deferred:" (developer-only output) or
// "no effect:" (the old routine changed nothing that matters).
constexpr KnownRow kKnownRows[] = {
    {"0x005561a0",
     "own: qrdr reads the archives through the mounts (qutl::mount); the loose-text path is unused"},
    {"0x005561e0", "own: the same (RdrAddPath)"},
    {"0x00516f50",
     "own: qutl::mount (the start-up's qbd through the 2D host's image_path); loose textures unused"},
    {"[0x0072f3f0]", "own: the fog is qrndr::device_fog in the Render3D pass"},
    {"0x00557f90",
     "own: qvid::lock_3d gives the fillers the back buffer's base and pitch each frame; the rect is unread"},
    {"0x00558290", "own: qvid::lock_3d sets the tint's buffer (qrndr::set_finish_target), 640x480"},
    {"0x00576d90", "own: the back buffer's size, qvid's Surface (lock_3d); here only the targets' arguments"},
    {"0x00576da0", "own: the back buffer's height, the same (lock_3d)"},
    {"0x00576dc0", "own: the back buffer's pitch, the same"},
    {"vt+0x7c", "deferred: developer only (the 25 lines cleared)"},
    {"hudline.vt+0x7c", "deferred: developer only (the 25 lines cleared)"},
    {"0x0040f7f0", "deferred: developer only (the 25 lines' Arial font)"},
    {"0x0043c820.debug",
     "deferred: developer only (the HUD frame's debug numbers into the five debug texts, hud.md)"},
    {"0x00609980",
     "no effect: the pocket's network element ([0x00609980]'s by its +0x20), 0 outside a network game"},
    {"0x0040f890", "deferred: developer only (the lines' and debug text's layers on)"},
    {"0x0040fef0", "no effect: the timing marks act only with [0x005e14f0], 0 in the data"},
    {"0x004b52e0", "no effect: the view's window object, its two rects the same (scale 1; item 6)"},
    {"0x0047f2b0", "no effect: defaults the world reader sets again, the console's vars (item 6)"},
    {"0x00518790", "no effect: qImage's flag set to 1, its default (qimg library enabled)"},
    {"0x005269e0", "no effect: [0x0074a2d4] is set only in software (gmod_light single)"},
    {"0x004f8f20", "no effect: qClass's two values set to their defaults (update_frame 1, frozen 0)"},
    {"0x004f3540", "no effect: [0x005ea53c] is never read"},
    {"0x00558070", "no effect: [0x008007dc] / [0x008007e0] are only written"},
    {"0x005a7e10", "own: CQAiTarget's defaults, the port's AiTarget initialisers (called with 0)"},
    {"0x005a7f90", "own: ~CQAiTarget, the port's AiTarget destructor"},
    {"0x00576c50", "own: qutl::crc32 builds its table on first use"},
    {"0x00535ed0", "no effect: the threshold is read only by the software draw 0x0053e050"},
    {"0x004f8f60",
     "no effect: qSave registration with flag 0; the port's classes_reset registers none either"},
    {"0x00537520",
     "no effect: Releases the used textures' system surfaces; the port's record is one Render3D handle"},
    {"0x00519e50",
     "no effect: qFont's bitmap fonts, loaded but never drawn or measured in 1.2 (only TextBase's own vtable "
     "reaches its draw, and no object keeps it; its centring needs +0x238, which nothing sets; twod.md "
     "section 4)"},
    {"0x00526510",
     "own: qModel's start, the port's struct initialisers; what differs is unread or set first "
     "(module-starts.md)"},
    {"0x005578f0", "own: qRender's start, the same (module-starts.md)"},
    {"0x00557b30",
     "own: qRender's reset, the software span table; the port's fillers are direct calls (module-starts.md)"},
    {"0x00575f70",
     "own: Korv3Msg.dll's FreeLibrary; the port reads the DLL as a file (qutl::MessageDll), freed with the "
     "engine"},
    {"0x00576c60",
     "own: qutl's search paths freed (0x00576250); the port's are the mounts, freed at the process's end"},
    {"0x00516f00",
     "own: qImage's tables freed at the app's stop (memory only, no write); the port's free themselves"},
    {"0x00526780",
     "own: qModel's materials and model pool freed at the app's stop (memory only); the port's free "
     "themselves"},
    {"0x00557b10",
     "own: two qRender buffers ([0x0072c1dc], [0x0072c1e0], 0x00558250) freed at the app's stop (memory "
     "only)"},
    {"0x005646d0", "own: the span fillers' two buffers freed at the app's stop (memory only)"},
    {"mission clear-surface routine",
     "own: the old clear of the mission drawing's surfaces; the 2D screen buffer is cleared beside it"},
    {"mission view-reset routine", "own: the old view reset of each mission drawing; the camera pass sets its view"},
    {"mission second-view routines",
     "own: the old second view's routines; the second view's record is copied and sized by the port"},
    {"mission overlay routine",
     "own: the two old overlay routines of each mission drawing (1, 2); the 2D host draws the overlays"},
    {"0x005a8390",
     "own: a target's centroid and target nodes (qent::marker_nodes); its name is 0, its +0x0c unread"},
};

using KnownTable = std::map<std::string_view, const char*, std::less<>>;

// The keys are views into the rows above, so building the table copies no text. The language makes
// the first run of a local static's initialiser exclusive, and after that the table is only read,
// so lookups need no lock.
const KnownTable& known_table() {
    // Built once, on the first lookup from any thread; kept until the process ends.
    static const KnownTable* const table = [] {
        auto* t = new KnownTable;
        // emplace keeps the first entry for a key: if a label stood in two rows, the later note
        // would be ignored without a message.
        for (const KnownRow& row : kKnownRows) t->emplace(row.label, row.note);
        return t;
    }();
    return *table;
}

// The name of a skipped script engine call as the summary lists it: without
// the interpreter's "e." in front.
std::string_view script_call_name(std::string_view name) {
    // The length is tested first so that name[1] exists. A name of exactly these two characters
    // becomes empty, and "ex.y" is left whole.
    if (name.size() >= 2 && name[0] == 'e' && name[1] == '.') name.remove_prefix(2);
    return name;
}

}  // namespace

// The match is exact, including letter case and blanks. The note returned stays valid until the
// process ends; null means the label is unknown.
const char* known_unported(std::string_view label) {
    const KnownTable& table = known_table();
    const auto it = table.find(label);
    return it == table.end() ? nullptr : it->second;
}

// Taking the array by reference fixes its size at compile time. The text always has 10 characters,
// padded with zeros, so 11 of the 16 bytes are used.
void old_routine_label(char (&buf)[16], std::uint32_t address) {
    std::snprintf(buf, sizeof buf, "0x%08x", static_cast<unsigned>(address));
}

// Label and list are local arrays, so the reporter may use them only during the call and must copy
// what it wants to keep. Its answer is returned unchanged.
std::int64_t report_old_call(qgame::Unported& reporter, std::uint32_t handle, std::uint32_t offset,
                             qgame::UnportedArgs args) {
    char label[16];
    // At most 13 characters, for the offset 0xffffffff, so the label is never cut and two offsets
    // cannot share one.
    std::snprintf(label, sizeof label, "vt+0x%x", static_cast<unsigned>(offset));
    qgame::UnportedArg list[4];
    list[0] = {handle, nullptr};
    std::size_t n = 1;
    // The handle already fills the first place, so n < 4 lets at most three arguments through:
    // five given, the first three kept.
    for (std::size_t i = 0; i < args.size() && n < 4; ++i) list[n++] = args[i];
    return reporter.unported(label, qgame::UnportedArgs{list, list + n});
}

std::int64_t UnportedLog::record(const char* name, qgame::UnportedArgs args, std::FILE* out) {
    // Differs from the old game: a report without a label is ignored instead of crashing the reporter.
    if (name == nullptr) return 0;
    const std::string_view label(name);
    // Reached on every formatted text; counting them would drown the rest.
    if (label == "CString::Format" || label == "sprintf") return 0;

    // A small cache in front of the map, picked by the address of the name. The shift drops the
    // low three bits, so names at 0x1000 and 0x1008 give 0x200 and 0x201 before the remainder is
    // taken. Two names that share a slot merely push each other out.
    Found& found = found_[(reinterpret_cast<std::uintptr_t>(name) >> 3) % std::size(found_)];
    Counts::iterator it;
    // The address is compared first, so the stored entry is looked at only in a slot filled for
    // this same pointer. The text must match too, because a caller may have written another label
    // into the same buffer.
    if (found.name == name && found.entry->first == label) {
        it = found.entry;
    } else {
        it = counts_.find(label);
        // The key is copied into a string only for a new label; the caller's buffer may change
        // right after the call.
        if (it == counts_.end()) it = counts_.emplace(std::string(label), 0u).first;
        found = {name, it};
    }
    const std::uint32_t before = it->second;
    // Differs from the old game: the count stops at its largest value instead of wrapping to 0 (and
    // logging the label a second time).
    if (before != std::numeric_limits<std::uint32_t>::max()) it->second = before + 1;
    // Everything from here on happens once per label, so the table lookup and the formatting cost
    // nothing on repeated calls.
    if (before != 0) return 0;
    if (known_unported(label) != nullptr) return 0;

    std::string text;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The longest piece is a blank, two quotes and 32 characters with the terminator, 36 bytes
        // in all, so nothing is cut beyond the limit in the format.
        char piece[48];
        if (args[i].text != nullptr) {
            std::snprintf(piece, sizeof piece, " \"%.32s\"", args[i].text);
        } else {
            std::snprintf(piece, sizeof piece, " %#x", static_cast<unsigned>(args[i].value));
        }
        text += piece;
    }
    // Each piece brings its own leading blank, so two arguments give "( 0x1 0x2 )" and none gives
    // "( )".
    std::fprintf(out, "kv3: not ported: %s(%s ) -> 0 (logged once)\n", name, text.c_str());
    return 0;
}

// Counts labels and not calls. The known ones are found by asking the table again, as the counts
// carry no mark for them.
std::size_t UnportedLog::unknown_count() const {
    std::size_t n = 0;
    for (const auto& entry : counts_) {
        if (known_unported(entry.first) == nullptr) ++n;
    }
    return n;
}

void UnportedLog::report(std::FILE* out) const {
    const std::size_t unknown = unknown_count();
    std::fprintf(out, "kv3: %zu original functions reached that are not ported:", unknown);
    std::size_t i = 0;
    for (const auto& [label, count] : counts_) {
        if (known_unported(label) != nullptr) continue;
        // i numbers only the labels printed, because known ones are skipped before it is raised,
        // so they leave no holes in the lines. The break ends in one blank and the format adds
        // another, which gives the two at the start of a line.
        std::fprintf(out, "%s %s x%u", i % 6 == 0 ? "\n " : "", label.c_str(), static_cast<unsigned>(count));
        ++i;
    }
    std::fputc('\n', out);

    // Every counted label is either unknown or known, so the difference is the number of known
    // ones and cannot drop below zero.
    std::fprintf(out, "kv3: %zu more reached, known (the program's own, deferred, or without effect):\n",
                 counts_.size() - unknown);
    for (const auto& [label, count] : counts_) {
        const char* note = known_unported(label);
        if (note != nullptr)
            std::fprintf(out, "  %s x%u: %s\n", label.c_str(), static_cast<unsigned>(count), note);
    }

    const qint::SkippedCalls& skipped = qint::skipped_calls();
    std::fprintf(out, "kv3: %zu script engine calls skipped (no port):", skipped.size());
    i = 0;
    for (const auto& [name, count] : skipped) {
        const std::string_view shown = script_call_name(name);
        std::fprintf(out, "%s ", i % 4 == 0 ? "\n " : "");
        // A view need not end in a zero, so its length is passed along. An empty name writes
        // nothing and only its count shows.
        std::fwrite(shown.data(), 1, shown.size(), out);
        std::fprintf(out, " x%u", static_cast<unsigned>(count));
        ++i;
    }
    std::fputc('\n', out);

    const std::set<std::int32_t>& missing = qloc::missing_texts();
    std::fprintf(out, "kv3: %zu texts asked for that the message library lacks:", missing.size());
    i = 0;
    for (const std::int32_t id : missing) {
        // Twelve ids a line. Here the break carries both leading blanks itself, as the format has
        // none of its own: with 13 ids the last one stands alone on a second line.
        std::fprintf(out, "%s%d", i % 12 == 0 ? "\n  " : " ", static_cast<int>(id));
        ++i;
    }
    std::fputc('\n', out);
}

void UnportedLog::report_count(std::FILE* out) const {
    // The texts' line comes first: the not-ported count stays the run's last report line.
    if (const std::size_t missing = qloc::missing_texts().size(); missing != 0)
        std::fprintf(out, "kv3: %zu texts asked for that the message library lacks (--verbose lists them)\n",
                     missing);
    const std::size_t unknown = unknown_count();
    std::fprintf(out,
                 "kv3: %zu original functions reached are not ported (--verbose lists them and %zu known)\n",
                 unknown, counts_.size() - unknown);
}

}  // namespace korv3
