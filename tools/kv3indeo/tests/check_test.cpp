// The program's check mode and command line, run as the program itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "testing/testing.h"
#include "tools/kv3indeo/check.h"
#include "tools/kv3indeo/system.h"
#include "tools/kv3indeo/tests/avi_writer.h"

namespace {

using kv3indeo_test::Bytes;
namespace fs = std::filesystem;

// What one run left behind: the exit code as kv3test::run gives it, and the two streams read back
// from files.
struct ProgramRun {
    int code;
    std::string out;
    std::string err;
};

// Each test runs the built program as a child process in a folder of its own, so file names such
// as "ref.565" are relative to that folder, both in the arguments and in the messages checked.
class CheckMode : public ::testing::Test {
protected:
    // Runs the program in the test's folder with `args` (each quoted) and
    // `env` (one NAME=VALUE) set for it.
    ProgramRun program(const std::vector<std::string>& args, const std::string& env = "") {
#ifdef _WIN32
        // The command interpreter's quotes, and the console's lines ending in
        // "\r\n" read as lines ending in "\n": Windows' own text mode.
        std::string command = "cd /d \"" + dir_.path().string() + "\" && ";
        // The quotes end right after the value, so the space before && does not become part of it.
        if (!env.empty()) command += "set \"" + env + "\" && ";
        command += "\"" KV3_INDEO_PROGRAM "\"";
        for (const std::string& a : args) command += " \"" + a + "\"";
#else
        // The setting stands unquoted before the program, so the shell takes it as an assignment
        // for this one command; an empty one leaves only a space. It must therefore hold no spaces
        // or shell characters (the commas in "frame=10,frame=20" are plain), and no path or
        // argument may hold a single quote, which would end the quoting.
        std::string command = "cd '" + dir_.path().string() + "' && " + env + " '" KV3_INDEO_PROGRAM "'";
        for (const std::string& a : args) command += " '" + a + "'";
#endif
        // The names are relative to the folder entered above, and the redirection belongs to the
        // program, the last command. Every run overwrites both files, so they are read before the
        // next run starts.
        command += " >out.txt 2>err.txt";
        const int code = kv3test::run(command);
        return {code, lines_of(kv3test::read_file(dir_ / "out.txt")),
                lines_of(kv3test::read_file(dir_ / "err.txt"))};
    }
    // Makes Windows' output comparable with the "\n" literals of the tests; on other systems the
    // text passes unchanged.
    static std::string lines_of(std::string text) {
#ifdef _WIN32
        // Erases only the '\r' of each pair, so "a\r\nb" becomes "a\nb" and a '\r' standing alone
        // stays.
        for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
#endif
        return text;
    }
    // A movie of `frames` raw 565 frames; returns its path.
    std::string movie(int w, int h, int frames, const char* name = "movie.avi") {
        kv3indeo_test::AviSpec s;
        s.width = w;
        s.height = h;
        // The frame's index is the last argument, so a test can make frame i again with the same
        // three values and compare it byte for byte.
        for (int i = 0; i < frames; ++i) s.frames.push_back(kv3indeo_test::raw565_frame(w, h, i));
        s.keys.assign(static_cast<std::size_t>(frames), false);
        // Frames 0, 10, 20 and so on are key frames and the rest delta frames, which the program
        // prints as "key" or "delta".
        for (int i = 0; i < frames; i += 10) s.keys[static_cast<std::size_t>(i)] = true;
        kv3test::write_file(dir_ / name, kv3test::bytes(kv3indeo_test::write_avi(s)));
        return (dir_ / name).string();
    }
    // A fresh one for every test, as the framework builds a new fixture object each time; files do
    // persist between two runs within one test.
    kv3test::TempDir dir_;
};

// The lines, with the timing figures (which vary) blanked.
std::string steady(const std::string& out) {
    std::string text = out;
    // "decoded 3 frames in 12 ms (4.00 ms a frame), 0 failed" becomes "decoded 3 frames in T ms (T
    // ms a frame), 0 failed". The replaced range stops before " a frame)", which stays. If either
    // mark is missing the text is returned as it came, so a comparison shows what was really
    // printed.
    const std::size_t from = text.find(" frames in ");
    const std::size_t to = text.find(" a frame)", from);
    if (from != std::string::npos && to != std::string::npos)
        text.replace(from, to - from, " frames in T ms (T ms");
    return text;
}

// The numbers of the "frame N (" lines.
std::vector<std::string> frame_lines(const std::string& out) {
    std::vector<std::string> frames;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("frame ", 0) != 0) continue;
        // Only the per-frame lines have " (" after the number: "frame 10 (key, 8 bytes): -100" has
        // it at 8 and gives the two characters "10". A line such as "frame 30 written to a.bmp and
        // a.565" has none and is skipped.
        const std::size_t paren = line.find(" (");
        if (paren != std::string::npos) frames.push_back(line.substr(6, paren - 6));
    }
    return frames;
}

