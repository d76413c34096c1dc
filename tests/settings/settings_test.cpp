// The settings file on every system: values that the format must escape
// come back as they went in, and a change of one key leaves every other line
// of the file as it was (the Qt window keeps keys of its own there).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "settings/ini.h"
#include "settings/settings.h"
#include "support/temp_folder.h"

namespace vpdiag {
namespace {

using testing_support::TempFolder;

std::string ReadAll(const std::string& path) {
    std::ifstream in(TempFolder::Path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(TempFolder::Path(path), std::ios::binary) << bytes;
}

// What a workshop may type, and what the format itself uses.
const std::vector<std::string>& HostileValues() {
    static const std::vector<std::string> values = {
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
        "@Invalid()",
        "Мастерская «Дизель» №1",
        "emoji \xF0\x9F\x98\x80 and \x7F",
        "trailing backslash\\",
        "\"quoted\"",
    };
    return values;
}

TEST(IniFormat, EveryTextComesBackAsItWent) {
    for (const std::string& value : HostileValues()) {
        const std::string escaped = ini::EscapeText(value);
        EXPECT_EQ(escaped.find('\n'), std::string::npos) << escaped;
        const auto back = ini::ParseValue(ini::ValueText(escaped));
        ASSERT_TRUE(back) << escaped;
        EXPECT_FALSE(back->list) << escaped;
        ASSERT_EQ(back->items.size(), 1u);
        EXPECT_EQ(back->items[0], value) << escaped;
    }
}

TEST(IniFormat, ListsAndKeys) {
    const std::vector<std::string> list = {"a", "b c", "d,e", "", "Ж;ж"};
    const auto back = ini::ParseValue(ini::ValueText(ini::EscapeList(list)));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->list);
    EXPECT_EQ(back->items, list);
    EXPECT_FALSE(ini::ParseValue(ini::EscapeList({})));  // no value at all

    struct Case {
        std::string key, escaped;
    };
    const Case keys[] = {
        {"workshopName", "workshopName"},
        {"a b/x.y-z_", "a%20b\\x.y-z_"},
        {"Кир", "%U041A%U0438%U0440"},
        {"100%", "100%25"},
    };
    for (const Case& c : keys) {
        EXPECT_EQ(ini::EscapeKey(c.key), c.escaped);
        EXPECT_EQ(ini::UnescapeKey(c.escaped), c.key);
    }
}

TEST(SettingsFile, OneKeyChangesAndEveryOtherLineStays) {
    TempFolder dir;
    const std::string path = dir.file("vpdiag.conf");
    const std::string before =
        "; kept\n"
        "[General]\n"
        "top=1\n"
        "\n"
        "[Form1]\n"
        "geometry=@ByteArray(\\x1\\xd9\\xd0\\xcb\\0\\x3)\n"
        "recent=a, b, \"c,d\"\n"
        "\n"
        "[report]\n"
        "workshopName=Old\n"
        "workshopName=Older duplicate\n"
        "\n"
        "[ui]\n"
        "language=ru\n";
    WriteAll(path, before);
    SettingsFile settings(path);
    EXPECT_EQ(settings.Get(keys::kLanguage), "ru");
    EXPECT_EQ(settings.Get(keys::kWorkshopName), "Older duplicate");  // the last one counts
    EXPECT_EQ(settings.Get("top"), "1");
    EXPECT_EQ(settings.GetList("Form1/recent"), (std::vector<std::string>{"a", "b", "c,d"}));
    EXPECT_FALSE(settings.Get("Form1/recent"));  // a list is no single text
    EXPECT_FALSE(settings.Get(keys::kWebAddress));

    ASSERT_TRUE(settings.Set(keys::kWorkshopName, "Мастерская, №1")) << settings.Error();
    ASSERT_TRUE(settings.Set(keys::kWorkshopAddress, "Line 1\nLine 2")) << settings.Error();
    ASSERT_TRUE(settings.Set(keys::kHistoryHost, "db.lan")) << settings.Error();
    EXPECT_EQ(ReadAll(path),
              "; kept\n"
              "[General]\n"
              "top=1\n"
              "\n"
              "[Form1]\n"
              "geometry=@ByteArray(\\x1\\xd9\\xd0\\xcb\\0\\x3)\n"
              "recent=a, b, \"c,d\"\n"
              "\n"
              "[report]\n"
              "workshopName=\"Мастерская, №1\"\n"
              "workshopAddress=Line 1\\nLine 2\n"
              "\n"
              "[ui]\n"
              "language=ru\n"
              "\n"
              "[history]\n"
              "host=db.lan\n");

    // What another program wrote meanwhile is read before a change.
    std::string now = ReadAll(path);
    WriteAll(path, now + "port=5433\n");
    ASSERT_TRUE(settings.Remove(keys::kWorkshopAddress));
    EXPECT_EQ(settings.Get(keys::kHistoryPort), "5433");
    EXPECT_FALSE(settings.Get(keys::kWorkshopAddress));
    EXPECT_EQ(SettingsFile(path).Get(keys::kWorkshopName), "Мастерская, №1");
    EXPECT_EQ(SettingsFile(path).Get(keys::kHistoryPort), "5433");
}

TEST(SettingsFile, HostileValuesSurviveTheFile) {
    TempFolder dir("vpdiag-Иван");
    const std::string path = dir.file("new folder/vpdiag.conf");
    SettingsFile settings(path);
    EXPECT_TRUE(settings.Error().empty()) << settings.Error();  // missing: empty
    const auto& values = HostileValues();
    for (std::size_t i = 0; i < values.size(); ++i) {
        ASSERT_TRUE(settings.Set("g/k" + std::to_string(i), values[i])) << settings.Error();
    }
    SettingsFile again(path);
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(again.Get("g/k" + std::to_string(i)), values[i]) << i;
    }
    EXPECT_TRUE(again.Remove("g/k0"));
    EXPECT_FALSE(SettingsFile(path).Get("g/k0"));
}

// The password's rule: once the file is kept private, every later write
// keeps it so (a new file renamed over the old one gets no wider rights).
// (That KeepPrivate narrows the file at once is shown on Linux: Wine leaves
// an existing file's access list as it was.)
TEST(SettingsFile, APrivateFileStaysPrivateThroughWrites) {
    TempFolder dir;
    const std::string path = dir.file("cfg/vpdiag.conf");
    SettingsFile settings(path);
    ASSERT_TRUE(settings.Set(keys::kLanguage, "en"));
    EXPECT_FALSE(IsPrivateFile(path));
    ASSERT_TRUE(settings.KeepPrivate()) << settings.Error();
    ASSERT_TRUE(settings.Set(keys::kHistoryPassword, "s3cret"));
    EXPECT_TRUE(IsPrivateFile(path));
    // Another object on the same file: the file's rights are kept too.
    SettingsFile other(path);
    ASSERT_TRUE(other.Set(keys::kHistoryUser, "bench1"));
    EXPECT_TRUE(IsPrivateFile(path));
    EXPECT_EQ(SettingsFile(path).Get(keys::kHistoryPassword), "s3cret");

    // KeepPrivate on a file that is not there yet makes it private.
    SettingsFile fresh(dir.file("cfg2/new.conf"));
    ASSERT_TRUE(fresh.KeepPrivate()) << fresh.Error();
    EXPECT_TRUE(IsPrivateFile(dir.file("cfg2/new.conf")));
}

TEST(SettingsFile, AFileThatCannotBeWrittenSaysWhyAndKeepsTheValue) {
    TempFolder dir;
    // A folder where the file should be: neither read nor replaced.
    const std::string path = dir.file("taken");
    ASSERT_TRUE(std::filesystem::create_directories(TempFolder::Path(path + "/x")));
    SettingsFile settings(path);
    EXPECT_FALSE(settings.Set(keys::kLanguage, "en"));
    EXPECT_NE(settings.Error().find("taken"), std::string::npos) << settings.Error();
    EXPECT_FALSE(settings.Get(keys::kLanguage));
}

}  // namespace
}  // namespace vpdiag
