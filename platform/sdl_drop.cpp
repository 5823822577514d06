#include "platform/detail/dropped_files.h"
#include "platform/detail/sdl_backend.h"
#include "platform/detail/windows.h"

namespace vuro::platform::detail {

// SDL reports one event per file between a begin and a complete event; the files of one drop become one
// WM_DROPFILES. A file reported outside such a pair is a drop of its own.
void sdl_backend::translate_drop_event(const SDL_DropEvent& event) {
    // The event's text belongs to whoever takes the event.
    const std::u16string path = event.file != nullptr ? utf8_to_utf16_lenient(event.file) : std::u16string();
    SDL_free(event.file);
    const auto pending = drops_.find(event.windowID);
    switch (event.type) {
    case SDL_DROPBEGIN:
        drops_[event.windowID].clear();
        break;
    case SDL_DROPFILE:
        if (pending != drops_.end()) {
            pending->second.push_back(path);
        } else if (window_object* window = window_for(event.windowID)) {
            files_dropped(window->handle, {path});
        }
        break;
    case SDL_DROPCOMPLETE:
        if (pending != drops_.end()) {
            std::vector<std::u16string> paths = std::move(pending->second);
            drops_.erase(pending);
            window_object* window = window_for(event.windowID);
            if (window != nullptr && !paths.empty()) {
                files_dropped(window->handle, std::move(paths));
            }
        }
        break;
    default: // dropped text is not a file
        break;
    }
}

} // namespace vuro::platform::detail
