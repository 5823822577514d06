#pragma once

// Keeping the program's OpenGL state around drawing the runtime does on its own behalf. OpenGL's attribute
// and matrix stacks have a fixed depth and the program may have filled them with levels of its own: a push
// onto a full stack fails and changes nothing, and the matching pop would then take the program's top
// level. These guards push only when the stack has room; otherwise they read the values the runtime is
// about to change and set them back themselves, so no push fails and no error is left behind.

#include "platform/gl.h"

#include <array>
#include <cstddef>
#include <initializer_list>

namespace vuro::platform {

// The client pixel store. The names are the pixel-store values the runtime changes while the guard lives
// (at most eight); only they are read and set back when the client attribute stack is full.
class saved_pixel_store {
  public:
    explicit saved_pixel_store(std::initializer_list<GLenum> changed);
    ~saved_pixel_store();
    saved_pixel_store(const saved_pixel_store&) = delete;
    saved_pixel_store& operator=(const saved_pixel_store&) = delete;

  private:
    struct saved_value {
        GLenum name = 0;
        GLint value = 0;
    };
    std::array<saved_value, 8> saved_{};
    size_t count_ = 0;
    bool pushed_ = false;
};

// One matrix stack's current matrix (GL_PROJECTION or GL_MODELVIEW). Its stack's matrix mode is current
// after construction and after destruction; the program's matrix mode is the caller's to keep.
class saved_matrix {
  public:
    explicit saved_matrix(GLenum mode);
    ~saved_matrix();
    saved_matrix(const saved_matrix&) = delete;
    saved_matrix& operator=(const saved_matrix&) = delete;

  private:
    GLenum mode_;
    std::array<GLfloat, 16> matrix_{};
    bool pushed_ = false;
};

// Whether the stack whose depth and greatest depth OpenGL reports under these names can take one more level.
bool stack_has_room(GLenum depth, GLenum most);

} // namespace vuro::platform
