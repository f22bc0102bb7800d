/*
 * Walks a Vorbis identification or setup packet bit by bit and answers whether its fields keep
 * within the format's rules and the import's limits, without building any decoding tables. The
 * identification comes first, because the setup's layout depends on its channel count. SetupParser
 * then reads the sections in packet order: each one refers by index to codebooks, floors, residues
 * or mappings counted earlier. The first bad field or read past the end makes the whole packet
 * fail. Running totals over the codebooks bound what a decoder would have to allocate.
 */
#include "import/VorbisHeaderCheck.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

// Field widths and limits below are those of the Vorbis I format, in the order libvorbis reads
// them (info.c, codebook.c, floor0.c, floor1.c, res0.c, mapping0.c).

namespace
{
// Reads a packet as libvorbis's bit packer does: least significant bit first. Every read past
// the end fails; libvorbis would fail such a packet at its final framing bit anyway.
class BitReader
{
public:
    // Borrows the bytes, which must outlive the reader. The size is widened before the
    // multiplication so that the bit count cannot wrap in 32 bits.
    BitReader (const uint8_t* bytes, std::size_t size) : data (bytes), totalBits (static_cast<uint64_t> (size) * 8) {}

    bool read (int bits, uint32_t& value)
    {
        // position never passes totalBits, so the subtraction cannot wrap. A failed read leaves
        // the position and value untouched.
        if (static_cast<uint64_t> (bits) > totalBits - position)
            return false;
        uint64_t accumulated = 0;
        const auto first = static_cast<std::size_t> (position >> 3);
        // For 5 bits at position 13, first is 1, shift is 5 and two bytes are gathered. The widest
        // read, 32 bits at shift 7, takes five bytes and fits the 64-bit accumulator.
        const int shift = static_cast<int> (position & 7);
        const int bytes = (shift + bits + 7) / 8;
        for (int i = 0; i < bytes; ++i)
            accumulated |= static_cast<uint64_t> (data[first + static_cast<std::size_t> (i)]) << (8 * i);
        // Zero bits is a real case (a mono channel index, or a floor with rangeBits 0) and needs
        // its own branch, since shifting a 64-bit value by 64 is undefined.
        value = bits == 0 ? 0 : static_cast<uint32_t> ((accumulated >> shift) & (~uint64_t { 0 } >> (64 - bits)));
        position += static_cast<uint64_t> (bits);
        return true;
    }

    bool skip (uint64_t bits)
    {
        // Takes a 64-bit count, as a codebook's value table can be longer than 32 bits can
        // express.
        if (bits > totalBits - position)
            return false;
        position += bits;
        return true;
    }

    uint64_t bitsLeft() const noexcept { return totalBits - position; }

private:
    const uint8_t* data;
    uint64_t totalBits, position = 0;
};

// libvorbis's ov_ilog: the position of the highest set bit, 0 for 0.
int ilog (uint32_t value)
{
    // ilog (7) is 3 and ilog (8) is 4, so this is also the number of bits needed to write the
    // value.
    int bits = 0;
    for (; value != 0; value >>= 1)
        ++bits;
    return bits;
}

bool readHeaderStart (BitReader& bits, uint32_t packetType)
{
    uint32_t type = 0;
    if (! bits.read (8, type) || type != packetType)
        return false;
    for (const char expected : { 'v', 'o', 'r', 'b', 'i', 's' })
    {
        uint32_t letter = 0;
        if (! bits.read (8, letter) || letter != static_cast<uint8_t> (expected))
            return false;
    }
    return true;
}

// The largest r with r^dimensions <= entries (lookup1_values in the Vorbis I format).
uint64_t lookup1Values (uint64_t entries, uint32_t dimensions)
{
    // Compares by division before multiplying, so power stays at or below entries and cannot
    // overflow. base must be at least 1.
    const auto fits = [entries, dimensions] (uint64_t base)
    {
        uint64_t power = 1;
        for (uint32_t i = 0; i < dimensions; ++i)
        {
            if (power > entries / base)
                return false;
            power *= base;
        }
        return true;
    };
    // pow can land just beside a whole root, so the estimate is corrected both ways with exact
    // integers. For 81 entries and 4 dimensions an estimate of 2 rises to 3, as 3^4 is 81 and 4^4
    // is too large. dimensions must not be 0: every base would then fit and the last loop would
    // not end; readCodebook refuses it beforehand.
    auto root = static_cast<uint64_t> (std::floor (std::pow (static_cast<double> (entries), 1.0 / dimensions)));
    root = std::max<uint64_t> (root, 1);
    while (root > 1 && ! fits (root))
        --root;
    while (fits (root + 1))
        ++root;
    return root;
}

// The few facts later sections need about a book: its size for the classification test, and
// whether it has a value table (mapType other than 0).
struct Codebook
{
    uint32_t dimensions = 0, entries = 0, mapType = 0;
};

class SetupParser
{
public:
    SetupParser (const uint8_t* packet, std::size_t size, int numChannels) : bits (packet, size), channels (numChannels) {}

