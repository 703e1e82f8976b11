#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <ostream>
#include <vector>

namespace brovanta::testing
{
// One notification a host receives about a parameter.
struct HostEvent
{
    enum class Kind
    {
        gestureBegin,
        valueChanged,
        gestureEnd
    };

    Kind kind;
    int parameterIndex;
    float value; // the normalised value of a change; 0 for gestures

    // Values within a millionth are the same: a host sees normalised floats.
    bool operator== (const HostEvent& other) const
    {
        return kind == other.kind && parameterIndex == other.parameterIndex && std::abs (value - other.value) < 1.0e-6f;
    }
};

inline std::ostream& operator<< (std::ostream& stream, const HostEvent& event)
{
    switch (event.kind)
    {
    case HostEvent::Kind::gestureBegin:
        stream << "begin";
        break;
    case HostEvent::Kind::valueChanged:
        stream << "change";
        break;
    case HostEvent::Kind::gestureEnd:
        stream << "end";
        break;
    }

    stream << " #" << event.parameterIndex;

    if (event.kind == HostEvent::Kind::valueChanged)
        stream << " = " << event.value;

    return stream;
}

// Records, in order, every parameter change and change gesture a processor reports: what the
// plug-in client relays to the host. Host automation that writes a value without notifying
// (AudioProcessorParameter::setValue) is not heard, exactly as a host would not hear it.
// Notifications arrive on the thread that writes the parameter; read the events on that thread.
class HostEventRecorder final : public juce::AudioProcessorListener
{
public:
    // Not listening yet: call listenTo once the moment to start has come.
    HostEventRecorder() = default;

    // Listening from now on, until destruction or stopListening.
    explicit HostEventRecorder (juce::AudioProcessor& processorToWatch) { listenTo (processorToWatch); }

    // A recorder must stop listening before its processor goes (destroy it first, or call stopListening).
    ~HostEventRecorder() override { stopListening(); }

    void listenTo (juce::AudioProcessor& processorToWatch)
    {
        stopListening();
        processor = &processorToWatch;
        processor->addListener (this);
    }

    void stopListening()
    {
        if (processor != nullptr)
            processor->removeListener (this);

        processor = nullptr;
    }

    // The events about one parameter, in order.
    std::vector<HostEvent> eventsFor (int parameterIndex) const
    {
        std::vector<HostEvent> selected;
        std::copy_if (events.begin(), events.end(), std::back_inserter (selected), [parameterIndex] (const HostEvent& event)
                      { return event.parameterIndex == parameterIndex; });
        return selected;
    }

    // How many events of a kind arrived, for all parameters or for one.
    long count (HostEvent::Kind kind, int parameterIndex = anyParameter) const
    {
        return std::count_if (events.begin(), events.end(), [kind, parameterIndex] (const HostEvent& event)
                              { return event.kind == kind && (parameterIndex == anyParameter || event.parameterIndex == parameterIndex); });
    }

    static constexpr int anyParameter = -1;

    std::vector<HostEvent> events;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override
    {
        events.push_back ({ HostEvent::Kind::valueChanged, parameterIndex, newValue });
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override
    {
        events.push_back ({ HostEvent::Kind::gestureBegin, parameterIndex, 0.0f });
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override
    {
        events.push_back ({ HostEvent::Kind::gestureEnd, parameterIndex, 0.0f });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor* processor = nullptr;

    JUCE_DECLARE_NON_COPYABLE (HostEventRecorder)
};
} // namespace brovanta::testing
