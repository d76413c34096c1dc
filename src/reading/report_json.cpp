// The JSON form of a reading (docs/report-schema.json).
#include <nlohmann/json.hpp>

#include "reading/report_files.h"

namespace vpdiag {

std::string ReportJsonText(const Reading& reading) {
    using nlohmann::json;
    json ident = json::object();
    for (const IdentField& field : kIdentFields) ident[field.key] = reading.*field.member;
    json faults = nullptr;
    if (reading.faults) {
        faults = json::array();
        for (const Fault& f : *reading.faults) {
            faults.push_back({{"code", f.code},
                              {"codeText", FaultCodeText(f.code)},
                              {"count", f.count},
                              {"description", f.description},
                              {"button", f.button}});
        }
    }
    json clears = json::array();
    for (const auto& t : reading.clears) clears.push_back(UtcIsoText(t));
    const json report = {
        {"format", "vpdiag-report"},
        {"formatVersion", 1},
        {"started", UtcIsoText(reading.started)},
        {"finished", UtcIsoText(reading.finished)},
        {"toolVersion", reading.toolVersion},
        {"port", {{"name", reading.port}, {"description", reading.portDescription}}},
        {"identification", ident},
        {"faults", faults},
        {"clears", clears},
        {"workshop", {{"name", reading.workshop.name}, {"address", reading.workshop.address}}},
        {"job",
         {{"customer", reading.job.customer},
          {"vehicle", reading.job.vehicle},
          {"registration", reading.job.registration}}},
    };
    // UTF-8 as it is; a byte that is not (the unit's own bytes should one
    // get through unconverted) becomes U+FFFD instead of failing the file.
    return report.dump(4, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace vpdiag
