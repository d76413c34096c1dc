// The trace's text: each kind of record, the block grouping, the marks of
// what went wrong, and reading the text back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "trace/format.h"

namespace vpdiag::trace {
namespace {

using K = Kind;
using R = Role;

Record Rec(std::int64_t us, Kind kind, Role role = Role::kNone, std::uint8_t byte = 0,
           std::uint8_t expected = 0, std::uint16_t flags = 0) {
    Record r;
    r.us = us;
    r.kind = kind;
    r.role = role;
    r.byte = byte;
    r.expected = expected;
    r.flags = flags;
    return r;
}

// A wake-up, the synchronisation and two blocks each way, with one of every
// fault the line can show, as the link records them.
std::vector<Record> Dialogue() {
    Record dropped = Rec(5'000'000, K::kDropped);
    dropped.count = 7;
    return {
        Rec(100, K::kPortOpen),
        Rec(200, K::kPurge),
        Rec(1'000'000, K::kBreakOn),
        Rec(1'200'000, K::kBreakOff),
        Rec(1'400'000, K::kBreakOn),
        Rec(1'900'000, K::kBreakOff),
        Rec(1'900'100, K::kPurge),
        Rec(1'960'000, K::kUnitByte, R::kSync, 0x55),
        Rec(1'975'000, K::kUnitByte, R::kSync, 0x8C),
        Rec(1'990'000, K::kUnitByte, R::kSync, 0x51),
        Rec(1'990'050, K::kLinked),
        Rec(1'990'100, K::kTesterByte, R::kSync, 0xAE),
        Rec(1'991'000, K::kEcho, R::kSync, 0xAE, 0xAE),
        // The unit's block 04 00 F6 41 03: a wrong echo, a missing echo.
        Rec(2'031'000, K::kUnitByte, R::kLength, 0x04),
        Rec(2'031'100, K::kTesterByte, R::kLength, 0xFB, 0, kAnswer),
        Rec(2'032'000, K::kEcho, R::kLength, 0xFB, 0xFB),
        Rec(2'034'000, K::kCounter, R::kCounter, 0x00),
        Rec(2'034'100, K::kTesterByte, R::kCounter, 0xFF, 0, kAnswer),
        Rec(2'035'000, K::kEcho, R::kCounter, 0xFF, 0xFF),
        Rec(2'037'000, K::kUnitByte, R::kTitle, 0xF6),
        Rec(2'037'100, K::kTesterByte, R::kTitle, 0x09, 0, kAnswer),
        Rec(2'038'000, K::kEcho, R::kTitle, 0x0A, 0x09),
        Rec(2'040'000, K::kUnitByte, R::kData, 0x41),
        Rec(2'040'100, K::kTesterByte, R::kData, 0xBE, 0, kAnswer),
        Rec(2'141'000, K::kNoEcho, R::kData, 0, 0xBE),
        Rec(2'150'000, K::kEcho, R::kData, 0xBE, 0xBE, kLate),  // the missing echo, come late
        Rec(2'200'000, K::kUnitByte, R::kEnd, 0x03),
        // The tester's block 03 01 09 03: a good, a missing and a wrong
        // complement, and a byte swallowed by the poll after the end byte.
        Rec(2'200'100, K::kTesterByte, R::kLength, 0x03),
        Rec(2'201'000, K::kEcho, R::kLength, 0x03, 0x03),
        Rec(2'202'000, K::kComplement, R::kLength, 0xFC, 0xFC),
        Rec(2'202'100, K::kTesterByte, R::kCounter, 0x01),
        Rec(2'203'000, K::kEcho, R::kCounter, 0x01, 0x01),
        Rec(2'214'000, K::kNoComplement, R::kCounter, 0, 0xFE),
        Rec(2'214'050, K::kComplement, R::kCounter, 0xFE, 0xFE, kLate),
        Rec(2'214'100, K::kTesterByte, R::kTitle, 0x09),
        Rec(2'215'000, K::kEcho, R::kTitle, 0x09, 0x09),
        Rec(2'216'000, K::kComplement, R::kTitle, 0xF7, 0xF6),
        Rec(2'216'100, K::kTesterByte, R::kEnd, 0x03),
        Rec(2'217'000, K::kEcho, R::kEnd, 0x03, 0x03),
        Rec(2'220'000, K::kUnitByte, R::kNone, 0x03, 0, kSwallowed),
        // The unit's next block comes with a counter out of step, two bytes
        // in one receive event, then one without its counter.
        Rec(2'280'000, K::kUnitByte, R::kLength, 0x03),
        Rec(2'280'000, K::kUnitByte, R::kNone, 0xFC, 0, kExtra),
        Rec(2'282'000, K::kCounter, R::kCounter, 0x05),
        Rec(2'300'000, K::kUnitByte, R::kLength, 0x02),
        Rec(2'381'000, K::kNoCounter, R::kCounter, 0, 0x06),
        Rec(3'300'000, K::kStall, R::kNone, 0x06),
        dropped,
        // Woken again; nothing answers.
        Rec(5'100'000, K::kBreakOn),
        Rec(5'600'000, K::kBreakOff),
        Rec(9'000'000, K::kPortClose),
    };
}

// The format is a contract with whoever greps or parses a saved trace:
// changing a line here means a new format version.
const char* const kDialogueText =
    R"(          0.000100 -- -- port-open -     -
          0.000200 -- -- purge  -     -
          1.000000 -- -- break-on -     -
          1.200000 -- -- break-off -     -
          1.400000 -- -- break-on -     -
          1.900000 -- -- break-off -     -
          1.900100 -- -- purge  -     -
          1.960000 U< 55 byte   sync  -
          1.975000 U< 8C byte   sync  -
          1.990000 U< 51 byte   sync  -
          1.990050 -- -- linked -     -    dialogue=#1
          1.990100 T> AE byte   sync  -
          1.991000 T< AE echo   sync  -
          2.031000 == 04 block  unit  #1 len=4
          2.031000 U< 04 byte   len   @0
          2.031100 T> FB cpl    len   @0
          2.032000 T< FB echo   len   @0
          2.034000 U< 00 byte   ctr   @1
          2.034100 T> FF cpl    ctr   @1
          2.035000 T< FF echo   ctr   @1
          2.037000 U< F6 byte   title @2
          2.037100 T> 09 cpl    title @2
          2.038000 T< 0A echo   title @2   want=09 !echo-mismatch
          2.040000 U< 41 byte   data  @3
          2.040100 T> BE cpl    data  @3
          2.141000 -- -- noecho data  @3   want=BE !echo-missing
          2.150000 T< BE echo   data  -    !late
          2.200000 U< 03 byte   end   @4
          2.200100 == 03 block  tester #1 len=3
          2.200100 T> 03 byte   len   @0
          2.201000 T< 03 echo   len   @0
          2.202000 U< FC cpl    len   @0   ok dt=1900us
          2.202100 T> 01 byte   ctr   @1
          2.203000 T< 01 echo   ctr   @1
          2.214000 -- -- nocpl  ctr   @1   want=FE !cpl-missing
          2.214050 U< FE cpl    ctr   -    !late
          2.214100 T> 09 byte   title @2
          2.215000 T< 09 echo   title @2
          2.216000 U< F7 cpl    title @2   want=F6 !cpl-wrong dt=1900us
          2.216100 T> 03 byte   end   @3
          2.217000 T< 03 echo   end   @3
          2.220000 U< 03 byte   none  -    !swallowed
          2.280000 == 03 block  unit  #2 len=3
          2.280000 U< 03 byte   len   @0
          2.280000 U< FC byte   none  -    !extra
          2.282000 U< 05 byte   ctr   @1   tester-ctr=01 !counter-step
          2.300000 == 02 block  unit  #3 len=2
          2.300000 U< 02 byte   len   @0
          2.381000 -- -- noctr  ctr   @1   assumed=06 !counter-missing
          3.300000 -- 06 stall  none  -    !stall
          5.000000 -- -- dropped -     -    n=7 !dropped
          5.100000 -- -- break-on -     -
          5.600000 -- -- break-off -     -
          8.600000 -- -- no-sync -     -    after=3000ms !no-sync
          9.000000 -- -- port-close -     -
)";

std::vector<Line> FormatAll(const std::vector<Record>& records) {
    Formatter f;
    std::vector<Line> lines;
    for (const Record& r : records) f.Format(r, lines);
    return lines;
}

std::string Text(const std::vector<Line>& lines) {
    std::string text;
    for (const Line& l : lines) text += l.text + "\n";
    return text;
}

TEST(FormatTest, EveryKindRoleBlockAndAnomalyHasItsLine) {
    EXPECT_EQ(Text(FormatAll(Dialogue())), kDialogueText);
}

TEST(FormatTest, BlockLinesCarryTheLengthBytesRecord) {
    const std::vector<Line> lines = FormatAll(Dialogue());
    std::vector<std::uint8_t> lengths;
    for (const Line& l : lines)
        if (l.blockStart) {
            EXPECT_EQ(l.record.role, Role::kLength);
            lengths.push_back(l.record.byte);
        }
    EXPECT_EQ(lengths, (std::vector<std::uint8_t>{0x04, 0x03, 0x03, 0x02}));
}

// An echo held back by a USB adapter's latency timer carries its delay; a
// quick one does not.
TEST(FormatTest, ALateEchoSaysHowLate) {
    const std::vector<Line> lines = FormatAll({
        Rec(1'000'000, K::kTesterByte, R::kSync, 0xAE),
        Rec(1'016'200, K::kEcho, R::kSync, 0xAE, 0xAE),
        Rec(2'000'000, K::kTesterByte, R::kSync, 0xAE),
        Rec(2'001'100, K::kEcho, R::kSync, 0xAE, 0xAE),
    });
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[1].text.find(" dt=16200us"), std::string::npos) << lines[1].text;
    EXPECT_EQ(lines[3].text.find("dt="), std::string::npos) << lines[3].text;
}

