#include "AudioFiles.h"
#include "Failure.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/stat.h>

namespace brovanta::render
{
AtomicOutput::AtomicOutput (const juce::File& destinationFile)
    : destination (destinationFile),
      temporary (destinationFile.getSiblingFile ("." + destinationFile.getFileName() + ".partial"))
{
    if (destination.isDirectory())
        fail ("cannot write " + destination.getFullPathName() + ": it is a folder");

    stream = std::make_unique<juce::FileOutputStream> (temporary);

    if (! stream->openedOk())
        fail ("cannot write " + destination.getFullPathName() + ": " + stream->getStatus().getErrorMessage());

    stream->setPosition (0);
    stream->truncate();
}

AtomicOutput::~AtomicOutput()
{
    stream.reset();
    if (! committed)
        temporary.deleteFile();
}

void AtomicOutput::commit()
{
    if (stream != nullptr)
    {
        stream->flush();
        const auto ok = stream->getStatus().wasOk();
        stream.reset();
        if (! ok)
            fail ("cannot write " + destination.getFullPathName() + " (disk full?)");
    }

    if (! temporary.moveFileTo (destination))
        fail ("cannot write " + destination.getFullPathName());
    committed = true;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    AtomicOutput output (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (output.release(), sampleRate, (unsigned) audio.getNumChannels(), bits, {}, 0));

    if (writer == nullptr)
        fail ("cannot write " + file.getFullPathName() + " as " + juce::String (bits) + "-bit WAV");

    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        fail ("cannot write " + file.getFullPathName() + " (disk full?)");

    writer.reset(); // flushes the header
    output.commit();
}

void writeText (const juce::File& file, const juce::String& text)
{
    AtomicOutput output (file);
    if (! output.get().writeText (text, false, false, "\n"))
        fail ("cannot write " + file.getFullPathName());
    output.commit();
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat first {}, second {};
    if (stat (a.getFullPathName().toRawUTF8(), &first) == 0 && stat (b.getFullPathName().toRawUTF8(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;

    return a == b;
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

    if (reader->lengthInSamples <= 0 || reader->lengthInSamples > std::numeric_limits<int>::max() / 2)
        fail ("cannot read " + file.getFullPathName() + ": no audio in it, or too long");

    sampleRate = reader->sampleRate;
    if (! (sampleRate >= 8000.0 && sampleRate <= 384000.0))
        fail (file.getFullPathName() + " has an unsupported sample rate (" + juce::String (sampleRate) + " Hz)");

    // The data must really be there: an uncompressed file whose header promises more samples
    // than the file holds has been cut short.
    const auto uncompressed = reader->getFormatName().containsIgnoreCase ("WAV") || reader->getFormatName().containsIgnoreCase ("AIFF");
    const auto bytesPerFrame = (juce::int64) reader->numChannels * (juce::int64) std::max (1u, reader->bitsPerSample / 8u);
    if (uncompressed && reader->lengthInSamples * bytesPerFrame > file.getSize())
        fail ("cannot read " + file.getFullPathName() + ": the file is truncated (damaged data)");

    juce::AudioBuffer<float> audio (channels, (int) reader->lengthInSamples);
    if (! reader->read (&audio, 0, audio.getNumSamples(), 0, true, true))
        fail ("cannot read " + file.getFullPathName() + ": damaged data");

    return audio;
}
} // namespace brovanta::render
