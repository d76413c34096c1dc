// The window's settings (the language, the maker's web address), as a front
// end keeps them: keys like "ui/language", values UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vpdiag::presentation {

class Settings {
  public:
    virtual ~Settings() = default;
    virtual std::optional<std::string> Get(std::string_view key) const = 0;
    virtual void Set(std::string_view key, const std::string& value) = 0;
};

// The maker's web page: a setting with this default.
inline constexpr char kWebAddressKey[] = "maker/webAddress";
inline constexpr char kDefaultWebAddress[] = "https://zelvan-software.example/";

// Whether `address` is a web page the window may hand to the system's
// browser: http or https, a host, nothing a shell or a browser would read as
// more than one address. It comes from a settings file that anyone may edit.
bool IsWebAddress(std::string_view address);

}  // namespace vpdiag::presentation
