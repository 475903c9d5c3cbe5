#pragma once

#include <functional>

/** When the connection to the X server breaks (the server ended or went away), the
    framework asks its message loop to stop, and the X library would then end the
    process at once: exit status 1, nothing saved, the framework's singletons torn down
    under it. After this call the X library returns instead, so the application quits
    as after its close box, writes its settings (which needs no display) and ends
    normally. The events still queued from the lost server are dropped, and onLoss runs
    on the message thread as soon as the loss is found, inside the X library: it may
    change state but must not wait; an empty onLoss only lets the loop end. Call once the
    display is open. An X library older than 1.7 cannot be told so; then nothing changes. */
void quitNormallyWhenTheDisplayIsLost (std::function<void()> onLoss);
