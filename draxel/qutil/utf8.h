#pragma once
// The engine's text readers write code points with the program's one UTF-8
// encoder.

#include "platform/utf8.h"

namespace qutl {

using platform::append_utf8;

}  // namespace qutl
