#pragma once
// Unpacking a verified update archive into the new copy's folder beside this
// copy, and carrying this copy's portable mark over to it.

#include <string>

namespace tolvek::sdl {

// Unpacks the archive into `target`, which must not exist yet; every entry
// name passes the safe-relative check, links and special entries are passed
// over, and the content of a single top folder is lifted into `target`. False
// with a short reason (no capital, no full stop) in `error`, the target made
// here removed again.
bool unpack_update(const std::string& archive, const std::string& target, std::string& error);

// Makes the new copy's portable.txt the same as this copy's: the same bytes,
// or none when this copy has none. False with a short reason in `error`.
bool carry_portable_mark(const std::string& folder, const std::string& new_folder, std::string& error);

}  // namespace tolvek::sdl
