/*
 * Scans what the user pointed to with this game's rules and turns the scanner's result into a
 * Found that ends in one sentence. The copying comes first, because the title lookup reads path,
 * prefix and in_folder from the copy, and the sentence prefers a title to a version.
 */
#include "korv3/source/look_for_game.h"

#include "korv3/source/compact_list.h"

namespace korv3::source {

Found judge_found(const tolvek::Found& scan) {
    Found out;
    out.kind = scan.kind;
    out.game = scan.key == "kv3" ? kv3 : scan.key == "vr" ? vr : none;
    out.path = scan.where;
    // The kind's number passes through unchanged, so the scanner's step kinds must keep the
    // numbering given at Layer::kind.
    for (const tolvek::ChainStep& step : scan.chain)
        out.layers.push_back(Layer{static_cast<std::int32_t>(step.kind), step.name,
                                   static_cast<std::int32_t>(step.sector_offset)});
    out.prefix = scan.folder;
    out.in_folder = scan.direct;
    out.version = scan.version;
    out.label = scan.label;
    out.track_names = scan.audio_files;
    out.track_numbers = scan.audio_tracks;
    out.track_skips = scan.audio_offsets;
    out.image = scan.image;
    out.sector_offset = scan.sector_offset;
    out.raw = scan.raw;
    out.scan_log = scan.report;
    out.stopped = scan.stopped;

    // The list must name the game that the scan told from the files. A kv3 copy whose list says
    // "vr" gets no title and keeps the plain sentence.
    if (out.kind == 1 && out.layers.empty()) {
        CompactList list;
        if (find_compact_list(out.path, out.in_folder, out.prefix, list) &&
            list.game == (out.game == vr ? "vr" : "kv3"))
            out.title = compact_title(list);
    }
    // A stop outranks a find. Only kind is reset; game, path and the rest stay filled, so callers
    // must go by kind or stopped.
    if (out.stopped) {
        out.kind = 0;
        out.verdict = kStoppedSentence;
    } else if (out.kind != 0) {
        out.verdict = describe_found(out);
    } else {
        out.verdict =
            "No Korvash 3 was found in that. Point to your installed game, your disc, a disc image, or the file "
            "you downloaded.";
    }
    return out;
}

std::string describe_found(const Found& found) {
    // Tested before title and kind, so a titled or disc copy of vr gets this sentence too.
    if (found.game == vr)
        return "This is Korvash 3: Varrow's Reach, a game of its own: in the launcher, click VARROW'S REACH, then "
               "GAME FILES, and give it there.";
    if (found.game != kv3) return {};
    if (!found.title.empty()) return found.title + ".";
    const std::string v = found.version.empty() ? "" : " version " + found.version;
    if (found.kind == 1) return "An installed copy of Korvash 3" + v + ".";
    std::string text = "The Korvash 3 disc" + v;
    if (!found.track_names.empty()) {
        const std::size_t n = found.track_names.size();
        text += ", with its music (" + std::to_string(n) + (n == 1 ? " CD track)" : " CD tracks)");
    }
    return text + ".";
}

Found look_for_game(const std::string& path, const Progress& progress) {
    return judge_found(tolvek::scan_source(path, source_rules(), progress));
}

}  // namespace korv3::source
