/*
 * Draws a report into one fixed-size RGB picture. The title block holds the settings and loudness
 * figures. The top row has the input and output vectorscopes and the correlation over time. The
 * bottom row has the mid/side spectra and the mono fold-down with its change per band. drawFrame
 * paints each panel and returns the inner plotting rectangle. The axis and curve helpers place
 * frequency logarithmically between 20 Hz and 20 kHz and values linearly, clamped to each panel's
 * range. Non-finite values break lines into separate subpaths instead of being drawn.
 */
#include "Plot.h"
#include "Report.h"

#include <cmath>

namespace brovanta::render
{
namespace
{
const juce::Colour background{ 0xfff7f7f5 };
const juce::Colour panel{ 0xffffffff };
const juce::Colour ink{ 0xff2b2b2b };
const juce::Colour faint{ 0xff8a8a8a };
const juce::Colour gridLine{ 0xffe3e3e0 };
const juce::Colour inputColour{ 0xff2f6db5 };
const juce::Colour outputColour{ 0xffe0701d };
const juce::Colour lossColour{ 0xffd23c3c };
const juce::Colour belowZero{ 0xfffbe4e2 };

// Every x position, tick and band width on the frequency axes is derived from these two limits.
constexpr double lowHz = 20.0, highHz = 20000.0;

juce::Font font (float height, bool bold = false)
{
    return juce::Font (juce::FontOptions (height, bold ? juce::Font::bold : juce::Font::plain));
}

// Infinities and NaN become text, and finite values of zero or more get a leading "+", so
// increases and decreases read apart.
juce::String signedFixed (double value, int decimals)
{
    if (! std::isfinite (value))
        return std::isnan (value) ? "n/a" : (value < 0 ? "-inf" : "+inf");
    return (value >= 0.0 ? "+" : "") + juce::String (value, decimals);
}

// This formats like signedFixed but without a sign on positive values, for absolute figures such
// as LUFS and dBTP.
juce::String unsignedFixed (double value, int decimals)
{
    if (! std::isfinite (value))
        return std::isnan (value) ? "n/a" : (value < 0 ? "-inf" : "+inf");
    return juce::String (value, decimals);
}

// A panel with a heading; returns the plotting area inside the room left for axis labels.
juce::Rectangle<float> drawFrame (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& heading)
{
    g.setColour (panel);
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (gridLine);
    g.drawRoundedRectangle (area, 6.0f, 1.0f);
    g.setColour (ink);
    g.setFont (font (15.0f, true));
    g.drawText (heading, area.reduced (12.0f, 6.0f).removeFromTop (20.0f), juce::Justification::centredLeft);
    // The plotting area leaves 34 px at the top for the heading, 56 px on the left for value
    // labels, 40 px at the bottom for frequency labels and the axis title, and 16 px on the right.
    return area.withTrimmedTop (34.0f).withTrimmedLeft (56.0f).withTrimmedRight (16.0f).withTrimmedBottom (40.0f);
}

// The legend, right-aligned in a panel's heading row.
void legend (juce::Graphics& g, juce::Rectangle<float> panelArea, std::initializer_list<std::pair<juce::String, juce::Colour>> entries, bool dashedSecondHalf = false)
{
    // The legend row lies inside the heading strip that drawFrame also uses, aligned to the right.
    auto row = panelArea.reduced (14.0f, 8.0f).removeFromTop (18.0f);
    int index = 0;
    const auto count = (int) entries.size();
    g.setFont (font (13.0f));
    // Entries are taken in reverse because each one is cut from the right end of the row, which
    // leaves them in list order from left to right. With dashedSecondHalf, a reversed index below
    // count / 2 picks the later half of the list. With four entries, the last two are dashed.
    for (auto it = std::rbegin (entries); it != std::rend (entries); ++it, ++index)
    {
        // Each slot is as wide as its text plus 34 px: a 22 px swatch, a 6 px gap and some spare
        // room.
        const auto width = juce::GlyphArrangement::getStringWidth (g.getCurrentFont(), it->first) + 34.0f;
        auto slot = row.removeFromRight (width);
        row.removeFromRight (10.0f);
        g.setColour (it->second);
        const auto y = slot.getCentreY();
        if (dashedSecondHalf && index < count / 2)
        {
            for (float x = slot.getX(); x < slot.getX() + 22.0f; x += 8.0f)
                g.drawLine (x, y, x + 4.0f, y, 2.0f);
        }
        else
        {
            g.drawLine (slot.getX(), y, slot.getX() + 22.0f, y, 2.0f);
        }
        g.setColour (ink);
        g.drawText (it->first, slot.withTrimmedLeft (28.0f), juce::Justification::centredLeft);
    }
}

float frequencyToX (juce::Rectangle<float> plot, double hz)
{
    // Frequency maps logarithmically: 20 Hz lands on the left edge, 20 kHz on the right edge, and
    // their geometric middle, about 632 Hz, at the centre.
    return plot.getX() + plot.getWidth() * (float) (std::log (hz / lowHz) / std::log (highHz / lowHz));
}

float valueToY (juce::Rectangle<float> plot, double value, double bottom, double top)
{
    // Values are clamped to the range first, so an outlier sits on the panel edge instead of
    // leaving the panel.
    return plot.getBottom() - plot.getHeight() * (float) ((juce::jlimit (bottom, top, value) - bottom) / (top - bottom));
}

void frequencyAxis (juce::Graphics& g, juce::Rectangle<float> plot, bool labels = true)
{
    g.setFont (font (12.0f));
    for (const double hz : { 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
    {
        const auto x = frequencyToX (plot, hz);
        g.setColour (gridLine);
        g.drawVerticalLine (juce::roundToInt (x), plot.getY(), plot.getBottom());
        if (labels)
        {
            g.setColour (faint);
            // Frequencies from 1000 Hz up are shown in thousands with a "k", so 2000 Hz reads as
            // "2k".
            g.drawText (hz >= 1000.0 ? juce::String (hz / 1000.0) + "k" : juce::String (hz), juce::Rectangle<float> (x - 20.0f, plot.getBottom() + 3.0f, 40.0f, 14.0f), juce::Justification::centred);
        }
    }
    if (labels)
    {
        g.setColour (faint);
        g.drawText ("frequency (Hz)", plot.withTop (plot.getBottom() + 18.0f).withHeight (16.0f), juce::Justification::centred);
    }
}

void valueAxis (juce::Graphics& g, juce::Rectangle<float> plot, double bottom, double top, double step, const juce::String& unit)
{
    g.setFont (font (12.0f));
    // Ticks start at the first multiple of step at or above bottom. The 1e-9 tolerance keeps top
    // even after the repeated additions drift. For example, -1 to 1 in steps of 0.5 gives five
    // lines.
    for (auto value = std::ceil (bottom / step) * step; value <= top + 1e-9; value += step)
    {
        const auto y = valueToY (plot, value, bottom, top);
        g.setColour (gridLine);
        g.drawHorizontalLine (juce::roundToInt (y), plot.getX(), plot.getRight());
        g.setColour (faint);
        // Values get one decimal when the step is below 1 and none otherwise.
        g.drawText (juce::String (value, step < 1.0 ? 1 : 0), juce::Rectangle<float> (plot.getX() - 52.0f, y - 7.0f, 46.0f, 14.0f), juce::Justification::centredRight);
    }
    g.saveState();
    // The unit label is rotated a quarter turn counter-clockwise about a point left of the plot,
    // so it reads from bottom to top.
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, plot.getX() - 46.0f, plot.getCentreY()));
    g.drawText (unit, juce::Rectangle<float> (plot.getX() - 46.0f - 80.0f, plot.getCentreY() - 8.0f, 160.0f, 16.0f), juce::Justification::centred);
    g.restoreState();
}

// A line through the finite values, one per band; gaps where a value is not finite.
juce::Path bandLine (juce::Rectangle<float> plot, const BandLevels& bands, const std::vector<double>& values, double bottom, double top)
{
    juce::Path path;
    bool drawing = false;
    // The loop stops at the shorter of the values and the band centres.
    for (size_t i = 0; i < values.size() && i < bands.centreHz.size(); ++i)
    {
        if (! std::isfinite (values[i]))
        {
            drawing = false;
            continue;
        }
        // Each point sits at its band's centre frequency.
        const juce::Point<float> point{ frequencyToX (plot, bands.centreHz[i]), valueToY (plot, values[i], bottom, top) };
        if (drawing)
            path.lineTo (point);
        else
            path.startNewSubPath (point);
        drawing = true;
    }
    return path;
}

// A curve through the finite band levels; gaps where a band is silent or missing.
void curve (juce::Graphics& g, juce::Rectangle<float> plot, const BandLevels& bands, const std::vector<double>& values,
            double bottom, double top, juce::Colour colour, bool dashed)
{
    const auto path = bandLine (plot, bands, values, bottom, top);
    g.setColour (colour);
    juce::PathStrokeType stroke (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    if (dashed)
    {
        juce::Path dashes;
        const float pattern[] = { 7.0f, 5.0f };
        // Dashes are 7 px long with 5 px gaps.
        stroke.createDashedStroke (dashes, path, pattern, 2);
        g.fillPath (dashes);
    }
    else
    {
        g.strokePath (path, stroke);
    }
}

// The dB range that shows the loudest of the curves at the top.
std::pair<double, double> levelRange (std::initializer_list<const std::vector<double>*> curves, double span)
{
    auto loudest = -std::numeric_limits<double>::infinity();
    for (const auto* values : curves)
        for (auto value : *values)
            if (std::isfinite (value))
                loudest = std::max (loudest, value);
    // The top is rounded up to the next multiple of 10 dB. For example, a loudest value of -13.2
    // gives -10, and a span of 90 gives the range -100 to -10. When every value is non-finite, the
    // top is 0.
    const auto top = std::isfinite (loudest) ? std::ceil (loudest / 10.0) * 10.0 : 0.0;
    return { top - span, top };
}

void drawVectorscope (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& heading, const SignalAnalysis& signal,
                      float fullScale, juce::Colour colour)
{
    auto plot = drawFrame (g, area, heading);
    // The square is as large as the height allows but never more than the width plus 40. With the
    // 20 px shift left, a square limited by width spans from 40 px into the left margin to the
    // plot's right edge.
    const auto size = std::min (plot.getWidth() + 40.0f, plot.getHeight());
    plot = juce::Rectangle<float> (size, size).withCentre (plot.getCentre().translated (-20.0f, 0.0f));

    // Density of the points on a pixel grid, shaded on a logarithmic scale.
    const auto pixels = juce::roundToInt (size);
    // This counts points per pixel. `most` tracks the highest count so the shading scale can end
    // there.
    std::vector<juce::uint32> counts ((size_t) (pixels * pixels), 0);
    juce::uint32 most = 0;
    const auto radius = 0.5f * (float) (pixels - 1);
    for (const auto& point : signal.scope.points)
    {
        // A point at full scale lands on the edge of the square, and y is flipped so positive
        // values go up. Points beyond full scale fall outside the bounds test and are dropped.
        const auto x = juce::roundToInt (radius + radius * point.x / fullScale);
        const auto y = juce::roundToInt (radius - radius * point.y / fullScale);
        if (x >= 0 && x < pixels && y >= 0 && y < pixels)
            most = std::max (most, ++counts[(size_t) (y * pixels + x)]);
    }

    juce::Image density (juce::Image::ARGB, pixels, pixels, true);
    if (most > 0)
    {
        const auto logMost = std::log1p ((float) most);
        juce::Image::BitmapData data (density, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < pixels; ++y)
            for (int x = 0; x < pixels; ++x)
                if (const auto count = counts[(size_t) (y * pixels + x)]; count > 0)
                {
                    // The shade is logarithmic from 0.25 for one point to 1 for the busiest pixel.
                    // For example, with a busiest count of 1000, a single point gives about 0.33.
                    // Above 0.75 the colour also blends toward ink, up to 40% at level 1.
                    const auto level = 0.25f + 0.75f * std::log1p ((float) count) / logMost;
                    data.setPixelColour (x, y, colour.interpolatedWith (ink, juce::jmax (0.0f, level - 0.75f) * 1.6f).withAlpha (level));
                }
    }

    // Guides: the mono axis (up), the side axis (across), left and right diagonals, full scale.
    g.setColour (gridLine);
    g.drawEllipse (plot, 1.0f);
    g.drawLine ({ plot.getCentreX(), plot.getY(), plot.getCentreX(), plot.getBottom() }, 1.0f);
    g.drawLine ({ plot.getX(), plot.getCentreY(), plot.getRight(), plot.getCentreY() }, 1.0f);
    // 0.7071 is about 1/sqrt(2), so the diagonals end where they meet the full-scale circle at 45
    // degrees.
    const auto diagonal = size * 0.5f * 0.7071f;
    g.drawLine (plot.getCentreX() - diagonal, plot.getCentreY() - diagonal, plot.getCentreX() + diagonal, plot.getCentreY() + diagonal, 1.0f);
    g.drawLine (plot.getCentreX() + diagonal, plot.getCentreY() - diagonal, plot.getCentreX() - diagonal, plot.getCentreY() + diagonal, 1.0f);
    // The density image is drawn after the guides, so the points cover them.
    g.drawImageAt (density, juce::roundToInt (plot.getX()), juce::roundToInt (plot.getY()));

    g.setColour (faint);
    g.setFont (font (12.0f));
    g.drawText ("M", plot.withHeight (14.0f).translated (6.0f, 0.0f), juce::Justification::centred);
    g.drawText ("L", juce::Rectangle<float> (plot.getCentreX() - diagonal - 14.0f, plot.getCentreY() - diagonal - 14.0f, 12.0f, 12.0f), juce::Justification::centred);
    g.drawText ("R", juce::Rectangle<float> (plot.getCentreX() + diagonal + 2.0f, plot.getCentreY() - diagonal - 14.0f, 12.0f, 12.0f), juce::Justification::centred);
    g.drawText ("+S", juce::Rectangle<float> (plot.getRight() + 2.0f, plot.getCentreY() - 7.0f, 24.0f, 14.0f), juce::Justification::centredLeft);

    g.setColour (ink);
    g.setFont (font (14.0f, true));
    g.drawText ("correlation " + signedFixed (signal.levels.correlation, 2), area.reduced (12.0f, 8.0f).removeFromBottom (18.0f), juce::Justification::centredLeft);
    g.setFont (font (12.0f));
    g.setColour (faint);
    // The shared full-scale value is printed in dBFS.
    g.drawText ("full scale " + juce::String (juce::Decibels::gainToDecibels (fullScale), 1) + " dBFS", area.reduced (12.0f, 8.0f).removeFromBottom (18.0f), juce::Justification::centredRight);
}

void drawCorrelation (juce::Graphics& g, juce::Rectangle<float> area, const FileReport& r)
{
    const auto plot = drawFrame (g, area, "Correlation over time");
    g.setColour (belowZero);
    // The half of the plot below zero correlation is shaded.
    g.fillRect (plot.withTop (valueToY (plot, 0.0, -1.0, 1.0)));
    valueAxis (g, plot, -1.0, 1.0, 0.5, "correlation");

    // The floor of 1 ms keeps the tick loop and the x positions from dividing by zero on an empty
    // clip.
    const auto seconds = std::max (r.seconds, 1e-3);
    // Tick spacing follows duration. For example, 8 s gets 1 s ticks, 45 s gets 10 s ticks, and
    // anything over 120 s gets 60 s ticks.
    const auto step = seconds <= 2.0 ? 0.25 : seconds <= 10.0 ? 1.0
                                          : seconds <= 30.0   ? 2.0
                                          : seconds <= 120.0  ? 10.0
                                                              : 60.0;
    g.setFont (font (12.0f));
    for (double t = 0.0; t <= seconds + 1e-9; t += step)
    {
        const auto x = plot.getX() + plot.getWidth() * (float) (t / seconds);
        g.setColour (gridLine);
        g.drawVerticalLine (juce::roundToInt (x), plot.getY(), plot.getBottom());
        g.setColour (faint);
        g.drawText (juce::String (t, step < 1.0 ? 2 : 0), juce::Rectangle<float> (x - 20.0f, plot.getBottom() + 3.0f, 40.0f, 14.0f), juce::Justification::centred);
    }
    g.drawText ("time (s), windows of 100 ms", plot.withTop (plot.getBottom() + 18.0f).withHeight (16.0f), juce::Justification::centred);
    g.setColour (lossColour.withAlpha (0.8f));
    g.drawText ("below 0: cancels in mono", plot.reduced (8.0f).removeFromBottom (16.0f), juce::Justification::centredLeft);

    for (const auto* signal : { &r.in, &r.out })
    {
        const auto& trace = signal->correlation;
        juce::Path path;
        bool drawing = false;
        for (size_t i = 0; i < trace.values.size(); ++i)
        {
            // NaN windows break the line. Other values are drawn, clamped to the range from -1 to
            // 1.
            if (std::isnan (trace.values[i]))
            {
                drawing = false;
                continue;
            }
            // Each value is placed at the centre of its window, i * hop + window / 2, and clamped
            // to the end of the clip.
            const auto t = std::min (seconds, (double) i * trace.hopSeconds + 0.5 * trace.windowSeconds);
            const juce::Point<float> point{ plot.getX() + plot.getWidth() * (float) (t / seconds), valueToY (plot, trace.values[i], -1.0, 1.0) };
            if (drawing)
                path.lineTo (point);
            else
                path.startNewSubPath (point);
            drawing = true;
        }
        // The colour is chosen by which analysis the pointer addresses.
        g.setColour (signal == &r.in ? inputColour : outputColour);
        g.strokePath (path, juce::PathStrokeType (2.0f));
    }

    legend (g, area, { { "input (mean " + signedFixed (r.in.correlation.mean, 2) + ")", inputColour }, { "output (mean " + signedFixed (r.out.correlation.mean, 2) + ", lowest " + signedFixed (r.out.correlation.lowest, 2) + ")", outputColour } });
}

void drawSpectra (juce::Graphics& g, juce::Rectangle<float> area, const FileReport& r)
{
    const auto plot = drawFrame (g, area, "Mid and side spectra, 1/6 octave");
    // One range covers all four curves so they can be compared.
    const auto [bottom, top] = levelRange ({ &r.in.mid.levelDb, &r.in.side.levelDb, &r.out.mid.levelDb, &r.out.side.levelDb }, 90.0);
    frequencyAxis (g, plot);
    valueAxis (g, plot, bottom, top, 10.0, "level (dB)");
    curve (g, plot, r.in.mid, r.in.mid.levelDb, bottom, top, inputColour, false);
    curve (g, plot, r.out.mid, r.out.mid.levelDb, bottom, top, outputColour, false);
    curve (g, plot, r.in.side, r.in.side.levelDb, bottom, top, inputColour, true);
    curve (g, plot, r.out.side, r.out.side.levelDb, bottom, top, outputColour, true);
    // The later two legend entries, the side curves, are drawn dashed to match their curves.
    legend (g, area, { { "input mid", inputColour }, { "output mid", outputColour }, { "input side", inputColour }, { "output side", outputColour } }, true);
}

void drawFoldDown (juce::Graphics& g, juce::Rectangle<float> area, const FileReport& r)
{
    const auto whole = drawFrame (g, area, "Mono fold-down (L+R)/2, 1/12 octave");
    auto levels = whole;
    // The lower 38% of the panel shows the change per band, with a 14 px gap above it. The upper
    // part keeps the levels.
    const auto change = levels.removeFromBottom (whole.getHeight() * 0.38f).withTrimmedTop (14.0f);

    const auto [bottom, top] = levelRange ({ &r.in.foldDown.levelDb, &r.out.foldDown.levelDb }, 70.0);
    // The upper frequency axis has no labels because the change plot below carries them.
    frequencyAxis (g, levels, false);
    valueAxis (g, levels, bottom, top, 10.0, "level (dB)");
    curve (g, levels, r.in.foldDown, r.in.foldDown.levelDb, bottom, top, inputColour, false);
    curve (g, levels, r.out.foldDown, r.out.foldDown.levelDb, bottom, top, outputColour, false);
    legend (g, area, { { "input", inputColour }, { "output", outputColour }, { "output - input", lossColour } });

    // The change per band: losses filled, so that notches stand out.
    constexpr double lowest = -24.0, highest = 12.0;
    frequencyAxis (g, change);
    valueAxis (g, change, lowest, highest, 12.0, "change (dB)");
    // Loss fills and the worst-loss marker are measured from this zero line.
    const auto zero = valueToY (change, 0.0, lowest, highest);
    g.setColour (faint);
    g.drawHorizontalLine (juce::roundToInt (zero), change.getX(), change.getRight());

    // Bands silent before or after have no change to show.
    const auto& bands = r.in.foldDown;
    // This is a copy, so bands silent on either side can be set to NaN. NaN breaks the line and
    // fails the < 0 test, so those bands get no fill.
    auto difference = r.change.foldDownDifferenceDb;
    for (size_t i = 0; i < difference.size(); ++i)
        if (! std::isfinite (r.in.foldDown.levelDb[i]) || ! std::isfinite (r.out.foldDown.levelDb[i]))
            difference[i] = std::numeric_limits<double>::quiet_NaN();

    const auto line = bandLine (change, bands, difference, lowest, highest);
    juce::Path fill;
    // This is half a band's width in pixels: the width divided by the octave count (about 9.97)
    // times the bands per octave. At 12 bands per octave that gives about 120 bands.
    const auto halfBand = 0.5f * change.getWidth() / (float) (std::log2 (highHz / lowHz) * bands.bandsPerOctave);
    for (size_t i = 0; i < difference.size() && i < bands.centreHz.size(); ++i)
    {
        if (difference[i] < 0.0)
        {
            const auto x = frequencyToX (change, bands.centreHz[i]);
            // Each loss is a bar from the zero line down to its value, clamped at -24 dB.
            fill.addRectangle (juce::Rectangle<float>::leftTopRightBottom (x - halfBand, zero, x + halfBand, valueToY (change, difference[i], lowest, highest)));
        }
    }
    g.setColour (lossColour.withAlpha (0.25f));
    g.fillPath (fill);
    g.setColour (lossColour);
    g.strokePath (line, juce::PathStrokeType (1.6f));

    // The worst loss is circled only when it is finite.
    if (std::isfinite (r.change.worstFoldDownLossDb))
    {
        const auto x = frequencyToX (change, r.change.worstFoldDownLossHz);
        const auto y = valueToY (change, r.change.worstFoldDownLossDb, lowest, highest);
        g.drawEllipse (x - 5.0f, y - 5.0f, 10.0f, 10.0f, 1.6f);
        g.setFont (font (12.0f, true));
        g.drawText ("worst " + signedFixed (r.change.worstFoldDownLossDb, 1) + " dB at " + juce::String (juce::roundToInt (r.change.worstFoldDownLossHz)) + " Hz",
                    change.reduced (6.0f).removeFromBottom (14.0f), juce::Justification::centredRight);
    }
}

void drawTitle (juce::Graphics& g, juce::Rectangle<float> area, const FileReport& r)
{
    const auto arrow = juce::String::fromUTF8 (" \xe2\x86\x92 ");
    g.setColour (ink);
    g.setFont (font (22.0f, true));
    g.drawText ("Brovanta: " + r.input.getFileName() + " " + arrow + " " + r.output.getFileName(), area.removeFromTop (30.0f), juce::Justification::centredLeft);
    g.setFont (font (15.0f));
    g.drawText (r.settings + "   |   " + juce::String (r.seconds, 2) + " s at " + juce::String (juce::roundToInt (r.sampleRate)) + " Hz, " + describeLayout (r) + ", blocks of " + juce::String (r.block),
                area.removeFromTop (22.0f), juce::Justification::centredLeft);
    g.setColour (faint);
    const auto& in = r.in.loudness;
    const auto& out = r.out.loudness;
    g.drawText ("loudness " + unsignedFixed (in.integratedLufs, 1) + arrow + unsignedFixed (out.integratedLufs, 1) + " LUFS (" + signedFixed (r.change.loudnessChangeLu, 1) + " LU)   true peak " + unsignedFixed (in.truePeakDbtp, 1) + arrow + unsignedFixed (out.truePeakDbtp, 1) + " dBTP   mono fold-down " + signedFixed (r.change.foldDownChangeLu, 1) + " LU   loudness range " + unsignedFixed (in.rangeLu, 1) + arrow + unsignedFixed (out.rangeLu, 1) + " LU",
                area.removeFromTop (22.0f), juce::Justification::centredLeft);
}
} // namespace

juce::Image drawPlot (const FileReport& report)
{
    // The picture is opaque RGB at plotWidth by plotHeight, and it is cleared before the
    // background is filled.
    juce::Image image (juce::Image::RGB, plotWidth, plotHeight, true);
    juce::Graphics g (image);
    g.fillAll (background);

    auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) plotWidth, (float) plotHeight).reduced (20.0f, 14.0f);
    // The title block takes the top 78 px.
    drawTitle (g, area.removeFromTop (78.0f), report);
    area.removeFromTop (8.0f);

    // The top row takes 45% of the height left after the title.
    auto top = area.removeFromTop (area.getHeight() * 0.45f);
    area.removeFromTop (14.0f);

    // Both vectorscopes share one full scale, so their sizes compare directly. It is 5% above the
    // larger peak, and the 1e-6 floor keeps a silent signal from scaling by zero.
    const auto fullScale = std::max ({ report.in.scope.peak, report.out.scope.peak, 1e-6f }) * 1.05f;
    drawVectorscope (g, top.removeFromLeft (390.0f), "Vectorscope: input", report.in, fullScale, inputColour);
    top.removeFromLeft (14.0f);
    drawVectorscope (g, top.removeFromLeft (390.0f), "Vectorscope: output", report.out, fullScale, outputColour);
    top.removeFromLeft (14.0f);
    // The correlation panel takes the rest of the top row beside the two 390 px scopes.
    drawCorrelation (g, top, report);

    auto bottom = area;
    // The bottom row is split into two equal halves around a 14 px gap.
    drawSpectra (g, bottom.removeFromLeft ((bottom.getWidth() - 14.0f) * 0.5f), report);
    bottom.removeFromLeft (14.0f);
    drawFoldDown (g, bottom, report);
    return image;
}
} // namespace brovanta::render
