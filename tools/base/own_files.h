// The files that come with the tool (the plug-in, the drawing module): where
// the running program is, and the places such a file is looked for.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace render {

// The running program's own file, or an empty path when the system cannot say.
std::filesystem::path executablePath();

// Where the tool looks for a file that comes with it (the plug-in, the drawing
// module), in order: beside the running program, where this build made it
// (none in a package build, whose tool knows only the installed places),
// in the folder `cmake --install` puts it in (absolute, or from the running
// program's folder, for a folder that moves with the install prefix), and in
// that folder under the prefix the build was configured for, which is found
// even where the program cannot learn its own folder (no /proc, as in a bare
// chroot). Each place once.
std::vector<std::filesystem::path> placesOfOwnFile(const std::string& fileName,
                                                   const std::filesystem::path& built,
                                                   const std::filesystem::path& installFolder,
                                                   const std::filesystem::path& configuredFolder);
// The first of `places` that holds a file, or an empty path when none does;
// `looked` then lists them all, for the message.
std::filesystem::path firstFileAmong(const std::vector<std::filesystem::path>& places,
                                     std::string& looked);

}  // namespace render
