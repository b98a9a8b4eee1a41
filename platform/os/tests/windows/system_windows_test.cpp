// The Windows side of the platform layer against the system itself (under
// Wine in CI): child processes with their pipes, exit codes and command
// lines; texts between UTF-8 and UTF-16; links and junctions; folders walked
// by name; shared libraries by name; memory pages; drives; file stamps.

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/code_page.h"
#include "platform/os/drives.h"
#include "platform/os/file_stamp.h"
#include "platform/os/folder_cursor.h"
#include "platform/os/link_kind.h"
#include "platform/os/memory_pages.h"
#include "platform/os/piped.h"
#include "platform/os/process.h"
#include "platform/os/regular_file.h"
#include "platform/os/shared_library.h"
#include "platform/os/text_windows.h"
#include "platform/os/utf8_path.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using platform::os::PipedOptions;
using platform::os::PipeStatus;

std::string utf8(const char8_t* text) {
    const std::u8string s(text);
    return std::string(s.begin(), s.end());
}

// The test child, built beside this program.
std::string child_program() {
    const fs::path own = fs::path(platform::os::own_program_path());
    return (own.parent_path() / "platform_os_windows_child.exe").string();
}

std::string read_all(platform::os::PipedProcess& child) {
    std::string text;
    char buffer[256];
    for (;;) {
        PipeStatus status = PipeStatus::failed;
        const std::size_t n = child.read(buffer, sizeof buffer, status);
        if (status == PipeStatus::ready) {
            text.append(buffer, n);
        } else if (status == PipeStatus::not_ready) {
            Sleep(1);
        } else {
            return text;
        }
    }
}

std::unique_ptr<platform::os::PipedProcess> start_child(std::vector<std::string> args, bool joined = false,
                                                        bool stdin_pipe = true) {
    PipedOptions options;
    options.arguments = {child_program()};
    for (std::string& a : args) options.arguments.push_back(std::move(a));
    options.stderr_joined = joined;
    options.stdin_pipe = stdin_pipe;
    options.background = true;
    std::string reason;
    auto child = platform::os::start_piped_program(options, &reason);
    EXPECT_TRUE(child) << reason;
    return child;
}

// The exit code a child ends with is the one the parent is told, the whole
// 32 bits of it: 259 is the code Windows also uses for "still running", and a
// parent that asks before waiting would take the one for the other.
TEST(WindowsProcess, TheExitCodeIsTheChilds) {
    for (const unsigned code : {0u, 1u, 3u, 7u, 255u, 256u, 259u, 1000u, 65536u}) {
        SCOPED_TRACE(code);
        auto child = start_child({"exit", std::to_string(code)}, false, false);
        ASSERT_TRUE(child);
        int got = -1;
        EXPECT_TRUE(child->wait(true, &got));
        EXPECT_EQ(got, static_cast<int>(code));
        // Asked again, the same answer.
        got = -1;
        EXPECT_TRUE(child->wait(false, &got));
        EXPECT_EQ(got, static_cast<int>(code));
    }
}

TEST(WindowsProcess, PipesCarryTheBytesUnchangedBothWays) {
    // Bytes a text-mode pipe would change: line ends, a NUL, a ^Z.
    const std::string input(
        "one\ntwo\r\n\0three\x1a"
        "four",
        20);
    struct Case {
        bool joined;
        std::string output;
    };
    const Case cases[] = {{false, input}, {true, "to stderr\n" + input}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.joined);
        auto child = start_child({"echo", "5"}, c.joined);
        ASSERT_TRUE(child);
        PipeStatus status = PipeStatus::failed;
        std::size_t sent = 0;
        while (sent < input.size()) {
            sent += child->write(input.data() + sent, input.size() - sent, status);
            ASSERT_NE(status, PipeStatus::failed);
            ASSERT_NE(status, PipeStatus::closed);
        }
        child->close_input();
        EXPECT_EQ(read_all(*child), c.output);
        int code = -1;
        EXPECT_TRUE(child->wait(true, &code));
        EXPECT_EQ(code, 5);
    }
}

