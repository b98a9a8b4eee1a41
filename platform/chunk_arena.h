#pragma once
// Memory handed out in 8-byte-aligned pieces from chunks that are freed all
// at once, with the arena: what a reader lays in it owns nothing and is never
// destroyed piece by piece. Each new chunk is twice the last, up to 1 MiB, or
// the piece's size when that is larger.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace platform {

class ChunkArena {
public:
    explicit ChunkArena(std::size_t first_chunk) : next_chunk_(first_chunk) {}
    ChunkArena(const ChunkArena&) = delete;
    ChunkArena& operator=(const ChunkArena&) = delete;
    ~ChunkArena() {
        while (chunks_ != nullptr) {
            Chunk* next = chunks_->next;
            std::free(chunks_);
            chunks_ = next;
        }
    }

    // `bytes` at an 8-byte boundary; throws std::bad_alloc when no chunk can be had.
    void* allocate(std::size_t bytes) {
        bytes = (bytes + 7) & ~std::size_t{7};
        if (static_cast<std::size_t>(end_ - at_) < bytes) {
            const std::size_t size = std::max(bytes, next_chunk_);
            auto* chunk = static_cast<Chunk*>(std::malloc(kChunkHeader + size));
            if (chunk == nullptr) throw std::bad_alloc();
            chunk->next = chunks_;
            chunks_ = chunk;
            at_ = reinterpret_cast<char*>(chunk) + kChunkHeader;
            end_ = at_ + size;
            next_chunk_ = std::min(next_chunk_ * 2, kLargestChunk);
        }
        void* out = at_;
        at_ += bytes;
        return out;
    }

private:
    struct Chunk {
        Chunk* next;
    };
    // The chunk's link, padded so that its pieces start 16-byte aligned.
    static constexpr std::size_t kChunkHeader = 16;
    static constexpr std::size_t kLargestChunk = std::size_t{1} << 20;

    Chunk* chunks_ = nullptr;
    char* at_ = nullptr;
    char* end_ = nullptr;
    std::size_t next_chunk_;
};

}  // namespace platform
