// The real vpdiag-cli program against the simulated unit: on a pseudo-terminal
// (the unit in this process, on the pty's master) and on the built-in "Demo".
// Every case checks the exit code the README documents, what reached
// standard output and standard error, and that nothing is left half-written.
#include <gtest/gtest.h>
#include <sys/file.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

#include "faults/catalogue.h"
#include "sim/fd_line.h"
#include "sim/scenario.h"
#include "sim/unit_log.h"

namespace {

using namespace std::chrono_literals;

// Only a guard against hanging, never a measure of speed.
constexpr int kHangGuardMs = 60000;
// For what must end promptly: far shorter than a hang, never a measure of speed.
constexpr int kPromptGuardMs = 20000;

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The unit on a fresh pseudo-terminal, served until the test ends.
class PtyUnit {
  public:
    explicit PtyUnit(vpsim::Scenario scenario, bool serve = true, vpsim::ServeOptions options = {})
        : pty_(vpsim::Pty::Open()), scenario_(std::move(scenario)) {
        if (!serve) return;
        thread_ = std::jthread([this, options](std::stop_token st) {
            vpsim::ServeOnFd(pty_.Master(), scenario_, options, st, log_);
        });
    }
    const std::string& Path() const { return pty_.SlavePath(); }
    vpsim::UnitLog& Log() { return *log_; }

  private:
    vpsim::Pty pty_;
    vpsim::Scenario scenario_;
    std::shared_ptr<vpsim::UnitLog> log_ = std::make_shared<vpsim::UnitLog>();
    std::jthread thread_;  // last: stops and joins first
};

class CliEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // A history and settings of the test's own.
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
        env_.insert("XDG_DATA_HOME", dir_.filePath("data"));
        env_.insert("XDG_STATE_HOME", dir_.filePath("state"));
        env_.insert("HOME", dir_.path());
    }

    void StartProcess(QProcess& p, const QStringList& args) {
        p.setProcessEnvironment(env_);
        p.setWorkingDirectory(dir_.path());
        p.start(QStringLiteral(VPDIAG_CLI), args);
        ASSERT_TRUE(p.waitForStarted());
    }

    Outcome Cli(const QStringList& args) {
        QProcess p;
        StartProcess(p, args);
        EXPECT_TRUE(p.waitForFinished(kHangGuardMs));
        Outcome r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput().toStdString();
        r.err = p.readAllStandardError().toStdString();
        return r;
    }

    // The program with its standard output on a pipe of ours, shrunk to two
    // pages (fills in seconds), and its standard error in a file; the
    // caller reads the pipe, or not.
    struct Spawned {
        pid_t pid = -1;
        int out = -1;  // the pipe's read end
        QString err;   // the file standard error went to
    };
    Spawned SpawnOnPipe(const QStringList& args) {
        Spawned s;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return s;
        ::fcntl(fds[1], F_SETPIPE_SZ, 8192);
        s.out = fds[0];
        s.err = dir_.filePath(QStringLiteral("stderr-%1").arg(++spawned_));
        // Everything the child needs is made before fork: after it, only exec.
        std::vector<std::string> argStrings{VPDIAG_CLI};
        for (const QString& a : args) argStrings.push_back(a.toStdString());
        std::vector<std::string> envStrings;
        for (const QString& e : env_.toStringList()) envStrings.push_back(e.toStdString());
        std::vector<char*> argv, envp;
        for (std::string& a : argStrings) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : envStrings) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string dir = dir_.path().toStdString();
        const std::string errPath = s.err.toStdString();
        s.pid = ::fork();
        if (s.pid == 0) {
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err < 0 || ::chdir(dir.c_str()) != 0 || ::dup2(fds[1], 1) < 0 || ::dup2(err, 2) < 0)
                ::_exit(127);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        return s;
    }

    // The exit code, or -1 (the program killed) when it has not ended
    // within `guardMs`.
    static int WaitExit(pid_t pid, int guardMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
        return WEXITSTATUS(status);
    }

    static std::string FileText(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }

    static QJsonObject Json(const Outcome& r) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << r.out << r.err;
        return doc.object();
    }

    // The identification as the unit sent it, and each fault as the unit's
    // records give it: code, count, the full catalogue entry.
    static void ExpectReading(const QJsonObject& o, const vpsim::Scenario& s,
                              const std::vector<vpsim::FaultRecord>& faults) {
        EXPECT_EQ(o["original_number"].toString().toStdString(), s.originalNumber);
        EXPECT_EQ(o["serial_number"].toString().toStdString(), s.serialNumber);
        EXPECT_EQ(o["id_number"].toString().toStdString(), s.idNumber);
        EXPECT_EQ(o["bosch_number"].toString().toStdString(), s.boschNumber);
        const QJsonArray list = o["faults"].toArray();
        ASSERT_EQ(list.size(), static_cast<qsizetype>(faults.size()));
        for (std::size_t i = 0; i < faults.size(); ++i) {
            const QJsonObject f = list.at(static_cast<qsizetype>(i)).toObject();
            EXPECT_EQ(f["code"].toInt(), faults[i].code) << i;
            EXPECT_EQ(f["count"].toInt(), faults[i].count) << i;
            EXPECT_EQ(f["description"].toString().toStdString(),
                      vpdiag::FaultCatalogueText(faults[i].code))
                << i;
        }
    }

    static vpsim::Scenario Unit(const std::string& faults, const std::string& split) {
        vpsim::Scenario s = vpsim::DemoScenario();
        s.faults = *vpsim::ParseFaultList(faults);
        if (!split.empty()) s.faultSplit = *vpsim::ParseSplit(split);
        return s;
    }

    QTemporaryDir dir_;
    QProcessEnvironment env_;
    int spawned_ = 0;
};

