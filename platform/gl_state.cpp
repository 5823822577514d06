/*
 * Each guard either pushes one level onto its OpenGL stack or, when the stack is full, copies the
 * values it covers; the destructor undoes whichever it did. The choice is made once, at
 * construction, and recorded in pushed_.
 */
#include "platform/gl_state.h"

#include <cassert>

namespace vuro::platform {

namespace {

GLint gl_integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

GLenum matrix_name(GLenum mode) {
    return mode == GL_PROJECTION ? GL_PROJECTION_MATRIX : GL_MODELVIEW_MATRIX;
}

} // namespace

bool stack_has_room(GLenum depth, GLenum most) {
    return gl_integer(depth) < gl_integer(most);
}

saved_pixel_store::saved_pixel_store(std::initializer_list<GLenum> changed)
    : pushed_(stack_has_room(GL_CLIENT_ATTRIB_STACK_DEPTH, GL_MAX_CLIENT_ATTRIB_STACK_DEPTH)) {
    // Names past the eighth are dropped in builds without asserts, because the loop below stops at
    // the array's size.
    assert(changed.size() <= saved_.size());
    if (pushed_) {
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        return;
    }
    for (GLenum name : changed) {
        if (count_ < saved_.size()) {
            saved_[count_++] = saved_value{name, gl_integer(name)};
        }
    }
}

saved_pixel_store::~saved_pixel_store() {
    if (pushed_) {
        glPopClientAttrib();
        return;
    }
    for (size_t i = 0; i < count_; ++i) {
        glPixelStorei(saved_[i].name, saved_[i].value);
    }
}

saved_matrix::saved_matrix(GLenum mode) : mode_(mode) {
    glMatrixMode(mode_);
    pushed_ = mode_ == GL_PROJECTION
                  ? stack_has_room(GL_PROJECTION_STACK_DEPTH, GL_MAX_PROJECTION_STACK_DEPTH)
                  : stack_has_room(GL_MODELVIEW_STACK_DEPTH, GL_MAX_MODELVIEW_STACK_DEPTH);
    if (pushed_) {
        glPushMatrix();
    } else {
        glGetFloatv(matrix_name(mode_), matrix_.data());
    }
}

saved_matrix::~saved_matrix() {
    // The mode is set again because drawing during the guard's life may have changed it, and both
    // pop and load act on the current mode.
    glMatrixMode(mode_);
    if (pushed_) {
        glPopMatrix();
    } else {
        glLoadMatrixf(matrix_.data());
    }
}

} // namespace vuro::platform
