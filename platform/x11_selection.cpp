#include "platform/detail/x11_selection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

namespace vuro::platform::detail {

namespace {

using steady = std::chrono::steady_clock;

// How long a requestor may leave an INCR chunk unread before its transfer is dropped.
constexpr auto transfer_patience = std::chrono::seconds(5);
// Events handled in one pump: a flood of requests waits for the next pump instead of holding this one.
constexpr int events_per_serve = 64;
// Transfers running at once; a request beyond them is refused.
constexpr size_t most_transfers = 32;
// The fixed part of a ChangeProperty request.
constexpr size_t change_property_header_bytes = 24;
// How long another client may take to answer a read, and to send each part of a large text.
constexpr auto read_patience = std::chrono::seconds(1);
// How long a read may take in all, however promptly each part comes: a local owner sends tens of megabytes
// well within it.
constexpr auto read_time_limit = std::chrono::seconds(5);
// The largest text read from another client: a larger one would hold the process up, and reads as none.
constexpr size_t most_read_bytes = size_t(256) << 20;
// How much of a property one GetProperty request reads, in 32-bit units (1 MiB).
constexpr long read_piece_units = 1 << 18;
// Properties of the layer's window that other clients' texts are read into, one per read: a read that gave
// up leaves its property to the owner that may still send into it, and the next read uses another.
constexpr size_t read_property_count = 4;

// The layer's connection, for the error handler that Xlib keeps for the whole process.
Display* own_display = nullptr;
XErrorHandler previous_error_handler = nullptr;
int error_scopes = 0;

// Errors on the layer's own connection come from other clients' windows and properties (a requestor
// that went away, a property it named wrongly): that answer is lost and nothing else changes. Errors on
// any other connection (SDL's) go to the handler that was there before.
int on_x_error(Display* display, XErrorEvent* error) {
    if (display == own_display) {
        return 0;
    }
    return previous_error_handler != nullptr ? previous_error_handler(display, error) : 0;
}

// Xlib reports an error while the connection it came on is being read, so the layer's handler is in place
// while the layer talks to its connection, whatever another library installed in the meantime; the
// handler found there gets everything else and is put back afterwards.
class error_scope {
  public:
    error_scope() {
        const XErrorHandler found = XSetErrorHandler(on_x_error);
        if (error_scopes++ == 0) {
            previous_error_handler = found;
        }
    }
    ~error_scope() {
        if (--error_scopes == 0) {
            XSetErrorHandler(previous_error_handler);
        }
    }
    error_scope(const error_scope&) = delete;
    error_scope& operator=(const error_scope&) = delete;
};

struct atom_set {
    Atom clipboard;
    Atom targets;
    Atom timestamp;
    Atom utf8_string;
    Atom text_plain_utf8;
    Atom incr;
    Atom time_probe; // the property appended to on the layer's window to learn the server's time
    std::array<Atom, read_property_count> read_properties;
};

atom_set intern_atoms(Display* display) {
    std::array<const char*, 7 + read_property_count> names{"CLIPBOARD",
                                                           "TARGETS",
                                                           "TIMESTAMP",
                                                           "UTF8_STRING",
                                                           "text/plain;charset=utf-8",
                                                           "INCR",
                                                           "VURO_SELECTION_TIME",
                                                           "VURO_SELECTION_READ_0",
                                                           "VURO_SELECTION_READ_1",
                                                           "VURO_SELECTION_READ_2",
                                                           "VURO_SELECTION_READ_3"};
    std::array<Atom, names.size()> atoms{};
    XInternAtoms(display, const_cast<char**>(names.data()), int(names.size()), False, atoms.data());
    return atom_set{atoms[0], atoms[1], atoms[2], atoms[3],
                    atoms[4], atoms[5], atoms[6], {atoms[7], atoms[8], atoms[9], atoms[10]}};
}

// X server times wrap around every 49 days: compared by their signed distance.
bool earlier(Time a, Time b) {
    return int32_t(uint32_t(a) - uint32_t(b)) < 0;
}

// A property read whole: its type, format and bytes (format-32 items as the longs Xlib gives).
struct property_value {
    Atom type = None;
    int format = 0;
    std::string bytes;
};

// How another client answered the layer's request for one target.
struct conversion {
    bool complete = false;           // false: it did not answer or send its text in time, or sent too much
    std::optional<std::string> utf8; // nullopt for a refusal, or an answer that holds no text
};

// One INCR transfer: the requestor deletes the property to ask for the next chunk.
struct transfer {
    Window requestor = None;
    Atom property = None;
    Atom type = None;
    std::shared_ptr<const std::string> data;
    size_t sent = 0;
    steady::time_point deadline;
};

class xlib_selection final : public x11_selection {
  public:
    xlib_selection(Display* display, hooks process)
        : display_(display), process_(std::move(process)), atoms_(intern_atoms(display)),
          chunk_bytes_(size_t(XMaxRequestSize(display)) * 4 - change_property_header_bytes) {
        own_display = display_;
        const error_scope errors;
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        window_ = XCreateWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, 0, InputOnly,
                                CopyFromParent, CWEventMask, &attributes);
        listen_to_owner_changes();
        XFlush(display_);
    }

