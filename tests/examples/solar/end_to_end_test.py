#!/usr/bin/env python3
"""The solar navigator end to end on a real X server: keys and clicks from xdotool, pixels from xwd.

Usage: end_to_end_test.py NAVIGATOR [unittest arguments]

Runs on the display in DISPLAY (CTest starts it under xvfb-run). Every test starts the program
afresh and gives its window the keyboard focus first: after a program exits, X input focus can be
left at none.
"""

import ctypes
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
import xwd  # noqa: E402

NAVIGATOR = None
TITLE = "Vandrel / Solar navigator"
WIDTH, HEIGHT = 1000, 700

BACKGROUND = (17, 27, 34)
CAPTION = (139, 169, 169)
HEADING = (221, 233, 230)
BUTTON = (37, 53, 58)
BUTTON_HOVER = (49, 65, 70)
SELECTED = (48, 116, 96)
SELECTED_HOVER = (60, 128, 108)

# The scene band, where the planets move.
SCENE = (0, 150, 1000, 456)
# Where the panel's heading goes: the selected planet's name at (34, 166) in the 28-pixel font.
PANEL_HEADING = (34, 166, 220, 36)
# The time-scale line at (34, 554) in the 15-pixel caption font, left of where Uranus's and Neptune's
# captions can pass at the start.
TIME_SCALE_LINE = (34, 554, 450, 20)
# A spot inside button i, left of its name and clear of its rounded corners.
BUTTON_SPOT_X, BUTTON_SPOT_Y = 29 + 5, 626 + 22
# A spot in the scene where no button, text or planet disk sits at the start (between the Sun and
# Mars's orbit, below the Sun).
NEUTRAL_SPOT = (500, 470)

# Slow builds (sanitizers) draw a frame in far more than 16 ms; every wait is a deadline, not a pause.
DEADLINE = 30.0


def run(*command, check=True, capture=False):
    return subprocess.run(command, check=check, stdout=subprocess.PIPE if capture else None,
                          stderr=subprocess.PIPE if capture else None)


def close_enough(colour, expected, tolerance=2):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def count_colour(picture, rect, expected, tolerance=2):
    x0, y0, width, height = rect
    return sum(1 for y in range(y0, y0 + height) for x in range(x0, x0 + width)
               if close_enough(picture.pixel(x, y), expected, tolerance))


def rightmost_colour(picture, rect, expected, tolerance=2):
    x0, y0, width, height = rect
    found = -1
    for y in range(y0, y0 + height):
        for x in range(x0, x0 + width):
            if close_enough(picture.pixel(x, y), expected, tolerance):
                found = max(found, x)
    return found


def button_spot(index):
    return BUTTON_SPOT_X + 120 * index, BUTTON_SPOT_Y


def send_close_request(window):
    """What a window manager's close button sends: WM_PROTOCOLS with WM_DELETE_WINDOW."""

    class client_message(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                    ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                    ("data", ctypes.c_long * 5)]

    class event(ctypes.Union):
        _fields_ = [("message", client_message), ("pad", ctypes.c_long * 24)]

    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise RuntimeError("cannot open the X display")
    message = event()
    message.message.type = 33  # ClientMessage
    message.message.window = window
    message.message.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    message.message.format = 32
    message.message.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    message.message.data[1] = 0  # CurrentTime
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(message))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


