#pragma once

// While the writer's picture is being erased and written, the computer must not shut down,
// log the user off or go to sleep: a cut there leaves the writer with half a picture. A
// window holds those off with its platform's means from Hold to Release (see
// LoadUserInterface::WritingPicture); where the platform offers none (no login manager, no
// bus) the Load goes on without.

namespace glintwell {

class ShutdownHoldOff {
public:
    // Why, as the system shows it to whoever tries to shut down or log off.
    static constexpr char kReason[] = "Glintwell is writing the picture to your writer";

    virtual ~ShutdownHoldOff() = default;

    // Holds off from now on; while held, nothing more happens. false when the platform
    // could not hold off.
    virtual bool Hold() = 0;
    // Lets go; nothing happens when not held.
    virtual void Release() = 0;
    virtual bool IsHeld() const = 0;
};

} // namespace glintwell