    ~xlib_selection() override {
        {
            const error_scope errors;
            XCloseDisplay(display_);
        }
        own_display = nullptr;
    }

    bool offer(const clipboard_offer& next) override {
        const error_scope errors;
        offer_ = next;
        utf8_ = next.what == clipboard_offer::kind::text ? std::make_shared<const std::string>(next.utf8)
                                                         : nullptr;
        latin1_.reset();
        ++generation_;
        lost_ = false;
        acquired_ = server_time();
        XSetSelectionOwner(display_, atoms_.clipboard, window_, acquired_);
        held_ = XGetSelectionOwner(display_, atoms_.clipboard) == window_;
        return held_;
    }

    // An owner may set the text more than once while it renders: the last text set is the clipboard's.
    void rendered(const std::string& utf8) override {
        if (offer_.what == clipboard_offer::kind::on_demand) {
            utf8_ = std::make_shared<const std::string>(utf8);
            latin1_.reset();
        }
    }

    bool holds() override {
        const error_scope errors;
        if (held_ && XGetSelectionOwner(display_, atoms_.clipboard) != window_) {
            lose();
        }
        return held_;
    }

    bool take_loss() override { return std::exchange(lost_, false); }

    std::optional<std::string> text() const override {
        return held_ && utf8_ != nullptr ? std::optional<std::string>(*utf8_) : std::nullopt;
    }

    void serve() override {
        // A window procedure that pumps while it renders must not start a second round here.
        if (serving_) {
            return;
        }
        serving_ = true;
        last_read_.reset();
        const error_scope errors;
        int handled = 0;
        for (; handled < events_per_serve && XPending(display_) > 0; ++handled) {
            XEvent event;
            XNextEvent(display_, &event);
            handle(event);
        }
        // A transfer is stale only once every deletion that came for it was handled: a requestor that asked
        // in time keeps its transfer however long the process went without pumping.
        if (handled < events_per_serve) {
            drop_stale_transfers();
        }
        XFlush(display_);
        serving_ = false;
    }

    size_t transfers() const override { return transfers_.size(); }

    std::optional<std::string> read_owner_text() override {
        const error_scope errors;
        const Window owner = XGetSelectionOwner(display_, atoms_.clipboard);
        if (owner == None) {
            return std::nullopt;
        }
        // Never converted from the layer's own window, which answers only inside the pump.
        if (owner == window_) {
            return text();
        }
        take_owner_changes();
        if (last_read_ && last_read_->owner == owner) {
            return last_read_->utf8;
        }
        last_read_.reset();
        const steady::time_point limit = steady::now() + read_time_limit;
        conversion got = convert(atoms_.utf8_string, limit);
        if (got.complete && !got.utf8) {
            got = convert(XA_STRING, limit);
        }
        if (!got.complete) {
            read_index_ = (read_index_ + 1) % read_property_count;
        } else if (owner_change_event_ != 0 && got.utf8) {
            // A refusal may be the owner's state of the moment (too many transfers, a failed rendering).
            last_read_ = last_read{owner, *got.utf8};
        }
        return got.utf8;
    }

    unsigned long owner() override {
        const error_scope errors;
        return XGetSelectionOwner(display_, atoms_.clipboard);
    }

