// The editor as a DAW opens it: the built VST3 bundle loaded through JUCE's VST3 hosting, its view
// put in a real X window, while an audio thread plays. Run on demand under a virtual X server:
//   xvfb-run -a -s "-screen 0 1600x1200x24" build/bench/quillscan_editor_bench
//
// EditorOpening, per opening: how long the host's message thread was held up at most
// (blocked_ms), and how long the page took to be on screen with its start-up handshake done
// (handshake_ms: the time until the bank stack, which only the handshake's bank update draws, is
// on screen).
// EditorPlaying: with eight notes held and the LFO moving the position, the CPU the web processes
// (the helper and WebKit's processes under it; the helper alone) and the host process use over
// 15 s, in percent of one core.

#include "support/BuiltBundle.h"
#include "support/MessageThread.h"
#include "support/ProcessTree.h"
#include "support/ScreenCapture.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{
const juce::File kBundle { QUILLSCAN_BENCH_VST3_BUNDLE };
const char* const kWebChildArgument = "--juce-gtkwebkitfork-child";
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 256;
constexpr int kOpeningTimeoutMs = 30000;
constexpr double kPlayingSeconds = 15.0;

// Where the bank stack draws its frames: dark well until the bank arrives, then light lines.
const juce::Rectangle<int> kBankStackArea { 60, 180, 360, 150 };

// The well is dark, its frames light: white (the web view before the page) or the page's paper
// with an empty well does not count.
bool bankStackDrawn()
{
    const auto image = captureScreen (kBankStackArea);
    if (! image.isValid())
        return false;
    int light = 0, dark = 0, all = 0;
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2, ++all)
        {
            const auto brightness = image.getPixelAt (x, y).getBrightness();
            light += brightness > 0.55f ? 1 : 0;
            dark += brightness < 0.25f ? 1 : 0;
        }
    return dark > all / 2 && light > 200;
}

// Measures how long the message thread leaves a small message waiting, at most, while it runs.
class MessageThreadProbe
{
public:
    MessageThreadProbe()
        : thread (
            [this]
            {
                while (! stop.load())
                {
                    auto answered = std::make_shared<juce::WaitableEvent>();
                    const auto sent = juce::Time::getMillisecondCounterHiRes();
                    juce::MessageManager::callAsync ([answered] { answered->signal(); });
                    answered->wait (-1);
                    longestMs = std::max (longestMs.load(), juce::Time::getMillisecondCounterHiRes() - sent);
                    std::this_thread::sleep_for (std::chrono::milliseconds (2));
                }
            })
    {
    }

    double finish()
    {
        stop.store (true);
        thread.join();
        return longestMs.load();
    }

private:
    std::atomic<bool> stop { false };
    std::atomic<double> longestMs { 0.0 };
    std::thread thread;
};

// Plays eight held notes, as a host's audio thread does.
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& instance)
        : thread (
            [this, &instance]
            {
                juce::AudioBuffer<float> buffer (instance.getTotalNumOutputChannels(), kBlockSize);
                bool started = false;
                const auto period = std::chrono::microseconds ((int) (1.0e6 * kBlockSize / kSampleRate));
                auto next = std::chrono::steady_clock::now();
                while (! stop.load())
                {
                    juce::MidiBuffer midi;
                    if (! std::exchange (started, true))
                        for (int note : { 48, 52, 55, 59, 60, 64, 67, 71 })
                            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
                    buffer.clear();
                    instance.processBlock (buffer, midi);
                    next += period;
                    std::this_thread::sleep_until (next);
                }
            })
    {
    }

    ~AudioThread()
    {
        stop.store (true);
        thread.join();
    }

private:
    std::atomic<bool> stop { false };
    std::thread thread;
};

class Host
{
public:
    Host() : instance (instantiateBuiltBundle (kBundle, kSampleRate, kBlockSize)) {}

    ~Host()
    {
        closeEditor();
        runOnMessageThread ([this] { instance.reset(); });
    }

    juce::AudioPluginInstance* get() const { return instance.get(); }

    void openEditor()
    {
        runOnMessageThread (
            [this]
            {
                editor.reset (instance->createEditorIfNeeded());
                editor->setTopLeftPosition (0, 0);
                editor->addToDesktop (0);
                editor->setVisible (true);
            });
    }

    void closeEditor()
    {
        runOnMessageThread ([this] { editor.reset(); });
        processTree::waitFor ([] { return processTree::childrenWithArgument (getpid(), kWebChildArgument).empty(); }, 10000);
    }

