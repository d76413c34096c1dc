// The report in the Qt window: its texts from the translators the window
// installs (the real i18n/*.ts), and its printout through QPainter, read
// back from a PDF printer with pdftotext.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app/report_texts_qt.h"
#include "i18n/translations.h"
#include "reading/report_files.h"
#include "reading/report_print.h"

using namespace vpdiag;

namespace {

Reading Sample() {
    Reading r;
    r.started = WallClock::time_point(std::chrono::seconds(1772370000));
    r.finished = r.started + std::chrono::seconds(42);
    r.toolVersion = "1.0.0";
    r.port = "Demo";
    r.portDescription = "built-in demo pump";
    r.originalNumber = "<b>A&B</b>\nsecond line";
    r.serialNumber = "1234567 8901";
    r.idNumber = "1037353311";
    r.boschNumber = "0 470 504 009";
    std::string longText = "Датчик положения дозатора";
    for (int i = 1; i <= 70; ++i) longText += "\n- причина " + std::to_string(i);
    r.faults = std::vector<Fault>{{0x50, 7, longText}, {0x5A, 2, "Напряжение питания <низкое>"}};
    r.clears = {r.started + std::chrono::seconds(40)};
    r.workshop = {"Насосный участок", "Street 1"};
    r.job = {"Иванов", "Golf IV TDI", "A 123 BC"};
    return r;
}

QString PdfText(const QString& pdf, int page = 0) {
    QStringList args{QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (page > 0) args << "-f" << QString::number(page) << "-l" << QString::number(page);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), args << pdf << QStringLiteral("-"));
    if (!text.waitForFinished(60000) || text.exitCode() != 0) return {};
    return QString::fromUtf8(text.readAllStandardOutput()).simplified();
}

// What "Print…" sends to the printer, caught as a PDF file: the pages of the
// saved PDF, page for page.
TEST(ReportQt, PrintingDrawsThePagesOfTheReport) {
    QTemporaryDir dir;
    const ReportLayout layout = LayOutReport(Sample());
    ASSERT_GE(layout.pages.size(), 2u);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
    ASSERT_TRUE(PrintReport(layout, printer));
    for (std::size_t i = 0; i < layout.pages.size(); ++i) {
        const QString page = PdfText(printer.outputFileName(), static_cast<int>(i) + 1);
        for (const TextRun& run : layout.pages[i].texts)
            EXPECT_TRUE(page.contains(QString::fromStdString(run.text).simplified()))
                << "page " << i + 1 << ": " << run.text << "\n"
                << page.toStdString();
    }
    EXPECT_TRUE(
        PdfText(printer.outputFileName(), static_cast<int>(layout.pages.size()) + 1).isEmpty());

    // Where the layout put the title, the printout has it: its first word
    // starts and its last word ends where the layout's run does (poppler's
    // word boxes, in points).
    QProcess boxes;
    boxes.start(
        QStringLiteral("pdftotext"),
        {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
         QStringLiteral("1"), printer.outputFileName(), QStringLiteral("-")});
    ASSERT_TRUE(boxes.waitForFinished(60000));
    const QString html = QString::fromUtf8(boxes.readAllStandardOutput());
    const auto box = [&html](const char* word) {
        const QRegularExpression re(
            QString::fromLatin1(
                R"re(<word xMin="([0-9.]+)" yMin="[0-9.]+" xMax="([0-9.]+)"[^>]*>%1<)re")
                .arg(QLatin1String(word)));
        const QRegularExpressionMatch m = re.match(html);
        return m.hasMatch() ? std::pair{m.captured(1).toDouble(), m.captured(2).toDouble()}
                            : std::pair{-1.0, -1.0};
    };
    const TextRun& title = layout.pages[0].texts.at(2);
    ASSERT_EQ(title.text, "Diagnosis report");
    EXPECT_NEAR(box("Diagnosis").first, title.x, 1.0) << html.toStdString();
    EXPECT_NEAR(box("report").second, title.x + title.width, 1.0) << html.toStdString();
}

