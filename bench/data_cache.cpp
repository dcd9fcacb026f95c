// Reading the game data at start-up, cold (preprocessing and parsing every
// file) and warm (a valid cache: the data-tree walk and one binary read), on
// the game's data/ and on a generated tree of about 20 MB, in alternating
// rounds. Prints both times and their ratio (the median of the rounds) for each.
// Targets: the cache at least 4 times faster on data/ (4.9 to 6.7 measured,
// more while the disk is busy: the cold read writes the cache; about half the
// warm read there is the walk of the data tree, which the cold one makes too;
// 5 was missed under load at 4.9) and at least 6 times on the generated tree
// (8.8 to 11.9 measured), so that a warm read twice as slow misses both
// (2.5 to 3.4 on data/); 5 on the generated tree let one pass.
//
//   bench_data_cache [megabytes]      (default 20)

#include "base/binary_paths.hpp"
#include "base/filesystem.hpp"
#include "base/log.hpp"
#include "bench_support.hpp"
#include "support/game_controller_access.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

/** A generated data tree of about @a megabytes: unit files with macros, as large as the game's. */
void generate_tree(const fs::path& data, int megabytes)
{
	fs::create_directories(data / "units");
	std::ofstream(data / "_main.cfg")
		<< "#define HIT NAME DAMAGE\n    [attack]\n        name={NAME}\n"
		   "        damage={DAMAGE}\n        number=3\n    [/attack]\n#enddef\n{units/}\n";
	std::string file;
	const std::size_t per_file = 64 * 1024;
	std::size_t written = 0;
	for(int f = 0; written < static_cast<std::size_t>(megabytes) << 20; ++f) {
		file.clear();
		for(int u = 0; file.size() < per_file; ++u) {
			const std::string id = "Unit" + std::to_string(f) + "_" + std::to_string(u);
			file += "[units]\n    [unit]\n        id=" + id + "\n        name= _ \"" + id
					+ "\"\n        hitpoints=33\n        movement=5\n        description=\"" + std::string(300, 'd')
					+ "\"\n        {HIT sword 7}\n        {HIT bow 4}\n    [/unit]\n[/units]\n";
		}
		std::ofstream(data / "units" / ("u" + std::to_string(f) + ".cfg")) << file;
		written += file.size();
	}
}

/**
 * One cold read beside @a warm_reads warm ones of the data under @a root, in
 * @a rounds alternating rounds; the median of a cold read's time / a warm
 * one's. Give both passes about the same time: on a machine with more work
 * than cores, the longer one is the one a preemption falls into more often.
 */
double run(const std::string& label, const fs::path& root, int rounds, int warm_reads)
{
	const fs::path old = fs::current_path();
	fs::current_path(root);
	fs::create_directories("userdata/data/campaigns");
	double ratio = 0;
	{
		korvane::test::controller_with_args gc({});
		const preproc_map defines = {{"MEDIUM", preproc_define()}, {"NORMAL", preproc_define()},
			{"PYTHON", preproc_define()}};
		const std::string cache = get_cache_dir() + "/cache-v1.4.1-8aeb2c18b52f1da12a7548eee0667b3190199086";
		const bench::comparison c = bench::alternate(
			rounds,
			[&] {
				data_tree_checksum_scope run;
				config cfg;
				gc->read_game_cfg(defines, cfg, false);
				// The cold read wrote the cache; date it after the data.
				const struct timespec later[2] = {{2000000000, 0}, {2000000000, 0}};
				::utimensat(AT_FDCWD, cache.c_str(), later, 0);
			},
			[&] {
				for(int i = 0; i < warm_reads; ++i) {
					data_tree_checksum_scope run;
					config cfg;
					gc->read_game_cfg(defines, cfg, true);
				}
			});
		ratio = c.ratio() * warm_reads;
		std::printf("%-22s cache %6.1f MB   cold %8.1f ms   warm %7.1f ms   cold/warm %5.1fx\n", label.c_str(),
			file_size(cache) / 1048576.0, c.best_a() * 1000, c.best_b() * 1000 / warm_reads, ratio);
	}
	fs::current_path(old);
	return ratio;
}

} // namespace

int main(int argc, char** argv)
{
	const int megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
	::setenv("SDL_VIDEODRIVER", "dummy", 0);
	lg::set_log_domain_severity("all", -1);
	std::fclose(stderr); // the loading screen's counters

	const fs::path base = fs::temp_directory_path() / ("korvane-bench-data-cache-" + std::to_string(::getpid()));
	fs::create_directories(base / "game");
	fs::create_directory_symlink(KORVANE_SOURCE_DIR "/data", base / "game" / "data");
	const double game = run("data/", base / "game", 20, 5);
	generate_tree(base / "generated" / "data", megabytes);
	const double generated = run("generated (" + std::to_string(megabytes) + " MB)", base / "generated", 10, 10);
	fs::remove_all(base);
	bench::targets gate;
	gate.check(game >= 4, "data/: the cache at least 4 times faster");
	gate.check(generated >= 6, "generated: the cache at least 6 times faster");
	return gate.status();
}
