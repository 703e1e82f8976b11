// The editor of the built bundles on scaled displays, as a DAW shows it: at the host's zoom (the
// VST3 content scale) and on a scaled desktop (through JUCE's VST3 and LV2 hosting) the window has
// the scaled size, the whole picture fills it, the picture carries the detail of the high-density
// artwork instead of an enlarged 1x picture, and the mouse finds every control where it is drawn.
#include "EditorOnScreen.h"
#include "HeadlessDisplay.h"
#include "HostedBundle.h"
#include "Parameters.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <numeric>
#include <vector>

namespace
{
namespace hosting = brovanta::hosting;
namespace parameters = brovanta::parameters;
using brovanta::testing::lv2Bundle;
using brovanta::testing::vst3Bundle;

constexpr int pictureWidth = 350, pictureHeight = 572;
constexpr int settleMilliseconds = 600;

// The window a scale asks for: the 350 x 572 picture times the scale, to the nearest pixel.
juce::Point<int> scaledSize (double scale)
{
    return { (int) std::lround (scale * pictureWidth), (int) std::lround (scale * pictureHeight) };
}

juce::Point<int> sizeOf (juce::Rectangle<int> area)
{
    return { area.getWidth(), area.getHeight() };
}

// A picture with the trapezoid, handle, rod, glow, digits and both toggle states in it.
void showBusyPicture (juce::AudioProcessor& plugin, float width = 0.75f)
{
    hosting::setParameter (plugin, parameters::enable.name, 1.0f);
    hosting::setParameter (plugin, parameters::duo.name, 0.0f);
    hosting::setParameter (plugin, parameters::colour.name, parameters::normalisedColour (1));
    hosting::setParameter (plugin, parameters::width.name, width);

    // An LV2 plug-in takes control values with the next block of audio, as a DAW's running
    // transport delivers them.
    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (silence, midi);
}

std::unique_ptr<juce::AudioPluginInstance> loadBundle (const juce::File& bundle)
{
    juce::String error;
    auto plugin = hosting::loadPlugin (bundle, 48000.0, 512, error);
    EXPECT_NE (plugin, nullptr) << error;

    if (plugin != nullptr)
    {
        hosting::setMainLayout (*plugin, 2);
        plugin->prepareToPlay (48000.0, 512);
        showBusyPicture (*plugin);
    }

    return plugin;
}

struct Capture
{
    juce::Rectangle<int> hostWindow, pluginWindow;
    juce::Image picture;
};

// Opens the editor at a host zoom, lets it settle and draw, and reads its window. `attempts` > 1
// reopens an editor whose window stays empty: JUCE's LV2 hosting now and then leaves its embedding
// window at its first 2 x 2 pixels when the scale arrives while it opens (the plug-in's own window
// has the right size behind it), which a user would mend by reopening the window.
Capture openAndCapture (juce::AudioProcessor& plugin, float zoom, int attempts = 1)
{
    for (int attempt = 1;; ++attempt)
    {
        juce::String error;
        hosting::EditorOnScreen window (plugin, zoom, error);
        EXPECT_TRUE (window.isOpen()) << error;

        if (! window.isOpen())
            return {};

        window.settle (settleMilliseconds);
        const auto picture = window.captureWhenDrawn (error);

        if (error.isNotEmpty() && attempt < attempts)
            continue;

        EXPECT_TRUE (picture.isValid() && error.isEmpty()) << error;
        return { window.getHostWindowArea(), window.getPluginWindowArea(), picture };
    }
}

//==============================================================================
// Pictures as planes of numbers.
struct Plane
{
    int width = 0, height = 0;
    std::vector<double> values;

    double at (int x, int y) const
    {
        x = juce::jlimit (0, width - 1, x);
        y = juce::jlimit (0, height - 1, y);
        return values[(size_t) (y * width + x)];
    }
};

// One channel (0 red, 1 green, 2 blue) or, with channel -1, the luma (ITU-R BT.601 weights).
Plane planeOf (const juce::Image& image, int channel)
{
    Plane plane{ image.getWidth(), image.getHeight(), {} };
    plane.values.reserve ((size_t) (plane.width * plane.height));
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < plane.height; ++y)
    {
        for (int x = 0; x < plane.width; ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            const double rgb[] = { (double) c.getRed(), (double) c.getGreen(), (double) c.getBlue() };
            plane.values.push_back (channel < 0 ? 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2] : rgb[channel]);
        }
    }
    return plane;
}

