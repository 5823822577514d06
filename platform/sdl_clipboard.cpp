#include "platform/detail/clipboard.h"
#include "platform/detail/sdl_backend.h"

namespace vuro::platform::detail {

namespace {

std::string sdl_clipboard_text() {
    char* text = SDL_GetClipboardText(); // "" when there is none; the caller frees it
    if (text == nullptr) {
        return std::string();
    }
    std::string copy(text);
    SDL_free(text);
    return copy;
}

} // namespace

// SDL's X11 clipboard has no rendering on demand, and its window answers every request with the text
// it was given; the layer's own selection owner serves the process's offers instead, so that one owner
// serves them all and none of the process's offers looks like another client taking the clipboard. It is
// made at the first offer or read.
x11_selection* sdl_backend::own_selection() {
    if (selection_ == nullptr && !selection_failed_ && driver_ == "x11") {
        selection_ = x11_selection::open({clipboard_text_for_window_system, clipboard_taken_by_other_client});
        selection_failed_ = selection_ == nullptr;
    }
    return selection_.get();
}

void sdl_backend::serve_clipboard_requests() {
    if (selection_ != nullptr) {
        selection_->serve();
    }
}

// Without a selection of its own (other window systems), an offer on demand is the empty text until it is
// rendered, as SDL has no rendering on demand.
void sdl_backend::offer_clipboard(const clipboard_offer& offer) {
    if (x11_selection* selection = own_selection()) {
        selection->offer(offer);
        return;
    }
    const std::string text = offer.what == clipboard_offer::kind::text ? offer.utf8 : std::string();
    SDL_SetClipboardText(text.c_str());
    known_clipboard_text_ = text;
}

void sdl_backend::clipboard_offer_rendered(const std::string& utf8) {
    if (selection_ != nullptr) {
        selection_->rendered(utf8);
        return;
    }
    SDL_SetClipboardText(utf8.c_str());
    known_clipboard_text_ = utf8;
}

// While the layer's selection holds the clipboard nothing changed, and the owner is not asked: that is the
// layer's own window, which answers only inside the pump. Otherwise the text read stands for the
// clipboard's state.
std::optional<std::string> sdl_backend::clipboard_changed_elsewhere() {
    bool taken = false;
    if (x11_selection* selection = own_selection()) {
        if (selection->holds()) {
            return std::nullopt;
        }
        taken = selection->take_loss();
    }
    std::string text = other_client_text();
    if (!taken && known_clipboard_text_ == text) {
        return std::nullopt;
    }
    known_clipboard_text_ = text;
    return text;
}

std::string sdl_backend::clipboard_text() {
    if (selection_ != nullptr && selection_->holds()) {
        return selection_->text().value_or(std::string());
    }
    return other_client_text();
}

// On X11 SDL's read asks only for UTF8_STRING, takes no INCR transfer and answers a refusal with the text
// it read before, so another client's text is read on the layer's own connection; SDL still reads the
// text its own window holds, which that window answers for only inside SDL's pump.
std::string sdl_backend::other_client_text() {
    x11_selection* selection = own_selection();
    if (selection == nullptr || (sdl_selection_window_ != 0 && selection->owner() == sdl_selection_window_)) {
        return sdl_clipboard_text();
    }
    return selection->read_owner_text().value_or(std::string());
}

bool sdl_backend::copy_as_other_client(const std::string& utf8) {
    if (SDL_SetClipboardText(utf8.c_str()) != 0) {
        return false;
    }
    if (x11_selection* selection = own_selection()) {
        // SDL's read asks the X server for the owner, which sends its change of owner on its way first.
        sdl_clipboard_text();
        sdl_selection_window_ = selection->owner();
    }
    return true;
}

size_t sdl_backend::clipboard_transfers() {
    return selection_ != nullptr ? selection_->transfers() : 0;
}

} // namespace vuro::platform::detail
