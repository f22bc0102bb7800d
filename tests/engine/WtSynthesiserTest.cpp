// Voice allocation. WtSynthesiser is final and findVoiceToSteal is protected, so the
// stealing choice is observed the way the processor meets it: through the framework's noteOn on a
// real synthesiser of 16 WtVoice and one WtSound, by looking at which voice the new note lands on.

#include "engine/WtSynthesiser.h"
#include "engine/EngineTestSupport.h"
#include "engine/NoteOnCounter.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <thread>
#include <vector>

using namespace engineTest;

namespace
{
// Holds a synthesiser whose voices read the render context of the base class. As part of the base,
// the context is built before the synthesiser and destroyed after it, so the pointer handed to the
// voices outlasts them.
struct SynthRig : RenderContextRig
{
    explicit SynthRig (int voiceCount = 16)
    {
        // The rate comes first because addVoice passes the synthesiser's current rate on to the
        // new voice.
        synth.setCurrentPlaybackSampleRate (48000.0);
        for (int i = 0; i < voiceCount; ++i)
        {
            // addVoice takes ownership and returns the same pointer. `voices` keeps plain pointers
            // to the concrete type, valid as long as the synthesiser holds its voices.
            auto* voice = static_cast<WtVoice*> (synth.addVoice (new WtVoice (&context)));
            voice->prepare (48000.0, kInstantEnvelope, kInstantEnvelope);
            voices.push_back (voice);
        }
        synth.addSound (new WtSound());
        synth.setNoteStealingEnabled (true);
        synth.setMinimumRenderingSubdivisionSize (1, true);
    }

    // Pitch alone does not name a voice once two channels are in use, so the channel must match
    // too. Returns null when no voice plays the note.
    WtVoice* voicePlaying (int note, int channel = 1) const
    {
        for (auto* v : voices)
            if (v->getCurrentlyPlayingNote() == note && v->isPlayingChannel (channel))
                return v;
        return nullptr;
    }

    WtSynthesiser synth;
    std::vector<WtVoice*> voices;
};

// One step of a scenario played into the synthesiser before the note that must steal.
struct Event
{
    enum Kind
    {
        on,
        off,
        pedalDown,
        pedalUp
    } kind;
    int note = 0;
    int channel = 1;
};

Event on (int note, int channel = 1) { return { Event::on, note, channel }; }
Event off (int note, int channel = 1) { return { Event::off, note, channel }; }
Event pedalDown (int channel = 1) { return { Event::pedalDown, 0, channel }; }

// Feeds the events straight into the synthesiser without rendering in between. The envelopes
// therefore do not advance, and a released voice stays active and can still be stolen. Key-ups ask
// for a tail-off, which starts the release instead of cutting the note.
void play (SynthRig& rig, const std::vector<Event>& events)
{
    for (const auto& e : events)
        switch (e.kind)
        {
            case Event::on: rig.synth.noteOn (e.channel, e.note, 0.8f); break;
            case Event::off: rig.synth.noteOff (e.channel, e.note, 0.0f, true); break;
            case Event::pedalDown: rig.synth.handleSustainPedal (e.channel, true); break;
            case Event::pedalUp: rig.synth.handleSustainPedal (e.channel, false); break;
        }
}

// `prefix`, then notes from 60 upwards on channel 1 (skipping notes already used) until 16 notes are on.
std::vector<Event> fillTo16 (std::vector<Event> events)
{
    // Notes count as used whatever their channel, and key-ups do not lower `ons`. After the prefix
    // 62, 30, 90, 61 the filler is 60 and then 63 to 73, twelve notes.
    std::set<int> used;
    int ons = 0;
    for (const auto& e : events)
        if (e.kind == Event::on)
        {
            used.insert (e.note);
            ++ons;
        }
    for (int n = 60; ons < 16; ++n)
        if (used.count (n) == 0)
        {
            events.push_back (on (n));
            ++ons;
        }
    return events;
}

// The given notes held on channel 1, oldest first, then more up to 16.
std::vector<Event> heldNotes (std::initializer_list<int> first)
{
    std::vector<Event> events;
    for (int n : first)
        events.push_back (on (n));
    return fillTo16 (events);
}

// Note-ons for notes first..last - 1 on channel 1.
std::vector<Event> notesOn (int first, int last)
{
    std::vector<Event> events;
    for (int n = first; n < last; ++n)
        events.push_back (on (n));
    return events;
}

// A key-up for every note-on of `events`, in the same order.
std::vector<Event> keysUp (const std::vector<Event>& events)
{
    std::vector<Event> ups;
    for (const auto& e : events)
        if (e.kind == Event::on)
            ups.push_back (off (e.note, e.channel));
    return ups;
}

// Joins two scenarios; the order of the operands is the order of play.
std::vector<Event> operator+ (std::vector<Event> a, const std::vector<Event>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}
} // namespace

