// The Qt-free translations: the table generated from i18n/*.ts answers as
// Qt's translators would, and "as specified" leaves every text alone.
#include "i18n/texts.h"

#include <gtest/gtest.h>

#include "port/errors.h"

namespace vpdiag {
namespace {

// `shown` equals `source` where no translation is expected, because a lookup that finds nothing
// gives the source text back.
struct TextCase {
    UiLanguage lang;
    const char* context;
    const char* source;
    const char* shown;
};

class TextsTest : public ::testing::TestWithParam<TextCase> {};

// The key is context and source together, within one language. The English table is not a plain
// copy of the sources: it turns "win error code" into "error code", so English and "as specified"
// can show different texts.
TEST_P(TextsTest, LooksUpByContextAndSource) {
    const TextCase& c = GetParam();
    EXPECT_EQ(TrIn(c.lang, c.context, c.source), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextsTest,
    ::testing::Values(
        TextCase{UiLanguage::kRussian, "Form1", "Errors not found", "Ошибки не найдены"},
        TextCase{UiLanguage::kAsSpecified, "Form1", "Errors not found", "Errors not found"},
        // The same source under another context is another message.
        TextCase{UiLanguage::kRussian, "no such context", "Errors not found", "Errors not found"},
        TextCase{UiLanguage::kEnglish, "vpdiag", "%1 (win error code: %2)", "%1 (error code: %2)"},
        TextCase{UiLanguage::kRussian, "vpdiag", "a text no file holds", "a text no file holds"}));

TEST(TextsTest, ErrorTranslatorWordsAPortStepInTheLanguage) {
    const SerialError error(serial_msg::kOpen, 2);
    EXPECT_EQ(ErrorBoxText(error, ErrorTranslatorFor(UiLanguage::kAsSpecified)),
              "Unable to open com port (win error code: 2)");
    EXPECT_EQ(ErrorBoxText(error, ErrorTranslatorFor(UiLanguage::kRussian)),
              "Не удалось открыть COM-порт (код ошибки: 2)");
}

// Guards against a port step added without a translation. Such a step would fall back to its
// source text, which the search for `step` would then find in the shown message. This holds for
// English too, so its table has to reword each step listed here.
TEST(TextsTest, EveryFailingStepOfThePortIsTranslatedWithItsNumberKept) {
    for (const char* step : {serial_msg::kOpen, serial_msg::kSetupComm, serial_msg::kSetCommState,
                             serial_msg::kSetCommTimeouts, serial_msg::kPurge, serial_msg::kBreak,
                             serial_msg::kWrite, serial_msg::kRead, serial_msg::kClearCommError}) {
        const SerialError error(step, 13);
        EXPECT_EQ(ErrorBoxText(error, ErrorTranslatorFor(UiLanguage::kAsSpecified)), error.what());
        for (UiLanguage lang : {UiLanguage::kEnglish, UiLanguage::kRussian}) {
            const std::string shown = ErrorBoxText(error, ErrorTranslatorFor(lang));
            EXPECT_EQ(shown.find(step), std::string::npos) << shown;
            // The last five characters are the colon, the space, the two digits and the bracket,
            // so the number must survive at the end of the translated form.
            EXPECT_EQ(shown.substr(shown.size() - 5), ": 13)") << shown;
        }
    }
}

// With only the finished text at hand, the step and the number are taken out of it, translated and
// put together again. "code: x" has no number, so it does not match the form; the lookup of the
// whole text finds nothing and the text stays as it was.
TEST(TextsTest, AnErrorKnownByItsTextIsTranslatedStepAndForm) {
    EXPECT_EQ(
        TranslatedErrorText(UiLanguage::kRussian, "Unable to open com port (win error code: 2)"),
        "Не удалось открыть COM-порт (код ошибки: 2)");
    EXPECT_EQ(TranslatedErrorText(UiLanguage::kAsSpecified,
                                  "Unable to open com port (win error code: 2)"),
              "Unable to open com port (win error code: 2)");
    // Not a step's form: looked up whole, or kept.
    EXPECT_EQ(
        TranslatedErrorText(UiLanguage::kRussian, "Unable to open com port (win error code: x)"),
        "Unable to open com port (win error code: x)");
    EXPECT_EQ(TranslatedErrorText(UiLanguage::kRussian, ""), "");
}

// An unknown or empty code gives no language instead of a default, so the caller has to choose
// one.
TEST(TextsTest, LanguageCodesRoundTripAndRefuseTheUnknown) {
    for (UiLanguage lang : {UiLanguage::kAsSpecified, UiLanguage::kEnglish, UiLanguage::kRussian})
        EXPECT_EQ(LanguageFromCode(LanguageCode(lang)), lang);
    EXPECT_EQ(LanguageFromCode("de"), std::nullopt);
    EXPECT_EQ(LanguageFromCode(""), std::nullopt);
}

// One call fills one marker, the lowest number still present: "one" goes to %1 although %2 stands
// first, and the next call fills %2. A translation may therefore reorder its markers while callers
// keep passing arguments in the same order. Without a marker the value is dropped.
TEST(TextsTest, ArgFillsTheLowestMarkerWhereverTheTranslationPutIt) {
    EXPECT_EQ(ArgText("%2 of %1", "one"), "%2 of one");
    EXPECT_EQ(ArgText(ArgText("%2 of %1", "one"), "two"), "two of one");
    EXPECT_EQ(ArgText("no marker", "x"), "no marker");
}

}  // namespace
}  // namespace vpdiag
