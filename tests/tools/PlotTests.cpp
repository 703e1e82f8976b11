// The plot as a user sees it: one picture of the promised size, every panel drawn with its data
// in the colours of input and output (not a blank frame). No pixel-exact comparison: the picture
// may change in detail without being wrong.
#include "RenderToolFixture.h"

using namespace brovanta::testing;

namespace
{
class PlotTest : public RenderToolTest
{
};

// Pixels in the input's blue and the output's orange within an area of the picture.
struct Inks
{
    int blue = 0, orange = 0;
};

Inks inksIn (const juce::Image& image, juce::Rectangle<int> area)
{
    Inks inks;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto colour = image.getPixelAt (x, y);
            const int r = colour.getRed(), g = colour.getGreen(), b = colour.getBlue();
            inks.blue += (b > r + 60 && b > g + 20) ? 1 : 0;
            inks.orange += (r > b + 100 && r > g + 30) ? 1 : 0;
        }
    return inks;
}
} // namespace

TEST_F (PlotTest, EveryPanelIsDrawnWithInputAndOutput)
{
    writeWav (file ("in.wav"), correlatedNoise (2, 96000, 5), 48000.0);
    const auto result = runRenderTool ({ "-q", "--width", "0.5", "--color", "1", "--duo", "on", "--plot", file ("plot.png").getFullPathName(),
                                         file ("in.wav").getFullPathName(), file ("out.wav").getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    const auto image = juce::ImageFileFormat::loadFrom (file ("plot.png"));
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1600);
    EXPECT_EQ (image.getHeight(), 1000);

    // The panels: two vectorscopes and the correlation trace above, spectra and fold-down below.
    const struct
    {
        const char* panel;
        juce::Rectangle<int> area;
        bool input, output;
    } panels[] = {
        { "input vectorscope", { 60, 140, 300, 320 }, true, false },
        { "output vectorscope", { 464, 140, 300, 320 }, false, true },
        { "correlation over time", { 900, 140, 660, 320 }, true, true },
        { "mid and side spectra", { 90, 560, 680, 380 }, true, true },
        { "mono fold-down", { 880, 560, 680, 380 }, true, true },
    };

    for (const auto& p : panels)
    {
        SCOPED_TRACE (p.panel);
        const auto inks = inksIn (image, p.area);
        if (p.input)
            EXPECT_GT (inks.blue, 300);
        else
            EXPECT_LT (inks.blue, 50);
        if (p.output)
            EXPECT_GT (inks.orange, 300);
        else
            EXPECT_LT (inks.orange, 50);
    }

    // A silent input still gives a whole picture (empty scopes, no spectra), not an error.
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    writeWav (file ("silence.wav"), silence, 48000.0);
    const auto quiet = runRenderTool ({ "-q", "--plot", file ("silence.png").getFullPathName(), file ("silence.wav").getFullPathName(), file ("out.wav").getFullPathName() });
    ASSERT_EQ (quiet.exitCode, 0) << quiet.output;
    const auto empty = juce::ImageFileFormat::loadFrom (file ("silence.png"));
    EXPECT_EQ (empty.getWidth(), 1600);
    EXPECT_EQ (inksIn (empty, { 60, 140, 300, 320 }).blue, 0);
}
