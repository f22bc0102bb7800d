// Opening a path the user named: a regular file (also through a link) is read like any file, and
// anything else is refused without waiting for it, whatever its name says.

#include "regular-files/RegularFileInputStream.h"
#include "support/NotRegularFiles.h"
#include "support/ScopedTempFolder.h"

#include <gtest/gtest.h>

TEST (RegularFileInputStream, ReadsARegularFileAlsoThroughALink)
{
    ScopedTempFolder folder;
    ASSERT_TRUE (folder.isValid());
    const auto file = folder.get().getChildFile ("take.wav");
    ASSERT_TRUE (file.replaceWithText ("0123456789"));
    const auto link = folder.get().getChildFile ("link.wav");
    // The link is created at `link` and points to `file`; `true` lets it replace an existing one.
    ASSERT_TRUE (file.createSymbolicLink (link, true));

    for (const auto& path : { file, link })
    {
        SCOPED_TRACE (path.getFileName());
        EXPECT_TRUE (isRegularFile (path));
        auto opening = RegularFileInputStream::open (path);
        // Asserted, since the stream is dereferenced just below.
        ASSERT_NE (opening.stream, nullptr);
        EXPECT_EQ (opening.refusal, RegularFileInputStream::Refusal::none);
        auto& in = *opening.stream;
        EXPECT_EQ (in.getTotalLength(), 10);
        // Reading starts at the position set: from 7 of 10 bytes, three are left. Going back to 0
        // must also work once the end has been reached.
        EXPECT_TRUE (in.setPosition (7));
        EXPECT_EQ (in.readEntireStreamAsString(), "789");
        EXPECT_TRUE (in.isExhausted());
        EXPECT_TRUE (in.setPosition (0));
        // `readString` stops at a zero byte or the end; the text has none, so all ten characters
        // return.
        EXPECT_EQ (in.readString(), "0123456789");
        EXPECT_FALSE (in.failed());
    }
}

TEST (RegularFileInputStream, RefusesEverythingElseWithoutWaitingForIt)
{
    ScopedTempFolder folder;
    ASSERT_TRUE (folder.isValid());
    const NotRegularFiles paths (folder.get(), ".wav");
    // Guards the loop, which would pass without checking anything if the list were empty.
    ASSERT_EQ (paths.all().size(), 4u);

    for (const auto& path : paths.all())
    {
        SCOPED_TRACE (path.what);
        EXPECT_FALSE (isRegularFile (path.file));
        // Declared outside the lambda, so that the result can be examined after the timed call.
        RegularFileInputStream::Opening opening;
        EXPECT_TRUE (paths.endsWithoutWaiting ([&] { opening = RegularFileInputStream::open (path.file); }));
        EXPECT_EQ (opening.stream, nullptr);
        EXPECT_EQ (opening.refusal, RegularFileInputStream::Refusal::notRegularFile);
    }

    // A missing path has its own refusal, distinct from a path that exists but is not a regular
    // file.
    const auto missing = folder.get().getChildFile ("gone.wav");
    EXPECT_FALSE (isRegularFile (missing));
    EXPECT_EQ (RegularFileInputStream::open (missing).refusal, RegularFileInputStream::Refusal::cannotOpen);
}
