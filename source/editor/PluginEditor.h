#pragma once

#include "ComposedPicture.h"
#include "DialogTexts.h"
#include "LookAndFeels.h"
#include "PluginProcessor.h"
#include "UpdateCheck.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <vector>

// The plug-in's window: one composed 350 x 572 picture of the vehicle front with invisible
// controls laid over it. It polls the parameters every 50 ms; when something it shows has changed,
// it recomposes the part of the picture the change touches and repaints that part. A window left
// alone costs nothing.
class BrovantaAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::Slider::Listener,
                                     public juce::Timer,
                                     public juce::Button::Listener,
                                     public juce::AsyncUpdater
{
public:
    explicit BrovantaAudioProcessorEditor (BrovantaAudioProcessor&);
    ~BrovantaAudioProcessorEditor() override;

    // Copies the composed picture to the screen.
    void paint (juce::Graphics&) override;
    // Places the controls over their artwork.
    void resized() override;
    // The host's display scale (VST3 content scale, LV2 UI scale factor): the window grows by it,
    // and the picture is recomposed at once at the window's new pixel size.
    void setScaleFactor (float newScale) override;
    // The 50 ms poll: controls follow the parameters; while showing, a change of anything the
    // window shows asks for a redraw.
    void timerCallback() override;
    // Recomposes what changed and repaints it.
    void handleAsyncUpdate() override;

    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void sliderValueChanged (juce::Slider*) override;

    // Toggles, the colour button, the logo and the update badge.
    void buttonClicked (juce::Button*) override;

    // Keys belong to the host: the editor uses none and reports each one as unused.
    bool keyPressed (const juce::KeyPress&) override;

    // Brings bgImage to the controls' state: the whole picture the first time and at a new scale,
    // otherwise the areas a change touches, exactly as a whole composition draws them.
    void drawBG();
    // Draws one readout character with its top-left corner at x, y.
    void drawNum (juce::Graphics& g, int x, int y, char c);
    // The float parameter whose name is the slider's name, or null.
    juce::AudioParameterFloat* getParameterForSlider (juce::Slider* slider);
    // The about box, preceded by the update dialog while a newer version is known.
    void showAboutDialog();

private:
    // The look-and-feels outlive the controls that use them (members die in reverse order).
    std::unique_ptr<CustomLookAndFeel_EnableBtn> enableLookAndFeel;
    std::unique_ptr<CustomLookAndFeel_DuoBtn> duoLookAndFeel;
    std::unique_ptr<CustomLookAndFeel_Slider> sliderLookAndFeel;
    std::unique_ptr<CustomLookAndFeel_NoticationBtn> notificationLookAndFeel;

    std::unique_ptr<juce::ToggleButton> enableOwner, duoOwner;
    std::unique_ptr<juce::Slider> sliderOwner;

public:
    juce::Image bgImage;
    BrovantaAudioProcessor& audioProcessor;
    juce::ToggleButton* enableButton = nullptr;
    juce::ToggleButton* duoButton = nullptr;
    juce::ImageButton colorButton;
    juce::ImageButton logoButton;
    juce::Slider* mainSlider = nullptr;
    // The width in percent shown by the readout; the first tick replaces the construction value.
    double displayValue = 0.0;
    juce::ImageButton notificationButton;
    // Set by the background version check; shared with its worker.
    brovanta::UpdateFlag updateAvailable = std::make_shared<std::atomic<bool>> (false);
    std::unique_ptr<juce::AlertWindow> updateWindow;
    std::unique_ptr<juce::AlertWindow> aboutWindow;

private:
    // Everything the window shows, as the tick last saw it.
    struct ShownState
    {
        brovanta::picture::PictureState picture;
        float drawingScale = 1.0f;
        juce::Rectangle<int> bounds; // the editor's own (its size on the screen follows from the scale)
        bool badgeVisible = false;

        bool operator== (const ShownState&) const;
    };

    std::optional<ShownState> lastShown;
    brovanta::picture::ComposedPicture composedPicture;
    // The areas of the picture the last drawBG changed (editor coordinates).
    std::vector<juce::Rectangle<int>> changedAreas;

    brovanta::picture::PictureState pictureState() const;
    void bindParameters();
    // The scale the window is drawn at: the host's scale times the desktop's, if it has one.
    float getDrawingScale() const;
    void showAboutBox (const brovanta::AboutTexts&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrovantaAudioProcessorEditor)
};