    // The order of the calls is the order of the sections in the packet and must not change. The
    // floor 0 test stands last because it needs the largest order found among the floors.
    bool parse()
    {
        return readHeaderStart (bits, 5) && readCodebooks() && readTimeDomainTransforms() && readFloors() && readResidues()
               && readMappings() && readModes() && framingBitIsSet()
               && static_cast<uint64_t> (channels) * largestFloor0Order <= WavetableImporter::kMaxVorbisFloor0Work;
    }

private:
    bool read (int width, uint32_t& value) { return bits.read (width, value); }

    bool readCodebooks()
    {
        uint32_t count = 0;
        if (! read (8, count))
            return false;
        // The packet stores one less than the number of books, so 0 means one book and 255 means
        // 256. The other section counts are stored the same way.
        codebooks.resize (count + 1);
        for (auto& book : codebooks)
            if (! readCodebook (book))
                return false;
        return true;
    }

    bool readCodebook (Codebook& book)
    {
        uint32_t sync = 0, ordered = 0;
        if (! read (24, sync) || sync != 0x564342 || ! read (16, book.dimensions) || ! read (24, book.entries))
            return false;
        // Keeps dimensions times entries below 2^24, since each factor is below 2 to its own ilog.
        // 16 dimensions (5 bits) with 2^19 entries (20 bits) give 25 and are refused.
        if (ilog (book.dimensions) + ilog (book.entries) > 24)
            return false;
        // The fault classes this check exists for: see the header.
        if (book.dimensions == 0 || book.entries > WavetableImporter::kMaxVorbisCodebookEntries)
            return false;
        // Summed over the books as well, because many books within the single-book limit can still
        // add up to a very large setup.
        totalEntries += book.entries;
        if (totalEntries > WavetableImporter::kMaxVorbisSetupEntries)
            return false;

        uint64_t used = 0;
        if (! read (1, ordered))
            return false;
        if (ordered == 0)
        {
            uint32_t sparse = 0;
            // Asks for the fewest bits the list can take, 1 per entry when sparse and 5 otherwise,
            // so a short packet claiming many entries fails before the loop starts.
            if (! read (1, sparse) || static_cast<uint64_t> (book.entries) * (sparse != 0 ? 1 : 5) > bits.bitsLeft())
                return false;
            for (uint32_t i = 0; i < book.entries; ++i)
            {
                uint32_t present = 1, length = 0;
                if ((sparse != 0 && ! read (1, present)) || (present != 0 && ! read (5, length)))
                    return false;
                // Counts the entries that have a codeword; without the sparse flag, present stays
                // 1 for every entry.
                used += present;
            }
        }
        else
        {
            uint32_t length = 0;
            if (! read (5, length))
                return false;
            // In ordered form the entries come in runs, one run per codeword length, and each pass
            // moves to the next longer length. The stored first length is one less than the real
            // one.
            ++length;
            for (uint32_t i = 0; i < book.entries;)
            {
                uint32_t number = 0;
                if (! read (ilog (book.entries - i), number))
                    return false;
                // A run of one length holds at most 2^length codewords: at length 1, number 2
                // passes (1 >> 0 is 1) and 3 fails (2 >> 0 is 2). The length test comes first to
                // keep the shift below 32, and it also ends a series of empty runs.
                if (length > 32 || number > book.entries - i || (number > 0 && ((number - 1) >> (length - 1)) > 1))
                    return false;
                i += number;
                used += number;
                ++length;
            }
        }

        if (! read (4, book.mapType))
            return false;
        // Such a book yields entry numbers alone and has no value table to read.
        if (book.mapType == 0)
            return true;
        if (book.mapType > 2)
            return false;

        uint32_t minimum = 0, delta = 0, valueBits = 0, sequence = 0;
        if (! read (32, minimum) || ! read (32, delta) || ! read (4, valueBits) || ! read (1, sequence))
            return false;
        // Type 1 stores one short list of values shared by the dimensions, type 2 a value for
        // every dimension of every entry: with 81 entries and 4 dimensions, 3 values against 324.
        const auto quantisedValues = book.mapType == 1 ? lookup1Values (book.entries, book.dimensions)
                                                       : static_cast<uint64_t> (book.entries) * book.dimensions;
        // Counts used entries times dimensions, the size of the table once expanded, which for
        // type 1 can far exceed what the packet stores. The sum runs over the books with a value
        // table.
        totalValues += used * book.dimensions;
        return totalValues <= WavetableImporter::kMaxVorbisSetupValues && bits.skip (quantisedValues * (valueBits + 1));
    }

