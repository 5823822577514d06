// The navigator's drawing: every canvas call of a frame between BeginFrame and EndFrame, in order.

#include "examples/solar/navigator.h"

#include "canvas/drawing.h"
#include "canvas/input.h"
#include "canvas/pixel_drawing.h"
#include "canvas/text.h"
#include "examples/solar/scene_layout.h"

namespace vuro {
namespace {

// Keeps the low 32 bits of a screen coordinate for the canvas calls that take int32_t arguments.
// The line and rectangle calls here are given the int64_t values directly.
int32_t narrow(int64_t value) {
    return static_cast<int32_t>(value);
}

// Copies the camera once per scene, so the orbits, the Sun and every planet of a frame are placed
// with the same camera and zoom.
scene_view view_of(const navigator_state& state) {
    return {state.camera_x, state.camera_y, state.zoom};
}

bool pointer_in(const screen_rect& rect) {
    return MouseInRect(narrow(rect.x), narrow(rect.y), narrow(rect.width), narrow(rect.height));
}

void draw_line(const screen_line& line, int64_t thickness, const rgb_colour& colour, int64_t alpha) {
    DrawLineRgba(line.from.x, line.from.y, line.to.x, line.to.y, thickness, colour.red, colour.green,
                 colour.blue, alpha);
}

void draw_sprite(const pixel_buffer& sprite, const screen_rect& rect) {
    DrawPixelsBgra8(sprite, narrow(rect.x), narrow(rect.y), narrow(rect.width), narrow(rect.height));
}

// star_rect gives fixed screen squares that ignore the camera, so the stars stay put while the
// scene pans and zooms. Drawing them first leaves them under everything else.
void draw_stars() {
    for (int32_t k = 0; k < STAR_COUNT; ++k) {
        const screen_rect star = star_rect(k);
        DrawRectRgba(star.x, star.y, star.width, star.height, STAR_COLOUR.red, STAR_COLOUR.green,
                     STAR_COLOUR.blue);
    }
}

// Eight orbits of 100 segments each make 800 lines a frame. Each segment recomputes both of its
// ends, so neighbouring segments meet at exactly the same point.
void draw_orbits(const navigator_state& state, const scene_view& view) {
    for (const planet_record& planet : state.planets) {
        for (int32_t s = 0; s < ORBIT_SEGMENTS; ++s) {
            draw_line(orbit_segment(planet.orbit_distance, s, view), ORBIT_THICKNESS, ORBIT_COLOUR,
                      ORBIT_ALPHA);
        }
    }
}

void draw_ring(const screen_disk& disk) {
    for (int32_t s = 0; s < RING_SEGMENTS; ++s) {
        draw_line(ring_segment(s, disk), RING_THICKNESS, RING_COLOUR, RING_ALPHA);
    }
}

// The disks are drawn in index order; the click test of each follows its drawing, so a later planet
// whose square also holds the pointer wins.
void draw_planets(navigator_state& state, const scene_view& view, bool click) {
    for (int32_t i = 0; i < PLANET_COUNT; ++i) {
        const planet_record& planet = state.planets[static_cast<size_t>(i)];
        const screen_disk disk = planet_disk(planet, state.sim_years, view);
        // The ring is drawn before the sprite, so the planet's disk covers the ring wherever they
        // overlap.
        if (i == RINGED_PLANET_INDEX) {
            draw_ring(disk);
        }
        const screen_rect square = disk_square(disk);
        draw_sprite(state.planet_sprites[static_cast<size_t>(i)], square);
        const screen_point caption = caption_point(disk);
        DrawCaption(planet.name, narrow(caption.x), narrow(caption.y));
        // A selection made here changes selected_index before the information panel and the
        // buttons are drawn, so they show the new planet in the same frame. The camera only starts
        // moving towards it in the next frame.
        if (click && pointer_in(square)) {
            select_planet_by_disk(state, i);
        }
    }
}

void draw_scene(navigator_state& state, bool click) {
    // Clips the scene to the band from y 150 to 605. ClearScissor at the end lets the panel, the
    // texts and the buttons draw outside that band.
    SetScissor(SCENE_BAND.x, SCENE_BAND.y, SCENE_BAND.width, SCENE_BAND.height);
    draw_stars();
    const scene_view view = view_of(state);
    draw_orbits(state, view);
    draw_sprite(state.sun_sprite, sun_rect(view));
    draw_planets(state, view, click);
    ClearScissor();
}

void draw_information_panel(const planet_record& planet) {
    DrawHeading(planet.name, 34, 166, 145);
    DrawCaption(planet.description, 34, 204);
    DrawCaption(spin_direction_text(planet), 34, 244);
    DrawCaption(spin_period_text(planet), 34, 274);
    DrawCaption(axial_tilt_text(planet), 34, 304);
}

// Button i is labelled with planets[i], which relies on start_navigator_state requiring exactly
// eight planets. The hover colour comes from the pointer's position in this frame.
void draw_buttons(const navigator_state& state) {
    for (int32_t i = 0; i < BUTTON_COUNT; ++i) {
        const screen_rect rect = button_rect(i);
        const rgb_colour colour = button_colour(i, state.selected_index, pointer_in(rect));
        DrawRoundedRectRgba(rect.x, rect.y, rect.width, colour.red, colour.green, colour.blue);
        DrawHeading(state.planets[static_cast<size_t>(i)].name, narrow(rect.x + 15), 637, 100);
    }
}

} // namespace

void draw_navigator_frame(navigator_state& state, bool orbit_mode, bool click) {
    BeginFrame(FRAME_TITLE, FRAME_SUBTITLE);
    draw_scene(state, click);
    // A selected_index of -1, set at start and by the home key, leaves the panel out.
    if (state.selected_index >= 0) {
        draw_information_panel(state.planets[static_cast<size_t>(state.selected_index)]);
    }
    DrawCaption(time_scale_text(orbit_mode), 34, 554);
    DrawCaption(HELP_TEXT, 32, 589);
    draw_buttons(state);
    EndFrame();
}

} // namespace vuro
