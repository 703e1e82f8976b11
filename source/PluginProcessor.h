#pragma once

#include "engine/CDSP.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The plug-in's audio processor: one per instance the host opens. It owns the four parameters
// (through the base class) and the widening engine, and hands audio and saved state to the host.
class BrovantaAudioProcessor : public juce::AudioProcessor
{
public:
    BrovantaAudioProcessor();
    ~BrovantaAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The four parameters; owned by the base class's parameter list.
    juce::AudioParameterBool* enableParam = nullptr;
    juce::AudioParameterFloat* mainParam = nullptr;
    juce::AudioParameterInt* colorParam = nullptr;
    juce::AudioParameterBool* duoParam = nullptr;

    std::unique_ptr<CDSP> dsp;

private:
    // The channels the engine wrote in a block; the others keep (or were cleared to) their content.
    struct WrittenChannels
    {
        bool left = false, right = false;
    };

    // The enabled block, after the enable switch has been read: clears the extra outputs, routes
    // the channels, designs the filters and runs the engine in place on the buffer's own samples.
    template <typename Sample>
    WrittenChannels processEnabledBlock (juce::AudioBuffer<Sample>& buffer);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrovantaAudioProcessor)
};
