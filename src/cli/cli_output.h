// What vpdiag-cli prints: the result of a command as plain text or as one
// JSON document (the schema the README documents), and the texts around it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "dialogue/observer.h"
#include "faults/catalogue.h"
#include "reading/reading.h"
#include "reading/report.h"

namespace vpdiag::cli {

// One answer of the unit to a fault request, as the window shows it.
struct FaultAnswer {
    // One row per code the unit holds (FaultRows), in the order its code
    // first came; the count is the later record's when a code came twice,
    // as the button's hint says. Descriptions: the full catalogue entry, or
    // the code named as unknown.
    std::vector<Fault> faults;
    bool noneFound = false;    // "Errors not found" shows
    WallClock::time_point at;  // when it came
};

struct Result {
    std::string port;
    WallClock::time_point started;
    WallClock::time_point finished;
    // The four identification texts (UTF-8), by the unit's counters 0, 2, 4, 6.
    std::string originalNumber;
    std::string serialNumber;
    std::string idNumber;
    std::string boschNumber;
    bool identified = false;  // the block with the counter 6 came
    WallClock::time_point identifiedAt;
    std::optional<FaultAnswer> faults;               // the first answer (before any clear)
    std::optional<WallClock::time_point> clearedAt;  // the clear request went out
    std::optional<FaultAnswer> afterClear;           // the answer that confirms it
};

// Turns the records the unit's answer was cut into into the reading's rows
// (FaultRows: one per code, every record held, not only those with a
// button), each described by the catalogue of `language`, or as unknown in
// the words of `texts`.
FaultAnswer MakeFaultAnswer(const FaultRecords& records, CatalogueLanguage language,
                            const ReportTexts& texts = {});

// The first line of what the fault's description says (the text under the
// entry's first heading); the entry's first line when it has no such text.
std::string DescriptionFirstLine(const std::string& entry);

// The exit code for a finished command: faults stored or not, the answer
// after the clear deciding for "clear".
int ExitCodeFor(const Result& result);

// The words of the plain-text result around the unit's data; by default
// the window's captions and words as they have always been.
struct OutputTexts {
    IdentCaptions identCaptions = DefaultIdentCaptions();
    std::string noneFound = "Errors not found";
    std::string clearedNone = "Cleared: the unit holds no faults now";
    std::string clearedAgain = "Cleared, but the unit holds these faults again:";
};

std::string ResultText(const Result& result, const OutputTexts& texts = {});
std::string ResultJson(const Result& result);

// The reading as the report and the history take it: the latest fault
// answer, every confirmed clear.
Reading ToReading(const Result& result, const std::string& toolVersion);

// UTC, ISO 8601 with milliseconds: "2026-12-15T06:43:33.123Z".
std::string IsoTime(WallClock::time_point t);

// A JSON string literal: valid UTF-8 kept as it is, each byte that is not
// (a Latin-1 port path) replaced by U+FFFD; quotes, backslashes and control
// characters escaped.
std::string JsonString(const std::string& text);
// `text` with every ill-formed UTF-8 byte replaced by U+FFFD.
std::string ValidUtf8(const std::string& text);
// A text from the unit for the plain output, one line: backslashes and
// control characters escaped ("\\", "\n", "\r", "\t", "\x1B").
std::string EscapedText(const std::string& text);

// An error as the window's error box shows it: a full stop is added when the
// last byte sorts after '.' ("... port.ini" gains one, "... code: 2)" does not).
std::string ErrorBoxText(const std::string& what);

}  // namespace vpdiag::cli
