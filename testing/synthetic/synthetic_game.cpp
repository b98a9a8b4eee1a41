/*
 * Builds the synthetic game folder and, on request, the disc image, patch and mods beside it, and
 * measures finished trees. A build passes one GameBuild through the writers in turn: some output
 * goes straight to disk through its Tree, the rest gathers in its maps until finish_game. The disc
 * is then read back from the finished folder, while the patch also needs the GameBuild itself. The
 * size and digest functions look only at what is on disk.
 */
#include "testing/synthetic_game.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "testing/synthetic/campaigns.h"
#include "testing/synthetic/tree.h"
#include "tolvek/digest/sha256.h"

namespace kv3test {

namespace fs = std::filesystem;

namespace synthetic {

void Tree::file(std::string_view rel, std::string_view bytes) const {
    file(rel, std::vector<std::string_view>{bytes});
}

void Tree::file(std::string_view rel, const std::vector<std::string_view>& pieces) const {
    const fs::path path = root_ / rel;
    // A failure here is not thrown: the file below then fails to open, and the check at the end
    // reports it with the path.
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string_view piece : pieces)
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    // Closing flushes the last buffered bytes, so the stream is tested only afterwards; tested
    // earlier, a full disk could go unnoticed.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

GameBuild build_game(const fs::path& game, const GameFolderOptions& options) {
    GameBuild build{Tree(game), options};
    synthetic::write_start_files(build);
    if (options.content != GameFolderOptions::Content::least) synthetic::write_menu(build);
    if (options.content == GameFolderOptions::Content::whole) {
        synthetic::write_mechs(build);
        synthetic::write_mission(build);
        synthetic::write_campaigns(build);
        synthetic::write_training(build);
        synthetic::write_action_missions(build);
        synthetic::write_media(build);
    }
    // Must stay last: texts and archive entries added after this call would stay in memory and
    // never reach the folder.
    synthetic::finish_game(build);
    return build;
}

}  // namespace synthetic

void write_game_folder(const fs::path& game, const GameFolderOptions& options) {
    synthetic::build_game(game, options);
}

void write_synthetic_game(const fs::path& out, const SyntheticOptions& options) {
    using Part = SyntheticOptions::Part;
    const fs::path game = out / "game";
    GameFolderOptions folder;
    folder.seed = options.seed;
    folder.size = options.size;
    // The disc is made of the game folder: a disc-only run writes the folder too.
    std::optional<synthetic::GameBuild> build;
    if (options.only == Part::all || options.only == Part::game || options.only == Part::disc)
        build.emplace(synthetic::build_game(game, folder));
    if (options.only == Part::all || options.only == Part::disc) {
        const synthetic::Tree top(out);
        const std::string iso = game_disc_image(game);
        top.file("disc.iso", iso);
        const CueDisc cue = game_cue_disc(iso, "disc.bin");
        top.file("disc.bin", cue.bin);
        top.file("disc.cue", cue.cue);
        // `build` holds a value here, because both parts that enter this block also pass the first
        // condition.
        synthetic::write_patch(synthetic::Tree(out / "patch12"), *build);
    }
    if (options.only == Part::all || options.only == Part::mods)
        synthetic::write_mods(synthetic::Tree(out / "mods"), options);
}

std::uintmax_t write_bench_game(const fs::path& folder) {
    // The marker sits beside the folder (`bench` gives `bench.done`), so it adds nothing to the
    // byte count returned.
    const fs::path done = folder.string() + ".done";
    if (!fs::exists(done) || !fs::is_directory(folder)) {
        fs::remove_all(folder);
        GameFolderOptions large;
        large.size = SyntheticOptions::Size::large;
        write_game_folder(folder, large);
        // Written only once the build has returned: a first build cut short leaves no marker, and
        // the next call starts afresh.
        synthetic::Tree(folder.parent_path()).file(done.filename().string(), "");
    }
    return tree_bytes(folder);
}

std::uintmax_t tree_bytes(const fs::path& root) {
    std::uintmax_t bytes = 0;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) bytes += e.file_size();
    return bytes;
}

std::string tree_digest(const fs::path& root) {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files.push_back(fs::relative(e.path(), root));
    // Directory iteration has no fixed order, so without sorting equal trees could give different
    // digests.
    std::sort(files.begin(), files.end());
    tolvek::Sha256 all;
    for (const fs::path& rel : files) {
        // Relative names with forward slashes keep the root's location and the platform's
        // separator out of the digest.
        const std::string name = rel.generic_string();
        const std::string digest = tolvek::sha256_file(root / rel);
        all.update(name.data(), name.size() + 1);  // with its NUL, so no two lists run together
        all.update(digest.data(), digest.size());
    }
    return all.final_hex();
}

}  // namespace kv3test
