// Loads the built Quillscan.vst3 bundle from disk the way a DAW does, through JUCE's own VST3
// hosting: scans it, instantiates it, checks what it tells the host (identity, buses, parameters,
// tail, program), plays MIDI through it in Poly and Mono mode, and saves and restores its state
// (parameters, interface language, active preset and an imported bank in both encodings).
// Everything reaches the plug-in through the bundle's exported entry points and the VST3
// interfaces, so faults of the format wrapper, the build (exports, moduleinfo.json) and the
// processor show up here as a host would meet them.
//
// CI: quillscan_host_tests is built by the ordinary build, after the Quillscan_VST3 target it
// depends on, and ctest runs it with the unit tests (label "host": `ctest -L host` runs it
// alone, `-DQUILLSCAN_BUILD_HOST_TESTS=OFF` leaves it out). It links a JUCE build of its own with
// VST3 hosting on (quillscan_host_juce), never the plug-in's. It needs no display: it never
// creates the plug-in's editor.

#include "support/BuiltBundle.h"
#include "support/CpuTime.h"
#include "support/MessageThread.h"
#include "support/ProcessTree.h"
#include "support/ScopedTempFolder.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <FLAC/stream_encoder.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <ostream>
#include <vector>

namespace
{
namespace Vst = Steinberg::Vst;

const juce::File kBundle { QUILLSCAN_TEST_VST3_BUNDLE };
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;

int samplesFor (double seconds) { return (int) std::lround (seconds * kSampleRate); }
double noteHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

// Level of a full-velocity note of the default sound: each voice has a fixed factor of 0.5 for
// headroom, the amp envelope peaks at 1 and sustains at 0.8, and the output level is -6 dB.
const double kOutputGain = std::pow (10.0, -6.0 / 20.0);
const double kAttackPeak = 0.5 * 1.0 * kOutputGain;
const double kSustainPeak = 0.5 * 0.8 * kOutputGain;
// Default amp envelope times.
const int kAttackSamples = samplesFor (0.005);
const int kDecaySamples = samplesFor (0.3);
const int kReleaseSamples = samplesFor (0.2);

//==============================================================================
// The parameters a host sees, in order: id, name, label, text of the default value, and for
// choices and switches the text of every value from the first to the last.
struct ParameterRow
{
    const char* id;
    const char* name;
    const char* label;
    const char* defaultText;
    std::vector<const char*> valueTexts; // empty: a continuous parameter
};

// The bank names use U+2192 RIGHTWARDS ARROW, written here as its UTF-8 bytes.
const std::vector<ParameterRow> kParameters {
    { "bank",
      "Bank",
      "",
      "Sine \xe2\x86\x92 Saw",
      { "Sine \xe2\x86\x92 Saw", "Sine \xe2\x86\x92 Square", "Pulse Width", "Formant", "Drive", "Imported" } },
    { "position", "Position", "", "0.000", {} },
    { "interp", "Interpolation", "", "On", { "Off", "On" } },
    { "bandlimit", "Band-limiting", "", "On", { "Off", "On" } },
    { "bit_depth",
      "Bit Depth",
      "",
      "Full",
      { "Full", "16", "15", "14", "13", "12", "11", "10", "9", "8", "7", "6", "5", "4", "3" } },
    { "lfo_rate", "LFO Rate", "Hz", "0.50", {} },
    { "lfo_sync", "LFO Sync", "", "Free", { "Free", "Tempo" } },
    { "lfo_div",
      "LFO Division",
      "",
      "1/1",
      { "4 bars", "2 bars", "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/2.", "1/4.", "1/8.", "1/16.", "1/2T", "1/4T", "1/8T",
        "1/16T" } },
    { "lfo_shape", "LFO Shape", "", "Triangle", { "Sine", "Triangle", "Saw", "Square", "S&H" } },
    { "lfo_depth", "LFO Depth", "", "0.000", {} },
    { "menv_attack", "Mod Env Attack", "s", "0.500", {} },
    { "menv_decay", "Mod Env Decay", "s", "1.000", {} },
    { "menv_sustain", "Mod Env Sustain", "", "0.000", {} },
    { "menv_release", "Mod Env Release", "s", "0.500", {} },
    { "env_amount", "Env Amount", "", "0.000", {} },
    { "amp_attack", "Amp Attack", "s", "0.005", {} },
    { "amp_decay", "Amp Decay", "s", "0.300", {} },
    { "amp_sustain", "Amp Sustain", "", "0.800", {} },
    { "amp_release", "Amp Release", "s", "0.200", {} },
    { "voice_mode", "Voice Mode", "", "Poly", { "Poly", "Mono" } },
    { "output_level", "Output Level", "dB", "-6.0", {} },
};

int indexOf (const char* id)
{
    for (size_t i = 0; i < kParameters.size(); ++i)
        if (juce::String (kParameters[i].id) == id)
            return (int) i;
    ADD_FAILURE() << "no parameter " << id;
    return 0;
}

juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

juce::String toJuceString (const Vst::String128 text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

// Normalised value of a skewed range, from the range's own definition.
double normalisedOf (double value, double start, double end, double skew)
{
    return std::pow ((value - start) / (end - start), skew);
}

std::uint32_t fourCharCode (const char (&code)[5])
{
    return ((std::uint32_t) (unsigned char) code[0] << 24) | ((std::uint32_t) (unsigned char) code[1] << 16)
           | ((std::uint32_t) (unsigned char) code[2] << 8) | (std::uint32_t) (unsigned char) code[3];
}

// The class ids: two words of the maker's own, then the manufacturer and plug-in codes.
const std::array<std::uint32_t, 4> kComponentClassId { 0xABCDEF01, 0x9182FAEB, fourCharCode ("Tmbl"), fourCharCode ("Qscn") };
const std::array<std::uint32_t, 4> kControllerClassId { 0xABCDEF01, 0x1234ABCD, fourCharCode ("Tmbl"), fourCharCode ("Qscn") };

// JUCE hosts identify a VST3 plug-in in saved sessions by this hash of its component class id.
int juceUniqueIdOf (const std::array<std::uint32_t, 4>& classId)
{
    std::uint32_t value = 0;
    for (auto word : classId)
        value = value * 31 + word;
    return (int) value;
}

//==============================================================================
// A copy of the bundle's module without its moduleinfo.json, so that a scan must load the module
// and ask its factory. Removed with the object.
struct BundleWithoutManifest
{
    BundleWithoutManifest()
    {
        const auto module = kBundle.getChildFile ("Contents/x86_64-linux/Quillscan.so");
        const auto copy = bundle.getChildFile ("Contents/x86_64-linux/Quillscan.so");
        copied = copy.getParentDirectory().createDirectory().wasOk() && module.copyFileTo (copy);
    }
    ScopedTempFolder folder;
    juce::File bundle = folder.get().getChildFile ("Quillscan.vst3");
    bool copied = false;
};

std::unique_ptr<juce::AudioPluginInstance> instantiate()
{
    const auto descriptions = scanBundle (kBundle);
    if (descriptions.size() != 1)
        return nullptr;
    // From a worker thread JUCE hands the creation to the message thread and waits for it.
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (descriptions.front(), kSampleRate, kBlockSize, error);
    EXPECT_TRUE (instance != nullptr) << error;
    return instance;
}

// Deletes an instance on the message thread, as hosts do. Deleted elsewhere, the plug-in's edit
// controller unregisters from the host's run loop while the message thread holds the loop's lock
// in a poll that can take up to two seconds to return.
void destroy (std::unique_ptr<juce::AudioPluginInstance>& instance)
{
    runOnMessageThread ([&] { instance.reset(); });
}

// JUCE 8.0.6's VST3 hosting frees the run loop it lends plug-ins when the last instance goes, even
// while the message loop is in the middle of a round that has already picked up the callback of a
// plug-in's file descriptor: that callback then runs on freed memory (a crash now and then, more
// or less often as the test binary's memory layout changes). Hosts keep their modules loaded, and
// so does this test: one instance lives from before the first test until JUCE shuts down, after
// the message loop has stopped.
struct ModuleKeeper final : ::testing::Environment
{
    struct KeptInstance final : juce::DeletedAtShutdown
    {
        std::unique_ptr<juce::AudioPluginInstance> instance;
    };

    void SetUp() override { (new KeptInstance())->instance = instantiate(); }
};

const auto* const moduleKeeper = ::testing::AddGlobalTestEnvironment (new ModuleKeeper());

Vst::IComponent* componentOf (juce::AudioPluginInstance& instance)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Vst::IComponent* component = nullptr;
    } visitor;
    instance.getExtensions (visitor);
    return visitor.component;
}

