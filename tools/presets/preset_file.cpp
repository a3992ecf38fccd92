// Reading and writing .fxp and .fxb: big-endian containers around a chunk or
// a list of parameter values, every size checked against what the file holds.
#include "presets/preset_file.h"

#include <cstring>

#include "base/failure.h"

namespace render {
namespace {

// Turns preset containers into a PresetFile and back, with 32-bit fields stored high byte first.
// Reading peeks at the kind, opens the container as a Reader limited to its declared size, and
// fills the PresetFile from there; a bank opens one such nested Reader for each parameter program.
// Any size that disagrees with the bytes present ends the read with a Failure. Writing appends to
// one growing buffer, leaves each byte count as zero, and fills it in when the container is
// complete.
constexpr std::uint32_t fourCc(const char (&text)[5]) {
    // The cast to uint8_t comes first so that a negative char is not sign-extended over the other
    // bytes. 'CcnK' becomes 0x43636E4B.
    return std::uint32_t(std::uint8_t(text[0])) << 24 | std::uint32_t(std::uint8_t(text[1])) << 16 |
           std::uint32_t(std::uint8_t(text[2])) << 8 | std::uint32_t(std::uint8_t(text[3]));
}

constexpr std::uint32_t containerMagic = fourCc("CcnK");
constexpr std::uint32_t programParameters = fourCc("FxCk");
constexpr std::uint32_t programChunk = fourCc("FPCh");
constexpr std::uint32_t bankPrograms = fourCc("FxBk");
constexpr std::uint32_t bankChunk = fourCc("FBCh");

// Seven 4-byte fields, from the magic to the parameter count, and the 28-byte name: 28 + 28 = 56.
// A bank has seven such fields and the 128 reserved bytes: 28 + 128 = 156.
constexpr std::size_t programHeaderSize = 56;
constexpr std::size_t bankHeaderSize = 156;
constexpr std::size_t nameField = 28;       // a program's name, NUL-terminated
constexpr std::size_t bankReserved = 128;   // a bank's zeros, or its current program then zeros
constexpr std::int32_t programVersion = 1;
constexpr std::int32_t bankVersion = 2;     // the one that keeps the current program

// Takes the bytes from the highest down and shows unprintable ones as '?', so a damaged kind can
// still go into a message: 0x46004268 gives 'F?Bh'.
std::string kindText(std::uint32_t kind) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>(kind >> shift);
        text += (c >= 32 && c < 127) ? c : '?';
    }
    return "'" + text + "'";
}

std::string hexId(std::int32_t id) {
    char text[48];
    std::snprintf(text, sizeof text, "%s (0x%08X)", kindText(static_cast<std::uint32_t>(id)).c_str(),
                  static_cast<unsigned>(id));
    return text;
}

// Reads a span of the file from the front, each read checked against what is left.
class Reader {
public:
    Reader(const unsigned char* data, std::size_t size, std::string source)
        : data(data), size(size), source(std::move(source)) {}

    std::size_t left() const { return size - position; }
    std::size_t offset() const { return position; }

    void need(std::size_t bytes, const char* what) const {
        // position never passes size, because each advance follows this check; the subtraction in
        // left() therefore cannot wrap. Comparing with what is left also avoids a sum that could
        // overflow for a huge count.
        if (left() < bytes) {
            throw Failure(source + " is cut short: " + what + " needs " + std::to_string(bytes) +
                          " bytes at offset " + std::to_string(position) + ", the file has " +
                          std::to_string(left()));
        }
    }
    std::uint32_t word(const char* what) {
        need(4, what);
        const unsigned char* p = data + position;
        position += 4;
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
               std::uint32_t(p[3]);
    }
    std::int32_t integer(const char* what) { return static_cast<std::int32_t>(word(what)); }
    float real(const char* what) {
        const std::uint32_t bits = word(what);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::string text(std::size_t field, const char* what) {
        need(field, what);
        const char* p = reinterpret_cast<const char*>(data + position);
        position += field;
        // strnlen stops at the field's end, so a name that fills all 28 bytes without a NUL is
        // still read within bounds.
        return std::string(p, strnlen(p, field));
    }
    std::vector<unsigned char> bytes(std::size_t count, const char* what) {
        need(count, what);
        std::vector<unsigned char> out(data + position, data + position + count);
        position += count;
        return out;
    }
    void skip(std::size_t count, const char* what) {
        need(count, what);
        position += count;
    }
    // The inner reader cannot see past its count bytes, and this one moves beyond them at once, so
    // the next record is found however much of the inner one gets read.
    Reader sub(std::size_t count, const char* what) {
        need(count, what);
        Reader inner(data + position, count, source);
        position += count;
        return inner;
    }
    [[noreturn]] void refuse(const std::string& why) const { throw Failure(source + " " + why); }

private:
    const unsigned char* data;
    std::size_t size;
    std::size_t position = 0;
    std::string source;
};

class Writer {
public:
    void word(std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(value >> shift));
    }
    void integer(std::int32_t value) { word(static_cast<std::uint32_t>(value)); }
    void real(float value) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        word(bits);
    }
    void text(const std::string& value, std::size_t field) {
        // At least one NUL always follows the name. In the 28-byte field a 30-character name keeps
        // 27 characters and one zero; a 4-character name is followed by 24 zeros.
        const std::size_t kept = std::min(value.size(), field - 1);  // room for the NUL
        out.insert(out.end(), value.begin(), value.begin() + static_cast<std::ptrdiff_t>(kept));
        out.insert(out.end(), field - kept, 0);
    }
    void bytes(const std::vector<unsigned char>& value) {
        out.insert(out.end(), value.begin(), value.end());
    }
    void zeros(std::size_t count) { out.insert(out.end(), count, 0); }
    // The container's byte count, once all that follows it is written.
    void closeContainer(std::size_t start) {
        // The count leaves out the magic and itself, 8 bytes in all. A program of six parameters
        // takes 56 + 24 = 80 bytes, so 72 is stored at start + 4.
        const std::uint32_t count = static_cast<std::uint32_t>(out.size() - start - 8);
        for (int i = 0; i < 4; ++i) out[start + 4 + i] = std::uint8_t(count >> (24 - 8 * i));
    }
    std::vector<unsigned char> out;
};