    bool readTimeDomainTransforms()
    {
        uint32_t count = 0;
        if (! read (6, count))
            return false;
        // These entries carry no settings: each must be 0, and reading them only brings the parser
        // to the floors.
        for (uint32_t i = 0; i <= count; ++i)
        {
            uint32_t type = 0;
            if (! read (16, type) || type != 0)
                return false;
        }
        return true;
    }

    // Valid only after readCodebooks has filled the list. A book used to decode values, not just
    // entry numbers, must also pass isValueBook.
    bool isBook (uint32_t index) const noexcept { return index < codebooks.size(); }
    bool isValueBook (uint32_t index) const noexcept { return isBook (index) && codebooks[index].mapType != 0; }

    bool readFloors()
    {
        uint32_t count = 0;
        if (! read (6, count))
            return false;
        numFloors = count + 1;
        for (uint32_t i = 0; i < numFloors; ++i)
        {
            uint32_t type = 0;
            // A type above 1 fails here without reading further.
            if (! read (16, type) || ! (type == 0 ? readFloor0() : type == 1 && readFloor1()))
                return false;
        }
        return true;
    }

    bool readFloor0()
    {
        uint32_t order = 0, rate = 0, barkMapSize = 0, amplitudeBits = 0, amplitudeOffset = 0, numBooks = 0;
        if (! read (8, order) || ! read (16, rate) || ! read (16, barkMapSize) || ! read (6, amplitudeBits)
            || ! read (8, amplitudeOffset) || ! read (4, numBooks))
            return false;
        if (order < 1 || rate < 1 || barkMapSize < 1)
            return false;
        // Kept for the work limit at the end of parse, which multiplies it by the channel count.
        largestFloor0Order = std::max (largestFloor0Order, order);
        for (uint32_t i = 0; i <= numBooks; ++i)
        {
            uint32_t book = 0;
            if (! read (8, book) || ! isValueBook (book))
                return false;
        }
        return true;
    }

