#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace glintwell {

// What screen readers are told about a control whose own text says too little (a "..."
// button, a list whose text is its value, a progress bar): the control answers
// WM_GETOBJECT with the system's standard accessible object for it, its name, and its value
// when one is given, replaced by the texts given here (asked for each time they are read).
// Everything else (role, state, place, actions) stays the standard object's.
//
// The texts are asked for on the control's thread, while the control exists.
class AccessibleControl {
public:
    using Text = std::function<std::string()>;

    // From now until `control` is destroyed; false when the control cannot be subclassed.
    static bool Describe(HWND control, Text name, Text value = {});

    // Has the system tell screen readers that `control` should be spoken whenever its name
    // changes (a live region, politely); false where the system offers no such setting.
    static bool MakeLiveRegion(HWND control);

    // Tells screen readers that `control`'s name has changed; a live region also says that
    // it has something new to say.
    static void AnnounceNameChange(HWND control, bool liveRegion = false);
    // Tells screen readers that `control`'s value has changed.
    static void AnnounceValueChange(HWND control);
};

} // namespace glintwell
