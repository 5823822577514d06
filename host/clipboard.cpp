#include "foundation/format.h"
#include "host/native_ui_host_provider.h"

#include <string>
#include <utility>

namespace vuro {

bool native_ui_host_provider::is_supported_clipboard_format(const std::string& format) {
    return format == clipboard_format_utf8_text || format == clipboard_format_rgba8_image ||
           format == clipboard_format_vuro_value;
}

bool native_ui_host_provider::set_clipboard(const std::string& owner, const std::string& format,
                                            const std::string& data, bool delayed, bool permission,
                                            int32_t thread, int32_t time, int32_t correlation) {
    if (!check_service(thread, "clipboard")) {
        return false;
    }
    // A delayed offer needs the delayed-clipboard flag itself, not the capability check.
    if (!permission || owner.empty() || !is_supported_clipboard_format(format) ||
        (delayed && !capabilities.delayed_clipboard)) {
        return reject("clipboard-set", "permission-format-owner-or-delayed-capability");
    }
    // The entry is replaced whoever owned it; a delayed offer keeps the given data but stays unreadable
    // until its owner materialises it. The copies are made first, so a copy that fails leaves the old
    // entry whole instead of giving its data a new owner and format.
    std::string new_owner = owner;
    std::string new_format = format;
    std::string new_data = data;
    clipboard_owner = std::move(new_owner);
    clipboard_format = std::move(new_format);
    clipboard_data = std::move(new_data);
    clipboard_delayed = delayed;
    record_host_event("clipboard", owner, "ownership",
                      format_placeholders("format={0}; delayed={1}", {format, format_bool(delayed)}), time,
                      correlation, 2);
    return true;
}

bool native_ui_host_provider::materialize_clipboard(const std::string& owner, const std::string& data,
                                                    bool permission, int32_t thread, int32_t time,
                                                    int32_t correlation) {
    if (!check_service(thread, "clipboard")) {
        return false;
    }
    if (!permission || owner != clipboard_owner || !clipboard_delayed) {
        return reject("clipboard-materialize", "permission-owner-or-not-delayed");
    }
    clipboard_data = data;
    clipboard_delayed = false;
    record_host_event("clipboard", owner, "materialized", clipboard_format, time, correlation, 2);
    return true;
}

std::string native_ui_host_provider::read_clipboard(const std::string& format, bool permission,
                                                    int32_t thread, int32_t time, int32_t correlation) {
    if (!check_service(thread, "clipboard")) {
        return "";
    }
    if (!permission || format != clipboard_format || clipboard_delayed) {
        reject("clipboard-read", "permission-format-or-delayed-data");
        return "";
    }
    // The answer is the data that passed the checks above: a derived record_host_event may put another
    // entry on the clipboard, even a delayed one, before the read returns.
    std::string data = clipboard_data;
    record_host_event("clipboard", clipboard_owner, "read", format, time, correlation, 1);
    return data;
}

} // namespace vuro
