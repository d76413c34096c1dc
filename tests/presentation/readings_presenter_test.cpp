// The readings' decisions without a window: the presenter over a session on
// a scripted line and the virtual clock, the readings presenter as its
// observer, the dialogs and the view recording; the history in a real SQLite
// file of the test's own, written on the history's thread.
#include "presentation/readings_presenter.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>

#include "clock/virtual_clock.h"
#include "faults/catalogue.h"
#include "presentation/history_presenter.h"
#include "presentation/presenter.h"
#include "recording_view.h"
#include "settings/settings.h"
#include "support/scripted_line.h"
#include "support/unit_stand_in.h"

namespace vpdiag::testing {
namespace {

namespace fs = std::filesystem;
using presentation::FileType;
using presentation::Form1Presenter;
using presentation::HistoryPresenter;
using presentation::ReadingsPresenter;
using presentation::ReportFormat;
using Bytes = std::vector<std::uint8_t>;

// Each row gives the typed path, the type chosen in the dialog and the path that must come out. A
// known extension is kept as typed, whatever its letter case, and overrides the chosen type. An
// unknown one is kept too, with the chosen type's added behind it: "report.docx" with kText
// becomes "report.docx.txt". A dot in a folder's name is no extension, under either kind of slash.
TEST(ReportFileNames, TheFormatComesFromTheExtensionOrTheChosenType) {
    struct Case {
        const char* path;
        ReportFormat chosen;
        const char* saved;
    } cases[] = {
        {"r.pdf", ReportFormat::kJson, "r.pdf"},
        {"R.JSON", ReportFormat::kPdf, "R.JSON"},
        {"C:\\Отчёты\\r.Txt", ReportFormat::kPdf, "C:\\Отчёты\\r.Txt"},
        {"report", ReportFormat::kJson, "report.json"},
        {"report.docx", ReportFormat::kText, "report.docx.txt"},
        {"dir.pdf/report", ReportFormat::kPdf, "dir.pdf/report.pdf"},
        {"C:\\a.json\\report", ReportFormat::kText, "C:\\a.json\\report.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(presentation::WithReportExtension(c.path, c.chosen), c.saved) << c.path;
        // The completed name must itself resolve to a format, so that naming and writing cannot
        // disagree.
        EXPECT_TRUE(presentation::ReportFormatOf(c.saved).has_value()) << c.saved;
    }
    // Only the last extension counts, and a bare "pdf" without a dot is a name, not an extension.
    EXPECT_FALSE(presentation::ReportFormatOf("report.pdf.bak"));
    EXPECT_FALSE(presentation::ReportFormatOf("pdf"));
}

// Blanks at the ends are dropped, and a run of unsuitable characters becomes a single underscore:
// in "ab/c\d:*?" the last three give one "_". An empty serial number leaves out the part after
// "vpdiag-report".
TEST(ReportFileNames, TheSuggestedNameHoldsOnlySafeCharacters) {
    // The entry with the embedded NUL passes its length, 3, because a string made from the bare
    // literal would end at the NUL and lose the 8.
    const std::map<std::string, std::string> cases = {
        {"", "vpdiag-report.pdf"},
        {"  0123 456 ", "vpdiag-report-0123_456.pdf"},
        {"ab/c\\d:*?", "vpdiag-report-ab_c_d_.pdf"},
        {"Ж12", "vpdiag-report-_12.pdf"},
        {std::string("7\0"
                     "8",
                     3),
         "vpdiag-report-7_8.pdf"},
    };
    for (const auto& [serial, name] : cases) {
        Reading r;
        r.serialNumber = serial;
        EXPECT_EQ(presentation::SuggestedReportName(r), name) << serial;
    }
}

class MemorySettings : public presentation::Settings {
  public:
    // A key that was not set gives nullopt, which is distinct from a key stored with an empty
    // value.
    std::optional<std::string> Get(std::string_view key) const override {
        auto it = values.find(std::string(key));
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    void Set(std::string_view key, const std::string& value) override {
        values[std::string(key)] = value;
    }
    std::map<std::string, std::string> values;
};

// The window's dialogs, answered as the test sets them.
class RecordingDialogs : public presentation::ReadingsView {
  public:
    // Keeps the question for the test to inspect and returns at once; an empty answer stands for a
    // cancelled dialog.
    std::optional<presentation::SaveAnswer> AskSavePath(
        const presentation::SaveQuestion& q) override {
        questions.push_back(q);
        return answer;
    }
    // The result has three meanings: nullopt is a cancelled dialog, an empty string is success,
    // and any other text is an error for the user to see.
    std::optional<std::string> Print(const ReportLayout& layout,
                                     const std::string& docName) override {
        printed.push_back(layout);
        docNames.push_back(docName);
        return printAnswer;
    }
    // Keeps the address only. It stays null as long as no history was handed over, which is what
    // the failure test checks.
    void ShowHistory(HistoryStore& store) override { history = &store; }

    // The answer's number is a zero-based index into the question's types: 2 picks "*.json" in the
    // save test.
    std::optional<presentation::SaveAnswer> answer;
    std::optional<std::string> printAnswer = std::string();
    std::vector<presentation::SaveQuestion> questions;
    std::vector<ReportLayout> printed;
    std::vector<std::string> docNames;
    HistoryStore* history = nullptr;
};

// Consecutive byte values: Seq('1', 5) is the text "12345".
Bytes Seq(std::uint8_t from, int n) {
    Bytes b;
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(from + i));
    return b;
}
// A fault record of eight bytes: the code, its count, and six fixed bytes that the tests do not
// look at.
Bytes Record(std::uint8_t code, std::uint8_t count) { return {code, count, 1, 2, 3, 4, 5, 6}; }

// Tests set up files, settings and answers first and then call Start(), since neither presenter
// exists before it.
class ReadingsTest : public ::testing::Test {
  protected:
    ReadingsTest() {
        std::random_device random;
        do {
            // create_directory() returns false for a folder that already exists, so the loop draws
            // another number until the folder is this process's own.
            dir = fs::temp_directory_path() / ("vpdiag-readings-" + std::to_string(random()));
        } while (!fs::create_directory(dir));
        // The temporary stream closes at the end of the statement, so the port's name is on disk
        // before Start() needs it.
        std::ofstream(dir / "port.ini") << "Com1";
        previous = fs::current_path();
        fs::current_path(dir);
        historyFile = (dir / "history.sqlite").string();
        settings.values[keys::kWorkshopName] = "Мастерская №1";
    }
    // The order matters. The session inside the form's presenter holds a plain pointer to the
    // readings presenter, so it goes first. The readings presenter goes next, while the mutex and
    // condition variable its wake uses still exist and before its database file is deleted. The
    // working directory is restored before the removal, as Windows will not delete a current
    // directory. The error_code overload keeps a failed removal from throwing out of the
    // destructor.
    ~ReadingsTest() override {
        presenter.reset();
        readings.reset();
        fs::current_path(previous);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    void Start() {
        ReadingsPresenter::Options r;
        // May run on the history's thread, so the count changes under the mutex that
        // DrainUntilRecorded() waits with.
        r.wake = [this] {
            std::lock_guard<std::mutex> lock(mutex);
            ++wakes;
            woken.notify_all();
        };
        // Reads the presenter when called, not now: it is still null at this point, so the name
        // may be asked for only after Start() has made it.
        r.portName = [this] { return presenter->GetSession().Port().Port(); };
        // Spelled "COM1" while port.ini says "Com1": the description expected in the report shows
        // that the two are matched without regard to letter case.
        r.listDevices = [] { return std::vector<SerialDevice>{{"COM1", "USB K-line adapter"}}; };
        r.settings = &settings;
        // Takes the path when called, so a test that wants another history file must set it before
        // Start().
        r.history = [this] {
            HistoryConfig c;
            c.sqlitePath = historyFile;
            return c;
        };
        r.toolVersion = "1.2.3";
        readings = std::make_unique<ReadingsPresenter>(view, dialogs, std::move(r));
        readings->SetLanguage(UiLanguage::kAsSpecified);

        Form1Presenter::Options o;
        o.factory = [this](const std::string&, Clock&) -> std::unique_ptr<Transport> {
            // Each opening gets a new transport over the same line, so the script carries on
            // across a reopening.
            return std::make_unique<ScriptedTransport>(line);
        };
        o.clock = &clock;
        o.session = Session::Options::DrivenByCaller();
        // Has to follow the assignment above, which replaces the whole options object and would
        // wipe the observer. The pointer does not own, hence the order in the destructor.
        o.session.observer = readings.get();
        o.settings = &settings;
        o.wake = [] {};
        o.listDevices = [] { return std::vector<SerialDevice>{}; };
        presenter = std::make_unique<Form1Presenter>(view, std::move(o));
        presenter->Start();
    }
    Session& session() { return presenter->GetSession(); }

    // The unit's blocks count up in steps of two, here 0 to 6. The next one is therefore 8, the
    // number the tests pass to ReadFaults().
    void Identify() {
        presenter->Button3Click();
        unit.Synchronise();
        unit.UnitBlock(0, 0xF6, Seq('1', 5));
        unit.UnitBlock(2, 0xF6, Seq('1', 13));
        unit.UnitBlock(4, 0xF6, Seq('A', 10));
        unit.UnitBlock(6, 0xF6, Seq('0', 13));
    }
    // Takes the number of the unit's next block and uses one for the first answer, one for each
    // record and one for the empty block that ends the list. One record from 8 uses 8, 10 and 12,
    // so the caller goes on with 14; three records use 8 to 16.
    void ReadFaults(std::uint8_t first, const std::vector<Bytes>& blocks) {
        presenter->Button4Click();
        std::uint8_t counter = first;
        unit.UnitBlock(counter, 0x09);
        for (const Bytes& data : blocks) unit.UnitBlock(counter += 2, 0xFC, data);
        unit.UnitBlock(counter += 2, 0xFC);
        // No real timer runs here, so the test plays the tick, and only if the presenter has armed
        // it.
        if (view.timerOn[Timer::Timer2]) presenter->Timer2Timer();
    }

    // Drains the readings' queue until the history has answered `pieces`
    // writes (its thread reports through the queue).
    void DrainUntilRecorded(int pieces) {
        // Bounded, so a history that never answers cannot hang the test: after 1000 rounds, each
        // waiting at most 100 ms, it returns without a failure. Callers therefore check the counts
        // themselves afterwards.
        for (int round = 0; round < 1000; ++round) {
            readings->Drain();
            if (readings->HistoryAnswers() >= pieces) return;
            std::unique_lock<std::mutex> lock(mutex);
            // The predicate compares counts, so a wake that came between the drain and the lock is
            // not lost: wakes is already above seen and the wait ends at once.
            woken.wait_for(lock, std::chrono::milliseconds(100), [&] { return wakes > seen; });
            seen = wakes;
        }
    }

    fs::path dir, previous;
    std::string historyFile;
    VirtualClock clock;
    std::shared_ptr<ScriptedLine> line = std::make_shared<ScriptedLine>(&clock);
    RecordingView view;
    RecordingDialogs dialogs;
    MemorySettings settings;
    std::mutex mutex;
    std::condition_variable woken;
    // wakes counts every call of the readings' wake; seen is how many of them the waiting loop has
    // already taken into account. Both are used under the mutex.
    int wakes = 0, seen = 0;
    std::unique_ptr<ReadingsPresenter> readings;
    std::unique_ptr<Form1Presenter> presenter;
    UnitStandIn unit{line, [this](std::size_t n) { session().ReceiveEvent(n); }};
};

TEST_F(ReadingsTest, BeforeAnyReadingTheReportItemsAreGreyAndSayWhy) {
    Start();
    EXPECT_EQ(view.Text("SaveReport1"), "Save report…");
    EXPECT_EQ(view.Text("Print1"), "Print report…");
    EXPECT_FALSE(view.Enabled("SaveReport1"));
    EXPECT_FALSE(view.Enabled("Print1"));
    EXPECT_EQ(view.Text("History1"), "History…");
    // The handlers are called although their items are grey: they must refuse by themselves, with
    // one message each and no dialog.
    readings->SaveReportClick();
    readings->PrintClick();
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_TRUE(dialogs.printed.empty());
    ASSERT_EQ(view.messages.size(), 2u);
    EXPECT_EQ(view.messages[0].text,
              "Nothing has been read yet: press \"Start communication\" first.");
    // In Russian the items and the message follow the window's language.
    readings->SetLanguage(UiLanguage::kRussian);
    EXPECT_EQ(view.Text("SaveReport1"), "Сохранить отчёт…");
    EXPECT_EQ(view.Text("History1"), "История…");
}

TEST_F(ReadingsTest, AReadingIsSavedAsAReportInTheFormatItsNameAsks) {
    Start();
    Identify();
    // Code 0x5A comes twice, with counts 3 and 5, to show how repeated records are merged.
    ReadFaults(8, {Record(0x5A, 3), Record(0x53, 1), Record(0x5A, 5)});
    // Two pieces are written: the identification and the fault read.
    DrainUntilRecorded(2);
    ASSERT_TRUE(readings->HasReading());
    EXPECT_TRUE(view.Enabled("SaveReport1"));
    EXPECT_TRUE(view.Enabled("Print1"));

    const std::string serial = readings->CurrentReading().serialNumber;
    ASSERT_FALSE(serial.empty());
    // No extension: the type chosen in the dialog (JSON) gives it.
    dialogs.answer = presentation::SaveAnswer{(dir / "out").string(), 2};
    readings->SaveReportClick();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    const presentation::SaveQuestion& q = dialogs.questions[0];
    EXPECT_EQ(q.suggestedName, presentation::SuggestedReportName(readings->CurrentReading()));
    ASSERT_EQ(q.types.size(), 3u);
    EXPECT_EQ(q.types[2].pattern, "*.json");
    ASSERT_TRUE(fs::exists(dir / "out.json"))
        << (view.messages.empty() ? "" : view.messages[0].text);
    std::ifstream in(dir / "out.json");
    const nlohmann::json report = nlohmann::json::parse(in);
    EXPECT_EQ(report["identification"]["serialNumber"], serial);
    EXPECT_EQ(report["workshop"]["name"], "Мастерская №1");
    EXPECT_EQ(report["port"]["description"], "USB K-line adapter");
    // One row per code, the later count winning, the description in the
    // window's catalogue.
    const nlohmann::json& faults = report["faults"];
    // Three records give two rows. 0x5A keeps the place of its first record but takes the count of
    // its last, 5.
    ASSERT_EQ(faults.size(), 2u) << faults.dump();
    EXPECT_EQ(faults[0]["codeText"], "0x5A");
    EXPECT_EQ(faults[0]["count"], 5);
    EXPECT_EQ(faults[0]["description"], FaultCatalogueText(0x5A, CatalogueLanguage::kAsSpecified));
    EXPECT_EQ(faults[1]["codeText"], "0x53");

    // A name that asks for PDF gets PDF whatever type was chosen.
    dialogs.answer = presentation::SaveAnswer{(dir / "r.PDF").string(), 1};
    readings->SaveReportClick();
    std::ifstream pdf(dir / "r.PDF", std::ios::binary);
    // Starts as five NULs, so a missing or short file fails the comparison.
    std::string head(5, '\0');
    pdf.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");

    // A folder that is not there: the reason in a warning, nothing written.
    dialogs.answer = presentation::SaveAnswer{(dir / "no" / "r.txt").string(), 1};
    readings->SaveReportClick();
    // Exactly one message also proves that the two successful saves before it said nothing.
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].kind, presentation::MessageKind::kWarning);
    EXPECT_FALSE(view.messages[0].text.empty());

    // Cancelled: nothing asked of the file system, nothing said.
    dialogs.answer.reset();
    readings->SaveReportClick();
    EXPECT_EQ(view.messages.size(), 1u);
}

TEST_F(ReadingsTest, PrintingHandsThePagesToTheWindowAndShowsItsError) {
    Start();
    Identify();
    // One drain is enough, since printing needs the reading but not its place in the history.
    readings->Drain();
    readings->PrintClick();
    ASSERT_EQ(dialogs.printed.size(), 1u);
    EXPECT_FALSE(dialogs.printed[0].pages.empty());
    EXPECT_EQ(dialogs.docNames[0], "vpdiag-report " + readings->CurrentReading().serialNumber);
    EXPECT_TRUE(view.messages.empty());
    dialogs.printAnswer.reset();  // cancelled in the print dialog
    readings->PrintClick();
    EXPECT_TRUE(view.messages.empty());
    dialogs.printAnswer = "The printer is out of paper.";
    readings->PrintClick();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, "The printer is out of paper.");
}

TEST_F(ReadingsTest, TheHistoryListsTheReadingComparesThePumpAndExportsCsv) {
    Start();
    Identify();
    ReadFaults(8, {Record(0x5A, 3)});
    DrainUntilRecorded(2);
    ASSERT_EQ(readings->Recorded(), 2) << (view.messages.empty() ? "" : view.messages[0].text);
    // The same pump again after a clear: 0x5A came back, 0x53 came.
    presenter->Button1Click();
    // Goes on from the first read, which used 8, 10 and 12; the clear takes 14 and 16, so the next
    // read starts at 18.
    unit.UnitBlock(14, 0x05);
    unit.UnitBlock(16, 0x09);
    ReadFaults(18, {Record(0x5A, 1), Record(0x53, 2)});
    DrainUntilRecorded(4);
    ASSERT_EQ(readings->Recorded(), 4) << (view.messages.empty() ? "" : view.messages[0].text);

    readings->HistoryClick();
    ASSERT_NE(dialogs.history, nullptr);
    HistoryPresenter history(*dialogs.history, UiLanguage::kEnglish);
    history.Reload();
    EXPECT_TRUE(history.Status().empty()) << history.Status();
    // Four events: the identification, the first fault read, the clear and the second fault read.
    // Index 3 is the oldest.
    ASSERT_EQ(history.RowCount(), 4);
    EXPECT_FALSE(history.HasMore());
    // Newest first.
    const HistoryEvent& newest = history.EventAt(0);
    EXPECT_EQ(history.CellText(newest, HistoryPresenter::kEvent), "Fault codes");
    // Sorted by code here, although 0x5A was read before 0x53.
    EXPECT_EQ(history.CellText(newest, HistoryPresenter::kFaults), "0x53 ×2, 0x5A ×1");
    EXPECT_EQ(history.CellText(newest, HistoryPresenter::kPort), "Com1 (USB K-line adapter)");
    EXPECT_EQ(history.CellText(history.EventAt(1), HistoryPresenter::kEvent), "Clear confirmed");
    EXPECT_EQ(history.CellText(history.EventAt(3), HistoryPresenter::kEvent), "Identification");
    EXPECT_EQ(history.CellText(newest, HistoryPresenter::kSerial),
              readings->CurrentReading().serialNumber);

    // -1 is no row chosen: there is no comparison, and the status says what to do.
    EXPECT_FALSE(history.ComparePump(-1));
    EXPECT_EQ(history.Status(), "Choose a reading of the pump first.");
    const auto pump = history.ComparePump(0);
    ASSERT_TRUE(pump);
    // Only the two fault reads become columns; the clear between them shows in the second one's
    // heading and in the wording of its cells.
    ASSERT_EQ(pump->columns.size(), 2u);
    EXPECT_NE(pump->columns[1].find("after a clear"), std::string::npos);
    ASSERT_EQ(pump->rows, (std::vector<std::string>{"0x53", "0x5A"}));
    // Cells go by row, then by column from older to newer. 0x53 is missing from the first read,
    // hence the empty cell, and 0x5A went from 3 to 1 across the clear.
    EXPECT_EQ(pump->cells[0], (std::vector<std::string>{"", "2 (came)"}));
    EXPECT_EQ(pump->cells[1], (std::vector<std::string>{"3 (came)", "1 (came back)"}));

    const std::string csv = (dir / "history.csv").string();
    EXPECT_EQ(history.ExportCsv(csv), "");
    EXPECT_TRUE(IsPrivateFile(csv));
    std::ifstream in(csv, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // The first three bytes are the UTF-8 byte order mark. A hex escape runs on as long as hex
    // digits follow; it ends here because T is not one, but a heading starting with A to F would
    // need the literal split.
    EXPECT_EQ(text.rfind("\xEF\xBB\xBFTime,Reading,Port,", 0), 0u) << text;
    EXPECT_NE(text.find("0x53 ×2, 0x5A ×1"), std::string::npos);
    // The heading and four events, each ending in a line break, the last one too.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
    // A path below a regular file cannot be created whatever the user's rights, which makes the
    // failure dependable.
    std::ofstream(dir / "file") << "x";
    EXPECT_NE(history.ExportCsv((dir / "file" / "h.csv").string()), "");
    EXPECT_NE(history.Status(), "");
}

TEST_F(ReadingsTest, AHistoryThatCannotBeWrittenIsToldOnceAndTheReadingStays) {
    std::ofstream(dir / "file") << "x";
    historyFile = (dir / "file" / "history.sqlite").string();  // below a file
    Start();
    Identify();
    ReadFaults(8, {Record(0x5A, 3)});
    DrainUntilRecorded(2);
    // Failed writes count as answers but not as recorded, so the wait ends at 2 while Recorded()
    // stays 0.
    ASSERT_EQ(readings->HistoryAnswers(), 2);
    // Both pieces failed alike: one message.
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].title, "History of readings");
    // Only the beginning is compared, because the reason that follows depends on the system.
    EXPECT_EQ(view.messages[0].text.rfind("The reading is not in the history:\n", 0), 0u);
    EXPECT_EQ(readings->Recorded(), 0);
    EXPECT_TRUE(view.Enabled("SaveReport1"));
    // Without a usable history the click must not hand a store to the window.
    readings->HistoryClick();
    EXPECT_EQ(dialogs.history, nullptr);
}

}  // namespace
}  // namespace vpdiag::testing
