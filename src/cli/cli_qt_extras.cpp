// The command line's extras where Qt is present: the window's translations
// and its language setting, the report files, the history of readings.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>
#include <cctype>

#include "cli/cli_extras.h"
#include "cli/cli_history.h"
#include "i18n/translations.h"
#include "reading/report_qt.h"
#include "version/version.h"

namespace vpdiag::cli {

namespace {

bool EndsWith(const std::string& s, const char* tail) {
    const std::string t(tail);
    if (s.size() < t.size()) return false;
    std::string end = s.substr(s.size() - t.size());
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == t;
}

class QtExtrasHost final : public ExtrasHost {
  public:
    QtExtrasHost(int& argc, char** argv, Options& options) {
        // A PDF report lays out text, which needs Qt Gui's fonts; the
        // offscreen platform gives them without a display. Everything else
        // is Qt Core.
        if (EndsWith(options.reportFile, ".pdf")) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            app_ = std::make_unique<QGuiApplication>(argc, argv);
        } else {
            app_ = std::make_unique<QCoreApplication>(argc, argv);
        }
        QCoreApplication::setOrganizationName(QStringLiteral("Zelvan software"));
        QCoreApplication::setApplicationName(QStringLiteral("vpdiag"));
        QCoreApplication::setApplicationVersion(QString::fromUtf8(Version()));

        // Without --lang, the language chosen in the window. The descriptions
        // come from its catalogue; the report and the progress and error
        // texts from the window's translations (none for as specified: the
        // texts as they have always been).
        const UiLanguage language =
            options.languageGiven ? UiLanguageFor(options.language) : StoredLanguage();
        options.language = CatalogueFor(language);
        translators_.Install(language);

        extras.translate = [](const char* context, const char* source) {
            return QCoreApplication::translate(context, source).toStdString();
        };
        extras.translateError = [](const std::string& what) {
            return TranslatedError(what).toStdString();
        };
        extras.reportTexts = [] { return TranslatedReportTexts(); };
        extras.saveReport = [](const Reading& reading, const std::string& path) {
            return SaveReport(reading, QString::fromStdString(path)).toStdString();
        };
        extras.record = [](const Result& result, const std::string& toolVersion,
                           std::string* notice) {
            return RecordInHistory(result, toolVersion, notice);
        };
    }

  private:
    std::unique_ptr<QCoreApplication> app_;
    Translators translators_;  // after the application: removed before it goes
};

}  // namespace

std::unique_ptr<ExtrasHost> LoadExtras(int& argc, char** argv, Options& options) {
    return std::make_unique<QtExtrasHost>(argc, argv, options);
}

std::string LackingExtras() { return {}; }

}  // namespace vpdiag::cli