TEST(WindowsProcess, ARunningChildIsNotEndedAndCanBeStopped) {
    auto child = start_child({"sleep"});
    ASSERT_TRUE(child);
    int code = -1;
    EXPECT_FALSE(child->wait(false, &code));
    EXPECT_TRUE(child->kill(true));
    EXPECT_TRUE(child->wait(true, &code));
    EXPECT_NE(code, 0);
    // A child that was waited for cannot be signalled.
    EXPECT_FALSE(child->kill(true));
}

// The command line Windows hands a program is one text that the program's C
// library splits again: every argument must come back as it was given.
TEST(WindowsProcess, ArgumentsArriveAsTheyWereGiven) {
    const std::vector<std::string> args = {"plain",
                                           "with space",
                                           "",
                                           "quote\"inside",
                                           "back\\slash",
                                           "ends\\",
                                           "ends\\\\",
                                           "\\\"both\\\"",
                                           "tab\there",
                                           "a b \"c d\"",
                                           "C:\\Program Files\\Game\\"};
    std::vector<std::string> asked = {"args"};
    asked.insert(asked.end(), args.begin(), args.end());
    auto child = start_child(asked, false, false);
    ASSERT_TRUE(child);
    std::string expected;
    for (const std::string& a : args) expected += a + "\n";
    EXPECT_EQ(read_all(*child), expected);
    int code = -1;
    EXPECT_TRUE(child->wait(true, &code));
    EXPECT_EQ(code, 0);
}

// Main's argv holds the arguments in the code page, which cannot hold a Greek
// or a Japanese name on a Western system; read as UTF-8 they come back whole,
// as the arguments the programs take their folder and file names from.
TEST(WindowsProcess, ArgumentsReadAsUtf8KeepNamesOutsideTheCodePage) {
    const std::vector<std::string> args = {utf8(u8"C:\\Παιχνίδια\\Ωμέγα φάκελος"),
                                           utf8(u8"ゲームのデータ.kv3"), utf8(u8"with space é ü"), "plain",
                                           ""};
    std::vector<std::string> asked = {"u8args"};
    asked.insert(asked.end(), args.begin(), args.end());
    auto child = start_child(asked, false, false);
    ASSERT_TRUE(child);
    std::string expected;
    for (const std::string& a : args) expected += a + "\n";
    EXPECT_EQ(read_all(*child), expected);
    int code = -1;
    EXPECT_TRUE(child->wait(true, &code));
    EXPECT_EQ(code, 0);
}

// A path's text as UTF-8, with the system's separators or with "/" between
// the parts, whatever the letters of its names.
TEST(WindowsUtf8Paths, APathsTextKeepsItsNamesWithEitherSeparator) {
    const fs::path p = fs::path(std::u8string(u8"C:\\Ωμέγα\\ゲーム/σώσμα.kv3"));
    EXPECT_EQ(platform::u8path(utf8(u8"C:\\Ωμέγα\\ゲーム/σώσμα.kv3")), p);
    EXPECT_EQ(platform::u8text(p), utf8(u8"C:\\Ωμέγα\\ゲーム/σώσμα.kv3"));
    EXPECT_EQ(platform::u8generic(p), utf8(u8"C:/Ωμέγα/ゲーム/σώσμα.kv3"));
}

TEST(WindowsProcess, AMissingProgramGivesTheSystemsReasonAndCode) {
    PipedOptions options;
    options.arguments = {"C:\\windows\\no-such-program-kv3.exe"};
    std::string reason;
    EXPECT_EQ(platform::os::start_piped_program(options, &reason), nullptr);
    EXPECT_NE(reason.find("(2)"), std::string::npos) << reason;
    platform::os::ProgramStart start;
    start.program = options.arguments[0];
    reason.clear();
    EXPECT_FALSE(platform::os::start_program(start, nullptr, &reason));
    EXPECT_NE(reason.find("(2)"), std::string::npos) << reason;
}

