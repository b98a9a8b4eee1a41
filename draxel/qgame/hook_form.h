#pragma once
// The common form of the hook interfaces, shared by every interface's table of
// operations. An interface lists its operations once, in a .def file of rows
//
//   KV3_HOOK(result, name, "label", (parameters), (packed arguments))
//
// which its header expands into virtual operations and its .cpp into default
// bodies: each default body packs its arguments (qgame::arg; a rectangle
// through qgame::rect_records and a double through qgame::DoubleRecords
// become several records), reports the
// label through slot 1 of the same object, and converts the answer to the
// operation's result (qgame::hook_result). Operations whose default does more
// (clears out-parameters, answers a fixed value) are rows of the form
//
//   KV3_HOOK_OWN(result, name, "label", (parameters))
//
// whose default body is written by hand in the interface's .cpp.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "draxel/qgame/unported.h"

namespace qgame {

// ---- Packing one argument into its record.

// A text goes as itself (value 0).
constexpr UnportedArg arg(const char* text) {
    return {0, text};
}
constexpr UnportedArg arg(char* text) {
    return {0, text};
}
// A float goes as its single-precision bit pattern (1.0 is 0x3f800000).
inline UnportedArg arg(float v) {
    return {std::bit_cast<std::uint32_t>(v), nullptr};
}
// Truth values and narrower integers are widened: unsigned ones with zeros,
// signed ones with their sign; 32-bit values go as they are.
constexpr UnportedArg arg(bool v) {
    return {v ? 1u : 0u, nullptr};
}
template <class T>
requires std::is_integral_v<T> || std::is_enum_v<T>
constexpr UnportedArg arg(T v) {
    if constexpr (std::is_enum_v<T>) {
        return arg(static_cast<std::underlying_type_t<T>>(v));
    } else if constexpr (std::is_signed_v<T>) {
        return {static_cast<std::uint32_t>(static_cast<std::int32_t>(v)), nullptr};
    } else {
        return {static_cast<std::uint32_t>(v), nullptr};
    }
}

// ---- Arguments that are packed as several records.

// A rectangle of four 32-bit ints passed by pointer: a presence word (1 when
// the pointer is given), then the four ints in their order, all 0 for null.
struct RectRecords {
    const void* rect = nullptr;
};
template <class T>
RectRecords rect_records(const T* rect) {
    static_assert(sizeof(T) == 4 * sizeof(std::int32_t), "a packed rectangle is four 32-bit ints");
    return {rect};
}
// A double: the low 32 bits of its bit pattern, then the high 32 bits.
struct DoubleRecords {
    double value = 0.0;
};

// How many records an argument becomes, and its packing into them.
template <class T>
inline constexpr std::size_t record_count = 1;
template <>
inline constexpr std::size_t record_count<RectRecords> = 5;
template <>
inline constexpr std::size_t record_count<DoubleRecords> = 2;

template <class T>
UnportedArg* pack_records(UnportedArg* out, T v) {
    *out = arg(v);
    return out + 1;
}
inline UnportedArg* pack_records(UnportedArg* out, RectRecords r) {
    std::int32_t words[4] = {0, 0, 0, 0};
    if (r.rect != nullptr) std::memcpy(words, r.rect, sizeof words);
    *out++ = arg(r.rect != nullptr);
    for (std::int32_t w : words) *out++ = arg(w);
    return out;
}
inline UnportedArg* pack_records(UnportedArg* out, DoubleRecords d) {
    const auto bits = std::bit_cast<std::uint64_t>(d.value);
    *out++ = arg(static_cast<std::uint32_t>(bits));
    *out++ = arg(static_cast<std::uint32_t>(bits >> 32));
    return out;
}

// ---- Converting the report's answer into the operation's result.

template <class R>
R hook_result(std::int64_t answer) {
    const auto low = static_cast<std::uint64_t>(answer);
    if constexpr (std::is_void_v<R>) {
        return;
    } else if constexpr (std::is_same_v<R, bool>) {
        // A truth value held in one byte: its callers test only that byte.
        return (low & 0xffu) != 0;
    } else if constexpr (std::is_same_v<R, float>) {
        return std::bit_cast<float>(static_cast<std::uint32_t>(low));
    } else if constexpr (std::is_same_v<R, double>) {
        return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(low)));
    } else if constexpr (std::is_pointer_v<R>) {
        return reinterpret_cast<R>(static_cast<std::uintptr_t>(low));
    } else if constexpr (std::is_enum_v<R>) {
        return static_cast<R>(hook_result<std::underlying_type_t<R>>(answer));
    } else {
        static_assert(std::is_integral_v<R>, "a hook result is void, a number, a truth value or a pointer");
        // Cut to the result's width (64-bit results built from 32 bits take the
        // low 32 bits zero-extended: declare them std::uint32_t and widen).
        return static_cast<R>(low);
    }
}

