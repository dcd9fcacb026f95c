// Preprocesses and parses a generated data tree of about 5,000 files and 30 MB
// of macro-heavy KVL, as the game does with its data directory at start-up.
// Prints the throughput of the whole run and the peak memory.
//
//   bench_preprocessor [files]      (default 5000)

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <string>

namespace {

namespace fs = std::filesystem;

/** Peak resident memory of the process in kilobytes. */
long peak_rss_kb()
{
	// The kernel's VmHWM line is a high-water mark: it does not fall when memory is freed, so a
	// later reading covers everything before it.
	std::ifstream status("/proc/self/status");
	std::string line;
	while(std::getline(status, line)) {
		if(line.rfind("VmHWM:", 0) == 0) {
			// Six is the length of "VmHWM:"; atol skips the blanks after it and stops at the unit.
			return std::atol(line.c_str() + 6);
		}
	}
	// Reached when the file can't be opened or has no such line; main then prints about zero
	// megabytes.
	return -1;
}

// Each #enddef of COST follows its number directly, so no line break gets into the value where a
// unit writes cost={COST}.
const char* const macros = R"(#textdomain korvane
#define ATTACK NAME RANGE DAMAGE STRIKES TYPE
    [attack]
        name={NAME}
        description= _ "{NAME}"
        range={RANGE}
        damage={DAMAGE}
        number={STRIKES}
        type={TYPE}
        icon=attacks/{NAME}.png
    [/attack]
#enddef
#define RESIST BLADE PIERCE IMPACT FIRE COLD ARCANE
    [resistance]
        blade={BLADE}
        pierce={PIERCE}
        impact={IMPACT}
        fire={FIRE}
        cold={COLD}
        arcane={ARCANE}
    [/resistance]
#enddef
#define ABILITY_HEALS AMOUNT
    [heals]
        id=heals{AMOUNT}
        name= _ "heals +{AMOUNT}"
        value={AMOUNT}
        max_value={AMOUNT}
        affect_allies=yes
    [/heals]
#enddef
#define SOUND_FRAME IMAGE SOUND
    [frame]
        begin=-100
        end=100
        image={IMAGE}
        sound={SOUND}
    [/frame]
#enddef
#define ANIMATION ID IMAGE
    [animation]
        id={ID}
        {SOUND_FRAME {IMAGE}-1.png {ID}.ogg}
        {SOUND_FRAME {IMAGE}-2.png {ID}.ogg}
    [/animation]
#enddef
#ifdef MULTIPLAYER
#define COST
20#enddef
#else
#define COST
18#enddef
#endif
)";

/** One generated unit file of about 6 KB: plain KVL with a dozen macro calls. */
std::string unit_file(int n)
{
	const std::string num = std::to_string(n);
	const std::string id = "Unit_" + num;
	std::string s = "#textdomain korvane\n# generated unit " + num + "\n";
	s += "[unit_type]\n    id=" + id + "\n    name= _ \"" + id + "\"\n    race=race" + std::to_string(n % 17) + "\n";
	s += "    hitpoints=" + std::to_string(20 + n % 30) + "\n    movement=5\n    cost={COST}\n";
	s += "    description= _ \"A generated unit, number " + num
		+ ", with a long description text that fills the file the way real unit descriptions do: "
		  "it tells where the unit comes from, how it fights and what it is good for, over several "
		  "sentences of plain text that the preprocessor passes on unchanged.\"\n";
	for(int a = 0; a < 3; ++a) {
		// The arguments follow the order of ATTACK's parameters. For a = 1 the call is {ATTACK
		// weapon1 ranged 4 3 blade}: damage 4, 3 strikes.
		s += "    {ATTACK weapon" + std::to_string(a) + " " + (a % 2 ? "ranged" : "melee") + " "
			+ std::to_string(3 + a) + " " + std::to_string(2 + a % 3) + " blade}\n";
	}
	s += "    {RESIST 100 90 110 (80) 100 120}\n";
	s += "    {ABILITY_HEALS 4}\n";
	// A nested expansion: ANIMATION calls SOUND_FRAME twice, so unit 7 gets units/Unit_7-1.png and
	// units/Unit_7-2.png, both with idle.ogg.
	s += "    {ANIMATION idle units/" + id + "}\n";
	// main defines only MULTIPLAYER, so the #else branch is the one taken and the hitpoints set
	// above stand.
	s += "#ifdef EASY\n    hitpoints=60\n#else\n    experience=40\n#endif\n";
	// These 18 blocks hold no macro calls and make up most of the file's size.
	for(int a = 0; a < 18; ++a) {
		const std::string v = std::to_string(a);
		s += "    [variation]\n        variation_name=v" + v + "\n        image=units/" + id + "-v" + v
			+ ".png\n        hitpoints=" + std::to_string(20 + a) + "\n        movement_type=smallfoot\n"
			  "        profile=portraits/" + id + "-v" + v + ".png\n        [defense]\n            castle=40\n"
			  "            village=40\n            flat=60\n        [/defense]\n    [/variation]\n";
	}
	s += "[/unit_type]\n";
	return s;
}

} // namespace

