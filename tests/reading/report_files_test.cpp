// Reports written as files and read back as a user's tools read them: the
// PDF through poppler's pdftotext and pdfinfo, the JSON through a JSON Schema
// validator. No toolkit: what the command line and both windows write.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "reading/report_files.h"
#include "reading/report_texts.h"

using namespace vpdiag;
namespace fs = std::filesystem;

namespace {

const char kHostile[] = "<b>A&B</b> \"q\" 'x', =1+2 (\\) %2";

// A description long enough to need a second page: numbered lines, the last
// one known.
std::string LongDescription() {
    std::string text = "Начало описания";
    for (int i = 1; i <= 70; ++i) text += "\n- Возможная причина номер " + std::to_string(i);
    return text + "\nКонец описания";
}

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
                           {0x5A, 2, "Напряжение питания <низкое> & нестабильное"},
                           {0x60, 1, "Unknown fault code 0x60", false}};
    r.clears = {r.started + std::chrono::seconds(40)};
    r.workshop = {"Насосный участок", "Street 1\nTown"};
    r.job = {"Иванов", "Golf IV TDI", "A 123 BC"};
    return r;
}

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct Output {
    int status = -1;
    std::string out;
};

// A program's standard output (its errors go to `err` when given).
Output Capture(const std::string& command) {
    Output run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    run.status = pclose(pipe);
    return run;
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The PDF's text as pdftotext reads it; its complaints (a broken ToUnicode
// map, say) in `warnings`.
std::string PdfText(const fs::path& pdf, std::string* warnings = nullptr, int page = 0) {
    const fs::path err = pdf.string() + ".err";
    std::string range =
        page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : std::string();
    const Output run =
        Capture("pdftotext -enc UTF-8" + range + " " + Quoted(pdf) + " - 2>" + Quoted(err));
    EXPECT_EQ(run.status, 0) << "pdftotext (poppler-utils) missing?";
    if (warnings) *warnings = Slurp(err);
    return run.out;
}

int PdfPages(const fs::path& pdf) {
    const std::string info = Capture("pdfinfo " + Quoted(pdf)).out;
    const std::size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// Blanks and line ends as one blank, so that a line the layout wrapped reads
// as it was written.
std::string Flat(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\f' || c == '\t' || c == '\r';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    return out;
}

class ReportFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/vpdiag-report-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }
    fs::path Path(const char* name) const { return dir_ / name; }
    fs::path dir_;
};

TEST_F(ReportFiles, PdfHoldsEverythingAndReadsBackAsText) {
    Reading reading = Sample();
    reading.faults->push_back({0x53, 12, LongDescription()});
    const fs::path pdf = Path("report.pdf");
    const std::string error = SaveReport(reading, pdf.string());
    ASSERT_EQ(error, "");
    ASSERT_EQ(Slurp(pdf).rfind("%PDF-", 0), 0u);

    std::string warnings;
    const std::string text = PdfText(pdf, &warnings);
    // The fonts' maps from codes to text are sound: poppler has nothing to
    // say about them.
    EXPECT_EQ(warnings, "");
    const std::string flat = Flat(text);
    for (const char* expected :
         {"Насосный участок",
          "Street 1",
          "Town",
          "Diagnosis report",
          "Date",
          "Tool version 1.0.0",
          "Port Demo (built-in demo pump)",
          "Customer Иванов",
          "Vehicle Golf IV TDI",
          "Registration A 123 BC",
          "Identification",
          "Original number",
          kHostile,
          "second line",
          "Serial number 1234567 8901",
          "Id number 1037353311",
          "Bosch number 0 470 504 009",
          "Fault codes",
          "Stored fault codes: 4",
          "Fault 0x50 Occurrences: 7",
          "Датчик положения дозатора Возможные причины: обрыв провода",
          "Fault 0x5A Occurrences: 2",
          "Напряжение питания <низкое> & нестабильное",
          "Fault 0x60 Occurrences: 1 The window shows no button for this code. Unknown fault "
          "code 0x60",
          "Fault 0x53 Occurrences: 12 Начало описания",
          "Fault memory cleared"}) {
        EXPECT_NE(flat.find(expected), std::string::npos) << expected << "\n" << text;
    }
    // The long description goes on onto the next page, every line of it.
    const int pages = PdfPages(pdf);
    ASSERT_GE(pages, 2);
    const std::string last = Flat(PdfText(pdf, nullptr, pages));
    EXPECT_NE(last.find("Конец описания"), std::string::npos) << last;
    EXPECT_EQ(Flat(PdfText(pdf, nullptr, 1)).find("Конец описания"), std::string::npos);
    for (int i = 1; i <= 70; ++i) {
        const std::string line = "- Возможная причина номер " + std::to_string(i) + " ";
        EXPECT_NE(flat.find(line), std::string::npos) << line;
    }
    // The pages as laid out: as many, and the PDF's title is the report's.
    EXPECT_EQ(pages, static_cast<int>(LayOutReport(reading).pages.size()));
    EXPECT_NE(Capture("pdfinfo " + Quoted(pdf)).out.find("Title:           Diagnosis report"),
              std::string::npos);
}

