/*
 * Keeps the two observer slots, reached elsewhere only through their addresses.
 */
#include "draxel/qreader/key_observer.h"

namespace qrdr {

namespace {

// An array, since a const literal would not convert to void*.
char empty_text[1] = "";
KeyObserver observer_slot = nullptr;
void* context_slot = empty_text;

}  // namespace

KeyObserver* key_observer() {
    return &observer_slot;
}

void** key_observer_context() {
    return &context_slot;
}

}  // namespace qrdr
