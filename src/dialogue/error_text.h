// The words the error box shows for an error, and vpdiag-cli prints for it:
// one rule for both front ends. Standard C++; a front end with translations
// passes its translator.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace vpdiag {

// A fixed English text in the front end's language (the port's step texts,
// "Cannot open file port.ini", and kSerialErrorFormat); an unknown text comes
// back as it is.
using TranslateText = std::function<std::string(const std::string& source)>;

// How a failing step of the port reads: %1 the step, %2 the system's number.
inline constexpr const char* kSerialErrorFormat = "%1 (win error code: %2)";

// The error's text: a SerialError as its step (translated) and its number,
// then the system's words for the number where it has any (WithSystemText:
// Windows only); any other error as its text, translated if it is one of the
// fixed ones. A full stop is added when the last byte sorts after '.' ("...
// port.ini" gains one, "... code: 2)" does not).
std::string ErrorBoxText(const std::exception& error, const TranslateText& translate = {});
// The same for an error known by its text alone.
std::string ErrorBoxText(const std::string& what, const TranslateText& translate = {});

}  // namespace vpdiag
