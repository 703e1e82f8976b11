// Clicks on the editor's toggles and colour button, as the host sees them: which parameter
// changes, to what value, and inside which change gestures.
#include "editor/PluginEditor.h"
#include "PluginProcessor.h"
#include "HostEventRecorder.h"
#include "MessagePump.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using brovanta::testing::pumpMessagesUntil;

using brovanta::testing::HostEvent;
using brovanta::testing::HostEventRecorder;

// A fresh plug-in instance with its editor open and a host listening. The editor's timer is
// stopped: each test sets the toggles to what the last tick would have shown, and the click must
// land on exactly that state.
struct OpenEditor
{
    OpenEditor()
        : editor (std::make_unique<BrovantaAudioProcessorEditor> (processor))
    {
        editor->stopTimer();
    }

    ~OpenEditor()
    {
        host.stopListening();
        editor.reset();
    }

    void startListening() { host.listenTo (processor); }

    // A real click: a toggle flips its own state first, then the editor hears about it.
    bool click (juce::Button& button)
    {
        const auto eventsBefore = host.events.size();
        button.triggerClick();

        return pumpMessagesUntil ([this, eventsBefore]
                                  { return host.events.size() > eventsBefore
                                           && host.events.back().kind == HostEvent::Kind::gestureEnd; },
                                  5000.0);
    }

    std::vector<float> normalisedValues() const
    {
        std::vector<float> values;

        for (auto* parameter : processor.getParameters())
            values.push_back (parameter->getValue());

        return values;
    }

    HostEventRecorder host;
    BrovantaAudioProcessor processor;
    std::unique_ptr<BrovantaAudioProcessorEditor> editor;
};

enum class Control
{
    enable,
    duo,
    colour
};

juce::RangedAudioParameter& parameterOf (OpenEditor& open, Control control)
{
    switch (control)
    {
        case Control::enable: return *open.processor.enableParam;
        case Control::duo: return *open.processor.duoParam;
        case Control::colour: return *open.processor.colorParam;
    }

    return *open.processor.enableParam;
}

juce::Button& buttonOf (OpenEditor& open, Control control)
{
    switch (control)
    {
        case Control::enable: return *open.editor->enableButton;
        case Control::duo: return *open.editor->duoButton;
        case Control::colour: return open.editor->colorButton;
    }

    return *open.editor->enableButton;
}

struct ClickCase
{
    const char* description;
    Control control;
    bool toggleShowsOn; // what the last timer tick left in the toggle (toggles only)
    float valueBefore;  // plain parameter value when the user clicks
    float valueAfter;   // plain parameter value the click leaves
    bool sendsValueChange;
};

const ClickCase clickCases[] = {
    { "enable on to off", Control::enable, true, 1.0f, 0.0f, true },
    { "enable off to on", Control::enable, false, 0.0f, 1.0f, true },
    { "DUO off to on", Control::duo, false, 0.0f, 1.0f, true },
    { "DUO on to off", Control::duo, true, 1.0f, 0.0f, true },
    // The host switched the parameter a moment ago and no tick has updated the toggle yet.
    { "DUO already switched on by the host", Control::duo, false, 1.0f, 1.0f, false },
    { "enable already switched off by the host", Control::enable, true, 0.0f, 0.0f, false },
    { "colour 0 to 1", Control::colour, true, 0.0f, 1.0f, true },
    { "colour 1 to 2", Control::colour, true, 1.0f, 2.0f, true },
    { "colour 2 to 0", Control::colour, true, 2.0f, 0.0f, true },
};

TEST (CommandsClicks, EachClickIsOneGestureWithAtMostOneValueChange)
{
    for (const auto& testCase : clickCases)
    {
        SCOPED_TRACE (testCase.description);

        OpenEditor open;
        auto& parameter = parameterOf (open, testCase.control);
        auto& button = buttonOf (open, testCase.control);

        parameter.setValueNotifyingHost (parameter.convertTo0to1 (testCase.valueBefore));

        if (testCase.control != Control::colour)
            button.setToggleState (testCase.toggleShowsOn, juce::dontSendNotification);

        auto expectedValues = open.normalisedValues();
        const auto index = parameter.getParameterIndex();
        expectedValues[static_cast<size_t> (index)] = parameter.convertTo0to1 (testCase.valueAfter);

        open.startListening();
        ASSERT_TRUE (open.click (button)) << "the click never reached the editor";

        std::vector<HostEvent> expectedEvents { { HostEvent::Kind::gestureBegin, index, 0.0f } };
        if (testCase.sendsValueChange)
            expectedEvents.push_back ({ HostEvent::Kind::valueChanged, index, parameter.convertTo0to1 (testCase.valueAfter) });
        expectedEvents.push_back ({ HostEvent::Kind::gestureEnd, index, 0.0f });

        EXPECT_EQ (open.host.events, expectedEvents);
        EXPECT_FLOAT_EQ (parameter.convertFrom0to1 (parameter.getValue()), testCase.valueAfter);
        EXPECT_EQ (open.normalisedValues(), expectedValues) << "only the clicked control's parameter may change";
    }
}

TEST (CommandsClicks, ThreeColourClicksReturnToTheStartingVoicing)
{
    OpenEditor open;
    auto& colour = *open.processor.colorParam;
    colour.setValueNotifyingHost (colour.convertTo0to1 (1.0f));
    open.startListening();

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (open.click (open.editor->colorButton));

    const auto index = colour.getParameterIndex();
    const std::vector<HostEvent> expected {
        { HostEvent::Kind::gestureBegin, index, 0.0f }, { HostEvent::Kind::valueChanged, index, 1.0f }, { HostEvent::Kind::gestureEnd, index, 0.0f },
        { HostEvent::Kind::gestureBegin, index, 0.0f }, { HostEvent::Kind::valueChanged, index, 0.0f }, { HostEvent::Kind::gestureEnd, index, 0.0f },
        { HostEvent::Kind::gestureBegin, index, 0.0f }, { HostEvent::Kind::valueChanged, index, 0.5f }, { HostEvent::Kind::gestureEnd, index, 0.0f },
    };

    EXPECT_EQ (open.host.events, expected);
    EXPECT_EQ (colour.get(), 1);
}

struct StrayButtonCase
{
    const char* description;
    const char* name;
    bool toggleState;
};

const StrayButtonCase strayButtonCases[] = {
    { "a name that matches no parameter", "Nothing", true },
    { "the name of the integer colour parameter", "Color", true },
    { "the name of the float width parameter", "Wide", true },
    // Named like a switch, but not one of the editor's toggles; its state differs from dbEnable.
    { "the name of the enable switch on a foreign toggle", "Enable", false },
};

TEST (CommandsClicks, ButtonsThatAreNotTheEditorsSwitchesChangeNothing)
{
    for (const auto& testCase : strayButtonCases)
    {
        SCOPED_TRACE (testCase.description);

        OpenEditor open;
        const auto valuesBefore = open.normalisedValues();

        juce::ToggleButton stray;
        stray.setName (testCase.name);
        stray.setToggleState (testCase.toggleState, juce::dontSendNotification);

        open.startListening();
        open.editor->buttonClicked (&stray);

        EXPECT_TRUE (open.host.events.empty()) << "first event: " << (open.host.events.empty() ? HostEvent {} : open.host.events.front());
        EXPECT_EQ (open.normalisedValues(), valuesBefore);
    }
}
} // namespace