// 'CcnK' and the byte count: all the rest of a file, or a program's share of a bank.
Reader openContainer(Reader& file, const char* what, bool wholeFile) {
    if (file.word(what) != containerMagic) file.refuse("is not a VST preset ('CcnK' missing)");
    const std::uint32_t count = file.word("the byte count");
    // A container that is the whole file must account for every byte after the count. A program
    // inside a bank may leave bytes over, since other programs can follow it.
    if (wholeFile ? count != file.left() : count > file.left()) {
        file.refuse("says " + std::to_string(count) + " bytes follow a byte count at offset " +
                    std::to_string(file.offset() - 4) + ", but " + std::to_string(file.left()) +
                    (wholeFile ? " do" : " are left"));
    }
    return file.sub(count, what);
}

void checkVersion(Reader& in, std::int32_t version) {
    if (version < 1 || version > bankVersion) {
        in.refuse("has format version " + std::to_string(version) + "; 1 or 2 is known");
    }
}

// An opaque file's chunk size, then the chunk: all that is left of the file.
void readChunk(Reader& body, PresetFile& preset) {
    const std::uint32_t size = body.word("the chunk size");
    // The chunk has to end exactly where its container does, so neither missing nor trailing bytes
    // are accepted.
    if (size != body.left()) {
        body.refuse("says its chunk is " + std::to_string(size) + " bytes, but " +
                    std::to_string(body.left()) + " follow");
    }
    if (size == 0) body.refuse("holds an empty chunk");
    preset.chunk = body.bytes(size, "the chunk");
}

// An 'FxCk' or 'FPCh' program from its 'CcnK' to its end.
void readProgram(Reader& in, PresetFile& preset, bool inBank) {
    Reader body = openContainer(in, "a program's header", !inBank);
    const std::uint32_t kind = body.word("the program's kind");
    // A chunk program is accepted only as a file of its own; within a bank each record must carry
    // parameter values.
    if (kind != programParameters && !(kind == programChunk && !inBank)) {
        body.refuse("holds a program of kind " + kindText(kind) +
                    (inBank ? ", not 'FxCk'" : ", not 'FxCk' or 'FPCh'"));
    }
    checkVersion(body, body.integer("the format version"));
    const std::int32_t id = body.integer("the plug-in's ID");
    const std::int32_t version = body.integer("the plug-in's version");
    const std::int32_t count = body.integer("the parameter count");
    const std::string name = body.text(nameField, "the program name");
    if (inBank && id != preset.pluginId) {
        body.refuse("holds a program of plug-in " + hexId(id) + " in a bank of " +
                    hexId(preset.pluginId));
    }
    // Inside a bank these fields already describe the bank. Its count in particular bounds the
    // loop in readBank and must not be replaced by a program's parameter count.
    if (!inBank) {
        preset.pluginId = id;
        preset.pluginVersion = version;
        preset.count = count;
        preset.opaque = kind == programChunk;
        preset.name = name;
    }
    if (kind == programChunk) {
        readChunk(body, preset);
        return;
    }
    // The sign is tested before the cast, which would turn a negative count into a huge one. With
    // a byte count of 72, the 48 bytes read so far leave 24, which matches six parameters only.
    if (count < 0 || static_cast<std::size_t>(count) * 4 != body.left()) {
        body.refuse("says it holds " + std::to_string(count) + " parameters, but " +
                    std::to_string(body.left()) + " bytes follow (4 each)");
    }
    PresetProgram program{name, {}};
    for (std::int32_t i = 0; i < count; ++i) program.parameters.push_back(body.real("a parameter"));
    preset.programs.push_back(std::move(program));
}

