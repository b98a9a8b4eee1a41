// The regular-file opener: files open, everything else is refused at once.

#include "platform/os/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

TEST(RegularFile, ReadsARegularFileAndALinkToOne) {
    kv3test::TempDir tmp;
    // The length is given because a bare literal would stop at its zero byte: 7 bytes with it, 3
    // without.
    kv3test::write_file(tmp / "a.txt", std::string("one\0two", 7));
    fs::create_symlink(tmp / "a.txt", tmp / "link");
    for (const char* name : {"a.txt", "link"}) {
        std::string out = "old";
        EXPECT_EQ(platform::read_regular_file((tmp / name).string(), out, 100), platform::ReadWhole::ok)
            << name;
        EXPECT_EQ(out, std::string("one\0two", 7));
        std::FILE* f = platform::open_regular_file(tmp / name);
        ASSERT_NE(f, nullptr);
        char buf[8] = {};
        EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 7u);
        std::fclose(f);
    }
}

// A buffer read into again holds exactly the new file's bytes, whatever it
// held before (longer, shorter, as long).
TEST(RegularFile, ABufferReadIntoAgainHoldsOnlyTheNewBytes) {
    kv3test::TempDir tmp;
    const struct {
        std::string before, file;
    } cases[] = {
        {std::string(40, 'x'), "abc"},
        {"ab", "abcdef"},
        {"zzz", "abc"},
        {std::string(100000, 'y'), std::string(70000, 'q') + "end"},
        {"old", ""},
    };
    for (const auto& c : cases) {
        kv3test::write_file(tmp / "f", c.file);
        std::string out = c.before;
        EXPECT_EQ(platform::read_regular_file((tmp / "f").string(), out, 1 << 20), platform::ReadWhole::ok);
        EXPECT_EQ(out, c.file) << c.before.size() << " bytes before";
    }
    // A read that fails empties the buffer too, so old bytes cannot pass for the file's. A folder
    // is there but cannot be read as a file: failed, not missing.
    std::string out = "old";
    EXPECT_EQ(platform::read_regular_file((tmp / "none").string(), out, 100), platform::ReadWhole::missing);
    EXPECT_EQ(out, "");
    out = "old";
    EXPECT_EQ(platform::read_regular_file(tmp.path().string(), out, 100), platform::ReadWhole::failed);
    EXPECT_EQ(out, "");
}

// Each of these would block a plain open or read for good, or is no file.
TEST(RegularFile, RefusesWhatIsNoRegularFileAtOnce) {
    kv3test::TempDir tmp;
    // A plain open for reading waits here until a writer comes, and none does. The link to it must
    // be refused as well, so the check has to look at what a link leads to.
    kv3test::make_fifo(tmp / "fifo");
    fs::create_directory(tmp / "folder");
    fs::create_symlink(tmp / "fifo", tmp / "link-to-fifo");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock_path = (tmp / "sock").string();
    // sun_path has a fixed size; a long temporary path has to stop the test here, before the copy
    // below, terminating zero included, would run past it.
    ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sock_path.c_str(), sock_path.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(sock, 1), 0);

    const std::string cases[] = {(tmp / "fifo").string(),
                                 (tmp / "folder").string(),
                                 (tmp / "link-to-fifo").string(),
                                 sock_path,
                                 "/dev/zero",
                                 "/dev/null"};
    for (const std::string& path : cases) {
        errno = 0;
        EXPECT_EQ(platform::open_regular_fd(path.c_str()), -1) << path;
        // Refused is not missing: ENOENT is for a path that leads nowhere, and errno was cleared
        // so that an older value does not count.
        EXPECT_NE(errno, ENOENT) << path;
        EXPECT_EQ(platform::open_regular_file(path), nullptr) << path;
        std::string out = "old";
        EXPECT_EQ(platform::read_regular_file(path, out, 100), platform::ReadWhole::failed) << path;
        EXPECT_EQ(out, "");
    }
    ::close(sock);
}

