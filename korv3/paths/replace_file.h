#pragma once
// Replacing a file whole: the new bytes go to a temporary name beside it and
// are renamed into place, so the old file stays whole until the new one is
// complete, and a failed write is reported instead of leaving a short file.

#include <string>
#include <string_view>

namespace korv3 {

// Writes `bytes` to `path` + ".tmp" and renames that onto `path`. False when
// any step fails; a temporary file it made is then removed (something else
// already holding that name is left alone) and the old file is left as it was.
bool replace_file(const std::string& path, std::string_view bytes);

}  // namespace korv3