// The plane averaged down to `width` x `height`: each output pixel is the mean of the input
// pixels whose centres fall inside its footprint.
Plane averagedDown (const Plane& in, int width, int height)
{
    Plane out{ width, height, std::vector<double> ((size_t) (width * height), 0.0) };
    std::vector<int> counts (out.values.size(), 0);

    for (int y = 0; y < in.height; ++y)
    {
        const auto oy = juce::jlimit (0, height - 1, (int) ((y + 0.5) * height / in.height));

        for (int x = 0; x < in.width; ++x)
        {
            const auto ox = juce::jlimit (0, width - 1, (int) ((x + 0.5) * width / in.width));
            out.values[(size_t) (oy * width + ox)] += in.at (x, y);
            ++counts[(size_t) (oy * width + ox)];
        }
    }

    for (size_t i = 0; i < out.values.size(); ++i)
        out.values[i] /= std::max (1, counts[i]);

    return out;
}

// The RMS of the part of a scaled picture that no interpolation of the 1x picture predicts, in
// 8-bit levels of luma. Any enlargement of the 1x picture, however it filters (nearest, bilinear,
// bicubic), makes each output pixel a fixed weighting of the 4 x 4 input pixels around its source
// position, the weights depending only on where between input pixels it falls; that repeats with
// the period of the scale (2 output pixels at 2x, 3 at 1.5x, 5 at 1.25x). So output pixels are
// grouped by their place in that period, and for each group the best weighting is fitted by least
// squares: an enlarged picture leaves almost nothing unexplained, while a picture drawn from
// denser artwork carries edges and detail finer than the 1x pixels, which no weighting recovers.
double unexplainedDetail (const juce::Image& scaled, const juce::Image& reference)
{
    const auto big = planeOf (scaled, -1);
    const auto small = planeOf (reference, -1);

    constexpr int taps = 16, unknowns = taps + 1;
    struct Group
    {
        std::array<double, unknowns * unknowns> normal{};
        std::array<double, unknowns> right{};
        double targetSquares = 0.0;
        long samples = 0;
    };

    const auto periodX = big.width / std::gcd (big.width, small.width);
    const auto periodY = big.height / std::gcd (big.height, small.height);
    std::vector<Group> groups ((size_t) (periodX * periodY));

    const auto features = [&] (int x, int y, std::array<double, unknowns>& f, int& group)
    {
        const auto x0 = (int) std::floor ((x + 0.5) * small.width / big.width - 0.5);
        const auto y0 = (int) std::floor ((y + 0.5) * small.height / big.height - 0.5);
        group = (y % periodY) * periodX + x % periodX;

        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
                f[(size_t) (j * 4 + i)] = small.at (x0 - 1 + i, y0 - 1 + j);

        f[taps] = 1.0;
    };

    std::array<double, unknowns> f{};
    int group = 0;

    for (int y = 0; y < big.height; ++y)
    {
        for (int x = 0; x < big.width; ++x)
        {
            features (x, y, f, group);
            auto& g = groups[(size_t) group];
            const auto target = big.at (x, y);

            for (int a = 0; a < unknowns; ++a)
            {
                g.right[(size_t) a] += f[(size_t) a] * target;

                for (int b = a; b < unknowns; ++b)
                    g.normal[(size_t) (a * unknowns + b)] += f[(size_t) a] * f[(size_t) b];
            }

            g.targetSquares += target * target;
            ++g.samples;
        }
    }

    // Residual of each group's least-squares fit: sum t^2 - w . (F^T t), with w solving the
    // normal equations (a little ridge keeps flat groups solvable).
    double residual = 0.0;
    long samples = 0;

    for (auto& g : groups)
    {
        if (g.samples == 0)
            continue;

        std::array<double, unknowns * unknowns> m{};
        double trace = 0.0;

        for (int a = 0; a < unknowns; ++a)
        {
            for (int b = 0; b < unknowns; ++b)
                m[(size_t) (a * unknowns + b)] = g.normal[(size_t) (std::min (a, b) * unknowns + std::max (a, b))];

            trace += m[(size_t) (a * unknowns + a)];
        }

        for (int a = 0; a < unknowns; ++a)
            m[(size_t) (a * unknowns + a)] += 1e-9 * trace;

        auto w = g.right;

        for (int c = 0; c < unknowns; ++c)
        {
            auto pivot = c;
            for (int r = c + 1; r < unknowns; ++r)
                if (std::abs (m[(size_t) (r * unknowns + c)]) > std::abs (m[(size_t) (pivot * unknowns + c)]))
                    pivot = r;

            for (int k = 0; k < unknowns; ++k)
                std::swap (m[(size_t) (c * unknowns + k)], m[(size_t) (pivot * unknowns + k)]);
            std::swap (w[(size_t) c], w[(size_t) pivot]);

            for (int r = 0; r < unknowns; ++r)
            {
                if (r == c || std::abs (m[(size_t) (c * unknowns + c)]) < 1e-300)
                    continue;

                const auto factor = m[(size_t) (r * unknowns + c)] / m[(size_t) (c * unknowns + c)];
                for (int k = c; k < unknowns; ++k)
                    m[(size_t) (r * unknowns + k)] -= factor * m[(size_t) (c * unknowns + k)];
                w[(size_t) r] -= factor * w[(size_t) c];
            }
        }

        double explained = 0.0;
        for (int a = 0; a < unknowns; ++a)
            if (std::abs (m[(size_t) (a * unknowns + a)]) >= 1e-300)
                explained += w[(size_t) a] / m[(size_t) (a * unknowns + a)] * g.right[(size_t) a];

        residual += std::max (0.0, g.targetSquares - explained);
        samples += g.samples;
    }

    return samples > 0 ? std::sqrt (residual / (double) samples) : 0.0;
}

