/*
 * Builds the texts of the about box and the update dialog in English or Japanese. Both dialogs use
 * the same product name, and the about box's lines are joined with newlines, so each empty entry
 * becomes a blank separator line.
 */
#include "DialogTexts.h"

namespace brovanta
{
namespace
{
const juce::String productName ("Brovanta");

juce::String inLanguage (bool japanese, const char* english, const char* japaneseText)
{
    // The Japanese text is read as UTF-8 through fromUTF8, while the English literal goes through
    // the plain String constructor.
    return japanese ? juce::String::fromUTF8 (japaneseText) : juce::String (english);
}
} // namespace

AboutTexts aboutTexts (bool japanese)
{
    const juce::String version (BROVANTA_VERSION_STRING);

    const auto title = japanese ? productName + juce::String::fromUTF8 ("について") : "About " + productName;

    const juce::StringArray lines{
        "Version:" + version,
        "",
        inLanguage (japanese, "Sound design : ", "サウンドデザイン : ") + "Aino Varko",
        inLanguage (japanese, "UI Design : ", "UIデザイン : ") + "Tomas Brehm",
        inLanguage (japanese, "Development : ", "開発 : ") + "VARKO-AUDIO",
        inLanguage (japanese, "Distribute : ", "販売 : ") + "VARKO-AUDIO",
        "",
        "Copyright (c) 2026 VARKO-AUDIO. All rights reserved.",
    };

    return { title, lines.joinIntoString ("\n") };
}

UpdateTexts updateTexts (bool japanese)
{
    // In Japanese the product name sits in the middle of the sentence, so the title is built from
    // two fragments around it.
    const auto title = japanese ? juce::String::fromUTF8 ("新しいバージョンの") + productName + juce::String::fromUTF8 ("がリリースされています")
                                : "New " + productName + " is released";

    return { title,
             inLanguage (japanese, "Do you want to get the new version ? ", "Webサイトから新しいバージョンを入手しますか？ "),
             inLanguage (japanese, "Yes, open the webpage", "はい"),
             inLanguage (japanese, "No, check later", "いいえ") };
}

juce::String aboutButtonText()
{
    return "  OK  ";
}
} // namespace brovanta
