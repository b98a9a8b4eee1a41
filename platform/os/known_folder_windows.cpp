#include "platform/os/known_folder.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// The folder identifiers are defined here rather than taken from a library.
#include <initguid.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <string_view>

#include "platform/os/code_page.h"

namespace platform::os {

std::string known_folder(KnownFolder which) {
    const KNOWNFOLDERID& id = which == KnownFolder::fonts ? FOLDERID_Fonts : FOLDERID_RoamingAppData;
    PWSTR wide = nullptr;
    // The folder need not exist: the callers make what they use.
    const HRESULT asked = SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &wide);
    std::string utf8;
    if (SUCCEEDED(asked) && wide != nullptr) {
        const std::wstring_view name(wide);
        if (!platform::utf16_to_utf8(std::u16string(name.begin(), name.end()), utf8)) utf8.clear();
    }
    // The shell's buffer is freed whether or not the call succeeded.
    CoTaskMemFree(wide);
    return utf8;
}

}  // namespace platform::os
