#include "preset-manager/PresetFiles.h"

#include "regular-files/RegularFileInputStream.h"

namespace PresetFiles
{
juce::File childFileNamed (const juce::File& folder, const juce::String& fileName)
{
    if (fileName.isEmpty() || fileName == "." || fileName == ".." || fileName.containsChar ('/')
        || folder.getFullPathName().isEmpty())
        return {};

    // Joined as text after an absolute folder path, so nothing in the name is interpreted.
    const juce::File child (folder.getFullPathName() + juce::File::getSeparatorString() + fileName);
    if (child.getParentDirectory() != folder || child.getFileName() != fileName)
        return {};
    return child;
}

bool replaceWithTextSafely (const juce::File& target, const juce::String& text)
{
    if (target == juce::File())
        return false;

    const auto utf8 = text.toUTF8();
    const auto numBytes = utf8.sizeInBytes() - 1; // without the terminating zero

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        // Unbuffered: the stream's buffered path drops the result of the write that empties its
        // buffer, so a short write would go unnoticed there.
        juce::FileOutputStream out (temporary.getFile(), 0);
        if (out.failedToOpen())
            return false;
        const bool written = out.write (utf8.getAddress(), numBytes);
        out.flush();
        if (! written || out.getStatus().failed())
            return false;
    }
    if (temporary.getFile().getSize() != static_cast<juce::int64> (numBytes))
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

std::optional<juce::String> readTextFile (const juce::File& file, juce::int64 maxBytes)
{
    const auto in = RegularFileInputStream::open (file).stream;
    if (in == nullptr || in->getTotalLength() > maxBytes)
        return std::nullopt;

    // The file may grow between the size check and the read: never take more than the cap.
    juce::MemoryBlock bytes;
    const auto read = in->readIntoMemoryBlock (bytes, maxBytes + 1);
    if (static_cast<juce::int64> (read) > maxBytes || in->failed())
        return std::nullopt;

    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), static_cast<int> (bytes.getSize()));
}
} // namespace PresetFiles