// Another interface of the plug-in's component object, released with the holder.
template <typename Interface>
struct InterfacePtr
{
    InterfacePtr (Vst::IComponent* component, const Steinberg::TUID iid)
    {
        void* object = nullptr;
        if (component != nullptr && component->queryInterface (iid, &object) == Steinberg::kResultOk)
            pointer = static_cast<Interface*> (object);
    }
    ~InterfacePtr()
    {
        if (pointer != nullptr)
            pointer->release();
    }
    InterfacePtr (const InterfacePtr&) = delete;
    InterfacePtr& operator= (const InterfacePtr&) = delete;

    Interface* operator->() const { return pointer; }
    Interface* pointer = nullptr;
};

//==============================================================================
struct TimedMidi
{
    int sample;
    juce::MidiMessage message;
};

juce::MidiMessage noteOn (int note) { return juce::MidiMessage::noteOn (1, note, (juce::uint8) 127); }
juce::MidiMessage noteOff (int note) { return juce::MidiMessage::noteOff (1, note); }

using Channels = std::vector<std::vector<float>>;

// Runs `numSamples` samples through the plug-in in host blocks of kBlockSize on the calling
// thread (the test's audio thread), each event delivered in its block at its offset, and
// returns every output channel.
Channels play (juce::AudioPluginInstance& instance, int numSamples, const std::vector<TimedMidi>& events = {})
{
    const int numChannels = instance.getTotalNumOutputChannels();
    Channels output ((size_t) numChannels);
    juce::AudioBuffer<float> buffer (numChannels, kBlockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < numSamples; start += kBlockSize)
    {
        const int length = std::min (kBlockSize, numSamples - start);
        buffer.setSize (numChannels, length, false, false, true);
        buffer.clear();
        midi.clear();
        for (const auto& event : events)
            if (event.sample >= start && event.sample < start + length)
                midi.addEvent (event.message, event.sample - start);
        instance.processBlock (buffer, midi);
        for (int channel = 0; channel < numChannels; ++channel)
            output[(size_t) channel].insert (output[(size_t) channel].end(), buffer.getReadPointer (channel),
                                             buffer.getReadPointer (channel) + length);
    }
    return output;
}

// The host sends parameter changes to the plug-in's processor with the next processed block.
void deliverParameterChanges (juce::AudioPluginInstance& instance) { play (instance, kBlockSize); }

void prepare (juce::AudioPluginInstance& instance)
{
    runOnMessageThread ([&] { instance.prepareToPlay (kSampleRate, kBlockSize); });
}

//==============================================================================
// Measurements over samples [from, to) of one channel.
float peakOf (const std::vector<float>& x, int from, int to) { return audioCheck::peak (x.data() + from, to - from); }

double frequencyOf (const std::vector<float>& x, int from, int to)
{
    return audioCheck::frequencyOf (x.data() + from, to - from, kSampleRate);
}

// Amplitude of the partial at `hz`, from a Hann-windowed Fourier sum at exactly that frequency.
double amplitudeAt (const std::vector<float>& x, int from, int to, double hz)
{
    const int n = to - from;
    std::complex<double> sum;
    double windowSum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double window = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * i / (n - 1));
        sum += window * x[(size_t) (from + i)] * std::polar (1.0, -2.0 * std::numbers::pi * hz * i / kSampleRate);
        windowSum += window;
    }
    return 2.0 * std::abs (sum) / windowSum;
}

// Smallest and largest of the peaks of consecutive windows of `window` samples: with a window of
// at least one period, the envelope of a tone.
std::pair<float, float> envelopeRange (const std::vector<float>& x, int from, int to, int window)
{
    float lowest = std::numeric_limits<float>::max(), highest = 0.0f;
    for (int start = from; start + window <= to; start += window)
    {
        const float peak = peakOf (x, start, start + window);
        lowest = std::min (lowest, peak);
        highest = std::max (highest, peak);
    }
    return { lowest, highest };
}

int periodSamples (double hz) { return (int) std::ceil (kSampleRate / hz) + 1; }

//==============================================================================
// A freshly created instance, not yet prepared, destroyed after each test.
class HostedQuillscan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        instance = instantiate();
        ASSERT_NE (instance, nullptr);
        ASSERT_GE (instance->getParameters().size(), (int) kParameters.size());
    }

    void TearDown() override { destroy (instance); }

    juce::AudioProcessorParameter& parameter (const char* id) { return *instance->getParameters()[indexOf (id)]; }

    std::unique_ptr<juce::AudioPluginInstance> instance;
};

