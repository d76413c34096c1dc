// Where the settings and the user's data live on Linux, and the modes that
// keep them the user's.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "settings/settings.h"
#include "support/temp_folder.h"

namespace vpdiag {
namespace {

using testing_support::TempFolder;

// Sets an environment variable for one scope; unset with nullptr.
class Env {
  public:
    Env(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        had_ = std::getenv(name) != nullptr;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~Env() { had_ ? ::setenv(name_, old_.c_str(), 1) : ::unsetenv(name_); }

  private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

unsigned Mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(SettingsPaths, TheFoldersQtNames) {
    {
        Env config("XDG_CONFIG_HOME", "/x/config");
        Env data("XDG_DATA_HOME", "/x/data");
        EXPECT_EQ(DefaultSettingsFile(), "/x/config/Zelvan software/vpdiag.conf");
        EXPECT_EQ(UserDataFolder(), "/x/data/Zelvan software/vpdiag");
    }
    {
        // A relative XDG folder is no folder; HOME's are taken.
        Env config("XDG_CONFIG_HOME", "relative");
        Env data("XDG_DATA_HOME", nullptr);
        Env home("HOME", "/home/mech");
        EXPECT_EQ(DefaultSettingsFile(), "/home/mech/.config/Zelvan software/vpdiag.conf");
        EXPECT_EQ(UserDataFolder(), "/home/mech/.local/share/Zelvan software/vpdiag");
    }
    {
        // Without HOME, the account's own folder: never one all users share.
        Env config("XDG_CONFIG_HOME", nullptr);
        Env data("XDG_DATA_HOME", nullptr);
        Env home("HOME", nullptr);
        const std::string file = DefaultSettingsFile();
        EXPECT_EQ(file.rfind("/.config/Zelvan software/vpdiag.conf"),
                  file.size() - std::string("/.config/Zelvan software/vpdiag.conf").size());
        EXPECT_NE(file.rfind("//", 0), 0u) << file;
    }
}

TEST(SettingsModes, PrivateIsTheOwnerAloneAndOtherFilesKeepTheirMode) {
    TempFolder dir;
    const mode_t mask = ::umask(022);
    const std::string shared = dir.file("shared.conf");
    SettingsFile settings(shared);
    ASSERT_TRUE(settings.Set(keys::kLanguage, "en"));
    EXPECT_EQ(Mode(shared), 0644u);  // a new file as QSettings makes one
    ASSERT_EQ(::chmod(shared.c_str(), 0640), 0);
    ASSERT_TRUE(settings.Set(keys::kLanguage, "ru"));
    EXPECT_EQ(Mode(shared), 0640u);

    ASSERT_TRUE(settings.KeepPrivate());
    EXPECT_EQ(Mode(shared), 0600u);
    ASSERT_TRUE(settings.Set(keys::kHistoryPassword, "x"));
    EXPECT_EQ(Mode(shared), 0600u);

    EXPECT_TRUE(MakePrivateFolder(dir.file("a/b")));
    EXPECT_EQ(Mode(dir.file("a")), 0700u);
    EXPECT_EQ(Mode(dir.file("a/b")), 0700u);
    ::umask(mask);
}

}  // namespace
}  // namespace vpdiag