TEST(WindowsProcess, OwnPathAndId) {
    wchar_t own[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, own, MAX_PATH), 0u);
    EXPECT_EQ(platform::os::own_program_path(), platform::os::wide_to_utf8(own));
    EXPECT_EQ(platform::os::own_process_id(), static_cast<std::int64_t>(GetCurrentProcessId()));
}

TEST(WindowsText, Utf8AndUtf16BothWays) {
    struct Case {
        std::string utf8;
        std::wstring wide;
    };
    const Case cases[] = {
        {"", L""},
        {"plain", L"plain"},
        {"K\xc3\xa4mpfer \xe2\x82\xac", L"K\u00e4mpfer \u20ac"},
        {"\xf0\x9f\x98\x80", L"\xd83d\xde00"},  // outside the basic plane: a surrogate pair
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        std::wstring wide;
        EXPECT_TRUE(platform::os::utf8_to_wide(c.utf8, wide));
        EXPECT_EQ(wide, c.wide);
        EXPECT_EQ(platform::os::wide_to_utf8(c.wide), c.utf8);
    }
    std::wstring wide = L"left";
    EXPECT_FALSE(platform::os::utf8_to_wide("bad \xff byte", wide));
    EXPECT_TRUE(wide.empty());
    // A lone surrogate has no UTF-8 form.
    EXPECT_EQ(platform::os::wide_to_utf8(std::wstring(L"a\xd800"
                                                      L"b")),
              "a\xef\xbf\xbd"
              "b");
}

TEST(WindowsText, TheCodePageIsTheSystems) {
    EXPECT_EQ(platform::ansi_code_page(), static_cast<int>(GetACP()));
    EXPECT_GT(platform::ansi_code_page(), 0);
    // The character-set names are POSIX's: Windows names no code page so.
    EXPECT_EQ(platform::code_page_of_charset("UTF-8"), 0);
}

TEST(WindowsFiles, LinksAndJunctionsAreToldFromFoldersAndFiles) {
    kv3test::TempDir dir;
    fs::create_directory(dir / "folder");
    kv3test::write_file(dir / "file", "x");
    EXPECT_FALSE(platform::is_link_or_junction((dir / "folder").string()));
    EXPECT_FALSE(platform::is_link_or_junction((dir / "file").string()));
    EXPECT_FALSE(platform::is_link_or_junction((dir / "missing").string()));

    // A folder that is empty goes in one step; one that holds something, a
    // file, or nothing at all stays as it is.
    fs::create_directory(dir / "empty");
    EXPECT_TRUE(platform::remove_empty_folder(dir / "empty"));
    EXPECT_FALSE(fs::exists(dir / "empty"));
    kv3test::write_file(dir / "folder" / "inside", "y");
    EXPECT_FALSE(platform::remove_empty_folder(dir / "folder"));
    EXPECT_TRUE(fs::exists(dir / "folder" / "inside"));
    EXPECT_FALSE(platform::remove_empty_folder(dir / "file"));
    EXPECT_TRUE(fs::exists(dir / "file"));
    EXPECT_FALSE(platform::remove_empty_folder(dir / "missing"));
}

TEST(WindowsFiles, AFolderIsFollowedOneNameAtATime) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "a" / "b" / "file.txt", "x");
    fs::create_directory(dir / "a" / "c");
    platform::FolderCursor cursor(dir.path().string());
    ASSERT_TRUE(cursor.ok());
    EXPECT_EQ(cursor.kind_of("a"), platform::FolderCursor::Kind::folder);
    EXPECT_EQ(cursor.kind_of("missing"), platform::FolderCursor::Kind::none);
    EXPECT_EQ(cursor.kind_of("a/b"), platform::FolderCursor::Kind::none);  // one name, no separator
    EXPECT_EQ(cursor.kind_of("a\\b"), platform::FolderCursor::Kind::none);
    ASSERT_TRUE(cursor.enter("a"));
    std::vector<std::string> names;
    std::vector<platform::FolderCursor::Entry> kinds;
    ASSERT_TRUE(cursor.read_entries(names, kinds));
    ASSERT_EQ(names.size(), 2u);
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(kinds[i], platform::FolderCursor::Entry::folder);
    EXPECT_FALSE(cursor.enter("missing"));
    ASSERT_TRUE(cursor.enter("b"));
    EXPECT_EQ(cursor.names(), std::vector<std::string>{"file.txt"});
    EXPECT_EQ(cursor.kind_of("file.txt"), platform::FolderCursor::Kind::other);
    EXPECT_FALSE(cursor.enter("file.txt"));
    EXPECT_FALSE(platform::FolderCursor((dir / "a" / "b" / "file.txt").string()).ok());
}

