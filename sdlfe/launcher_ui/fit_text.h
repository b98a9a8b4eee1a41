#pragma once
// Text helpers of the launcher's view that need no renderer: shortening a text
// in its middle to a pixel width, widening spaces in small sizes, escaping for
// the button markup, and the markup of one button.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "sdlfe/launcher_ui/ui_screen.h"

namespace sdlfe {

// Width in pixels of a text; required to be set where one is asked for.
using MeasureText = std::function<int(std::string_view)>;

// The text unchanged when it fits `width` or `keep` covers all of it; else its
// first `keep` bytes, then the tail with bytes cut out at two fifths of what
// remains and "..." in their place, the first such candidate that fits; the
// head and "..." when none does. Positions count bytes.
std::string fit_with_ellipsis(std::string_view text, std::size_t keep, int width, const MeasureText& measure);

// Whether spaces are widened in a face of `size_px` pixels whose space is
// `space_width` pixels wide: sizes 1 to 23 with a space narrower than a fifth.
bool spaces_need_widening(int size_px, int space_width);

// Every space byte becomes a no-break space followed by a space.
std::string widen_all_spaces(std::string_view text);

// "&", "<", ">" and the double quote as markup entities.
std::string escape_markup(std::string_view text);

// The markup of one button: its change key and the view's source for the
// button's nodes.
std::string rml_button(const UiButton& button);

// The markup of one holder's group, "gear" buttons in front (the last first),
// the others in their order.
std::string group_markup(const std::vector<UiButton>& group);

}  // namespace sdlfe
