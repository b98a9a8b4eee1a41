#include "platform/os/code_page.h"

#include <windows.h>

namespace platform {

int ansi_code_page() {
    return static_cast<int>(GetACP());
}

int code_page_of_charset(std::string_view) {
    return 0;
}

}  // namespace platform
