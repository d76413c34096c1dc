// The report's texts in the language of the translators the window has
// installed (context "vpdiag::Report"); with none, ReportTexts' defaults.
#pragma once

#include <QCoreApplication>
#include <string>
#include <string_view>

#include "reading/report_texts.h"

namespace vpdiag {

inline ReportTexts QtReportTexts() {
    return TranslatedReportTexts([](std::string_view context, std::string_view source) {
        return QCoreApplication::translate(std::string(context).c_str(),
                                           std::string(source).c_str())
            .toStdString();
    });
}

}  // namespace vpdiag