    bool readFloor1()
    {
        constexpr uint32_t kMaxPosts = 63;
        uint32_t partitions = 0;
        if (! read (5, partitions))
            return false;
        std::array<uint32_t, 31> partitionClass {};
        // Stays at -1 when there are no partitions, so no class is read. The field widths fit the
        // arrays: 5 bits give at most 31 partitions, 4 bits at most 16 classes.
        int maximumClass = -1;
        for (uint32_t i = 0; i < partitions; ++i)
        {
            if (! read (4, partitionClass[i]))
                return false;
            maximumClass = std::max (maximumClass, static_cast<int> (partitionClass[i]));
        }

        std::array<uint32_t, 16> classDimensions {};
        // The packet describes every class up to the highest one used, including numbers in
        // between that no partition names, so these must be read too.
        for (int c = 0; c <= maximumClass; ++c)
        {
            uint32_t dimensions = 0, subclassBits = 0, masterBook = 0;
            if (! read (3, dimensions) || ! read (2, subclassBits))
                return false;
            classDimensions[static_cast<std::size_t> (c)] = dimensions + 1;
            if (subclassBits != 0 && (! read (8, masterBook) || ! isBook (masterBook)))
                return false;
            // Between 1 and 8 books follow. Each is stored one higher than its index, with 0 for
            // no book, hence the check of book - 1.
            for (uint32_t k = 0; k < (1u << subclassBits); ++k)
            {
                uint32_t book = 0;
                if (! read (8, book) || (book != 0 && ! isBook (book - 1)))
                    return false;
            }
        }

        uint32_t multiplier = 0, rangeBits = 0;
        if (! read (2, multiplier) || ! read (4, rangeBits))
            return false;
        // The two ends of the range are posts that the packet does not list. With rangeBits 0 a
        // listed post takes no bits and reads as 0, so it repeats the first end and the floor is
        // refused.
        std::vector<uint32_t> posts { 0, 1u << rangeBits };
        for (uint32_t i = 0; i < partitions; ++i)
        {
            const auto dimensions = classDimensions[partitionClass[i]];
            // The two implied ends are left out of the count. After 56 listed posts, a class of 8
            // would make 64 and is refused before its posts are read.
            if (posts.size() - 2 + dimensions > kMaxPosts)
                return false;
            for (uint32_t k = 0; k < dimensions; ++k)
            {
                uint32_t x = 0;
                if (! read (static_cast<int> (rangeBits), x))
                    return false;
                posts.push_back (x);
            }
        }
        // Two posts at one place would make a segment of zero length (libvorbis refuses it too).
        std::sort (posts.begin(), posts.end());
        return std::adjacent_find (posts.begin(), posts.end()) == posts.end();
    }

    bool readResidues()
    {
        uint32_t count = 0;
        if (! read (6, count))
            return false;
        numResidues = count + 1;
        for (uint32_t i = 0; i < numResidues; ++i)
        {
            uint32_t type = 0;
            if (! read (16, type) || type > 2 || ! readResidue())
                return false;
        }
        return true;
    }

    bool readResidue()
    {
        uint32_t begin = 0, end = 0, partitionSize = 0, classifications = 0, classBook = 0;
        if (! read (24, begin) || ! read (24, end) || ! read (24, partitionSize) || ! read (6, classifications)
            || ! read (8, classBook))
            return false;
        // Stored as one less, so the range is 1 to 64.
        ++classifications;

        int cascadeBooks = 0;
        for (uint32_t i = 0; i < classifications; ++i)
        {
            uint32_t lowBits = 0, hasHighBits = 0, highBits = 0;
            if (! read (3, lowBits) || ! read (1, hasHighBits) || (hasHighBits != 0 && ! read (5, highBits)))
                return false;
            // The two fields form an 8-bit mask with one book for each set bit: low bits 5 and
            // high bits 1 give 13, which is three books. The book numbers follow after the last
            // mask, so they are counted first.
            cascadeBooks += std::popcount (lowBits | (highBits << 3));
        }
        for (int i = 0; i < cascadeBooks; ++i)
        {
            uint32_t book = 0;
            if (! read (8, book) || ! isValueBook (book))
                return false;
        }

        // The classification book decodes `dimensions` classifications at once: it must hold at
        // least classifications ^ dimensions entries.
        if (! isBook (classBook))
            return false;
        const auto& book = codebooks[classBook];
        // Three classifications in 4 dimensions need 81 entries. Leaving as soon as the product
        // passes book.entries also keeps it from overflowing.
        uint64_t combinations = 1;
        for (uint32_t d = 0; d < book.dimensions; ++d)
        {
            combinations *= classifications;
            if (combinations > book.entries)
                return false;
        }
        return true;
    }

    bool readMappings()
    {
        uint32_t count = 0;
        if (! read (6, count))
            return false;
        numMappings = count + 1;
        for (uint32_t i = 0; i < numMappings; ++i)
        {
            uint32_t type = 0;
            if (! read (16, type) || type != 0 || ! readMapping())
                return false;
        }
        return true;
    }

