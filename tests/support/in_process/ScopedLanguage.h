#pragma once

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

// The user's language as the plug-in reads it on Linux: the locale variables, in gettext's order of
// precedence. Tests set them for a scope and get the previous environment back afterwards.
namespace brovanta::testing
{
inline constexpr std::array<const char*, 4> languageVariableNames{ "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" };

// Values for LANGUAGE, LC_ALL, LC_MESSAGES and LANG, in that order; null unsets the variable.
using LanguageVariables = std::array<const char*, 4>;

inline constexpr LanguageVariables noLanguage{ nullptr, nullptr, nullptr, nullptr };

// Only LANG set, the usual desktop session.
constexpr LanguageVariables languageFromLang (const char* lang)
{
    return { nullptr, nullptr, nullptr, lang };
}

inline void setLanguageVariables (const LanguageVariables& values)
{
    for (size_t i = 0; i < languageVariableNames.size(); ++i)
    {
        if (values[i] != nullptr)
            ::setenv (languageVariableNames[i], values[i], 1);
        else
            ::unsetenv (languageVariableNames[i]);
    }
}

// Sets the language variables for its lifetime; the values found at construction come back when
// it ends, whatever the scope set in between.
class ScopedLanguage
{
public:
    explicit ScopedLanguage (const LanguageVariables& values)
    {
        for (size_t i = 0; i < languageVariableNames.size(); ++i)
            if (const auto* value = std::getenv (languageVariableNames[i]))
                saved[i] = std::string (value);

        setLanguageVariables (values);
    }

    ~ScopedLanguage()
    {
        for (size_t i = 0; i < languageVariableNames.size(); ++i)
        {
            if (saved[i].has_value())
                ::setenv (languageVariableNames[i], saved[i]->c_str(), 1);
            else
                ::unsetenv (languageVariableNames[i]);
        }
    }

    ScopedLanguage (const ScopedLanguage&) = delete;
    ScopedLanguage& operator= (const ScopedLanguage&) = delete;

private:
    std::array<std::optional<std::string>, 4> saved;
};
} // namespace brovanta::testing
