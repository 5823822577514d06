#pragma once

// The X CLIPBOARD selection, owned on an X connection and a window of the layer's own, beside SDL's:
// other clients' requests for the process's offer are answered inside the pump (TARGETS, TIMESTAMP,
// UTF8_STRING, "text/plain;charset=utf-8" and STRING), texts larger than one request through INCR
// transfers. Another client's text is read on the same connection. Other clients are untrusted: nothing
// they send blocks the pump or changes the offer, and a read waits for them a bounded time.
// Internal to platform/.

#include "platform/detail/backend.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vuro::platform::detail {

class x11_selection {
  public:
    // What the owner asks of the process: the text of an offer rendered on demand (nullopt when it could
    // not be rendered), and the news that another client took the selection.
    struct hooks {
        std::function<std::optional<std::string>()> render;
        std::function<void()> taken;
    };

    // Null when the X display cannot be opened.
    static std::unique_ptr<x11_selection> open(hooks process);
    virtual ~x11_selection() = default;

    // Takes the selection for a new offer; false when the X server did not give it.
    virtual bool offer(const clipboard_offer& offer) = 0;
    // The text of the current offer rendered on demand, once the process rendered it.
    virtual void rendered(const std::string& utf8) = 0;
    // Whether the process's offer still holds the selection (asked of the X server while it believes so).
    virtual bool holds() = 0;
    // True once after the selection went to another client.
    virtual bool take_loss() = 0;
    // The text the offer holds: nullopt for none, or while an offer on demand is not rendered.
    virtual std::optional<std::string> text() const = 0;
    // Answers the requests that arrived (a bounded number per call, the rest at the next) and moves INCR
    // transfers on; never waits for another client. A transfer whose requestor stops reading is dropped
    // after a few seconds.
    virtual void serve() = 0;
    virtual size_t transfers() const = 0;

    // The text of the selection's owner, converted into a property of the layer's window as UTF8_STRING,
    // else as STRING (Latin-1, given as UTF-8); the offer of the process is not converted but known.
    // Nullopt when nobody owns the selection, the owner refuses both or offers no text in them, does not
    // answer within a second, leaves a second between two parts of a large (INCR) text, has not sent all
    // of it five seconds after it was first asked, or sends more than 256 MiB. Requests that arrive
    // meanwhile wait for the next serve(). Where the server tells of new owners (XFixes), a text read whole
    // stands, without asking the owner, until a client takes the selection again or the next serve().
    virtual std::optional<std::string> read_owner_text() = 0;
    // The X window that owns the selection now (None, 0, for none).
    virtual unsigned long owner() = 0;
};

// The ICCCM STRING form of UTF-8 text: Latin-1, each character outside it (and each invalid byte) a '?'.
std::string latin1_from_utf8(std::string_view utf8);
// UTF-8 text from ICCCM STRING (Latin-1).
std::string utf8_from_latin1(std::string_view latin1);

} // namespace vuro::platform::detail