  private:
    // A client that changes its text normally takes the selection again, and the server tells every client
    // that asked through XFixes, so a text read whole stands until then, but no longer than until the next
    // pump: some owners change their text without taking the selection again. Without XFixes every read
    // asks.
    void listen_to_owner_changes() {
        int event_base = 0, error_base = 0, major = 1, minor = 0;
        if (!XFixesQueryExtension(display_, &event_base, &error_base) ||
            !XFixesQueryVersion(display_, &major, &minor)) {
            return;
        }
        XFixesSelectSelectionInput(display_, window_, atoms_.clipboard,
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
        owner_change_event_ = event_base + XFixesSelectionNotify;
    }

    // Any news of owners that reached the connection ends the text read before; the round trip that asked
    // for the owner brought every change the server made before it. News that comes during a read stays
    // queued and ends that read's text at the next call.
    void take_owner_changes() {
        XEvent event;
        while (owner_change_event_ != 0 && XCheckTypedEvent(display_, owner_change_event_, &event)) {
            last_read_.reset();
        }
    }

    void lose() {
        held_ = false;
        lost_ = true;
        offer_ = clipboard_offer{};
        utf8_.reset();
        latin1_.reset();
    }

    // The server's time now: a change of the layer's own window comes back with its time stamp.
    Time server_time() {
        XChangeProperty(display_, window_, atoms_.time_probe, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XSync(display_, False);
        XEvent event;
        return XCheckIfEvent(display_, &event, is_time_probe, reinterpret_cast<XPointer>(this))
                   ? event.xproperty.time
                   : CurrentTime;
    }

    static Bool is_time_probe(Display*, XEvent* event, XPointer self) {
        const auto* selection = reinterpret_cast<const xlib_selection*>(self);
        return event->type == PropertyNotify && event->xproperty.window == selection->window_ &&
               event->xproperty.atom == selection->atoms_.time_probe;
    }

    // The events of a read: the owners' SelectionNotify and the changes of the read's own property. Those
    // of the properties of reads that gave up stay queued for serve(), which passes them over.
    static Bool is_read_event(Display*, XEvent* event, XPointer self) {
        const auto* selection = reinterpret_cast<const xlib_selection*>(self);
        if (event->type == SelectionNotify) {
            return event->xselection.requestor == selection->window_ &&
                   event->xselection.selection == selection->atoms_.clipboard;
        }
        return event->type == PropertyNotify && event->xproperty.window == selection->window_ &&
               event->xproperty.atom == selection->read_property();
    }

    Atom read_property() const { return atoms_.read_properties[read_index_]; }

    bool read_property_exists() {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        const bool read = XGetWindowProperty(display_, window_, read_property(), 0, 0, False, AnyPropertyType,
                                             &type, &format, &count, &left, &data) == Success;
        XFree(data);
        return read && type != None;
    }

    // A property that exists holds what the owner of a read that gave up sent late, and deleting it would
    // ask that owner for more: the read goes to the next one. Only when every one holds such a part is the
    // one given up longest ago (the one it started from) emptied for the read.
    void choose_read_property() {
        for (size_t tried = 0; tried < read_property_count; ++tried) {
            if (!read_property_exists()) {
                return;
            }
            read_index_ = (read_index_ + 1) % read_property_count;
        }
        XDeleteProperty(display_, window_, read_property());
    }

    // Takes the next event of a read, leaving every other event queued in its order for serve(): the
    // requests that arrive meanwhile are answered at the next pump. False when none came in time.
    bool next_read_event(XEvent& event, steady::time_point deadline) {
        for (;;) {
            if (XCheckIfEvent(display_, &event, is_read_event, reinterpret_cast<XPointer>(this))) {
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now());
            if (left.count() <= 0) {
                return false;
            }
            pollfd connection{ConnectionNumber(display_), POLLIN, 0};
            poll(&connection, 1, int(left.count()));
        }
    }

    // Asks the owner for the selection as the target and takes its answer, giving up at the limit. Answers
    // to earlier reads that gave up name their own properties, and are passed over.
    conversion convert(Atom target, steady::time_point limit) {
        choose_read_property();
        const Time asked = server_time();
        XConvertSelection(display_, atoms_.clipboard, target, read_property(), window_, asked);
        XFlush(display_);
        const steady::time_point deadline = std::min(steady::now() + read_patience, limit);
        XEvent event;
        while (next_read_event(event, deadline)) {
            const XSelectionEvent& reply = event.xselection;
            if (event.type != SelectionNotify || reply.target != target ||
                (reply.time != asked && reply.time != CurrentTime)) {
                continue;
            }
            if (reply.property == None) {
                return conversion{true, std::nullopt};
            }
            if (reply.property == read_property()) {
                return receive(limit);
            }
        }
        return conversion{};
    }

    // The text the owner put in the read property: whole, or a part at a time (INCR).
    conversion receive(steady::time_point limit) {
        const std::optional<property_value> value = take_read_property(most_read_bytes);
        if (!value) {
            // A whole answer that could not be taken (too large): no owner waits for its deletion.
            XDeleteProperty(display_, window_, read_property());
            return conversion{};
        }
        return value->type == atoms_.incr ? receive_parts(limit) : conversion{true, text_of(*value)};
    }

    // Deleting the INCR property asked for the first part; each deletion of a part asks for the next, and an
    // empty part ends the text.
    conversion receive_parts(steady::time_point limit) {
        property_value whole;
        steady::time_point deadline = std::min(steady::now() + read_patience, limit);
        XEvent event;
        while (next_read_event(event, deadline)) {
            if (event.type != PropertyNotify || event.xproperty.state != PropertyNewValue) {
                continue;
            }
            std::optional<property_value> part = take_read_property(most_read_bytes - whole.bytes.size());
            if (!part) {
                break;
            }
            // A change already read with the one before it.
            if (part->type == None) {
                continue;
            }
            if (part->bytes.empty()) {
                return conversion{true, text_of(whole)};
            }
            whole.type = part->type;
            whole.format = part->format;
            whole.bytes += part->bytes;
            deadline = std::min(steady::now() + read_patience, limit);
        }
        // Given up: the property is left as it is, since deleting it would ask the owner for another part.
        return conversion{};
    }

    // Reads the read property whole and deletes it: type None when it is missing, nullopt when it holds more
    // than limit bytes (it is left as it is) or cannot be read.
    std::optional<property_value> take_read_property(size_t limit) {
        property_value value;
        for (;;) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, left = 0;
            unsigned char* data = nullptr;
            // Deleted with the request that reads its end.
            if (XGetWindowProperty(display_, window_, read_property(), long(value.bytes.size() / 4),
                                   read_piece_units, True, AnyPropertyType, &type, &format, &count, &left,
                                   &data) != Success) {
                return std::nullopt;
            }
            if (type == None) {
                XFree(data);
                return property_value{};
            }
            const size_t unit = format == 32 ? sizeof(long) : size_t(format / 8);
            const size_t size = count * unit;
            // Only bytes are read a piece at a time: the offset counts 32-bit units of the server's.
            const bool fits =
                size <= limit - std::min(limit, value.bytes.size()) && (format == 8 || left == 0);
            if (fits && data != nullptr) {
                value.bytes.append(reinterpret_cast<const char*>(data), size);
            }
            XFree(data);
            if (!fits) {
                return std::nullopt;
            }
            value.type = type;
            value.format = format;
            if (left == 0) {
                return value;
            }
        }
    }

    // UTF8_STRING as it is, STRING from Latin-1; any other type holds no text.
    std::optional<std::string> text_of(const property_value& value) const {
        if (value.format != 8) {
            return std::nullopt;
        }
        if (value.type == atoms_.utf8_string) {
            return value.bytes;
        }
        if (value.type == XA_STRING) {
            return utf8_from_latin1(value.bytes);
        }
        return std::nullopt;
    }

    void handle(const XEvent& event) {
        if (event.type == owner_change_event_) {
            last_read_.reset();
            return;
        }
        switch (event.type) {
        case SelectionRequest:
            answer(event.xselectionrequest);
            break;
        case SelectionClear:
            // A clear that an offer made since then overtook is stale: the selection is asked for.
            if (event.xselectionclear.window == window_ &&
                event.xselectionclear.selection == atoms_.clipboard && held_ && !holds()) {
                process_.taken();
            }
            break;
        case PropertyNotify:
            if (event.xproperty.state == PropertyDelete) {
                continue_transfer(event.xproperty.window, event.xproperty.atom);
            }
            break;
        case DestroyNotify:
            // Any client can send a DestroyNotify of its own making; only the server's are news.
            if (!event.xany.send_event) {
                drop_transfers_to(event.xdestroywindow.window);
            }
            break;
        default:
            break;
        }
    }

    // Every request gets its SelectionNotify; a refusal names no property.
    void answer(const XSelectionRequestEvent& request) {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = display_;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = None;
        // Clients older than the conventions name no property: the target stands for it.
        const Atom property = request.property != None ? request.property : request.target;
        // A requestor asking again on a property has given up the transfer into it, whose parts would
        // otherwise follow the new answer into the property.
        drop_transfer(request.requestor, property);
        if (acceptable(request) && property != None &&
            write_answer(request.requestor, property, request.target)) {
            reply.property = property;
        }
        if (request.requestor != None) {
            XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        }
    }

    bool acceptable(const XSelectionRequestEvent& request) const {
        // The layer's own window is never a requestor: its event mask would be changed by a transfer.
        return held_ && request.owner == window_ && request.selection == atoms_.clipboard &&
               request.requestor != None && request.requestor != window_ &&
               (request.time == CurrentTime || !earlier(request.time, acquired_));
    }

    bool has_text() const { return offer_.what != clipboard_offer::kind::nothing; }

    bool write_answer(Window requestor, Atom property, Atom target) {
        if (target == atoms_.targets) {
            std::vector<Atom> offered{atoms_.targets, atoms_.timestamp};
            if (has_text()) {
                offered.insert(offered.end(), {atoms_.utf8_string, atoms_.text_plain_utf8, XA_STRING});
            }
            XChangeProperty(display_, requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered.data()), int(offered.size()));
            return true;
        }
        if (target == atoms_.timestamp) {
            const long stamp = long(acquired_);
            XChangeProperty(display_, requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&stamp), 1);
            return true;
        }
        if (target != atoms_.utf8_string && target != atoms_.text_plain_utf8 && target != XA_STRING) {
            return false;
        }
        // Rendering is the owner's once per offer: a request that could not take the text asks for none.
        if (needs_rendering() && !can_take(requestor, property)) {
            return false;
        }
        const std::shared_ptr<const std::string> data = text_for(target);
        if (data == nullptr) {
            return false;
        }
        const Atom type = target == XA_STRING ? XA_STRING : target;
        if (data->size() <= chunk_bytes_) {
            XChangeProperty(display_, requestor, property, type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(data->data()), int(data->size()));
            return true;
        }
        return start_transfer(requestor, property, type, data);
    }

