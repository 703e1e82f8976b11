// Hosts call a plug-in from several threads at once. Here an audio thread processes blocks without
// pause while one thread automates all four parameters, another saves and restores state, and the
// message thread opens and closes the editor, drags its slider and clicks its buttons. Nothing
// may crash, race (under ThreadSanitizer) or produce a non-finite sample.
#include "MessagePump.h"
#include "editor/PluginEditor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>
#include <vector>

namespace
{
double stressSeconds()
{
    if (const auto* text = std::getenv ("BROVANTA_STRESS_SECONDS"))
        return std::max (0.5, std::atof (text));
    return 3.0;
}

// The threads that run beside the message thread. They stop and are joined when the test ends,
// also when it ends early on a failed assertion.
class BackgroundThreads
{
public:
    ~BackgroundThreads() { stopAndJoin(); }

    void start (std::function<void (const std::atomic<bool>& running)> body)
    {
        threads.emplace_back ([this, body = std::move (body)]
                              { body (running); });
    }

    void stopAndJoin()
    {
        running.store (false);
        for (auto& thread : threads)
            if (thread.joinable())
                thread.join();
    }

private:
    std::atomic<bool> running{ true };
    std::vector<std::thread> threads;
};
} // namespace

TEST (ConcurrencyStress, AudioAutomationStateAndEditorAtOnce)
{
    BrovantaAudioProcessor processor;
    const int blockSize = 256;
    processor.setRateAndBufferSizeDetails (48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);

    std::atomic<long> blocks{ 0 }, nonFinite{ 0 }, automations{ 0 }, stateRoundTrips{ 0 };
    BackgroundThreads threads;

    // The host's audio thread: blocks without pause.
    const auto audioThread = [&] (const std::atomic<bool>& running)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

        while (running.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, noise (rng));

            processor.processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        ++nonFinite;
            ++blocks;
        }
    };
    threads.start (audioThread);

    // Host automation: one parameter at a time, each in a gesture.
    const auto automationThread = [&] (const std::atomic<bool>& running)
    {
        std::mt19937 rng (2);
        std::uniform_real_distribution<float> value (0.0f, 1.0f);
        auto& parameters = processor.getParameters();

        while (running.load())
        {
            auto* parameter = parameters[(int) (rng() % (unsigned) parameters.size())];
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (value (rng));
            parameter->endChangeGesture();
            ++automations;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    };
    threads.start (automationThread);

    // The host saving and restoring the project.
    const auto stateThread = [&] (const std::atomic<bool>& running)
    {
        while (running.load())
        {
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            processor.setStateInformation (saved.getData(), (int) saved.getSize());
            ++stateRoundTrips;
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    };
    threads.start (stateThread);

    // The message thread: editors come and go while the others run.
    const auto end = juce::Time::getMillisecondCounterHiRes() + stressSeconds() * 1000.0;
    int editors = 0, drags = 0;
    std::mt19937 rng (3);

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        std::unique_ptr<BrovantaAudioProcessorEditor> editor (dynamic_cast<BrovantaAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        ++editors;

        // Drawing the picture is slow under ThreadSanitizer; the deadline bounds the run either way.
        for (int step = 0; step < 6 && juce::Time::getMillisecondCounterHiRes() < end; ++step)
        {
            // A drag of the invisible slider, as the mouse would do it.
            editor->sliderDragStarted (editor->mainSlider);
            for (int move = 0; move < 5; ++move)
                editor->mainSlider->setValue ((double) (rng() % 1001) / 1000.0, juce::sendNotificationSync);
            editor->sliderDragEnded (editor->mainSlider);
            ++drags;

            editor->buttonClicked (&editor->colorButton);
            editor->enableButton->setToggleState (rng() % 4 != 0, juce::dontSendNotification);
            editor->buttonClicked (editor->enableButton);

            brovanta::testing::pumpMessagesFor (60); // timer ticks and redraws
        }

        editor.reset();
        brovanta::testing::pumpMessagesFor (5);
    }

    threads.stopAndJoin();
    brovanta::waitForUpdateChecks();

    std::printf ("stress: %.1f s, %ld blocks, %ld automation writes, %ld state round trips, %d editors, %d drags\n",
                 stressSeconds(), blocks.load(), automations.load(), stateRoundTrips.load(), editors, drags);

    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_GT (blocks.load(), 10);
    EXPECT_GT (automations.load(), 10);
    EXPECT_GT (stateRoundTrips.load(), 10);
    EXPECT_GE (editors, 1);
    EXPECT_GE (drags, 1);
}
