/*
 * Turns codec calls into messages to a DriverProc and decides which back end a path gets.
 * load_codec goes straight to libavcodec for its reserved name; otherwise it loads the library,
 * finds the entry point, sends the load and enable messages and wraps that entry. A file that is
 * no loadable library falls back to libavcodec. Afterwards open yields the instance value that the
 * other calls pass back as the driver id.
 */
#include "sdlfe/indeo_protocol/protocol.h"
#include "tools/kv3indeo/codec.h"
#include "tools/kv3indeo/driver_records.h"

namespace indeo {

namespace {

// The driver handle every message carries.
constexpr std::uintptr_t kDriverHandle = 1;

class DriverCodec final : public Codec {
public:
    explicit DriverCodec(DriverProcFn proc) : proc_(proc) {}

    // No instance exists yet, so the driver id is 0; what the driver returns is the id for later
    // messages. A refusal value is handed back unchanged, so the caller has to test it first.
    std::uintptr_t open(std::uint32_t handler) override {
        IcOpen rec{};
        rec.size = sizeof(IcOpen);
        rec.fcc_type = kFccVidc;
        rec.fcc_handler = handler;
        rec.version = kIcVersion;
        rec.flags = kIcModeDecompress;
        return static_cast<std::uintptr_t>(
            proc_(0, kDriverHandle, kDrvOpen, 0, reinterpret_cast<std::intptr_t>(&rec)));
    }
    void close(std::uintptr_t instance) override { proc_(instance, kDriverHandle, kDrvClose, 0, 0); }
    std::intptr_t get_info(std::uintptr_t instance, std::span<std::uint8_t, 568> info) override {
        return proc_(instance, kDriverHandle, kIcmGetInfo, reinterpret_cast<std::intptr_t>(info.data()),
                     static_cast<std::intptr_t>(info.size()));
    }
    std::int32_t query(std::uintptr_t instance, std::span<std::uint8_t> in_format,
                       std::span<std::uint8_t> out_format) override {
        return two_formats(instance, kIcmDecompressQuery, in_format, out_format);
    }
    std::int32_t begin(std::uintptr_t instance, std::span<std::uint8_t> in_format,
                       std::span<std::uint8_t> out_format) override {
        return two_formats(instance, kIcmDecompressBegin, in_format, out_format);
    }
    std::int32_t end(std::uintptr_t instance) override {
        return static_cast<std::int32_t>(proc_(instance, kDriverHandle, kIcmDecompressEnd, 0, 0));
    }
    std::int32_t decompress(std::uintptr_t instance, std::uint32_t flags, std::span<std::uint8_t> in_format,
                            std::span<std::uint8_t> in, std::span<std::uint8_t> out_format,
                            std::span<std::uint8_t> out) override {
        // The record carries pointers without lengths, so the span sizes do not reach the driver:
        // the caller must make the two formats agree with the buffers.
        IcDecompress rec{};
        rec.flags = flags;
        rec.input_format = in_format.data();
        rec.input = in.data();
        rec.output_format = out_format.data();
        rec.output = out.data();
        rec.chunk_id = 0;
        return static_cast<std::int32_t>(proc_(instance, kDriverHandle, kIcmDecompress,
                                               reinterpret_cast<std::intptr_t>(&rec),
                                               static_cast<std::intptr_t>(sizeof rec)));
    }

private:
    // Query and begin differ only in the message number: both pass the input format as the first
    // parameter and the output format as the second.
    std::int32_t two_formats(std::uintptr_t instance, std::uint32_t message,
                             std::span<std::uint8_t> in_format, std::span<std::uint8_t> out_format) {
        return static_cast<std::int32_t>(proc_(instance, kDriverHandle, message,
                                               reinterpret_cast<std::intptr_t>(in_format.data()),
                                               reinterpret_cast<std::intptr_t>(out_format.data())));
    }

    DriverProcFn proc_;
};

}  // namespace

std::unique_ptr<Codec> driver_codec(void* entry) {
    return std::make_unique<DriverCodec>(reinterpret_cast<DriverProcFn>(entry));
}

std::unique_ptr<Codec> load_codec(const std::string& path, std::string& error, ModuleLoader& loader) {
    error.clear();
    // The built-in decoder, asked for by name: nothing is loaded from disk.
    if (path == kLibavcodecCodec) {
        if (avcodec_has_indeo5()) return avcodec_codec();
        error = "the libavcodec of this helper has no Indeo 5 decoder";
        return nullptr;
    }
    std::uint32_t code = 0;
    std::unique_ptr<Module> module = loader.load(path, code);
    if (!module) {
        // A codec file this system cannot load (the player's 32-bit library)
        // is served by libavcodec instead.
        if (code == kNotALibrary) return avcodec_codec();
        error = "LoadLibrary " + path + " failed, error " + std::to_string(code);
        return nullptr;
    }
    void* entry = module->symbol("DriverProc");
    if (!entry) {
        error = "no DriverProc in the codec";
        return nullptr;
    }
    const auto proc = reinterpret_cast<DriverProcFn>(entry);
    // The driver id is 0 because this addresses the driver as a whole, before any open. A zero
    // answer means refusal, whereas the result of the enable message that follows is ignored.
    if (proc(0, kDriverHandle, kDrvLoad, 0, 0) == 0) {
        error = "the codec refused DRV_LOAD";
        return nullptr;
    }
    proc(0, kDriverHandle, kDrvEnable, 0, 0);
    // The module object is destroyed on return while the codec keeps the raw entry address, so
    // destroying a Module must leave its library mapped.
    return driver_codec(entry);
}

}  // namespace indeo