//==============================================================================
// Scanning, both as a host with a cached manifest does it (Contents/Resources/moduleinfo.json)
// and by loading the module and asking its factory: both must describe the same instrument.
enum class ScanSource
{
    manifest,
    factory
};

void PrintTo (ScanSource source, std::ostream* stream) { *stream << (source == ScanSource::manifest ? "manifest" : "factory"); }

class VST3Scan : public ::testing::TestWithParam<ScanSource>
{
};

TEST_P (VST3Scan, FindsOneInstrumentWithTheProductIdentity)
{
    const bool fromFactory = GetParam() == ScanSource::factory;
    BundleWithoutManifest copy;
    juce::File bundle = kBundle;
    if (fromFactory)
    {
        ASSERT_TRUE (copy.copied);
        bundle = copy.bundle;
    }
    else
    {
        ASSERT_TRUE (kBundle.getChildFile ("Contents/Resources/moduleinfo.json").existsAsFile());
    }

    const auto found = scanBundle (bundle);
    ASSERT_EQ (found.size(), 1u);
    const auto& description = found.front();
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.name, "Quillscan");
    EXPECT_EQ (description.manufacturerName, "Tamblor Audio");
    EXPECT_EQ (description.version, "1.0.2");
    EXPECT_EQ (description.category, "Instrument|Synth");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.uniqueId, juceUniqueIdOf (kComponentClassId));
    EXPECT_EQ (description.fileOrIdentifier, bundle.getFullPathName());
    // JUCE learns the channel counts only from the loaded module; the manifest does not carry them.
    if (fromFactory)
    {
        EXPECT_EQ (description.numInputChannels, 0);
        EXPECT_EQ (description.numOutputChannels, 2);
    }
}

INSTANTIATE_TEST_SUITE_P (Sources, VST3Scan, ::testing::Values (ScanSource::manifest, ScanSource::factory),
                          [] (const auto& info) { return info.param == ScanSource::manifest ? "Manifest" : "Factory"; });

//==============================================================================
// The instance's transforms run on FFTW, which JUCE reached through the bundle's shim, and FFTW's
// threads library, which made its planner thread-safe, came through the bundle's shim too: the
// dynamic loader finds them before any development package's unversioned names.
TEST_F (HostedQuillscan, ReachesFftwThroughTheBundlesShim)
{
    for (const auto* library : { "libfftw3f", "libfftw3f_threads" })
    {
        const auto shim = kBundle.getChildFile ("Contents/x86_64-linux/shims").getChildFile (juce::String (library) + ".so");
        ASSERT_TRUE (shim.existsAsFile()) << library;
        EXPECT_TRUE (processTree::mapsContain (getpid(), shim.getFullPathName())) << library;
        EXPECT_TRUE (processTree::mapsContain (getpid(), "/" + juce::String (library) + ".so.3")) << library;
    }
}

// FFTW is opened at run time only: the plug-in's binary itself needs no FFTW, so a machine without
// it still loads the plug-in, and JUCE transforms with its own code there.
TEST (VST3Bundle, NeedsNoFftwToLoad)
{
    juce::ChildProcess ldd;
    const auto binary = kBundle.getChildFile ("Contents/x86_64-linux/Quillscan.so");
    ASSERT_TRUE (ldd.start (juce::StringArray { "ldd", binary.getFullPathName() }));
    const auto dependencies = ldd.readAllProcessOutput();
    ASSERT_TRUE (dependencies.contains ("libc.so.6")) << dependencies;
    EXPECT_FALSE (dependencies.containsIgnoreCase ("fftw")) << dependencies;
}

TEST_F (HostedQuillscan, DescribesItselfOnceLoaded)
{
    const auto description = instance->getPluginDescription();
    EXPECT_EQ (description.name, "Quillscan");
    EXPECT_EQ (description.manufacturerName, "Tamblor Audio");
    EXPECT_EQ (description.version, "1.0.2");
    EXPECT_EQ (description.category, "Instrument|Synth");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 0);
    EXPECT_EQ (description.numOutputChannels, 2);
    EXPECT_EQ (description.uniqueId, juceUniqueIdOf (kComponentClassId));

    Steinberg::TUID controllerId {};
    runOnMessageThread ([&] { ASSERT_EQ (componentOf (*instance)->getControllerClassId (controllerId), Steinberg::kResultOk); });
    const Steinberg::TUID expected =
        INLINE_UID (kControllerClassId[0], kControllerClassId[1], kControllerClassId[2], kControllerClassId[3]);
    EXPECT_EQ (std::memcmp (controllerId, expected, sizeof (Steinberg::TUID)), 0);
}

TEST_F (HostedQuillscan, OffersOneStereoOutputAndMidiInput)
{
    EXPECT_EQ (instance->getBusCount (true), 0);
    ASSERT_EQ (instance->getBusCount (false), 1);
    const auto* output = instance->getBus (false, 0);
    EXPECT_EQ (output->getName(), "Output");
    EXPECT_EQ (output->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (output->isEnabled());
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_FALSE (instance->isMidiEffect());

    runOnMessageThread (
        [&]
        {
            auto* component = componentOf (*instance);
            ASSERT_NE (component, nullptr);
            EXPECT_EQ (component->getBusCount (Vst::kAudio, Vst::kInput), 0);
            EXPECT_EQ (component->getBusCount (Vst::kAudio, Vst::kOutput), 1);
            EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kInput), 1);
            EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kOutput), 0);
            Vst::BusInfo info {};
            ASSERT_EQ (component->getBusInfo (Vst::kAudio, Vst::kOutput, 0, info), Steinberg::kResultOk);
            EXPECT_EQ (toJuceString (info.name), "Output");
            EXPECT_EQ (info.channelCount, 2);
            EXPECT_EQ (info.busType, Vst::kMain);
            EXPECT_NE (info.flags & Vst::BusInfo::kDefaultActive, 0u);
        });
}

