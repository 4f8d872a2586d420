#pragma once

// Text between the programs' own strings and the system's UTF-16 calls on Windows.
//
// The programs keep text as 8-bit strings in the process's code page. Their manifest asks
// for UTF-8 as that code page (Windows 10 version 1903 and later), so any name in any script
// passes through the 8-bit strings unchanged; on older Windows the code page is the system's
// ANSI code page and a character it lacks cannot be held. These two conversions are the only
// ones used where the system hands out or takes UTF-16 text. They never replace a character
// by a look-alike ("best fit"): a character the code page lacks becomes '?', which no file
// name on Windows can contain, so such a name can never open a different file.

#include <string>
#include <string_view>

namespace glintwell::platform {

// `text` (in the process's code page) as UTF-16.
std::wstring WideFromProcessText(std::string_view text);

// `wide` in the process's code page; characters the code page lacks become '?'. When
// `exact` is given it tells whether every character was kept.
std::string ProcessTextFromWide(std::wstring_view wide, bool* exact = nullptr);

} // namespace glintwell::platform