int main(int argc, char** argv)
{
	const int files = argc > 1 ? std::atoi(argv[1]) : 5000;
	// An array, not a pointer to a literal, because mkdtemp writes the chosen name over the X's.
	char tmpl[] = "/tmp/korvane-bench-pp-XXXXXX";
	if(mkdtemp(tmpl) == nullptr) {
		std::perror("mkdtemp");
		return 1;
	}
	const std::string root = tmpl;

	// The tree: data/_main.cfg reads the macros, then every folder of units.
	fs::create_directories(root + "/data/macros");
	// The temporary stream closes at the end of the statement, so the file is complete before
	// anything reads it. Macros come first because the units use them.
	std::ofstream(root + "/data/_main.cfg") << "{macros/}\n{units/}\n";
	std::ofstream(root + "/data/macros/macros.cfg") << macros;
	std::size_t input_bytes = 0;
	const int per_dir = 100;
	// With 250 files this makes three folders of 100, 100 and 50. Counting from 1000 keeps the
	// folder names equally long, so they sort in numeric order.
	for(int d = 0; d * per_dir < files; ++d) {
		const std::string dir = root + "/data/units/group" + std::to_string(1000 + d);
		fs::create_directories(dir);
		for(int i = d * per_dir; i < files && i < (d + 1) * per_dir; ++i) {
			const std::string text = unit_file(i);
			// Counts the unit files alone; the macros and the _main.cfg files are left out of the
			// input size.
			input_bytes += text.size();
			std::ofstream(dir + "/unit" + std::to_string(i) + ".cfg") << text;
		}
	}
	// The group folders have no _main.cfg of their own: the units folder lists them.
	std::string units_main;
	// Must run over the same range as the loop that made the folders, or units would be missed and
	// the final count would fail.
	for(int d = 0; d * per_dir < files; ++d) {
		units_main += "{units/group" + std::to_string(1000 + d) + "}\n";
	}
	std::ofstream(root + "/data/units/_main.cfg") << units_main;

	// Has to precede both preprocess_file calls, which name the tree only as data/.
	game_config::data_dir = root;
	const long rss_before = peak_rss_kb();
	const auto start = std::chrono::steady_clock::now();

	preproc_map defines;
	// Selects the first COST definition, so units cost 20 rather than 18.
	defines["MULTIPLAYER"] = preproc_define();
	std::string errors;
	config cfg;
	std::size_t output_bytes = 0;
	{
		// The block destroys the stream before the end time is taken, so its teardown is part of
		// the measured run.
		scoped_istream stream = preprocess_file("data/", &defines, &errors);
		read_kvl(cfg, *stream, &errors);
		output_bytes = 0;
	}
	const auto end = std::chrono::steady_clock::now();
	const double seconds = std::chrono::duration<double>(end - start).count();

	// The preprocessed size, measured in a second run of the preprocessor alone.
	const auto pp_start = std::chrono::steady_clock::now();
	{
		// A fresh map, so this run starts from the same single define and not from what the first
		// run left in its own.
		preproc_map again;
		again["MULTIPLAYER"] = preproc_define();
		scoped_istream stream = preprocess_file("data/", &again, nullptr);
		char buf[65536];
		// The last, short block makes read fail but still has a count. For 70,000 bytes the passes
		// add 65,536 and 4,464, then a count of zero ends the loop.
		while(stream->read(buf, sizeof buf) || stream->gcount() > 0) {
			output_bytes += static_cast<std::size_t>(stream->gcount());
		}
	}

	const double pp_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - pp_start).count();
	const std::size_t units = cfg.get_children("unit_type").size();
	std::printf("files: %d, input: %.1f MB, preprocessed: %.1f MB, unit types: %zu, errors: %s\n", files,
		input_bytes / 1e6, output_bytes / 1e6, units, errors.empty() ? "none" : errors.c_str());
	std::printf("preprocess + parse: %.2f s, %.1f MB/s of input, %.1f MB/s of preprocessed text\n", seconds,
		input_bytes / 1e6 / seconds, output_bytes / 1e6 / seconds);
	std::printf("preprocess alone: %.2f s, %.1f MB/s of input\n", pp_seconds, input_bytes / 1e6 / pp_seconds);
	// Read while cfg is still alive and after both runs, so the peak covers the second one too.
	std::printf("peak memory: %.1f MB (%.1f MB before reading)\n", peak_rss_kb() / 1024.0, rss_before / 1024.0);

	// With an error code, a failed clean-up neither throws nor changes the exit status.
	std::error_code ec;
	fs::remove_all(root, ec);
	// Success needs one unit type per generated file and no error text from the first run; the
	// second collects none.
	return units == static_cast<std::size_t>(files) && errors.empty() ? 0 : 1;
}