TEST_F(CliEndToEnd, FaultsSplitOverOddBlocksOnAPtyAsJson) {
    // Four records cut at 5, 3, 11 bytes: no block boundary meets a record's.
    const vpsim::Scenario s = Unit("50:7,53:2,5e:255,5A:0", "5,3,11");
    PtyUnit unit(s);
    const Outcome r = Cli({"--port", QString::fromStdString(unit.Path()), "--json", "faults"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const QJsonObject o = Json(r);
    ExpectReading(o, s, s.faults);
    EXPECT_EQ(o["port"].toString().toStdString(), unit.Path());
    EXPECT_FALSE(o.contains("cleared"));
    EXPECT_LE(QDateTime::fromString(o["started"].toString(), Qt::ISODateWithMs),
              QDateTime::fromString(o["finished"].toString(), Qt::ISODateWithMs));
    // On the wire: the window's acknowledge, then the request, nothing else.
    // One request for the faults went out, in the dialogue that identified
    // the unit (a pty's unit may link by itself during the wake-up; the tool
    // then wakes it again, as the window's user would).
    EXPECT_EQ(unit.Log().Get().faultReads, 1u);
}

// A unit holding only a code the window has no button for: it is a fault
// all the same, named as unknown, and the command says faults are stored.
TEST_F(CliEndToEnd, AnUnknownCodeIsAFault) {
    const vpsim::Scenario s = Unit("60:1", "");
    PtyUnit unit(s);
    const Outcome r = Cli({"--port", QString::fromStdString(unit.Path()), "--json", "faults"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const QJsonArray faults = Json(r)["faults"].toArray();
    ASSERT_EQ(faults.size(), 1) << r.out;
    EXPECT_EQ(faults.at(0).toObject()["code"].toInt(), 0x60);
    EXPECT_EQ(faults.at(0).toObject()["description"].toString(),
              QStringLiteral("Unknown fault code 0x60"));
}

TEST_F(CliEndToEnd, NoFaultsOnAPtyAsText) {
    const vpsim::Scenario s = Unit("none", "");
    PtyUnit unit(s);
    const Outcome r = Cli({"--port", QString::fromStdString(unit.Path()), "faults"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Original number: " + s.originalNumber + "\nSerial number: " + s.serialNumber +
                         "\nId number: " + s.idNumber + "\nBosch number: " + s.boschNumber +
                         "\nErrors not found\n");
    EXPECT_EQ(r.err.find("vpdiag-cli:"), std::string::npos) << r.err;  // progress only on a tty
}

TEST_F(CliEndToEnd, IdentifyOnDemoFromPortIniWithTraceAndReport) {
    QFile ini(dir_.filePath("port.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("Demo\r\n");
    ini.close();
    const QString trace = dir_.filePath("ident.trace");
    const QString report = dir_.filePath("ident.json");
    const Outcome r = Cli({"--json", "--trace", trace, "--report", report, "identify"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const QJsonObject o = Json(r);
    const vpsim::Scenario s = vpsim::DemoScenario();
    EXPECT_EQ(o["bosch_number"].toString().toStdString(), s.boschNumber);
    EXPECT_TRUE(o["faults"].isNull());
    EXPECT_EQ(o["port"].toString(), QStringLiteral("Demo"));

    QFile t(trace);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    const QByteArray text = t.readAll();
    EXPECT_TRUE(text.startsWith("# vpdiag trace 1\n")) << text.left(100).toStdString();
    EXPECT_TRUE(text.contains(" port Demo\n"));
    EXPECT_TRUE(text.contains("linked"));
    EXPECT_TRUE(text.contains("\n# ended ")) << text.right(200).toStdString();

    QFile rep(report);
    ASSERT_TRUE(rep.open(QIODevice::ReadOnly));
    const QJsonObject reportJson = QJsonDocument::fromJson(rep.readAll()).object();
    EXPECT_FALSE(reportJson.isEmpty());
    EXPECT_NE(QJsonDocument(reportJson).toJson().indexOf(QByteArray::fromStdString(s.serialNumber)),
              -1);
}

// The language: the report's headings and captions, the plain result's
// captions and the messages on standard error in the language chosen (by
// --lang, else the window's stored choice), the descriptions from its
// catalogue.
TEST_F(CliEndToEnd, ReportAndTextsInTheChosenLanguage) {
    using vpdiag::CatalogueLanguage;
    struct Case {
        const char* name;
        QStringList lang;    // the option, or nothing for the stored choice
        const char* stored;  // ui/language in the settings, or nullptr
        CatalogueLanguage catalogue;
        std::vector<std::string> reportHas;
        std::vector<std::string> reportHasNot;
        std::string firstCaption;  // of the plain result on standard output
        std::string traceError;
    };
    const vpsim::Scenario s = vpsim::DemoScenario();
    ASSERT_FALSE(s.faults.empty());
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(s.faults[0].code));
    const std::string count = std::to_string(s.faults[0].count);
    const Case ru{
        "--lang ru",
        {"--lang", "ru"},
        "en",  // --lang wins over the stored choice
        CatalogueLanguage::kRussian,
        {"Отчёт о диагностике\n", "\nИдентификация\n", "\nНомер Bosch: " + s.boschNumber,
         "\nКоды ошибок\n", "\nКод ошибки " + std::string(code) + "\nПовторений: " + count + "\n"},
        {"Diagnosis report", "Bosch number", "Fault ", "Occurrences"},
        "Оригинальный номер: ",
        "vpdiag-cli: Не удалось записать файл протокола обмена: "};
    const Case en{
        "--lang en",
        {"--lang", "en"},
        nullptr,
        CatalogueLanguage::kEnglish,
        {"Diagnosis report\n", "\nIdentification\n", "\nBosch number: " + s.boschNumber,
         "\nFault codes\n", "\nFault " + std::string(code) + "\nOccurrences: " + count + "\n"},
        {"Отчёт", "Код ошибки"},
        "Original number: ",
        "vpdiag-cli: Cannot write the trace file: "};
    Case stored = ru;
    stored.name = "stored ru";
    stored.lang = {};
    stored.stored = "ru";
    for (const Case& c : {ru, en, stored}) {
        QDir(dir_.path()).mkpath("config/Zelvan software");
        QFile settings(dir_.filePath("config/Zelvan software/vpdiag.conf"));
        if (c.stored) {
            ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
            settings.write(QByteArray("[ui]\nlanguage=") + c.stored + "\n");
            settings.close();
        } else {
            settings.remove();
        }
        const QString report = dir_.filePath(QString::fromLatin1(c.name) + ".txt");
        const Outcome r = Cli(c.lang + QStringList{"--port", "Demo", "--report", report, "faults"});
        EXPECT_EQ(r.exitCode, 1) << c.name << r.err;
        EXPECT_EQ(r.out.rfind(c.firstCaption + s.originalNumber + "\n", 0), 0u) << c.name << r.out;
        QFile file(report);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.name;
        const std::string text = file.readAll().toStdString();
        for (const auto& has : c.reportHas)
            EXPECT_NE(text.find(has), std::string::npos) << c.name << ": " << has << "\n" << text;
        for (const auto& hasNot : c.reportHasNot)
            EXPECT_EQ(text.find(hasNot), std::string::npos) << c.name << ": " << hasNot;
        for (const vpsim::FaultRecord& f : s.faults) {
            EXPECT_NE(text.find(vpdiag::FaultCatalogueText(f.code, c.catalogue)), std::string::npos)
                << c.name << ": " << static_cast<int>(f.code);
        }

        const Outcome traceFails =
            Cli(c.lang + QStringList{"--port", "Demo", "--trace", dir_.filePath("missing/x.trace"),
                                     "identify"});
        EXPECT_EQ(traceFails.exitCode, 4) << c.name;
        EXPECT_NE(traceFails.err.find(c.traceError), std::string::npos) << c.name << traceFails.err;
    }
}

// The workshop's header the window keeps (written here by Qt's own
// QSettings, as the window writes it) heads the command line's report too.
TEST_F(CliEndToEnd, TheReportHasTheWindowsWorkshopHeader) {
    {
        QSettings window(dir_.filePath("config/Zelvan software/vpdiag.conf"), QSettings::IniFormat);
        window.setValue("report/workshopName", QString::fromUtf8("Мастерская «Дизель», №1"));
        window.setValue("report/workshopAddress", QStringLiteral("1 Bench Road\nPumpton"));
    }
    const QString report = dir_.filePath("workshop.txt");
    const Outcome r = Cli({"--port", "Demo", "--report", report, "identify"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string text = file.readAll().toStdString();
    EXPECT_NE(text.find("Мастерская «Дизель», №1"), std::string::npos) << text;
    EXPECT_NE(text.find("1 Bench Road"), std::string::npos) << text;
    EXPECT_NE(text.find("Pumpton"), std::string::npos) << text;
}

TEST_F(CliEndToEnd, ClearRefusedWithoutYesAndDoneWithIt) {
    const vpsim::Scenario s = Unit("57:3,52:12", "");
    PtyUnit unit(s);
    const QString port = QString::fromStdString(unit.Path());

    const Outcome refused = Cli({"--port", port, "clear"});
    EXPECT_EQ(refused.exitCode, 4);
    EXPECT_NE(refused.err.find("erases the fault memory"), std::string::npos) << refused.err;
    EXPECT_TRUE(refused.out.empty());
    EXPECT_EQ(unit.Log().Get().syncs, 0u);  // not a byte reached the unit
    EXPECT_EQ(unit.Log().StoredFaults().size(), 2u);

    const Outcome r = Cli({"--port", port, "--json", "--record", "clear", "--yes"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const QJsonObject o = Json(r);
    ExpectReading(o, s, s.faults);  // what the unit held
    EXPECT_TRUE(o["cleared"].toBool());
    EXPECT_TRUE(o["faults_after_clear"].toArray().isEmpty());
    EXPECT_EQ(unit.Log().Get().faultClears, 1u);
    EXPECT_TRUE(unit.Log().StoredFaults().empty());
    // --record: the history file exists where the settings say.
    EXPECT_TRUE(QDir(dir_.filePath("data")).exists()) << r.err;
}

struct FailCase {
    const char* name;
    int exitCode;
    const char* errHas;
};

TEST_F(CliEndToEnd, PortFailuresGiveTheErrorBoxText) {
    // A busy port: another tester holds the pty (the advisory lock the port takes).
    PtyUnit held(vpsim::DemoScenario(), false);
    const int holder = ::open(held.Path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    QFile regular(dir_.filePath("regular"));
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
    regular.close();

    const std::vector<std::pair<QStringList, FailCase>> cases = {
        {{"--port", "/dev/vpdiag-no-such-port", "identify"},
         {"unknown", 3, "vpdiag-cli: Unable to open com port (win error code: 2)\n"}},
        {{"--port", QString::fromStdString(held.Path()), "faults"},
         {"busy", 3, "vpdiag-cli: Unable to open com port (win error code: 16)\n"}},
        {{"--port", regular.fileName(), "identify"},
         {"regular file", 3, "vpdiag-cli: SetCommState function failed (win error code: 25)\n"}},
        {{"faults"}, {"no port.ini", 3, "vpdiag-cli: Cannot open file port.ini.\n"}},
        // The same fixed texts in the language chosen, the system's number kept.
        {{"--lang", "ru", "--port", "/dev/vpdiag-no-such-port", "identify"},
         {"unknown, ru", 3, "vpdiag-cli: Не удалось открыть COM-порт (код ошибки: 2)\n"}},
        {{"--lang", "ru", "faults"},
         {"no port.ini, ru", 3, "vpdiag-cli: Не удалось открыть файл port.ini.\n"}},
    };
    for (const auto& [args, c] : cases) {
        const Outcome r = Cli(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(r.err, c.errHas) << c.name;
        EXPECT_TRUE(r.out.empty()) << c.name;
    }
    // Nothing was written into the regular file.
    EXPECT_EQ(QFileInfo(regular.fileName()).size(), 0);
    ::close(holder);
}

// --record with a history server that refuses the connection: the reading
// stays on this computer, and the notice that says so is in the language
// chosen; as specified it is the history's own English.
TEST_F(CliEndToEnd, HistoryNoticeInTheChosenLanguage) {
    QDir(dir_.path()).mkpath("config/Zelvan software");
    QFile settings(dir_.filePath("config/Zelvan software/vpdiag.conf"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    // Port 1 on this computer: nothing listens, the refusal is immediate.
    settings.write("[history]\nhost=127.0.0.1\nport=1\ndatabase=vpdiag\n");
    settings.close();
    const struct {
        QStringList lang;
        std::string unreachable, kept;
    } cases[] = {
        {{},
         "vpdiag-cli: The history server 127.0.0.1:1/vpdiag cannot be reached: ",
         "\nThe reading is kept on this computer and goes to the server when it answers.\n"},
        {{"--lang", "ru"},
         "vpdiag-cli: Сервер истории 127.0.0.1:1/vpdiag недоступен: ",
         "\nПоказания сохранены на этом компьютере и будут переданы на сервер, когда он "
         "ответит.\n"},
    };
    for (const auto& c : cases) {
        const Outcome r = Cli(c.lang + QStringList{"--port", "Demo", "--record", "identify"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find(c.unreachable), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.kept), std::string::npos) << r.err;
    }
}

TEST_F(CliEndToEnd, UnitThatNeverAnswersEndsWithinTheTimeOut) {
    PtyUnit silent(vpsim::DemoScenario(), false);
    const QString trace = dir_.filePath("silent.trace");
    const auto start = std::chrono::steady_clock::now();
    const Outcome r = Cli({"--port", QString::fromStdString(silent.Path()), "--timeout", "4",
                           "--trace", trace, "--report", dir_.filePath("silent.txt"), "faults"});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("No answer from the unit within the time-out (4 s)."), std::string::npos)
        << r.err;
    EXPECT_TRUE(r.out.empty());
    // A hang guard, not a timing: the command ends by its time-out, not by ours.
    EXPECT_LT(took, 30s);
    QFile t(trace);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    const QByteArray text = t.readAll();
    EXPECT_TRUE(text.contains("\n# ended "));
    EXPECT_TRUE(text.contains("break-on"));  // it did try to wake the unit, more than once
    EXPECT_GT(text.count("break-on"), 2);
    EXPECT_FALSE(QFile::exists(dir_.filePath("silent.txt")));  // nothing read, no report
}

TEST_F(CliEndToEnd, UnitFallingSilentMidAnswer) {
    vpsim::Scenario s = Unit("50:7,53:2,5e:255", "8,8");
    // Blocks 0-3 identify; 4-7 acknowledge or answer; silence inside the fault answer.
    s.lineFaults.push_back(
        {vpsim::LineFault::Kind::kSilentAfterBlocks, vpsim::LineFault::kEveryDialogue, 6});
    PtyUnit unit(s);
    const Outcome r = Cli({"--port", QString::fromStdString(unit.Path()), "--json", "faults"});
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_NE(r.err.find("vpdiag-cli: The unit fell silent.\n"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
}

TEST_F(CliEndToEnd, CtrlCEndsMonitorCleanly) {
    PtyUnit unit(vpsim::DemoScenario());
    const QString trace = dir_.filePath("monitor.trace");
    QProcess p;
    StartProcess(p, {"--port", QString::fromStdString(unit.Path()), "--trace", trace, "monitor"});
    // Wait for the Bosch number's block to be printed, then interrupt.
    const std::vector<std::uint8_t> bosch =
        vpsim::IdentData(vpsim::IdentField::kBoschNumber, vpsim::DemoScenario().boschNumber);
    QByteArray boschLine = " 06 F6";
    for (std::uint8_t b : bosch)
        boschLine += " " + QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
    boschLine += " 03\n";
    QByteArray out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangGuardMs);
    while (!out.contains(boschLine) && std::chrono::steady_clock::now() < end) {
        p.waitForReadyRead(200);
        out += p.readAllStandardOutput();
    }
    if (!out.contains(boschLine)) {
        QFile t(trace);
        const QByteArray text = t.open(QIODevice::ReadOnly) ? t.readAll() : QByteArray();
        FAIL() << "no Bosch number block in the output:\n"
               << out.toStdString() << "\nthe trace:\n"
               << text.left(20000).toStdString() << "\ncli stderr:\n"
               << p.readAllStandardError().toStdString();
    }
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(kHangGuardMs));
    out += p.readAllStandardOutput();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 130);
    // Whole lines only, each a block's bytes; the Bosch number's block in full.
    EXPECT_TRUE(out.endsWith('\n'));
    const QRegularExpression block(
        QStringLiteral("^(unit  |tester) #[0-9]+ +([0-9A-F]{2} )+[0-9A-F]{2}$"));
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty()) continue;
        EXPECT_TRUE(block.match(QString::fromLatin1(line)).hasMatch()) << line.toStdString();
    }
    QFile t(trace);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_TRUE(t.readAll().contains("\n# ended "));
    // The port is free again: a new command links at once.
    const Outcome again = Cli({"--port", QString::fromStdString(unit.Path()), "identify"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
}

// A stdout that nobody reads (a pipe that stays full) holds up neither the
// trace nor Ctrl-C: the command ends with 130 and the trace is complete.
TEST_F(CliEndToEnd, MonitorWithAStdoutNobodyReadsStillEndsOnCtrlC) {
    const QString trace = dir_.filePath("unread.trace");
    Spawned p = SpawnOnPipe({"--port", "Demo", "--trace", trace, "monitor"});
    ASSERT_GT(p.pid, 0);
    // Wait until the output takes no more while the dialogue goes on: past
    // a page in the pipe, the trace grows by many blocks and the pipe not
    // at all. (A writer that waits for the output stops the trace too.)
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPromptGuardMs);
    int queued = -1;
    std::size_t traced = 0;
    for (;;) {
        ASSERT_LT(std::chrono::steady_clock::now(), end) << FileText(p.err);
        int now = 0;
        ASSERT_EQ(::ioctl(p.out, FIONREAD, &now), 0);
        const std::size_t size = FileText(trace).size();
        if (now != queued) {
            queued = now;
            traced = size;
        } else if (queued > 4096 && size > traced + 3000) {
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    ::kill(p.pid, SIGINT);
    EXPECT_EQ(WaitExit(p.pid, kPromptGuardMs), 130) << FileText(p.err);
    EXPECT_NE(FileText(trace).find("\n# ended "), std::string::npos);
    ::close(p.out);
}

// The reader goes away (`| head -3`, `| true`): the output fails with
// EPIPE, not the program with SIGPIPE; the report is written all the same.
TEST_F(CliEndToEnd, ABrokenPipeIsAnOutputErrorAndTheReportIsWritten) {
    {
        // `monitor | head -3`: the identification was not all printed yet,
        // and the report still holds it.
        const QString report = dir_.filePath("monitor.json");
        Spawned p = SpawnOnPipe({"--port", "Demo", "--report", report, "monitor"});
        ASSERT_GT(p.pid, 0);
        std::string out;
        char buf[256];
        while (std::count(out.begin(), out.end(), '\n') < 3) {
            const ssize_t n = ::read(p.out, buf, sizeof buf);
            ASSERT_GT(n, 0) << FileText(p.err);
            out.append(buf, static_cast<std::size_t>(n));
        }
        ::close(p.out);
        EXPECT_EQ(WaitExit(p.pid, kPromptGuardMs), 4) << FileText(p.err);
        EXPECT_NE(FileText(p.err).find("Cannot write the output: Broken pipe"), std::string::npos)
            << FileText(p.err);
        const std::string text = FileText(report);
        EXPECT_NE(text.find(vpsim::DemoScenario().boschNumber), std::string::npos) << text;
    }
    {
        // `identify | true`
        const QString report = dir_.filePath("identify.json");
        Spawned p = SpawnOnPipe({"--port", "Demo", "--report", report, "identify"});
        ASSERT_GT(p.pid, 0);
        ::close(p.out);
        EXPECT_EQ(WaitExit(p.pid, kPromptGuardMs), 4) << FileText(p.err);
        EXPECT_FALSE(QJsonDocument::fromJson(QByteArray::fromStdString(FileText(report)))
                         .object()
                         .isEmpty());
    }
}

// `> /dev/full`: the result never reached its output; exit 4 says so.
TEST_F(CliEndToEnd, AFullOutputGivesExit4) {
    QProcess p;
    p.setStandardOutputFile(QStringLiteral("/dev/full"));
    StartProcess(p, {"--port", "Demo", "identify"});
    ASSERT_TRUE(p.waitForFinished(kHangGuardMs));
    EXPECT_EQ(p.exitCode(), 4);
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_NE(err.find("Cannot write the output: No space left on device"), std::string::npos)
        << err;
}

// A disk that fills up under the trace (here the file-size limit, with its
// signal ignored, as a full disk answers a write): the trace is cut, and the
// command says so and does not exit as if all were well.
TEST_F(CliEndToEnd, ATraceCutByAFullDiskGivesExit4) {
    QProcess p;
    p.setChildProcessModifier([] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{2048, 2048};
        ::setrlimit(RLIMIT_FSIZE, &small);
    });
    StartProcess(p, {"--port", "Demo", "--trace", dir_.filePath("cut.trace"), "identify"});
    ASSERT_TRUE(p.waitForFinished(kHangGuardMs));
    EXPECT_EQ(p.exitCode(), 4);
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_NE(err.find("Cannot write the trace file"), std::string::npos) << err;
    // The identification itself was read and is printed all the same.
    EXPECT_NE(p.readAllStandardOutput().toStdString().find("Bosch number"), std::string::npos);
}

// A FIFO as the trace file would hold the open until a reader came: it is
// refused at once, and the time-out holds from the start regardless.
TEST_F(CliEndToEnd, ATraceFileThatIsNoFileIsRefused) {
    const QString fifo = dir_.filePath("trace.fifo");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QProcess p;
    StartProcess(p, {"--port", "Demo", "--timeout", "3", "--trace", fifo, "identify"});
    const bool ended = p.waitForFinished(kPromptGuardMs);
    if (!ended) p.kill();
    ASSERT_TRUE(ended);
    EXPECT_EQ(p.exitCode(), 4);
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_NE(err.find("Cannot write the trace file: not a regular file"), std::string::npos)
        << err;
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
}

// A history server that takes the connection and never answers: the
// result is out, and Ctrl-C ends the wait for the server at once; the
// reading is not recorded and the command says so.
TEST_F(CliEndToEnd, CtrlCEndsTheWaitForAHistoryServerThatNeverAnswers) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);  // the kernel takes the connection; nobody reads it
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    QDir(dir_.path()).mkpath("config/Zelvan software");
    QFile settings(dir_.filePath("config/Zelvan software/vpdiag.conf"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[history]\nhost=127.0.0.1\nport=" +
                   QByteArray::number(ntohs(address.sin_port)) + "\ndatabase=vpdiag\n");
    settings.close();

    QProcess p;
    StartProcess(p, {"--port", "Demo", "--record", "--timeout", "60", "identify"});
    QByteArray out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangGuardMs);
    while (!out.contains("Bosch number: ") && std::chrono::steady_clock::now() < end &&
           p.state() == QProcess::Running) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("Bosch number: ")) << p.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    const bool ended = p.waitForFinished(kPromptGuardMs);
    if (!ended) p.kill();
    ASSERT_TRUE(ended);
    EXPECT_EQ(p.exitCode(), 130);
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_NE(err.find("Interrupted; the reading was not recorded in the history."),
              std::string::npos)
        << err;
    ::close(listener);
}

// A unit that reports a code twice: the JSON and the recorded history say
// the same, one row per code with the later count.
TEST_F(CliEndToEnd, ARepeatedCodeIsOneRowInTheJsonAndTheHistory) {
    const vpsim::Scenario s = Unit("56:2,5A:1,56:7", "");
    PtyUnit unit(s);
    const Outcome r =
        Cli({"--port", QString::fromStdString(unit.Path()), "--json", "--record", "faults"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const QJsonArray faults = Json(r)["faults"].toArray();
    ASSERT_EQ(faults.size(), 2) << r.out;
    EXPECT_EQ(faults.at(0).toObject()["code"].toInt(), 0x56);
    EXPECT_EQ(faults.at(0).toObject()["count"].toInt(), 7);
    EXPECT_EQ(faults.at(1).toObject()["code"].toInt(), 0x5A);

    QStringList found;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "repeated");
        db.setDatabaseName(dir_.filePath("data/Zelvan software/vpdiag/history.sqlite"));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("SELECT code, count FROM event_faults ORDER BY rowid"));
        while (q.next()) found << q.value(0).toString() + ":" + q.value(1).toString();
    }
    QSqlDatabase::removeDatabase("repeated");
    EXPECT_EQ(found, (QStringList{"86:7", "90:1"}));
}

// check-adapter against the simulated line behind three adapters: a quick
// one, one behind an FTDI's 16 ms latency timer, one without power. The
// unit is asleep throughout: the check wakes nothing.
TEST_F(CliEndToEnd, CheckAdapterTellsAQuickASlowAndADeadAdapter) {
    struct Case {
        const char* profile;
        int exitCode;
        bool echo;
    };
    for (const Case& c :
         {Case{"ideal", 0, true}, Case{"ftdi", 0, true}, Case{"no-power", 2, false}}) {
        SCOPED_TRACE(c.profile);
        vpsim::ServeOptions options;
        options.adapter = vpsim::FindAdapterProfile(c.profile);
        PtyUnit unit(vpsim::DemoScenario(), true, options);
        const Outcome r =
            Cli({"--port", QString::fromStdString(unit.Path()), "--json", "check-adapter"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        const QJsonObject o = Json(r);
        EXPECT_TRUE(o["opened"].toBool());
        EXPECT_EQ(o["echo"].toBool(), c.echo);
        EXPECT_EQ(o["low_latency"].toString(), "n/a");  // a pseudo-terminal has no such flag
        EXPECT_EQ(o["break"].toString(), "accepted");
        if (c.echo) {
            EXPECT_TRUE(o["echo_equal"].toBool());
            EXPECT_EQ(o["echoes"].toInt(), o["bytes_written"].toInt());
            EXPECT_LE(o["echo_delay_ms"]["median"].toDouble(),
                      o["echo_delay_ms"]["max"].toDouble());
        } else {
            EXPECT_TRUE(o["echo_delay_ms"].isNull());
            EXPECT_TRUE(o["echo_equal"].isNull());
            EXPECT_NE(o["text"].toString().indexOf("pin 7"), -1);
        }
        if (std::string(c.profile) == "ftdi") {
            // The timer holds each echo up to 16 ms: several of eight come
            // later than 5 ms (a lower bound: a busy machine only adds).
            EXPECT_GT(o["echo_delay_ms"]["max"].toDouble(), 5.0);
            EXPECT_TRUE(o["latency"].toBool());
            EXPECT_NE(o["text"].toString().indexOf("latency"), -1);
        }
        // Nothing reached the unit but the test bytes: it was not woken.
        EXPECT_EQ(unit.Log().Get().wakeUps, 0u);
        EXPECT_EQ(unit.Log().Get().syncs, 0u);
    }
    // And in a mechanic's words.
    PtyUnit unit(vpsim::DemoScenario());
    const Outcome r = Cli({"--port", QString::fromStdString(unit.Path()), "check-adapter"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("Echo: 8 of 8 bytes came back, equal to what was written"),
              std::string::npos)
        << r.out;
}

}  // namespace
