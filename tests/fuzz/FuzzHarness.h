#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A seeded mutation fuzzer small enough to run in the test suite. A target names the code under
// test and the valid inputs its mutants are made from; the runner feeds it mutants in forked
// child processes, so that a crash, a sanitizer report or a hang is pinned to the one input that
// caused it, and that input is written out. Mutant n of a run with seed s is the same bytes on
// every machine: a finding can always be made again from its seed and number.
namespace fuzz
{
using Bytes = std::vector<uint8_t>;

// A small, fast generator whose sequence the standard does not leave to the library (unlike
// std::uniform_int_distribution), so that mutants are the same everywhere.
class Random
{
public:
    explicit Random (uint64_t seed) noexcept : state (seed) {}

    uint64_t next() noexcept;
    // 0 to limit - 1; 0 when limit is 0.
    uint64_t below (uint64_t limit) noexcept { return limit == 0 ? 0 : next() % limit; }
    bool oneIn (uint64_t n) noexcept { return below (n) == 0; }

private:
    uint64_t state;
};

// How much CPU time one input may take, in runs of the target's costliest seed (a valid input)
// measured in the same child process once it is prepared: a fixed part and a part per MiB of the
// input. Work that grows faster than its input crosses any such budget once inputs are large
// enough, so an input that outlasts its budget is a finding ("slow"), as coverage fuzzers flag slow
// units; a budget that grows with the input keeps large inputs of linear work from being flagged.
// Counted in runs of a seed, the budget follows how fast the machine runs the code under test at
// the time (a slower machine, another process in its caches or on the other half of its core),
// where one in seconds would make findings of a machine that is merely slow or busy.
struct TimeBudget
{
    double seedRuns = 50.0;
    double seedRunsPerMiB = 100.0;

    // In seconds, for an input of `bytes` where the costliest seed takes `seedSeconds`.
    double forSize (std::size_t bytes, double seedSeconds) const noexcept
    {
        return (seedRuns + seedRunsPerMiB * (double) bytes / (1024.0 * 1024.0)) * seedSeconds;
    }
};

struct Target
{
    std::string name;
    // Valid inputs: every mutant starts from one of them.
    std::vector<Bytes> seeds;
    // Optional: applied to every mutant, to mend what would stop it at the first gate (a
    // checksum, say) so that it reaches the code behind. Gets its own random numbers.
    std::function<void (Bytes&, Random&)> repair;
    // Optional: tokens of the input's format (delimiters, keywords, element and field names,
    // awkward numbers). Byte edits alone rarely get a text format's mutants past its tokenizer;
    // with these, mutants also get whole tokens inserted, written over and repeated. Mutants of a
    // target without a dictionary are byte edits only.
    std::vector<Bytes> dictionary;
    // Optional: pairs of tokens that open and close one level of the format's nesting (a start
    // and an end tag, a key and the end of its object). Now and then a mutant gets levels of one
    // pair: a few, or more than a recursive parser's stack holds, which no other edit reaches.
    std::vector<std::pair<Bytes, Bytes>> nesting;
    // Optional: run in every child process before its first input (making a plug-in instance,
    // say), so that setting up does not count toward that input's time.
    std::function<void()> prepare;
    // Optional: each input's time budget; without one only hangs are findings.
    std::optional<TimeBudget> timeBudget;
    // The code under test. Whatever it returns is fine; a crash, a sanitizer report, an escaping
    // exception, a hang, running over the time budget or a failed check of its own (fail) is a
    // finding.
    std::function<void (const Bytes&)> run;
};

struct Options
{
    uint64_t seed = 1;
    long count = 1000;
    // A mutant running longer than this is a hang.
    int timeoutSeconds = 20;
    // Replaces the target's time budget when set.
    std::optional<TimeBudget> timeBudget;
    // Where findings are written: <target>-seed<seed>-<mutant>.bin
    std::string findingsFolder = ".";
    // Inputs run as they are before any mutant (the findings of earlier runs, kept as fixtures).
    std::vector<std::string> regressionFiles;
};

// Stacks one to a few byte-level edits (bit flips, boundary values, arithmetic on 8-, 16- and
// 32-bit fields of either byte order, erased, inserted, duplicated and overwritten ranges,
// truncation, splices from the target's other seeds) and, given a dictionary, token edits (a
// token inserted, written over the bytes, or repeated in a run); now and then adds nesting and,
// given a dictionary, a run of one token of up to a MiB (a long name, many elements, many
// attributes), where work that grows faster than its input shows.
Bytes mutate (const Bytes& input, const Target& target, Random& random);

// For a target's own checks, in its `run`: reports that the code under test gave a result no
// input may give, and ends the process. The runner counts it as a finding of the input.
[[noreturn]] void fail (const std::string& what);

// Runs `make` in a child process and returns what it made, or nothing when the child failed. For
// seeds that need threads (a message thread, a plug-in instance): the runner forks, and a fork
// copies only the calling thread, so the runner's own process must never start any.
std::optional<std::vector<Bytes>> makeInChildProcess (const std::function<std::vector<Bytes>()>& make);

// The bytes of mutant `index` of a run with `seed`.
Bytes makeMutant (const Target& target, uint64_t seed, long index);

// Runs the regression files, then `count` mutants. Returns the number of findings.
int run (const Target& target, const Options& options);

// The command line of a fuzzer executable:
//   <program> <target> [--count N] [--seed S] [--timeout SECONDS] [--findings FOLDER]
//                      [--regressions FOLDER] [--budget SEED_RUNS,SEED_RUNS_PER_MIB]
//   <program> <target> --replay FILE...   (runs files in this process, for a debugger)
//   <program> <target> --write-mutant N [--seed S] FILE
int main (int argc, char** argv, const std::vector<Target>& targets);
} // namespace fuzz
