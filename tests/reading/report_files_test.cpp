// Reports written as files and read back as a user's tools read them: the
// PDF through poppler's pdftotext, the JSON through a JSON Schema validator.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

#include "i18n/translations.h"
#include "reading/report_qt.h"

using namespace vpdiag;

namespace {

const char kHostile[] = "<b>A&B</b> \"q\" 'x', =1+2";

Reading Sample() {
    Reading r;
    r.started = WallClock::time_point(std::chrono::seconds(1772370000));
    r.finished = r.started + std::chrono::seconds(42);
    r.toolVersion = "1.0.0";
    r.port = "Demo";
    r.portDescription = "built-in demo pump";
    r.originalNumber = std::string(kHostile) + "\nsecond line";
    r.serialNumber = "1234567 8901";
    r.idNumber = "1037353311";
    r.boschNumber = "0 470 504 009";
    r.faults =
        std::vector<Fault>{{0x50, 7, "Датчик положения дозатора\nВозможные причины: обрыв провода"},
                           {0x5A, 2, "Напряжение питания <низкое> & нестабильное"}};
    r.clears = {r.started + std::chrono::seconds(40)};
    r.workshop = {"Насосный участок", "Street 1"};
    r.job = {"Иванов", "Golf IV TDI", "A 123 BC"};
    return r;
}

QByteArray Slurp(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ReportFiles : public ::testing::Test {
  protected:
    QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir_;
};

TEST_F(ReportFiles, PdfHoldsTheFieldsTheCodesAndTheDescriptions) {
    const QString pdf = Path("report.pdf");
    const QString error = SaveReport(Sample(), pdf);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_TRUE(Slurp(pdf).startsWith("%PDF-"));

    QProcess text;
    text.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000)) << "pdftotext (poppler-utils) missing?";
    ASSERT_EQ(text.exitCode(), 0);
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    for (const char* expected : {"Diagnosis report",
                                 "Original number",
                                 "Serial number",
                                 "Id number",
                                 "Bosch number",
                                 "1234567 8901",
                                 "1037353311",
                                 "0 470 504 009",
                                 kHostile,
                                 "second line",
                                 "Fault 0x50",
                                 "Occurrences: 7",
                                 "Датчик положения дозатора",
                                 "Возможные причины: обрыв провода",
                                 "Fault 0x5A",
                                 "Напряжение питания <низкое> & нестабильное",
                                 "Насосный участок",
                                 "Иванов",
                                 "A 123 BC",
                                 "Demo (built-in demo pump)",
                                 "Fault memory cleared"}) {
        EXPECT_TRUE(out.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                               << out.toStdString();
    }
}

// What "Print…" sends to the printer, caught as a PDF file.
TEST_F(ReportFiles, PrintingLaysOutTheSameReport) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(Path("printed.pdf"));
    PrintReport(Sample(), printer);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                             Path("printed.pdf"), QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    for (const char* expected : {"Diagnosis report", "0 470 504 009", "Fault 0x5A",
                                 "Датчик положения дозатора", kHostile}) {
        EXPECT_TRUE(out.contains(QString::fromUtf8(expected))) << expected;
    }
}

TEST_F(ReportFiles, JsonValidatesAgainstTheDocumentedSchemaAndKeepsTexts) {
    Reading noFaults = Sample();
    noFaults.faults = std::vector<Fault>{};
    Reading notRead = Sample();
    notRead.faults.reset();
    notRead.clears.clear();
    const std::pair<const char*, Reading> cases[] = {
        {"faults.json", Sample()}, {"none.json", noFaults}, {"unread.json", notRead}};
    QStringList files;
    for (const auto& [name, reading] : cases) {
        ASSERT_TRUE(SaveReport(reading, Path(name)).isEmpty());
        files << Path(name);
    }
    // And one that must not pass, so that a validator that accepts anything
    // cannot pass this test.
    QJsonObject broken = QJsonDocument::fromJson(Slurp(files[0])).object();
    broken.remove(QStringLiteral("identification"));
    {
        QFile f(Path("broken.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(broken).toJson());
    }

    const char* script =
        "import json, sys, jsonschema\n"
        "schema = json.load(open(sys.argv[1]))\n"
        "jsonschema.Draft202012Validator.check_schema(schema)\n"
        "v = jsonschema.Draft202012Validator(schema)\n"
        "for f in sys.argv[2:]:\n"
        "    errors = list(v.iter_errors(json.load(open(f, encoding='utf-8'))))\n"
        "    print(f, 'valid' if not errors else 'invalid: ' + errors[0].message)\n";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QStringLiteral("-c"), QString::fromLatin1(script),
                             QStringLiteral(VPDIAG_REPORT_SCHEMA)} +
                     files + QStringList{Path("broken.json")});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QStringList lines =
        QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(lines[i].endsWith(" valid")) << lines[i].toStdString();
    EXPECT_TRUE(lines[3].contains(" invalid: ")) << lines[3].toStdString();

    const QJsonObject json = QJsonDocument::fromJson(Slurp(files[0])).object();
    EXPECT_EQ(json["identification"]["originalNumber"].toString().toStdString(),
              std::string(kHostile) + "\nsecond line");
    EXPECT_EQ(json["faults"][1]["codeText"].toString(), QStringLiteral("0x5A"));
    EXPECT_EQ(json["faults"][1]["count"].toInt(), 2);
    EXPECT_TRUE(QJsonDocument::fromJson(Slurp(files[2])).object()["faults"].isNull());
}

