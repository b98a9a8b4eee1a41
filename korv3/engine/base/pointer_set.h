#pragma once
// A set of object addresses for membership questions asked many times a
// frame (is this pointer one of ours?): open addressing with linear probing
// in a power-of-two table, so a question is one multiply, a shift and
// usually one compare, with no node to chase and no division. Never
// iterated: it answers "is it in" only.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korv3 {

class PointerSet {
public:
    bool contains(const void* p) const {
        if (p == nullptr || count_ == 0) return false;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = slot_of(p);; i = (i + 1) & mask) {
            const void* s = slots_[i];
            if (s == p) return true;
            if (s == nullptr) return false;
        }
    }

    // False when it was there already; null is never held.
    bool insert(const void* p) {
        if (p == nullptr || contains(p)) return false;
        // At most half full, so every probe ends at an empty slot soon.
        if ((count_ + 1) * 2 > slots_.size()) grow();
        place(p);
        ++count_;
        return true;
    }

    bool erase(const void* p) {
        if (p == nullptr || count_ == 0) return false;
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = slot_of(p);
        while (slots_[i] != p) {
            if (slots_[i] == nullptr) return false;
            i = (i + 1) & mask;
        }
        // Close the gap: every later entry of the run that may not sit
        // beyond the freed slot moves back into it.
        for (std::size_t j = (i + 1) & mask; slots_[j] != nullptr; j = (j + 1) & mask) {
            const std::size_t home = slot_of(slots_[j]);
            // The entry at j stays when its home lies cyclically in (i, j].
            const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (!stays) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        slots_[i] = nullptr;
        --count_;
        return true;
    }

    void clear() {
        slots_.clear();
        count_ = 0;
    }

    std::size_t size() const { return count_; }

private:
    std::size_t slot_of(const void* p) const {
        const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
        return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> shift_);
    }

    void place(const void* p) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = slot_of(p);
        while (slots_[i] != nullptr) i = (i + 1) & mask;
        slots_[i] = p;
    }

    void grow() {
        std::vector<const void*> old;
        old.swap(slots_);
        const std::size_t size = old.empty() ? 16 : old.size() * 2;
        slots_.assign(size, nullptr);
        shift_ = 64;
        for (std::size_t s = size; s > 1; s >>= 1) --shift_;
        for (const void* p : old)
            if (p != nullptr) place(p);
    }

    std::vector<const void*> slots_;
    std::size_t count_ = 0;
    unsigned shift_ = 64;
};

}  // namespace korv3