// The 1x picture enlarged to a size by the framework's own image drawing, as an editor that only
// stretches its picture would show it.
juce::Image enlarged (const juce::Image& picture, juce::Point<int> size, juce::Graphics::ResamplingQuality quality)
{
    juce::Image result (juce::Image::RGB, size.x, size.y, true);
    juce::Graphics g (result);
    g.setImageResamplingQuality (quality);
    g.drawImage (picture, juce::Rectangle<float> ((float) size.x, (float) size.y));
    return result;
}

// How far a scaled picture, averaged down to 1x, lies from the 1x picture: the mean absolute
// difference over all channels, in 8-bit levels. Small when the whole picture fills the window;
// large when it is cropped, shifted, doubled or framed by a blank margin.
double differenceAtOneX (const juce::Image& scaled, const juce::Image& reference)
{
    double sum = 0.0;
    long count = 0;

    for (int channel = 0; channel < 3; ++channel)
    {
        const auto down = averagedDown (planeOf (scaled, channel), reference.getWidth(), reference.getHeight());
        const auto ref = planeOf (reference, channel);

        for (size_t i = 0; i < ref.values.size(); ++i)
            sum += std::abs (down.values[i] - ref.values[i]);

        count += (long) ref.values.size();
    }
    return sum / (double) count;
}

// The mean luma of the outermost rows and columns (top, bottom, left, right).
std::array<double, 4> edgeLevels (const juce::Image& image)
{
    const auto luma = planeOf (image, -1);
    std::array<double, 4> levels{};

    for (int x = 0; x < luma.width; ++x)
    {
        levels[0] += luma.at (x, 0) / luma.width;
        levels[1] += luma.at (x, luma.height - 1) / luma.width;
    }
    for (int y = 0; y < luma.height; ++y)
    {
        levels[2] += luma.at (0, y) / luma.height;
        levels[3] += luma.at (luma.width - 1, y) / luma.height;
    }
    return levels;
}

