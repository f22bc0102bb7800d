// Fuzz targets of audio import, run by ctest under AddressSanitizer and UndefinedBehaviorSanitizer
// (see CMakeLists.txt):
//   import-data   the bytes of a dropped file, through reader creation and the decoding into
//                 frames, from small valid WAV (16-bit, 24-bit, float), AIFF, AIFF-C, FLAC (mono
//                 16-bit, stereo 24-bit) and Ogg Vorbis files (two from the framework's encoder, one
//                 with the smallest setup header, whose every field lies a few bits from the
//                 next); Ogg page checksums are made right again after most edits, so that the
//                 edits reach the Vorbis decoder;
//   stored-bank   the two encodings of an imported bank in the host state through their decoders.

#include "FuzzHarness.h"

#include "import/AudioFileFixtures.h"
#include "import/AudioFrameDecoder.h"
#include "import/ImportedBankCodec.h"
#include "import/SafeAudioReaders.h"
#include "import/VorbisStreamWriter.h"

#include <cmath>

namespace
{
using audioFixtures::Channels;

fuzz::Bytes bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

// A little over two frames of a sound with some harmonics, different per channel, so that every
// decoder has real work and the frames are not trivial.
Channels signal (int numChannels)
{
    constexpr int kLength = 4600;
    Channels channels;
    for (int c = 0; c < numChannels; ++c)
    {
        std::vector<float> samples (kLength);
        for (int n = 0; n < kLength; ++n)
        {
            const double phase = juce::MathConstants<double>::twoPi * n / (97.0 + 31.0 * c);
            samples[(std::size_t) n] =
                (float) (0.5 * std::sin (phase) + 0.2 * std::sin (3.0 * phase + c) + 0.05 * std::sin (17.0 * phase));
        }
        channels.push_back (std::move (samples));
    }
    return channels;
}

fuzz::Target importData()
{
    const auto mono = signal (1), stereo = signal (2);
    fuzz::Target target;
    target.name = "import-data";
    target.seeds = {
        bytesOf (audioFixtures::wavFile (mono, 16)),
        bytesOf (audioFixtures::wavFile (stereo, 24)),
        bytesOf (audioFixtures::wavFile (mono, 32)),
        bytesOf (audioFixtures::aiffFile (stereo, 16)),
        bytesOf (audioFixtures::craftedAiff (2, 16, (uint32_t) stereo[0].size(), "sowt", audioFixtures::intSamples (stereo, 16))
                     .block()),
        bytesOf (audioFixtures::craftedAiff (1, 32, (uint32_t) mono[0].size(), "fl32", audioFixtures::floatSamples (mono, true))
                     .block()),
        bytesOf (audioFixtures::flacFile (mono, 16)),
        bytesOf (audioFixtures::flacFile (stereo, 24)),
        bytesOf (audioFixtures::oggFile (stereo)),
        bytesOf (audioFixtures::oggFile (mono)),
        bytesOf (vorbisFixtures::oggStream ({}, 40)),
    };
    target.repair = [] (fuzz::Bytes& bytes, fuzz::Random& random)
    {
        // Now and then a mutant keeps its broken checksums, so that the page layer's refusal is
        // tried too.
        if (! random.oneIn (8))
            audioFixtures::repairOggChecksums (bytes.data(), bytes.size());
    };
    target.run = [] (const fuzz::Bytes& bytes)
    {
        auto shared = std::make_shared<const juce::MemoryBlock> (bytes.data(), bytes.size());
        if (auto reader = WavetableImporter::createReaderForData (std::move (shared)))
            WavetableImporter::decodeAudioToFrames (*reader, "fuzz", [] { return false; });
    };
    return target;
}

fuzz::Target storedBank()
{
    constexpr int kFrames = 2;
    std::vector<int16_t> samples ((std::size_t) kFrames * kFrameSize);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = (int16_t) std::lround (20000.0 * std::sin ((double) i * 0.05) * std::cos ((double) i * 0.0021));

    const auto decoded = [] (const juce::String& base64)
    {
        juce::MemoryOutputStream bytes;
        juce::Base64::convertFromBase64 (bytes, base64);
        return bytesOf (bytes.getMemoryBlock());
    };

    fuzz::Target target;
    target.name = "stored-bank";
    target.seeds = { decoded (WavetableImporter::encodeFlac16 (samples)), decoded (WavetableImporter::encodePcm16Gz (samples)) };
    target.run = [] (const fuzz::Bytes& bytes)
    {
        const juce::MemoryBlock block (bytes.data(), bytes.size());
        std::vector<int16_t> out;
        for (const int numFrames : { kFrames, kFrames + 1 })
        {
            WavetableImporter::decodeStoredFlacBank (block, numFrames, out);
            WavetableImporter::decodePcm16Gz (block, numFrames, out);
        }
    };
    return target;
}
} // namespace

int main (int argc, char** argv) { return fuzz::main (argc, argv, { importData(), storedBank() }); }