// Sets a file's last write `seconds` ago, as a copy made long before would
// have it.
void write_time_ago(const std::filesystem::path& path, int seconds) {
    const HANDLE h =
        CreateFileW(path.wstring().c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t{};
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart -= static_cast<ULONGLONG>(seconds) * 10'000'000;
    FILETIME then{t.LowPart, t.HighPart};
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &then));
    CloseHandle(h);
}

// A new file is made exclusively, yet, as on POSIX, others may open it while
// its stream holds it: a mod's entry put in a temporary file is read again
// through its path (the worlds, the animations, the motions).
TEST(WindowsFiles, ANewFileIsOpenToOtherReadersWhileItIsHeld) {
    kv3test::TempDir dir;
    const std::string path = platform::u8text(dir.path() / platform::u8path("entr\xc3\xa9"
                                                                            "e.tmp"));
    std::FILE* made = platform::create_new_file(path);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(std::fwrite("bytes", 1, 5, made), 5u);
    std::rewind(made);
    std::FILE* again = platform::u8fopen(path, "rb");
    ASSERT_NE(again, nullptr) << "error " << GetLastError();
    char got[6] = {};
    EXPECT_EQ(std::fread(got, 1, 5, again), 5u);
    EXPECT_STREQ(got, "bytes");
    EXPECT_EQ(platform::create_new_file(path), nullptr);
    std::fclose(again);
    std::fclose(made);
    EXPECT_EQ(platform::u8remove(path), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / platform::u8path("entr\xc3\xa9"
                                                                       "e.tmp")));
}

