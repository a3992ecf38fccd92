// Rendering a folder's worth of files at once: each input in a process of its
// own, several at a time, into one output folder, with one progress line.
#pragma once

#include <filesystem>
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

// What runBatch hands back: in the first process, the batch's exit status;
// in each process it starts, the one file that process is to render.
struct BatchTurn {
    bool renderOne = false;
    int exitStatus = 0;
    std::filesystem::path input;
    std::filesystem::path output;
};

// Checks the whole batch before anything starts (outputs that clash, exist
// without `overwrite`, or would replace an input), then renders. Throws
// UsageError or Failure for a batch that cannot start.
BatchTurn runBatch(const BatchRequest& request);

}  // namespace render
