// A raw X client that asks for the CLIPBOARD selection the way careless or hostile clients do, for the
// end-to-end clipboard test. One mode per run; it prints one line and exits with status 0, or 1 when the
// owner did not answer within 5 seconds:
//   old-client    asks for UTF8_STRING without naming a property: prints "old-client <text>" or
//                 "old-client refused"
//   incr-vanish   asks for UTF8_STRING, takes the first chunk of the INCR transfer and goes away in the
//                 middle: prints "incr <size>" (the size the owner announced; "whole <size>" when it sent
//                 the text at once, "refused" when it refused)
//   incr-stall    asks for UTF8_STRING and stays without reading a chunk until its standard input closes:
//                 prints what incr-vanish prints
//   malformed     sends the owner synthetic requests with a window that does not exist, no requestor, the
//                 owner's own window as requestor, a property that is no atom, a target that is no atom,
//                 another selection, another owner and a time before the owner took the selection, then a
//                 real request from a window destroyed at once: prints "malformed replies=<n> refused=<n>"
//                 for the replies that reached this client
//   own-image     takes the selection and offers only image/png: answers TARGETS and refuses every other
//                 target (image/png among them)
//   own-latin1    takes the selection and offers only STRING, "caf\xe9 \x80\xff" (Latin-1), refusing
//                 UTF8_STRING
//   own-silent    takes the selection and never answers a request
//   own-trickle   takes the selection and answers UTF8_STRING through INCR in 16 parts of 5 bytes, each sent
//                 half a second after the requestor asked for it
//   own-paced     takes the selection and answers UTF8_STRING through INCR in 4 parts of "paced\n", each
//                 written in two halves 0.4 seconds after the requestor asked for it
//   own-unstamped takes the selection and answers UTF8_STRING with "unstamped", its answers carrying
//                 CurrentTime instead of the time of the request
//   own-incr-late takes the selection and answers UTF8_STRING through INCR in 1000 parts of "stale\n": the
//                 first 1.5 seconds after the requestor asked for it, each later one as soon as it is asked
//                 for
//   own-overtaken takes the selection and holds back its answer to the first UTF8_STRING request; 1.2 seconds
//                 later a second window of the probe takes the selection and answers UTF8_STRING with
//                 "fresh". The held-back answer ("stale", with its request's time) is written between the
//                 text of the second window's first answer and its SelectionNotify, as a slow owner's answer
//                 can land.
//   own-counted   takes the selection and answers UTF8_STRING with "answer <n>", n counting those requests
//                 from 1; each SIGUSR1 makes it take the selection again on the same window, as an owner
//                 whose text changed does. TIMESTAMP is answered with the number of times it took it.
//   The own-* modes print "owns" once they own the selection and serve it until another client takes it
//   (then they print "cleared") or for 20 seconds at most; the INCR modes go on sending the parts asked for
//   after that.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using steady = std::chrono::steady_clock;

constexpr auto answer_patience = std::chrono::seconds(5);
// How long an own-* mode serves at most, so that a probe nobody ends does not outlive its test for long.
constexpr auto owner_lifetime = std::chrono::seconds(20);
// Ids that no client has been given: the server hands out far smaller ones.
constexpr Window missing_window = 0x1FFFFFFF;
constexpr Atom missing_atom = 0x7FFFFFF;

int ignore_errors(Display*, XErrorEvent*) {
    return 0;
}

// Takes events until one matches or the patience runs out.
bool wait_for(Display* display, XEvent& event, const std::function<bool(const XEvent&)>& wanted) {
    const steady::time_point deadline = steady::now() + answer_patience;
    while (steady::now() < deadline) {
        while (XPending(display) > 0) {
            XNextEvent(display, &event);
            if (wanted(event)) {
                return true;
            }
        }
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, 50);
    }
    return false;
}

bool selection_notify(const XEvent& event) {
    return event.type == SelectionNotify;
}

struct client {
    Display* display = nullptr;
    Window window = None;
    Atom clipboard = None;
    Atom utf8 = None;
    Atom incr = None;
    Atom property = None;
    bool unstamped = false; // answers carry CurrentTime instead of their request's time
};