// What a VST3 host may ask for through IAudioProcessor::setBusArrangements.
TEST_F (HostedQuillscan, AcceptsMonoOrStereoOutputOnly)
{
    struct Row
    {
        const char* layout;
        std::vector<Vst::SpeakerArrangement> inputs, outputs;
        bool accepted;
    };
    const std::vector<Row> rows {
        { "stereo out", {}, { Vst::SpeakerArr::kStereo }, true },
        { "mono out", {}, { Vst::SpeakerArr::kMono }, true },
        { "L R C out", {}, { Vst::SpeakerArr::k30Cine }, false },
        { "quad out", {}, { Vst::SpeakerArr::k40Music }, false },
        { "5.1 out", {}, { Vst::SpeakerArr::k51 }, false },
        { "stereo in, stereo out", { Vst::SpeakerArr::kStereo }, { Vst::SpeakerArr::kStereo }, false },
        { "mono in, mono out", { Vst::SpeakerArr::kMono }, { Vst::SpeakerArr::kMono }, false },
    };

    runOnMessageThread (
        [&]
        {
            InterfacePtr<Vst::IAudioProcessor> processor (componentOf (*instance), Vst::IAudioProcessor_iid);
            ASSERT_NE (processor.pointer, nullptr);
            for (auto row : rows)
            {
                SCOPED_TRACE (row.layout);
                Vst::SpeakerArrangement none = 0;
                const auto result = processor->setBusArrangements (
                    row.inputs.empty() ? &none : row.inputs.data(), (Steinberg::int32) row.inputs.size(),
                    row.outputs.empty() ? &none : row.outputs.data(), (Steinberg::int32) row.outputs.size());
                EXPECT_EQ (result == Steinberg::kResultTrue, row.accepted);
            }
            Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo, none = 0;
            ASSERT_EQ (processor->setBusArrangements (&none, 0, &stereo, 1), Steinberg::kResultTrue);
        });

    // The same answers through JUCE's own layout negotiation.
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_TRUE (instance->checkBusesLayoutSupported (layout));
    layout.outputBuses.set (0, juce::AudioChannelSet::createLCR());
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layout));
}

TEST_F (HostedQuillscan, ReportsItsTailLatencyAndSingleProgram)
{
    prepare (*instance);
    EXPECT_DOUBLE_EQ (instance->getTailLengthSeconds(), 5.0);
    EXPECT_EQ (instance->getLatencySamples(), 0);

    // One program, named so that hosts and validators do not meet a blank name. With a single
    // program the wrapper exposes no program-change parameter, so the program list is read
    // straight from the component.
    runOnMessageThread (
        [&]
        {
            InterfacePtr<Vst::IUnitInfo> units (componentOf (*instance), Vst::IUnitInfo_iid);
            ASSERT_NE (units.pointer, nullptr);
            ASSERT_EQ (units->getProgramListCount(), 1);
            Vst::ProgramListInfo list {};
            ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultTrue);
            EXPECT_EQ (list.programCount, 1);
            Vst::String128 name {};
            ASSERT_EQ (units->getProgramName (list.id, 0, name), Steinberg::kResultTrue);
            EXPECT_EQ (toJuceString (name), "Default");
        });
}

//==============================================================================
TEST_F (HostedQuillscan, ExposesTheParametersInOrderWithTheirDefaults)
{
    const auto parameters = instance->getParameters();
    // The 21 of the plug-in, then what JUCE's VST3 wrapper adds: a bypass switch, because the
    // processor has none of its own, and since VST3 hosts send MIDI controllers and the pitch
    // wheel as parameter changes, one parameter (not automatable) per controller number 0 to 129
    // (128 is channel pressure, 129 the pitch wheel) on each of the 16 MIDI channels. Nothing else.
    constexpr int kMidiChannels = 16, kControllersPerChannel = 130;
    ASSERT_EQ (parameters.size(), (int) kParameters.size() + 1 + kMidiChannels * kControllersPerChannel);

    for (size_t i = 0; i < kParameters.size(); ++i)
    {
        const auto& row = kParameters[i];
        SCOPED_TRACE (row.id);
        auto* parameter = parameters[(int) i];
        EXPECT_EQ (parameter->getName (128), row.name);
        EXPECT_EQ (parameter->getLabel(), row.label);
        EXPECT_TRUE (parameter->isAutomatable());
        // Automation in saved sessions is keyed on the VST3 parameter id JUCE derives from the
        // parameter's string id.
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), juce::String (juce::VST3ClientExtensions::convertJuceParameterId (row.id, true)));

        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue());
        EXPECT_EQ (parameter->getCurrentValueAsText(), utf8 (row.defaultText));

        if (row.valueTexts.empty())
        {
            EXPECT_FALSE (parameter->isDiscrete());
            continue;
        }
        const int count = (int) row.valueTexts.size();
        EXPECT_TRUE (parameter->isDiscrete());
        EXPECT_EQ (parameter->getNumSteps(), count);
        for (int k = 0; k < count; ++k)
            EXPECT_EQ (parameter->getText ((float) k / (float) (count - 1), 128), utf8 (row.valueTexts[(size_t) k]))
                << "value " << k;
    }

    auto* bypass = parameters[(int) kParameters.size()];
    EXPECT_EQ (bypass, instance->getBypassParameter());
    EXPECT_EQ (bypass->getName (128), "Bypass");

    int index = (int) kParameters.size() + 1;
    for (int channel = 0; channel < kMidiChannels; ++channel)
        for (int controller = 0; controller < kControllersPerChannel; ++controller, ++index)
        {
            auto* midiController = parameters[index];
            ASSERT_EQ (midiController->getName (128), "MIDI CC " + juce::String (channel) + "|" + juce::String (controller));
            ASSERT_FALSE (midiController->isAutomatable());
        }
}

TEST_F (HostedQuillscan, ConvertsParameterValuesToTextAndBack)
{
    struct ToText
    {
        const char* id;
        double normalised;
        const char* text;
    };
    const ToText toText[] {
        { "output_level", 0.0, "-inf" }, { "output_level", 0.5, "-27.0" }, { "output_level", 1.0, "6.0" },
        { "position", 0.25, "0.250" },   { "lfo_rate", 0.0, "0.01" },      { "lfo_rate", 1.0, "20.00" },
        { "amp_attack", 0.0, "0.001" },  { "amp_release", 1.0, "5.000" },  { "menv_decay", 1.0, "10.000" },
        { "env_amount", 0.0, "-1.000" }, { "env_amount", 0.75, "0.500" },
    };
    for (const auto& row : toText)
        EXPECT_EQ (parameter (row.id).getText ((float) row.normalised, 128), row.text) << row.id << " at " << row.normalised;

    struct FromText
    {
        const char* id;
        const char* text;
        double normalised;
    };
    const FromText fromText[] {
        { "output_level", "-inf", 0.0 },
        { "output_level", "  -INF dB", 0.0 },
        { "output_level", "-6 dB", 54.0 / 66.0 },
        { "output_level", "12", 1.0 },
        { "output_level", "-100", 0.0 },
        { "output_level", "loud", 60.0 / 66.0 }, // no number: 0 dB
        { "position", "0.75", 0.75 },
        { "lfo_rate", "2", normalisedOf (2.0, 0.01, 20.0, 0.3) },
        { "bank", "Formant", 3.0 / 5.0 },
        { "voice_mode", "Mono", 1.0 },
    };
    for (const auto& row : fromText)
        EXPECT_NEAR (parameter (row.id).getValueForText (row.text), row.normalised, 1e-5) << row.id << " from " << row.text;
}

