// Rendering a folder's worth of files at once: each input in a process of its
// own, several at a time, into one output folder, with one progress line.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "render/sound_file.h"

namespace render {

struct BatchRequest {
    std::filesystem::path outputDir;
    std::vector<std::filesystem::path> inputs;
    int jobs = 0;  // 0: one per processor this process may run on
    bool overwrite = false;
    bool quiet = false;
    std::optional<FileType> type;  // names the outputs' extension; else the input's own
};

// Where one input's render goes: outputDir/<name>.<ext>.
std::filesystem::path batchOutputFor(const BatchRequest& request,
                                     const std::filesystem::path& input);

// Renders one input to its output in the process started for it; its exit status.
using RenderOne = std::function<int(const std::filesystem::path& input,
                                    const std::filesystem::path& output)>;

// Checks the whole batch before anything starts (outputs that clash, exist
// without `overwrite`, or would replace an input), then renders each input in
// a process of its own, which calls `renderOne` and exits with what it returns.
// The batch's exit status. Throws UsageError or Failure for a batch that
// cannot start.
int runBatch(const BatchRequest& request, const RenderOne& renderOne);

}  // namespace render