// A stamp tells a file by its volume and its number there, its size and its
// times: a file written just now is not settled (a second write within the
// file system's clock step could leave its time), one written long before
// is, from its path and from an open stream alike; a change of its bytes or
// another file put in its place changes the stamp, and a folder's stamp
// changes with its names.
TEST(WindowsFiles, AStampTellsTheFileItsSizeAndItsChanges) {
    kv3test::TempDir dir;
    const std::filesystem::path file = dir / "file";
    kv3test::write_file(file, "four");
    platform::FileStamp fresh;
    ASSERT_TRUE(platform::stamp_at(file.string(), fresh));
    EXPECT_EQ(fresh.size, 4u);
    EXPECT_NE(fresh.inode, 0u);
    EXPECT_FALSE(platform::settled_stamp_at(file.string(), fresh));

    write_time_ago(file, 60);
    platform::FileStamp settled, by_stream;
    ASSERT_TRUE(platform::settled_stamp_at(file.string(), settled));
    std::FILE* stream = _wfopen(file.wstring().c_str(), L"rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(platform::settled_stamp_of_file(stream, by_stream));
    std::fclose(stream);
    EXPECT_EQ(by_stream, settled);
    platform::FileStamp again;
    ASSERT_TRUE(platform::settled_stamp_at(file.string(), again));
    EXPECT_EQ(again, settled);

    // Its bytes changed, its time set back as before: the size tells.
    kv3test::write_file(file, "fives");
    write_time_ago(file, 60);
    platform::FileStamp rewritten;
    ASSERT_TRUE(platform::stamp_at(file.string(), rewritten));
    EXPECT_NE(rewritten, settled);
    EXPECT_EQ(rewritten.size, 5u);

    // Another file of the same size and time put in its place: its number tells.
    kv3test::write_file(dir / "other", "fives");
    write_time_ago(dir / "other", 60);
    std::filesystem::rename(dir / "other", file);
    platform::FileStamp replaced;
    ASSERT_TRUE(platform::stamp_at(file.string(), replaced));
    EXPECT_NE(replaced.inode, rewritten.inode);

    platform::FileStamp folder_before, folder_after;
    ASSERT_TRUE(platform::stamp_at(dir.path().string(), folder_before));
    kv3test::write_file(dir / "new name", "x");
    ASSERT_TRUE(platform::stamp_at(dir.path().string(), folder_after));
    EXPECT_NE(folder_after, folder_before);
    // Its names changed just now: not settled.
    platform::FileStamp cursor;
    EXPECT_FALSE(platform::FolderCursor(dir.path().string()).settled_stamp(cursor));

    platform::FileStamp none;
    EXPECT_FALSE(platform::stamp_at((dir / "missing").string(), none));
    EXPECT_FALSE(platform::stamp_at("", none));
    EXPECT_FALSE(platform::settled_stamp_of_fd(-1, none));
}

TEST(WindowsLibraries, LoadedByTheirWindowsNames) {
    EXPECT_EQ(platform::os::shared_library_file("avcodec", 59), "avcodec-59.dll");
    EXPECT_EQ(platform::os::shared_library_file("swscale", 6), "swscale-6.dll");
    std::string error;
    auto kernel = platform::os::load_shared_library("kernel32.dll", error);
    ASSERT_TRUE(kernel) << error;
    EXPECT_EQ(kernel->symbol("GetACP"),
              reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetACP")));
    EXPECT_EQ(kernel->symbol("NoSuchFunctionKv3"), nullptr);
    error.clear();
    EXPECT_EQ(platform::os::load_shared_library("no-such-library-kv3.dll", error), nullptr);
    EXPECT_FALSE(error.empty());
}

// SDL loads the controller library when its joysticks start and unloads it
// when they stop, while a thread of the library's own may still run in it
// (Wine's, polling its devices, then ran freed code at the program's end).
TEST(WindowsLibraries, TheControllerLibraryStaysLoadedAfterSdlsUnload) {
    platform::os::keep_controller_library_loaded();
    HMODULE sdls = LoadLibraryW(L"xinput1_4.dll");
    ASSERT_NE(sdls, nullptr);
    FreeLibrary(sdls);
    EXPECT_NE(GetModuleHandleW(L"xinput1_4.dll"), nullptr);
}

TEST(WindowsMemory, PagesMadeReadyKeepWhatTheyHold) {
    const std::size_t size = 1u << 20;
    auto* pages =
        static_cast<unsigned char*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(pages, nullptr);
    for (std::size_t i = 0; i < size; i += 4096) pages[i] = static_cast<unsigned char>(i >> 12);
    platform::os::prefer_large_pages(pages, size);
    platform::os::fault_in_for_writing(pages, size);
    platform::os::fault_in_for_writing(pages + 100, 0);
    for (std::size_t i = 0; i < size; i += 4096)
        ASSERT_EQ(pages[i], static_cast<unsigned char>(i >> 12)) << i;
    pages[size - 1] = 1;  // still writable
    VirtualFree(pages, 0, MEM_RELEASE);
}

// The Wine prefix the tests run in (scripts/wine_run.sh) has one disc drive,
// D:, holding a disc labelled KV3TEST; its other drives are disks.
TEST(WindowsDrives, OnlyOpticalDrivesAreListedByTheirLettersAndLabels) {
    const std::vector<platform::os::OpticalDrive> drives = platform::os::optical_drives();
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].root, "D:\\");
    EXPECT_EQ(drives[0].label, "KV3TEST");
    for (const platform::os::OpticalDrive& d : drives) {
        SCOPED_TRACE(d.root);
        ASSERT_EQ(d.root.size(), 3u);
        EXPECT_TRUE(d.root[0] >= 'A' && d.root[0] <= 'Z');
        EXPECT_EQ(d.root.substr(1), ":\\");
        EXPECT_EQ(GetDriveTypeA(d.root.c_str()), static_cast<UINT>(DRIVE_CDROM));
    }
}

}  // namespace
