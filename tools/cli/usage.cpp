// The texts --help and --version print; the manual page is made from both.
#include "cli/usage.h"

#include "product/identity.h"

namespace render {

namespace {

// A constant, not a function body: the text grows with the options, and the
// tool's functions stay short.
constexpr const char* usage = R"(Usage: quorvane-render [options] INPUT OUTPUT
  or:  quorvane-render [options] --output-dir DIR INPUT...
  or:  quorvane-render [options] --impulse OUTPUT
  or:  quorvane-render [options] --list
  or:  quorvane-render [options] --state-out FILE
  or:  quorvane-render --analyze FILE
  or:  quorvane-render --compare FILE FILE...
  or:  quorvane-render --list-presets
  or:  quorvane-render [options] --export-presets FOLDER

Renders a sound file through the Quorvane reverb plug-in, loaded as a VST 2.4
host loads it. INPUT is WAV, AIFF or FLAC, mono or stereo; its sample rate is
the host's. OUTPUT is stereo, of the type its extension names.

  --impulse            render the stereo impulse response (no INPUT)
  --rate HZ            sample rate for --impulse (default 44100)
  --set NAME=VALUE     set a parameter by its name (any case) to 0..1; repeatable
  --list               print each parameter's name and value as a host shows them
  --state-in FILE      load the plug-in's saved state (applied before any --set):
                       its raw state, or a .fxp program or .fxb bank as DAWs
                       save them, told apart by content
  --program N          the program of a bank to load (from 1; default: the
                       bank's current program, or its first)
  --state-out FILE     save the plug-in's state after the settings: a .fxp or
                       .fxb preset when the name ends so, else the raw state
  --preset NAME        start from a factory preset (any case; in place of
                       --state-in, before any --set)
  --list-presets       print the factory presets, their settings and decay times
  --export-presets FOLDER
                       write each factory preset as FOLDER/<name>.fxp
  --precision 32|64    processing call: 32-bit (default) or 64-bit
  --block N            frames per processing call (default 512); part of the
                       sound, as a host's buffer size is: the plug-in reads its
                       controls and sets its clock ramp once per call
  --tail SECONDS       render this long past the end of the input (default:
                       until the output, once it has sounded after the input,
                       stays below -100 dBFS for a second; at most 30 s)
  --type wav|aiff|flac
                       output type (default: from the OUTPUT extension)
  --format pcm16|pcm24|float
                       output samples (default float; pcm24 for FLAC)
  --analyze            measure the decay of FILE, or of the OUTPUT rendered
                       (with --impulse, OUTPUT may be left out): first arrival,
                       EDT, T20, T30, octave bands 125 Hz-8 kHz, noise floor,
                       truncation, non-linearity and curvature, L/R correlation
                       of the tail; printed on standard output. With two names,
                       --analyze A B renders A through the plug-in into B and
                       measures B; to compare two responses, use --compare.
                       At most 8388608 frames (190 s at 44.1 kHz): about
                       1.4 GB of memory
  --compare            measure every FILE named and print them side by side
                       (--analyze-json: a list; --plot: drawn together); renders
                       nothing and writes none of the files it reads
  --analyze-json FILE  write the same measurements as JSON ("-": standard output)
  --plot FILE          draw the decay times against frequency beside each band's
                       decay curve, fits, noise floor and truncation, as a
                       1200 x 700 PNG (pixels) or SVG (points), by the extension
  --output-dir DIR     render every INPUT to DIR/<name>.<ext> (ext from --type,
                       else the input's own), each in a process of its own
  -j, --jobs N         files rendered at once with --output-dir (default: one
                       per processor)
  --overwrite          let --output-dir replace outputs that exist
  --plugin PATH        render through this VST 2.4 effect instead
  --quiet, -q          no progress bar and no closing line
  --help, -h           this text
  --version            the tool's version and licence

OUTPUT and --state-out are written whole or not at all: through a symlink to
its file, never onto the INPUT, a folder, a device or a pipe.

Exit status: 0 on success; 2 for a command line it cannot take (an unknown
option, parameter or type, a value out of range); 1 for anything that fails
while running (a file, the plug-in, an interruption). On any failure no OUTPUT
and no temporary file is left behind.
)";

}  // namespace

// Hands out a fresh string holding the constant as it stands. The literal starts right after its
// opening delimiter and ends in a newline, so fputs in run() needs to add nothing. A closing
// parenthesis directly followed by a double quote would end the literal early, so the text must
// not contain that pair. Its figures are typed by hand: the 44100 of --rate repeats impulseRate in
// render.cpp, and the exit statuses 2 and 1 repeat what main() returns for UsageError and for
// other exceptions. A change in either place has to be made in both.
std::string usageText() { return usage; }

std::string versionText() {
    // The copyright line is LICENSE's.
    return std::string("quorvane-render (") + quorvane::productName + ") " + quorvane::versionString +
           "\nCopyright (c) 2026 " + quorvane::vendorName +
           "\nFree software under the MIT licence: there is NO WARRANTY, to the extent\n"
           "permitted by law.\n";
}

}  // namespace render
