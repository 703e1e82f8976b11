/*
 * Renders many input files on a pool of worker threads while the main thread keeps the message
 * loop running and reports progress. planOutputs builds one Job per input and refuses clashing
 * paths before any file is written. Workers claim jobs through a shared atomic counter, fill in a
 * report or an error, and append the job's index to finishedOrder under a lock. The main loop
 * prints each newly finished job in finishing order and sums every job's progress for the bar.
 * After the threads are joined, it writes the optional JSON in input order.
 */
#include "Batch.h"
#include "AudioFiles.h"
#include "Failure.h"
#include "OutputFiles.h"
#include "Plot.h"
#include "FileRender.h"
#include "ProgressBar.h"
#include "Rendering.h"
#include "Report.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

namespace brovanta::render
{
namespace
{
// One input's work. Progress is written by a worker and read by the main thread at once, hence
// atomic. The main thread reads report and error only after the index appears in finishedOrder,
// and the lock on that list orders those accesses.
struct Job
{
    juce::File input, output, plot;
    std::atomic<double> progress{ 0.0 };
    std::optional<FileReport> report;
    juce::String error;
};

// Where each input goes; refuses before anything is written when two inputs would land on one
// output, or an output would replace an input.
void planOutputs (const Options& options, std::vector<std::unique_ptr<Job>>& jobs)
{
    if (options.outFolder.existsAsFile())
        fail ("--out-dir " + options.outFolder.getFullPathName() + " is a file, not a folder");

    juce::StringArray names;
    for (const auto& input : options.inputs)
    {
        auto job = std::make_unique<Job>();
        job->input = input;
        // Only the name's stem is kept, so a/take.flac and b/take.wav both map to take.wav and are
        // refused below.
        job->output = options.outFolder.getChildFile (input.getFileNameWithoutExtension() + ".wav");
        if (options.plots)
            job->plot = options.outFolder.getChildFile (input.getFileNameWithoutExtension() + ".png");

        if (names.contains (job->output.getFileName()))
            fail ("two inputs would both be written to " + job->output.getFullPathName() + "; rename one");
        names.add (job->output.getFileName());
        jobs.push_back (std::move (job));
    }

    // Every output, plot and the JSON file are checked against every input. Empty plot or JSON
    // paths are skipped.
    for (const auto& job : jobs)
        for (const auto& input : options.inputs)
            for (const auto& written : { job->output, job->plot, options.json })
                if (written != juce::File() && isSameFile (written, input))
                    fail ("will not write over the input " + input.getFullPathName() + " (choose another --out-dir)");

    for (const auto& job : jobs)
        if (options.json != juce::File() && (isSameFile (options.json, job->output) || isSameFile (options.json, job->plot)))
            fail ("--json names a file that a render writes: " + options.json.getFullPathName());

    // The folder is made last, so a refused plan creates nothing.
    if (! options.outFolder.isDirectory() && ! options.outFolder.createDirectory())
        fail ("cannot create the folder " + options.outFolder.getFullPathName());
}

// Text engines and glyph caches are shared, so pictures are drawn one at a time.
std::mutex drawing;
} // namespace

int renderBatch (const Options& options)
{
    std::vector<std::unique_ptr<Job>> jobs;
    planOutputs (options, jobs);

    const auto cores = (int) std::max (1u, std::thread::hardware_concurrency());
    // There are never more workers than files: 3 files on 8 cores give 3 workers. A positive
    // --jobs replaces the core count.
    const auto workers = std::min ((int) jobs.size(), options.jobs > 0 ? options.jobs : cores);

    // One plug-in instance per worker, loaded here on the message thread as a host does; each is
    // prepared afresh for every file it renders.
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
    for (int i = 0; i < workers; ++i)
        plugins.push_back (loadConfiguredPlugin (options, 48000.0));

    std::atomic<size_t> next{ 0 };
    std::mutex finishedLock;
    std::vector<size_t> finishedOrder;

    const auto work = [&] (juce::AudioPluginInstance& plugin)
    {
        // next++ is atomic, so each index goes to exactly one worker. A worker leaves once the
        // counter passes the last job.
        for (auto index = next++; index < jobs.size(); index = next++)
        {
            auto& job = *jobs[index];
            try
            {
                double sampleRate = 0.0;
                const auto audio = readAudio (job.input, sampleRate);
                // The callback stores how much of this file is done, for the main loop to sum.
                auto report = renderFile (plugin, options, audio, sampleRate, job.input, job.output, {}, options.wantsAnalysis(), false,
                                          [&job] (double share)
                                          { job.progress = share; });
                if (job.plot != juce::File())
                {
                    // The lock is held for drawing alone. Writing the PNG comes after unlock, so
                    // other workers can draw meanwhile.
                    std::unique_lock<std::mutex> lock (drawing);
                    const auto picture = drawPlot (report);
                    lock.unlock();
                    writePng (picture, job.plot);
                }
                job.report = std::move (report);
            }
            catch (const Failure& failure)
            {
                job.error = failure.message;
            }
            catch (const std::exception& exception)
            {
                job.error = job.input.getFullPathName() + ": " + exception.what();
            }

            // Set to 1 even after a failure, so the bar's sum reaches the total.
            job.progress = 1.0;
            std::lock_guard<std::mutex> lock (finishedLock);
            // Pushed only after report or error is set, so the main thread never reads a job that
            // is still being worked on.
            finishedOrder.push_back (index);
        }
    };

    std::vector<std::thread> threads;
    for (auto& plugin : plugins)
        threads.emplace_back (work, std::ref (*plugin));

    ProgressBar bar (! options.quiet);
    size_t reported = 0;
    int failed = 0;
    const auto total = jobs.size();

    while (reported < total)
    {
        // The message loop keeps running: hosted plug-ins may post to the message thread.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        std::vector<size_t> newlyFinished;
        {
            std::lock_guard<std::mutex> lock (finishedLock);
            // Copies just the indices past those already reported, holding the lock no longer than
            // the copy.
            newlyFinished.assign (finishedOrder.begin() + (long) reported, finishedOrder.end());
        }

        for (const auto index : newlyFinished)
        {
            const auto& job = *jobs[index];
            ++reported;
            const auto counter = "[" + juce::String ((int) reported) + "/" + juce::String ((int) total) + "] ";

            // A job without a report failed. Its error goes to stderr even with --quiet.
            if (job.report)
            {
                if (! options.quiet)
                    bar.printLine (counter + summariseReport (*job.report));
            }
            else
            {
                ++failed;
                bar.printLine ("brovanta-render: " + job.error, stderr);
            }
        }

        double done = 0.0;
        // Each job adds 0 to 1: with two files done and one half-way out of four, the bar shows
        // 2.5 / 4 = 62.5%.
        for (const auto& job : jobs)
            done += job->progress;
        bar.update (done / (double) total, juce::String ((int) reported) + "/" + juce::String ((int) total) + " files");
    }

    // Every index has been reported by now, so each worker has left or is leaving its loop.
    for (auto& thread : threads)
        thread.join();

    if (options.json != juce::File())
    {
        juce::Array<juce::var> files;
        for (const auto& job : jobs)
        {
            if (job->report)
                files.add (reportToJson (*job->report));
            else
            {
                // A failed file appears as its input path and error, in the same place in input
                // order.
                auto* entry = new juce::DynamicObject();
                entry->setProperty ("input", job->input.getFullPathName());
                entry->setProperty ("error", job->error);
                files.add (juce::var (entry));
            }
        }
        writeText (options.json, juce::JSON::toString (juce::var (files)));
    }

    if (! options.quiet)
        bar.printLine ("rendered " + juce::String ((int) total - failed) + " of " + juce::String ((int) total) + " files into " + options.outFolder.getFullPathName() + (failed > 0 ? " (" + juce::String (failed) + " failed)" : juce::String()));
    // 1 when any file failed, otherwise 0.
    return failed > 0 ? 1 : 0;
}
} // namespace brovanta::render
