// Handles the arguments that make the program do one job and exit, before the game is set up.
// read_first_pass turns the arguments into a first_pass_action, and run_first_pass prints, fails,
// or hands that action to a conversion, giving back an exit code or nothing when the game should
// start. The conversions build their whole output in memory before writing it. wants_no_gui and
// use_headless_drivers stand apart from that path and prepare a run without a window.
#define GETTEXT_DOMAIN "korvane"

#include "shell/command_line.hpp"

#include "ai/python_child.hpp"
#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/log.hpp"
#include "serialization/binary_kvl.hpp"
#include "serialization/gunzip.hpp"

#include <boost/iostreams/device/back_inserter.hpp>
#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filtering_stream.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <ostream>
#include <sstream>

namespace command_line {

namespace {

// One option of the usage text: the option as typed, then its description, one element per printed
// line. usage_text does the alignment, so the lines carry no leading blanks.
struct usage_entry
{
	const char* option;
	std::initializer_list<const char*> lines;
};

// clang-format off
const usage_entry usage_entries[] = {
	{"--bpp number", {"sets BitsPerPixel value. Example: --bpp 32"}},
	{"--compress INFILE OUTFILE", {"compresses a savefile (INFILE) that is in text KVL", "format into binary KVL format (OUTFILE)."}},
	{"-d, --debug", {"shows extra debugging information and enables", "additional command mode options in-game."}},
	{"--decompress INFILE OUTFILE", {"decompresses a savefile (INFILE) that is in binary", "KVL format into text KVL format (OUTFILE)."}},
	{"-f, --fullscreen", {"runs the game in full screen mode."}},
	{"--fps", {"displays the number of frames per second the game", "is currently running at, in a corner of the screen."}},
	{"--gunzip INFILE.gz", {"decompresses a file (INFILE.gz) in gzip format", "and stores it without the .gz suffix.", "INFILE.gz will be removed."}},
	{"--gzip INFILE", {"compresses a file (INFILE) in gzip format,", "stores it as INFILE.gz and removes INFILE."}},
	{"-h, --help", {"prints this message and exits."}},
	{"--load SAVEGAME", {"loads the file SAVEGAME from the standard save", "game directory."}},
	{"--log-<level>=<domain1>,<domain2>,...", {"sets the severity level of the log domains.", "'all' can be used to match any log domain.", "Available levels: error, warning, info, debug.", "By default the 'error' level is used."}},
	{"--logdomains", {"List defined log domains and exit."}},
	{"--nocache", {"disables caching of game data."}},
	{"--validcache", {"assume that cache is valid (dangerous)"}},
	{"--nosound", {"runs the game without sounds and music."}},
	{"--max-fps", {"the maximum fps the game tries to run at the value", "should be between the 1 and 1000, the default is 50."}},
	{"--path", {"prints the name of the game data directory and exits."}},
	{"--python-api", {"prints the runtime documentation for the python API."}},
	{"-r, --resolution XxY", {"sets the screen resolution. Example: -r 800x600"}},
	{"-t, --test", {"runs the game in a small test scenario."}},
	{"-v, --version", {"prints the game's version number and exits."}},
	{"-w, --windowed", {"runs the game in windowed mode."}},
	{"--no-delay", {"run the game without any delays."}},
	{"--multiplayer", {"runs a multiplayer game. There are additional", "options that can be used as explained below:"}},
	{"--algorithm<number>=value", {"selects a non-standard algorithm to be used by the", "AI controller for this side."}},
	{"--controller<number>=value", {"selects the controller for this side."}},
	{"--era=value", {"selects the era to be played in by its id."}},
	{"--nogui", {"runs the game without the GUI. Must appear before", "--multiplayer to have the desired effect."}},
	{"--parm<number>=name:value", {"sets additional parameters for this side."}},
	{"--scenario=value", {"selects a multiplayer scenario. The default", "scenario is \"multiplayer_The_Freelands\"."}},
	{"--side<number>=value", {"selects a faction of the current era for this side", "by id."}},
	{"--turns=value", {"sets the number of turns. The default is \"50\"."}},
	{"--exit-at-end", {"exit Korvane at end of scenario."}},
};
// clang-format on

constexpr std::size_t option_field = 29;

// The largest text --gunzip inflates: the whole of it is held in memory.
constexpr std::size_t max_gunzip_size = std::size_t(1) << 30;

bool equals(const char* a, const char* b)
{
	return std::strcmp(a, b) == 0;
}

/** The whole file, read as data files are, or nothing with @a reason set. */
std::optional<std::string> read_whole(const std::string& name, std::string& reason)
{
	std::string refusal;
	// Cleared so that the message below can't report an error left over from an earlier call.
	errno = 0;
	std::optional<std::string> data = read_data_file(name, &refusal);
	if(!data) {
		// The reader's own refusal text wins; errno is consulted when it gave none.
		reason = !refusal.empty() ? refusal : "could not open '" + name + "': " + std::strerror(errno);
	}
	return data;
}

// Packs the data in memory as a single gzip member. The modification time in the header is fixed
// at 0, so the same input gives the same bytes whenever it is run.
std::string gzip_text(const std::string& data)
{
	namespace io = boost::iostreams;
	std::string packed;
	{
		io::filtering_ostream out;
		out.push(io::gzip_compressor(io::gzip_params(io::gzip::default_compression, io::gzip::deflated, 15, 8,
										 io::gzip::default_strategy, "", "", 0),
			4096));
		out.push(io::back_inserter(packed));
		out.write(data.data(), static_cast<std::streamsize>(data.size()));
		// Closing the chain makes the compressor write its remaining data and the gzip trailer
		// into packed, so it has to happen before packed is returned.
		out.reset();
	}
	return packed;
}

// Converts a KVL file in the direction the action asks for. The format is detected from the
// content, and input already in the target format is reported as a failure with no output written.
int kvl_conversion(const first_pass_action& action, std::ostream& err)
{
	const std::string& input = action.input;
	const bool compress = action.kind == first_pass_action::compress;
	scoped_istream in = istream_file(input);
	if(in->fail()) {
		err << "could not read file '" << input << "'\n";
		return exit_failure;
	}
	try {
		config cfg;
		// True when the input was binary, so each direction can refuse a file that needs no
		// conversion.
		const bool binary = detect_format_and_read(cfg, *in);
		if(!compress && !binary) {
			err << input << " is already decompressed\n";
			return exit_failure;
		}
		if(compress && binary) {
			err << input << " is already compressed\n";
			return exit_failure;
		}
		std::ostringstream text;
		// The direction doubles as the output format: compressing writes binary, decompressing
		// writes text. Going through a string means a failure while serializing never reaches the
		// output file.
		write_possibly_compressed(text, cfg, compress);
		// Through a temporary renamed over the output: a full disk leaves an
		// earlier file of that name whole.
		write_file(action.output_file, text.str());
	} catch(const config::error& e) {
		err << input << " is not a valid Korvane file: " << e.message << '\n';
		return exit_failure;
	} catch(const io_exception& e) {
		err << "IO error: " << e.what() << '\n';
		return exit_failure;
	}
	return exit_success;
}

// Packs or unpacks a whole file, writes the result and then removes the input. Each failure before
// the removal returns early, so the input is still there for another try.
int gzip_conversion(const first_pass_action& action, std::ostream& err)
{
	std::string reason;
	const std::optional<std::string> data = read_whole(action.input, reason);
	if(!data) {
		err << "IO error: " << reason << '\n';
		return exit_failure;
	}
	std::string result;
	if(action.kind == first_pass_action::gzip) {
		result = gzip_text(*data);
	} else {
		// gunzip_members pulls its input through a callback. The file is already in memory, so the
		// first call hands over all of it and later calls return a null block of size 0 to mark
		// the end.
		bool given = false;
		const gunzip_result r = gunzip_members(
			[&]() -> std::pair<const char*, std::size_t> {
				if(given) {
					return {nullptr, 0};
				}
				given = true;
				return {data->data(), data->size()};
			},
			max_gunzip_size, result);
		// Nothing has been written yet, so a truncated or oversized input leaves an existing
		// output file as it was.
		if(r != gunzip_result::ok) {
			err << "IO error: '" << action.input << "' "
				<< (r == gunzip_result::too_large ? "inflates to more than 1 GiB" : "is not a complete gzip file")
				<< '\n';
			return exit_failure;
		}
	}
	try {
		write_file(action.output_file, result);
	} catch(const io_exception& e) {
		err << "IO error: " << e.what() << '\n';
		return exit_failure;
	}
	// Only now that the whole output is in place may the input go.
	if(std::remove(action.input.c_str()) != 0) {
		// The output is complete at this point; the exit code reports a failure although both
		// files now exist.
		err << "IO error: could not remove '" << action.input << "': " << std::strerror(errno) << '\n';
		return exit_failure;
	}
	return exit_success;
}

} // namespace

std::string usage_text(const std::string& program)
{
	std::string text = "usage: " + program + " [OPTIONS] [DATA-DIRECTORY]\n";
	// Continuation lines start in column 31: two leading blanks plus the option field of 29.
	const std::string indent(2 + option_field, ' ');
	for(const usage_entry& e : usage_entries) {
		std::string option = e.option;
		bool first = true;
		text += "  " + option;
		// An option wider than the field gets a line of its own and its description starts below.
		// "--log-<level>=<domain1>,<domain2>,..." has 37 characters and does so; "-d, --debug" has
		// 11 and is padded with 18 blanks.
		if(option.size() > option_field) {
			text += '\n';
			first = false;
		} else {
			text += std::string(option_field - option.size(), ' ');
		}
		for(const char* line : e.lines) {
			if(!first) {
				text += indent;
			}
			text += line;
			text += '\n';
			first = false;
		}
	}
	return text;
}

// Scans from left to right and returns at the first argument that ends the program, so what
// follows it is not read. Arguments not recognised here, including unknown options, are passed
// over without a message and left to the game controller's pass.
first_pass_action read_first_pass(int argc, const char* const* argv, std::ostream& err)
{
	first_pass_action action;
	for(int arg = 1; arg < argc; ++arg) {
		const char* val = argv[arg];
		if(val == nullptr || *val == '\0') {
			continue;
		}
		if(equals(val, "--help") || equals(val, "-h")) {
			action.kind = first_pass_action::print;
			action.output = usage_text(argv[0] != nullptr ? argv[0] : "");
			return action;
		}
		if(equals(val, "--version") || equals(val, "-v")) {
			action.kind = first_pass_action::print;
			action.output = std::string(_("Korvane Chronicles")) + " " + game_config::version + "\n";
			return action;
		}
		if(equals(val, "--path")) {
			action.kind = first_pass_action::print;
			action.output = game_config::data_dir + "\n";
			return action;
		}
		if(equals(val, "--python-api")) {
			action.kind = first_pass_action::python_api;
			return action;
		}
		if(std::strncmp(val, "--log-", 6) == 0) {
			// Applied at once rather than stored, so a switch also affects the options after it:
			// "--logdomains" later on the line runs with the new levels in place.
			const lg::log_switch_result r = lg::apply_log_switch(val, err);
			if(r != lg::log_switch_result::applied) {
				action.kind = first_pass_action::fail;
				action.code = exit_usage;
				return action;
			}
			continue;
		}
		if(equals(val, "--compress") || equals(val, "--decompress")) {
			// Exactly two arguments must follow, and they must end the line: in "prog --compress a
			// b", arg is 1 and argc is 4. Earlier options are allowed.
			if(arg + 3 != argc) {
				err << "format of " << val << " command: " << val << " <input file> <output file>\n";
				action.kind = first_pass_action::fail;
				action.code = exit_usage;
				return action;
			}
			action.kind = equals(val, "--compress") ? first_pass_action::compress : first_pass_action::decompress;
			action.input = argv[arg + 1];
			action.output_file = argv[arg + 2];
			return action;
		}
		if(equals(val, "--gzip") || equals(val, "--gunzip")) {
			// The same rule with one file name: in "prog --gzip a", arg is 1 and argc is 3.
			if(arg + 2 != argc) {
				err << "format of " << val << " command: " << val << " <input file>\n";
				action.kind = first_pass_action::fail;
				action.code = exit_usage;
				return action;
			}
			action.input = argv[arg + 1];
			if(equals(val, "--gzip")) {
				action.kind = first_pass_action::gzip;
				action.output_file = action.input + ".gz";
			} else {
				if(!is_gzip_file(action.input)) {
					err << "file '" << action.input << "'isn't a .gz file\n";
					action.kind = first_pass_action::fail;
					action.code = exit_usage;
					return action;
				}
				action.kind = first_pass_action::gunzip;
				// Drops the last three characters, so "save.gz" becomes "save". This relies on the
				// check above having accepted the name.
				action.output_file = action.input.substr(0, action.input.size() - 3);
			}
			return action;
		}
		if(equals(val, "--logdomains")) {
			action.kind = first_pass_action::print;
			action.output = lg::list_log_domains() + "\n";
			return action;
		}
	}
	// Nothing ended the program, so the kind is still its default, go_on.
	return action;
}

int run_conversion(const first_pass_action& action, std::ostream& err)
{
	switch(action.kind) {
	case first_pass_action::compress:
	case first_pass_action::decompress:
		return kvl_conversion(action, err);
	case first_pass_action::gzip:
	case first_pass_action::gunzip:
		return gzip_conversion(action, err);
	// Kinds that are no conversion do nothing and count as success.
	default:
		return exit_success;
	}
}

std::optional<int> run_first_pass(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
	const first_pass_action action = read_first_pass(argc, argv, err);
	switch(action.kind) {
	case first_pass_action::go_on:
		return std::nullopt;
	case first_pass_action::print:
		out << action.output << std::flush;
		return exit_success;
	// read_first_pass has already written the message, so just the code is passed on.
	case first_pass_action::fail:
		return action.code;
	case first_pass_action::python_api:
		// The documentation is not written through this stream, so anything pending in it is
		// flushed first to keep the order.
		out << std::flush;
		return print_python_documentation() == 0 ? exit_success : exit_failure;
	default:
		return run_conversion(action, err);
	}
}

// Looks ahead at the line without changing any state. Scanning stops at the first "--multiplayer"
// or "--nogui", since what follows "--multiplayer" belongs to the multiplayer game.
bool wants_no_gui(int argc, const char* const* argv)
{
	// The second pass's options that take the next argument as their value.
	static const char* const with_value[] = {"--max-fps", "--resolution", "-r", "--bpp", "--load"};
	for(int i = 1; i < argc; ++i) {
		const char* val = argv[i];
		if(val == nullptr) {
			continue;
		}
		if(std::strcmp(val, "--multiplayer") == 0) {
			return false;
		}
		if(std::strcmp(val, "--nogui") == 0) {
			return true;
		}
		for(const char* option : with_value) {
			if(std::strcmp(val, option) == 0) {
				// Steps over the value, so "--load --nogui" names a savegame and doesn't ask for a
				// run without a window. The list must match the options that take a value in the
				// controller's read_command_line.
				++i;
				break;
			}
		}
	}
	return false;
}

void use_headless_drivers()
{
	for(const char* variable : {"SDL_VIDEODRIVER", "SDL_AUDIODRIVER"}) {
		const char* chosen = std::getenv(variable);
		// A variable that is set but empty counts as not chosen.
		if(chosen == nullptr || *chosen == '\0') {
			::setenv(variable, "dummy", 1);
		}
	}
}

} // namespace command_line
