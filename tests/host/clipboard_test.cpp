/*
 * Covers the clipboard calls of a ready provider: the exact format check, set, read, delayed
 * offers that their owner later materializes, and the effect of provider loss. set_clipboard takes
 * owner, format, data, a delayed flag and a permission flag, then thread, time and correlation. A
 * delayed offer is stored but refuses reads until the same owner supplies the data with
 * permission. A single entry is held, and a new owner replaces it. Refusals are checked against
 * the diagnostic and a snapshot taken just before the call.
 */
#include "host/native_ui_host_provider.h"
#include "tests/host/host_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace vuro {
namespace {

using access = native_ui_host_provider_test_access;
constexpr int32_t me = owner_thread_id;
const char* const text_format = "text/plain;charset=utf-8";

class Clipboard : public ::testing::Test {
  protected:
    ready_provider p;

    // Checks that the last call was refused with the diagnostic and changed nothing else.
    void expect_unchanged_since(const provider_snapshot& before, const std::string& diagnostic) {
        EXPECT_EQ(access::diagnostic(p), diagnostic);
        EXPECT_EQ(access::snapshot(p), before);
    }
};

TEST_F(Clipboard, SupportedFormatsAreExact) {
    const struct {
        const char* format;
        bool supported;
    } cases[] = {
        {"text/plain;charset=utf-8", true},
        {"image/rgba8", true},
        {"application/vuro-value-v1", true},
        {"text/plain", false},
        {"Image/rgba8", false},
        {"text/plain; charset=utf-8", false},
        {"", false},
        {"image/rgba8 ", false},
    };
    // Matching is byte-exact: no case folding, no trimming, no tolerance for a space after the
    // semicolon and no prefix match.
    for (const auto& c : cases) {
        EXPECT_EQ(p.is_supported_clipboard_format(c.format), c.supported) << c.format;
    }
    // A provider that was never made ready still answers, so the format check does not depend on
    // provider state.
    native_ui_host_provider fresh(make_config(), owner_thread_id);
    EXPECT_TRUE(fresh.is_supported_clipboard_format("image/rgba8"));
}

TEST_F(Clipboard, SetThenReadReturnsTheDataInTheStoredFormat) {
    ASSERT_TRUE(p.set_clipboard("editor", text_format, "h\xC3\xA9llo", false, true, me, 0, 0));
    EXPECT_EQ(last_event(p), "host-event 2: time=2; correlation=2; category=clipboard; subject=editor; "
                             "state=ownership; detail=format=text/plain;charset=utf-8; delayed=false");
    // The read is logged with the current owner as subject and the format as detail.
    EXPECT_EQ(p.read_clipboard(text_format, true, me, 0, 0), "h\xC3\xA9llo");
    EXPECT_EQ(last_event(p), "host-event 3: time=3; correlation=3; category=clipboard; subject=editor; "
                             "state=read; detail=text/plain;charset=utf-8");
    // A second read returns the same bytes, so reading neither consumes the entry nor changes the
    // owner.
    EXPECT_EQ(p.read_clipboard(text_format, true, me, 0, 0), "h\xC3\xA9llo");
    EXPECT_EQ(access::clipboard_owner(p), "editor");
}

TEST_F(Clipboard, DataIsStoredAsOpaqueBytes) {
    // Built with an explicit length so the leading and trailing NUL bytes are kept. The round trip
    // shows the data is not cut at the first zero byte.
    const std::string pixels("\x00\xff\x10\x00", 4);
    ASSERT_TRUE(p.set_clipboard("paint", "image/rgba8", pixels, false, true, me, 0, 0));
    EXPECT_EQ(p.read_clipboard("image/rgba8", true, me, 0, 0), pixels);
}

TEST_F(Clipboard, SetRefusesMissingPermissionOwnerOrFormat) {
    // Stored first so each refusal below can be shown to leave this entry readable.
    ASSERT_TRUE(p.set_clipboard("first", "image/rgba8", "px", false, true, me, 0, 0));
    // The format rows differ from a supported format only in parameters, case or emptiness, and
    // all five rows share a single diagnostic.
    const struct {
        const char* name;
        const char* owner;
        const char* format;
        bool permission;
    } cases[] = {
        {"no permission", "app", text_format, false},
        {"empty owner", "", text_format, true},
        {"text/plain", "app", "text/plain", true},
        {"Image/rgba8", "app", "Image/rgba8", true},
        {"empty format", "app", "", true},
    };
    for (const auto& c : cases) {
        const provider_snapshot before = access::snapshot(p);
        EXPECT_FALSE(p.set_clipboard(c.owner, c.format, "data", false, c.permission, me, 0, 0)) << c.name;
        expect_unchanged_since(
            before, "host.ui_services clipboard-set rejected: permission-format-owner-or-delayed-capability");
    }
    EXPECT_EQ(p.read_clipboard("image/rgba8", true, me, 0, 0), "px");
}

TEST_F(Clipboard, DelayedOfferNeedsTheDelayedClipboardFlag) {
    host_capabilities caps = all_capabilities();
    caps.delayed_clipboard = false;
    ready_provider q(caps);
    // With the capability off, only the delayed offer is refused. The empty stored format shows
    // nothing was stored.
    EXPECT_FALSE(q.set_clipboard("app", "image/rgba8", "px", true, true, me, 0, 0));
    EXPECT_EQ(access::diagnostic(q),
              "host.ui_services clipboard-set rejected: permission-format-owner-or-delayed-capability");
    EXPECT_EQ(access::clipboard_format(q), "");
    ASSERT_TRUE(q.set_clipboard("app", "image/rgba8", "px", false, true, me, 0, 0));
    EXPECT_EQ(last_event(q), "host-event 2: time=2; correlation=2; category=clipboard; subject=app; "
                             "state=ownership; detail=format=image/rgba8; delayed=false");
}

TEST_F(Clipboard, DelayedOfferIsUnreadableUntilItsOwnerMaterialisesIt) {
    ASSERT_TRUE(p.set_clipboard("app", "image/rgba8", "placeholder", true, true, me, 0, 0));
    EXPECT_EQ(last_event(p), "host-event 2: time=2; correlation=2; category=clipboard; subject=app; "
                             "state=ownership; detail=format=image/rgba8; delayed=true");

    provider_snapshot before = access::snapshot(p);
    // A delayed entry cannot be read before materialization, even with permission.
    EXPECT_EQ(p.read_clipboard("image/rgba8", true, me, 0, 0), "");
    expect_unchanged_since(before,
                           "host.ui_services clipboard-read rejected: permission-format-or-delayed-data");

    const std::string materialize_refused =
        "host.ui_services clipboard-materialize rejected: permission-owner-or-not-delayed";
    // Another owner, and then the right owner without permission, are both refused. The snapshot
    // from before the read still matches because neither the read nor these calls changed
    // anything.
    EXPECT_FALSE(p.materialize_clipboard("other", "pixels", true, me, 0, 0));
    expect_unchanged_since(before, materialize_refused);
    EXPECT_FALSE(p.materialize_clipboard("app", "pixels", false, me, 0, 0));
    expect_unchanged_since(before, materialize_refused);

    ASSERT_TRUE(p.materialize_clipboard("app", "pixels", true, me, 0, 0));
    EXPECT_EQ(last_event(p), "host-event 3: time=3; correlation=3; category=clipboard; subject=app; "
                             "state=materialized; detail=image/rgba8");
    EXPECT_EQ(p.read_clipboard("image/rgba8", true, me, 0, 0), "pixels");

    before = access::snapshot(p);
    // Once materialized, the entry is no longer delayed, so a second materialization is refused
    // and the data stays pixels.
    EXPECT_FALSE(p.materialize_clipboard("app", "again", true, me, 0, 0));
    expect_unchanged_since(before, materialize_refused);
}

TEST_F(Clipboard, MaterialiseWithoutAnyOfferIsRefused) {
    const provider_snapshot before = access::snapshot(p);
    // With no offer stored, even the empty owner name does not match a delayed entry.
    EXPECT_FALSE(p.materialize_clipboard("", "data", true, me, 0, 0));
    expect_unchanged_since(
        before, "host.ui_services clipboard-materialize rejected: permission-owner-or-not-delayed");
}

TEST_F(Clipboard, ReadOfAnotherFormatOrWithoutPermissionCountsAFailure) {
    ASSERT_TRUE(p.set_clipboard("app", text_format, "hi", false, true, me, 0, 0));
    for (const auto& [format, permission] : {std::pair{"image/rgba8", true}, std::pair{text_format, false}}) {
        const provider_snapshot before = access::snapshot(p);
        const int32_t failures = access::failures(p);
        EXPECT_EQ(p.read_clipboard(format, permission, me, 0, 0), "");
        expect_unchanged_since(before,
                               "host.ui_services clipboard-read rejected: permission-format-or-delayed-data");
        // The failure counter rises by one for each refused read while the snapshot stays equal,
        // so the snapshot comparison does not see this counter.
        EXPECT_EQ(access::failures(p), failures + 1);
    }
    // A wrong thread has its own diagnostic, naming the expected and the actual thread ids.
    EXPECT_EQ(p.read_clipboard(text_format, true, other_thread_id, 0, 0), "");
    EXPECT_EQ(access::diagnostic(p), "host.ui_services clipboard rejected: wrong-thread expected=7 actual=9");
}

TEST_F(Clipboard, ReadOfTheEmptyFormatBeforeAnySetSucceedsEmpty) {
    // No entry has been set, and reading the empty format succeeds with empty data, an ok
    // diagnostic and a logged read whose subject and detail are empty.
    EXPECT_EQ(p.read_clipboard("", true, me, 0, 0), "");
    EXPECT_EQ(access::diagnostic(p), "ok");
    EXPECT_EQ(last_event(p),
              "host-event 2: time=2; correlation=2; category=clipboard; subject=; state=read; detail=");
}

TEST_F(Clipboard, SecondOwnerReplacesTheEntrySilently) {
    ASSERT_TRUE(p.set_clipboard("first", "image/rgba8", "px", true, true, me, 0, 0));
    ASSERT_TRUE(p.set_clipboard("second", "application/vuro-value-v1", "v", false, true, me, 0, 0));
    // The startup entry plus the two ownership events: replacing the entry logs nothing for the
    // first owner.
    EXPECT_EQ(access::event_log(p).size(), 3u);
    EXPECT_EQ(last_event(p), "host-event 3: time=3; correlation=3; category=clipboard; subject=second; "
                             "state=ownership; detail=format=application/vuro-value-v1; delayed=false");
    EXPECT_EQ(p.read_clipboard("application/vuro-value-v1", true, me, 0, 0), "v");
    // The first owner's delayed offer is gone, so it can no longer materialize.
    EXPECT_FALSE(p.materialize_clipboard("first", "late", true, me, 0, 0));
}

TEST_F(Clipboard, ProviderLossKeepsOnlyTheFormat) {
    ASSERT_TRUE(p.set_clipboard("app", "image/rgba8", "px", true, true, me, 0, 0));
    // Loss clears owner, data and the delayed flag but keeps the format. Later reads are refused
    // for the lost state rather than for the format.
    ASSERT_TRUE(p.report_provider_loss("gone", me, 0, 0));
    EXPECT_EQ(access::clipboard_owner(p), "");
    EXPECT_EQ(access::clipboard_format(p), "image/rgba8");
    EXPECT_EQ(access::clipboard_data(p), "");
    EXPECT_FALSE(access::clipboard_delayed(p));
    EXPECT_EQ(p.read_clipboard("image/rgba8", true, me, 0, 0), "");
    EXPECT_EQ(access::diagnostic(p), "host.ui_services clipboard rejected: provider-state=lost");
}

} // namespace
} // namespace vuro