    bool needs_rendering() const {
        return utf8_ == nullptr && offer_.what == clipboard_offer::kind::on_demand;
    }

    // The requestor window exists and the property is an atom (a failed check is an X error, ignored).
    bool can_take(Window requestor, Atom property) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display_, requestor, &attributes) == 0) {
            return false;
        }
        char* name = XGetAtomName(display_, property);
        if (name == nullptr) {
            return false;
        }
        XFree(name);
        return true;
    }

    // The offer's text in the target's encoding, rendered first when it is offered on demand.
    std::shared_ptr<const std::string> text_for(Atom target) {
        if (needs_rendering()) {
            const uint64_t asked_for = generation_;
            std::optional<std::string> text = process_.render();
            // The process may have made a new offer while it rendered; that one is answered as it is.
            if (text && generation_ == asked_for && utf8_ == nullptr) {
                utf8_ = std::make_shared<const std::string>(std::move(*text));
            }
        }
        if (utf8_ == nullptr || target != XA_STRING) {
            return utf8_;
        }
        if (latin1_ == nullptr) {
            latin1_ = std::make_shared<const std::string>(latin1_from_utf8(*utf8_));
        }
        return latin1_;
    }

    bool start_transfer(Window requestor, Atom property, Atom type, std::shared_ptr<const std::string> data) {
        drop_transfer(requestor, property);
        if (transfers_.size() >= most_transfers) {
            return false;
        }
        // Listening before the INCR property is written, so that its deletion is not missed.
        XSelectInput(display_, requestor, PropertyChangeMask | StructureNotifyMask);
        const long size = long(std::min<size_t>(data->size(), UINT32_MAX));
        XChangeProperty(display_, requestor, property, atoms_.incr, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        transfers_.push_back(
            transfer{requestor, property, type, std::move(data), 0, steady::now() + transfer_patience});
        return true;
    }

    // The requestor took the last chunk: the next one, or the empty chunk that ends the transfer.
    void continue_transfer(Window requestor, Atom property) {
        auto found = std::find_if(transfers_.begin(), transfers_.end(), [&](const transfer& t) {
            return t.requestor == requestor && t.property == property;
        });
        if (found == transfers_.end()) {
            return;
        }
        const size_t size = std::min(chunk_bytes_, found->data->size() - found->sent);
        XChangeProperty(display_, requestor, property, found->type, 8, PropModeAppend,
                        reinterpret_cast<const unsigned char*>(found->data->data() + found->sent), int(size));
        found->sent += size;
        found->deadline = steady::now() + transfer_patience;
        if (size == 0) {
            transfers_.erase(found);
            stop_listening(requestor);
        }
    }

    // Only a window that had a transfer stops being listened to: any request or event may name any window,
    // the layer's own among them.
    void drop_transfer(Window requestor, Atom property) {
        if (std::erase_if(transfers_, [&](const transfer& t) {
                return t.requestor == requestor && t.property == property;
            }) > 0) {
            stop_listening(requestor);
        }
    }

    void drop_transfers_to(Window requestor) {
        if (std::erase_if(transfers_, [&](const transfer& t) { return t.requestor == requestor; }) > 0) {
            stop_listening(requestor);
        }
    }

    void drop_stale_transfers() {
        const steady::time_point now = steady::now();
        std::vector<Window> requestors;
        std::erase_if(transfers_, [&](const transfer& t) {
            if (t.deadline > now) {
                return false;
            }
            requestors.push_back(t.requestor);
            return true;
        });
        for (Window requestor : requestors) {
            stop_listening(requestor);
        }
    }

    // The layer's own window keeps its PropertyChangeMask whatever names it: its reads and the server's time
    // come through it.
    void stop_listening(Window requestor) {
        if (requestor == window_) {
            return;
        }
        const bool still_used = std::any_of(transfers_.begin(), transfers_.end(),
                                            [&](const transfer& t) { return t.requestor == requestor; });
        if (!still_used) {
            XSelectInput(display_, requestor, NoEventMask);
        }
    }

    Display* display_;
    hooks process_;
    atom_set atoms_;
    size_t chunk_bytes_; // the most one ChangeProperty carries without BIG-REQUESTS
    Window window_ = None;
    clipboard_offer offer_;
    std::shared_ptr<const std::string> utf8_;   // the offer's text, once known
    std::shared_ptr<const std::string> latin1_; // its STRING form, once asked for
    uint64_t generation_ = 0;                   // offers made
    int owner_change_event_ = 0;                // XFixes' event type for the selection's owners; 0 without
    struct last_read {
        Window owner;
        std::string utf8;
    };
    // The last text read whole, until its owner changes or the next pump.
    std::optional<last_read> last_read_;
    size_t read_index_ = 0;                     // the property the next read goes to
    Time acquired_ = CurrentTime;
    bool held_ = false;
    bool lost_ = false;
    bool serving_ = false;
    std::vector<transfer> transfers_;
};

