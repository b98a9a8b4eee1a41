#pragma once

// The interface tests' text host for widgets with panels of their own (the
// lab's row bars and location tags): a panel's picture, which the host did
// not load, is freed when the panel gives it back, as the program's host does.

#include <algorithm>

#include "draxel/qimage/texture_archive.h"
#include "draxel/qtwod/tests/text_host.h"

namespace korv3::app_test {

class PanelHost : public qtwod_test::TextHost {
public:
    qimg::Image* release_image(qimg::Image* image) override {
        const bool surface = std::find(surfaces.begin(), surfaces.end(), image) != surfaces.end();
        if (names.find(image) == names.end() && !surface) {
            calls.push_back("release own");
            qimg::free_image(image);
            return nullptr;
        }
        return TextHost::release_image(image);
    }
};

}  // namespace korv3::app_test