TEST_F(ReportFiles, PlainTextIsUtf8WithTheUnitsTextsVerbatim) {
    ASSERT_TRUE(SaveReport(Sample(), Path("report.txt")).isEmpty());
    const QString text = QString::fromUtf8(Slurp(Path("report.txt")));
    EXPECT_TRUE(text.contains(
        QStringLiteral("Original number: %1\nsecond line").arg(QString::fromUtf8(kHostile))));
    EXPECT_TRUE(text.contains(QStringLiteral("Напряжение питания <низкое> & нестабильное")));
}

TEST_F(ReportFiles, FailuresGiveAMessageAndLeaveNoHalfFile) {
    // An unknown extension, and a folder that does not exist.
    QString error = SaveReport(Sample(), Path("report.doc"));
    EXPECT_TRUE(error.contains(QLatin1String(".pdf"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(Path("report.doc")));
    error = SaveReport(Sample(), Path("missing/report.pdf"));
    EXPECT_TRUE(error.contains(Path("missing/report.pdf"))) << error.toStdString();

    // A full disk: no file of this process may grow past 512 bytes, less than any
    // of these reports. The earlier report stays whole.
    for (const char* name : {"old.pdf", "old.json", "old.txt"}) {
        const QString path = Path(name);
        ASSERT_TRUE(SaveReport(Sample(), path).isEmpty());
        const QByteArray before = Slurp(path);
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tight = old;
        tight.rlim_cur = 512;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
        Reading changed = Sample();
        changed.serialNumber = "CHANGED";
        error = SaveReport(changed, path);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
        std::signal(SIGXFSZ, previous);
        EXPECT_TRUE(error.contains(path)) << name << ": " << error.toStdString();
        EXPECT_EQ(Slurp(path), before) << name;
    }
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files).size(), 3);  // no temporary left
}

QString PdfText(const QString& pdf) {
    QProcess text;
    text.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    if (!text.waitForFinished(60000) || text.exitCode() != 0) return {};
    return QString::fromUtf8(text.readAllStandardOutput());
}

// The report in the language of the translators installed, as the window and
// vpdiag-cli install them: Russian through and through, English as the
// source texts, and no translator ("As specified") as it has always been.
TEST_F(ReportFiles, FollowsTheInstalledLanguage) {
    Reading none = Sample();
    none.faults = std::vector<Fault>{};
    none.clears.clear();
    const auto save = [this](const Reading& r, const char* name) {
        EXPECT_TRUE(SaveReport(r, Path(name)).isEmpty()) << name;
        return QString::fromUtf8(Slurp(Path(name)));
    };
    const QString asSpecified = save(Sample(), "as-specified.txt");
    const QString asSpecifiedNone = save(none, "as-specified-none.txt");
    const QJsonObject asSpecifiedJson = ReportJson(Sample());
    ASSERT_TRUE(asSpecified.startsWith(QStringLiteral("Насосный участок\nStreet 1\n\nDiagnosis")));

    Translators translators;
    translators.Install(UiLanguage::kRussian);
    ASSERT_TRUE(translators.OwnInstalled());
    const QString ru = save(Sample(), "ru.txt");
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
    const QString ruNone = save(none, "ru-none.txt");
    EXPECT_TRUE(ruNone.contains(QStringLiteral("\nКоды ошибок\n") +
                                QCoreApplication::translate("Form1", "Errors not found") +
                                QStringLiteral("\n")))
        << ruNone.toStdString();
    EXPECT_TRUE(ruNone.contains(QStringLiteral("\nСтирание памяти ошибок\nНе выполнялось\n")));
    // The PDF and its printout are laid out from the same texts.
    ASSERT_TRUE(SaveReport(Sample(), Path("ru.pdf")).isEmpty());
    const QString pdf = PdfText(Path("ru.pdf"));
    for (const char* expected : {"Отчёт о диагностике", "Номер Bosch", "Код ошибки 0x5A",
                                 "Повторений: 2", "Стирание памяти ошибок"}) {
        EXPECT_TRUE(pdf.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                               << pdf.toStdString();
    }
    EXPECT_FALSE(pdf.contains(QLatin1String("Diagnosis report")));
    // The JSON's keys are a file format: the same in every language.
    EXPECT_EQ(ReportJson(Sample()), asSpecifiedJson);

    // English: the source texts, so the same report as with no translator.
    translators.Install(UiLanguage::kEnglish);
    ASSERT_TRUE(translators.OwnInstalled());
    EXPECT_EQ(save(Sample(), "en.txt"), asSpecified);
    EXPECT_EQ(save(none, "en-none.txt"), asSpecifiedNone);

    translators.Remove();
    EXPECT_EQ(save(Sample(), "again.txt"), asSpecified);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