//==============================================================================
TEST_F (HostedQuillscan, PolyNoteIsASineAtItsPitchUntilReleased)
{
    prepare (*instance);
    // The default bank at position 0 is a pure sine.
    const int on = 100, off = samplesFor (0.6) + 37;
    const auto out = play (*instance, off + kReleaseSamples + samplesFor (0.2), { { on, noteOn (69) }, { off, noteOff (69) } });
    const auto& left = out[0];

    EXPECT_EQ (peakOf (left, 0, on), 0.0f) << "sound before the note-on";
    EXPECT_GT (peakOf (left, on, on + 2), 0.0f) << "the note starts at its sample";
    // Attack: a fifth of the way up after 1 ms, at full level after 5 ms.
    EXPECT_LE (peakOf (left, on, on + samplesFor (0.001)), 0.2 * kAttackPeak * 1.02);
    EXPECT_NEAR (peakOf (left, on + kAttackSamples, on + kAttackSamples + periodSamples (440.0)), kAttackPeak,
                 0.02 * kAttackPeak);

    // Sustain.
    const int sustainFrom = on + kAttackSamples + kDecaySamples + samplesFor (0.02);
    EXPECT_NEAR (frequencyOf (left, sustainFrom, off), 440.0, 0.05);
    EXPECT_NEAR (peakOf (left, sustainFrom, off), kSustainPeak, 0.01 * kSustainPeak);
    EXPECT_NEAR (audioCheck::rms (left.data() + sustainFrom, off - sustainFrom) / kSustainPeak, std::sqrt (0.5), 0.01)
        << "not a sine";

    // Release: linear to zero over 0.2 s, then exact silence.
    const int middle = off + kReleaseSamples / 2;
    EXPECT_NEAR (peakOf (left, middle - periodSamples (440.0) / 2, middle + periodSamples (440.0) / 2), kSustainPeak / 2,
                 0.03 * kSustainPeak);
    EXPECT_GT (peakOf (left, off + kReleaseSamples - samplesFor (0.01), off + kReleaseSamples - samplesFor (0.005)), 0.0f)
        << "released too early";
    EXPECT_EQ (peakOf (left, off + kReleaseSamples + samplesFor (0.001), (int) left.size()), 0.0f) << "still sounding";

    EXPECT_TRUE (out[0] == out[1]) << "stereo channels differ";
}

TEST_F (HostedQuillscan, PolyPlaysTwoNotesAtOnce)
{
    prepare (*instance);
    const auto out = play (*instance, samplesFor (0.6), { { 0, noteOn (69) }, { 0, noteOn (76) } });
    const int from = samplesFor (0.35), to = samplesFor (0.6);
    for (int note : { 69, 76 })
        EXPECT_NEAR (amplitudeAt (out[0], from, to, noteHz (note)), kSustainPeak, 0.02 * kSustainPeak) << "note " << note;
    EXPECT_LT (amplitudeAt (out[0], from, to, noteHz (72)), 0.01 * kSustainPeak) << "a pitch nobody played";
}

TEST_F (HostedQuillscan, MonoRetunesHeldKeysWithoutANewAttack)
{
    prepare (*instance);
    parameter ("voice_mode").setValue (1.0f);
    deliverParameterChanges (*instance);
    ASSERT_EQ (parameter ("voice_mode").getCurrentValueAsText(), "Mono");

    // C4, then E4 on top while C4 is held, E4 up, C4 up. Both pitches read the same band-limited
    // table level, so a retune is a pure change of pitch.
    const int c4 = 60, e4 = 64;
    const int pressC = 0, pressE = samplesFor (0.5), releaseE = samplesFor (0.8), releaseC = samplesFor (1.1);
    const auto out =
        play (*instance, releaseC + kReleaseSamples + samplesFor (0.1),
              { { pressC, noteOn (c4) }, { pressE, noteOn (e4) }, { releaseE, noteOff (e4) }, { releaseC, noteOff (c4) } });
    const auto& left = out[0];

    struct Stretch
    {
        const char* what;
        int from, to;
        int sounding, silent;
    };
    const Stretch stretches[] {
        { "C4 alone", samplesFor (0.35), pressE, c4, e4 },
        { "E4 over held C4", pressE + samplesFor (0.005), releaseE, e4, c4 },
        { "back to C4", releaseE + samplesFor (0.005), releaseC, c4, e4 },
    };
    for (const auto& stretch : stretches)
    {
        SCOPED_TRACE (stretch.what);
        EXPECT_NEAR (frequencyOf (left, stretch.from, stretch.to), noteHz (stretch.sounding), 0.05);
        EXPECT_NEAR (amplitudeAt (left, stretch.from, stretch.to, noteHz (stretch.sounding)), kSustainPeak, 0.02 * kSustainPeak);
        EXPECT_LT (amplitudeAt (left, stretch.from, stretch.to, noteHz (stretch.silent)), 0.01 * kSustainPeak);
    }

    // Across both key changes the level stays at the sustain: a new attack would rise towards
    // kAttackPeak, a restart would dip.
    const auto [lowest, highest] = envelopeRange (left, pressE - samplesFor (0.05), releaseC, periodSamples (noteHz (c4)));
    EXPECT_GT (lowest, 0.98 * kSustainPeak);
    EXPECT_LT (highest, 1.02 * kSustainPeak);

    // The last key up releases the voice.
    const int middle = releaseC + kReleaseSamples / 2;
    EXPECT_NEAR (peakOf (left, middle - periodSamples (noteHz (c4)) / 2, middle + periodSamples (noteHz (c4)) / 2),
                 kSustainPeak / 2, 0.03 * kSustainPeak);
    EXPECT_EQ (peakOf (left, releaseC + kReleaseSamples + samplesFor (0.001), (int) left.size()), 0.0f);
}

