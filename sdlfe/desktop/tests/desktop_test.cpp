/*
 * Checks the text and switches behind folder opening, foreground permission and Vulkan advice,
 * none of which needs a window. The folder tests read back what open_folder prints when told not
 * to open anything. They share the process environment and a kept switch with other tests, so the
 * fixture resets both, and one test runs in a fresh process because the switch is read from the
 * environment once.
 */
#include "sdlfe/desktop/desktop.h"

#include <SDL3/SDL_process.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/os/process.h"
#include "sdlfe/desktop/pointer_hands_off.h"

namespace {

TEST(FolderAddress, Encoding) {
    struct Case {
        std::string path;
        std::string address;
    };
    // The row with a zero byte passes its length, 4, because a string built from the literal alone
    // would end at that byte.
    const Case cases[] = {
        {"C:/Games/A B", "file:///C:/Games/A%20B"},
        {"/tmp/a b", "file:///tmp/a%20b"},
        {"/", "file:///"},
        {"", "file:///"},
        {"/Az09/-_.~:", "file:///Az09/-_.~:"},
        {"/a%b#c?d&e+f=g;h,i'j(k)l!m@n$o*p",
         "file:///a%25b%23c%3Fd%26e%2Bf%3Dg%3Bh%2Ci%27j%28k%29l%21m%40n%24o%2Ap"},
        {"/x\\y\t\"z\"", "file:///x%5Cy%09%22z%22"},
        {"/Spiele/\xC3\xA9t\xC3\xA9", "file:///Spiele/%C3%A9t%C3%A9"},
        {std::string("/a\x7F\x80\xFF", 5), "file:///a%7F%80%FF"},
        {std::string("/n\0l", 4), "file:///n%00l"},
        {"D:relative", "file:///D:relative"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sdlfe::folder_address(c.path), c.address) << c.path;
    }
}

class OpenFolderTest : public ::testing::Test {
protected:
    // Forcing the switch off keeps a KV3_POINTER_HANDS_OFF set outside the tests from deciding the
    // result.
    void SetUp() override { sdlfe::set_pointer_hands_off(false); }
    void TearDown() override {
        unsetenv("KV3_NO_OPEN_FOLDER");
        sdlfe::set_pointer_hands_off(false);
    }
};

std::string printed_by_open_folder(const std::string& path, bool& answer) {
    // Text still buffered from earlier goes to the real stdout here, so it cannot turn up in the
    // captured text.
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    answer = sdlfe::open_folder(path);
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

TEST_F(OpenFolderTest, NoOpenFolderPrintsThePathAsGiven) {
    // Being set is what counts: the empty value and "0" also stop the opening, unlike
    // KV3_POINTER_HANDS_OFF, where both mean off.
    for (const char* value : {"", "1", "0"}) {
        setenv("KV3_NO_OPEN_FOLDER", value, 1);
        bool answer = false;
        EXPECT_EQ(printed_by_open_folder("C:\\Games\\A B", answer), "kv3: open folder C:\\Games\\A B\n")
            << value;
        // Printing in place of opening is reported as success.
        EXPECT_TRUE(answer);
        EXPECT_EQ(printed_by_open_folder("relative/x", answer), "kv3: open folder relative/x\n") << value;
        EXPECT_TRUE(answer);
    }
}

TEST_F(OpenFolderTest, PointerHandsOffPrintsThePath) {
    // With the variable unset, the forced switch is the one reason left for printing.
    unsetenv("KV3_NO_OPEN_FOLDER");
    sdlfe::set_pointer_hands_off(true);
    bool answer = false;
    EXPECT_EQ(printed_by_open_folder("/tmp/a b", answer), "kv3: open folder /tmp/a b\n");
    EXPECT_TRUE(answer);
}

// The switch read from the environment once per process: tried in a fresh
// process that sets KV3_POINTER_HANDS_OFF before anything reads it.
TEST(OpenFolderFresh, PointerHandsOffFromTheEnvironment) {
    // The threadsafe style starts the test program again for the child. A plain fork would inherit
    // a switch that this process may have read already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The matcher reads the child's stderr, hence the redirected stdout. The flush is done by hand
    // because _Exit leaves stdio buffers unwritten, and the exit code carries the answer back.
    EXPECT_EXIT(
        {
            unsetenv("KV3_NO_OPEN_FOLDER");
            setenv("KV3_POINTER_HANDS_OFF", "1", 1);
            dup2(2, 1);  // what is printed reaches the matcher
            const bool answer = sdlfe::open_folder("/srv/k v3");
            std::fflush(stdout);
            std::_Exit(answer ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "kv3: open folder /srv/k v3\n");
}

TEST(AllowForeground, NeedsAProcessNumber) {
    EXPECT_FALSE(sdlfe::allow_foreground(nullptr));
    const char* args[] = {"/bin/true", nullptr};
    SDL_Process* process = SDL_CreateProcess(args, false);
    ASSERT_NE(process, nullptr) << SDL_GetError();
    EXPECT_TRUE(sdlfe::allow_foreground(process));
    int exit_code = -1;
    // Passing true blocks until the child ends, so its exit code is known before the handle is
    // destroyed.
    EXPECT_TRUE(SDL_WaitProcess(process, true, &exit_code));
    EXPECT_EQ(exit_code, 0);
    SDL_DestroyProcess(process);
}

TEST(AllowForeground, PosixHasNoForegroundLock) {
    EXPECT_TRUE(platform::os::allow_set_foreground(1));
    EXPECT_TRUE(platform::os::allow_set_foreground(platform::os::own_process_id()));
    // A number that no process is likely to have is accepted too: the answer depends on the number
    // being positive, not on a process being found.
    EXPECT_TRUE(platform::os::allow_set_foreground(INT64_MAX));
    EXPECT_FALSE(platform::os::allow_set_foreground(0));
    EXPECT_FALSE(platform::os::allow_set_foreground(-4));
}

TEST(Vulkan, CheckModeAndAdvice) {
    struct Case {
        const char* value;  // null: unset
        int mode;
    };
    // The value must match exactly: other capitals, a trailing space or a newline give mode 0.
    const Case cases[] = {{nullptr, 0},    {"", 0},          {"noloader", 1},   {"nodriver", 2},
                          {"NODRIVER", 0}, {"nodriver ", 0}, {"noloader\n", 0}, {"none", 0}};
    for (const Case& c : cases) {
        if (c.value)
            setenv("KV3_VULKAN_CHECK", c.value, 1);
        else
            unsetenv("KV3_VULKAN_CHECK");
        const int mode = sdlfe::vulkan_check_mode();
        EXPECT_EQ(mode, c.mode) << (c.value ? c.value : "<unset>");
        const std::string advice = sdlfe::vulkan_advice(mode);
        // Advice is empty exactly when the mode is 0, so a caller can test the text instead of the
        // mode.
        EXPECT_EQ(advice.empty(), c.mode == 0);
        if (c.mode == 2) {
            EXPECT_NE(advice.find("no Vulkan driver for its graphics card"), std::string::npos);
        }
        if (c.mode == 1) {
            EXPECT_NE(advice.find("no Vulkan library (libvulkan)"), std::string::npos);
        }
    }
    unsetenv("KV3_VULKAN_CHECK");
}

TEST(Vulkan, AdviceTexts) {
    const std::string tail =
        ". Install your system's 64-bit Vulkan packages (not the lib32 ones), then start again:\n"
        "Arch: vulkan-icd-loader and vulkan-intel, vulkan-radeon or nvidia-utils\n"
        "Debian or Ubuntu: libvulkan1 and mesa-vulkan-drivers\n"
        "Fedora: vulkan-loader and mesa-vulkan-drivers\n"
        "(NVIDIA's own driver brings its Vulkan with it.)";
    const std::string head = "Korvash 3 needs Vulkan graphics, and this computer has ";
    EXPECT_EQ(sdlfe::vulkan_advice(0), "");
    EXPECT_EQ(sdlfe::vulkan_advice(1), head + "no Vulkan library (libvulkan)" + tail);
    EXPECT_EQ(sdlfe::vulkan_advice(2), head + "no Vulkan driver for its graphics card" + tail);
    // Any mode but 0 and 1 names the driver.
    EXPECT_EQ(sdlfe::vulkan_advice(3), sdlfe::vulkan_advice(2));
    EXPECT_EQ(sdlfe::vulkan_advice(-1), sdlfe::vulkan_advice(2));
}

}  // namespace