// The report's words from a translation: a table standing in for the
// Russian .ts file here (the real one is checked with the Qt translators).
TEST_F(ReportFiles, TheTextsGivenAreTheReportsWords) {
    const std::map<std::string, std::string> russian = {
        {"Diagnosis report", "Отчёт о диагностике"},
        {"Fault %1", "Код ошибки %1"},
        {"Occurrences: %1", "Повторений: %1"},
        {"Bosch number", "Номер Bosch"},
        {"Cannot save the report to \"%1\": %2", "Не удалось сохранить отчёт в «%1»: %2"},
        {"Cannot save the report as \"%1\": choose a name ending in .pdf, .txt or .json.",
         "Нельзя сохранить отчёт как «%1»"}};
    std::vector<std::string> contexts;
    const ReportTexts texts =
        TranslatedReportTexts([&](std::string_view context, std::string_view source) {
            contexts.emplace_back(context);
            const auto it = russian.find(std::string(source));
            return it == russian.end() ? std::string(source) : it->second;
        });
    for (const auto& context : contexts) EXPECT_EQ(context, "vpdiag::Report");

    ASSERT_EQ(SaveReport(Sample(), Path("ru.pdf").string(), texts), "");
    const std::string pdf = Flat(PdfText(Path("ru.pdf")));
    for (const char* expected :
         {"Отчёт о диагностике", "Номер Bosch 0 470 504 009", "Код ошибки 0x5A Повторений: 2"})
        EXPECT_NE(pdf.find(expected), std::string::npos) << expected << "\n" << pdf;
    EXPECT_EQ(pdf.find("Diagnosis report"), std::string::npos);
    EXPECT_NE(Capture("pdfinfo " + Quoted(Path("ru.pdf"))).out.find("Отчёт о диагностике"),
              std::string::npos);
    ASSERT_EQ(SaveReport(Sample(), Path("ru.txt").string(), texts), "");
    EXPECT_NE(Slurp(Path("ru.txt")).find("\nКод ошибки 0x50\nПовторений: 7\n"), std::string::npos);

    // Its messages as well; a file name holding "%2" stays as it is.
    EXPECT_EQ(SaveReport(Sample(), Path("x.doc").string(), texts),
              "Нельзя сохранить отчёт как «" + Path("x.doc").string() + "»");
    const std::string missing = Path("missing/%2.pdf").string();
    const std::string error = SaveReport(Sample(), missing, texts);
    EXPECT_EQ(error.rfind("Не удалось сохранить отчёт в «" + missing + "»: ", 0), 0u) << error;

    // No translation at all: the texts as they have always been.
    const ReportTexts none = TranslatedReportTexts({});
    const ReportTexts same = TranslatedReportTexts(
        [](std::string_view, std::string_view source) { return std::string(source); });
    const ReportTexts defaults;
    for (const ReportTexts* t : {&none, &same}) {
        EXPECT_EQ(t->title, defaults.title);
        EXPECT_EQ(t->identCaptions, defaults.identCaptions);
        EXPECT_EQ(t->noClears, defaults.noClears);
        EXPECT_EQ(t->cannotSave, defaults.cannotSave);
        EXPECT_EQ(t->pdfFailed, defaults.pdfFailed);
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
    std::string files;
    for (const auto& [name, reading] : cases) {
        ASSERT_EQ(SaveReport(reading, Path(name).string()), "");
        files += " " + Quoted(Path(name));
    }
    // And one that must not pass, so that a validator that accepts anything
    // cannot pass this test.
    std::string broken = Slurp(Path("faults.json"));
    const std::size_t at = broken.find("\"identification\"");
    ASSERT_NE(at, std::string::npos);
    broken.replace(at, 16, "\"identifikation\"");
    std::ofstream(Path("broken.json"), std::ios::binary) << broken;

    const char* script =
        "import json, sys, jsonschema\n"
        "schema = json.load(open(sys.argv[1]))\n"
        "jsonschema.Draft202012Validator.check_schema(schema)\n"
        "v = jsonschema.Draft202012Validator(schema)\n"
        "for f in sys.argv[2:]:\n"
        "    errors = list(v.iter_errors(json.load(open(f, encoding='utf-8'))))\n"
        "    print('valid' if not errors else 'invalid: ' + errors[0].message)\n";
    std::ofstream(Path("check.py")) << script;
    const Output run =
        Capture("/usr/bin/python3 " + Quoted(Path("check.py")) + " '" + VPDIAG_REPORT_SCHEMA + "'" +
                files + " " + Quoted(Path("broken.json")));
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.substr(0, 18), "valid\nvalid\nvalid\n") << run.out;
    EXPECT_EQ(run.out.substr(18, 9), "invalid: ") << run.out;

    // The texts as they are, escaped as JSON escapes them.
    const std::string json = Slurp(Path("faults.json"));
    EXPECT_NE(json.find(R"("originalNumber": "<b>A&B</b> \"q\" 'x', =1+2 (\\) %2\nsecond line")"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(R"("codeText": "0x5A")"), std::string::npos);
    EXPECT_NE(json.find(R"("description": "Напряжение питания <низкое> & нестабильное")"),
              std::string::npos);
    EXPECT_NE(json.find(R"("button": false)"), std::string::npos);
    EXPECT_NE(Slurp(Path("unread.json")).find(R"("faults": null)"), std::string::npos);
    EXPECT_EQ(ReportJsonText(Sample()), json);
}

TEST_F(ReportFiles, PlainTextIsUtf8WithTheUnitsTextsVerbatim) {
    ASSERT_EQ(SaveReport(Sample(), Path("report.TXT").string()), "");
    const std::string text = Slurp(Path("report.TXT"));
    EXPECT_EQ(text, RenderText(BuildReport(Sample())));
    EXPECT_NE(text.find("Original number: " + std::string(kHostile) + "\nsecond line\n"),
              std::string::npos);
}

// Reports name the customer and the vehicle: this user's alone, also when an
// older report of the name was not.
TEST_F(ReportFiles, FilesArePrivateToTheUser) {
    const mode_t old = umask(022);
    for (const char* name : {"a.pdf", "a.txt", "a.json"}) {
        const fs::path path = Path(name);
        std::ofstream(path) << "old";
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);
        ASSERT_EQ(SaveReport(Sample(), path.string()), "") << name;
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
    }
    umask(old);
}

