// What a screen reader says of a control beyond its own text: a name (for
// an edit box, a field or a button whose caption is only a code) and a
// description (a fault button's count, the status line's whole text). Set
// through Microsoft Active Accessibility's annotation service
// (IAccPropServices), which Narrator, NVDA and JAWS read; kept here as well,
// so that the window can say what it told them.
#pragma once

#include <windows.h>

#include <map>
#include <string>

struct IAccPropServices;

namespace vpdiag::win32 {

class Accessibility {
  public:
    struct Texts {
        std::wstring name;
        std::wstring description;
        bool operator==(const Texts&) const = default;
    };

    // On the UI thread, after COM is set up for it (or not: the texts are
    // then kept but reach no screen reader).
    Accessibility();
    ~Accessibility();
    Accessibility(const Accessibility&) = delete;
    Accessibility& operator=(const Accessibility&) = delete;

    // Empty texts take the annotation away: the control's own text speaks.
    void Set(HWND control, const Texts& texts);
    Texts Of(HWND control) const;
    // Whether the annotation service is there to take them.
    bool Annotating() const { return services_ != nullptr; }

  private:
    IAccPropServices* services_ = nullptr;
    bool comStarted_ = false;
    std::map<HWND, Texts> texts_;
};

}  // namespace vpdiag::win32