TEST (WtSynthesiser, StealingChoice)
{
    struct Case
    {
        const char* name;
        // In the first pedal case the pedal is down on channel 1 only. The key-up of 62 leaves it
        // sustained, while the key-up of 63 on channel 2 really releases it, so 63 goes although
        // 62 is older.
        std::vector<Event> before;
        Event newNote;
        int expectedStolenNote; // the note the chosen voice held before
        int expectedStolenChannel = 1;
        // Small synthesisers reach the point where protection cannot be kept: with 60 and 72 held
        // in two voices both are protected, and the lowest stays while 72 is given up.
        int voiceCount = 16;
    };
    // The cases describe a ranking: released voices go first, then those held by the pedal alone,
    // then those with a key down, and within a group the one started earliest. The lowest and
    // highest held notes are protected until nothing else is left, and a voice already on the new
    // pitch is preferred even if protected. Age counts from the note start: 66 is let go before
    // 64, yet 64 is stolen because it began earlier.
    const std::vector<Case> cases = {
        { "16 held: the oldest that is neither lowest nor highest", heldNotes ({ 62, 30, 90, 61 }), on (100), 62 },
        { "16 held, the oldest is the lowest", heldNotes ({ 30, 62, 90 }), on (100), 62 },
        { "16 held, the two oldest are lowest and highest", heldNotes ({ 90, 30, 70 }), on (20), 70 },
        { "released go before held", heldNotes ({ 62, 30, 90 }) + std::vector { off (66), off (64) }, on (100), 64 },
        { "all released: the oldest, as nothing is protected", heldNotes ({ 30, 62, 90 }) + keysUp (heldNotes ({ 30, 62, 90 })),
          on (100), 30 },
        { "pedal-held count as held: a released note goes first",
          fillTo16 ({ pedalDown(), on (62), on (30), on (61, 2), on (90), on (63, 2) }) + std::vector { off (62), off (63, 2) },
          on (100), 63, 2, 16 },
        { "pedal-held without a key go before keys held down",
          fillTo16 ({ pedalDown(), on (62), on (30), on (90) }) + std::vector { off (64) }, on (100), 64 },
        { "a pedal-held lowest note stays protected", fillTo16 ({ pedalDown(), on (30), on (90) }) + std::vector { off (30) },
          on (100), 60 },
        { "a released lowest note is not protected", heldNotes ({ 30, 90 }) + std::vector { off (30) }, on (100), 30 },
        { "a repeated note reuses its own voice", heldNotes ({ 62, 30, 90 }), on (70), 70 },
        { "a repeated lowest note reuses its own protected voice", heldNotes ({ 62, 30, 90 }), on (30), 30 },
        { "a repeated note reuses the oldest voice with that note", fillTo16 ({ on (64, 2), on (62), on (30), on (90) }), on (64),
          64, 2 },
        { "one protected voice, released others: a released one goes",
          std::vector { on (40) } + notesOn (60, 75) + keysUp (notesOn (60, 75)), on (100), 60 },
        { "one voice: the single protected voice is stolen when nothing else is left", { on (50) }, on (52), 50, 1, 1 },
        { "two held voices: the top one goes", { on (60), on (72) }, on (65), 72, 1, 2 },
        { "two voices, the upper released: the released one goes", { on (72), on (60), off (72) }, on (65), 72, 1, 2 },
    };

    for (const auto& c : cases)
    {
        SynthRig rig (c.voiceCount);
        play (rig, c.before);
        for (auto* v : rig.voices)
        {
            // With a free voice left, the framework would use that one and nothing would be
            // stolen.
            ASSERT_TRUE (v->isVoiceActive()) << c.name << ": every voice must be busy";
        }

        // Looked up before the new note is played, since the steal overwrites the note and channel
        // the voice is found by.
        auto* expected = rig.voicePlaying (c.expectedStolenNote, c.expectedStolenChannel);
        ASSERT_NE (expected, nullptr) << c.name;

        play (rig, { c.newNote });
        EXPECT_EQ (expected->getCurrentlyPlayingNote(), c.newNote.note) << c.name;
        EXPECT_TRUE (expected->isKeyDown()) << c.name;
        EXPECT_TRUE (expected->isSounding()) << c.name;
    }
}

