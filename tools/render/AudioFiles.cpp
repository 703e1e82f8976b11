/*
 * Reads and writes the tool's audio files, turning each problem into a one-line Failure through
 * fail. Reading checks folder, existence, openability, format, channel count, length, sample rate
 * and truncation in that order, so the message names the first thing found wrong. Writing goes
 * through AtomicOutput, committed only after the writer is closed.
 */
#include "AudioFiles.h"
#include "Failure.h"
#include "OutputFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace brovanta::render
{
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    AtomicOutput output (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (output.release(), sampleRate, (unsigned) audio.getNumChannels(), bits, {}, 0));

    // A null writer means the WAV format refused this rate, channel count or bit depth.
    if (writer == nullptr)
        fail ("cannot write " + file.getFullPathName() + " as " + juce::String (bits) + "-bit WAV");

    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        fail ("cannot write " + file.getFullPathName() + " (disk full?)");

    writer.reset(); // flushes the header
    // Reached only when both steps above succeeded, since fail throws before it.
    output.commit();
}

juce::AudioBuffer<float> readAudio (const juce::File& file, double& sampleRate)
{
    if (file.isDirectory())
        fail ("cannot read " + file.getFullPathName() + ": it is a folder");

    if (! file.existsAsFile())
        fail ("cannot read " + file.getFullPathName() + ": no such file");

    auto stream = file.createInputStream();
    if (stream == nullptr)
        fail ("cannot read " + file.getFullPathName() + ": permission denied or unreadable");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

    if (reader == nullptr)
        fail ("cannot read " + file.getFullPathName() + ": not a WAV, FLAC, Ogg Vorbis or AIFF file, or its data is damaged");

    const auto channels = (int) reader->numChannels;
    if (channels != 1 && channels != 2)
        fail (file.getFullPathName() + " has " + juce::String (channels) + " channels; Brovanta takes mono or stereo");

    // The upper bound keeps the length inside an int, which AudioBuffer takes, with half the range
    // to spare. Empty files are refused here too.
    if (reader->lengthInSamples <= 0 || reader->lengthInSamples > std::numeric_limits<int>::max() / 2)
        fail ("cannot read " + file.getFullPathName() + ": no audio in it, or too long");

    sampleRate = reader->sampleRate;
    // Written negated so that a NaN rate is refused as well.
    if (! (sampleRate >= 8000.0 && sampleRate <= 384000.0))
        fail (file.getFullPathName() + " has an unsupported sample rate (" + juce::String (sampleRate) + " Hz)");

    // The data must really be there: an uncompressed file whose header promises more samples
    // than the file holds has been cut short.
    const auto uncompressed = reader->getFormatName().containsIgnoreCase ("WAV") || reader->getFormatName().containsIgnoreCase ("AIFF");
    // A stereo 24-bit file gives 2 × 3 = 6 bytes per frame, so 48000 frames need at least 288000
    // bytes. Depths under 8 bits count as one byte. The header is not counted, so this only
    // catches files shorter than their data alone.
    const auto bytesPerFrame = (juce::int64) reader->numChannels * (juce::int64) std::max (1u, reader->bitsPerSample / 8u);
    if (uncompressed && reader->lengthInSamples * bytesPerFrame > file.getSize())
        fail ("cannot read " + file.getFullPathName() + ": the file is truncated (damaged data)");

    juce::AudioBuffer<float> audio (channels, (int) reader->lengthInSamples);
    // The two trues ask the reader to fill both destination channels. A mono file reads into its
    // single channel.
    if (! reader->read (&audio, 0, audio.getNumSamples(), 0, true, true))
        fail ("cannot read " + file.getFullPathName() + ": damaged data");

    return audio;
}
} // namespace brovanta::render