    void setParameter (const juce::String& name, float value)
    {
        for (auto* parameter : instance->getParameters())
            if (parameter->getName (64) == name)
                parameter->setValueNotifyingHost (value);
    }

private:
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// The CPU seconds of a process, and of everything under it.
double cpuSeconds (pid_t pid)
{
    const auto stat = juce::String (processTree::readProcFile ("/proc/" + juce::String (pid) + "/stat"))
                          .fromLastOccurrenceOf (")", false, false)
                          .trim();
    const auto fields = juce::StringArray::fromTokens (stat, " ", "");
    return (fields[11].getDoubleValue() + fields[12].getDoubleValue()) / (double) sysconf (_SC_CLK_TCK);
}

double treeCpuSeconds (pid_t pid)
{
    double seconds = cpuSeconds (pid);
    for (const auto& child : processTree::children (pid))
        if (child.state != 'Z' && child.state != '?')
            seconds += treeCpuSeconds (child.pid);
    return seconds;
}

void EditorOpening (benchmark::State& state)
{
    Host host;
    if (host.get() == nullptr)
        return state.SkipWithError ("the bundle did not load");

    for (auto _ : state)
    {
        MessageThreadProbe probe;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        host.openEditor();
        bool shown = false;
        while (! shown && juce::Time::getMillisecondCounterHiRes() - start < kOpeningTimeoutMs)
            if (! (shown = bankStackDrawn()))
                juce::Thread::sleep (5);
        const auto handshakeMs = juce::Time::getMillisecondCounterHiRes() - start;
        const auto blockedMs = probe.finish();
        host.closeEditor();
        if (! shown)
            return state.SkipWithError ("the page never showed its bank");

        state.SetIterationTime (handshakeMs / 1000.0);
        state.counters["handshake_ms"] = handshakeMs;
        state.counters["blocked_ms"] = blockedMs;
    }
}

void EditorPlaying (benchmark::State& state)
{
    Host host;
    if (host.get() == nullptr)
        return state.SkipWithError ("the bundle did not load");
    host.setParameter ("LFO Depth", 0.6f);
    host.setParameter ("LFO Rate", 0.3f);

    for (auto _ : state)
    {
        host.openEditor();
        if (! processTree::waitFor (bankStackDrawn, kOpeningTimeoutMs))
            return state.SkipWithError ("the page never showed its bank");
        const auto helpers = processTree::childrenWithArgument (getpid(), kWebChildArgument);
        if (helpers.size() != 1)
            return state.SkipWithError ("no web process");

        AudioThread audio (*host.get());
        juce::Thread::sleep (2000); // the notes' attack, and the page's first redraws
        const auto helper = helpers.front().pid;
        const auto webBefore = treeCpuSeconds (helper), helperBefore = cpuSeconds (helper);
        const auto hostBefore = processTree::cpuSeconds();
        juce::Thread::sleep ((int) (kPlayingSeconds * 1000));
        state.counters["web_cpu_percent"] = 100.0 * (treeCpuSeconds (helper) - webBefore) / kPlayingSeconds;
        state.counters["helper_cpu_percent"] = 100.0 * (cpuSeconds (helper) - helperBefore) / kPlayingSeconds;
        state.counters["host_cpu_percent"] = 100.0 * (processTree::cpuSeconds() - hostBefore) / kPlayingSeconds;
        state.SetIterationTime (kPlayingSeconds);
        host.closeEditor();
    }
}

BENCHMARK (EditorOpening)->Iterations (1)->Repetitions (7)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (EditorPlaying)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);

juce::JUCEApplicationBase* createNoApplication() { return nullptr; }
} // namespace

// JUCE's dispatch loop runs on the main thread, as a host's message thread does, while the
// benchmarks run on a worker.
int main (int argc, char** argv)
{
    juce::JUCEApplicationBase::createInstance = &createNoApplication;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    const juce::ScopedJuceInitialiser_GUI juce;
    std::thread benchmarks (
        []
        {
            {
                // Kept throughout: JUCE's VST3 hosting frees its run loop with the last instance of
                // a module while the plug-in still has handlers on it, as DAWs, which keep modules
                // loaded, never do.
                const Host keeper;
                benchmark::RunSpecifiedBenchmarks();
            }
            benchmark::Shutdown();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });
    juce::MessageManager::getInstance()->runDispatchLoop();
    benchmarks.join();
    return 0;
}