TEST (WtSynthesiser, StolenVoiceFadesItsOldNoteUnderTheNewOne)
{
    const auto bank = bankFromSpectra ({ sineSpectrum() });
    SynthRig rig (1);
    rig.context.currentBank = bank.get();
    juce::AudioBuffer<float> buffer (1, 512);
    juce::MidiBuffer noMidi;

    rig.synth.noteOn (1, 57, 1.0f);
    float last = 0.0f;
    // Renders single samples, at least 50, until the output is 0.2 or more away from zero. Near a
    // zero crossing the fade would start from almost nothing and the comparison below would prove
    // little.
    for (int i = 0; i < 50 || std::abs (last) < 0.2f; ++i)
    {
        buffer.clear();
        rig.synth.renderNextBlock (buffer, noMidi, 0, 1);
        last = buffer.getSample (0, 0);
    }

    // The new note starts at phase 0 of a sine (0), so the first samples are the old note's fade.
    rig.synth.noteOn (1, 64, 1.0f);
    EXPECT_EQ (rig.voices[0]->getCurrentlyPlayingNote(), 64);
    buffer.clear();
    rig.synth.renderNextBlock (buffer, noMidi, 0, 1);
    // The fade's first sample still has the full share of 1, so it repeats the last output and no
    // step is heard.
    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), last);
}

TEST (WtSynthesiser, SoundAndVoiceAcceptEveryNote)
{
    WtSound sound;
    for (int note : { 0, 60, 127 })
        EXPECT_TRUE (sound.appliesToNote (note));
    for (int channel : { 1, 16 })
        EXPECT_TRUE (sound.appliesToChannel (channel));

    RenderContextRig rig;
    WtVoice voice (&rig.context);
    EXPECT_TRUE (voice.canPlaySound (&sound));

    // Accepts the same notes and channels as WtSound but is another type, so a refusal shows that
    // the voice decides by the sound's type.
    struct OtherSound final : juce::SynthesiserSound
    {
        bool appliesToNote (int) override { return true; }
        bool appliesToChannel (int) override { return true; }
    } other;
    EXPECT_FALSE (voice.canPlaySound (&other));
    EXPECT_FALSE (voice.canPlaySound (nullptr));
}

TEST (WtSynthesiser, NoteSerialsFromTwoSynthesisersNeverCollide)
{
    constexpr int notesPerThread = 2000;
    std::vector<std::uint64_t> serials[2];

    const auto player = [] (std::vector<std::uint64_t>& out)
    {
        SynthRig rig (4);
        for (int i = 0; i < notesPerThread; ++i)
        {
            // Notes run from 40 to 79 and repeat. The hard stop below frees the voice before the
            // next start, so voicePlaying finds the note and its result is used unchecked.
            const int note = 40 + i % 40;
            rig.synth.noteOn (1, note, 1.0f);
            out.push_back (rig.voicePlaying (note)->getNoteSerial());
            rig.synth.noteOff (1, note, 0.0f, false);
        }
    };
    // Each thread fills its own vector, and these are read after both joins, so they need no lock.
    std::thread a (player, std::ref (serials[0]));
    std::thread b (player, std::ref (serials[1]));
    a.join();
    b.join();

    std::set<std::uint64_t> all;
    for (const auto& list : serials)
    {
        // Within one synthesiser the serials grow with every note start.
        EXPECT_TRUE (std::is_sorted (list.begin(), list.end()));
        for (auto s : list)
        {
            EXPECT_GT (s, 0u);
            all.insert (s);
        }
    }
    // A serial handed out twice would shrink the set below 4000; is_sorted alone lets equal
    // neighbours through.
    EXPECT_EQ (all.size(), (size_t) (2 * notesPerThread));
    EXPECT_LE (*all.rbegin(), noteOnCounter.load());

    // A voice that never started a note has serial 0.
    RenderContextRig rig;
    EXPECT_EQ (WtVoice (&rig.context).getNoteSerial(), 0u);
}

TEST (WtSynthesiser, StealingAllocatesNothing)
{
    const auto bank = bankFromSpectra ({ sineSpectrum(), cosineSpectrum() });
    SynthRig rig;
    rig.context.currentBank = bank.get();
    juce::AudioBuffer<float> buffer (1, 256);
    juce::MidiBuffer midi;
    // The MIDI storage, the bank and the 16 busy voices are set up ahead of the counter, so that
    // note handling and rendering are what it measures.
    midi.ensureSize (1024);

    play (rig, heldNotes ({ 62, 30, 90 }));

    int steals = 0;
    ScopedAllocationCounter counter;
    for (int round = 0; round < 50; ++round)
    {
        const int note = 20 + round % 80;
        // Checked before the note-on: if no voice is free here, the note has to take over a busy
        // one.
        if (std::all_of (rig.voices.begin(), rig.voices.end(), [] (auto* v) { return v->isVoiceActive(); }))
            ++steals;
        rig.synth.noteOn (1, note, 0.7f);
        // The pedal is down in even rounds and up in odd ones, and the key-up below belongs to the
        // note of the round before, so voices pass through sustained and released states while
        // stealing goes on.
        rig.synth.handleSustainPedal (1, round % 2 == 0);
        rig.synth.noteOff (1, note - 1, 0.0f, true);
        buffer.clear();
        rig.synth.renderNextBlock (buffer, midi, 0, 256);
    }
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_EQ (counter.deallocations(), 0u);
    EXPECT_GE (steals, 25) << "most note-ons must have had to steal";
}