class navigator_session:
    """One run of the navigator with its window found, focused and showing its first frame."""

    def __init__(self, example_test=None):
        """example_test: the value of VURO_EXAMPLE_TEST as bytes, or None to leave it unset."""
        environment = dict(os.environb)
        environment.pop(b"VURO_EXAMPLE_TEST", None)
        environment.pop(b"SDL_VIDEODRIVER", None)
        if example_test is not None:
            environment[b"VURO_EXAMPLE_TEST"] = example_test
        self.process = subprocess.Popen([NAVIGATOR], env=environment, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        self.window = self._find_window()
        self.origin = self._window_origin()
        self.focus()

    def _find_window(self):
        deadline = time.monotonic() + DEADLINE
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise AssertionError("the navigator ended before showing its window: status "
                                     f"{self.process.returncode}, {self.process.stderr.read()!r}")
            found = run("xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}$", check=False,
                        capture=True)
            ids = found.stdout.split()
            if found.returncode == 0 and ids:
                return int(ids[-1])
            time.sleep(0.1)
        raise AssertionError("the navigator's window did not appear")

    def _window_origin(self):
        shown = run("xdotool", "getwindowgeometry", "--shell", str(self.window), capture=True).stdout.decode()
        values = dict(line.split("=", 1) for line in shown.split())
        return int(values["X"]), int(values["Y"])

    def focus(self):
        run("xdotool", "windowraise", str(self.window))
        run("xdotool", "windowfocus", "--sync", str(self.window))
        self.move_pointer(*NEUTRAL_SPOT)

    def move_pointer(self, x, y):
        # xdotool's mousemove warps the pointer, which raises no raw motion event, and the program's
        # cursor query can keep answering the old position; a relative step there and back through
        # XTEST moves it as a real mouse would.
        run("xdotool", "mousemove", str(self.origin[0] + x), str(self.origin[1] + y),
            "mousemove_relative", "--", "1", "0", "mousemove_relative", "--", "-1", "0")

    def screenshot(self):
        dump = run("xwd", "-id", str(self.window), "-silent", capture=True).stdout
        picture = xwd.read_xwd(dump)
        if (picture.width, picture.height) != (WIDTH, HEIGHT):
            raise AssertionError(f"the window is {picture.width} x {picture.height}")
        return picture

    def wait_for(self, condition, what):
        """The first screenshot for which condition holds."""
        deadline = time.monotonic() + DEADLINE
        while time.monotonic() < deadline:
            picture = self.screenshot()
            if condition(picture):
                return picture
            time.sleep(0.05)
        raise AssertionError(f"timed out waiting for {what}")

    def tap(self, key):
        run("xdotool", "key", "--clearmodifiers", key)

    def click(self, x, y):
        """Holds the left button long enough for several frames to see it down."""
        self.move_pointer(x, y)
        run("xdotool", "mousedown", "1")
        time.sleep(0.3)
        run("xdotool", "mouseup", "1")

    def finish(self, timeout=DEADLINE):
        try:
            out, err = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            out, err = self.process.communicate()
            raise AssertionError("the navigator did not end")
        return self.process.returncode, out.decode(), err.decode()

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()


class NavigatorEndToEnd(unittest.TestCase):
    def setUp(self):
        self.session = navigator_session()
        self.addCleanup(self.session.stop)

    def first_frame(self):
        return self.session.wait_for(
            lambda p: close_enough(p.pixel(*button_spot(0)), BUTTON), "the first frame")

    def test_first_frame_shows_the_header_and_the_buttons(self):
        picture = self.first_frame()
        self.assertTrue(close_enough(picture.pixel(5, 5), BACKGROUND), picture.pixel(5, 5))
        self.assertTrue(close_enough(picture.pixel(990, 140), BACKGROUND), picture.pixel(990, 140))
        # "VURO / OPEN SOURCE PLAYGROUND" at (34, 25); "Vandrel" at (34, 57); the subtitle at (36, 111).
        self.assertGreater(count_colour(picture, (34, 25, 300, 20), CAPTION), 50)
        self.assertGreater(count_colour(picture, (34, 57, 200, 36), HEADING), 100)
        self.assertGreater(count_colour(picture, (36, 111, 500, 20), CAPTION), 100)
        for index in range(8):
            self.assertTrue(close_enough(picture.pixel(*button_spot(index)), BUTTON),
                            (index, picture.pixel(*button_spot(index))))
            # Each button carries its planet's name in the heading colour.
            self.assertGreater(count_colour(picture, (29 + 120 * index + 15, 637, 95, 22), HEADING), 20, index)
        # Nothing is selected, so no panel.
        self.assertEqual(count_colour(picture, PANEL_HEADING, HEADING), 0)
        # The help line at (32, 589).
        self.assertGreater(count_colour(picture, (32, 589, 700, 20), CAPTION), 200)

    def test_a_click_on_the_earth_button_selects_earth(self):
        self.first_frame()
        earth = button_spot(2)
        self.session.click(*earth)
        # Under the pointer the selected button is lifted by 12.
        self.session.wait_for(lambda p: close_enough(p.pixel(*earth), SELECTED_HOVER),
                              "the hovered selected colour")
        self.session.move_pointer(*NEUTRAL_SPOT)
        picture = self.session.wait_for(lambda p: close_enough(p.pixel(*earth), SELECTED),
                                        "the selected colour")
        self.assertGreater(count_colour(picture, PANEL_HEADING, HEADING), 100)
        # The description and the three detail lines, captions at y = 204, 244, 274 and 304.
        for y in (204, 244, 274, 304):
            self.assertGreater(count_colour(picture, (34, y, 260, 18), CAPTION), 30, y)
        for index in (0, 1, 3, 4, 5, 6, 7):
            self.assertTrue(close_enough(picture.pixel(*button_spot(index)), BUTTON), index)

    def test_a_click_shorter_than_a_frame_selects_its_planet(self):
        # Press and release reach the program together, between two of its polls of the button.
        self.first_frame()
        mars = button_spot(3)
        x, y = self.session.origin[0] + mars[0], self.session.origin[1] + mars[1]
        run("xdotool", "mousemove", str(x), str(y), "click", "1")
        self.session.move_pointer(*NEUTRAL_SPOT)
        picture = self.session.wait_for(lambda p: close_enough(p.pixel(*mars), SELECTED), "Mars selected")
        self.assertGreater(count_colour(picture, PANEL_HEADING, HEADING), 100)
        for index in (0, 1, 2, 4, 5, 6, 7):
            self.assertTrue(close_enough(picture.pixel(*button_spot(index)), BUTTON), index)

    def test_space_stops_the_planets(self):
        self.first_frame()
        moving = self.session.screenshot().crop(*SCENE)
        self.session.wait_for(lambda p: p.crop(*SCENE).rgb != moving.rgb, "the planets to turn")
        self.session.tap("space")
        # Once the pause has taken effect, the scene stays the same from one frame to the next.
        deadline = time.monotonic() + DEADLINE
        still = False
        while time.monotonic() < deadline and not still:
            before = self.session.screenshot().crop(*SCENE)
            time.sleep(0.5)
            still = self.session.screenshot().crop(*SCENE).rgb == before.rgb
        self.assertTrue(still, "the scene kept changing after SPACE")
        self.session.tap("space")
        paused = self.session.screenshot().crop(*SCENE)
        self.session.wait_for(lambda p: p.crop(*SCENE).rgb != paused.rgb, "the planets to turn again")

    def test_t_switches_the_time_scale_line(self):
        picture = self.first_frame()
        rotation_end = rightmost_colour(picture, TIME_SCALE_LINE, CAPTION)
        self.assertGreater(rotation_end, 34)
        self.session.tap("t")
        # "Orbit mode / 10 Earth days per second (spins may alias)" runs further right than
        # "Rotation study / 0.1 Earth day per second".
        orbit = self.session.wait_for(
            lambda p: rightmost_colour(p, TIME_SCALE_LINE, CAPTION) > rotation_end + 50, "the orbit mode line")
        self.session.tap("t")
        self.session.wait_for(lambda p: rightmost_colour(p, TIME_SCALE_LINE, CAPTION) == rotation_end,
                              "the rotation study line")
        self.assertNotEqual(orbit.crop(*TIME_SCALE_LINE).rgb, picture.crop(*TIME_SCALE_LINE).rgb)

    def test_escape_ends_with_status_zero(self):
        self.first_frame()
        self.session.tap("Escape")
        status, out, err = self.session.finish()
        self.assertEqual((status, out, err), (0, "", ""))

    def test_a_close_request_ends_the_navigator(self):
        self.first_frame()
        send_close_request(self.session.window)
        status, out, err = self.session.finish()
        # Handled by the pump at the top of a frame, the close ends the loop normally; handled by a pump
        # inside a canvas call, it makes that frame's next canvas call fail with its "not open" text.
        if status == 0:
            self.assertEqual((out, err), ("", ""))
        else:
            self.assertEqual((status, out), (1, ""))
            self.assertRegex(err, r"\Awindow\.canvas: window/canvas runtime window is not open for [A-Za-z0-9]+\n\Z")


class NavigatorStart(unittest.TestCase):
    def test_every_value_but_exactly_one_starts_the_navigator(self):
        for value in (None, b"", b"0", b"01", b"1\n", b"1 ", b" 1", b"true", b"\xff"):
            with self.subTest(value=value):
                session = navigator_session(value)
                try:
                    session.tap("Escape")
                    self.assertEqual(session.finish(), (0, "", ""))
                finally:
                    session.stop()


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    NAVIGATOR = sys.argv[1]
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
