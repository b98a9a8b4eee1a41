// kv3picture: turns a screenshot (BMP) into a PNG and judges it.
//
//   kv3picture SHOT.bmp [OUT.png]
//
// Prints one line: the shot's name, its size, its colours, the share of its
// most common colour and "blank" or "not blank" (blank: one colour on 99 % of
// the pixels or more). Exits 0 for a picture that is not blank, 3 for a blank
// one, 2 when the shot cannot be read or the PNG cannot be written, 1 for a
// wrong command line.

#include <cstdio>
#include <string>

#include "testing/picture.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: kv3picture SHOT.bmp [OUT.png]\n");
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
    std::printf("%s: %dx%d, %zu colours, top colour %.1f %%, %s\n", argv[1], picture.width, picture.height,
                kv3test::colour_count(picture), kv3test::top_colour_share(picture) * 100.0,
                blank ? "blank" : "not blank");
    return blank ? 3 : 0;
}
