/*
 * Keeps one process-wide callback and hands it the address of a freed object, skipping null
 * addresses.
 */
#include "draxel/qutil/freed_notice.h"

namespace qutil {

namespace {
void (*g_watch)(const void*) = nullptr;
}  // namespace

void set_freed_object_watch(void (*watch)(const void* object)) {
    g_watch = watch;
}

void tell_freed(const void* object) {
    if (g_watch != nullptr && object != nullptr) g_watch(object);
}

}  // namespace qutil