TEST(FormatTest, NoSyncIsMarkedWhileTheLineIsQuietAndNotOnceLinked) {
    Formatter f;
    std::vector<Line> lines;
    f.Format(Rec(1'000'000, K::kBreakOff), lines);
    f.Tick(3'999'999, lines);
    EXPECT_EQ(lines.size(), 1u);
    f.Tick(4'000'000, lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].record.kind, Kind::kNoSync);
    f.Tick(9'000'000, lines);  // marked once per wake-up
    EXPECT_EQ(lines.size(), 2u);

    f.Format(Rec(10'000'000, K::kBreakOff), lines);
    f.Format(Rec(10'100'000, K::kLinked), lines);
    f.Tick(20'000'000, lines);
    EXPECT_EQ(lines.back().record.kind, Kind::kLinked);
}

TEST(FormatTest, ParsingTheTextGivesBackTheRecords) {
    const std::vector<Line> lines = FormatAll(Dialogue());
    std::vector<Record> shown;  // what the lines stand for, the made no-sync line included
    for (const Line& l : lines)
        if (!l.blockStart) shown.push_back(l.record);

    const ParsedTrace parsed =
        ParseText(Header("2026-01-01T00:00:00.000000Z", "Demo") + Text(lines));
    EXPECT_EQ(parsed.version, kFormatVersion);
    ASSERT_EQ(parsed.records.size(), shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(parsed.records[i], shown[i]) << "line of record " << i << ": " << lines[i].text;
    // The records as the link made them come back as they were.
    std::vector<Record> original = Dialogue();
    std::erase_if(shown, [](const Record& r) { return r.kind == Kind::kNoSync; });
    EXPECT_EQ(shown, original);
}

TEST(FormatTest, ParserRefusesWhatIsNotATraceOfItsVersion) {
    EXPECT_THROW(ParseText(""), std::runtime_error);
    EXPECT_THROW(ParseText("hello\n"), std::runtime_error);
    EXPECT_THROW(ParseText("# vpdiag trace 99\n"), std::runtime_error);
    const std::string header = Header("t", "p");
    EXPECT_THROW(ParseText(header + "  1.000000 X? 00 byte len @0\n"), std::runtime_error);
    EXPECT_THROW(ParseText(header + "  1.000000 U< 0G byte len @0\n"), std::runtime_error);
    EXPECT_THROW(ParseText(header + "  1.000000 U< 00 byte\n"), std::runtime_error);
    EXPECT_NO_THROW(ParseText(header + "\n# a note\n"));
    // Times out of range would overflow the microseconds.
    for (const char* time : {"9223372036854.775807", "99999999999999.000000", "-1.000000",
                             "1.-00001", "1000000001.000000"})
        EXPECT_THROW(ParseText(header + time + " U< 00 byte len @0\n"), std::runtime_error) << time;
    EXPECT_NO_THROW(ParseText(header + "1000000000.999999 U< 00 byte len @0\n"));
}

// A file to replay is read only if it is a regular file within the bound the
// writer keeps: /dev/zero or a FIFO would be read without end.
TEST(FormatTest, ParseFileRefusesWhatTheWriterCannotHaveMade) {
    char tmpl[] = "/tmp/vpdiag-format-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::filesystem::path dir = tmpl;
    const std::filesystem::path fifo = dir / "fifo", big = dir / "big.trace", ok = dir / "ok.trace";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(big) << Header("t", "p");
    std::filesystem::resize_file(big, kMaxTraceBytes + 1);  // sparse: costs no disk
    std::ofstream(ok) << Header("t", "p") << "  1.000000 U< 55 byte sync -\n";
    for (const std::filesystem::path& p : {std::filesystem::path("/dev/zero"), fifo, big, dir})
        EXPECT_THROW(ParseFile(p.string()), std::runtime_error) << p;
    EXPECT_EQ(ParseFile(ok.string()).records.size(), 1u);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vpdiag::trace
