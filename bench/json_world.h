#pragma once
// The world-like JSON document the JSON benchmarks read: a list of nodes with
// names, escaped texts, numbers, flags and small nested lists, made by a fixed
// pseudo-random sequence so that every run reads the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kv3bench {

// A fixed pseudo-random sequence, so that every run measures the same bytes.
struct Lcg {
    std::uint32_t state = 12345;
    std::uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

inline std::string make_world(std::size_t target_size) {
    Lcg rng;
    std::string out = "[\n";
    for (int i = 0; out.size() < target_size; ++i) {
        if (i > 0) out += ",\n";
        out += "  {\"name\": \"node_" + std::to_string(i) + "_mech\\tpart\", \"id\": " + std::to_string(i);
        out += ", \"position\": [";
        for (int k = 0; k < 3; ++k) {
            if (k) out += ", ";
            out += std::to_string(static_cast<int>(rng.next() % 20000) - 10000) + "." +
                   std::to_string(rng.next() % 1000);
        }
        out +=
            "], \"scale\": 1.5e-2, \"visible\": true, \"parent\": null, \"tags\": [\"armour\", "
            "\"\\u00e9t\\u00e9\"]";
        out += ", \"children\": [";
        int children = static_cast<int>(rng.next() % 4);
        for (int c = 0; c < children; ++c) {
            if (c) out += ", ";
            out += "{\"name\": \"child" + std::to_string(c) +
                   "\", \"frames\": [[0, 1, 2], [3, 4, 5]], \"weight\": " + std::to_string(rng.next() % 100) +
                   "}";
        }
        out += "]}";
    }
    out += "\n]\n";
    return out;
}

}  // namespace kv3bench
