#pragma once
// The notice of a freed object. Whoever names objects by their address (the
// engine's handles) must forget an object before its memory can hold another:
// the code that frees objects others may name tells the notice from their
// destructors, and the one watch forgets what stood at that address.

namespace qutil {

// The one watch; null: nobody is told.
void set_freed_object_watch(void (*watch)(const void* object));

// Tells the watch that `object` is being freed.
void tell_freed(const void* object);

}  // namespace qutil
