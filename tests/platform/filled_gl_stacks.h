#pragma once

// OpenGL's attribute and matrix stacks filled to their limits by the test, as a program drawing with raw
// OpenGL calls between the runtime's calls may leave them, each level holding state of its own; emptying
// them again says which levels did not come back as they were pushed.

#include "platform/gl.h"

#include <algorithm>
#include <array>
#include <sstream>
#include <string>

namespace vuro::testing {

inline GLint gl_integer(GLenum name) {
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

// The client pixel store: values that differ from level to level and from the defaults.
class filled_client_stack {
  public:
    static constexpr std::array<GLenum, 12> names = {
        GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS,    GL_UNPACK_SKIP_PIXELS,
        GL_UNPACK_LSB_FIRST, GL_UNPACK_SWAP_BYTES, GL_PACK_ALIGNMENT,      GL_PACK_ROW_LENGTH,
        GL_PACK_SKIP_ROWS,   GL_PACK_SKIP_PIXELS,  GL_UNPACK_IMAGE_HEIGHT, GL_PACK_SWAP_BYTES,
    };
    using store = std::array<GLint, names.size()>;

    static store store_for(int level) {
        const GLint alignment = GLint(1) << (level % 4);
        return {alignment,     100 + level, 200 + level, 300 + level, level % 2,   (level / 2) % 2,
                8 / alignment, 400 + level, 500 + level, 600 + level, 700 + level, (level + 1) % 2};
    }

    static store current() {
        store values{};
        for (size_t i = 0; i < names.size(); ++i) {
            values[i] = gl_integer(names[i]);
        }
        return values;
    }

    static void set(const store& values) {
        for (size_t i = 0; i < names.size(); ++i) {
            glPixelStorei(names[i], values[i]);
        }
    }

    static int free_levels() {
        return gl_integer(GL_MAX_CLIENT_ATTRIB_STACK_DEPTH) - gl_integer(GL_CLIENT_ATTRIB_STACK_DEPTH);
    }

    // The store a fill from the present depth leaves current.
    static store top_store() { return store_for(free_levels()); }

    // Pushes a store of its own at every free level, then sets the store of the level above the top as the
    // current one.
    filled_client_stack() {
        levels_ = free_levels();
        for (int level = 0; level < levels_; ++level) {
            set(store_for(level));
            glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        }
        set(store_for(levels_));
    }

    int levels() const { return levels_; }

    // Pops the levels pushed here; empty when each pop brought back the store pushed at its level and
    // OpenGL reported no error, else what differed.
    std::string pop_all() const {
        std::ostringstream wrong;
        for (int level = levels_ - 1; level >= 0; --level) {
            glPopClientAttrib();
            if (current() != store_for(level)) {
                wrong << "level " << level << " came back changed; ";
            }
        }
        if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
            wrong << "OpenGL error 0x" << std::hex << error;
        }
        set(defaults());
        return wrong.str();
    }

    static store defaults() { return {4, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0}; }

  private:
    int levels_ = 0;
};

// The server attribute stack with every group pushed, and the projection and model-view stacks, each
// level with a viewport, pixel zoom, blending, colour mask and matrices of its own.
class filled_server_stacks {
  public:
    struct state {
        std::array<GLint, 4> viewport;
        GLfloat zoom_x;
        GLboolean blend;
        GLboolean scissor;
        std::array<GLboolean, 4> colour_mask;
        GLfloat projection_x; // the projection's x translation
        GLfloat model_view_y; // the model-view's y translation
        bool operator==(const state&) const = default;
    };

    static state state_for(int level) {
        const GLboolean odd = GLboolean(level % 2);
        return {
            {level, 2 * level, 50 + level, 40 + level}, 1.0f + float(level), odd,          GLboolean(!odd),
            {GL_TRUE, odd, GLboolean(!odd), GL_TRUE},   float(level),        float(-level)};
    }

    static state current() {
        state values{};
        glGetIntegerv(GL_VIEWPORT, values.viewport.data());
        glGetFloatv(GL_ZOOM_X, &values.zoom_x);
        values.blend = glIsEnabled(GL_BLEND);
        values.scissor = glIsEnabled(GL_SCISSOR_TEST);
        glGetBooleanv(GL_COLOR_WRITEMASK, values.colour_mask.data());
        GLfloat matrix[16] = {};
        glGetFloatv(GL_PROJECTION_MATRIX, matrix);
        values.projection_x = matrix[12];
        glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
        values.model_view_y = matrix[13];
        return values;
    }

