#include "VstPresetFile.h"

#include "FactoryPresets.h"
#include "PresetStates.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace brovanta::presets
{
namespace
{
// The identifier the VST3 client puts at the very end of its state, behind its own data.
const char* const clientDataIdentifier = "JUCEPrivateData";

// Four characters as the big-endian 32-bit number the VST2 bank format stores.
constexpr juce::uint32 fourCharacters (const char (&id)[5])
{
    return (juce::uint32 (juce::uint8 (id[0])) << 24) | (juce::uint32 (juce::uint8 (id[1])) << 16)
           | (juce::uint32 (juce::uint8 (id[2])) << 8) | juce::uint32 (juce::uint8 (id[3]));
}

// The processor's state as the VST3 client keeps it: followed by the client's own data (the host's
// bypass switch, off in every preset), that data's size and the identifier that marks it.
juce::MemoryBlock clientState (const juce::MemoryBlock& processorState)
{
    juce::MemoryOutputStream clientData;
    juce::ValueTree bypass (clientDataIdentifier);
    bypass.setProperty ("Bypass", juce::var (false), nullptr);
    bypass.writeToStream (clientData);

    juce::MemoryOutputStream out;
    out.write (processorState.getData(), processorState.getSize());
    out.writeInt64 (0);
    out.write (clientData.getData(), clientData.getDataSize());
    out.writeInt64 (static_cast<juce::int64> (clientData.getDataSize()));
    out << clientDataIdentifier;
    return out.getMemoryBlock();
}
} // namespace

juce::String vst3ProcessorClassId()
{
   #if JUCE_VST3_CAN_REPLACE_VST2
    const auto id = juce::VST3ClientExtensions::convertVST2PluginId (JucePlugin_VSTUniqueID, JucePlugin_Name,
                                                                     juce::VST3ClientExtensions::InterfaceType::component);
   #else
    const auto id = juce::VST3ClientExtensions::convertJucePluginId (JucePlugin_ManufacturerCode, JucePlugin_PluginCode,
                                                                     juce::VST3ClientExtensions::InterfaceType::component);
   #endif
    return juce::String::toHexString (id.data(), static_cast<int> (id.size()), 0).toUpperCase();
}

juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& processorState)
{
    const auto chunk = clientState (processorState);

   #if JUCE_VST3_CAN_REPLACE_VST2
    // A bank of one program whose data is the chunk (big-endian, as the VST2 bank files were), after
    // a block with the bypass switch. Each size counts the bytes that follow it.
    juce::MemoryOutputStream out;
    out.writeIntBigEndian (static_cast<int> (fourCharacters ("VstW")));
    out.writeIntBigEndian (8);
    out.writeIntBigEndian (1); // the block's version
    out.writeIntBigEndian (0); // not bypassed

    out.writeIntBigEndian (static_cast<int> (fourCharacters ("CcnK")));
    out.writeIntBigEndian (static_cast<int> (4 * 6 + 124 + 4 + chunk.getSize()));
    out.writeIntBigEndian (static_cast<int> (fourCharacters ("FBCh")));
    out.writeIntBigEndian (2); // the bank format's version
    out.writeIntBigEndian (static_cast<int> (JucePlugin_VSTUniqueID));
    out.writeIntBigEndian (static_cast<int> (JucePlugin_VersionCode));
    out.writeIntBigEndian (1); // one program
    out.writeIntBigEndian (0); // the current program
    out.writeRepeatedByte (0, 124);
    out.writeIntBigEndian (static_cast<int> (chunk.getSize()));
    out.write (chunk.getData(), chunk.getSize());
    return out.getMemoryBlock();
   #else
    return chunk;
   #endif
}

juce::MemoryBlock vstPresetFile (const juce::String& classId, const juce::MemoryBlock& componentState)
{
    jassert (classId.length() == 32);

    // The header: "VST3", the format's version, the class ID and where the chunk list starts.
    constexpr juce::int64 headerSize = 4 + 4 + 32 + 8;
    const auto componentOffset = headerSize;
    const auto componentSize = static_cast<juce::int64> (componentState.getSize());
    const auto controllerOffset = componentOffset + componentSize;
    const auto listOffset = controllerOffset;

    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (classId.toRawUTF8(), 32);
    out.writeInt64 (listOffset);
    out.write (componentState.getData(), componentState.getSize());

    out.write ("List", 4);
    out.writeInt (2);
    out.write ("Comp", 4);
    out.writeInt64 (componentOffset);
    out.writeInt64 (componentSize);
    out.write ("Cont", 4);
    out.writeInt64 (controllerOffset);
    out.writeInt64 (0);
    return out.getMemoryBlock();
}

juce::String writeVstPresets (const juce::File& folder)
{
    if (! folder.isDirectory() && ! folder.createDirectory())
        return "cannot make the folder " + folder.getFullPathName();

    const auto classId = vst3ProcessorClassId();

    for (const auto& preset : all)
    {
        const auto file = folder.getChildFile (juce::String (preset.name) + ".vstpreset");
        const auto contents = vstPresetFile (classId, vst3ComponentState (processorState (preset)));

        // Written beside the file under another name and renamed into place when complete.
        juce::TemporaryFile temporary (file);
        if (! temporary.getFile().replaceWithData (contents.getData(), contents.getSize())
            || ! temporary.overwriteTargetFileWithTemporary())
            return "cannot write " + file.getFullPathName();
    }

    return {};
}
} // namespace brovanta::presets
