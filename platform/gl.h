#pragma once

// OpenGL 1.x and the few later constants the canvas uses: the system's own OpenGL library.

#include <GL/gl.h>
#include <GL/glext.h>