// Writes `reading` to `path` as a user who may not write into its folder:
// this user with the folder read-only, or, for root (whom no mode stops),
// a child process that has become nobody. The report's message.
std::string SaveAsUnprivileged(const Reading& reading, const fs::path& path) {
    if (geteuid() != 0) return SaveReport(reading, path.string());
    int pipe_[2];
    if (pipe(pipe_) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_[0]);
        std::string error = "could not become nobody";
        if (setgid(65534) == 0 && setuid(65534) == 0) error = SaveReport(reading, path.string());
        if (write(pipe_[1], error.data(), error.size()) < 0) _exit(2);
        _exit(0);
    }
    close(pipe_[1]);
    std::string error;
    char buffer[512];
    ssize_t n;
    while ((n = read(pipe_[0], buffer, sizeof buffer)) > 0) error.append(buffer, n);
    close(pipe_[0]);
    waitpid(child, nullptr, 0);
    return error;
}

TEST_F(ReportFiles, FailuresGiveAMessageAndLeaveTheOldFile) {
    // A format it does not know: refused before anything is written.
    for (const char* name : {"report.doc", "report", "report.pdf.bak", "pdf"}) {
        const std::string error = SaveReport(Sample(), Path(name).string());
        EXPECT_EQ(error, "Cannot save the report as \"" + Path(name).string() +
                             "\": choose a name ending in .pdf, .txt or .json.");
        EXPECT_FALSE(fs::exists(Path(name))) << name;
    }
    // A folder that does not exist.
    const std::string missing = Path("missing/report.pdf").string();
    EXPECT_EQ(SaveReport(Sample(), missing),
              "Cannot save the report to \"" + missing + "\": No such file or directory");

    for (const char* name : {"old.pdf", "old.json", "old.txt"}) {
        const fs::path path = Path(name);
        ASSERT_EQ(SaveReport(Sample(), path.string()), "");
        const std::string before = Slurp(path);
        Reading changed = Sample();
        changed.serialNumber = "CHANGED";

        // A folder this user may not write into.
        ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);  // readable by the unprivileged user
        if (geteuid() != 0) {
            ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
        }
        std::string error = SaveAsUnprivileged(changed, path);
        ASSERT_EQ(chmod(dir_.c_str(), 0700), 0);
        EXPECT_EQ(error, "Cannot save the report to \"" + path.string() + "\": Permission denied")
            << name;
        EXPECT_EQ(Slurp(path), before) << name;

        // A full disk: no file of this process may grow past 512 bytes, less
        // than any of these reports.
        rlimit limit{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tight = limit;
        tight.rlim_cur = 512;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
        error = SaveReport(changed, path.string());
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        std::signal(SIGXFSZ, previous);
        EXPECT_EQ(error, "Cannot save the report to \"" + path.string() + "\": File too large")
            << name;
        EXPECT_EQ(Slurp(path), before) << name;
    }
    // No temporary file left behind by any of it.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir_))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"old.json", "old.pdf", "old.txt"}));
}

}  // namespace