client connect() {
    client c;
    c.display = XOpenDisplay(nullptr);
    if (c.display == nullptr) {
        return c;
    }
    XSetErrorHandler(ignore_errors);
    c.window = XCreateSimpleWindow(c.display, DefaultRootWindow(c.display), 0, 0, 1, 1, 0, 0, 0);
    c.clipboard = XInternAtom(c.display, "CLIPBOARD", False);
    c.utf8 = XInternAtom(c.display, "UTF8_STRING", False);
    c.incr = XInternAtom(c.display, "INCR", False);
    c.property = XInternAtom(c.display, "VURO_PROBE", False);
    return c;
}

int old_client(client& c) {
    XConvertSelection(c.display, c.clipboard, c.utf8, None, c.window, CurrentTime);
    XEvent event;
    if (!wait_for(c.display, event, selection_notify)) {
        return 1;
    }
    if (event.xselection.property == None) {
        std::printf("old-client refused\n");
        return 0;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(c.display, c.window, event.xselection.property, 0, 1 << 20, True, AnyPropertyType,
                       &type, &format, &count, &left, &data);
    std::printf("old-client %s\n",
                data != nullptr ? std::string(reinterpret_cast<char*>(data), count).c_str() : "");
    XFree(data);
    return 0;
}

bool chunk_written(const client& c, const XEvent& event) {
    return event.type == PropertyNotify && event.xproperty.window == c.window &&
           event.xproperty.atom == c.property && event.xproperty.state == PropertyNewValue;
}

// Asks for the text and reports how the owner started to answer; with chunks_to_take, asks for that many
// chunks of an INCR transfer and leaves the last one unread.
int start_incr(client& c, int chunks_to_take) {
    XSelectInput(c.display, c.window, PropertyChangeMask);
    XConvertSelection(c.display, c.clipboard, c.utf8, c.property, c.window, CurrentTime);
    XEvent event;
    if (!wait_for(c.display, event, selection_notify)) {
        return 1;
    }
    if (event.xselection.property == None) {
        std::printf("refused\n");
        return 0;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(c.display, c.window, c.property, 0, 1, False, AnyPropertyType, &type, &format, &count,
                       &left, &data);
    const bool incr = type == c.incr && format == 32 && count == 1;
    const long announced = incr ? *reinterpret_cast<long*>(data) : long(count * size_t(format / 8) + left);
    XFree(data);
    for (int chunk = 0; incr && chunk < chunks_to_take; ++chunk) {
        XDeleteProperty(c.display, c.window, c.property);
        if (!wait_for(c.display, event, [&c](const XEvent& e) { return chunk_written(c, e); })) {
            return 1;
        }
    }
    std::printf("%s %ld\n", incr ? "incr" : "whole", announced);
    std::fflush(stdout);
    return 0;
}

int stall(client& c) {
    const int status = start_incr(c, 0);
    char byte;
    while (read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return status;
}

XSelectionRequestEvent request_to(const client& c, Window owner) {
    XSelectionRequestEvent request{};
    request.type = SelectionRequest;
    request.display = c.display;
    request.owner = owner;
    request.requestor = c.window;
    request.selection = c.clipboard;
    request.target = c.utf8;
    request.property = c.property;
    request.time = CurrentTime;
    return request;
}

int malformed(client& c) {
    const Window owner = XGetSelectionOwner(c.display, c.clipboard);
    if (owner == None) {
        return 1;
    }
    const std::function<void(XSelectionRequestEvent&)> changes[] = {
        [](XSelectionRequestEvent& r) { r.requestor = missing_window; },
        [](XSelectionRequestEvent& r) { r.requestor = None; },
        [owner](XSelectionRequestEvent& r) { r.requestor = owner; },
        [](XSelectionRequestEvent& r) { r.property = missing_atom; },
        [](XSelectionRequestEvent& r) { r.target = missing_atom; },
        [](XSelectionRequestEvent& r) { r.selection = XA_PRIMARY; },
        [&c](XSelectionRequestEvent& r) { r.owner = c.window; },
        [](XSelectionRequestEvent& r) { r.time = 1; },
    };
    // The requests that name this client's window get a reply here.
    const int expected_replies = 5;
    for (const auto& change : changes) {
        XSelectionRequestEvent request = request_to(c, owner);
        change(request);
        XSendEvent(c.display, owner, False, NoEventMask, reinterpret_cast<XEvent*>(&request));
    }
    const Window vanishing =
        XCreateSimpleWindow(c.display, DefaultRootWindow(c.display), 0, 0, 1, 1, 0, 0, 0);
    XConvertSelection(c.display, c.clipboard, c.utf8, c.property, vanishing, CurrentTime);
    XDestroyWindow(c.display, vanishing);
    XSync(c.display, False);
    int replies = 0, refused = 0;
    XEvent event;
    while (replies < expected_replies && wait_for(c.display, event, [&](const XEvent& e) {
               return e.type == SelectionNotify && e.xselection.requestor == c.window;
           })) {
        ++replies;
        refused += event.xselection.property == None ? 1 : 0;
    }
    std::printf("malformed replies=%d refused=%d\n", replies, refused);
    return 0;
}

// An owner offering only some targets: TARGETS lists them, each is answered with its bytes (refused when
// it has none), and every other target is refused.
struct offered_target {
    Atom target;
    Atom type;
    std::optional<std::string> bytes;
};

// The SelectionNotify that answers a request: a refusal names no property.
void notify(const client& c, const XSelectionRequestEvent& request, Atom property) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = c.unstamped ? CurrentTime : request.time;
    reply.property = property;
    XSendEvent(c.display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(c.display);
}

void write_text(const client& c, const XSelectionRequestEvent& request, Atom type, const std::string& bytes) {
    XChangeProperty(c.display, request.requestor, request.property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
}

void answer_request(const client& c, const XSelectionRequestEvent& request, Atom targets,
                    const std::vector<offered_target>& offered) {
    Atom answered = None;
    const Atom property = request.property != None ? request.property : request.target;
    if (request.target == targets) {
        std::vector<Atom> names{targets};
        for (const offered_target& item : offered) {
            names.push_back(item.target);
        }
        XChangeProperty(c.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(names.data()), int(names.size()));
        answered = property;
    }
    for (const offered_target& item : offered) {
        if (request.target == item.target && item.bytes) {
            XChangeProperty(c.display, request.requestor, property, item.type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(item.bytes->data()),
                            int(item.bytes->size()));
            answered = property;
        }
    }
    notify(c, request, answered);
}

// Serves the selection with the targets offered; nullopt answers nothing at all.
int own(client& c, const std::optional<std::vector<offered_target>>& offered) {
    XSetSelectionOwner(c.display, c.clipboard, c.window, CurrentTime);
    if (XGetSelectionOwner(c.display, c.clipboard) != c.window) {
        return 1;
    }
    std::printf("owns\n");
    std::fflush(stdout);
    const Atom targets = XInternAtom(c.display, "TARGETS", False);
    const steady::time_point end = steady::now() + owner_lifetime;
    while (steady::now() < end) {
        while (XPending(c.display) > 0) {
            XEvent event;
            XNextEvent(c.display, &event);
            if (event.type == SelectionRequest && offered) {
                answer_request(c, event.xselectionrequest, targets, *offered);
            } else if (event.type == SelectionClear) {
                std::printf("cleared\n");
                return 0;
            }
        }
        pollfd connection{ConnectionNumber(c.display), POLLIN, 0};
        poll(&connection, 1, 50);
    }
    return 0;
}

// An owner that sends its text through INCR, a part at a time, each part a while after it was asked for.
struct incr_pace {
    std::string part;             // the bytes of every part
    int parts;                    // parts before the empty one that ends the text
    steady::duration first_delay; // from the deletion of the INCR property to the first part
    steady::duration later_delay; // from the deletion of a part to the next
    bool split = false;           // each part is written in two appends, its halves
};

struct incr_transfer {
    Window requestor;
    Atom property;
    int sent = 0;
    std::optional<steady::time_point> due; // when the part asked for goes out; none while nothing is asked
};

void start_incr_transfer(const client& c, const XSelectionRequestEvent& request, const incr_pace& pace,
                         std::vector<incr_transfer>& transfers) {
    if (request.target != c.utf8 || request.property == None) {
        notify(c, request, None);
        return;
    }
    XSelectInput(c.display, request.requestor, PropertyChangeMask);
    const long size = long(pace.part.size()) * pace.parts;
    XChangeProperty(c.display, request.requestor, request.property, c.incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    transfers.push_back(incr_transfer{request.requestor, request.property, 0, std::nullopt});
    notify(c, request, request.property);
}

// Sends the parts that are due; a transfer ends with its empty part.
void send_due_parts(const client& c, const incr_pace& pace, std::vector<incr_transfer>& transfers) {
    const steady::time_point now = steady::now();
    for (incr_transfer& t : transfers) {
        if (!t.due || *t.due > now) {
            continue;
        }
        const std::string bytes = t.sent < pace.parts ? pace.part : std::string();
        const size_t first = pace.split ? bytes.size() / 2 : bytes.size();
        XChangeProperty(c.display, t.requestor, t.property, c.utf8, 8, PropModeAppend,
                        reinterpret_cast<const unsigned char*>(bytes.data()), int(first));
        if (first < bytes.size()) {
            XChangeProperty(c.display, t.requestor, t.property, c.utf8, 8, PropModeAppend,
                            reinterpret_cast<const unsigned char*>(bytes.data() + first),
                            int(bytes.size() - first));
        }
        t.due.reset();
        ++t.sent;
    }
    std::erase_if(transfers, [&](const incr_transfer& t) { return t.sent > pace.parts; });
    XFlush(c.display);
}

int own_incr(client& c, const incr_pace& pace) {
    XSetSelectionOwner(c.display, c.clipboard, c.window, CurrentTime);
    if (XGetSelectionOwner(c.display, c.clipboard) != c.window) {
        return 1;
    }
    std::printf("owns\n");
    std::fflush(stdout);
    std::vector<incr_transfer> transfers;
    const steady::time_point end = steady::now() + owner_lifetime;
    while (steady::now() < end) {
        while (XPending(c.display) > 0) {
            XEvent event;
            XNextEvent(c.display, &event);
            if (event.type == SelectionRequest) {
                start_incr_transfer(c, event.xselectionrequest, pace, transfers);
            } else if (event.type == SelectionClear) {
                std::printf("cleared\n");
                std::fflush(stdout);
            } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
                for (incr_transfer& t : transfers) {
                    if (t.requestor == event.xproperty.window && t.property == event.xproperty.atom &&
                        !t.due) {
                        t.due = steady::now() + (t.sent == 0 ? pace.first_delay : pace.later_delay);
                    }
                }
            }
        }
        send_due_parts(c, pace, transfers);
        pollfd connection{ConnectionNumber(c.display), POLLIN, 0};
        poll(&connection, 1, 10);
    }
    return 0;
}

int own_overtaken(client& c) {
    XSetSelectionOwner(c.display, c.clipboard, c.window, CurrentTime);
    if (XGetSelectionOwner(c.display, c.clipboard) != c.window) {
        return 1;
    }
    std::printf("owns\n");
    std::fflush(stdout);
    const Window second = XCreateSimpleWindow(c.display, DefaultRootWindow(c.display), 0, 0, 1, 1, 0, 0, 0);
    std::optional<XSelectionRequestEvent> held;
    steady::time_point hand_over = steady::time_point::max();
    const steady::time_point end = steady::now() + owner_lifetime;
    while (steady::now() < end) {
        while (XPending(c.display) > 0) {
            XEvent event;
            XNextEvent(c.display, &event);
            if (event.type != SelectionRequest) {
                continue;
            }
            const XSelectionRequestEvent& request = event.xselectionrequest;
            const bool text = request.target == c.utf8 && request.property != None;
            if (text && request.owner == c.window && !held) {
                held = request;
                hand_over = steady::now() + std::chrono::milliseconds(1200);
            } else if (text && request.owner == second) {
                write_text(c, request, c.utf8, "fresh");
                if (held) {
                    write_text(c, *held, c.utf8, "stale");
                    notify(c, *held, held->property);
                    held.reset();
                }
                notify(c, request, request.property);
            } else {
                notify(c, request, None);
            }
        }
        if (steady::now() >= hand_over) {
            XSetSelectionOwner(c.display, c.clipboard, second, CurrentTime);
            XFlush(c.display);
            hand_over = steady::time_point::max();
        }
        pollfd connection{ConnectionNumber(c.display), POLLIN, 0};
        poll(&connection, 1, 10);
    }
    return 0;
}

volatile sig_atomic_t take_again = 0;

void on_take_again(int) {
    take_again = 1;
}

int own_counted(client& c) {
    signal(SIGUSR1, on_take_again);
    const Atom timestamp = XInternAtom(c.display, "TIMESTAMP", False);
    long takes = 0;
    int answers = 0;
    const steady::time_point end = steady::now() + owner_lifetime;
    for (bool first = true; steady::now() < end; first = false) {
        if (first || take_again) {
            take_again = 0;
            XSetSelectionOwner(c.display, c.clipboard, c.window, CurrentTime);
            if (XGetSelectionOwner(c.display, c.clipboard) != c.window) {
                return 1;
            }
            ++takes;
            if (first) {
                std::printf("owns\n");
                std::fflush(stdout);
            }
        }
        while (XPending(c.display) > 0) {
            XEvent event;
            XNextEvent(c.display, &event);
            if (event.type == SelectionClear) {
                std::printf("cleared\n");
                return 0;
            }
            if (event.type != SelectionRequest) {
                continue;
            }
            const XSelectionRequestEvent& request = event.xselectionrequest;
            if (request.property != None && request.target == c.utf8) {
                write_text(c, request, c.utf8, "answer " + std::to_string(++answers));
                notify(c, request, request.property);
            } else if (request.property != None && request.target == timestamp) {
                XChangeProperty(c.display, request.requestor, request.property, XA_INTEGER, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&takes), 1);
                notify(c, request, request.property);
            } else {
                notify(c, request, None);
            }
        }
        pollfd connection{ConnectionNumber(c.display), POLLIN, 0};
        poll(&connection, 1, 20);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    client c = connect();
    if (c.display == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    int status = 1;
    if (mode == "old-client") {
        status = old_client(c);
    } else if (mode == "incr-vanish") {
        status = start_incr(c, 1);
    } else if (mode == "incr-stall") {
        status = stall(c);
    } else if (mode == "malformed") {
        status = malformed(c);
    } else if (mode == "own-image") {
        // Announced in TARGETS and refused all the same, as an owner whose image is gone does.
        status = own(
            c, std::vector<offered_target>{{XInternAtom(c.display, "image/png", False), None, std::nullopt}});
    } else if (mode == "own-latin1") {
        status = own(c, std::vector<offered_target>{{XA_STRING, XA_STRING, "caf\xe9 \x80\xff"}});
    } else if (mode == "own-unstamped") {
        c.unstamped = true;
        status = own(c, std::vector<offered_target>{{c.utf8, c.utf8, "unstamped"}});
    } else if (mode == "own-silent") {
        status = own(c, std::nullopt);
    } else if (mode == "own-trickle") {
        using std::chrono::milliseconds;
        status = own_incr(c, incr_pace{"tiny ", 16, milliseconds(500), milliseconds(500)});
    } else if (mode == "own-paced") {
        using std::chrono::milliseconds;
        status = own_incr(c, incr_pace{"paced\n", 4, milliseconds(400), milliseconds(400), true});
    } else if (mode == "own-incr-late") {
        using std::chrono::milliseconds;
        status = own_incr(c, incr_pace{"stale\n", 1000, milliseconds(1500), milliseconds(0)});
    } else if (mode == "own-overtaken") {
        status = own_overtaken(c);
    } else if (mode == "own-counted") {
        status = own_counted(c);
    } else {
        std::fprintf(stderr, "unknown mode '%s'\n", mode.c_str());
    }
    XCloseDisplay(c.display);
    return status;
}
