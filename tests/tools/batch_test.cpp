// Whole folders through the tool: each output the same bytes as a single
// render of its input, a failing file amid good ones, and outputs that clash.
#include <set>

#include "tool_process.h"

namespace {

using tooltest::expectFailure;
using tooltest::noise;
using tooltest::readBytes;
using tooltest::ToolRun;
using tooltest::ToolTest;
using tooltest::writeBytes;
using tooltest::writeSound;
namespace fs = std::filesystem;

class Batch : public ToolTest {
protected:
    // Stereo noise files in `folder`, of several rates and lengths.
    std::vector<std::string> makeInputs(const std::string& folder, int count) {
        fs::create_directories(file(folder));
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            names.push_back(file(folder + "/take" + std::to_string(i) + ".wav"));
            writeSound(names.back(), noise(2000 + 700 * i, 2, i % 2 ? 48000 : 44100, i + 1));
        }
        return names;
    }
};

TEST_F(Batch, EachOutputIsWhatASingleRenderGives) {
    // More files than jobs, so processes start while others run.
    const std::vector<std::string> inputs = makeInputs("in", 7);
    const std::vector<std::string> options = {"--set", "regen=0.3", "--tail", "0.2"};
    for (const char* type : {"wav", "flac"}) {
        SCOPED_TRACE(type);
        std::vector<std::string> args = options;
        args.insert(args.end(), {"-q", "-j", "3", "--type", type, "--output-dir", file("out")});
        args.insert(args.end(), inputs.begin(), inputs.end());
        const ToolRun batch = run(args);
        ASSERT_EQ(batch.exitCode, 0) << batch.err;
        EXPECT_EQ(batch.err, "");
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const std::string single = file(std::string("single.") + type);
            std::vector<std::string> one = options;
            one.insert(one.end(), {"-q", inputs[i], single});
            ASSERT_EQ(run(one).exitCode, 0);
            const std::string output =
                file("out/take" + std::to_string(i) + "." + type);
            EXPECT_EQ(readBytes(output), readBytes(single)) << output;
        }
    }
    EXPECT_EQ(workFiles("out").size(), 2 * inputs.size());  // no temporaries left
}

TEST_F(Batch, AFailingFileLeavesTheOthersRendered) {
    std::vector<std::string> inputs = makeInputs("in", 3);
    writeBytes(file("in/notes.wav"), {'n', 'o', 't', ' ', 's', 'o', 'u', 'n', 'd'});
    inputs.insert(inputs.begin() + 1, file("in/notes.wav"));
    inputs.push_back(file("in/missing.wav"));
    std::vector<std::string> args = {"--tail", "0", "--output-dir", file("out")};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const ToolRun r = run(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(workFiles("out"), (std::set<std::string>{"take0.wav", "take1.wav", "take2.wav"}));
    // Each failure with its reason as it happens, and again in the summary.
    EXPECT_NE(r.err.find("rendered 3 of 5 files into " + file("out") + "; 2 failed"),
              std::string::npos) << r.err;
    EXPECT_NE(r.err.find("  failed: " + file("in/notes.wav") + ": cannot read"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("  failed: " + file("in/missing.wav") + ":"), std::string::npos) << r.err;
}

TEST_F(Batch, OutputsThatClashAreRefusedBeforeAnythingStarts) {
    const std::vector<std::string> a = makeInputs("a", 2);
    const std::vector<std::string> b = makeInputs("b", 1);
    // Two inputs of one name: nothing is written, not even the folder.
    ToolRun r = run({"--output-dir", file("out"), a[0], a[1], b[0]});
    expectFailure(r, 2, a[0] + " and " + b[0] + " would both be written to " + file("out/take0.wav"));
    EXPECT_FALSE(fs::exists(file("out")));

    // An output that exists is kept, unless --overwrite is given.
    fs::create_directories(file("out"));
    writeBytes(file("out/take1.wav"), {'o', 'l', 'd'});
    r = run({"--output-dir", file("out"), a[0], a[1]});
    expectFailure(r, 1, "1 output already exists (" + file("out/take1.wav") + "); give --overwrite");
    EXPECT_EQ(workFiles("out"), std::set<std::string>{"take1.wav"});
    EXPECT_EQ(readBytes(file("out/take1.wav")).size(), 3u);
    r = run({"-q", "--tail", "0", "--overwrite", "--output-dir", file("out"), a[0], a[1]});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_GT(readBytes(file("out/take1.wav")).size(), 3u);

    // Never onto an input, even with --overwrite.
    r = run({"--overwrite", "--output-dir", file("a"), a[0]});
    expectFailure(r, 1, "would replace the input");
}

TEST_F(Batch, CommandLineFaults) {
    expectCommandLineFaults({
        {{"--output-dir", "out"}, "--output-dir wants the INPUT files"},
        {{"--output-dir", "out", "--impulse", "x.wav"}, "--impulse cannot go with --output-dir"},
        {{"--output-dir", "out", "--state-out", "s", "x.wav"}, "--state-out cannot go"},
        {{"--output-dir", "out", "--plot", "p.png", "x.wav"}, "--plot cannot go"},
        {{"-j", "0", "--output-dir", "out", "x.wav"}, "-j wants a number of files at once"},
        {{"-j", "2", "x.wav", "y.wav"}, "-j applies to a batch"},
        {{"--overwrite", "x.wav", "y.wav"}, "--overwrite applies to a batch"},
    });
}

}  // namespace
