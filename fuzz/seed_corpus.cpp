// Writes the fuzzer's seed corpus: real dialogues (the identification, a
// fault read, a clear), encoded as fuzz inputs, and checks each by playing it
// against the link: a seed that no longer shows what the unit sent fails.
//
//   link_fuzz_seeds DIR
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fuzz/link_input.h"
#include "sim/scenario.h"
#include "support/recording_display.h"

namespace {

using vpdiag::Control;
using Bytes = std::vector<std::uint8_t>;

// Builds an input the way the unit and the tester would meet on the line:
// every byte the tester writes takes one answer from the input.
class Dialogue {
  public:
    Bytes bytes{0x02};  // start: not linked, identification phase, counter 0

    void Sync() {
        for (std::uint8_t b : vpsim::kSyncBytes) Event(b);
        Silence();  // the tester's 0xAE is not answered
    }
    void UnitBlock(std::uint8_t counter, std::uint8_t title, const Bytes& data = {}) {
        Event(static_cast<std::uint8_t>(data.size() + 3));
        Answer(counter);  // the unit sends its counter after the length's complement
        Silence();        // the counter's complement
        Event(title);
        Silence();
        for (std::uint8_t d : data) {
            Event(d);
            Silence();
        }
        Event(vpsim::kEndByte);
        // The tester's block: 03, counter + 1, title, end byte; the unit
        // answers all but the end byte.
        for (std::uint8_t b : {std::uint8_t{0x03}, static_cast<std::uint8_t>(counter + 1), title_})
            Answer(static_cast<std::uint8_t>(b ^ 0xFF));
        Silence();
        title_ = vpsim::kTitleAck;
        counter_ = static_cast<std::uint8_t>(counter + 2);
    }
    void Ack(int blocks = 1) {
        for (int i = 0; i < blocks; ++i) UnitBlock(counter_, vpsim::kTitleAck);
    }
    void CheckForErrors() {
        bytes.push_back(vpdiag::fuzz::kOpCheckForErrors);
        title_ = vpsim::kTitleReadFaults;
    }
    void Clear() {
        bytes.push_back(vpdiag::fuzz::kOpClear);
        title_ = vpsim::kTitleClearFaults;
    }
    void Ticks(std::uint8_t shownCode) {
        bytes.push_back(
            static_cast<std::uint8_t>(vpdiag::fuzz::kOpTicks | ((shownCode - 0x4F) << 4)));
    }
    std::uint8_t NextCounter() const { return counter_; }

  private:
    void Event(std::uint8_t b) {
        bytes.push_back(vpdiag::fuzz::kOpEvent1);
        bytes.push_back(b);
    }
    void Answer(std::uint8_t a) {
        if (a == vpdiag::fuzz::kSilence || a == vpdiag::fuzz::kEscape)
            bytes.push_back(vpdiag::fuzz::kEscape);
        bytes.push_back(a);
    }
    void Silence() { bytes.push_back(vpdiag::fuzz::kSilence); }

    std::uint8_t title_ = vpsim::kTitleAck;
    std::uint8_t counter_ = 0;
};

struct Seed {
    std::string name;
    Bytes bytes;
    std::set<int> faultButtons;  // visible after playing
    bool noFaultsShown = false;  // "Errors not found"
};

std::vector<Seed> Seeds() {
    const vpsim::Scenario s = vpsim::DemoScenario();
    Dialogue d;
    d.Sync();
    const std::pair<vpsim::IdentField, const std::string*> fields[] = {
        {vpsim::IdentField::kOriginalNumber, &s.originalNumber},
        {vpsim::IdentField::kSerialNumber, &s.serialNumber},
        {vpsim::IdentField::kIdNumber, &s.idNumber},
        {vpsim::IdentField::kBoschNumber, &s.boschNumber},
    };
    for (const auto& [field, text] : fields)
        d.UnitBlock(vpsim::IdentCounter(field), vpsim::kTitleIdent, vpsim::IdentData(field, *text));
    d.Ack(2);
    std::vector<Seed> seeds;
    seeds.push_back({"identification", d.bytes, {}, false});

    std::set<int> codes;
    for (const auto& f : s.faults) codes.insert(f.code);
    d.CheckForErrors();
    d.Ack();  // carries the request
    for (const Bytes& block :
         vpsim::SplitFaultData(vpsim::FaultData(s.faults, false), s.faultSplit))
        d.UnitBlock(d.NextCounter(), vpsim::kTitleFaultData, block);
    d.UnitBlock(d.NextCounter(), vpsim::kTitleAck);  // no data: the end of the list
    d.Ticks(s.faults.front().code);
    seeds.push_back({"fault_read", d.bytes, codes, false});

    d.Clear();
    d.Ack(2);
    d.CheckForErrors();
    d.Ack();
    d.UnitBlock(d.NextCounter(), vpsim::kTitleAck);
    d.Ticks(0x50);
    seeds.push_back({"clear_then_read", d.bytes, {}, true});
    return seeds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: link_fuzz_seeds DIR\n");
        return 2;
    }
    const vpsim::Scenario s = vpsim::DemoScenario();
    int failures = 0;
    for (const Seed& seed : Seeds()) {
        vpdiag::testing::RecordingDisplay ui;
        vpdiag::fuzz::RunLinkInput(seed.bytes.data(), seed.bytes.size(), ui);
        // The identification is shown as the unit sent it (CP1251 shown as UTF-8
        // is the same for these ASCII texts).
        const bool identOk = ui.Text(Control::Or_name) == s.originalNumber &&
                             ui.Text(Control::Id) == s.serialNumber &&
                             ui.Text(Control::S_n) == s.idNumber &&
                             ui.Text(Control::Id_b) == s.boschNumber;
        const bool faultsOk = ui.VisibleFaultCodes() == seed.faultButtons &&
                              ui.Visible(Control::status) == seed.noFaultsShown;
        if (!identOk || !faultsOk) {
            std::fprintf(stderr, "seed %s does not play as a real dialogue (ident %s, faults %s)\n",
                         seed.name.c_str(), identOk ? "ok" : "wrong", faultsOk ? "ok" : "wrong");
            ++failures;
        }
        if (seed.bytes.size() > vpdiag::fuzz::kMaxInput) {
            std::fprintf(stderr, "seed %s is longer than the fuzzer takes\n", seed.name.c_str());
            ++failures;
        }
        std::ofstream(std::string(argv[1]) + "/seed-" + seed.name, std::ios::binary)
            .write(reinterpret_cast<const char*>(seed.bytes.data()),
                   static_cast<std::streamsize>(seed.bytes.size()));
        std::printf("seed %-16s %5zu bytes\n", seed.name.c_str(), seed.bytes.size());
    }
    return failures == 0 ? 0 : 1;
}
