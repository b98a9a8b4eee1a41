#pragma once
// What the mod check found about one mod, told in plain English lines: what
// kind of mod it is, what it replaces and adds, what is refused, its warnings
// in three groups with the fix for each, and what the last mount left out.
// A pure function of the findings: no setting, file or global is read.

#include <cstdint>
#include <string>
#include <vector>

#include "korv3/mods/check/mod_check.h"

namespace korv3 {

// The lines of the description; an empty line separates blocks.
std::vector<std::string> describe_mod(const ModFindings& findings);

// "1 file", "0 files", "-2 files".
std::string count_phrase(std::int32_t count, const std::string& one, const std::string& many);
// Words for a finding's subject ("mech X" -> "the mech X", a path -> "the file <path>").
std::string subject_phrase(const std::string& subject);
// "c1" -> "Operation 1", "c4b" -> "Operation 4", "t1" -> "Training", else empty.
std::string operation_name(const std::string& folder);
// Splits at the first ": "; without one the subject is empty and rest is all.
void split_finding(const std::string& text, std::string& subject, std::string& rest);
// Appends "<one|many> <names joined>" when there are names.
void add_list_phrase(std::vector<std::string>& phrases, const std::vector<std::string>& names,
                     const std::string& one, const std::string& many, bool quoted);
// Appends prefix + label + ": " + text in sentence form.
void add_sentence(std::vector<std::string>& lines, const std::string& prefix, const std::string& label,
                  const std::string& text);
// First byte upper-cased, a full stop unless it ends in ".", "!" or "?".
std::string sentence_form(std::string line);

}  // namespace korv3
