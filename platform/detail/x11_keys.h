#pragma once

#include <SDL2/SDL.h>

#include <optional>

namespace vuro::platform::detail {

// For an X key event handed over by SDL as a window-manager event: the virtual key of the letter the key
// types in the keyboard group in use when the event was made ('A'..'Z'), or 0 when it types no Latin
// letter there. Nothing for any other event. SDL keeps its key map of the group that was in use when it
// built it, so a switch of layout inside one keyboard map (the usual way desktops switch) passes it by.
std::optional<int> x11_key_letter(const SDL_SysWMmsg& message);

} // namespace vuro::platform::detail
