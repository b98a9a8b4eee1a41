// The calls that led to a report, as a bug report gives them: return
// addresses that lie in this program's image, taken from the caller of the
// capture outward, and the load address they are told against.

#include <windows.h>

#include <cstdint>

#include <gtest/gtest.h>

#include "platform/os/call_frames.h"

namespace {

// This program's image: from its load address to its end.
struct Image {
    std::uintptr_t base = 0;
    std::uintptr_t end = 0;
    bool holds(const void* address) const {
        const auto at = reinterpret_cast<std::uintptr_t>(address);
        return at >= base && at < end;
    }
};

Image image_of(HMODULE module) {
    const auto base = reinterpret_cast<std::uintptr_t>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return {base, base + nt->OptionalHeader.SizeOfImage};
}

struct Capture {
    void* frames[8] = {};
    int got = 0;
    // Where the capturing function returns to: its caller's frame.
    void* return_address = nullptr;
};

__attribute__((noinline)) Capture capture(int count) {
    Capture c;
    c.got = platform::os::call_frames(c.frames, count);
    c.return_address = __builtin_return_address(0);
    return c;
}

__attribute__((noinline)) Capture capture_from_a_caller(int count) {
    Capture c = capture(count);
    // Keeps this frame from becoming a jump into capture.
    asm volatile("" ::: "memory");
    return c;
}

// The first frame is in the function that asked (its own is left out), the
// second where that one returns to; all of them in this program's image.
TEST(WindowsCallFrames, TheCallersFramesComeFirstAndLieInTheProgram) {
    const Image image = image_of(GetModuleHandleW(nullptr));
    const Capture c = capture_from_a_caller(8);
    ASSERT_GE(c.got, 3);
    EXPECT_LE(c.got, 8);
    EXPECT_EQ(c.frames[1], c.return_address);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(image.holds(c.frames[i])) << c.frames[i];
    }
    // The first lies after the capturing function's start, not in the capture's own code.
    EXPECT_GT(reinterpret_cast<std::uintptr_t>(c.frames[0]), reinterpret_cast<std::uintptr_t>(&capture));
    EXPECT_NE(c.frames[0], c.frames[1]);
}

// No more frames than there is room for, the same ones first.
TEST(WindowsCallFrames, TheCountBoundsTheFrames) {
    const Capture all = capture_from_a_caller(8);
    for (int count : {0, 1, 2}) {
        SCOPED_TRACE(count);
        const Capture some = capture_from_a_caller(count);
        ASSERT_EQ(some.got, count);
        for (int i = 0; i < count; ++i) EXPECT_EQ(some.frames[i], all.frames[i]);
        for (int i = count; i < 8; ++i) EXPECT_EQ(some.frames[i], nullptr);
    }
    EXPECT_EQ(platform::os::call_frames(nullptr, -1), 0);
}

// Each address is told against the image that holds it: this program's for
// its frames, a system library's for its code, none for what is no image's.
TEST(WindowsCallFrames, TheLoadAddressIsThatOfTheImageHoldingTheCode) {
    const HMODULE program = GetModuleHandleW(nullptr);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    ASSERT_NE(kernel, nullptr);
    const void* in_kernel = reinterpret_cast<const void*>(GetProcAddress(kernel, "GetTickCount64"));
    ASSERT_NE(in_kernel, nullptr);
    const Capture c = capture_from_a_caller(2);
    struct Case {
        const void* code;
        std::uint64_t load;
    };
    const Case cases[] = {
        {reinterpret_cast<const void*>(&capture), reinterpret_cast<std::uint64_t>(program)},
        {c.frames[0], reinterpret_cast<std::uint64_t>(program)},
        {c.frames[1], reinterpret_cast<std::uint64_t>(program)},
        {in_kernel, reinterpret_cast<std::uint64_t>(kernel)},
        {reinterpret_cast<const void*>(std::uintptr_t{0x10}), 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        EXPECT_EQ(platform::os::load_address_of(k.code), k.load);
    }
    // An image's offset is what a bug report gives: inside the image.
    const Image image = image_of(program);
    EXPECT_LT(reinterpret_cast<std::uintptr_t>(c.frames[0]) - platform::os::load_address_of(c.frames[0]),
              image.end - image.base);
}

}  // namespace
