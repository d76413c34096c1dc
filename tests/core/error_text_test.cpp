// The error box's words, for the window and vpdiag-cli alike.
#include "dialogue/error_text.h"

#include <gtest/gtest.h>

#include <map>

#include "port/errors.h"

namespace vpdiag {
namespace {

// A language whose words are easy to tell apart from the source texts.
std::string Shout(const std::string& source) {
    static const std::map<std::string, std::string> words{
        {kSerialErrorFormat, "[%2] %1"},
        {serial_msg::kOpen, "CANNOT OPEN THE PORT"},
        {"Cannot open file port.ini", "NO PORT.INI"},
    };
    const auto it = words.find(source);
    return it == words.end() ? source : it->second;
}

TEST(ErrorBoxText, AFailingStepIsWordedFromItsFieldsNotFromItsText) {
    const SerialError open(serial_msg::kOpen, 2);
    // Untranslated: the text as it always was; it ends in ')', so no full stop.
    EXPECT_EQ(ErrorBoxText(open), "Unable to open com port (win error code: 2)");
    EXPECT_EQ(ErrorBoxText(open, Shout), "[2] CANNOT OPEN THE PORT.");
    // A step with no translation keeps its words; the number is never translated.
    EXPECT_EQ(ErrorBoxText(SerialError(serial_msg::kPurge, -5), Shout),
              "[-5] PurgeComm function failed.");
    // Another error whose text merely looks like a step's is taken as a whole.
    EXPECT_EQ(ErrorBoxText(DiagError("Unable to open com port (win error code: 2)"), Shout),
              "Unable to open com port (win error code: 2)");
}

TEST(ErrorBoxText, AFullStopWhenTheLastByteSortsAfterIt) {
    const std::pair<std::string, std::string> cases[] = {
        {"Cannot open file port.ini", "Cannot open file port.ini."},
        {"Done.", "Done."},
        {"a-", "a-"},  // '-' sorts before '.'
        {"a/", "a/."},
        {"a,", "a,"},           // ',' sorts before '.'
        {"code 5", "code 5."},  // a digit sorts after it
        {"(code: 2)", "(code: 2)"},
        {"Нет", "Нет."},  // a Cyrillic letter's last byte is above 0x7F
        {"", ""},
    };
    for (const auto& [what, shown] : cases) EXPECT_EQ(ErrorBoxText(what), shown) << what;
    EXPECT_EQ(ErrorBoxText(std::string("Cannot open file port.ini"), Shout), "NO PORT.INI.");
}

}  // namespace
}  // namespace vpdiag
