// Presets as DAWs save them, through the tool: .fxp and .fxb with the chunk
// or with parameter values, their exact bytes, their refusals, and the
// factory presets in each format.
#include <nlohmann/json.hpp>

#include <cstring>

#include "float_bits.h"
#include "tool_process.h"

namespace {

using tooltest::expectFailure;
using tooltest::readBytes;
using tooltest::ToolRun;
using tooltest::ToolTest;
using tooltest::writeBytes;
namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Bytes as the layout states them: big-endian words and four-letter codes.
struct Layout {
    Bytes bytes;
    // The parameter type admits only an array of five characters, so a code that is not four
    // letters long does not compile. The terminating zero is left out of the bytes.
    Layout& code(const char (&text)[5]) {
        bytes.insert(bytes.end(), text, text + 4);
        return *this;
    }
    Layout& word(std::uint32_t value) {
        // The shifts run 24, 16, 8, 0, so the highest byte goes first whatever the machine's own
        // order: 0x7176726e becomes 71 76 72 6e.
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(std::uint8_t(value >> shift));
        return *this;
    }
    // A parameter value is stored as its bit pattern in a big-endian word, unlike the floats
    // inside a chunk, which chunkOf lays out little-endian.
    Layout& real(float value) { return word(testhost::bitsOf(value)); }
    // The text is filled with zeros up to the field's width. It must not be longer than the field,
    // because the subtraction is unsigned and would wrap to a huge count.
    Layout& name(const std::string& text, std::size_t field = 28) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.insert(bytes.end(), field - text.size(), 0);
        return *this;
    }
    Layout& zeros(std::size_t count) {
        bytes.insert(bytes.end(), count, 0);
        return *this;
    }
    Layout& raw(const Bytes& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
};

// The plug-in's state chunk: six little-endian floats.
Bytes chunkOf(std::initializer_list<float> values) {
    Bytes out;
    for (float v : values) {
        unsigned char b[4];
        std::memcpy(b, &v, 4);  // the test machines are little-endian, as the chunk is
        out.insert(out.end(), b, b + 4);
    }
    return out;
}

constexpr std::uint32_t quorvaneId = 0x7176726e;  // 'qvrn'
constexpr std::uint32_t fakeId = 0x66616b65;      // 'fake'

// An 'FxCk' program of the two-parameter test plug-in.
Bytes fakeProgram(const std::string& name, float a, float b, std::uint32_t id = fakeId) {
    // The byte count leaves out the first code and itself, 8 bytes in all. The header is 56 bytes
    // (seven 4-byte fields and a 28-byte name) and two floats add 8, so the file has 64 bytes and
    // states 56.
    return Layout{}
        .code("CcnK").word(56 + 8 - 8).code("FxCk").word(1).word(id).word(0).word(2).name(name)
        .real(a).real(b).bytes;
}

// The header is 156 bytes: eight 4-byte fields and 124 zeros. Its byte count again leaves out the
// first 8, and each program goes in whole, with its own header, so one 64-byte program gives 148 +
// 64 = 212. The current program is counted from zero.
Bytes fakeBank(const std::vector<Bytes>& programs, std::uint32_t current) {
    Layout bank;
    std::size_t size = 156 - 8;
    for (const Bytes& p : programs) size += p.size();
    bank.code("CcnK").word(std::uint32_t(size)).code("FxBk").word(2).word(fakeId).word(0)
        .word(std::uint32_t(programs.size())).word(current).zeros(124);
    for (const Bytes& p : programs) bank.raw(p);
    return bank.bytes;
}

class Presets : public ToolTest {
protected:
    // The two values of the test plug-in after loading `preset`, as a .fxp.
    Bytes fakeAfter(const std::vector<std::string>& load) {
        // The caller's options go between the choice of plug-in and the saving. The result is read
        // back as a file, so a test can compare it directly with what fakeProgram builds.
        std::vector<std::string> args = {"-q", "--plugin", FAKE_PLUGIN_NONE};
        args.insert(args.end(), load.begin(), load.end());
        args.insert(args.end(), {"--state-out", file("after.fxp")});
        expectSuccess(run(args));
        return readBytes(file("after.fxp"));
    }
};

TEST_F(Presets, ProgramAndBankFilesHoldTheChunkByteForByte) {
    // Only the first and the last value come from the --set options below; the four between them
    // are the plug-in's defaults, so a changed default changes these expected bytes too.
    const Bytes chunk = chunkOf({0.25f, 1.0f, 0.5f, 0.5f, 0.0f, 0.75f});
    // After the first 8 bytes come the remaining 48 of the header, the 4-byte chunk size and the
    // 24-byte chunk, so the byte count is 76 and the file has 84 bytes.
    const Bytes program = Layout{}
                              .code("CcnK").word(48 + 4 + 24).code("FPCh").word(1)
                              .word(quorvaneId).word(1).word(6).name("Default")
                              .word(24).raw(chunk).bytes;
    // The same sum with the bank's longer header: 148 + 4 + 24 = 176. The bank has no name field,
    // and the chunk stands directly after its own size, not inside a program.
    const Bytes bank = Layout{}
                           .code("CcnK").word(148 + 4 + 24).code("FBCh").word(2)
                           .word(quorvaneId).word(1).word(0).word(0).zeros(124)
                           .word(24).raw(chunk).bytes;
    // The capital letters of b.FXB show that the extension picks the format whatever its case.
    for (const auto& [name, expected] : {std::pair{"p.fxp", program}, std::pair{"b.FXB", bank}}) {
        SCOPED_TRACE(name);
        expectSuccess(run({"--set", "regen=0.25", "--set", "dry/wet=0.75", "--state-out",
                           file(name)}));
        EXPECT_EQ(readBytes(file(name)), expected);
    }
}

TEST_F(Presets, EveryFormatRoundTrips) {
    // Saved, loaded and saved again: the same file, and the same settings.
    expectSuccess(run({"--set", "regen=0.3", "--set", "filter=0.9", "--state-out", file("raw")}));
    for (const char* name : {"p.fxp", "b.fxb"}) {
        SCOPED_TRACE(name);
        expectSuccess(run({"--set", "regen=0.3", "--set", "filter=0.9", "--state-out", file(name)}));
        // Saving in the same format shows that nothing is lost between reading and writing the
        // file. The next run saves the same preset as a bare chunk, which shows that the settings
        // themselves came through.
        expectSuccess(run({"--state-in", file(name), "--state-out", file(std::string("2") + name)}));
        expectSuccess(run({"--state-in", file(name), "--state-out", file("raw2")}));
        EXPECT_EQ(readBytes(file(std::string("2") + name)), readBytes(file(name)));
        EXPECT_EQ(readBytes(file("raw2")), readBytes(file("raw")));
    }
    // A plug-in without a chunk: parameter values, 'FxCk' and 'FxBk'.
    const Bytes program = fakeProgram("", 0.125f, 0.625f);
    // The bank wraps the same program, whose name is empty because the tool saves this plug-in's
    // program without one. A named program would not come back byte for byte.
    const Bytes bank = fakeBank({program}, 0);
    for (const auto& [name, bytes] : {std::pair{"f.fxp", program}, std::pair{"f.fxb", bank}}) {
        SCOPED_TRACE(name);
        writeBytes(file(name), bytes);
        expectSuccess(run({"--plugin", FAKE_PLUGIN_NONE, "--state-in", file(name), "--state-out",
                           file(std::string("2") + name)}));
        EXPECT_EQ(readBytes(file(std::string("2") + name)), bytes);
    }
}

TEST_F(Presets, ABankLoadsItsCurrentProgramOrTheOneChosen) {
    // The three programs hold different values, so the saved result shows which of them was
    // loaded. The last argument, 1, marks the second as current.
    writeBytes(file("bank.fxb"), fakeBank({fakeProgram("one", 0.1f, 0.2f),
                                           fakeProgram("two", 0.3f, 0.4f),
                                           fakeProgram("three", 0.5f, 0.6f)},
                                          1));
    EXPECT_EQ(fakeAfter({"--state-in", file("bank.fxb")}), fakeProgram("", 0.3f, 0.4f));
    // On the command line programs are counted from 1, in the file from 0: --program 3 is the last
    // of the three, where the stored index 1 meant the second.
    EXPECT_EQ(fakeAfter({"--state-in", file("bank.fxb"), "--program", "3"}),
              fakeProgram("", 0.5f, 0.6f));
    // Told apart by content, whatever the name.
    writeBytes(file("bank.state"), readBytes(file("bank.fxb")));
    EXPECT_EQ(fakeAfter({"--state-in", file("bank.state"), "--program", "1"}),
              fakeProgram("", 0.1f, 0.2f));
}

TEST_F(Presets, RefusesPresetsThatDoNotFit) {
    const Bytes good = fakeProgram("p", 0.1f, 0.2f);
    // Forty bytes hold the codes and the byte count but end inside the 28-byte name, short of the
    // 56-byte header.
    Bytes truncated(good.begin(), good.begin() + 40);
    Bytes longer = good;
    // The file grows to 65 bytes while its count still says 56, so 57 bytes follow the count.
    longer.push_back(0);
    Bytes countLies = good;
    // The parameter count is the word at offsets 24 to 27, and in big-endian order offset 27 is
    // its lowest byte. Three values would need 12 bytes, but 8 follow.
    countLies[27] = 3;  // three parameters, in the room of two
    // The outer byte count is right, so only the chunk's own size word is wrong: it says 25 before
    // 24 bytes. A wrong outer count would be refused first and hide this check.
    const Bytes chunkLies = Layout{}
                                .code("CcnK").word(48 + 4 + 24).code("FPCh").word(1)
                                .word(quorvaneId).word(1).word(6).name("x")
                                .word(25).raw(chunkOf({0, 0, 0, 0, 0, 0})).bytes;
    const Bytes emptyBank = fakeBank({}, 0);
    Bytes bankCut = fakeBank({good, good}, 0);
    // The bank shrinks from 156 + 2 * 64 = 284 bytes to 280, which cuts the last value of the
    // second program in half a dozen fields' distance from its header.
    bankCut.resize(bankCut.size() - 4);
    // With the outer count corrected to 272 (0x0110, so bytes 6 and 7 become 01 and 10), the fault
    // can show only inside the second program. It starts at offset 220, and after its first 8
    // bytes 52 are left where it claims 56.
    const std::size_t cutCount = bankCut.size() - 8;  // the byte count, told the truth
    bankCut[6] = std::uint8_t(cutCount >> 8);
    bankCut[7] = std::uint8_t(cutCount);
    // An exit code of 1 means the file was at fault, 2 that the options were: asking for program 2
    // of a bank of one, or for a program of a file that is no bank.
    const struct {
        const char* what;
        Bytes bytes;
        std::vector<std::string> extra;
        int exitCode;
        const char* message;
    } cases[] = {
        {"another plug-in's", fakeProgram("p", 0.1f, 0.2f, 0x41424344), {}, 1,
         "ID 0x41424344; the plug-in loaded has ID 0x66616B65"},
        {"truncated", truncated, {}, 1, "is cut short: a program's header needs 56 bytes"},
        {"byte count that lies", longer, {}, 1, "says 56 bytes follow a byte count at offset 4, but 57 do"},
        {"parameter count that lies", countLies, {}, 1, "says it holds 3 parameters, but 8 bytes follow"},
        {"empty bank", emptyBank, {}, 1, "is an empty bank"},
        {"bank cut inside a program", bankCut, {}, 1, "but 52 are left"},
        {"program out of range", fakeBank({good}, 0), {"--program", "2"}, 2, "holds 1 programs"},
        {"program of a program file", good, {"--program", "1"}, 2, "is one program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(file("preset"), c.bytes);
        std::vector<std::string> args = {"--plugin", FAKE_PLUGIN_NONE, "--state-in", file("preset")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        // Listing the parameters makes the tool load the preset without needing any sound file.
        args.insert(args.end(), {"--list"});
        const ToolRun r = run(args);
        expectFailure(r, c.exitCode, c.message);
    }
    // The chunk's own size is checked too.
    writeBytes(file("preset"), chunkLies);
    // Run without --plugin, because this preset carries the ID and the chunk of the tool's default
    // plug-in; the test plug-in would refuse it for its ID.
    ToolRun r = run({"--state-in", file("preset"), "--list"});
    expectFailure(r, 1, "says its chunk is 25 bytes, but 24 follow");
}

TEST_F(Presets, QuorvanesPresetsKeepTheRulesOfItsRawState) {
    // A chunk of any size but 24, and values that --set would refuse.
    const auto opaque = [](const Bytes& chunk) {
        return Layout{}
            .code("CcnK").word(std::uint32_t(48 + 4 + chunk.size())).code("FPCh").word(1)
            .word(quorvaneId).word(1).word(6).name("x").word(std::uint32_t(chunk.size()))
            .raw(chunk).bytes;
    };
    // The same six values as single parameters, not as a chunk: 48 bytes of header after the count
    // and 24 of values, 72 in all.
    const auto values = [](std::initializer_list<float> six) {
        Layout program;
        program.code("CcnK").word(48 + 24).code("FxCk").word(1).word(quorvaneId).word(1).word(6)
            .name("x");
        for (float v : six) program.real(v);
        return program.bytes;
    };
    // The first 24 bytes are a good state, so the four zero bytes added after them are the only
    // reason to refuse it.
    Bytes longer = chunkOf({0.5f, 1, 0.5f, 0.5f, 0, 0.5f});
    longer.insert(longer.end(), 4, 0);
    const struct {
        const char* what;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"a 4-byte chunk", opaque(Bytes(4, 0)), "holds a chunk of 4 bytes; the plug-in's state is 24 bytes"},
        {"a 28-byte chunk", opaque(longer), "holds a chunk of 28 bytes; the plug-in's state is 24 bytes"},
        {"a value of 1e30", values({0.5f, 1e30f, 0.5f, 0.5f, 0, 0.5f}), "gives Derez 1.00000002e+30, outside 0 to 1"},
        {"a value of -5", values({0.5f, 1, 0.5f, 0.5f, 0, -5}), "gives Dry/Wet -5, outside 0 to 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(file("preset.fxp"), c.bytes);
        expectFailure(run({"--state-in", file("preset.fxp"), "--list"}), 1, c.message);
    }
    // Another plug-in's values are its own to judge: passed on as they are.
    const Bytes loud = fakeProgram("p", 1e30f, -5.0f);
    writeBytes(file("fake.fxp"), loud);
    const Bytes after = fakeAfter({"--state-in", file("fake.fxp")});
    // Must stop the test here: the next line steps back 8 bytes from the end, which needs a file
    // at least that long.
    ASSERT_EQ(after.size(), loud.size());
    // Only the last 8 bytes, the two values, are compared. The name before them differs, since the
    // loaded program is called p and the saved one has no name.
    EXPECT_EQ(Bytes(after.end() - 8, after.end()), Bytes(loud.end() - 8, loud.end()));
}

// Every factory preset, from the files the build installs.
class FactoryPreset : public ToolTest, public testing::WithParamInterface<std::string> {};

TEST_P(FactoryPreset, LoadsAndRendersInBothFormats) {
    // The .fxp the build wrote, a .fxb saved from it and --preset render the same bytes.
    const std::string name = GetParam();
    const std::string fxp = std::string(FACTORY_PRESET_DIR) + "/" + name + ".fxp";
    ASSERT_TRUE(fs::exists(fxp)) << fxp;
    ToolRun r = run({"--list-presets"});
    ASSERT_NE(r.out.find(name), std::string::npos) << r.out;
    ASSERT_EQ(run({"--state-in", fxp, "--state-out", file("p.fxb")}).exitCode, 0);
    // The order matters: the --preset render comes first and becomes the reference that the two
    // file renders are compared with.
    for (const auto& load : std::vector<std::vector<std::string>>{
             {"--preset", name}, {"--state-in", fxp}, {"--state-in", file("p.fxb")}}) {
        std::vector<std::string> args = load;
        // A fixed tail gives the three renders the same length.
        args.insert(args.end(), {"-q", "--impulse", "--tail", "0.5", file("out.wav")});
        ASSERT_EQ(run(args).exitCode, 0) << load.back();
        // Renaming keeps the reference out of the way of the next run, which writes out.wav again.
        if (load[0] == "--preset") fs::rename(file("out.wav"), file("expected.wav"));
        else EXPECT_EQ(readBytes(file("out.wav")), readBytes(file("expected.wav"))) << load.back();
    }
}

TEST_P(FactoryPreset, DecaysAsListed) {
    // The decay time --list-presets gives is the one --analyze measures.
    const std::string name = GetParam();
    const ToolRun list = run({"--list-presets"});
    const std::size_t row = list.out.find(name);
    ASSERT_NE(row, std::string::npos);
    // Reads the number that follows the name in its row: std::stod skips the spaces before it and
    // stops at the first character that cannot belong to it. A row without a number there makes it
    // throw, which fails the test.
    const double listed = std::stod(list.out.substr(row + name.size()));
    // The dash sends the JSON report to standard output, where r.out picks it up. Setting dry/wet
    // to 1 leaves the dry impulse out of what is measured.
    const ToolRun r = run({"--preset", name, "--set", "dry/wet=1", "-q", "--impulse",
                           "--analyze-json", "-", file("ir.wav")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json report = nlohmann::json::parse(r.out);
    const double measured = report["bands"][0]["t60"].get<double>();
    // The tolerance is a fixed 0.01 plus two per cent of the listed time: a listed 2.0 may be off
    // by 0.05, a listed 0.5 by 0.02. The fixed part keeps short decays from being held to less
    // than the list can show.
    EXPECT_NEAR(measured, listed, 0.01 + 0.02 * listed);
}

INSTANTIATE_TEST_SUITE_P(Each, FactoryPreset,
                         testing::Values("Small Room", "Medium Room", "Long-Predelay Vocal",
                                         "Bright Plate", "Lo-Fi Chamber", "Concert Hall",
                                         "Dark Hall", "Cathedral", "Ambient Wash"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             // GoogleTest takes only letters, digits and underscores in a test's
                             // name, so the rest is dropped: "Lo-Fi Chamber" becomes LoFiChamber.
                             // Two presets that differ only in dropped characters would clash.
                             std::string id;
                             for (char c : info.param) {
                                 // The cast is needed because std::isalnum is undefined for a
                                 // negative value, which a plain char can hold.
                                 if (std::isalnum(static_cast<unsigned char>(c))) id += c;
                             }
                             return id;
                         });

TEST_F(Presets, PresetCommandLineFaults) {
    // None of the files named here is created by the test, so each message has to come from the
    // options themselves and not from opening a file.
    expectCommandLineFaults({
        {{"--preset", "Garage", "--list"}, "no factory preset is named Garage (there are: Small Room"},
        {{"--preset", "Cathedral", "--state-in", "x.fxp", "--list"}, "give one"},
        {{"--program", "1", "--list"}, "--program chooses a program of the bank"},
        {{"--program", "0", "--state-in", "x.fxb", "--list"}, "--program wants a program number"},
        {{"--list-presets", "x.wav"}, "--list-presets renders nothing"},
    });
}

}  // namespace
