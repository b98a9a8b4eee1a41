// Reads any bytes as what the codec helper is sent while it serves: the input
// is a u32 length L, L bytes of a movie that every "open" finds, then the
// request stream. The replies must always parse within the protocol's bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "sdlfe/indeo_protocol/protocol.h"
#include "tools/kv3indeo/codec.h"
#include "tools/kv3indeo/serve.h"

namespace {

// Holds both directions of the exchange in memory: requests are taken from the front of in_,
// replies pile up in out. in_ only views the fuzzer's bytes, so they must outlive this object.
class Io final : public indeo::ServeIo {
public:
    explicit Io(std::span<const std::uint8_t> in) : in_(in) {}
    // Gives what is left when fewer than n bytes remain, then 0 once drained: with 3 bytes left, a
    // read of 8 returns 3 and the next returns 0.
    std::size_t read(void* to, std::size_t n) override {
        const std::size_t k = n < in_.size() ? n : in_.size();
        // An empty span may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (k) std::memcpy(to, in_.data(), k);
        in_ = in_.subspan(k);
        return k;
    }
    bool write(const void* from, std::size_t n) override {
        const auto* p = static_cast<const std::uint8_t*>(from);
        out.insert(out.end(), p, p + n);
        return true;
    }
    std::vector<std::uint8_t> out;

private:
    std::span<const std::uint8_t> in_;
};

// A codec that accepts every format and fills the picture.
class FillCodec final : public indeo::Codec {
public:
    std::uintptr_t open(std::uint32_t) override { return 1; }
    void close(std::uintptr_t) override {}
    std::intptr_t get_info(std::uintptr_t, std::span<std::uint8_t, 568>) override { return 0; }
    std::int32_t query(std::uintptr_t, std::span<std::uint8_t>, std::span<std::uint8_t>) override {
        return 0;
    }
    std::int32_t begin(std::uintptr_t, std::span<std::uint8_t>, std::span<std::uint8_t>) override {
        return 0;
    }
    std::int32_t end(std::uintptr_t) override { return 0; }
    std::int32_t decompress(std::uintptr_t, std::uint32_t, std::span<std::uint8_t>,
                            std::span<std::uint8_t> in, std::span<std::uint8_t>,
                            std::span<std::uint8_t> out) override {
        // Repeats the input across the whole output, so with 3 input bytes out[4] takes in[1]. The
        // empty test also keeps the modulo from dividing by zero.
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = in.empty() ? 0 : in[i % in.size()];
        return 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    std::uint32_t movie_size = 0;
    std::memcpy(&movie_size, data, 4);
    // The size test above keeps size - 4 from wrapping. With size 10 and a length of 4, the movie
    // is bytes 4 to 7 and the requests are bytes 8 and 9.
    if (movie_size > size - 4) return 0;
    const std::vector<std::uint8_t> movie(data + 4, data + 4 + movie_size);
    Io io(std::span<const std::uint8_t>(data + 4 + movie_size, size - 4 - movie_size));
    FillCodec codec;
    indeo::ServeSetup setup;
    // The parity of the whole input's size picks the case, so serving is exercised both with a
    // codec and without one.
    setup.codec = (size & 1) ? &codec : nullptr;
    setup.codec_path = "Ir50_32.dll";
    setup.load_error = "LoadLibrary Ir50_32.dll failed, error 2";
    setup.opener = [&movie](const std::string&) { return indeo::memory_source(movie); };
    if (indeo::serve(io, setup) != 0) __builtin_trap();
    std::span<const std::uint8_t> rest(io.out);
    // The output must be whole replies back to back: a cut-off reply or stray bytes at the end
    // trap too.
    while (!rest.empty()) {
        const auto reply = indeo::parse_reply(rest, indeo::kHelperPayloadLimit);
        if (reply.status != indeo::ReplyStatus::complete) __builtin_trap();
        rest = rest.subspan(reply.consumed);
    }
    return 0;
}