TEST_F (HostedQuillscan, PlaysIntoAMonoOutput)
{
    bool applied = false;
    runOnMessageThread ([&] { applied = instance->setChannelLayoutOfBus (false, 0, juce::AudioChannelSet::mono()); });
    ASSERT_TRUE (applied);
    prepare (*instance);
    ASSERT_EQ (instance->getTotalNumOutputChannels(), 1);

    const auto out = play (*instance, samplesFor (0.6), { { 0, noteOn (69) } });
    ASSERT_EQ (out.size(), 1u);
    const int from = samplesFor (0.35), to = samplesFor (0.6);
    EXPECT_NEAR (frequencyOf (out[0], from, to), 440.0, 0.05);
    EXPECT_NEAR (peakOf (out[0], from, to), kSustainPeak, 0.01 * kSustainPeak);
}

//==============================================================================
// A note the player ended stays ended however the host delivers the end: while it bypasses the
// plug-in through the bypass parameter the VST3 wrapper adds, in a block of no samples, or as All
// Sound Off, which silences a 5 s release at once.
TEST_F (HostedQuillscan, EndedNotesStayEndedThroughBypassEmptyBlocksAndAllSoundOff)
{
    struct Ending
    {
        const char* what;
        double releaseSeconds;
        // Delivers the end of note 69.
        std::function<void (juce::AudioPluginInstance&)> deliver;
        double releasingSeconds; // in the output that follows: the release, then silence
    };
    constexpr int kAt = 100;
    const Ending endings[] {
        { "note-off while bypassed", 5.0,
          [] (juce::AudioPluginInstance& plugin)
          {
              auto& bypass = *plugin.getBypassParameter();
              bypass.setValue (1.0f);
              const auto bypassed = play (plugin, kBlockSize, { { kAt, noteOff (69) } });
              EXPECT_EQ (peakOf (bypassed[0], 0, kBlockSize), 0.0f) << "bypassed output";
              bypass.setValue (0.0f);
          },
          0.0 },
        { "note-off in a block of no samples", 0.2,
          [] (juce::AudioPluginInstance& plugin)
          {
              juce::AudioBuffer<float> noSamples (plugin.getTotalNumOutputChannels(), 0);
              juce::MidiBuffer midi;
              midi.addEvent (noteOff (69), 0);
              plugin.processBlock (noSamples, midi);
          },
          0.2 },
        { "all sound off with a 5 s release", 5.0,
          [] (juce::AudioPluginInstance& plugin)
          {
              // The wrapper receives controllers as parameter changes and turns them back into MIDI.
              const auto out = play (plugin, kBlockSize, { { kAt, juce::MidiMessage::allSoundOff (1) } });
              EXPECT_GT (peakOf (out[0], 0, kAt), 0.0f) << "silent before the message";
              EXPECT_EQ (peakOf (out[0], kAt + samplesFor (0.003), kBlockSize), 0.0f) << "still sounding";
          },
          0.0 },
    };

    prepare (*instance);
    for (const auto& ending : endings)
    {
        SCOPED_TRACE (ending.what);
        parameter ("amp_release").setValue ((float) normalisedOf (ending.releaseSeconds, 0.001, 5.0, 0.35));
        const auto held = play (*instance, samplesFor (0.3), { { 0, noteOn (69) } });
        ASSERT_GT (peakOf (held[0], samplesFor (0.2), samplesFor (0.3)), 0.0f);

        ending.deliver (*instance);
        const int silentFrom = ending.releasingSeconds > 0.0 ? samplesFor (ending.releasingSeconds + 0.001) : 0;
        const auto after = play (*instance, silentFrom + samplesFor (0.3));
        if (ending.releasingSeconds > 0.0)
        {
            EXPECT_GT (peakOf (after[0], 0, silentFrom / 2), 0.0f) << "the release was cut short";
        }
        EXPECT_EQ (peakOf (after[0], silentFrom, (int) after[0].size()), 0.0f) << "sounding after the end";
    }
}

//==============================================================================
// State as a JUCE host stores it: an XML "VST3PluginState" holding the component's and the edit
// controller's IBStream contents in base64.
juce::MemoryBlock saveState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    runOnMessageThread ([&] { instance.getStateInformation (state); });
    return state;
}

void restoreState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state)
{
    runOnMessageThread ([&] { instance.setStateInformation (state.getData(), (int) state.getSize()); });
}

juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock bytes;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            bytes.fromBase64Encoding (component->getAllSubText());
    return bytes;
}

// A host state whose component part is `bytes`, as a host would hand a damaged session to the plug-in.
juce::MemoryBlock hostStateWithComponentState (const juce::MemoryBlock& bytes)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (bytes.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (state, result);
    return result;
}

