// kv3picture: turns a screenshot (BMP) into a PNG and judges it, or checks
// the draw list of a shot.
//
//   kv3picture SHOT.bmp [OUT.png]
//   kv3picture --check DRAWLIST.jsonl
//
// Prints one line: the shot's name, its size, its colours, the share of its
// most common colour and "blank" or "not blank" (blank: one colour on 99 % of
// the pixels or more), and the share of the game's colour key (magenta) when
// it shows on 1 % of the pixels or more: the key marks where nothing was
// drawn, which a player sees as a magenta hole. Exits 0 for a picture that is
// not blank, 3 for a blank one, 5 for one that shows the key, 2 when the shot
// cannot be read or the PNG cannot be written, 1 for a wrong command line.
//
// --check reads the draw list that kv3's test door KV3_TEST_DRAW_LIST wrote
// and prints one line a finding (testing/draw_check.h), each with the name of
// the control it belongs to, then a count. Exits 0 without findings, 4 with
// any, 2 when the list cannot be read.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/draw_check.h"
#include "testing/picture.h"

namespace {

int check(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::printf("%s: not read\n", path);
        return 2;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    kv3test::DrawList list;
    std::string error;
    if (!kv3test::read_draw_list(bytes.str(), list, error)) {
        std::printf("%s: not a draw list: %s\n", path, error.c_str());
        return 2;
    }
    const std::vector<kv3test::DrawFinding> findings = kv3test::check_draw_list(list);
    for (const kv3test::DrawFinding& f : findings) std::printf("%s: %s\n", path, kv3test::finding_line(f).c_str());
    std::printf("%s: %zu texts, %zu pictures, %zu findings\n", path, list.texts.size(), list.pictures.size(),
                findings.size());
    return findings.empty() ? 0 : 4;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--check") return check(argv[2]);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: kv3picture SHOT.bmp [OUT.png]\n       kv3picture --check DRAWLIST.jsonl\n");
        return 1;
    }
    kv3test::Picture picture;
    if (const std::string why = kv3test::read_bmp_file(argv[1], picture); !why.empty()) {
        std::printf("%s: not read: %s\n", argv[1], why.c_str());
        return 2;
    }
    if (argc == 3 && !kv3test::write_png(picture, argv[2])) {
        std::printf("%s: %s could not be written\n", argv[1], argv[2]);
        return 2;
    }
    const bool blank = kv3test::blank(picture);
    std::size_t keyed = 0;
    for (std::int32_t y = 0; y < picture.height; ++y)
        for (std::int32_t x = 0; x < picture.width; ++x) {
            const kv3test::Rgb c = picture.at(x, y);
            keyed += c.r >= 248 && c.g <= 4 && c.b >= 248 ? 1u : 0u;
        }
    const double key_share =
        picture.width > 0 && picture.height > 0
            ? static_cast<double>(keyed) / (static_cast<double>(picture.width) * picture.height)
            : 0.0;
    const bool shows_key = !blank && key_share >= 0.01;
    char key_words[64] = "";
    if (shows_key) std::snprintf(key_words, sizeof key_words, ", the colour key on %.1f %%", key_share * 100.0);
    std::printf("%s: %dx%d, %zu colours, top colour %.1f %%, %s%s\n", argv[1], picture.width, picture.height,
                kv3test::colour_count(picture), kv3test::top_colour_share(picture) * 100.0,
                blank ? "blank" : "not blank", key_words);
    return blank ? 3 : shows_key ? 5 : 0;
}
