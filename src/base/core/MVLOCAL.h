// The optional translation of texts shown to the user.
#pragma once

#include <functional>
#include <string>

#include "base/core/Hooks.h"

namespace sp {

using TTranslateProc =
    std::function<std::u16string(const std::u16string& section, const std::u16string& key,
                                 const std::u16string& defaultText)>;

// Hook, unset unless a translation is installed at start-up (base/core/Hooks.h).
extern THook<TTranslateProc> TRANSLATE;
extern const std::u16string SHORTDATEFORMAT;
extern const std::u16string LONGDATEFORMAT;

// The translation of the text, or the default text when no translation is installed.
std::u16string LANG(const std::u16string& section, const std::u16string& key,
                    const std::u16string& defaultText);

}  // namespace sp