TEST_F(CheckMode, ASourceFrameComparesAtPsnr99) {
    const std::string avi = movie(8, 6, 3);
    // The reference is made by the same call as the movie's frame 1, so the two are equal. The
    // ratio of equal pictures has no finite value, and the program prints 99.0 for it.
    kv3test::write_file(dir_ / "ref.565", kv3test::bytes(kv3indeo_test::raw565_frame(8, 6, 1)));
    const ProgramRun r = program({"--check", KV3_HELPER_CODEC, avi, "1", "out", "ref.565"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    // A frame of 8 x 6 pixels at 2 bytes each is the 96 bytes of every frame line. The codec's
    // name, description and version are those fake_codec.cpp fills in for ICM_GETINFO.
    const std::string expected =
        "loading " KV3_HELPER_CODEC
        "\n"
        "codec: loaded, DRV_LOAD and DRV_ENABLE sent\n"
        "DRV_OPEN: instance 0x00000001\n"
        "ICM_GETINFO: 568 bytes, \"FakeIV50\", \"Raw 565 frames for tests\", version 0x10002\n" +
        avi +
        ": 8x6, 3 frames, handler IV50\n"
        "frame 0 (key, 96 bytes): 0\n"
        "frame 1 (delta, 96 bytes): 0\n"
        "frame 2 (delta, 96 bytes): 0\n"
        "decoded 3 frames in T ms (T ms a frame), 0 failed\n"
        "frame 1 written to out.bmp and out.565\n"
        "against ref.565: PSNR 99.0 dB, largest difference 0 of 255\n";
    const std::string printed = steady(r.out);
    // This has to stop the test on a mismatch: the substr below throws if its start lies past the
    // end, and equality here proves that the output is at least as long as the expected text.
    ASSERT_EQ(printed.substr(0, expected.size()), expected);
    // Then only the module lines (this build's folder names "indeo").
    std::istringstream rest(printed.substr(expected.size()));
    for (std::string line; std::getline(rest, line);) EXPECT_EQ(line.rfind("  loaded: ", 0), 0u) << line;
    EXPECT_EQ(kv3test::read_file(dir_ / "out.565"), kv3test::bytes(kv3indeo_test::raw565_frame(8, 6, 1)));
    EXPECT_EQ(r.err, "");
}

TEST_F(CheckMode, OddWidthsWritePackedRowsAndTheBmpExpandsTheBits) {
    // Differs from the old game: the .565 has rows of 2 x width bytes.
    const std::string avi = movie(3, 2, 1);
    // A row of 3 pixels is 6 bytes packed but 8 when padded to four, as the codec's 16-bit output
    // is, so only an odd width shows whether the padding was dropped. The reference does not exist
    // before the run, so the comparison has to come after the write.
    const ProgramRun r = program({"--check", KV3_HELPER_CODEC, avi, "0", "odd", "odd.565"});
    EXPECT_EQ(r.code, 0) << r.out;
    const std::string raw = kv3test::read_file(dir_ / "odd.565");
    EXPECT_EQ(raw, kv3test::bytes(kv3indeo_test::raw565_frame(3, 2, 0)));
    // The reference is the file just written: it has the same rows.
    EXPECT_NE(r.out.find("against odd.565: PSNR 99.0 dB"), std::string::npos) << r.out;
    const std::string bmp = kv3test::read_file(dir_ / "odd.bmp");
    // The headers take 14 + 40 bytes. A row of 3 pixels at 3 bytes is 9, padded to 12, and there
    // are two rows: 78 bytes in all.
    ASSERT_EQ(bmp.size(), 54u + 12 * 2);
    // The .565 stores the low byte first.
    const unsigned p = static_cast<unsigned char>(raw[0]) | static_cast<unsigned char>(raw[1]) << 8;
    const unsigned r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
    // A BMP pixel is stored blue, green, red. Repeating the high bits at the low end keeps both
    // ends of the range: 5 bits of 31 give 248 + 7 = 255, 6 bits of 63 give 252 + 3 = 255, and 0
    // stays 0.
    EXPECT_EQ(static_cast<unsigned char>(bmp[54]), b5 * 8 + b5 / 4);
    EXPECT_EQ(static_cast<unsigned char>(bmp[55]), g6 * 4 + g6 / 16);
    EXPECT_EQ(static_cast<unsigned char>(bmp[56]), r5 * 8 + r5 / 4);
}

TEST_F(CheckMode, PathsAreUtf8) {
    // A hex escape runs on for as long as hex digits follow, so the letter or space after each of
    // these must not be one of 0-9 or a-f; otherwise the literal has to be split.
    const std::string avi = movie(2, 2, 1, "Fl\xC3\xBCge \xE2\x80\x94 1.avi");
    const ProgramRun r = program({"--check", KV3_HELPER_CODEC, avi, "0", "R\xC3\xA9sultat"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find(avi + ": 2x2, 1 frames, handler IV50\n"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(dir_ / "R\xC3\xA9sultat.565"));
}

#ifdef _WIN32
// The helper beside the 64-bit programs is a 32-bit program, as the player's
// codec is a 32-bit library: the 32-bit test codec serves its frames, and a
// 64-bit one is no library to it, so its own decoder serves instead.
TEST_F(CheckMode, TheHelperLoadsA32BitCodecAndNoOther) {
    const std::string avi = movie(8, 6, 1);
    ProgramRun r = program({"--check", KV3_HELPER_CODEC, avi, "0"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("codec: loaded, DRV_LOAD and DRV_ENABLE sent\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"FakeIV50\""), std::string::npos) << r.out;
    // The frames are raw pixels and no Indeo data, so this run is judged only by the absence of
    // the test codec's name, not by its exit code.
    r = program({"--check", KV3_FAKE_CODEC, avi, "0"});
    EXPECT_EQ(r.out.find("FakeIV50"), std::string::npos) << r.out;
}
#endif

TEST_F(CheckMode, A640By480FrameGivesTheFileSizes) {
    const std::string avi = movie(640, 480, 1);
    const ProgramRun r = program({"--check", KV3_HELPER_CODEC, avi, "0"});
    EXPECT_EQ(r.code, 0) << r.out;
    // 640 x 480 x 3 = 921600 bytes of pixels plus 54 of headers; a row of 1920 bytes needs no
    // padding. The .565 has no header: 640 x 480 x 2 = 614400. With no OUT given, both files take
    // the default stem.
    EXPECT_EQ(fs::file_size(dir_ / "kv3indeo-frame.bmp"), 921654u);
    EXPECT_EQ(fs::file_size(dir_ / "kv3indeo-frame.565"), 614400u);
}

TEST_F(CheckMode, DefaultsReferencesAndFramesOutOfRange) {
    // Frames 0 to 30: the run below that names no frame writes frame 30, so the movie must be at
    // least this long.
    const std::string avi = movie(4, 2, 31);
    ProgramRun r = program({"--check", KV3_HELPER_CODEC, avi});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("frame 30 written to kv3indeo-frame.bmp and kv3indeo-frame.565\n"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(dir_ / "kv3indeo-frame.bmp"));

    // A frame of 4 x 2 pixels takes 16 bytes, so this reference is one byte short. A file that
    // does not exist is reported in the same words.
    kv3test::write_file(dir_ / "short.565", std::string(15, 'x'));
    r = program({"--check", KV3_HELPER_CODEC, avi, "3", "f", "short.565"});
    EXPECT_NE(r.out.find("reference short.565: too short\n"), std::string::npos) << r.out;
    r = program({"--check", KV3_HELPER_CODEC, avi, "3", "f", "absent.565"});
    EXPECT_NE(r.out.find("reference absent.565: too short\n"), std::string::npos) << r.out;

    // One past the last frame and one before the first. The movie is still decoded and the check
    // succeeds, only nothing is written.
    for (const char* n : {"31", "-1"}) {
        r = program({"--check", KV3_HELPER_CODEC, avi, n, "none"});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out.find("written"), std::string::npos) << n;
        EXPECT_FALSE(fs::exists(dir_ / "none.bmp")) << n;
    }
}

TEST_F(CheckMode, OnlyTheFirstFailedFramesArePrinted) {
    const std::string avi = movie(2, 2, 100);
    // Frame 500 does not exist, so no picture is written. The codec counts its decompress calls
    // from 0 over the whole process, and these numbers match the movie's frames because each frame
    // is decoded once, in order.
    const ProgramRun r = program({"--check", KV3_HELPER_CODEC, avi, "500"},
                                 "KV3_FAKE_CODEC_REFUSE=frame=10,frame=20,frame=30,frame=40,frame=50");
    EXPECT_EQ(r.code, 1);
    // Frames 0 to 2 are printed as the first three, then the first three failures. The failures at
    // 40 and 50 appear only in the total of 5.
    EXPECT_EQ(frame_lines(r.out), (std::vector<std::string>{"0", "1", "2", "10", "20", "30"})) << r.out;
    EXPECT_NE(r.out.find("frame 10 (key, 8 bytes): -100\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("decoded 100 frames in"), std::string::npos);
    EXPECT_NE(r.out.find(", 5 failed\n"), std::string::npos);
}

TEST_F(CheckMode, FailuresBeforeTheFrames) {
    const std::string avi = movie(2, 2, 2);
    const std::string missing = (dir_ / "Ir50_32.dll").string();
    // Each case gets further than the one before: loading the library, the codec's first message,
    // opening the movie, and writing the picture after the decoding. `line` may stand anywhere in
    // the output.
    struct Case {
        std::vector<std::string> args;
        std::string env;
        std::string line;
    } cases[] = {
        {{"--check", missing, avi}, "", "codec: LoadLibrary " + missing + " failed, error 2\n"},
        {{"--check", KV3_HELPER_CODEC, avi},
         "KV3_FAKE_CODEC_REFUSE=load",
         "codec: the codec refused DRV_LOAD\n"},
        {{"--check", KV3_HELPER_CODEC, "nothing.avi"}, "", "AVIStreamOpenFromFile nothing.avi failed\n"},
        {{"--check", KV3_HELPER_CODEC, avi, "0", "no/such/folder/f"},
         "",
         "frame 0: no/such/folder/f.bmp could not be written: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = program(c.args, c.env);
        EXPECT_EQ(r.code, 1) << c.line;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    }
}

// OUT given with the picture's extension (OUT.bmp, or OUT.565, in any case)
// names the two files by its stem: OUT.bmp and OUT.565, never OUT.bmp.bmp.
TEST_F(CheckMode, AnOutGivenWithItsExtensionNamesTheFilesByItsStem) {
    const std::string avi = movie(2, 2, 1);
    for (const char* given : {"shot.bmp", "shot.BMP", "shot.565"}) {
        SCOPED_TRACE(given);
        const ProgramRun r = program({"--check", KV3_HELPER_CODEC, avi, "0", given});
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find("frame 0 written to shot.bmp and shot.565\n"), std::string::npos) << r.out;
        EXPECT_EQ(kv3test::read_file(dir_ / "shot.bmp").substr(0, 2), "BM");
        EXPECT_TRUE(fs::exists(dir_ / "shot.565"));
        EXPECT_FALSE(fs::exists(dir_ / (std::string(given) + ".bmp")));
        // Without these removals the next spelling would find the files of the one before, and the
        // checks for their existence would prove nothing.
        fs::remove(dir_ / "shot.bmp");
        fs::remove(dir_ / "shot.565");
    }
}

// The frame's files are written under a temporary name and renamed in: a
// link at an output's name is replaced, the file it points to left as it
// was; an output that cannot be written (a folder there, a name under a
// file) is said with the reason and fails the check, and nothing
// is left beside it.
TEST_F(CheckMode, TheFramesFilesReplaceLinksAndAFailedWriteIsSaid) {
    const std::string avi = movie(2, 2, 1);
    kv3test::write_file(dir_ / "outside.txt", "keep");
    fs::create_symlink(dir_ / "outside.txt", dir_ / "linked.bmp");
    ProgramRun r = program({"--check", KV3_HELPER_CODEC, avi, "0", "linked"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("frame 0 written to linked.bmp and linked.565\n"), std::string::npos) << r.out;
    // A write that followed the link would have put the picture here.
    EXPECT_EQ(kv3test::read_file(dir_ / "outside.txt"), "keep");
    EXPECT_FALSE(fs::is_symlink(dir_ / "linked.bmp"));
    EXPECT_EQ(kv3test::read_file(dir_ / "linked.bmp").substr(0, 2), "BM");

    fs::create_directories(dir_ / "folder.bmp");
    // A regular file used as a folder in "plain/f", which makes the system answer "Not a
    // directory".
    kv3test::write_file(dir_ / "plain", "a file");
    // The last case names a device that exists on Linux, while /dev/full.bmp does not: the refusal
    // is about OUT as it was given, as the name in brackets shows.
    struct Case {
        std::string out;
        std::string line;
    } cases[] = {
        {"folder", "frame 0: folder.bmp could not be written: a folder is there\n"},
        {"plain/f", "frame 0: plain/f.bmp could not be written: Not a directory\n"},
        {"/dev/full", "frame 0: /dev/full.bmp could not be written: it names something that is no regular file "
                      "(/dev/full)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        r = program({"--check", KV3_HELPER_CODEC, avi, "0", c.out});
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
        // The start of the "written to X.bmp and X.565" line, which must not follow a failure.
        EXPECT_EQ(r.out.find(c.out + ".bmp and"), std::string::npos) << r.out;
    }
    EXPECT_TRUE(fs::is_directory(dir_ / "folder.bmp"));
    EXPECT_FALSE(fs::exists(dir_ / "folder.bmp.part"));
    // These paths are absolute, so they lie outside the test's folder and are not removed with it.
    EXPECT_FALSE(fs::exists("/dev/full.bmp"));
    EXPECT_FALSE(fs::exists("/dev/full.565"));
}

TEST_F(CheckMode, UsageExitsWithTwo) {
    // No arguments at all, modes that lack an argument, an unknown option, and a mode without its
    // dashes. The usage text is the whole of the error stream and leaves standard output empty,
    // for --help too.
    const std::vector<std::vector<std::string>> cases = {{},         {"--serve"}, {"--check", "codec"},
                                                         {"--help"}, {"--check"}, {"serve", "codec"}};
    for (const auto& args : cases) {
        const ProgramRun r = program(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, indeo::kUsage);
        EXPECT_EQ(r.out, "");
    }
}

// Calls check_movie in this process with its file opener, clock and module list replaced, so the
// printed lines can be compared exactly, timing included.
TEST(CheckModules, OnlyTheCodecsModulesAreListed) {
    kv3indeo_test::AviSpec s;
    s.frames = {Bytes(96, 0)};
    const Bytes file = kv3indeo_test::write_avi(s);
    indeo::CheckEnv env;
    // Holds `file` by reference, so `file` must outlive the call to check_movie.
    env.opener = [&](const std::string&) { return indeo::memory_source(file); };
    env.now_ns = [] { return std::uint64_t{0}; };
    // The C library is the one to be dropped. The others show that the match ignores case
    // (IR50_32.DLL) and also looks at the folder's name (/opt/Indeo/x.so).
    env.modules = [] {
        return std::vector<std::string>{"/usr/lib/libc.so.6", "/games/KV3/IR50_32.DLL", "/w/msvfw32.dll",
                                        "/opt/Indeo/x.so"};
    };
    indeo::CheckArgs args;
    args.codec = KV3_FAKE_CODEC;
    args.movie = "m.avi";
    // Past the end of a movie of one frame, so no picture is written into the folder the tests run
    // in.
    args.frame = 5;
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(indeo::check_movie(args, out, env), 0);
    // The position after the last write is the number of bytes printed, so it must be taken before
    // the rewind; fread's count then sets the final length.
    std::string printed(static_cast<std::size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    printed.resize(std::fread(printed.data(), 1, printed.size(), out));
    std::fclose(out);
    EXPECT_NE(printed.find(
                  "decoded 1 frames in 0 ms (0.00 ms a frame), 0 failed\n"
                  "  loaded: /games/KV3/IR50_32.DLL\n  loaded: /w/msvfw32.dll\n  loaded: /opt/Indeo/x.so\n"),
              std::string::npos)
        << printed;
    // The real list, which the replaced one above never reaches.
    EXPECT_FALSE(indeo::process_modules().empty());
}

}  // namespace
