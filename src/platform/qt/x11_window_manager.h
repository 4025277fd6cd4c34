#pragma once
// What a window manager on X11 adds to a form's top-level window, and what it lets the
// program do with it. Off X11, or with no window manager running, these change nothing.
#include <QMargins>

class QWidget;

namespace capsmith {

// The frame a window manager puts, or will put, around a top-level window, as it states in
// _NET_FRAME_EXTENTS. For a window not shown yet it is asked to estimate the frame first
// (which makes the window's native window); empty margins when there is no window manager
// or it does not answer in time.
QMargins WindowManagerFrame(QWidget* window);

// States in the window's Motif hints which decorations it has (a title and a border; a
// minimise box, maximise box and control menu only where its flags ask for them), which Qt
// leaves unsaid: some window managers take decorations left unsaid for none, and estimate
// the frame without a title bar. For a top-level window whose native window now exists.
void DeclareDecorations(QWidget* window);

// Minimises a window even where its Motif hints allow the window manager no minimise
// function (a form without a minimise box, which some window managers then refuse to
// minimise). The function is allowed for this one request only, so that no window manager
// draws a minimise button for it.
void MinimiseWindow(QWidget* window);

}  // namespace capsmith
