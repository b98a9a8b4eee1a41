#pragma once
// The update applied in memory to the 1.0 version of the game's
// "force_eff.ifr" each time it is loaded: a few values of that version are
// corrected and the effects the effect bank asks for, which that version
// lacks, are added. The file on disk is never written.

#include <cstdint>
#include <string>
#include <vector>

#include "korv3/forcefx/force_records.h"

namespace korv3 {

// The decoded form of one effect: name, type ("category"), the five header
// bytes and the parameters in file order.
using FfeEffect = IfrEffect;

// A Periodic effect with the game's header bytes and its parameters in the
// Periodic order; `Waveform`, `Phase` and `InfiniteDuration` are "0".
FfeEffect ffe_periodic(const std::string& name, const std::string& id, std::int32_t period,
                       std::int32_t magnitude, std::int32_t duration, std::int32_t direction,
                       std::int32_t attack_level, std::int32_t attack_duration, std::int32_t fade_level,
                       std::int32_t fade_duration);

// True when `effect` holds `key` (first match) with exactly `expected`, which
// then becomes `replacement`; false (nothing changed) otherwise or for null.
bool ffe_replace_value(FfeEffect* effect, const std::string& key, const std::string& expected,
                       const std::string& replacement);

// Updates the bytes of a 1.0 effect file; true when they were replaced. A file
// with no effects, one already updated, or one whose values are not the 1.0
// values is left exactly as it was.
bool ffe_upgrade(std::vector<std::uint8_t>& bytes);

// The force device's hook for the game's "force_eff.ifr": runs ffe_upgrade
// when the game's file is the 1.0 version (the known-files check, asked once
// and remembered); true when the bytes were replaced.
bool ffe_upgrade_file(std::vector<std::uint8_t>& bytes);

// Forgets the remembered answer of the known-files check (the tests install
// other known-file rows between cases).
void ffe_forget_file_version();

}  // namespace korv3
