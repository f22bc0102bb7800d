#include "FuzzHarness.h"

#include "support/CpuTime.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fuzz
{
uint64_t Random::next() noexcept
{
    // splitmix64
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

namespace
{
// How a child ends when it cannot tell the runner what it runs, and when a target's check fails
// (sanitizers end it with status 1).
constexpr int kLostPipeStatus = 3;
constexpr int kCheckFailedStatus = 4;

// Inputs never grow past this, so that a run's cost stays that of its seeds (nesting aside).
constexpr std::size_t kMaxGrowth = 4096;
// Past the depth at which a recursive parser's stack gives out (some 20,000 levels of XML in the
// framework's parser under AddressSanitizer).
constexpr uint64_t kMaxNestingLevels = 100000;
constexpr std::size_t kMaxRange = 256;
// Long runs of one token, past the size limit like nesting: long enough that work growing with
// the square of an input's size takes seconds where linear work takes milliseconds.
constexpr std::size_t kMaxLongRunBytes = 1 << 20;
constexpr uint64_t kLongRunOneIn = 16;

constexpr uint8_t kInteresting8[] = { 0x00, 0x01, 0x7f, 0x80, 0xff, 0x10, 0x20, 0x40, 0x64 };
constexpr uint16_t kInteresting16[] = { 0x0000, 0x0001, 0x7fff, 0x8000, 0xffff, 0x0100, 0x00ff, 0x0400, 0x1000 };
constexpr uint32_t kInteresting32[] = { 0x00000000u, 0x00000001u, 0x7fffffffu, 0x80000000u, 0xffffffffu,
                                        0x0000ffffu, 0x00010000u, 0x7fff0000u, 0x00ffffffu };

template <typename Value>
Value pick (const Value* values, std::size_t count, Random& random)
{
    return values[random.below (count)];
}

void store (Bytes& data, std::size_t at, uint32_t value, int width, bool bigEndian)
{
    for (int i = 0; i < width && at + (std::size_t) i < data.size(); ++i)
    {
        const int shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
        data[at + (std::size_t) i] = static_cast<uint8_t> (value >> shift);
    }
}

uint32_t load (const Bytes& data, std::size_t at, int width, bool bigEndian)
{
    uint32_t value = 0;
    for (int i = 0; i < width && at + (std::size_t) i < data.size(); ++i)
    {
        const int shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
        value |= static_cast<uint32_t> (data[at + (std::size_t) i]) << shift;
    }
    return value;
}

std::size_t rangeLength (const Bytes& data, std::size_t from, Random& random)
{
    const auto room = data.size() - from;
    return 1 + random.below (std::min (room, random.oneIn (4) ? room : kMaxRange));
}

void editOnce (Bytes& data, const std::vector<Bytes>& donors, const std::vector<Bytes>& dictionary, std::size_t sizeLimit,
               Random& random)
{
    const auto at = [&] { return static_cast<std::size_t> (random.below (data.size())); };
    const auto width = [&] { return random.oneIn (2) ? 2 : 4; };
    const auto token = [&]() -> const Bytes& { return dictionary[random.below (dictionary.size())]; };
    const auto insertAt = [&] (std::size_t position, const Bytes& bytes)
    { data.insert (data.begin() + (std::ptrdiff_t) position, bytes.begin(), bytes.end()); };

    if (data.empty())
    {
        data.push_back (static_cast<uint8_t> (random.next()));
        return;
    }

    // The token edits come last: a target without a dictionary draws the same numbers as before
    // they existed, so its mutants (and the findings named by their numbers) stay the same.
    switch (random.below (dictionary.empty() ? 12 : 15))
    {
        case 0: data[at()] ^= static_cast<uint8_t> (1u << random.below (8)); break;
        case 1: data[at()] = static_cast<uint8_t> (random.next()); break;
        case 2: data[at()] = pick (kInteresting8, std::size (kInteresting8), random); break;
        case 3:
        {
            const bool wide = random.oneIn (2);
            const auto value = wide ? pick (kInteresting32, std::size (kInteresting32), random)
                                    : pick (kInteresting16, std::size (kInteresting16), random);
            store (data, at(), value, wide ? 4 : 2, random.oneIn (2));
            break;
        }
        case 4:
        {
            const auto position = at();
            const int bytes = random.oneIn (3) ? 1 : width();
            const bool bigEndian = random.oneIn (2);
            const auto delta = static_cast<uint32_t> (1 + random.below (35));
            const auto value = load (data, position, bytes, bigEndian);
            store (data, position, random.oneIn (2) ? value + delta : value - delta, bytes, bigEndian);
            break;
        }
        case 5:
        {
            const auto from = at();
            const auto length = rangeLength (data, from, random);
            data.erase (data.begin() + (std::ptrdiff_t) from, data.begin() + (std::ptrdiff_t) (from + length));
            break;
        }
        case 6:
        {
            const auto length = 1 + random.below (kMaxRange);
            Bytes inserted (length);
            const auto fill = static_cast<uint8_t> (random.next());
            for (auto& byte : inserted)
                byte = random.oneIn (2) ? fill : static_cast<uint8_t> (random.next());
            insertAt (random.below (data.size() + 1), inserted);
            break;
        }
        case 7:
        {
            const auto from = at();
            const Bytes copied (data.begin() + (std::ptrdiff_t) from,
                                data.begin() + (std::ptrdiff_t) (from + rangeLength (data, from, random)));
            insertAt (random.below (data.size() + 1), copied);
            break;
        }
        case 8:
        {
            const auto from = at(), to = at();
            const auto length = std::min (rangeLength (data, from, random), data.size() - to);
            std::memmove (data.data() + to, data.data() + from, length);
            break;
        }
        case 9: data.resize (random.below (data.size()) + 1); break;
        case 10:
        {
            // Crossover: the start of this input, the rest of another.
            const auto& donor = donors[random.below (donors.size())];
            if (donor.empty())
                break;
            const auto cut = at();
            const auto donorCut = std::min (cut, donor.size() - 1);
            data.resize (cut);
            data.insert (data.end(), donor.begin() + (std::ptrdiff_t) donorCut, donor.end());
            break;
        }
        case 11:
        {
            // Another input's bytes over a range at the same place.
            const auto& donor = donors[random.below (donors.size())];
            const auto from = at();
            if (from >= donor.size())
                break;
            const auto length = std::min ({ rangeLength (data, from, random), donor.size() - from });
            std::memcpy (data.data() + from, donor.data() + from, length);
            break;
        }
        case 12: insertAt (random.below (data.size() + 1), token()); break;
        case 13:
        {
            const auto& written = token();
            const auto position = at();
            const auto kept = std::min (written.size(), data.size() - position);
            std::copy (written.begin(), written.begin() + (std::ptrdiff_t) kept, data.begin() + (std::ptrdiff_t) position);
            data.insert (data.begin() + (std::ptrdiff_t) (position + kept), written.begin() + (std::ptrdiff_t) kept,
                         written.end());
            break;
        }
        default:
        {
            // A run of one token: a few, or now and then as many as the growth allows (deep
            // nesting, long numbers, many elements).
            const auto& repeated = token();
            if (repeated.empty())
                break;
            const auto runs = random.oneIn (4) ? 1 + random.below (kMaxGrowth / repeated.size()) : 2 + random.below (23);
            Bytes run;
            for (uint64_t i = 0; i < runs; ++i)
                run.insert (run.end(), repeated.begin(), repeated.end());
            insertAt (random.below (data.size() + 1), run);
            break;
        }
    }

    if (data.size() > sizeLimit)
        data.resize (sizeLimit);
}

// Levels of one pair at one place, all opening tokens then all closing ones. The place is right
// after a byte the opening token ends with: it ends like what comes before a level in the format
// (a tag's '>', a key's ':'), so the levels sit where the parser goes down into them.
void nest (Bytes& data, const std::pair<Bytes, Bytes>& level, Random& random)
{
    const auto& [open, close] = level;
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < data.size() && ! open.empty(); ++i)
        if (data[i] == open.back())
            places.push_back (i + 1);
    const auto at = places.empty() ? random.below (data.size() + 1) : places[random.below (places.size())];
    const auto levels = random.oneIn (2) ? 1 + random.below (32) : 1 + random.below (kMaxNestingLevels);

    Bytes nested;
    nested.reserve (levels * (open.size() + close.size()));
    for (uint64_t i = 0; i < levels; ++i)
        nested.insert (nested.end(), open.begin(), open.end());
    for (uint64_t i = 0; i < levels; ++i)
        nested.insert (nested.end(), close.begin(), close.end());
    data.insert (data.begin() + (std::ptrdiff_t) at, nested.begin(), nested.end());
}

// A run of one token, up to kMaxLongRunBytes, at one place: next to one of the token's
// occurrences when the input has any, so that the run lengthens what is there already (a name, a
// list of elements), else anywhere.
void addLongRun (Bytes& data, const Bytes& repeated, Random& random)
{
    if (repeated.empty())
        return;
    std::vector<std::size_t> places;
    for (auto found = std::search (data.begin(), data.end(), repeated.begin(), repeated.end()); found != data.end();
         found = std::search (found + 1, data.end(), repeated.begin(), repeated.end()))
        places.push_back ((std::size_t) (found - data.begin()));
    const auto at = places.empty() ? random.below (data.size() + 1) : places[random.below (places.size())];

    const auto runs = 1 + random.below (kMaxLongRunBytes / repeated.size());
    Bytes run;
    run.reserve (runs * repeated.size());
    for (uint64_t i = 0; i < runs; ++i)
        run.insert (run.end(), repeated.begin(), repeated.end());
    data.insert (data.begin() + (std::ptrdiff_t) at, run.begin(), run.end());
}

std::string signalName (int signal)
{
    const char* description = strsignal (signal);
    return "signal " + std::to_string (signal) + " (" + (description != nullptr ? description : "?") + ")";
}

bool writeFile (const std::string& path, const Bytes& bytes)
{
    std::ofstream out (path, std::ios::binary);
    out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
    return out.good();
}

std::optional<Bytes> readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return std::nullopt;
    return Bytes (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
}

bool writeAll (int descriptor, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const uint8_t*> (data);
    while (size > 0)
    {
        const auto written = write (descriptor, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= (std::size_t) written;
    }
    return true;
}

// Work item i: the regression files first, then the mutants.
Bytes inputFor (const Target& target, const Options& options, const std::vector<Bytes>& regressions, long item)
{
    if (item < (long) regressions.size())
        return regressions[(std::size_t) item];
    return makeMutant (target, options.seed, item - (long) regressions.size());
}

std::string describeItem (const Options& options, const std::vector<Bytes>& regressions, long item)
{
    if (item < (long) regressions.size())
        return "regression file " + options.regressionFiles[(std::size_t) item];
    return "mutant " + std::to_string (item - (long) regressions.size());
}

// What the child tells the runner before each input: which, and its size (item -1 after the
// last). Before the first input of a budgeted target, item kSeedTimeItem brings the CPU time the
// costliest seed took in the child, in nanoseconds, in place of the size.
struct Announcement
{
    int64_t item;
    uint64_t size;
};
constexpr int64_t kSeedTimeItem = -2;

// The CPU time of the target's costliest seed, the least of a few runs of each, so that a run the
// machine slowed does not set it.
double costliestSeedSeconds (const Target& target)
{
    double costliest = 0.0;
    for (const auto& seed : target.seeds)
    {
        double least = 1.0e9;
        for (int run = 0; run < 3; ++run)
            least = std::min (least, cpuTime::secondsOf ([&] { target.run (seed); }));
        costliest = std::max (costliest, least);
    }
    return costliest;
}

// The child: prepares (and for a budgeted target measures its seeds), then runs items from
// `first` on, announcing each on the pipe before it starts, so the parent knows which one was
// running, and since when, when anything went wrong.
[[noreturn]] void runItems (const Target& target, const Options& options, const std::vector<Bytes>& regressions, long first,
                            long total, bool budgeted, int announce)
{
    if (target.prepare)
        target.prepare();
    if (budgeted)
    {
        const Announcement seedTime { kSeedTimeItem, (uint64_t) std::llround (costliestSeedSeconds (target) * 1.0e9) };
        if (write (announce, &seedTime, sizeof (seedTime)) != (ssize_t) sizeof (seedTime))
            _exit (kLostPipeStatus);
    }
    for (long item = first; item < total; ++item)
    {
        const auto input = inputFor (target, options, regressions, item);
        const Announcement announcement { item, input.size() };
        if (write (announce, &announcement, sizeof (announcement)) != (ssize_t) sizeof (announcement))
            _exit (kLostPipeStatus);
        target.run (input);
    }
    const Announcement finished { -1, 0 };
    _exit (write (announce, &finished, sizeof (finished)) == (ssize_t) sizeof (finished) ? 0 : kLostPipeStatus);
}

struct ChildOutcome
{
    bool finished = false;
    long lastItem = -1;
    double seedSeconds = 0.0; // the costliest seed's CPU time in the child, when it measured it
    std::string problem; // empty when the child finished cleanly
};

std::string secondsText (double seconds)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.2f s", seconds);
    return text;
}

std::string budgetText (const TimeBudget& budget, double seedSeconds)
{
    char text[160];
    std::snprintf (text, sizeof (text), "%g + %g per MiB runs of the costliest seed, %.4f s each", budget.seedRuns,
                   budget.seedRunsPerMiB, seedSeconds);
    return text;
}

// The CPU time a process has used so far, its threads' included; 0 once it is gone.
double cpuSecondsOf (pid_t process)
{
    std::ifstream stat ("/proc/" + std::to_string (process) + "/stat");
    std::string line;
    std::getline (stat, line);
    const auto afterName = line.rfind (')');
    if (afterName == std::string::npos)
        return 0.0;
    std::istringstream fields (line.substr (afterName + 2));
    std::string skipped;
    for (int field = 3; field < 14; ++field) // state ... cmajflt
        fields >> skipped;
    unsigned long long userTicks = 0, systemTicks = 0;
    fields >> userTicks >> systemTicks;
    return (double) (userTicks + systemTicks) / (double) sysconf (_SC_CLK_TCK);
}

// Waits for the child's announcements. The running input has until its time budget (when there
// is one) to finish, counted in the child's CPU time, so that a child the machine keeps waiting
// (other tests beside it on a loaded runner) is not taken for a slow one, and in runs of the
// costliest seed measured in the same child; and until the hang timeout, counted on the clock.
// Past either, the child is killed.
ChildOutcome superviseChild (pid_t child, int announcements, int timeoutSeconds, const std::optional<TimeBudget>& budget)
{
    using Clock = std::chrono::steady_clock;
    // How often a budgeted input's CPU time is looked at: small against any budget.
    constexpr double kBudgetCheckSeconds = 0.02;
    ChildOutcome outcome;
    std::vector<uint8_t> pending;
    std::string overrun;
    auto started = Clock::now();
    bool budgeted = false;
    double inputBudget = 0.0; // the running input's, in CPU seconds, while budgeted
    double cpuAtInputStart = 0.0;
    uint64_t runningSize = 0;

    for (;;)
    {
        if (budgeted && cpuSecondsOf (child) - cpuAtInputStart > inputBudget)
        {
            overrun = "slow (more than " + secondsText (inputBudget) + " of CPU time, the budget for "
                      + std::to_string (runningSize) + " bytes: " + budgetText (*budget, outcome.seedSeconds) + ")";
            kill (child, SIGKILL);
            break;
        }
        const double elapsed = std::chrono::duration<double> (Clock::now() - started).count();
        if (elapsed >= timeoutSeconds)
        {
            overrun = "hang (no progress for " + std::to_string (timeoutSeconds) + " s)";
            kill (child, SIGKILL);
            break;
        }
        const double untilHang = (double) timeoutSeconds - elapsed;
        const double wait = budgeted ? std::min (untilHang, kBudgetCheckSeconds) : untilHang;
        pollfd descriptor { announcements, POLLIN, 0 };
        const int ready = poll (&descriptor, 1, (int) std::ceil (wait * 1000.0));
        if (ready <= 0)
            continue; // time to look again, or interrupted

        uint8_t buffer[256];
        const auto got = read (announcements, buffer, sizeof (buffer));
        if (got <= 0)
            break; // the child is gone
        pending.insert (pending.end(), buffer, buffer + got);
        while (pending.size() >= sizeof (Announcement))
        {
            Announcement announcement;
            std::memcpy (&announcement, pending.data(), sizeof (Announcement));
            pending.erase (pending.begin(), pending.begin() + sizeof (Announcement));
            started = Clock::now();
            if (announcement.item == kSeedTimeItem)
            {
                outcome.seedSeconds = (double) announcement.size * 1.0e-9;
                continue;
            }
            outcome.finished = announcement.item < 0;
            if (! outcome.finished)
                outcome.lastItem = (long) announcement.item;
            runningSize = announcement.size;
            budgeted = budget.has_value() && ! outcome.finished;
            if (budgeted)
                inputBudget = budget->forSize ((std::size_t) runningSize, outcome.seedSeconds);
            cpuAtInputStart = cpuSecondsOf (child);
        }
    }

    int status = 0;
    while (waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }

    if (! overrun.empty())
        outcome.problem = overrun;
    else if (WIFSIGNALED (status))
        outcome.problem = signalName (WTERMSIG (status));
    else if (WIFEXITED (status) && WEXITSTATUS (status) == kCheckFailedStatus)
        outcome.problem = "a check failed (see above)";
    else if (WIFEXITED (status) && WEXITSTATUS (status) != 0)
        outcome.problem = "exit status " + std::to_string (WEXITSTATUS (status)) + " (a sanitizer report, see above)";
    else if (! outcome.finished)
        outcome.problem = "child ended early";
    return outcome;
}
} // namespace

Bytes mutate (const Bytes& input, const Target& target, Random& random)
{
    Bytes data = input;
    const auto sizeLimit = input.size() + kMaxGrowth;
    // Mostly one or two edits, now and then a pile of them.
    const int edits = random.oneIn (8) ? 2 + (int) random.below (14) : 1 + (int) random.below (2);
    for (int i = 0; i < edits; ++i)
        editOnce (data, target.seeds, target.dictionary, sizeLimit, random);
    // Last, past the size limit: depth and long runs take bytes.
    if (! target.nesting.empty() && random.oneIn (8))
        nest (data, target.nesting[random.below (target.nesting.size())], random);
    if (! target.dictionary.empty() && random.oneIn (kLongRunOneIn))
        addLongRun (data, target.dictionary[random.below (target.dictionary.size())], random);
    return data;
}

void fail (const std::string& what)
{
    std::cerr << "fuzz: check failed: " << what << std::endl;
    _exit (kCheckFailedStatus);
}

std::optional<std::vector<Bytes>> makeInChildProcess (const std::function<std::vector<Bytes>()>& make)
{
    std::fflush (nullptr);
    int channel[2];
    if (pipe (channel) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child < 0)
    {
        close (channel[0]);
        close (channel[1]);
        return std::nullopt;
    }
    if (child == 0)
    {
        // Each input made: its size, then its bytes.
        close (channel[0]);
        bool written = true;
        for (const auto& bytes : make())
        {
            const uint64_t size = bytes.size();
            written = written && writeAll (channel[1], &size, sizeof (size)) && writeAll (channel[1], bytes.data(), bytes.size());
        }
        _exit (written ? 0 : kLostPipeStatus);
    }

    close (channel[1]);
    Bytes received;
    uint8_t buffer[4096];
    for (;;)
    {
        const auto got = read (channel[0], buffer, sizeof (buffer));
        if (got > 0)
            received.insert (received.end(), buffer, buffer + got);
        else if (got == 0 || errno != EINTR)
            break;
    }
    close (channel[0]);

    int status = 0;
    while (waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return std::nullopt;

    std::vector<Bytes> made;
    for (std::size_t at = 0; at < received.size();)
    {
        uint64_t size = 0;
        if (received.size() - at < sizeof (size))
            return std::nullopt;
        std::memcpy (&size, received.data() + at, sizeof (size));
        at += sizeof (size);
        if (received.size() - at < size)
            return std::nullopt;
        made.emplace_back (received.begin() + (std::ptrdiff_t) at, received.begin() + (std::ptrdiff_t) (at + size));
        at += size;
    }
    return made;
}

Bytes makeMutant (const Target& target, uint64_t seed, long index)
{
    Random random (seed * 0x100000001b3ull ^ (uint64_t) index * 0x9e3779b97f4a7c15ull);
    auto mutant = mutate (target.seeds[random.below (target.seeds.size())], target, random);
    if (target.repair)
        target.repair (mutant, random);
    return mutant;
}

int run (const Target& target, const Options& options)
{
    std::vector<Bytes> regressions;
    for (const auto& file : options.regressionFiles)
    {
        auto bytes = readFile (file);
        if (! bytes)
        {
            std::cerr << "fuzz: cannot read " << file << "\n";
            return 1;
        }
        regressions.push_back (std::move (*bytes));
    }

    std::filesystem::create_directories (options.findingsFolder);
    const long total = (long) regressions.size() + options.count;
    const auto started = std::chrono::steady_clock::now();
    const auto budget = options.timeBudget ? options.timeBudget : target.timeBudget;
    double seedSeconds = 0.0;
    int findings = 0;

    for (long next = 0; next < total;)
    {
        std::fflush (nullptr);
        int announcements[2];
        if (pipe (announcements) != 0)
        {
            std::perror ("fuzz: pipe");
            return findings + 1;
        }
        const pid_t child = fork();
        if (child < 0)
        {
            std::perror ("fuzz: fork");
            return findings + 1;
        }
        if (child == 0)
        {
            close (announcements[0]);
            runItems (target, options, regressions, next, total, budget.has_value(), announcements[1]);
        }
        close (announcements[1]);
        const auto outcome = superviseChild (child, announcements[0], options.timeoutSeconds, budget);
        close (announcements[0]);
        if (outcome.seedSeconds > 0.0)
            seedSeconds = outcome.seedSeconds;

        if (outcome.problem.empty())
            break;

        if (outcome.lastItem < next)
        {
            std::cerr << "fuzz: the child failed before its first input: " << outcome.problem << "\n";
            return findings + 1;
        }

        ++findings;
        const auto item = outcome.lastItem;
        const auto path = options.findingsFolder + "/" + target.name + "-seed" + std::to_string (options.seed) + "-"
                          + (item < (long) regressions.size() ? "regression" + std::to_string (item)
                                                              : std::to_string (item - (long) regressions.size()))
                          + ".bin";
        writeFile (path, inputFor (target, options, regressions, item));
        std::cerr << "fuzz: FINDING in " << describeItem (options, regressions, item) << ": " << outcome.problem
                  << "; input written to " << path << "\n";
        next = item + 1;
    }

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    std::cout << "fuzz: " << target.name << ": " << regressions.size() << " regression inputs and " << options.count
              << " mutants (seed " << options.seed << ") in " << seconds << " s, " << findings << " finding(s)"
              << (budget ? " (time budget " + budgetText (*budget, seedSeconds) + ")" : std::string()) << "\n";
    return findings;
}

int main (int argc, char** argv, const std::vector<Target>& targets)
{
    const auto usage = [&]
    {
        std::cerr << "usage: " << argv[0] << " <target> [--count N] [--seed S] [--timeout SECONDS] [--findings FOLDER]"
                  << " [--regressions FOLDER] [--budget SEED_RUNS,SEED_RUNS_PER_MIB]\n       " << argv[0]
                  << " <target> --replay FILE...\n       " << argv[0] << " <target> --write-mutant N [--seed S] FILE\ntargets:";
        for (const auto& target : targets)
            std::cerr << " " << target.name;
        std::cerr << "\n";
        return 2;
    };
    if (argc < 2)
        return usage();

    const auto target = std::find_if (targets.begin(), targets.end(), [&] (const Target& t) { return t.name == argv[1]; });
    if (target == targets.end())
        return usage();

    Options options;
    std::vector<std::string> replay;
    long mutantToWrite = -1;
    for (int i = 2; i < argc; ++i)
    {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--count" && hasValue)
            options.count = std::stol (argv[++i]);
        else if (argument == "--seed" && hasValue)
            options.seed = std::stoull (argv[++i]);
        else if (argument == "--timeout" && hasValue)
            options.timeoutSeconds = std::stoi (argv[++i]);
        else if (argument == "--findings" && hasValue)
            options.findingsFolder = argv[++i];
        else if (argument == "--budget" && hasValue)
        {
            TimeBudget budget;
            if (std::sscanf (argv[++i], "%lf,%lf", &budget.seedRuns, &budget.seedRunsPerMiB) != 2)
                return usage();
            options.timeBudget = budget;
        }
        else if (argument == "--write-mutant" && hasValue)
            mutantToWrite = std::stol (argv[++i]);
        else if (argument == "--regressions" && hasValue)
        {
            const std::filesystem::path folder (argv[++i]);
            if (std::filesystem::is_directory (folder))
                for (const auto& entry : std::filesystem::directory_iterator (folder))
                    if (entry.is_regular_file())
                        options.regressionFiles.push_back (entry.path().string());
            std::sort (options.regressionFiles.begin(), options.regressionFiles.end());
        }
        else if (argument == "--replay")
            replay.assign (argv + i + 1, argv + argc), i = argc;
        else if (mutantToWrite >= 0 && argument.rfind ("--", 0) != 0)
            replay.push_back (argument);
        else
            return usage();
    }

    if (mutantToWrite >= 0)
    {
        if (replay.size() != 1)
            return usage();
        return writeFile (replay.front(), makeMutant (*target, options.seed, mutantToWrite)) ? 0 : 1;
    }

    if (! replay.empty())
    {
        for (const auto& file : replay)
        {
            const auto bytes = readFile (file);
            if (! bytes)
            {
                std::cerr << "fuzz: cannot read " << file << "\n";
                return 1;
            }
            std::cout << "fuzz: replaying " << file << " (" << bytes->size() << " bytes)" << std::endl;
            target->run (*bytes);
        }
        std::cout << "fuzz: replay done\n";
        return 0;
    }

    return run (*target, options) == 0 ? 0 : 1;
}
} // namespace fuzz
