#pragma once

/** The X server's auto-repeat of a held key, as the program's own display connection
    receives it. */
struct X11KeyRepeat
{
    /** Asks the X server to send no release events while a key is held (detectable
        auto-repeat): a held key then sends repeated presses and one release when it
        goes up. True when it agreed; false without a display or where it cannot. */
    static bool askForDetectableAutoRepeat();
};
