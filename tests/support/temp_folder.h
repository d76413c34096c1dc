// A folder of the test's own under the system's temporary folder, removed
// with everything in it at the end. Paths are UTF-8 strings, as the tool
// takes them on every system. Header only, standard C++.
#pragma once

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace vpdiag::testing_support {

class TempFolder {
  public:
    // `name` (UTF-8) goes into the folder's name: a test may ask for one
    // outside ASCII.
    explicit TempFolder(const std::string& name = "vpdiag-test") {
        std::random_device random;
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        const std::string unique =
            name + "-" + std::to_string(random()) + "-" + std::to_string(now % 1000000007);
        path_ = std::filesystem::temp_directory_path() / Path(unique);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string path() const { return Utf8(path_); }
    // `relative` (UTF-8, '/' between folders) in this folder.
    std::string file(const std::string& relative) const {
        return Utf8((path_ / Path(relative)).make_preferred());
    }

    static std::filesystem::path Path(const std::string& utf8) {
        return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
    }
    static std::string Utf8(const std::filesystem::path& p) {
        const std::u8string s = p.u8string();
        return std::string(s.begin(), s.end());
    }

  private:
    std::filesystem::path path_;
};

}  // namespace vpdiag::testing_support
