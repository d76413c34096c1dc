// The command line's pieces that need no unit: the arguments, the texts and
// the JSON document.
#include <gtest/gtest.h>

#include <algorithm>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/cli_options.h"
#include "cli/cli_output.h"

namespace vpdiag::cli {
namespace {

// One row of the parser table. The arguments come without the program name, and errorHas is looked
// at only for a refused row, so accepted rows leave it empty.
struct ArgCase {
    std::vector<std::string> args;
    bool ok;
    const char* errorHas;  // a piece of the message when refused
};

TEST(CliArguments, TableOfCases) {
    // The rows cover pairs of rules as well as single options: a value may follow its option or be
    // joined by '=', clear is refused without --yes while faults is refused with it, and
    // --list-ports is accepted alone but not beside a command.
    const std::vector<ArgCase> cases = {
        {{"identify"}, true, ""},
        {{"--port", "Demo", "--json", "faults"}, true, ""},
        {{"--port=/dev/ttyUSB0", "--timeout=5", "monitor"}, true, ""},
        {{"clear", "--yes"}, true, ""},
        {{"--list-ports"}, true, ""},
        {{"clear"}, false, "erases the fault memory"},
        {{"faults", "--yes"}, false, "--yes belongs"},
        {{}, false, "no command"},
        {{"identify", "faults"}, false, "one command"},
        {{"read"}, false, "unknown command"},
        {{"--colour", "identify"}, false, "unknown option"},
        {{"--port"}, false, "needs a value"},
        {{"--timeout", "0", "identify"}, false, "--timeout"},
        {{"--timeout", "5s", "identify"}, false, "--timeout"},
        {{"--report", "x.doc", "faults"}, false, ".pdf, .txt or .json"},
        {{"--lang", "de", "faults"}, false, "--lang"},
        {{"--list-ports", "faults"}, false, "--list-ports"},
        {{"--json=yes", "faults"}, false, "takes no value"},
    };
    for (const ArgCase& c : cases) {
        const Parsed p = ParseArguments(c.args);
        std::string joined;
        // The arguments are joined only for the failure message, which is what tells the rows of
        // this loop apart.
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(p.options.has_value(), c.ok) << joined << p.error;
        if (!c.ok) {
            // Only a piece of the message is looked for, so the wording around it can change
            // without touching the table.
            EXPECT_NE(p.error.find(c.errorHas), std::string::npos) << joined << p.error;
        }
    }
    // Many options at once, to see that none disturbs another. The upper-case r.PDF must pass the
    // check on the report's ending and keep its spelling.
    const Parsed p = ParseArguments({"--port", "Com2", "--trace", "t.trace", "--report", "r.PDF",
                                     "--timeout", "7", "--record", "--lang", "en", "faults"});
    // This has to stop the test on failure, because the lines below dereference the options.
    ASSERT_TRUE(p.options);
    EXPECT_EQ(p.options->command, Command::kFaults);
    EXPECT_EQ(*p.options->port, "Com2");
    EXPECT_EQ(p.options->traceFile, "t.trace");
    EXPECT_EQ(p.options->reportFile, "r.PDF");
    EXPECT_EQ(p.options->timeoutSeconds, 7);
    EXPECT_TRUE(p.options->record);
    EXPECT_EQ(p.options->language, CatalogueLanguage::kEnglish);
}

TEST(CliTexts, ErrorBoxAddsAFullStopAsTheWindowDoes) {
    // The last character decides: one that sorts after '.' gets a full stop, others are left
    // alone. Here ')' is 0x29 and '.' is 0x2E, so nothing is added, while the 'i' of port.ini is
    // 0x69 and gets one.
    EXPECT_EQ(ErrorBoxText("Unable to open com port (win error code: 2)"),
              "Unable to open com port (win error code: 2)");
    EXPECT_EQ(ErrorBoxText("Cannot open file port.ini"), "Cannot open file port.ini.");
    EXPECT_EQ(ErrorBoxText("Done."), "Done.");
    EXPECT_EQ(ErrorBoxText("a-"), "a-");  // '-' sorts before '.'
    // The last byte of this UTF-8 text is 0x82, which is negative as a signed char and would then
    // sort before '.'. The full stop is expected, so the comparison must not treat it as negative.
    EXPECT_EQ(ErrorBoxText("Нет"), "Нет.");
    // With no last character to look at, the text stays empty.
    EXPECT_EQ(ErrorBoxText(""), "");
}

TEST(CliTexts, FirstLineIsWhatTheDescriptionSays) {
    EXPECT_EQ(DescriptionFirstLine(FaultCatalogueText(0x50)),
              "Электромагнитный клапан регулировки количества постоянно под напряжением");
    EXPECT_EQ(DescriptionFirstLine(FaultCatalogueText(0x51, CatalogueLanguage::kEnglish)),
              "Solenoid valve permanently energised, irreversible damage.");
    // A text without a line break comes back whole.
    EXPECT_EQ(DescriptionFirstLine("one line only"), "one line only");
}

// The unit's records as the dialogue hands them over: every non-zero record
// held, the first 15 with a button shown.
FaultRecords Records(const std::vector<std::pair<std::uint8_t, std::uint8_t>>& records) {
    FaultRecords r;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto [code, count] = records[i];
        // Only the first record sets this flag, and the later ones are still gathered. {0x00, 0}
        // followed by {0x52, 3} gives noneFound together with one held record. The check must come
        // before the skip below, which would otherwise pass over it.
        if (i == 0 && code == 0) r.noneFound = true;
        if (code == 0) continue;
        r.held.push_back({code, count});
        // The index is the position in the unit's list, with empty records counted, not the
        // position in held.
        if (i < 15 && code >= 0x50 && code <= 0x5E) r.shown.push_back({code, count});
    }
    return r;
}

TEST(CliTexts, OneEntryPerCodeWithTheLaterCount) {
    // Code 0x55 comes twice, with counts 1 and 4. It keeps its first place, ahead of 0x50, but
    // takes the count 4.
    const FaultAnswer a = MakeFaultAnswer(Records({{0x55, 1}, {0x50, 7}, {0x55, 4}}),
                                          CatalogueLanguage::kAsSpecified);
    ASSERT_EQ(a.faults.size(), 2u);
    EXPECT_EQ(a.faults[0].code, 0x55);
    EXPECT_EQ(a.faults[0].count, 4);
    EXPECT_EQ(a.faults[1].code, 0x50);
    EXPECT_EQ(a.faults[1].description, FaultCatalogueText(0x50));
}

// Records the window has no button for are faults all the same: an unknown
// code, or a known one past the 15th record. They are listed, give exit 1,
// and a clear that leaves one is not "cleared".
TEST(CliOutput, EveryRecordHeldIsListedAndCounts) {
    // Fifteen records of 0x20 fill indexes 0 to 14, so 0x57 lands at index 15, where it is held
    // but not shown. The answer merges the fifteen into one entry, hence the two expected codes.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> sixteenth(15, {0x20, 1});
    sixteenth.push_back({0x57, 2});
    const struct {
        const char* name;
        std::vector<std::pair<std::uint8_t, std::uint8_t>> records;
        std::vector<std::uint8_t> codes;
    } cases[] = {
        {"unknown code only", {{0x60, 1}}, {0x60}},
        {"0xFF", {{0xFF, 1}}, {0xFF}},
        {"a real fault in the 16th record", sixteenth, {0x20, 0x57}},
        {"first record empty, a later one not", {{0x00, 0}, {0x52, 3}}, {0x52}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Result r;
        r.identified = true;
        r.faults = MakeFaultAnswer(Records(c.records), CatalogueLanguage::kEnglish);
        std::vector<std::uint8_t> codes;
        for (const Fault& f : r.faults->faults) codes.push_back(f.code);
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(ExitCodeFor(r), 1);
        const std::string text = ResultText(r);
        // The row whose first record is empty has noneFound set, so this text must not hang on
        // that flag alone.
        EXPECT_EQ(text.find("Errors not found"), std::string::npos) << text;
        if (c.codes.front() == 0x60)
            EXPECT_NE(text.find("0x60    1  Unknown fault code 0x60\n"), std::string::npos) << text;
        // A clear the unit did not honour for such a record is no clear.
        r.clearedAt = WallClock::now();
        // The same records are read back after the clear. A clearing time is set, yet "cleared"
        // must be false, so it depends on what is still held.
        r.afterClear = MakeFaultAnswer(Records(c.records), CatalogueLanguage::kEnglish);
        EXPECT_NE(ResultJson(r).find("\"cleared\": false"), std::string::npos);
        EXPECT_EQ(ExitCodeFor(r), 1);
    }
    // The opposite case: a single empty record sets noneFound and leaves nothing held, which gives
    // exit 0 and the message.
    Result none;
    none.faults = MakeFaultAnswer(Records({{0x00, 0}}), CatalogueLanguage::kEnglish);
    EXPECT_EQ(ExitCodeFor(none), 0);
    EXPECT_NE(ResultText(none).find("Errors not found\n"), std::string::npos);
}

TEST(CliOutput, JsonParsesWithTheDocumentedKeys) {
    Result r;
    // Quotes, a backslash and, in the next field, control characters must be escaped in JSON. The
    // values are compared after parsing, so they also have to come back unchanged.
    r.port = "/dev/serial/by-id/usb-\"odd\"\\name";
    r.originalNumber = "0 281 \x01\t";
    r.serialNumber = "Серия";
    r.identified = true;
    r.faults = MakeFaultAnswer(Records({{0x57, 3}}), CatalogueLanguage::kAsSpecified);
    r.clearedAt = WallClock::now();
    r.afterClear = FaultAnswer{{}, true, {}};
    const std::string json = ResultJson(r);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json;
    const QJsonObject o = doc.object();
    EXPECT_EQ(o["original_number"].toString().toStdString(), r.originalNumber);
    EXPECT_EQ(o["serial_number"].toString(), QStringLiteral("Серия"));
    EXPECT_EQ(o["port"].toString().toStdString(), r.port);
    const QJsonObject f = o["faults"].toArray().at(0).toObject();
    EXPECT_EQ(f["code"].toInt(), 0x57);
    EXPECT_EQ(f["count"].toInt(), 3);
    EXPECT_EQ(f["description"].toString().toStdString(), FaultCatalogueText(0x57));
    EXPECT_TRUE(o["cleared"].toBool());
    EXPECT_TRUE(o["faults_after_clear"].toArray().isEmpty());
    // The test sets no start time, but the key must still hold a readable date and time.
    EXPECT_TRUE(QDateTime::fromString(o["started"].toString(), Qt::ISODateWithMs).isValid());
    // Keys in the documented order.
    EXPECT_LT(json.find("\"original_number\""), json.find("\"bosch_number\""));
    // Order is checked on the raw text because QJsonObject sorts its keys and would hide it.
    EXPECT_LT(json.find("\"bosch_number\""), json.find("\"faults\""));
    EXPECT_LT(json.find("\"faults\""), json.find("\"port\""));
    // The first reading still holds 0x57, yet the exit code is 0: once there is a reading after
    // the clear, that one decides. Adding 0x52 to it below turns the code to 1.
    EXPECT_EQ(ExitCodeFor(r), 0);

    r.afterClear->faults.push_back({0x52, 1, ""});
    EXPECT_EQ(ExitCodeFor(r), 1);
    Result identified;
    // Faults that were not read give null, which keeps them apart from the empty array of a
    // reading that found none.
    EXPECT_NE(ResultJson(identified).find("\"faults\": null"), std::string::npos);
    EXPECT_EQ(ExitCodeFor(identified), 0);
}

// What the unit sends is data: a control character in a field must not
// start a line of its own in the text, and bytes that are not UTF-8 (a port
// path in Latin-1) must not break the JSON document.
TEST(CliOutput, TextFromTheUnitCannotForgeLines) {
    Result r;
    r.originalNumber = "038130107D\\nBosch number: forged";  // a backslash stays visible
    r.serialNumber = "VP37\nBosch number: forged\r\x1b[2J";
    r.identified = true;
    r.faults = MakeFaultAnswer(Records({{0x57, 3}}), CatalogueLanguage::kEnglish);
    const std::string text = ResultText(r);
    // Fields left unset here still take their line. A raw line feed from the serial number would
    // make the count 6.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << text;  // 4 fields, 1 fault
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    // The line feed and carriage return become a backslash and a letter, and the escape character
    // becomes \x1B with upper-case digits, all on the field's one line.
    EXPECT_NE(text.find("Serial number: VP37\\nBosch number: forged\\r\\x1B[2J\n"),
              std::string::npos)
        << text;
    // The escape itself is escaped: the two lines differ.
    EXPECT_NE(text.find("Original number: 038130107D\\\\nBosch"), std::string::npos) << text;
}

TEST(CliOutput, JsonStaysValidWithBytesThatAreNotUtf8) {
    // Each byte that fits no valid sequence becomes one U+FFFD, and valid characters around it
    // survive. 0xE9 announces a longer sequence, but 't' cannot continue it, so 0xE9 is replaced
    // and 't' kept; the three bytes of the surrogate give three replacements.
    const struct {
        std::string in;
        QString expected;
    } cases[] = {
        {"/dev/ttyUSB-\xe9t\xe9", QStringLiteral("/dev/ttyUSB-\uFFFDt\uFFFD")},
        {"\xc3", QStringLiteral("\uFFFD")},                              // cut sequence at the end
        {"\xc3(", QStringLiteral("\uFFFD(")},                            // bad continuation
        {"\xed\xa0\x80", QStringLiteral("\uFFFD\uFFFD\uFFFD")},          // a surrogate
        {"\xc0\xaf", QStringLiteral("\uFFFD\uFFFD")},                    // overlong '/'
        {"Серия \xf0\x9f\x94\xa7", QStringLiteral("Серия \U0001F527")},  // kept as it is
    };
    for (const auto& c : cases) {
        // JsonString brings its own quotes, so only the key and the braces are added.
        const std::string json = "{\"v\": " + JsonString(c.in) + "}";
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << json;
        EXPECT_EQ(doc.object()["v"].toString(), c.expected) << json;
        // Decoding replaces bad bytes, so the round trip gives the same bytes only if the document
        // was valid UTF-8. This checks the output itself, apart from what the JSON parser accepts.
        EXPECT_TRUE(QString::fromUtf8(QByteArray::fromStdString(json)).toUtf8().toStdString() ==
                    json)
            << "not valid UTF-8: " << json;
    }
}

}  // namespace
}  // namespace vpdiag::cli