TEST(RegularFile, MissingAndOversized) {
    kv3test::TempDir tmp;
    std::string out;
    EXPECT_EQ(platform::read_regular_file((tmp / "none").string(), out, 100), platform::ReadWhole::missing);
    EXPECT_EQ(platform::read_regular_file("", out, 100), platform::ReadWhole::missing);
    errno = 0;
    EXPECT_EQ(platform::open_regular_file(tmp / "none"), nullptr);
    EXPECT_EQ(errno, ENOENT);

    kv3test::write_file(tmp / "ten", "0123456789");
    // The limit is inclusive: ten bytes fit a limit of 10 and are too many for 9. The buffer still
    // holds the digits when the second read starts, so the refusal itself must empty it.
    EXPECT_EQ(platform::read_regular_file((tmp / "ten").string(), out, 10), platform::ReadWhole::ok);
    EXPECT_EQ(out, "0123456789");
    EXPECT_EQ(platform::read_regular_file((tmp / "ten").string(), out, 9), platform::ReadWhole::too_large);
    EXPECT_EQ(out, "");
}

// A file larger than the limit costs no reading when its size says so, and at
// most one byte past the limit when it does not (a system file says 0).
TEST(RegularFile, ReadsNoMoreThanOneBytePastTheLimit) {
    kv3test::TempDir tmp;
    const fs::path sparse = tmp / "sparse";
    kv3test::write_file(sparse, "");
    fs::resize_file(sparse, std::uintmax_t{64} << 20);
    struct Case {
        std::string path;
        std::size_t limit;
    };
    const Case cases[] = {{sparse.string(), 1000}, {"/proc/self/maps", 10}, {"/proc/self/maps", 0}};
    for (const Case& c : cases) {
        std::string out = "old";
        platform::ReadWhole result = platform::ReadWhole::ok;
        const long long read =
            kv3test::bytes_read_by([&] { result = platform::read_regular_file(c.path, out, c.limit); });
        if (read < 0) GTEST_SKIP() << "the system does not count the bytes read";
        EXPECT_EQ(result, platform::ReadWhole::too_large) << c.path;
        EXPECT_EQ(out, "") << c.path;
        // The one byte more is what tells full from over: with a limit of 10, ten bytes read may
        // be the whole file, and an eleventh shows that there is more. A limit of 0 still allows
        // one.
        EXPECT_LE(read, static_cast<long long>(c.limit) + 1) << c.path;
    }
}

// A file an outside source supplies is refused by its size, told once with its
// name and the cap however often it is looked at; one within the cap reads.
TEST(RegularFile, CappedReadRefusesAHugeFileAndTellsItOnce) {
    kv3test::TempDir tmp;
    const fs::path huge = tmp / "mod.txt";
    kv3test::write_sparse_file(huge, "name=Huge\n", std::uint64_t{3} << 30);
    kv3test::write_file(tmp / "small.txt", "name=Small\n");
    const std::string line =
        "kv3: " + huge.string() +
        " is larger than 4194304 bytes, the most a mod's text file may hold; it is not read\n";
    // The expected line is spelled out above, cap included, so a change of kMaxTextFileBytes or of
    // the wording fails here; too_large_line itself brings no line end.
    EXPECT_EQ(
        platform::too_large_line(huge.string(), platform::kMaxTextFileBytes, "a mod's text file") + "\n",
        line);
    // The second round repeats the call on the same path: it is refused again but prints nothing,
    // so the memory of having told must outlast the call.
    for (int round = 0; round < 2; ++round) {
        std::string out = "old";
        platform::ReadWhole result = platform::ReadWhole::ok;
        testing::internal::CaptureStdout();
        const long long read = kv3test::bytes_read_by([&] {
            result = platform::read_capped_file(huge.string(), out, platform::kMaxTextFileBytes,
                                                "a mod's text file");
        });
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, platform::ReadWhole::too_large);
        EXPECT_EQ(out, "");
        if (read >= 0) {
            // Not even one byte may be read here, since a size of 3,221,225,472 bytes against a
            // cap of 4,194,304 settles it before any read. Without a count only this check is left
            // out; the result and the message are checked all the same.
            EXPECT_LE(read, 0);
        }
        EXPECT_EQ(said, round == 0 ? line : "") << round;
    }
    std::string out;
    testing::internal::CaptureStdout();
    EXPECT_EQ(
        platform::read_capped_file((tmp / "small.txt").string(), out, platform::kMaxTextFileBytes, "a text"),
        platform::ReadWhole::ok);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(out, "name=Small\n");
}

