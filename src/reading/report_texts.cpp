#include "reading/report_texts.h"

namespace vpdiag {

// Each text is its own marker with a literal, so that lupdate finds it; the
// translator comments (//:) go into the .ts files.
ReportTexts TranslatedReportTexts(const ReportTranslate& translate) {
    const auto translated = [&translate](const char* source) {
        return translate ? translate(kReportContext, source) : std::string(source);
    };
    ReportTexts t;
    //: Title of a report.
    t.title = translated(VPDIAG_TRANSLATE_NOOP("vpdiag::Report", "Diagnosis report"));
    //: Report: when the reading was finished.
    t.date = translated(VPDIAG_TRANSLATE_NOOP("vpdiag::Report", "Date"));
    //: Report: the version of this program that made the reading.
    t.toolVersion = translated(VPDIAG_TRANSLATE_NOOP("vpdiag::Report", "Tool version"));
    //: Report: the serial port (or the demo unit) the reading came through.
    t.port = translated(VPDIAG_TRANSLATE_NOOP("vpdiag::Report", "Port"));
    //: Report: the job's customer.
    t.customer = translated(VPDIAG_TRANSLATE_NOOP("vpdiag::Report", "Customer"));
    //: Report: the job's vehicle.
    t.vehicle = translated(VPDIAG_TRANSLATE_NOOP("vpdiag::Report", "Vehicle"));
    //: Report: the vehicle's registration number.
    t.registration = translated(VPDIAG_TRANSLATE_NOOP("vpdiag::Report", "Registration"));
    //: Report: heading of the control unit's identification.
    t.identification = translated(VPDIAG_TRANSLATE_NOOP("vpdiag::Report", "Identification"));
    //: Report: caption of an identification field, as the window's caption.
    t.identCaptions[0] = translated(VPDIAG_TRANSLATE_NOOP("vpdiag::Report", "Original number"));
    //: Report: caption of an identification field, as the window's caption.
    t.identCaptions[1] = translated(VPDIAG_TRANSLATE_NOOP("vpdiag::Report", "Serial number"));
    //: Report: caption of an identification field, as the window's caption.
    t.identCaptions[2] = translated(VPDIAG_TRANSLATE_NOOP("vpdiag::Report", "Id number"));
    //: Report: caption of an identification field, as the window's caption.
    t.identCaptions[3] = translated(VPDIAG_TRANSLATE_NOOP("vpdiag::Report", "Bosch number"));
    //: Report: heading of the stored fault codes.
    t.faults = translated(VPDIAG_TRANSLATE_NOOP("vpdiag::Report", "Fault codes"));
    //: Report: the fault memory was not read in this reading.
    t.notRead = translated(VPDIAG_TRANSLATE_NOOP("vpdiag::Report", "Not read"));
    //: Report: the unit holds no faults; as the window says it.
    t.noneFound = translated(VPDIAG_TRANSLATE_NOOP("vpdiag::Report", "Errors not found"));
    //: Report: %1 is how many fault codes the unit holds.
    t.storedCount = translated(VPDIAG_TRANSLATE_NOOP("vpdiag::Report", "Stored fault codes: %1"));
    //: Report: heading of one fault; %1 is its code, e.g. 0x5A.
    t.fault = translated(VPDIAG_TRANSLATE_NOOP("vpdiag::Report", "Fault %1"));
    //: Report: %1 is how often the unit saw the fault (its counter).
    t.occurrences = translated(VPDIAG_TRANSLATE_NOOP("vpdiag::Report", "Occurrences: %1"));
    //: Report: the description of a code that the fault catalogue has no entry
    //: for; %1 is the code, e.g. 0x60.
    t.unknownFault = translated(VPDIAG_TRANSLATE_NOOP("vpdiag::Report", "Unknown fault code %1"));
    //: Report: under a fault that the unit holds but the main window has no
    //: button for.
    t.noButton = translated(
        VPDIAG_TRANSLATE_NOOP("vpdiag::Report", "The window shows no button for this code."));
    //: Report: heading of the times the fault memory was cleared.
    t.clears = translated(VPDIAG_TRANSLATE_NOOP("vpdiag::Report", "Fault memory cleared"));
    //: Report: under "Fault memory cleared" when it was not cleared.
    t.noClears = translated(VPDIAG_TRANSLATE_NOOP("vpdiag::Report", "None"));
    //: %1 is the file name the user gave.
    t.badExtension = translated(VPDIAG_TRANSLATE_NOOP(
        "vpdiag::Report",
        "Cannot save the report as \"%1\": choose a name ending in .pdf, .txt or .json."));
    //: %1 is the file name, %2 the system's reason.
    t.cannotSave =
        translated(VPDIAG_TRANSLATE_NOOP("vpdiag::Report", "Cannot save the report to \"%1\": %2"));
    //: Why a report could not be saved, after "Cannot save the report to …:";
    //: %1 is the PDF library's error number.
    t.pdfFailed =
        translated(VPDIAG_TRANSLATE_NOOP("vpdiag::Report", "the PDF could not be made (error %1)"));
    return t;
}

ReportTexts TranslatedReportTexts(UiLanguage lang) {
    return TranslatedReportTexts([lang](std::string_view context, std::string_view source) {
        return TrIn(lang, context, source);
    });
}

}  // namespace vpdiag