// Everything a scaled window must show: its size, the whole picture, and detail beyond the 1x
// picture's. Returns the detail figure.
double expectScaledPicture (const Capture& capture, const Capture& reference, double scale, const char* how)
{
    const auto expected = scaledSize (scale);
    EXPECT_EQ (sizeOf (capture.hostWindow), expected) << "the host's window";
    EXPECT_EQ (sizeOf (capture.pluginWindow), expected) << "the plug-in's own window";

    if (! capture.picture.isValid() || ! reference.picture.isValid())
        return 0.0;

    const auto fill = differenceAtOneX (capture.picture, reference.picture);
    EXPECT_LT (fill, 3.0) << "the window, averaged down to 1x, should show the 1x picture";

    const auto edges = edgeLevels (capture.picture);
    const auto referenceEdges = edgeLevels (reference.picture);
    for (size_t side = 0; side < edges.size(); ++side)
        EXPECT_GT (edges[side], 0.8 * referenceEdges[side]) << "a blank margin along side " << side << " (top, bottom, left, right)";

    const auto detail = unexplainedDetail (capture.picture, reference.picture);
    const auto stretched = std::max (unexplainedDetail (enlarged (reference.picture, expected, juce::Graphics::lowResamplingQuality), reference.picture),
                                     unexplainedDetail (enlarged (reference.picture, expected, juce::Graphics::highResamplingQuality), reference.picture));

    std::cout << "[ figures  ] " << how << " " << scale << ": window " << capture.hostWindow.getWidth() << " x "
              << capture.hostWindow.getHeight() << ", plug-in window " << capture.pluginWindow.getWidth() << " x "
              << capture.pluginWindow.getHeight() << ", difference from 1x " << juce::String (fill, 2)
              << " levels, detail beyond 1x " << juce::String (detail, 2) << " levels (1x enlarged: "
              << juce::String (stretched, 2) << ")" << std::endl;

    EXPECT_LT (stretched, 0.5) << "the measure should find nothing beyond 1x in an enlarged 1x picture";
    EXPECT_GT (detail, 3.0 * stretched + 0.5) << "the picture should be drawn from the high-density artwork, not enlarged";
    return detail;
}
} // namespace

//==============================================================================
TEST (EditorScale, HostZoomGivesTheScaledWindowFilledWithASharpPicture)
{
    auto plugin = loadBundle (vst3Bundle);
    ASSERT_NE (plugin, nullptr);

    const auto reference = openAndCapture (*plugin, 1.0f);
    ASSERT_EQ (sizeOf (reference.hostWindow), scaledSize (1.0));
    ASSERT_EQ (sizeOf (reference.pluginWindow), scaledSize (1.0));

    for (const auto scale : { 1.25f, 1.5f, 1.75f, 2.0f, 3.0f })
    {
        SCOPED_TRACE ("host zoom " + std::to_string (scale));
        expectScaledPicture (openAndCapture (*plugin, scale), reference, scale, "VST3 content scale");
    }
}

