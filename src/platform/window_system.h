#pragma once
#include <string>

#include "forms/roles.h"
#include "platform/status.h"

namespace capsmith {

enum class WindowState { Normal, Minimized, Maximized };

struct Twips {
  double Width = 0;
  double Height = 0;
};

class Dib;

// The windows built from the form tables, addressed by form and control name.
class WindowSystem {
 public:
  WindowSystem() = default;
  WindowSystem(const WindowSystem&) = delete;
  WindowSystem& operator=(const WindowSystem&) = delete;
  virtual ~WindowSystem() = default;

  virtual Twips ScreenSize() = 0;                               // in twips, 1440 to the inch
  virtual Twips FormSize(FormId form) = 0;                      // outer size of the window, in twips
  virtual void Move(FormId form, double left, double top) = 0;  // twips
  virtual void SetCaption(FormId form, const std::string& caption) = 0;
  // Builds the window, hidden, if it does not exist yet.
  virtual void Load(FormId form) = 0;
  // Shows the window (loading it first if need be) and brings it to the front; a
  // form whose table says so is shown maximised over the whole screen.
  virtual void Show(FormId form) = 0;
  virtual void Hide(FormId form) = 0;
  // Destroys the window; a later Show builds it anew.
  virtual void Unload(FormId form) = 0;
  virtual bool IsLoaded(FormId form) = 0;
  virtual void SetState(FormId form, WindowState state) = 0;
  virtual WindowState State(FormId form) = 0;
  virtual void Repaint(FormId form) = 0;

  virtual void SetText(FormId form, const std::string& control, const std::string& text) = 0;
  virtual std::string Text(FormId form, const std::string& control) = 0;
  virtual bool IsSelected(FormId form, const std::string& control) = 0;  // option buttons
  // A picture for a picture box, or with an empty control name the form's background.
  // The window keeps what it needs to draw the picture, not the picture itself (the core
  // lets go of its own at once): at most what the form can show of it, at the top left.
  virtual Status SetPicture(FormId form, const std::string& control, const Dib& picture) = 0;
  // Takes a picture box's (or, with an empty control name, the form's) picture away.
  virtual void ClearPicture(FormId form, const std::string& control) = 0;

  // Ends the program at once: no question, nothing flushed.
  virtual void Quit() = 0;

  // The same, for a control named by its role.
  void SetText(const ControlRef& control, const std::string& text) {
    SetText(control.Form, control.Name, text);
  }
  bool IsSelected(const ControlRef& control) { return IsSelected(control.Form, control.Name); }
  Status SetPicture(const ControlRef& control, const Dib& picture) {
    return SetPicture(control.Form, control.Name, picture);
  }
  void ClearPicture(const ControlRef& control) { ClearPicture(control.Form, control.Name); }
};

}  // namespace capsmith