// Reports `label` with the packed arguments through slot 1 of `self` (a
// virtual call, so an implementation that keeps a default passes the report on
// through its own slot 1) and converts the answer.
template <class R>
struct Report {
    Unported* self;
    const char* label;

    template <class... A>
    R operator()(A... packed) const {
        if constexpr (sizeof...(A) == 0) {
            return hook_result<R>(self->unported(label, UnportedArgs{}));
        } else {
            constexpr std::size_t count = (record_count<A> + ...);
            UnportedArg list[count];
            UnportedArg* next = list;
            ((next = pack_records(next, packed)), ...);
            return hook_result<R>(self->unported(label, UnportedArgs{list, list + count}));
        }
    }
};

// The current hook object of a module: never null; installing null puts the
// module's default instance back. Constant-initialised, so it is usable before
// any code of the program runs.
template <class T>
class HookSlot {
public:
    constexpr explicit HookSlot(T* fallback) : fallback_(fallback), current_(fallback) {}

    T* get() const { return current_; }
    T* fallback() const { return fallback_; }
    void install(T* hooks) { current_ = hooks ? hooks : fallback_; }

private:
    T* fallback_;
    T* current_;
};

}  // namespace qgame

// Declarations of an interface's operations (inside its class).
#define KV3_HOOK_DECLARE(R, NAME, LABEL, PARAMS, ARGS) virtual R NAME PARAMS;
#define KV3_HOOK_OWN_DECLARE(R, NAME, LABEL, PARAMS) virtual R NAME PARAMS;
// A row written KV3_HOOK_STUB in a table is a KV3_HOOK_OWN row whose
// hand-written default only reports, answers a constant or does nothing: a
// slot an implementation of the set is there to fill. A table that has such
// rows maps KV3_HOOK_STUB to its reader's KV3_HOOK_OWN unless the reader gives
// its own (the slot walk walks these rows like the generated ones).
// An operation whose default answers a fixed value without reporting.
#define KV3_HOOK_CONST_DECLARE(R, NAME, VALUE, PARAMS) virtual R NAME PARAMS;
#define KV3_HOOK_CONST_DEFINE(CLASS, R, NAME, VALUE, PARAMS) \
    R CLASS::NAME PARAMS {                                   \
        return VALUE;                                        \
    }
// Expansions an interface's .cpp uses over its own table (through
// draxel/qgame/hook_table.inc): counting the rows (every row is one virtual
// slot, so a missing or extra row shifts every slot after it) and naming the
// labels of the rows whose default bodies are written by hand (kLabel_<name>),
// so that each label is written once, in the table.
#define KV3_HOOK_COUNT(R, NAME, LABEL, PARAMS, ARGS) +1
#define KV3_HOOK_OWN_COUNT(R, NAME, LABEL, PARAMS) +1
#define KV3_HOOK_SKIP(R, NAME, LABEL, PARAMS, ARGS)
#define KV3_HOOK_OWN_LABEL(R, NAME, LABEL, PARAMS) \
    [[maybe_unused]] constexpr const char* kLabel_##NAME = LABEL;

// Around the default bodies in an interface's .cpp: a default reports only the
// arguments the old routine took, so the others (out-parameters, records) go
// unused there.
#define KV3_HOOK_DEFAULTS_BEGIN \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wunused-parameter\"")
#define KV3_HOOK_DEFAULTS_END _Pragma("GCC diagnostic pop")
// The default body of an operation of interface CLASS (in its .cpp).
#define KV3_HOOK_DEFINE(CLASS, R, NAME, LABEL, PARAMS, ARGS) \
    R CLASS::NAME PARAMS {                                   \
        return ::qgame::Report<R>{this, LABEL} ARGS;         \
    }
