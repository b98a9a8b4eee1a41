#pragma once
// Fills a report's format whose text came from outside (a mission's file, a
// caller's record) without handing it to the C library as a format: "%s"
// takes the next of the given texts (the last one again once they are used
// up; a null text is ""), "%d" the given number (without one it stays as it is), "%%" one "%", and every
// other "%" is copied as it stands, so "%n" or "%x" print as text.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

namespace qutil {

// At most `most` characters are kept.
std::string fill_by_hand(const char* format, std::initializer_list<const char*> texts,
                         std::optional<std::int32_t> number, std::size_t most);

}  // namespace qutil