// The length of the UTF-8 sequence a lead byte starts, 0 for a byte that starts none.
size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    return lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
}

} // namespace

std::unique_ptr<x11_selection> x11_selection::open(hooks process) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return nullptr;
    }
    return std::make_unique<xlib_selection>(display, std::move(process));
}

std::string utf8_from_latin1(std::string_view latin1) {
    std::string utf8;
    utf8.reserve(latin1.size());
    for (const char byte : latin1) {
        const auto code = static_cast<unsigned char>(byte);
        if (code < 0x80) {
            utf8.push_back(byte);
        } else {
            utf8.push_back(char(0xC0 | (code >> 6)));
            utf8.push_back(char(0x80 | (code & 0x3F)));
        }
    }
    return utf8;
}

std::string latin1_from_utf8(std::string_view utf8) {
    std::string latin1;
    latin1.reserve(utf8.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t position = 0;
    while (position < utf8.size()) {
        const size_t length = sequence_length(bytes[position]);
        bool whole = length != 0 && position + length <= utf8.size();
        for (size_t i = 1; whole && i < length; ++i) {
            whole = (bytes[position + i] & 0xC0) == 0x80;
        }
        if (!whole) {
            latin1.push_back('?');
            ++position;
            continue;
        }
        // Only two-byte sequences led by 0xC2 or 0xC3 stay inside Latin-1.
        if (length == 1) {
            latin1.push_back(char(bytes[position]));
        } else if (length == 2 && bytes[position] <= 0xC3) {
            latin1.push_back(char(((bytes[position] & 0x1F) << 6) | (bytes[position + 1] & 0x3F)));
        } else {
            latin1.push_back('?');
        }
        position += length;
    }
    return latin1;
}

} // namespace vuro::platform::detail
