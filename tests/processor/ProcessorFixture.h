#pragma once

#include "processor/PluginProcessor.h"
#include "support/MessageThread.h"

#include <gtest/gtest.h>

#include <memory>

// Counts what a host sees of one parameter: gestures and value changes.
struct GestureRecorder final : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float value) override { values.push_back (value); }
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

    std::vector<float> values;
    int begins = 0, ends = 0;
};

// A prepared processor driven the way a host drives it: parameters through the parameter tree,
// audio through processBlock with a MIDI buffer. Construction and destruction run on the
// message thread, as in a host.
class ProcessorFixture : public ::testing::Test
{
protected:
    static constexpr double kSampleRate = 48000.0;
    static constexpr int kBlockSize = 512;

    void SetUp() override
    {
        runOnMessageThread ([this] { processor = std::make_unique<QuillscanAudioProcessor>(); });
        prepare (kSampleRate, kBlockSize);
    }

    void prepare (double sampleRate, int blockSize)
    {
        processor->setPlayConfigDetails (0, 2, sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        buffer.setSize (2, std::max (1, blockSize));
    }

    void TearDown() override
    {
        runOnMessageThread ([this] { processor.reset(); });
    }

    // Sets a parameter by its plain value, as a host or the editor would.
    void setParameter (const char* id, float plainValue)
    {
        auto* parameter = processor->getValueTreeState().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // Renders `numSamples` samples in blocks of at most `blockSize`, appending channel 0 (and 1) to the outputs.
    void render (int numSamples, juce::MidiBuffer midi = {}, int blockSize = kBlockSize)
    {
        for (int done = 0; done < numSamples;)
        {
            const int n = std::min (blockSize, numSamples - done);
            buffer.setSize (2, n, false, false, true);
            juce::MidiBuffer blockMidi;
            for (const auto event : midi)
                if (event.samplePosition >= done && event.samplePosition < done + n)
                    blockMidi.addEvent (event.data, event.numBytes, event.samplePosition - done);
            processor->processBlock (buffer, blockMidi);
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
            right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
            done += n;
        }
    }

    // The sounding voice that started the newest note; null when none sounds.
    const WtVoice* newestSoundingVoice() const
    {
        const WtVoice* newest = nullptr;
        for (int i = 0; i < QuillscanAudioProcessor::kNumVoices; ++i)
        {
            const auto& voice = processor->getVoice (i);
            if (voice.isSounding() && (newest == nullptr || voice.getNoteSerial() > newest->getNoteSerial()))
                newest = &voice;
        }
        return newest;
    }

    static juce::MidiBuffer noteOn (int note, int sample, juce::uint8 velocity = 127, int channel = 1)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (channel, note, velocity), sample);
        return midi;
    }

    static juce::MidiBuffer noteOff (int note, int sample, int channel = 1)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOff (channel, note), sample);
        return midi;
    }

    std::unique_ptr<QuillscanAudioProcessor> processor;
    juce::AudioBuffer<float> buffer;
    std::vector<float> left, right;
};
