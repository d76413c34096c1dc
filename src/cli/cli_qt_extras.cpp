// The command line's extras where Qt is present: the window's translations
// and its language setting, the report files, the history of readings.
#include <QCoreApplication>
#include <QString>

#include "cli/cli_extras.h"
#include "history/store_sink.h"
#include "i18n/translations.h"
#include "reading/report_files.h"
#include "reading/report_texts.h"
#include "version/version.h"

namespace vpdiag::cli {

namespace {

class QtExtrasHost final : public ExtrasHost {
  public:
    QtExtrasHost(int& argc, char** argv, Options& options) {
        // Qt Core alone: the report files need no toolkit.
        app_ = std::make_unique<QCoreApplication>(argc, argv);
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
        extras.errorTranslator = ErrorTranslator();
        extras.reportTexts = [translate = extras.translate] {
            return TranslatedReportTexts(
                [&translate](std::string_view context, std::string_view source) {
                    return translate(std::string(context).c_str(), std::string(source).c_str());
                });
        };
        extras.saveReport = [texts = extras.reportTexts](const Reading& reading,
                                                         const std::string& path) {
            return SaveReport(reading, path, texts());
        };
        extras.record = [](std::vector<HistoryEvent> events, std::string* notice) {
            // The user's settings; opened on this thread, used and closed here.
            StoreSink sink;
            sink.Write(std::move(events));
            if (notice && !sink.OpenNotice().isEmpty()) *notice = sink.OpenNotice().toStdString();
            const std::optional<RecordResult>& last = sink.Last();
            if (!last) return std::string();
            if (last->status == RecordResult::Failed) return last->message.toStdString();
            if (last->status == RecordResult::Queued && notice)
                *notice = last->message.toStdString();
            return std::string();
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