std::vector<float> valuesOf (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;
    for (auto* parameter : instance.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

TEST_F (HostedQuillscan, StateRoundTripsThroughTheVST3Interface)
{
    struct Change
    {
        const char* id;
        double normalised;
        const char* text;
        double plain;
    };
    const Change changes[] {
        { "position", 0.3, "0.300", 0.3 },
        { "bank", 3.0 / 5.0, "Formant", 3.0 },
        { "voice_mode", 1.0, "Mono", 1.0 },
        { "lfo_rate", normalisedOf (2.0, 0.01, 20.0, 0.3), "2.00", 2.0 },
        { "output_level", (-12.0 + 60.0) / 66.0, "-12.0", -12.0 },
    };
    prepare (*instance);
    for (const auto& change : changes)
        parameter (change.id).setValue ((float) change.normalised);
    deliverParameterChanges (*instance);
    const auto saved = saveState (*instance);

    // The component's part is the plug-in's own document: one PARAM per parameter (in the order
    // of JUCE's parameter tree, which sorts them by id) holding the plain value.
    const auto componentState = componentStateOf (saved);
    ASSERT_GT (componentState.getSize(), 8u);
    EXPECT_EQ (std::memcmp (componentState.getData(), "VC2!", 4), 0);
    const auto document = juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int) componentState.getSize());
    ASSERT_NE (document, nullptr);
    EXPECT_TRUE (document->hasTagName ("PARAMETERS"));
    EXPECT_EQ (document->getStringAttribute ("uiLanguage"), "en");
    juce::StringArray savedIds, ids;
    for (auto* param : document->getChildWithTagNameIterator ("PARAM"))
        savedIds.add (param->getStringAttribute ("id"));
    for (const auto& row : kParameters)
        ids.add (row.id);
    savedIds.sort (false);
    ids.sort (false);
    EXPECT_EQ (savedIds, ids);
    for (const auto& change : changes)
    {
        auto* param = document->getChildByAttribute ("id", change.id);
        ASSERT_NE (param, nullptr) << change.id;
        EXPECT_NEAR (param->getDoubleAttribute ("value"), change.plain, 1e-4) << change.id;
    }

    // A second instance, with a parameter of its own moved, takes on the first one's state whole.
    auto other = instantiate();
    ASSERT_NE (other, nullptr);
    prepare (*other);
    auto& otherRelease = *other->getParameters()[indexOf ("amp_release")];
    otherRelease.setValue ((float) normalisedOf (1.0, 0.001, 5.0, 0.35));
    deliverParameterChanges (*other);
    ASSERT_EQ (otherRelease.getCurrentValueAsText(), "1.000");
    const auto otherEarlierState = componentStateOf (saveState (*other));

    restoreState (*other, saved);
    const auto otherParameters = other->getParameters();
    for (size_t i = 0; i < kParameters.size(); ++i)
    {
        const auto& row = kParameters[i];
        SCOPED_TRACE (row.id);
        auto expectedText = utf8 (row.defaultText);
        for (const auto& change : changes)
            if (juce::String (change.id) == row.id)
                expectedText = change.text;
        EXPECT_EQ (otherParameters[(int) i]->getCurrentValueAsText(), expectedText);
        EXPECT_NEAR (otherParameters[(int) i]->getValue(), instance->getParameters()[(int) i]->getValue(), 1e-6);
    }

    // Damaged or foreign state reaches the plug-in and changes nothing.
    juce::MemoryBlock noise (1000);
    juce::Random random (1234);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt (256);
    juce::MemoryBlock headerOnly ("VC2!\x64\0\0\0", 8);
    juce::MemoryBlock foreign;
    {
        juce::XmlElement root ("PRESET");
        auto* bank = root.createNewChildElement ("PARAM");
        bank->setAttribute ("id", "bank");
        bank->setAttribute ("value", 4.0);
        juce::AudioProcessor::copyXmlToBinary (root, foreign);
    }
    juce::MemoryBlock cutShort (componentState.getData(), componentState.getSize() / 2);

    const std::pair<const char*, const juce::MemoryBlock*> damaged[] {
        { "noise", &noise },
        { "header only", &headerOnly },
        { "not a parameter document", &foreign },
        { "cut short", &cutShort },
    };
    const auto before = valuesOf (*other);
    for (const auto& [what, bytes] : damaged)
    {
        SCOPED_TRACE (what);
        restoreState (*other, hostStateWithComponentState (*bytes));
        EXPECT_TRUE (valuesOf (*other) == before);
        EXPECT_EQ (other->getParameters()[indexOf ("bank")]->getCurrentValueAsText(), "Formant");
    }

    // The same road with an intact document does reach the plug-in.
    restoreState (*other, hostStateWithComponentState (otherEarlierState));
    EXPECT_EQ (otherRelease.getCurrentValueAsText(), "1.000");
    EXPECT_EQ (other->getParameters()[indexOf ("bank")]->getCurrentValueAsText(), utf8 (kParameters[0].defaultText));
    destroy (other);
}
// A project holding what no version writes, as a damaged or hostile file does: restored, then
// saved twice as a host's autosave would, each call in time linear in the state's size (it took
// seconds, growing with the square of the state's size), and the state saved reads back.
TEST_F (HostedQuillscan, HostileStatesNeitherFreezeTheRestoreNorEverySave)
{
    const auto componentState = [] (const juce::String& rootAttributes)
    {
        const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS" + rootAttributes
                          + "><PARAM id=\"position\" value=\"0.25\"/></PARAMETERS>";
        juce::MemoryOutputStream blob;
        blob.write ("VC2!", 4);
        blob.writeInt ((int) text.getNumBytesAsUTF8());
        blob.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        blob.writeByte (0);
        return blob.getMemoryBlock();
    };
    // The shapes in `eighths` of their full size: a currentPreset of 1 MiB, 40,000 unknown root
    // attributes. At full size, work growing with the square of the size takes seconds, 64 times
    // what it takes at an eighth; work in proportion to the size, 8 times at most.
    const auto shapesOf = [&] (int eighths)
    {
        juce::MemoryOutputStream manyAttributes; // a juce::String would measure itself at every append
        for (int i = 0; i < 5000 * eighths; ++i)
            manyAttributes << " future" << i << "=\"" << i << "\"";
        return std::array<std::pair<const char*, juce::MemoryBlock>, 2> {
            std::pair { "a currentPreset of 1 MiB",
                        hostStateWithComponentState (componentState (
                            " currentPreset=\"" + juce::String::repeatedString ("Vowel Pad ", 13108 * eighths) + "\"")) },
            std::pair { "40,000 unknown root attributes",
                        hostStateWithComponentState (componentState (manyAttributes.toString())) },
        };
    };
    const auto eighthShapes = shapesOf (1);
    const auto shapes = shapesOf (8);
    const auto timedRestore = [this] (const juce::MemoryBlock& state)
    { return [this, &state] { return cpuTime::secondsOf ([&] { restoreState (*instance, state); }); }; };
    const auto timedSaves = [this] (const juce::MemoryBlock& state)
    {
        return [this, &state]
        {
            restoreState (*instance, state);
            return cpuTime::secondsOf (
                [this]
                {
                    saveState (*instance);
                    saveState (*instance);
                });
        };
    };

    for (std::size_t i = 0; i < shapes.size(); ++i)
    {
        const auto& [what, bytes] = shapes[i];
        SCOPED_TRACE (what);
        double ratio = 0.0;
        EXPECT_TRUE (cpuTime::growsInProportion (timedRestore (eighthShapes[i].second), timedRestore (bytes), 8.0, &ratio))
            << "a restore of eight times the size cost " << ratio << " times as much";
        EXPECT_TRUE (cpuTime::growsInProportion (timedSaves (eighthShapes[i].second), timedSaves (bytes), 8.0, &ratio))
            << "saves of eight times the size cost " << ratio << " times as much";

        parameter ("position").setValue (0.9f);
        deliverParameterChanges (*instance);
        restoreState (*instance, bytes);
        EXPECT_EQ (parameter ("position").getCurrentValueAsText(), "0.250");

        juce::MemoryBlock saved;
        for (int save = 0; save < 2; ++save)
            saved = saveState (*instance);
        const auto state = componentStateOf (saved);
        const auto document = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (document, nullptr);
        EXPECT_TRUE (document->hasTagName ("PARAMETERS"));
        EXPECT_LE (document->getNumAttributes(), 2 + 1024) << "what a newer version might add, no more";
    }
}

//==============================================================================
// The complete state through the VST3 interface: the interface language, the active preset's
// name and an imported bank in each of its two encodings. The bank is played after the restore,
// saved again unchanged, and carried on to a second instance.
constexpr int kBankAmplitude = 16384;