// The descriptor reads blocking again, and is not handed to started programs.
// A file read in places: reads at any offset, short at the end, and the
// search for data passes over a hole but never over a byte that is there.
TEST(RegularFile, ReadsInPlacesAndPassesOverHolesOnly) {
    kv3test::TempDir tmp;
    const fs::path path = tmp / "sparse";
    const std::uint64_t tail_at = std::uint64_t{1} << 30;
    kv3test::write_sparse_file(path, "head", tail_at);
    {
        // Append mode keeps what is there and writes at the end, so tail starts at offset
        // 1,073,741,824 and the size becomes that plus 4.
        std::FILE* f = std::fopen(path.c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fputs("tail", f);
        std::fclose(f);
    }
    const int fd = platform::open_regular_fd(path.c_str());
    ASSERT_GE(fd, 0);
    std::uint64_t size = 0;
    ASSERT_TRUE(platform::open_fd_size(fd, size));
    EXPECT_EQ(size, tail_at + 4);
    char got[8] = {};
    // Two bytes of the hole, read as zeros, and the four of tail: 6 of the 8 asked for. The end of
    // the file cuts the read short without an error.
    EXPECT_EQ(platform::read_fd_at(fd, tail_at - 2, got, sizeof got), 6);
    EXPECT_EQ(std::string(got, 6), std::string("\0\0tail", 6));
    EXPECT_EQ(platform::read_fd_at(fd, 1, got, 3), 3);
    EXPECT_EQ(std::string(got, 3), "ead");
    EXPECT_EQ(platform::read_fd_at(fd, size + 10, got, 3), 0);
    // The search starts just after head, and its answer is given a range: file systems keep holes
    // in whole blocks, and some report none, so 4 itself may come back. An answer past tail_at
    // would lose the start of tail.
    const std::uint64_t data = platform::next_data_offset(fd, 4, size);
    EXPECT_GE(data, 4u);
    EXPECT_LE(data, tail_at);
    EXPECT_EQ(platform::next_data_offset(fd, 0, size), 0u);
    EXPECT_EQ(platform::next_data_offset(fd, tail_at + 1, size), tail_at + 1);
    EXPECT_EQ(platform::next_data_offset(fd, size, size), size);
    ::close(fd);
}

TEST(RegularFile, DescriptorIsBlockingAndCloseOnExec) {
    kv3test::TempDir tmp;
    kv3test::write_file(tmp / "a", "x");
    const int fd = platform::open_regular_fd((tmp / "a").c_str());
    ASSERT_GE(fd, 0);
    // The two flags live apart: O_NONBLOCK belongs to the open file and is read with F_GETFL,
    // FD_CLOEXEC to the descriptor and is read with F_GETFD.
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(fd);
}

TEST(RegularFile, NewFilesAreMadeExclusivelyForTheOwnerAlone) {
    kv3test::TempDir dir;
    const std::string fresh = (dir / "fresh").string();
    std::FILE* f = platform::create_new_file(fresh);
    ASSERT_NE(f, nullptr);
    ASSERT_GE(std::fputs("abc", f), 0);
    // A stream open for both writing and reading needs a reposition between the two; this one also
    // brings the read back to the start.
    std::rewind(f);
    char got[4] = {};
    EXPECT_EQ(std::fread(got, 1, 3, f), 3u);
    EXPECT_EQ(std::string(got), "abc");
    std::fclose(f);
    EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // Whatever is already there is never opened: a file, a link to one, a
    // link to nothing.
    kv3test::write_file(dir / "target", "keep");
    fs::create_symlink(dir / "target", dir / "link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    for (const char* name : {"fresh", "target", "link", "dangling"}) {
        errno = 0;
        // With exclusive creation a link is itself an existing entry, so even the dangling one
        // gives EEXIST and is not followed; otherwise nowhere would be created through it.
        EXPECT_EQ(platform::create_new_file((dir / name).string()), nullptr) << name;
        EXPECT_EQ(errno, EEXIST) << name;
    }
    EXPECT_EQ(kv3test::read_file(dir / "target"), "keep");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

}  // namespace
