// Many files at once: every good input rendered into the output folder exactly as it renders
// alone, a bad one reported without stopping the others, a non-zero exit, and nothing else left
// behind. Inputs and outputs never share a path.
#include "RenderToolFixture.h"

using namespace brovanta::testing;

namespace
{
class BatchTest : public RenderToolTest
{
};

int linesStartingWith (const juce::String& text, const juce::String& start)
{
    int count = 0;
    for (const auto& line : juce::StringArray::fromLines (text))
        count += line.startsWith (start) ? 1 : 0;
    return count;
}
} // namespace

TEST_F (BatchTest, GoodFilesRenderAsAloneAndABadOneIsReported)
{
    // Files of different layouts and rates, so that a worker's plug-in instance must be set up
    // afresh for each file it takes.
    const auto inputs = file ("in");
    ASSERT_TRUE (inputs.createDirectory());
    writeWav (inputs.getChildFile ("a.wav"), correlatedNoise (2, 24000, 1), 48000.0);
    writeWav (inputs.getChildFile ("b.wav"), correlatedNoise (1, 22050, 2), 44100.0);
    writeWav (inputs.getChildFile ("c.wav"), correlatedNoise (2, 48000, 3), 96000.0);
    inputs.getChildFile ("broken.wav").replaceWithText ("RIFF but not really a WAV file");

    const juce::StringArray settings{ "--width", "0.7", "--color", "2", "--duo", "on" };
    auto args = settings;
    args.addArray ({ "--jobs", "2", "--plots", "--json", file ("all.json").getFullPathName(), "--out-dir", file ("out").getFullPathName() });
    for (auto* name : { "a.wav", "broken.wav", "b.wav", "c.wav" })
        args.add (inputs.getChildFile (name).getFullPathName());

    const auto batch = runRenderTool (args);
    EXPECT_NE (batch.exitCode, 0) << batch.output;
    EXPECT_EQ (linesStartingWith (batch.output, "brovanta-render: "), 1) << batch.output;
    EXPECT_TRUE (batch.output.contains ("brovanta-render: cannot read " + inputs.getChildFile ("broken.wav").getFullPathName())) << batch.output;
    EXPECT_EQ (linesStartingWith (batch.output, "["), 3) << "one report line per rendered file\n"
                                                         << batch.output;
    EXPECT_TRUE (batch.output.contains ("rendered 3 of 4 files")) << batch.output;

    // Exactly the three renders and their plots: no partial or stray file.
    EXPECT_EQ (filesInFolder (file ("out")), juce::StringArray ({ "a.png", "a.wav", "b.png", "b.wav", "c.png", "c.wav" }));

    // Each equal to the bit to the same file rendered on its own.
    for (auto* name : { "a.wav", "b.wav", "c.wav" })
    {
        SCOPED_TRACE (name);
        auto alone = settings;
        alone.addArray ({ "-q", inputs.getChildFile (name).getFullPathName(), file ("alone.wav").getFullPathName() });
        ASSERT_EQ (runRenderTool (alone).exitCode, 0);
        EXPECT_TRUE (identical (readWav (file ("out").getChildFile (name)), readWav (file ("alone.wav"))));
    }

    // The JSON lists every file: figures for the good ones, the reason for the bad one.
    const auto json = readJson (file ("all.json"));
    ASSERT_EQ (json.size(), 4);
    int errors = 0;
    for (int i = 0; i < json.size(); ++i)
        errors += json[i].hasProperty ("error") ? 1 : (std::isfinite (figure (json[i], "out.integratedLufs")) ? 0 : 100);
    EXPECT_EQ (errors, 1);
}

TEST_F (BatchTest, RefusesToWriteOverItsInputs)
{
    writeWav (file ("a.wav"), correlatedNoise (2, 4800, 1), 48000.0);
    writeWav (file ("b.wav"), correlatedNoise (2, 4800, 2), 48000.0);
    const auto before = filesInFolder();
    juce::MemoryBlock original;
    file ("a.wav").loadFileAsData (original);

    const struct
    {
        const char* name;
        juce::StringArray args;
        const char* message;
    } cases[] = {
        { "output folder is the input folder", { file ("a.wav").getFullPathName(), "--out-dir", folder.getFullPathName() }, "will not write over the input" },
        { "two inputs, one output name", { file ("a.wav").getFullPathName(), file ("a.wav").getFullPathName(), "--out-dir", file ("out").getFullPathName() }, "two inputs would both be written" },
        { "report over an input", { "--json", file ("a.wav").getFullPathName(), file ("a.wav").getFullPathName(), file ("b.wav").getFullPathName(), "--out-dir", file ("out").getFullPathName() }, "will not write over the input" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = runRenderTool (c.args);
        EXPECT_NE (result.exitCode, 0);
        EXPECT_TRUE (result.output.startsWith ("brovanta-render: ")) << result.output;
        EXPECT_TRUE (result.output.contains (c.message)) << result.output;
        EXPECT_EQ (filesInFolder(), before);
        juce::MemoryBlock after;
        file ("a.wav").loadFileAsData (after);
        EXPECT_EQ (after, original);
    }
}
