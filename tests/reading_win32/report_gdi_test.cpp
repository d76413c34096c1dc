// The Windows printout of a report under Wine: what the GDI renderer draws,
// recorded in an enhanced metafile (each text run one ExtTextOutW, in order,
// in DejaVu Sans, as long as the layout measured it; each cell a rectangle),
// and a whole print job on a printer of Wine's own PostScript driver that
// prints into a file (one page there for each page of the layout).
#include <windows.h>
// windows.h first: the spooler's functions need its types.
#include <gtest/gtest.h>
#include <winspool.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "reading/report_files.h"
#include "reading/report_gdi.h"

using namespace vpdiag;

namespace {

std::wstring Wide(const std::string& utf8) {
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

Reading Sample() {
    Reading r;
    r.started = WallClock::time_point(std::chrono::seconds(1772370000));
    r.finished = r.started + std::chrono::seconds(42);
    r.toolVersion = "1.0.0";
    r.port = "COM2";
    r.originalNumber = "ТНВД №1";
    r.serialNumber = "123456789 ABCD";
    std::string longText = "Датчик положения дозатора";
    for (int i = 1; i <= 70; ++i) longText += "\n- причина " + std::to_string(i);
    r.faults = std::vector<Fault>{{0x50, 7, longText}, {0x5A, 2, "Напряжение питания"}};
    r.workshop = {"Насосный участок", ""};
    return r;
}

struct Recorded {
    std::vector<std::wstring> texts;
    std::vector<int> advances;  // each text's character cells added up
    std::vector<std::wstring> faces;
    int rectangles = 0;
};

int CALLBACK Record(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data) {
    auto* out = reinterpret_cast<Recorded*>(data);
    switch (record->iType) {
        case EMR_EXTTEXTOUTW: {
            const auto* text = reinterpret_cast<const EMREXTTEXTOUTW*>(record);
            const auto* base = reinterpret_cast<const unsigned char*>(record);
            const auto* chars = reinterpret_cast<const wchar_t*>(base + text->emrtext.offString);
            out->texts.emplace_back(chars, text->emrtext.nChars);
            int sum = 0;
            if (text->emrtext.offDx) {
                const auto* dx = reinterpret_cast<const INT*>(base + text->emrtext.offDx);
                for (DWORD i = 0; i < text->emrtext.nChars; ++i) sum += dx[i];
            }
            out->advances.push_back(sum);
            break;
        }
        case EMR_EXTCREATEFONTINDIRECTW:
            out->faces.emplace_back(reinterpret_cast<const EMREXTCREATEFONTINDIRECTW*>(record)
                                        ->elfw.elfLogFont.lfFaceName);
            break;
        case EMR_RECTANGLE:
            ++out->rectangles;
            break;
        default:
            break;
    }
    return 1;
}

TEST(ReportGdi, APageReachesTheDeviceAsTheLayoutHasIt) {
    const ReportLayout layout = LayOutReport(Sample());
    ASSERT_GE(layout.pages.size(), 2u);
    const double unitsPerPoint = 600.0 / 72;  // a 600 dpi printer
    HDC screen = ::GetDC(nullptr);
    for (const ReportPage& page : layout.pages) {
        const RECT frame{0, 0, 21000, 29700};  // A4 in 0.01 mm
        HDC emf = ::CreateEnhMetaFileW(screen, nullptr, &frame, nullptr);
        ASSERT_NE(emf, nullptr);
        DrawReportPageGdi(emf, page, unitsPerPoint, POINT{-150, -150});
        HENHMETAFILE recording = ::CloseEnhMetaFile(emf);
        ASSERT_NE(recording, nullptr);
        Recorded seen;
        ::EnumEnhMetaFile(nullptr, recording, Record, &seen, nullptr);
        ::DeleteEnhMetaFile(recording);

        ASSERT_EQ(seen.texts.size(), page.texts.size());
        for (std::size_t i = 0; i < page.texts.size(); ++i) {
            EXPECT_EQ(seen.texts[i], Wide(page.texts[i].text)) << page.texts[i].text;
            // The cells add up to the run's width, to a device unit per
            // character at most (each cell is rounded).
            EXPECT_NEAR(seen.advances[i], page.texts[i].width * unitsPerPoint,
                        1.0 + seen.texts[i].size() * 0.5)
                << page.texts[i].text;
        }
        ASSERT_FALSE(seen.faces.empty());
        for (const auto& face : seen.faces) EXPECT_EQ(face, L"DejaVu Sans");
        EXPECT_EQ(seen.rectangles, static_cast<int>(page.cells.size()));
    }
    ::ReleaseDC(nullptr, screen);
}

// Wine's PostScript driver with a PPD of our own in the test's prefix,
// printing into `output` (a Unix path as the port: Wine writes the job there).
bool AddFilePrinter(const std::wstring& name, const std::wstring& output) {
    wchar_t folder[MAX_PATH];
    DWORD size = 0;
    if (!::GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(folder),
                                      sizeof folder, &size))
        return false;
    const std::wstring drivers = std::wstring(folder) + L"\\3";
    ::CreateDirectoryW(drivers.c_str(), nullptr);
    const char ppd[] =
        "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*LanguageVersion: English\n"
        "*LanguageEncoding: ISOLatin1\n*PCFileName: \"VPDIAG.PPD\"\n*Manufacturer: \"vpdiag\"\n"
        "*Product: \"(test)\"\n*PSVersion: \"(3010) 0\"\n*ModelName: \"vpdiag test\"\n"
        "*NickName: \"vpdiag test\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n"
        "*DefaultColorSpace: Gray\n*FileSystem: False\n*TTRasterizer: Type42\n"
        "*DefaultResolution: 600dpi\n"
        "*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n"
        "*PageSize A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n"
        "*CloseUI: *PageSize\n"
        "*OpenUI *PageRegion: PickOne\n*DefaultPageRegion: A4\n"
        "*PageRegion A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n"
        "*CloseUI: *PageRegion\n"
        "*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"18 18 577 824\"\n"
        "*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n";
    {
        std::ofstream file((drivers + L"\\vpdiag-test.ppd").c_str(), std::ios::binary);
        file << ppd;
        if (!file) return false;
    }
    DRIVER_INFO_3W driver{};
    driver.cVersion = 3;
    driver.pName = const_cast<LPWSTR>(L"Wine PostScript Driver");
    driver.pDriverPath = const_cast<LPWSTR>(L"wineps.drv");
    driver.pDataFile = const_cast<LPWSTR>(L"vpdiag-test.ppd");
    driver.pConfigFile = const_cast<LPWSTR>(L"wineps.drv");
    if (!::AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver))) return false;
    HANDLE old = nullptr;
    if (::OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &old, nullptr)) {
        ::DeletePrinter(old);
        ::ClosePrinter(old);
    }
    PRINTER_INFO_2W info{};
    info.pPrinterName = const_cast<LPWSTR>(name.c_str());
    info.pPortName = const_cast<LPWSTR>(output.c_str());
    info.pDriverName = driver.pName;
    info.pPrintProcessor = const_cast<LPWSTR>(L"WinPrint");
    info.pDatatype = const_cast<LPWSTR>(L"RAW");
    HANDLE printer = ::AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (!printer) return false;
    ::ClosePrinter(printer);
    return true;
}

