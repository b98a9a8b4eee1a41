#pragma once
// The records and the entry point of an installable video-compression driver
// as the codec library expects them: its DriverProc takes pointer-sized
// parameters, and the records hold pointers, so their sizes follow the build
// (36 and 24 bytes in a 32-bit build, which a -m32 compile of this header
// checks).

#include <cstdint>

namespace indeo {

// The driver's entry point is called as the system's own functions are: the
// stdcall convention in a 32-bit Windows build (x86-64 and the other systems
// have one convention).
#if defined(_WIN32) && defined(__i386__)
#define KV3_DRIVER_CALL __attribute__((stdcall))
#else
#define KV3_DRIVER_CALL
#endif

// DriverProc(driver id, driver handle, message, parameter 1, parameter 2).
using DriverProcFn = std::intptr_t(KV3_DRIVER_CALL*)(std::uintptr_t driver_id, std::uintptr_t driver,
                                                     std::uint32_t message, std::intptr_t param1,
                                                     std::intptr_t param2);

// Driver and video-compression messages.
inline constexpr std::uint32_t kDrvLoad = 1;
inline constexpr std::uint32_t kDrvEnable = 2;
inline constexpr std::uint32_t kDrvOpen = 3;
inline constexpr std::uint32_t kDrvClose = 4;
inline constexpr std::uint32_t kIcmDecompressQuery = 0x400B;
inline constexpr std::uint32_t kIcmDecompressBegin = 0x400C;
inline constexpr std::uint32_t kIcmDecompress = 0x400D;
inline constexpr std::uint32_t kIcmDecompressEnd = 0x400E;
inline constexpr std::uint32_t kIcmGetInfo = 0x5002;

inline constexpr std::uint32_t kFccVidc = 0x63646976u;  // "vidc"
inline constexpr std::uint32_t kFccIv50 = 0x30355649u;  // "IV50"
inline constexpr std::uint32_t kIcVersion = 0x104;
inline constexpr std::uint32_t kIcModeDecompress = 2;
inline constexpr std::uint32_t kIcDecompressNotKeyFrame = 0x08000000u;
inline constexpr std::uint32_t kIcInfoSize = 568;

// Codec results.
inline constexpr std::int32_t kIcErrUnsupported = -1;
inline constexpr std::int32_t kIcErrBadFormat = -2;
inline constexpr std::int32_t kIcErrMemory = -3;
inline constexpr std::int32_t kIcErrBadHandle = -8;
inline constexpr std::int32_t kIcErrError = -100;

struct IcOpen {
    std::uint32_t size;
    std::uint32_t fcc_type;
    std::uint32_t fcc_handler;
    std::uint32_t version;
    std::uint32_t flags;
    std::intptr_t error;
    void* reserved1;
    void* reserved2;
    std::uint32_t dev_node;
};

struct IcDecompress {
    std::uint32_t flags;
    void* input_format;
    void* input;
    void* output_format;
    void* output;
    std::uint32_t chunk_id;
};

static_assert(sizeof(void*) != 4 || sizeof(IcOpen) == 36, "ICOPEN is 36 bytes in a 32-bit build");
static_assert(sizeof(void*) != 4 || sizeof(IcDecompress) == 24, "ICDECOMPRESS is 24 bytes in a 32-bit build");

}  // namespace indeo