TEST (EditorScale, MouseFindsEachControlWhereItIsDrawn)
{
    auto plugin = loadBundle (vst3Bundle);
    ASSERT_NE (plugin, nullptr);

    const auto value = [&plugin] (const parameters::Description& description)
    {
        auto* parameter = hosting::findParameter (*plugin, description.name);
        return parameter != nullptr ? parameter->getValue() : -1.0f;
    };

    // At each scale the pointer goes to the centre of a control's artwork in window pixels. Read
    // unscaled, each of these points lies on a different control (or outside the window), so a
    // click that the editor does not scale lands on the wrong one.
    for (const auto scale : { 1.5f, 2.0f, 3.0f })
    {
        SCOPED_TRACE ("host zoom " + std::to_string (scale));
        showBusyPicture (*plugin, 0.5f);

        juce::String error;
        hosting::EditorOnScreen window (*plugin, scale, error);
        ASSERT_TRUE (window.isOpen()) << error;
        window.settle (settleMilliseconds);

        const auto at = [scale] (int x, int y)
        { return juce::Point<int> ((int) std::lround (x * scale), (int) std::lround (y * scale)); };

        // The plug-in handles the events in its own time (slowly on a busy machine): wait for
        // what should follow, and check the rest once it has.
        const auto waitFor = [&window] (auto&& condition)
        {
            for (int waited = 0; waited < 3000 && ! condition(); waited += 20)
                window.settle (20);
        };

        window.click (at (89, 32)); // DUO toggle artwork at 67, 10, 44 x 44
        waitFor ([&]
                 { return value (parameters::duo) > 0.5f; });
        EXPECT_EQ (value (parameters::duo), 1.0f);
        EXPECT_EQ (value (parameters::enable), 1.0f);

        window.click (at (35, 32)); // power toggle artwork at 13, 10
        waitFor ([&]
                 { return value (parameters::enable) < 0.5f; });
        EXPECT_EQ (value (parameters::enable), 0.0f);

        window.click (at (139, 32)); // colour bars at 118, 11, 42 x 42
        waitFor ([&]
                 { return value (parameters::colour) > 0.75f; });
        EXPECT_EQ (value (parameters::colour), parameters::normalisedColour (2));

        // The handle follows the pointer: 100 picture pixels of drag are a fifth of the range.
        window.drag (at (175, 300), at (175, 200));
        waitFor ([&]
                 { return value (parameters::width) > 0.69f; });
        EXPECT_NEAR (value (parameters::width), 0.7f, 0.0015f);

        // The logo (at 162, 2, 186 x 50) opens the about box in a window of its own.
        const auto windowsBefore = window.countShownWindowsOfThisProcess();
        window.click (at (255, 35));
        waitFor ([&]
                 { return window.countShownWindowsOfThisProcess() > windowsBefore; });
        EXPECT_EQ (window.countShownWindowsOfThisProcess(), windowsBefore + 1) << "the about box should open";
    }
}

// A desktop at 200 %: the settings daemon publishes the scale, the DAW (a desktop application
// built on JUCE) reads it and tells the plug-in, through VST3 or LV2. The plug-in's own window
// system sees the same desktop settings, yet must not scale a second time.
TEST (EditorScale, ScaledDesktopGivesTheScaledWindowOnceThroughVst3AndLv2)
{
    // The desktop settings are read when a program's window system starts, so this runs in a
    // fresh process of this program, which starts it after the settings are in place.
    static constexpr const char* freshProcess = "BROVANTA_SCALED_DESKTOP_PROCESS";

    if (std::getenv (freshProcess) == nullptr)
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const juce::StringArray command{ juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                         juce::String ("--gtest_filter=") + test->test_suite_name() + "." + test->name() };
        setenv (freshProcess, "1", 1);
        juce::ChildProcess child;
        const auto started = child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
        unsetenv (freshProcess);
        ASSERT_TRUE (started);

        const auto output = child.readAllProcessOutput();
        child.waitForProcessToFinish (120000);
        for (const auto& line : juce::StringArray::fromLines (output))
            if (line.startsWith ("[ figures  ]"))
                std::cout << line << std::endl;

        EXPECT_EQ (child.getExitCode(), 0u) << output;
        return;
    }

    hosting::ScaledDesktopSettings desktop (2);
    ASSERT_TRUE (desktop.isActive()) << "another program manages this display's desktop settings";

    // A DAW is an application: JUCE honours the desktop's scale only in one.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
    { return nullptr; };
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    ASSERT_EQ (display->scale, 2.0) << "the host should see the desktop at 200 %";

    auto vst3 = loadBundle (vst3Bundle);
    ASSERT_NE (vst3, nullptr);

    // At a host zoom of 50 % the plug-in is asked for 100 %: the 1x picture to compare with.
    const auto reference = openAndCapture (*vst3, 0.5f);
    ASSERT_EQ (sizeOf (reference.pluginWindow), scaledSize (1.0));

    expectScaledPicture (openAndCapture (*vst3, 1.0f), reference, 2.0, "VST3 on a 200 % desktop");

    auto lv2 = loadBundle (lv2Bundle);
    ASSERT_NE (lv2, nullptr);
    expectScaledPicture (openAndCapture (*lv2, 1.0f, 3), reference, 2.0, "LV2 on a 200 % desktop");
}
