#pragma once

#include "retained/records/commands.h"
#include "retained/records/resource_descriptors.h"

#include <string>
#include <string_view>

namespace vuro {

// Canonical identity strings: a versioned first word, then every field in declaration order, each
// after a "|". Strings are written "<byte length>:<bytes>", int32 values in signed decimal and bools
// as "true" or "false". Field contents are copied as they are; nothing in them is interpreted. Two
// records of one kind have the same identity exactly when their rendered fields are equal.

// "paint-v1|<id>|<red>|<green>|<blue>|<alpha>|<radius>|<borderWidth>|<opacity>"
std::string build_paint_identity(const paint_descriptor& paint);

// "image-v1|" and the fourteen fields of the image, its whole payload included.
std::string build_image_identity(const image_descriptor& image);

// "glyph-v1|" and the eight fields of the mask, its whole payload included.
std::string build_glyph_identity(const glyph_alpha_descriptor& glyph);

// "clip-v1|<id>|<x>|<y>|<width>|<height>|<radius>"
std::string build_clip_identity(const clip_descriptor& clip);

// "transform-v1|<id>|<translateX>|<translateY>|<scaleXPercent>|<scaleYPercent>|<rotationMillidegrees>"
std::string build_transform_identity(const transform_descriptor& transform);

// "command-v1|" and every field of the command (the block's four texts after opaqueText4, then the 18
// opaque values and the flag), followed by "|end|1|1|1".
std::string build_command_identity(const command_descriptor& command);

// "fragment-v1|" and the fragment's fields with the layout, ink and dependency signature spelled out
// field by field, ending with the number of commands instead of the commands.
std::string build_fragment_identity(const fragment_descriptor& fragment);

// The same identities appended to out, for callers that write many of them into one buffer.
void append_identity(std::string& out, const paint_descriptor& paint);
void append_identity(std::string& out, const image_descriptor& image);
void append_identity(std::string& out, const glyph_alpha_descriptor& glyph);
void append_identity(std::string& out, const clip_descriptor& clip);
void append_identity(std::string& out, const transform_descriptor& transform);
void append_identity(std::string& out, const command_descriptor& command);
void append_identity(std::string& out, const fragment_descriptor& fragment);

// The identity written at the start of buffer, which keeps its size for the next call, so that a buffer
// reused for many identities is not cleared and grown again for each. Valid until buffer changes.
std::string_view identity_in(std::string& buffer, const paint_descriptor& paint);
std::string_view identity_in(std::string& buffer, const image_descriptor& image);
std::string_view identity_in(std::string& buffer, const glyph_alpha_descriptor& glyph);
std::string_view identity_in(std::string& buffer, const clip_descriptor& clip);
std::string_view identity_in(std::string& buffer, const transform_descriptor& transform);
std::string_view identity_in(std::string& buffer, const command_descriptor& command);
std::string_view identity_in(std::string& buffer, const fragment_descriptor& fragment);

} // namespace vuro
