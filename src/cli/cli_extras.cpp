// The command line's extras, without a toolkit: the translations from the
// table of i18n/*.ts, the window's language and workshop from the settings
// file, the report files (PDF, text, JSON) and the history of readings, its
// messages in the chosen language.
#include "cli/cli_extras.h"

#include "history/store_sink.h"
#include "i18n/texts.h"
#include "reading/report_files.h"
#include "reading/report_texts.h"
#include "settings/settings.h"

namespace vpdiag::cli {

namespace {

class Host final : public ExtrasHost {
  public:
    explicit Host(Options& options) {
        SettingsFile settings(DefaultSettingsFile());
        // Without --lang, the language chosen in the window. The descriptions
        // come from its catalogue, every other text from the translations
        // (none for as specified: the texts as they have always been).
        const UiLanguage language = options.languageGiven
                                        ? UiLanguageFor(options.language)
                                        : LanguageFromCode(settings.Get(kLanguageKey).value_or(""))
                                              .value_or(UiLanguage::kAsSpecified);
        options.language = CatalogueFor(language);

        extras.translate = [language](const char* context, const char* source) {
            return TrIn(language, context, source);
        };
        extras.errorTranslator = ErrorTranslatorFor(language);
        extras.reportTexts = [language] { return TranslatedReportTexts(language); };
        // Every report with the workshop's header, as the window writes it.
        const Workshop workshop{settings.Get(keys::kWorkshopName).value_or(""),
                                settings.Get(keys::kWorkshopAddress).value_or("")};
        extras.saveReport = [language, workshop](const Reading& reading, const std::string& path) {
            Reading withHeader = reading;
            withHeader.workshop = workshop;
            return SaveReport(withHeader, path, TranslatedReportTexts(language));
        };
        extras.record = [language](std::vector<HistoryEvent> events, std::string* notice) {
            // The user's settings; the store opened on this thread, used and
            // closed here.
            StoreSink sink([language] {
                SettingsFile settings(DefaultSettingsFile());
                HistoryConfig config = HistoryConfig::FromSettings(settings);
                config.translate = [language](const char* context, const char* source) {
                    return TrIn(language, context, source);
                };
                return config;
            });
            sink.Write(std::move(events));
            if (notice && !sink.OpenNotice().empty()) *notice = sink.OpenNotice();
            const std::optional<RecordResult>& last = sink.Last();
            if (!last) return std::string();
            if (last->status == RecordResult::Failed) return last->message;
            if (last->status == RecordResult::Queued && notice) *notice = last->message;
            return std::string();
        };
    }
};

}  // namespace

std::unique_ptr<ExtrasHost> LoadExtras(int&, char**, Options& options) {
    return std::make_unique<Host>(options);
}

std::string ExtrasHelp() {
    std::string text = "The settings (the window's language, the workshop, a history server):\n  " +
                       DefaultSettingsFile() + "\nThe history of readings (--record):\n  " +
                       HistoryConfig::DefaultSqlitePath() + "\n";
    if (!HistoryStore::CanReachServers()) {
        text +=
            "This vpdiag-cli keeps the history in that file only: it has no PostgreSQL\n"
            "client, and readings for a history server named in the settings wait there.\n";
    }
    return text;
}

}  // namespace vpdiag::cli
