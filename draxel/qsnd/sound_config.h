#pragma once
// The sound configuration ("sounds.qrd"): opening the output and its primary
// buffer, reading both layouts of the entry into banks, sounds and groups, the
// extra records (minimum delays and subtitles) and the primary buffer's format
// for a quality level.

#include <cstdint>

#include "draxel/qsnd/sound_state.h"

namespace qsnd {

// Opens the output, sets its cooperative level, reads its capabilities and
// makes the primary buffer; 1, or 0 after reporting the failing step.
std::int32_t open_device();

// Reads the configuration entry `name`: 1 when it was found and read, 0 when
// sound is not started, already configured, the output did not open or the
// entry is missing ("Failed to find menu sounds (%s)"). `demo` turns the
// DEMO_SETS and DEMO_GROUPS filters on.
std::int32_t load_config(std::uint32_t window, const char* name, ExtrasReader reader, std::int32_t demo);

// The extras reader and freer the application passes.
SoundExtra* read_extra(void* record, const qrdr::Node* node);
void free_extra(void* record, SoundExtra* extra);

// The extra records alive now (the process-wide list).
std::size_t extra_count();

// Sets the primary buffer's format for a quality level (0 high, 1 medium,
// 2 low); a negative level takes the live quality setting.
void apply_level(std::int32_t level);

// The configuration's spelling of the medium level: "MEDIUM" with the fixes
// switch on, "MED" with it off.
const char* medium_key();

}  // namespace qsnd
