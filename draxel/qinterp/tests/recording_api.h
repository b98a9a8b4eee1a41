#pragma once
// A recording fake of the old engine's API table for the interpreter's tests:
// each faked entry appends one line "entry(arguments)" to calls(); the entries
// left empty are counted as skipped by the interpreter, as in the game. Nodes
// are small records made by the tests and found by name.

#include <cstdarg>
#include <string>
#include <vector>

#include "draxel/qclass/node.h"
#include "draxel/qinterp/engine_api.h"
#include "draxel/qinterp/interp.h"
#include "draxel/qmodel/model.h"

namespace qinterp_test {

std::vector<std::string>& calls();
// Lines printed through an interpreter's print callback.
std::vector<std::string>& printed();
void capture_print(const char* format, va_list args);

// A node the fake finds by name (owned by the fake until reset()).
qcls::Node* make_node(const char* name, std::uint32_t node_class);
qmod::Model* make_model();
// The answer of the read_qbd entry.
int& read_qbd_answer();

// Puts a fresh table in place with the recording entries, forgets the nodes,
// the calls, the printed lines and the skipped calls.
void install_recording_api();
// Puts the game's own bindings back.
void reset();

// The calls and the skipped-call counts as one text per line, for tables.
std::string joined_calls();

}  // namespace qinterp_test
