// The Teleport window's place list over any location.qrd bytes read as the
// reader reads an entry: "Current Location" first, every name at most 59
// bytes, and the file text written from the list only with lines that read.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "draxel/qreader/node.h"
#include "korv3/editor_windows/editor_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrdr::Node tree{};
    std::uint32_t used = 0;
    const bool read = qrdr::read_clean_entry(data, size, &tree, &used);
    const float here[3] = {1.0f, 2.0f, 3.0f};
    korv3::TeleportPlace nav;
    nav.name = "Nav Alpha";
    const std::vector<korv3::TeleportPlace> places =
        korv3::teleport_places_of(here, {nav}, read ? &tree : nullptr);
    if (places.size() < 2 || places[0].name != "Current Location" || !places[0].not_saved) std::abort();
    for (const korv3::TeleportPlace& p : places)
        if (p.name.size() > korv3::kPlaceNameBytes && &p != &places[0]) std::abort();
    std::string text;
    std::string refused;
    if (korv3::location_file_text(places, text, &refused)) {
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t lf = text.find('\n', start);
            if (lf == std::string::npos || lf - start > 255) std::abort();
            start = lf + 1;
        }
    }
    if (read) qrdr::free_children(&tree);
    return 0;
}
