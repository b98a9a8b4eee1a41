// The helper's Windows side against the system itself (under Wine in CI): the
// codec library loaded by its path, under a name outside any 8-bit code page
// too; the system's error code of a library that does not load; the standard
// streams of serve mode in byte mode, with standard output turned away from
// the replies.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/os/process.h"
#include "platform/os/utf8_path.h"
#include "testing/testing.h"
#include "tools/kv3indeo/codec.h"
#include "tools/kv3indeo/system.h"
#include "tools/kv3indeo/tests/avi_writer.h"

namespace {

namespace fs = std::filesystem;

// The test codec library: the build folder's path, on this program's drive.
fs::path fake_codec() {
    return platform::u8path(platform::os::own_program_path()).parent_path() /
           platform::u8path(KV3_FAKE_CODEC);
}

TEST(WindowsCodecLoader, TheLibraryLoadsByItsPathUnderAnyName) {
    kv3test::TempDir dir;
    for (const char* folder : {"codec", "\xCE\x9A\xCF\x8C\xCF\x81\xCE\xB2\xCE\xB1\xCF\x82 3"}) {  // Κόρβας 3
        const fs::path path = dir.path() / platform::u8path(folder) / "Ir50_32.dll";
        fs::create_directories(path.parent_path());
        fs::copy_file(fake_codec(), path);
        const std::string text = platform::u8text(path);
        std::uint32_t code = 7;
        std::unique_ptr<indeo::Module> module = indeo::system_module_loader().load(text, code);
        ASSERT_TRUE(module) << text << ": error " << code;
        EXPECT_EQ(code, 0u);
        EXPECT_NE(module->symbol("DriverProc"), nullptr);
        EXPECT_EQ(module->symbol("NoSuchEntry"), nullptr);
        std::string error;
        std::unique_ptr<indeo::Codec> codec = indeo::load_codec(text, error);
        ASSERT_TRUE(codec) << error;
        EXPECT_NE(codec->open(kv3indeo_test::fcc("IV50")), 0u) << text;
    }
}

// The system's own codes, as the error text tells them; a file there that the
// system loads as no library of this build is the libavcodec back end's.
TEST(WindowsCodecLoader, TheSystemsErrorCodeOfALibraryThatDoesNotLoad) {
    kv3test::TempDir dir;
    const std::string missing = platform::u8text(dir.path() / "Ir50_32.dll");
    const std::string no_folder = platform::u8text(dir.path() / "none" / "Ir50_32.dll");
    for (const std::string& path : {missing, no_folder}) {
        std::uint32_t code = 0;
        EXPECT_FALSE(indeo::system_module_loader().load(path, code));
        EXPECT_EQ(code, static_cast<std::uint32_t>(ERROR_MOD_NOT_FOUND)) << path;
        std::string error;
        EXPECT_FALSE(indeo::load_codec(path, error));
        EXPECT_EQ(error, "LoadLibrary " + path + " failed, error 126");
    }
    kv3test::write_file(dir.path() / "Ir50_32.dll", "MZ not a library");
    std::uint32_t code = 0;
    EXPECT_FALSE(indeo::system_module_loader().load(missing, code));
    EXPECT_EQ(code, indeo::kNotALibrary);
    std::string error = "left over";
    std::unique_ptr<indeo::Codec> codec = indeo::load_codec(missing, error);
    ASSERT_TRUE(codec) << error;
    EXPECT_EQ(error, "");
    EXPECT_NE(codec->open(kv3indeo_test::fcc("IV50")), 0u);
}

// The process's standard streams on pipes in text mode (as a child's are
// before it changes them) for the length of a test.
class StandardStreams {
public:
    StandardStreams() {
        std::fflush(stdout);
        saved_in_ = _dup(0);
        saved_out_ = _dup(1);
        saved_handle_ = GetStdHandle(STD_OUTPUT_HANDLE);
        int in[2] = {-1, -1};
        int out[2] = {-1, -1};
        ok_ = saved_in_ >= 0 && saved_out_ >= 0 && _pipe(in, 1 << 16, _O_TEXT) == 0 &&
              _pipe(out, 1 << 16, _O_TEXT) == 0;
        if (!ok_) return;
        feed_ = in[1];
        replies_ = out[0];
        _setmode(feed_, _O_BINARY);
        _setmode(replies_, _O_BINARY);
        ok_ = _dup2(in[0], 0) == 0 && _dup2(out[1], 1) == 0;
        _close(in[0]);
        _close(out[1]);
        SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(1)));
    }
    ~StandardStreams() { restore(); }
    StandardStreams(const StandardStreams&) = delete;
    StandardStreams& operator=(const StandardStreams&) = delete;

    bool ok() const { return ok_; }
    int feed() const { return feed_; }
    // What reached the reply pipe until its every writer closed.
    std::string replies() {
        restore();
        std::string all;
        char buffer[256];
        for (int got; (got = _read(replies_, buffer, sizeof buffer)) > 0;)
            all.append(buffer, static_cast<std::size_t>(got));
        return all;
    }

private:
    void restore() {
        if (saved_out_ < 0) return;
        std::fflush(stdout);
        _dup2(saved_in_, 0);
        _dup2(saved_out_, 1);
        _close(saved_in_);
        _close(saved_out_);
        saved_out_ = -1;
        SetStdHandle(STD_OUTPUT_HANDLE, saved_handle_);
        if (feed_ >= 0) _close(feed_);
        feed_ = -1;
    }
    bool ok_ = false;
    int saved_in_ = -1, saved_out_ = -1;
    HANDLE saved_handle_ = nullptr;
    int feed_ = -1, replies_ = -1;
};

// Every byte crosses both ways unchanged (a text-mode stream would turn 0x0A
// into 0x0D 0x0A, drop the 0x0D of a 0x0D 0x0A and stop at 0x1A), and what the
// process prints on standard output, through the C library or the system,
// never reaches the replies.
TEST(WindowsStandardIo, BytesPassUnchangedAndNothingElseReachesTheReplies) {
    const std::string bytes(
        "a\x0A\x0D\x0A\x1A\x0D"
        "z",
        7);
    std::string read_back;
    bool wrote = false;
    {
        StandardStreams streams;
        ASSERT_TRUE(streams.ok());
        std::unique_ptr<indeo::ServeIo> io = indeo::standard_io();
        if (io) {
            _write(streams.feed(), bytes.data(), static_cast<unsigned>(bytes.size()));
            read_back.assign(bytes.size(), '\0');
            read_back.resize(io->read(read_back.data(), bytes.size()));
            std::printf("printed\n");
            std::fflush(stdout);
            DWORD put = 0;
            WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "written\n", 8, &put, nullptr);
            wrote = io->write(bytes.data(), bytes.size());
            io->flush();
            io.reset();
        }
        const std::string replies = streams.replies();
        EXPECT_EQ(replies, bytes);
    }
    EXPECT_TRUE(wrote);
    EXPECT_EQ(read_back, bytes);
}

}  // namespace
