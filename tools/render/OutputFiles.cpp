/*
 * AtomicOutput writes to a hidden ".NAME.partial" sibling and renames it over the destination in
 * commit(). Its destructor deletes the temporary when commit never succeeded. Each temporary's
 * path is also kept in a fixed, lock-free table. The handler installed by
 * removeUnfinishedOutputsWhenInterrupted can then unlink the live temporaries and re-raise the
 * signal. isSameFile compares device and inode numbers.
 */
#include "OutputFiles.h"
#include "Failure.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace brovanta::render
{
namespace
{
// The temporaries being written, where a signal handler can reach them without locks or
// allocation: a fixed table of paths, each slot free, being filled, or live.
constexpr int slotCount = 256;
constexpr size_t pathLength = 4096;
// A slot goes from free to filling (claimed by compare-exchange), to live once its path is
// complete, and back to free. The handler only reads live slots, so it never sees a half-copied
// path.
enum SlotState : int
{
    freeSlot,
    fillingSlot,
    liveSlot
};
std::atomic<int> slotStates[slotCount];
char slotPaths[slotCount][pathLength];

int registerTemporary (const juce::File& file)
{
    const auto path = file.getFullPathName();
    // A path of 4096 bytes or more is not tracked, and neither is a file when all 256 slots are
    // taken. Slot -1 means the file is still written but not removed on interrupt.
    if ((size_t) path.getNumBytesAsUTF8() >= pathLength)
        return -1;

    for (int slot = 0; slot < slotCount; ++slot)
    {
        int expected = freeSlot;
        if (slotStates[slot].compare_exchange_strong (expected, fillingSlot))
        {
            std::strcpy (slotPaths[slot], path.toRawUTF8());
            slotStates[slot] = liveSlot;
            return slot;
        }
    }
    return -1;
}

void forgetTemporary (int slot)
{
    if (slot >= 0)
        slotStates[slot] = freeSlot;
}

extern "C" void removeTemporariesAndExit (int signalNumber)
{
    for (int slot = 0; slot < slotCount; ++slot)
        if (slotStates[slot].load() == liveSlot)
            unlink (slotPaths[slot]);

    // Restoring the default action before re-raising makes the process end with that signal's
    // usual outcome.
    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}
} // namespace

void removeUnfinishedOutputsWhenInterrupted()
{
    for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
        std::signal (signalNumber, removeTemporariesAndExit);
}

AtomicOutput::AtomicOutput (const juce::File& destinationFile)
    : destination (destinationFile),
      temporary (destinationFile.getSiblingFile ("." + destinationFile.getFileName() + ".partial"))
{
    if (destination.isDirectory())
        fail ("cannot write " + destination.getFullPathName() + ": it is a folder");

    slot = registerTemporary (temporary);
    // The temporary is registered before the stream creates the file, so it is covered from the
    // moment it exists.
    stream = std::make_unique<juce::FileOutputStream> (temporary);

    if (! stream->openedOk())
        fail ("cannot write " + destination.getFullPathName() + ": " + stream->getStatus().getErrorMessage());

    // The stream is rewound and truncated so that a leftover temporary from an earlier run starts
    // empty.
    stream->setPosition (0);
    stream->truncate();
}

AtomicOutput::~AtomicOutput()
{
    stream.reset();
    // The stream is closed first, then an uncommitted temporary is deleted.
    if (! committed)
        temporary.deleteFile();
    forgetTemporary (slot);
}

void AtomicOutput::commit()
{
    if (stream != nullptr)
    {
        // The flush and status check come before the rename, so a failed write throws instead of
        // moving an incomplete file into place.
        stream->flush();
        const auto ok = stream->getStatus().wasOk();
        stream.reset();
        if (! ok)
            fail ("cannot write " + destination.getFullPathName() + " (disk full?)");
    }

    if (! temporary.moveFileTo (destination))
        fail ("cannot write " + destination.getFullPathName());
    // The flag is set only after a successful move. If the move throws, the destructor still
    // deletes the temporary.
    committed = true;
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
    struct stat first
    {
    }, second{};
    if (stat (a.getFullPathName().toRawUTF8(), &first) == 0 && stat (b.getFullPathName().toRawUTF8(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;

    // When either path cannot be stat'ed, for example an output not yet created, the paths are
    // compared instead.
    return a == b;
}

} // namespace brovanta::render