TEST(ReportGdi, APrintJobHasAPageForEachPageOfTheLayout) {
    const std::string output =
        "/tmp/vpdiag-print-" + std::to_string(::GetCurrentProcessId()) + ".ps";
    const std::wstring name = L"vpdiag report printer";
    ASSERT_TRUE(AddFilePrinter(name, Wide(output))) << ::GetLastError();
    HDC printer = ::CreateDCW(L"WINSPOOL", name.c_str(), nullptr, nullptr);
    ASSERT_NE(printer, nullptr);
    const ReportLayout layout = LayOutReport(Sample());
    ASSERT_GE(layout.pages.size(), 2u);
    EXPECT_EQ(PrintReportGdi(printer, layout, L"vpdiag report 123456789"), "");
    ::DeleteDC(printer);

    // Wine's path of the Unix file: Z: is the root.
    std::wstring local = L"Z:" + Wide(output);
    for (wchar_t& c : local)
        if (c == L'/') c = L'\\';
    std::ifstream in(local.c_str(), std::ios::binary);
    ASSERT_TRUE(in) << output;
    std::ostringstream text;
    text << in.rdbuf();
    in.close();
    ::DeleteFileW(local.c_str());
    const std::string postscript = text.str();
    std::size_t pages = 0;
    for (std::size_t at = postscript.find("\n%%Page: "); at != std::string::npos;
         at = postscript.find("\n%%Page: ", at + 1))
        ++pages;
    EXPECT_EQ(pages, layout.pages.size());
    // The job's name as the print queue shows it (Wine's driver writes it in
    // the ANSI code page: an ASCII name here).
    EXPECT_NE(postscript.find("%%Title: vpdiag report 123456789"), std::string::npos);
}

// A device that cannot start a document (a metafile is none): the system's
// reason, nothing said to have been printed.
TEST(ReportGdi, ADeviceThatCannotPrintSaysSo) {
    HDC emf = ::CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(emf, nullptr);
    EXPECT_NE(PrintReportGdi(emf, LayOutReport(Sample()), L"x"), "");
    ::DeleteEnhMetaFile(::CloseEnhMetaFile(emf));
}

}  // namespace
