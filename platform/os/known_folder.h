#pragma once
// The folders Windows keeps a name for whatever the environment says: the
// user's roaming application data and the system's fonts. Other systems keep
// no such register; their callers read their own variables (XDG, HOME).

#include <string>

namespace platform::os {

enum class KnownFolder {
    roaming_app_data,  // the user's roaming application data (where APPDATA points)
    fonts,             // the system's fonts folder (WINDIR's "Fonts")
};

// The folder as the system names it, in UTF-8, whether or not it exists yet;
// empty when the system names none, or its name is no text (a lone UTF-16
// surrogate), and always on systems without known folders.
std::string known_folder(KnownFolder which);

}  // namespace platform::os
