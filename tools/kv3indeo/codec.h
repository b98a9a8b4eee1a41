#pragma once
// The codec the helper decodes with, behind one interface that carries the
// driver's steps: open a decompressor for a handler, query and begin an
// output format, decompress frames, end and close. Two back ends: the
// DriverProc of a codec library loaded by the helper (a test's fake codec, or
// the player's codec where the system can load it), and libavcodec, which
// serves a codec file the system cannot load (the player's 32-bit library on
// Linux) with Indeo 5, 4 and 3 chosen by the stream's handler.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace indeo {

class Codec {
public:
    virtual ~Codec() = default;
    // DRV_OPEN for decompression with `handler`: the instance, 0 or
    // 0xFFFF0000 when refused.
    virtual std::uintptr_t open(std::uint32_t handler) = 0;
    // DRV_CLOSE.
    virtual void close(std::uintptr_t instance) = 0;
    // ICM_GETINFO into the 568-byte record; the codec's result.
    virtual std::intptr_t get_info(std::uintptr_t instance, std::span<std::uint8_t, 568> info) = 0;
    // ICM_DECOMPRESS_QUERY, _BEGIN and _END; 0 for success.
    virtual std::int32_t query(std::uintptr_t instance, std::span<std::uint8_t> in_format,
                               std::span<std::uint8_t> out_format) = 0;
    virtual std::int32_t begin(std::uintptr_t instance, std::span<std::uint8_t> in_format,
                               std::span<std::uint8_t> out_format) = 0;
    virtual std::int32_t end(std::uintptr_t instance) = 0;
    // ICM_DECOMPRESS: the input format's size field holds the frame's bytes;
    // `out` is the picture the output format describes.
    virtual std::int32_t decompress(std::uintptr_t instance, std::uint32_t flags,
                                    std::span<std::uint8_t> in_format, std::span<std::uint8_t> in,
                                    std::span<std::uint8_t> out_format, std::span<std::uint8_t> out) = 0;
};

// A loaded library: its exported symbols.
class Module {
public:
    virtual ~Module() = default;
    virtual void* symbol(const char* name) = 0;
};

// Loads libraries (dlopen here; a LoadLibraryW twin would sit beside it).
inline constexpr std::uint32_t kNotALibrary = 0xFFFFFFFFu;

class ModuleLoader {
public:
    virtual ~ModuleLoader() = default;
    // The library at `path` (UTF-8), or null with the system's error code,
    // or kNotALibrary when a file is there that the system cannot load.
    virtual std::unique_ptr<Module> load(const std::string& path, std::uint32_t& error_code) = 0;
};
ModuleLoader& system_module_loader();

// The codec of the DriverProc `entry` (DRV_LOAD is sent by load_codec).
std::unique_ptr<Codec> driver_codec(void* entry);
// The libavcodec back end.
std::unique_ptr<Codec> avcodec_codec();
// Whether the libavcodec this helper runs with has an Indeo 5 decoder.
bool avcodec_has_indeo5();

// Loads the codec at `path`: the library's DriverProc after DRV_LOAD and
// DRV_ENABLE; a file that is there but is no library this system loads gets
// the libavcodec back end, and so does the path kLibavcodecCodec without any
// file or library (when libavcodec has the Indeo 5 decoder). Null with the
// error text when nothing loads. The library is never unloaded.
std::unique_ptr<Codec> load_codec(const std::string& path, std::string& error,
                                  ModuleLoader& loader = system_module_loader());

}  // namespace indeo