    bool readMapping()
    {
        const auto numChannels = static_cast<uint32_t> (channels);
        // Without the flag there is one submap and no stored count, so the adjustment by one below
        // applies only to a count that was read.
        uint32_t hasSubmaps = 0, submaps = 1, hasCoupling = 0, reserved = 0;
        if (! read (1, hasSubmaps) || (hasSubmaps != 0 && ! read (4, submaps)))
            return false;
        if (hasSubmaps != 0)
            ++submaps;

        if (! read (1, hasCoupling))
            return false;
        if (hasCoupling != 0)
        {
            uint32_t steps = 0;
            if (! read (8, steps))
                return false;
            // Channel numbers take just the bits the highest one needs. Three channels use 2 bits,
            // which can also say 3, so the range is still checked. A mono stream uses 0 bits,
            // making both numbers 0, and so cannot have coupling.
            const int width = ilog (numChannels - 1);
            for (uint32_t i = 0; i <= steps; ++i)
            {
                uint32_t magnitude = 0, angle = 0;
                if (! read (width, magnitude) || ! read (width, angle) || magnitude == angle || magnitude >= numChannels
                    || angle >= numChannels)
                    return false;
            }
        }

        if (! read (2, reserved) || reserved != 0)
            return false;
        // With a single submap the packet leaves this list out, and reading it anyway would shift
        // every later field.
        if (submaps > 1)
            for (uint32_t c = 0; c < numChannels; ++c)
            {
                uint32_t submap = 0;
                if (! read (4, submap) || submap >= submaps)
                    return false;
            }
        for (uint32_t i = 0; i < submaps; ++i)
        {
            // The first byte is read only to step over it; the floor and residue numbers must name
            // ones counted earlier.
            uint32_t unusedTime = 0, floor = 0, residue = 0;
            if (! read (8, unusedTime) || ! read (8, floor) || floor >= numFloors || ! read (8, residue)
                || residue >= numResidues)
                return false;
        }
        return true;
    }

    bool readModes()
    {
        uint32_t count = 0;
        if (! read (6, count))
            return false;
        for (uint32_t i = 0; i <= count; ++i)
        {
            // A mode picks a mapping by index, which is why the mappings must already be counted.
            uint32_t blockFlag = 0, windowType = 0, transformType = 0, mapping = 0;
            if (! read (1, blockFlag) || ! read (16, windowType) || ! read (16, transformType) || ! read (8, mapping))
                return false;
            if (windowType != 0 || transformType != 0 || mapping >= numMappings)
                return false;
        }
        return true;
    }

    // Read straight after the modes, so it also shows that the packet was long enough for
    // everything before it.
    bool framingBitIsSet()
    {
        uint32_t framing = 0;
        return read (1, framing) && framing == 1;
    }

    BitReader bits;
    const int channels;
    std::vector<Codebook> codebooks;
    uint64_t totalEntries = 0, totalValues = 0;
    uint32_t numFloors = 0, numResidues = 0, numMappings = 0;
    uint32_t largestFloor0Order = 0;
};
} // namespace

namespace WavetableImporter
{
std::optional<VorbisIdentification> readVorbisIdentification (const uint8_t* packet, std::size_t size)
{
    BitReader bits (packet, size);
    uint32_t version = 0, channels = 0, rate = 0, bitrate = 0, shortExponent = 0, longExponent = 0, framing = 0;
    if (! readHeaderStart (bits, 1) || ! bits.read (32, version) || version != 0 || ! bits.read (8, channels)
        || ! bits.read (32, rate))
        return std::nullopt;
    // The three bitrate fields are stepped over: their values are not checked or returned.
    for (int i = 0; i < 3; ++i)
        if (! bits.read (32, bitrate))
            return std::nullopt;
    if (! bits.read (4, shortExponent) || ! bits.read (4, longExponent) || ! bits.read (1, framing) || framing != 1)
        return std::nullopt;

    VorbisIdentification identification;
    identification.numChannels = static_cast<int> (channels);
    identification.sampleRate = rate;
    // The sizes are powers of two from 4-bit exponents, so 8 and 11 give 256 and 2048. The test
    // below admits exponents 6 to 13, with the short block no larger than the long one.
    identification.shortBlockSize = 1 << shortExponent;
    identification.longBlockSize = 1 << longExponent;
    if (channels < 1 || rate < 1 || identification.shortBlockSize < 64
        || identification.longBlockSize < identification.shortBlockSize || identification.longBlockSize > 8192)
        return std::nullopt;
    return identification;
}

bool isVorbisSetupSafe (const uint8_t* packet, std::size_t size, const VorbisIdentification& identification)
{
    // The channel test comes first because readMapping subtracts 1 from the count as an unsigned
    // number, which would wrap at 0.
    return identification.numChannels >= 1 && SetupParser (packet, size, identification.numChannels).parse();
}
} // namespace WavetableImporter