    static void set(const state& values) {
        glViewport(values.viewport[0], values.viewport[1], values.viewport[2], values.viewport[3]);
        glPixelZoom(values.zoom_x, 1.0f);
        values.blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        values.scissor ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);
        glColorMask(values.colour_mask[0], values.colour_mask[1], values.colour_mask[2],
                    values.colour_mask[3]);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glTranslatef(values.projection_x, 0.0f, 0.0f);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0.0f, values.model_view_y, 0.0f);
    }

    // The state a fill from the present depths leaves current.
    static state top_state() {
        return state_for(std::max({free_levels(GL_MAX_ATTRIB_STACK_DEPTH, GL_ATTRIB_STACK_DEPTH),
                                   free_levels(GL_MAX_PROJECTION_STACK_DEPTH, GL_PROJECTION_STACK_DEPTH),
                                   free_levels(GL_MAX_MODELVIEW_STACK_DEPTH, GL_MODELVIEW_STACK_DEPTH)}));
    }

    // Fills the attribute stack and both matrix stacks (the deepest sets the number of levels: the others
    // take their states too until they are full) and leaves the model-view matrix mode current.
    filled_server_stacks() {
        attrib_levels_ = free_levels(GL_MAX_ATTRIB_STACK_DEPTH, GL_ATTRIB_STACK_DEPTH);
        projection_levels_ = free_levels(GL_MAX_PROJECTION_STACK_DEPTH, GL_PROJECTION_STACK_DEPTH);
        model_view_levels_ = free_levels(GL_MAX_MODELVIEW_STACK_DEPTH, GL_MODELVIEW_STACK_DEPTH);
        const int levels = std::max({attrib_levels_, projection_levels_, model_view_levels_});
        for (int level = 0; level < levels; ++level) {
            set(state_for(level));
            if (level < attrib_levels_) {
                glPushAttrib(GL_ALL_ATTRIB_BITS);
            }
            glMatrixMode(GL_PROJECTION);
            if (level < projection_levels_) {
                glPushMatrix();
            }
            glMatrixMode(GL_MODELVIEW);
            if (level < model_view_levels_) {
                glPushMatrix();
            }
        }
        top_ = levels;
        set(state_for(top_));
    }

    int attrib_levels() const { return attrib_levels_; }

    // The attribute stack's levels pop first, then the matrix stacks'; empty when each pop brought back
    // what was pushed at its level and OpenGL reported no error, else what differed.
    std::string pop_all() const {
        std::ostringstream wrong;
        state expected = state_for(top_);
        for (int level = attrib_levels_ - 1; level >= 0; --level) {
            glPopAttrib();
            const state pushed = state_for(level);
            expected.viewport = pushed.viewport;
            expected.zoom_x = pushed.zoom_x;
            expected.blend = pushed.blend;
            expected.scissor = pushed.scissor;
            expected.colour_mask = pushed.colour_mask;
            if (current() != expected) {
                wrong << "attribute level " << level << " came back changed; ";
            }
        }
        glMatrixMode(GL_PROJECTION);
        for (int level = projection_levels_ - 1; level >= 0; --level) {
            glPopMatrix();
            if (current().projection_x != state_for(level).projection_x) {
                wrong << "projection level " << level << " came back changed; ";
            }
        }
        glMatrixMode(GL_MODELVIEW);
        for (int level = model_view_levels_ - 1; level >= 0; --level) {
            glPopMatrix();
            if (current().model_view_y != state_for(level).model_view_y) {
                wrong << "model-view level " << level << " came back changed; ";
            }
        }
        if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
            wrong << "OpenGL error 0x" << std::hex << error;
        }
        return wrong.str();
    }

  private:
    static int free_levels(GLenum most, GLenum depth) { return gl_integer(most) - gl_integer(depth); }

    int attrib_levels_ = 0;
    int projection_levels_ = 0;
    int model_view_levels_ = 0;
    int top_ = 0;
};

} // namespace vuro::testing
