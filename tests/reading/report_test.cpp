// The report's content, built without Qt: what each kind of reading puts in it.
#include <gtest/gtest.h>

#include "reading/report.h"
#include "reading/report_texts.h"

using namespace vpdiag;

namespace {

// A reading whose fault memory was not read and never cleared: faults and clears stay unset, so a
// test adds those it is about. The two-line address and the empty vehicle matter to the expected
// texts below: the address becomes two header lines, the vehicle gets no row. Changing a value
// here changes what several tests compare with.
Reading Sample() {
    Reading r;
    // 2026-03-01 13:00:00 UTC; finished comes 42 seconds later, so a report dated by the wrong one
    // of the two shows a different time.
    r.started = WallClock::time_point(std::chrono::seconds(1772370000));
    r.finished = r.started + std::chrono::seconds(42);
    r.toolVersion = "1.0.0";
    r.port = "/dev/ttyUSB0";
    r.portDescription = "FTDI FT232R USB UART";
    r.originalNumber = "0281 001 234";
    r.serialNumber = "1234567 8901";
    r.idNumber = "1037353311";
    r.boschNumber = "0 470 504 009";
    r.workshop = {"Pump Service Ltd", "1 Bench Road\nTown"};
    r.job = {"J. Smith", "", "AB 123"};
    return r;
}

TEST(Report, FaultSectionsForEachKindOfAnswer) {
    // One answer of the unit and what the report makes of it. faults is optional because "never
    // asked" and "asked, nothing stored" are different results, and an empty vector alone could
    // not tell them apart.
    struct Case {
        const char* name;
        std::optional<std::vector<Fault>> faults;
        std::string summary;
        std::vector<std::string> headings;
    };
    // No value gives "Not read", an empty vector "Errors not found", and two faults the count 2
    // with one section each. The first two have no sections at all, so only the summary tells them
    // apart.
    const Case cases[] = {
        {"not read", std::nullopt, "Not read", {}},
        {"unit holds none", std::vector<Fault>{}, "Errors not found", {}},
        {"two faults",
         std::vector<Fault>{{0x50, 7, "a"}, {0x5A, 2, "b"}},
         "Stored fault codes: 2",
         {"Fault 0x50", "Fault 0x5A"}},
    };
    for (const Case& c : cases) {
        // A fresh reading for each case, so no faults carry over from the one before.
        Reading r = Sample();
        r.faults = c.faults;
        const ReportDocument doc = BuildReport(r);
        EXPECT_EQ(doc.faultsSummary, c.summary) << c.name;
        // The headings are compared as a whole list, which checks their number and their order
        // along with the words.
        std::vector<std::string> headings;
        for (const auto& f : doc.faults) headings.push_back(f.heading);
        EXPECT_EQ(headings, c.headings) << c.name;
    }
}

// Every code the unit held is in the report; the ones the window has no
// button for say so, and a code the catalogue does not know is called unknown.
TEST(Report, CodesWithoutAButtonAreReportedAndSaySo) {
    Reading r = Sample();
    // The last field says whether the window has a button for the code. The text for 0x60 is made
    // here and stored in the reading as its description; the line about the button is added by
    // BuildReport.
    r.faults =
        std::vector<Fault>{{0x53, 2, "entry", true}, {0x60, 1, UnknownFaultText(0x60), false}};
    const ReportDocument doc = BuildReport(r);
    EXPECT_EQ(doc.faultsSummary, "Stored fault codes: 2");
    // Stops the test if a fault was dropped, as the indexing below would then run past the end.
    ASSERT_EQ(doc.faults.size(), 2u);
    EXPECT_TRUE(doc.faults[0].note.empty());
    const std::string text = RenderText(doc);
    // The leading line break ties the heading to the start of a line, and the unbroken string
    // fixes the order inside a section: heading, count, note, description.
    EXPECT_NE(text.find("\nFault 0x60\nOccurrences: 1\nThe window shows no button for this code.\n"
                        "Unknown fault code 0x60\n"),
              std::string::npos)
        << text;

    // Only two texts are replaced. The description of 0x60 was already fixed in English when the
    // reading was filled, so new texts can change the note but are not expected to reach that
    // description.
    ReportTexts t;
    t.unknownFault = "Код %1 неизвестен";
    t.noButton = "Кнопки нет.";
    EXPECT_EQ(UnknownFaultText(0xFF, t), "Код 0xFF неизвестен");
    EXPECT_EQ(BuildReport(r, t).faults[1].note, "Кнопки нет.");
}

TEST(Report, HoldsEverythingTheReadingHas) {
    Reading r = Sample();
    // The catalogue's lines keep their blank line and their runs of blanks.
    r.faults = std::vector<Fault>{{0x53, 12, "Описание:  датчик\n\nПричины: обрыв"}};
    // Within the reading's 42 seconds, and different from both its start and its end, so the
    // clearing's time cannot be mistaken for either.
    r.clears = {r.started + std::chrono::seconds(30)};
    const ReportDocument doc = BuildReport(r);

    EXPECT_EQ(doc.identification, (std::vector<ReportRow>{{"Original number", "0281 001 234"},
                                                          {"Serial number", "1234567 8901"},
                                                          {"Id number", "1037353311"},
                                                          {"Bosch number", "0 470 504 009"}}));
    EXPECT_EQ(doc.header, (std::vector<std::string>{"Pump Service Ltd", "1 Bench Road", "Town"}));
    // Two rows for three job fields: the empty vehicle is left out, not printed as a caption
    // without a value.
    EXPECT_EQ(doc.job,
              (std::vector<ReportRow>{{"Customer", "J. Smith"}, {"Registration", "AB 123"}}));
    ASSERT_EQ(doc.meta.size(), 3u);
    // The report is dated by the end of the reading. The expected text is computed, not written
    // out, because local time depends on the machine's time zone.
    EXPECT_EQ(doc.meta[0].second, LocalTimeText(r.finished));
    EXPECT_EQ(doc.meta[1], (ReportRow{"Tool version", "1.0.0"}));
    EXPECT_EQ(doc.meta[2], (ReportRow{"Port", "/dev/ttyUSB0 (FTDI FT232R USB UART)"}));
    ASSERT_EQ(doc.faults.size(), 1u);
    EXPECT_EQ(doc.faults[0].count, "Occurrences: 12");
    // Split at each line break: the two in a row give an empty element in the middle, and the two
    // blanks after the colon stay two.
    EXPECT_EQ(doc.faults[0].description,
              (std::vector<std::string>{"Описание:  датчик", "", "Причины: обрыв"}));
    EXPECT_EQ(doc.clears, std::vector<std::string>{LocalTimeText(r.clears[0])});

    const std::string text = RenderText(doc);
    for (const char* expected :
         {"Original number: 0281 001 234\n", "Bosch number: 0 470 504 009\n", "Fault 0x53\n",
          "Occurrences: 12\n", "Описание:  датчик\n\nПричины: обрыв\n", "Registration: AB 123\n"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
}

// The default texts are the report as it has always been written, byte for
// byte: what the window's "As specified" and every caller without a
// translator get.
TEST(Report, DefaultTextsGiveTheReportAsItHasAlwaysBeen) {
    Reading r = Sample();
    r.faults = std::vector<Fault>{{0x53, 12, "Описание:  датчик\n\nПричины: обрыв"}};
    // Equality over the whole text also fixes what searches for single lines miss: one blank line
    // between sections, no line for the empty vehicle, no note for a fault that doesn't set the
    // button field, and a single line break at the end.
    EXPECT_EQ(RenderText(BuildReport(r)),
              "Pump Service Ltd\n1 Bench Road\nTown\n\n"
              "Diagnosis report\n================\n"
              "Date: " +
                  LocalTimeText(r.finished) +
                  "\n"
                  "Tool version: 1.0.0\n"
                  "Port: /dev/ttyUSB0 (FTDI FT232R USB UART)\n"
                  "Customer: J. Smith\nRegistration: AB 123\n\n"
                  "Identification\n"
                  "Original number: 0281 001 234\nSerial number: 1234567 8901\n"
                  "Id number: 1037353311\nBosch number: 0 470 504 009\n\n"
                  "Fault codes\nStored fault codes: 1\n\n"
                  "Fault 0x53\nOccurrences: 12\nОписание:  датчик\n\nПричины: обрыв\n\n"
                  "Fault memory cleared\nNone\n");
}

// Every word around the data comes from the texts given: none of the
// defaults is left, the numbers go where a translation puts its "%1", and
// the title's underline is as long as its letters, not its UTF-8 bytes.
TEST(Report, EveryTextComesFromTheTextsGiven) {
    // The texts not set here keep their defaults, which does no harm: the messages about saving
    // are not part of a report, and no fault below is unknown or without a button.
    ReportTexts t;
    t.title = "Отчёт";
    t.date = "Дата";
    t.toolVersion = "Версия";
    t.port = "Порт";
    t.customer = "Клиент";
    t.vehicle = "Автомобиль";
    t.registration = "Госномер";
    t.identification = "Идентификация";
    t.identCaptions = {"Ориг", "Сер", "ИД", "Бош"};
    t.faults = "Ошибки";
    t.notRead = "Не читались";
    t.noneFound = "Не найдены";
    // The three numbered texts have "%1" at the start, in the middle and at the end, giving "2
    // кодов", "Код 0x53 ошибки" and "Повторений: 12".
    t.storedCount = "%1 кодов";
    t.fault = "Код %1 ошибки";
    t.occurrences = "Повторений: %1";
    t.clears = "Стирание";
    t.noClears = "Нет";
    // Searched for as plain substrings, case included, so "Fault" covers the section titles and
    // the fault headings at once. The reading's own data must not contain any of these words, or
    // the test fails without a default being left.
    const std::vector<std::string> defaults = {"Diagnosis report",
                                               "Date",
                                               "Tool version",
                                               "Port",
                                               "Customer",
                                               "Vehicle",
                                               "Registration",
                                               "Identification",
                                               "Original number",
                                               "Serial number",
                                               "Id number",
                                               "Bosch number",
                                               "Fault",
                                               "Not read",
                                               "Errors not found",
                                               "Stored",
                                               "Occurrences",
                                               "None"};

    Reading r = Sample();
    // Without a vehicle its row would be missing and its caption would go unchecked.
    r.job.vehicle = "Golf";
    r.faults = std::vector<Fault>{{0x53, 12, "x"}, {0x5A, 1, "y"}};
    const std::string text = RenderText(BuildReport(r, t));
    // "Отчёт" is five letters but ten bytes in UTF-8; the line breaks on both sides of "====="
    // allow exactly five signs.
    for (const char* expected :
         {"\nОтчёт\n=====\n", "Дата: ", "Версия: 1.0.0\n", "Порт: /dev/ttyUSB0",
          "Клиент: J. Smith\n", "Автомобиль: Golf\n", "Госномер: AB 123\n",
          "\nИдентификация\nОриг: 0281 001 234\n", "Сер: 1234567 8901\n", "ИД: 1037353311\n",
          "Бош: 0 470 504 009\n", "\nОшибки\n2 кодов\n", "\nКод 0x53 ошибки\nПовторений: 12\nx\n",
          "\nКод 0x5A ошибки\nПовторений: 1\ny\n", "\nСтирание\nНет\n"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
    for (const auto& word : defaults) EXPECT_EQ(text.find(word), std::string::npos) << word;

    // A report with stored faults shows neither of these two texts, so they are checked on their
    // own: first an empty list, then no list.
    r.faults = std::vector<Fault>{};
    EXPECT_EQ(BuildReport(r, t).faultsSummary, "Не найдены");
    r.faults.reset();
    EXPECT_EQ(BuildReport(r, t).faultsSummary, "Не читались");
}

TEST(Report, TimesAsText) {
    const auto t = WallClock::time_point(std::chrono::milliseconds(1772370000123));
    EXPECT_EQ(UtcIsoText(t), "2026-03-01T13:00:00.123Z");
    // One millisecond before the epoch. The seconds have to be rounded down, to 23:59:59 with 999
    // ms left over; rounding toward zero would give 00:00:00 and a negative fraction.
    EXPECT_EQ(UtcIsoText(WallClock::time_point(std::chrono::milliseconds(-1))),
              "1969-12-31T23:59:59.999Z");
    EXPECT_EQ(FaultCodeText(0x5A), "0x5A");
}

// The report's words in a language straight from the table built from
// i18n/*.ts, as a front end without Qt gives them: every one of them
// translated in Russian (none forgotten in the .ts files), English the
// source texts, as specified the defaults.
TEST(Report, TextsInALanguageComeFromTheTranslationsTable) {
    const ReportTexts defaults;
    EXPECT_EQ(TranslatedReportTexts(UiLanguage::kAsSpecified), defaults);
    EXPECT_EQ(TranslatedReportTexts(UiLanguage::kEnglish), defaults);
    const ReportTexts ru = TranslatedReportTexts(UiLanguage::kRussian);
    EXPECT_EQ(ru.title, "Отчёт о диагностике");
    EXPECT_EQ(ru.identCaptions[3], "Номер Bosch");
    // Pointers to members let one loop read the same field from both sets of texts, with its name
    // for the failure message. A text added to ReportTexts is checked only once it is listed here;
    // identCaptions is an array and has its own loop below.
    const std::pair<const char*, std::string ReportTexts::*> fields[] = {
        {"title", &ReportTexts::title},
        {"date", &ReportTexts::date},
        {"toolVersion", &ReportTexts::toolVersion},
        {"port", &ReportTexts::port},
        {"customer", &ReportTexts::customer},
        {"vehicle", &ReportTexts::vehicle},
        {"registration", &ReportTexts::registration},
        {"identification", &ReportTexts::identification},
        {"faults", &ReportTexts::faults},
        {"notRead", &ReportTexts::notRead},
        {"noneFound", &ReportTexts::noneFound},
        {"storedCount", &ReportTexts::storedCount},
        {"fault", &ReportTexts::fault},
        {"occurrences", &ReportTexts::occurrences},
        {"unknownFault", &ReportTexts::unknownFault},
        {"noButton", &ReportTexts::noButton},
        {"clears", &ReportTexts::clears},
        {"noClears", &ReportTexts::noClears},
        {"badExtension", &ReportTexts::badExtension},
        {"cannotSave", &ReportTexts::cannotSave},
        {"pdfFailed", &ReportTexts::pdfFailed},
    };
    for (const auto& [name, field] : fields) {
        // A text equal to the default counts as forgotten, so a translation that happens to match
        // the English would fail too. The marks are then compared as present or absent in both:
        // losing "%1" fails, and so does adding a "%2" the default lacks.
        EXPECT_NE(ru.*field, defaults.*field) << name;
        // The places for the numbers and names survive the translation.
        for (const char* mark : {"%1", "%2"})
            EXPECT_EQ((defaults.*field).find(mark) == std::string::npos,
                      (ru.*field).find(mark) == std::string::npos)
                << name << " " << mark;
    }
    for (std::size_t i = 0; i < ru.identCaptions.size(); ++i)
        EXPECT_NE(ru.identCaptions[i], defaults.identCaptions[i]) << i;
}

}  // namespace
