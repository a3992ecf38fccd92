// The program's own path and the places of the files that come with it.
#include "base/own_files.h"

#include <algorithm>
#include <system_error>

namespace render {

std::filesystem::path executablePath() {
    // With an error code to fill, read_symlink reports a missing link here instead of throwing.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self;
}

std::vector<std::filesystem::path> placesOfOwnFile(const std::string& fileName,
                                                   const std::filesystem::path& built,
                                                   const std::filesystem::path& installFolder,
                                                   const std::filesystem::path& configuredFolder) {
    std::vector<std::filesystem::path> places;
    const auto add = [&places](const std::filesystem::path& place) {
        // Compares the paths as written, not the files they lead to, and keeps the first of equal
        // ones, so the search order stands.
        if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(place);
    };
    const std::filesystem::path self = executablePath();
    if (!self.empty()) add(self.parent_path() / fileName);
    if (!built.empty()) add(built);  // a package build names none
    if (installFolder.is_absolute()) {
        add(installFolder / fileName);
    } else if (!self.empty()) {
        // From /opt/q/bin, a folder of ../lib gives /opt/q/lib. Taking out the ".." lets add()
        // recognise the same place when the configured folder names it below.
        add((self.parent_path() / installFolder / fileName).lexically_normal());
    }
    add(configuredFolder / fileName);
    return places;
}

std::filesystem::path firstFileAmong(const std::vector<std::filesystem::path>& places,
                                     std::string& looked) {
    looked.clear();
    for (const auto& place : places) {
        std::error_code error;
        // A place that is missing or cannot be examined counts as holding no file, and the search
        // goes on.
        if (std::filesystem::is_regular_file(place, error)) return place;
        looked += (looked.empty() ? "" : ", ") + place.string();
    }
    return {};
}

}  // namespace render