// Two frames, each one cycle of a sine at kBankAmplitude.
std::vector<int> bankSamples()
{
    std::vector<int> samples;
    for (int frame = 0; frame < 2; ++frame)
        for (int n = 0; n < 2048; ++n)
            samples.push_back ((int) std::lround (kBankAmplitude * std::sin (2.0 * std::numbers::pi * n / 2048.0)));
    return samples;
}

// "pcm16gz": gzip (level 9) of the samples as 16-bit little-endian values.
juce::String pcm16gzData (const std::vector<int>& samples)
{
    juce::MemoryOutputStream compressed;
    {
        juce::GZIPCompressorOutputStream gzip (compressed, 9, 31);
        for (auto sample : samples)
            gzip.writeShort ((short) sample);
    }
    return juce::Base64::toBase64 (compressed.getData(), compressed.getDataSize());
}

// "flac16": one mono 16-bit FLAC stream at 48000 Hz, compression level 5, written with libFLAC
// itself (the host's JUCE build has no audio formats). The encoder seeks back at the end to
// complete the stream's header (length and MD5 signature).
juce::String flac16Data (const std::vector<int>& samples)
{
    struct Sink
    {
        static FLAC__StreamEncoderWriteStatus write (const FLAC__StreamEncoder*, const FLAC__byte bytes[], size_t count, unsigned,
                                                     unsigned, void* sink)
        {
            return static_cast<juce::MemoryOutputStream*> (sink)->write (bytes, count)
                       ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
                       : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
        }
        static FLAC__StreamEncoderSeekStatus seek (const FLAC__StreamEncoder*, FLAC__uint64 offset, void* sink)
        {
            return static_cast<juce::MemoryOutputStream*> (sink)->setPosition ((juce::int64) offset)
                       ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
                       : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
        }
        static FLAC__StreamEncoderTellStatus tell (const FLAC__StreamEncoder*, FLAC__uint64* offset, void* sink)
        {
            *offset = (FLAC__uint64) static_cast<juce::MemoryOutputStream*> (sink)->getPosition();
            return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
        }
    };

    juce::MemoryOutputStream stream;
    auto* encoder = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels (encoder, 1);
    FLAC__stream_encoder_set_bits_per_sample (encoder, 16);
    FLAC__stream_encoder_set_sample_rate (encoder, 48000);
    FLAC__stream_encoder_set_compression_level (encoder, 5);
    bool ok = FLAC__stream_encoder_init_stream (encoder, Sink::write, Sink::seek, Sink::tell, nullptr, &stream)
              == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    std::vector<FLAC__int32> values (samples.begin(), samples.end());
    ok = ok && FLAC__stream_encoder_process_interleaved (encoder, values.data(), (unsigned) values.size());
    ok = FLAC__stream_encoder_finish (encoder) && ok;
    FLAC__stream_encoder_delete (encoder);
    return ok ? juce::Base64::toBase64 (stream.getData(), stream.getDataSize()) : juce::String();
}

class HostedQuillscanState : public HostedQuillscan, public ::testing::WithParamInterface<const char*>
{
};

TEST_P (HostedQuillscanState, LanguagePresetAndImportedBankRoundTrip)
{
    const juce::String encoding (GetParam());
    const auto samples = bankSamples();
    const auto data = encoding == "flac16" ? flac16Data (samples) : pcm16gzData (samples);
    ASSERT_TRUE (data.isNotEmpty());

    juce::XmlElement document ("PARAMETERS");
    document.setAttribute ("uiLanguage", "fr");
    document.setAttribute ("currentPreset", "vowel pad");
    auto* bank = document.createNewChildElement ("PARAM");
    bank->setAttribute ("id", "bank");
    bank->setAttribute ("value", 5.0);
    auto* imported = document.createNewChildElement ("IMPORTED_BANK");
    imported->setAttribute ("version", 1);
    imported->setAttribute ("filename", "/samples/cycle.wav");
    imported->setAttribute ("numFrames", 2);
    imported->setAttribute ("encoding", encoding);
    imported->setAttribute ("data", data);
    juce::MemoryBlock componentState;
    juce::AudioProcessor::copyXmlToBinary (document, componentState);

    restoreState (*instance, hostStateWithComponentState (componentState));
    EXPECT_EQ (parameter ("bank").getCurrentValueAsText(), "Imported");

    // The restored bank plays: a sine at the note's pitch, at the frames' own amplitude.
    prepare (*instance);
    const auto out = play (*instance, samplesFor (0.6), { { 0, noteOn (69) } });
    const int from = samplesFor (0.35), to = samplesFor (0.6);
    const double expectedPeak = kSustainPeak * kBankAmplitude / 32767.0;
    EXPECT_NEAR (frequencyOf (out[0], from, to), 440.0, 0.05);
    EXPECT_NEAR (peakOf (out[0], from, to), expectedPeak, 0.02 * expectedPeak);

    // Saved again: the language, the preset under the table's name, the bank's text unchanged.
    const auto saved = componentStateOf (saveState (*instance));
    const auto savedDocument = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (savedDocument, nullptr);
    EXPECT_EQ (savedDocument->getStringAttribute ("uiLanguage"), "fr");
    EXPECT_EQ (savedDocument->getStringAttribute ("currentPreset"), "Vowel Pad");
    const auto* savedBank = savedDocument->getChildByName ("IMPORTED_BANK");
    ASSERT_NE (savedBank, nullptr);
    EXPECT_EQ (savedDocument->getChildElement (savedDocument->getNumChildElements() - 1), savedBank) << "written last";
    EXPECT_EQ (savedBank->getStringAttribute ("version"), "1");
    EXPECT_EQ (savedBank->getStringAttribute ("filename"), "cycle.wav");
    EXPECT_EQ (savedBank->getStringAttribute ("numFrames"), "2");
    EXPECT_EQ (savedBank->getStringAttribute ("encoding"), encoding);
    EXPECT_EQ (savedBank->getStringAttribute ("data"), data);

    // A second instance takes it all on and saves the same document.
    auto other = instantiate();
    ASSERT_NE (other, nullptr);
    restoreState (*other, hostStateWithComponentState (saved));
    EXPECT_EQ (componentStateOf (saveState (*other)), saved);
    destroy (other);
}

INSTANTIATE_TEST_SUITE_P (Encodings, HostedQuillscanState, ::testing::Values ("pcm16gz", "flac16"),
                          [] (const auto& info) { return std::string (info.param); });
} // namespace