void readBank(Reader& body, PresetFile& preset, std::uint32_t kind) {
    preset.bank = true;
    preset.opaque = kind == bankChunk;
    const std::int32_t version = body.integer("the format version");
    checkVersion(body, version);
    preset.pluginId = body.integer("the plug-in's ID");
    preset.pluginVersion = body.integer("the plug-in's version");
    preset.count = body.integer("the program count");
    body.need(bankReserved, "the bank's header");
    // Refusing a count of zero or less here guarantees that programs[0] exists when the parameter
    // counts are compared below. An opaque bank has no program records, so its count is not
    // tested.
    if (!preset.opaque && preset.count <= 0) body.refuse("is an empty bank: it holds no programs");
    // Version 2 uses the first 4 of the 128 reserved bytes for the current program, leaving 124 to
    // skip. A version 1 bank leaves currentProgram unset, and loadPreset then falls back to the
    // first program.
    if (version >= 2) {
        const std::int32_t current = body.integer("the current program");
        body.skip(bankReserved - 4, "the bank's header");
        // The index counts from 0, so a bank of 4 programs allows 0 to 3. For an opaque bank only
        // a negative index is refused.
        if (current < 0 || (!preset.opaque && current >= preset.count)) {
            body.refuse("names program " + std::to_string(current) + " as current, of " +
                        std::to_string(preset.count));
        }
        preset.currentProgram = current;
    } else {
        body.skip(bankReserved, "the bank's header");
    }
    if (preset.opaque) {
        readChunk(body, preset);
        return;
    }
    // Each program is a whole container; the records must fill the bank exactly.
    for (std::int32_t i = 0; i < preset.count; ++i) {
        // No space is reserved from the declared count, so an exaggerated one ends here as soon as
        // the bytes run out.
        body.need(8, "a program record");
        readProgram(body, preset, true);
    }
    if (body.left() != 0) {
        body.refuse("has " + std::to_string(body.left()) + " bytes after its " +
                    std::to_string(preset.count) + " programs");
    }
    const std::size_t parameters = preset.programs[0].parameters.size();
    for (const PresetProgram& program : preset.programs) {
        if (program.parameters.size() != parameters) {
            body.refuse("holds programs with different parameter counts");
        }
    }
}

}  // namespace

bool isPresetFile(const std::vector<unsigned char>& bytes) {
    return bytes.size() >= 4 && (std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
                                 std::uint32_t(bytes[2]) << 8 | bytes[3]) == containerMagic;
}

PresetFile readPresetFile(const std::vector<unsigned char>& bytes, const std::string& source) {
    Reader file(bytes.data(), bytes.size(), source);
    PresetFile preset;
    file.need(12, "the preset header");
    // The peek is a copy with its own position. The original stays at offset 0, so openContainer
    // can check the magic and byte count from the start.
    Reader peek = file;
    peek.skip(8, "the preset header");
    const std::uint32_t kind = peek.word("the preset's kind");
    if (kind == bankPrograms || kind == bankChunk) {
        file.need(bankHeaderSize, "a bank's header");
        Reader body = openContainer(file, "a bank's header", true);
        body.skip(4, "the bank's kind");
        readBank(body, preset, kind);
    } else {
        file.need(programHeaderSize, "a program's header");
        // Every kind that is not a bank's comes here, unknown ones included; readProgram refuses
        // those.
        readProgram(file, preset, false);
    }
    return preset;
}

std::vector<unsigned char> writePresetFile(const PresetFile& preset) {
    Writer w;
    // A null program stands for the opaque form, which takes its name, count and chunk from the
    // preset itself. The start is remembered because a program in a bank does not begin at offset
    // 0.
    const auto writeProgram = [&](const PresetProgram* program) {
        const std::size_t start = w.out.size();
        w.word(containerMagic);
        w.word(0);
        w.word(program ? programParameters : programChunk);
        w.integer(programVersion);
        w.integer(preset.pluginId);
        w.integer(preset.pluginVersion);
        w.integer(program ? static_cast<std::int32_t>(program->parameters.size()) : preset.count);
        w.text(program ? program->name : preset.name, nameField);
        if (program) {
            for (float value : program->parameters) w.real(value);
        } else {
            w.word(static_cast<std::uint32_t>(preset.chunk.size()));
            w.bytes(preset.chunk);
        }
        w.closeContainer(start);
    };
    if (!preset.bank) {
        // For a preset of parameter values, at(0) throws if there is no program to write.
        writeProgram(preset.opaque ? nullptr : &preset.programs.at(0));
        return w.out;
    }
    w.word(containerMagic);
    w.word(0);
    w.word(preset.opaque ? bankChunk : bankPrograms);
    w.integer(bankVersion);
    w.integer(preset.pluginId);
    w.integer(preset.pluginVersion);
    // A parameter bank's count comes from the programs actually written, not from preset.count, so
    // the reader's loop will match the records.
    w.integer(preset.opaque ? preset.count : static_cast<std::int32_t>(preset.programs.size()));
    w.integer(preset.currentProgram.value_or(0));
    w.zeros(bankReserved - 4);
    if (preset.opaque) {
        w.word(static_cast<std::uint32_t>(preset.chunk.size()));
        w.bytes(preset.chunk);
    } else {
        for (const PresetProgram& program : preset.programs) writeProgram(&program);
    }
    w.closeContainer(0);
    return w.out;
}

}  // namespace render
