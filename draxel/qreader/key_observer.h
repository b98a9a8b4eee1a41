#pragma once
// The process-wide key observer: an optional function told of every key that
// the reader's key getters, the JSON reader's member lookups, the mod text
// readers and the script interpreter's command words look up. Nothing in
// the program installs one; it exists for developer tools that want to learn
// which keys the game reads.

namespace qrdr {

// `node` is what is being searched: a reader node for the reader's key
// getters (possibly null), a `qutl_json::Value` (the object) for JSON member
// lookups, the interpreter (or the word being matched, for its directives)
// for command words, and null for the mod text readers.
using KeyObserver = void (*)(void* context, const char* key, const void* node);

// Addresses of the two slots. The function slot starts empty; the context
// starts pointing at an empty text and is passed back to the observer
// unchanged.
KeyObserver* key_observer();
void** key_observer_context();

// Tells the observer, when one is installed, that `key` is being looked up.
inline void tell_key_observer(const char* key, const void* node) {
    if (KeyObserver observer = *key_observer()) observer(*key_observer_context(), key, node);
}

}  // namespace qrdr
