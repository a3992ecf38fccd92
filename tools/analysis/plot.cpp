// The tool's side of the drawing: the file's format by its name, and the loader
// of the drawing module, which draws into a staged file the tool keeps.
#include "analysis/plot.h"

#include <algorithm>

#include "base/failure.h"
#include "base/own_files.h"
#include "module.h"
#include "names.h"
#include "render/staged_file.h"
#include "render/temporary_file.h"

namespace render {
namespace {

// Where this build put the module, its file name, the folder `cmake --install`
// uses, from the folder it puts the tool in (or absolute), and that folder
// under the configured prefix.
constexpr const char* builtModule = QUORVANE_PLOT_MODULE;
constexpr const char* moduleFileName = QUORVANE_PLOT_MODULE_NAME;
constexpr const char* moduleInstallFolder = QUORVANE_PLOT_MODULE_FROM_TOOL;
constexpr const char* configuredModuleFolder = QUORVANE_PLOT_MODULE_CONFIGURED;

QuorvanePlotEntry plotEntry = nullptr;  // the loaded module's entry, for the rest of the run

struct Sink {
    const StagedFile* file;
    std::string name;
    std::string error;  // why a write failed, in the tool's own words
};

bool writeToFile(void* closure, const unsigned char* data, unsigned int length) {
    Sink* sink = static_cast<Sink*>(closure);
    try {
        writeAll(sink->file->descriptor(), data, length, sink->name);
    } catch (const Failure& e) {
        sink->error = e.what();
        return false;
    }
    return true;
}

}  // namespace

std::optional<PlotFormat> plotFormatFor(const std::filesystem::path& path) {
    const std::string extension = vsthost::lowercase(path.extension().string());
    if (extension == ".png") return PlotFormat::png;
    if (extension == ".svg") return PlotFormat::svg;
    return std::nullopt;
}

std::vector<std::filesystem::path> plotModulePlaces() {
    return placesOfOwnFile(moduleFileName, builtModule, moduleInstallFolder,
                           configuredModuleFolder);
}

void loadPlotModule() {
    if (plotEntry) return;
    std::string looked;
    const std::filesystem::path module = firstFileAmong(plotModulePlaces(), looked);
    if (module.empty()) {
        throw Failure(std::string("cannot find ") + moduleFileName +
                      ", the module --plot draws with (looked at " + looked +
                      "); build it or install it");
    }
    // Loaded for the rest of the run: what it drew with may keep state until exit.
    // An absolute name: a bare one would have the loader search the system's folders.
    static vsthost::Module loaded;
    std::string reason;
    if (!loaded.load(std::filesystem::absolute(module).string(), reason)) {
        throw Failure("cannot load " + module.string() + ": " + reason);
    }
    loaded.keep();
    void* entry = loaded.symbol(plotEntryName);
    if (!entry) {
        throw Failure(module.string() + " is not this quorvane-render's drawing module: it exports no " +
                      plotEntryName);
    }
    plotEntry = reinterpret_cast<QuorvanePlotEntry>(entry);
}

void drawDecayPlot(const std::vector<ImpulseAnalysis>& analyses, const std::string& title,
                   const std::filesystem::path& path, StagedFiles& written) {
    const std::optional<PlotFormat> format = plotFormatFor(path);
    if (!format) throw Failure("cannot draw " + path.string() + ": a plot is .png or .svg");
    loadPlotModule();
    const StagedFile& file = written.stage(path, "--plot");
    Sink sink{&file, path.string(), ""};
    char reason[256] = "";
    if (!plotEntry(analyses.data(), analyses.size(), title.c_str(), *format, writeToFile, &sink,
                   reason, sizeof reason)) {
        // A failed write is told as the tool tells every other; Cairo's own
        // status says the rest.
        throw Failure(sink.error.empty() ? "cannot draw " + path.string() + ": " + reason
                                         : sink.error);
    }
}

}  // namespace render
