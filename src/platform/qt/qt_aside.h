#pragma once
// Long work (a picture's transfer and decoding, its file written to disk) on a thread of
// its own, while the user-interface thread keeps its event loop running: the windows
// paint, answer the window manager's pings, and their menus and E&xit work meanwhile.
#include <functional>
#include <memory>

#include "platform/background.h"

namespace capsmith {

// Runs work and returns once it has ended, rethrowing what it threw. On the application's
// own thread the event loop runs meanwhile (so a handler that opens a dialog holds the
// return until that dialog is closed); elsewhere, with no application, or without a
// thread to be had, work runs right here.
void RunAside(const std::function<void()>& work);

std::unique_ptr<Background> MakeQtBackground();

}  // namespace capsmith
