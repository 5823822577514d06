#include "platform/detail/sdl_backend.h"

namespace vuro::platform::detail {

std::string sdl_backend::clipboard_text() {
    char* text = SDL_GetClipboardText(); // "" when there is none; the caller frees it
    if (text == nullptr) {
        return std::string();
    }
    std::string copy(text);
    SDL_free(text);
    return copy;
}

bool sdl_backend::set_clipboard_text(const std::string& text) {
    return SDL_SetClipboardText(text.c_str()) == 0;
}

} // namespace vuro::platform::detail