// The report in the language of the translators installed, as the window and
// vpdiag-cli install them: Russian through and through, English as the
// source texts, and no translator ("As specified") as it has always been.
TEST(ReportQt, FollowsTheInstalledLanguage) {
    Reading none = Sample();
    none.faults = std::vector<Fault>{};
    none.clears.clear();
    const auto text = [](const Reading& r) { return RenderText(BuildReport(r, QtReportTexts())); };
    const std::string asSpecified = text(Sample());
    const std::string asSpecifiedNone = text(none);
    ASSERT_EQ(asSpecified, RenderText(BuildReport(Sample())));

    Translators translators;
    translators.Install(UiLanguage::kRussian);
    ASSERT_TRUE(translators.OwnInstalled());
    // Qt's translators and the table without Qt give the same words.
    EXPECT_EQ(QtReportTexts(), TranslatedReportTexts(UiLanguage::kRussian));
    const QString ru = QString::fromStdString(text(Sample()));
    for (const char* expected :
         {"\nОтчёт о диагностике\n===================\nДата: ", "\nВерсия программы: 1.0.0\n",
          "\nПорт: Demo (built-in demo pump)\n", "\nКлиент: Иванов\n",
          "\nАвтомобиль: Golf IV TDI\n", "\nГосномер: A 123 BC\n", "\n\nИдентификация\n",
          "\n\nКоды ошибок\nКодов ошибок в памяти: 2\n",
          "\n\nКод ошибки 0x50\nПовторений: 7\nДатчик положения дозатора\n",
          "\n\nКод ошибки 0x5A\nПовторений: 2\n", "\n\nСтирание памяти ошибок\n"}) {
        EXPECT_TRUE(ru.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                              << ru.toStdString();
    }
    for (const char* english :
         {"Diagnosis", "Date", "Tool version", "Port", "Customer", "Vehicle", "Registration",
          "Identification", "number", "Fault", "Stored", "Occurrences", "cleared", "None"}) {
        EXPECT_FALSE(ru.contains(QLatin1String(english))) << english << "\n" << ru.toStdString();
    }
    // The identification's captions and "Errors not found" as the window
    // shows them in Russian (its captions carry blanks for the layout).
    const std::pair<const char*, std::string Reading::*> captions[] = {
        {"Original number", &Reading::originalNumber},
        {"Serial number  ", &Reading::serialNumber},
        {"Id number ", &Reading::idNumber},
        {"Bosch number  ", &Reading::boschNumber}};
    for (const auto& [window, member] : captions) {
        const QString caption = QCoreApplication::translate("Form1", window).trimmed();
        EXPECT_FALSE(caption.startsWith(QLatin1String(window))) << window;
        EXPECT_TRUE(ru.contains(caption + ": " + QString::fromStdString(Sample().*member)))
            << window;
    }
    const QString ruNone = QString::fromStdString(text(none));
    EXPECT_TRUE(ruNone.contains(QStringLiteral("\nКоды ошибок\n") +
                                QCoreApplication::translate("Form1", "Errors not found") +
                                QStringLiteral("\n")))
        << ruNone.toStdString();
    EXPECT_TRUE(ruNone.contains(QStringLiteral("\nСтирание памяти ошибок\nНе выполнялось\n")));
    // The saved PDF is laid out from the same texts, and so are the messages.
    QTemporaryDir dir;
    const std::string pdf = dir.filePath(QStringLiteral("ru.pdf")).toStdString();
    ASSERT_EQ(SaveReport(Sample(), pdf, QtReportTexts()), "");
    const QString pdfText = PdfText(QString::fromStdString(pdf));
    for (const char* expected : {"Отчёт о диагностике", "Номер Bosch", "Код ошибки 0x5A",
                                 "Повторений: 2", "Стирание памяти ошибок"}) {
        EXPECT_TRUE(pdfText.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                   << pdfText.toStdString();
    }
    EXPECT_FALSE(pdfText.contains(QLatin1String("Diagnosis report")));
    const std::string refused = SaveReport(Sample(), "x.doc", QtReportTexts());
    EXPECT_EQ(refused.find("Cannot"), std::string::npos) << refused;
    EXPECT_NE(refused.find("x.doc"), std::string::npos) << refused;
    // The JSON's keys are a file format: the same in every language.
    EXPECT_EQ(ReportJsonText(Sample()).find("Отчёт"), std::string::npos);

    // English: the source texts, so the same report as with no translator.
    translators.Install(UiLanguage::kEnglish);
    ASSERT_TRUE(translators.OwnInstalled());
    EXPECT_EQ(text(Sample()), asSpecified);
    EXPECT_EQ(text(none), asSpecifiedNone);

    translators.Remove();
    EXPECT_EQ(text(Sample()), asSpecified);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
