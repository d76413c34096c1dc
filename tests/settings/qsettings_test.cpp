// The settings file against Qt's own QSettings, which the Qt window writes
// it with: what QSettings writes reads back here, what is written here reads
// back in QSettings, and a value is escaped byte for byte as QSettings
// escapes it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "settings/ini.h"
#include "settings/settings.h"

namespace vpdiag {
namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
std::string S(const QString& s) { return s.toStdString(); }

// What a workshop may type, and what the format itself uses.
const std::vector<std::string> kValues = {
    "",
    "plain",
    "  blanks around  ",
    "a,b",
    "a;b ; c",
    "key=value",
    "quote \" and back\\slash",
    "Line 1\nLine 2\r\n\ttabbed",
    std::string("\x01"
                "ab\x1f"
                "9"),
    std::string("zero\0"
                "1b",
                7),
    "@at the start",
    "@@",
    "Мастерская «Дизель» №1",
    "emoji \xF0\x9F\x98\x80 and \x7F",
    "trailing backslash\\",
    "\"quoted\"",
};

class QSettingsFile : public ::testing::Test {
  protected:
    std::string Path(const char* name = "vpdiag.conf") const {
        return S(dir_.filePath(QString::fromLatin1(name)));
    }
    // The line QSettings wrote for `key` in its file, after '='.
    std::string WrittenValue(const std::string& path, const std::string& key) {
        QFile f(Q(path));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith(QByteArray::fromStdString(key + "=")))
                return line.mid(qsizetype(key.size()) + 1).toStdString();
        }
        return "<missing>";
    }
    QTemporaryDir dir_;
};

TEST_F(QSettingsFile, WhatQSettingsWritesReadsBackByteForByte) {
    const std::string path = Path();
    {
        QSettings qt(Q(path), QSettings::IniFormat);
        for (std::size_t i = 0; i < kValues.size(); ++i)
            qt.setValue(Q("report/k" + std::to_string(i)), Q(kValues[i]));
        qt.setValue("report/list", QStringList{"a", "b c", "d,e", ""});
        qt.setValue("history/port", 5433);
        qt.setValue("Кир/ключ", "v");
        qt.setValue("General/x", "in a group named General");
        qt.setValue("top", "t");
    }
    SettingsFile settings(path);
    for (std::size_t i = 0; i < kValues.size(); ++i) {
        const std::string key = "k" + std::to_string(i);
        EXPECT_EQ(settings.Get("report/" + key), kValues[i]) << i;
        EXPECT_EQ(ini::EscapeText(kValues[i]), WrittenValue(path, key)) << i;
    }
    EXPECT_EQ(settings.GetList("report/list"), (std::vector<std::string>{"a", "b c", "d,e", ""}));
    EXPECT_EQ(settings.Get(keys::kHistoryPort), "5433");
    EXPECT_EQ(settings.Get("Кир/ключ"), "v");
    EXPECT_EQ(settings.Get("General/x"), "in a group named General");
    EXPECT_EQ(settings.Get("top"), "t");
}

TEST_F(QSettingsFile, WhatIsWrittenHereQSettingsReads) {
    const std::string path = Path();
    {
        // The window's own keys are there first and must survive.
        QSettings qt(Q(path), QSettings::IniFormat);
        qt.setValue("Form1/geometry", QByteArray("\x01\xd9\0\x03zz", 6));
        qt.setValue("Form1/recent", QStringList{"x", "y"});
        qt.setValue("ui/language", "ru");
    }
    SettingsFile settings(path);
    for (std::size_t i = 0; i < kValues.size(); ++i)
        ASSERT_TRUE(settings.Set("report/k" + std::to_string(i), kValues[i])) << settings.Error();
    ASSERT_TRUE(settings.SetList("report/list", {"a", "b c", "d,e", ""}));
    ASSERT_TRUE(settings.Set("Кир/ключ", "v"));
    ASSERT_TRUE(settings.Set("General/x", "g"));
    ASSERT_TRUE(settings.Set("top", "t"));
    ASSERT_TRUE(settings.Set(keys::kLanguage, "en"));

    QSettings qt(Q(path), QSettings::IniFormat);
    ASSERT_EQ(qt.status(), QSettings::NoError);
    for (std::size_t i = 0; i < kValues.size(); ++i)
        EXPECT_EQ(qt.value(Q("report/k" + std::to_string(i))).toString(), Q(kValues[i])) << i;
    EXPECT_EQ(qt.value("report/list").toStringList(), (QStringList{"a", "b c", "d,e", ""}));
    EXPECT_EQ(qt.value("Кир/ключ").toString(), "v");
    EXPECT_EQ(qt.value("General/x").toString(), "g");
    EXPECT_EQ(qt.value("top").toString(), "t");
    EXPECT_EQ(qt.value("ui/language").toString(), "en");
    EXPECT_EQ(qt.value("Form1/geometry").toByteArray(), QByteArray("\x01\xd9\0\x03zz", 6));
    EXPECT_EQ(qt.value("Form1/recent").toStringList(), (QStringList{"x", "y"}));

    // And QSettings' own write of the same file keeps every value.
    qt.setValue("Form1/extra", 1);
    qt.sync();
    SettingsFile again(path);
    for (std::size_t i = 0; i < kValues.size(); ++i)
        EXPECT_EQ(again.Get("report/k" + std::to_string(i)), kValues[i]) << i;
}

// The file the window uses, found by the same rule: with Qt's organisation
// and application names, QSettings' default file is this module's.
TEST_F(QSettingsFile, TheDefaultFileIsTheWindows) {
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path()));
    QCoreApplication::setOrganizationName("Zelvan software");
    QCoreApplication::setApplicationName("vpdiag");
    EXPECT_EQ(DefaultSettingsFile(), S(QSettings().fileName()));
    {
        QSettings qt;
        qt.setValue("report/workshopName", "Мастерская");
        qt.setValue("report/workshopAddress", "Line 1\nLine 2");
    }
    SettingsFile settings(DefaultSettingsFile());
    EXPECT_EQ(settings.Get(keys::kWorkshopName), "Мастерская");
    EXPECT_EQ(settings.Get(keys::kWorkshopAddress), "Line 1\nLine 2");
    qputenv("XDG_CONFIG_HOME", old);
}

}  // namespace
}  // namespace vpdiag

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
